// The arena stand-in's script, and its program played to the probe client.

#include "tests/standin/ArenaReactions.h"
#include "tests/standin/ArenaScript.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Runs each file through load() and then asks for the user list once. An empty object is accepted
// and leaves the built-in three players in place, while a given list replaces them entirely, even
// when it is empty.
TEST(ArenaReactionsUsers, GetUsersAnswersTheListFromTheFileOrTheDefault) {
    // players and firstName matter only for files that load. firstName is null when the list is
    // empty and there is no first entry to look at.
    struct Case {
        const char* file;
        bool loads;
        std::size_t players;
        const char* firstName;
    };
    const Case cases[] = {
        {R"({})", true, 3, "Anna"},
        {R"({"users": [{"name": "Zoe", "name_color": "#00FF00", "league_label": "Silber"}]})", true, 1, "Zoe"},
        {R"({"users": []})", true, 0, nullptr},
        {R"({"users": {"name": "Zoe"}})", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        standin::ArenaReactions reactions;
        std::string why;
        ASSERT_EQ(reactions.load(c.file, why), c.loads) << why;
        // A refused file has no list to check, so the case ends once the refusal itself is
        // confirmed.
        if (!c.loads) continue;
        const std::vector<standin::ArenaPush> out = reactions.react(R"({"t":"get_users"})");
        ASSERT_EQ(out.size(), 1u);
        const json reply = json::parse(out[0].text);
        EXPECT_EQ(reply.value("t", ""), "users_list");
        ASSERT_TRUE(reply["players"].is_array());
        ASSERT_EQ(reply["players"].size(), c.players);
        // Indexing [0] on a const or empty list would be out of range, so the empty list stops at
        // the size check above.
        if (c.firstName != nullptr) {
            EXPECT_EQ(reply["players"][0].value("name", ""), c.firstName);
            EXPECT_TRUE(reply["players"][0].contains("name_color"));
            EXPECT_TRUE(reply["players"][0].contains("league_label"));
        }
    }
    // Switched off, it stays silent.
    standin::ArenaReactions silent;
    // No file is loaded here, so the silence comes from the switch alone and not from a missing
    // list.
    silent.enable("get_users", false);
    EXPECT_TRUE(silent.react(R"({"t":"get_users"})").empty());
}

TEST(ArenaScript, WalksBecomeTimedStates) {
    std::string why;
    // The messages are written latest first on purpose: 2.0, 0.5, 0.0. The checks on order below
    // would prove little if the input were already sorted.
    const auto pushes = standin::parseArenaScript(R"({"messages":[
        {"at": 2.0, "msg": {"t": "chat", "text": "late"}},
        {"at": 0.5, "walk": {"id": 5, "from": [0, 0], "to": [4, 0], "seconds": 1, "rate": 4, "with": {"name": "B"}}},
        {"at": 0.0, "walk": {"id": 6, "from": [0, 0], "to": [0, -2], "seconds": 0.5, "rate": 2, "batch": true}}
    ]})",
                                                  why);
    ASSERT_TRUE(pushes) << why;
    // One chat, then both ends of each walk count: 1 s at rate 4 gives 4 steps and 5 states, 0.5 s
    // at rate 2 gives 1 step and 2 states.
    ASSERT_EQ(pushes->size(), 1u + 5u + 2u);
    for (std::size_t i = 1; i < pushes->size(); ++i) EXPECT_LE((*pushes)[i - 1].after, (*pushes)[i].after);

    std::vector<json> walk;
    // Walk 6 is sent as states_batch, so filtering on "state" leaves the five messages of walk 5.
    for (const auto& p : *pushes) {
        const json m = json::parse(p.text);
        if (m["t"] == "state") walk.push_back(m);
    }
    ASSERT_EQ(walk.size(), 5u);
    EXPECT_EQ(walk.front()["x"], 0.0);
    // State 2 of steps 0 to 4 is the midpoint, so x is 4 * 2 / 4 = 2.
    EXPECT_EQ(walk[2]["x"], 2.0);
    EXPECT_EQ(walk.back()["x"], 4.0);
    EXPECT_EQ(walk.front()["name"], "B");
    EXPECT_EQ(walk.front()["isMoving"], true);
    // Only the final state may report standing still; a client that never got it would keep the
    // figure walking on the spot.
    EXPECT_EQ(walk.back()["isMoving"], false);
    EXPECT_EQ(walk.back()["anim"], "idle");
    EXPECT_NEAR(walk.front()["ry"].get<double>(), 1.5707963, 1e-6);  // facing +x

    // Walk 6 starts at 0.0, before everything else, so its first batch must lead the list.
    const json first = json::parse(pushes->front().text);
    EXPECT_EQ(first["t"], "states_batch");
    EXPECT_EQ(first["list"][0]["id"], 6);
    // Walk 5 ends at 0.5 + 1 = 1.5 s and walk 6 at 0.5 s, which leaves the chat at 2 s as the last
    // push.
    EXPECT_EQ(pushes->back().after, 2000ms);
    EXPECT_EQ(json::parse(pushes->back().text)["text"], "late");
}

