// Combat end to end against both stand-in programs, each writing what it
// received into a log: a weapon switch, a spear throw answered by the arena
// stand-in, and five landed hits (the spear's and four melee hits) that wear
// the weapon once and book its decay 1.2 s later.
#include "tests/arena/ArenaTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace combat_programs_test {

using arena_test::ArenaFixture;
using arena_test::json;

struct Program {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Program start(const std::vector<std::string>& args) {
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

void stop(Program& program) {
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

std::string firstLine(FILE* f) {
    char line[512] = {};
    return f && std::fgets(line, sizeof line, f) ? line : "";
}

std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(arena_test::readFile(path));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The index of the first line from `from` on that holds every piece, else -1.
int find(const std::vector<std::string>& log, const std::vector<std::string>& pieces, int from = 0) {
    for (int i = from; i < static_cast<int>(log.size()); ++i) {
        bool all = true;
        for (const std::string& p : pieces) all = all && log[i].find(p) != std::string::npos;
        if (all) return i;
    }
    return -1;
}

int count(const std::vector<std::string>& log, const std::string& piece) {
    int n = 0;
    for (const std::string& line : log) n += line.find(piece) != std::string::npos ? 1 : 0;
    return n;
}

class CombatPrograms : public ArenaFixture {
protected:
    void TearDown() override {
        ArenaFixture::TearDown();
        stop(arenaProgram);
        stop(backEndProgram);
    }

    Program backEndProgram;
    Program arenaProgram;
};

TEST_F(CombatPrograms, SwitchThrowAndWearReachBothLogs) {
    const std::string backEndLog = web.local.file("backend.log");
    const std::string arenaLog = web.local.file("arena.log");
    const std::string reactionsFile = web.local.file("reactions.json");
    {
        std::FILE* f = std::fopen(reactionsFile.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(R"({"creatures": {"501": 1000000000}, "crates": {"7": 10}})", f);
        std::fclose(f);
    }
    backEndProgram = start({VLM_STANDIN_PROGRAM, "--port", "0", "--fixtures", VLM_STANDIN_FIXTURES, "--log", backEndLog});
    arenaProgram = start({VLM_ARENA_STANDIN_PROGRAM, "--port", "0", "--reactions", reactionsFile, "--log", arenaLog});
    std::smatch web1, ws1;
    const std::string webLine = firstLine(backEndProgram.out);
    const std::string wsLine = firstLine(arenaProgram.out);
    ASSERT_TRUE(std::regex_match(webLine, web1, std::regex(R"(^Stand-in back end on (http://127\.0\.0\.1:\d+)/\n$)")))
        << webLine;
    ASSERT_TRUE(std::regex_match(wsLine, ws1, std::regex(R"(^Arena stand-in on (ws://127\.0\.0\.1:\d+/)\n$)"))) << wsLine;
    app.config.api_base = web1[1].str() + "/public/api/";
    app.config.web_base = web1[1].str() + "/public/";
    app.config.arena_ws_url = ws1[1].str() + "socket.io/";

    ArenaScreen& s = enter(7);
    ASSERT_TRUE(framesUntil([&] { return s.joined && s.spawned && !s.entryBookingInFlight; }));
    s.playerX = 0.0f;
    s.playerZ = 0.0f;
    s.playerYaw = 0.0f;
    s.safeZoneActive = false;
    s.fightRect = FightRect{};

    // The switch: one booking with the inventory id, then a forced state. The
    // spear's look stands in for the head-up display data.
    WeaponVisual spearLook;
    spearLook.invId = 9002;
    spearLook.name = "Speer";
    spearLook.model = "assets/models/speer.glb";
    s.weaponVisuals = {spearLook};
    s.switchWeapon(2);
    ASSERT_TRUE(arena_test::waitFor([&] { return s.activeWeaponSlot == 2; }, [&] { s.pollWeaponSwitch(); }));
    EXPECT_EQ(s.weaponDurability, 5);

    // The throw: the stock booking, then the attack and the hit, answered by the arena stand-in.
    s.launchSpear();
    ASSERT_TRUE(framesUntil([&] { return !s.projectiles.empty(); }));
    EXPECT_EQ(s.weaponDurability, 4);
    const auto placeCreature = [&] {
        Enemy e;
        e.id = 501;
        e.x = e.targetX = s.playerX;
        e.z = e.targetZ = s.playerZ + 3.0f;
        e.hp = e.max = 1e9;
        s.world.enemies[501] = e;
    };
    placeCreature();
    for (int i = 0; i < 30 && !s.projectiles.empty(); ++i) {
        clock.now += 1.0 / 60.0;
        s.updateFireThrow(1.0f / 60.0f);
    }
    EXPECT_TRUE(s.projectiles.empty());
    ASSERT_GT(s.lastHitDealtAt, 0.0) << "the spear hit nothing";
    ASSERT_TRUE(framesUntil([&] {
        auto it = s.world.enemies.find(501);
        return it != s.world.enemies.end() && it->second.hp < 1e9;
    })) << "no enemy_dmg came back";

    // Back to the sword. The spear's hit was the first landed hit; four more on
    // a crate make five and wear the sword once.
    s.switchWeapon(1);
    ASSERT_TRUE(arena_test::waitFor([&] { return s.activeWeaponSlot == 1; }, [&] { s.pollWeaponSwitch(); }));
    const int32_t before = s.weaponDurability;
    double wornAt = 0.0;
    for (int i = 0; i < 4; ++i) {
        clock.now += 0.85;
        s.world.enemies.clear();
        Crate c;
        c.id = 7;
        c.x = s.playerX;
        c.z = s.playerZ + 1.0f;
        c.hp = c.max = 10.0;
        s.world.crates[7] = c;
        const double landed = s.lastHitDealtAt;
        s.meleeStrike();
        ASSERT_GT(s.lastHitDealtAt, landed) << "hit " << i + 1 << " did not land";
        if (wornAt == 0.0 && s.weaponDurability < before) wornAt = clock.now;
    }
    EXPECT_EQ(s.weaponDurability, before - 1);
    ASSERT_GT(wornAt, 0.0);
    clock.now = wornAt + 1.19;
    frame();
    EXPECT_GT(s.weaponDecayDueAt, 0.0);
    clock.now = wornAt + 1.2;
    frame();
    EXPECT_EQ(s.weaponDecayDueAt, 0.0);
    ASSERT_TRUE(framesUntil([&] { return count(lines(backEndLog), "\"action\":\"weapon_decay\"") >= 1; }));

    // The logs are read once a marker has reached the arena stand-in.
    s.socket.send({{"t", "test_mark"}});
    ASSERT_TRUE(arena_test::waitFor([&] { return count(lines(arenaLog), "test_mark") == 1; }, [] {}));
    stop(backEndProgram);
    stop(arenaProgram);

    const auto back = lines(backEndLog);
    const int switched = find(back, {"POST /public/api/gameloop.php", R"({"action":"switch_weapon","inventory_id":9002})"});
    ASSERT_GE(switched, 0);
    const int stock = find(back, {"POST /public/api/gameloop.php", R"("action":"spear_stock_use")", R"("amount":1)"});
    EXPECT_GT(stock, switched);
    EXPECT_GT(find(back, {R"({"action":"switch_weapon","inventory_id":9001})"}), stock);
    EXPECT_EQ(count(back, "\"action\":\"switch_weapon\""), 2);
    EXPECT_EQ(count(back, "\"action\":\"weapon_decay\""), 1);

    const auto ws = lines(arenaLog);
    const int state = find(ws, {R"("t":"state")", R"("weapon_slot":2)"});
    EXPECT_GE(state, 0) << "no state with the new slot";
    const int attack = find(ws, {R"("t":"attack")", R"("spear":true)", R"("weapon_slot":2)"});
    ASSERT_GE(attack, 0);
    const int hit = find(ws, {R"("t":"enemy_hit")", R"("enemy_id":501)", R"("spear":true)"}, attack);
    EXPECT_GT(hit, attack);
    EXPECT_EQ(count(ws, R"("t":"crate_hit")"), 4);
}

}  // namespace combat_programs_test
