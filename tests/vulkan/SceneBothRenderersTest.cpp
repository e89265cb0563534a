// The 3D layer's pixel cases drawn by both renderers from one table, read
// back from a real window: what OpenGL draws, Vulkan draws within a step or
// two, except where the two are meant to differ (each case says).
#include "gfx/CharModelViewer.h"
#include "gfx/Model.h"
#include "gfx/ModelCache.h"
#include "gfx/Scene.h"
#include "gfx/SceneImpl.h"
#include "tests/gfx/GltfBuilder.h"
#include "tests/gfx/SceneFixtures.h"
#include "tests/gfx/SceneTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/VkWindow.h"
#include "tests/support/VulkanValidation.h"
#include "vulkan/Vkr.h"
#include "vulkan/VksScene.h"
#include "vulkan/VksTesting.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using scene_test::Rgb;
using testing_support::TempDir;

constexpr float kPi = 3.14159265f;
constexpr int kSide = 256;

enum class Api { OpenGL, Vulkan };

struct Shot {
    std::vector<uint8_t> rgba;  // kSide x kSide, top row first
    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

// World (x, y) in [left, right] x [bottom, top] fills the window, seen along -Z.
gfx::SceneSetup flatCamera(float left, float right, float bottom, float top) {
    gfx::SceneSetup setup;
    setup.view = glm::lookAt(glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    setup.projection = glm::ortho(left, right, bottom, top, 0.1f, 20.0f);
    return setup;
}

float srgb(float c) { return c < 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; }
int byte(float linear) { return static_cast<int>(std::lround(srgb(std::clamp(linear, 0.0f, 1.0f)) * 255.0f)); }

// The ACES curve of the shaders, written out for one grey.
float acesGrey(float c, float exposure) {
    c = c * exposure / 0.6f;
    const glm::mat3 in(glm::vec3(0.59719f, 0.07600f, 0.02840f), glm::vec3(0.35458f, 0.90834f, 0.13383f),
                       glm::vec3(0.04823f, 0.01566f, 0.83777f));
    const glm::mat3 out(glm::vec3(1.60475f, -0.10208f, -0.00327f), glm::vec3(-0.53108f, 1.10813f, -0.07276f),
                        glm::vec3(-0.07367f, -0.00605f, 1.07602f));
    glm::vec3 v = in * glm::vec3(c);
    v = (v * (v + 0.0245786f) - 0.000090537f) / (v * (0.983729f * v + 0.4329510f) + 0.238081f);
    return std::clamp((out * v).r, 0.0f, 1.0f);
}

// One renderer drawing scenes over the whole window and reading them back.
class Harness {
public:
    explicit Harness(Api api) : api_(api) {
        if (api == Api::OpenGL) {
            gl_ = std::make_unique<scene_test::SceneWindow>(kSide, kSide);
            ok_ = gl_->gl.ok() && gfx::loadGl();
        } else {
            testing_support::VkWindow::Options options;
            options.width = options.height = kSide;
            vk_ = std::make_unique<testing_support::VkWindow>(options);
            ok_ = vk_->ok();
        }
    }
    ~Harness() {
        // The latched models hold their meshes: they and the scene's objects
        // go before the renderer or the GL context does (the next harness
        // makes its own).
        scene.impl().models.clear();
        scene.impl().renderModels.clear();
        gfx::shutdown();
    }
    bool ok() const { return ok_; }
    Api api() const { return api_; }

    Shot draw(const gfx::SceneSetup& setup, const std::function<void()>& queue, float clear = 0.0f) {
        return frame([&](ImDrawList* dl) {
            gfx::beginScene(scene, setup, ImVec2(0.0f, 0.0f), ImVec2(kSide, kSide));
            queue();
            gfx::endScene(scene, dl);
        }, clear);
    }

    // One frame of whatever body draws into the background list.
    Shot frame(const std::function<void(ImDrawList*)>& body, float clear = 0.0f) {
        if (gl_) return Shot{gl_->frame(body, clear, clear, clear)};
        // Vulkan's picture comes back over X11: a marker of this frame's own
        // colour in the corner says the capture shows this frame.
        ++frames_;
        const ImU32 marker = IM_COL32(23, frames_ % 200 + 20, 201, 255);
        const uint32_t markerRgb = 0x170000u | static_cast<uint32_t>(frames_ % 200 + 20) << 8 | 201u;
        const testing_support::Capture c = vk_->drawUntil(
            [&] {
                body(ImGui::GetBackgroundDrawList());
                ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(3, 3), marker);
            },
            [&](const testing_support::Capture& shot) { return !shot.empty() && shot.rgb(1, 1) == markerRgb; }, clear,
            clear, clear);
        EXPECT_EQ(c.rgb(1, 1), markerRgb) << "the frame never showed";
        Shot out;
        out.rgba.assign(static_cast<size_t>(kSide) * kSide * 4, 0);
        for (int y = 0; y < kSide && y < c.height; ++y)
            for (int x = 0; x < kSide && x < c.width; ++x) {
                const uint32_t p = c.rgb(x, y);
                uint8_t* o = &out.rgba[(static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4];
                o[0] = static_cast<uint8_t>(p >> 16);
                o[1] = static_cast<uint8_t>(p >> 8);
                o[2] = static_cast<uint8_t>(p);
                o[3] = 255;
            }
        return out;
    }

    std::shared_ptr<gfx::Model> readyModel(const std::string& path) {
        std::shared_ptr<gfx::Model> model = gfx::getModel(path);
        EXPECT_TRUE(scene_test::waitFor([&] { return model->ready() || model->failed(); })) << path;
        EXPECT_TRUE(model->ready()) << path;
        return model;
    }

    gfx::Scene scene;

private:
    Api api_;
    bool ok_ = false;
    int frames_ = 0;
    std::unique_ptr<scene_test::SceneWindow> gl_;
    std::unique_ptr<testing_support::VkWindow> vk_;
};

void quad(gfx::Scene& scene, const glm::mat4& m, glm::vec4 colour, bool unlit, bool blended = false) {
    gfx::drawQuad(scene, "", m, glm::vec2(1.0f), colour, unlit, blended);
}

glm::mat4 scaled(float s) { return glm::scale(glm::mat4(1.0f), glm::vec3(s)); }

// A pixel case: a setup, what to queue, where to look, and what each renderer must show there.
struct PixelCase {
    const char* name;
    std::function<gfx::SceneSetup()> setup;
    std::function<void(Harness&)> queue;
    int x, y;
    Rgb openGl;
    Rgb vulkan;
    int tolerance;
    float clear = 0.0f;
};

std::vector<PixelCase> pixelCases() {
    const auto flat = [] { return flatCamera(-2, 2, -2, 2); };
    const auto ambientPi = [] {
        gfx::SceneSetup s = flatCamera(-2, 2, -2, 2);
        s.ambient = glm::vec3(kPi);
        return s;
    };
    const auto exposure = [](bool aces) {
        return [aces] {
            gfx::SceneSetup s = flatCamera(-2, 2, -2, 2);
            s.exposure = 2.0f;
            s.aces = aces;
            return s;
        };
    };
    const int doubled = byte(0.4f), acesTwo = byte(acesGrey(0.2f, 2.0f));
    const int blobCentre = static_cast<int>(std::lround(255.0f * (1.0f - 0.5f)));
    const int blobEdge = static_cast<int>(std::lround(255.0f * (1.0f - 0.5f * std::exp(-2.6f))));
    // A point light 1 in front of the quad's centre: at range 1 it adds
    // nothing; at range 2 att = 0.25 and E = 4.363 * 0.25 * 0.72 gives 0.25 * pi.
    const auto pointLight = [](float range) {
        return [range] {
            gfx::SceneSetup s = flatCamera(-2, 2, -2, 2);
            s.pointLights = {{glm::vec3(0.0f, 0.0f, 1.0f), range, glm::vec3(0.25f * kPi / 0.18f)}};
            return s;
        };
    };
    const auto pointQueue = [](Harness& h) { quad(h.scene, scaled(2.0f), glm::vec4(1.0f), false); };
    // A white floor under a blob shadow of tint alpha 0.5, centred on the view.
    const auto blobOnWhite = [](Harness& h) {
        quad(h.scene, scaled(4.0f), glm::vec4(1.0f), true);
        gfx::QuadDraw blob;
        blob.transform = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 0.5f)) * scaled(2.0f);
        blob.colour = glm::vec4(0.0f, 0.0f, 0.0f, 0.5f);
        blob.unlit = blob.blended = blob.blob = true;
        h.scene.impl().quads.push_back(blob);
    };
    const Rgb black{0, 0, 0};
    return {
        {"ambient pi on a quarter grey gives 137", ambientPi,
         [](Harness& h) { quad(h.scene, scaled(2.0f), glm::vec4(0.25f, 0.25f, 0.25f, 1.0f), false); }, 128, 128,
         {137, 137, 137}, {137, 137, 137}, 2},
        {"one light at sixty degrees: the hand-worked 112",
         [] {
             gfx::SceneSetup s = flatCamera(-2, 2, -2, 2);
             s.lights = {{glm::vec3(std::sin(kPi / 3.0f), 0.0f, std::cos(kPi / 3.0f)) * 3.0f, glm::vec3(2.0f)}};
             return s;
         },
         [](Harness& h) { quad(h.scene, scaled(2.0f), glm::vec4(0.5f, 0.5f, 0.5f, 1.0f), false); }, 128, 128,
         {112, 112, 112}, {112, 112, 112}, 2},
        {"a back face is lit as the front face (112)",
         [] {
             gfx::SceneSetup s = flatCamera(-2, 2, -2, 2);
             s.lights = {{glm::vec3(std::sin(kPi / 3.0f), 0.0f, std::cos(kPi / 3.0f)), glm::vec3(2.0f)}};
             return s;
         },
         [](Harness& h) {
             // Seen from behind: the flipped normal faces the camera and the light as before.
             const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), kPi, glm::vec3(0.0f, 1.0f, 0.0f));
             quad(h.scene, turned * scaled(2.0f), glm::vec4(0.5f, 0.5f, 0.5f, 1.0f), false);
         },
         128, 128, {112, 112, 112}, {112, 112, 112}, 2},
        {"alpha at the cut-off survives", flat,
         [](Harness& h) { quad(h.scene, scaled(2.0f), glm::vec4(1.0f, 0.0f, 0.0f, 0.5f), true); }, 128, 128,
         {255, 0, 0}, {255, 0, 0}, 1},
        {"alpha just below the cut-off is discarded", flat,
         [](Harness& h) { quad(h.scene, scaled(2.0f), glm::vec4(1.0f, 0.0f, 0.0f, 0.49f), true); }, 128, 128, black,
         black, 0},
        {"ACES off: exposure 2 doubles", exposure(false),
         [](Harness& h) { quad(h.scene, scaled(2.0f), glm::vec4(0.2f, 0.2f, 0.2f, 1.0f), true); }, 128, 128,
         {doubled, doubled, doubled}, {doubled, doubled, doubled}, 2},
        {"ACES on: exposure 2 scales by 2 / 0.6 before the curve", exposure(true),
         [](Harness& h) { quad(h.scene, scaled(2.0f), glm::vec4(0.2f, 0.2f, 0.2f, 1.0f), true); }, 128, 128,
         {acesTwo, acesTwo, acesTwo}, {acesTwo, acesTwo, acesTwo}, 2},
        {"a point light at its range adds nothing", pointLight(1.0f), pointQueue, 128, 128, black, black, 0},
        {"a point light within its range: the hand-worked 137", pointLight(2.0f), pointQueue, 128, 128,
         {137, 137, 137}, {137, 137, 137}, 2},
        {"a point light of range 0 adds nothing and no fault", pointLight(0.0f), pointQueue, 128, 128, black, black,
         0},
        {"blob shadow centre: the tint alpha", flat,
         blobOnWhite,
         128, 128, {blobCentre, blobCentre, blobCentre}, {blobCentre, blobCentre, blobCentre}, 2},
        {"blob shadow edge: exp(-2.6) of the tint alpha", flat,
         blobOnWhite,
         191, 128, {blobEdge, blobEdge, blobEdge}, {blobEdge, blobEdge, blobEdge}, 3},
        {"invisible rain (tint alpha 0) leaves the clear colour", flat,
         [](Harness& h) {
             gfx::drawQuad(h.scene, ":rain", scaled(3.0f), glm::vec2(0.0f), glm::vec4(1.0f, 1.0f, 1.0f, 0.0f), false,
                           false);
         },
         128, 40, {51, 51, 51}, {51, 51, 51}, 1, 0.2f},
        {"a splash at life 1 leaves the clear colour", flat,
         [](Harness& h) {
             gfx::drawQuad(h.scene, ":splash", scaled(3.0f), glm::vec2(1.0f, 0.0f), glm::vec4(1.0f), false, false);
         },
         128, 128, {51, 51, 51}, {51, 51, 51}, 1, 0.2f},
        {"a viewport outside the clip draws nothing", ambientPi,
         [](Harness& h) {
             quad(h.scene, scaled(2.0f), glm::vec4(1.0f), false);
             // The latched rectangle lies wholly left of the window.
             h.scene.impl().viewportMin = ImVec2(-600.0f, 0.0f);
             h.scene.impl().viewportMax = ImVec2(-300.0f, 256.0f);
         },
         128, 128, black, black, 0},
    };
}

