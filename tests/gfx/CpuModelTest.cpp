// glTF/GLB import into the scene's CPU model.
#include "gfx/CharModelLoad.h"
#include "gfx/CpuModel.h"
#include "tests/gfx/ModelFiles.h"
#include "tests/support/LogCapture.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

namespace {

using namespace testing_support;
using gfx::CpuModel;
using nlohmann::json;

// Checks how gfx::loadCpuModel turns glTF files into one model: a shared vertex array, indices,
// primitives with their materials, images, skin, nodes and animation channels. Tests build a file
// with GltfBuilder and the helpers here, or take a fixture, then inspect the CpuModel and the log.
// vertexAt steps through the array by kVertexFloats: position at 0, normal at 3, texture
// coordinates at 6, joints at 8, weights at 12. triangleSet makes models comparable whose vertices
// come in a different order. The last tests feed broken or incomplete files, and one of them runs
// the viewer's loader too.
const float* vertexAt(const CpuModel& m, size_t i) { return &m.vertices[i * gfx::kVertexFloats]; }
size_t vertexCount(const CpuModel& m) { return m.vertices.size() / gfx::kVertexFloats; }

// Encodes a plain opaque white picture, so its size is what tells it apart from the other test
// images.
std::vector<uint8_t> webpBytes(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 255);
    uint8_t* out = nullptr;
    // The stride is width * 4 because the rows are packed without padding. The encoder allocates
    // the output itself and points out at it.
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
    std::vector<uint8_t> bytes(out, out + size);
    // The vector holds a copy by now; the encoder's buffer has to go back through WebPFree.
    WebPFree(out);
    return bytes;
}

// A triangle under its own node; gives the primitive's JSON for further edits.
json& addTriangle(GltfBuilder& b, const std::vector<float>& positions = {0, 0, 0, 1, 0, 0, 0, 1, 0}) {
    // Each call adds a mesh and a node of its own, without an index accessor, so several calls
    // give several primitives in call order.
    const int mesh = b.add("meshes", {{"primitives", json::array({GltfBuilder::triangles(b.floats(positions, "VEC3"))})}});
    b.add("nodes", {{"mesh", mesh}});
    // The reference points into b.doc and holds until another mesh or primitive is added, since
    // the JSON array may then move its elements. Callers finish their edits before the next
    // addTriangle.
    return b.doc["meshes"][mesh]["primitives"][0];
}

int addAnimation(GltfBuilder& b, const json& channels, const json& samplers) {
    // A channel names its sampler by position in the samplers array passed along with it, so
    // numbering starts again at 0 for each animation.
    return b.add("animations", {{"channels", channels}, {"samplers", samplers}});
}

TEST(CpuModel, MeshesOfTwoNodesShareOneVertexArrayWithOffsetIndices) {
    TempDir dir;
    GltfBuilder b;
    const int tri = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    const int quad = b.floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, "VEC3");
    b.add("meshes", {{"primitives", json::array({GltfBuilder::triangles(tri, b.u16({0, 1, 2}, "SCALAR"))})}});
    // Byte indices here, 16-bit ones in the first mesh: both end up as 32-bit values in one index
    // array.
    b.add("meshes", {{"primitives", json::array({GltfBuilder::triangles(quad, b.u8({0, 1, 2, 0, 2, 3}, "SCALAR"))})}});
    b.add("nodes", {{"mesh", 0}});
    b.add("nodes", {{"mesh", 1}, {"translation", {5, 0, 0}}});

    const CpuModel m = loadGlb(dir, b);
    ASSERT_TRUE(m.okFlag);
    EXPECT_EQ(vertexCount(m), 7u);
    ASSERT_EQ(m.primitives.size(), 2u);
    EXPECT_EQ(m.primitives[0].firstIndex, 0u);
    EXPECT_EQ(m.primitives[0].indexCount, 3u);
    EXPECT_EQ(m.primitives[0].node, 0);
    // The triangle fills index slots 0 to 2, so the quad's six begin at 3.
    EXPECT_EQ(m.primitives[1].firstIndex, 3u);
    EXPECT_EQ(m.primitives[1].indexCount, 6u);
    EXPECT_EQ(m.primitives[1].node, 1);
    // The quad's 0 1 2 0 2 3 are shifted by the 3 vertices stored before it, which gives 3 4 5 3 5
    // 6. A draw needs no base vertex of its own.
    EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
    // The rest pose places the second mesh at x 5..6.
    EXPECT_EQ(m.boundsMin, glm::vec3(0, 0, 0));
    // The quad's far corner (1, 1, 0) moved by its node's (5, 0, 0): bounds are taken after the
    // node transforms.
    EXPECT_EQ(m.boundsMax, glm::vec3(6, 1, 0));
}

