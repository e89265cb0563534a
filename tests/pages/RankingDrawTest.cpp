// The whole client at 1920x1080 against the stand-in: the ranking full and
// with an error, drawn with OpenGL and read back as the player sees it.
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/profile/RankingPage.h"
#include "services/TextureCache.h"
#include "tests/pages/RankingFixture.h"
#include "tests/pages/PageWindow.h"
#include "tests/support/GameFonts.h"
#include "tests/support/PageHarness.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"
#include "ui/UiKit.h"

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include "ui/Draw.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using ranking_test::BackEnd;
using page_window::Shot;

// Passed to photograph() in the first test and used as the limit of each frameUntil() call in the
// second.
constexpr auto kGiveUpAfter = std::chrono::seconds(90);

// Each entry given to photograph() holds an action, a condition to wait for and the shot to fill.
// They run on one app in sequence, so each state starts from the one before: the list, then an
// error over it, then the list again with the other skin.
TEST(RankingDraw, TheListAndAnErrorAsThePlayerSeesThem) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    page_window::Window window(server.config(), server.server.baseUrl());
    App app(window.config);

    Shot full, error, otherSkin;
    const auto ranking = [](App& a) -> RankingPage& { return *a.mainFrame->rankingPage; };
    size_t taken = 0;
    const int result = page_window::photograph(
        app, "page=rank",
        {
            {nullptr,
             [&](App& a) {
                 // The reply alone is not enough: the panel header must have a texture and no
                 // picture may still be loading, or the shot would be taken with parts missing.
                 return ranking(a).loaded && !ranking(a).pageRequest &&
                        loadTexture(assetPath("assets/ordel-reference/panel-header.webp")).id && testing_support::picturesIdle();
             },
             &full},
            {[&](App& a) {
                 // The body is not JSON, so load() ends with an error text, which the condition
                 // below waits for.
                 server.routes->replaceReply(standin::Reply{502, "<html>Bad Gateway</html>", "text/html", {}, {}, -1});
                 ranking(a).load();
             },
             [&](App& a) { return !ranking(a).pageRequest && !ranking(a).errorText.empty(); }, &error},
            // The same list on the other stage.
            {[&](App& a) {
                 a.mainFrame->useDarkSkin = !a.mainFrame->useDarkSkin;
                 server.routes->replaceReply(std::nullopt);
                 ranking(a).load();
             },
             [&](App& a) { return !ranking(a).pageRequest && ranking(a).errorText.empty() && testing_support::picturesIdle(); },
             &otherSkin},
        },
        taken, kGiveUpAfter);
    window.finish();

    EXPECT_EQ(result, 0);
    // Has to stop the test here, because the pixel counts below mean nothing for a shot that was
    // not taken.
    ASSERT_EQ(taken, 3u) << "the ranking or its pictures did not arrive";
    ASSERT_EQ(full.width, 1920);
    ASSERT_EQ(full.height, 1080);
    EXPECT_TRUE(full.save("ranking-full"));
    EXPECT_TRUE(error.save("ranking-error"));
    EXPECT_TRUE(otherSkin.save("ranking-other-skin"));

    // The list box, the places' gold values and the own row's gold name.
    EXPECT_GT(full.count(0x1a, 0x10, 0x08), 2000) << "the list box";
    EXPECT_GT(full.count(0xf1, 0xc4, 0x0f, 10), 40) << "the values";
    EXPECT_GT(full.count(0xff, 0xcc, 0x00, 10), 20) << "the own row";
    // One colour set for both skins: inside the page (the bar and the panel), its own colours in the same amounts.
    for (const auto& [r, g, b] : {std::tuple{0x1a, 0x10, 0x08}, std::tuple{0x31, 0x21, 0x14}, std::tuple{0xc4, 0xa5, 0x74}}) {
        // The rectangle runs from x 330 to 1580, the 1250 pixels of the page's width, so the stage
        // around it, which differs between the skins, is not counted.
        const int here = full.countIn(330, 140, 1580, 685, r, g, b);
        // Rules out that the comparison on the next line passes with the colour absent from both
        // shots.
        EXPECT_GT(here, 100) << r << "," << g << "," << b;
        EXPECT_NEAR(otherSkin.countIn(330, 140, 1580, 685, r, g, b), here, 50) << r << "," << g << "," << b;
    }
    // The error instead of the rows, in red.
    EXPECT_GT(error.count(0xff, 0x60, 0x60, 10), 50) << "the error text";
    // The same gold had to exceed 40 pixels in the full list, so fewer than 20 means that the
    // values are gone.
    EXPECT_LT(error.count(0xf1, 0xc4, 0x0f, 10), 20) << "no rows under an error";
}

