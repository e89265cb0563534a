// The Vulkan scene path on its own: the frame block and the pixel placement
// on tables; on lavapipe with validation, a broken shader source, a full
// uniform ring, the texture-set cache and its failures, joints and a texture
// without an image.
#include "gfx/Scene.h"
#include "gfx/SceneImpl.h"
#include "tests/support/LogCapture.h"
#include "tests/support/VkWindow.h"
#include "tests/support/VulkanValidation.h"
#include "vulkan/Vkr.h"
#include "vulkan/VksInternal.h"
#include "vulkan/VksTesting.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace vks = gfx::vks;
using testing_support::Capture;
using testing_support::LogCapture;
using testing_support::VkWindow;

size_t linesWith(const LogCapture& log, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : log.lines()) n += line.find(text) != std::string::npos;
    return n;
}

TEST(VksFrameBlock, FillFollowsTheTable) {
    struct Case {
        const char* name;
        int lights, points;
        int wantLights, wantPoints;
    };
    const Case cases[] = {
        {"five lights give four", 5, 2, 4, 2},
        {"a negative point count gives none", 1, -1, 1, 0},
        {"nine points give eight", 0, 9, 0, 8},
        {"negative lights give none", -3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        vks::FrameInput in;
        for (int i = 0; i < 4; ++i) {
            in.lightDir[i] = glm::vec3(1.0f + static_cast<float>(i), 0.0f, 0.0f);
            in.lightColor[i] = glm::vec3(0.0f, 1.0f + static_cast<float>(i), 0.0f);
        }
        for (int i = 0; i < 8; ++i) {
            in.pointPos[i] = glm::vec4(static_cast<float>(i) + 1.0f, 0.0f, 0.0f, 2.0f);
            in.pointColor[i] = glm::vec4(0.0f, 0.0f, static_cast<float>(i) + 1.0f, 0.0f);
        }
        in.lightCount = c.lights;
        in.pointCount = c.points;
        in.acesToneMapping = true;
        in.exposure = 1.5f;
        in.cameraPos = glm::vec3(1.0f, 2.0f, 3.0f);
        vks::FrameU out;
        std::memset(&out, 0x7F, sizeof out);  // every byte must be written
        vks::fillFrameUniforms(out, in, glm::mat4(1.0f));
        EXPECT_EQ(out.misc, glm::ivec4(c.wantLights, 1, c.wantPoints, 0)) << c.name;
        for (int i = 0; i < 4; ++i) {
            const glm::vec4 want = i < c.wantLights ? glm::vec4(1.0f + static_cast<float>(i), 0.0f, 0.0f, 0.0f) : glm::vec4(0.0f);
            EXPECT_EQ(out.lightDir[i], want) << c.name << " light " << i;
        }
        for (int i = 0; i < 8; ++i) {
            const glm::vec4 want = i < c.wantPoints ? in.pointPos[i] : glm::vec4(0.0f);
            EXPECT_EQ(out.pointPos[i], want) << c.name << " point " << i;
            EXPECT_EQ(out.pointCol[i], i < c.wantPoints ? in.pointColor[i] : glm::vec4(0.0f)) << c.name;
        }
        EXPECT_EQ(out.params, glm::vec4(1.5f, 0.0f, 0.0f, 0.0f));
        EXPECT_EQ(out.camPos, glm::vec4(1.0f, 2.0f, 3.0f, 1.0f));
    }
    // The clip correction: y negated, depth from -1..1 to 0..1.
    const struct {
        glm::vec4 in, out;
    } corners[] = {{{0.5f, 0.5f, -1.0f, 1.0f}, {0.5f, -0.5f, 0.0f, 1.0f}},
                   {{-1.0f, -1.0f, 1.0f, 1.0f}, {-1.0f, 1.0f, 1.0f, 1.0f}},
                   {{0.0f, 0.25f, 0.0f, 2.0f}, {0.0f, -0.25f, 1.0f, 2.0f}}};
    vks::FrameInput in;
    const glm::mat4 vp = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f));
    vks::FrameU out;
    vks::fillFrameUniforms(out, in, vp);
    for (const auto& c : corners) EXPECT_EQ(out.vp * c.in, c.out);
}

