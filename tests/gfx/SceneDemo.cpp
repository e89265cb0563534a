/*
 * Draws a demo picture in four panels: a scene with shadow map, effects and textures on the left,
 * a scene with blob shadows at the upper right, and two character viewers below it, one of them
 * for a model that does not exist. The motion in both scenes is computed from the time passed to
 * draw, not from a clock. Models are requested during drawing, so settled can only become true
 * after draw has run, and drawing goes on with whatever is there while they load. The lit scene
 * comes first because the blob scene borrows two of its models.
 */
#include "tests/gfx/SceneDemo.h"

#include "vulkan/Dlss.h"
#include "vulkan/Vkr.h"

#include "gfx/CharModelViewer.h"
#include "gfx/Texture3d.h"
#include "services/TextureCache.h"
#include "tests/gfx/SceneFixtures.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

// Must stay a path without a file: settled waits for this model to fail.
constexpr const char* kMissingModel = "assets/models/demo/no_such_gladiator.glb";

// Read from right to left: a point is scaled, turned about the Y axis and then moved, so the
// position itself is neither scaled nor turned.
glm::mat4 place(glm::vec3 at, float yaw, float scale) {
    return glm::scale(glm::rotate(glm::translate(glm::mat4(1.0f), at), yaw, glm::vec3(0.0f, 1.0f, 0.0f)), glm::vec3(scale));
}

// Quads stand upright in the XY plane. Turning by -90 degrees about X lays them down, with their
// +Z side facing up and their +Y edge pointing to -Z.
glm::mat4 flatOnFloor(glm::vec3 at, float size) {
    return glm::scale(glm::rotate(glm::translate(glm::mat4(1.0f), at), -glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f)),
                      glm::vec3(size));
}

// Wraps the time into the clip: 2.5 seconds in a one-second clip give 0.5. A length of 0 is
// handled apart, since fmod by zero gives NaN.
float loop(const std::shared_ptr<gfx::Model>& model, float t) {
    const float length = model->animationLength();
    return length > 0.0f ? std::fmod(t, length) : 0.0f;
}

void label(ImDrawList* dl, ImVec2 at, const char* text) {
    dl->AddText(ImVec2(at.x + 8.0f, at.y + 6.0f), IM_COL32(240, 216, 120, 255), text);
}

}  // namespace

SceneDemo::SceneDemo(std::string publicRoot) : root_(std::move(publicRoot)) {}

// True once the models and textures are there and the missing model has been recognised as failed.
// The handles are tested for null before use because they stay empty until the first draw.
bool SceneDemo::settled() {
    const bool models = cube_ && strip_ && gladiator_ && slowStrip_ && cube_->ready() && strip_->ready() &&
                        gladiator_->ready() && slowStrip_->ready();
    bool textures = true;
    // The texture is asked for on the left of &&, so each one is requested in every call. The
    // other way round, the first one missing would keep the rest from being requested.
    for (const char* rel : {testing_support::kSandTexture, testing_support::kCheckerTexture, testing_support::kEmblemTexture})
        textures = gfx::texture3d(file(rel)) != 0 && textures;
    // Under Vulkan the viewer loads through the model cache, which keeps the failure.
    const charmodel::Viewer::Impl& missing = missingViewer.impl();
    const bool missingFailed = missing.failed || (missing.gfxModel && missing.gfxModel->failed());
    return models && textures && viewer.ready() && missingFailed;
}

void SceneDemo::draw(ImDrawList* dl, ImVec2 size, double time) {
    const float t = static_cast<float>(time);
    dl->AddRectFilled(ImVec2(0.0f, 0.0f), size, IM_COL32(22, 14, 12, 255));
    // At 1280 by 720 the split is at 857, the right column runs from 867 to 1270 and the blob
    // panel ends at y 338. Below it, from y 348, the viewers take 867 to 1063 and 1073 to 1270.
    const float split = std::floor(size.x * 0.67f);
    drawLitScene(dl, ImVec2(0.0f, 0.0f), ImVec2(split, size.y), t);
    label(dl, ImVec2(0.0f, 0.0f), "Sonne mit Schattenkarte, Fackel, Effekte, Texturen");

    const float right = split + 10.0f, width = size.x - right - 10.0f;
    blobMin = ImVec2(right, 10.0f);
    blobMax = ImVec2(size.x - 10.0f, std::floor(size.y * 0.47f));
    drawBlobScene(dl, blobMin, blobMax, t);
    label(dl, blobMin, "Ohne Schattenkarte: Blob-Schatten");

    const float top = blobMax.y + 10.0f, half = std::floor((width - 10.0f) / 2.0f);
    viewerMin = ImVec2(right, top);
    viewerMax = ImVec2(right + half, size.y - 10.0f);
    missingMin = ImVec2(viewerMax.x + 10.0f, top);
    missingMax = ImVec2(size.x - 10.0f, size.y - 10.0f);
    drawViewer(dl, viewer, file(testing_support::kCampGladiatorModel), viewerMin, viewerMax, "Charakter");
    drawViewer(dl, missingViewer, file(kMissingModel), missingMin, missingMax, "Modell fehlt");
}

