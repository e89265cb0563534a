// Rewards end to end against both stand-in programs, each writing what it
// received into a log: the stand-in's crate broken by the screen's hit and
// booked, its coin picked up and its loot booked, the stand-in's wolf slain and
// its kill booked once with the server's proofs, raising SP and the level; the
// persisted totals overriding the screen's; then a lethal hit booked as a
// player's death, the leave dialog, and the session end booking the sums the
// dialog showed.
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/PageHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace rewards_programs_test {

using arena_test::ArenaFixture;
using arena_test::json;
using testing_support::RecordedText;
using testing_support::TextRecorder;

struct Program {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Program launch(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    return {pid, ::fdopen(fds[0], "r")};
}

void halt(Program& program) {
    if (program.pid <= 0) return;
    ::kill(program.pid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t done = 0;
    while ((done = ::waitpid(program.pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        ::kill(program.pid, SIGKILL);
        ::waitpid(program.pid, &status, 0);
    }
    if (program.out) std::fclose(program.out);
    program = {};
}

std::string announcement(FILE* f) {
    char line[512] = {};
    return f && std::fgets(line, sizeof line, f) ? line : "";
}

std::vector<std::string> logLines(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(arena_test::readFile(path));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The lines that hold every piece.
std::vector<std::string> linesWith(const std::vector<std::string>& log, const std::vector<std::string>& pieces) {
    std::vector<std::string> out;
    for (const std::string& line : log) {
        bool all = true;
        for (const std::string& p : pieces) all = all && line.find(p) != std::string::npos;
        if (all) out.push_back(line);
    }
    return out;
}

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
        halt(arenaProgram);
        halt(backEndProgram);
    }
    // One strike after the cool-down, facing yaw.
    void strike(float yaw) {
        clock.now += 0.85;
        screen->playerYaw = yaw;
        screen->meleeStrike();
    }

    Program backEndProgram;
    Program arenaProgram;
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
    backEndProgram = launch({VLM_STANDIN_PROGRAM, "--port", "0", "--fixtures", VLM_STANDIN_FIXTURES, "--log", backEndLog});
    arenaProgram = launch({VLM_ARENA_STANDIN_PROGRAM, "--port", "0", "--script", scriptFile, "--reactions", reactionsFile,
                           "--log", arenaLog});
    std::smatch web1, ws1;
    const std::string webLine = announcement(backEndProgram.out);
    const std::string wsLine = announcement(arenaProgram.out);
    ASSERT_TRUE(std::regex_match(webLine, web1, std::regex(R"(^Stand-in back end on (http://127\.0\.0\.1:\d+)/\n$)")))
        << webLine;
    ASSERT_TRUE(std::regex_match(wsLine, ws1, std::regex(R"(^Arena stand-in on (ws://127\.0\.0\.1:\d+/)\n$)"))) << wsLine;
    app.config.api_base = web1[1].str() + "/public/api/";
    app.config.web_base = web1[1].str() + "/public/";
    app.config.arena_ws_url = ws1[1].str() + "socket.io/";

    // The screen asks for the main frame only once the session end is accepted.
    app.requestedScreen = ScreenId::Arena;
    app.currentScreen = ScreenId::Arena;
    ArenaScreen& s = enter(7);
    ASSERT_TRUE(framesUntil([&] { return s.joined && s.spawned && !s.entryBookingInFlight; }));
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

    halt(backEndProgram);
    halt(arenaProgram);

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
