#pragma once
// What the arena screen's tests share: the stand-in back end with the arena's
// routes, the stand-in arena server, the asset fetcher downloading into a fresh
// folder, an App whose session is a logged-in gladiator pointed at both, the
// arena clock held by the test, and headless frames of the screen.

#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/Sfx.h"
#include "services/TextureCache.h"
#include "tests/standin/ArenaRoutes.h"
#include "tests/standin/ArenaStandIn.h"
#include "tests/standin/LoaderRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/DeadPort.h"
#include "tests/support/FakeTextures.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/TempDir.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace arena_test {

using nlohmann::json;

// The player's own id in the arena tests' sessions.
constexpr int64_t kOwnId = 4242;

// The arena clock as the test sets it.
class TestClock {
public:
    TestClock() { setArenaClock([this] { return now; }); }
    ~TestClock() { setArenaClock(nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    double now = 1000.0;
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

// A finished request as the arena's futures hold it.
inline RequestSlot readyReply(int status, std::string body, std::string error = {}) {
    std::promise<HttpResponse> promise;
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.error = std::move(error);
    promise.set_value(std::move(response));
    return promise.get_future();
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The web stand-in with the road into an arena and the arena's bookings.
class WebBackEnd {
public:
    WebBackEnd() : server(VLM_STANDIN_FIXTURES) {
        standin::addLoaderRoutes(server);
        arena = standin::addArenaRoutes(server);
        started = server.start();
        Http::init();
        assets::configure(publicRoot(), server.baseUrl() + "/public", local.file("store"));
    }
    ~WebBackEnd() {
        server.stop();
        assets::shutdown();
        assets::configure("", "", "");
        Http::shutdown();
    }
    WebBackEnd(const WebBackEnd&) = delete;
    WebBackEnd& operator=(const WebBackEnd&) = delete;

    std::string publicRoot() const { return local.path().generic_string() + "/public"; }

    std::vector<standin::Request> requestsTo(const std::string& path) const {
        std::vector<standin::Request> out;
        for (const standin::Request& r : server.requests())
            if (r.path == path) out.push_back(r);
        return out;
    }

    // The bodies of the gameloop bookings of one action, in arrival order.
    std::vector<json> bookings(const std::string& action) const {
        std::vector<json> out;
        for (const standin::Request& r : requestsTo(standin::kGameloopPath)) {
            json body = json::parse(r.body, nullptr, false);
            if (body.is_object() && body.value("action", "") == action) out.push_back(std::move(body));
        }
        return out;
    }

    testing_support::TempDir local;
    standin::Server server;
    std::shared_ptr<standin::ArenaBackEnd> arena;
    bool started = false;
};

inline std::string deadWsUrl() {
    return "ws://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/socket.io/";
}

// A logged-in gladiator: the session the login and the loading screen leave behind.
inline void fillSession(SessionState& session, int32_t arenaId, const std::string& loaderReply) {
    session.loggedIn = true;
    session.user_id = 4242;
    session.username = "marcus";
    session.player_name = "Marcus Aurelius";
    session.character_id = 9001;
    session.character_name = "brutus";
    session.level = 7;
    session.training_tier = 5;
    session.clan_id = 77;
    session.arena_id = arenaId;
    session.ws_join_token = "wsj-arena-" + std::to_string(arenaId) + "-1";
    session.loaderReply = loaderReply;
}

inline std::string loaderFixture() {
    return readFile(std::string(VLM_STANDIN_FIXTURES) + "/public/api/client/loader.php.json");
}

// The texts of a connection that are JSON objects of type t.
inline std::vector<json> sentOfType(const standin::ArenaConnection& connection, const std::string& t) {
    std::vector<json> out;
    for (const std::string& text : connection.texts()) {
        json m = json::parse(text, nullptr, false);
        if (m.is_object() && m.value("t", "") == t) out.push_back(std::move(m));
    }
    return out;
}

// Builds the UI kit's fonts into the current ImGui context.
inline void bindKitFonts() {
    rebuildUiFonts(1.0f, UiFontFiles{});
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

// A headless arena: the stand-ins, an App pointed at them and frames of its screen.
class ArenaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setTextureBackend(&testing_support::fakeTextureBackend);
        bindKitFonts();
        ASSERT_TRUE(web.started);
        ASSERT_TRUE(arenaServer.start());
        app.config = config();
        setUiApp(app);
    }
    void TearDown() override {
        screen.reset();
        // The screen's music and sounds run on threads of their own: they end
        // here, not while the process exits (where the leak check stops every
        // thread and fails on one that is just ending).
        sfx::shutdown();
        clearUiApp(app);
        clearTextureCache();
        setTextureBackend(nullptr);
    }

    ClientConfig config() const {
        ClientConfig c;
        c.api_base = web.server.baseUrl() + "/public/api/";
        c.web_base = web.server.baseUrl() + "/public/";
        c.public_root = web.publicRoot();
        c.arena_ws_url = arenaServer.url();
        return c;
    }

    // A new screen for the arena, built as App::enterArena builds it.
    ArenaScreen& enter(int32_t arenaId) {
        fillSession(app.session, arenaId, loaderFixture());
        screen.reset();
        screen = std::make_unique<ArenaScreen>(app);
        // The same spawn point, edge and hole draws in every run.
        screen->worldRng.seed(20261215);
        return *screen;
    }

    void frame(float dt = 1.0f / 60.0f) {
        ui.frame([&] { screen->draw(dt); }, dt);
    }

    // Frames until done() holds, on a still test clock.
    bool framesUntil(const std::function<bool()>& done) {
        return waitFor(done, [&] { frame(); });
    }

    // The newest upgraded connection of the arena stand-in, after waiting for one beyond `after`.
    int waitForConnection(int after = 0) {
        int id = 0;
        framesUntil([&] {
            for (const standin::ArenaConnection& c : arenaServer.connections())
                if (c.upgraded && c.id > after && !c.ended) id = c.id;
            return id != 0;
        });
        return id;
    }

    // The first upgraded connection beyond `after`, waited for without drawing frames.
    int upgradedConnection(int after = 0) {
        int id = 0;
        arenaServer.waitFor(
            [&](const std::vector<standin::ArenaConnection>& all) {
                for (const standin::ArenaConnection& c : all)
                    if (c.upgraded && c.id > after) {
                        id = c.id;
                        return true;
                    }
                return false;
            },
            std::chrono::seconds(30));
        return id;
    }

    standin::ArenaConnection connection(int id) const { return arenaServer.connection(id).value_or(standin::ArenaConnection{}); }

    // Waits until the connection's TCP link is gone: all the screen sent on it has reached the stand-in.
    bool linkEnded(int link) const {
        return arenaServer.waitFor(
            [&](const std::vector<standin::ArenaConnection>& all) {
                for (const standin::ArenaConnection& c : all)
                    if (c.id == link) return c.ended;
                return false;
            },
            std::chrono::seconds(30));
    }

    // Every text of the type the screen sent on link so far: a marker goes out
    // after them, and what reached the stand-in before it is all there is.
    std::vector<json> sentBeforeMarker(int link, const std::string& type) {
        const std::string mark = "mark-" + std::to_string(++markers);
        screen->socket.send({{"t", "test_mark"}, {"id", mark}});
        const bool arrived = arenaServer.waitFor(
            [&](const std::vector<standin::ArenaConnection>& all) {
                for (const standin::ArenaConnection& c : all)
                    if (c.id == link)
                        for (const std::string& text : c.texts())
                            if (text.find(mark) != std::string::npos) return true;
                return false;
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(arrived) << "the marker never reached the arena stand-in";
        return sentOfType(connection(link), type);
    }

    // Pumps the screen's booking queue until done() holds.
    bool pumpUntil(const std::function<bool()>& done) {
        return waitFor(done, [&] { screen->pumpRequests(); });
    }

    // The texts of the floating texts alive now.
    std::vector<std::string> floatingTextsShown() const {
        std::vector<std::string> out;
        for (const FloatingText& t : screen->floatingTexts) out.push_back(t.text);
        return out;
    }

    testing_support::HeadlessImGui ui{ImVec2(1920.0f, 1080.0f)};
    TestClock clock;
    WebBackEnd web;
    standin::ArenaServer arenaServer;
    App app{ClientConfig{}};
    std::unique_ptr<ArenaScreen> screen;
    int markers = 0;
};

}  // namespace arena_test
