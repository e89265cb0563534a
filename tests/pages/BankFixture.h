#pragma once
// What the bank's tests share: the stand-in back end with its bank and
// checkout routes, and the requests the page sent, as the back end logged them.

#include "pages/league/BankPage.h"
#include "tests/standin/BankRoutes.h"
#include "tests/support/StandInBackEnd.h"

#include <algorithm>
#include <string>
#include <vector>

namespace bank_test {

class BackEnd : public testing_support::StandInBackEnd<standin::BankBackEnd> {
public:
    BackEnd() : StandInBackEnd([](standin::Server& s) { return standin::addBankRoutes(s); }) {}
    ~BackEnd() { routes->hold(false); }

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
};

// Polls without drawing until the request out is answered.
inline bool settle(BankPage& page) {
    return testing_support::settleWithoutDrawing(page, [&page] { return static_cast<bool>(page.pending); });
}

inline std::string snapshotQuery(const std::string& lang = "de") { return "page=bank&client_snapshot=1&lang=" + lang; }

}  // namespace bank_test
