// The character viewer's model loader.
#include "gfx/CharModelLoad.h"
#include "tests/gfx/ModelFiles.h"
#include "tests/support/LogCapture.h"

#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace testing_support;
using nlohmann::json;

// Runs small glTF files through charmodel::buildCpuModel and checks the plain data that comes
// back: vertices, indices, draws, images, skin and animation channels. Several tests assemble a
// GltfBuilder and pass it to buildGlb with a temporary folder; others load fixtures by path, and
// no window is opened. A vertex is 16 floats: position, normal, texture coordinates, four joints
// and four weights, so offsets such as 8 and 64 below count in that layout. One test holds the
// result against gfx::loadCpuModel, the scene's loader, which must agree on the same skinned file.
TEST(CharModelLoad, AMeshOnTwoNodesGivesTwoDrawItemsWithTheirOwnVertices) {
    TempDir dir;
    GltfBuilder b;
    const int position = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, "VEC3");
    b.add("meshes", {{"primitives", json::array({GltfBuilder::triangles(position, b.u16({0, 1, 2, 2, 1, 3}, "SCALAR"))})}});
    b.add("nodes", {{"mesh", 0}});
    b.add("nodes", {{"mesh", 0}, {"translation", {3, 0, 0}}});
    const charmodel::CpuModel m = buildGlb(dir, b);
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(m.draws.size(), 2u);
    // The mesh has 4 vertices and is stored once for each node that uses it: 4 * 2 = 8.
    EXPECT_EQ(m.vertices.size(), 8 * gfx::kVertexFloats);
    // 64 floats are 4 vertices of 16. The halves match although the second node is moved by 3, so
    // positions stay in mesh space and the node's transform is not baked in.
    EXPECT_EQ(std::vector<float>(m.vertices.begin(), m.vertices.begin() + 64),
              std::vector<float>(m.vertices.begin() + 64, m.vertices.end()));
    EXPECT_EQ(m.draws[0].node, 0);
    EXPECT_EQ(m.draws[1].node, 1);
    EXPECT_EQ(m.draws[1].firstIndex, 6);
    EXPECT_EQ(m.draws[1].indexCount, 6);
    // The mesh's 0 1 2 2 1 3, shifted by the 4 vertices already stored.
    EXPECT_EQ(std::vector<uint32_t>(m.indices.begin() + 6, m.indices.end()), (std::vector<uint32_t>{4, 5, 6, 6, 5, 7}));
}

TEST(CharModelLoad, WithoutIndicesVerticesDrawInOrderAndJointsAreClamped) {
    TempDir dir;
    GltfBuilder b;
    const int position = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    json primitive = GltfBuilder::triangles(position);
    // Signed shorts let the first vertex name a joint below zero; its four are -1, 120, 2 and 0.
    primitive["attributes"]["JOINTS_0"] = b.i16({-1, 120, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC4");
    // Normalised bytes: 255 reads as weight 1.
    primitive["attributes"]["WEIGHTS_0"] = b.u8({255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}, "VEC4", true);
    b.add("meshes", {{"primitives", json::array({primitive})}});
    b.add("nodes", {{"mesh", 0}, {"skin", 0}});
    b.add("nodes", {{"name", "bone"}});
    b.add("skins", {{"joints", {1}}});
    const charmodel::CpuModel m = buildGlb(dir, b);
    ASSERT_EQ(m.draws.size(), 1u);
    EXPECT_TRUE(m.draws[0].skinned);
    EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2}));
    // Floats 8 to 11 are the first vertex's joints, 12 to 15 its weights. -1 is raised to 0 and
    // 120 lowered to 99. The limit is not the skin's size: the skin has a single joint, yet 2
    // passes.
    EXPECT_EQ(std::vector<float>(m.vertices.begin() + 8, m.vertices.begin() + 16), (std::vector<float>{0, 99, 2, 0, 1, 0, 0, 0}));
    ASSERT_EQ(m.inverseBinds.size(), 1u);
    // The skin names no inverse bind matrices, so its joint gets the identity.
    EXPECT_EQ(m.inverseBinds[0], glm::mat4(1.0f));
}

