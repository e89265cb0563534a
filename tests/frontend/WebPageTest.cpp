// The server-described page against the stand-in back end: documents drawn in
// headless ImGui frames, links and forms clicked, replies of every kind.
#include "frontend/WebPage.h"

#include "app/App.h"
#include "pages/camp/PageQuery.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "tests/standin/StandIn.h"
#include "tests/support/DeadPort.h"
#include "tests/support/HeadlessImGui.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::HeadlessImGui;
using testing_support::LogCapture;
using testing_support::TempDir;

// Upper bound for the waiting loops below. When it runs out they give up and the test fails, so a
// reply that does not come cannot hang the run.
constexpr auto kGiveUpAfter = std::chrono::seconds(30);
// Path of a page request as the server sees it. Routes, delays and pageRequests() use this same
// string, so that they meet the same requests.
const char* const kPagePath = "/public/api/client/page.php";

// The stand-in, with the asset fetcher downloading what the local tree lacks from it.
class Fixture {
public:
    // ASSERT_ macros cannot be used in a constructor, so the result of start() is kept in
    // `started` and each test asserts it first. The server is started before its base URL is
    // handed to the asset fetcher.
    Fixture() : backEnd(VLM_STANDIN_FIXTURES) {
        started = backEnd.start();
        Http::init();
        assets::configure(publicRoot(), backEnd.baseUrl() + "/public", local.file("store"));
    }
    // The body runs before the members are destroyed, so the server and the temporary directory
    // still exist while the fetcher and then Http stop. The empty configuration keeps a later test
    // from using this fixture's paths and URL.
    ~Fixture() {
        assets::shutdown();
        assets::configure("", "", "");
        Http::shutdown();
    }
    // The destructor tears down process-wide state; a copy would tear it down a second time.
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    // generic_string() gives forward slashes on Windows too, so the appended "/public" does not
    // mix separators.
    std::string publicRoot() const { return local.path().generic_string() + "/public"; }
    // Both URLs end in a slash, and public_root is the same directory the constructor gave to the
    // asset fetcher.
    ClientConfig config() const {
        ClientConfig c;
        c.api_base = backEnd.baseUrl() + "/public/api/";
        c.web_base = backEnd.baseUrl() + "/public/";
        c.public_root = publicRoot();
        return c;
    }
    // Asset downloads reach the same server, so its requests are filtered by path as well as by
    // method. The order of requests() is kept, which lets tests read back() as the latest one. The
    // result is a copy and does not grow with later requests.
    std::vector<standin::Request> pageRequests(const std::string& method) const {
        std::vector<standin::Request> out;
        for (const standin::Request& r : backEnd.requests())
            if (r.path == kPagePath && r.method == method) out.push_back(r);
        return out;
    }

    TempDir local;
    standin::Server backEnd;
    bool started = false;
};

// Draws the page into a window "page" and gives back the text ImGui logged while drawing.
struct Host {
    // Holds a reference, so the page must outlive every frame drawn through this host.
    explicit Host(WebPage& p) : page(p) {}
    WebPage& page;
    std::string lastText;

    // The returned function captures `this` and overwrites lastText on each frame, so it must not
    // be used after the Host is gone.
    std::function<void()> drawer() {
        return [this] {
            // A fixed place at the origin and a fixed size make mouse positions repeatable;
            // clickItemAt scans down to the same height of 780.
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(900, 780));
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
            // Logging has to start after Begin and before the page draws, or the page's text would
            // be missing from the buffer.
            ImGui::LogToBuffer();
            page.draw(ImGui::GetContentRegionAvail().x);
            // Copied before LogFinish(), which empties the buffer.
            lastText = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
            ImGui::End();
        };
    }
};

// The condition is tested before each frame, so one that already holds costs a single frame. The
// closing frame makes lastText show the state that was waited for: if the third frame fulfils the
// condition, a fourth is drawn. On a timeout there is no closing frame and the result is false.
bool frameUntil(HeadlessImGui& ui, Host& host, const std::function<bool()>& done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > kGiveUpAfter) return false;
        ui.frame(host.drawer());
        // A short pause leaves time to the threads that carry and answer the request.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ui.frame(host.drawer());
    return true;
}

// The absence of a request is not enough: a page with neither a document nor an error is not
// settled. An error counts as settled, so tests that need the document check that separately.
bool settled(const WebPage& page) { return !page.requestPending() && (page.isLoaded() || !page.errorShown().empty()); }

// A WebPage on the stand-in whose host records every target it is handed and
// answers `handled` for it.
struct RecordingPage {
    // `handled` is captured by value for the page's whole life: true means the host takes every
    // target, false leaves each one to the page.
    explicit RecordingPage(bool handled)
        : app(server.config()), page(app, [this, handled](const std::string& target) {
              targets.push_back(target);
              return handled;
          }) {}

    // Opens the target and draws until its reply has been taken.
    bool open(const std::string& target) {
        // navigate() returns before the reply is there; the frames drawn afterwards let the page
        // take it. True also comes back when the reply ended in an error.
        page.navigate(target);
        return frameUntil(ui, host, [&] { return settled(page); });
    }