TEST(CpuModel, VerticesTakeDefaultsWhereAttributesEndOrAreMissing) {
    TempDir dir;
    GltfBuilder b;
    json& primitive = addTriangle(b);
    primitive["attributes"]["NORMAL"] = b.floats({0, 0, 1}, "VEC3");  // one normal for three vertices
    // Normalised 16-bit values: 65535 becomes 1 and 32768 becomes about 0.50001, hence the
    // tolerance on v2[6] below.
    primitive["attributes"]["TEXCOORD_0"] = b.u16({65535, 0, 0, 65535, 32768, 32768}, "VEC2", true);
    const CpuModel m = loadGlb(dir, b);
    ASSERT_EQ(vertexCount(m), 3u);
    const float* v0 = vertexAt(m, 0);
    const float* v2 = vertexAt(m, 2);
    EXPECT_EQ(std::vector<float>(v0 + 3, v0 + 8), (std::vector<float>{0, 0, 1, 1, 0}));
    // Vertex 2 lies past the single normal in the file and gets the default, which points along y.
    EXPECT_EQ(std::vector<float>(v2 + 3, v2 + 6), (std::vector<float>{0, 1, 0}));
    EXPECT_NEAR(v2[6], 0.5f, 1e-4);
    EXPECT_EQ(std::vector<float>(v2 + 8, v2 + 16), std::vector<float>(8, 0.0f)) << "not skinned";
    EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2})) << "no index accessor: in order";
}

TEST(CpuModel, LinesAndPointsAloneLeaveAModelWithoutContent) {
    TempDir dir;
    LogCapture log;
    GltfBuilder b;
    json& lines = addTriangle(b);
    lines["mode"] = 1;
    // A copy, because the push below may move the array element that lines refers to.
    json points = lines;
    points["mode"] = 0;
    b.doc["meshes"][0]["primitives"].push_back(points);
    b.doc["meshes"][0]["primitives"].push_back({{"attributes", {{"NORMAL", 0}}}});  // no POSITION
    const CpuModel m = loadGlb(dir, b);
    // The file itself parses, but with neither a triangle primitive nor an animation channel it
    // counts as failed. The next test shows that a channel alone is enough.
    EXPECT_FALSE(m.okFlag);
    EXPECT_TRUE(m.primitives.empty());
    EXPECT_TRUE(log.contains("WARN  3D-Modell ohne Inhalt: " + dir.file("model.glb")));
}

TEST(CpuModel, AFileWithOnlyAnAnimationIsAClip) {
    TempDir dir;
    LogCapture log;
    GltfBuilder b;
    b.add("nodes", {{"name", "Hips"}});
    // The key times need not be evenly spaced; the last one, 2.5, becomes the animation length.
    const int times = b.floats({0.0f, 1.0f, 2.5f}, "SCALAR");
    const int values = b.floats({0, 0, 0, 0, 1, 0, 0, 2, 0}, "VEC3");
    addAnimation(b, {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}}},
                 {{{"input", times}, {"output", values}}});
    const CpuModel m = loadGlb(dir, b);
    // A channel is content enough, so the lack of any geometry is no failure here.
    EXPECT_TRUE(m.okFlag);
    EXPECT_TRUE(m.vertices.empty());
    EXPECT_TRUE(m.primitives.empty());
    EXPECT_FLOAT_EQ(m.animationLength, 2.5f);
    ASSERT_EQ(m.channels.size(), 1u);
    EXPECT_EQ(m.channels[0].values, (std::vector<float>{0, 0, 0, 0, 1, 0, 0, 2, 0}));
    EXPECT_EQ(m.boundsMin, glm::vec3(0.0f)) << "no points: bounds stay zero";
    EXPECT_FALSE(log.contains("ohne Inhalt"));
}

