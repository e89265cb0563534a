// Belt items end to end against both stand-in programs, each writing what it
// received into a log: a heal booked, told to the arena server and followed by
// a fresh head-up display request; a sleeping potion booked twice, the second
// time with its creature, whose sleep_spawn comes back and puts the creature
// to sleep; and a net the arena server puts on the own player, which holds the belt.
#include "tests/arena/ItemTestSupport.h"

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

namespace item_programs_test {

using arena_test::json;
using arena_test::kOwnId;

struct ItemProgram {
    pid_t pid = -1;
    FILE* out = nullptr;
};

ItemProgram launch(const std::vector<std::string>& args) {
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

void halt(ItemProgram& program) {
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

std::string greeting(FILE* f) {
    char line[512] = {};
    return f && std::fgets(line, sizeof line, f) ? line : "";
}

std::vector<std::string> logLines(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(arena_test::readFile(path));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Lines holding every piece, in log order.
std::vector<std::string> matching(const std::vector<std::string>& log, const std::vector<std::string>& pieces) {
    std::vector<std::string> out;
    for (const std::string& line : log) {
        bool all = true;
        for (const std::string& p : pieces) all = all && line.find(p) != std::string::npos;
        if (all) out.push_back(line);
    }
    return out;
}

class ItemPrograms : public item_test::ItemFixture {
protected:
    void TearDown() override {
        ItemFixture::TearDown();
        halt(arenaProgram);
        halt(backEndProgram);
    }
    ItemProgram backEndProgram;
    ItemProgram arenaProgram;
};

TEST_F(ItemPrograms, HealSleepAndNetReachBothLogs) {
    const std::string backEndLog = web.local.file("backend.log");
    const std::string arenaLog = web.local.file("arena.log");
    const std::string reactionsFile = web.local.file("reactions.json");
    {
        std::FILE* f = std::fopen(reactionsFile.c_str(), "w");
        ASSERT_NE(f, nullptr);
        const json script = {
            {"on", {{"test_net", json::array({{{"at", 0}, {"msg", {{"t", "net_apply"}, {"victim_id", kOwnId}, {"duration_sec", 15}}}}})}}}};
        std::fputs(script.dump().c_str(), f);
        std::fclose(f);
    }
    backEndProgram = launch({VLM_STANDIN_PROGRAM, "--port", "0", "--fixtures", VLM_STANDIN_FIXTURES, "--log", backEndLog,
                             "--stand-in-belt"});
    arenaProgram = launch({VLM_ARENA_STANDIN_PROGRAM, "--port", "0", "--reactions", reactionsFile, "--log", arenaLog});
    std::smatch web1, ws1;
    const std::string webLine = greeting(backEndProgram.out);
    const std::string wsLine = greeting(arenaProgram.out);
    ASSERT_TRUE(std::regex_match(webLine, web1, std::regex(R"(^Stand-in back end on (http://127\.0\.0\.1:\d+)/\n$)")))
        << webLine;
    ASSERT_TRUE(std::regex_match(wsLine, ws1, std::regex(R"(^Arena stand-in on (ws://127\.0\.0\.1:\d+/)\n$)"))) << wsLine;
    app.config.api_base = web1[1].str() + "/public/api/";
    app.config.web_base = web1[1].str() + "/public/";
    app.config.arena_ws_url = ws1[1].str() + "socket.io/";

    ArenaScreen& s = enter(7);
    // The belt comes with the head-up display data.
    ASSERT_TRUE(framesUntil([&] { return s.joined && s.spawned && !s.entryBookingInFlight && s.hudApplied; }));
    reset(s);
    ASSERT_EQ(s.beltItems.size(), std::size(standin::kStandInBelt));
    s.world.localHp = 90.0;
    s.world.localMaxHp = 100.0;

    // The heal.
    const std::size_t hudBefore = matching(logLines(backEndLog), {"GET /public/api/client/arena_hud.php"}).size();
    s.useBeltItem(1);
    ASSERT_TRUE(framesUntil([&] { return !s.itemUsePending; }));
    EXPECT_EQ(s.world.localHp, 100.0);
    ASSERT_TRUE(framesUntil([&] {
        return matching(logLines(backEndLog), {"GET /public/api/client/arena_hud.php"}).size() > hudBefore;
    })) << "the head-up display data was not fetched again";

    // The sleeping potion on a creature ahead.
    s.world.enemies[501] = item_test::creatureAt(501, 1.0f, 6.0f);
    s.useBeltItem(2);
    ASSERT_TRUE(framesUntil([&] {
        for (const SleepEffect& e : s.sleepEffects)
            if (e.enemyId == 501 && e.endAt > clock.now) return true;
        return false;
    })) << "the sleep never came back";

    // The server's net on the own player holds the belt.
    s.socket.send({{"t", "test_net"}});
    ASSERT_TRUE(framesUntil([&] { return s.ownNetRuns(); }));
    s.floatingTexts.clear();
    s.useBeltItem(1);
    EXPECT_EQ(texts(), std::vector<std::string>{"Im Netz gefangen!"});
    EXPECT_FALSE(s.itemUsePending);

    s.socket.send({{"t", "test_mark"}});
    ASSERT_TRUE(arena_test::waitFor([&] { return !matching(logLines(arenaLog), {"test_mark"}).empty(); }, [] {}));
    halt(backEndProgram);
    halt(arenaProgram);

    const auto back = logLines(backEndLog);
    const auto uses = matching(back, {"POST /public/api/gameloop.php", R"("action":"use_item")"});
    ASSERT_EQ(uses.size(), 3u) << "the heal and the potion's two bookings, nothing while netted";
    EXPECT_NE(uses[0].find(R"("inventory_id":7101)"), std::string::npos) << uses[0];
    EXPECT_EQ(uses[1].find("sleep_target_enemy_id"), std::string::npos) << uses[1];
    EXPECT_NE(uses[2].find(R"("sleep_target_enemy_id":501)"), std::string::npos) << uses[2];

    const auto ws = logLines(arenaLog);
    EXPECT_EQ(matching(ws, {R"("t":"sync_my_hp")", R"("hp":100)"}).size(), 1u);
    EXPECT_EQ(matching(ws, {R"("t":"item_used")", R"("effect":"heal")"}).size(), 1u);
    EXPECT_EQ(matching(ws, {R"("t":"sleep_spawn")", R"("enemy_id":501)"}).size(), 1u);
    EXPECT_EQ(matching(ws, {R"("t":"belt_update")"}).size(), 2u);
}

}  // namespace item_programs_test
