// The App's top-of-frame rules with counting fake screens: no window needed.
#include "app/ScreenMachine.h"
#include "tests/support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing_support::LogCapture;

namespace {

// Declared early because the screens refer to their owner while the owner holds the screens; the
// bodies that touch its members follow after FakeOwner.
struct FakeOwner;

// Every fake screen writes "+Name<n>" when built and "-Name<n>" when destroyed
// into the owner's event list, numbered per kind in order of construction.
struct FakeScreen {
    FakeScreen(FakeOwner& owner, const std::string& kind);
    ~FakeScreen();
    FakeScreen(const FakeScreen&) = delete;
    FakeScreen& operator=(const FakeScreen&) = delete;
    // A plain reference, used again in the destructor, so the owner's event list has to outlive
    // the screen.
    FakeOwner& owner;
    std::string name;
};

struct FakeLogin : FakeScreen {
    explicit FakeLogin(FakeOwner& o);
    // Taken once while the screen is built, so it tells whether the session had already been
    // replaced at that moment.
    bool sawFreshSession = false;
};

struct FakeMain : FakeScreen {
    explicit FakeMain(FakeOwner& o) : FakeScreen(o, "Main") {}
    void onReturnFromArena();
};

// Copies arena id and join token from the session when built, which shows whether the session was
// updated before the arena was constructed.
struct FakeArena : FakeScreen {
    explicit FakeArena(FakeOwner& o);
    int32_t arenaId = 0;
    std::string joinToken;
};

struct FakeLoader : FakeScreen {
    FakeLoader(FakeOwner& o, int32_t arena) : FakeScreen(o, "Loader"), arenaId(arena) {}
    // A derived destructor body runs before the base destructor, so "Loader1 sees ..." comes
    // before "-Loader1" in the events.
    ~FakeLoader();
    int32_t arenaId;
};

// Holds the state that the screens functions work on, with fakes in place of real screens. Screens
// built during a frame wait in the pending pointers, and applyFrameStart moves them in and carries
// out the requested change.
struct FakeOwner {
    // Declared before the screen pointers and therefore destroyed after them: the screens still
    // append here while the owner goes away.
    std::vector<std::string> events;
    // Screens built so far per kind. clearEvents leaves it alone, so numbers go on counting: after
    // startLoggedIn the next login is Login2.
    std::map<std::string, int> built;

    ClientConfig config;
    SessionState session;
    ScreenId currentScreen = ScreenId::Login;
    // Differs from currentScreen between a request and the next applyFrameStart.
    ScreenId requestedScreen = ScreenId::Login;
    // Starts at a value that no tested height gives, so the first updateUiScale builds the fonts.
    float appliedUiScale = 0.0f;
    std::unique_ptr<FakeLogin> loginScreen;
    std::unique_ptr<FakeMain> mainFrame;
    std::unique_ptr<FakeArena> arenaScreen;
    std::unique_ptr<FakeArena> pendingArena;
    std::unique_ptr<FakeLoader> loaderScreen;
    std::unique_ptr<FakeLoader> pendingLoader;
    // Set by takeLogoutReply after a successful logout and cleared by the applyFrameStart that
    // does the reset.
    bool resetSession = false;
    // Holds a value while a logout is under way; startLogout sends nothing as long as it does.
    std::optional<std::future<HttpResponse>> logoutReply;

    std::vector<float> fontBuilds;
    void loadFonts(float scale) { fontBuilds.push_back(scale); }

