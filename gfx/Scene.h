#pragma once
// The renderer-independent 3D scene. A screen owns a Scene, and in each frame
// calls beginScene, queues models, then endScene with the draw list of the
// window that shows it; the scene is drawn at that point of the UI's order.
//
// Placeholder until the 3D scene exists: the declarations are final, the
// bodies keep the settings and draw nothing (no model is ever ready).

#include "gfx/Model.h"

#include <imgui.h>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <string>
#include <vector>

namespace gfx {

struct DirLight {
    glm::vec3 direction{0.0f};  // from the scene towards the light; normalised by the renderers
    glm::vec3 colour{0.0f};     // linear, intensity folded in
};

struct PointLight {
    glm::vec3 position{0.0f};
    float radius = 0.0f;
    glm::vec3 colour{0.0f};
};

// The settings of one scene frame.
struct SceneSetup {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::vec3 ambient{0.0f};
    glm::vec3 hemiSky{0.0f};
    glm::vec3 hemiGround{0.0f};
    std::vector<DirLight> lights;  // the first four are used; the first is the sun
    std::vector<PointLight> pointLights;
    float exposure = 1.0f;
    bool aces = false;
    bool shadows = false;
    glm::vec3 shadowCenter{0.0f};
    float shadowExtent = 46.0f;
    int shadowMapSize = 2048;
};

class Scene {
public:
    struct Impl;

    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Loads the OpenGL entry points the 3D code uses; the App calls it once after
// making its OpenGL context current and warns when it returns false.
bool loadGl();

// Ends the 3D layer: called once during the App's teardown, after the screens are gone.
void shutdown();

// Copies the settings, stores the viewport (UI pixels) and empties the queues.
void beginScene(Scene& scene, const SceneSetup& setup, ImVec2 viewportMin, ImVec2 viewportMax);
// Queues one instance once the model is ready; does nothing before.
void drawModel(Scene& scene, const std::shared_ptr<Model>& model, const glm::mat4& transform,
               const std::vector<AnimLayer>& layers, glm::vec4 tint, glm::vec3 emissive);
// Hands the queued frame to the renderer at this point of the draw list.
void endScene(Scene& scene, ImDrawList* drawList);

// 0xRRGGBB decoded from sRGB to linear, times the intensity.
glm::vec3 hexToLinear(int rgb, float intensity);

}  // namespace gfx
