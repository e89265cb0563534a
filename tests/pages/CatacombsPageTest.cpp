// The catacombs page's readers, address, replies and small rules, on the test
// clock: replies are handed to the page as finished requests.
#include "pages/profile/CatacombsPage.h"

#include "pages/profile/CatacombsDraw.h"
#include "tests/pages/CatacombsFixture.h"
#include "tests/support/HeadlessImGui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using catacombs_test::answer;
using catacombs_test::BackEnd;
using catacombs_test::Hub;
using nlohmann::json;

// ---- Readers

TEST(CatacombsReaders, FollowThePageRules) {
    // One field for each kind of value a reply may hold; the key hints at the value. big is 2^32 +
    // 1, just beyond 32 bits.
    const json v = {{"s7", "7"},       {"f79", 7.9},      {"fm79", -7.9},     {"i1500", 1500},  {"f25", 2.5},
                    {"big", 4294967297LL}, {"strue", "true"}, {"s1", "1"},        {"n2", 2},        {"fm05", -0.5},
                    {"z", 0},          {"null", nullptr}, {"obj", json::object()}, {"arr", json::array({1})}, {"t", true}};
    struct IntCase {
        const char* key;
        int32_t value;
    };
    // Numbers alone are read. Fractions are cut towards zero, so 7.9 gives 7 and -7.9 gives -7,
    // and a number too large keeps its low 32 bits, so 4294967297 gives 1. Digits in a text, true,
    // null and a missing key all give 0.
    for (const IntCase& c : {IntCase{"s7", 0}, {"f79", 7}, {"fm79", -7}, {"i1500", 1500}, {"big", 1}, {"null", 0}, {"t", 0}, {"missing", 0}})
        EXPECT_EQ(catacombs::pageJsonInt(v, c.key), c.value) << c.key;
    struct TextCase {
        const char* key;
        const char* value;
    };
    // Integers become plain digits, while fractions get six decimals: 2.5 reads "2.500000".
    // Booleans, null and objects give an empty text, not their JSON spelling.
    for (const TextCase& c : {TextCase{"s7", "7"}, {"i1500", "1500"}, {"f25", "2.500000"}, {"t", ""}, {"null", ""}, {"obj", ""}})
        EXPECT_EQ(catacombs::pageJsonString(v, c.key), c.value) << c.key;
    struct BoolCase {
        const char* key;
        bool value;
    };
    // True comes from a JSON true or from a number other than 0. The case -0.5 shows that the
    // number is not cut to an integer first, which would make it false. The texts "true" and "1"
    // are false.
    for (const BoolCase& c : {BoolCase{"strue", false}, {"s1", false}, {"n2", true}, {"fm05", true}, {"z", false}, {"t", true}, {"null", false}})
        EXPECT_EQ(catacombs::pageJsonBool(v, c.key), c.value) << c.key;
    EXPECT_EQ(catacombs::pageJsonDouble(v, "s7"), 0.0);
    EXPECT_EQ(catacombs::pageJsonDouble(v, "i1500"), 1500.0);
    // A field of the wrong type yields an empty array, so a caller can loop over the result
    // without testing it.
    EXPECT_TRUE(catacombs::pageJsonArray(v, "obj").is_array());
    EXPECT_TRUE(catacombs::pageJsonArray(v, "obj").empty());
    EXPECT_EQ(catacombs::pageJsonArray(v, "arr").size(), 1u);
    // A root that is no object reads like one that lacks the field, and must not throw.
    for (const json& notObject : {json::array({1}), json("x"), json(nullptr)}) {
        EXPECT_EQ(catacombs::pageJsonInt(notObject, "a"), 0);
        EXPECT_TRUE(catacombs::pageJsonArray(notObject, "a").empty());
    }
}