// The type list opened by a click, drawn with OpenGL: the page alone in a
// 1920x1080 frame whose mouse the test moves.
TEST(RankingDraw, TheTypeListOpenAsThePlayerSeesIt) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    page_window::Window window(server.config(), server.server.baseUrl());
    {
        // The block destroys the app, the page and the GL context before window.finish().
        App app(window.config);
        testing_support::GlContext gl(1920, 1080, true);
        ASSERT_TRUE(gl.ok()) << gl.error();
        testing_support::useGameFonts(window.config);
        // Declared after gl and so destroyed before it, while the context is still there.
        testing_support::TextureCacheGuard textures;
        setUiApp(app);
        setContentScale(1.0f);
        RankingPage page(app);
        testing_support::TextRecorder recorder;
        ImVec2 mouse(-1e6f, -1e6f);
        bool pressed = false;
        // One whole frame. The mouse is written after the GLFW backend's new frame and before
        // ImGui::NewFrame(), which is where ImGui reads it; earlier, the backend could replace it.
        // The recorder is emptied just before the page draws, so find() sees this frame's texts
        // alone.
        const auto frame = [&] {
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = mouse;  // the hidden window has no pointer of its own
            io.MouseDown[0] = pressed;
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(io.DisplaySize);
            ImGui::Begin("##ranking", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            recorder.clear();
            page.draw(ImVec2(330.0f, 140.0f), 1250.0f);
            ImGui::End();
            gl.endFrame(0.1f, 0.03f, 0.03f);
        };
        // Tests the condition before drawing, so nothing is drawn when it already holds. Returns
        // false once the limit has passed.
        const auto frameUntil = [&](const std::function<bool()>& done) {
            const auto start = std::chrono::steady_clock::now();
            while (!done()) {
                if (std::chrono::steady_clock::now() - start > kGiveUpAfter) return false;
                frame();
            }
            return true;
        };
        page.open();
        testing_support::SettledFrame settled;
        ASSERT_TRUE(frameUntil([&] {
            return settled(page.loaded && !page.pageRequest && loadTexture(assetPath("assets/ordel-reference/panel-header.webp")).id &&
                           testing_support::picturesIdle());
        }));
        const testing_support::RecordedText* face = recorder.find("Beste Spieler");
        ASSERT_TRUE(face);
        // A click by hand: a frame to hover, one with the button down, one with it released. The
        // pointer then leaves, and a last frame draws the open list without a hovered entry.
        mouse = face->centre();
        frame();
        pressed = true;
        frame();
        pressed = false;
        frame();
        mouse = ImVec2(-1e6f, -1e6f);
        frame();
        for (const char* entry : {"Bester Clan", "Getötete Gegner"}) EXPECT_TRUE(recorder.find(entry)) << entry;
        Shot open;
        open.take(gl.window());
        EXPECT_TRUE(open.save("ranking-type-list"));
        // The open list's parchment below its face, over the places.
        const int below = open.countIn(static_cast<int>(face->min.x), static_cast<int>(face->max.y) + 4, static_cast<int>(face->min.x) + 150,
                                       static_cast<int>(face->max.y) + 60, 0xc4, 0xa5, 0x74);
        EXPECT_GT(below, 2000) << "the list over the page";
        // Must come before the end of the block, where the app that the UI helpers were given is
        // destroyed.
        clearUiApp(app);
    }
    window.finish();
}

}  // namespace
