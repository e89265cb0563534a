// The arena editor after a real login in the client's real 1920x1080 window,
// with the X server's pointer as the player's mouse: "EDITOR" in the main
// frame's navigation, the loading text while the back end holds its replies,
// the arena in 3D once they come, and the ghost of the chosen catalogue
// object, which follows a pointer over the map and nowhere else.
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/camp/CampPage.h"
#include "pages/profile/ArenaEditorPage.h"
#include "services/Http.h"
#include "tests/pages/PageWindow.h"
#include "tests/pages/LoggedInWalk.h"
#include "tests/pages/PointerWalk.h"
#include "tests/standin/CampRoutes.h"
#include "tests/standin/EditorRoutes.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/LogIn.h"
#include "tests/support/PageHarness.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using page_window::click;
using page_window::Gesture;
using page_window::Shot;
using page_window::WalkRow;
using page_window::XPointer;

// A real login and model downloads on a loaded machine under a software renderer.
constexpr auto kGiveUpAfter = std::chrono::seconds(240);

// Where the ghost is looked for: a map point with no placed object near it.
constexpr float kHoverX = 1500.0f, kHoverY = 380.0f;
const ImVec2 kHover(kHoverX, kHoverY);

struct Box {
    int x0, y0, x1, y1;
};
// Around the hover point: the ghost stands on the ground there and rises above it.
constexpr Box kGhostBox{static_cast<int>(kHoverX) - 70, static_cast<int>(kHoverY) - 200, static_cast<int>(kHoverX) + 70,
                        static_cast<int>(kHoverY) + 50};
constexpr Box kMapStrip{0, 160, 1920, 760};

int nearColour(const Shot& s, Box b, int r, int g, int bl, int tolerance) {
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 4;
            n += std::abs(s.rgba[i] - r) <= tolerance && std::abs(s.rgba[i + 1] - g) <= tolerance && std::abs(s.rgba[i + 2] - bl) <= tolerance;
        }
    return n;
}

// Pixels of a box whose colour differs by more than tolerance in any channel.
int differing(const Shot& a, const Shot& b, Box box, int tolerance) {
    int n = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)) * 4;
            bool d = false;
            for (int c = 0; c < 3; ++c) d = d || std::abs(a.rgba[i + c] - b.rgba[i + c]) > tolerance;
            n += d;
        }
    return n;
}

