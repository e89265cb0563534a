// The whole client at 1920x1080 against the stand-in: the ranking full and
// with an error, drawn with OpenGL and read back as the player sees it.
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/profile/RankingPage.h"
#include "services/TextureCache.h"
#include "tests/pages/RankingFixture.h"
#include "tests/pages/PageWindow.h"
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
using page_window::Shot;

constexpr auto kGiveUpAfter = std::chrono::seconds(90);

TEST(RankingDraw, TheListAndAnErrorAsThePlayerSeesThem) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    page_window::Window window(server.config(), server.server.baseUrl());
    App app(window.config);

    enum class Step { Start, Full, Error, OtherSkin, Done } step = Step::Start;
    Shot full, error, otherSkin;
    int settledFrames = 0;
    const auto start = std::chrono::steady_clock::now();
    app.frameHook = [&] {
        if (std::chrono::steady_clock::now() - start > kGiveUpAfter) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        RankingPage* ranking = app.mainFrame ? app.mainFrame->rankingPage.get() : nullptr;
        switch (step) {
        case Step::Start:
            if (page_window::enterPage(app, "page=rank")) step = Step::Full;
            break;
        case Step::Full:
            if (!ranking->loaded || ranking->pageRequest || !loadTexture(assetPath("assets/ordel-reference/panel-header.webp")).id ||
                ++settledFrames < 5)
                break;
            full.take(app.window);
            server.routes->replaceReply(standin::Reply{502, "<html>Bad Gateway</html>", "text/html", {}, {}, -1});
            ranking->load();
            settledFrames = 0;
            step = Step::Error;
            break;
        case Step::Error:
            if (ranking->pageRequest || ranking->errorText.empty() || ++settledFrames < 5) break;
            error.take(app.window);
            // The same list on the other stage.
            app.mainFrame->useDarkSkin = !app.mainFrame->useDarkSkin;
            server.routes->replaceReply(std::nullopt);
            ranking->load();
            settledFrames = 0;
            step = Step::OtherSkin;
            break;
        case Step::OtherSkin:
            if (ranking->pageRequest || !ranking->errorText.empty() || ++settledFrames < 5) break;
            otherSkin.take(app.window);
            step = Step::Done;
            glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            break;
        case Step::Done:
            break;
        }
    };
    const int result = app.run();
    window.finish();

    EXPECT_EQ(result, 0);
    ASSERT_EQ(step, Step::Done) << "the ranking or its pictures did not arrive";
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
        const int here = full.countIn(330, 140, 1580, 685, r, g, b);
        EXPECT_GT(here, 100) << r << "," << g << "," << b;
        EXPECT_NEAR(otherSkin.countIn(330, 140, 1580, 685, r, g, b), here, 50) << r << "," << g << "," << b;
    }
    // The error instead of the rows, in red.
    EXPECT_GT(error.count(0xff, 0x60, 0x60, 10), 50) << "the error text";
    EXPECT_LT(error.count(0xf1, 0xc4, 0x0f, 10), 20) << "no rows under an error";
}

}  // namespace
