// The glTF reader: containers, buffers, element readers, URIs and the checks
// that keep every later read inside its data.
#include "gfx/Gltf.h"
#include "tests/gfx/GltfBuilder.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
using gfx::gltf::Document;
using nlohmann::json;

// Takes any form parse accepts, not just GLB:
// TheFormIsToldByContentAndEveryBufferSourceGivesTheSameBytes also passes JSON files through it.
// Buffers are loaded after a successful parse, so a false result does not tell which step refused.
// The default baseDir does for files that carry their own buffer; one that names a buffer file
// needs its folder here.
bool openGlb(const std::vector<uint8_t>& file, Document& doc, const std::string& baseDir = ".", const std::string& root = "") {
    return gfx::gltf::parse(file, doc) && gfx::gltf::loadBuffers(doc, baseDir, root);
}

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// One accessor of raw bytes; reads its first element.
struct FloatCase {
    const char* name;
    int componentType;
    bool normalized;
    // Least significant byte first, as glTF stores numbers. The test fills them up to four bytes
    // with zeros.
    std::vector<uint8_t> bytes;
    float expected;
};

// Normalised values are divided by the type's largest value: 51 / 255 gives 0.2. Signed types have
// one value more below zero than above, so -128 / 127 falls just under -1 and has to be clamped.
TEST(GltfReader, FloatReaderConvertsEveryComponentTypeWithTheNormalisedFlag) {
    // Takes an int so that both -32768 and 65535 fit. Low byte first: -16384 is 0xC000 and becomes
    // {0x00, 0xC0}.
    auto le16 = [](int v) { return std::vector<uint8_t>{static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF)}; };
    std::vector<uint8_t> floatBytes(4);
    const float oneAndHalf = 1.5f;
    std::memcpy(floatBytes.data(), &oneAndHalf, 4);
    const FloatCase cases[] = {
        {"byte -128 normalised clamps to -1", kGlByte, true, {0x80}, -1.0f},
        {"byte 127 normalised", kGlByte, true, {0x7F}, 1.0f},
        {"byte -5 plain", kGlByte, false, {0xFB}, -5.0f},
        {"ubyte 255 normalised", kGlUByte, true, {0xFF}, 1.0f},
        {"ubyte 51 normalised", kGlUByte, true, {51}, 0.2f},
        {"ubyte 7 plain", kGlUByte, false, {7}, 7.0f},
        {"short -32768 normalised clamps to -1", kGlShort, true, le16(-32768), -1.0f},
        {"short -16384 normalised", kGlShort, true, le16(-16384), -16384.0f / 32767.0f},
        {"ushort 65535 normalised", kGlUShort, true, le16(65535), 1.0f},
        {"ushort 300 plain", kGlUShort, false, le16(300), 300.0f},
        {"uint 70000", kGlUInt, false, {0x70, 0x11, 0x01, 0x00}, 70000.0f},
        {"float 1.5", kGlFloat, false, floatBytes, 1.5f},
    };
    for (const FloatCase& c : cases) {
        GltfBuilder b;
        std::vector<uint8_t> data = c.bytes;
        while (data.size() < 4) data.push_back(0);
        // A count of 1 keeps the padding bytes out of the accessor. The builder is new for each
        // case, so this accessor has index 0.
        b.accessor(b.view(data.data(), data.size()), c.componentType, 1, "SCALAR", c.normalized);
        Document doc;
        ASSERT_TRUE(openGlb(b.glb(), doc)) << c.name;
        // No case expects -99, so a reader that writes nothing cannot pass.
        float value = -99.0f;
        EXPECT_EQ(gfx::gltf::readFloats(doc, doc.accessors[0], 0, &value, 1), 1) << c.name;
        EXPECT_FLOAT_EQ(value, c.expected) << c.name;
    }
}

TEST(GltfReader, StrideZeroIsPackedAndAStrideSkipsToTheNextElement) {
    GltfBuilder b;
    const std::vector<float> interleaved = {1, 2, 90, 3, 4, 91, 5, 6, 92};  // VEC2 + one float of something else
    // Elements start at bytes 0, 12 and 24, so element 2 is the pair 5, 6. Reading these bytes as
    // packed would take it from byte 16 and give 4, 91.
    const int strided = b.view(interleaved.data(), interleaved.size() * 4, 12);
    b.accessor(strided, kGlFloat, 3, "VEC2");
    b.floats({1, 2, 3, 4, 5, 6}, "VEC2");
    Document doc;
    ASSERT_TRUE(openGlb(b.glb(), doc));
    // Accessor 0 has the stride of 12, accessor 1 none, so its elements lie 8 bytes apart. Both
    // must give the same last element.
    for (size_t a = 0; a < 2; ++a) {
        float v[2] = {0, 0};
        ASSERT_EQ(gfx::gltf::readFloats(doc, doc.accessors[a], 2, v, 2), 2);
        EXPECT_EQ(v[0], 5.0f);
        EXPECT_EQ(v[1], 6.0f);
    }
    // A read past the count must report 0 components and leave the output as it was, hence the -1
    // to compare with.
    float past[2] = {-1, -1};
    EXPECT_EQ(gfx::gltf::readFloats(doc, doc.accessors[0], 3, past, 2), 0) << "element 3 of 3";
    EXPECT_EQ(past[0], -1.0f);
}