class SceneBothRenderers : public testing_support::ValidatedVulkanTest,
                           public ::testing::WithParamInterface<Api> {
protected:
    void SetUp() override {
        ValidatedVulkanTest::SetUp();
        gfx::setSceneClock(2.5);
    }
    void TearDown() override {
        gfx::setSceneClock(-1.0);
        ValidatedVulkanTest::TearDown();
    }
};

TEST_P(SceneBothRenderers, PixelTable) {
    Harness h(GetParam());
    ASSERT_TRUE(h.ok());
    for (const PixelCase& c : pixelCases()) {
        const Shot shot = h.draw(c.setup(), [&] { c.queue(h); }, c.clear);
        const Rgb want = GetParam() == Api::OpenGL ? c.openGl : c.vulkan;
        const Rgb p = shot.at(c.x, c.y);
        EXPECT_NEAR(p.r, want.r, c.tolerance) << c.name;
        EXPECT_NEAR(p.g, want.g, c.tolerance) << c.name;
        EXPECT_NEAR(p.b, want.b, c.tolerance) << c.name;
    }
}

TEST_P(SceneBothRenderers, SmokeNeverPassesFortyPercentAndShows) {
    Harness h(GetParam());
    ASSERT_TRUE(h.ok());
    const Shot shot = h.draw(flatCamera(-2, 2, -2, 2), [&] {
        const glm::mat4 puff = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.0f, 0.0f)), glm::vec3(2.0f));
        gfx::drawQuad(h.scene, ":click_smoke", puff, glm::vec2(0.3f, 0.0f), glm::vec4(1.0f), false, false);
    });
    int brightest = 0, drawn = 0;
    for (int y = 8; y < kSide; ++y)
        for (int x = 8; x < kSide; ++x) {
            const Rgb p = shot.at(x, y);
            brightest = std::max({brightest, p.r, p.g, p.b});
            drawn += p.r > 0;
        }
    EXPECT_GT(drawn, 100) << "the puff shows";
    EXPECT_LE(brightest, 103) << "0.40 of white over black";
}

