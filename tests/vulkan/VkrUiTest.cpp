// The user interface drawn by the Vulkan renderer, read back from the screen:
// one texture per command, fonts, scissors, draw-list callbacks, texture
// updates and releases, a rebuilt font atlas, and a playing video.
#include "vulkan/Vkr.h"
#include "vulkan/VkrTesting.h"

#include "platform/Fonts.h"
#include "services/VideoPlayer.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"
#include "tests/support/VkWindow.h"
#include "tests/support/VulkanValidation.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::Capture;
using testing_support::near;
using testing_support::VkWindow;

class VkrUi : public testing_support::ValidatedVulkanTest {};

std::vector<uint8_t> solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = 255;
    }
    return px;
}

size_t countNear(const Capture& c, int x0, int y0, int x1, int y1, uint32_t rgb, int tolerance) {
    size_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += near(c.rgb(x, y), rgb, tolerance);
    return n;
}

struct CallbackLog {
    int calls = 0;
    bool sawRenderState = false;
    bool sameCommandBuffer = false;
};

// Records what it sees and then spoils the placement: only the reset that
// follows it puts the next image where it belongs.
void spoilingCallback(const ImDrawList*, const ImDrawCmd* cmd) {
    auto* log = static_cast<CallbackLog*>(cmd->UserCallbackData);
    ++log->calls;
    const vkr::UiRenderState* state = vkr::uiRenderState();
    log->sawRenderState = state != nullptr;
    if (!state) return;
    log->sameCommandBuffer = state->commandBuffer == vkr::currentCommandBuffer();
    const float nowhere[4] = {0.0f, 0.0f, 5.0f, 5.0f};
    vkCmdPushConstants(state->commandBuffer, state->pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(nowhere), nowhere);
}

}  // namespace

TEST_F(VkrUi, EachCommandDrawsWithItsOwnTextureAndClip) {
    VkWindow w;
    ASSERT_TRUE(w.ok()) << w.error();
    const auto redPx = solid(8, 8, 255, 0, 0), bluePx = solid(8, 8, 0, 0, 255);
    vkr::UiTex* red = vkr::createUiTexture(redPx.data(), 8, 8);
    vkr::UiTex* blue = vkr::createUiTexture(bluePx.data(), 8, 8);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    ASSERT_NE(vkr::uiTextureId(red), vkr::uiTextureId(blue));
    EXPECT_EQ(vkr::uiTextureId(nullptr), nullptr);

    const auto draw = [&] {
        ImDrawList* dl = ImGui::GetForegroundDrawList();
        dl->AddImage(vkr::uiTextureId(red), ImVec2(20, 20), ImVec2(220, 220));
        dl->AddImage(vkr::uiTextureId(blue), ImVec2(240, 20), ImVec2(440, 220));
        // Clipped to its left half.
        dl->PushClipRect(ImVec2(20, 240), ImVec2(120, 440));
        dl->AddImage(vkr::uiTextureId(blue), ImVec2(20, 240), ImVec2(220, 440));
        dl->PopClipRect();
        // White text from the font atlas.
        dl->AddText(ImGui::GetFont(), 40.0f, ImVec2(460, 20), IM_COL32(255, 255, 255, 255), "Velmora");
    };
    const Capture shot = w.drawUntil(draw, [](const Capture& c) { return near(c.rgb(120, 120), 0xFF0000); });
    testing_support::saveScreenshot("vulkan_ui_textures", shot.rgba, shot.width, shot.height);
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(countNear(shot, 22, 22, 218, 218, 0xFF0000, 0), 196u * 196u);
    EXPECT_EQ(countNear(shot, 242, 22, 438, 218, 0x0000FF, 0), 196u * 196u);
    EXPECT_EQ(countNear(shot, 22, 242, 118, 438, 0x0000FF, 0), 96u * 196u);
    EXPECT_EQ(countNear(shot, 122, 242, 218, 438, 0x000000, 0), 96u * 196u) << "outside the clip";
    // The default font scaled up is soft: anything light grey or brighter is ink.
    const size_t ink = countNear(shot, 460, 20, 640, 70, 0xFFFFFF, 160);
    EXPECT_GT(ink, 300u) << "the text's glyphs";
    EXPECT_LT(ink, 180u * 50u / 2) << "glyphs, not a filled box";

    vkr::destroyUiTexture(red);
    vkr::destroyUiTexture(blue);
}

