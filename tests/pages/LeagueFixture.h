#pragma once
// What the league page's tests share: the stand-in back end with its league
// routes, and a look at the loading screen a card asked for.

#include "arena/core/LoaderScreen.h"
#include "pages/league/LeaguePage.h"
#include "tests/standin/LeagueRoutes.h"
#include "tests/support/StandInBackEnd.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace league_test {

class BackEnd : public testing_support::StandInBackEnd<standin::LeagueBackEnd> {
public:
    BackEnd() : StandInBackEnd([](standin::Server& s) { return standin::addLeagueRoutes(s); }) {}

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
};

// The arena the pending loading screen was made for.
inline int loaderArena(const LoaderScreen& loader) { return static_cast<int>(loader.arenaId); }

}  // namespace league_test
