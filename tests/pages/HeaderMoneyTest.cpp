// The header's silver and gold when the market's page reply waits while the
// player is elsewhere: MARKT, one frame, then the bank or the arena before the
// reply is taken (the market polls only while drawn). The back end's wallet
// changes meanwhile; when MARKT is opened again, the waiting reply, made
// before that change, must not bring the older amounts back.
#include "app/App.h"
#include "app/ScreenMachine.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "arena/core/LoaderScreen.h"
#include "frontend/LoginScreen.h"
#include "frontend/MainFrame.h"
#include "pages/camp/CampPage.h"
#include "pages/camp/MarketPage.h"
#include "pages/league/BankPage.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/Sfx.h"
#include "services/TextureCache.h"
#include "tests/standin/ArenaRoutes.h"
#include "tests/standin/BankRoutes.h"
#include "tests/standin/CampRoutes.h"
#include "tests/standin/LoaderRoutes.h"
#include "tests/standin/MarketRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/DeadPort.h"
#include "tests/support/FakeTextures.h"
#include "tests/support/PageHarness.h"
#include "tests/support/StandInBackEnd.h"
#include "tests/support/TempDir.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>

namespace {

using testing_support::PageHarness;

const char* const kMarkt = "page=markt&cat=items";  // the navigation tab's target

// The client as App::run drives it, without a window: the screen rules at the
// top of each frame, then the current screen; against the stand-in's camp,
// market, bank and arena routes. The arena runs on a clock of the test's.
struct Client {
    Client() : server(VLM_STANDIN_FIXTURES) {
        standin::addCampRoutes(server);
        desk = standin::addMarketRoutes(server);
        bankRoutes = standin::addBankRoutes(server, desk);
        standin::addLoaderRoutes(server);
        arenaRoutes = standin::addArenaRoutes(server);
        started = server.start();
        Http::init();
        assets::configure(local.path().generic_string() + "/public", server.baseUrl() + "/public", local.file("store"));
        setTextureBackend(&testing_support::fakeTextureBackend);
        ClientConfig config = testing_support::standInConfig(server);
        config.public_root = local.path().generic_string() + "/public";
        // No arena server: the visit is the web back end's part of it.
        config.arena_ws_url = "ws://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/socket.io/";
        app = std::make_unique<App>(config);
        app->mainFrame = std::make_unique<MainFrame>(*app);
        app->currentScreen = app->requestedScreen = ScreenId::MainFrame;
        setArenaClock([this] { return arenaTime; });
    }
    ~Client() {
        desk->hold(standin::kMarktPagePacing, false);
        screens::destroyScreens(*app);
        clearUiApp(*app);
        app.reset();
        // The arena's sounds run on threads of their own: they end here, not at the process's exit.
        sfx::shutdown();
        setArenaClock({});
        clearTextureCache();
        setTextureBackend(nullptr);
        server.stop();
        assets::shutdown();
        assets::configure("", "", "");
        Http::shutdown();
    }

    MarketPage& market() const { return *app->mainFrame->marketPage; }
    CampPage& camp() const { return *app->mainFrame->campPage; }
    BankPage& bank() const { return *app->mainFrame->bankPage; }
    bool campIdle() const { return !camp().dataRequest && !camp().extraRequest; }
    bool until(const std::function<bool()>& done) { return ui.frameUntil(draw, done); }