TEST(VksPlacement, ScissorAndViewportInFramebufferPixels) {
    struct Case {
        const char* name;
        ImVec4 clip;
        ImVec2 min, max, displayPos, scale;
        bool drawn;
        VkRect2D scissor;
        VkViewport viewport;
    };
    const ImVec2 origin(0, 0), one(1, 1);
    const Case cases[] = {
        {"partly outside the clip: cut to the intersection, projected over the whole", {0, 0, 100, 100}, {50, 20},
         {150, 80}, origin, one, true, {{50, 20}, {50, 60}}, {50, 20, 100, 60, 0, 1}},
        {"display position and scale 2 give physical pixels", {100, 50, 300, 250}, {110, 60}, {210, 160}, {100, 50},
         {2, 2}, true, {{20, 20}, {200, 200}}, {20, 20, 200, 200, 0, 1}},
        {"left and top off the framebuffer start at 0", {-50, -30, 400, 400}, {-50, -30}, {50, 70}, origin, one, true,
         {{0, 0}, {50, 70}}, {-50, -30, 100, 100, 0, 1}},
        {"right and bottom off the framebuffer end at its edge", {0, 0, 1000, 1000}, {200, 200}, {400, 300}, origin,
         one, true, {{200, 200}, {56, 56}}, {200, 200, 200, 100, 0, 1}},
        {"wholly outside the clip draws nothing", {0, 0, 100, 100}, {120, 0}, {200, 50}, origin, one, false, {}, {}},
        {"wholly off the framebuffer draws nothing", {0, 0, 1000, 1000}, {300, 300}, {400, 400}, origin, one, false,
         {}, {}},
    };
    for (const Case& c : cases) {
        vks::PixelPlacement p;
        ASSERT_EQ(vks::placeScene(c.clip, c.min, c.max, c.displayPos, c.scale, 256, 256, &p), c.drawn) << c.name;
        if (!c.drawn) continue;
        EXPECT_EQ(p.scissor.offset.x, c.scissor.offset.x) << c.name;
        EXPECT_EQ(p.scissor.offset.y, c.scissor.offset.y) << c.name;
        EXPECT_EQ(p.scissor.extent.width, c.scissor.extent.width) << c.name;
        EXPECT_EQ(p.scissor.extent.height, c.scissor.extent.height) << c.name;
        EXPECT_FLOAT_EQ(p.viewport.x, c.viewport.x) << c.name;
        EXPECT_FLOAT_EQ(p.viewport.y, c.viewport.y) << c.name;
        EXPECT_FLOAT_EQ(p.viewport.width, c.viewport.width) << c.name;
        EXPECT_FLOAT_EQ(p.viewport.height, c.viewport.height) << c.name;
    }
}

// A window with the scene path, released before the renderer.
class VksScene : public testing_support::ValidatedVulkanTest {
protected:
    void SetUp() override {
        ValidatedVulkanTest::SetUp();
        VkWindow::Options options;
        options.width = options.height = 256;
        window = std::make_unique<VkWindow>(options);
        ASSERT_TRUE(window->ok()) << window->error();
    }
    void TearDown() override {
        gfx::shutdown();
        vks::testing::setFragmentSource(nullptr);
        vks::testing::setRingBytes(0);
        vks::testing::setTextureSetLimit(0);
        window.reset();
        ValidatedVulkanTest::TearDown();
    }