    // Only the events recorded from now on.
    void clearEvents() { events.clear(); }
};

// A missing map entry starts at 0 and is raised before use, so the first arena becomes "Arena1".
FakeScreen::FakeScreen(FakeOwner& o, const std::string& kind) : owner(o), name(kind + std::to_string(++o.built[kind])) {
    owner.events.push_back("+" + name);
}
FakeScreen::~FakeScreen() { owner.events.push_back("-" + name); }

FakeLogin::FakeLogin(FakeOwner& o) : FakeScreen(o, "Login"), sawFreshSession(!o.session.loggedIn && o.session.username.empty()) {}

void FakeMain::onReturnFromArena() { owner.events.push_back(name + ".onReturnFromArena"); }

FakeArena::FakeArena(FakeOwner& o) : FakeScreen(o, "Arena"), arenaId(o.session.arena_id), joinToken(o.session.ws_join_token) {}

// Records which arena was current while the loader was being destroyed.
FakeLoader::~FakeLoader() { owner.events.push_back(name + " sees " + (owner.arenaScreen ? owner.arenaScreen->name : "no arena")); }

// Checks at compile time that the fake and the real App both meet the requirements of the screens
// functions, so the rules tested here apply to an owner of either type.
static_assert(screens::ScreenOwner<FakeOwner>);
static_assert(screens::ScreenOwner<App>);

// An owner on the main frame after a login: login and main frame exist.
void startLoggedIn(FakeOwner& o) {
    // Both screens are built before the session is filled and leave "+Login1" and "+Main1" in the
    // events, which tests comparing the full list clear first.
    o.loginScreen = std::make_unique<FakeLogin>(o);
    o.mainFrame = std::make_unique<FakeMain>(o);
    o.session.loggedIn = true;
    o.session.username = "marcus";
    o.session.ws_join_token = "login-token";
    o.currentScreen = o.requestedScreen = ScreenId::MainFrame;
}

// The shared state outlives the local promise, so the returned future is ready at once and no
// thread is needed.
std::future<HttpResponse> answered(HttpResponse reply) {
    std::promise<HttpResponse> p;
    p.set_value(std::move(reply));
    return p.get_future();
}

}  // namespace

TEST(ScreenMachine, PendingArenaIsSwappedInBeforePendingLoader) {
    FakeOwner o;
    // Numbers follow construction, so Arena1 and Loader1 are the current screens and Arena2 and
    // Loader2 the pending ones.
    o.arenaScreen = std::make_unique<FakeArena>(o);
    o.loaderScreen = std::make_unique<FakeLoader>(o, 1);
    o.pendingArena = std::make_unique<FakeArena>(o);
    o.pendingLoader = std::make_unique<FakeLoader>(o, 2);
    o.clearEvents();

    screens::swapInPending(o);

    // The old loader goes only once the new arena is current.
    EXPECT_THAT(o.events, ElementsAre("-Arena1", "Loader1 sees Arena2", "-Loader1"));
    EXPECT_EQ(o.arenaScreen->name, "Arena2");
    EXPECT_EQ(o.loaderScreen->name, "Loader2");
    EXPECT_FALSE(o.pendingArena);
    EXPECT_FALSE(o.pendingLoader);
}

TEST(ScreenMachine, LoaderThatEntersTheArenaIsDestroyedAfterTheArenaIsIn) {
    FakeOwner o;
    startLoggedIn(o);
    // openLoader only builds the pending loader and asks for its screen; applyFrameStart makes it
    // current.
    screens::openLoader(o, 5);
    screens::applyFrameStart(o);
    ASSERT_EQ(o.currentScreen, ScreenId::Loader);
    ASSERT_EQ(o.loaderScreen->arenaId, 5);

    // What the loader does from its draw once it holds the join token.
    screens::enterArena(o, 5, "join-5");
    EXPECT_EQ(o.currentScreen, ScreenId::Loader) << "a change never takes effect inside the frame";
    EXPECT_TRUE(o.loaderScreen);
    // "+Arena1" was recorded when enterArena built the arena, so it is cleared here and only the
    // work of the frame start remains.
    o.clearEvents();

    screens::applyFrameStart(o);
    EXPECT_THAT(o.events, ElementsAre("Loader1 sees Arena1", "-Loader1"));
    EXPECT_EQ(o.currentScreen, ScreenId::Arena);
    EXPECT_EQ(o.arenaScreen->name, "Arena1");
    EXPECT_FALSE(o.loaderScreen);
}

