/*
 * Builds glTF models in memory for tests, as a JSON document plus one binary blob, and turns them
 * into GLB bytes or glTF text. Typed helpers append raw values to the blob through a buffer view,
 * then describe them with an accessor whose index goes into primitives, skins and animations. The
 * buffer entry is added only at export, on a copy of the document, so a builder can be exported
 * and then extended further. On top of this sit a skinned strip, damaged variants of it, and a
 * textured grid. Those fixtures refer to nodes, accessors and meshes by position, so the order of
 * the add calls matters.
 */
#include "tests/gfx/GltfBuilder.h"

#include <stb_image_write.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testing_support {

using nlohmann::json;

namespace {

// Any type not listed, MAT4 included, counts as 16 components, so a misspelt type gives a wrong
// accessor count instead of an error.
int componentsOf(const char* type) {
    const std::string t = type;
    if (t == "SCALAR") return 1;
    if (t == "VEC2") return 2;
    if (t == "VEC3") return 3;
    if (t == "VEC4" || t == "MAT2") return 4;
    if (t == "MAT3") return 9;
    return 16;
}

// Shifting writes the low byte first whatever the host's byte order: 0x01020304 is stored as 04 03
// 02 01.
void appendU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Copying avoids an unaligned read through a cast pointer. There is no bounds check, so callers
// must make sure four bytes exist at the offset.
uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, &bytes[at], 4);
    return v;
}

// The element count comes from the flat value count: 30 floats as VEC3 give a 120-byte view and a
// count of 10. The division rounds down, so values should hold whole elements.
template <class T>
int typed(GltfBuilder& b, const std::vector<T>& values, int componentType, const char* type, bool normalized) {
    const int v = b.view(values.data(), values.size() * sizeof(T));
    return b.accessor(v, componentType, values.size() / static_cast<size_t>(componentsOf(type)), type, normalized);
}

}  // namespace

// Returns the new item's index, which is how other glTF objects refer to it. A missing array is
// created on first use, and an entry that is not an array is replaced by one.
int GltfBuilder::add(const char* array, json item) {
    json& list = doc[array];
    if (!list.is_array()) list = json::array();
    list.push_back(std::move(item));
    return static_cast<int>(list.size() - 1);
}

// Zero bytes are added first so each view starts at a multiple of four: after a 6-byte view the
// next begins at offset 8. The padding is not part of either view's byteLength. The data must not
// point into bin, which may reallocate here.
int GltfBuilder::view(const void* data, size_t bytes, size_t stride) {
    while (bin.size() % 4 != 0) bin.push_back(0);
    const size_t offset = bin.size();
    const auto* p = static_cast<const uint8_t*>(data);
    bin.insert(bin.end(), p, p + bytes);
    json v = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}};
    if (stride != 0) v["byteStride"] = stride;
    return add("bufferViews", std::move(v));
}

// A negative view leaves bufferView out, and default values are omitted too, so the JSON holds
// only what was asked for.
int GltfBuilder::accessor(int view, int componentType, size_t count, const char* type, bool normalized, size_t offset) {
    json a = {{"componentType", componentType}, {"count", count}, {"type", type}};
    if (view >= 0) a["bufferView"] = view;
    if (normalized) a["normalized"] = true;
    if (offset != 0) a["byteOffset"] = offset;
    return add("accessors", std::move(a));
}

int GltfBuilder::floats(const std::vector<float>& values, const char* type) { return typed(*this, values, kGlFloat, type, false); }
int GltfBuilder::u8(const std::vector<uint8_t>& values, const char* type, bool normalized) {
    return typed(*this, values, kGlUByte, type, normalized);
}
int GltfBuilder::u16(const std::vector<uint16_t>& values, const char* type, bool normalized) {
    return typed(*this, values, kGlUShort, type, normalized);
}
int GltfBuilder::u32(const std::vector<uint32_t>& values, const char* type) { return typed(*this, values, kGlUInt, type, false); }
int GltfBuilder::i8(const std::vector<int8_t>& values, const char* type, bool normalized) {
    return typed(*this, values, kGlByte, type, normalized);
}
int GltfBuilder::i16(const std::vector<int16_t>& values, const char* type, bool normalized) {
    return typed(*this, values, kGlShort, type, normalized);
}

