// Entering an arena through the App against both stand-ins, and what the
// frame driver does on its own: music by weather, the mute switch, the
// session's values a new screen takes over, and a second entry replacing a
// pending screen.
#include "app/ScreenMachine.h"
#include "arena/core/LoaderScreen.h"
#include "frontend/LoginScreen.h"
#include "frontend/MainFrame.h"
#include "services/Sfx.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/DrawnText.h"
#include "tests/support/LogCapture.h"
#include "ui/Translate.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

using arena_test::ArenaFixture;
using arena_test::json;
using testing_support::LogCapture;

class ArenaEnter : public ArenaFixture {
protected:
    void TearDown() override {
        app.arenaScreen.reset();
        app.pendingArena.reset();
        sfx::setMuted(false);
        ArenaFixture::TearDown();
    }
    // One frame of the App as its frame loop draws it.
    void appFrame() {
        screens::applyFrameStart(app);
        app.outbox.pump();
        ui.frame([&] {
            if (app.currentScreen == ScreenId::Arena && app.arenaScreen) app.arenaScreen->draw(1.0f / 60.0f);
        });
    }
    // Where the head-up display's button of that label is, found by hovering over its window.
    std::optional<ImVec2> hoverFind(const std::string& label, const std::function<void()>& draw) {
        ImGuiWindow* hud = ImGui::FindWindowByName("##notice");
        if (hud == nullptr) return std::nullopt;
        const ImGuiID id = hud->GetIDNoKeepAlive(label.c_str());
        const ImVec2 min = hud->Pos;
        const ImVec2 max(hud->Pos.x + hud->Size.x, hud->Pos.y + hud->Size.y);
        std::optional<ImVec2> found;
        for (float y = max.y - 1.0f; y > min.y && !found; y -= 3.0f)
            for (float x = min.x + 1.0f; x < max.x && !found; x += 6.0f) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                ui.frame(draw);
                if (GImGui->HoveredId == id) found = ImVec2(x, y);
            }
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return found;
    }
    bool appFramesUntil(const std::function<bool()>& done) {
        return arena_test::waitFor(done, [&] { appFrame(); });
    }
    int index(const std::string& path, const std::string& action = "") const {
        const std::vector<standin::Request> all = web.server.requests();
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].path != path) continue;
            if (action.empty() || json::parse(all[i].body, nullptr, false).value("action", "") == action)
                return static_cast<int>(i);
        }
        return -1;
    }
};