void SceneDemo::drawLitScene(ImDrawList* dl, ImVec2 min, ImVec2 max, float t) {
    // Each model is requested once and its handle kept. Until it is ready, drawModel simply queues
    // nothing for it.
    if (!cube_) cube_ = gfx::getModel(file(testing_support::kCubeModel));
    if (!strip_) strip_ = gfx::getModel(file(testing_support::kStripModel));
    if (!gladiator_) gladiator_ = gfx::getModel(file(testing_support::kGladiatorModel));

    // The arena's order: the render size is known while the scene is built.
    const int width = std::max(1, static_cast<int>(max.x - min.x));
    const int height = std::max(1, static_cast<int>(max.y - min.y));
    // The result is not needed yet; the same call after the scene is built decides which way it is
    // drawn.
    dlss::configure(width, height, dlssMode);

    gfx::SceneSetup setup;
    // The lower limit of 1 keeps a panel without height from dividing by zero.
    const float aspect = (max.x - min.x) / std::max(max.y - min.y, 1.0f);
    setup.projection = glm::perspective(glm::radians(45.0f), aspect, 0.1f, 60.0f);
    setup.view = glm::lookAt(glm::vec3(0.0f, 4.2f, 8.5f), glm::vec3(0.0f, 0.6f, -0.8f), glm::vec3(0.0f, 1.0f, 0.0f));
    setup.ambient = glm::vec3(0.18f);
    setup.hemiSky = glm::vec3(0.32f, 0.36f, 0.46f);
    setup.hemiGround = glm::vec3(0.14f, 0.11f, 0.08f);
    setup.lights = {{glm::vec3(-0.9f, 1.4f, 0.8f), gfx::hexToLinear(0xFFF0D8, 2.8f)}};
    setup.aces = true;
    setup.shadows = shadows;
    setup.shadowCenter = glm::vec3(0.0f);
    // The same figure as the size of the sand floor below, and both are centred on the origin.
    setup.shadowExtent = 16.0f;
    setup.shadowMapSize = 2048;
    gfx::beginScene(lit, setup, min, max);

    gfx::drawQuad(lit, file(testing_support::kSandTexture), flatOnFloor(glm::vec3(0.0f), 16.0f), glm::vec2(6.0f),
                  glm::vec4(1.0f), false, false);
    gfx::drawModel(lit, cube_, place(glm::vec3(-2.6f, 0.0f, 0.6f), 0.3f * t, 1.0f), {}, glm::vec4(1.0f), glm::vec3(0.0f));
    gfx::drawModel(lit, gladiator_, place(glm::vec3(0.0f, 0.0f, 0.8f), -0.35f, 1.0f),
                   {gfx::AnimLayer{gladiator_.get(), loop(gladiator_, t), 1.0f, false}}, glm::vec4(1.0f), glm::vec3(0.0f));
    // The strip bends forth and back over its one-second clip.
    const float bend = std::fabs(std::fmod(t, 2.0f) - 1.0f);
    gfx::drawModel(lit, strip_, place(glm::vec3(2.6f, 0.0f, 0.6f), 0.0f, 1.0f), {gfx::AnimLayer{strip_.get(), bend, 1.0f, false}},
                   glm::vec4(0.9f, 0.75f, 0.4f, 1.0f), glm::vec3(0.0f));
    // Lies 0.02 above the sand, as two surfaces at the same height would flicker against each
    // other.
    gfx::drawQuad(lit, ":blood_pool", flatOnFloor(glm::vec3(1.0f, 0.02f, 2.0f), 1.2f), glm::vec2(1.0f), glm::vec4(1.0f), false,
                  true);

    // The six effects in a row at the back, the torch light over the fire.
    struct Effect {
        const char* name;
        glm::vec2 param;
        glm::vec4 colour;
    };
    // What param means depends on the name: a UV scale for :fire, a value in x for the others.
    // :splash runs from 0 to 1 every 1.25 seconds, :click_smoke from 0.15 to 0.65 about every 3.3
    // seconds.
    const Effect effects[6] = {
        {":fire", glm::vec2(1.0f), glm::vec4(1.0f)},
        {":rain", glm::vec2(0.0f), glm::vec4(1.0f)},
        {":splash", glm::vec2(std::fmod(t * 0.8f, 1.0f), 0.0f), glm::vec4(1.0f)},
        {":bolt", glm::vec2(0.0f), glm::vec4(1.0f)},
        {":aura", glm::vec2(0.0f), glm::vec4(0.3f, 0.6f, 1.0f, 1.0f)},
        {":click_smoke", glm::vec2(0.15f + 0.5f * std::fmod(t * 0.3f, 1.0f), 0.0f), glm::vec4(0.85f, 0.8f, 0.75f, 0.9f)},
    };
    for (int i = 0; i < 6; ++i) {
        // The row runs from x = -4.2 to 4.3, with the fire at its left end.
        const glm::vec3 at(-4.2f + 1.7f * static_cast<float>(i), 0.8f, -2.6f);
        const glm::mat4 m = glm::scale(glm::translate(glm::mat4(1.0f), at), glm::vec3(1.4f, 1.6f, 1.0f));
        gfx::drawQuad(lit, effects[i].name, m, effects[i].param, effects[i].colour, true, true);
    }
    // Shares the x of the fire, the first effect in the row, and stands 0.4 in front of it. If the
    // row moves, this has to move along.
    gfx::addPointLight(lit, glm::vec3(-4.2f, 1.0f, -2.2f), 4.0f, gfx::hexToLinear(0xFF9A40, 3.0f));

    // Signs: a built-in texture, then a PNG, an SVG and a WebP picture.
    const char* signs[4] = {":net_mesh", testing_support::kCheckerTexture, testing_support::kEmblemTexture,
                            testing_support::kSandTexture};
    for (int i = 0; i < 4; ++i) {
        // Names with a leading colon are built in and passed on as they are; only real files get
        // the root path.
        const std::string name = signs[i][0] == ':' ? std::string(signs[i]) : file(signs[i]);
        const glm::vec3 at(-3.3f + 2.2f * static_cast<float>(i), 2.35f, -4.6f);
        gfx::drawQuad(lit, name, glm::scale(glm::translate(glm::mat4(1.0f), at), glm::vec3(1.6f)), glm::vec2(1.0f), glm::vec4(1.0f),
                      false, false);
    }
    // Upscaled when the pass is ready, else (and on any failure) the plain way.
    litUpscaled = false;
    // The scene has to be committed before it is recorded, and recorded before evaluate and the
    // submit. Each step runs only if the one before it worked, and the output is drawn only after
    // the wait.
    if (dlss::configure(width, height, dlssMode) && dlss::beginScenePass()) {
        gfx::commitScene(lit);
        const bool recorded = gfx::renderSceneDlss(lit);
        dlss::setCamera(&setup.view, &setup.projection, 0.1f, 1000.0f);
        if (recorded && dlss::evaluate() && vkr::submitAndWait()) {
            if (const ImTextureID output = dlss::outputTexture()) {
                dl->AddImage(output, min, max, ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f), 0xFFFFFFFF);
                litUpscaled = true;
            } else {
                // commitScene has taken the queues away from the front, so both failing branches
                // undo it before the plain endScene further down draws the same scene.
                gfx::uncommitScene(lit);
            }
        } else {
            dlss::endScenePass();
            gfx::uncommitScene(lit);
        }
    }
    // Either the upscaled image or this call puts the scene on the list, never both.
    if (!litUpscaled) gfx::endScene(lit, dl);
}

