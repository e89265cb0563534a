/*
 * Builds the demo's and tests' 3D models and pictures in memory, so no binary asset has to be
 * stored. Box and quad geometry is collected in float and index lists, written into a GltfBuilder
 * as accessors, and tied together by JSON nodes, materials, skins and clips; glb() then turns a
 * builder into file bytes. Array positions in the JSON serve as references, so the order in which
 * nodes, materials and textures are added is part of each model's meaning. Pictures start as RGBA
 * bytes and pass through the WebP or PNG encoder, or are plain SVG text. sceneFixtureFiles()
 * gathers the scene's own files and then the arena's into one list of path and bytes.
 */
#include "tests/gfx/SceneFixtures.h"

#include <stb_image_write.h>
#include <webp/encode.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace testing_support {

using nlohmann::json;

namespace {

constexpr float kPi = 3.14159265f;

// Plain vector for building geometry; kept an aggregate so that the box tables can be written as
// bare brace lists.
struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }

// Boxes gathered per material, each vertex bound to one joint.
struct BoxMesh {
    // Parallel arrays for one primitive: a vertex takes three positions, three normals, two uvs,
    // four weights and four joints. They must grow together, because an index addresses the same
    // vertex in each of them.
    struct Part {
        std::vector<float> positions, normals, uvs, weights;
        std::vector<uint8_t> joints;
        std::vector<uint16_t> indices;
    };
    // Keyed by the material's index in the glTF "materials" array. The map is ordered, so
    // primitives come out by ascending material whatever order the boxes were added in.
    std::map<int, Part> parts;

    // Adds 24 vertices and 36 indices, four corners for each of six faces. Corners are not shared
    // between faces, since each face needs its own flat normal and its own uv square. The joint
    // number is an index into the skin's joint list, not a node number, and has no effect when
    // primitives() is called unskinned.
    void box(V3 centre, V3 half, int material, uint8_t joint) {
        // For each face: its normal and two edges with u x v = n, so the
        // corners run counter-clockwise seen from outside.
        const V3 faces[6][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
        // Creates the part on the first box with this material; later boxes with the same number
        // append to it.
        Part& p = parts[material];
        for (const auto& f : faces) {
            const V3 n = f[0], u = f[1], v = f[2];
            // Half size of the box along an axis. The absolute values matter because the face
            // normals can be negative: for {0, -1, 0} and half.y 0.5 it still returns 0.5, and the
            // sign comes from the multiplication by the axis itself.
            const auto extent = [&](V3 axis) { return std::fabs(axis.x) * half.x + std::fabs(axis.y) * half.y + std::fabs(axis.z) * half.z; };
            // Centre of the face. For the demo cube, with centre y 0.5 and half size 0.5, the +Y
            // face lies at y 1.0 and the -Y face at y 0.
            const V3 c = centre + n * extent(n);
            // Number of vertices already in this part, read before the corners are added. Indices
            // are 16 bits wide, so one material can hold at most 65536 vertices, or 2730 boxes of
            // 24.
            const uint16_t first = static_cast<uint16_t>(p.positions.size() / 3);
            // Signs of the four corners along u and v, walking round the face: (-1,-1), (1,-1),
            // (1,1), (-1,1). Changing this order would flip or twist the triangles below.
            const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                const V3 q = c + u * (su[k] * extent(u)) + v * (sv[k] * extent(v));
                p.positions.insert(p.positions.end(), {q.x, q.y, q.z});
                p.normals.insert(p.normals.end(), {n.x, n.y, n.z});
                // Maps the signs to 0..1 and turns v over, because glTF puts v 0 at the picture's
                // top row. Corner (-1,-1) gets (0, 1) and corner (1,1) gets (1, 0).
                p.uvs.insert(p.uvs.end(), {su[k] * 0.5f + 0.5f, 0.5f - sv[k] * 0.5f});
                p.joints.insert(p.joints.end(), {joint, 0, 0, 0});
                // The whole weight lies on the first joint, so a box moves rigidly with it and the
                // three zero joints add nothing.
                p.weights.insert(p.weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
            }
            // Splits the square along the diagonal from corner 0 to corner 2; both triangles keep
            // the corners' counter-clockwise order.
            p.indices.insert(p.indices.end(), {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2),
                                               first, static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 3)});
        }
    }

    // Writes the gathered arrays into the builder and returns one primitive per material. The map
    // key is used directly as the material index, so the caller must have the same numbering in
    // "materials". The accessors land in b as a side effect, which is why callers may nest this
    // call inside b.add("meshes", ...).
    json primitives(GltfBuilder& b, bool skinned) const {
        json list = json::array();
        for (const auto& [material, p] : parts) {
            const int position = b.floats(p.positions, "VEC3");
            // Starts with the limits inverted so that the first vertex sets both. Positions are
            // stored x, y, z in turn, so i % 3 selects the component. glTF demands these bounds on
            // a position accessor.
            float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
            for (size_t i = 0; i < p.positions.size(); ++i) {
                lo[i % 3] = std::min(lo[i % 3], p.positions[i]);
                hi[i % 3] = std::max(hi[i % 3], p.positions[i]);
            }
            b.doc["accessors"][position]["min"] = {lo[0], lo[1], lo[2]};
            b.doc["accessors"][position]["max"] = {hi[0], hi[1], hi[2]};
            json primitive = GltfBuilder::triangles(position, b.u16(p.indices, "SCALAR"));
            primitive["attributes"]["NORMAL"] = b.floats(p.normals, "VEC3");
            primitive["attributes"]["TEXCOORD_0"] = b.floats(p.uvs, "VEC2");
            // Joints and weights are written just for a mesh that a node pairs with a skin; for
            // the others the gathered values are left out of the file.
            if (skinned) {
                primitive["attributes"]["JOINTS_0"] = b.u8(p.joints, "VEC4");
                primitive["attributes"]["WEIGHTS_0"] = b.floats(p.weights, "VEC4");
            }
            primitive["material"] = material;
            list.push_back(primitive);
        }
        return list;
    }
};