    // Members are built in this order. The server must be first, since the App takes its URLs;
    // targets precede the page whose callback fills them, and the host binds the finished page.
    // Destruction runs backwards, so the page is gone before Http is shut down.
    Fixture server;
    App app;
    std::vector<std::string> targets;
    WebPage page;
    Host host{page};
    HeadlessImGui ui;
};

// The id of an item labelled `label` under the ImGui id path `path` in window "page".
ImGuiID itemId(HeadlessImGui& ui, const std::vector<int>& path, const char* label) {
    // ImGui derives an id from the window, the pushed ids and the label, so the id can be computed
    // without drawing the item. {1, 6} pushes 1 and then 6, which must match what the page pushes
    // while drawing; an empty path means directly in the window.
    ImGuiID id = 0;
    ui.frame([&] {
        ImGui::Begin("page");
        for (int i : path) ImGui::PushID(i);
        id = ImGui::GetID(label);
        // As many pops as pushes, because ImGui requires a balanced id stack at End().
        for (size_t i = 0; i < path.size(); ++i) ImGui::PopID();
        ImGui::End();
    });
    return id;
}

// Moves the mouse over the page until ImGui hovers the item, then clicks it
// there; gives the place, or none when the item was never hovered.
std::optional<ImVec2> clickItemAt(HeadlessImGui& ui, Host& host, ImGuiID id) {
    // Tries a grid from (10, 2) in steps of 12 across and 5 down, one frame per point: 33 columns
    // by 156 rows, at most 5148 frames. An item narrower or lower than a step can fall between the
    // points, and one that begins right of x = 394 is not found.
    ImGuiIO& io = ImGui::GetIO();
    for (float y = 2.0f; y < 780.0f; y += 5.0f) {
        for (float x = 10.0f; x < 400.0f; x += 12.0f) {
            io.MousePos = ImVec2(x, y);
            ui.frame(host.drawer());
            // HoveredId is set while items are drawn, so it is read only after the frame with the
            // new mouse position.
            if (GImGui->HoveredId == id) {
                ui.click(ImVec2(x, y), host.drawer());
                // ImGui's value for "no mouse", so that the frames that follow do not hover or
                // highlight anything.
                io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
                return ImVec2(x, y);
            }
        }
    }
    // The mouse stays at the last grid point, (394, 777), in this case.
    return std::nullopt;
}

bool clickItem(HeadlessImGui& ui, Host& host, ImGuiID id) { return clickItemAt(ui, host, id).has_value(); }

TEST(WebPage, DrawsEveryNodeTypeAndSkipsWhatItCannotDraw) {
    Fixture server;
    ASSERT_TRUE(server.started);
    App app(server.config());
    // Without a callback there is no host to take a target over.
    WebPage page(app, nullptr);
    Host host(page);
    HeadlessImGui ui;
    ui.frame(host.drawer());
    EXPECT_NE(host.lastText.find("Lade Seite ..."), std::string::npos) << "before any navigate";

    page.navigate("page=wp_nodes");
    ASSERT_TRUE(frameUntil(ui, host, [&] { return settled(page); }));
    ASSERT_TRUE(page.errorShown().empty()) << page.errorShown();
    const std::string& t = host.lastText;
    // The texts are searched one by one, so the test does not depend on how the page breaks its
    // lines. "7.250000" is the form nodeText gives to the number 7.25.
    for (const char* shown : {"Marktplatz", "7.250000", "Willkommen", "im", "Markt", "Karte", "Eins", "Zwei", "Drei",
                              "Name", "Preis", "Schwert", "12", "Ende"})
        EXPECT_NE(t.find(shown), std::string::npos) << shown;
    for (const char* hidden : {"Unbekannt", "Ohne Typ", "wort"}) EXPECT_EQ(t.find(hidden), std::string::npos) << hidden;
    EXPECT_EQ(page.currentPageKey(), "wp_nodes");

    // Refused picture paths never reach the asset fetcher: it would download
    // them from the stand-in, so wait until every download it began is done.
    for (int i = 0; i < 5; ++i) ui.frame(host.drawer());
    // The fixture's destructor calls this again, so shutting down twice has to be harmless. Once
    // it has returned, the request list below is complete.
    assets::shutdown();
    // Looks at every request and not just at pageRequests(), because a picture download has a path
    // of its own.
    for (const standin::Request& r : server.backEnd.requests()) {
        EXPECT_EQ(r.path.find("secret"), std::string::npos);
        EXPECT_EQ(r.path.find("passwd"), std::string::npos);
    }
}

TEST(WebPage, ImagePathsAreOnlyRelativeAssetPaths) {
    struct Case {
        std::string path;
        bool accepted;
    };
    // Two dots inside a name, as in "a..b", are fine; ".." as a whole path segment is refused,
    // even as the last one. The length 13 keeps the NUL inside the string (8 characters, the NUL,
    // then ".png"). Without it the path would end as "assets/x" and the case would test nothing.
    const std::vector<Case> cases = {
        {"assets/img/items/sword.webp", true},
        {"img/a..b.png", true},
        {"../assets/x.png", false},
        {"assets/../../etc/passwd", false},
        {"assets/..", false},
        {"/etc/passwd", false},
        {"assets\\x.png", false},
        {"C:/x.png", false},
        {"http://example.org/x.png", false},
        {"data:image/png;base64,AAAA", false},
        {std::string("assets/x\0.png", 13), false},
        {"", false},
    };
    // An empty result is how acceptedImagePath refuses a path.
    for (const Case& c : cases) EXPECT_EQ(acceptedImagePath(c.path).empty(), !c.accepted) << c.path;
}