void SceneDemo::drawBlobScene(ImDrawList* dl, ImVec2 min, ImVec2 max, float t) {
    gfx::SceneSetup setup;
    const float aspect = (max.x - min.x) / std::max(max.y - min.y, 1.0f);
    setup.projection = glm::perspective(glm::radians(40.0f), aspect, 0.1f, 40.0f);
    setup.view = glm::lookAt(glm::vec3(0.0f, 2.6f, 5.2f), glm::vec3(0.0f, 0.7f, 0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    setup.ambient = glm::vec3(0.5f);
    setup.hemiSky = glm::vec3(0.3f, 0.32f, 0.4f);
    setup.lights = {{glm::vec3(1.0f, 1.2f, 0.4f), gfx::hexToLinear(0xFFF4E0, 2.4f)}};
    gfx::beginScene(blobs, setup, min, max);
    // Only this scene uses the slow strip, so it is requested here and not with the others.
    if (!slowStrip_) slowStrip_ = gfx::getModel(file(testing_support::kSlowStripModel));
    gfx::drawQuad(blobs, "", flatOnFloor(glm::vec3(0.0f), 10.0f), glm::vec2(1.0f), glm::vec4(0.55f, 0.47f, 0.36f, 1.0f), false,
                  false);
    // Tests the handles that drawLitScene fills, not whether the models are ready, so the shadows
    // may show up before the figures do.
    if (cube_ && gladiator_) {
        gfx::drawModel(blobs, gladiator_, place(glm::vec3(-0.8f, 0.0f, 0.0f), 0.2f, 1.0f),
                       {gfx::AnimLayer{gladiator_.get(), loop(gladiator_, t), 1.0f, false}}, glm::vec4(1.0f), glm::vec3(0.0f));
        // The sun is towards +X and +Z, which moves this blob by 0.28 * 0.7 = 0.196 the other way,
        // to about x = -0.98 and z = -0.07.
        gfx::drawBlobShadow(blobs, glm::vec3(-0.8f, 0.0f, 0.0f), 0.7f, 0.9f);
        gfx::drawModel(blobs, cube_, place(glm::vec3(1.2f, 0.0f, 0.2f), 0.5f, 0.8f), {}, glm::vec4(1.0f), glm::vec3(0.0f));
        gfx::drawBlobShadow(blobs, glm::vec3(1.2f, 0.0f, 0.2f), 0.6f, 0.7f);
    }
    gfx::drawModel(blobs, slowStrip_, place(glm::vec3(0.3f, 0.0f, -0.9f), 0.0f, 0.8f),
                   {gfx::AnimLayer{slowStrip_.get(), std::fabs(std::fmod(t, 2.0f) - 1.0f), 1.0f, false}},
                   glm::vec4(0.5f, 0.7f, 0.9f, 1.0f), glm::vec3(0.0f));
    gfx::endScene(blobs, dl);
}

// Draws one viewer panel; the model is set again in every frame, before ready is asked.
void SceneDemo::drawViewer(ImDrawList* dl, charmodel::Viewer& v, const std::string& model, ImVec2 min, ImVec2 max,
                           const char* text) {
    dl->AddRectFilled(min, max, IM_COL32(12, 8, 6, 255));
    v.setModel(model, 1.05f, 1.05f, 1.05f);
    if (v.ready()) {
        v.draw(dl, min, max);
    } else {
        // The still picture, as the camp shows it while the model is not there.
        const UiTexture& still = loadTexture(file(testing_support::kViewerStill));
        // A picture without an id or with a zero side is skipped, which also keeps the divisions
        // below from dividing by zero.
        if (still.id && still.width > 0 && still.height > 0) {
            // The smaller ratio fits the whole picture without distortion. In a panel of 196 by
            // 362, a 512 by 512 picture gets k = 0.383 and is drawn 196 by 196 in the middle.
            // Small pictures are enlarged, as k has no upper limit.
            const float k = std::min((max.x - min.x) / static_cast<float>(still.width),
                                     (max.y - min.y) / static_cast<float>(still.height));
            const ImVec2 half(static_cast<float>(still.width) * k * 0.5f, static_cast<float>(still.height) * k * 0.5f);
            const ImVec2 mid((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
            dl->AddImage(still.id, ImVec2(mid.x - half.x, mid.y - half.y), ImVec2(mid.x + half.x, mid.y + half.y));
        }
    }
    // Comes after the content because the list paints in call order, so border and label stay on
    // top.
    dl->AddRect(min, max, IM_COL32(212, 175, 55, 160));
    label(dl, min, text);
}

}  // namespace demo