TEST(GltfReader, FewerComponentsThanAskedLeaveTheRestAndAViewlessAccessorReadsZeros) {
    GltfBuilder b;
    b.floats({7, 8}, "VEC2");
    // Without a view there are no bytes behind this accessor, yet it is valid here: its four
    // elements read as zeros.
    b.accessor(-1, kGlFloat, 4, "VEC3");
    Document doc;
    ASSERT_TRUE(openGlb(b.glb(), doc));
    // Filled with -1 to show which components the reader writes: the VEC2 sets two, and the third
    // must keep its value.
    float v[3] = {-1, -1, -1};
    EXPECT_EQ(gfx::gltf::readFloats(doc, doc.accessors[0], 0, v, 3), 2);
    EXPECT_EQ(v[0], 7.0f);
    EXPECT_EQ(v[1], 8.0f);
    EXPECT_EQ(v[2], -1.0f);
    float z[3] = {-1, -1, -1};
    // Element 3 is the last of four. The zeros must come from the reader, as z starts at -1.
    EXPECT_EQ(gfx::gltf::readFloats(doc, doc.accessors[1], 3, z, 3), 3);
    EXPECT_EQ(z[0], 0.0f);
    EXPECT_EQ(z[2], 0.0f);
}

TEST(GltfReader, MatrixColumnsOfSmallComponentsArePaddedToFourBytes) {
    GltfBuilder b;
    // MAT3 of unsigned bytes: three columns of 3 bytes, each padded to 4.
    const std::vector<uint8_t> bytes = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
    b.accessor(b.view(bytes.data(), bytes.size()), kGlUByte, 1, "MAT3");
    Document doc;
    ASSERT_TRUE(openGlb(b.glb(), doc));
    // The size counts the padding: three columns of 4 bytes make 12, not the 9 of the components
    // alone.
    EXPECT_EQ(gfx::gltf::elementSize(doc.accessors[0]), 12u);
    float m[9] = {};
    ASSERT_EQ(gfx::gltf::readFloats(doc, doc.accessors[0], 0, m, 9), 9);
    // A reader that ignored the padding would give 0 for m[3], where the second column's 4
    // belongs.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], static_cast<float>(i + 1));
}

// A refused read gives index 0, the same as a real index 0 would. The refused accessors therefore
// hold 7, 5 and 9, so a 0 can come from nothing but the refusal.
TEST(GltfReader, IndexReaderTakesUnsignedIntegersOnly) {
    GltfBuilder b;
    b.u8({3, 200}, "SCALAR");
    b.u16({60000}, "SCALAR");
    b.u32({4000000000u}, "SCALAR");
    b.i16({7}, "SCALAR");
    b.floats({5.0f}, "SCALAR");
    const int sparse = b.u16({9}, "SCALAR");
    // Added to the JSON by hand, since the builder's u16 makes plain accessors. The view still
    // holds the 9, which must not be returned.
    b.doc["accessors"][sparse]["sparse"] = {{"count", 1}};
    Document doc;
    ASSERT_TRUE(openGlb(b.glb(), doc));
    EXPECT_EQ(gfx::gltf::readIndex(doc, doc.accessors[0], 1), 200u);
    EXPECT_EQ(gfx::gltf::readIndex(doc, doc.accessors[1], 0), 60000u);
    // Above the largest signed 32-bit value (2147483647), so the index has to stay unsigned all
    // the way.
    EXPECT_EQ(gfx::gltf::readIndex(doc, doc.accessors[2], 0), 4000000000u);
    EXPECT_EQ(gfx::gltf::readIndex(doc, doc.accessors[3], 0), 0u) << "signed short";
    EXPECT_EQ(gfx::gltf::readIndex(doc, doc.accessors[4], 0), 0u) << "float";
    EXPECT_EQ(gfx::gltf::readIndex(doc, doc.accessors[5], 0), 0u) << "sparse";
    EXPECT_EQ(gfx::gltf::readIndex(doc, doc.accessors[0], 2), 0u) << "past the count";
}