// Models: the strip bending, zero weights, 150 joints, a skinned primitive
// without joints, the black tint.
TEST_P(SceneBothRenderers, ModelTable) {
    Harness h(GetParam());
    ASSERT_TRUE(h.ok());
    TempDir dir;
    const std::shared_ptr<gfx::Model> strip = h.readyModel(scene_test::fixture(testing_support::kStripModel));
    testing_support::GltfBuilder moved = testing_support::skinnedStrip();
    moved.doc["nodes"][3]["translation"] = {1.0, 0.0, 0.0};  // the mesh's node, which skinning ignores
    testing_support::writeBytes(dir.file("moved.glb"), moved.glb());
    const std::shared_ptr<gfx::Model> jointless = h.readyModel(dir.file("moved.glb"));
    jointless->impl().skinJoints.clear();
    testing_support::GltfBuilder glowing = testing_support::quadModel(0.8f, 0.8f, 0.8f);
    glowing.doc["materials"][0]["emissiveFactor"] = {0.0, 1.0, 0.0};
    testing_support::writeBytes(dir.file("glowing.glb"), glowing.glb());
    const std::shared_ptr<gfx::Model> glow = h.readyModel(dir.file("glowing.glb"));
    // Every WEIGHTS_0 value 0: the vertices ignore the bent bone and stay at rest.
    testing_support::GltfBuilder unweighted = testing_support::skinnedStrip();
    const int weights = unweighted.doc["meshes"][0]["primitives"][0]["attributes"]["WEIGHTS_0"];
    const int weightView = unweighted.doc["accessors"][weights]["bufferView"];
    const size_t weightsAt = unweighted.doc["bufferViews"][weightView]["byteOffset"];
    const size_t weightsLength = unweighted.doc["bufferViews"][weightView]["byteLength"];
    std::fill(unweighted.bin.begin() + static_cast<ptrdiff_t>(weightsAt),
              unweighted.bin.begin() + static_cast<ptrdiff_t>(weightsAt + weightsLength), 0);
    testing_support::writeBytes(dir.file("unweighted.glb"), unweighted.glb());
    const std::shared_ptr<gfx::Model> still = h.readyModel(dir.file("unweighted.glb"));
    // 150 rows, row r at y = r * 2 / 150, each bound to its own bone; at t = 1
    // bone 99 (y 1.32) stands 1 to the right. Only 100 joints reach a draw:
    // rows 99-149 were bound to bone 99 at load and go with it.
    testing_support::writeBytes(dir.file("joints150.glb"), testing_support::manyJointsStrip(150).glb());
    const std::shared_ptr<gfx::Model> many = h.readyModel(dir.file("joints150.glb"));
    ASSERT_TRUE(strip->ready() && jointless->ready() && glow->ready() && still->ready() && many->ready());
    ASSERT_EQ(many->impl().skinJoints.size(), 150u);

    gfx::SceneSetup stripView = flatCamera(-2, 2, -0.5f, 3.5f);
    stripView.ambient = glm::vec3(kPi);
    const auto stripPixel = [](float x, float y) {
        return std::pair<int, int>{static_cast<int>((x + 2.0f) / 4.0f * kSide), static_cast<int>((3.5f - y) / 4.0f * kSide)};
    };
    struct Case {
        const char* name;
        std::shared_ptr<gfx::Model> model;
        float time;
        glm::vec4 tint;
        glm::vec3 emissive;
        gfx::SceneSetup setup;
        std::pair<int, int> at;
        Rgb openGl, vulkan;
    };
    gfx::SceneSetup glowView = flatCamera(-2, 2, -1, 3);
    glowView.ambient = glm::vec3(1.0f);
    const Rgb white{255, 255, 255}, black{0, 0, 0};
    const Case cases[] = {
        {"the strip at t = 0 stands up", strip, 0.0f, glm::vec4(1.0f), glm::vec3(0.0f), stripView, stripPixel(0.0f, 1.9f),
         white, white},
        {"the strip at t = 1 left its upright place", strip, 1.0f, glm::vec4(1.0f), glm::vec3(0.0f), stripView,
         stripPixel(0.0f, 1.9f), black, black},
        {"the strip at t = 1 bends its tip to the left", strip, 1.0f, glm::vec4(1.0f), glm::vec3(0.0f), stripView,
         stripPixel(-0.68f, 1.68f), white, white},
        {"skinned without joints: not at the instance's place", jointless, 0.0f, glm::vec4(1.0f), glm::vec3(0.0f),
         stripView, stripPixel(0.0f, 0.5f), black, black},
        {"skinned without joints: placed by its node", jointless, 0.0f, glm::vec4(1.0f), glm::vec3(0.0f), stripView,
         stripPixel(1.0f, 0.5f), white, white},
        {"zero weights: the tip stays upright at t = 1", still, 1.0f, glm::vec4(1.0f), glm::vec3(0.0f), stripView,
         stripPixel(0.0f, 1.9f), white, white},
        {"zero weights: nothing where the bent tip would be", still, 1.0f, glm::vec4(1.0f), glm::vec3(0.0f), stripView,
         stripPixel(-0.68f, 1.68f), black, black},
        {"150 joints: row 22 stays", many, 1.0f, glm::vec4(1.0f), glm::vec3(0.0f), stripView, stripPixel(0.0f, 0.3f),
         white, white},
        {"150 joints: row 90 stays", many, 1.0f, glm::vec4(1.0f), glm::vec3(0.0f), stripView, stripPixel(0.0f, 1.2f),
         white, white},
        {"150 joints: row 75 did not move right", many, 1.0f, glm::vec4(1.0f), glm::vec3(0.0f), stripView,
         stripPixel(1.0f, 1.0f), black, black},
        {"150 joints: row 112 left its place", many, 1.0f, glm::vec4(1.0f), glm::vec3(0.0f), stripView,
         stripPixel(0.0f, 1.5f), black, black},
        {"150 joints: row 112 went with bone 99", many, 1.0f, glm::vec4(1.0f), glm::vec3(0.0f), stripView,
         stripPixel(1.0f, 1.5f), white, white},
        {"150 joints: row 142 went with bone 99", many, 1.0f, glm::vec4(1.0f), glm::vec3(0.0f), stripView,
         stripPixel(1.0f, 1.9f), white, white},
        // The one kept difference: OpenGL keeps the instance's emissive at tint 0, Vulkan drops it.
        {"tint 0 with an emissive instance", glow, 0.0f, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), glm::vec3(0.5f, 0.0f, 0.0f),
         glowView, {128, 128}, {188, 0, 0}, black},
    };
    for (const Case& c : cases) {
        const Shot shot = h.draw(c.setup, [&] {
            gfx::drawModel(h.scene, c.model, glm::mat4(1.0f), {gfx::AnimLayer{c.model.get(), c.time, 1.0f, false}}, c.tint,
                           c.emissive);
        });
        const Rgb want = GetParam() == Api::OpenGL ? c.openGl : c.vulkan;
        const Rgb p = shot.at(c.at.first, c.at.second);
        // Lit white is 255 under ambient pi; edges may soften a little.
        EXPECT_NEAR(p.r, want.r, want.r == 255 ? 56 : 2) << c.name;
        EXPECT_NEAR(p.g, want.g, want.g == 255 ? 56 : 2) << c.name;
        EXPECT_NEAR(p.b, want.b, want.b == 255 ? 56 : 2) << c.name;
    }
}