TEST(CpuModel, JointIndicesAreClampedAndOnlyTheFirstSkinSkins) {
    TempDir dir;
    GltfBuilder b;
    const int position = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    json primitive = GltfBuilder::triangles(position);
    // The first vertex names joints 120, 3, 0 and 1, although the first skin has just two joints.
    primitive["attributes"]["JOINTS_0"] = b.u8({120, 3, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    primitive["attributes"]["WEIGHTS_0"] = b.floats({0.25f, 0.75f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    b.add("meshes", {{"primitives", json::array({primitive})}});
    // One mesh under two nodes with different skins, so its vertices are stored twice and may
    // differ in joints and weights.
    b.add("nodes", {{"mesh", 0}, {"skin", 0}});
    b.add("nodes", {{"mesh", 0}, {"skin", 1}});
    b.add("nodes", {{"name", "j0"}});
    b.add("nodes", {{"name", "j1"}});
    const int binds = b.floats({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, "MAT4");  // one matrix for two joints
    b.add("skins", {{"joints", {2, 3}}, {"inverseBindMatrices", binds}});
    b.add("skins", {{"joints", {3}}});

    const CpuModel m = loadGlb(dir, b);
    ASSERT_EQ(m.primitives.size(), 2u);
    EXPECT_TRUE(m.primitives[0].skinned);
    EXPECT_FALSE(m.primitives[1].skinned) << "its node uses the second skin";
    const float* v = vertexAt(m, 0);
    // 120 is cut to 99 while 3 stays, although the skin has two joints: the limit is a fixed one
    // and does not follow the size of the skin.
    EXPECT_EQ(std::vector<float>(v + 8, v + 16), (std::vector<float>{99, 3, 0, 1, 0.25f, 0.75f, 0, 0}));
    // Vertex 3 is the first of the second node's copy. Its primitive is not skinned, so the joints
    // and weights given in the file are replaced by zeros.
    const float* unskinned = vertexAt(m, 3);
    EXPECT_EQ(std::vector<float>(unskinned + 8, unskinned + 16), std::vector<float>(8, 0.0f));
    EXPECT_EQ(m.skinJoints, (std::vector<int>{2, 3}));
    // The list is as long as skinJoints even though the accessor holds one matrix, so the same
    // position finds a joint and its matrix.
    ASSERT_EQ(m.inverseBindMatrices.size(), 2u);
    EXPECT_EQ(m.inverseBindMatrices[0], glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
    EXPECT_EQ(m.inverseBindMatrices[1], glm::mat4(1.0f)) << "past the accessor's count: identity";
}

TEST(CpuModel, OnlyTheFirstAnimationsMovingChannelsAreKept) {
    TempDir dir;
    GltfBuilder b;
    b.add("nodes", {{"name", "a"}});
    const int times = b.floats({0.0f, 1.0f}, "SCALAR");
    const int moves = b.floats({1, 2, 3, 4, 5, 6}, "VEC3");
    const int weights = b.floats({0, 1}, "SCALAR");
    // Of three channels one survives: weights is not a node movement, and the scale channel names
    // no node it could move.
    addAnimation(b,
                 {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "weights"}}}},
                  {{"sampler", 1}, {"target", {{"node", 0}, {"path", "translation"}}}},
                  {{"sampler", 1}, {"target", {{"path", "scale"}}}}},  // no node
                 {{{"input", times}, {"output", weights}}, {{"input", times}, {"output", moves}, {"interpolation", "STEP"}}});
    const int longer = b.floats({0.0f, 9.0f}, "SCALAR");
    // A usable scale channel that would stretch the length to 9 s; it is ignored for being in the
    // second animation.
    addAnimation(b, {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "scale"}}}}}, {{{"input", longer}, {"output", moves}}});

    const CpuModel m = loadGlb(dir, b);
    ASSERT_EQ(m.channels.size(), 1u);
    EXPECT_EQ(m.channels[0].path, gfx::kPathTranslation);
    EXPECT_EQ(m.channels[0].interpolation, gfx::kInterpolationStep);
    // Translation takes 3 floats a key; the rotations in the next test take 4.
    EXPECT_EQ(m.channels[0].components, 3);
    EXPECT_EQ(m.channels[0].values, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_FLOAT_EQ(m.animationLength, 1.0f) << "the second animation's 9 s do not count";
}

TEST(CpuModel, ChannelsKeepTheKeysThatHaveValuesAndOrderedTimes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> times;
        // Counts VEC4 elements of the output accessor, neither floats nor keys.
        size_t outputElements;
        const char* interpolation;
        size_t keptKeys;  // 0: dropped
    };
    // The keys kept are the smaller of the number of times and the number of whole keys in the
    // output. Five cubic spline elements at three a key give 5 / 3 = 1 key. Times that go down or
    // are not finite drop the whole channel instead of shortening it; equal neighbours are
    // allowed.
    const Case cases[] = {
        {"as many values as keys", {0, 1, 2}, 3, "LINEAR", 3},
        {"fewer values than keys", {0, 1, 2}, 2, "LINEAR", 2},
        {"more values than keys", {0, 1}, 5, "LINEAR", 2},
        {"cubic spline, three elements a key", {0, 1}, 6, "CUBICSPLINE", 2},
        {"cubic spline, one key short of its tangent", {0, 1}, 5, "CUBICSPLINE", 1},
        {"equal times", {0, 1, 1}, 3, "LINEAR", 3},
        {"decreasing times", {0, 2, 1}, 3, "LINEAR", 0},
        {"a NaN time", {0, nan}, 2, "LINEAR", 0},
        {"an infinite time", {0, std::numeric_limits<float>::infinity()}, 2, "LINEAR", 0},
        {"no values", {0, 1}, 0, "LINEAR", 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        GltfBuilder b;
        b.add("nodes", json::object());
        const int input = b.floats(c.times, "SCALAR");
        std::vector<float> values;
        // The first float of each element is the element's own number, so a front value of 0 below
        // shows that keys are kept from the start of the output.
        for (size_t e = 0; e < c.outputElements; ++e) values.insert(values.end(), {float(e), 0, 0, 1});
        // The accessor without a buffer view and with count 0 makes an output that exists in the
        // JSON but holds no values.
        const int output = values.empty() ? b.accessor(-1, kGlFloat, 0, "VEC4") : b.floats(values, "VEC4");
        addAnimation(b, {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "rotation"}}}}},
                     {{{"input", input}, {"output", output}, {"interpolation", c.interpolation}}});
        const CpuModel m = loadGlb(dir, b);
        if (c.keptKeys == 0) {
            EXPECT_TRUE(m.channels.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(m.channels.size(), 1u) << c.name;
        // A cubic spline stores an in-tangent, a value and an out-tangent for each key.
        const size_t perKey = std::string(c.interpolation) == "CUBICSPLINE" ? 3 : 1;
        EXPECT_EQ(m.channels[0].times.size(), c.keptKeys) << c.name;
        // The values are cut to whole keys as well: the spline with 5 elements has 20 floats and
        // keeps 1 * 3 * 4 = 12. Times and values must stay in step, or a key would point past the
        // end.
        EXPECT_EQ(m.channels[0].values.size(), c.keptKeys * perKey * 4) << c.name;
        EXPECT_EQ(m.channels[0].values.front(), 0.0f) << c.name;
    }
}

