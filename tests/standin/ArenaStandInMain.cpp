// vlm_arena_standin --port 3000 [--script FILE] [--scripts DIR] [--no-deflate]
// Serves ws://127.0.0.1:<port>/ until SIGINT or SIGTERM and plays the script
// to every client that joins.

#include "tests/standin/ArenaRules.h"
#include "tests/standin/ArenaScript.h"
#include "tests/standin/ArenaStandIn.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--port N] [--script FILE] [--scripts DIR] [--no-deflate]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 3000;
    std::string scriptPath = VLM_ARENA_SCRIPT;
    std::string scriptsDir = VLM_ARENA_SCRIPTS;
    standin::ArenaServer::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-deflate") {
            options.deflate = false;
        } else if ((arg == "--port" || arg == "--script" || arg == "--scripts") && i + 1 < argc) {
            const std::string value = argv[++i];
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

    // Blocked before the server's thread exists, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    standin::ArenaServer server(options);
    standin::ArenaRules rules;
    server.onText([&script, &scriptPath, &scriptsDir, &server, &rules](int connection, const std::string& text) {
        std::vector<standin::ArenaPush> answers = rules.answer(server, connection, text);
        const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
        if (!message.is_object() || message.value("t", nlohmann::json()) != "join") return answers;
        std::printf("Join on link %d from %s\n", connection, message.value("name", nlohmann::json("?")).dump().c_str());
        std::fflush(stdout);
        // The arena's own script when the scripts folder has one; read at each join.
        std::string problem;
        if (auto chosen = standin::scriptForJoin(scriptsDir, scriptPath, text, problem)) return *chosen;
        std::fprintf(stderr, "Arena script unusable: %s\n", problem.c_str());
        return *script;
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
