// vlm_arena_standin --port 3000 [--script FILE] [--scripts DIR] [--no-deflate]
//                   [--reactions FILE] [--log FILE] [--hostile PARTS]
// Serves ws://127.0.0.1:<port>/ until SIGINT or SIGTERM and plays the script
// to every client that joins. With --reactions it answers hits as the file
// says (ArenaReactions.h); with --log it appends every received text to FILE,
// one line each: seconds since the start, the link, the text. With --hostile
// it plays the hostile arena of ArenaHostile.h instead of the scripts, with
// the parts named ("all" or a comma list).

#include "tests/standin/ArenaHostile.h"
#include "tests/standin/ArenaReactions.h"
#include "tests/standin/ArenaRules.h"
#include "tests/standin/ArenaScript.h"
#include "tests/standin/ArenaStandIn.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

namespace {

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--port N] [--script FILE] [--scripts DIR] [--no-deflate] [--reactions FILE] [--log FILE]"
                 " [--hostile PARTS]\n",
                 program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 3000;
    std::string scriptPath = VLM_ARENA_SCRIPT;
    std::string scriptsDir = VLM_ARENA_SCRIPTS;
    standin::ArenaServer::Options options;
    std::string reactionsPath;
    std::string logPath;
    std::shared_ptr<standin::HostileArena> hostile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-deflate") {
            options.deflate = false;
        } else if ((arg == "--port" || arg == "--script" || arg == "--scripts" || arg == "--reactions" ||
                    arg == "--log" || arg == "--hostile") &&
                   i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--hostile") {
                const std::optional<standin::HostileParts> parts = standin::HostileParts::parse(value);
                if (!parts) return usage(argv[0]);
                hostile = std::make_shared<standin::HostileArena>(*parts);
                continue;
            }
            if (arg == "--reactions") {
                reactionsPath = value;
                continue;
            }
            if (arg == "--log") {
                logPath = value;
                continue;
            }
            if (arg == "--script") {
                scriptPath = value;
                continue;
            }
            if (arg == "--scripts") {
                scriptsDir = value;
                continue;
            }
            char* end = nullptr;
            const long parsed = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || parsed < 0 || parsed > 65535) return usage(argv[0]);
            port = static_cast<int>(parsed);
        } else {
            return usage(argv[0]);
        }
    }

    std::string why;
    const auto script = standin::loadArenaScript(scriptPath, why);
    if (!script) {
        std::fprintf(stderr, "Arena script unusable: %s\n", why.c_str());
        return 1;
    }

    auto reactions = std::make_shared<standin::ArenaReactions>();
    if (!reactionsPath.empty()) {
        std::ifstream in(reactionsPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in || !reactions->load(text.str(), why)) {
            std::fprintf(stderr, "Reactions unusable: %s\n", in ? why.c_str() : "cannot read the file");
            return 1;
        }
    }
    std::ofstream log;
    if (!logPath.empty()) {
        log.open(logPath, std::ios::app);
        if (!log) {
            std::fprintf(stderr, "Cannot write the log %s\n", logPath.c_str());
            return 1;
        }
    }
    std::mutex logMutex;
    const auto started = std::chrono::steady_clock::now();

    // Blocked before the server's thread exists, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    standin::ArenaServer server(options);
    standin::ArenaRules rules;
    server.onText([&, reactions](int connection, const std::string& text) {
        if (log.is_open()) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::lock_guard lock(logMutex);
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "%.3f", seconds);
            log << stamp << ' ' << connection << ' ' << text << '\n';
            log.flush();
        }
        std::vector<standin::ArenaPush> answers = rules.answer(server, connection, text);
        const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
        if (hostile) {
            // The hostile arena stands in for the scripts, reactions included.
            for (standin::ArenaPush& push : hostile->answer(text)) answers.push_back(std::move(push));
            if (message.is_object() && message.value("t", nlohmann::json()) == "join")
                std::printf("Join on link %d (hostile joins so far: %d)\n", connection, hostile->hostileJoins());
            std::fflush(stdout);
            return answers;
        }
        if (!message.is_object() || message.value("t", nlohmann::json()) != "join") {
            for (standin::ArenaPush& push : reactions->react(text)) answers.push_back(std::move(push));
            return answers;
        }
        std::printf("Join on link %d from %s\n", connection, message.value("name", nlohmann::json("?")).dump().c_str());
        std::fflush(stdout);
        // The arena's own script when the scripts folder has one; read at each join.
        std::string problem;
        std::vector<standin::ArenaPush> out = *script;
        if (auto chosen = standin::scriptForJoin(scriptsDir, scriptPath, text, problem))
            out = *chosen;
        else
            std::fprintf(stderr, "Arena script unusable: %s\n", problem.c_str());
        // Pushes scripted for the join itself come after the arena's script.
        for (standin::ArenaPush& push : reactions->react(text)) out.push_back(std::move(push));
        return out;
    });
    if (!server.start(port)) {
        std::fprintf(stderr, "Arena stand-in could not listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("Arena stand-in on %s\n", server.url("/").c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