TEST_F(VkrUi, CallbacksRecordInsideTheUiPassAndTheResetRestoresTheState) {
    VkWindow w;
    ASSERT_TRUE(w.ok()) << w.error();
    const auto greenPx = solid(4, 4, 0, 255, 0);
    vkr::UiTex* green = vkr::createUiTexture(greenPx.data(), 4, 4);
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(vkr::uiRenderState(), nullptr) << "no UI pass is being recorded";

    CallbackLog log;
    const auto draw = [&] {
        ImDrawList* dl = ImGui::GetForegroundDrawList();
        dl->AddCallback(spoilingCallback, &log);
        dl->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        dl->AddImage(vkr::uiTextureId(green), ImVec2(100, 100), ImVec2(300, 300));
    };
    const Capture shot = w.drawUntil(draw, [](const Capture& c) { return near(c.rgb(200, 200), 0x00FF00); });
    EXPECT_GT(log.calls, 0);
    EXPECT_TRUE(log.sawRenderState);
    EXPECT_TRUE(log.sameCommandBuffer);
    EXPECT_EQ(vkr::uiRenderState(), nullptr);
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(countNear(shot, 102, 102, 298, 298, 0x00FF00, 0), 196u * 196u);
    vkr::destroyUiTexture(green);
}

TEST_F(VkrUi, UpdatedAndReplacedTexturesShowTheirNewPixels) {
    VkWindow w;
    ASSERT_TRUE(w.ok()) << w.error();
    const auto redPx = solid(16, 16, 255, 0, 0), yellowPx = solid(16, 16, 255, 255, 0), cyanPx = solid(32, 8, 0, 255, 255);
    vkr::UiTex* tex = vkr::createUiTexture(redPx.data(), 16, 16);
    ASSERT_NE(tex, nullptr);
    const auto draw = [&] { ImGui::GetForegroundDrawList()->AddImage(vkr::uiTextureId(tex), ImVec2(0, 0), ImVec2(200, 200)); };
    ASSERT_TRUE(near(w.drawUntil(draw, [](const Capture& c) { return near(c.rgb(100, 100), 0xFF0000); }).rgb(100, 100), 0xFF0000));

    // Inside a frame the update is recorded ahead of the pass that draws it.
    ASSERT_TRUE(w.beginFrame());
    vkr::updateUiTexture(tex, yellowPx.data());
    draw();
    w.endFrame();
    EXPECT_TRUE(near(w.drawUntil(draw, [](const Capture& c) { return near(c.rgb(100, 100), 0xFFFF00); }).rgb(100, 100), 0xFFFF00));

    // Outside a frame it is submitted at once.
    vkr::updateUiTexture(tex, redPx.data());
    vkr::updateUiTexture(nullptr, redPx.data());
    vkr::updateUiTexture(tex, nullptr);
    EXPECT_TRUE(near(w.drawUntil(draw, [](const Capture& c) { return near(c.rgb(100, 100), 0xFF0000); }).rgb(100, 100), 0xFF0000));

    // Destroyed right after its last draw, replaced by another: the frames in
    // flight still read the old one (the validation layer watches).
    ASSERT_TRUE(w.beginFrame());
    draw();
    w.endFrame();
    vkr::destroyUiTexture(tex);
    tex = vkr::createUiTexture(cyanPx.data(), 32, 8);
    ASSERT_NE(tex, nullptr);
    EXPECT_TRUE(near(w.drawUntil(draw, [](const Capture& c) { return near(c.rgb(100, 100), 0x00FFFF); }).rgb(100, 100), 0x00FFFF));
    vkr::destroyUiTexture(tex);
    vkr::destroyUiTexture(nullptr);
}

