/*
 * Builds a complete glTF model in memory, with mesh, skin and a looping clip, plus the view and
 * placement to draw it with. The parts refer to each other by index, so the order of the add calls
 * matters: node 0 is the armature, nodes 1 to 60 are the bones and node 61 carries the mesh. Bone
 * j is therefore node j + 1 wherever a node is meant, but plain j in the vertex data, which counts
 * within the skin's joint list.
 */
#pragma once
// The skinned, animated bench model (a 5,000-triangle sheet on a 60-bone
// chain), the camera and lights it is seen with at 640 x 360, and where each
// instance stands: shared by the OpenGL and the Vulkan scene benchmarks so
// both draw the same frame.
#include "gfx/Scene.h"
#include "tests/gfx/GltfBuilder.h"

#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace bench_scene {

using nlohmann::json;

inline constexpr int kJoints = 60;

// A 5,000-triangle sheet rising in 60 bands, each band bound to a bone of a
// chain; every bone sways about Z over a one-second clip.
inline testing_support::GltfBuilder skinnedSheet() {
    testing_support::GltfBuilder b;
    // 42 by 60 cells make 2,520 quads or 5,040 triangles, on 43 * 61 = 2,623 vertices.
    const int columns = 42, rows = 60;  // 41 x 61 quads... close to 5,000 triangles
    std::vector<float> positions, normals, uvs, weights;
    std::vector<uint8_t> joints;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x) {
            const float fy = static_cast<float>(y) / static_cast<float>(rows);
            positions.insert(positions.end(), {static_cast<float>(x) / static_cast<float>(columns) - 0.5f, 2.0f * fy, 0.0f});
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            uvs.insert(uvs.end(), {static_cast<float>(x) / static_cast<float>(columns), fy});
            // There are 61 vertex rows but 60 bones, so the top row shares bone 59 with the one
            // below it.
            const int bone = std::min(y, kJoints - 1);
            // Each vertex follows its own bone by 0.7 and the one beneath by 0.3, which softens
            // the bends. In row 0 both entries are bone 0, so the weights still add up to 1.
            joints.insert(joints.end(), {static_cast<uint8_t>(bone), static_cast<uint8_t>(std::max(bone - 1, 0)), 0, 0});
            weights.insert(weights.end(), {0.7f, 0.3f, 0.0f, 0.0f});
        }
    std::vector<uint32_t> indices;
    const uint32_t row = static_cast<uint32_t>(columns + 1);
    for (uint32_t y = 0; y < static_cast<uint32_t>(rows); ++y)
        for (uint32_t x = 0; x < static_cast<uint32_t>(columns); ++x) {
            const uint32_t a = y * row + x;
            // Both triangles run counter-clockwise seen from +Z, matching the normals. The first
            // cell gives 0, 1, 43 and 1, 44, 43.
            indices.insert(indices.end(), {a, a + 1, a + row, a + 1, a + row + 1, a + row});
        }
    const int position = b.floats(positions, "VEC3");
    // glTF requires the bounds on a position accessor, and they must match the vertices generated
    // above.
    b.doc["accessors"][position]["min"] = {-0.5, 0.0, 0.0};
    b.doc["accessors"][position]["max"] = {0.5, 2.0, 0.0};
    json primitive = testing_support::GltfBuilder::triangles(position, b.u32(indices, "SCALAR"));
    primitive["attributes"]["NORMAL"] = b.floats(normals, "VEC3");
    primitive["attributes"]["TEXCOORD_0"] = b.floats(uvs, "VEC2");
    primitive["attributes"]["JOINTS_0"] = b.u8(joints, "VEC4");
    primitive["attributes"]["WEIGHTS_0"] = b.floats(weights, "VEC4");
    b.add("meshes", {{"primitives", json::array({primitive})}});

    std::vector<float> inverseBinds, times, rotations;
    b.add("nodes", {{"name", "Armature"}, {"children", {1, kJoints + 1}}});
    for (int j = 0; j < kJoints; ++j) {
        // The bone's height in the whole model, needed for the inverse bind matrix, while the
        // node's translation is only the step of 2 / 60 from its parent. Bone 30 stands at 1.0, so
        // its matrix, stored by columns, moves vertices down by 1.
        const float y = 2.0f * static_cast<float>(j) / static_cast<float>(rows);
        json node = {{"name", "Bone" + std::to_string(j)}, {"translation", {0.0, j == 0 ? 0.0 : 2.0 / rows, 0.0}}};
        // Bone j is node j + 1, so its child is node j + 2. The last bone has none.
        if (j + 1 < kJoints) node["children"] = {j + 2};
        b.add("nodes", node);
        inverseBinds.insert(inverseBinds.end(), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -y, 0, 1});
    }
    b.add("nodes", {{"name", "Sheet"}, {"mesh", 0}, {"skin", 0}});
    json skinJoints = json::array();
    for (int j = 0; j < kJoints; ++j) skinJoints.push_back(j + 1);
    b.add("skins", {{"joints", skinJoints}, {"inverseBindMatrices", b.floats(inverseBinds, "MAT4")}});
    b.doc["scene"] = 0;
    b.doc["scenes"] = json::array({{{"nodes", {0}}}});

    for (int k = 0; k <= 10; ++k) times.push_back(static_cast<float>(k) / 10.0f);
    const int input = b.floats(times, "SCALAR");
    // glTF requires bounds on key times as well. All 60 samplers share this one input.
    b.doc["accessors"][input]["min"] = {0.0};
    b.doc["accessors"][input]["max"] = {1.0};
    json samplers = json::array(), channels = json::array();
    for (int j = 0; j < kJoints; ++j) {
        std::vector<float> keys;
        for (int k = 0; k <= 10; ++k) {
            // A sway of at most 0.05 radians, shifted by 0.1 per bone so that a wave runs up the
            // chain. Keys 0 and 10 are a full turn apart and so nearly equal, which lets the clip
            // loop without a jump.
            const float a = 0.05f * std::sin(6.2831853f * static_cast<float>(k) / 10.0f + 0.1f * static_cast<float>(j));
            // A turn by a about Z as a quaternion in x, y, z, w order, hence the half angles.
            keys.insert(keys.end(), {0.0f, 0.0f, std::sin(a / 2.0f), std::cos(a / 2.0f)});
        }
        samplers.push_back({{"input", input}, {"output", b.floats(keys, "VEC4")}});
        channels.push_back({{"sampler", j}, {"target", {{"node", j + 1}, {"path", "rotation"}}}});
    }
    b.add("animations", {{"samplers", samplers}, {"channels", channels}});
    return b;
}

inline gfx::SceneSetup benchSetup() {
    gfx::SceneSetup setup;
    setup.projection = glm::perspective(glm::radians(50.0f), 640.0f / 360.0f, 0.1f, 100.0f);
    setup.view = glm::lookAt(glm::vec3(0.0f, 6.0f, 14.0f), glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    setup.ambient = glm::vec3(0.3f);
    setup.hemiSky = glm::vec3(0.3f);
    setup.lights = {{glm::vec3(0.5f, 1.0f, 0.3f), glm::vec3(2.0f)}};
    setup.shadows = true;
    setup.shadowMapSize = 2048;
    return setup;
}

inline glm::mat4 instanceAt(int i) {
    // Rows of ten, centred from x = -5.4 to 5.4, each further row 1.5 behind the last. Instance 23
    // stands at x = -1.8, z = -3, where the integer division i / 10 gives the row.
    return glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(i % 10) * 1.2f - 5.4f, 0.0f,
                                                     -static_cast<float>(i / 10) * 1.5f));
}

}  // namespace bench_scene