// Matte, non-metallic material. The texture is a json value rather than an int so that null can
// mean "none": index 0 is a valid texture and must not be mistaken for a missing one.
json material(float r, float g, float b, const json& texture = nullptr) {
    json pbr = {{"baseColorFactor", {r, g, b, 1.0}}, {"metallicFactor", 0.0}, {"roughnessFactor", 1.0}};
    if (!texture.is_null()) pbr["baseColorTexture"] = {{"index", texture}};
    return {{"pbrMetallicRoughness", pbr}};
}

// Makes the given node the sole root of the default scene. Nodes that are not reachable from it
// through "children" do not belong to the scene.
void sceneOf(GltfBuilder& b, int root) {
    b.doc["scene"] = 0;
    b.doc["scenes"] = json::array({{{"nodes", {root}}}});
}

// Turns angles in radians into glTF quaternions, stored x, y, z, w, four floats per key. A
// quaternion holds the half angle: for axis 'z' and kPi / 2 the result is (0, 0, 0.707, 0.707).
// The axis must be 'x', 'y' or 'z'; another letter would leave just w set, which is no unit
// rotation.
std::vector<float> quaternionAbout(char axis, const std::vector<float>& angles) {
    std::vector<float> out;
    for (const float a : angles) {
        const float s = std::sin(a / 2.0f), c = std::cos(a / 2.0f);
        out.insert(out.end(), {axis == 'x' ? s : 0.0f, axis == 'y' ? s : 0.0f, axis == 'z' ? s : 0.0f, c});
    }
    return out;
}

// Stores key times with the bounds glTF requires for animation input. The bounds are taken from
// the two ends instead of being searched for, so the times must be ascending and the list must not
// be empty.
int timeAccessor(GltfBuilder& b, const std::vector<float>& times) {
    const int t = b.floats(times, "SCALAR");
    b.doc["accessors"][t]["min"] = {times.front()};
    b.doc["accessors"][t]["max"] = {times.back()};
    return t;
}

// Opaque checkerboard of side x side pixels. Integer division gives the cell, and an even sum of
// cell column and row is light: with cell 8, pixel (8, 0) is in cells 1 and 0 and is dark, while
// (8, 8) is light. The cell size must not be 0.
std::vector<uint8_t> checkerRgba(int side, int cell) {
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool light = ((x / cell) + (y / cell)) % 2 == 0;
            uint8_t* p = &rgba[(static_cast<size_t>(y) * side + x) * 4];
            p[0] = light ? 230 : 60;
            p[1] = light ? 220 : 70;
            p[2] = light ? 200 : 90;
            p[3] = 255;
        }
    return rgba;
}

// Callback for stb's PNG writer. It appends instead of assigning, so it stays correct however many
// pieces the writer delivers; context is the vector that encodePng() passes in.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

}  // namespace