    gfx::SceneSetup flat() const {
        gfx::SceneSetup setup;
        setup.view = glm::lookAt(glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        setup.projection = glm::ortho(-2.0f, 2.0f, -2.0f, 2.0f, 0.1f, 20.0f);
        return setup;
    }

    // Queues one scene and draws frames until the capture satisfies done.
    Capture drawScene(const std::function<void()>& queue, const std::function<bool(const Capture&)>& done) {
        return window->drawUntil(
            [&] {
                gfx::beginScene(scene, flat(), ImVec2(0, 0), ImVec2(256, 256));
                queue();
                gfx::endScene(scene, ImGui::GetBackgroundDrawList());
            },
            done);
    }

    void unlitQuad(uint64_t texture, glm::vec4 colour, float size = 2.0f) {
        gfx::drawQuad(scene, "", glm::scale(glm::mat4(1.0f), glm::vec3(size)), glm::vec2(1.0f), colour, true, false);
        if (texture) scene.impl().quads.back().texture = texture;
    }

    std::unique_ptr<VkWindow> window;
    gfx::Scene scene;
};

TEST_F(VksScene, ABrokenSourceFailsOnceWithoutRetryAndTheUiStillDraws) {
    LogCapture log;
    vks::testing::setFragmentSource("#version 450\nvoid main() { broken }\n");
    EXPECT_FALSE(vks::init());
    EXPECT_FALSE(vks::init());
    const Capture c = window->drawUntil(
        [&] {
            gfx::beginScene(scene, flat(), ImVec2(0, 0), ImVec2(256, 256));
            unlitQuad(0, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
            gfx::endScene(scene, ImGui::GetBackgroundDrawList());
            ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(10, 10), ImVec2(40, 40), IM_COL32(0, 0, 255, 255));
        },
        [](const Capture& shot) { return !shot.empty() && shot.rgb(20, 20) == 0x0000FF; });
    EXPECT_EQ(c.rgb(20, 20), 0x0000FFu) << "the UI is drawn";
    EXPECT_EQ(c.rgb(128, 128), 0x000000u) << "the scene is not";
    EXPECT_EQ(linesWith(log, "Vulkan-Szene konnte nicht erstellt werden"), 1u);
    EXPECT_EQ(linesWith(log, "Szene-FS"), 1u) << "compiled once, never again";
}

TEST_F(VksScene, AFullRingWarnsOnceAndTheNextFrameDraws) {
    LogCapture log;
    // Room for the frame block and a few draw blocks; the joint binding needs 6400.
    vks::testing::setRingBytes(8192);
    ASSERT_TRUE(vks::init());
    const uint64_t before = vks::testing::counters().draws;
    for (int frame = 0; frame < 3; ++frame)
        drawScene(
            [&] {
                for (int i = 0; i < 60; ++i) unlitQuad(0, glm::vec4(0.0f, 1.0f, 0.0f, 1.0f), 0.05f);
            },
            [&](const Capture&) { return vks::testing::counters().draws > before + static_cast<uint64_t>(frame); });
    const uint64_t drawn = vks::testing::counters().draws - before;
    EXPECT_GT(drawn, 0u);
    EXPECT_LT(drawn, 60u * 3) << "draws beyond the ring are skipped";
    // A frame that fits draws again.
    const Capture c = drawScene([&] { unlitQuad(0, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f)); },
                                [](const Capture& shot) { return !shot.empty() && shot.rgb(128, 128) == 0xFF0000; });
    EXPECT_EQ(c.rgb(128, 128), 0xFF0000u);
    EXPECT_EQ(linesWith(log, "Uniform-Puffer voll"), 1u);
}

TEST_F(VksScene, OneTexturePairOneSetFreedTwoFramesAfterItsTextureGoes) {
    ASSERT_TRUE(vks::init());
    const uint8_t green[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    vks::Tex* a = vks::createTexture(green, 2, 2);
    ASSERT_NE(a, nullptr);
    const auto handle = [](vks::Tex* t) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(t)); };
    const vks::testing::Counters start = vks::testing::counters();
    const Capture c = drawScene(
        [&] {
            unlitQuad(handle(a), glm::vec4(1.0f));
            unlitQuad(handle(a), glm::vec4(1.0f), 1.0f);
        },
        [](const Capture& shot) { return !shot.empty() && shot.rgb(128, 128) == 0x00FF00; });
    EXPECT_EQ(c.rgb(128, 128), 0x00FF00u);
    EXPECT_EQ(vks::testing::counters().setsAllocated - start.setsAllocated, 1u) << "both draws share one set";
    EXPECT_EQ(vks::testing::cachedTextureSets(), 1u);

    const uint64_t destroyedAt = vkr::frameNumber();
    vks::destroyTexture(a);
    EXPECT_EQ(vks::testing::cachedTextureSets(), 0u);
    EXPECT_EQ(vks::testing::counters().setsFreed, start.setsFreed) << "a frame in flight may still use it";
    drawScene([] {}, [&](const Capture&) { return vks::testing::counters().setsFreed > start.setsFreed; });
    EXPECT_EQ(vks::testing::counters().setsFreed - start.setsFreed, 1u);
    EXPECT_GE(vkr::frameNumber(), destroyedAt + 2);

    vks::Tex* b = vks::createTexture(green, 2, 2);
    drawScene([&] { unlitQuad(handle(b), glm::vec4(1.0f)); },
              [&](const Capture&) { return vks::testing::counters().setsAllocated > start.setsAllocated + 1; });
    EXPECT_EQ(vks::testing::counters().setsAllocated - start.setsAllocated, 2u) << "a fresh set for the new texture";
    vks::destroyTexture(b);
}