TEST(CharModelLoad, MaterialsGiveBaseColourOneImageAndAlphaTesting) {
    TempDir dir;
    GltfBuilder b;
    const std::vector<uint8_t> png = patternPng(4, 2);
    const int packed = b.add("images", {{"bufferView", b.view(png.data(), png.size())}});
    const int embedded = b.add("images", {{"uri", "data:image/png;base64," + base64(png)}});
    b.add("textures", {{"source", packed}});
    b.add("textures", {{"source", embedded}});
    const json materials[] = {
        {{"pbrMetallicRoughness", {{"baseColorFactor", {1, 0.5, 0.25, 1}}, {"baseColorTexture", {{"index", 0}}}}},
         {"alphaMode", "BLEND"}},
        {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}, {"alphaMode", "MASK"}, {"alphaCutoff", 0.7}},
        {{"pbrMetallicRoughness", {{"baseColorFactor", {0.2, 0.4, 0.6, 1}}, {"baseColorTexture", {{"index", 1}}}}}},
    };
    const int position = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    json primitives = json::array();
    // One primitive for each material, in order, so draws[i] below belongs to materials[i].
    for (const json& material : materials) {
        json p = GltfBuilder::triangles(position);
        p["material"] = b.add("materials", material);
        primitives.push_back(p);
    }
    b.add("meshes", {{"primitives", primitives}});
    b.add("nodes", {{"mesh", 0}});
    const charmodel::CpuModel m = buildGlb(dir, b);
    ASSERT_EQ(m.draws.size(), 3u);
    // Two materials reach the packed picture through texture 0, and it is stored once; the data
    // URI adds no entry.
    ASSERT_EQ(m.images.size(), 1u);
    EXPECT_EQ(m.draws[0].image, 0);
    EXPECT_EQ(m.draws[0].colour, (std::array<float, 4>{1, 0.5f, 0.25f, 1}));
    // BLEND becomes an alpha test with the low cutoff 0.05, while the MASK material keeps its own
    // alphaCutoff of 0.7.
    EXPECT_TRUE(m.draws[0].mask);
    EXPECT_FLOAT_EQ(m.draws[0].cutoff, 0.05f);
    EXPECT_EQ(m.draws[1].image, 0);
    EXPECT_TRUE(m.draws[1].mask);
    EXPECT_FLOAT_EQ(m.draws[1].cutoff, 0.7f);
    EXPECT_EQ(m.draws[2].image, -1) << "data URI";
    // Losing the texture leaves the material's colour factor in place.
    EXPECT_EQ(m.draws[2].colour, (std::array<float, 4>{0.2f, 0.4f, 0.6f, 1}));
    EXPECT_FALSE(m.draws[2].mask);
}

TEST(CharModelLoad, DecodeImageTakesWebpAndRasterButNoSvg) {
    const std::vector<uint8_t> png = patternPng(4, 2);
    gfx::Image image;
    ASSERT_TRUE(charmodel::decodeImage(png.data(), png.size(), image));
    EXPECT_EQ(image.width, 4);
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\"/>";
    // The scene's decodeImageBytes accepts SVG; the viewer's decoder refuses it.
    EXPECT_FALSE(charmodel::decodeImage(reinterpret_cast<const uint8_t*>(svg.data()), svg.size(), image));
    EXPECT_FALSE(charmodel::decodeImage(png.data(), 11, image));
}