// `shadows` true: OpenGL renders the sun's map and leaves the blob out; Vulkan
// has no map and draws the blob. A white floor seen from straight above
// (camera at height 10), the sun (1, 1, 0) of 1, a unit cube at the origin and
// a blob of size 1, strength 1 under it.
//   Lit floor: n.L = 0.70711, diffuse 0.70711 / pi = 0.22508; at (x, z) the
//   view is normalise(-x, 10, -z) and specular 0.10 n.L (n.H)^26 adds 0.0051
//   at (-1, 0) (n.H = 0.90367), 0.0086 at (0, 1) (n.H = 0.92214) and 0.0027 at
//   (-2, 0): linear 0.23016, 0.23367 and 0.22776, sRGB 132, 133 and 131.
//   In the map's shadow the sun counts 0.2: linear 0.04603, sRGB 61.
//   The blob: alpha 0.72 (1.15 x strength, at most 0.72), centred 0.28 away
//   from the sun at (-0.28, 0), half sides 0.925 along x and 1.425 along z;
//   at (-1, 0) d^2 = (0.72 / 0.925)^2 = 0.6059, alpha 0.72 exp(-2.6 d^2) =
//   0.1490, 132 x (1 - 0.1490) = 112; at (0, 1) d^2 = 0.0916 + 0.4925, alpha
//   0.1577, 133 x 0.8423 = 112.
TEST_P(SceneBothRenderers, ShadowsOnOpenGLRendersTheMapVulkanTheBlob) {
    Harness h(GetParam());
    ASSERT_TRUE(h.ok());
    const std::shared_ptr<gfx::Model> cube = h.readyModel(scene_test::fixture(testing_support::kCubeModel));
    ASSERT_TRUE(cube->ready());
    gfx::SceneSetup setup;
    setup.view = glm::lookAt(glm::vec3(0.0f, 10.0f, 0.0f), glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
    setup.projection = glm::ortho(-4.0f, 4.0f, -4.0f, 4.0f, 1.0f, 20.0f);
    setup.lights = {{glm::vec3(1.0f, 1.0f, 0.0f), glm::vec3(1.0f)}};
    setup.shadows = true;
    setup.shadowExtent = 8.0f;
    setup.shadowMapSize = 2048;
    const Shot shot = h.draw(setup, [&] {
        const glm::mat4 flat = glm::rotate(glm::mat4(1.0f), -kPi / 2.0f, glm::vec3(1.0f, 0.0f, 0.0f));
        gfx::drawQuad(h.scene, "", glm::scale(flat, glm::vec3(8.0f)), glm::vec2(1.0f), glm::vec4(1.0f), false, false);
        gfx::drawModel(h.scene, cube, glm::mat4(1.0f), {}, glm::vec4(1.0f), glm::vec3(0.0f));
        gfx::drawBlobShadow(h.scene, glm::vec3(0.0f), 1.0f, 1.0f);
    });
    // World (x, z) on the floor to a window pixel: x to the right, +z down.
    const auto at = [&](float x, float z) {
        return shot.at(static_cast<int>((x + 4.0f) / 8.0f * kSide), static_cast<int>((z + 4.0f) / 8.0f * kSide));
    };
    struct Case {
        const char* name;
        float x, z;
        int openGl, vulkan;
    };
    const Case cases[] = {
        {"in the cube's cast shadow, inside the blob's fringe", -1.0f, 0.0f, 61, 112},
        {"beside the cube, out of the cast shadow, inside the blob", 0.0f, 1.0f, 133, 112},
        {"past both", -2.0f, 0.0f, 131, 131},
    };
    for (const Case& c : cases) {
        const Rgb p = at(c.x, c.z);
        const int want = GetParam() == Api::OpenGL ? c.openGl : c.vulkan;
        EXPECT_NEAR(p.r, want, 2) << c.name;
        EXPECT_NEAR(p.g, want, 2) << c.name;
        EXPECT_NEAR(p.b, want, 2) << c.name;
    }
}

// A material with a masked base texture and an emissive texture, and the same
// model whose textures the renderer refused: drawn untextured, by its factors.
TEST_P(SceneBothRenderers, MaterialTable) {
    Harness h(GetParam());
    ASSERT_TRUE(h.ok());
    gfx::SceneSetup setup = flatCamera(-2, 2, -2, 2);
    setup.ambient = glm::vec3(kPi);  // the base colour as it is
    // Base 0.5 red lit as it is, plus 0.25 of the emissive texture's colour.
    const int half = byte(0.5f), quarter = byte(0.25f), three = byte(0.75f);
    const Rgb clear{51, 51, 51};
    struct Case {
        const char* name;
        int x, y;
        Rgb want;
    };
    const auto check = [&](const std::shared_ptr<gfx::Model>& model, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            const Shot shot = h.draw(setup, [&] {
                gfx::drawModel(h.scene, model, glm::mat4(1.0f), {gfx::AnimLayer{model.get(), 0.0f, 1.0f, false}},
                               glm::vec4(1.0f), glm::vec3(0.0f));
            }, 0.2f);
            const Rgb p = shot.at(c.x, c.y);
            EXPECT_NEAR(p.r, c.want.r, 3) << c.name;
            EXPECT_NEAR(p.g, c.want.g, 3) << c.name;
            EXPECT_NEAR(p.b, c.want.b, 3) << c.name;
        }
    };

    const std::shared_ptr<gfx::Model> textured = h.readyModel(scene_test::fixture(testing_support::kGlowMaskModel));
    ASSERT_TRUE(textured->ready());
    check(textured, {{"opaque half, emissive green above", 64, 64, {half, quarter, 0}},
                     {"opaque half, emissive blue below", 64, 192, {half, 0, quarter}},
                     {"the half under the cut-off is discarded", 192, 64, clear}});

    // The scene's own objects exist by now: only the model's images are refused.
    TempDir dir;
    testing_support::writeBytes(dir.file("refused.glb"), testing_support::glowMaskModel().glb());
    if (GetParam() == Api::Vulkan) gfx::vks::testing::setTextureRefusal(true);
    const std::shared_ptr<gfx::Model> refused = h.readyModel(dir.file("refused.glb"));
    gfx::vks::testing::setTextureRefusal(false);
    ASSERT_TRUE(refused->ready());
    if (GetParam() == Api::Vulkan) {
        ASSERT_EQ(refused->impl().vkTextures.size(), 2u);
        EXPECT_EQ(refused->impl().vkTextures[0], nullptr);
        EXPECT_EQ(refused->impl().vkTextures[1], nullptr);
    } else {
        // What a refused upload leaves under OpenGL: no texture names.
        for (unsigned int& name : refused->impl().glTextures) name = 0;
    }
    check(refused, {{"refused textures: untextured above, the emissive factor alone", 64, 64, {three, quarter, quarter}},
                    {"refused textures: untextured below", 64, 192, {three, quarter, quarter}},
                    {"refused textures: nothing masked", 192, 64, {three, quarter, quarter}}});
}

