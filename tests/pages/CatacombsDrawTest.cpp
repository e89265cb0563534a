// The whole client at 1920x1080 against the stand-in: the catacombs in each of
// their views, drawn with OpenGL and read back as the player sees them.
// (Set VLM_SCREENSHOT_DIR to keep the pictures.)
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/profile/CatacombsDraw.h"
#include "pages/profile/CatacombsPage.h"
#include "services/AssetFetcher.h"
#include "services/TextureCache.h"
#include "tests/pages/CatacombsFixture.h"
#include "tests/support/DeadPort.h"
#include "tests/support/GlContext.h"
#include "tests/support/PixelCount.h"
#include "tests/support/TempDir.h"
#include "ui/Draw.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using catacombs_test::BackEnd;
using testing_support::TempDir;

constexpr auto kGiveUpAfter = std::chrono::seconds(120);

struct Shot {
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;

    int count(int r, int g, int b, int tolerance = 0) const {
        return testing_support::countColour(rgba, r, g, b, tolerance);
    }
};

struct Scene {
    const char* name;
    std::function<void(CatacombsPage&)> setup;   // once, when the scene starts
    std::function<bool(CatacombsPage&)> ready;   // the state the picture shows
};

bool idle(const CatacombsPage& p) { return p.loaded && !p.pageRequest && !p.reinforceRequest; }
bool pictureReady(const std::string& webPath) { return loadTexture(assetPath(webPath), false).id != 0; }

