#pragma once
// What the bank's tests share: the stand-in back end with its bank and
// checkout routes, and the requests the page sent, as the back end logged them.

#include "app/App.h"
#include "pages/league/BankPage.h"
#include "services/Http.h"
#include "tests/standin/BankRoutes.h"
#include "tests/standin/StandIn.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bank_test {

class BackEnd {
public:
    BackEnd() : server(VLM_STANDIN_FIXTURES), routes(standin::addBankRoutes(server)) {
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
    // Every bank and checkout request in arrival order: "GET query", or "POST path?query body" for
    // the bank's actions and "POST path body" for a checkout.
    std::vector<std::string> log() const {
        std::vector<std::string> out;
        for (const standin::Request& r : server.requests()) {
            const bool checkout = std::find(standin::kCheckoutPaths.begin(), standin::kCheckoutPaths.end(), r.path) != standin::kCheckoutPaths.end();
            if (checkout) out.push_back("POST " + r.path + " " + r.body);
            else if (r.path == standin::kBankPath && r.query.rfind("page=bank", 0) == 0)
                out.push_back(r.method == "GET" ? "GET " + r.query : "POST " + r.query + " " + r.body);
        }
        return out;
    }

    standin::Server server;
    std::shared_ptr<standin::BankBackEnd> routes;
    bool started = false;
};

// Polls without drawing until the request out is answered.
inline bool settle(BankPage& page) {
    const auto start = std::chrono::steady_clock::now();
    while (page.pending) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) return false;
        page.onResponse();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline std::string snapshotQuery(const std::string& lang = "de") { return "page=bank&client_snapshot=1&lang=" + lang; }

}  // namespace bank_test
