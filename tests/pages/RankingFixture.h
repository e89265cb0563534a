#pragma once
// What the ranking's tests share: the stand-in back end with its ranking
// route, and the queries the page sent.

#include "app/App.h"
#include "pages/profile/RankingPage.h"
#include "services/Http.h"
#include "tests/standin/RankingRoutes.h"
#include "tests/standin/StandIn.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ranking_test {

class BackEnd {
public:
    BackEnd() : server(VLM_STANDIN_FIXTURES), routes(standin::addRankingRoutes(server)) {
        started = server.start();
        Http::init();
    }
    ~BackEnd() {
        routes->hold(false);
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
    // The query of every ranking GET, in arrival order.
    std::vector<std::string> queries() const {
        std::vector<std::string> out;
        for (const standin::Request& r : server.requests())
            if (r.method == "GET" && r.path == standin::kRankingPath) out.push_back(r.query);
        return out;
    }

    standin::Server server;
    std::shared_ptr<standin::RankingBackEnd> routes;
    bool started = false;
};

// Polls without drawing until the request out is answered.
inline bool settle(RankingPage& page) {
    const auto start = std::chrono::steady_clock::now();
    while (page.pageRequest) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) return false;
        page.onResponse();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The ranking's base query for a language, type and start.
inline std::string query(const std::string& type, int start, const std::string& lang = "de") {
    return "page=rank&client_snapshot=1&lang=" + lang + "&type=" + type + "&start=" + std::to_string(start);
}

}  // namespace ranking_test