TEST(CpuModel, MaterialsGiveColourEmissionAndAlphaTesting) {
    struct Case {
        const char* name;
        json material;
        bool mask;
        float cutoff;
    };
    // The cutoff is checked even where mask is false: 0.5 with no material, 0.05 with an opaque
    // one. MASK without a cutoff falls back to 0.5, while BLEND sets the mask with the low 0.05.
    const Case cases[] = {
        {"no material", nullptr, false, 0.5f},
        {"opaque", {{"alphaMode", "OPAQUE"}}, false, 0.05f},
        {"mask", {{"alphaMode", "MASK"}, {"alphaCutoff", 0.3}}, true, 0.3f},
        {"mask with the default cutoff", {{"alphaMode", "MASK"}}, true, 0.5f},
        {"blend is alpha-tested", {{"alphaMode", "BLEND"}}, true, 0.05f},
    };
    for (const Case& c : cases) {
        TempDir dir;
        GltfBuilder b;
        json& primitive = addTriangle(b);
        // A null case leaves the key out, which is how glTF writes a primitive without a material.
        if (!c.material.is_null()) primitive["material"] = b.add("materials", c.material);
        const CpuModel m = loadGlb(dir, b);
        ASSERT_EQ(m.primitives.size(), 1u) << c.name;
        EXPECT_EQ(m.primitives[0].alphaMask, c.mask) << c.name;
        EXPECT_FLOAT_EQ(m.primitives[0].alphaCutoff, c.cutoff) << c.name;
    }

    TempDir dir;
    GltfBuilder b;
    json& primitive = addTriangle(b);
    primitive["material"] = b.add("materials", {{"pbrMetallicRoughness", {{"baseColorFactor", {0.2, 0.4, 0.6, 0.8}}}},
                                                {"emissiveFactor", {0.5, 0.25, 1}},
                                                {"extensions", {{"KHR_materials_emissive_strength", {{"emissiveStrength", 4}}}}}});
    const CpuModel m = loadGlb(dir, b);
    ASSERT_EQ(m.primitives.size(), 1u);
    EXPECT_EQ(m.primitives[0].baseColor, glm::vec4(0.2f, 0.4f, 0.6f, 0.8f));
    // The extension's strength of 4 multiplies the factor: 0.5, 0.25 and 1 become 2, 1 and 4.
    // Results above 1 are kept, not clamped.
    EXPECT_EQ(m.primitives[0].emissiveFactor, glm::vec3(2, 1, 4));
    EXPECT_EQ(m.primitives[0].baseTexture, -1);
}

TEST(CpuModel, ImagesAreDecodedOnceAndEmbeddedDataUrisNotAtAll) {
    TempDir dir;
    GltfBuilder b;
    const std::vector<uint8_t> png = patternPng(4, 2);
    const int image = b.add("images", {{"bufferView", b.view(png.data(), png.size())}, {"mimeType", "image/png"}});
    b.add("textures", {{"source", image}});
    b.add("textures", {{"source", image}});  // a second texture of the same picture
    const int inline_ = b.add("images", {{"uri", "data:image/png;base64," + base64(png)}});
    b.add("textures", {{"source", inline_}});
    // Base colour and emission go through two different textures that share one source image.
    const int first = b.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}},
                                          {"emissiveTexture", {{"index", 1}}}});
    const int second = b.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 1}}}}}});
    const int embedded = b.add("materials", {{"pbrMetallicRoughness", {{"baseColorFactor", {0.2, 0.4, 0.6, 1}},
                                                                        {"baseColorTexture", {{"index", 2}}}}}});
    addTriangle(b)["material"] = first;
    addTriangle(b)["material"] = second;
    addTriangle(b)["material"] = embedded;

    const CpuModel m = loadGlb(dir, b);
    ASSERT_EQ(m.primitives.size(), 3u);
    // Pictures are matched by image rather than by texture, so textures 0 and 1 give one entry
    // between them. The data URI gives none.
    ASSERT_EQ(m.images.size(), 1u);
    EXPECT_EQ(m.primitives[0].baseTexture, 0);
    EXPECT_EQ(m.primitives[0].emissiveTexture, 0);
    EXPECT_EQ(m.primitives[1].baseTexture, 0);
    EXPECT_EQ(m.primitives[2].baseTexture, -1);
    // Without its picture the material still brings its colour.
    EXPECT_EQ(m.primitives[2].baseColor, glm::vec4(0.2f, 0.4f, 0.6f, 1.0f));
    const gfx::Image& decoded = m.images[0];
    ASSERT_EQ(decoded.width, 4);
    ASSERT_EQ(decoded.height, 2);
    // Row 1, column 3, the last pixel: (1 * 4 + 3) * 4 = byte 28 of tightly packed RGBA rows.
    const uint8_t* pixel = &decoded.pixels[(1 * 4 + 3) * 4];
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), (std::vector<uint8_t>{48, 16, 200, 255}));
}