TEST(GltfReader, TheFormIsToldByContentAndEveryBufferSourceGivesTheSameBytes) {
    TempDir dir;
    GltfBuilder b;
    b.floats({1.25f, 2.5f, -3.0f}, "VEC3");
    // The name on disk has a real space, while external.gltf writes it as %20. The buffer is found
    // only if the URI is decoded before the file is opened.
    writeBytes(dir.file("a model.bin"), b.bin);
    // Named the other way round: a JSON file called .glb and a GLB called .gltf.
    writeBytes(dir.file("json.glb"), b.gltfWithDataUri());
    writeBytes(dir.file("binary.gltf"), b.glb());
    writeBytes(dir.file("external.gltf"), b.gltfWithBufferFile("a%20model.bin"));
    for (const char* name : {"json.glb", "binary.gltf", "external.gltf"}) {
        std::vector<uint8_t> file;
        ASSERT_TRUE(gfx::gltf::readFile(dir.file(name), file, 1u << 20)) << name;
        Document doc;
        // The folder matters for external.gltf, whose buffer lies beside it; the other two carry
        // their bytes with them.
        ASSERT_TRUE(openGlb(file, doc, dir.path().string())) << name;
        float v[3] = {};
        ASSERT_EQ(gfx::gltf::readFloats(doc, doc.accessors[0], 0, v, 3), 3) << name;
        EXPECT_EQ(v[0], 1.25f) << name;
        EXPECT_EQ(v[2], -3.0f) << name;
    }
}

// The chain is 0 -> 2 -> 1, so node 1 comes before its parent in the array. A reader that expects
// parents first would get it wrong.
TEST(GltfReader, ParentsComeFromChildrenLists) {
    GltfBuilder b;
    b.add("nodes", {{"children", {2}}});
    b.add("nodes", json::object());
    b.add("nodes", {{"children", {1}}});
    Document doc;
    ASSERT_TRUE(openGlb(b.glb(), doc));
    EXPECT_EQ(doc.nodes[0].parent, -1);
    EXPECT_EQ(doc.nodes[2].parent, 0);
    EXPECT_EQ(doc.nodes[1].parent, 2);
}

struct BadDocument {
    const char* name;
    // A plain function pointer, so the lambdas in the table capture nothing and each edit depends
    // on its builder alone.
    void (*edit)(GltfBuilder&);
};