TEST(WebPage, LinkToANativePageGoesThroughTheCallback) {
    RecordingPage p(true);
    ASSERT_TRUE(p.server.started);
    HeadlessImGui& ui = p.ui;
    Host& host = p.host;
    WebPage& page = p.page;
    std::vector<std::string>& targets = p.targets;
    ASSERT_TRUE(p.open("page=wp_nodes"));

    // The 8 is the id pushed around the link. The click must reach the callback with the target as
    // written, without a request to the server.
    ASSERT_TRUE(clickItem(ui, host, itemId(ui, {8}, "Zum Lager")));
    ASSERT_EQ(targets, std::vector<std::string>{"page=lager"});
    // The host took it: the page stays as it was and fetches nothing.
    EXPECT_EQ(page.currentPageKey(), "wp_nodes");
    EXPECT_FALSE(page.requestPending());

    // An external link is drawn but not followed.
    ASSERT_TRUE(clickItem(ui, host, itemId(ui, {9}, "Extern")));
    // clickItem succeeded, so the link was hovered and clicked; the count staying at 1 shows that
    // the callback was not asked.
    EXPECT_EQ(targets.size(), 1u);
}

TEST(WebPage, ClickableGroupFollowsItsTargetButAnExternalOneDoesNot) {
    RecordingPage p(true);
    ASSERT_TRUE(p.server.started);
    HeadlessImGui& ui = p.ui;
    Host& host = p.host;
    std::vector<std::string>& targets = p.targets;
    ASSERT_TRUE(p.open("page=wp_group"));
    // Clicks down the page: the external group above takes clicks without following them.
    float hitAt = -1.0f;
    // The group is found by clicking rather than by id: one click every 4 pixels at x = 40,
    // stopping at the first recorded target. hitAt keeps that height.
    for (float y = 2.0f; y < 300.0f && targets.empty(); y += 4.0f) {
        ui.click(ImVec2(40.0f, y), host.drawer());
        if (!targets.empty()) hitAt = y;
    }
    ASSERT_EQ(targets, std::vector<std::string>{"page=camp"});
    // Without the height check the test would also pass if the target had come from a click near
    // the top of the page.
    EXPECT_GT(hitAt, 60.0f) << "the first two nodes lie above the followed group";
}

TEST(WebPage, GetFormBuildsTheTargetAndNeverLogsItsValues) {
    // Set up before the page, so that it catches every log line from the first request on.
    LogCapture log;
    // The host declines every target, which makes the page fetch the form's target itself.
    RecordingPage p(false);
    ASSERT_TRUE(p.server.started);
    HeadlessImGui& ui = p.ui;
    Host& host = p.host;
    WebPage& page = p.page;
    std::vector<std::string>& targets = p.targets;
    Fixture& server = p.server;
    ASSERT_TRUE(p.open("page=wp_form"));
    ASSERT_TRUE(page.isLoaded());

    // The ids lead through the form, 0, to its child 3.
    ASSERT_TRUE(clickItem(ui, host, itemId(ui, {0, 3}, "Suchen")));
    // The form's q gives only the page; its radio "zahlung" is apart from the POST form's group of that name.
    const std::string expected = "page=wp_search&tab=2&search=a%20b&pw=geheim-42&zahlung=gold&go=1";
    ASSERT_EQ(targets, std::vector<std::string>{expected});
    // The host declined, so the page fetched the target itself; no page answers it.
    ASSERT_TRUE(frameUntil(ui, host, [&] { return settled(page); }));
    // The full query, values included, stays available to the page; the log line checked below
    // carries only the page key.
    EXPECT_EQ(page.currentQuery(), expected);
    const auto gets = server.pageRequests("GET");
    ASSERT_FALSE(gets.empty());
    EXPECT_EQ(gets.back().query, expected);
    EXPECT_EQ(page.errorShown(), "Seite nicht ladbar (HTTP 404)");
    EXPECT_TRUE(log.contains("client/page.php: keine JSON-Antwort für page=wp_search"));
    // Both spellings matter: the password field's value, and the search text as it looks after
    // encoding.
    EXPECT_FALSE(log.contains("geheim")) << log.all();
    EXPECT_FALSE(log.contains("a%20b")) << log.all();
}