// Lossless, so opaque pixels decode to exactly the bytes given. rgba must hold width * height * 4
// bytes, as the encoder reads that much without knowing the vector's size.
std::vector<uint8_t> encodeWebp(const std::vector<uint8_t>& rgba, int width, int height) {
    uint8_t* out = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
    // Copies before the release below, since the encoder owns the allocation and it has to go back
    // through WebPFree. A failed encode reports size 0 and leaves out null, which gives an empty
    // vector.
    std::vector<uint8_t> bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

// Same input layout as encodeWebp(): tightly packed rows of width * 4 bytes. stb's vertical-flip
// setting, if it is switched on, applies to this picture too.
std::vector<uint8_t> encodePng(const std::vector<uint8_t>& rgba, int width, int height) {
    std::vector<uint8_t> bytes;
    stbi_write_png_to_func(appendBytes, &bytes, width, height, 4, rgba.data(), width * 4);
    return bytes;
}

std::vector<uint8_t> solidRgba(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return rgba;
}

// Unit cube standing on the floor: centred at y 0.5 with half size 0.5, it reaches from y 0 to y
// 1. The indices written as 0 below hold because each array in this fresh builder gets just one
// entry.
GltfBuilder cubeModel() {
    GltfBuilder b;
    BoxMesh mesh;
    mesh.box({0.0f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.5f}, 0, 0);
    // 32 pixels with cells of 8 give four by four checks on each face, as every face spans the
    // full uv square.
    const std::vector<uint8_t> png = encodePng(checkerRgba(32, 8), 32, 32);
    // The PNG goes into the model's own buffer and the image refers to it by buffer view, so the
    // model needs no second file.
    const int view = b.view(png.data(), png.size());
    b.add("images", {{"bufferView", view}, {"mimeType", "image/png"}});
    b.add("textures", {{"source", 0}});
    b.add("materials", material(0.9f, 0.9f, 0.9f, 0));
    b.add("meshes", {{"primitives", mesh.primitives(b, false)}});
    b.add("nodes", {{"name", "Cube"}, {"mesh", 0}});
    sceneOf(b, 0);
    return b;
}

// Upright single-coloured rectangle facing +Z, 1.2 wide and from y 0.2 to y 1.8. It carries no
// uvs, which suits its untextured material.
GltfBuilder quadModel(float r, float g, float bl) {
    GltfBuilder b;
    const std::vector<float> positions = {-0.6f, 0.2f, 0.0f, 0.6f, 0.2f, 0.0f, 0.6f, 1.8f, 0.0f, -0.6f, 1.8f, 0.0f};
    const std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const int position = b.floats(positions, "VEC3");
    // Bounds are written by hand here and must be changed together with the positions above.
    b.doc["accessors"][position]["min"] = {-0.6, 0.2, 0.0};
    b.doc["accessors"][position]["max"] = {0.6, 1.8, 0.0};
    json primitive = GltfBuilder::triangles(position, b.u16({0, 1, 2, 0, 2, 3}, "SCALAR"));
    primitive["attributes"]["NORMAL"] = b.floats(normals, "VEC3");
    primitive["material"] = b.add("materials", material(r, g, bl));
    b.add("meshes", {{"primitives", json::array({primitive})}});
    b.add("nodes", {{"name", "Quad"}, {"mesh", 0}});
    sceneOf(b, 0);
    return b;
}

// A 4 x 4 square that exercises alpha cut-out and emission together. The base picture's alpha
// removes the right half, and the glow picture colours the remaining left half green at the top
// and blue at the bottom, over a dark red base colour.
GltfBuilder glowMaskModel() {
    GltfBuilder b;
    const std::vector<float> positions = {-2.0f, -2.0f, 0.0f, 2.0f, -2.0f, 0.0f, 2.0f, 2.0f, 0.0f, -2.0f, 2.0f, 0.0f};
    const std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    // The lower corners get v 1 and the upper ones v 0, so picture row 0 appears at the top of the
    // square.
    const std::vector<float> uvs = {0, 1, 1, 1, 1, 0, 0, 0};
    const int position = b.floats(positions, "VEC3");
    b.doc["accessors"][position]["min"] = {-2.0, -2.0, 0.0};
    b.doc["accessors"][position]["max"] = {2.0, 2.0, 0.0};
    json primitive = GltfBuilder::triangles(position, b.u16({0, 1, 2, 0, 2, 3}, "SCALAR"));
    primitive["attributes"]["NORMAL"] = b.floats(normals, "VEC3");
    primitive["attributes"]["TEXCOORD_0"] = b.floats(uvs, "VEC2");
    constexpr int kSide = 16;
    std::vector<uint8_t> base = solidRgba(kSide, kSide, 255, 255, 255);
    std::vector<uint8_t> glow = solidRgba(kSide, kSide, 0, 255, 0);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const size_t i = (static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4;
            // Alpha 64 is about 0.25, below the cutoff of 0.5 set further down, so these pixels
            // are dropped; the left half keeps alpha 255 and stays.
            if (x >= kSide / 2) base[i + 3] = 64;
            if (y >= kSide / 2) {
                glow[i + 1] = 0;
                glow[i + 2] = 255;
            }
        }
    // The order matters: base becomes texture 0 and glow texture 1, the numbers the material uses
    // below.
    for (const auto& pixels : {base, glow}) {
        const std::vector<uint8_t> png = encodePng(pixels, kSide, kSide);
        const int view = b.view(png.data(), png.size());
        const int image = b.add("images", {{"bufferView", view}, {"mimeType", "image/png"}});
        b.add("textures", {{"source", image}});
    }
    json m = material(0.5f, 0.0f, 0.0f, 0);
    m["emissiveTexture"] = {{"index", 1}};
    // Scales the glow picture to a quarter, so a full green of 1.0 adds 0.25 to the lit colour.
    m["emissiveFactor"] = {0.25, 0.25, 0.25};
    m["alphaMode"] = "MASK";
    m["alphaCutoff"] = 0.5;
    primitive["material"] = b.add("materials", m);
    b.add("meshes", {{"primitives", json::array({primitive})}});
    b.add("nodes", {{"name", "GlowMask"}, {"mesh", 0}});
    sceneOf(b, 0);
    return b;
}

// A clip without any mesh, for code that takes an animation from a file of its own. Bone0, node 1,
// turns about z from 0 to 90 degrees in two seconds; no interpolation is named, so glTF's linear
// default applies and the bone is at 45 degrees after one second.
GltfBuilder animationOnlyModel() {
    GltfBuilder b;
    b.add("nodes", {{"name", "Armature"}, {"children", {1}}});
    b.add("nodes", {{"name", "Bone0"}});
    sceneOf(b, 0);
    const int times = timeAccessor(b, {0.0f, 2.0f});
    const int rotations = b.floats(quaternionAbout('z', {0.0f, kPi / 2.0f}), "VEC4");
    b.add("animations", {{"name", "Turn"},
                         {"samplers", json::array({{{"input", times}, {"output", rotations}}})},
                         {"channels", json::array({{{"sampler", 0}, {"target", {{"node", 1}, {"path", "rotation"}}}}})}});
    return b;
}

// A skinned figure made of boxes, with a two-second idle clip. Armour colour is the one thing that
// varies. Three tables have to agree: the joint positions, the node tree's relative translations
// and the joint numbers given to the boxes.
GltfBuilder gladiatorModel(std::array<float, 3> armour) {
    GltfBuilder b;
    // Material numbers for the boxes; they must follow the order of the six materials added next.
    enum { kSkin, kArmour, kLeather, kCrest, kSteel, kShield };
    b.add("materials", material(0.85f, 0.58f, 0.42f));
    b.add("materials", material(armour[0], armour[1], armour[2]));
    b.add("materials", material(0.36f, 0.22f, 0.12f));
    b.add("materials", material(0.72f, 0.08f, 0.05f));
    b.add("materials", material(0.78f, 0.78f, 0.82f));
    b.add("materials", material(0.55f, 0.14f, 0.08f));

    // Joints 0 Hips, 1 Spine, 2 Head, 3 ArmL, 4 ArmR, 5 LegL, 6 LegR at these rest positions.
    const V3 joints[7] = {{0, 1.0f, 0},      {0, 1.3f, 0},       {0, 1.63f, 0},     {0.27f, 1.5f, 0},
                          {-0.27f, 1.5f, 0}, {0.11f, 0.95f, 0}, {-0.11f, 0.95f, 0}};
    // Box positions are in model space, not relative to their joint. The last argument is the
    // joint number from the list above, one less than the matching node number.
    BoxMesh mesh;
    mesh.box({0, 1.0f, 0}, {0.17f, 0.09f, 0.11f}, kLeather, 0);
    mesh.box({0, 1.32f, 0}, {0.2f, 0.2f, 0.12f}, kArmour, 1);
    mesh.box({0, 1.46f, 0.0f}, {0.26f, 0.05f, 0.13f}, kArmour, 1);  // shoulder plate
    mesh.box({0, 1.72f, 0}, {0.1f, 0.11f, 0.1f}, kSkin, 2);
    mesh.box({0, 1.79f, 0}, {0.11f, 0.05f, 0.11f}, kArmour, 2);  // helmet
    mesh.box({0, 1.88f, 0}, {0.02f, 0.06f, 0.12f}, kCrest, 2);
    mesh.box({0.31f, 1.22f, 0}, {0.05f, 0.27f, 0.05f}, kSkin, 3);
    mesh.box({0.38f, 1.15f, 0.02f}, {0.02f, 0.22f, 0.17f}, kShield, 3);
    mesh.box({-0.31f, 1.22f, 0}, {0.05f, 0.27f, 0.05f}, kSkin, 4);
    mesh.box({-0.31f, 0.93f, 0.18f}, {0.015f, 0.025f, 0.28f}, kSteel, 4);  // sword held forward
    mesh.box({0.11f, 0.48f, 0}, {0.065f, 0.47f, 0.07f}, kLeather, 5);
    mesh.box({-0.11f, 0.48f, 0}, {0.065f, 0.47f, 0.07f}, kLeather, 6);
    mesh.box({0.11f, 0.03f, 0.04f}, {0.07f, 0.03f, 0.11f}, kLeather, 5);
    mesh.box({-0.11f, 0.03f, 0.04f}, {0.07f, 0.03f, 0.11f}, kLeather, 6);
    b.add("meshes", {{"primitives", mesh.primitives(b, true)}});

    // Each matrix is the inverse of its joint's rest position, a plain negative translation
    // because no joint is rotated at rest. glTF stores matrices by columns, which puts the
    // translation in the last four floats. At rest joint and inverse cancel out, so the boxes
    // appear exactly where they were placed.
    std::vector<float> inverseBinds;
    for (const V3& j : joints) inverseBinds.insert(inverseBinds.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -j.x, -j.y, -j.z, 1});
    // Nodes: 0 Armature, 1 Hips, 2 Spine, 3 Head, 4 ArmL, 5 ArmR, 6 LegL, 7 LegR, 8 Body.
    b.add("nodes", {{"name", "Armature"}, {"children", {1, 8}}});
    // Node translations are relative to the parent and must add up to the joint positions above.
    // For the head, 1.0 + 0.3 + 0.33 gives y 1.63; for the left arm, 1.0 + 0.3 + 0.2 gives 1.5.
    b.add("nodes", {{"name", "Hips"}, {"translation", {0.0, 1.0, 0.0}}, {"children", {2, 6, 7}}});
    b.add("nodes", {{"name", "Spine"}, {"translation", {0.0, 0.3, 0.0}}, {"children", {3, 4, 5}}});
    b.add("nodes", {{"name", "Head"}, {"translation", {0.0, 0.33, 0.0}}});
    b.add("nodes", {{"name", "ArmL"}, {"translation", {0.27, 0.2, 0.0}}});
    b.add("nodes", {{"name", "ArmR"}, {"translation", {-0.27, 0.2, 0.0}}});
    b.add("nodes", {{"name", "LegL"}, {"translation", {0.11, -0.05, 0.0}}});
    b.add("nodes", {{"name", "LegR"}, {"translation", {-0.11, -0.05, 0.0}}});
    b.add("nodes", {{"name", "Body"}, {"mesh", 0}, {"skin", 0}});
    // Joint j is node j + 1, because node 0 is the Armature. The inverse binds are in the same
    // order as this list.
    b.add("skins", {{"joints", {1, 2, 3, 4, 5, 6, 7}}, {"inverseBindMatrices", b.floats(inverseBinds, "MAT4")}});
    sceneOf(b, 0);

    // The five keys are shared by all channels of the clip, so each value list must hold five
    // entries. First and last values are equal, which lets the clip repeat without a jump.
    const std::vector<float> t = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};
    const int times = timeAccessor(b, t);
    json samplers = json::array(), channels = json::array();
    // Adds one sampler and the channel that plays it. The sampler goes in first, so size() - 1 is
    // its own index.
    const auto channel = [&](int node, const char* path, const std::vector<float>& values, const char* type) {
        samplers.push_back({{"input", times}, {"output", b.floats(values, type)}});
        channels.push_back({{"sampler", samplers.size() - 1}, {"target", {{"node", node}, {"path", path}}}});
    };
    // An animated translation replaces the node's own instead of adding to it, so the keys repeat
    // the hips' height of 1.0 and dip to 0.985.
    channel(1, "translation", {0, 1.0f, 0, 0, 0.985f, 0, 0, 1.0f, 0, 0, 0.985f, 0, 0, 1.0f, 0}, "VEC3");
    channel(2, "rotation", quaternionAbout('y', {0.0f, 0.06f, 0.0f, -0.06f, 0.0f}), "VEC4");
    // The head turns against the spine by twice the angle: at 0.5 s the spine is at 0.06 and the
    // head at -0.12 relative to it, so the head ends up at -0.06 overall.
    channel(3, "rotation", quaternionAbout('y', {0.0f, -0.12f, 0.0f, 0.12f, 0.0f}), "VEC4");
    channel(4, "rotation", quaternionAbout('x', {0.0f, 0.18f, 0.0f, -0.18f, 0.0f}), "VEC4");
    channel(5, "rotation", quaternionAbout('x', {0.0f, -0.18f, 0.0f, 0.18f, 0.0f}), "VEC4");
    b.add("animations", {{"name", "Idle"}, {"samplers", samplers}, {"channels", channels}});
    return b;
}

