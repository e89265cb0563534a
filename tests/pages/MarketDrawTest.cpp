// The whole client at 1920x1080 against the stand-in's camp and market: every
// market view, the dialogs and the banner, drawn with OpenGL in both page skins
// and read back as the player sees them.
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "pages/camp/MarketPage.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/TextureCache.h"
#include "tests/standin/CampRoutes.h"
#include "tests/standin/MarketRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/DeadPort.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::TempDir;

constexpr auto kGiveUpAfter = std::chrono::seconds(240);

struct Shot {
    const char* name = "";
    std::function<void(MainFrame&, MarketPage&)> setUp;
    std::vector<const char*> pictures;  // waited for before the frame is kept
    std::vector<uint8_t> rgba;
    bool dialogOpen = false;  // a dialog of the market stood over the page when the frame was kept
    int width = 0;
    int height = 0;
    int count(int r, int g, int b, int tolerance = 0) const {
        int n = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            if (std::abs(rgba[i] - r) <= tolerance && std::abs(rgba[i + 1] - g) <= tolerance && std::abs(rgba[i + 2] - b) <= tolerance)
                ++n;
        return n;
    }
};

Shot shot(const char* name, std::function<void(MainFrame&, MarketPage&)> setUp, std::vector<const char*> pictures = {}) {
    Shot s;
    s.name = name;
    s.setUp = std::move(setUp);
    s.pictures = std::move(pictures);
    return s;
}

bool pictureReady(const char* serverPath) { return loadTexture(assetPath(serverPath)).id != nullptr; }

void openConfirm(MarketPage& m, bool gate, const char* title, const char* text, const char* field) {
    m.confirmOpen = true;
    m.confirmIsGate = gate;
    m.confirmTitle = title;
    m.confirmText = text;
    m.confirmField = field;
    m.confirmFields = {{"action", "buy"}};
}

std::vector<Shot> shots() {
    std::vector<Shot> out;
    const char* cats[] = {"gold_waffen", "gold_ruestung", "platin_waffen", "platin_ruestung", "silber_waffen", "silber_ruestung"};
    for (const char* cat : cats) {
        out.push_back(shot(cat, [cat](MainFrame& f, MarketPage&) { f.navigate(std::string("page=markt&cat=") + cat); },
                           {"assets/ordel-reference/item-row.webp", "assets/images/items/gladius.webp"}));
    }
    out.push_back(shot("gladiators", [](MainFrame& f, MarketPage&) { f.navigate("page=markt&cat=gladiatoren"); }, {}));
    out.push_back(shot("depot", [](MainFrame& f, MarketPage& m) {
                           f.navigate("page=inventar");
                           m.selectedDepotIndex = 0;
                       },
                       {"assets/ordel-reference/item-slot.webp", "assets/images/items/heiltrank.webp"}));
    out.push_back(shot("auctions", [](MainFrame& f, MarketPage&) { f.navigate("page=auktionshaus"); }, {}));
    out.push_back(shot("last-round", [](MainFrame&, MarketPage& m) {
                           m.showHistory = true;
                           m.load();
                       },
                       {}));
    out.push_back(shot("own-auction", [](MainFrame&, MarketPage& m) {
                           m.showHistory = false;
                           m.startAuctionOpen = true;
                           m.load();
                       },
                       {}));
    out.push_back(shot("gate", [](MainFrame& f, MarketPage& m) {
                           f.navigate("page=markt&cat=platin_waffen");
                           openConfirm(m, true, "Stufe zu niedrig", "Erst ab Stufe 40 kaufbar.", "");
                       },
                       {}));
    out.push_back(shot("repurchase", [](MainFrame&, MarketPage& m) {
                           openConfirm(m, false, "Erneut kaufen?", "Du besitzt diesen Gegenstand bereits. Noch einmal kaufen?",
                                       "confirm_repurchase");
                       },
                       {}));
    out.push_back(shot("gold-drop", [](MainFrame&, MarketPage& m) {
                           openConfirm(m, false, "Gold wird abgezogen", "Der Kauf kostet Gold, das nicht erstattet wird. Fortfahren?",
                                       "confirm_gold_drop");
                       },
                       {}));
    out.push_back(shot("discard", [](MainFrame& f, MarketPage& m) {
                           f.navigate("page=inventar");
                           openConfirm(m, false, "Entsorgen", "Heiltrank wirklich dauerhaft entsorgen?", "delete");
                       },
                       {}));
    out.push_back(shot("banner-error", [](MainFrame& f, MarketPage& m) {
                           f.navigate("page=markt&cat=gold_waffen");
                           m.status = "Nicht genug Silber.";
                           m.statusIsError = true;
                       },
                       {}));
    out.push_back(shot("banner-status", [](MainFrame&, MarketPage& m) {
                           m.status = "Kurzschwert gekauft.";
                           m.statusIsError = false;
                       },
                       {}));
    out.push_back(shot("doppler", [](MainFrame& f, MarketPage& m) {
                           m.status.clear();
                           f.navigate("page=markt&cat=silber_ruestung");
                       },
                       {}));
    return out;
}