TEST(WebPage, PostFormWaitsThenReloadsWithTheResultMessage) {
    Fixture server;
    ASSERT_TRUE(server.started);
    LogCapture log;
    std::vector<std::string> bodies;
    // Only POST is routed, so both GETs of the page still get the fixture's document. The handler
    // keeps each body for comparison after the reload.
    server.backEnd.route("POST", kPagePath, [&](const standin::Request& r) {
        bodies.push_back(r.body);
        return standin::Reply{200, R"({"ok":true,"json":{"ok":true,"message":"<b>Gekauft</b>: 5 Stück"}})", "application/json", {}};
    });
    App app(server.config());
    WebPage page(app, nullptr);
    Host host(page);
    HeadlessImGui ui;
    page.navigate("page=wp_form");
    ASSERT_TRUE(frameUntil(ui, host, [&] { return settled(page); }));
    EXPECT_FALSE(page.dataChanged) << "a GET never sets it";

    // Held back so that the frames below all see the POST pending.
    server.backEnd.delay(kPagePath, standin::kHeldUntilReleased);
    const ImGuiID kaufen = itemId(ui, {1, 6}, "Kaufen");
    // The position is kept because the second click below needs the same spot, and a new search by
    // id could not find a button that is no longer hovered.
    const std::optional<ImVec2> at = clickItemAt(ui, host, kaufen);
    ASSERT_TRUE(at.has_value());
    // The click's own frame must already have started the POST.
    ASSERT_TRUE(page.requestPending());
    ui.frame(host.drawer());
    EXPECT_NE(host.lastText.find("Bitte warten ..."), std::string::npos);
    // Submit buttons are disabled while the POST runs: a second click sends nothing.
    ui.click(*at, host.drawer());
    EXPECT_NE(GImGui->HoveredId, kaufen);
    ASSERT_TRUE(page.requestPending());
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    // Releases the held POST. It has to come before the wait below, which would otherwise run
    // until its limit; the reload's GET uses the same path and needs the zero delay too.
    server.backEnd.delay(kPagePath, std::chrono::milliseconds(0));

    ASSERT_TRUE(frameUntil(ui, host, [&] { return settled(page) && page.currentPageKey() == "wp_form"; }));
    ASSERT_EQ(bodies.size(), 1u);
    // The clicked button's pair comes last. A field named "page" is kept here, since the body is
    // apart from the URL's query; formGetTarget drops such a field because it would clash with the
    // target's own page.
    EXPECT_EQ(bodies[0], "n=5&page=markt&zeta=z&amount=5&agb=on&zahlung=silber&menge=2&kaufen=1");
    const auto posts = server.pageRequests("POST");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].query, "page=wp_form&do=buy");
    EXPECT_TRUE(page.dataChanged);
    // The tags of "<b>Gekauft</b>: 5 Stück" are removed and their content stays. The message also
    // has to survive the reload that follows the POST.
    EXPECT_EQ(page.messageShown(), "Gekauft: 5 Stück");
    EXPECT_FALSE(page.messageShownAsError());
    EXPECT_NE(host.lastText.find("Gekauft: 5 Stück"), std::string::npos);
    EXPECT_EQ(host.lastText.find("Bitte warten ..."), std::string::npos);
    // Reloaded: a second GET of the same page.
    EXPECT_EQ(server.pageRequests("GET").size(), 2u);
    // The submitted values must not appear in the log either.
    EXPECT_FALSE(log.contains("kaufen=1"));
}

TEST(WebPage, ActionResultTexts) {
    struct Case {
        const char* reply;
        const char* message;
        bool isError;
    };
    // A "json" value that is no object, or an empty one, counts as success with the standard text.
    // "ok":false turns the message into an error, with a standard text when none is given. An
    // unclosed tag swallows the rest, so "Zu wenig <b Silber" leaves "Zu wenig " with its space. A
    // redirect that is no string is ignored.
    const std::vector<Case> cases = {
        {R"({"ok":true,"json":null})", "Erledigt.", false},
        {R"({"ok":true,"json":5})", "Erledigt.", false},
        {R"({"ok":true,"json":{"ok":false}})", "Fehlgeschlagen.", true},
        {R"({"ok":true,"json":{"ok":false,"message":"Zu wenig <b Silber"}})", "Zu wenig ", true},
        {R"({"ok":true,"json":{"ok":false,"message":"<b>Zu wenig</b> Silber"}})", "Zu wenig Silber", true},
        {R"({"ok":true,"redirect":5,"json":{}})", "Erledigt.", false},
    };
    ClientConfig config;
    // navigate() and the reload start real requests, so they are sent to a port where nothing
    // answers. No frame is drawn here that could take their outcome.
    config.api_base = testing_support::deadBaseUrl() + "/public/api/";
    App app(config);
    Http::init();
    for (const Case& c : cases) {
        WebPage page(app, nullptr);
        // Gives the page a query, which the reload after the action result needs.
        page.navigate("page=x");
        HttpResponse reply;
        reply.status = 200;
        reply.body = c.reply;
        // The reply is handed in directly, and true marks it as the answer to an action. The
        // failed actions below set dataChanged and reload just like the successful ones.
        page.onResponse(reply, true);
        EXPECT_EQ(page.messageShown(), c.message) << c.reply;
        EXPECT_EQ(page.messageShownAsError(), c.isError) << c.reply;
        EXPECT_TRUE(page.dataChanged) << c.reply;
        EXPECT_FALSE(page.isLoaded()) << "reloading: " << c.reply;
        EXPECT_TRUE(page.requestPending()) << c.reply;
    }
    Http::shutdown();
}

