// The league page inside the main frame against the stand-in back end, as a
// player goes through it: the fighting places of each tab, a card into the
// loading screen, and a mercenary sent out, watched, called back, sent again
// and paid.
#include "frontend/MainFrame.h"

#include "pages/league/LeaguePage.h"
#include "tests/pages/LeagueFixture.h"
#include "tests/support/PageHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using league_test::BackEnd;
using testing_support::PageHarness;

// Drives the league page through a real MainFrame and App: clicks go in through the harness, and
// results are read from the drawn texts, the page's own fields and the requests the back end
// recorded. Each test gets its own back end, App and frame, built in that order and taken down
// with the frame first, because it was built on the App. The page pointer belongs to the frame and
// is only good between SetUp and TearDown. Replies arrive while frames are drawn, so a test has to
// keep drawing until the state it needs is there before it checks anything.
class LeagueInMainFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.started);
        app = std::make_unique<App>(server.config());
        frame = std::make_unique<MainFrame>(*app);
        league = frame->leaguePage.get();
    }
    void TearDown() override {
        frame.reset();
        app.reset();
    }
    bool settled() {
        return ui.frameUntil(screen, [&] { return !league->request; });
    }

    BackEnd server;
    std::unique_ptr<App> app;
    std::unique_ptr<MainFrame> frame;
    LeaguePage* league = nullptr;
    PageHarness ui;
    PageHarness::Screen screen = [this] { frame->draw(1.0f / 60.0f); };
};

TEST_F(LeagueInMainFrame, EachTabShowsItsFightingPlacesAndACardLeadsIntoTheArena) {
    ASSERT_TRUE(frame->navigate("page=liga"));
    EXPECT_EQ(frame->pageIndex, 1);
    ASSERT_TRUE(ui.frameUntil(screen, [&] { return league->loaded; }));
    ui.frame(screen);
    EXPECT_TRUE(ui.shows("Arena von Ostrum")) << ui.dump();
    EXPECT_TRUE(ui.shows("GLADIATOREN-ARENA: Liga 3"));

    struct Tab {
        const char* label;
        const char* shows;
    };
    for (const Tab& tab : {Tab{"CLAN-LIGEN", "Clan-Arena der Wölfe"}, Tab{"MISSIONEN", "Der dunkle Wald"},
                           Tab{"TURNIER", "Das nächste Turnier beginnt am Samstag um 20:00."}}) {
        SCOPED_TRACE(tab.label);
        ASSERT_TRUE(ui.clickText(tab.label, screen));
        ASSERT_TRUE(ui.frameUntil(screen, [&] { return league->loaded; }));
        for (int i = 0; i < 5; ++i) ui.frame(screen);
        EXPECT_TRUE(ui.shows(tab.shows)) << ui.dump();
    }
    // The whole list is compared, so a repeated, missing or reordered load fails. It has to stand
    // before the click back to the first tab, whose second visit is not part of the claim.
    EXPECT_EQ(server.ligaQueries(), (std::vector<std::string>{"view=gladiator", "view=clan", "view=missions", "view=turnier"}))
        << "each tab loaded its view once";

    ASSERT_TRUE(ui.clickText("GLADIATOREN-LIGEN", screen));
    ASSERT_TRUE(ui.frameUntil(screen, [&] { return league->loaded; }));
    // The practice ground starts nothing; the home arena opens its loading screen.
    ASSERT_TRUE(ui.clickText("LOS GEHTS", screen, 1));
    ui.frame(screen);
    EXPECT_TRUE(ui.shows("Diese Ansicht startet noch nicht in die Arena.")) << ui.dump();
    // Still null here, so the loader found after the next click can only come from that click.
    EXPECT_EQ(app->pendingLoader, nullptr);
    ASSERT_TRUE(ui.clickText("LOS GEHTS", screen, 0));
    ASSERT_NE(app->pendingLoader, nullptr);
    EXPECT_EQ(app->requestedScreen, ScreenId::Loader);
    EXPECT_EQ(league_test::loaderArena(*app->pendingLoader), 12);
}

