// vlm_standin --port 8080 --fixtures <dir> [--log FILE] [--stand-in-belt]
//             [--slow-action ACTION=MILLIS ...]
// Serves the fixture tree on 127.0.0.1 until SIGINT or SIGTERM. With --log it
// appends every request to FILE, one line each: seconds since the start (when
// the request was seen, within 20 ms), method, path with query, body. With
// --stand-in-belt the arena's head-up display data carries the belt of an item
// of every effect. With --slow-action the arena's gameloop bookings of that
// action get their usual answer only after MILLIS milliseconds (logged on
// arrival), so a client's second click comes while the first is still out.

#include "tests/standin/ApplicationRoutes.h"
#include "tests/standin/ArenaRoutes.h"
#include "tests/standin/CampRoutes.h"
#include "tests/standin/CatacombsRoutes.h"
#include "tests/standin/EditorRoutes.h"
#include "tests/standin/LauncherRoutes.h"
#include "tests/standin/LeagueRoutes.h"
#include "tests/standin/BankRoutes.h"
#include "tests/standin/RankingRoutes.h"
#include "tests/standin/LoaderRoutes.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/MarketRoutes.h"
#include "tests/standin/ModelRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/standin/SupportRoutes.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace {

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--port N] [--fixtures DIR] [--log FILE] [--stand-in-belt] [--slow-action ACTION=MILLIS]\n",
                 program);
    return 2;
}

// The gameloop route as routed so far, with the answers to the slowed actions held back.
void slowGameloopActions(standin::Server& server, const std::map<std::string, std::chrono::milliseconds>& slow) {
    if (slow.empty()) return;
    auto inner = server.routed("POST", standin::kGameloopPath);
    server.route("POST", standin::kGameloopPath, [inner, slow](const standin::Request& request) {
        standin::Reply reply = inner ? inner(request) : standin::Reply{};
        const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
        const auto action = body.is_object() ? body.find("action") : body.end();
        if (action == body.end() || !action->is_string() || reply.stream) return reply;
        const auto wait = slow.find(action->get<std::string>());
        if (wait == slow.end()) return reply;
        reply.streamLength = static_cast<std::int64_t>(reply.body.size());
        reply.stream = [text = std::move(reply.body), pause = wait->second](standin::ReplyStream& out) {
            if (out.pause(pause)) out.write(text);
        };
        reply.body.clear();
        return reply;
    });
}

}  // namespace

int main(int argc, char** argv) {
    int port = 8080;
    std::string fixtures = VLM_STANDIN_FIXTURES;
    std::string logPath;
    bool standInBelt = false;
    std::map<std::string, std::chrono::milliseconds> slowActions;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--stand-in-belt") {
            standInBelt = true;
            continue;
        }
        std::string value;
        std::string name = arg;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        } else if ((arg == "--port" || arg == "--fixtures" || arg == "--log" || arg == "--slow-action") && i + 1 < argc) {
            value = argv[++i];
        } else {
            return usage(argv[0]);
        }
        if (name == "--port") {
            char* end = nullptr;
            const long parsed = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || parsed < 0 || parsed > 65535) return usage(argv[0]);
            port = static_cast<int>(parsed);
        } else if (name == "--fixtures") {
            fixtures = value;
        } else if (name == "--log") {
            logPath = value;
        } else if (name == "--slow-action") {
            const auto eq = value.rfind('=');
            char* end = nullptr;
            const long millis = eq == std::string::npos ? -1 : std::strtol(value.c_str() + eq + 1, &end, 10);
            if (eq == std::string::npos || eq == 0 || end == value.c_str() + eq + 1 || *end != '\0' || millis < 0 ||
                millis > 600000)
                return usage(argv[0]);
            slowActions[value.substr(0, eq)] = std::chrono::milliseconds(millis);
        } else {
            return usage(argv[0]);
        }
    }

    // Blocked before the server's threads exist, so only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    standin::Server server(fixtures);
    standin::addLoginRoutes(server);
    standin::addSupportRoutes(server);
    standin::addApplicationRoutes(server);
    standin::addLeagueRoutes(server);
    standin::addLoaderRoutes(server);
    standin::addArenaRoutes(server)->useStandInBelt(standInBelt);
    standin::addLauncherRoutes(server, fixtures + "/public", "assets");
    standin::addCampRoutes(server);
    const auto market = standin::addMarketRoutes(server);  // after the camp: it adds the market session to the camp data
    standin::addBankRoutes(server, market);                 // the market's wallet
    standin::addRankingRoutes(server);
    standin::addCatacombsRoutes(server);  // after the ranking and market: it hands their page.php requests on
    standin::addEditorRoutes(server);     // after the catacombs: it hands the other page.php requests on
    standin::addModelRoutes(server);
    slowGameloopActions(server, slowActions);
    if (!server.start(port)) {
        std::fprintf(stderr, "Stand-in back end could not listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("Stand-in back end on %s/\n", server.baseUrl().c_str());
    std::fflush(stdout);

    std::ofstream log;
    if (!logPath.empty()) {
        log.open(logPath, std::ios::app);
        if (!log) {
            std::fprintf(stderr, "Cannot write the log %s\n", logPath.c_str());
            server.stop();
            return 1;
        }
    }
    const auto started = std::chrono::steady_clock::now();
    std::size_t logged = 0;
    const auto logNewRequests = [&] {
        if (!log.is_open()) return;
        const auto requests = server.requests();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        for (; logged < requests.size(); ++logged) {
            const standin::Request& r = requests[logged];
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "%.3f", seconds);
            std::string body = r.body;
            for (char& c : body)
                if (c == '\n' || c == '\r') c = ' ';
            log << stamp << ' ' << r.method << ' ' << r.path << (r.query.empty() ? "" : "?" + r.query) << ' ' << body
                << '\n';
        }
        log.flush();
    };
    const timespec pollEvery{0, 20 * 1000 * 1000};
    while (sigtimedwait(&stopSignals, nullptr, &pollEvery) < 0) logNewRequests();
    server.stop();
    // What came in since the last poll: a test reads the log right after stopping us.
    logNewRequests();
    return 0;
}