TEST(WebPage, RedirectsAndFailures) {
    struct Case {
        const char* query;
        std::string error;            // "" when none
        std::vector<std::string> navigated;
    };
    // wp_array and wp_badok arrive with status 200 but are not usable page replies, so the error
    // text names a status that by itself is fine.
    const std::vector<Case> cases = {
        {"page=wp_redirect", "", {"page=lager"}},
        {"page=wp_expired", "Sitzung abgelaufen — bitte neu einloggen.", {}},
        {"page=wp_fail", "Kein Zugriff auf diese Seite.", {}},
        {"page=wp_fail_plain", "Seite nicht verfügbar.", {}},
        {"page=wp_array", "Seite nicht ladbar (HTTP 200)", {}},
        {"page=wp_badok", "Seite nicht ladbar (HTTP 200)", {}},
        {"page=wp_missing", "Seite nicht ladbar (HTTP 404)", {}},
    };
    Fixture server;
    ASSERT_TRUE(server.started);
    App app(server.config());
    HeadlessImGui ui;
    // A new page and target list for each case, so that no error or target carries over from the
    // one before.
    for (const Case& c : cases) {
        std::vector<std::string> targets;
        WebPage page(app, [&](const std::string& target) {
            targets.push_back(target);
            return true;
        });
        Host host(page);
        page.navigate(c.query);
        // Waits for the end of the request and not for settled(): a redirect taken by the host
        // leaves no error, and settled() would then need a document.
        ASSERT_TRUE(frameUntil(ui, host, [&] { return !page.requestPending(); })) << c.query;
        EXPECT_EQ(page.errorShown(), c.error) << c.query;
        EXPECT_EQ(targets, c.navigated) << c.query;
        EXPECT_EQ(page.currentQuery(), c.query) << "no failure changes the query";
        if (!c.error.empty()) {
            EXPECT_NE(host.lastText.find(c.error), std::string::npos) << c.query;
            EXPECT_FALSE(page.isLoaded());
        }
    }
}

TEST(WebPage, HtmlErrorReplyShowsTheErrorStateAndReloadButtonFetchesAgain) {
    Fixture server;
    ASSERT_TRUE(server.started);
    int served = 0;
    server.backEnd.route("GET", kPagePath, [&](const standin::Request&) {
        // Only the first request gets the HTML error; later ones get a valid document. `served`
        // counts them all and shows at the end that the button sent exactly one more.
        if (served++ == 0) return standin::Reply{500, "<html><body>Fatal error</body></html>", "text/html", {}};
        return standin::Reply{200, R"({"ok":true,"doc":[{"t":"text","r":[{"x":"Wieder da"}]}]})", "application/json", {}};
    });
    LogCapture log;
    App app(server.config());
    WebPage page(app, nullptr);
    Host host(page);
    HeadlessImGui ui;
    // The extra parameter is there to prove that the log names the page key and leaves out the
    // rest of the query.
    page.navigate("page=wp_broken&token=sehr-geheim");
    ASSERT_TRUE(frameUntil(ui, host, [&] { return settled(page); }));
    EXPECT_EQ(page.errorShown(), "Seite nicht ladbar (HTTP 500)");
    EXPECT_TRUE(log.contains("client/page.php: keine JSON-Antwort für page=wp_broken"));
    EXPECT_FALSE(log.contains("sehr-geheim"));

    // The empty path means that the button sits directly in the window, outside any node's id.
    ASSERT_TRUE(clickItem(ui, host, itemId(ui, {}, "ERNEUT LADEN")));
    ASSERT_TRUE(frameUntil(ui, host, [&] { return settled(page); }));
    EXPECT_TRUE(page.errorShown().empty());
    EXPECT_NE(host.lastText.find("Wieder da"), std::string::npos);
    EXPECT_EQ(served, 2);
}

// A server that answers with a redirect to the same page, or with an action
// result to a GET, would have the page reload without end: each navigation
// gets a few follow-ups, then the error state; its button starts afresh.
TEST(WebPage, FollowUpsOfANavigationAreBounded) {
    // Two ways to loop: a redirect back to the same page, and an action result that answers a GET
    // and makes the page reload.
    for (const char* reply : {R"({"ok":true,"redirect":"index.php?page=loop"})", R"({"ok":true,"json":{"ok":true}})"}) {
        SCOPED_TRACE(reply);
        Fixture server;
        ASSERT_TRUE(server.started);
        int served = 0;
        server.backEnd.route("GET", kPagePath, [&](const standin::Request&) {
            ++served;
            return standin::Reply{200, reply, "application/json", {}};
        });
        App app(server.config());
        WebPage page(app, nullptr);
        Host host(page);
        HeadlessImGui ui;
        page.navigate("page=loop");
        ASSERT_TRUE(frameUntil(ui, host, [&] { return !page.errorShown().empty(); }));
        EXPECT_EQ(page.errorShown(), "Seite nicht ladbar (zu viele Weiterleitungen)");
        // Extra frames give a wrongly started follow-up the chance to show itself before the
        // requests are counted.
        for (int i = 0; i < 10; ++i) ui.frame(host.drawer());
        // The navigation's own request plus its follow-ups; with a limit of 3 the server would see
        // 4.
        EXPECT_EQ(served, 1 + WebPage::kMaxFollowUps);
        EXPECT_FALSE(page.requestPending());

        ASSERT_TRUE(clickItem(ui, host, itemId(ui, {}, "ERNEUT LADEN")));
        // Relies on the click clearing the error. If the old text were still shown, the wait would
        // end at once and the count below would be too low.
        ASSERT_TRUE(frameUntil(ui, host, [&] { return !page.errorShown().empty(); }));
        // The button gives a full new allowance, so the total doubles: 4 would become 8.
        EXPECT_EQ(served, 2 * (1 + WebPage::kMaxFollowUps));
    }
}