// Parsing itself must refuse these, before any buffer is loaded. Each edit starts from an empty
// builder and is meant to have one fault, so the rest of its document is kept valid.
TEST(GltfReader, DocumentsThatWouldLeadOutsideTheirDataAreUnreadable) {
    const BadDocument cases[] = {
        {"a node with two parents", [](GltfBuilder& b) {
             b.add("nodes", {{"children", {2}}});
             b.add("nodes", {{"children", {2}}});
             b.add("nodes", json::object());
         }},
        {"a cycle of children", [](GltfBuilder& b) {
             // Each node has exactly one parent here, so counting parents does not find the cycle.
             b.add("nodes", {{"children", {1}}});
             b.add("nodes", {{"children", {0}}});
         }},
        {"a node that is its own child", [](GltfBuilder& b) { b.add("nodes", {{"children", {0}}}); }},
        {"a child out of range", [](GltfBuilder& b) { b.add("nodes", {{"children", {3}}}); }},
        {"a mesh out of range", [](GltfBuilder& b) { b.add("nodes", {{"mesh", 0}}); }},
        {"a negative index", [](GltfBuilder& b) { b.add("nodes", {{"mesh", -1}}); }},
        {"an accessor's view out of range", [](GltfBuilder& b) { b.accessor(4, kGlFloat, 1, "SCALAR"); }},
        {"a skin joint out of range", [](GltfBuilder& b) {
             // One node exists, so joint 0 is valid and joint 1 is the fault.
             b.add("nodes", json::object());
             b.add("skins", {{"joints", {0, 1}}});
         }},
        {"a texture's image out of range", [](GltfBuilder& b) { b.add("textures", {{"source", 0}}); }},
        {"a WebP image out of range", [](GltfBuilder& b) {
             b.add("textures", {{"extensions", {{"EXT_texture_webp", {{"source", 2}}}}}});
         }},
        {"an animation's target out of range", [](GltfBuilder& b) {
             // The sampler and its accessors are valid; the document has no nodes, so target node
             // 0 does not exist.
             const int t = b.floats({0}, "SCALAR");
             b.add("animations", {{"samplers", json::array({{{"input", t}, {"output", t}}})},
                                  {"channels", json::array({{{"sampler", 0}, {"target", {{"node", 0}, {"path", "scale"}}}}})}});
         }},
        {"a view past its buffer's declared length", [](GltfBuilder& b) {
             // Two floats fill 8 bytes, and the view then claims 12. The accessor still fits its
             // view, so the view's own end is at fault.
             b.floats({1, 2}, "SCALAR");
             b.doc["bufferViews"][0]["byteLength"] = 12;
         }},
        {"an accessor past its view", [](GltfBuilder& b) {
             // One VEC3 fills the 12-byte view; starting at byte 4 it would end at 16.
             b.floats({1, 2, 3}, "VEC3");
             b.doc["accessors"][0]["byteOffset"] = 4;
         }},
        {"a stride below the element size", [](GltfBuilder& b) {
             const std::vector<float> v = {1, 2, 3, 4, 5, 6};
             // A VEC3 of floats takes 12 bytes, more than the stride of 8. The second element
             // would end at byte 20, still inside the 24-byte view, so a check of the end alone
             // would let it pass.
             b.accessor(b.view(v.data(), 24, 8), kGlFloat, 2, "VEC3");
         }},
        {"an unknown component type", [](GltfBuilder& b) { b.accessor(-1, 5124, 1, "SCALAR"); }},
        {"an unknown accessor type", [](GltfBuilder& b) { b.accessor(-1, kGlFloat, 1, "VEC5"); }},
        {"nodes that are no array", [](GltfBuilder& b) { b.doc["nodes"] = {{"a", 1}}; }},
        {"a translation of two numbers", [](GltfBuilder& b) { b.add("nodes", {{"translation", {1, 2}}}); }},
        {"a huge viewless accessor", [](GltfBuilder& b) { b.accessor(-1, kGlFloat, size_t{1} << 40, "VEC3"); }},
        {"a position without a view", [](GltfBuilder& b) {
             // At 12 bytes an element this claims 96 MiB of positions from a file that holds none
             // of them.
             const int position = b.accessor(-1, kGlFloat, 8'388'608, "VEC3");
             b.add("meshes", {{"primitives", json::array({GltfBuilder::triangles(position)})}});
         }},
        {"a normal without a view", [](GltfBuilder& b) {
             // The positions are real and the normals match their count of three, which leaves the
             // missing view as the one fault.
             json primitive = GltfBuilder::triangles(b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3"));
             primitive["attributes"]["NORMAL"] = b.accessor(-1, kGlFloat, 3, "VEC3");
             b.add("meshes", {{"primitives", json::array({primitive})}});
         }},
        {"a sparse position without a view (sparse storage is not applied)", [](GltfBuilder& b) {
             const int position = b.accessor(-1, kGlFloat, 8'388'608, "VEC3");
             const int at = b.view(std::vector<uint16_t>{0, 0}.data(), 4), values = b.view(std::vector<float>(3).data(), 12);
             // One element of 8,388,608 would be replaced, the rest being zeros. The sparse data
             // itself is well formed, so it must not make up for the missing view.
             b.doc["accessors"][position]["sparse"] = {{"count", 1},
                                                       {"indices", {{"bufferView", at}, {"componentType", kGlUShort}}},
                                                       {"values", {{"bufferView", values}}}};
             b.add("meshes", {{"primitives", json::array({GltfBuilder::triangles(position)})}});
         }},
    };
    for (const BadDocument& c : cases) {
        GltfBuilder b;
        c.edit(b);
        Document doc;
        EXPECT_FALSE(gfx::gltf::parse(b.glb(), doc)) << c.name;
    }
}

TEST(GltfReader, BrokenContainersAreUnreadable) {
    GltfBuilder b;
    b.floats({1, 2, 3}, "VEC3");
    const std::vector<uint8_t> good = b.glb();
    Document doc;
    // Shows that the unedited file parses, so the refusals below come from the edits.
    ASSERT_TRUE(gfx::gltf::parse(good, doc));

    std::vector<uint8_t> version = good;
    // Bytes 4 to 7 of a GLB header hold the container version, which must be 2.
    version[4] = 1;
    std::vector<uint8_t> longer = good;
    const uint32_t claimed = static_cast<uint32_t>(good.size() + 4);  // 4 bytes more than the file has
    // Bytes 8 to 11 of the header hold the length of the whole file.
    std::memcpy(&longer[8], &claimed, 4);
    std::vector<uint8_t> deep = bytesOf(std::string(100, '[') + std::string(100, ']'));
    // The cut at 30 bytes leaves the 12-byte header, the 8-byte chunk header and the first 10
    // bytes of the JSON.
    const std::vector<uint8_t> cases[] = {
        version, longer, std::vector<uint8_t>(good.begin(), good.begin() + 30), bytesOf("glTF"), bytesOf("{\"nodes\": ["),
        bytesOf("not json at all"), deep, bytesOf("[]"), {}};
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_FALSE(gfx::gltf::parse(cases[i], doc)) << "case " << i;
}

TEST(GltfReader, BuffersWithoutTheirBytesAreMissing) {
    TempDir dir;
    GltfBuilder b;
    b.floats({1, 2, 3, 4}, "VEC4");
    writeBytes(dir.file("short.bin"), std::vector<uint8_t>(b.bin.begin(), b.bin.end() - 1));
    // In the last two the length is not the fault: AA$A has the four characters that three bytes
    // take, but $ is no base64 digit, and abc is three bytes in a data URI without base64.
    const std::string cases[] = {
        b.gltfWithBufferFile("short.bin"),    // one byte short of its byteLength
        b.gltfWithBufferFile("absent.bin"),
        json({{"buffers", {{{"byteLength", 4}}}}}).dump(),  // JSON form without a source
        json({{"buffers", {{{"byteLength", 3}, {"uri", "data:application/octet-stream;base64,AA$A"}}}}}).dump(),
        json({{"buffers", {{{"byteLength", 3}, {"uri", "data:application/octet-stream,abc"}}}}}).dump(),
    };
    for (const std::string& text : cases) {
        Document doc;
        // The JSON is valid, so parse accepts it; the missing bytes show up in loadBuffers.
        ASSERT_TRUE(gfx::gltf::parse(bytesOf(text), doc)) << text.substr(0, 80);
        EXPECT_FALSE(gfx::gltf::loadBuffers(doc, dir.path().string(), "")) << text.substr(0, 80);
    }
    // A GLB whose buffer 0 has no BIN chunk.
    GltfBuilder noBin;
    noBin.doc["buffers"] = {{{"byteLength", 8}}};
    Document doc;
    ASSERT_TRUE(gfx::gltf::parse(makeGlb(noBin.doc, {}), doc));
    EXPECT_FALSE(gfx::gltf::loadBuffers(doc, dir.path().string(), ""));
}

TEST(GltfReader, UrisStayInsideTheAssetRoot) {
    TempDir dir;
    const std::string root = dir.path().string();
    // One level below the root, so a single .. stays inside it and a second one leaves it.
    const std::string models = dir.file("models");
    std::filesystem::create_directories(models);
    struct Case {
        const char* uri;
        const char* expected;  // relative to the root, or "" for refused
    };
    const Case cases[] = {
        {"skin.png", "models/skin.png"},
        {"tex/a%20b.png", "models/tex/a b.png"},
        {"../textures/skin.png", "textures/skin.png"},
        {"sub/../skin.png", "models/skin.png"},
        {"/skin.png", "models/skin.png"},
        {"../../outside.png", ""},
        {"%2e%2e/%2e%2e/outside.png", ""},
        {"http://example.com/skin.png", ""},
        {"file:///etc/passwd", ""},
        {"C:/skin.png", ""},
        {"tex\\skin.png", ""},
        {"skin%00.png", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // None of these files is created, so the answer must come from the path alone. Escapes
        // count as what they decode to: %2e%2e is refused just like .. would be.
        const std::string got = gfx::gltf::resolveUri(c.uri, models, root);
        const std::string want = *c.expected ? (dir.path() / c.expected).lexically_normal().string() : "";
        EXPECT_EQ(got, want) << c.uri;
    }
    // Without a root of its own the model's folder is the root.
    EXPECT_EQ(gfx::gltf::resolveUri("../textures/skin.png", models, ""), "");
}

TEST(GltfReader, DecodeUriKeepsWhatIsNoEscape) {
    EXPECT_EQ(gfx::gltf::decodeUri("a%20b%2Fc"), "a b/c");
    EXPECT_EQ(gfx::gltf::decodeUri("100%"), "100%");
    // An escape needs two hex digits: zz are none, and %4 has one before the text ends.
    EXPECT_EQ(gfx::gltf::decodeUri("%zz%4"), "%zz%4");
}

TEST(GltfReader, FolderOfAPath) {
    EXPECT_EQ(gfx::gltf::folderOf("/a/b/model.glb"), "/a/b");
    EXPECT_EQ(gfx::gltf::folderOf("/model.glb"), "/");
    EXPECT_EQ(gfx::gltf::folderOf("model.glb"), ".");
    // Both slashes go, so the folder does not end in one.
    EXPECT_EQ(gfx::gltf::folderOf("a//model.glb"), "a");
}

}  // namespace