TEST(CatacombsDraw, EveryViewAsThePlayerSeesIt) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    TempDir local;
    const std::string publicRoot = local.file("public");
    assets::configure(publicRoot, server.server.baseUrl() + "/public", local.file("store"));

    ClientConfig config = server.config();
    config.public_root = publicRoot;
    config.window_width = 1920;
    config.window_height = 1080;
    config.arena_ws_url = "ws://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/socket.io/";
    App app(std::move(config));

    const std::vector<Scene> scenes = {
        {"profile", [](CatacombsPage&) {},
         [](CatacombsPage& p) { return idle(p) && pictureReady("assets/images/chars/versus.webp"); }},
        {"settings",
         [](CatacombsPage& p) {
             p.postAction({{"action", "twofa_begin"}});
             p.view = "settings";
             p.renameOpen = true;
         },
         [](CatacombsPage& p) { return idle(p) && catacombs::pageJsonBool(p.snapshot, "twofa"); }},
        {"portraits", [](CatacombsPage& p) { p.view = "avatar"; },
         [](CatacombsPage& p) {
             return idle(p) && pictureReady("assets/images/chars/tessa.webp") && pictureReady("assets/images/chars/brutus.webp") &&
                    pictureReady("assets/images/chars/quenari/char.webp");
         }},
        {"battles",
         [](CatacombsPage& p) {
             p.view = "battles";
             p.load();
         },
         [](CatacombsPage& p) { return idle(p) && !catacombs::pageJsonArray(p.snapshot, "sessions").empty(); }},
        {"report", [](CatacombsPage& p) { p.openBattle = 0; }, idle},
        {"members",
         [](CatacombsPage& p) {
             p.openBattle = -1;
             p.view = "members";
         },
         idle},
        {"manage-leave",
         [](CatacombsPage& p) {
             p.view = "manage";
             p.leaveConfirm = true;
         },
         idle},
        {"reinforce",
         [](CatacombsPage& p) {
             p.view = "reinforce";
             p.loadReinforcements();
         },
         [](CatacombsPage& p) { return idle(p) && p.reinforcements.contains("reinforcements"); }},
        {"own-clan-success",
         [](CatacombsPage& p) {
             p.view = "overview";
             p.silverDonation = "500";
             p.postAction({{"action", "donate_silver"}, {"amount", "500"}});
         },
         [](CatacombsPage& p) { return idle(p) && p.statusOk && !p.statusText.empty(); }},
        {"status-error",
         [&](CatacombsPage& p) {
             server.routes->refuseNext("set_clan_tax", "Die Steuer ist diese Woche gesperrt.");
             p.postAction({{"action", "set_clan_tax"}, {"clan_tax_percent", "12"}});
         },
         [](CatacombsPage& p) { return idle(p) && !p.statusOk && p.statusText == "Die Steuer ist diese Woche gesperrt."; }},
        {"founding", [](CatacombsPage& p) { p.postAction({{"action", "leave_clan"}}); },
         [](CatacombsPage& p) { return idle(p) && !catacombs::pageJsonBool(p.snapshot, "in_clan"); }},
    };

    std::map<std::string, Shot> shots;
    size_t scene = 0;
    bool started = false, sceneSet = false, drawnReady = false;
    size_t getsAfterOpen = 0;
    std::string firstQuery;
    const auto start = std::chrono::steady_clock::now();
    app.frameHook = [&] {
        if (std::chrono::steady_clock::now() - start > kGiveUpAfter) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        if (!started) {
            app.session.loggedIn = true;
            app.requestScreen(ScreenId::MainFrame);
            if (app.currentScreen == ScreenId::MainFrame && app.mainFrame->navigate("page=katakomben")) started = true;
            return;
        }
        CatacombsPage& page = *app.mainFrame->catacombsPage;
        if (scene >= scenes.size()) return;
        const Scene& s = scenes[scene];
        if (!sceneSet) {
            if (!idle(page)) return;  // the first snapshot, or the last scene's request
            if (scene == 0) {
                getsAfterOpen = server.pageGets().size();
                firstQuery = server.pageGets().empty() ? std::string() : server.pageGets().front().query;
            }
            s.setup(page);
            sceneSet = true;
            drawnReady = false;
            return;
        }
        if (!drawnReady) {
            // The frame that follows is the first drawn in the awaited state.
            drawnReady = s.ready(page);
            return;
        }
        Shot& shot = shots[s.name];
        shot.rgba = testing_support::readBackBuffer(app.window, shot.width, shot.height);
        testing_support::saveScreenshot(std::string("catacombs-") + s.name, shot.rgba, shot.width, shot.height);
        ++scene;
        sceneSet = false;
        if (scene == scenes.size()) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
    };
    const int result = app.run();
    assets::shutdown();
    assets::configure("", "", "");

    EXPECT_EQ(result, 0);
    ASSERT_EQ(scene, scenes.size()) << "stuck at " << (scene < scenes.size() ? scenes[scene].name : "");
    EXPECT_EQ(getsAfterOpen, 1u) << "opening the page sends one GET";
    EXPECT_EQ(firstQuery, "page=katakomben&client_snapshot=1");
    for (const auto& [name, shot] : shots) {
        EXPECT_EQ(shot.width, 1920) << name;
        EXPECT_EQ(shot.height, 1080) << name;
    }
    // The portrait's gold frame; the report's box with its dark inner field; the two status looks.
    EXPECT_GT(shots["profile"].count(0x8b, 0x69, 0x14), 600) << "the portrait frame";
    EXPECT_GT(shots["report"].count(0xc4, 0xa5, 0x74), 10000) << "the report box";
    EXPECT_GT(shots["report"].count(0x3d, 0x2b, 0x1f), 100000) << "the report's inner field";
    EXPECT_LT(shots["members"].count(0x3d, 0x2b, 0x1f), 1000) << "the report is closed";
    // The status line's text: red for the refused action, green for the taken one.
    EXPECT_GT(shots["status-error"].count(0xff, 0x99, 0x99, 12), 8) << "the error text";
    EXPECT_LT(shots["status-error"].count(0x9f, 0xdf, 0x9f, 12), 4);
    EXPECT_GT(shots["own-clan-success"].count(0x9f, 0xdf, 0x9f, 12), 8) << "the success text";
    EXPECT_LT(shots["own-clan-success"].count(0xff, 0x99, 0x99, 12), 4);
}

}  // namespace