void runShots(bool dark, const char* skin) {
    standin::Server server(VLM_STANDIN_FIXTURES);
    standin::addCampRoutes(server);
    std::shared_ptr<standin::MarketDesk> desk = standin::addMarketRoutes(server);
    ASSERT_TRUE(server.start());
    Http::init();
    TempDir local;
    const std::string publicRoot = local.file("public");
    assets::configure(publicRoot, server.baseUrl() + "/public", local.file("store"));

    ClientConfig config;
    config.api_base = server.baseUrl() + "/public/api/";
    config.web_base = server.baseUrl() + "/public/";
    config.public_root = publicRoot;
    config.window_width = 1920;
    config.window_height = 1080;
    config.arena_ws_url = "ws://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/socket.io/";
    App app(std::move(config));

    std::vector<Shot> list = shots();
    size_t index = 0;
    bool started = false, setUp = false;
    int settled = 0;
    const auto start = std::chrono::steady_clock::now();
    app.frameHook = [&] {
        if (std::chrono::steady_clock::now() - start > kGiveUpAfter) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        if (!started) {
            app.session.loggedIn = true;
            app.requestScreen(ScreenId::MainFrame);
            if (app.currentScreen != ScreenId::MainFrame) return;
            setDarkSkin(dark);
            started = true;
            return;
        }
        if (index >= list.size()) return;
        MarketPage& market = *app.mainFrame->marketPage;
        Shot& shot = list[index];
        if (!setUp) {
            shot.setUp(*app.mainFrame, market);
            setUp = true;
            settled = 0;
            return;
        }
        if (market.pending || !market.loaded) return;
        for (const char* p : shot.pictures)
            if (!pictureReady(p)) return;
        if (++settled < 8) return;
        shot.rgba = testing_support::readBackBuffer(app.window, shot.width, shot.height);
        shot.dialogOpen = market.confirmOpen || market.startAuctionOpen;
        ++index;
        setUp = false;
        if (index >= list.size()) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
    };
    const int result = app.run();
    assets::shutdown();
    assets::configure("", "", "");
    server.stop();
    Http::shutdown();
    setDarkSkin(false);

    EXPECT_EQ(result, 0);
    ASSERT_EQ(index, list.size()) << "stopped at " << (index < list.size() ? list[index].name : "the end");
    for (const Shot& shot : list) {
        SCOPED_TRACE(shot.name);
        ASSERT_EQ(shot.width, 1920);
        EXPECT_TRUE(testing_support::saveScreenshot(std::string("market-") + skin + "-" + shot.name, shot.rgba, shot.width, shot.height));
        const std::string name = shot.name;
        const bool dialog = name == "own-auction" || name == "gate" || name == "repurchase" || name == "gold-drop" || name == "discard";
        EXPECT_EQ(shot.dialogOpen, dialog);
        // The header's brown, undimmed while no dialog stands over the page.
        if (!dialog) {
            EXPECT_GT(shot.count(0x31, 0x21, 0x14), 5000) << "the header";
        }
    }
    (void)desk;
}

TEST(MarketDraw, EveryViewAndDialogInTheGoldSkin) { runShots(false, "gold"); }
TEST(MarketDraw, EveryViewAndDialogInTheDarkSkin) { runShots(true, "dark"); }

}  // namespace