TEST(EditorPointer, MarcusOpensTheEditorAndTheGhostFollowsOnlyAHoveringPointer) {
    standin::Server backEnd(VLM_STANDIN_FIXTURES);
    standin::addLoginRoutes(backEnd);
    standin::addCampRoutes(backEnd);
    const std::shared_ptr<standin::EditorBackEnd> editor = standin::addEditorRoutes(backEnd);
    ASSERT_TRUE(backEnd.start());
    Http::init();
    std::optional<page_window::PointerWalk> walk;
    std::map<std::string, Shot> shots;
    std::string failure;
    int nearestAtHover = -2;
    {
        ClientConfig config;
        config.api_base = backEnd.baseUrl() + "/public/api/";
        config.web_base = backEnd.baseUrl() + "/public/";
        page_window::Window window(config, backEnd.baseUrl());
        App app(window.config);
        testing_support::TextRecorder recorder;
        testing_support::SettledFrame settled;
        bool holding = false;

        const auto page = [&]() -> ArenaEditorPage& { return *app.mainFrame->arenaEditorPage; };
        const auto campIdle = [&] {
            const CampPage& camp = *app.mainFrame->campPage;
            return camp.dataLoaded && !camp.dataRequest && !camp.extraRequest;
        };
        const auto at = [&](const std::string& shown) { return page_window::clickPoint(recorder.find(shown)); };
        const auto press = [&](std::string shown) { return [&, shown] { return click(at(shown)); }; };
        const auto none = [] { return std::optional<Gesture>(Gesture{}); };
        const auto moveTo = [](ImVec2 to) { return [to] { return std::optional<Gesture>(Gesture{page_window::moveTo(to)}); }; };
        // The first frame drawn wholly in a state, with every picture in, is read back.
        const auto shotWhen = [&](std::string name, std::function<bool()> state) {
            return [&, name, state] {
                if (!settled(state() && testing_support::picturesIdle())) return false;
                shots[name].take(app.window);
                settled.reset();
                return true;
            };
        };
        const auto arenaIn = [&] {
            ArenaEditorPage& p = page();
            return p.loaded && !p.request && p.modelReady("saeule.glb") && p.modelReady("stein.glb");
        };

        std::vector<WalkRow> rows = {
            {"EDITOR while the back end holds its replies", [&] { editor->hold(holding = true); }, press("EDITOR"),
             shotWhen("loading",
                      [&] {
                          return app.mainFrame->pageIndex == 6 && page().request.has_value() && !page().loaded &&
                                 recorder.find("Editor wird geladen …") != nullptr;
                      }),
             {"GET access"}},
            {"the replies released", [&] { editor->hold(holding = false); }, none, shotWhen("editing", arenaIn), {"GET arena"}},
            {"the Säule tile", nullptr, press("Säule"), [&] { return page().selectedDeco == 0; }, {}},
            {"the pointer over the map", nullptr, moveTo(kHover),
             shotWhen("ghost",
                      [&] {
                          if (!page().mapHovered) return false;
                          const MapView v = page().mapView(ImVec2(0.0f, 0.0f), 1920.0f, 1080.0f);
                          const ImVec2 g = v.groundAt(kHover);
                          nearestAtHover = pickNearestObject(page().objects, g.x, g.y);
                          return true;
                      }),
             {}},
            // The header counts as the map: off it means over the panel below.
            {"the pointer off the map", nullptr,
             [&]() -> std::optional<Gesture> {
                 const std::optional<ImVec2> hint = at("Drehen mit Q und E.");
                 if (!hint) return std::nullopt;
                 return Gesture{page_window::moveTo(*hint)};
             },
             shotWhen("away", [&] { return !page().mapHovered && page().selectedDeco == 0; }), {}},
            // A model that never loads: its icon and a direction line follow the pointer instead.
            {"the Fehlt tile", nullptr, press("Fehlt"), [&] { return page().selectedDeco == 6; }, {}},
            {"the pointer over the map again", nullptr, moveTo(kHover),
             shotWhen("ghost-icon", [&] { return page().mapHovered && page().selectedDeco == 6; }), {}},
        };
        walk.emplace(
            std::move(rows),
            [&] {
                // The camp's pictures in first: the editor's replies are held only
                // while the loading picture is taken, which waits for pictures, and
                // the client gives a held request up after 30 s.
                if (!campIdle() || !testing_support::picturesIdle()) return false;
                if (app.mainFrame->pageIndex != 6) return true;
                return !page().request || holding;
            },
            [&](size_t from) {
                std::vector<std::string> seen;
                const std::vector<standin::Request> all = backEnd.requests();
                for (size_t i = from; i < all.size(); ++i) {
                    const standin::Request& r = all[i];
                    if (r.path == standin::kEditorPagePath && r.query.rfind("page=editor", 0) == 0) seen.push_back(r.method + " access");
                    else if (r.path == standin::kEditorHandlerPath) seen.push_back(r.method + " arena");
                }
                return seen;
            },
            [&] { return backEnd.requests().size(); });

        EXPECT_EQ(page_window::runLoggedInWalk(app, *walk, recorder, failure, kGiveUpAfter), 0);
        window.finish();
    }
    std::string login;
    std::set<std::string> cookies;
    std::vector<std::string> editorLog;
    for (const standin::Request& r : backEnd.requests()) {
        if (r.path == "/public/api/arena_client_lager.php") login = r.sessionCookie;
        if (r.path == standin::kEditorPagePath && r.query.rfind("page=editor", 0) == 0) {
            editorLog.push_back(r.method + " " + r.query);
            cookies.insert(r.sessionCookie);
        } else if (r.path == standin::kEditorHandlerPath) {
            editorLog.push_back(r.method + " editor_handler.php");
            cookies.insert(r.sessionCookie);
        }
    }
    editor->hold(false);
    backEnd.stop();
    Http::shutdown();

    for (auto& [name, shot] : shots) EXPECT_TRUE(shot.save("editor-pointer-" + name)) << name;
    EXPECT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(walk->finished()) << "stopped at " << walk->where();
    for (size_t i = 0; i < walk->rows().size(); ++i) {
        SCOPED_TRACE(walk->rows()[i].name);
        EXPECT_EQ(walk->seen()[i], walk->rows()[i].logged);
    }
    // The access, then the arena, once each, with the login's session.
    EXPECT_EQ(editorLog, (std::vector<std::string>{"GET page=editor&client_snapshot=1", "GET editor_handler.php"}));
    ASSERT_FALSE(login.empty());
    EXPECT_EQ(cookies, std::set<std::string>{login});

    for (auto& [name, shot] : shots) {
        ASSERT_EQ(shot.width, 1920) << name;
        ASSERT_EQ(shot.height, 1080) << name;
    }
    // The sand floor in 3D once the arena is in; none of it while the replies are held.
    EXPECT_LT(nearColour(shots["loading"], kMapStrip, 200, 170, 110, 60), 1000);
    EXPECT_GT(nearColour(shots["editing"], kMapStrip, 200, 170, 110, 60), 100000);

    ASSERT_EQ(nearestAtHover, -1) << "a placed object lies under the hover point; the ghost's box would hold it";
    // Under the hovering pointer the chosen column stands where the floor was;
    // with the pointer away the same box is the bare floor, as before the choice.
    EXPECT_GT(differing(shots["ghost"], shots["away"], kGhostBox, 24), 1500) << "no ghost under the pointer";
    EXPECT_LE(differing(shots["away"], shots["editing"], kGhostBox, 2), 0) << "something left on the map with the pointer away";
    // A model that never loads shows its icon (a red disc) with the green direction line.
    EXPECT_GT(nearColour(shots["ghost-icon"], kGhostBox, 220, 40, 40, 30), 150) << "the missing model's icon";
    EXPECT_GT(nearColour(shots["ghost-icon"], kGhostBox, 0, 255, 0, 60), 10) << "the direction line";
    EXPECT_EQ(nearColour(shots["ghost"], kGhostBox, 220, 40, 40, 30), 0);
    EXPECT_EQ(nearColour(shots["away"], kGhostBox, 0, 255, 0, 60), 0);
}

}  // namespace
