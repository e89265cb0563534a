#pragma once
// What the arena editor's tests share: the stand-in back end with its editor
// routes, the editor requests as it logged them, and a page drawn in the page
// harness against it.

#include "app/App.h"
#include "pages/profile/ArenaEditorPage.h"
#include "tests/standin/EditorRoutes.h"
#include "tests/support/PageHarness.h"
#include "tests/support/StandInBackEnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace editor_test {

class BackEnd : public testing_support::StandInBackEnd<standin::EditorBackEnd> {
public:
    BackEnd() : StandInBackEnd([](standin::Server& s) { return standin::addEditorRoutes(s); }) {}
    ~BackEnd() { routes->hold(false); }

    // Every editor request in arrival order: "GET access", "GET arena" or "POST <body>".
    std::vector<std::string> log() const {
        std::vector<std::string> out;
        for (const standin::Request& r : server.requests()) {
            if (r.path == standin::kEditorPagePath && r.query == "page=editor&client_snapshot=1") out.push_back(r.method + " access");
            else if (r.path == standin::kEditorHandlerPath) out.push_back(r.method == "GET" ? "GET arena" : "POST " + r.body);
        }
        return out;
    }
    std::vector<std::string> posts() const {
        std::vector<std::string> out;
        for (const standin::Request& r : requests("POST", standin::kEditorHandlerPath)) out.push_back(r.body);
        return out;
    }
};

// Polls without drawing until the request out is answered.
inline bool settle(ArenaEditorPage& page) {
    return testing_support::settleWithoutDrawing(page, [&page] { return page.request.has_value(); });
}

// A page on the stand-in, drawn in the harness (1920 x 1080, origin (40, 30), width 1051).
class EditorPageTest : public ::testing::Test {
protected:
    EditorPageTest() : app(server.config()), page(app, [](const std::string&) {}) {}
    void SetUp() override { ASSERT_TRUE(server.started); }

    float frame() { return ui.frame(drawer); }
    bool until(const std::function<bool()>& done) { return ui.frameUntil(drawer, done); }
    // Opens the page and draws until the arena is there.
    void openLoaded() {
        page.open();
        ASSERT_TRUE(until([&] { return page.loaded && !page.request; })) << ui.dump();
        frame();
    }
    bool waitIdle() { return until([&] { return !page.request; }); }
    // The view of the last frame.
    MapView view() const { return page.mapView(ui.origin(), ui.width(), ui.lastHeight()); }
    ImVec2 screenOf(float x, float z) const { return view().screenAt(x, z); }

    BackEnd server;
    App app;
    ArenaEditorPage page;
    testing_support::PageHarness ui;
    testing_support::PageHarness::Draw drawer = [this](ImVec2 o, float w) { return page.draw(o, w); };
};

}  // namespace editor_test
