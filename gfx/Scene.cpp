// The scene API: queues filled while a screen builds its frame, latched by
// endScene and drawn by the active renderer from the draw-list callback.
#include "gfx/Scene.h"

#include "gfx/Animation.h"
#include "gfx/GlLoad.h"
#include "gfx/SceneGl.h"
#include "gfx/SceneImpl.h"
#include "gfx/Texture3d.h"
#include "vulkan/Vkr.h"
#include "vulkan/VksScene.h"

#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace gfx {

void clearModelCache();  // ModelCache.cpp

namespace {

// setFrameUniforms sends eight point lights at most, so a higher limit here would accept lights
// that OpenGL leaves out.
constexpr size_t kMaxPointLights = 8;

// Dropping instances keeps their matrix arrays for the next frame's poses.
void dropModels(Scene::Impl& s, std::vector<ModelDraw>& queue) {
    for (ModelDraw& draw : queue) {
        // clear keeps the capacity, which is what makes the array worth handing on to drawModel.
        draw.nodeMatrices.clear();
        s.spareMatrices.push_back(std::move(draw.nodeMatrices));
    }
    queue.clear();
}

// The queues are swapped, not copied, so the build side then holds the previous frame's draws
// until beginScene drops them. Settings and viewport are copied, which lets worldToScreen go on
// using them after endScene.
void latch(Scene::Impl& s) {
    s.renderSetup = s.setup;
    s.renderMin = s.viewportMin;
    s.renderMax = s.viewportMax;
    std::swap(s.models, s.renderModels);
    std::swap(s.quads, s.renderQuads);
}

}  // namespace

Scene::Scene() : impl_(std::make_unique<Impl>()) {}
Scene::~Scene() = default;

bool init3d() {
    if (vkr::active()) return vks::init();
    return initGl();
}

void shutdown() {
    // Models held by nobody else release their GPU objects here, so this must come before both
    // renderers are shut down.
    clearModelCache();
    shutdownTextures3d();
    // The parses and decodes of the loads just dropped are not waited for: they
    // only compute, on what they own, and nobody takes their results (WorkerPool.h).
    shutdownGl();
    if (vkr::active()) vks::shutdown();
}

void beginScene(Scene& scene, const SceneSetup& setup, ImVec2 viewportMin, ImVec2 viewportMax) {
    Scene::Impl& s = scene.impl();
    s.setup = setup;
    s.viewportMin = viewportMin;
    s.viewportMax = viewportMax;
    s.vulkanShadow = false;
    // These are draws left over from an earlier latch, or from a frame that was not latched.
    // Dropping them lets go of their models and refills spareMatrices for this frame.
    dropModels(s, s.models);
    s.quads.clear();
}

void drawModel(Scene& scene, const std::shared_ptr<Model>& model, const glm::mat4& transform,
               const std::vector<AnimLayer>& layers, glm::vec4 tint, glm::vec3 emissive) {
    if (!model || !model->ready()) return;
    // Clips load too; one that is not ready yet is left out of the pose.
    // Cached models are never const objects: only the layer's view of them is.
    for (const AnimLayer& layer : layers)
        if (layer.clip) const_cast<Model*>(layer.clip)->impl().poll();
    Scene::Impl& s = scene.impl();
    ModelDraw& draw = s.models.emplace_back();
    if (!s.spareMatrices.empty()) {
        draw.nodeMatrices = std::move(s.spareMatrices.back());
        s.spareMatrices.pop_back();
    }
    computePose(model->impl(), draw.nodeMatrices, layers);
    draw.model = model;
    draw.transform = transform;
    draw.tint = tint;
    draw.emissive = emissive;
}

void drawQuad(Scene& scene, const std::string& name, const glm::mat4& transform, glm::vec2 uvScaleOrParam,
              glm::vec4 colour, bool unlit, bool blended) {
    if (!init3d()) return;
    QuadDraw quad;
    quad.transform = transform;
    quad.colour = colour;
    quad.uvScale = uvScaleOrParam;
    quad.unlit = unlit;
    quad.blended = blended;
    // For these effects the argument carries a life, not a texture scale, so uvScale goes back to
    // 1 and x is kept as effectParam. The caller's unlit and blended are overridden.
    const auto effect = [&](int number) {
        quad.uvScale = glm::vec2(1.0f);
        quad.unlit = quad.blended = true;
        quad.effect = number;
        quad.effectParam = uvScaleOrParam.x;
    };
    // Fire keeps uvScale as given and effect at 0; effectUniforms sends it as number 1, which is
    // why the other numbers start at 2.
    if (name == ":fire") {
        quad.unlit = quad.blended = quad.fire = true;
    } else if (name == ":rain") {
        effect(2);
    } else if (name == ":splash") {
        effect(3);
    } else if (name == ":bolt") {
        effect(4);
    } else if (name == ":aura") {
        effect(5);
    } else if (name == ":click_smoke") {
        effect(0);
        quad.smoke = true;
    } else if (!name.empty()) {
        quad.texture = texture3d(name);
        if (quad.texture == 0) return;
    }
    scene.impl().quads.push_back(quad);
}

