#pragma once
// The stand-in back end a page's tests talk to: its routes added, the server
// listening on 127.0.0.1, the client's HTTP set up, and the requests that came in.
// Each page's fixture keeps only its own look at that log.

#include "app/App.h"
#include "services/Http.h"
#include "tests/standin/StandIn.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// The client's addresses on a stand-in server.
inline ClientConfig standInConfig(const standin::Server& server) {
    ClientConfig c;
    c.api_base = server.baseUrl() + "/public/api/";
    c.web_base = server.baseUrl() + "/public/";
    return c;
}

template <class Routes>
class StandInBackEnd {
public:
    template <class AddRoutes>
    explicit StandInBackEnd(AddRoutes addRoutes) : server(VLM_STANDIN_FIXTURES), routes(addRoutes(server)) {
        started = server.start();
        Http::init();
    }
    ~StandInBackEnd() {
        server.stop();
        Http::shutdown();
    }
    StandInBackEnd(const StandInBackEnd&) = delete;
    StandInBackEnd& operator=(const StandInBackEnd&) = delete;

    ClientConfig config() const { return standInConfig(server); }
    // The requests of one method to one path (and query, "*" for any), in arrival order.
    std::vector<standin::Request> requests(const std::string& method, const std::string& path,
                                           const std::string& query = "*") const {
        std::vector<standin::Request> out;
        for (const standin::Request& r : server.requests())
            if (r.method == method && r.path == path && (query == "*" || r.query == query)) out.push_back(r);
        return out;
    }

    standin::Server server;
    std::shared_ptr<Routes> routes;
    bool started = false;
};

// Polls a page without drawing while busy() holds, until its request out is answered.
template <class Page, class Busy>
bool settleWithoutDrawing(Page& page, Busy busy) {
    const auto start = std::chrono::steady_clock::now();
    while (busy()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) return false;
        page.onResponse();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace testing_support