TEST(CpuModel, TextureImagesComeFromTheWebpExtensionOrAFileInsideTheAssetRoot) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "models");
    std::filesystem::create_directories(dir.path() / "textures");
    // The file name holds a blank, written as %20 in the URI below, so the loader has to decode
    // the URI before it opens the file.
    writeBytes(dir.file("models/tex a.png"), patternPng(4, 2));
    // The pictures are 4, 6 and 3 pixels wide, so the width alone tells which one was loaded.
    writeBytes(dir.file("textures/shared.png"), patternPng(6, 6));
    GltfBuilder b;
    const std::vector<uint8_t> webp = webpBytes(3, 5);
    const int png = b.add("images", {{"uri", "tex%20a.png"}});
    const int packed = b.add("images", {{"bufferView", b.view(webp.data(), webp.size())}});
    // Climbs out of models/ but stays below dir, which the second load passes as the asset root.
    const int outside = b.add("images", {{"uri", "../textures/shared.png"}});
    // This texture offers both the PNG as its source and the WebP through the extension; the WebP
    // wins.
    b.add("textures", {{"source", png}, {"extensions", {{"EXT_texture_webp", {{"source", packed}}}}}});
    b.add("textures", {{"source", png}});
    b.add("textures", {{"source", outside}});
    for (int t = 0; t < 3; ++t)
        addTriangle(b)["material"] = b.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", t}}}}}});
    const std::string path = dir.file("models/model.glb");
    writeBytes(path, b.glb());

    // With no root argument a picture has to lie in the model's own folder.
    CpuModel inFolder;
    gfx::loadCpuModel(path, inFolder);
    ASSERT_EQ(inFolder.primitives.size(), 3u);
    // The refused picture takes no slot. Its primitive loses the texture, and the rest of the
    // model loads as usual.
    ASSERT_EQ(inFolder.images.size(), 2u);
    EXPECT_EQ(inFolder.images[static_cast<size_t>(inFolder.primitives[0].baseTexture)].width, 3) << "the WebP image";
    EXPECT_EQ(inFolder.images[static_cast<size_t>(inFolder.primitives[1].baseTexture)].width, 4) << "the percent-decoded file";
    EXPECT_EQ(inFolder.primitives[2].baseTexture, -1) << "outside the model's folder";

    CpuModel inRoot;
    gfx::loadCpuModel(path, inRoot, dir.path().string());
    ASSERT_EQ(inRoot.primitives.size(), 3u);
    // Stops the test on -1, which cast to size_t would index far past the images.
    ASSERT_GE(inRoot.primitives[2].baseTexture, 0);
    EXPECT_EQ(inRoot.images[static_cast<size_t>(inRoot.primitives[2].baseTexture)].width, 6) << "inside the asset root";
}

TEST(CpuModel, ImageBytesAreSniffedAsWebpRasterOrSvg) {
    const std::vector<uint8_t> png = patternPng(4, 2);
    const std::vector<uint8_t> webp = webpBytes(3, 5);
    // A byte-order mark, a blank, a line break and a tab stand before the tag, so the check for
    // SVG has to skip them.
    const std::string svg = "\xEF\xBB\xBF \r\n\t<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                            "<rect width=\"20\" height=\"10\" fill=\"#ff0000\"/></svg>";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        int width, height;
    };
    // The SVG is 20 by 10. Scaled until its longer side is 1024, a factor of 51.2, it becomes 1024
    // by 512; PNG and WebP keep their own size.
    const Case cases[] = {
        {"PNG", png, true, 4, 2},
        {"WebP", webp, true, 3, 5},
        {"SVG after a byte-order mark and blanks, largest side 1024", {svg.begin(), svg.end()}, true, 1024, 512},
        {"eleven bytes", std::vector<uint8_t>(png.begin(), png.begin() + 11), false, 0, 0},
        {"a PNG cut short", std::vector<uint8_t>(png.begin(), png.begin() + 40), false, 0, 0},
        {"a PNG signature before SVG text", [&] {
             // The PNG's 8 signature bytes are followed by the SVG text without its 3-byte mark.
             // The signature settles the format: once the PNG fails to decode, the markup behind
             // it is not tried as SVG.
             std::vector<uint8_t> v(png.begin(), png.begin() + 8);
             v.insert(v.end(), svg.begin() + 3, svg.end());
             return v;
         }(), false, 0, 0},
        {"text that is no picture", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}, false, 0, 0},
    };
    for (const Case& c : cases) {
        gfx::Image image;
        EXPECT_EQ(gfx::decodeImageBytes(c.bytes.data(), c.bytes.size(), image), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(image.width, c.width) << c.name;
        EXPECT_EQ(image.height, c.height) << c.name;
        // Four bytes a pixel whatever the source format, with no row padding.
        EXPECT_EQ(image.pixels.size(), static_cast<size_t>(c.width * c.height * 4)) << c.name;
    }
}

