#pragma once
// What the catacombs page's tests share: the stand-in back end with its
// catacombs routes, the page drawn by the page harness, and replies handed to
// the page without a server.

#include "pages/profile/CatacombsPage.h"
#include "tests/standin/CatacombsRoutes.h"
#include "tests/standin/FormFields.h"
#include "tests/support/PageHarness.h"
#include "tests/support/StandInBackEnd.h"

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace catacombs_test {

class BackEnd : public testing_support::StandInBackEnd<standin::CatacombsDesk> {
public:
    BackEnd() : StandInBackEnd([](standin::Server& s) { return standin::addCatacombsRoutes(s); }) {}

    ClientConfig config() const {
        ClientConfig c = StandInBackEnd::config();
        c.language = "en";  // the page sends none whatever is configured
        return c;
    }
    std::vector<standin::Request> pageGets() const { return requests("GET", standin::kCatacombsPath); }
    std::vector<standin::Request> pagePosts() const { return requests("POST", standin::kCatacombsPath); }
};

// A finished request with this reply, as the page's slot would hold it.
inline RequestSlot readySlot(int status, const std::string& body) {
    std::promise<HttpResponse> promise;
    HttpResponse response;
    response.status = status;
    response.body = body;
    promise.set_value(response);
    return RequestSlot(promise.get_future());
}

// The page takes the reply now, as an answer to a load (or an action).
inline void answer(CatacombsPage& page, const std::string& body, bool asAction = false, int status = 200) {
    page.pageRequest = readySlot(status, body);
    page.actionPending = asAction;
    page.onResponse();
}

// The page, its App and the harness it draws in.
struct Hub {
    explicit Hub(const ClientConfig& config) : app(config), page(app) {}
    App app;
    CatacombsPage page;
    testing_support::PageHarness ui;
    testing_support::PageHarness::Draw draw = [this](ImVec2 o, float w) { return page.draw(o, w); };

    bool idle() const { return !page.pageRequest && !page.reinforceRequest; }
    // Frames until both slots are empty and the page is loaded.
    bool settle() {
        return ui.frameUntil(draw, [this] { return page.loaded && idle(); });
    }
};

}  // namespace catacombs_test
