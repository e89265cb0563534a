// Alloys, the head-up display data and the special skill end to end against
// both stand-in programs, each writing what it received into a log: the
// construction's GET filling the belt, Space through the reservation and the
// booking to a state with the skill running, and alloy hits in one batch.
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/LogCapture.h"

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

namespace gear_programs_test {

using arena_test::ArenaFixture;
using arena_test::json;

struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;
};

Child launch(const std::vector<std::string>& args) {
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

void halt(Child& child) {
    if (child.pid <= 0) return;
    ::kill(child.pid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t done = 0;
    while ((done = ::waitpid(child.pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, &status, 0);
    }
    if (child.out) std::fclose(child.out);
    child = {};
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

int lineWith(const std::vector<std::string>& log, const std::vector<std::string>& pieces, int from = 0) {
    for (int i = from; i < static_cast<int>(log.size()); ++i) {
        bool all = true;
        for (const std::string& p : pieces) all = all && log[i].find(p) != std::string::npos;
        if (all) return i;
    }
    return -1;
}

int linesWith(const std::vector<std::string>& log, const std::string& piece) {
    int n = 0;
    for (const std::string& line : log) n += line.find(piece) != std::string::npos ? 1 : 0;
    return n;
}

class GearPrograms : public ArenaFixture {
protected:
    void TearDown() override {
        ArenaFixture::TearDown();
        halt(arenaProgram);
        halt(backEndProgram);
    }

    Child backEndProgram;
    Child arenaProgram;
};

TEST_F(GearPrograms, BeltSkillAndAlloyBatchReachBothLogs) {
    testing_support::LogCapture clientLog;
    const std::string backEndLog = web.local.file("backend.log");
    const std::string arenaLog = web.local.file("arena.log");
    backEndProgram =
        launch({VLM_STANDIN_PROGRAM, "--port", "0", "--fixtures", VLM_STANDIN_FIXTURES, "--log", backEndLog});
    arenaProgram = launch({VLM_ARENA_STANDIN_PROGRAM, "--port", "0", "--log", arenaLog});
    std::smatch web1, ws1;
    const std::string webLine = announcement(backEndProgram.out);
    const std::string wsLine = announcement(arenaProgram.out);
    ASSERT_TRUE(std::regex_match(webLine, web1, std::regex(R"(^Stand-in back end on (http://127\.0\.0\.1:\d+)/\n$)")))
        << webLine;
    ASSERT_TRUE(std::regex_match(wsLine, ws1, std::regex(R"(^Arena stand-in on (ws://127\.0\.0\.1:\d+/)\n$)"))) << wsLine;
    app.config.api_base = web1[1].str() + "/public/api/";
    app.config.web_base = web1[1].str() + "/public/";
    app.config.arena_ws_url = ws1[1].str() + "socket.io/";

    ArenaScreen& s = enter(7);
    ASSERT_TRUE(framesUntil([&] { return s.joined && s.spawned && !s.entryBookingInFlight && s.hudApplied; }));
    EXPECT_TRUE(clientLog.contains("G\xC3\xBCrtel geladen: 1 Items"));
    EXPECT_GE(lineWith(logLines(backEndLog), {"GET /public/api/client/arena_hud.php"}), 0);

    // Space: the reservation, the booking, and a state with the skill running.
    s.world.localHp = s.world.localMaxHp = 1000.0;
    s.activateSpecialSkill();
    ASSERT_TRUE(s.skillRequestPending);
    ASSERT_TRUE(framesUntil([&] { return s.skillActive; }));

    // Eight alloy hits on creatures and crates go out in one batch.
    s.activeAlloyType = "tin";
    s.activeAlloyHits = 12;
    for (int i = 0; i < 8; ++i) s.sendAlloyRefresh(i < 5, 501 + i);
    ASSERT_TRUE(framesUntil([&] { return linesWith(logLines(backEndLog), "\"action\":\"alloy_hit_batch\"") >= 1; }));

    s.socket.send({{"t", "test_mark"}});
    ASSERT_TRUE(arena_test::waitFor([&] { return linesWith(logLines(arenaLog), "test_mark") == 1; }, [] {}));
    halt(backEndProgram);
    halt(arenaProgram);

    const auto ws = logLines(arenaLog);
    const int reserved = lineWith(ws, {R"("t":"skill_try_use")", R"("request_id":"skill_1000000")"});
    ASSERT_GE(reserved, 0);
    EXPECT_GT(lineWith(ws, {R"("t":"state")", R"("skill_active":true)", "Akute St"}, reserved), reserved);
    EXPECT_EQ(linesWith(ws, "skill_use_rollback"), 0);

    const auto back = logLines(backEndLog);
    const int booked = lineWith(back, {"POST /public/api/gameloop.php", R"("action":"skill_try_use")",
                                       R"("go_skill_reserved":true)"});
    EXPECT_GE(booked, 0);
    EXPECT_EQ(linesWith(back, "\"action\":\"alloy_hit_batch\""), 1);
    const int batch = lineWith(back, {"\"action\":\"alloy_hit_batch\""});
    ASSERT_GE(batch, 0);
    const std::string& b = back[batch];
    int enemies = 0, crates = 0;
    for (std::size_t at = b.find("\"kind\":\"enemy\""); at != std::string::npos; at = b.find("\"kind\":\"enemy\"", at + 1))
        ++enemies;
    for (std::size_t at = b.find("\"kind\":\"crate\""); at != std::string::npos; at = b.find("\"kind\":\"crate\"", at + 1))
        ++crates;
    EXPECT_EQ(enemies, 5);
    EXPECT_EQ(crates, 3);
}

}  // namespace gear_programs_test