    // The market first, so that its reply hands out the one session the camp's requests carry too.
    testing::AssertionResult open() {
        app->mainFrame->navigate("page=inventar");
        if (!until([&] { return market().loaded && !market().pending; }))
            return testing::AssertionFailure() << "the market does not load: " << market().error;
        camp().load();
        if (!until([&] { return camp().dataLoaded && campIdle(); }))
            return testing::AssertionFailure() << "the camp does not load: " << camp().loadError;
        if (session().empty()) return testing::AssertionFailure() << "no session";
        return testing::AssertionSuccess();
    }
    // The session the market's first reply handed out, as the camp's requests carry it (pictures are fetched without).
    std::string session() const {
        std::string cookie;
        for (const standin::Request& r : server.requests())
            if (r.path == "/public/api/arena_client_lager.php" && !r.sessionCookie.empty()) cookie = r.sessionCookie;
        return cookie;
    }
    // The market's page reply is in and waits, untaken, in its request slot.
    bool marketReplyWaits() const {
        return market().pending && market().pending->wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    std::pair<double, double> wallet() const {
        return desk->withSession(session(), 0, 0,
                                 [](standin::MarketDesk::Session& s) { return std::make_pair(s.silver, s.gold); });
    }
    // The session and the header drawn in a new frame hold the back end's wallet.
    testing::AssertionResult headerShowsTheWallet() {
        ui.frame(draw);
        const auto [silver, gold] = wallet();
        const SessionState& s = app->session;
        if (s.silver != silver || s.gold != gold)
            return testing::AssertionFailure() << "header " << formatNumber(s.silver, 2) << " / " << formatNumber(s.gold, 0)
                                               << ", back end " << formatNumber(silver, 2) << " / " << formatNumber(gold, 0);
        if (!ui.find(formatNumber(silver, 2)) || !ui.find(formatNumber(gold, 0)))
            return testing::AssertionFailure() << "the header's texts\n" << ui.dump();
        return testing::AssertionSuccess();
    }

    testing_support::TempDir local;  // the asset fetcher's files
    standin::Server server;
    std::shared_ptr<standin::MarketDesk> desk;
    std::shared_ptr<standin::BankBackEnd> bankRoutes;
    std::shared_ptr<standin::ArenaBackEnd> arenaRoutes;
    bool started = false;
    double arenaTime = 100.0;
    std::unique_ptr<App> app;
    PageHarness ui{ImVec2(1920.0f, 1080.0f)};
    PageHarness::Screen draw = [this] {
        screens::applyFrameStart(*app);
        const float dt = 1.0f / 60.0f;
        if (app->currentScreen == ScreenId::MainFrame) app->mainFrame->draw(dt);
        else if (app->currentScreen == ScreenId::Arena && app->arenaScreen) app->arenaScreen->draw(dt);
    };
};

// 3 gold exchanged at the bank (1:100); the camp reloads after it.
testing::AssertionResult exchangeAtTheBank(Client& c) {
    if (!c.app->mainFrame->navigate("page=bank")) return testing::AssertionFailure() << "no bank";
    if (!c.until([&] { return c.bank().loaded && !c.bank().pending; })) return testing::AssertionFailure() << c.bank().errorText;
    const auto [silver, gold] = c.wallet();
    c.bank().goldAmountText = "3";
    c.ui.frame(c.draw);
    if (!c.ui.clickText("OK", c.draw)) return testing::AssertionFailure() << "no OK\n" << c.ui.dump();
    if (!c.until([&] { return !c.bank().pending && c.campIdle(); })) return testing::AssertionFailure() << "the exchange hangs";
    if (c.wallet() != std::make_pair(silver + 300.0, gold - 3.0)) return testing::AssertionFailure() << "the back end took no exchange";
    return testing::AssertionSuccess();
}

// To the camp, and from there into arena 7 as the loading screen's end enters
// it; the back end books what the visit brought; out again through the
// session's end, which leads back to the main frame and the camp's reload.
testing::AssertionResult visitTheArena(Client& c) {
    if (!c.app->mainFrame->navigate("page=lager")) return testing::AssertionFailure() << "no camp";
    if (!c.until([&] { return c.campIdle(); })) return testing::AssertionFailure() << "the camp does not load";
    c.app->enterArena(7, "wsj-arena-7-1");
    if (!c.until([&] { return c.app->currentScreen == ScreenId::Arena && c.app->arenaScreen && c.app->arenaScreen->hudApplied &&
                              !c.app->arenaScreen->entryBookingInFlight; }))
        return testing::AssertionFailure() << "no arena";
    const auto [silver, gold] = c.wallet();
    c.desk->setWallet(c.session(), silver + 1234.5, gold + 7.0);
    c.app->arenaScreen->finishLeave();
    // The session's bookings run on the arena's clock: it moves on to each one's time.
    const bool back = c.until([&] {
        if (c.app->currentScreen == ScreenId::MainFrame) return true;
        if (c.app->arenaScreen)
            for (const PendingRequest& r : c.app->arenaScreen->requests)
                if (!r.started && r.dueAt > c.arenaTime) c.arenaTime = r.dueAt;
        return false;
    });
    if (!back) return testing::AssertionFailure() << "the way out does not end at the main frame";
    if (!c.until([&] { return c.camp().dataLoaded && c.campIdle(); })) return testing::AssertionFailure() << "no camp reload";
    return testing::AssertionSuccess();
}

TEST(HeaderMoney, AMarketReplyFromBeforeTheWalletChangedDoesNotComeBack) {
    struct Case {
        const char* name;
        testing::AssertionResult (*elsewhere)(Client&);
    };
    const Case cases[] = {{"a bank exchange", exchangeAtTheBank}, {"an arena visit", visitTheArena}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Client c;
        ASSERT_TRUE(c.started);
        ASSERT_TRUE(c.open()) << c.ui.dump();
        // MARKT: its page reply is made now, with the wallet of now, and kept back.
        c.desk->hold(standin::kMarktPagePacing, true);
        ASSERT_TRUE(c.app->mainFrame->navigate(kMarkt));
        c.ui.frame(c.draw);
        ASSERT_TRUE(c.market().pending.has_value());
        ASSERT_TRUE(k.elsewhere(c));
        ASSERT_TRUE(c.headerShowsTheWallet()) << "after " << k.name;
        // The reply comes in while the market is not drawn, and waits.
        c.desk->hold(standin::kMarktPagePacing, false);
        ASSERT_TRUE(c.until([&] { return c.marketReplyWaits(); }));
        ASSERT_TRUE(c.app->mainFrame->navigate(kMarkt));
        ASSERT_TRUE(c.until([&] { return c.market().loaded && !c.market().pending && c.campIdle(); }));
        EXPECT_TRUE(c.headerShowsTheWallet()) << "on the market";
        ASSERT_TRUE(c.app->mainFrame->navigate("page=rangliste"));
        EXPECT_TRUE(c.headerShowsTheWallet()) << "on the ranking";
    }
}

}  // namespace