TEST(CharModelLoad, OnTheSkinnedStripItAgreesWithTheSceneImport) {
    const charmodel::CpuModel c = charmodel::buildCpuModel(modelFixture("skinned_strip.glb"));
    gfx::CpuModel g;
    gfx::loadCpuModel(modelFixture("skinned_strip.glb"), g);
    ASSERT_TRUE(c.ok);
    ASSERT_TRUE(g.okFlag);
    // Compared exactly, without a tolerance: both loaders must lay out the same floats in the same
    // vertex order.
    EXPECT_EQ(c.vertices, g.vertices);
    EXPECT_EQ(c.indices, g.indices);
    EXPECT_EQ(c.nodeOrder, g.nodeOrder);
    EXPECT_EQ(c.joints, g.skinJoints);
    EXPECT_EQ(c.inverseBinds, g.inverseBindMatrices);
    EXPECT_FLOAT_EQ(c.animationLength, g.animationLength);
    // ASSERT rather than EXPECT, since the loop indexes both lists up to this size.
    ASSERT_EQ(c.nodes.size(), g.nodes.size());
    for (size_t n = 0; n < c.nodes.size(); ++n) {
        const charmodel::Node& a = c.nodes[n];
        const gfx::Node& b = g.nodes[n];
        EXPECT_EQ(a.parent, b.parent) << n;
        EXPECT_EQ(glm::make_vec3(a.translation.data()), b.translation) << n;
        // The viewer keeps x, y, z, w in an array. The glm quaternion is read by member name,
        // because its constructor takes w first.
        EXPECT_EQ(glm::vec4(a.rotation[0], a.rotation[1], a.rotation[2], a.rotation[3]),
                  glm::vec4(b.rotation.x, b.rotation.y, b.rotation.z, b.rotation.w)) << n;
        EXPECT_EQ(glm::make_vec3(a.scale.data()), b.scale) << n;
        EXPECT_EQ(a.hasMatrix, b.hasMatrix) << n;
    }
    ASSERT_EQ(c.channels.size(), g.channels.size());
    for (size_t i = 0; i < c.channels.size(); ++i) {
        EXPECT_EQ(c.channels[i].node, g.channels[i].node);
        EXPECT_EQ(c.channels[i].path, g.channels[i].path);
        EXPECT_EQ(c.channels[i].interpolation, g.channels[i].interpolation);
        EXPECT_EQ(c.channels[i].times, g.channels[i].times);
        EXPECT_EQ(c.channels[i].values, g.channels[i].values);
    }
    ASSERT_EQ(c.draws.size(), g.primitives.size());
    EXPECT_EQ(c.draws[0].skinned, g.primitives[0].skinned);
    EXPECT_EQ(c.draws[0].indexCount, static_cast<int>(g.primitives[0].indexCount));
}

TEST(CharModelLoad, ModelsWithoutTrianglesAreReported) {
    TempDir dir;
    GltfBuilder lines;
    const int position = lines.floats({0, 0, 0, 1, 0, 0}, "VEC3");
    json line = GltfBuilder::triangles(position);
    // Mode 1 is a line list in glTF; the helper's triangle primitive is reused with its mode
    // changed.
    line["mode"] = 1;
    lines.add("meshes", {{"primitives", json::array({line})}});
    lines.add("nodes", {{"mesh", 0}});
    writeBytes(dir.file("lines.glb"), lines.glb());

    struct Case {
        std::string path;
        const char* warning;
    };
    // Two outcomes are told apart: a file that parses but yields no triangle draw, and one that
    // cannot be read at all, which includes a missing file. Both leave ok false, and the warning
    // ends in the path.
    const Case cases[] = {
        {dir.file("lines.glb"), "3D-Modell ohne Dreiecke: "},
        {modelFixture("skinned_strip_draco.glb"), "3D-Modell ohne Dreiecke: "},  // Draco primitives are skipped
        {modelFixture("truncated.glb"), "3D-Modell nicht lesbar: "},
        {modelFixture("child_cycle.glb"), "3D-Modell nicht lesbar: "},
        {dir.file("absent.glb"), "3D-Modell nicht lesbar: "},
    };
    for (const Case& c : cases) {
        // Created anew in each round, before the load, so the warning found belongs to this file.
        LogCapture log;
        const charmodel::CpuModel m = charmodel::buildCpuModel(c.path);
        EXPECT_FALSE(m.ok) << c.path;
        EXPECT_TRUE(m.draws.empty()) << c.path;
        EXPECT_TRUE(log.contains(std::string("WARN  ") + c.warning + c.path)) << c.path << "\n" << log.all();
    }
}

TEST(CharModelLoad, OnlyTheFirstAnimationIsRead) {
    TempDir dir;
    GltfBuilder b = skinnedStrip();
    const int times = b.floats({0.0f, 4.0f}, "SCALAR");
    const int values = b.floats({0, 0, 0, 1, 1, 1}, "VEC3");
    // A second animation, 4 s long and on another node. Were it read, there would be a second
    // channel and the length would be 4 instead of 1.
    b.add("animations", {{"samplers", json::array({{{"input", times}, {"output", values}}})},
                         {"channels", json::array({{{"sampler", 0}, {"target", {{"node", 1}, {"path", "scale"}}}}})}});
    b.add("skins", {{"joints", {0}}});
    const charmodel::CpuModel m = buildGlb(dir, b);
    ASSERT_EQ(m.channels.size(), 1u);
    EXPECT_EQ(m.channels[0].node, 2);
    EXPECT_FLOAT_EQ(m.animationLength, 1.0f);
    // These are the first skin's joints; the added skin with joint 0 leaves no trace.
    EXPECT_EQ(m.joints, (std::vector<int32_t>{1, 2}));
}

}  // namespace