TEST(ScreenMachine, AnArenaEnteredInTheFrameThatLeavesTheLoaderGoesToo) {
    for (ScreenId to : {ScreenId::MainFrame, ScreenId::Login}) {
        SCOPED_TRACE(static_cast<int>(to));
        FakeOwner o;
        startLoggedIn(o);
        screens::openLoader(o, 5);
        screens::applyFrameStart(o);
        // One loader frame: the join token enters the arena, then Escape (or a logout) asks for another screen.
        screens::enterArena(o, 5, "join-5");
        // Overrides the request for the arena that enterArena has just made.
        o.requestedScreen = to;
        o.clearEvents();

        screens::applyFrameStart(o);
        // The pending arena is first swapped in, which is why the loader sees it, and then dropped
        // because another screen was asked for. The main frame gets no onReturnFromArena, as the
        // arena was never the current screen.
        EXPECT_THAT(o.events, ElementsAre("Loader1 sees Arena1", "-Loader1", "-Arena1"));
        EXPECT_EQ(o.currentScreen, to);
        EXPECT_FALSE(o.arenaScreen);
        EXPECT_FALSE(o.pendingArena);
        // A second frame start must neither bring the arena back nor destroy anything again.
        screens::applyFrameStart(o);
        EXPECT_EQ(o.events.size(), 3u);
    }
}

// Escape on the loading screen shown (or any other screen asked for) in the
// frame a new loading screen was built: the new one is the next screen, drawn
// from the next frame on, and stays.
TEST(ScreenMachine, ALoaderBuiltInTheFrameOfEscapeIsTheNextScreen) {
    struct Case {
        const char* what;
        ScreenId from;
        std::vector<std::string> events;
    };
    // Coming from a loading screen, Loader1 is current and gives way to Loader2. Coming from the
    // main frame, the new loader is itself Loader1 and replaces nothing, so no events follow.
    const Case cases[] = {
        {"from a loading screen", ScreenId::Loader, {"Loader1 sees no arena", "-Loader1"}},
        {"from the main frame", ScreenId::MainFrame, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeOwner o;
        startLoggedIn(o);
        if (c.from == ScreenId::Loader) {
            screens::openLoader(o, 3);
            screens::applyFrameStart(o);
            ASSERT_EQ(o.currentScreen, ScreenId::Loader);
        }
        // One frame: a loading screen is built, then Escape asks for the main frame.
        screens::openLoader(o, 7);
        // Comes after openLoader in the frame, yet the pending loader wins over this request.
        o.requestedScreen = ScreenId::MainFrame;
        o.clearEvents();

        screens::applyFrameStart(o);
        EXPECT_EQ(o.currentScreen, ScreenId::Loader);
        ASSERT_TRUE(o.loaderScreen);
        EXPECT_EQ(o.loaderScreen->arenaId, 7);
        EXPECT_FALSE(o.pendingLoader);
        EXPECT_EQ(o.events, c.events);
        screens::applyFrameStart(o);
        EXPECT_EQ(o.currentScreen, ScreenId::Loader);
        EXPECT_EQ(o.events, c.events) << "the new loading screen stays";
    }
}

// An arena asked for after a loading screen was built in the same frame goes
// first; the loading screen is not kept undrawn behind it.
TEST(ScreenMachine, ALoaderBuiltBeforeAnArenaInOneFrameGoesAtOnce) {
    FakeOwner o;
    startLoggedIn(o);
    screens::openLoader(o, 7);
    // The later request decides: enterArena asks for the arena, so the loader built just before is
    // no longer wanted.
    screens::enterArena(o, 9, "join-9");
    o.clearEvents();
    screens::applyFrameStart(o);
    EXPECT_EQ(o.currentScreen, ScreenId::Arena);
    EXPECT_EQ(o.arenaScreen->arenaId, 9);
    EXPECT_FALSE(o.loaderScreen);
    EXPECT_THAT(o.events, ElementsAre("Loader1 sees Arena1", "-Loader1"));
}

TEST(ScreenMachine, ScreenChangesDestroyWhatIsLeft) {
    struct Case {
        ScreenId from, to;
        std::vector<std::string> events;
    };
    // Only the screen being left is destroyed: going from loader to main frame keeps Arena1, and
    // leaving the login touches neither arena nor loader. onReturnFromArena runs for arena to main
    // frame, but not for arena to loader.
    const Case cases[] = {
        {ScreenId::Loader, ScreenId::MainFrame, {"Loader1 sees Arena1", "-Loader1"}},
        {ScreenId::Arena, ScreenId::MainFrame, {"-Arena1", "Main1.onReturnFromArena"}},
        {ScreenId::Login, ScreenId::MainFrame, {}},
        {ScreenId::Arena, ScreenId::Loader, {"-Arena1"}},
        {ScreenId::MainFrame, ScreenId::Loader, {}},
        {ScreenId::MainFrame, ScreenId::MainFrame, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(k.from)) + " -> " + std::to_string(static_cast<int>(k.to)));
        FakeOwner o;
        startLoggedIn(o);
        o.arenaScreen = std::make_unique<FakeArena>(o);
        o.loaderScreen = std::make_unique<FakeLoader>(o, 3);
        // Set directly, so each case starts with both an arena and a loader in place, whichever
        // screen is current.
        o.currentScreen = k.from;
        o.requestedScreen = k.to;
        o.clearEvents();

        screens::applyFrameStart(o);
        EXPECT_EQ(o.currentScreen, k.to);
        EXPECT_EQ(o.events, k.events);

        // Nothing more happens in the frames after: the camp reloads once.
        screens::applyFrameStart(o);
        screens::applyFrameStart(o);
        EXPECT_EQ(o.events, k.events);
    }
}