// The other characters are dropped, and a comma counts as a point. So "1.000" is 1 and not a
// thousand, "1000,5" is 1000.5, and "1.000,50" turns into "1.000.50", where reading ends at the
// second point. "1e5" loses its letter and becomes 15. With no number left, or one too large for a
// double, the result is 0.
TEST(CatacombsAmounts, ParseAmountKeepsDigitsSignAndPoint) {
    struct Case {
        std::string text;
        double value;
    };
    const Case cases[] = {
        {"1.000", 1.0},     {"1000,5", 1000.5}, {"1.000,50", 1.0}, {"-3", -3.0},     {"", 0.0},          {"abc", 0.0},
        {"  12 Gold", 12.0}, {"12,9", 12.9},     {"€ 7", 7.0},      {"-", 0.0},       {".", 0.0},         {"1e5", 15.0},
        {std::string(400, '9'), 0.0},  // out of a double's range
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(parseAmount(c.text), c.value) << "\"" << c.text << "\"";
}

TEST(CatacombsRules, PanelHeightsAndTheMiddleWidth) {
    struct Height {
        const char* view;
        bool rename;
        float height;
    };
    // The open rename form adds 60 to the settings and nothing elsewhere, as the members row
    // shows. View names are compared exactly, so "Battles" falls to the common height of 214.
    for (const Height& c : {Height{"settings", false, 460}, {"settings", true, 520}, {"battles", false, 230}, {"avatar", false, 214},
                            {"overview", false, 214}, {"members", true, 214}, {"Battles", false, 214}})
        EXPECT_FLOAT_EQ(catacombs::profilePanelHeight(c.view, c.rename), c.height) << c.view << " " << c.rename;
    struct Middle {
        float width;
        float middle;
    };
    // The rows fit the width less 140 and less a share of 28 percent capped at 250, with 160 as
    // the floor: 800 - 224 - 140 = 436, 1051 - 250 - 140 = 661, and 400 - 112 - 140 = 148 is
    // raised to 160.
    for (const Middle& c : {Middle{1051, 661}, {800, 436}, {417, 160.24f}, {400, 160}, {200, 160}, {1200, 810}})
        EXPECT_NEAR(catacombs::profileMiddleWidth(c.width), c.middle, 0.01f) << c.width;
}

TEST(CatacombsRules, ProgressFractionManageLabelAndShownClan) {
    struct Fraction {
        int32_t progress, cost;
        float f;
    };
    // The result stays between 0 and 1: 1500 of 1000 gives 1 and -5 gives 0. A cost of 0 gives 0
    // instead of a division by zero.
    for (const Fraction& c : {Fraction{350, 1000, 0.35f}, {0, 0, 0.0f}, {50, 0, 0.0f}, {1500, 1000, 1.0f}, {-5, 100, 0.0f}, {1, 3, 1.0f / 3.0f}})
        EXPECT_FLOAT_EQ(catacombs::progressFraction(c.progress, c.cost), c.f) << c.progress << "/" << c.cost;

    // The number is appended just when it is above 0.
    for (const auto& [count, label] : std::vector<std::pair<int, std::string>>{{3, "VERWALTUNG 3"}, {0, "VERWALTUNG"}, {-2, "VERWALTUNG"}})
        EXPECT_EQ(catacombs::manageTabLabel(count), label);

    // The id 7 occurs twice so that the cases can tell which of the two entries wins.
    const json clans = json::array({json{{"id", 7}, {"name", "Erste"}}, json{{"id", 8}, {"name", "Wolf"}}, json{{"id", 7}, {"name", "Zweite"}}});
    struct Shown {
        json snapshot;
        int32_t selected;
        const char* name;  // "" for none
    };
    // With 0 selected the snapshot's clan_id is looked up in the list; any other selection takes
    // its place. If clan_id 3 is not listed, the snapshot's own clan object is used, but just for
    // a member. The selection 99 matches nothing and does not fall back to clan 7.
    const Shown cases[] = {
        {json{{"clans", clans}, {"clan_id", 7}, {"in_clan", true}}, 0, "Zweite"},  // the last entry with the id
        {json{{"clans", clans}, {"clan_id", 7}, {"in_clan", true}}, 8, "Wolf"},
        {json{{"clans", clans}, {"clan_id", 3}, {"in_clan", true}, {"clan", {{"name", "Eigener"}}}}, 0, "Eigener"},
        {json{{"clans", clans}, {"clan_id", 3}, {"in_clan", false}, {"clan", {{"name", "Eigener"}}}}, 0, ""},
        {json{{"clans", clans}, {"clan_id", 0}, {"in_clan", false}}, 0, ""},
        {json{{"clans", clans}, {"clan_id", 7}, {"in_clan", true}}, 99, ""},
    };
    for (const Shown& c : cases) {
        const json* shown = catacombs::shownClan(c.snapshot, c.selected);
        // Null stands for no clan to show and is mapped to an empty name, so one comparison covers
        // both outcomes.
        EXPECT_EQ(shown ? catacombs::pageJsonString(*shown, "name") : std::string(), c.name) << c.snapshot.dump() << " " << c.selected;
    }
}

// ---- Address and replies

TEST(CatacombsRequests, TheAddressCarriesViewAndSearchesButNoLanguage) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    App app(server.config());
    CatacombsPage page(app);
    // The configuration does name a language, "en", so the missing parameter shows that the page
    // leaves it out.
    const std::string base = server.config().api_base + "client/page.php?page=katakomben&client_snapshot=1";
    struct Case {
        const char* view;
        const char* letter;
        const char* name;
        std::string tail;
    };
    // The view is sent for the exact word "battles" alone, while the searches go out in any view
    // if they are not empty. Values are percent-encoded: Ä becomes its two UTF-8 bytes %C3%84, and
    // & and = are escaped, so a name cannot add a parameter of its own.
    const Case cases[] = {
        {"overview", "", "", ""},
        {"battles", "", "Marcus A", "&view=battles&search_name=Marcus%20A"},
        {"Battles", "", "", ""},
        {"members", "M", "", "&search_letter=M"},
        {"battles", "Ä", "a&b=c", "&view=battles&search_letter=%C3%84&search_name=a%26b%3Dc"},
    };
    // One page serves all the cases, because the address is built from the current fields at each
    // call.
    for (const Case& c : cases) {
        page.view = c.view;
        page.searchLetter = c.letter;
        page.searchName = c.name;
        EXPECT_EQ(page.pageUrl(), base + c.tail) << c.view;
    }
}