// A strip in the XY plane with one row of two vertices per joint, made to test large skins. Rows
// are 2 / joints apart, so 100 joints give a step of 0.02 and a last row at y 1.98. Joint numbers
// are stored in one byte, which limits the strip to 256 joints; at least two are needed for a
// triangle.
GltfBuilder manyJointsStrip(int joints) {
    GltfBuilder b;
    std::vector<float> positions, normals, weights;
    std::vector<uint8_t> jointIndices;
    std::vector<uint16_t> indices;
    const float step = 2.0f / static_cast<float>(joints);
    for (int row = 0; row < joints; ++row) {
        const float y = static_cast<float>(row) * step;
        for (const float x : {-0.1f, 0.1f}) {
            positions.insert(positions.end(), {x, y, 0.0f});
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            jointIndices.insert(jointIndices.end(), {static_cast<uint8_t>(row), 0, 0, 0});
            weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
        }
        // The last row has no row above it to connect to.
        if (row + 1 < joints) {
            // a is the row's left vertex, a + 1 the right one, and a + 2 and a + 3 the same pair
            // one row up. Row 0 gives the triangles 0-1-3 and 0-3-2, counter-clockwise seen from
            // +Z.
            const auto a = static_cast<uint16_t>(2 * row);
            indices.insert(indices.end(), {a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 3), a,
                                           static_cast<uint16_t>(a + 3), static_cast<uint16_t>(a + 2)});
        }
    }
    const int position = b.floats(positions, "VEC3");
    b.doc["accessors"][position]["min"] = {-0.1, 0.0, 0.0};
    b.doc["accessors"][position]["max"] = {0.1, 2.0, 0.0};
    json primitive = GltfBuilder::triangles(position, b.u16(indices, "SCALAR"));
    primitive["attributes"]["NORMAL"] = b.floats(normals, "VEC3");
    primitive["attributes"]["JOINTS_0"] = b.u8(jointIndices, "VEC4");
    primitive["attributes"]["WEIGHTS_0"] = b.floats(weights, "VEC4");
    b.add("meshes", {{"primitives", json::array({primitive})}});

    json children = json::array(), skinJoints = json::array();
    std::vector<float> inverseBinds;
    // Has to be added first, so that the Armature is node 0 and bone j is node j + 1. Its children
    // are filled in after the loop, when their indices are known.
    b.add("nodes", {{"name", "Armature"}});
    for (int j = 0; j < joints; ++j) {
        const float y = static_cast<float>(j) * step;
        const int node = b.add("nodes", {{"name", "Bone" + std::to_string(j)}, {"translation", {0.0, y, 0.0}}});
        // All bones are siblings below the Armature, so moving one carries just its own row and
        // not the rows above it.
        children.push_back(node);
        skinJoints.push_back(node);
        inverseBinds.insert(inverseBinds.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -y, 0, 1});
    }
    const int body = b.add("nodes", {{"name", "Body"}, {"mesh", 0}, {"skin", 0}});
    children.push_back(body);
    b.doc["nodes"][0]["children"] = children;
    b.add("skins", {{"joints", skinJoints}, {"inverseBindMatrices", b.floats(inverseBinds, "MAT4")}});
    sceneOf(b, 0);
    // The clip moves bone 99, which is node 100, from x 0 to x 1 in one second, showing whether a
    // joint that far down the list reaches its vertices. A strip of 99 joints or fewer has no such
    // bone and gets no clip.
    if (joints > 99) {
        const float y = 99.0f * step;
        const int times = timeAccessor(b, {0.0f, 1.0f});
        // y is repeated in both keys because the animated translation replaces the bone's rest
        // translation; without it the row would drop to the floor.
        const int slide = b.floats({0.0f, y, 0.0f, 1.0f, y, 0.0f}, "VEC3");
        b.add("animations", {{"name", "Slide"},
                             {"samplers", json::array({{{"input", times}, {"output", slide}}})},
                             {"channels", json::array({{{"sampler", 0}, {"target", {{"node", 100}, {"path", "translation"}}}}})}});
    }
    return b;
}