TEST(CpuModel, TheSkinnedStripInItsRestPose) {
    CpuModel m;
    gfx::loadCpuModel(modelFixture("skinned_strip.glb"), m);
    ASSERT_TRUE(m.okFlag);
    EXPECT_EQ(vertexCount(m), 10u);
    // 24 indices make 8 triangles over the 10 vertices, so neighbouring triangles share corners.
    EXPECT_EQ(m.indices.size(), 24u);
    ASSERT_EQ(m.primitives.size(), 1u);
    EXPECT_TRUE(m.primitives[0].skinned);
    EXPECT_EQ(m.primitives[0].node, 3);
    EXPECT_EQ(m.nodeNames, (std::vector<std::string>{"Armature", "Bone0", "Bone1", "Strip"}));
    // A parent comes before its children, so world transforms can be worked out in one pass: node
    // 2 follows its parent, node 1. The order is not the index order, as node 3 comes before node
    // 2.
    EXPECT_EQ(m.nodeOrder, (std::vector<int>{0, 1, 3, 2}));
    EXPECT_EQ(m.nodes[2].parent, 1);
    EXPECT_EQ(m.nodes[2].translation, glm::vec3(0, 1, 0));
    EXPECT_EQ(m.skinJoints, (std::vector<int>{1, 2}));
    // Undoes the rest position of the second joint, node 2, which sits one unit up.
    EXPECT_EQ(m.inverseBindMatrices[1], glm::translate(glm::mat4(1.0f), glm::vec3(0, -1, 0)));
    ASSERT_EQ(m.channels.size(), 1u);
    EXPECT_EQ(m.channels[0].node, 2);
    EXPECT_EQ(m.channels[0].path, gfx::kPathRotation);
    EXPECT_FLOAT_EQ(m.animationLength, 1.0f);
    // The strip is 0.1 wide and 2 high in the z = 0 plane. A distance is tested so that small
    // rounding in the transforms does not matter.
    EXPECT_NEAR(glm::distance(m.boundsMin, glm::vec3(-0.05f, 0, 0)), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::distance(m.boundsMax, glm::vec3(0.05f, 2, 0)), 0.0f, 1e-6f);
}

// Corner positions of each triangle, each triangle's corners sorted, the list sorted.
std::vector<std::array<float, 9>> triangleSet(const CpuModel& m) {
    // Works from positions instead of indices, so two models compare equal when they cover the
    // same triangles, however their vertices are numbered.
    std::vector<std::array<float, 9>> set;
    // Written as t + 2 < size so that an empty index list ends the loop at once; size() - 2 would
    // wrap around.
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        std::array<std::array<float, 3>, 3> corners;
        for (size_t c = 0; c < 3; ++c) {
            const float* v = vertexAt(m, m.indices[t + c]);
            // Rounding to hundredths absorbs the small shifts of Draco's quantisation: 0.0497 and
            // 0.05 both become 0.05.
            corners[c] = {std::round(v[0] * 100) / 100, std::round(v[1] * 100) / 100, std::round(v[2] * 100) / 100};
        }
        // Sorting removes the choice of starting corner, and the winding with it: a triangle
        // facing the other way gives the same entry.
        std::sort(corners.begin(), corners.end());
        std::array<float, 9> flat;
        for (size_t c = 0; c < 3; ++c) std::copy(corners[c].begin(), corners[c].end(), flat.begin() + static_cast<long>(c * 3));
        set.push_back(flat);
    }
    std::sort(set.begin(), set.end());
    return set;
}

