// The whole client at 1920x1080 against the stand-in: the league's card view
// and a running mercenary contract, drawn with OpenGL and read back as the
// player sees them, pictures downloaded from the stand-in included.
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/league/LeaguePage.h"
#include "services/TextureCache.h"
#include "tests/pages/LeagueFixture.h"
#include "tests/pages/PageWindow.h"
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
using page_window::Shot;

constexpr auto kGiveUpAfter = std::chrono::seconds(90);

bool pictureReady(const char* serverPath) { return loadTexture(assetPath(serverPath)).id != nullptr; }

TEST(LeagueDraw, CardsAndARunningContractAsThePlayerSeesThem) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    page_window::Window window(server.config(), server.server.baseUrl());
    App app(window.config);

    Shot cards, form, contract;
    // Each page is photographed in a frame drawn wholly with its replies and every picture in.
    const auto league = [](App& a) -> LeaguePage& { return *a.mainFrame->leaguePage; };
    size_t taken = 0;
    const int result = page_window::photograph(
        app, "page=liga",
        {
            {nullptr,
             [&](App& a) {
                 return league(a).loaded && pictureReady("assets/images/liga/ostrum.webp") &&
                        pictureReady("assets/ordel-reference/navigation-bg.webp") && testing_support::picturesIdle();
             },
             &cards},
            {[](App& a) { a.mainFrame->navigate("page=soeldner"); },
             [&](App& a) {
                 return league(a).loaded && !league(a).request && !league(a).reply.contains("active") &&
                        pictureReady("assets/images/chars/tessa.webp") && testing_support::picturesIdle();
             },
             &form},
            {[&](App& a) {
                 league(a).postAction({{"merc_action", "start"}, {"character_id", "4711"}, {"reward_character_id", "4712"},
                                       {"arena_id", "14"}, {"contract_type", "crates"}, {"crate_loot_type", "gold"},
                                       {"duration_hours", "2"}, {"sp_reward_enabled", "1"}});
             },
             [&](App& a) {
                 return !league(a).request && league(a).reply.contains("active") && pictureReady("assets/images/chars/versus.webp") &&
                        pictureReady("assets/ordel-reference/panel-header.webp") && testing_support::picturesIdle();
             },
             &contract},
        },
        taken, kGiveUpAfter);
    window.finish();

    EXPECT_EQ(result, 0);
    ASSERT_EQ(taken, 3u) << "the pages or their pictures did not arrive";
    ASSERT_EQ(cards.width, 1920);
    ASSERT_EQ(cards.height, 1080);
    EXPECT_TRUE(cards.save("league-cards"));
    EXPECT_TRUE(form.save("league-mercenaries"));
    EXPECT_TRUE(contract.save("league-contract"));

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