// Unskinned box figure with named arm and hand nodes, configurable in size, colour, mesh and clip.
// The mesh hangs on the hips, so the arm clip swings the arm and hand nodes, and whatever is
// attached to them, while the drawn arm box stays still.
GltfBuilder arenaFigureModel(const ArenaFigure& figure) {
    GltfBuilder b;
    // The proportions below are laid out for a height of 1.9: hips at 1.0 plus a head ending 0.9
    // above them. A height of 3.0 gives k of about 1.58.
    const float k = figure.height / 1.9f;
    b.add("materials", material(figure.colour[0], figure.colour[1], figure.colour[2]));
    b.add("materials", material(0.85f, 0.58f, 0.42f));
    const std::vector<std::string> hand =
        figure.handNames.empty()
            ? std::vector<std::string>{"mixamorig:RightHand", "mixamorig:RightHandThumb1", "mixamorig:RightHandIndex1"}
            : figure.handNames;
    // Nodes: 0 Armature, 1 Hips, 2 RightArm, 3.. the hand nodes, then Body.
    const int body = 3 + static_cast<int>(hand.size());
    // The brace form makes a JSON array even for one entry, as "children" requires.
    json armatureChildren = {1};
    b.add("nodes", {{"name", "Armature"}, {"children", armatureChildren}});
    json hipsChildren = {2};
    // Refers to the Body node before it exists, so Body must be added right after the hand nodes.
    // With three hand names it is node 6. Without a mesh the entry is left out, as it would point
    // at nothing.
    if (figure.withMesh) hipsChildren.push_back(body);
    b.add("nodes", {{"name", "mixamorig:Hips"}, {"translation", {0.0, 1.0 * k, 0.0}}, {"children", hipsChildren}});
    b.add("nodes", {{"name", "mixamorig:RightArm"}, {"translation", {-0.27 * k, 0.5 * k, 0.0}}, {"children", {3}}});
    json handChildren = json::array();
    // Names after the first become children of the first: hand[i] is node 3 + i.
    for (std::size_t i = 1; i < hand.size(); ++i) handChildren.push_back(3 + static_cast<int>(i));
    json first = {{"name", hand[0]}, {"translation", {0.0, -0.5 * k, 0.0}}};
    // glTF does not allow an empty "children" array, so a hand with a single name omits it.
    if (!handChildren.empty()) first["children"] = handChildren;
    b.add("nodes", first);
    for (std::size_t i = 1; i < hand.size(); ++i)
        b.add("nodes", {{"name", hand[i]}, {"translation", {0.0, -0.08 * k, 0.03 * static_cast<double>(i)}}});
    if (figure.withMesh) {
        // Positions are relative to the Hips node, which already lifts them by 1.0 * k: the legs
        // reach down to -1.0, which is the floor.
        BoxMesh mesh;
        // Around the hips at y 1: legs, torso, head, and the right arm hanging.
        mesh.box(V3{0, -0.5f, 0} * k, V3{0.17f, 0.5f, 0.1f} * k, 0, 0);
        mesh.box(V3{0, 0.3f, 0} * k, V3{0.22f, 0.3f, 0.13f} * k, 0, 0);
        mesh.box(V3{0, 0.75f, 0} * k, V3{0.11f, 0.15f, 0.11f} * k, 1, 0);
        mesh.box(V3{-0.3f, 0.25f, 0} * k, V3{0.05f, 0.27f, 0.05f} * k, 1, 0);
        b.add("meshes", {{"primitives", mesh.primitives(b, false)}});
        b.add("nodes", {{"name", "Body"}, {"mesh", 0}});
    }
    sceneOf(b, 0);
    // A length of 0 or less gives a model without any animation.
    if (figure.clipLength > 0.0f) {
        const float l = figure.clipLength;
        // Start, middle and end; the arm swings by -0.8 radians at the middle and is back at the
        // end.
        const int times = timeAccessor(b, {0.0f, l * 0.5f, l});
        json samplers = json::array(), channels = json::array();
        samplers.push_back({{"input", times}, {"output", b.floats(quaternionAbout('x', {0.0f, -0.8f, 0.0f}), "VEC4")}});
        channels.push_back({{"sampler", 0}, {"target", {{"node", 2}, {"path", "rotation"}}}});
        // Moves the Armature, and with it the whole figure, 1 unit along +Z over the clip. The
        // middle key is 0.5, so the speed is constant. Unlike the arm, it does not end where it
        // started.
        if (figure.rootMotion) {
            samplers.push_back({{"input", times}, {"output", b.floats({0, 0, 0, 0, 0, 0.5f, 0, 0, 1.0f}, "VEC3")}});
            channels.push_back({{"sampler", 1}, {"target", {{"node", 0}, {"path", "translation"}}}});
        }
        b.add("animations", {{"name", "Clip"}, {"samplers", samplers}, {"channels", channels}});
    }
    return b;
}