TEST(CpuModel, TheDracoStripEqualsThePlainOne) {
    CpuModel plain, draco;
    gfx::loadCpuModel(modelFixture("skinned_strip.glb"), plain);
    gfx::loadCpuModel(modelFixture("skinned_strip_draco.glb"), draco);
    ASSERT_TRUE(plain.okFlag);
    ASSERT_TRUE(draco.okFlag);
    ASSERT_EQ(draco.primitives.size(), 1u);
    EXPECT_TRUE(draco.primitives[0].skinned);
    // The index arrays themselves are not compared, since Draco may renumber vertices and reorder
    // faces.
    EXPECT_EQ(triangleSet(draco), triangleSet(plain));
    // Every vertex: its twin in the plain strip by position, within the quantisation.
    ASSERT_EQ(vertexCount(draco), vertexCount(plain));
    for (size_t i = 0; i < vertexCount(draco); ++i) {
        const float* d = vertexAt(draco, i);
        const float* twin = nullptr;
        for (size_t j = 0; j < vertexCount(plain) && !twin; ++j) {
            const float* p = vertexAt(plain, j);
            // x and y are enough to find the twin, because the strip lies in the z = 0 plane.
            if (std::fabs(p[0] - d[0]) < 2e-3f && std::fabs(p[1] - d[1]) < 2e-3f) twin = p;
        }
        // A missing twin ends the test here, before the loops below read through the null pointer.
        ASSERT_NE(twin, nullptr) << "vertex " << i;
        // Normals and texture coordinates may shift a little in compression. Joint numbers below
        // are compared exactly, as a neighbouring number is a different bone.
        for (int k = 3; k < 8; ++k) EXPECT_NEAR(d[k], twin[k], 1e-2f) << "vertex " << i << " float " << k;
        for (int k = 8; k < 12; ++k) EXPECT_EQ(d[k], twin[k]) << "vertex " << i << " joint " << k - 8;
        for (int k = 12; k < 16; ++k) EXPECT_NEAR(d[k], twin[k], 1e-2f) << "vertex " << i << " weight " << k - 12;
    }
    EXPECT_EQ(draco.skinJoints, plain.skinJoints);
    EXPECT_EQ(draco.inverseBindMatrices, plain.inverseBindMatrices);
    EXPECT_EQ(draco.nodeNames, plain.nodeNames);
    ASSERT_EQ(draco.channels.size(), plain.channels.size());
    EXPECT_EQ(draco.channels[0].node, plain.channels[0].node);
    EXPECT_EQ(draco.channels[0].times, plain.channels[0].times);
    EXPECT_EQ(draco.channels[0].values, plain.channels[0].values);
    EXPECT_NEAR(glm::distance(draco.boundsMax, plain.boundsMax), 0.0f, 2e-3f);
}

TEST(CpuModel, DracoTrianglesComeFromItsFacesEvenWithoutAnIndexAccessor) {
    json doc;
    std::vector<uint8_t> bin;
    ASSERT_TRUE(splitGlb(readBytes(modelFixture("skinned_strip_draco.glb")), doc, bin));
    // The compressed stream stays as it is; the JSON alone loses its reference to the index
    // accessor.
    doc["meshes"][0]["primitives"][0].erase("indices");
    TempDir dir;
    writeBytes(dir.file("no-indices.glb"), makeGlb(doc, bin));
    CpuModel withFaces, plain;
    gfx::loadCpuModel(dir.file("no-indices.glb"), withFaces);
    gfx::loadCpuModel(modelFixture("skinned_strip.glb"), plain);
    ASSERT_TRUE(withFaces.okFlag);
    // The count now has to come from the decoded faces. Numbering the vertices in order, as for a
    // plain primitive without indices, would give 10 instead of 24.
    EXPECT_EQ(withFaces.indices.size(), 24u);
    EXPECT_EQ(triangleSet(withFaces), triangleSet(plain));
}

// One row of the two file tests that follow. check may be null only in a row that names a warning,
// because the first test calls it for rows without one and the second never does.
struct FileCase {
    const char* file;
    const char* warning;  // "" for none
    std::function<void(const CpuModel&)> check;
};

TEST(CpuModel, MalformedFilesFailOrGiveASafeModel) {
    // Two groups: files that are refused with a warning, and files that load after the unusable
    // part has been left out.
    const FileCase cases[] = {
        {"truncated.glb", "3D-Modell nicht lesbar: ", nullptr},
        {"chunk_past_end.glb", "3D-Modell nicht lesbar: ", nullptr},
        {"accessor_past_buffer.glb", "3D-Modell nicht lesbar: ", nullptr},
        {"joint_out_of_range.glb", "3D-Modell nicht lesbar: ", nullptr},
        {"child_cycle.glb", "3D-Modell nicht lesbar: ", nullptr},
        {"skinned_strip_draco_noview.glb", "3D-Modell (Draco) nicht dekodierbar: ", nullptr},
        {"index_beyond_vertices.glb", "",
         [](const CpuModel& m) {
             ASSERT_EQ(m.primitives.size(), 1u) << "the strip stays, the triangle naming vertex 50 goes";
             EXPECT_EQ(vertexCount(m), 10u);
             EXPECT_EQ(m.indices.size(), 24u);
         }},
        {"fewer_values.glb", "",
         [](const CpuModel& m) {
             // The keys without values are gone, leaving two rotations of 4 floats each, 8 in all.
             // The length is that of the last kept key, 0.5, so playback does not run on past the
             // data.
             ASSERT_EQ(m.channels.size(), 1u);
             EXPECT_EQ(m.channels[0].times, (std::vector<float>{0.0f, 0.5f}));
             EXPECT_EQ(m.channels[0].values.size(), 8u);
             EXPECT_FLOAT_EQ(m.animationLength, 0.5f);
         }},
    };
    for (const FileCase& c : cases) {
        LogCapture log;
        CpuModel m;
        const std::string path = modelFixture(c.file);
        gfx::loadCpuModel(path, m);
        if (*c.warning) {
            EXPECT_FALSE(m.okFlag) << c.file;
            // A refused file leaves nothing half filled: a caller that walks the lists without
            // reading okFlag finds them empty.
            EXPECT_TRUE(m.vertices.empty() && m.nodes.empty() && m.channels.empty()) << c.file;
            EXPECT_TRUE(log.contains(std::string("WARN  ") + c.warning + path)) << c.file << "\n" << log.all();
        } else {
            EXPECT_TRUE(m.okFlag) << c.file;
            EXPECT_EQ(log.all(), "") << c.file;
            c.check(m);
        }
    }
}