TEST_F(VksScene, ARefusedTextureSetIsLoggedOnceAndItsDrawSkipped) {
    LogCapture log;
    vks::testing::setTextureSetLimit(1);
    ASSERT_TRUE(vks::init());
    const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    vks::Tex* a = vks::createTexture(red, 1, 1);
    vks::Tex* b = vks::createTexture(blue, 1, 1);
    const auto handle = [](vks::Tex* t) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(t)); };
    // The one set goes to a (left), b's draw (right) is refused, frame after frame.
    for (int frame = 0; frame < 3; ++frame) {
        const Capture c = drawScene(
            [&] {
                gfx::drawQuad(scene, "", glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, 0.0f, 0.0f)), glm::vec2(1.0f),
                              glm::vec4(1.0f), true, false);
                scene.impl().quads.back().texture = handle(a);
                gfx::drawQuad(scene, "", glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 0.0f, 0.0f)), glm::vec2(1.0f),
                              glm::vec4(1.0f), true, false);
                scene.impl().quads.back().texture = handle(b);
            },
            [](const Capture& shot) { return !shot.empty() && shot.rgb(64, 128) == 0xFF0000; });
        EXPECT_EQ(c.rgb(64, 128), 0xFF0000u);
        EXPECT_EQ(c.rgb(192, 128), 0x000000u) << "the refused draw is skipped";
    }
    EXPECT_EQ(linesWith(log, "Vulkan-Szene: Textur-Set fehlgeschlagen"), 1u);
    vks::destroyTexture(a);
    vks::destroyTexture(b);
}

TEST_F(VksScene, ATextureWithoutImageDrawsWhite) {
    ASSERT_TRUE(vks::init());
    vks::Tex empty;  // no image
    const Capture c = drawScene(
        [&] { unlitQuad(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&empty)), glm::vec4(0.0f, 1.0f, 1.0f, 1.0f)); },
        [](const Capture& shot) { return !shot.empty() && shot.rgb(128, 128) == 0x00FFFF; });
    EXPECT_EQ(c.rgb(128, 128), 0x00FFFFu);
    EXPECT_EQ(vks::testing::lastDrawBlock().flags.y, 0) << "no texture present";
}

struct JointProbe {
    std::vector<glm::mat4> given;
    int count = 0;
    bool begun = false;
    std::vector<glm::mat4> seen;
};

void setJointsInScene(const ImDrawList*, const ImDrawCmd* cmd) {
    auto* probe = static_cast<JointProbe*>(cmd->UserCallbackData);
    probe->begun = vks::beginDraw(cmd, ImVec2(0, 0), ImVec2(256, 256), vks::FrameInput{});
    vks::setJoints(probe->given.data(), probe->count);
    probe->seen.assign(vks::testing::lastJoints(), vks::testing::lastJoints() + vks::kMaxJoints);
}

TEST_F(VksScene, SetJointsTakesAtMostAHundredAndFillsWithIdentity) {
    ASSERT_TRUE(vks::init());
    struct Case {
        int given;
        int used;
    };
    for (const Case c : {Case{120, 100}, Case{3, 3}}) {
        JointProbe probe;
        for (int i = 0; i < c.given; ++i)
            probe.given.push_back(glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(i + 1), 0.0f, 0.0f)));
        probe.count = c.given;
        window->drawUntil([&] { ImGui::GetBackgroundDrawList()->AddCallback(setJointsInScene, &probe); },
                          [&](const Capture&) { return !probe.seen.empty(); });
        ImGui::GetBackgroundDrawList();
        ASSERT_TRUE(probe.begun);
        ASSERT_EQ(probe.seen.size(), 100u);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(probe.seen[static_cast<size_t>(i)], i < c.used ? probe.given[static_cast<size_t>(i)] : glm::mat4(1.0f))
                << c.given << " given, slot " << i;
    }
}

struct RefusedJoints {
    bool begun = false;
    uint64_t skinnedDrawn = 0, plainDrawn = 0, afterGoodJoints = 0;
};