// Latching for the upscaler and undoing it leaves the frame as a plain end draws it.
TEST_P(SceneBothRenderers, CommitThenUncommitThenEndDrawsAsEnd) {
    Harness h(GetParam());
    ASSERT_TRUE(h.ok());
    gfx::SceneSetup setup = flatCamera(-2, 2, -2, 2);
    setup.ambient = glm::vec3(2.0f);
    const auto queue = [&] {
        gfx::drawQuad(h.scene, "", glm::mat4(1.0f), glm::vec2(1.0f), glm::vec4(0.9f, 0.3f, 0.1f, 1.0f), false, false);
        gfx::drawQuad(h.scene, ":net_mesh", glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, 0.5f)),
                      glm::vec2(1.0f), glm::vec4(1.0f), true, true);
    };
    const Shot plain = h.draw(setup, queue);
    const Shot undone = h.draw(setup, [&] {
        queue();
        gfx::commitScene(h.scene);
        gfx::uncommitScene(h.scene);
    });
    EXPECT_EQ(h.scene.impl().renderQuads.size(), 2u);
    // The orange quad is there (not an empty frame twice).
    EXPECT_GT(plain.at(128, 128).r, 150);
    size_t differing = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            if (x < 4 && y < 4) continue;  // the frame's own marker
            const Rgb a = plain.at(x, y), b = undone.at(x, y);
            differing += a.r != b.r || a.g != b.g || a.b != b.b;
        }
    EXPECT_EQ(differing, 0u);
}

