#pragma once
// Inside a Scene: the front setup and queues that the frame's calls fill, and
// the render copy that endScene latches for the draw callback. For the
// renderers and tests; screens use Scene.h.

#include "gfx/Scene.h"

#include <glm/mat4x4.hpp>

#include <vector>

namespace gfx {

struct Scene::Impl {
    SceneSetup setup;
    ImVec2 viewportMin{0.0f, 0.0f};
    ImVec2 viewportMax{0.0f, 0.0f};
    // What the Vulkan path would pass on as the shadow map; nothing sets them yet.
    glm::mat4 lightMatrix{1.0f};
    bool vulkanShadow = false;
    std::vector<ModelDraw> models;
    std::vector<QuadDraw> quads;

    // The latched frame, read only by the draw callback and the DLSS render.
    SceneSetup renderSetup;
    ImVec2 renderMin{0.0f, 0.0f};
    ImVec2 renderMax{0.0f, 0.0f};
    std::vector<ModelDraw> renderModels;
    std::vector<QuadDraw> renderQuads;

    // Node-matrix arrays of dropped instances, kept for the next ones so a
    // steady frame allocates nothing for its poses.
    std::vector<std::vector<glm::mat4>> spareMatrices;
};

// The Vulkan path's draw of a latched frame (cmd null: the DLSS input pass):
// false when the back end refused the scene (nothing recorded).
bool renderVulkan(Scene::Impl& scene, const ImDrawCmd* cmd);

}  // namespace gfx
