// Leaving and death on the test clock against both stand-ins: the voluntary
// countdown and what cancels it, the session end with its retries, the death
// booking, the death notice and the lost SP, the hits the watch sees, the
// bodies of the session end, and the remote players who leave while dead.
#include "tests/arena/ArenaTestSupport.h"
#include "tests/arena/HudTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PageHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using arena_test::ArenaFixture;
using arena_test::json;
using standin::ArenaBackEnd;
using testing_support::LogCapture;
using testing_support::TextRecorder;

const char* const kInCombat = "Im Kampf \xE2\x80\x94 Verlassen erst 2 Sek. nach dem letzten Treffer m\xC3\xB6glich";

std::string waiting(int attempts) {
    return "Warte auf Speicher-Best\xC3\xA4tigung... (" + std::to_string(attempts) + ")";
}

class ArenaLeave : public ArenaFixture {
protected:
    void SetUp() override {
        ArenaFixture::SetUp();
        app.requestedScreen = ScreenId::Arena;
        app.currentScreen = ScreenId::Arena;
    }

    // A screen of arena 7 that has joined; its connection's id.
    int joinedScreen() {
        enter(7);
        const int link = upgradedConnection();
        // The head-up display data in too: its reply sets the exit delay.
        EXPECT_TRUE(framesUntil([&] {
            return screen->joined && screen->spawned && !screen->entryBookingInFlight && screen->hudApplied;
        }));
        // In the fight rectangle, where hits count: a spawn on the eastern line is in the safe zone.
        screen->playerX = 0.0f;
        screen->playerZ = 0.0f;
        screen->safeZoneActive = false;
        frame();
        return link;
    }
    // A screen without a link whose own first bookings are dropped.
    ArenaScreen& quietScreen() {
        app.config.arena_ws_url = arena_test::deadWsUrl();
        ArenaScreen& s = enter(7);
        s.requests.clear();
        return s;
    }
    // The queued, not yet started booking of the action, else null.
    const PendingRequest* queued(const std::string& action) const {
        for (const PendingRequest& r : screen->requests) {
            if (r.started) continue;
            const json body = json::parse(r.body, nullptr, false);
            if (body.is_object() && body.value("action", "") == action) return &r;
        }
        return nullptr;
    }
    bool serverHas(int link, const std::string& t) const {
        return arenaServer.waitFor(
            [&](const std::vector<standin::ArenaConnection>& all) {
                for (const standin::ArenaConnection& c : all)
                    if (c.id == link) return !arena_test::sentOfType(c, t).empty();
                return false;
            },
            std::chrono::seconds(30));
    }
    // Pumps the queue alone, moving the clock on to every booking's time, until done holds.
    bool pumpUntil(const std::function<bool()>& done) {
        return arena_test::waitFor(done, [&] {
            for (const PendingRequest& r : screen->requests)
                if (!r.started && r.dueAt > clock.now) clock.now = r.dueAt;
            screen->pumpRequests();
        });
    }
};

TEST_F(ArenaLeave, VoluntaryLeaveAgainstBothStandIns) {
    const int link = joinedScreen();
    ArenaScreen& s = *screen;
    ArenaSessionTotals& totals = app.session.arenaTotals;
    totals.kills = 4;
    totals.crates = 2;
    totals.silver = 100.0;
    totals.sp = 12.5;
    totals.killKeys = {"enemy_db:1"};
    web.arena->scriptActionTimes("finish_arena_session", ArenaBackEnd::Answer{200, R"({"success":false})"}, 3);

    // The countdown runs the exit delay; damage at its ninth second ends it without a word.
    const double t0 = clock.now;
    s.requestLeave();
    EXPECT_TRUE(s.leavePending);
    EXPECT_DOUBLE_EQ(s.leaveAt, t0 + 10.0);
    clock.now = t0 + 9.0;
    frame();
    EXPECT_TRUE(s.leavePending);
    s.world.localHp -= 5.0;
    frame();
    EXPECT_FALSE(s.leavePending);
    EXPECT_EQ(s.noticeText, "");
    EXPECT_DOUBLE_EQ(s.lastDamageTakenAt, t0 + 9.0);

    // 1.9 s after the hit the exit is refused, 2.0 s after it is accepted.
    clock.now = t0 + 10.9;
    s.requestLeave();
    EXPECT_FALSE(s.leavePending);
    EXPECT_EQ(s.noticeText, kInCombat);
    clock.now = t0 + 11.0;
    s.requestLeave();
    ASSERT_TRUE(s.leavePending);
    const double t1 = clock.now;
    EXPECT_DOUBLE_EQ(s.leaveAt, t1 + 10.0);
    clock.now = t1 + 9.99;
    frame();
    EXPECT_FALSE(s.leaveFinishing);
    clock.now = t1 + 10.0;
    frame();
    ASSERT_TRUE(s.leaveFinishing);
    ASSERT_TRUE(serverHas(link, "leave"));
    EXPECT_EQ(arena_test::sentOfType(connection(link), "leave").at(0), (json{{"t", "leave"}}));

    // Refused three times: each attempt after 1.4, 1.8, 2.2, then 2.6 s.
    const double delays[] = {1.4, 1.8, 2.2, 2.6};
    for (int attempt = 1; attempt <= 4; ++attempt) {
        ASSERT_TRUE(framesUntil([&] { return queued("finish_arena_session") != nullptr; })) << attempt;
        const double due = queued("finish_arena_session")->dueAt;
        EXPECT_NEAR(due - clock.now, delays[attempt - 1], 1e-9) << attempt;
        EXPECT_EQ(s.leaveStatusText, attempt == 1 ? "" : waiting(attempt - 1));
        if (attempt == 4) {
            TextRecorder texts;
            frame();
            EXPECT_TRUE(texts.shows(waiting(3)));
        }
        clock.now = due - 0.01;
        frame();
        EXPECT_NE(queued("finish_arena_session"), nullptr) << attempt;
        EXPECT_EQ(web.bookings("finish_arena_session").size(), static_cast<std::size_t>(attempt - 1));
        clock.now = due;
        ASSERT_TRUE(framesUntil([&] { return web.bookings("finish_arena_session").size() == static_cast<std::size_t>(attempt); }));
    }
    ASSERT_TRUE(framesUntil([&] { return app.requestedScreen == ScreenId::MainFrame; }));

    EXPECT_EQ(web.bookings("mark_arena_exit_intent").size(), 1u);
    const std::vector<json> finishes = web.bookings("finish_arena_session");
    for (const json& body : finishes)
        EXPECT_EQ(body, (json{{"action", "finish_arena_session"},
                              {"session_silver", 103.6},
                              {"session_gold", 0},
                              {"session_sp", 12.5},
                              {"kills", 4},
                              {"crates", 2},
                              {"skip_kill_silver_bonus", false},
                              {"leave_via_button", true},
                              {"exit_from_death", false}}));
    EXPECT_EQ(totals.kills, 0);
    EXPECT_EQ(totals.silver, 0.0);
    EXPECT_TRUE(totals.killKeys.empty());
    EXPECT_EQ(s.leaveStatusText, "");
    const std::vector<json> saves = web.bookings("save_protection");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], (json{{"action", "save_protection"}, {"current_protection", 35}, {"player_max_hp", 60}}));
    EXPECT_EQ(s.socket.state.load(), ArenaSocket::Idle);
    EXPECT_TRUE(web.bookings("player_died").empty());
}