TEST_F(VkrUi, ARebuiltFontAtlasIsUploadedAndTheOldOneReleased) {
    VkWindow w;
    ASSERT_TRUE(w.ok()) << w.error();
    const auto text = [] {
        ImGui::GetForegroundDrawList()->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(10, 10),
                                                IM_COL32(255, 255, 255, 255), "MMMMMMMM");
    };
    const auto inked = [](const Capture& c) { return countNear(c, 0, 0, 300, 60, 0xFFFFFF, 8) > 50; };
    ASSERT_TRUE(inked(w.drawUntil(text, inked)));
    const ImTextureID first = ImGui::GetIO().Fonts->TexID;
    ASSERT_NE(first, nullptr);

    // A new atlas at three times the size, as a UI scale change makes one.
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    ImFontConfig cfg;
    cfg.SizePixels = 39.0f;
    atlas->AddFontDefault(&cfg);
    ASSERT_TRUE(atlas->Build());
    const Capture big = w.drawUntil(text, [](const Capture& c) { return countNear(c, 0, 0, 400, 60, 0xFFFFFF, 8) > 500; });
    EXPECT_GT(countNear(big, 0, 0, 400, 60, 0xFFFFFF, 8), 500u);
    EXPECT_NE(ImGui::GetIO().Fonts->TexID, nullptr);
    EXPECT_NE(ImGui::GetIO().Fonts->TexID, first);
}

// The atlas is one coverage channel read as (1, 1, 1, coverage): drawn at one
// texel per pixel with an orange vertex colour over grey, every pixel is the
// blend of the two by the atlas's own coverage there.
TEST_F(VkrUi, TheOneChannelFontAtlasBlendsItsCoverageAsAlpha) {
    VkWindow w;
    ASSERT_TRUE(w.ok()) << w.error();
    // An outline font's glyphs have soft edges: coverage between 0 and 1,
    // where a wrong channel mapping shows.
    std::string serif;
    for (const std::string& candidate : platform::fontCandidates(platform::FontRole::Serif))
        if (serif.empty() && std::filesystem::exists(candidate)) serif = candidate;
    ASSERT_FALSE(serif.empty()) << "no serif font installed";
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    ASSERT_NE(atlas->AddFontFromFileTTF(serif.c_str(), 40.0f), nullptr);
    ASSERT_TRUE(atlas->Build());
    // A copy: the renderer frees the atlas's pixels once it has uploaded them.
    unsigned char* pixels = nullptr;
    int aw = 0, ah = 0;
    atlas->GetTexDataAsAlpha8(&pixels, &aw, &ah);
    ASSERT_NE(pixels, nullptr);
    const std::vector<unsigned char> coverage(pixels, pixels + static_cast<size_t>(aw) * static_cast<size_t>(ah));
    const int side = 64;
    ASSERT_GE(aw, side);
    ASSERT_GE(ah, side);
    const auto texel = [&](int x, int y) {
        return int{coverage[static_cast<size_t>(y) * static_cast<size_t>(aw) + static_cast<size_t>(x)]};
    };
    // The atlas's square with the most soft texels (its corner holds the crisp cursor shapes).
    int ox = 0, oy = 0, best = -1;
    for (int y0 = 0; y0 + side <= ah; y0 += side / 2)
        for (int x0 = 0; x0 + side <= aw; x0 += side / 2) {
            int n = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) n += texel(x0 + x, y0 + y) > 32 && texel(x0 + x, y0 + y) < 224;
            if (n > best) {
                best = n;
                ox = x0;
                oy = y0;
            }
        }
    const int at = 32;  // window pixel of texel (ox, oy)
    const float a0 = static_cast<float>(at), a1 = static_cast<float>(at + side);
    const float fw = static_cast<float>(aw), fh = static_cast<float>(ah);
    const auto draw = [&] {
        ImDrawList* dl = ImGui::GetForegroundDrawList();
        dl->AddRectFilled(ImVec2(0, 0), ImVec2(a1 + a0, a1 + a0), IM_COL32(64, 64, 64, 255));
        dl->AddImage(ImGui::GetIO().Fonts->TexID, ImVec2(a0, a0), ImVec2(a1, a1),
                     ImVec2(static_cast<float>(ox) / fw, static_cast<float>(oy) / fh),
                     ImVec2(static_cast<float>(ox + side) / fw, static_cast<float>(oy + side) / fh),
                     IM_COL32(255, 160, 0, 255));
    };
    const Capture shot = w.drawUntil(draw, [](const Capture& c) { return near(c.rgb(4, 4), 0x404040); });
    testing_support::saveScreenshot("vulkan_ui_font_atlas", shot.rgba, shot.width, shot.height);
    ASSERT_FALSE(shot.empty());
    size_t wrong = 0, inked = 0, soft = 0;
    std::string first;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int a = texel(ox + x, oy + y);
            inked += a > 128;
            soft += a > 32 && a < 224;
            const auto blend = [a](int top) { return (top * a + 64 * (255 - a) + 127) / 255; };
            const uint32_t got = shot.rgb(at + x, at + y);
            const int want[3] = {blend(255), blend(160), blend(0)};
            const int seen[3] = {static_cast<int>(got >> 16 & 0xFF), static_cast<int>(got >> 8 & 0xFF),
                                 static_cast<int>(got & 0xFF)};
            bool ok = true;
            for (int c = 0; c < 3; ++c) ok = ok && std::abs(seen[c] - want[c]) <= 2;
            if (!ok && wrong++ == 0)
                first = "texel " + std::to_string(x) + "," + std::to_string(y) + " coverage " + std::to_string(a) +
                        ": got " + std::to_string(seen[0]) + "," + std::to_string(seen[1]) + "," + std::to_string(seen[2]) +
                        " want " + std::to_string(want[0]) + "," + std::to_string(want[1]) + "," + std::to_string(want[2]);
        }
    EXPECT_GT(inked, 200u) << "the square holds glyphs";
    EXPECT_GT(soft, 50u) << "and soft edges";
    EXPECT_EQ(wrong, 0u) << first;
}