TEST(WebPage, TransferFailureAndReplacedRequestsNeverBlock) {
    // A transfer that fails shows its text.
    {
        ClientConfig config;
        config.api_base = testing_support::deadBaseUrl() + "/public/api/";  // nothing listens there
        App app(config);
        Http::init();
        {
            WebPage page(app, nullptr);
            Host host(page);
            HeadlessImGui ui;
            page.navigate("page=a");
            ASSERT_TRUE(frameUntil(ui, host, [&] { return !page.requestPending(); }));
            // rfind with position 0 finds the prefix only at the very start. The rest of the text
            // describes the transfer error and is not compared.
            EXPECT_EQ(page.errorShown().rfind("Verbindung fehlgeschlagen: ", 0), 0u) << page.errorShown();
        }
        Http::shutdown();
    }
    // A request the server holds for a minute is replaced, and then dropped with
    // the page: neither waits for it (a waiting future would take the minute).
    Fixture server;
    ASSERT_TRUE(server.started);
    // Applies to every request for the page, so neither of the two below is answered during the
    // test.
    server.backEnd.delay(kPagePath, std::chrono::minutes(1));
    App app(server.config());
    // Asks the server what it has received and draws no frames, so the page itself does not move
    // on while waiting.
    const auto arrived = [&](size_t n) {
        const auto until = std::chrono::steady_clock::now() + kGiveUpAfter;
        while (server.pageRequests("GET").size() < n && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return server.pageRequests("GET").size() >= n;
    };
    HeadlessImGui ui;
    auto page = std::make_unique<WebPage>(app, nullptr);
    Host host(*page);
    page->navigate("page=a");
    // Without this the first request might be replaced before it was sent, and the case of a
    // running transfer would not be tested.
    ASSERT_TRUE(arrived(1));  // in flight at the server
    auto before = std::chrono::steady_clock::now();
    page->navigate("page=b");
    // Twenty seconds are far below the minute a blocking wait would take, yet leave room for a
    // slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
    EXPECT_EQ(page->currentPageKey(), "b");
    ASSERT_TRUE(arrived(2));
    for (int i = 0; i < 5; ++i) ui.frame(host.drawer());
    // Five frames later the page must still wait for "b"; the replaced request for "a" must
    // neither end that state nor leave an error.
    EXPECT_TRUE(page->requestPending());
    before = std::chrono::steady_clock::now();
    // From here on `host` refers to a destroyed page and must not be drawn again.
    page.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
    // Gives up the transfers still held by the server before the fixture's destructor shuts Http
    // down.
    Http::cancelAll();
}

TEST(WebPage, LenientMemberReaders) {
    // "u" is the largest unsigned and "min" the smallest signed 64-bit integer. Both must come
    // back digit for digit, which a detour through a double could not do.
    const nlohmann::json node = nlohmann::json::parse(
        R"({"i":7,"n":-3,"f":7.25,"s":"x","b":true,"nul":null,"a":[1],"o":{},"one":1,"zero":0,"st":"true",)"
        R"("u":18446744073709551615,"min":-9223372036854775808})");
    EXPECT_EQ(nodeText(node, "i"), "7");
    EXPECT_EQ(nodeText(node, "n"), "-3");
    EXPECT_EQ(nodeText(node, "u"), "18446744073709551615");
    EXPECT_EQ(nodeText(node, "min"), "-9223372036854775808");
    EXPECT_EQ(nodeText(node, "f"), "7.250000");
    EXPECT_EQ(nodeText(node, "s"), "x");
    // A boolean has no text, although nodeFlag reads the same member. Null, arrays, objects and
    // missing members give an empty text instead of an exception.
    for (const char* empty : {"b", "nul", "a", "o", "missing"}) EXPECT_EQ(nodeText(node, empty), "") << empty;
    // A node that is not an object at all is treated as one without members.
    EXPECT_EQ(nodeText(nlohmann::json(5), "x"), "");
    EXPECT_TRUE(nodeFlag(node, "b"));
    EXPECT_TRUE(nodeFlag(node, "one"));
    EXPECT_TRUE(nodeFlag(node, "f"));
    // Only booleans and numbers other than zero switch a flag on; the string "true" does not.
    for (const char* off : {"zero", "st", "s", "nul", "missing"}) EXPECT_FALSE(nodeFlag(node, off)) << off;
    // A tag without its closing partner is still removed. A "<" without ">" drops everything after
    // it, and a lone ">" vanishes, which leaves the two spaces of "a  b".
    EXPECT_EQ(stripTags("<b>Fett</b> und <i>kursiv"), "Fett und kursiv");
    EXPECT_EQ(stripTags("Fett und <i kursiv"), "Fett und ");
    EXPECT_EQ(stripTags("a > b"), "a  b");
}

TEST(WebPage, ColoursCardClassesAndGetTargets) {
    // The fallback handed to each call. ImGui packs colours as alpha, blue, green, red, so this is
    // red E8, green D5, blue A0.
    const ImU32 d = 0xFFA0D5E8;
    EXPECT_EQ(parseCssColor("#FFF", d), 0xFFFFFFFFu);
    EXPECT_EQ(parseCssColor("#ffffff", d), 0xFFFFFFFFu);
    EXPECT_EQ(parseCssColor("rgb(255, 255, 255)", d), 0xFFFFFFFFu);
    // Near-black colours are replaced by the fallback although they can be read, just like the
    // incomplete rgb(1,2) further down.
    EXPECT_EQ(parseCssColor("#101010", d), d);
    EXPECT_EQ(parseCssColor("black", d), d);
    EXPECT_EQ(parseCssColor("gold", d), IM_COL32(0xFF, 0xD7, 0x00, 0xFF));
    EXPECT_EQ(parseCssColor("rgb(1,2)", d), d);
    // Whole names are compared, regardless of case: "shopping" does not match merely because it
    // begins with "shop".
    EXPECT_TRUE(isCardClass("text shop-row highlight"));
    EXPECT_TRUE(isCardClass("PANEL"));
    EXPECT_FALSE(isCardClass("shopping"));
    EXPECT_FALSE(isCardClass(""));
    // A class text of a megabyte: only its first names count, cut after a whole name.
    std::string many;
    while (many.size() < (1u << 20)) many += "x ";
    EXPECT_TRUE(isCardClass("card " + many));
    EXPECT_FALSE(isCardClass(many + "card"));
    // After kMaxClassText - 3 letters and a space, only "ca" fits within the limit, and the
    // cut-off name is dropped. In the next case "card" and the space behind it end exactly at the
    // limit, so it counts.
    EXPECT_FALSE(isCardClass(std::string(kMaxClassText - 3, 'x') + " card"));
    EXPECT_TRUE(isCardClass(std::string(kMaxClassText - 6, 'x') + " card x"));
    // Only the page is taken from the form's own query, so "cat=items" disappears. A field named
    // "page" is skipped, as the next case shows, and values are percent-encoded byte by byte: "ä"
    // becomes %C3%A4.
    EXPECT_EQ(formGetTarget("page=markt&cat=items", {{"search", "a b"}, {"go", "1"}}), "page=markt&search=a%20b&go=1");
    EXPECT_EQ(formGetTarget("page=markt", {{"page", "x"}, {"k", "ä&="}}), "page=markt&k=%C3%A4%26%3D");
}

// Vertices of the last rendered frame in exactly this colour.
int verticesIn(ImU32 colour) {
    // Reads ImGui's draw data, which the next frame replaces, so call it right after the frame in
    // question. The comparison includes alpha; a blended or faded colour does not count.
    int n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int list = 0; list < data->CmdListsCount; ++list)
        for (const ImDrawVert& v : data->CmdLists[list]->VtxBuffer) n += v.col == colour ? 1 : 0;
    return n;
}