TEST_F(ArenaLeave, DeathByALethalHitAgainstBothStandIns) {
    const int link = joinedScreen();
    ArenaScreen& s = *screen;
    s.spTotal = 500.0;
    web.arena->scriptActionTimes("player_died",
                                 ArenaBackEnd::Answer{200, R"({"success":true,"duplicate_death_ignored":true})"}, 1);
    web.arena->scriptAction("current_sp", ArenaBackEnd::Answer{200, R"({"success":true,"current_sp":470})"});
    LogCapture log;

    ASSERT_TRUE(arenaServer.push(link, json{{"t", "pvp_hit"}, {"to", "self"}, {"dmg", 75}, {"attacker_id", 555}}.dump()));
    ASSERT_TRUE(framesUntil([&] { return s.dead; }));
    const double death = clock.now;
    EXPECT_TRUE(s.pvpDeath);
    EXPECT_TRUE(s.leavePending);
    EXPECT_DOUBLE_EQ(s.leaveAt, death + 3.0);
    EXPECT_DOUBLE_EQ(s.deathStartedAt, death);

    // A duplicate answer: the camp page is read once, then the death is booked again.
    ASSERT_TRUE(framesUntil([&] { return s.deathBooked; }));
    const std::vector<json> deaths = web.bookings("player_died");
    ASSERT_EQ(deaths.size(), 2u);
    for (const json& d : deaths) EXPECT_EQ(d, (json{{"action", "player_died"}, {"pvp_death", 1}}));
    const auto reads = web.requestsTo("/public/index.php");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].query, "page=lager&left_arena=1");
    EXPECT_TRUE(log.contains("Todes-Sperre gelesen HTTP 200")) << log.all();

    // The loss is asked for once it is known; no more polls follow.
    ASSERT_TRUE(framesUntil([&] { return s.lostSp > 0.0; }));
    EXPECT_DOUBLE_EQ(s.lostSp, 30.0);

    // The server hears of the death after the 1.6 s clip.
    clock.now = death + 1.59;
    frame();
    EXPECT_FALSE(s.deathNoticeSent);
    clock.now = death + 1.6;
    frame();
    EXPECT_TRUE(s.deathNoticeSent);
    ASSERT_TRUE(serverHas(link, "player_died"));
    const std::vector<json> notices = arena_test::sentOfType(connection(link), "player_died");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], (json{{"t", "player_died"}, {"arena", 7}}));

    for (double t = 2.0; t < 3.0; t += 0.35) {
        clock.now = death + t;
        frame();
    }
    EXPECT_EQ(web.bookings("current_sp").size(), 1u);
    EXPECT_FALSE(s.leaveFinishing);

    // After 3 s: the session end as an exit by death, then protection 0.
    clock.now = death + 3.0;
    frame();
    ASSERT_TRUE(s.leaveFinishing);
    ASSERT_NE(queued("finish_arena_session"), nullptr);
    EXPECT_NEAR(queued("finish_arena_session")->dueAt - clock.now, 1.4, 1e-9);
    clock.now += 1.4;
    ASSERT_TRUE(framesUntil([&] { return app.requestedScreen == ScreenId::MainFrame; }));
    const std::vector<json> finishes = web.bookings("finish_arena_session");
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0]["exit_from_death"], true);
    EXPECT_EQ(finishes[0]["skip_kill_silver_bonus"], true);
    EXPECT_EQ(finishes[0]["leave_via_button"], false);
    EXPECT_EQ(web.bookings("save_protection").at(0),
              (json{{"action", "save_protection"}, {"current_protection", 0}, {"player_max_hp", 60}}));
    EXPECT_TRUE(web.bookings("mark_arena_exit_intent").empty());
    EXPECT_TRUE(arena_test::sentOfType(connection(link), "leave").empty());
    EXPECT_EQ(web.bookings("current_sp").size(), 1u);
    EXPECT_EQ(s.socket.state.load(), ArenaSocket::Idle);
}

// Killed while a voluntary countdown runs (here by the server's word, at an HP
// too low for the watch to see a hit): the leave becomes a death, and the
// dialog, the notices and the session end all tell of it.
TEST_F(ArenaLeave, DeathDuringAVoluntaryCountdownIsADeath) {
    const int link = joinedScreen();
    ArenaScreen& s = *screen;
    ArenaSessionTotals& totals = app.session.arenaTotals;
    totals.kills = 3;
    totals.silver = 100.0;
    s.killSilverBonusPct = 5.0;
    s.spTotal = 500.0;
    web.arena->scriptAction("current_sp", ArenaBackEnd::Answer{200, R"({"success":true,"current_sp":470})"});
    s.world.localHp = 0.4;
    s.lastKnownHp = 0.4;
    s.requestLeave();
    ASSERT_TRUE(s.leavePending);
    ASSERT_FALSE(s.dead);
    TextRecorder texts;
    frame();
    EXPECT_TRUE(texts.shows("115,00")) << "alive, the kill bonus counts";

    clock.now += 1.0;
    ASSERT_TRUE(arenaServer.push(link, json{{"t", "death_reason"}, {"reason", "pvp"}}.dump()));
    ASSERT_TRUE(framesUntil([&] { return s.world.localHp <= 0.0; }));
    const double death = clock.now;
    ASSERT_TRUE(s.dead);
    EXPECT_TRUE(s.leavePending);
    EXPECT_DOUBLE_EQ(s.leaveAt, death + 3.0);
    texts.clear();
    frame();
    EXPECT_TRUE(texts.shows("DU BIST GEFALLEN"));
    EXPECT_TRUE(texts.shows("ZUR\xC3\x9C" "CK ZUR HEIMST\xC3\x84TTE"));
    EXPECT_FALSE(texts.shows("WEITERK\xC3\x84MPFEN"));
    EXPECT_TRUE(texts.shows("100,00"));
    EXPECT_FALSE(texts.shows("115,00"));

    // The server hears of the death after the clip, and the SP lost to the player are asked for.
    ASSERT_TRUE(framesUntil([&] { return s.deathBooked && s.lostSp > 0.0; }));
    EXPECT_DOUBLE_EQ(s.lostSp, 30.0);
    clock.now = death + 1.6;
    frame();
    ASSERT_TRUE(serverHas(link, "player_died"));
    EXPECT_EQ(arena_test::sentOfType(connection(link), "player_died").size(), 1u);

    clock.now = death + 3.0;
    frame();
    ASSERT_TRUE(s.leaveFinishing);
    clock.now += 1.4;
    ASSERT_TRUE(framesUntil([&] { return app.requestedScreen == ScreenId::MainFrame; }));
    const std::vector<json> finishes = web.bookings("finish_arena_session");
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_DOUBLE_EQ(finishes[0]["session_silver"].get<double>(), 100.0) << "the sum the dialog showed";
    EXPECT_EQ(finishes[0]["exit_from_death"], true);
    EXPECT_EQ(finishes[0]["leave_via_button"], false);
    EXPECT_TRUE(arena_test::sentOfType(connection(link), "leave").empty());
    EXPECT_TRUE(web.bookings("mark_arena_exit_intent").empty());
    EXPECT_EQ(web.bookings("player_died").size(), 1u);
}