// A few hundred bytes must not make a loader size a vertex array from a count
// that no bytes back: an attribute without data fails the file in both loaders.
TEST(CpuModel, AVertexAttributeWithoutDataFailsTheFile) {
    TempDir dir;
    GltfBuilder tiny;
    // 8,388,608 vertices at 16 floats of 4 bytes would take 512 MiB, and the -1 leaves the
    // accessor without a buffer view to back them.
    const int position = tiny.accessor(-1, kGlFloat, 8'388'608, "VEC3");
    tiny.add("meshes", {{"primitives", json::array({GltfBuilder::triangles(position)})}});
    tiny.add("nodes", {{"mesh", 0}});
    const std::vector<uint8_t> tinyFile = tiny.glb();
    // Shows how little the file holds, so its size cannot justify the count it claims.
    ASSERT_LT(tinyFile.size(), 400u);
    writeBytes(dir.file("viewless.glb"), tinyFile);

    // The Draco strip whose stream no longer fills POSITION: nothing else does.
    json doc;
    std::vector<uint8_t> bin;
    ASSERT_TRUE(splitGlb(readBytes(modelFixture("skinned_strip_draco.glb")), doc, bin));
    json& draco = doc["meshes"][0]["primitives"][0]["extensions"]["KHR_draco_mesh_compression"];
    // Erasing a key that is absent does nothing, so this makes sure the file written below really
    // differs from the fixture.
    ASSERT_TRUE(draco["attributes"].contains("POSITION"));
    draco["attributes"].erase("POSITION");
    writeBytes(dir.file("draco-without-position.glb"), makeGlb(doc, bin));

    struct Case {
        const char* file;
        const char* sceneWarning;
        const char* viewerWarning;
    };
    const Case cases[] = {
        {"viewless.glb", "3D-Modell nicht lesbar: ", "3D-Modell nicht lesbar: "},
        // The viewer's loader skips Draco primitives without decoding them.
        {"draco-without-position.glb", "3D-Modell (Draco) nicht dekodierbar: ", "3D-Modell ohne Dreiecke: "},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.file);
        {
            // The block ends this capture before the viewer's loader runs. For viewless.glb both
            // loaders log the same text, and in a shared log the scene's message would satisfy the
            // viewer's check.
            LogCapture log;
            CpuModel m;
            gfx::loadCpuModel(path, m);
            EXPECT_FALSE(m.okFlag) << c.file;
            EXPECT_TRUE(m.vertices.empty()) << c.file << ": " << m.vertices.size() << " floats";
            EXPECT_TRUE(log.contains(std::string("WARN  ") + c.sceneWarning + path)) << c.file << "\n" << log.all();
        }
        LogCapture log;
        // The same file through the viewer's loader, which has its own model type and its own
        // messages.
        const charmodel::CpuModel v = charmodel::buildCpuModel(path);
        EXPECT_FALSE(v.ok) << c.file;
        EXPECT_TRUE(v.vertices.empty()) << c.file << ": " << v.vertices.size() << " floats";
        EXPECT_TRUE(log.contains(std::string("WARN  ") + c.viewerWarning + path)) << c.file << "\n" << log.all();
    }
}

TEST(CpuModel, UnreadableFilesAndMissingBuffersAreLogged) {
    TempDir dir;
    GltfBuilder b;
    addTriangle(b);
    // The JSON is readable, but gone.bin is not written here. That is why this case has a warning
    // of its own, while an unreadable model file gets the general one.
    writeBytes(dir.file("no-buffer.gltf"), b.gltfWithBufferFile("gone.bin"));
    // An existing file of zero bytes, as opposed to absent.glb, which is never created; both end
    // in the same warning.
    writeBytes(dir.file("empty.glb"), std::vector<uint8_t>{});
    const FileCase cases[] = {
        {"no-buffer.gltf", "3D-Modell-Buffer fehlen: ", nullptr},
        {"empty.glb", "3D-Modell nicht lesbar: ", nullptr},
        {"absent.glb", "3D-Modell nicht lesbar: ", nullptr},
    };
    for (const FileCase& c : cases) {
        LogCapture log;
        CpuModel m;
        const std::string path = dir.file(c.file);
        gfx::loadCpuModel(path, m);
        EXPECT_FALSE(m.okFlag) << c.file;
        EXPECT_TRUE(log.contains(std::string("WARN  ") + c.warning + path)) << c.file << "\n" << log.all();
    }
}

}  // namespace