TEST(ScreenMachine, ArenaSwitchFromInsideTheArenaKeepsScreenThree) {
    FakeOwner o;
    startLoggedIn(o);
    screens::enterArena(o, 1, "t1");
    screens::applyFrameStart(o);
    o.clearEvents();

    // The screen is the arena before and after, so the exchange comes from the pending arena
    // alone. Arena2 is built at once, and Arena1 stays until the frame start.
    screens::enterArena(o, 2, "t2");
    screens::applyFrameStart(o);
    EXPECT_THAT(o.events, ElementsAre("+Arena2", "-Arena1"));
    EXPECT_EQ(o.currentScreen, ScreenId::Arena);
    EXPECT_EQ(o.arenaScreen->arenaId, 2);
}

TEST(ScreenMachine, EnterArenaKeepsTheLoginTokenWhenGivenNone) {
    FakeOwner o;
    startLoggedIn(o);

    // Without a new token the one from the login stays in the session, while the arena id is still
    // replaced.
    screens::enterArena(o, 12, "");
    EXPECT_EQ(o.session.arena_id, 12);
    EXPECT_EQ(o.session.ws_join_token, "login-token");
    ASSERT_TRUE(o.pendingArena);
    EXPECT_EQ(o.pendingArena->arenaId, 12);  // the arena is built from the updated session
    EXPECT_EQ(o.pendingArena->joinToken, "login-token");
    EXPECT_EQ(o.requestedScreen, ScreenId::Arena);
    o.clearEvents();

    // A second call before the next frame start replaces the pending arena, so the last arena
    // asked for is the one entered.
    screens::enterArena(o, 13, "fresh-token");
    EXPECT_EQ(o.session.ws_join_token, "fresh-token");
    EXPECT_EQ(o.pendingArena->joinToken, "fresh-token");
    // The replacement exists before the one it replaces is dropped.
    EXPECT_THAT(o.events, ElementsAre("+Arena2", "-Arena1"));
}

TEST(ScreenMachine, OpenLoaderReplacesAPendingLoader) {
    FakeOwner o;
    startLoggedIn(o);
    screens::openLoader(o, 0);
    o.clearEvents();
    screens::openLoader(o, 44);
    // Loader2 is complete before Loader1 is dropped, and both happen inside openLoader without
    // waiting for a frame start.
    EXPECT_THAT(o.events, ElementsAre("+Loader2", "Loader1 sees no arena", "-Loader1"));
    EXPECT_EQ(o.pendingLoader->arenaId, 44);
    EXPECT_EQ(o.requestedScreen, ScreenId::Loader);
    EXPECT_EQ(o.currentScreen, ScreenId::MainFrame);
}