TEST_F(LeagueInMainFrame, AMercenaryIsSentWatchedCalledBackSentAgainAndPaid) {
    ASSERT_TRUE(frame->navigate("page=soeldner"));
    ASSERT_TRUE(ui.frameUntil(screen, [&] { return league->loaded; }));
    ui.frame(screen);
    EXPECT_TRUE(ui.shows("SÖLDNER ANHEUERN")) << ui.dump();

    // A gladiator, a reward chip and an arena, then off.
    ASSERT_TRUE(ui.clickText("Tessa", screen));
    // The name is drawn more than once, and index 1 picks the reward chip. In the POST below Tessa
    // is character_id 4712 and Brutus reward_character_id 4713; hitting the other match would
    // change these ids.
    ASSERT_TRUE(ui.clickText("Brutus", screen, 1));
    ASSERT_TRUE(ui.clickText("Arena von Ostrum", screen));
    ASSERT_TRUE(ui.clickText("Arena von Ostrum", screen, 0));  // the item drawn before the preview
    ASSERT_TRUE(ui.clickText("SÖLDNER LOSSCHICKEN", screen));
    ASSERT_TRUE(ui.frameUntil(screen, [&] { return league->reply.contains("active") && !league->request; }));
    // Exactly one POST is expected, with the fields nobody clicked as well: the contract type, the
    // crate type, the hour and the reward flag go out as the form holds them.
    EXPECT_EQ(server.postBodies(),
              std::vector<std::string>{"merc_action=start&character_id=4712&reward_character_id=4713&arena_id=12"
                                       "&contract_type=crates&crate_loot_type=silver&duration_hours=1&sp_reward_enabled=1"});

    // The running contract counts down through reloads every 8 seconds.
    ui.frame(screen);
    EXPECT_TRUE(ui.shows("Tessa ist auf dem Weg in die Arena von Ostrum.")) << ui.dump();
    EXPECT_TRUE(ui.shows("RÜCKKEHR IN"));
    // Takes the first text below the label that is larger than 20 pixels, which leaves out small
    // print. Without a label or such a text it returns an empty string.
    auto countdown = [&] {
        const auto* label = ui.find("RÜCKKEHR IN");
        for (const auto& t : ui.recorder().texts())
            if (label && t.min.y > label->min.y && t.size > 20.0f) return t.text;
        return std::string();
    };
    const std::string before = countdown();
    ASSERT_EQ(before.size(), 8u) << ui.dump();
    const size_t loads = server.soeldnerGets();
    // The frame's time step is chosen so that ImGui's clock lands 7.5 seconds after the load:
    // loaded at 3.0 and now at 3.2, the step is 7.3. That is just short of the reload.
    ui.frame(screen, static_cast<float>(league->loadedAt + 7.5 - ImGui::GetTime()));
    EXPECT_EQ(server.soeldnerGets(), loads) << "not before 8 seconds";
    // Each reload brings the stand-in's time; it runs a game minute per real second.
    ASSERT_TRUE(ui.frameUntil(screen, [&] {
        // Jumps a second only when no request is running and the reload is near, so the wait need
        // not last eight real seconds per reload.
        if (!league->request && ImGui::GetTime() - league->loadedAt > 7.0) ui.frame(screen, 1.0f);
        // An empty string also sorts before any countdown, so the length is checked too. At equal
        // length the text order is the order of the times.
        return countdown() < before && countdown().size() == 8;
    })) << ui.dump();
    EXPECT_GT(server.soeldnerGets(), loads);

    // Called back early.
    ASSERT_TRUE(ui.clickText("EINSATZ BEENDEN", screen));
    ASSERT_TRUE(ui.clickText("JA, BEENDEN", screen));
    ASSERT_TRUE(ui.frameUntil(screen, [&] { return !league->reply.contains("active") && !league->request; }));
    EXPECT_EQ(server.postBodies().back(), "merc_action=cancel&contract_id=31");
    ui.frame(screen);
    EXPECT_TRUE(ui.shows("SÖLDNER LOSSCHICKEN")) << "the form again";

    // Sent again; when it is back, the reward is claimed.
    ASSERT_TRUE(ui.clickText("SÖLDNER LOSSCHICKEN", screen));
    ASSERT_TRUE(ui.frameUntil(screen, [&] { return league->reply.contains("active") && !league->request; }));
    // The contract is finished for the session that made the latest page request, which is this
    // player's. The 9 second step that follows passes the reload time, so the page learns of it by
    // itself.
    server.routes->finishContract(server.requests("GET", standin::kSoeldnerPath).back().sessionCookie);
    ui.frame(screen, 9.0f);
    ASSERT_TRUE(ui.frameUntil(screen, [&] { return league->reply.contains("ready") && !league->request; }));
    ui.frame(screen);
    EXPECT_TRUE(ui.shows("ABHOLBEREIT"));
    EXPECT_TRUE(ui.shows("Der Söldner ist zurück."));
    ASSERT_TRUE(ui.clickText("BELOHNUNG ABHOLEN", screen));
    ASSERT_TRUE(ui.frameUntil(screen, [&] { return !league->reply.contains("ready") && !league->request; }));
    // The second contract has number 32 after the cancelled 31, so the claim is for the new one.
    EXPECT_EQ(server.postBodies().back(), "merc_action=claim&contract_id=32");
    ui.frame(screen);
    EXPECT_TRUE(ui.shows("Belohnung abgeholt."));
    EXPECT_TRUE(ui.shows("Söldner wählen"));
}

}  // namespace