// A box of the given full sizes, centred in x and z and standing on y 0; the halving is needed
// because BoxMesh::box() takes half sizes.
GltfBuilder boxModel(float w, float h, float d, std::array<float, 3> colour) {
    GltfBuilder b;
    b.add("materials", material(colour[0], colour[1], colour[2]));
    BoxMesh mesh;
    mesh.box({0, h / 2.0f, 0}, {w / 2.0f, h / 2.0f, d / 2.0f}, 0, 0);
    b.add("meshes", {{"primitives", mesh.primitives(b, false)}});
    b.add("nodes", {{"name", "Box"}, {"mesh", 0}});
    sceneOf(b, 0);
    return b;
}

std::vector<FixtureFile> arenaFixtureFiles() {
    std::vector<FixtureFile> files;
    const auto clips = [&](const std::string& base, std::array<float, 3> colour, bool withIdle) {
        // One figure is reused for the whole set, so a field set for one clip carries over to the
        // next unless it is changed back.
        ArenaFigure figure;
        figure.colour = colour;
        if (withIdle) {
            figure.clipLength = 2.0f;
            files.push_back({base + "_idle.glb", arenaFigureModel(figure).glb()});
        }
        figure.clipLength = 1.0f;
        figure.rootMotion = true;
        files.push_back({base + "_walk.glb", arenaFigureModel(figure).glb()});
        // Root motion belongs to the walk clip alone; left on, attack and death would slide the
        // figure forward as well.
        figure.rootMotion = false;
        figure.clipLength = 0.6f;
        files.push_back({base + "_attack.glb", arenaFigureModel(figure).glb()});
        figure.clipLength = 1.6f;
        files.push_back({base + "_dead.glb", arenaFigureModel(figure).glb()});
    };
    // Gladiator folders; the loader's and the camp's idle files are their own fixtures.
    clips("assets/models/neu/neu", {0.72f, 0.5f, 0.2f}, false);
    clips("assets/models/quenari_tier1/quenari_tier1", {0.2f, 0.5f, 0.7f}, true);
    clips("assets/models/quenari_tier2/quenari_tier2", {0.25f, 0.55f, 0.75f}, true);
    for (int t = 1; t <= 3; ++t) {
        const std::string n = std::to_string(t);
        clips("assets/models/belrok_tier" + n + "/belrok_tier" + n, {0.6f, 0.15f, 0.1f}, true);
        clips("assets/models/torvan_tier" + n + "/torvan_tier" + n, {0.2f, 0.6f, 0.2f}, true);
    }
    clips("assets/models/versus_tier1/versus_tier1", {0.5f, 0.53f, 0.58f}, true);
    clips("assets/models/versus_tier2/versus_tier2", {0.5f, 0.53f, 0.58f}, false);
    // Here the file prefix differs from the folder name: versus_tier3 holds versus_idle.glb,
    // versus_walk.glb and so on.
    clips("assets/models/versus_tier3/versus", {0.8f, 0.75f, 0.3f}, true);
    clips("assets/models/krieger/krieger", {0.45f, 0.3f, 0.6f}, true);
    // Creatures.
    for (const char* name : {"wolf", "loewe", "lionm", "bear"})
        clips(std::string("assets/models/") + name + "/" + name, {0.55f, 0.45f, 0.3f}, true);
    clips("assets/models/17/17", {0.3f, 0.3f, 0.35f}, true);
    {
        ArenaFigure mesh;
        mesh.colour = {0.3f, 0.3f, 0.35f};
        files.push_back({"assets/models/17/17.glb", arenaFigureModel(mesh).glb()});
        ArenaFigure elefant;
        elefant.colour = {0.5f, 0.5f, 0.52f};
        elefant.height = 3.0f;
        // These names have no folder prefix, unlike those clips() produces, so the files are
        // listed one by one.
        for (const auto& [file, length] : std::vector<std::pair<std::string, float>>{
                 {"idle.glb", 2.0f}, {"walk.glb", 1.0f}, {"attack.glb", 0.6f}, {"idle2.glb", 1.6f}}) {
            elefant.clipLength = length;
            files.push_back({"assets/models/elefant/" + file, arenaFigureModel(elefant).glb()});
        }
    }
    // Crates, coins, pickups, decor, the tree form, weapons.
    files.push_back({"assets/models/kiste.glb", boxModel(1.0f, 1.0f, 1.0f, {0.55f, 0.36f, 0.16f}).glb()});
    files.push_back({"assets/models/kiste2.glb", boxModel(1.0f, 1.0f, 1.0f, {0.45f, 0.28f, 0.12f}).glb()});
    files.push_back({"assets/models/items/gold.glb", boxModel(0.6f, 0.1f, 0.6f, {1.0f, 0.84f, 0.0f}).glb()});
    files.push_back({"assets/models/items/silber.glb", boxModel(0.6f, 0.1f, 0.6f, {0.75f, 0.75f, 0.75f}).glb()});
    files.push_back({"assets/models/items/jackpot.glb", boxModel(0.6f, 0.1f, 0.6f, {0.77f, 0.12f, 0.23f}).glb()});
    files.push_back({"assets/models/fleisch.glb", boxModel(0.8f, 0.5f, 0.5f, {0.7f, 0.2f, 0.2f}).glb()});
    files.push_back({"assets/models/schild.glb", boxModel(0.8f, 1.0f, 0.15f, {0.3f, 0.3f, 0.8f}).glb()});
    for (const char* file : {"baum.glb", "saeule1.glb", "stumpf.glb", "krug.glb", "brunnen.glb", "steinwand.glb",
                             "busch.glb", "grass3.glb"})
        files.push_back({std::string("assets/models/deko/") + file, boxModel(1.0f, 2.0f, 1.0f, {0.35f, 0.45f, 0.25f}).glb()});
    files.push_back({"assets/modele/objekte/Meshy_AI_fir_tree_0301081633_texture.glb",
                     boxModel(0.6f, 2.0f, 0.6f, {0.1f, 0.4f, 0.15f}).glb()});
    files.push_back({"assets/models/waffen/schwert.glb", boxModel(0.05f, 0.05f, 0.9f, {0.8f, 0.8f, 0.85f}).glb()});
    files.push_back({"assets/models/waffen/1axt.glb", boxModel(0.01f, 0.01f, 0.02f, {0.6f, 0.6f, 0.62f}).glb()});
    files.push_back({"assets/models/waffen/speer.glb", boxModel(0.03f, 0.03f, 0.6f, {0.6f, 0.45f, 0.3f}).glb()});
    // Pictures: the holes, image decor and the pickup icons.
    const auto svgOf = [](const char* fill) {
        // The fill is pasted into the markup as it stands, so it must be a plain SVG colour.
        const std::string text = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                                             "<rect width=\"64\" height=\"64\" fill=\"") + fill + "\"/></svg>\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    };
    files.push_back({"assets/textures/lochzu.svg", svgOf("#282828")});
    files.push_back({"assets/textures/lochoffen.svg", svgOf("#f0f0f0")});
    // Width and height are given twice and must match, since encodePng() trusts its own pair and
    // not the vector's size.
    files.push_back({"assets/images/deko/banner.png", encodePng(solidRgba(32, 64, 160, 30, 30), 32, 64)});
    files.push_back({"assets/images/deko/fliesen.png", encodePng(solidRgba(64, 64, 120, 110, 90), 64, 64)});
    for (const char* icon : {"shield_ability.png", "strength_ability.png", "speed_ability.png", "skill_ewige_macht.png"})
        files.push_back({std::string("assets/images/icons/") + icon, encodePng(solidRgba(32, 32, 220, 180, 60), 32, 32)});
    return files;
}

