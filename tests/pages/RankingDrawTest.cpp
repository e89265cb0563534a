// The whole client at 1920x1080 against the stand-in: the ranking full and
// with an error, drawn with OpenGL and read back as the player sees it.
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/profile/RankingPage.h"
#include "services/AssetFetcher.h"
#include "services/TextureCache.h"
#include "tests/pages/RankingFixture.h"
#include "tests/support/DeadPort.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"
#include "ui/Draw.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace {

using ranking_test::BackEnd;
using testing_support::TempDir;

constexpr auto kGiveUpAfter = std::chrono::seconds(90);

struct Shot {
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;

    // Pixels within tolerance of a colour.
    int count(int r, int g, int b, int tolerance = 0) const {
        int n = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            if (std::abs(rgba[i] - r) <= tolerance && std::abs(rgba[i + 1] - g) <= tolerance && std::abs(rgba[i + 2] - b) <= tolerance)
                ++n;
        return n;
    }
    // The same inside a rectangle.
    int countIn(int x0, int y0, int x1, int y1, int r, int g, int b) const {
        int n = 0;
        for (int y = y0; y < y1 && y < height; ++y)
            for (int x = x0; x < x1 && x < width; ++x) {
                const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
                n += rgba[i] == r && rgba[i + 1] == g && rgba[i + 2] == b;
            }
        return n;
    }
};

TEST(RankingDraw, TheListAndAnErrorAsThePlayerSeesThem) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    TempDir local;
    const std::string publicRoot = local.file("public");
    assets::configure(publicRoot, server.server.baseUrl() + "/public", local.file("store"));

    ClientConfig config = server.config();
    config.public_root = publicRoot;
    config.window_width = 1920;
    config.window_height = 1080;
    config.arena_ws_url = "ws://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/socket.io/";
    App app(std::move(config));

    enum class Step { Start, Full, Error, OtherSkin, Done } step = Step::Start;
    Shot full, error, otherSkin;
    int settledFrames = 0;
    const auto start = std::chrono::steady_clock::now();
    app.frameHook = [&] {
        if (std::chrono::steady_clock::now() - start > kGiveUpAfter) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        RankingPage* ranking = app.mainFrame ? app.mainFrame->rankingPage.get() : nullptr;
        switch (step) {
        case Step::Start:
            app.session.loggedIn = true;
            app.requestScreen(ScreenId::MainFrame);
            if (app.currentScreen == ScreenId::MainFrame && app.mainFrame->navigate("page=rank")) step = Step::Full;
            break;
        case Step::Full:
            if (!ranking->loaded || ranking->pageRequest || !loadTexture(assetPath("assets/ordel-reference/panel-header.webp")).id ||
                ++settledFrames < 5)
                break;
            full.rgba = testing_support::readBackBuffer(app.window, full.width, full.height);
            server.routes->replaceReply(standin::Reply{502, "<html>Bad Gateway</html>", "text/html", {}, {}, -1});
            ranking->load();
            settledFrames = 0;
            step = Step::Error;
            break;
        case Step::Error:
            if (ranking->pageRequest || ranking->errorText.empty() || ++settledFrames < 5) break;
            error.rgba = testing_support::readBackBuffer(app.window, error.width, error.height);
            // The same list on the other stage.
            app.mainFrame->useDarkSkin = !app.mainFrame->useDarkSkin;
            server.routes->replaceReply(std::nullopt);
            ranking->load();
            settledFrames = 0;
            step = Step::OtherSkin;
            break;
        case Step::OtherSkin:
            if (ranking->pageRequest || !ranking->errorText.empty() || ++settledFrames < 5) break;
            otherSkin.rgba = testing_support::readBackBuffer(app.window, otherSkin.width, otherSkin.height);
            step = Step::Done;
            glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            break;
        case Step::Done:
            break;
        }
    };
    const int result = app.run();
    assets::shutdown();
    assets::configure("", "", "");

    EXPECT_EQ(result, 0);
    ASSERT_EQ(step, Step::Done) << "the ranking or its pictures did not arrive";
    ASSERT_EQ(full.width, 1920);
    ASSERT_EQ(full.height, 1080);
    EXPECT_TRUE(testing_support::saveScreenshot("ranking-full", full.rgba, full.width, full.height));
    EXPECT_TRUE(testing_support::saveScreenshot("ranking-error", error.rgba, error.width, error.height));
    EXPECT_TRUE(testing_support::saveScreenshot("ranking-other-skin", otherSkin.rgba, otherSkin.width, otherSkin.height));

    // The list box, the places' gold values and the own row's gold name.
    EXPECT_GT(full.count(0x1a, 0x10, 0x08), 2000) << "the list box";
    EXPECT_GT(full.count(0xf1, 0xc4, 0x0f, 10), 40) << "the values";
    EXPECT_GT(full.count(0xff, 0xcc, 0x00, 10), 20) << "the own row";
    // One colour set for both skins: inside the page (the bar and the panel), its own colours in the same amounts.
    for (const auto& [r, g, b] : {std::tuple{0x1a, 0x10, 0x08}, std::tuple{0x31, 0x21, 0x14}, std::tuple{0xc4, 0xa5, 0x74}}) {
        const int here = full.countIn(330, 140, 1580, 685, r, g, b);
        EXPECT_GT(here, 100) << r << "," << g << "," << b;
        EXPECT_NEAR(otherSkin.countIn(330, 140, 1580, 685, r, g, b), here, 50) << r << "," << g << "," << b;
    }
    // The error instead of the rows, in red.
    EXPECT_GT(error.count(0xff, 0x60, 0x60, 10), 50) << "the error text";
    EXPECT_LT(error.count(0xf1, 0xc4, 0x0f, 10), 20) << "no rows under an error";
}

}  // namespace