// The countdown runs out on a player at 0 HP whom the watch never saw die (not
// spawned yet): the session end books a death, and the dialog shows one too.
TEST_F(ArenaLeave, SessionEndBookedAsADeathShowsADeath) {
    ArenaScreen& s = quietScreen();
    ArenaSessionTotals& totals = app.session.arenaTotals;
    totals.kills = 3;
    totals.silver = 100.0;
    s.killSilverBonusPct = 5.0;
    s.world.localMaxHp = 60.0;
    s.world.localHp = 40.0;
    s.lastKnownHp = 40.0;
    s.requestLeave();
    ASSERT_FALSE(s.dead);
    s.world.localHp = 0.0;
    s.lastKnownHp = 0.0;
    clock.now = s.leaveAt;
    TextRecorder texts;
    frame();
    EXPECT_TRUE(s.dead);
    EXPECT_TRUE(texts.shows("DU BIST GEFALLEN"));
    EXPECT_TRUE(texts.shows("100,00"));
    EXPECT_FALSE(texts.shows("115,00"));
    ASSERT_TRUE(framesUntil([&] { return s.leaveFinishing; }));
    ASSERT_TRUE(pumpUntil([&] { return !web.bookings("finish_arena_session").empty(); }));
    EXPECT_DOUBLE_EQ(web.bookings("finish_arena_session").at(0)["session_silver"].get<double>(), 100.0);
}

// A text that kills the player came in before a voluntary countdown ran out,
// and no frame read it (a frame reads at most 32): the way out reads it before
// it decides, so the leave becomes a death, with its 3 s, its notice and its
// session end, as if a frame had read it.
struct UnreadDeathCase {
    const char* name;
    json text;
};

void PrintTo(const UnreadDeathCase& c, std::ostream* out) { *out << c.name; }

class DeathUnreadAtALeavesEnd : public ArenaLeave, public ::testing::WithParamInterface<UnreadDeathCase> {};

TEST_P(DeathUnreadAtALeavesEnd, IsBookedAsADeath) {
    const int link = joinedScreen();
    ArenaScreen& s = *screen;
    ArenaSessionTotals& totals = app.session.arenaTotals;
    totals.kills = 3;
    totals.silver = 100.0;
    s.killSilverBonusPct = 5.0;  // alive: 115
    s.requestLeave();
    ASSERT_TRUE(s.leavePending);
    ASSERT_FALSE(s.dead);
    const std::size_t before = s.socket.pending();
    ASSERT_TRUE(arenaServer.push(link, GetParam().text.dump()));
    ASSERT_TRUE(arena_test::waitFor([&] { return s.socket.pending() > before; }, [] {}));

    // The countdown's end, with the text still unread.
    clock.now = s.leaveAt;
    s.watchLeaveAndDeath();
    EXPECT_EQ(s.socket.pending(), 0u);
    EXPECT_TRUE(s.dead);
    EXPECT_FALSE(s.leaveFinishing);
    EXPECT_DOUBLE_EQ(s.leaveAt, clock.now + 3.0);

    ASSERT_TRUE(arena_test::waitFor([&] { return app.requestedScreen == ScreenId::MainFrame; }, [&] {
        clock.now += 0.05;
        frame();
    }));
    EXPECT_TRUE(s.dead);
    const std::vector<json> finishes = web.bookings("finish_arena_session");
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0], (json{{"action", "finish_arena_session"},
                                 {"session_silver", 100.0},
                                 {"session_gold", 0},
                                 {"session_sp", 0.0},
                                 {"kills", 3},
                                 {"crates", 0},
                                 {"skip_kill_silver_bonus", true},
                                 {"leave_via_button", false},
                                 {"exit_from_death", true}}));
    const std::vector<json> saves = web.bookings("save_protection");
    ASSERT_FALSE(saves.empty());
    EXPECT_EQ(saves[0]["current_protection"], 0);
    EXPECT_EQ(web.bookings("player_died").size(), 1u);
    EXPECT_TRUE(web.bookings("mark_arena_exit_intent").empty());
    // The server heard of the death, and of no leave: all the screen sent is there once the link has ended.
    ASSERT_TRUE(linkEnded(link));
    EXPECT_EQ(arena_test::sentOfType(connection(link), "player_died"),
              (std::vector<json>{json{{"t", "player_died"}, {"arena", 7}}}));
    EXPECT_TRUE(arena_test::sentOfType(connection(link), "leave").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DeathUnreadAtALeavesEnd,
    ::testing::Values(UnreadDeathCase{"DeathReason", json{{"t", "death_reason"}, {"reason", "pvp"}}},
                      UnreadDeathCase{"OwnPvpDown", json{{"t", "pvp_down"}, {"id", arena_test::kOwnId}}},
                      UnreadDeathCase{"KillingPvpHit",
                                      json{{"t", "pvp_hit"}, {"to", "self"}, {"dmg", 75}, {"attacker_id", 555}}}),
    [](const auto& param) { return std::string(param.param.name); });