TEST(CatacombsRequests, RepliesAreJudgedAsThePageRules) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    // The snapshot held before each reply. A refused reply must leave it in place, so "alt"
    // afterwards means refused and another name means replaced.
    const json old = {{"ok", true}, {"profile", {{"username", "alt"}}}};
    struct Case {
        const char* name;
        std::string body;
        int status;
        bool asAction;
        // what follows
        std::string error;
        // The trailing underscore keeps the expected status line apart from the HTTP status above.
        std::string status_;
        bool statusOk;
        std::string username;  // of the snapshot after
    };
    // Text that cannot be parsed, or is nested too deeply, gives the error with the HTTP status.
    // Parsed JSON is judged by its content, so a 500 with a good body is accepted. A false or
    // textual ok refuses the reply, while a missing ok passes if a profile key is there, even a
    // null one. For actions the message becomes the status line and success must be a real true;
    // the message of a plain load is not shown.
    const Case cases[] = {
        {"no JSON, 500", "<html>", 500, false, "Katakomben nicht ladbar (HTTP 500)", "", false, "alt"},
        {"transfer failed", "", 0, false, "Katakomben nicht ladbar (HTTP 0)", "", false, "alt"},
        {"too deep", std::string(300, '[') + std::string(300, ']'), 200, false, "Katakomben nicht ladbar (HTTP 200)", "", false, "alt"},
        {"ok false with message", R"({"ok":false,"message":"Nicht eingeloggt."})", 200, false, "Nicht eingeloggt.", "", false, "alt"},
        {"ok false without message", R"({"ok":false})", 200, false, "Katakomben nicht ladbar.", "", false, "alt"},
        {"ok as text", R"({"ok":"true"})", 200, false, "Katakomben nicht ladbar.", "", false, "alt"},
        {"only a null profile", R"({"profile":null})", 200, false, "", "", false, ""},
        {"ok as a number", R"({"ok":1,"profile":{"username":"neu"}})", 200, false, "", "", false, "neu"},
        {"wrapped", R"({"json":{"ok":true,"profile":{"username":"innen"}}})", 200, false, "", "", false, "innen"},
        {"error status with JSON", R"({"ok":true,"profile":{"username":"neu"}})", 500, false, "", "", false, "neu"},
        {"action refused in the reply", R"({"ok":true,"profile":{"username":"neu"},"message":"Nein.","success":false})", 200, true, "",
         "Nein.", false, "neu"},
        {"action done", R"({"ok":true,"profile":{"username":"neu"},"message":"Gut.","success":true,"ok2":0})", 200, true, "", "Gut.",
         true, "neu"},
        {"success as text", R"({"ok":true,"message":"Gut.","success":"true"})", 200, true, "", "Gut.", false, ""},
        {"load with a message", R"({"ok":true,"profile":{"username":"neu"},"message":"Hallo","success":true})", 200, false, "", "", false,
         "neu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new App and page for each case, so no status or snapshot carries over.
        App app(server.config());
        CatacombsPage page(app);
        answer(page, old.dump());
        ASSERT_TRUE(page.loaded);
        // Planted so that a case expecting an empty error proves that the accepted reply cleared
        // it.
        page.errorText = "vorher";
        answer(page, c.body, c.asAction, c.status);
        EXPECT_EQ(page.errorText, c.error);
        EXPECT_EQ(page.statusText, c.status_);
        EXPECT_EQ(page.statusOk, c.statusOk);
        EXPECT_TRUE(page.loaded);
        // A missing or null profile ends up as null here, which the reader turns into an empty
        // name. That is why the reply without a profile expects "".
        EXPECT_EQ(catacombs::pageJsonString(page.snapshot.value("profile", json()), "username"), c.username);
        EXPECT_FALSE(page.actionPending);
    }
}