TEST(ScreenMachine, TwoLogoutsInOneFrameSendOneRequest) {
    struct Case {
        std::string webBase, url;
    };
    // With or without a slash at its end, the base has to give the same address with a single
    // slash before index.php.
    const Case cases[] = {
        {"http://127.0.0.1:8080/public/", "http://127.0.0.1:8080/public/index.php?page=logout"},
        {"http://127.0.0.1:8080/public", "http://127.0.0.1:8080/public/index.php?page=logout"},
    };
    for (const Case& k : cases) {
        FakeOwner o;
        o.config.web_base = k.webBase;
        std::vector<std::string> sent;
        std::promise<HttpResponse> reply;
        // The first request gets the future of a promise the test answers by hand; later ones are
        // answered at once. get_future may be called only once per promise, hence the size check.
        auto send = [&](const std::string& url) {
            sent.push_back(url);
            return sent.size() == 1 ? reply.get_future() : answered({});
        };
        screens::startLogout(o, send);
        screens::startLogout(o, send);
        EXPECT_THAT(sent, ElementsAre(k.url));

        // Still in flight at the next frame: kept, nothing logged, no second request.
        LogCapture log;
        // The promise has no value yet, so this has to look without waiting; a blocking get would
        // hang the test here.
        EXPECT_FALSE(screens::takeLogoutReply(o));
        EXPECT_TRUE(o.logoutReply.has_value());
        screens::startLogout(o, send);
        EXPECT_EQ(sent.size(), 1u);

        // Once answered, the player may try again.
        reply.set_value({500, "", "", ""});
        EXPECT_FALSE(screens::takeLogoutReply(o));
        EXPECT_FALSE(o.logoutReply.has_value());
        screens::startLogout(o, send);
        EXPECT_EQ(sent.size(), 2u);
        EXPECT_THAT(log.lines(), ElementsAre("WARN  Logout fehlgeschlagen: 500"));
    }
}

TEST(ScreenMachine, LogoutReplyDecidesBetweenResetAndWarning) {
    struct Case {
        HttpResponse reply;
        bool closes;
        std::string warning;  // empty: none
    };
    // Statuses from 200 to 299 count as success, with 299 as the upper edge, while a redirect such
    // as 302 does not. The warning shows the error text if there is one, otherwise the status.
    const Case cases[] = {
        {{200, "bye", "", ""}, true, ""},
        {{204, "", "", ""}, true, ""},
        {{299, "", "", ""}, true, ""},
        {{500, "", "", ""}, false, "WARN  Logout fehlgeschlagen: 500"},
        {{302, "", "", ""}, false, "WARN  Logout fehlgeschlagen: 302"},
        {{0, "", "Couldn't connect to server", ""}, false, "WARN  Logout fehlgeschlagen: Couldn't connect to server"},
        // A transfer error wins over a status that looks fine.
        {{200, "", "Timeout was reached", ""}, false, "WARN  Logout fehlgeschlagen: Timeout was reached"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.reply.status) + " " + k.reply.error);
        FakeOwner o;
        startLoggedIn(o);
        // Places a ready reply directly, so takeLogoutReply can be tested without startLogout.
        o.logoutReply.emplace(answered(k.reply));
        LogCapture log;
        EXPECT_EQ(screens::takeLogoutReply(o), k.closes);
        EXPECT_EQ(o.resetSession, k.closes);
        EXPECT_FALSE(o.logoutReply.has_value());
        EXPECT_EQ(o.session.username, "marcus");  // the reset itself waits for the next step
        if (k.warning.empty())
            EXPECT_TRUE(log.lines().empty()) << log.all();
        else
            EXPECT_THAT(log.lines(), ElementsAre(k.warning));
    }
}