TEST_F(ArenaEnter, AppEntersArenaSevenAgainstBothStandIns) {
    LogCapture log;
    arena_test::fillSession(app.session, 5, arena_test::loaderFixture());
    app.session.ws_join_token = "wsj-old";
    app.currentScreen = ScreenId::Loader;
    app.enterArena(7, "wsj-arena-7-9");

    // Before the first frame: the level asked for, the link on its way, the status line set.
    ASSERT_TRUE(app.pendingArena);
    ArenaScreen& s = *app.pendingArena;
    EXPECT_EQ(app.session.arena_id, 7);
    EXPECT_EQ(app.session.ws_join_token, "wsj-arena-7-9");
    EXPECT_EQ(s.statusText, "Lade Arena 7 ...");
    EXPECT_NE(s.socket.state.load(), ArenaSocket::Idle);
    ASSERT_TRUE(arena_test::waitFor([&] { return !web.requestsTo(standin::kLevelPath).empty(); }, [] {}));
    EXPECT_EQ(web.requestsTo(standin::kLevelPath)[0].query, "league=7");
    EXPECT_EQ(web.requestsTo(standin::kLevelPath)[0].method, "GET");

    appFrame();
    ASSERT_EQ(app.currentScreen, ScreenId::Arena);
    ASSERT_EQ(app.arenaScreen.get(), &s);
    const int link = upgradedConnection();
    ASSERT_NE(link, 0);
    ASSERT_TRUE(appFramesUntil([&] {
        return s.joined && !s.entryBookingInFlight && web.bookings("update_arena_position").size() == 1 &&
               !web.requestsTo(standin::kArenaHudPath).empty();
    }));

    // Entry, then bundle, once each; the head-up display data asked for.
    EXPECT_EQ(web.requestsTo(standin::kEnterPath).size(), 1u);
    EXPECT_EQ(json::parse(web.requestsTo(standin::kEnterPath)[0].body), (json{{"arena_id", 7}}));
    EXPECT_EQ(web.bookings("arena_join_bundle").size(), 1u);
    EXPECT_LT(index(standin::kEnterPath), index(standin::kGameloopPath, "arena_join_bundle"));
    EXPECT_TRUE(s.arenaStatusSet);
    EXPECT_TRUE(log.contains("INFO  Arena geladen: floor=assets/images/arena/floor_sand.webp decor=4 spawnLines=2"))
        << log.all();
    EXPECT_TRUE(log.contains("INFO  Arena-Status gesetzt (Nutzungen 2)"));

    // Joined once, with the new token and after the level had named the arena.
    ASSERT_TRUE(arenaServer.waitFor(
        [&](const std::vector<standin::ArenaConnection>& all) {
            for (const auto& c : all)
                if (c.id == link) return !arena_test::sentOfType(c, "state").empty();
            return false;
        },
        std::chrono::seconds(30)));
    const std::vector<json> joins = arena_test::sentOfType(connection(link), "join");
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0]["ws_token"], "wsj-arena-7-9");
    EXPECT_EQ(joins[0]["arena_display_name"], "Sandgrube");
    EXPECT_EQ(s.statusText, "");

    // The loader's reply gave the profile: weapons, clips and armour.
    EXPECT_EQ(s.idleClipFile, "assets/models/neu/neu_idle.glb");
    EXPECT_EQ(s.deadClipFile, "assets/models/neu/neu_dead.glb");
    EXPECT_DOUBLE_EQ(s.staticBaseDamage, 12.0);
    EXPECT_DOUBLE_EQ(s.critChancePct, 5.0);
    EXPECT_EQ(s.weaponDurability, 88);
    ASSERT_EQ(s.weapons.size(), 4u);
    EXPECT_EQ(s.weapons[0].invId, 9001);
    EXPECT_EQ(s.weapons[1].name, "Speer");
    EXPECT_EQ(s.weapons[1].durability, 5);
    EXPECT_EQ(s.activeWeaponSlot, 1);
    EXPECT_EQ(s.protectionCur, 40);
    EXPECT_EQ(s.protectionMax, 60);
    EXPECT_DOUBLE_EQ(s.world.localHp, 40.0);
    EXPECT_DOUBLE_EQ(s.world.localMaxHp, 60.0);
}

TEST_F(ArenaEnter, SecondEntryBeforeTheNextFrameKeepsOnlyTheSecond) {
    arena_test::fillSession(app.session, 3, "");
    app.enterArena(3, "t-3");
    ArenaScreen* first = app.pendingArena.get();
    const int firstLink = upgradedConnection();
    ASSERT_NE(firstLink, 0);
    // Open on the client's side too, so that its close is a handshake: the
    // stand-in's upgrade can come well before the client reads the answer.
    ASSERT_TRUE(arena_test::waitFor([&] { return first->socket.state.load() == ArenaSocket::Open; }, [] {}));
    app.enterArena(4, "t-4");
    EXPECT_NE(app.pendingArena.get(), first);
    EXPECT_EQ(app.pendingArena->statusText, "Lade Arena 4 ...");
    // The first screen's link was closed with it.
    ASSERT_TRUE(arenaServer.waitFor(
        [&](const std::vector<standin::ArenaConnection>& all) {
            for (const auto& c : all)
                if (c.id == firstLink) return c.ended && c.closeCode == 1000;
            return false;
        },
        std::chrono::seconds(30)));
    appFrame();
    ASSERT_TRUE(app.arenaScreen);
    EXPECT_FALSE(app.pendingArena);
    // The screen that stayed has a link of its own.
    EXPECT_NE(upgradedConnection(firstLink), 0);
    EXPECT_EQ(app.session.ws_join_token, "t-4");
}

TEST_F(ArenaEnter, EscapeInTheFrameTheTokenArrivesDropsTheArenaAndClosesItsLink) {
    arena_test::fillSession(app.session, 3, "");
    app.currentScreen = app.requestedScreen = ScreenId::Loader;
    // The loading screen's frame: the token's reply enters the arena, then Escape asks for the main frame.
    app.enterArena(3, "t-3");
    const int link = upgradedConnection();
    ASSERT_NE(link, 0);
    app.requestScreen(ScreenId::MainFrame);
    appFrame();
    EXPECT_EQ(app.currentScreen, ScreenId::MainFrame);
    EXPECT_FALSE(app.arenaScreen);
    EXPECT_FALSE(app.pendingArena);
    // Never drawn, it books nothing of its visit: not even its entry.
    EXPECT_TRUE(app.outbox.pending().empty());
    // The link ends; whether with a close handshake depends on how far its
    // opening got on a loaded machine before the screen went.
    ASSERT_TRUE(linkEnded(link)) << "the dropped arena's link never ended";
}

