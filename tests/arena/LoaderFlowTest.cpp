// The loading screen's flow against the stand-in back end, on the test clock:
// loader data and level, the preload and its 30-second cap, the brief after
// 3 s, the entry (grant, then token, then App::enterArena) and every failure.
#include "app/ScreenMachine.h"
#include "arena/core/ArenaScreen.h"
#include "frontend/LoginScreen.h"
#include "frontend/MainFrame.h"
#include "services/TextureCache.h"
#include "tests/arena/LoaderTestSupport.h"
#include "tests/support/DeadPort.h"
#include "tests/support/FakeTextures.h"
#include "tests/support/GlContext.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/LogCapture.h"
#include "ui/Draw.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using loader_test::BackEnd;
using loader_test::kGameloopPath;
using loader_test::kLevelPath;
using loader_test::kLoaderPath;
using loader_test::kTokenPath;
using loader_test::reply;
using loader_test::TestClock;
using loader_test::waitFor;
using nlohmann::json;
using testing_support::HeadlessImGui;

using loader_test::kHeld;
// Passed to draw as the frame time. Long waits do not come from adding it up: the tests set
// clock.now instead, so the 30 s cap takes one assignment and not 1800 frames.
constexpr float kDt = 1.0f / 60.0f;

class LoaderFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked first, with the renderer's own message, so that a missing context is reported as
        // such and not as a model that never loads.
        ASSERT_TRUE(renderer.ok()) << renderer.error();
        setTextureBackend(&testing_support::fakeTextureBackend);
        ASSERT_TRUE(back.started);
    }
    void TearDown() override {
        // Emptied before the backend is taken away, since the cached textures were made through
        // it.
        clearTextureCache();
        setTextureBackend(nullptr);
    }

    // One frame of the App's screens as its frame loop draws them.
    void appFrame(App& app) {
        // Screen changes take effect here, before anything is drawn. A screen that asks for
        // another one inside its own draw is therefore not destroyed while that draw is still
        // running.
        screens::applyFrameStart(app);
        ui.frame([&] {
            if (app.currentScreen == ScreenId::Loader && app.loaderScreen) app.loaderScreen->draw(kDt);
            if (app.currentScreen == ScreenId::Arena && app.arenaScreen) app.arenaScreen->draw(kDt);
        });
    }
    // Leaves out applyFrameStart: what the screen asks of the App is recorded but not carried out.
    void frame(LoaderScreen& screen) {
        ui.frame([&] { screen.draw(kDt); });
    }

    // The centre of the "ZUR ARENA" button, found by hovering up the middle of the screen.
    std::optional<ImVec2> findEnterButton(LoaderScreen& screen) {
        ImGuiIO& io = ImGui::GetIO();
        // Coarse steps of 4 pixels find the lower edge, then steps of 2 find the upper one. With
        // the first hit at 902 and the last at 862 the result is 882. The brief has to be showing,
        // and every probe draws a frame at an unchanged clock.
        for (float y = io.DisplaySize.y - 2.0f; y > 0.0f; y -= 4.0f) {
            io.MousePos = ImVec2(io.DisplaySize.x * 0.5f, y);
            frame(screen);
            ImGuiWindow* window = ImGui::FindWindowByName("##loader");
            if (window && GImGui->HoveredId == window->GetIDNoKeepAlive("##enter")) {
                // Its middle: the last hovered row going up, less half of the way covered.
                float top = y;
                for (float up = y - 2.0f; up > 0.0f; up -= 2.0f) {
                    io.MousePos = ImVec2(io.DisplaySize.x * 0.5f, up);
                    frame(screen);
                    if (GImGui->HoveredId != window->GetIDNoKeepAlive("##enter")) break;
                    top = up;
                }
                // Parks the mouse outside the display, so that later frames do not hover the
                // button.
                io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
                return ImVec2(io.DisplaySize.x * 0.5f, (top + y) * 0.5f);
            }
        }
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return std::nullopt;
    }

    void click(LoaderScreen& screen, ImVec2 at) {
        ui.click(at, [&] { screen.draw(kDt); });
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    }

    // Brings a screen whose loading is done to its fully shown brief.
    void showBrief(LoaderScreen& screen) {
        // The assertions in here leave only this helper, not the test that called it.
        ASSERT_TRUE(waitFor([&] { return screen.complete; }, [&] { frame(screen); }));
        // Three seconds after completion is when the brief is due. The maximum keeps the clock
        // from running backwards if the test is already past that moment.
        clock.now = std::max(clock.now, screen.completeTime + 3.0);
        frame(screen);
        ASSERT_TRUE(screen.briefShown);
        // Past the first 0.55 s, in which the button ignores clicks. No frame is drawn at this
        // time yet; the caller's next one is the first.
        clock.now = screen.briefStart + 1.0;
    }

    // Models load only once a renderer exists, as in the client: a hidden
    // OpenGL context, while the frames themselves stay headless.
    testing_support::GlContext renderer{64, 64, false};
    // Members are built in this order and destroyed in reverse, so the renderer above exists
    // before the rest and outlives it.
    HeadlessImGui ui{ImVec2(1920.0f, 1080.0f)};
    BackEnd back;
    TestClock clock;
};