TEST_F(VkrUi, AVideoPlaysInTheUserInterface) {
    // Two clips of one colour each: a clip's last frame stays on screen, so
    // no moment of playback has to be caught, however slow the machine.
    testing_support::TempDir dir;
    auto clip = [&](const char* colour) {
        const std::string path = dir.file(std::string(colour) + ".mp4");
        const std::string cmd = std::string("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=") + colour +
                                ":s=64x48:r=10:d=0.5 -c:v libx264 -pix_fmt yuv420p \"" + path + "\"";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return path;
    };
    const std::string red = clip("red"), blue = clip("blue");

    VkWindow w;
    ASSERT_TRUE(w.ok()) << w.error();
    VideoPlayer player;
    const auto draw = [&] { player.draw(ImGui::GetBackgroundDrawList(), ImVec2(0, 0), ImVec2(640, 480)); };
    player.open(red);
    const Capture redShot = w.drawUntil(draw, [](const Capture& c) { return near(c.rgb(320, 240), 0xFF0000, 40); });
    testing_support::saveScreenshot("vulkan_video_red", redShot.rgba, redShot.width, redShot.height);
    ASSERT_FALSE(redShot.empty());
    EXPECT_TRUE(near(redShot.rgb(320, 240), 0xFF0000, 40)) << std::hex << redShot.rgb(320, 240);
    EXPECT_TRUE(near(redShot.rgb(5, 475), 0xFF0000, 40)) << "the picture fills the window";

    // Another clip in the same player: its texture is replaced.
    player.open(blue);
    const Capture blueShot = w.drawUntil(draw, [](const Capture& c) { return near(c.rgb(320, 240), 0x0000FF, 40); });
    testing_support::saveScreenshot("vulkan_video_blue", blueShot.rgba, blueShot.width, blueShot.height);
    ASSERT_FALSE(blueShot.empty());
    EXPECT_TRUE(near(blueShot.rgb(320, 240), 0x0000FF, 40)) << std::hex << blueShot.rgb(320, 240);
    player.stop();
}