// The ring holds the frame block and one joint block: the second is refused.
void drawAfterRefusedJoints(const ImDrawList*, const ImDrawCmd* cmd) {
    auto* probe = static_cast<RefusedJoints*>(cmd->UserCallbackData);
    probe->begun = vks::beginDraw(cmd, ImVec2(0, 0), ImVec2(256, 256), vks::FrameInput{});
    const glm::mat4 joints[2] = {glm::mat4(1.0f), glm::mat4(1.0f)};
    vks::setJoints(joints, 2);
    vks::setJoints(joints, 2);
    vks::DrawParams skinned;
    skinned.skinned = true;
    skinned.unlit = true;
    const uint64_t start = vks::testing::counters().draws;
    vks::drawQuad(nullptr, skinned);
    probe->skinnedDrawn = vks::testing::counters().draws - start;
    vks::DrawParams plain;
    plain.unlit = true;
    vks::drawQuad(nullptr, plain);
    probe->plainDrawn = vks::testing::counters().draws - start - probe->skinnedDrawn;
}

TEST_F(VksScene, ARefusedJointBlockSkipsTheSkinnedDrawsNotTheOthers) {
    vks::testing::setRingBytes(608 + 6400 + 1024);
    ASSERT_TRUE(vks::init());
    RefusedJoints probe;
    window->drawUntil([&] { ImGui::GetBackgroundDrawList()->AddCallback(drawAfterRefusedJoints, &probe); },
                      [&](const Capture&) { return probe.begun; });
    ASSERT_TRUE(probe.begun);
    EXPECT_EQ(probe.skinnedDrawn, 0u) << "no joints of an earlier instance pose it";
    EXPECT_EQ(probe.plainDrawn, 1u);
}


struct MixedDraws {
    vks::Tex* red = nullptr;
    vks::Tex* green = nullptr;
    vks::Mesh* upper = nullptr;
    bool begun = false;
};

// Textures and meshes change from draw to draw and come back: each draw must
// show its own, whatever the draw before it bound.
void drawMixed(const ImDrawList*, const ImDrawCmd* cmd) {
    auto* m = static_cast<MixedDraws*>(cmd->UserCallbackData);
    m->begun = vks::beginDraw(cmd, ImVec2(0, 0), ImVec2(256, 256), vks::FrameInput{});
    const auto at = [](float x, float y) {
        vks::DrawParams d;
        d.model = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(x, y, 0.0f)), glm::vec3(0.5f));
        d.unlit = true;
        return d;
    };
    vks::drawQuad(m->red, at(-0.6f, 0.0f));
    vks::drawMesh(m->upper, 0, 6, m->green, nullptr, at(0.0f, 0.0f));
    vks::drawQuad(m->red, at(0.6f, 0.0f));
    vks::drawQuad(m->green, at(0.0f, -0.6f));
}

TEST_F(VksScene, EachDrawShowsItsOwnTextureAndMeshAsTheyChangeAndReturn) {
    ASSERT_TRUE(vks::init());
    const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
    MixedDraws m;
    m.red = vks::createTexture(red, 1, 1);
    m.green = vks::createTexture(green, 1, 1);
    // The unit quad's corners raised by 1.2 (0.6 once scaled): a mesh of its own above the centre.
    float vertices[4][16] = {};
    const float corners[4][2] = {{-0.5f, 0.7f}, {0.5f, 0.7f}, {0.5f, 1.7f}, {-0.5f, 1.7f}};
    for (int i = 0; i < 4; ++i) {
        vertices[i][0] = corners[i][0];
        vertices[i][1] = corners[i][1];
        vertices[i][5] = 1.0f;
    }
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    m.upper = vks::createMesh(&vertices[0][0], 64, indices, 6);
    ASSERT_TRUE(m.red && m.green && m.upper);
    const Capture c = window->drawUntil([&] { ImGui::GetBackgroundDrawList()->AddCallback(drawMixed, &m); },
                                        [](const Capture& shot) { return !shot.empty() && shot.rgb(51, 128) == 0xFF0000; });
    ASSERT_TRUE(m.begun);
    const struct {
        const char* what;
        int x, y;
        uint32_t rgb;
    } pixels[] = {{"first red quad", 51, 128, 0xFF0000},     {"green mesh above", 128, 51, 0x00FF00},
                  {"red quad after the mesh", 205, 128, 0xFF0000}, {"green quad below", 128, 205, 0x00FF00},
                  {"nothing at the centre", 128, 128, 0x000000}};
    for (const auto& p : pixels) EXPECT_EQ(c.rgb(p.x, p.y), p.rgb) << p.what;
    vkr::waitIdle();
    vks::destroyMesh(m.upper);
    vks::destroyTexture(m.red);
    vks::destroyTexture(m.green);
}

}  // namespace