// No mode is written, because glTF defaults to triangles. A negative index accessor gives a
// primitive that draws its vertices in order.
json GltfBuilder::triangles(int position, int indices) {
    json p = {{"attributes", {{"POSITION", position}}}};
    if (indices >= 0) p["indices"] = indices;
    return p;
}

// Works on a copy so that doc never gains a buffers entry. With an empty bin no buffer is written
// at all; otherwise there is exactly one, matching the buffer 0 that view() writes.
json GltfBuilder::withBuffer(const json& buffer) const {
    json out = doc;
    if (!bin.empty()) out["buffers"] = json::array({buffer});
    return out;
}

// The byteLength is the unpadded size; makeGlb may make the chunk up to three bytes longer.
std::vector<uint8_t> GltfBuilder::glb() const {
    return makeGlb(withBuffer({{"byteLength", bin.size()}}), bin);
}

std::string GltfBuilder::gltfWithDataUri() const {
    return withBuffer({{"byteLength", bin.size()}, {"uri", "data:application/octet-stream;base64," + base64(bin)}}).dump();
}

// Only the reference is written. The caller has to store bin under that name for the model to
// load.
std::string GltfBuilder::gltfWithBufferFile(const std::string& uri) const {
    return withBuffer({{"byteLength", bin.size()}, {"uri", uri}}).dump();
}

// Both chunks are padded to four bytes: the JSON with spaces, which a parser ignores, and the
// binary with zeros. An empty bin produces no second chunk.
std::vector<uint8_t> makeGlb(const json& doc, const std::vector<uint8_t>& bin) {
    std::string text = doc.dump();
    while (text.size() % 4 != 0) text.push_back(' ');
    std::vector<uint8_t> padded = bin;
    while (padded.size() % 4 != 0) padded.push_back(0);
    // 12 bytes of file header, then 8 bytes of chunk header before each payload. JSON of 21 bytes
    // and a bin of 5 become 24 and 8, so the total is 12 + 8 + 24 + 8 + 8 = 60.
    const size_t total = 12 + 8 + text.size() + (padded.empty() ? 0 : 8 + padded.size());
    std::vector<uint8_t> out;
    appendU32(out, 0x46546C67);
    appendU32(out, 2);
    appendU32(out, static_cast<uint32_t>(total));
    appendU32(out, static_cast<uint32_t>(text.size()));
    appendU32(out, 0x4E4F534A);
    out.insert(out.end(), text.begin(), text.end());
    if (!padded.empty()) {
        appendU32(out, static_cast<uint32_t>(padded.size()));
        appendU32(out, 0x004E4942);
        out.insert(out.end(), padded.begin(), padded.end());
    }
    return out;
}

// Reverses makeGlb, except that bin keeps the chunk's padding. On failure the outputs may already
// have changed, so use them only after true.
bool splitGlb(const std::vector<uint8_t>& file, json& doc, std::vector<uint8_t>& bin) {
    if (file.size() < 20 || u32At(file, 0) != 0x46546C67) return false;
    const size_t jsonLength = u32At(file, 12);
    if (20 + jsonLength > file.size()) return false;
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next check
    // turns into false.
    doc = json::parse(file.begin() + 20, file.begin() + static_cast<std::ptrdiff_t>(20 + jsonLength), nullptr, false);
    if (doc.is_discarded()) return false;
    bin.clear();
    const size_t next = 20 + jsonLength;
    // A file that ends after its JSON chunk is accepted and leaves bin empty.
    if (next + 8 <= file.size()) {
        const size_t binLength = u32At(file, next);
        if (next + 8 + binLength > file.size()) return false;
        bin.assign(file.begin() + static_cast<std::ptrdiff_t>(next + 8),
                   file.begin() + static_cast<std::ptrdiff_t>(next + 8 + binLength));
    }
    return true;
}