struct EndCase {
    const char* name;
    double silver;
    int32_t kills;
    bool dead;
    double hp;
    double maxHp;
    int32_t protection;
    int32_t protectionMax;
    double sessionSilver;
    int32_t current;
    int32_t maximum;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class SessionEnds : public ArenaLeave, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SessionEnds, BookSilverAndProtection) {
    const EndCase& c = GetParam();
    ArenaScreen& s = quietScreen();
    app.session.arenaTotals.silver = c.silver;
    app.session.arenaTotals.kills = c.kills;
    s.world.localHp = c.hp;
    s.world.localMaxHp = c.maxHp;
    s.protectionCur = c.protection;
    s.protectionMax = c.protectionMax;
    s.dead = c.dead;
    s.deathBooked = c.dead;
    s.finishLeave();
    ASSERT_TRUE(pumpUntil([&] { return app.requestedScreen == ScreenId::MainFrame; }));
    const std::vector<json> finishes = web.bookings("finish_arena_session");
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_DOUBLE_EQ(finishes[0]["session_silver"].get<double>(), c.sessionSilver);
    EXPECT_EQ(finishes[0]["exit_from_death"], c.dead);
    const std::vector<json> saves = web.bookings("save_protection");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0]["current_protection"], c.current);
    EXPECT_EQ(saves[0]["player_max_hp"], c.maximum);
    EXPECT_EQ(web.bookings("mark_arena_exit_intent").size(), c.dead ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionEnds,
    ::testing::Values(EndCase{"KillBonusWhenAlive", 100.0, 4, false, 40.0, 60.0, 0, 0, 103.6, 40, 60},
                      EndCase{"NoBonusAfterDeath", 100.0, 4, true, 0.0, 60.0, 0, 0, 100.0, 0, 60},
                      EndCase{"HalvesRoundAwayFromZero", 10.125, 0, false, 40.0, 60.0, 0, 0, 10.13, 40, 60},
                      EndCase{"LowHpKeepsOne", 0.0, 0, false, 0.4, 60.0, 0, 0, 0.0, 1, 60},
                      EndCase{"NoHpAndNoMaximumSaves100", 5.0, 0, false, -1.0, -1.0, 0, 0, 5.0, 1, 100},
                      EndCase{"NoHpTakesTheProfile", 10.0, 5, false, -1.0, -1.0, 35, 50, 10.45, 35, 50}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ArenaLeave, SaveRefusedSixTimesLeavesAnyway) {
    ArenaScreen& s = quietScreen();
    web.arena->scriptAction("save_protection", ArenaBackEnd::Answer{200, R"({"success":false})"});
    LogCapture log;
    s.world.localHp = 40.0;
    s.world.localMaxHp = 60.0;
    s.finishLeave();
    std::vector<double> delays;
    std::size_t seen = 0;
    ASSERT_TRUE(arena_test::waitFor([&] { return app.requestedScreen == ScreenId::MainFrame; }, [&] {
        if (const PendingRequest* r = queued("save_protection"); r != nullptr && delays.size() == seen) {
            delays.push_back(r->dueAt - clock.now);
            ++seen;
        }
        for (const PendingRequest& r : s.requests)
            if (!r.started && r.dueAt > clock.now) clock.now = r.dueAt;
        s.pumpRequests();
    }));
    EXPECT_EQ(web.bookings("save_protection").size(), 6u);
    ASSERT_EQ(delays.size(), 6u);
    const double expected[] = {0.0, 1.2, 1.6, 2.0, 2.4, 2.8};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(delays[i], expected[i], 1e-9) << i;
    EXPECT_TRUE(log.contains("INFO  save_protection 40 HTTP 200 {\"success\":false}")) << log.all();
}

// Credits that arrive while the session end is retried are not part of what it
// books: the accepted end takes out only what it booked.
TEST_F(ArenaLeave, AcceptedSessionEndKeepsCreditsThatCameDuringItsRetries) {
    ArenaScreen& s = quietScreen();
    ArenaSessionTotals& totals = app.session.arenaTotals;
    totals.kills = 4;
    totals.crates = 2;
    totals.silver = 100.0;
    totals.sp = 12.5;
    totals.killKeys = {"enemy_db:1"};
    totals.crateKeys = {"31"};
    web.arena->scriptActionTimes("finish_arena_session", ArenaBackEnd::Answer{200, R"({"success":false})"}, 1);
    s.world.localHp = 40.0;
    s.world.localMaxHp = 60.0;
    s.finishLeave();
    ASSERT_TRUE(pumpUntil([&] { return s.leaveStatusText == waiting(1); }));

    // The server confirms a further kill and its silver while the end waits.
    s.world.events.push_back(
        {{"t", "reward_persisted"}, {"session_kills", 5}, {"session_silver", 130.0}, {"session_crates", 2}});
    s.dispatchEvents();
    totals.sp += 3.0;
    totals.killKeys.insert("enemy_db:2");
    ASSERT_EQ(totals.kills, 5);

    ASSERT_TRUE(pumpUntil([&] { return app.requestedScreen == ScreenId::MainFrame; }));
    const std::vector<json> finishes = web.bookings("finish_arena_session");
    ASSERT_EQ(finishes.size(), 2u);
    EXPECT_EQ(finishes[1]["kills"], 4);
    EXPECT_EQ(totals.kills, 1);
    EXPECT_EQ(totals.crates, 0);
    EXPECT_DOUBLE_EQ(totals.silver, 30.0);
    EXPECT_DOUBLE_EQ(totals.sp, 3.0);
    EXPECT_EQ(totals.killKeys, (std::set<std::string>{"enemy_db:2"}));
    EXPECT_TRUE(totals.crateKeys.empty());
}

// The ways out of the arena (a leave after the countdown the server set, a
// death by a player, a switch) while the back end holds each kill booking and
// a burst of credits fills the queue's places in flight. The way out does not
// wait behind the credits, the death's lost-SP poll goes with it, and
// everything queued before it (the credits, a coin's loot, a wear booking and
// the alloy batch its start flushes) reaches the back end once each: what the
// screen still held when the App dropped it goes out through the App's outbox.
// In the columns where the back end refuses each kill's first post for now
// (rate_limited, at once or after it held the post), every kill is posted
// once more and booked, whether the refusal reached the screen or came after
// it had gone. In the column where it answers the coin's first loot post
// "loot_token_required" after the screen has gone, the coin is asked again
// and granted.
struct WayOut {
    const char* name;
    double exitDelay;  // the leave's countdown as the server sets it
    // How long the way out itself takes on the arena clock: its countdown, and
    // for the session end the 1.4 s before its first attempt.
    double ownTime;
    std::function<void(ArenaScreen&)> start;
    std::function<bool(const App&)> ended;
};

struct KillAnswers {
    const char* name;  // empty for the column of plain bookings
    // The answer to the first post of each kill_uid, when it is not booked.
    std::optional<ArenaBackEnd::Answer> firstPost;
    // How long the back end holds a post it books.
    std::chrono::milliseconds bookedAfter;
    // The answer to the coin's first loot post, when it is not granted.
    std::optional<ArenaBackEnd::Answer> firstLootPost = std::nullopt;
};

using WayOutCase = std::tuple<WayOut, KillAnswers>;

void PrintTo(const WayOutCase& c, std::ostream* out) { *out << std::get<0>(c).name << std::get<1>(c).name; }

class WaysOut : public ArenaLeave, public ::testing::WithParamInterface<WayOutCase> {};

TEST_P(WaysOut, BookEverythingQueuedBeforeThemOnce) {
    const auto& [way, answers] = GetParam();
    web.arena->scriptAction("kill_enemy", ArenaBackEnd::Answer{200, R"({"success":true})", answers.bookedAfter});
    if (answers.firstPost) web.arena->scriptFirstOfEach("kill_enemy", "kill_uid", *answers.firstPost);
    if (answers.firstLootPost) web.arena->scriptFirstOfEach("loot_crate", "pickup_seq", *answers.firstLootPost);
    ArenaScreen& s = quietScreen();
    app.requestedScreen = ScreenId::Arena;
    s.applyHudData({{"exit_delay_seconds", way.exitDelay}});
    s.spawned = true;
    s.world.localMaxHp = 60.0;
    s.world.localHp = 40.0;
    s.spTotal = 30.0;
    constexpr std::size_t kCredits = 30;
    for (std::size_t i = 0; i < kCredits; ++i)
        s.dispatchEvent({{"t", "enemy_kill_credit"}, {"enemy_id", 100 + i}, {"kill_uid", "held-" + std::to_string(i)}});
    s.dispatchEvent({{"t", "coin_pickup_credit"}, {"crate_id", 501}, {"type", "silver"}, {"event_token", "lt"}});
    for (int hit = 0; hit < 5; ++hit) s.noteArmorWear();
    // One alloy hit waits in the batch, which the way out sends.
    s.activeAlloyType = "fire";
    s.activeAlloyHits = 3;
    s.sendAlloyRefresh(true, 100);
    ASSERT_TRUE(pumpUntil([&] { return web.bookings("kill_enemy").size() >= ArenaScreen::kMaxRequestsInFlight; }));

    // The arena clock stands while a booking of the way out is on the wire, as
    // if the back end answered it at once; it runs on while only credits wait.
    const auto wayOutOnTheWire = [&] {
        return std::any_of(s.requests.begin(), s.requests.end(),
                           [](const PendingRequest& r) { return r.wayOut && r.started; });
    };
    const double startedAt = clock.now;
    way.start(s);
    const bool ended = arena_test::waitFor([&] { return way.ended(app); }, [&] {
        if (!wayOutOnTheWire()) clock.now += 0.05;
        s.watchLeaveAndDeath();
        s.pumpRequests();
    });
    std::string waiting;
    std::size_t creditsNotStarted = 0;
    for (const PendingRequest& r : s.requests) {
        if (r.body.find("kill_enemy") != std::string::npos) creditsNotStarted += r.started ? 0 : 1;
        else waiting += " " + r.body + (r.started ? " (started)" : "");
    }
    ASSERT_TRUE(ended) << "bookings besides the kills:" << waiting;
    EXPECT_LE(clock.now - startedAt, way.ownTime + 0.3) << "bookings besides the kills:" << waiting;
    EXPECT_GT(creditsNotStarted, 0u) << "the way out overtook no credit: nothing left for the outbox";
    if (s.pvpDeath) {
        EXPECT_FALSE(web.bookings("current_sp").empty());
        EXPECT_DOUBLE_EQ(s.lostSp, 30.0) << "the dialog shows the SP the death cost";
    }

    // The App drops the screen at the top of the next frame; the outbox goes
    // on by the arena clock.
    screen.reset();
    std::size_t mostInFlight = 0;
    ASSERT_TRUE(arena_test::waitFor([&] { return app.outbox.pending().empty(); }, [&] {
        const auto& out = app.outbox.pending();
        // Nothing due now: on to the next booking's time, whatever is on the wire.
        double next = std::numeric_limits<double>::infinity();
        for (const PendingRequest& r : out)
            if (!r.started) next = std::min(next, r.dueAt);
        if (next > clock.now && std::isfinite(next)) clock.now = next;
        app.outbox.pump();
        mostInFlight = std::max<std::size_t>(
            mostInFlight, std::count_if(out.begin(), out.end(), [](const PendingRequest& r) { return r.started; }));
    }));
    EXPECT_LE(mostInFlight, ArenaScreen::kMaxRequestsInFlight);
    // Booked: a post the back end took. A kill refused for now is posted once
    // more, and none is posted again once booked.
    const std::size_t posts = answers.firstPost ? 2 : 1;
    std::map<std::string, std::size_t> postsOf;
    for (const json& kill : web.bookings("kill_enemy")) ++postsOf[kill.value("kill_uid", "")];
    std::size_t booked = 0;
    for (const auto& [uid, n] : postsOf) {
        EXPECT_EQ(n, posts) << uid;
        if (n >= posts) ++booked;
    }
    EXPECT_EQ(booked, kCredits) << "booked " << booked << " of " << kCredits;
    EXPECT_EQ(web.bookings("kill_enemy").size(), posts * kCredits);
    // Asked once more under the same sequence and granted (the stand-in grants
    // every post with a token that it does not refuse).
    const std::vector<json> loots = web.bookings("loot_crate");
    ASSERT_EQ(loots.size(), answers.firstLootPost ? 2u : 1u);
    for (const json& loot : loots) EXPECT_EQ(loot, loots.front());
    EXPECT_EQ(web.bookings("armor_decay").size(), 1u);
    ASSERT_EQ(web.bookings("alloy_hit_batch").size(), 1u);
    EXPECT_EQ(web.bookings("alloy_hit_batch")[0].at("hits").size(), 1u);
}

const ArenaBackEnd::Answer kRateLimited{200, R"({"success":false,"message":"rate_limited"})"};

INSTANTIATE_TEST_SUITE_P(
    Cases, WaysOut,
    ::testing::Combine(
        ::testing::Values(WayOut{"Leave", 10.0, 11.4, [](ArenaScreen& s) { s.requestLeave(); },
                                 [](const App& a) { return a.requestedScreen == ScreenId::MainFrame; }},
                          WayOut{"LeaveAfterOneSecond", 1.0, 2.4, [](ArenaScreen& s) { s.requestLeave(); },
                                 [](const App& a) { return a.requestedScreen == ScreenId::MainFrame; }},
                          WayOut{"DeathByAPlayer", 10.0, 4.4,
                                 [](ArenaScreen& s) { s.dispatchEvent({{"t", "death_reason"}, {"reason", "pvp"}}); },
                                 [](const App& a) { return a.requestedScreen == ScreenId::MainFrame; }},
                          WayOut{"Switch", 10.0, 0.0, [](ArenaScreen& s) { s.softSwitchArena(2); },
                                 [](const App& a) { return a.pendingArena != nullptr; }}),
        // Where the refusal comes at once the back end holds what it books,
        // so that the screen's posts again are still waiting when it goes;
        // where the refusal is held, that alone keeps the credits waiting.
        ::testing::Values(KillAnswers{"", std::nullopt, std::chrono::seconds(2)},
                          KillAnswers{"FirstRefusedAtOnce", kRateLimited, std::chrono::seconds(2)},
                          KillAnswers{"FirstRefusedAfterTwoSeconds",
                                      ArenaBackEnd::Answer{kRateLimited.status, kRateLimited.body,
                                                           std::chrono::seconds(2)},
                                      std::chrono::milliseconds(0)},
                          // Held past the screen: the refusal reaches only the outbox.
                          KillAnswers{"LootNotYetKnownAfterTheScreen", std::nullopt, std::chrono::seconds(2),
                                      ArenaBackEnd::Answer{200, R"({"success":false,"message":"loot_token_required"})",
                                                           std::chrono::seconds(3)}})),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) + std::get<1>(param.param).name;
    });

