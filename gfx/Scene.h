#pragma once
// The renderer-independent 3D scene. A screen owns a Scene, and in each frame
// calls beginScene, queues models, quads, blob shadows and point lights, then
// endScene with the draw list of the window that shows it: the scene is drawn
// when the UI back end renders that draw list, at that point of its order
// (UI drawn before endScene lies under the scene, UI drawn after it on top).
//
// Everything here runs on the main thread. Models come from the model cache
// (Model.h); textured quads take their texture by name (Texture3d.h).

#include "gfx/Model.h"

#include <imgui.h>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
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
    glm::mat4 projection{1.0f};  // OpenGL clip conventions
    glm::vec3 ambient{0.0f};
    glm::vec3 hemiSky{0.0f};
    glm::vec3 hemiGround{0.0f};
    std::vector<DirLight> lights;  // the first four are used; the first is the sun
    std::vector<PointLight> pointLights;  // the first eight are used
    float exposure = 1.0f;
    bool aces = false;
    bool shadows = false;  // a shadow map for the sun (OpenGL only)
    glm::vec3 shadowCenter{0.0f};
    float shadowExtent = 46.0f;  // half the shadow box's side; at least 16 is used
    int shadowMapSize = 2048;
};

// One queued model instance, posed when it was queued.
struct ModelDraw {
    std::shared_ptr<Model> model;  // keeps the model alive while queued
    glm::mat4 transform{1.0f};
    std::vector<glm::mat4> nodeMatrices;  // world matrix of every node, in node order
    glm::vec4 tint{1.0f};
    glm::vec3 emissive{0.0f};
};

// One queued quad: the unit square in its local XY plane, facing +Z, with
// texture coordinates (0, 1) at (-0.5, -0.5) and v = 0 along the top edge.
struct QuadDraw {
    uint64_t texture = 0;  // texture3d's handle; 0 for none
    glm::mat4 transform{1.0f};
    glm::vec2 uvScale{1.0f};
    glm::vec4 colour{1.0f};  // the tint; effects read its alpha as strength
    bool unlit = false;
    bool blended = false;  // blended pass without depth writes; else alpha-tested at 0.5
    bool blob = false;
    bool fire = false;
    bool smoke = false;
    int effect = 0;  // 2 rain, 3 splash, 4 bolt, 5 aura
    float effectParam = 0.0f;  // the life of smoke and splash, 0 .. 1
};

class Scene {
public:
    struct Impl;

    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Loads the OpenGL entry points the 3D code uses; the App calls it once after
// making its OpenGL context current and warns when it returns false.
bool loadGl();

// Makes the 3D pipeline ready on first use and tells whether it is. Under
// OpenGL a failed build is tried again, at most once per UI frame.
bool init3d();

// Ends the 3D layer: called once during the App's teardown, after the screens
// are gone, with the OpenGL context still current. Waits for no parse or
// decode still on the workers: nobody takes their results, and a worker may
// stay in one until it ends or the process does (WorkerPool.h).
void shutdown();

// Copies the settings, stores the viewport (UI pixels) and empties the queues.
void beginScene(Scene& scene, const SceneSetup& setup, ImVec2 viewportMin, ImVec2 viewportMax);
// Queues one instance once the model is ready (polling it and every layer's
// clip); does nothing before. Tint (1, 1, 1, 1) and emissive 0 draw it plainly;
// a tint whose colour adds up to almost 0 also puts out the material's glow.
void drawModel(Scene& scene, const std::shared_ptr<Model>& model, const glm::mat4& transform,
               const std::vector<AnimLayer>& layers, glm::vec4 tint, glm::vec3 emissive);
// Queues a quad: "" a plain coloured one, ":fire", ":rain", ":splash", ":bolt",
// ":aura" and ":click_smoke" an effect (uvScaleOrParam.x is the life of rain,
// splash, bolt, aura and smoke), any other name a texture (nothing is queued
// while it is not there).
void drawQuad(Scene& scene, const std::string& name, const glm::mat4& transform, glm::vec2 uvScaleOrParam,
              glm::vec4 colour, bool unlit, bool blended);
// A soft dark ellipse on the ground, 2.85 x 1.85 size, moved 0.28 size away
// from the sun; drawn only in frames without a shadow map.
void drawBlobShadow(Scene& scene, glm::vec3 position, float size, float strength);
// At most eight per frame (those the setup brought count); radius at least 0.5.
void addPointLight(Scene& scene, glm::vec3 position, float radius, glm::vec3 colour);
// Latches the frame and adds the draw callback to the list. The scene must
// live until the frame's draw data has been rendered.
void endScene(Scene& scene, ImDrawList* drawList);

// The draw-list callback endScene adds, and what it runs.
void drawCallback(const ImDrawList* drawList, const ImDrawCmd* cmd);
void flushScene(Scene::Impl& scene, const ImDrawCmd* cmd);

// The DLSS path: latch without a callback, render into the upscaler's input
// (false under OpenGL, and until the Vulkan scene exists), or undo the latch.
void commitScene(Scene& scene);
void uncommitScene(Scene& scene);
bool renderSceneDlss(Scene& scene);

// Projects through this frame's setup and viewport; false (out untouched)
// for a point behind the camera.
bool worldToScreen(const Scene& scene, glm::vec3 world, ImVec2& out);

// The effects' clock in seconds, the same for both renderers: GLFW's time,
// unless a test or the demo froze it at a moment (negative: running again).
double sceneClock();
void setSceneClock(double seconds);
// Whether the clock stands at a set moment: what moves with the scene (poses,
// spinning pickups) then stands too.
bool sceneClockHeld();

// Window tests comparing the renderers turn OpenGL's shadow map off: the
// frames then draw the blob shadows Vulkan always draws.
void setShadowMapAllowed(bool allowed);

// 0xRRGGBB decoded from sRGB to linear, times the intensity.
glm::vec3 hexToLinear(int rgb, float intensity);

}  // namespace gfx