// ---- The whole road

struct EntryCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and has to be unique in the list.
    const char* name;
    int grantStatus;  // 0: the stand-in's own grant
};

// WithParamInterface adds the parameter to a fixture that already derives from Test; TestWithParam
// would bring in a second Test base.
class LoaderEntry : public LoaderFlow, public ::testing::WithParamInterface<EntryCase> {};

// Both parameters have to reach the arena: the token is asked for once the grant's reply is in,
// whether that reply was good or a 500. That is why no expectation below depends on the parameter.
TEST_P(LoaderEntry, ArenaZeroLoadsPreloadsBriefsAndEnters) {
    if (GetParam().grantStatus)
        back.server.route("POST", kGameloopPath, reply(GetParam().grantStatus, "<html><body>Fehler</body></html>"));
    // Keeps exactly one asset open, so that the time limit and not the last download ends the
    // preload.
    back.server.delay(standin::kLoaderSlowAsset, kHeld);

    App app(back.config());
    app.openLoader(0);
    // openLoader only asks for the screen; this frame creates it, so loaderScreen can be
    // dereferenced only afterwards.
    appFrame(app);
    ASSERT_EQ(app.currentScreen, ScreenId::Loader);
    // Valid until the frame that makes the arena current, which destroys the loader. From there on
    // the test reads only the App and the back end.
    LoaderScreen& screen = *app.loaderScreen;

    // Loader data without a query; its arena 5 asks for level 5 only to learn the floor.
    ASSERT_TRUE(waitFor([&] { return screen.preloadStarted; }, [&] { appFrame(app); }));
    ASSERT_EQ(back.requestsTo(kLoaderPath).size(), 1u);
    // Arena 0 stands for no particular arena, so no league is sent. The 5 in the level's query
    // comes from the reply.
    EXPECT_EQ(back.requestsTo(kLoaderPath)[0].query, "");
    ASSERT_EQ(back.requestsTo(kLevelPath).size(), 1u);
    EXPECT_EQ(back.requestsTo(kLevelPath)[0].query, "league=5&_t=1700000000000");
    EXPECT_EQ(screen.arenaId, 5);
    // The order counts, as assetDone uses the same indices: 1 is the path that leaves the asset
    // root, 3 the held banner. The level's floor texture is appended last.
    EXPECT_EQ(screen.bootAssets,
              (std::vector<std::string>{"assets/images/loader/eingangarena.webp", "../../escape/outside.webp",
                                        "assets/models/neu/neu_idle.glb", "assets/images/loader/banner_slow.webp",
                                        "assets/images/arena/floor_sand.webp"}));
    EXPECT_EQ(screen.errorText, "");

    // Everything but the held banner arrives; the banner keeps the preload open until 30 s.
    ASSERT_TRUE(waitFor([&] { return screen.doneCount == 4; }, [&] { appFrame(app); }));
    EXPECT_EQ(screen.statusText, "Lade Asset 4 / 5");
    EXPECT_FALSE(screen.assetDone[3]);
    // The cap includes its end: 29.9 s is too early, exactly 30.0 s is enough.
    clock.now = screen.preloadStart + 29.9;
    appFrame(app);
    EXPECT_FALSE(screen.complete);
    clock.now = screen.preloadStart + 30.0;
    appFrame(app);
    ASSERT_TRUE(screen.complete);
    // The banner has still not arrived; reaching the cap counts whatever is open as done, so 4
    // becomes 5.
    EXPECT_EQ(screen.doneCount, 5);
    EXPECT_EQ(screen.statusText, "Ladevorgang abgeschlossen.");

    // The asset that leaves the asset root counted as done, but was never asked for nor written.
    EXPECT_TRUE(screen.assetDone[1]);
    for (const standin::Request& r : back.server.requests())
        EXPECT_EQ(r.path.find("escape"), std::string::npos) << r.path;
    const std::filesystem::path outside = back.local.path().parent_path() / "escape" / "outside.webp";
    EXPECT_FALSE(std::filesystem::exists(outside));

    // The brief 3 s later.
    clock.now = screen.completeTime + 2.99;
    // Tested just below and exactly on the limit: 2.99 s shows nothing, 3.0 s shows the brief.
    appFrame(app);
    EXPECT_FALSE(screen.briefShown);
    clock.now = screen.completeTime + 3.0;
    appFrame(app);
    ASSERT_TRUE(screen.briefShown);
    // Kept because the click times below are measured from the start of the brief and not from
    // completion.
    const double shownAt = screen.briefStart;
    EXPECT_EQ(shownAt, clock.now);

    // The button is searched for with the brief fully shown. The clock is then set back to 0.5 s
    // for the early click, which works because the lock depends only on the distance between
    // clock.now and briefStart.
    clock.now = shownAt + 1.0;
    const std::optional<ImVec2> button = findEnterButton(screen);
    ASSERT_TRUE(button.has_value());

    // Inside the first 0.55 s a click does nothing.
    clock.now = shownAt + 0.5;
    click(screen, *button);
    EXPECT_FALSE(screen.enterBusy);
    EXPECT_FALSE(screen.grantRequest.has_value());

    // Later it posts the grant; the grant is held back so that a second click finds the screen busy.
    back.server.delay(kGameloopPath, kHeld);
    clock.now = shownAt + 0.6;
    click(screen, *button);
    EXPECT_TRUE(screen.enterBusy);
    ASSERT_TRUE(screen.grantRequest.has_value());
    // Nothing can be checked right here, as an unwanted second request might still be on its way.
    // The count of grants after the entry shows that this click did nothing.
    click(screen, *button);
    // Waits until the grant has reached the server. Only then does the missing token request prove
    // that the two calls run one after the other and not side by side.
    ASSERT_TRUE(waitFor([&] { return !back.requestsTo(kGameloopPath).empty(); }, [&] { appFrame(app); }));
    EXPECT_TRUE(back.requestsTo(kTokenPath).empty()) << "the token waits for the grant's reply";
    // Ends the hold: the token is asked for only after the grant's reply, so the entry could not
    // finish while it lasts.
    back.server.delay(kGameloopPath, std::chrono::milliseconds(0));

    ASSERT_TRUE(waitFor([&] { return app.requestedScreen == ScreenId::Arena; }, [&] { appFrame(app); }));
    const auto grants = back.requestsTo(kGameloopPath);
    ASSERT_EQ(grants.size(), 1u) << "the second click did nothing";
    // Compared as parsed JSON, so spacing does not matter here; the token's body below is compared
    // as text.
    EXPECT_EQ(json::parse(grants[0].body), json::parse(R"({"action":"refresh_arena_entry_grant"})"));
    const auto tokens = back.requestsTo(kTokenPath);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].body, R"({"arena_id":5})");

    // The session takes over the reply's text unchanged, not a version written out again from the
    // parsed fields.
    EXPECT_EQ(app.session.loaderReply, back.loaderFixture());
    EXPECT_EQ(app.session.arena_id, 5);
    // rfind with position 0 looks only at the start, so this is a prefix test; the rest of the
    // token may vary.
    EXPECT_EQ(app.session.ws_join_token.rfind("wsj-arena-5-", 0), 0u) << app.session.ws_join_token;
    ASSERT_NE(app.pendingArena, nullptr);
    // One frame start is enough to put the pending arena in place and drop the loader.
    appFrame(app);
    EXPECT_EQ(app.currentScreen, ScreenId::Arena);
    EXPECT_EQ(app.loaderScreen, nullptr) << "the loader is gone once the arena is current";
}