TEST(ArenaScript, MalformedScriptsAreRefused) {
    // In order: empty text, a top-level array, messages that are no array, a missing time, a
    // negative time, a msg that is no object, a point with one coordinate, a rate of zero and a
    // walk far too long.
    for (const char* text : {
             "", "[]", R"({"messages":{}})", R"({"messages":[{"msg":{"t":"x"}}]})",
             R"({"messages":[{"at":-1,"msg":{"t":"x"}}]})", R"({"messages":[{"at":0,"msg":"x"}]})",
             R"({"messages":[{"at":0,"walk":{"id":5,"from":[0],"to":[1,1]}}]})",
             R"({"messages":[{"at":0,"walk":{"id":5,"from":[0,0],"to":[1,1],"rate":0}}]})",
             R"({"messages":[{"at":0,"walk":{"id":5,"from":[0,0],"to":[1,1],"seconds":1e9}}]})",
         }) {
        // Fresh for each text, so a reason left by an earlier case cannot satisfy the check below.
        std::string why;
        EXPECT_FALSE(standin::parseArenaScript(text, why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

TEST(ArenaScript, TheShippedScriptLoads) {
    std::string why;
    const auto pushes = standin::loadArenaScript(VLM_ARENA_SCRIPT, why);
    ASSERT_TRUE(pushes) << why;
    // A lower bound instead of an exact count lets the script be edited without touching this
    // test.
    EXPECT_GT(pushes->size(), 100u);
}

TEST(ArenaScript, TheWalkingArenasScriptOpensTheHolesAfterNamingTheTarget) {
    std::string why;
    const auto pushes = standin::loadArenaScript(std::string(VLM_ARENA_SCRIPTS) + "/arena60.json", why);
    ASSERT_TRUE(pushes) << why;
    std::vector<std::string> order;
    for (const standin::ArenaPush& p : *pushes) {
        const nlohmann::json m = nlohmann::json::parse(p.text);
        // Messages without a type still take a place as "", so positions in order match positions
        // in the script.
        order.push_back(m.value("t", ""));
    }
    const auto teleport = std::find(order.begin(), order.end(), "hole_teleport");
    const auto open = std::find(order.begin(), order.end(), "hole_open");
    ASSERT_NE(teleport, order.end());
    // Needed before the comparison: if hole_open were missing, its iterator would be end() and the
    // order check would pass anyway.
    ASSERT_NE(open, order.end());
    EXPECT_LT(teleport, open);
    EXPECT_NE(std::find(order.begin(), order.end(), "arena_coins"), order.end());
}

TEST(ArenaScript, TheJoinsArenaChoosesItsScript) {
    // The shipped folder: arena 5 has a script of its own, the others play the default.
    std::string why;
    const auto fallback = standin::loadArenaScript(VLM_ARENA_SCRIPT, why);
    ASSERT_TRUE(fallback) << why;
    const auto showcase = standin::loadArenaScript(std::string(VLM_ARENA_SCRIPTS) + "/arena5.json", why);
    ASSERT_TRUE(showcase) << why;
    // The cases below tell the two scripts apart by their number of pushes alone, so equal sizes
    // would make them meaningless.
    ASSERT_NE(showcase->size(), fallback->size());
    struct Case {
        const char* join;
        std::string dir;
        std::size_t pushes;
    };
    // Only a numeric arena with a script in the folder leaves the default. The text "5", a missing
    // arena, unreadable JSON and an empty folder name all fall back to it.
    const Case cases[] = {
        {R"({"t":"join","arena":5})", VLM_ARENA_SCRIPTS, showcase->size()},
        {R"({"t":"join","arena":7})", VLM_ARENA_SCRIPTS, fallback->size()},
        {R"({"t":"join","arena":"5"})", VLM_ARENA_SCRIPTS, fallback->size()},
        {R"({"t":"join"})", VLM_ARENA_SCRIPTS, fallback->size()},
        {R"(not json)", VLM_ARENA_SCRIPTS, fallback->size()},
        {R"({"t":"join","arena":5})", "", fallback->size()},
    };
    for (const Case& c : cases) {
        const auto chosen = standin::scriptForJoin(c.dir, VLM_ARENA_SCRIPT, c.join, why);
        ASSERT_TRUE(chosen) << c.join << ": " << why;
        EXPECT_EQ(chosen->size(), c.pushes) << c.join << " in '" << c.dir << "'";
    }
    // With no folder and no readable default there is nothing to fall back to, so the result is
    // empty.
    EXPECT_FALSE(standin::scriptForJoin("", "/nonexistent/script.json", R"({"arena":5})", why));
}

// ---------------------------------------------------------------------------
// The programs

struct Child {
    // Stays at -1 when no process was started; finish() then returns without signalling or
    // waiting.
    pid_t pid = -1;
    // The read end of the child's standard output. finish() closes it, so everything wanted from
    // it has to be read before.
    FILE* out = nullptr;
};

Child spawn(const std::vector<std::string>& args) {
    // fds[0] is read by the test, fds[1] is written by the child. The parent closes its own copy
    // of the write end after the fork, as readAll() would otherwise never see the end of the
    // output.
    int fds[2];
    // O_CLOEXEC closes both pipe ends at exec, so a program started later does not hold them open.
    // The copy that dup2 makes as standard output does not carry the flag and survives.
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer. It returns only on failure,
        // and the child then exits with 127 without running the test program's exit handlers.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    return {pid, ::fdopen(fds[0], "r")};
}

// Stops the child (when still running) and gives its exit status, or -1.
int finish(Child& child, bool terminate) {
    if (child.pid <= 0) return -1;
    if (terminate) ::kill(child.pid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    pid_t done = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, which allows a deadline instead
    // of waiting forever.
    while ((done = ::waitpid(child.pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    if (done == 0) {
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, &status, 0);
        // Replaces the status of the forced kill, so callers see a failure and not an ordinary
        // exit.
        status = -1;
    }
    if (child.out) std::fclose(child.out);
    // Clears the pid, which the system may give to another process once the child has been reaped.
    child = {};
    return status;
}

// An empty result means the end of the output or a read error, since a blank line still arrives as
// "\n". Text beyond 511 characters comes back in pieces.
std::string readLine(FILE* f) {
    char line[512] = {};
    return std::fgets(line, sizeof line, f) ? line : "";
}

std::vector<std::string> readAll(FILE* f) {
    std::vector<std::string> lines;
    for (std::string line = readLine(f); !line.empty(); line = readLine(f)) {
        if (line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

int count(const std::vector<std::string>& lines, const std::string& exact) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), exact));
}

TEST(ArenaPrograms, TheProbeSeesPlayersMoveCratesTurnIntoCoinsAndEachChatLineOnce) {
    // The program is started with port 0, so the address for the probe is taken from the line it
    // announces.
    Child standin = spawn({VLM_ARENA_STANDIN_PROGRAM, "--port", "0"});
    ASSERT_GT(standin.pid, 0);
    const std::string announced = readLine(standin.out);
    std::smatch match;
    const bool listening = std::regex_match(announced, match, std::regex(R"(^Arena stand-in on (ws://127\.0\.0\.1:\d+/)\n$)"));
    // FAIL() leaves the test at once, so the child has to be stopped first.
    if (!listening) {
        finish(standin, true);
        FAIL() << "announced: " << announced;
    }

    // The script runs about 10 s after the join; the probe watches a little longer,
    // counted from its join (under the sanitizers on a busy machine the link can
    // take seconds to open).
    Child probe = spawn({VLM_ARENA_PROBE_PROGRAM, match[1].str(), VLM_ARENA_JOIN, "--seconds", "16"});
    // Reads until the probe closes its output, and only then waits for it. The other way round, a
    // full pipe could block the probe, and finish() would already have closed the stream.
    const std::vector<std::string> out = probe.pid > 0 ? readAll(probe.out) : std::vector<std::string>{};
    const int probeStatus = finish(probe, false);
    // Has to come before finish(), which closes this stream.
    const std::string joinLine = readLine(standin.out);
    const int standinStatus = finish(standin, true);

    std::ostringstream all;
    for (const std::string& line : out) all << line << "\n";
    EXPECT_TRUE(WIFEXITED(probeStatus) && WEXITSTATUS(probeStatus) == 0) << probeStatus;
    EXPECT_TRUE(WIFEXITED(standinStatus) && WEXITSTATUS(standinStatus) == 0) << standinStatus;
    EXPECT_EQ(joinLine, "Join on link 1 from \"Marcus\"\n");

    // Brutus walks from x -20 to 20; the summaries show him on the way.
    std::vector<double> brutusX;
    bool sawAllCrates = false;
    bool sawCoinsAfterCrates = false;
    const std::regex brutus(R"(\| 501 Brutus \((-?[0-9.]+), (-?[0-9.]+)\))");
    for (const std::string& line : out) {
        std::smatch m;
        if (std::regex_search(line, m, brutus)) brutusX.push_back(std::stod(m[1]));
        // The second flag counts only once the first is set, so the coin must show up after all
        // three crates were seen.
        if (line.find("crates=3 coins=0") != std::string::npos) sawAllCrates = true;
        if (sawAllCrates && line.find("crates=0 coins=1 pickups=1") != std::string::npos) sawCoinsAfterCrates = true;
    }
    // Stops here when there are too few sightings, because front() and back() need a filled list.
    ASSERT_GE(brutusX.size(), 3u) << all.str();
    EXPECT_LT(brutusX.front(), -5.0) << all.str();
    EXPECT_GT(brutusX.back(), 15.0) << all.str();
    EXPECT_TRUE(std::is_sorted(brutusX.begin(), brutusX.end())) << all.str();
    EXPECT_TRUE(sawAllCrates) << all.str();
    EXPECT_TRUE(sawCoinsAfterCrates) << all.str();

    // The server sends "Ave" three times under one msg_id.
    EXPECT_EQ(count(out, "chat: Brutus: Ave, Gladiatoren!"), 1) << all.str();
    EXPECT_EQ(count(out, "chat: Varro: Für Velmora!"), 1) << all.str();
    EXPECT_EQ(count(out, "chat: System: Willkommen in der Arena."), 1) << all.str();
    EXPECT_EQ(count(out, "feed: Brutus  \u2694  Wolf"), 1) << all.str();
}

}  // namespace
