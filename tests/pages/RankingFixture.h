#pragma once
// What the ranking's tests share: the stand-in back end with its ranking
// route, and the queries the page sent.

#include "pages/profile/RankingPage.h"
#include "tests/standin/RankingRoutes.h"
#include "tests/support/StandInBackEnd.h"

#include <string>
#include <vector>

namespace ranking_test {

class BackEnd : public testing_support::StandInBackEnd<standin::RankingBackEnd> {
public:
    BackEnd() : StandInBackEnd([](standin::Server& s) { return standin::addRankingRoutes(s); }) {}
    ~BackEnd() { routes->hold(false); }

    // The query of every ranking GET, in arrival order.
    std::vector<std::string> queries() const {
        std::vector<std::string> out;
        for (const standin::Request& r : requests("GET", standin::kRankingPath)) out.push_back(r.query);
        return out;
    }
};

// Polls without drawing until the request out is answered.
inline bool settle(RankingPage& page) {
    return testing_support::settleWithoutDrawing(page, [&page] { return static_cast<bool>(page.pageRequest); });
}

// The ranking's base query for a language, type and start.
inline std::string query(const std::string& type, int start, const std::string& lang = "de") {
    return "page=rank&client_snapshot=1&lang=" + lang + "&type=" + type + "&start=" + std::to_string(start);
}

}  // namespace ranking_test
