#pragma once
// Both stand-ins a whole client run into the arena talks to: the web server
// with the login, loading-screen and arena routes, and the arena server
// playing, for each join, the script of the arena it names. The client's
// assets come from the web server into a fresh public root.

#include "config/ClientConfig.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "tests/standin/ArenaRoutes.h"
#include "tests/standin/ArenaScript.h"
#include "tests/standin/ArenaStandIn.h"
#include "tests/standin/LoaderRoutes.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace arena_test {

struct ArenaStandIns {
    // Starts both servers, sets the client's HTTP up and points the assets at
    // the web server; the caller shuts the assets down (assets::shutdown).
    ::testing::AssertionResult start() {
        standin::addLoginRoutes(server);
        standin::addLoaderRoutes(server);
        standin::addArenaRoutes(server);
        if (!server.start(0)) return ::testing::AssertionFailure() << "the web stand-in did not start";
        arenaServer.onText([](int, const std::string& text) {
            const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
            if (!message.is_object() || message.value("t", nlohmann::json()) != "join") return std::vector<standin::ArenaPush>{};
            std::string why;
            auto script = standin::scriptForJoin(VLM_ARENA_SCRIPTS, VLM_ARENA_SCRIPT, text, why);
            return script ? *script : std::vector<standin::ArenaPush>{};
        });
        if (!arenaServer.start()) return ::testing::AssertionFailure() << "the arena stand-in did not start";
        if (!Http::initialised()) Http::init();
        root = base.path() / "data/public";
        std::filesystem::create_directories(root);
        assets::configure(root.string(), server.baseUrl() + "/public/", root.string());
        return ::testing::AssertionSuccess();
    }

    // The client on both stand-ins in a 1920x1080 window at the high preset;
    // the renderer and the upscaler are the caller's to choose.
    ClientConfig config() const {
        ClientConfig c;
        c.api_base = server.baseUrl() + "/public/api/";
        c.web_base = server.baseUrl() + "/public/";
        c.public_root = root.string();
        c.arena_ws_url = arenaServer.url();
        c.window_width = 1920;
        c.window_height = 1080;
        c.graphics = "high";
        return c;
    }

    testing_support::TempDir base;
    std::filesystem::path root;
    standin::Server server{VLM_STANDIN_FIXTURES};
    standin::ArenaServer arenaServer;
};

}  // namespace arena_test