INSTANTIATE_TEST_SUITE_P(Grants, LoaderEntry,
                         ::testing::Values(EntryCase{"Granted", 0}, EntryCase{"GrantFailedWith500", 500}),
                         [](const ::testing::TestParamInfo<EntryCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(LoaderFlow, AnArenaIdAskedForGoesIntoTheQuery) {
    App app(back.config());
    LoaderScreen screen(app, 3);
    ASSERT_TRUE(waitFor([&] { return screen.preloadStarted; }, [&] { frame(screen); }));
    // at() throws when no such request was made, which fails the test instead of reading past the
    // end of the list.
    EXPECT_EQ(back.requestsTo(kLoaderPath).at(0).query, "league=3");
    EXPECT_EQ(back.requestsTo(kLevelPath).at(0).query, "league=3&_t=1700000000000");
    EXPECT_EQ(screen.arenaId, 3);
}

// ---- Failures of the loader reply

TEST_F(LoaderFlow, LoaderFailuresShowTheirTextAndLoadingGoesOn) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        int32_t arena;
        std::string error;
    };
    // The brackets balance, so this is well-formed JSON and no syntax error is behind the refusal.
    std::string deep(200, '[');
    deep += std::string(200, ']');
    // The HTTP status is added to the text when the reply is an error page or no JSON object. An
    // object whose "ok" is not the boolean true shows its own message if that is a string,
    // otherwise the plain default.
    const Case cases[] = {
        {"not ok, no message", 200, R"({"ok":false,"arena_id":9})", 0, "Loader-Daten nicht ladbar"},
        {"not ok, message", 200, R"({"ok":false,"message":"Arena geschlossen"})", 0, "Arena geschlossen"},
        {"message of another type", 200, R"({"ok":false,"message":["x"]})", 0, "Loader-Daten nicht ladbar"},
        {"ok as text", 200, R"({"ok":"true","arena_id":9,"boot_assets":["assets/x.webp"]})", 0,
         "Loader-Daten nicht ladbar"},
        {"error page", 500, "", 0, "Loader-Daten nicht ladbar (HTTP 500)"},
        {"no object", 200, R"([{"ok":true}])", 0, "Loader-Daten nicht ladbar (HTTP 200)"},
        {"nested too deep", 200, deep, 0, "Loader-Daten nicht ladbar (HTTP 200)"},
        {"arena asked for", 404, "<html>weg</html>", 7, "Loader-Daten nicht ladbar (HTTP 404)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by all rows, so without this the level requests counted below would
        // include those of earlier rows.
        back.server.clearRequests();
        back.server.route("GET", kLoaderPath, reply(c.status, c.body));
        // Created anew for each row and before the App, so exactly one warning can be demanded per
        // failure.
        testing_support::LogCapture log;
        App app(back.config());
        LoaderScreen screen(app, c.arena);
        // A failed reply does not hold the screen back: loading still runs to its end with what is
        // known without it.
        ASSERT_TRUE(waitFor([&] { return screen.complete; }, [&] { frame(screen); }));
        EXPECT_EQ(screen.errorText, c.error);
        const std::vector<std::string> lines = log.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "WARN  [loader] " + c.error), 1);
        EXPECT_EQ(screen.loaderReplyText, "");
        // The first row offers arena 9 in a refused reply and still ends with the 0 it was built
        // with.
        EXPECT_EQ(screen.arenaId, c.arena) << "nothing of a refused reply is used";
        // For arena 7 the level is fetched although the loader's reply failed, and its floor is
        // the single asset. Arena 0 has no level to ask for, so its list stays empty.
        EXPECT_TRUE(screen.bootAssets.size() == (c.arena >= 1 ? 1u : 0u)) << "only the level's floor is preloaded";
        EXPECT_EQ(back.requestsTo(kLevelPath).size(), c.arena >= 1 ? 1u : 0u);
        EXPECT_EQ(screen.welcomeText, "Willkommen, Gladiator, in einer Welt voller Arenen,");
    }
}