TEST(CatacombsRequests, AnAcceptedReplyFillsOnlyTheMirroredBuffersAndDisarmsLeaving) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    App app(server.config());
    CatacombsPage page(app);
    page.leaveConfirm = true;
    // The buffers start in different states on purpose: the tax holds typed text, the e-mail is
    // empty, and the new clan's name has no counterpart in the reply.
    page.clanTax = "15";
    page.newEmail = "";
    page.newClanName = "bleibt";
    answer(page, R"({"ok":true,"profile":{"text":"Hallo","email":"a@b.c"},"clan":{"description":"D","website":"W","tax":12}})");
    EXPECT_EQ(page.profileText, "Hallo");
    EXPECT_EQ(page.clanDescription, "D");
    EXPECT_EQ(page.clanWebsite, "W");
    EXPECT_EQ(page.clanTax, "15") << "a tax typed is never overwritten";
    EXPECT_EQ(page.newEmail, "a@b.c");
    EXPECT_EQ(page.newClanName, "bleibt");
    EXPECT_FALSE(page.leaveConfirm);
    page.clanTax.clear();
    answer(page, R"({"ok":true,"profile":{"text":"2","email":"x@y.z"},"clan":{"tax":12}})");
    EXPECT_EQ(page.clanTax, "12");
    EXPECT_EQ(page.newEmail, "a@b.c") << "an e-mail buffer that holds text stays";
}

TEST(CatacombsRequests, SpDonationRepliesSetTheStatusAndReload) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    struct Case {
        std::string body;
        std::string status;
        bool ok;
    };
    // Any JSON object is taken at its word, so a missing message leaves the status line empty. The
    // fixed failure text is for replies that are no object: broken JSON or an array. The wrapped
    // reply counts as an object without ok and message.
    const Case cases[] = {
        {R"({"ok":true,"message":"25 SP gespendet."})", "25 SP gespendet.", true},
        {R"({"ok":false})", "", false},
        {R"({"json":{"ok":true,"message":"innen"}})", "", false},  // never unwrapped
        {"kaputt", "SP-Spende fehlgeschlagen.", false},
        {R"([1,2])", "SP-Spende fehlgeschlagen.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        App app(server.config());
        CatacombsPage page(app);
        page.errorText = "bleibt";
        // The slot and the flag are set by hand, for it is the flag that makes onResponse treat
        // the reply as an SP donation.
        page.pageRequest = catacombs_test::readySlot(200, c.body);
        page.spDonationPending = true;
        // The server is shared by all the cases, so the loads are compared with the count from
        // before and not with a fixed number.
        const size_t gets = server.pageGets().size();
        page.onResponse();
        EXPECT_EQ(page.statusText, c.status);
        EXPECT_EQ(page.statusOk, c.ok);
        EXPECT_EQ(page.errorText, "bleibt");
        EXPECT_FALSE(page.spDonationPending);
        ASSERT_TRUE(page.pageRequest.has_value()) << "a load follows";
        // The load runs in the background; the server's count is reliable only once it has
        // finished.
        page.pageRequest->wait();
        EXPECT_EQ(server.pageGets().size(), gets + 1);
        page.pageRequest.reset();
    }
}

