#pragma once
// What the loading-screen tests share: the stand-in back end with the arena
// road, the asset fetcher downloading from it into a fresh folder, the App
// that points at both, and the screen's clocks held by the test.

#include "app/App.h"
#include "arena/core/LoaderScreen.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "tests/standin/ArenaRoutes.h"
#include "tests/standin/LoaderRoutes.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/DeadPort.h"
#include "tests/support/TempDir.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace loader_test {

// Longer than any test runs: a wait that holds the screen in its step.
constexpr auto kHeld = std::chrono::minutes(10);

// The loading screen's steady clock and wall clock, as the test sets them.
class TestClock {
public:
    static constexpr int64_t kWall = 1'700'000'000;
    TestClock() {
        LoaderScreen::setClocks([this] { return now; }, [] { return kWall; });
    }
    ~TestClock() { LoaderScreen::setClocks(nullptr, nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    double now = 1000.0;
};

class BackEnd {
public:
    BackEnd() : server(VLM_STANDIN_FIXTURES) {
        standin::addLoginRoutes(server);
        standin::addLoaderRoutes(server);
        arena = standin::addArenaRoutes(server);
        started = server.start();
        Http::init();
        assets::configure(publicRoot(), server.baseUrl() + "/public", local.file("store"));
    }
    // The server goes first: it cuts short the replies tests hold back, so the
    // downloads waiting for them end before the asset fetcher drains.
    ~BackEnd() {
        server.stop();
        assets::shutdown();
        assets::configure("", "", "");
        Http::shutdown();
    }
    BackEnd(const BackEnd&) = delete;
    BackEnd& operator=(const BackEnd&) = delete;

    std::string publicRoot() const { return local.path().generic_string() + "/public"; }

    ClientConfig config() const {
        ClientConfig c;
        c.api_base = server.baseUrl() + "/public/api/";
        c.web_base = server.baseUrl() + "/public/";
        c.public_root = publicRoot();
        // An arena entered from here must never reach a real arena server.
        c.arena_ws_url = deadArenaUrl;
        return c;
    }

    // The loader fixture's reply as the stand-in sends it without a league.
    std::string loaderFixture() const {
        standin::Request plain;
        plain.method = "GET";
        plain.path = "/public/api/client/loader.php";
        return server.fixtureReply(plain).body;
    }

    std::vector<standin::Request> requestsTo(const std::string& path) const {
        std::vector<standin::Request> out;
        for (const standin::Request& r : server.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }

    testing_support::TempDir local;
    standin::Server server;
    std::shared_ptr<standin::ArenaBackEnd> arena;
    bool started = false;
    std::string deadArenaUrl =
        "ws://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/socket.io/";
};

// Calls step until done() holds; false when a generous deadline passed first.
inline bool waitFor(const std::function<bool()>& done, const std::function<void()>& step,
                    std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline standin::Reply reply(int status, std::string body) {
    standin::Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

inline const char* const kLoaderPath = "/public/api/client/loader.php";
inline const char* const kLevelPath = "/public/api/get_level.php";
inline const char* const kGameloopPath = "/public/api/gameloop.php";
inline const char* const kTokenPath = "/public/api/arena_ws_join_token.php";

}  // namespace loader_test