TEST(WebPage, TooDeeplyNestedRepliesAreShownLikeRepliesThatAreNoJson) {
    // Balanced brackets, so the text is valid JSON and only its depth can get the reply refused.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Sixty nested boxes are two JSON levels each: deep for a page, yet a sound reply.
    std::string boxes = R"({"t":"text","r":[{"x":"Innen"}]})";
    // Each turn adds an object and its array. Sixty turns make 120 levels; with the reply, its doc
    // array and the text node's three levels that is 125.
    for (int i = 0; i < 60; ++i) boxes = R"({"t":"box","c":[)" + boxes + "]}";
    struct Case {
        std::string body;
        bool loads;
    };
    // The deep value sits in a different place each time, also where the page might not look at it
    // closely, such as a form's hidden fields. The outcome must be the same.
    const std::vector<Case> cases = {
        {R"({"ok":true,"doc":)" + deep + "}", false},
        {R"({"ok":true,"doc":[{"t":"form","c":[],"hid":{"x":)" + deep + "}}]}", false},
        {R"({"ok":true,"json":)" + deep + "}", false},
        {R"({"ok":false,"message":)" + deep + "}", false},
        {R"({"ok":true,"doc":[)" + boxes + R"(,{"t":"text","r":[{"x":"Danach"}]}]})", true},
    };
    Fixture server;
    ASSERT_TRUE(server.started);
    // The query's n picks the case, so one route serves the whole table.
    server.backEnd.route("GET", kPagePath, [&](const standin::Request& r) {
        const size_t i = static_cast<size_t>(std::stoi(queryParam(r.query, "n")));
        return standin::Reply{200, cases.at(i).body, "application/json", {}};
    });
    App app(server.config());
    HeadlessImGui ui;
    for (size_t i = 0; i < cases.size(); ++i) {
        LogCapture log;
        WebPage page(app, nullptr);
        Host host(page);
        page.navigate("page=tief&n=" + std::to_string(i));
        ASSERT_TRUE(frameUntil(ui, host, [&] { return settled(page); })) << i;
        if (cases[i].loads) {
            EXPECT_TRUE(page.errorShown().empty()) << page.errorShown();
            // "Danach" stands behind the nested boxes, so finding it shows that drawing went on
            // properly after them.
            EXPECT_NE(host.lastText.find("Danach"), std::string::npos);
            continue;
        }
        EXPECT_EQ(page.errorShown(), "Seite nicht ladbar (HTTP 200)") << i;
        EXPECT_NE(host.lastText.find("Seite nicht ladbar (HTTP 200)"), std::string::npos) << i;
        EXPECT_TRUE(log.contains("client/page.php: keine JSON-Antwort für page=tief")) << i;
        EXPECT_FALSE(page.isLoaded()) << i;
    }
}