// The camp's viewer under Vulkan shades with the scene's own shader: the quad
// fixture's centre, worked by hand. Base (0.8, 0.2, 0.2), normal turned 0.2
// rad about y; light normalise(2, 3, 4) of 2, ambient 1.2, camera (0, 0.9, 3.2)
// looking at the quad's centre (0, 0.8, 0):
//   n.L = 0.80179, diffuse factor (1.2 + 2 n.L) / pi = 0.89241;
//   H = normalise(L + V) with V = normalise(0, 0.1, 3.2): n.H = 0.94955,
//   specular 2 * 0.94955^26 * 0.10 * n.L = 0.041738;
//   linear (0.75567, 0.22022, 0.22022), sRGB (225, 129, 129).
TEST(SceneViewerVulkan, TheQuadFixtureCentreIsTheHandWorkedValue) {
    ASSERT_TRUE(testing_support::enableVulkanValidation());
    testing_support::takeValidationMessages();
    {
        Harness h(Api::Vulkan);
        ASSERT_TRUE(h.ok());
        charmodel::Viewer viewer;
        viewer.setModel(scene_test::fixture(testing_support::kQuadModel), 1.0f, 1.0f, 1.0f);
        ASSERT_TRUE(scene_test::waitFor([&] { return viewer.ready(); }));
        const ImVec2 min(28.0f, 28.0f), max(228.0f, 228.0f);
        const Shot shot = h.frame([&](ImDrawList* dl) { viewer.draw(dl, min, max); });
        const float nl = 0.80179f, nh = 0.94955f;
        const float r = 0.8f * (1.2f + 2.0f * nl) / kPi + 2.0f * std::pow(nh, 26.0f) * 0.10f * nl;
        const float g = 0.2f * (1.2f + 2.0f * nl) / kPi + 2.0f * std::pow(nh, 26.0f) * 0.10f * nl;
        const Rgb centre = shot.at(128, 128);
        EXPECT_NEAR(centre.r, byte(r), 3);
        EXPECT_NEAR(centre.g, byte(g), 3);
        EXPECT_NEAR(centre.b, byte(g), 3);
        EXPECT_EQ(shot.at(10, 128).r, 0) << "nothing outside the rectangle";
    }
    const std::string messages = testing_support::takeValidationMessages();
    EXPECT_TRUE(messages.empty()) << messages;
}

INSTANTIATE_TEST_SUITE_P(Renderers, SceneBothRenderers, ::testing::Values(Api::OpenGL, Api::Vulkan),
                         [](const ::testing::TestParamInfo<Api>& param) {
                             return param.param == Api::OpenGL ? "OpenGL" : "Vulkan";
                         });

}  // namespace
