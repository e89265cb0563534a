#pragma once
// Both stand-in programs as child processes, each writing what it received
// into a log, and the client's configuration pointed at them: for tests that
// follow a flow end to end through what the two servers saw.
//
// The including test program defines VLM_STANDIN_PROGRAM,
// VLM_ARENA_STANDIN_PROGRAM and VLM_STANDIN_FIXTURES.

#include "config/ClientConfig.h"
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

namespace arena_programs {

struct Child {
    pid_t pid = -1;
    FILE* out = nullptr;  // its standard output
};

inline Child launch(const std::vector<std::string>& args) {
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

// SIGTERM, and SIGKILL when it has not ended within a minute.
inline void halt(Child& child) {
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

inline std::string firstLine(FILE* f) {
    char line[512] = {};
    return f && std::fgets(line, sizeof line, f) ? line : "";
}

inline std::vector<std::string> logLines(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(arena_test::readFile(path));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

inline bool holdsAll(const std::string& line, const std::vector<std::string>& pieces) {
    for (const std::string& p : pieces)
        if (line.find(p) == std::string::npos) return false;
    return true;
}

// The lines that hold every piece.
inline std::vector<std::string> linesWith(const std::vector<std::string>& log, const std::vector<std::string>& pieces) {
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (holdsAll(line, pieces)) out.push_back(line);
    return out;
}

// The index of the first line from `from` on that holds every piece, else -1.
inline int lineWith(const std::vector<std::string>& log, const std::vector<std::string>& pieces, int from = 0) {
    for (int i = std::max(from, 0); i < static_cast<int>(log.size()); ++i)
        if (holdsAll(log[static_cast<std::size_t>(i)], pieces)) return i;
    return -1;
}

inline int countWith(const std::vector<std::string>& log, const std::string& piece) {
    return static_cast<int>(linesWith(log, {piece}).size());
}

// The back end and the arena server, started on free loopback ports; each
// logs what it received into its file.
class StandInPrograms {
public:
    ~StandInPrograms() { stop(); }

    // Starts both (the extra switches after the port, fixtures and log) and
    // points the configuration at them.
    ::testing::AssertionResult start(ClientConfig& config, const std::string& backEndLogFile,
                                     const std::string& arenaLogFile, const std::vector<std::string>& backEndExtra = {},
                                     const std::vector<std::string>& arenaExtra = {}) {
        backEndLog = backEndLogFile;
        arenaLog = arenaLogFile;
        std::vector<std::string> web = {VLM_STANDIN_PROGRAM, "--port", "0", "--fixtures", VLM_STANDIN_FIXTURES,
                                        "--log", backEndLog};
        web.insert(web.end(), backEndExtra.begin(), backEndExtra.end());
        std::vector<std::string> ws = {VLM_ARENA_STANDIN_PROGRAM, "--port", "0", "--log", arenaLog};
        ws.insert(ws.end(), arenaExtra.begin(), arenaExtra.end());
        backEnd = launch(web);
        arena = launch(ws);
        std::smatch webUrl, wsUrl;
        const std::string webLine = firstLine(backEnd.out);
        const std::string wsLine = firstLine(arena.out);
        if (!std::regex_match(webLine, webUrl, std::regex(R"(^Stand-in back end on (http://127\.0\.0\.1:\d+)/\n$)")))
            return ::testing::AssertionFailure() << "back end said: " << webLine;
        if (!std::regex_match(wsLine, wsUrl, std::regex(R"(^Arena stand-in on (ws://127\.0\.0\.1:\d+/)\n$)")))
            return ::testing::AssertionFailure() << "arena stand-in said: " << wsLine;
        config.api_base = webUrl[1].str() + "/public/api/";
        config.web_base = webUrl[1].str() + "/public/";
        config.arena_ws_url = wsUrl[1].str() + "socket.io/";
        return ::testing::AssertionSuccess();
    }

    void stop() {
        halt(arena);
        halt(backEnd);
    }

    std::vector<std::string> backEndLines() const { return logLines(backEndLog); }
    std::vector<std::string> arenaLines() const { return logLines(arenaLog); }

    Child backEnd;
    Child arena;
    std::string backEndLog;
    std::string arenaLog;
};

}  // namespace arena_programs