// Red follows x and green follows y in steps of 16. The cast to a byte wraps, so the pattern
// repeats every 16 pixels: x = 15 gives 240 and x = 16 gives 0.
std::vector<uint8_t> patternPng(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            p[0] = static_cast<uint8_t>(x * 16);
            p[1] = static_cast<uint8_t>(y * 16);
            p[2] = 200;
            p[3] = 255;
        }
    std::vector<uint8_t> png;
    // The callback has to be captureless to convert to a C function pointer, so the output vector
    // travels through the context argument. It appends, so output delivered in several pieces
    // stays in order.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<uint8_t>*>(context);
            const auto* bytes = static_cast<const uint8_t*>(data);
            out->insert(out->end(), bytes, bytes + size);
        },
        &png, width, height, 4, rgba.data(), width * 4);
    return png;
}

std::string base64(const std::vector<uint8_t>& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Three bytes form 24 bits, read as four 6-bit indices from the top. Comparing i + 2 with the
    // size, instead of subtracting from the size, avoids unsigned wraparound for inputs shorter
    // than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) out.push_back(alphabet[(v >> s) & 63]);
    }
    // One or two bytes remain. The single byte 0xFF gives indices 63 and 48, so the text is
    // "/w==".
    if (i < bytes.size()) {
        uint32_t v = uint32_t{bytes[i]} << 16;
        if (i + 1 < bytes.size()) v |= uint32_t{bytes[i + 1]} << 8;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

// A path that cannot be opened leaves the stream failed, so the write does nothing and the result
// is false. Existing content is replaced.
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool writeBytes(const std::string& path, const std::string& bytes) {
    return writeBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// A file that cannot be opened yields an empty vector, the same as an empty file.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes a strip of five rows of two vertices that bends at y = 1, where the second bone sits.
// malformedFixtures edits this model by index, so reordering the add or accessor calls here
// changes what those edits hit.
GltfBuilder skinnedStrip() {
    GltfBuilder b;
    std::vector<float> positions, normals, uvs, weights;
    std::vector<uint8_t> joints;
    for (const float y : {0.0f, 0.5f, 1.0f, 1.5f, 2.0f}) {
        for (const float x : {-0.05f, 0.05f}) {
            positions.insert(positions.end(), {x, y, 0.0f});
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            uvs.insert(uvs.end(), {x + 0.5f, y / 2.0f});
            // Joint numbers index the skin's joints list, not the nodes. Rows below 1 follow joint
            // 0, rows above follow joint 1, and the row at 1 is shared half and half. The exact
            // comparison works because the row heights are literals that floats hold exactly.
            if (y < 1.0f) {
                joints.insert(joints.end(), {0, 1, 0, 0});
                weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
            } else if (y == 1.0f) {
                joints.insert(joints.end(), {0, 1, 0, 0});
                weights.insert(weights.end(), {0.5f, 0.5f, 0.0f, 0.0f});
            } else {
                joints.insert(joints.end(), {1, 0, 0, 0});
                weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
            }
        }
    }
    std::vector<uint16_t> indices;
    for (uint16_t s = 0; s < 4; ++s) {
        // Each row pair forms a quad whose lower left vertex is 2 * s. For s = 1 the triangles are
        // 2, 3, 5 and 2, 5, 4, counter-clockwise seen from +z, in agreement with the normals.
        const uint16_t a = static_cast<uint16_t>(2 * s);
        indices.insert(indices.end(), {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 3), a,
                                       static_cast<uint16_t>(a + 3), static_cast<uint16_t>(a + 2)});
    }
    const int position = b.floats(positions, "VEC3");
    // glTF requires bounds on position accessors, so these must be changed along with the rows
    // above.
    b.doc["accessors"][position]["min"] = {-0.05, 0.0, 0.0};
    b.doc["accessors"][position]["max"] = {0.05, 2.0, 0.0};
    json primitive = GltfBuilder::triangles(position, b.u16(indices, "SCALAR"));
    primitive["attributes"]["NORMAL"] = b.floats(normals, "VEC3");
    primitive["attributes"]["TEXCOORD_0"] = b.floats(uvs, "VEC2");
    primitive["attributes"]["JOINTS_0"] = b.u8(joints, "VEC4");
    primitive["attributes"]["WEIGHTS_0"] = b.floats(weights, "VEC4");
    b.add("meshes", {{"primitives", json::array({primitive})}});

    // Matrices are column by column, one per joint in the order of the joints list. The second
    // moves y down by 1, undoing Bone1's translation, so the strip keeps its shape in the rest
    // pose.
    const std::vector<float> inverseBinds = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                             1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
    b.add("skins", {{"joints", {1, 2}}, {"inverseBindMatrices", b.floats(inverseBinds, "MAT4")}});
    // The nodes get indices 0 to 3 in this order, and the children, joints, scene and animation
    // target below and above rely on that.
    b.add("nodes", {{"name", "Armature"}, {"children", {1, 3}}});
    b.add("nodes", {{"name", "Bone0"}, {"children", {2}}});
    b.add("nodes", {{"name", "Bone1"}, {"translation", {0.0, 1.0, 0.0}}});
    b.add("nodes", {{"name", "Strip"}, {"mesh", 0}, {"skin", 0}});
    b.doc["scene"] = 0;
    b.doc["scenes"] = json::array({{{"nodes", {0}}}});

    // A quaternion holds the half angle, so pi / 8 here turns the bone by 45 degrees around z. The
    // key at time 0 is the identity.
    const float s = std::sin(3.14159265f / 8.0f);
    const float c = std::cos(3.14159265f / 8.0f);
    const int times = b.floats({0.0f, 1.0f}, "SCALAR");
    b.doc["accessors"][times]["min"] = {0.0};
    b.doc["accessors"][times]["max"] = {1.0};
    const int rotations = b.floats({0, 0, 0, 1, 0, 0, s, c}, "VEC4");
    b.add("animations", {{"name", "Bend"},
                         {"samplers", json::array({{{"input", times}, {"output", rotations}}})},
                         {"channels", json::array({{{"sampler", 0}, {"target", {{"node", 2}, {"path", "rotation"}}}}})}});
    return b;
}

// Each file but the truncated one starts from a sound strip and changes a single aspect, so a
// loader's reaction can be tied to that aspect. Where glb() runs after the edit, chunk lengths are
// recomputed and stay consistent.
std::vector<NamedFile> malformedFixtures() {
    std::vector<NamedFile> files;
    const std::vector<uint8_t> strip = skinnedStrip().glb();

    files.push_back({"truncated.glb", std::vector<uint8_t>(strip.begin(), strip.begin() + static_cast<std::ptrdiff_t>(strip.size() / 2))});

    {  // the BIN chunk claims more bytes than the file holds; the header's total is right
        std::vector<uint8_t> bytes = strip;
        // The raw bytes are patched because glb() would write a correct length again. Offset 12
        // holds the JSON chunk's length, and the second chunk's length field follows directly
        // after that chunk.
        const size_t jsonLength = u32At(bytes, 12);
        const uint32_t claimed = u32At(bytes, 20 + jsonLength) + 64;
        std::memcpy(&bytes[20 + jsonLength], &claimed, 4);
        files.push_back({"chunk_past_end.glb", bytes});
    }
    {
        GltfBuilder b = skinnedStrip();
        // Eleven positions need 132 bytes, while the view has 120.
        b.doc["accessors"][0]["count"] = 11;  // ten positions in its view
        files.push_back({"accessor_past_buffer.glb", b.glb()});
    }
    {  // a second primitive whose triangle names vertex 50 of 3
        GltfBuilder b = skinnedStrip();
        const int position = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
        b.doc["meshes"][0]["primitives"].push_back(GltfBuilder::triangles(position, b.u16({0, 1, 50}, "SCALAR")));
        files.push_back({"index_beyond_vertices.glb", b.glb()});
    }
    {
        GltfBuilder b = skinnedStrip();
        // The model has only nodes 0 to 3, so 42 names none.
        b.doc["skins"][0]["joints"] = {1, 42};
        files.push_back({"joint_out_of_range.glb", b.glb()});
    }
    {  // three key times, two rotations
        GltfBuilder b = skinnedStrip();
        const int times = b.floats({0.0f, 0.5f, 1.0f}, "SCALAR");
        // Only the input is redirected; the output accessor still holds two rotations.
        b.doc["animations"][0]["samplers"][0]["input"] = times;
        files.push_back({"fewer_values.glb", b.glb()});
    }
    {  // Bone1 is Bone0's child and Bone0 Bone1's
        GltfBuilder b = skinnedStrip();
        b.doc["nodes"][2]["children"] = {1};
        // Armature drops Bone0, so Bone0 keeps a single parent and the loop is the only
        // irregularity in the hierarchy.
        b.doc["nodes"][0]["children"] = {3};
        files.push_back({"child_cycle.glb", b.glb()});
    }
    return files;
}

// Keeps the extension object and the binary data but removes the reference between them. The file
// is reassembled because the shorter JSON changes the chunk and total lengths. Input that splitGlb
// rejects gives an empty vector.
std::vector<uint8_t> withoutDracoViews(const std::vector<uint8_t>& glbFile) {
    json doc;
    std::vector<uint8_t> bin;
    if (!splitGlb(glbFile, doc, bin)) return {};
    for (json& mesh : doc["meshes"])
        for (json& primitive : mesh["primitives"])
            if (primitive.contains("extensions") && primitive["extensions"].contains("KHR_draco_mesh_compression"))
                primitive["extensions"]["KHR_draco_mesh_compression"].erase("bufferView");
    return makeGlb(doc, bin);
}

GltfBuilder gridModel(int triangles, const std::string& imageUri) {
    GltfBuilder b;
    // A grid has 2 * side * side triangles, so the request is rounded down: 1000 gives a side of
    // 22 and 968 triangles. The minimum side of 1 yields two triangles even for a request of 0,
    // and keeps the divisions below from dividing by zero.
    const int side = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(triangles) / 2.0)));
    std::vector<float> positions, normals, uvs;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(side);
            const float v = static_cast<float>(y) / static_cast<float>(side);
            positions.insert(positions.end(), {u * 10.0f, 0.2f * std::sin(u * 20.0f) * std::cos(v * 20.0f), v * 10.0f});
            normals.insert(normals.end(), {0.0f, 1.0f, 0.0f});
            uvs.insert(uvs.end(), {u, v});
        }
    // Large grids outgrow 16-bit indices: a side of 256 already has 257 * 257 = 66049 vertices.
    std::vector<uint32_t> indices;
    const uint32_t row = static_cast<uint32_t>(side + 1);
    for (uint32_t y = 0; y < static_cast<uint32_t>(side); ++y)
        for (uint32_t x = 0; x < static_cast<uint32_t>(side); ++x) {
            const uint32_t a = y * row + x;
            // Going to the next row before the next column makes both triangles face +y, like the
            // normals.
            indices.insert(indices.end(), {a, a + row, a + 1, a + 1, a + row, a + row + 1});
        }
    // C++ does not fix the order in which these two arguments are evaluated, so positions need not
    // be accessor 0 here. The returned indices keep the primitive correct either way.
    json primitive = GltfBuilder::triangles(b.floats(positions, "VEC3"), b.u32(indices, "SCALAR"));
    primitive["attributes"]["NORMAL"] = b.floats(normals, "VEC3");
    primitive["attributes"]["TEXCOORD_0"] = b.floats(uvs, "VEC2");
    // Without an image URI the primitive gets no material. The zero indices hold because the
    // builder is new and these are its first image and texture.
    if (!imageUri.empty()) {
        b.add("images", {{"uri", imageUri}});
        b.add("textures", {{"source", 0}});
        primitive["material"] = b.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
    }
    b.add("meshes", {{"primitives", json::array({primitive})}});
    b.add("nodes", {{"name", "Grid"}, {"mesh", 0}});
    b.doc["scene"] = 0;
    b.doc["scenes"] = json::array({{{"nodes", {0}}}});
    return b;
}

}  // namespace testing_support
