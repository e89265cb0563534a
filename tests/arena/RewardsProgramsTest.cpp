// Rewards end to end against both stand-in programs, each writing what it
// received into a log: the stand-in's crate broken by the screen's hit and
// booked, its coin picked up and its loot booked, the stand-in's wolf slain and
// its kill booked once with the server's proofs, raising SP and the level; the
// persisted totals overriding the screen's; then a lethal hit booked as a
// player's death, the leave dialog, and the session end booking the sums the
// dialog showed.
#include "tests/arena/ArenaTestSupport.h"
#include "tests/arena/StandInPrograms.h"
#include "tests/support/PageHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace rewards_programs_test {

using arena_test::ArenaFixture;
using arena_test::json;
using testing_support::RecordedText;
using testing_support::TextRecorder;

using namespace arena_programs;

// The JSON object a log line ends with.
json bodyOf(const std::string& line) {
    const std::size_t brace = line.find('{');
    return brace == std::string::npos ? json() : json::parse(line.substr(brace), nullptr, false);
}

void writeFile(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return;
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

bool hasFloatingText(const ArenaScreen& s, const std::string& text) {
    for (const FloatingText& t : s.floatingTexts)
        if (t.text == text) return true;
    return false;
}

class RewardsPrograms : public ArenaFixture {
protected:
    void TearDown() override {
        ArenaFixture::TearDown();
        programs.stop();
    }
    // One strike after the cool-down, facing yaw.
    void strike(float yaw) {
        clock.now += 0.85;
        screen->playerYaw = yaw;
        screen->meleeStrike();
    }

    StandInPrograms programs;
};

TEST_F(RewardsPrograms, CrateCoinWolfAndDeathAreBookedWithTheSumsShown) {
    const std::string backEndLog = web.local.file("backend.log");
    const std::string arenaLog = web.local.file("arena.log");
    const std::string reactionsFile = web.local.file("reactions.json");
    const std::string scriptFile = web.local.file("script.json");
    // One wolf ahead of the spawn point, one crate behind it; both fall to the
    // first hit, the crate's coin lands 4 units aside.
    writeFile(scriptFile, R"({"messages": [{"at": 0.0, "msg": {"t": "object_sync",
        "enemies": [{"id": 11, "type": "wolf", "name": "Wolf", "x": 0, "z": 2.5, "ry": 0, "hp": 40, "max": 40,
                     "anim": "idle", "enemy_level": 3}],
        "crates": [{"id": 3, "x": 0, "z": -1.5, "hp": 1, "max": 1}]}}]})");
    writeFile(reactionsFile, R"({"creatures": {"11": 1}, "crates": {"3": 1}, "coin_at": [4, 0],
        "persist": {"silver": 40, "gold": 0},
        "kill_player": {"on": "test_kill", "id": 4242, "attacker_id": 555, "dmg": 9999}})");
    ASSERT_TRUE(programs.start(app.config, backEndLog, arenaLog, {}, {"--script", scriptFile, "--reactions", reactionsFile}));

    // The screen asks for the main frame only once the session end is accepted.
    app.requestedScreen = ScreenId::Arena;
    app.currentScreen = ScreenId::Arena;
    ArenaScreen& s = enter(7);
    // The head-up display data in too: its reply would replace the level table set below.
    ASSERT_TRUE(framesUntil([&] { return s.joined && s.spawned && !s.entryBookingInFlight && s.hudApplied; }));
    ASSERT_TRUE(framesUntil([&] { return s.world.enemies.count(11) == 1 && s.world.crates.count(3) == 1; }));
    s.playerX = 0.0f;
    s.playerZ = 0.0f;
    s.safeZoneActive = false;
    s.fightRect = FightRect{};
    // The level table the head-up display data would bring: level 8 from 1300 SP.
    s.levelTable = {{7, 1200.0}, {8, 1300.0}, {9, 2000.0}};
    s.killSilverBonusPct = 5.0;
    ArenaSessionTotals& totals = app.session.arenaTotals;

    // The crate: credited by the arena stand-in, booked once, its coin thrown out.
    strike(3.14159265f);
    ASSERT_TRUE(framesUntil([&] { return totals.crates == 1 && s.world.coins.size() == 1; }))
        << "crates " << totals.crates << ", coins " << s.world.coins.size();
    ASSERT_TRUE(framesUntil([&] { return totals.sp >= 15.0; })) << "crate booking not applied";

    // The coin: walked over, credited, its loot booked; the reply's session silver is the total.
    ASSERT_TRUE(framesUntil([&] { return s.world.coins.begin()->second.seen; }));
    s.playerX = 4.0f;
    ASSERT_TRUE(framesUntil([&] { return totals.silver == 25.5; })) << totals.silver;

    // The wolf: one kill booking with the proofs echoed, its SP text and the level-up.
    s.playerX = 0.0f;
    const int32_t levelBefore = app.session.level;
    ASSERT_EQ(levelBefore, 7);
    strike(0.0f);
    ASSERT_TRUE(framesUntil([&] { return app.session.level == 8; }));
    EXPECT_DOUBLE_EQ(s.levelUpAt, clock.now);
    EXPECT_TRUE(hasFloatingText(s, "120,0 Siegespunkte erhalten"));
    EXPECT_EQ(totals.kills, 1);
    // The kill's credit came with the persisted totals: 40 silver for the coin overrides the 25.5 booked.
    ASSERT_TRUE(framesUntil([&] { return totals.silver == 40.0; })) << totals.silver;
    EXPECT_DOUBLE_EQ(totals.sp, 140.0);

    // A lethal hit from another player: the death booked as a player's, the dialog.
    s.socket.send({{"t", "test_kill"}});
    ASSERT_TRUE(framesUntil([&] { return s.dead && s.deathBooked; }));
    EXPECT_TRUE(s.pvpDeath);
    ASSERT_TRUE(s.leavePending);
    TextRecorder texts;
    frame();
    EXPECT_TRUE(texts.shows("DU BIST GEFALLEN"));
    std::string silverShown;
    std::string killsShown;
    for (const RecordedText& t : texts.texts())
        if (t.colour == 0xFFC0E0F0) {
            for (const RecordedText& label : texts.texts()) {
                if (label.colour != 0xFF9BC8DC || std::fabs(label.min.y - t.min.y) > 0.5f) continue;
                if (label.text == "Silber gesamt (inkl. +5% Bonus):") silverShown = t.text;
                if (label.text == "Gegner besiegt:") killsShown = t.text;
            }
        }
    EXPECT_EQ(silverShown, "40,00");
    EXPECT_EQ(killsShown, "1");

    // The countdown runs out; the session end books what the dialog showed.
    clock.now += 3.0;
    frame();
    ASSERT_TRUE(s.leaveFinishing);
    clock.now += 1.4;
    ASSERT_TRUE(framesUntil([&] { return app.requestedScreen == ScreenId::MainFrame; }));

    programs.stop();

    const auto back = logLines(backEndLog);
    const auto kills = linesWith(back, {"POST /public/api/gameloop.php", R"("action":"kill_enemy")"});
    ASSERT_EQ(kills.size(), 1u);
    const json kill = bodyOf(kills[0]);
    EXPECT_EQ(kill["db_id"], 11);
    EXPECT_EQ(kill["kill_uid"], "kill-uid-2");
    EXPECT_EQ(kill["event_token"], "kill-token-2");
    EXPECT_EQ(kill["kill_sig"], "kill-sig-2");
    const auto crates = linesWith(back, {R"("action":"crate_destroyed")"});
    ASSERT_EQ(crates.size(), 1u);
    EXPECT_EQ(bodyOf(crates[0])["event_uid"], "crate-uid-1");
    EXPECT_EQ(bodyOf(crates[0])["event_token"], "crate-token-1");
    const auto loots = linesWith(back, {R"("action":"loot_crate")"});
    ASSERT_EQ(loots.size(), 1u);
    EXPECT_EQ(bodyOf(loots[0])["event_token"], "coin-token-1");
    const auto deaths = linesWith(back, {R"("action":"player_died")"});
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(bodyOf(deaths[0]), (json{{"action", "player_died"}, {"pvp_death", 1}}));
    const auto finishes = linesWith(back, {R"("action":"finish_arena_session")"});
    ASSERT_EQ(finishes.size(), 1u);
    const json finish = bodyOf(finishes[0]);
    EXPECT_DOUBLE_EQ(finish["session_silver"].get<double>(), 40.0);
    EXPECT_EQ(finish["kills"], 1);
    EXPECT_EQ(finish["crates"], 1);
    EXPECT_DOUBLE_EQ(finish["session_sp"].get<double>(), 140.0);
    EXPECT_EQ(finish["exit_from_death"], true);

    const auto ws = logLines(arenaLog);
    EXPECT_EQ(linesWith(ws, {R"("t":"enemy_hit")", R"("enemy_id":11)"}).size(), 1u);
    EXPECT_EQ(linesWith(ws, {R"("t":"crate_hit")", R"("crate_id":3)"}).size(), 1u);
    EXPECT_EQ(linesWith(ws, {R"("t":"coin_pickup")", R"("crate_id":3)"}).size(), 1u);
}

}  // namespace rewards_programs_test