TEST(ScreenMachine, ResetAfterLogoutReplacesSessionAndRebuildsScreens) {
    FakeOwner o;
    startLoggedIn(o);
    // These values differ from those of a new session, so the checks below notice a field that
    // survives the reset.
    o.session.arena_id = 9;
    o.session.blockedUsers = {"troll"};
    o.session.arenaSoundOn = false;
    o.arenaScreen = std::make_unique<FakeArena>(o);
    o.pendingArena = std::make_unique<FakeArena>(o);
    o.loaderScreen = std::make_unique<FakeLoader>(o, 1);
    o.pendingLoader = std::make_unique<FakeLoader>(o, 2);
    o.currentScreen = o.requestedScreen = ScreenId::Arena;
    o.logoutReply.emplace(answered({200, "", "", ""}));
    // Only sets the reset flag; the screens and the session change in applyFrameStart.
    ASSERT_TRUE(screens::takeLogoutReply(o));
    o.clearEvents();

    screens::applyFrameStart(o);

    // The arenas go before the loaders here, so both loaders see no arena. Login and main frame
    // are each built anew before the old one is dropped.
    EXPECT_THAT(o.events, ElementsAre("-Arena1", "-Arena2", "Loader1 sees no arena", "-Loader1", "Loader2 sees no arena",
                                      "-Loader2", "+Login2", "-Login1", "+Main2", "-Main1"));
    EXPECT_FALSE(o.resetSession);
    // Login2 reads the session in its constructor, so the session has to be replaced before the
    // screens are rebuilt.
    EXPECT_TRUE(o.loginScreen->sawFreshSession);
    EXPECT_FALSE(o.session.loggedIn);
    EXPECT_EQ(o.session.username, "");
    EXPECT_EQ(o.session.arena_id, 0);
    EXPECT_EQ(o.session.ws_join_token, "");
    EXPECT_TRUE(o.session.blockedUsers.empty());
    EXPECT_TRUE(o.session.arenaSoundOn);
    EXPECT_EQ(o.session.level, 1);

    // Without a new reset flag the next frame rebuilds nothing.
    o.clearEvents();
    screens::applyFrameStart(o);
    EXPECT_TRUE(o.events.empty());
}

TEST(ScreenMachine, TeardownOrder) {
    FakeOwner o;
    startLoggedIn(o);
    o.arenaScreen = std::make_unique<FakeArena>(o);
    o.pendingArena = std::make_unique<FakeArena>(o);
    o.loaderScreen = std::make_unique<FakeLoader>(o, 1);
    o.pendingLoader = std::make_unique<FakeLoader>(o, 2);
    o.clearEvents();

    screens::destroyScreens(o);
    // Unlike the reset after a logout, teardown destroys the loaders first, while Arena1 still
    // exists. The main frame and then the login go last.
    EXPECT_THAT(o.events, ElementsAre("Loader1 sees Arena1", "-Loader1", "Loader2 sees Arena1", "-Loader2", "-Arena1",
                                      "-Arena2", "-Main1", "-Login1"));
}

TEST(UiScale, FollowsTheFramebufferHeightInQuarterSteps) {
    struct Case {
        int height;
        float scale;
    };
    // The scale is height / 1080 rounded to the nearest quarter and never below 1. 1300 gives
    // about 1.20 and so 1.25, 1200 gives about 1.11 and so 1.0, and 720 would give 0.75 but is
    // raised to 1.0. Quarters are exact in a float, so EXPECT_EQ works without a tolerance.
    const Case cases[] = {
        {1080, 1.0f}, {1440, 1.25f}, {2160, 2.0f}, {720, 1.0f}, {0, 1.0f},
        {1200, 1.0f}, {1300, 1.25f}, {1620, 1.5f}, {4320, 4.0f},
    };
    for (const Case& k : cases) EXPECT_EQ(screens::uiScaleForHeight(k.height), k.scale) << k.height;
}

TEST(UiScale, FontsAreRebuiltOnlyWhenTheScaleChanges) {
    FakeOwner o;
    // 1100 still rounds to 1.0 and repeated heights change nothing, so eight calls build the fonts
    // four times. The last build shows that the scale also goes down again, from 2.0 to 1.0 at
    // 720.
    for (int height : {1080, 1080, 1100, 1440, 1440, 2160, 720, 720}) screens::updateUiScale(o, height);
    EXPECT_THAT(o.fontBuilds, ElementsAre(1.0f, 1.25f, 2.0f, 1.0f));
    EXPECT_EQ(o.appliedUiScale, 1.0f);
}