// The complete list of fixtures, each a path with its bytes. Everything is generated anew on each
// call, without randomness or clock.
std::vector<FixtureFile> sceneFixtureFiles() {
    std::vector<FixtureFile> files;
    files.push_back({kCubeModel, cubeModel().glb()});
    files.push_back({kStripModel, skinnedStrip().glb()});
    // Same content as the strip above under a second path, so that the two can be served
    // differently.
    files.push_back({kSlowStripModel, skinnedStrip().glb()});
    files.push_back({kQuadModel, quadModel(0.8f, 0.2f, 0.2f).glb()});
    files.push_back({kAnimationOnlyModel, animationOnlyModel().glb()});
    files.push_back({kGlowMaskModel, glowMaskModel().glb()});
    files.push_back({kGladiatorModel, gladiatorModel({0.72f, 0.5f, 0.2f}).glb()});
    files.push_back({kCampGladiatorModel, gladiatorModel({0.5f, 0.53f, 0.58f}).glb()});

    std::vector<uint8_t> sand(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // A repeatable grain from 0 to 22 instead of random noise. Pixel (1, 1) gives (20 ^ 1)
            // % 23 = 21 and the colour 217, 181, 118. The highest channel value is 196 + 22 = 218,
            // so nothing overflows a byte.
            const int grain = ((x * 7 + y * 13) ^ (x * y)) % 23;
            uint8_t* p = &sand[(static_cast<size_t>(y) * 64 + x) * 4];
            p[0] = static_cast<uint8_t>(196 + grain);
            p[1] = static_cast<uint8_t>(160 + grain);
            p[2] = static_cast<uint8_t>(108 + grain / 2);
            p[3] = 255;
        }
    files.push_back({kSandTexture, encodeWebp(sand, 64, 64)});
    files.push_back({kCheckerTexture, encodePng(checkerRgba(64, 16), 64, 64)});
    // A byte-order mark and blank lines before the drawing.
    const std::string svg =
        "\xEF\xBB\xBF\n\n  <svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">"
        "<path d=\"M8 6 H56 V30 C56 46 44 56 32 60 C20 56 8 46 8 30 Z\" fill=\"#8a1c12\" stroke=\"#d4af37\" "
        "stroke-width=\"4\"/><circle cx=\"32\" cy=\"28\" r=\"10\" fill=\"#d4af37\"/></svg>\n";
    files.push_back({kEmblemTexture, std::vector<uint8_t>(svg.begin(), svg.end())});
    // The length is passed explicitly because the text contains zero bytes; without it the string
    // would end after the eight signature bytes.
    const std::string broken("\x89PNG\r\n\x1a\n\0\0\0", 11);  // a PNG signature and nothing behind it
    files.push_back({kBrokenTexture, std::vector<uint8_t>(broken.begin(), broken.end())});

    // Still picture for the viewers: a dark ground with a figure in three bands, head down to row
    // 39, body down to row 79 and legs below. The middle pixel (48, 64) falls in the body band
    // with red 184, and the demo test expects a red above 150 at the viewer's centre while the
    // model loads.
    std::vector<uint8_t> still = solidRgba(96, 128, 40, 30, 26);
    for (int y = 20; y < 124; ++y)
        for (int x = 30; x < 66; ++x) {
            uint8_t* p = &still[(static_cast<size_t>(y) * 96 + x) * 4];
            p[0] = y < 40 ? 216 : y < 80 ? 184 : 92;
            p[1] = y < 40 ? 148 : y < 80 ? 128 : 56;
            p[2] = y < 40 ? 107 : y < 80 ? 51 : 31;
        }
    files.push_back({kViewerStill, encodePng(still, 96, 128)});
    // Moves the bytes out of the temporary list, which lives until the loop ends, instead of
    // copying each file.
    for (FixtureFile& file : arenaFixtureFiles()) files.push_back(std::move(file));
    return files;
}

}  // namespace testing_support