TEST(CatacombsRequests, ReinforcementRepliesAreNeverUnwrapped) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    struct Case {
        std::string body;
        bool failed;
        std::string status;
        bool ok;
    };
    // A reply without a top-level list is marked failed, whatever its ok says. A message replaces
    // the status line together with ok. Without a message the line stays if the list is there or
    // ok is true, and otherwise the fixed error text appears.
    const Case cases[] = {
        {R"({"reinforcements":[]})", false, "vorher", true},
        {R"({"ok":true})", true, "vorher", true},
        {R"({"ok":true,"message":"Gespendet."})", true, "Gespendet.", true},
        {R"({"reinforcements":[],"message":"Zu wenig Gold.","ok":false})", false, "Zu wenig Gold.", false},
        {R"({"json":{"reinforcements":[]}})", true, "Verstärken nicht ladbar.", false},
        {R"({})", true, "Verstärken nicht ladbar.", false},
        {"<html>", true, "Verstärken nicht ladbar.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        App app(server.config());
        CatacombsPage page(app);
        // Known values from before, so that a status left alone can be told from one set anew.
        page.statusText = "vorher";
        page.statusOk = true;
        page.reinforceRequest = catacombs_test::readySlot(200, c.body);
        page.onReinforceResponse();
        EXPECT_FALSE(page.reinforceRequest.has_value());
        // The failure is kept as a field of the stored reinforcements.
        EXPECT_EQ(catacombs::pageJsonBool(page.reinforcements, "failed"), c.failed);
        EXPECT_EQ(page.statusText, c.status);
        EXPECT_EQ(page.statusOk, c.ok);
    }
}

TEST(CatacombsRequests, OpenLoadsOnceWithoutLanguageAndActionsWaitForTheSlot) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    Hub hub(server.config());
    // The second open falls into the running load and must not send another, and the action finds
    // the slot taken.
    hub.page.open();
    hub.page.open();
    hub.page.postAction({{"action", "leave_clan"}});
    EXPECT_FALSE(hub.page.actionPending) << "dropped while the load is out";
    // The frames drawn here are what lets the page collect its reply.
    ASSERT_TRUE(hub.settle());
    hub.page.open();
    EXPECT_FALSE(hub.page.pageRequest.has_value());
    const auto gets = server.pageGets();
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].query, "page=katakomben&client_snapshot=1");
    // The action from above was dropped for good and not queued until the load was done.
    EXPECT_TRUE(server.pagePosts().empty());

    // Without a token no _csrf goes out.
    hub.page.snapshot.erase("csrf");
    hub.page.postAction({{"action", "leave_clan"}});
    ASSERT_TRUE(hub.ui.frameUntil(hub.draw, [&] { return !hub.page.pageRequest; }));
    ASSERT_EQ(server.pagePosts().size(), 1u);
    // The action's own fields come first, followed by the snapshot marker.
    EXPECT_EQ(server.pagePosts()[0].body, "action=leave_clan&client_snapshot=1");
}

// A page goes while its requests still run: they are waited for, so nothing outlives it.
TEST(CatacombsRequests, APageGoingWaitsForItsRequests) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    // Long enough for both requests to be still running when the block below ends.
    server.routes->delay(std::chrono::milliseconds(300));
    {
        App app(server.config());
        CatacombsPage page(app);
        page.load();
        // Uses a different slot from the load, so the page has two requests out at once.
        page.loadReinforcements();
    }
    // Counted after the block, when the page and its App are already gone.
    EXPECT_EQ(server.pageGets().size(), 1u);
    EXPECT_EQ(server.requests("GET", standin::kClanReinforcePath).size(), 1u);
}