TEST_F(ArenaEnter, NewScreenTakesOverTheSessionsLockAndName) {
    arena_test::fillSession(app.session, 3, "");
    app.session.switchLockUntil = 1234.5;
    app.session.arena_name = "";
    screen = std::make_unique<ArenaScreen>(app);
    EXPECT_DOUBLE_EQ(screen->switchLockUntil, 1234.5);
    EXPECT_EQ(screen->arenaName, "");
    app.session.arena_name = "Ostrum";
    screen = std::make_unique<ArenaScreen>(app);
    EXPECT_EQ(screen->arenaName, "Ostrum");
}

TEST_F(ArenaEnter, EmptyTokenKeepsThePreviousOne) {
    arena_test::fillSession(app.session, 3, "");
    app.session.ws_join_token = "kept";
    app.enterArena(6, "");
    EXPECT_EQ(app.session.ws_join_token, "kept");
    EXPECT_EQ(app.session.arena_id, 6);
}

TEST_F(ArenaEnter, MusicFollowsTheWeatherExactly) {
    ArenaScreen& s = enter(3);
    ASSERT_TRUE(framesUntil([&] { return s.levelLoaded && s.musicStarted; }));
    // The stand-in has no tracks: a missing track is chosen once, silently.
    EXPECT_EQ(s.musicPath, "assets/sound/sound.mp3");
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(web.requestsTo("/public/assets/sound/sound.mp3").size(), 1u);

    s.weather = "Thunder";
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(s.musicPath, "assets/sound/sound.mp3");
    EXPECT_TRUE(web.requestsTo("/public/assets/sound/blitz.mp3").empty());

    s.weather = "thunder";
    ASSERT_TRUE(framesUntil([&] { return s.musicPath == "assets/sound/donner.mp3"; }));
    ASSERT_TRUE(framesUntil([&] { return !web.requestsTo("/public/assets/sound/blitz.mp3").empty(); }));
    EXPECT_EQ(web.requestsTo("/public/assets/sound/donner.mp3").size(), 1u);
}

TEST_F(ArenaEnter, SoundSwitchIsAppliedEveryFrameOnceTheLevelIsIn) {
    ArenaScreen& s = enter(3);
    std::promise<HttpResponse> level;
    s.levelRequest = level.get_future();
    sfx::setMuted(true);
    app.session.arenaSoundOn = true;
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(sfx::muted());

    level.set_value(HttpResponse{200, "{}", "", "application/json"});
    frame();
    EXPECT_FALSE(sfx::muted());
    sfx::setMuted(true);
    frame();
    EXPECT_FALSE(sfx::muted());
    app.session.arenaSoundOn = false;
    frame();
    EXPECT_TRUE(sfx::muted());
}

TEST_F(ArenaEnter, ProfileComesFromTheLoaderReply) {
    arena_test::fillSession(app.session, 3, R"({"ok":true,
        "glb":{"idle":"a/idle.glb","walk":"a/walk.glb","attack":7,"dead":null},
        "combat":{"static_base_damage":"12.5","active_weapon_slot":2,"weapon_durability":3.9},
        "weapons":[{"slot":1,"inv_id":9007199254740993,"name":"Gladius","dmg":"30","active":0},
                   {"slot":12,"inv_id":5,"name":"zu weit","active":1},
                   {"slot":4,"inv_id":18446744073709551615,"name":"Speer","active":true},
                   {"slot":3,"inv_id":6,"name":"Axt"}],
        "protection":{"cur":70,"max":60}})");
    screen = std::make_unique<ArenaScreen>(app);
    ArenaScreen& s = *screen;
    EXPECT_EQ(s.idleClipFile, "a/idle.glb");
    EXPECT_EQ(s.walkClipFile, "a/walk.glb");
    EXPECT_EQ(s.attackClipFile, "7");
    EXPECT_EQ(s.deadClipFile, "");
    EXPECT_DOUBLE_EQ(s.staticBaseDamage, 12.5);
    EXPECT_EQ(s.weaponDurability, 3);
    // A later active weapon wins, also one whose slot is not kept.
    EXPECT_EQ(s.activeWeaponSlot, 4);
    ASSERT_EQ(s.weapons.size(), 3u);
    EXPECT_EQ(s.weapons[0].invId, 9007199254740993);
    EXPECT_EQ(s.weapons[0].damage, 30);
    EXPECT_EQ(s.weapons[0].durability, 100);
    EXPECT_EQ(s.weapons[0].level, 1);
    EXPECT_EQ(s.weapons[1].invId, INT64_MAX);
    EXPECT_EQ(s.weapons[2].name, "Axt");
    // The armour is the HP until the server tells, clamped to its maximum.
    EXPECT_EQ(s.protectionCur, 70);
    EXPECT_DOUBLE_EQ(s.world.localMaxHp, 60.0);
    EXPECT_DOUBLE_EQ(s.world.localHp, 60.0);
    EXPECT_DOUBLE_EQ(s.lastKnownHp, 60.0);

    for (const char* text : {"", "kein JSON", "[1,2]", R"({"weapons":"keine"})"}) {
        app.session.loaderReply = text;
        screen = std::make_unique<ArenaScreen>(app);
        EXPECT_TRUE(screen->weapons.empty()) << text;
        EXPECT_EQ(screen->activeWeaponSlot, 1) << text;
        EXPECT_EQ(screen->protectionMax, 0) << text;
        EXPECT_LT(screen->world.localMaxHp, 0.0) << text;
    }
}