TEST_F(LoaderFlow, NoAnswerAtAllIsHttpZero) {
    ClientConfig config = back.config();
    config.api_base = testing_support::deadBaseUrl() + "/public/api/";
    App app(config);
    LoaderScreen screen(app, 0);
    // Waits for the end of the request itself. With nothing left to load, completion has to come
    // in that same frame, which is what is checked next.
    ASSERT_TRUE(waitFor([&] { return screen.loaderDone; }, [&] { frame(screen); }));
    EXPECT_EQ(screen.errorText, "Loader-Daten nicht ladbar (HTTP 0)");
    // Arena 0, no assets: complete at once, the brief follows 3 s later.
    EXPECT_TRUE(screen.complete);
    clock.now = screen.completeTime + 3.0;
    frame(screen);
    EXPECT_TRUE(screen.briefShown);
}

// ---- What a loader reply sets

TEST_F(LoaderFlow, ReplyFieldsAreReadWithStrictTypes) {
    App app(back.config());
    back.server.delay(kLoaderPath, kHeld);  // the screen's own request stays out of the way
    struct Case {
        const char* reply;
        std::function<void(const LoaderScreen&)> check;
    };
    // Each row is applied to a screen built for arena 2, so an expected 2 means that the value was
    // turned down. 4294967297 is 2^32 + 1 and would become 1 if it were cut to 32 bits. A tier may
    // be a fraction, 3.9 giving 3, and is held at the largest int32 when it is too big; as text it
    // leaves the default of 1.
    const Case cases[] = {
        {R"({"arena_id":2147483647})", [](const LoaderScreen& s) { EXPECT_EQ(s.arenaId, 2147483647); }},
        {R"({"arena_id":9})", [](const LoaderScreen& s) { EXPECT_EQ(s.arenaId, 9); }},
        {R"({"arena_id":0})", [](const LoaderScreen& s) { EXPECT_EQ(s.arenaId, 2); }},
        {R"({"arena_id":-4})", [](const LoaderScreen& s) { EXPECT_EQ(s.arenaId, 2); }},
        {R"({"arena_id":6.5})", [](const LoaderScreen& s) { EXPECT_EQ(s.arenaId, 2); }},
        {R"({"arena_id":"6"})", [](const LoaderScreen& s) { EXPECT_EQ(s.arenaId, 2); }},
        {R"({"arena_id":4294967297})", [](const LoaderScreen& s) { EXPECT_EQ(s.arenaId, 2); }},
        {R"({"training_tier":3.9})", [](const LoaderScreen& s) { EXPECT_EQ(s.trainingTier, 3); }},
        {R"({"training_tier":"3"})", [](const LoaderScreen& s) { EXPECT_EQ(s.trainingTier, 1); }},
        {R"({"training_tier":1e30})", [](const LoaderScreen& s) { EXPECT_EQ(s.trainingTier, 2147483647); }},
        {R"({"glb":{"idle":"assets/m/idle.glb"}})",
         [](const LoaderScreen& s) { EXPECT_EQ(s.idleModel, "assets/m/idle.glb"); }},
        {R"({"glb":{"idle":7}})", [](const LoaderScreen& s) { EXPECT_EQ(s.idleModel, ""); }},
        {R"({"crate_icon":"assets/c.webp"})", [](const LoaderScreen& s) { EXPECT_EQ(s.crateIcon, "assets/c.webp"); }},
        {R"({"crate_icon":null})",
         [](const LoaderScreen& s) { EXPECT_EQ(s.crateIcon, "assets/images/items/kiste.webp"); }},
        {R"({"texts":{"welcome":5,"lore":"Sand und Ruhm"}})",
         [](const LoaderScreen& s) {
             // A field of the wrong type keeps its default without spoiling its neighbour: the
             // lore from the same object is used.
             EXPECT_EQ(s.welcomeText, "Willkommen, Gladiator, in einer Welt voller Arenen,");
             EXPECT_EQ(s.loreText, "Sand und Ruhm");
         }},
        {R"({"gate":{"char_left":"42.5","char_top":true,"char_right":"viel","border_a":"0.9 ",
                     "color_inner":5,"color_mid":"#abcdef","paint_url":"https://x.example/assets/p/a.webp?v=2"}})",
         [](const LoaderScreen& s) {
             // Gate numbers may also come as text, even with a trailing blank as in "0.9 ". The
             // boolean and the word "viel" are no numbers, so charTop and charRight keep their
             // defaults of 23 and 19.
             EXPECT_EQ(s.charLeft, 42.5f);
             EXPECT_EQ(s.charTop, 23.0f);
             EXPECT_EQ(s.charRight, 19.0f);
             EXPECT_EQ(s.borderA, 0.9f);
             EXPECT_EQ(s.colorInner, "#1a1410");
             EXPECT_EQ(s.colorMid, "#abcdef");
             // Only the part from "assets/" on is kept, without host and query. An address that
             // has no such part leaves the field empty, as the next row shows.
             EXPECT_EQ(s.paintUrl, "assets/p/a.webp");
         }},
        {R"({"gate":{"paint_url":"https://x.example/p.webp"}})",
         [](const LoaderScreen& s) { EXPECT_EQ(s.paintUrl, ""); }},
        {R"({"boot_assets":[3,"","a.glb","b.GLB","c.Glb",".glb","d.png",null]})",
         [](const LoaderScreen& s) {
             // Entries that are not strings or are empty drop out; the others keep their order and
             // their upper and lower case.
             EXPECT_EQ(s.bootAssets, (std::vector<std::string>{"a.glb", "b.GLB", "c.Glb", ".glb", "d.png"}));
         }},
        {R"({"boot_assets":"one.webp"})",
         [](const LoaderScreen& s) { EXPECT_EQ(s.bootAssets, std::vector<std::string>{"one.webp"}); }},
        {R"({"boot_assets":{"a":"x.png","b":5,"c":"y.png"}})",
         [](const LoaderScreen& s) {
             // An object is read for its values. nlohmann's json keeps the keys sorted, so "a"
             // comes before "c", and the number under "b" is skipped.
             EXPECT_EQ(s.bootAssets, (std::vector<std::string>{"x.png", "y.png"}));
         }},
        {R"({"boot_assets":5})", [](const LoaderScreen& s) { EXPECT_TRUE(s.bootAssets.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        LoaderScreen screen(app, 2);
        json body = json::parse(c.reply);
        // Added here so that the rows can hold just the field they are about; without it the reply
        // would be refused.
        body["ok"] = true;
        // Called directly, with no request involved. The second argument is the text the screen
        // keeps as the reply.
        screen.applyLoaderReply(body, body.dump());
        EXPECT_EQ(screen.loaderReplyText, body.dump());
        EXPECT_EQ(screen.errorText, "");
        c.check(screen);
    }

    // A reply listing more assets than any arena needs is cut at the limit.
    LoaderScreen screen(app, 2);
    json many = {{"ok", true}, {"boot_assets", json::array()}};
    for (int i = 0; i < 600; ++i) many["boot_assets"].push_back("assets/a" + std::to_string(i) + ".webp");
    screen.applyLoaderReply(many, many.dump());
    EXPECT_EQ(screen.bootAssets.size(), LoaderScreen::kMaxBootAssets);
    // The first 512 of the 600 entries stay, numbered 0 to 511, so the cut takes the end of the
    // list.
    EXPECT_EQ(screen.bootAssets.back(), "assets/a511.webp");
}

// ---- The level's floor texture joins the preload

TEST_F(LoaderFlow, FloorTextureJoinsThePreloadOnce) {
    struct Case {
        const char* name;
        const char* level;
        std::vector<std::string> boot;
        std::vector<std::string> preload;
    };
    // The leading slash goes before the comparison, so a floor that is already listed is
    // recognised and not loaded twice. A web address, a level flagged as an error and a body that
    // is no JSON add nothing.
    const Case cases[] = {
        {"floor only",
         R"({"floor_texture":"/assets/images/arena/floor_sand.webp"})",
         {},
         {"assets/images/arena/floor_sand.webp"}},
        {"already listed",
         R"({"floor_texture":"/assets/images/arena/floor_sand.webp"})",
         {"assets/images/arena/floor_sand.webp"},
         {"assets/images/arena/floor_sand.webp"}},
        {"web address", R"({"floor_texture":"http://cdn.example/floor.webp"})", {}, {}},
        {"level refused", R"({"error":true,"floor_texture":"assets/images/arena/floor_sand.webp"})", {}, {}},
        {"level broken", "<html>", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json loaderReply = {{"ok", true}, {"boot_assets", c.boot}};
        back.server.route("GET", kLoaderPath, reply(200, loaderReply.dump()));
        back.server.route("GET", kLevelPath, reply(200, c.level));
        App app(back.config());
        LoaderScreen screen(app, 4);
        // Only pollData runs here, not a whole frame. The preload has started but not been polled,
        // so the count still stands at 0 / 1 when it is checked.
        ASSERT_TRUE(waitFor([&] { return screen.preloadStarted; }, [&] { screen.pollData(); }));
        EXPECT_EQ(screen.bootAssets, c.preload);
        // Nothing to load: complete at once.
        EXPECT_EQ(screen.statusText, c.preload.empty() ? "Ladevorgang abgeschlossen." : "Lade Asset 0 / 1");
        EXPECT_EQ(screen.complete, c.preload.empty());
        // From here only the preload is polled, until the floor texture is in; the row without
        // assets passes at once.
        ASSERT_TRUE(waitFor([&] { return screen.complete; }, [&] { screen.pollPreload(); }));
        EXPECT_EQ(screen.statusText, "Ladevorgang abgeschlossen.");
    }
}

TEST_F(LoaderFlow, AssetsThatLeaveTheAssetRootCountAsDoneWithoutAFetch) {
    back.server.route("GET", kLoaderPath,
                      reply(200, R"({"ok":true,"boot_assets":["../../up.glb","assets/../../x.webp","/etc/passwd"]})"));
    App app(back.config());
    LoaderScreen screen(app, 0);
    ASSERT_TRUE(waitFor([&] { return screen.preloadStarted; }, [&] { screen.pollData(); }));
    // One poll and no waiting: the three are settled by looking at their paths, one climbing out
    // at once, one after a step inside and one absolute.
    screen.pollPreload();
    EXPECT_TRUE(screen.complete) << "all three are done in the first poll";
    EXPECT_EQ(screen.doneCount, 3);
    for (const standin::Request& r : back.server.requests()) EXPECT_EQ(r.path.find("passwd"), std::string::npos);
}

TEST_F(LoaderFlow, ArenaZeroWithoutAnIdInTheReplyAsksForNoLevelAndEntersArenaZero) {
    back.server.route("GET", kLoaderPath, reply(200, R"({"ok":true,"arena_id":0})"));
    App app(back.config());
    LoaderScreen screen(app, 0);
    showBrief(screen);
    EXPECT_TRUE(back.requestsTo(kLevelPath).empty());
    // Called directly, which starts the same entry as the button without having to find it.
    screen.refreshEntryGrant();
    ASSERT_TRUE(waitFor([&] { return app.pendingArena != nullptr; }, [&] { frame(screen); }));
    // An arena id of 0 is sent as it is, so the token request does not depend on the loader's
    // reply naming an arena.
    EXPECT_EQ(back.requestsTo(kTokenPath).at(0).body, R"({"arena_id":0})");
    EXPECT_EQ(app.session.loaderReply, R"({"ok":true,"arena_id":0})");
}

// ---- Failures of the entry

TEST_F(LoaderFlow, RefusedEntriesShowTheirTextAndTheButtonComesBack) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* error;
    };
    // A token counts only as a string and "ok" only as the boolean true. The reply's own message
    // comes before the default text, and the status is added when the body is no object or the
    // server failed.
    const Case cases[] = {
        {"ok without token", 200, R"({"ok":true})", "Arena-Betreten nicht erlaubt."},
        {"token of another type", 200, R"({"ok":true,"ws_join_token":12})", "Arena-Betreten nicht erlaubt."},
        {"ok as text", 200, R"({"ok":"true","ws_join_token":"t"})", "Arena-Betreten nicht erlaubt."},
        {"refused with message", 200, R"({"ok":false,"message":"Gesperrt bis morgen"})", "Gesperrt bis morgen"},
        {"no object", 200, R"(["ok"])", "Arena-Betreten fehlgeschlagen (HTTP 200)"},
        {"error page", 500, "", "Arena-Betreten fehlgeschlagen (HTTP 500)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        back.server.clearRequests();
        back.server.route("POST", kTokenPath, reply(c.status, c.body));
        testing_support::LogCapture log;
        App app(back.config());
        LoaderScreen screen(app, 0);
        showBrief(screen);
        screen.refreshEntryGrant();
        // Busy from the call on, before any reply, so the wait below cannot end before the entry
        // has begun.
        EXPECT_TRUE(screen.enterBusy);
        ASSERT_TRUE(waitFor([&] { return !screen.enterBusy; }, [&] { frame(screen); }));
        EXPECT_EQ(screen.errorText, c.error);
        EXPECT_EQ(app.pendingArena, nullptr);
        EXPECT_NE(app.requestedScreen, ScreenId::Arena);
        // The session receives the loader's reply only with a successful entry; a refusal leaves
        // it empty.
        EXPECT_EQ(app.session.loaderReply, "");
        EXPECT_FALSE(log.contains(c.error)) << "the entry writes no log line";
    }
}

TEST_F(LoaderFlow, AfterARefusalTheNextClickClearsTheErrorAndAsksAgain) {
    back.server.route("POST", kTokenPath, reply(200, R"({"ok":true})"));
    App app(back.config());
    LoaderScreen screen(app, 0);
    showBrief(screen);
    const std::optional<ImVec2> button = findEnterButton(screen);
    ASSERT_TRUE(button.has_value());
    // showBrief has left the clock a second into the brief, so the button already takes clicks,
    // and it stays there for the second one too.
    click(screen, *button);
    ASSERT_TRUE(waitFor([&] { return !screen.enterBusy; }, [&] { frame(screen); }));
    EXPECT_EQ(screen.errorText, "Arena-Betreten nicht erlaubt.");

    // The button reads "ZUR ARENA" again and takes the click.
    back.server.delay(kGameloopPath, kHeld);
    click(screen, *button);
    EXPECT_TRUE(screen.enterBusy);
    // The old error goes with the click itself: the grant is held, so no new reply can have
    // cleared it.
    EXPECT_EQ(screen.errorText, "");
    // Both grants have to be at the server before the extra call below; the final count of 2 then
    // shows that this call added none.
    ASSERT_TRUE(waitFor([&] { return back.requestsTo(kGameloopPath).size() == 2; }, [&] { frame(screen); }));
    // While busy, the method itself refuses as well.
    screen.refreshEntryGrant();
    back.server.delay(kGameloopPath, std::chrono::milliseconds(0));
    ASSERT_TRUE(waitFor([&] { return !screen.enterBusy; }, [&] { frame(screen); }));
    EXPECT_EQ(back.requestsTo(kGameloopPath).size(), 2u);
    EXPECT_EQ(back.requestsTo(kTokenPath).size(), 2u);
}

// ---- Escape

TEST_F(LoaderFlow, EscapeReturnsToTheMainFrameInEveryState) {
    constexpr int kEscape = 256;  // GLFW's key code, as the window backend fills io.KeysDown
    struct Case {
        const char* name;
        // Brings a new screen into the state in which Escape is to be pressed.
        std::function<void(LoaderScreen&)> reach;
    };
    const Case cases[] = {
        {"fetching", [](LoaderScreen&) {}},
        {"complete", [&](LoaderScreen& s) { ASSERT_TRUE(waitFor([&] { return s.complete; }, [&] { frame(s); })); }},
        {"brief", [&](LoaderScreen& s) { showBrief(s); }},
        {"entering",
         [&](LoaderScreen& s) {
             showBrief(s);
             s.refreshEntryGrant();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The grant stays pending for the whole "entering" case.
        back.server.delay(kGameloopPath, kHeld);
        App app(back.config());
        // The screen is built outside the App here, so the request is set by hand. That gives a
        // known value which the frame without the key has to leave alone.
        app.requestedScreen = ScreenId::Loader;
        LoaderScreen screen(app, 0);
        c.reach(screen);
        frame(screen);
        EXPECT_EQ(app.requestedScreen, ScreenId::Loader);
        ImGui::GetIO().KeysDown[kEscape] = true;
        frame(screen);
        // Released before the next row, because the ImGui context is shared: a key still down
        // would count as held there and not as newly pressed.
        ImGui::GetIO().KeysDown[kEscape] = false;
        EXPECT_EQ(app.requestedScreen, ScreenId::MainFrame);
        back.server.delay(kGameloopPath, std::chrono::milliseconds(0));
    }
}

// ---- Server texts are cut where the reply is read

// The welcome and lore texts are wrapped, and the status line is upper-cased and
// drawn glyph by glyph, in every frame: a reply's text as long as the reply
// limit allows is cut to what the card can show, at a character, with "…".
TEST_F(LoaderFlow, LongServerTextsAreCutWhenTheReplyIsRead) {
    App app(back.config());
    back.server.delay(kLoaderPath, kHeld);  // the screen's own request stays out of the way
    // 400,000 bytes in all, far more than the caps tested here.
    std::string huge;
    for (int i = 0; i < 200000; ++i) huge += "\xC3\xA4";  // two bytes each: a cut may not split one
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case {
        const char* name;
        std::function<void(LoaderScreen&)> apply;
        // Hands out the screen's own string. The lambdas below have to name the reference as their
        // return type, since a deduced one would be a copy that is gone before it can be read.
        std::function<const std::string&(const LoaderScreen&)> field;
        std::size_t cap;
    };
    const Case cases[] = {
        {"refused loader reply",
         [&](LoaderScreen& s) {
             const json body = {{"ok", false}, {"message", huge}};
             s.applyLoaderReply(body, body.dump());
         },
         [](const LoaderScreen& s) -> const std::string& { return s.errorText; }, LoaderScreen::kMaxStatusTextBytes},
        {"refused entry",
         [&](LoaderScreen& s) { s.takeTokenReply(HttpResponse{200, json{{"ok", false}, {"message", huge}}.dump(), "", "application/json"}); },
         [](const LoaderScreen& s) -> const std::string& { return s.errorText; }, LoaderScreen::kMaxStatusTextBytes},
        {"welcome",
         [&](LoaderScreen& s) {
             const json body = {{"ok", true}, {"texts", {{"welcome", huge}}}};
             s.applyLoaderReply(body, body.dump());
         },
         [](const LoaderScreen& s) -> const std::string& { return s.welcomeText; }, LoaderScreen::kMaxCardTextBytes},
        {"lore",
         [&](LoaderScreen& s) {
             const json body = {{"ok", true}, {"texts", {{"lore", huge}}}};
             s.applyLoaderReply(body, body.dump());
         },
         [](const LoaderScreen& s) -> const std::string& { return s.loreText; }, LoaderScreen::kMaxCardTextBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderScreen screen(app, 2);
        c.apply(screen);
        const std::string& text = c.field(screen);
        // Makes sure that the unsigned subtraction below cannot wrap round.
        ASSERT_GT(text.size(), ellipsis.size());
        const std::size_t kept = text.size() - ellipsis.size();
        // The cap covers the kept text without the ellipsis, which adds three more bytes. As each
        // letter has two bytes, an even cap is used in full and an odd one loses a byte: 401 would
        // keep 400.
        EXPECT_LE(kept, c.cap);
        EXPECT_GE(kept + 2, c.cap) << "cut no shorter than needed";
        EXPECT_EQ(kept % 2, 0u) << "cut inside a letter";
        EXPECT_EQ(text.substr(kept), ellipsis);
        EXPECT_EQ(text.substr(0, kept), huge.substr(0, kept));
    }

    // Short texts stay whole.
    LoaderScreen screen(app, 2);
    const json body = {{"ok", true}, {"texts", {{"welcome", "Hallo"}, {"lore", "Alte Mauern."}}}};
    screen.applyLoaderReply(body, body.dump());
    EXPECT_EQ(screen.welcomeText, "Hallo");
    EXPECT_EQ(screen.loreText, "Alte Mauern.");
    // The entry's refusal goes through the same shortening as the loader's, so its short message
    // has to come out whole as well.
    screen.takeTokenReply(HttpResponse{200, R"({"ok":false,"message":"Gesperrt bis morgen"})", "", "application/json"});
    EXPECT_EQ(screen.errorText, "Gesperrt bis morgen");

    // A frame of the card with the longest message draws at most one run per kept letter.
    LoaderScreen shown(app, 2);
    const json refused = {{"ok", false}, {"message", huge}};
    shown.applyLoaderReply(refused, refused.dump());
    std::size_t runs = 0;
    // The lambda captures nothing and gets the counter through the pointer passed along with it.
    // The observer is removed right after the frame, because the counter is a local of this test.
    setTextDrawObserver([](const DrawnText&, void* count) { ++*static_cast<std::size_t*>(count); }, &runs);
    frame(shown);
    setTextDrawObserver(nullptr, nullptr);
    // Without this the upper limit would also pass if the observer had never been called.
    EXPECT_GT(runs, 0u);
    // The kept text has at most one letter per two bytes, so the cap in bytes is a generous limit,
    // and 200 more runs are left for the card's other texts. Uncut, the message alone would bring
    // 200,000.
    EXPECT_LT(runs, LoaderScreen::kMaxStatusTextBytes + 200);
}

}  // namespace