void drawBlobShadow(Scene& scene, glm::vec3 position, float size, float strength) {
    if (!init3d()) return;
    const Scene::Impl& s = scene.impl();
    glm::vec3 sun = s.setup.lights.empty() ? glm::vec3(0.55f, 0.0f, 0.4f) : s.setup.lights.front().direction;
    glm::vec3 n(sun.x, 0.0f, sun.z);
    // A sun straight overhead has no horizontal direction, and normalising a zero vector gives
    // NaN, so +Z stands in.
    n = n.x * n.x + n.z * n.z > 0.000001f ? glm::normalize(n) : glm::vec3(0.0f, 0.0f, 1.0f);
    // Shadows fall away from the light.
    const float h = 0.28f * size;
    // With size 2 and the sun towards +X, the centre moves 0.56 towards -X. The lift of 0.025
    // keeps the quad from flickering against ground at the same height.
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(position.x - n.x * h, position.y + 0.025f, position.z - n.z * h));
    m = glm::rotate(m, std::atan2(n.x, n.z), glm::vec3(0.0f, 1.0f, 0.0f));
    // Lays the quad flat, turning its +Z face upwards. The scale below acts first, so the 2.85
    // side lies across the light's direction and the 1.85 side along it.
    m = glm::rotate(m, -glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f));
    m = glm::scale(m, glm::vec3(2.85f * size, 1.85f * size, 1.0f));
    QuadDraw quad;
    quad.transform = m;
    // Strength 0.5 gives alpha 0.575; from about 0.63 upwards it stays at 0.72.
    quad.colour = glm::vec4(0.0f, 0.0f, 0.0f, std::clamp(1.15f * strength, 0.0f, 0.72f));
    quad.unlit = quad.blended = quad.blob = true;
    scene.impl().quads.push_back(quad);
}

void addPointLight(Scene& scene, glm::vec3 position, float radius, glm::vec3 colour) {
    std::vector<PointLight>& lights = scene.impl().setup.pointLights;
    if (lights.size() >= kMaxPointLights) return;
    // Written as a comparison so that a NaN radius also becomes 0.5.
    lights.push_back(PointLight{position, radius >= 0.5f ? radius : 0.5f, colour});
}

void endScene(Scene& scene, ImDrawList* drawList) {
    // Without a draw list or a working pipeline nothing is latched, and the render side keeps the
    // frame it had.
    if (!drawList || !init3d()) return;
    latch(scene.impl());
    drawList->AddCallback(drawCallback, &scene.impl());
    // Has the back end set up its own render state again before it draws the UI commands queued
    // after the scene.
    drawList->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

void drawCallback(const ImDrawList*, const ImDrawCmd* cmd) {
    if (cmd && cmd->UserCallbackData) flushScene(*static_cast<Scene::Impl*>(cmd->UserCallbackData), cmd);
}

void flushScene(Scene::Impl& scene, const ImDrawCmd* cmd) {
    if (vkr::active()) {
        renderVulkan(scene, cmd);
        return;
    }
    flushSceneGl(scene, cmd);
}

void commitScene(Scene& scene) { latch(scene.impl()); }

// Undoes one commitScene: the second swap returns the queues to the build side. Called without a
// commit before it, it would exchange the frame being built for the one latched earlier.
void uncommitScene(Scene& scene) {
    Scene::Impl& s = scene.impl();
    std::swap(s.models, s.renderModels);
    std::swap(s.quads, s.renderQuads);
    s.setup = s.renderSetup;
    s.viewportMin = s.renderMin;
    s.viewportMax = s.renderMax;
}

bool renderSceneDlss(Scene& scene) {
    if (!vkr::active()) return false;
    return renderVulkan(scene.impl(), nullptr);
}

bool worldToScreen(const Scene& scene, glm::vec3 world, ImVec2& out) {
    const Scene::Impl& s = scene.impl();
    const glm::vec4 c = s.setup.projection * s.setup.view * glm::vec4(world, 1.0f);
    // Dividing by a w near zero or below would give a meaningless or mirrored point. The negated
    // test refuses NaN as well.
    if (!(c.w > 0.0001f)) return false;
    // In a viewport from (0, 0) to (800, 600), clip coordinates x/w = 0.5 and y/w = 0.5 give (600,
    // 150), y being flipped because UI pixels count downwards. Points outside the viewport still
    // return true.
    out.x = s.viewportMin.x + (c.x / c.w * 0.5f + 0.5f) * (s.viewportMax.x - s.viewportMin.x);
    out.y = s.viewportMin.y + (0.5f - c.y / c.w * 0.5f) * (s.viewportMax.y - s.viewportMin.y);
    return true;
}

namespace {
double gFrozenClock = -1.0;
}

double sceneClock() { return gFrozenClock >= 0.0 ? gFrozenClock : glfwGetTime(); }

void setSceneClock(double seconds) { gFrozenClock = seconds; }

bool sceneClockHeld() { return gFrozenClock >= 0.0; }

glm::vec3 hexToLinear(int rgb, float intensity) {
    const auto channel = [](int byte) {
        const float c = static_cast<float>(byte & 0xFF) / 255.0f;
        // The sRGB curve, linear near black: 0xFF8000 gives red 1, green about 0.216 and blue 0
        // before the intensity is applied.
        return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    };
    return glm::vec3(channel(rgb >> 16), channel(rgb >> 8), channel(rgb)) * intensity;
}

}  // namespace gfx