// What the server persists is taken only where a session can have it: a
// negative figure leaves the total alone (it would turn the kill bonus against
// the player), one beyond int32 saturates, and the accepted session end takes
// out what it booked without overflowing.
struct PersistedCase {
    const char* name;
    json persisted;  // the reward_persisted before the leave
    int32_t kills;   // booked
    int32_t crates;
    double silver;
    double sessionSilver;
};

void PrintTo(const PersistedCase& c, std::ostream* out) { *out << c.name; }

class HostilePersisted : public ArenaLeave, public ::testing::WithParamInterface<PersistedCase> {};

TEST_P(HostilePersisted, NeverBookLessThanCollected) {
    const PersistedCase& c = GetParam();
    ArenaScreen& s = quietScreen();
    ArenaSessionTotals& totals = app.session.arenaTotals;
    totals.kills = 3;
    totals.crates = 2;
    totals.silver = 100.0;
    s.killSilverBonusPct = 5.0;
    s.world.localHp = 40.0;
    s.world.localMaxHp = 60.0;
    json persisted = c.persisted;
    persisted["t"] = "reward_persisted";
    s.world.events.push_back(persisted);
    s.dispatchEvents();
    EXPECT_EQ(totals.kills, c.kills);
    EXPECT_EQ(totals.crates, c.crates);
    EXPECT_DOUBLE_EQ(totals.silver, c.silver);

    // Refused once; the server persists more while the end is retried.
    web.arena->scriptActionTimes("finish_arena_session", ArenaBackEnd::Answer{200, R"({"success":false})"}, 1);
    s.finishLeave();
    ASSERT_TRUE(pumpUntil([&] { return s.leaveStatusText == waiting(1); }));
    s.world.events.push_back({{"t", "reward_persisted"}, {"session_kills", 5}, {"session_crates", 4}});
    s.dispatchEvents();
    ASSERT_TRUE(pumpUntil([&] { return app.requestedScreen == ScreenId::MainFrame; }));

    const std::vector<json> finishes = web.bookings("finish_arena_session");
    ASSERT_EQ(finishes.size(), 2u);
    for (const json& finish : finishes) {
        EXPECT_EQ(finish["kills"], c.kills);
        EXPECT_EQ(finish["crates"], c.crates);
        EXPECT_DOUBLE_EQ(finish["session_silver"].get<double>(), c.sessionSilver);
        EXPECT_GE(finish["session_silver"].get<double>(), c.silver);
    }
    EXPECT_EQ(totals.kills, std::max(5 - c.kills, 0));
    EXPECT_EQ(totals.crates, std::max(4 - c.crates, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostilePersisted,
    ::testing::Values(
        PersistedCase{"PlainFiguresAreTaken", json{{"session_kills", 4}, {"session_silver", 120.0}}, 4, 2, 120.0, 144.0},
        PersistedCase{"NegativeKills", json{{"session_kills", -1}}, 3, 2, 100.0, 115.0},
        PersistedCase{"Int32MinKills", json{{"session_kills", INT32_MIN}}, 3, 2, 100.0, 115.0},
        PersistedCase{"KillsFarBelowInt32", json{{"session_kills", -1e12}}, 3, 2, 100.0, 115.0},
        PersistedCase{"NegativeFractionOfAKill", json{{"session_kills", -0.5}}, 3, 2, 100.0, 115.0},
        PersistedCase{"Int32MinCrates", json{{"session_crates", INT32_MIN}}, 3, 2, 100.0, 115.0},
        PersistedCase{"NegativeSilver", json{{"session_silver", -50.0}}, 3, 2, 100.0, 115.0},
        // The server's own figure, saturated: 5 % of 100 silver per kill.
        PersistedCase{"KillsBeyondInt32Saturate", json{{"session_kills", 1e12}}, INT32_MAX, 2, 100.0,
                      100.0 + 5.0 * INT32_MAX},
        PersistedCase{"KillsBeyondInt64Saturate", json::parse(R"({"session_kills":18446744073709551615})"), INT32_MAX, 2,
                      100.0, 100.0 + 5.0 * INT32_MAX}),
    [](const auto& param) { return std::string(param.param.name); });

// The same for the coin loot's figures: a negative session sum counts as none
// (the coin's amount is added), a negative amount adds nothing, and sums too
// large for a double saturate (SP too), so the session end books numbers, the
// silver the dialog shows, and never less than was collected.
struct LootCase {
    const char* name;
    std::vector<std::string> replies;  // one coin credit each, silver unless the reply names a type
    double silver;                     // after the replies
    double gold;
    double jackpot;
    double sessionSilver;  // booked
    double sp = 0.0;       // after the replies, and booked
    double bonusPct = 5.0;
};

void PrintTo(const LootCase& c, std::ostream* out) { *out << c.name; }

class HostileLoot : public ArenaLeave, public ::testing::WithParamInterface<LootCase> {};

TEST_P(HostileLoot, NeverBookLessThanCollected) {
    const LootCase& c = GetParam();
    ArenaScreen& s = quietScreen();
    ArenaSessionTotals& totals = app.session.arenaTotals;
    totals.kills = 3;
    totals.silver = 100.0;
    totals.gold = 5.0;
    totals.jackpot = 10.0;
    s.killSilverBonusPct = c.bonusPct;
    s.world.localHp = 40.0;
    s.world.localMaxHp = 60.0;
    int32_t crate = 1;
    for (const std::string& reply : c.replies) {
        web.arena->scriptAction("loot_crate", ArenaBackEnd::Answer{200, reply});
        const std::size_t shown = s.floatingTexts.size();
        s.dispatchEvent({{"t", "coin_pickup_credit"}, {"crate_id", crate++}, {"type", "silver"}, {"event_token", "lt"}});
        ASSERT_TRUE(pumpUntil([&] { return s.floatingTexts.size() > shown && s.coinsInFlight.empty(); }));
    }
    web.arena->clearAction("loot_crate");
    // Exact: within a few units in the last place the largest double and
    // infinity would pass as equal.
    EXPECT_EQ(totals.silver, c.silver);
    EXPECT_EQ(totals.gold, c.gold);
    EXPECT_EQ(totals.jackpot, c.jackpot);
    EXPECT_EQ(totals.sp, c.sp);

    const double shown = s.sessionSilver(false).total;
    EXPECT_TRUE(std::isfinite(s.sessionSilver(false).bonus));
    s.finishLeave();
    ASSERT_TRUE(pumpUntil([&] { return app.requestedScreen == ScreenId::MainFrame; }));
    const std::vector<json> finishes = web.bookings("finish_arena_session");
    ASSERT_EQ(finishes.size(), 1u);
    ASSERT_TRUE(finishes[0]["session_silver"].is_number()) << finishes[0].dump();
    const double booked = finishes[0]["session_silver"].get<double>();
    EXPECT_EQ(booked, c.sessionSilver);
    EXPECT_EQ(booked, shown);
    EXPECT_GE(booked, c.silver);
    ASSERT_TRUE(finishes[0]["session_sp"].is_number()) << finishes[0].dump();
    EXPECT_EQ(finishes[0]["session_sp"].get<double>(), c.sp);
    // The accepted end takes out what it booked, and leaves no figure that is not a number.
    EXPECT_EQ(totals.silver, 0.0);
    EXPECT_EQ(totals.gold, 0.0);
    EXPECT_EQ(totals.jackpot, 0.0);
}

constexpr double kMaxDouble = std::numeric_limits<double>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileLoot,
    ::testing::Values(
        LootCase{"SilverSumIsTaken", {R"({"success":true,"amount":25,"session_silver":125})"}, 125.0, 5.0, 10.0, 143.75},
        // The server may count otherwise: a smaller sum that is not negative stands.
        LootCase{"SmallerSilverSumIsTaken", {R"({"success":true,"amount":25,"session_silver":60})"}, 60.0, 5.0, 10.0, 69.0},
        LootCase{"NegativeSilverSum", {R"({"success":true,"amount":25,"session_silver":-50})"}, 125.0, 5.0, 10.0, 143.75},
        LootCase{"Int64MinSilverSum", {R"({"success":true,"amount":25,"session_silver":-9223372036854775808})"}, 125.0, 5.0,
                 10.0, 143.75},
        LootCase{"NegativeGoldSum", {R"({"success":true,"amount":2,"type":"gold","session_gold":-1})"}, 100.0, 7.0, 10.0,
                 115.0},
        LootCase{"NegativeSilverAmount", {R"({"success":true,"amount":-30})"}, 100.0, 5.0, 10.0, 115.0},
        LootCase{"NegativeGoldAmount", {R"({"success":true,"amount":-30,"type":"gold"})"}, 100.0, 5.0, 10.0, 115.0},
        LootCase{"NegativeJackpot", {R"({"success":true,"amount":-1e300,"type":"jackpot"})"}, 100.0, 5.0, 10.0, 115.0},
        // Beyond what a cent can be counted in, the sum is booked as it stands.
        LootCase{"HugeSilverSum", {R"({"success":true,"amount":1,"session_silver":1e308})"}, 1e308, 5.0, 10.0,
                 1e308 + 5.0 / 100.0 * 3 * 1e308},
        LootCase{"SilverAmountsOverflow",
                 {R"({"success":true,"amount":1e308})", R"({"success":true,"amount":1e308})"}, kMaxDouble, 5.0, 10.0,
                 kMaxDouble},
        LootCase{"KillBonusOverflows", {R"({"success":true,"amount":1,"session_silver":1e308})"}, 1e308, 5.0, 10.0,
                 kMaxDouble, 0.0, 100.0},
        LootCase{"GoldAndJackpotOverflow",
                 {R"({"success":true,"amount":1e308,"type":"gold"})", R"({"success":true,"amount":1e308,"type":"gold"})",
                  R"({"success":true,"amount":1e308,"type":"jackpot"})",
                  R"({"success":true,"amount":1e308,"type":"jackpot"})"},
                 100.0, kMaxDouble, kMaxDouble, 115.0},
        LootCase{"SpOverflow",
                 {R"({"success":true,"amount":1,"amount_sp":1e308})", R"({"success":true,"amount":1,"amount_sp":1e308})"},
                 102.0, 5.0, 10.0, 117.3, kMaxDouble}),
    [](const auto& param) { return std::string(param.param.name); });

struct HitCase {
    const char* name;
    double before;
    double after;
    bool hit;
    const char* number;  // null: none shown
    float playerX;
    double lockSeconds;
};

void PrintTo(const HitCase& c, std::ostream* out) { *out << c.name; }

class HitsTaken : public ArenaLeave, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitsTaken, AreSeenAboveHalfAPoint) {
    const HitCase& c = GetParam();
    ArenaScreen& s = quietScreen();
    s.world.localMaxHp = 100.0;
    s.lastKnownHp = c.before;
    s.world.localHp = c.after;
    s.playerX = c.playerX;
    s.watchLeaveAndDeath();
    EXPECT_DOUBLE_EQ(s.lastKnownHp, c.after);
    EXPECT_EQ(s.lastDamageTakenAt, c.hit ? clock.now : 0.0);
    EXPECT_EQ(s.lastCombatAt, c.hit ? clock.now : 0.0);
    EXPECT_DOUBLE_EQ(s.switchLockUntil, c.hit ? clock.now + c.lockSeconds : 0.0);
    EXPECT_DOUBLE_EQ(app.session.switchLockUntil, s.switchLockUntil);
    const auto number = s.damageNumbers.find("self");
    if (c.number == nullptr) {
        EXPECT_EQ(number, s.damageNumbers.end());
    } else {
        ASSERT_NE(number, s.damageNumbers.end());
        EXPECT_EQ(number->second.text, c.number);
        EXPECT_DOUBLE_EQ(number->second.endTime, clock.now + 3.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HitsTaken,
    ::testing::Values(HitCase{"FourTenthsIsNoHit", 100.0, 99.6, false, nullptr, 0.0f, 0.0},
                      HitCase{"SixTenthsIsAHitWithoutNumber", 100.0, 99.4, true, nullptr, 0.0f, 25.0},
                      HitCase{"ThirteenIsShown", 100.0, 87.0, true, "-13", 0.0f, 25.0},
                      HitCase{"InTheSafeZoneTheLockIsShorter", 100.0, 87.0, true, "-13", 70.0f, 20.0},
                      HitCase{"UnknownHpIsNoHit", -1.0, 50.0, false, nullptr, 0.0f, 0.0},
                      HitCase{"RisingHpIsNoHit", 50.0, 80.0, false, nullptr, 0.0f, 0.0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ArenaLeave, DeathBeforeTheSpawnStartsNothing) {
    ArenaScreen& s = quietScreen();
    s.world.localMaxHp = 60.0;
    s.world.localHp = 0.0;
    s.lastKnownHp = 0.0;
    s.watchLeaveAndDeath();
    EXPECT_FALSE(s.leavePending);
    EXPECT_FALSE(s.dead);
    EXPECT_FALSE(s.deathBookInFlight);
    s.spawned = true;
    s.watchLeaveAndDeath();
    EXPECT_TRUE(s.leavePending);
    EXPECT_TRUE(s.dead);
    EXPECT_DOUBLE_EQ(s.leaveAt, clock.now + 3.0);
    EXPECT_TRUE(s.deathBookInFlight);
    EXPECT_EQ(s.protectionCur, 0);
    // A dying player cannot cancel, and a hit does not stop the countdown.
    s.cancelLeave();
    EXPECT_TRUE(s.leavePending);
    s.lastDamageTakenAt = clock.now;
    s.watchLeaveAndDeath();
    EXPECT_TRUE(s.leavePending);
}

TEST_F(ArenaLeave, LeaveBoxCancelsACountdownAndEndsADeathOnceBooked) {
    ArenaScreen& s = quietScreen();
    const auto draw = [&] { s.draw(1.0f / 60.0f); };
    s.requestLeave();
    TextRecorder texts;
    frame();
    frame();
    EXPECT_TRUE(texts.shows("ARENA VERLASSEN"));
    EXPECT_TRUE(texts.shows("Abmeldung erfolgt in ") && texts.shows("10") && texts.shows(" Sek."));
    ASSERT_TRUE(ui.clickButton("##leave", "##leavebtn", draw, 0xFFB0B0B0u, 0xFF9A9A9Au));
    EXPECT_FALSE(s.leavePending);
    EXPECT_FALSE(s.leaveFinishing);

    // Dead with the death booked: the button ends the wait at once.
    s.world.localMaxHp = 60.0;
    s.world.localHp = 0.0;
    s.lastKnownHp = 0.0;
    s.deathBooked = true;
    s.requestLeave();
    ASSERT_TRUE(s.dead);
    texts.clear();
    frame();
    EXPECT_TRUE(texts.shows("DU BIST GEFALLEN"));
    EXPECT_TRUE(texts.shows("ZUR\xC3\x9C" "CK ZUR HEIMST\xC3\x84TTE"));
    EXPECT_TRUE(texts.shows("Abmeldung erfolgt in ") && texts.shows("3") && texts.shows(" Sek."));
    ASSERT_TRUE(ui.clickButton("##leave", "##leavebtn", draw, 0xFFB0B0B0u, 0xFF9A9A9Au));
    EXPECT_TRUE(s.leaveFinishing);
    texts.clear();
    frame();
    EXPECT_TRUE(texts.shows("Speichere ..."));
    // Once the session end has started the button takes no click.
    const std::size_t finishes = s.requests.size();
    ui.clickButton("##leave", "##leavebtn", draw, 0xFFB0B0B0u, 0xFF9A9A9Au);
    EXPECT_EQ(s.requests.size(), finishes);
}

TEST_F(ArenaLeave, DeathButtonWaitsForTheDeathBooking) {
    ArenaScreen& s = quietScreen();
    web.arena->scriptAction("player_died", ArenaBackEnd::Answer{200, R"({"success":true})", std::chrono::milliseconds(300)});
    s.world.localMaxHp = 60.0;
    s.world.localHp = 0.0;
    s.lastKnownHp = 0.0;
    s.requestLeave();
    ASSERT_TRUE(s.deathBookInFlight);
    s.finishLeave();
    EXPECT_FALSE(s.leaveFinishing);
    // Booked later: the countdown's end goes on.
    ASSERT_TRUE(framesUntil([&] { return s.deathBooked; }));
    EXPECT_FALSE(s.leaveFinishing);
    clock.now += 3.0;
    frame();
    EXPECT_TRUE(s.leaveFinishing);
    EXPECT_EQ(web.bookings("player_died").size(), 1u);
}

TEST_F(ArenaLeave, NoticeBackOfADeadPlayerEndsTheSessionWithItsBookings) {
    ArenaScreen& s = quietScreen();
    s.world.sessionEndText = "Arena-Sitzung beendet.";
    s.world.localMaxHp = 60.0;
    s.world.localHp = 0.0;
    s.lastKnownHp = 0.0;
    const auto draw = [&] { s.draw(1.0f / 60.0f); };
    ASSERT_TRUE(framesUntil([&] { return s.socket.state.load() >= ArenaSocket::Closed; }));
    frame();
    ASSERT_TRUE(arena_test::clickInWindow(ui, "##notice", "##noticeback", draw));
    EXPECT_TRUE(s.leavePending);
    EXPECT_TRUE(s.dead);
    EXPECT_EQ(app.requestedScreen, ScreenId::Arena);
    ASSERT_TRUE(framesUntil([&] { return s.deathBooked; }));
    // The countdown runs out and the session end follows as after any death.
    clock.now += 3.0;
    frame();
    ASSERT_TRUE(s.leaveFinishing);
    clock.now += 1.4;
    ASSERT_TRUE(framesUntil([&] { return !web.bookings("finish_arena_session").empty(); }));
    EXPECT_EQ(web.bookings("player_died").size(), 1u);
}

struct LostSpCase {
    const char* name;
    bool pvp;
    std::string answer;
    std::size_t polls;
    double lost;
};

void PrintTo(const LostSpCase& c, std::ostream* out) { *out << c.name; }

class LostSpPolls : public ArenaLeave, public ::testing::WithParamInterface<LostSpCase> {};

TEST_P(LostSpPolls, StopOnceKnownOrAfterEight) {
    const LostSpCase& c = GetParam();
    ArenaScreen& s = quietScreen();
    web.arena->scriptAction("current_sp", ArenaBackEnd::Answer{200, c.answer});
    s.spTotal = 500.0;
    s.dead = true;
    s.pvpDeath = c.pvp;
    s.leavePending = true;
    // The session end has started, so only the polls run.
    s.leaveFinishing = true;
    for (int i = 0; i < 20; ++i) {
        s.watchLeaveAndDeath();
        // Each poll is answered before the clock moves on.
        ASSERT_TRUE(arena_test::waitFor([&] { return !s.lostSpPollInFlight; }, [&] { s.pumpRequests(); }));
        clock.now += 0.35;
    }
    EXPECT_EQ(web.bookings("current_sp").size(), c.polls);
    EXPECT_DOUBLE_EQ(s.lostSp, c.lost);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostSpPolls,
    ::testing::Values(LostSpCase{"CreatureDeathNeverPolls", false, R"({"success":true,"current_sp":470})", 0, 0.0},
                      LostSpCase{"KnownLossStopsThePolls", true, R"({"success":true,"current_sp":470})", 1, 30.0},
                      LostSpCase{"RefusalsStopAtEight", true, R"({"success":false})", 8, 0.0},
                      LostSpCase{"NoLossPollsEightTimes", true, R"({"success":true,"current_sp":520})", 8, 0.0},
                      LostSpCase{"EmptyValueIsNoAnswer", true, R"({"success":true,"current_sp":""})", 8, 0.0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ArenaLeave, PlayersWhoLeftDeadGoAfterTheirClip) {
    ArenaScreen& s = quietScreen();
    const auto player = [](int64_t id, double hp, bool departed) {
        RemotePlayer p;
        p.id = id;
        p.hp = hp;
        p.maxHp = 100.0;
        p.character = "brutus";
        p.departed = departed;
        return p;
    };
    s.world.players[1] = player(1, 0.0, true);
    s.world.players[2] = player(2, 0.0, false);
    s.world.players[3] = player(3, 50.0, false);
    const double start = clock.now;
    s.watchLeaveAndDeath();
    EXPECT_DOUBLE_EQ(s.world.players.at(1).deadSince, start);
    EXPECT_DOUBLE_EQ(s.world.players.at(2).deadSince, start);
    EXPECT_DOUBLE_EQ(s.world.players.at(3).deadSince, 0.0);
    clock.now = start + 1.59;
    s.watchLeaveAndDeath();
    EXPECT_EQ(s.world.players.count(1), 1u);
    clock.now = start + 1.6;
    s.watchLeaveAndDeath();
    EXPECT_EQ(s.world.players.count(1), 0u);
    // Dead but still in the arena, and alive: both stay.
    clock.now = start + 60.0;
    s.watchLeaveAndDeath();
    EXPECT_EQ(s.world.players.count(2), 1u);
    EXPECT_EQ(s.world.players.count(3), 1u);
}

TEST_F(ArenaLeave, DeathNoticeWaitsForTheLink) {
    const int link = joinedScreen();
    ArenaScreen& s = *screen;
    ASSERT_TRUE(arenaServer.drop(link));
    ASSERT_TRUE(framesUntil([&] { return s.reconnectAt > 0.0; }));
    const double lost = clock.now;
    clock.now = lost + 1.0;
    s.world.localHp = 0.0;
    frame();
    ASSERT_TRUE(s.dead);
    EXPECT_DOUBLE_EQ(s.deathStartedAt, lost + 1.0);
    clock.now = lost + 2.9;
    frame();
    EXPECT_FALSE(s.deathNoticeSent);
    // The link returns three seconds after it was lost; the notice goes out then.
    clock.now = lost + 3.0;
    const int again = waitForConnection(link);
    ASSERT_NE(again, 0);
    ASSERT_TRUE(framesUntil([&] { return s.deathNoticeSent; }));
    ASSERT_TRUE(serverHas(again, "player_died"));
    EXPECT_TRUE(arena_test::sentOfType(connection(link), "player_died").empty());
}

}  // namespace
