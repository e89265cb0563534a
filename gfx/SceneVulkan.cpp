// The Vulkan path of the scene: a latched frame handed to gfx::vks draw by
// draw: opaque quads, model primitives, then blob shadows and blended quads.
#include "gfx/Model.h"
#include "gfx/SceneImpl.h"
#include "gfx/ScenePrimitive.h"
#include "vulkan/Dlss.h"
#include "vulkan/VksScene.h"

#include <algorithm>
#include <array>

namespace gfx {

namespace {

// Upper bound on the joint matrices handed over per model. It sizes the array in drawModels, so
// the count there must stay clamped to it: a skin with 120 joints has only its first 100 filled.
constexpr size_t kMaxJoints = 100;

// Copies the setup into fixed-size light arrays, so directional lights beyond the fourth and point
// lights beyond the eighth are dropped in list order.
vks::FrameInput frameInput(const Scene::Impl& s) {
    const SceneSetup& setup = s.renderSetup;
    vks::FrameInput f;
    f.vp = setup.projection * setup.view;
    f.ambient = setup.ambient;
    f.hemiSky = setup.hemiSky;
    f.hemiGround = setup.hemiGround;
    const size_t lights = std::min<size_t>(setup.lights.size(), 4);
    for (size_t i = 0; i < lights; ++i) {
        const glm::vec3 d = setup.lights[i].direction;
        // A zero direction goes through unchanged, because normalizing it would divide by a zero
        // length and put NaNs into the lighting.
        f.lightDir[i] = glm::dot(d, d) > 0.0f ? glm::normalize(d) : d;
        f.lightColor[i] = setup.lights[i].colour;
    }
    f.lightCount = static_cast<int32_t>(lights);
    f.acesToneMapping = setup.aces;
    f.exposure = setup.exposure;
    // The view matrix takes world to camera space, so the translation column of its inverse is the
    // camera's world position: a view that only translates by (0, 0, -5) gives (0, 0, 5).
    f.cameraPos = glm::vec3(glm::inverse(setup.view)[3]);
    const size_t points = std::min<size_t>(setup.pointLights.size(), 8);
    for (size_t i = 0; i < points; ++i) {
        f.pointPos[i] = glm::vec4(setup.pointLights[i].position, setup.pointLights[i].radius);
        f.pointColor[i] = glm::vec4(setup.pointLights[i].colour, 0.0f);
    }
    f.pointCount = static_cast<int32_t>(points);
    // No shadow map is rendered under Vulkan: blob shadows stand in for it.
    f.lightViewProj = s.lightMatrix;
    f.shadows = s.vulkanShadow;
    return f;
}

vks::DrawParams quadParams(const QuadDraw& q, float time) {
    vks::DrawParams d;
    d.model = q.transform;
    d.color = glm::vec4(1.0f);
    d.tint = q.colour;
    d.uvScale = q.uvScale;
    // The condition groups as (smoke or effect 3), then the choice. A smoke quad with effectParam
    // 0.2 gets 0.2, while a quad with neither gets 0.5 whatever its effectParam holds.
    d.cutoff = q.smoke || q.effect == 3 ? q.effectParam : 0.5f;
    d.alphaTest = !q.blended;
    d.unlit = q.unlit;
    d.blobShadow = q.blob;
    d.fire = q.fire;
    d.smoke = q.smoke;
    d.effectKind = q.effect;
    d.time = time;
    return d;
}

// Draws the quads that pick accepts, in list order. pick is a plain function pointer, so the
// lambdas passed in must not capture anything.
void drawQuads(const Scene::Impl& s, float time, bool (*pick)(const QuadDraw&)) {
    for (const QuadDraw& q : s.renderQuads)
        if (pick(q)) vks::drawQuad(reinterpret_cast<vks::Tex*>(static_cast<uintptr_t>(q.texture)), quadParams(q, time));
}

// A negative index, or one past the end of the texture list, gives null, and drawMesh is then
// called with that null.
vks::Tex* modelTexture(const Model::Impl& m, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < m.vkTextures.size() ? m.vkTextures[static_cast<size_t>(index)]
                                                                           : nullptr;
}

void drawModels(const Scene::Impl& s) {
    std::array<glm::mat4, kMaxJoints> joints;
    for (const ModelDraw& draw : s.renderModels) {
        if (!draw.model) continue;
        const Model::Impl& m = draw.model->impl();
        if (!m.ready || !m.vkMesh) continue;
        const size_t n = std::min(m.skinJoints.size(), kMaxJoints);
        if (n > 0) {
            // setJoints fills the slots past n with identities in the ring itself.
            fillJointMatrices(m.skinJoints, draw.nodeMatrices, m.inverseBindMatrices, joints.data(), n);
            // Set once per model and before its primitives, since all its skinned primitives draw
            // with these matrices.
            vks::setJoints(joints.data(), static_cast<int>(n));
        }
        // A black tint drops all emission under Vulkan, the instance's own too.
        const bool dark = draw.tint.r + draw.tint.g + draw.tint.b < 0.001f;
        for (const Primitive& p : m.primitives) {
            const bool skinned = skinnedPrimitive(m, p);
            vks::DrawParams d;
            d.model = primitiveMatrix(draw, p, skinned);
            d.color = p.baseColor;
            d.tint = draw.tint;
            d.emissive = dark ? glm::vec3(0.0f) : draw.emissive;
            d.emissiveFactor = dark ? glm::vec3(0.0f) : p.emissiveFactor;
            d.uvScale = glm::vec2(1.0f);
            d.cutoff = p.alphaCutoff;
            d.skinned = skinned;
            d.alphaTest = p.alphaMask;
            d.time = 0.0f;
            vks::drawMesh(m.vkMesh, p.firstIndex, p.indexCount, modelTexture(m, p.baseTexture),
                          dark ? nullptr : modelTexture(m, p.emissiveTexture), d);
        }
    }
}

}  // namespace

// With a draw command the scene goes into the renderMin to renderMax area; without one it becomes
// the DLSS scene at the DLSS render size. If the begin call fails, nothing is drawn and the result
// is false.
bool renderVulkan(Scene::Impl& scene, const ImDrawCmd* cmd) {
    const vks::FrameInput frame = frameInput(scene);
    const bool begun = cmd ? vks::beginDraw(cmd, scene.renderMin, scene.renderMax, frame)
                           : vks::beginDlssScene(dlss::renderWidth(), dlss::renderHeight(), frame);
    if (!begun) return false;
    const float time = static_cast<float>(sceneClock());
    vks::setBlended(false);
    drawQuads(scene, time, [](const QuadDraw& q) { return !q.blended && !q.blob; });
    drawModels(scene);
    // Blended quads come after everything opaque so that they mix with the colours already there.
    vks::setBlended(true);
    // The three filters put each quad in exactly one pass: one that is both blob and blended is
    // drawn here and skipped by the next.
    drawQuads(scene, time, [](const QuadDraw& q) { return q.blob; });
    drawQuads(scene, time, [](const QuadDraw& q) { return q.blended && !q.blob; });
    return true;
}

}  // namespace gfx