// The main frame stacks pages by the height they report, from the origin it gives.
TEST(CatacombsFrame, DrawsAtItsOriginAndReportsItsHeight) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    server.routes->stop(true);
    {
        App app(server.config());
        CatacombsPage page(app);
        // An origin away from 0,0 and a width smaller than the display, so a page that ignored
        // what it is given would put its text elsewhere.
        testing_support::PageHarness ui(ImVec2(800, 600), ImVec2(137, 91), 500.0f);
        const float height = ui.frame([&](ImVec2 o, float w) { return page.draw(o, w); });
        const testing_support::RecordedText* loading = ui.find("Katakomben werden geladen …");
        ASSERT_NE(loading, nullptr) << ui.dump();
        EXPECT_FLOAT_EQ(loading->min.x, 137.0f);
        EXPECT_FLOAT_EQ(loading->min.y, 91.0f);
        EXPECT_FLOAT_EQ(height, 24.0f);
        // Comes before the block's end because the page, when it goes, waits for its requests.
        server.routes->stop(false);
    }
}

// The statistics column: each label with its value right-aligned 14 units
// inside the page's right edge; a rank below 1 reads as a dash.
TEST(CatacombsFrame, TheStatisticsColumnOfTheProfile) {
    struct Case {
        const char* name;
        json rank;  // null: no rank in the profile
        const char* shown;
    };
    // The rank is read as an integer, so the text "7" gives 0 and 0.9 is cut to 0; both then show
    // the dash, like a rank that is missing.
    const Case cases[] = {
        {"first", 1, "1"}, {"twelfth", 12, "12"}, {"zero", 0, "–"}, {"negative", -3, "–"},
        {"missing", nullptr, "–"}, {"as text", "7", "–"}, {"fraction below one", 0.9, "–"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No back end is needed, for the reply is handed to the page directly.
        Hub hub{ClientConfig{}};
        json profile{{"username", "marcus"}, {"id", 4711},  {"fights", 30},  {"wins", 20},
                     {"losses", 10},         {"win_rate", 66}, {"enemies", 140}, {"deaths", 9}, {"silver", 1234.5}};
        // A null rank in the table leaves the key out of the profile altogether.
        if (!c.rank.is_null()) profile["rank"] = c.rank;
        answer(hub.page, json{{"ok", true}, {"profile", profile}}.dump());
        hub.ui.frame(hub.draw);
        // A reference to the recorder's own list, so no further frame may be drawn while the rows
        // are being compared.
        const std::vector<testing_support::RecordedText>& texts = hub.ui.recorder().texts();
        // The labels carry their trailing space, since the texts are compared whole. The silver
        // shows the number format: 1234.5 becomes "1.234,50".
        const std::vector<std::pair<std::string, std::string>> rows = {
            {"User-ID ", "4711"}, {"Rang ", c.shown}, {"Duelle ", "30"}, {"Siege ", "20"}, {"Niederlagen ", "10"},
            {"Siegquote ", "66%"}, {"Besiegte Gegner ", "140"}, {"Tode in der Arena ", "9"}, {"Silber ", "1.234,50 Silber"}};
        const float right = hub.ui.origin().x + hub.ui.width() - 14.0f;
        float lastY = 0.0f;
        for (const auto& [label, value] : rows) {
            SCOPED_TRACE(label);
            const auto at = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.text == label; });
            ASSERT_NE(at, texts.end()) << hub.ui.dump();
            // The value is expected as the very next text drawn after its label, so the neighbour
            // must exist before it is read.
            ASSERT_NE(at + 1, texts.end());
            const testing_support::RecordedText& shown = *(at + 1);
            EXPECT_EQ(shown.text, value);
            EXPECT_EQ(shown.colour, rgbColor(0xFFFFFF));
            EXPECT_EQ(at->colour, rgbColor(0xE8DCC4));
            EXPECT_NEAR(shown.max.x, right, 0.5f) << "the value ends 14 units inside the edge";
            EXPECT_NEAR(at->max.x, shown.min.x, 0.5f) << "the label runs into its value";
            EXPECT_NEAR(shown.min.y, at->min.y, 0.01f);
            // Still 0 for the first row, which has no row above it to be measured against.
            if (lastY > 0.0f) {
                EXPECT_NEAR(at->min.y - lastY, 15.0f, 0.01f) << "rows 15 units apart";
            }
            lastY = at->min.y;
        }
    }
}

}  // namespace
