#pragma once
// What the league page's tests share: the stand-in back end with its league
// routes, and a look at the loading screen a card asked for.

#include "app/App.h"
#include "arena/core/LoaderScreen.h"
#include "pages/league/LeaguePage.h"
#include "services/Http.h"
#include "tests/standin/LeagueRoutes.h"
#include "tests/standin/StandIn.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace league_test {

class BackEnd {
public:
    BackEnd() : server(VLM_STANDIN_FIXTURES), routes(standin::addLeagueRoutes(server)) {
        started = server.start();
        Http::init();
    }
    ~BackEnd() {
        server.stop();
        Http::shutdown();
    }
    BackEnd(const BackEnd&) = delete;
    BackEnd& operator=(const BackEnd&) = delete;

    ClientConfig config() const {
        ClientConfig c;
        c.api_base = server.baseUrl() + "/public/api/";
        c.web_base = server.baseUrl() + "/public/";
        return c;
    }
    // The requests of one method to one path, in arrival order.
    std::vector<standin::Request> requests(const std::string& method, const std::string& path) const {
        std::vector<standin::Request> out;
        for (const standin::Request& r : server.requests())
            if (r.method == method && r.path == path) out.push_back(r);
        return out;
    }
    std::vector<std::string> ligaQueries() const {
        std::vector<std::string> out;
        for (const standin::Request& r : requests("GET", standin::kLigaPath)) out.push_back(r.query);
        return out;
    }
    size_t soeldnerGets() const { return requests("GET", standin::kSoeldnerPath).size(); }
    std::vector<std::string> postBodies() const {
        std::vector<std::string> out;
        for (const standin::Request& r : requests("POST", standin::kSoeldnerPath)) out.push_back(r.body);
        return out;
    }
    // The one session the client's cookie store holds.
    std::string session() const {
        const std::vector<std::string> all = server.sessions();
        return all.empty() ? std::string() : all.front();
    }

    standin::Server server;
    std::shared_ptr<standin::LeagueBackEnd> routes;
    bool started = false;
};

// The arena the pending loading screen was made for.
inline int loaderArena(const LoaderScreen& loader) { return static_cast<int>(loader.arenaId); }

}  // namespace league_test