TEST(WebPage, HeadingLevelsPickColourAndUnderline) {
    // Alpha, blue, green, red again: this is red FF, green D7, blue 00, the same value
    // parseCssColor gives for "gold".
    constexpr ImU32 kGold = 0xFF00D7FF;
    constexpr ImU32 kDarkGold = 0xFF27A2C9;
    constexpr ImU32 kUnderline = 0xFF1A5E7A;
    struct Case {
        const char* level;  // the member l as JSON; "" when absent
        bool underlined;
        ImU32 colour;
    };
    // Levels below 3 are underlined and levels above 3 are dark gold; 3 is plain gold and also
    // stands in for an absent level or a string. 2.9 is cut to 2, since rounding to 3 would lose
    // the underline. true counts as 1, and numbers beyond the range of an int keep the look of
    // their end of the scale.
    const std::vector<Case> cases = {
        {"", false, kGold},          {"1", true, kGold},          {"2.9", true, kGold},
        {"3", false, kGold},         {"4", false, kDarkGold},     {"true", true, kGold},
        {R"("1")", false, kGold},    {"1e10", false, kDarkGold},  {"-1e10", true, kGold},
        {"1e300", false, kDarkGold}, {"-1e300", true, kGold},
    };
    ClientConfig config;
    config.api_base = testing_support::deadBaseUrl() + "/public/api/";
    App app(config);
    HeadlessImGui ui;
    for (const Case& c : cases) {
        WebPage page(app, nullptr);
        Host host(page);
        HttpResponse reply;
        reply.status = 200;
        reply.body = std::string(R"({"ok":true,"doc":[{"t":"h","text":"Kopf")") +
                     (*c.level ? std::string(R"(,"l":)") + c.level : std::string()) + "}]}";
        // false marks the reply as that of a GET. It is handed in without navigate(), so the test
        // sends no request and needs no Http::init().
        page.onResponse(reply, false);
        ASSERT_TRUE(page.isLoaded()) << reply.body;
        ui.frame(host.drawer());
        EXPECT_NE(host.lastText.find("Kopf"), std::string::npos) << c.level;
        EXPECT_EQ(verticesIn(kUnderline) > 0, c.underlined) << c.level;
        EXPECT_GT(verticesIn(c.colour), 0) << c.level;
        // The other gold must be absent, otherwise a heading drawn in both colours would pass.
        EXPECT_EQ(verticesIn(c.colour == kGold ? kDarkGold : kGold), 0) << c.level;
    }
}

TEST(WebPage, ACardsFirstFrameOnANewPageHasNoBackdrop) {
    constexpr ImU32 kCardBackground = 0xC80A162B;
    Fixture server;
    ASSERT_TRUE(server.started);
    // The same card position on both pages; the first one's card is far taller.
    const std::map<std::string, std::string> docs = {
        {"hoch", R"({"ok":true,"doc":[{"t":"box","cls":"card","c":[{"t":"text","r":[{"x":"a\nb\nc\nd\ne\nf\ng\nh"}]}]}]})"},
        {"flach", R"({"ok":true,"doc":[{"t":"box","cls":"card","c":[{"t":"text","r":[{"x":"nur eine Zeile"}]}]}]})"},
    };
    server.backEnd.route("GET", kPagePath, [&](const standin::Request& r) {
        return standin::Reply{200, docs.at(queryParam(r.query, "page")), "application/json", {}};
    });
    App app(server.config());
    WebPage page(app, nullptr);
    Host host(page);
    HeadlessImGui ui;
    // The same page object shows both documents: a card height remembered from "hoch" would appear
    // as a backdrop on the first frame of "flach".
    for (const char* key : {"hoch", "flach"}) {
        page.navigate(std::string("page=") + key);
        const auto start = std::chrono::steady_clock::now();
        // Not frameUntil, whose closing frame would already be the card's second one. The loop has
        // to stop on the very frame that took the reply. It also relies on navigate() dropping the
        // old document, or it would end at once for "flach".
        while (!page.isLoaded() && std::chrono::steady_clock::now() - start < kGiveUpAfter) {
            ui.frame(host.drawer());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(page.isLoaded()) << key;
        // The frame that applied the reply drew the card first: its height is not known yet.
        EXPECT_NE(host.lastText.find(key == std::string("hoch") ? "a" : "nur eine Zeile"), std::string::npos) << key;
        EXPECT_EQ(verticesIn(kCardBackground), 0) << key;
        // By now the first frame has measured the card, so its background can be drawn.
        ui.frame(host.drawer());
        EXPECT_GT(verticesIn(kCardBackground), 0) << key;
    }
}

}  // namespace
