// The whole client at 1920x1080 against the stand-in: the league's card view
// and a running mercenary contract, drawn with OpenGL and read back as the
// player sees them, pictures downloaded from the stand-in included.
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/league/LeaguePage.h"
#include "services/AssetFetcher.h"
#include "services/TextureCache.h"
#include "tests/pages/LeagueFixture.h"
#include "tests/support/DeadPort.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"
#include "ui/Draw.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using league_test::BackEnd;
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
};

bool pictureReady(const char* serverPath) { return loadTexture(assetPath(serverPath)).id != nullptr; }

TEST(LeagueDraw, CardsAndARunningContractAsThePlayerSeesThem) {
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

    enum class Step { Start, Cards, Mercenaries, Contract, Done } step = Step::Start;
    Shot cards, form, contract;
    // Each page is photographed in a frame drawn wholly with its replies and every picture in.
    testing_support::SettledFrame settled;
    const auto start = std::chrono::steady_clock::now();
    app.frameHook = [&] {
        if (std::chrono::steady_clock::now() - start > kGiveUpAfter) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        LeaguePage* league = app.mainFrame ? app.mainFrame->leaguePage.get() : nullptr;
        switch (step) {
        case Step::Start:
            app.session.loggedIn = true;
            app.requestScreen(ScreenId::MainFrame);
            if (app.currentScreen == ScreenId::MainFrame && app.mainFrame->navigate("page=liga")) step = Step::Cards;
            break;
        case Step::Cards:
            if (!settled(league->loaded && pictureReady("assets/images/liga/ostrum.webp") &&
                         pictureReady("assets/ordel-reference/navigation-bg.webp") && testing_support::picturesIdle()))
                break;
            cards.rgba = testing_support::readBackBuffer(app.window, cards.width, cards.height);
            app.mainFrame->navigate("page=soeldner");
            settled.reset();
            step = Step::Mercenaries;
            break;
        case Step::Mercenaries:
            if (!settled(league->loaded && !league->request && !league->reply.contains("active") &&
                         pictureReady("assets/images/chars/tessa.webp") && testing_support::picturesIdle()))
                break;
            form.rgba = testing_support::readBackBuffer(app.window, form.width, form.height);
            settled.reset();
            league->postAction({{"merc_action", "start"}, {"character_id", "4711"}, {"reward_character_id", "4712"},
                                {"arena_id", "14"}, {"contract_type", "crates"}, {"crate_loot_type", "gold"},
                                {"duration_hours", "2"}, {"sp_reward_enabled", "1"}});
            step = Step::Contract;
            break;
        case Step::Contract:
            if (!settled(!league->request && league->reply.contains("active") && pictureReady("assets/images/chars/versus.webp") &&
                         pictureReady("assets/ordel-reference/panel-header.webp") && testing_support::picturesIdle()))
                break;
            contract.rgba = testing_support::readBackBuffer(app.window, contract.width, contract.height);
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
    ASSERT_EQ(step, Step::Done) << "the pages or their pictures did not arrive";
    ASSERT_EQ(cards.width, 1920);
    ASSERT_EQ(cards.height, 1080);
    EXPECT_TRUE(testing_support::saveScreenshot("league-cards", cards.rgba, cards.width, cards.height));
    EXPECT_TRUE(testing_support::saveScreenshot("league-mercenaries", form.rgba, form.width, form.height));
    EXPECT_TRUE(testing_support::saveScreenshot("league-contract", contract.rgba, contract.width, contract.height));

    // The active card's golden frame, the card background, and the home arena's blue sky.
    EXPECT_GT(cards.count(0x8b, 0x69, 0x14), 1500);
    EXPECT_GT(cards.count(0x31, 0x21, 0x14), 20000) << "the list panel";
    EXPECT_GT(cards.count(120, 150, 200, 40), 1000) << "the card picture";
    // The form: the gladiator tiles, one of them framed as chosen.
    EXPECT_GT(form.count(0x24, 0x16, 0x0e), 10000) << "the tiles";
    EXPECT_GT(form.count(0xf0, 0xd0, 0x90), 300) << "the chosen tile's frame and the reward chip's";
    // The contract: the progress bar's groove, the scene box, and the mercenary's red tunic.
    EXPECT_GT(contract.count(0x3d, 0x28, 0x14), 5000);
    EXPECT_GT(contract.count(140, 30, 20, 30), 300) << "the portrait";
    EXPECT_GT(contract.count(0xff, 0xcc, 0x00, 10), 100) << "the time until the return";
}

}  // namespace