struct NoticeCase {
    const char* name;
    std::function<void(ArenaScreen&)> prepare;
    const char* text;
};

void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }

class EndingNotices : public ArenaEnter, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(EndingNotices, LeadBackToTheCampWithoutBooking) {
    // No link: nothing the server sends can empty the world meanwhile.
    app.config.arena_ws_url = arena_test::deadWsUrl();
    ArenaScreen& s = enter(3);
    app.requestedScreen = ScreenId::Arena;
    GetParam().prepare(s);
    const auto draw = [&] { s.draw(1.0f / 60.0f); };
    // The refused link settles first (a level error still shows the reconnection's text), and a
    // window that sizes itself to its text is hidden in its first frame.
    ASSERT_TRUE(framesUntil([&] { return s.socket.state.load() >= ArenaSocket::Closed; }));
    for (int i = 0; i < 3; ++i) ui.frame(draw);
    ImGuiWindow* hud = ImGui::FindWindowByName("##notice");
    ASSERT_NE(hud, nullptr);
    EXPECT_NE(testing_support::findDrawnText(testing_support::drawnTexts(), GetParam().text), nullptr);
    const std::string label = std::string("##noticeback");
    const std::optional<ImVec2> button = hoverFind(label, draw);
    ASSERT_TRUE(button.has_value());
    EXPECT_EQ(app.requestedScreen, ScreenId::Arena);
    ui.click(*button, draw);
    EXPECT_EQ(app.requestedScreen, ScreenId::MainFrame);
    EXPECT_EQ(s.socket.state.load(), ArenaSocket::Idle);
    for (const char* action : {"mark_arena_exit_intent", "finish_arena_session", "save_protection", "player_died"})
        EXPECT_TRUE(web.bookings(action).empty()) << action;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndingNotices,
    ::testing::Values(NoticeCase{"ForcedLogout", [](ArenaScreen& s) { s.world.forceLogout = true; }, "Du wurdest abgemeldet."},
                      NoticeCase{"JoinRefused", [](ArenaScreen& s) { s.world.joinDeniedText = "Arena voll"; }, "Arena voll"},
                      NoticeCase{"SessionEnded", [](ArenaScreen& s) { s.world.sessionEndText = "Arena-Sitzung beendet."; },
                                 "Arena-Sitzung beendet."},
                      NoticeCase{"LevelError", [](ArenaScreen& s) { s.levelError = "Arena nicht ladbar"; }, "Arena nicht ladbar"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ArenaEnter, NoticesThatDoNotEndTheVisitHaveNoWayBack) {
    app.config.arena_ws_url = arena_test::deadWsUrl();
    ArenaScreen& s = enter(3);
    s.switching = true;
    const auto draw = [&] { s.draw(1.0f / 60.0f); };
    ui.frame(draw);
    ui.frame(draw);
    EXPECT_NE(testing_support::findDrawnText(testing_support::drawnTexts(), "Arena-Wechsel ..."), nullptr);
    const std::string label = std::string("##noticeback");
    EXPECT_FALSE(hoverFind(label, draw).has_value());
}

}  // namespace
