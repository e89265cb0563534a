// The market page: its view from a target, the one request slot, page and
// action replies, the buy flow and its dialogs, and the four views as the
// player reads and clicks them, against routes of the stand-in server.
#include "pages/camp/MarketPage.h"

#include "app/App.h"
#include "services/Http.h"
#include "tests/standin/StandIn.h"
#include "tests/support/DeadPort.h"
#include "tests/support/PageHarness.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using testing_support::PageHarness;

// Bounds settle, and with it every wait for a request that draws no frames. It is shorter than the
// minute a held page reply waits, so a test that forgets to release its reply fails after 30
// seconds instead of sitting the hold out.
constexpr auto kGiveUpAfter = std::chrono::seconds(30);
constexpr const char* kMarktPath = "/public/api/client/markt.php";
constexpr const char* kActionPath = "/public/api/client/page.php";

// A stand-in with a market page answer the test sets and an action answer it sets.
class MarketServer {
public:
    // Registers both routes before the server starts, so no request can meet a server without
    // them. The outcome goes into started because a gtest ASSERT cannot be used in a constructor;
    // each test asserts it first. Http::init here means a test needs one of these alive before its
    // page sends anything.
    MarketServer() : server(VLM_STANDIN_FIXTURES) {
        server.route("GET", kMarktPath, [this](const standin::Request&) {
            std::unique_lock<std::mutex> lock(mutex);
            // wait_for gives the mutex up while it waits, so the test can still call holdPages,
            // setPageText and setAction meanwhile. The body is read only after the wait, so a held
            // request answers with the page text set last, not the one in force when it arrived.
            released.wait_for(lock, std::chrono::seconds(60), [this] { return !pagesHeld; });
            standin::Reply r;
            r.body = pageBody;
            return r;
        });
        // Actions answer at once even while pages are held; only the page route looks at
        // pagesHeld.
        server.route("POST", kActionPath, [this](const standin::Request&) {
            std::lock_guard<std::mutex> lock(mutex);
            standin::Reply r;
            r.body = actionBody;
            return r;
        });
        started = server.start();
        Http::init();
    }
    // The order matters. Releasing first wakes a handler that would otherwise sit out the rest of
    // its minute, and the server stops while mutex, released and the bodies still exist. Those
    // members are declared after server and so are destroyed before it, while the handlers reach
    // them through this.
    ~MarketServer() {
        holdPages(false);
        server.stop();
        Http::shutdown();
    }
    // Both bases end in a slash, and api_base is the common prefix of the two routes, so
    // "client/markt.php" appended to it gives kMarktPath.
    ClientConfig config() const {
        ClientConfig c;
        c.api_base = server.baseUrl() + "/public/api/";
        c.web_base = server.baseUrl() + "/public/";
        return c;
    }
    void setPage(const json& page) { setPageText(page.dump()); }
    void setPageText(const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex);
        pageBody = body;
    }
    // While held, page replies wait (at most a minute), so a request stays in flight.
    void holdPages(bool hold) {
        {
            // The inner scope frees the mutex before notify_all, so a woken handler can take it
            // straight away.
            std::lock_guard<std::mutex> lock(mutex);
            pagesHeld = hold;
        }
        released.notify_all();
    }
    void setAction(const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex);
        actionBody = body;
    }
    // Filters the server's whole request log, oldest first, into a new list on each call. The log
    // is not reset between the cases of a test that share one server, so such tests take the count
    // beforehand and compare against that.
    std::vector<std::string> pageQueries() const {
        std::vector<std::string> out;
        for (const standin::Request& r : server.requests())
            if (r.method == "GET" && r.path == kMarktPath) out.push_back(r.query);
        return out;
    }
    // Each action as "query|body".
    std::vector<std::string> actions() const {
        // An entry is the request body alone; actionQueries gives the query strings of the same
        // requests in the same order, so equal indexes belong together.
        std::vector<std::string> out;
        for (const standin::Request& r : server.requests())
            if (r.method == "POST" && r.path == kActionPath) out.push_back(r.body);
        return out;
    }
    std::vector<std::string> actionQueries() const {
        std::vector<std::string> out;
        for (const standin::Request& r : server.requests())
            if (r.method == "POST" && r.path == kActionPath) out.push_back(r.query);
        return out;
    }

    standin::Server server;
    bool started = false;

private:
    // Guards pagesHeld, pageBody and actionBody, which the route handlers read while the test
    // thread changes them.
    mutable std::mutex mutex;
    std::condition_variable released;
    bool pagesHeld = false;
    // The defaults are the smallest accepted replies. The page carries no message, so a reload
    // after an action leaves the status that the action set.
    std::string pageBody = R"({"ok":true})";
    std::string actionBody = R"({"ok":1})";
};

// Polls without drawing until no request is pending, and returns false after kGiveUpAfter. An
// action's reply starts the page reload inside poll, which fills pending again before the loop
// tests it, so one call covers the action and its reload. With nothing pending it returns true at
// once.
bool settle(MarketPage& page) {
    const auto start = std::chrono::steady_clock::now();
    while (page.pending) {
        if (std::chrono::steady_clock::now() - start > kGiveUpAfter) return false;
        page.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// ---- Free helpers

TEST(MarketText, StarsAreCountedLitAndHeldToTen) {
    // Each star is a single UTF-8 character of three bytes, so ten stars make a text of 30 bytes.
    const std::string lit = "\xE2\x98\x85", dark = "\xE2\x98\x86";
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    struct Case {
        json item;
        std::string text;
    };
    // The total is held to 0..10 and the lit count to 0..total: 3 stars with 9 lit give three lit
    // ones, and -4 gives none. The value 1e300 fits no integer type, so it has to be limited
    // before it is converted. A number sent as text counts as missing.
    const Case cases[] = {
        {json{{"stars", 5}, {"stars_lit", 2}}, repeat(lit, 2) + repeat(dark, 3)},
        {json{{"stars", 3}, {"stars_lit", 9}}, repeat(lit, 3)},
        {json::object(), ""},
        {json{{"stars", -4}, {"stars_lit", 2}}, ""},
        {json{{"stars", 2}, {"stars_lit", -1}}, repeat(dark, 2)},
        {json{{"stars", 2000000000}, {"stars_lit", 2000000000}}, repeat(lit, 10)},
        {json{{"stars", 1e300}, {"stars_lit", 3}}, repeat(lit, 3) + repeat(dark, 7)},
        {json{{"stars", "5"}}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(starsText(c.item), c.text) << c.item.dump();
}

TEST(MarketText, PricesShowTheOldPriceOnlyWhenItIsHigher) {
    struct Case {
        json item;
        const char* text;
    };
    // A base of 100.4 against a price of 100 shows no old price, since the reader would see the
    // same figure twice, while 101 does. Thousands are grouped with dots, the gold flag switches
    // the currency word, and a price that is text or absent reads as 0.
    const Case cases[] = {
        {json{{"price", 100}, {"price_base", 100.4}}, "100 Silber"},
        {json{{"price", 100}, {"price_base", 101}}, "100 Silber  statt 101"},
        {json{{"price", 1500000}, {"gold", true}}, "1.500.000 Gold"},
        {json{{"price", "12"}}, "0 Silber"},
        {json::object(), "0 Silber"},
    };
    for (const Case& c : cases) EXPECT_EQ(marketPriceText(c.item), c.text) << c.item.dump();
}

TEST(MarketText, AbilityTextsAreCutAtAWholeCharacter) {
    const std::string a110(110, 'a'), a111(111, 'a');
    // A two-byte "ü" starting at byte 106 would end at 108: it goes whole.
    const std::string umlautAcross = std::string(106, 'a') + "\xC3\xBC" + std::string(10, 'b');
    // A three-byte character at 105..107 ends within 107 bytes? It ends at 108: it goes whole too.
    const std::string euroAcross = std::string(105, 'a') + "\xE2\x82\xAC" + std::string(10, 'b');
    struct Case {
        std::string in;
        std::string out;
    };
    // 110 bytes is the longest text kept whole; one more and it becomes 107 bytes plus "...",
    // again 110. The two mixed texts are 118 bytes long. A cut at 107 would split their multi-byte
    // character, so the cut falls back to its first byte, at 106 and at 105.
    const Case cases[] = {
        {a110, a110},
        {a111, std::string(107, 'a') + "..."},
        {umlautAcross, std::string(106, 'a') + "..."},
        {euroAcross, std::string(105, 'a') + "..."},
        {"", ""},
    };
    // The failure message prints the input's length, which tells these cases apart better than a
    // hundred equal letters.
    for (const Case& c : cases) EXPECT_EQ(shortAbilityText(c.in), c.out) << c.in.size();
}

TEST(MarketText, TypedAmountsAndBidsAreReadAsStoiReadsThem) {
    struct Case {
        const char* text;
        int32_t amount;
        int32_t bid;
    };
    // Both readers skip leading blanks, take a sign and stop at the first character that is no
    // digit. The amount is then held to 1..10000, while the bid stays as read, even negative.
    // Where std::stoi would throw, the results are 1 and 0: 99999999999 does not fit 32 bits and
    // becomes amount 1, not the upper limit 10000.
    const Case cases[] = {
        {"0", 1, 0},        {"-5", 1, -5},      {"25000", 10000, 25000}, {"7x", 7, 7},
        {"", 1, 0},         {"abc", 1, 0},      {"12abc", 12, 12},       {"  42", 42, 42},
        {"99999999999", 1, 0}, {"+3", 3, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(depotBuyAmount(c.text), c.amount) << c.text;
        EXPECT_EQ(typedBid(c.text), c.bid) << c.text;
    }
}

// ---- Targets and addresses

TEST(MarketOpen, ChoosesModeAndCategoryFromTheTarget) {
    struct Case {
        const char* target;
        bool auction;
        const char* category;
        const char* query;
    };
    // Only page=markt takes a category from the target, and without one it falls back to "items".
    // The inventory target forces "items" whatever cat says, and the auction house ignores cat and
    // keeps the category the page already had.
    const Case cases[] = {
        {"page=markt", false, "items", "view=merchant&cat=items"},
        {"page=markt&cat=gold_waffen", false, "gold_waffen", "view=merchant&cat=gold_waffen"},
        {"page=inventar&cat=gold_waffen", false, "items", "view=merchant&cat=items"},
        {"page=auktionshaus", true, "platin_waffen", "view=auction&cat=platin_waffen"},
        {"page=auktionshaus&cat=items", true, "platin_waffen", "view=auction&cat=platin_waffen"},
        // A key the target brought goes in encoded: it cannot add parameters.
        {"page=markt&cat=x y?z=1", false, "x y?z=1", "view=merchant&cat=x%20y%3Fz%3D1"},
    };
    MarketServer server;
    ASSERT_TRUE(server.started);
    size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        App app(server.config());
        MarketPage page(app);
        // Values that open has to replace or keep. A category other than the default "items" is
        // what distinguishes a kept category from a reset one; the history flag and the depot
        // selection must be cleared in every case.
        page.category = "platin_waffen";
        page.showHistory = true;
        page.selectedDepotIndex = 4;
        page.open(c.target);
        EXPECT_EQ(page.auctionMode, c.auction);
        EXPECT_EQ(page.category, c.category);
        EXPECT_FALSE(page.showHistory);
        EXPECT_EQ(page.selectedDepotIndex, -1);
        ASSERT_TRUE(settle(page));
        const std::vector<std::string> queries = server.pageQueries();
        // Counts as well as compares: each open sends exactly one page request. The log grows over
        // all cases, so seen carries the count on from case to case.
        ASSERT_EQ(queries.size(), seen + 1);
        EXPECT_EQ(queries.back(), c.query);
        seen = queries.size();
    }
}

TEST(MarketOpen, ActionsGoToTheCategoryEncoded) {
    MarketServer server;
    ASSERT_TRUE(server.started);
    App app(server.config());
    MarketPage page(app);
    // Set directly instead of through open, so the raw "&" and "=" reach the address builder.
    // Unencoded they would add a parameter named admin; encoded they become %26 and %3D and stay
    // part of the category.
    page.category = "gold_waffen&admin=1";
    page.showHistory = true;
    page.auctionMode = true;
    page.postAction({{"action", "bid"}, {"auction_id", "4"}});
    ASSERT_TRUE(settle(page));
    // The action address says page=markt even though the page is in auction mode. The fields
    // travel in the body in the order they were given.
    EXPECT_EQ(server.actionQueries(), std::vector<std::string>{"page=markt&cat=gold_waffen%26admin%3D1"});
    EXPECT_EQ(server.actions(), std::vector<std::string>{"action=bid&auction_id=4"});
    // The reload after the action asks for the view the page is in, so auction mode and the
    // history flag survive an action.
    EXPECT_EQ(server.pageQueries(), std::vector<std::string>{"view=auction&cat=gold_waffen%26admin%3D1&history=1"});
}

// ---- Replies

TEST(MarketReplies, PageRepliesSetTheStateTheyCarry) {
    struct Case {
        const char* name;
        json reply;
        bool loaded;
        std::string error;
        std::string status;
        bool statusIsError;
        double silver;
        int selection;  // after a selection at index 5
    };
    // The selection is at index 5, which is valid in a list of six and just past the end of a list
    // of five, whose indexes run from 0 to 4.
    const json six = json::array({1, 2, 3, 4, 5, 6});
    const json five = json::array({1, 2, 3, 4, 5});
    // The value of ok may be true or a non-zero number, but not text. A refused reply leaves
    // status, silver and selection alone. An accepted one clears the selection unless its depot
    // list still reaches index 5, so a missing depot or one that is no list also clears it. A
    // message of 5 is shown as "5", while silver given as text is ignored.
    const Case cases[] = {
        {"ok as one", json{{"ok", 1}, {"depot", six}}, true, "", "vorher", true, 7.0, 5},
        {"ok as text", json{{"ok", "true"}, {"message", "Nein"}}, false, "Nein", "vorher", true, 7.0, 5},
        {"not ok, no message", json{{"ok", false}}, false, "Marktplatz nicht ladbar.", "vorher", true, 7.0, 5},
        {"message shown as success", json{{"ok", true}, {"message", "Gekauft"}}, true, "", "Gekauft", false, 7.0, -1},
        {"message as error", json{{"ok", true}, {"message", 5}, {"message_error", 1}}, true, "", "5", true, 7.0, -1},
        {"silver as text", json{{"ok", true}, {"silver", "100"}}, true, "", "vorher", true, 7.0, -1},
        {"silver as number", json{{"ok", true}, {"silver", 1234.5}}, true, "", "vorher", true, 1234.5, -1},
        {"depot of five", json{{"ok", true}, {"depot", five}}, true, "", "vorher", true, 7.0, -1},
        {"depot no list", json{{"ok", true}, {"depot", json::object()}}, true, "", "vorher", true, 7.0, -1},
        {"array", json::array({json{{"ok", true}}}), false, "Marktplatz nicht ladbar.", "vorher", true, 7.0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No server is needed, because parsePage is called directly and sends nothing.
        App app(ClientConfig{});
        app.session.silver = 7.0;
        MarketPage page(app);
        // Every field starts with a value that no case produces by accident, so that "left
        // unchanged" and "set to its default" look different afterwards.
        page.status = "vorher";
        page.statusIsError = true;
        page.selectedDepotIndex = 5;
        page.error = "alt";
        page.parsePage(c.reply);
        EXPECT_EQ(page.loaded, c.loaded);
        EXPECT_EQ(page.error, c.loaded ? std::string() : c.error);
        EXPECT_EQ(page.status, c.status);
        EXPECT_EQ(page.statusIsError, c.statusIsError);
        EXPECT_DOUBLE_EQ(app.session.silver, c.silver);
        EXPECT_EQ(page.selectedDepotIndex, c.selection);
    }
}

TEST(MarketReplies, ActionRepliesReportAndAlwaysReload) {
    struct Case {
        const char* body;
        std::string status;
        bool statusIsError;
    };
    // Success needs a true or non-zero ok at the top level and no json.status of "error"; an ok
    // found only inside json does not count. On success the old status stays, even when the reply
    // has a message of its own. On failure the message is shown, or a fixed text when there is
    // none, and a body that is no JSON is treated the same way.
    const Case cases[] = {
        {R"({"ok":1})", "vorher", false},
        {R"({"ok":true,"json":{"status":"error"}})", "Nicht möglich.", true},
        {R"({"ok":true,"json":{"status":"error","message":"Zu wenig Silber"}})", "Zu wenig Silber", true},
        {R"({"ok":2.5,"json":{"status":"ok","message":"x"}})", "vorher", false},
        {R"({"ok":false,"message":5})", "5", true},
        {R"({"ok":"1","message":"Text"})", "Text", true},
        {R"({"ok":0})", "Aktion fehlgeschlagen.", true},
        {R"({"json":{"ok":true}})", "Aktion fehlgeschlagen.", true},
        {"<html>Fehler</html>", "Aktion fehlgeschlagen.", true},
    };
    MarketServer server;
    ASSERT_TRUE(server.started);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        App app(server.config());
        MarketPage page(app);
        page.status = "vorher";
        server.setAction(c.body);
        // Taken before the post, because the one server also logged the loads of the earlier
        // cases.
        const size_t loadsBefore = server.pageQueries().size();
        page.postAction({{"action", "buy"}, {"item_id", "1"}, {"amount", "1"}});
        // The flag is up as soon as the action is sent, before any reply.
        EXPECT_TRUE(page.actionPosted);
        ASSERT_TRUE(settle(page));
        EXPECT_EQ(page.status, c.status);
        EXPECT_EQ(page.statusIsError, c.statusIsError);
        EXPECT_EQ(server.pageQueries().size(), loadsBefore + 1) << "every action reply reloads the page";
        // Reading the mark also clears it, so the camp is told once per action; the second call
        // must give false.
        EXPECT_TRUE(page.takeCampStale()) << "the page after an action marks the camp stale";
        EXPECT_FALSE(page.takeCampStale());
    }
}

TEST(MarketReplies, AFailedTransferKeepsTheActionForTheNextGoodPage) {
    // Needed from the start although the first request goes to a dead port, because its
    // constructor also calls Http::init.
    MarketServer server;
    ASSERT_TRUE(server.started);
    ClientConfig dead;
    dead.api_base = testing_support::deadBaseUrl() + "/public/api/";
    App app(dead);
    MarketPage page(app);
    page.postAction({{"action", "buy"}, {"item_id", "1"}, {"amount", "1"}});
    ASSERT_TRUE(settle(page));
    // Compares only the beginning, as the rest of the text depends on why the transfer failed.
    // Searching backwards from position 0 can match only at the start.
    EXPECT_EQ(page.error.rfind("Verbindung fehlgeschlagen: ", 0), 0u) << page.error;
    // The server may have carried the action out even though no reply came. The flag therefore
    // stays up until a page has loaded, and only that page marks the camp stale.
    EXPECT_TRUE(page.actionPosted);
    EXPECT_FALSE(page.pending.has_value()) << "nothing reloads after a failed transfer";
    EXPECT_FALSE(page.takeCampStale());

    // The page takes its address from app.config when it sends, so swapping the configuration
    // under the same page is enough to reach the live server.
    app.config = server.config();
    server.setPage(json{{"ok", true}, {"silver", 50}});
    page.load();
    ASSERT_TRUE(settle(page));
    EXPECT_TRUE(page.error.empty());
    EXPECT_TRUE(page.takeCampStale());
    EXPECT_FALSE(page.actionPosted);
    EXPECT_DOUBLE_EQ(app.session.silver, 50.0);
}

TEST(MarketReplies, APageRepliedForAViewLeftMeanwhileIsFollowedByTheCurrentOne) {
    MarketServer server;
    ASSERT_TRUE(server.started);
    // Holds the first reply back, so the load further down is certain to meet a request still in
    // flight.
    server.server.delay(kMarktPath, standin::kHeldUntilReleased);
    App app(server.config());
    MarketPage page(app);
    page.open("page=markt&cat=gold_waffen");
    // Another category while the load is in flight: no second request now.
    page.category = "silber_waffen";
    page.load();
    // Putting the delay back to zero lets the held reply go; without it settle would give up.
    server.server.delay(kMarktPath, std::chrono::milliseconds(0));
    ASSERT_TRUE(settle(page));
    ASSERT_TRUE(settle(page));
    // The load made in between is not lost. When the reply for gold_waffen arrives, the page sees
    // that it now stands on silber_waffen and asks again. Exactly two entries show that the second
    // request was neither sent early nor repeated.
    EXPECT_EQ(server.pageQueries(),
              (std::vector<std::string>{"view=merchant&cat=gold_waffen", "view=merchant&cat=silber_waffen"}));
    // Up to date now: a repeat does not load again.
    EXPECT_FALSE(page.pending.has_value());
}

TEST(MarketReplies, PageRepliesAreUnwrappedFromTheirJsonMember) {
    MarketServer server;
    ASSERT_TRUE(server.started);
    server.setPage(json{{"json", {{"ok", true}, {"doppler", "Doppelt"}}}});
    App app(server.config());
    MarketPage page(app);
    page.open("page=markt");
    ASSERT_TRUE(settle(page));
    EXPECT_TRUE(page.loaded);
    // The member page.page holds the inner object, so later readers find its fields at the top
    // level and need not know about the wrapper.
    EXPECT_EQ(page.page.value("doppler", ""), "Doppelt");
}

// A page nested deeper than 256 levels is refused like one that is no JSON,
// and the last good page stays; 256 levels are still a page.
TEST(MarketReplies, APageNestedTooDeepIsRefusedAndTheLastPageStays) {
    // The text of a page whose "deep" member makes it `levels` deep, the page object counted.
    const auto nested = [](int levels, const char* doppler) {
        // One level is the page object itself, hence levels - 1 brackets on each side: 256 levels
        // are the object and 255 arrays inside each other.
        return std::string(R"({"ok":true,"doppler":")") + doppler + R"(","deep":)" + std::string(static_cast<size_t>(levels - 1), '[') +
               std::string(static_cast<size_t>(levels - 1), ']') + "}";
    };
    MarketServer server;
    ASSERT_TRUE(server.started);
    App app(server.config());
    app.session.silver = 5.0;
    MarketPage page(app);
    server.setPage(json{{"ok", true}, {"doppler", "Erste Seite"}});
    page.open("page=markt");
    ASSERT_TRUE(settle(page));
    ASSERT_TRUE(page.loaded);

    struct Case {
        int levels;
        bool applied;
    };
    // The accepted depth comes first, so the two refused replies have "Tief genug" to leave
    // standing. 256 and 257 sit on either side of the limit, and 100000 is far beyond it, where a
    // reader that recursed per level could run out of stack.
    for (const Case c : {Case{256, true}, Case{257, false}, Case{100000, false}}) {
        SCOPED_TRACE(c.levels);
        const std::string before = page.page.value("doppler", "");
        {
            // A plain parse accepts all three texts, so a refusal can only come from the client's
            // depth limit and not from a mistake in the test's own JSON.
            nlohmann::json probe = json::parse(nested(c.levels, "x"));  // the text is well-formed JSON
            ASSERT_TRUE(probe.is_object());
        }
        server.setPageText(nested(c.levels, c.applied ? "Tief genug" : "Zu tief"));
        page.load();
        ASSERT_TRUE(settle(page));
        // True for refused replies as well, since the earlier page is still there to be drawn next
        // to the error.
        EXPECT_TRUE(page.loaded);
        if (c.applied) {
            EXPECT_EQ(page.error, "");
            EXPECT_EQ(page.page.value("doppler", ""), "Tief genug");
        } else {
            // The transfer itself worked, so the error names status 200. This is a different text
            // from the one parsePage gives for a readable reply that is not ok.
            EXPECT_EQ(page.error, "Marktplatz nicht ladbar (HTTP 200)");
            EXPECT_EQ(page.page.value("doppler", ""), before) << "the last good page stays";
        }
    }
}

TEST(MarketBuy, BuyItemPostsOrAsksFirst) {
    struct Case {
        const char* kind;
        int amount;
        bool posts;
        bool dialog;
        bool gate;
        std::string title;
        std::string field;
    };
    // Only the three named kinds open a dialog; an empty or unknown kind posts at once. A gate is
    // a notice: it has no field to send and brings its own title when none is given. The other two
    // keep the field name that confirming adds to the post.
    const Case cases[] = {
        {"", 0, true, false, false, "", ""},
        {"other", 3, true, false, false, "", ""},
        {"gate", 1, false, true, true, "Nicht kaufbar", ""},
        {"repurchase", 1, false, true, false, "", "confirm_repurchase"},
        {"gold_drop", 1, false, true, false, "", "confirm_gold_drop"},
    };
    MarketServer server;
    ASSERT_TRUE(server.started);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        App app(server.config());
        MarketPage page(app);
        const size_t before = server.actions().size();
        // Title and text are passed empty, which is what brings out the default title of the gate.
        page.buyItem(42, c.amount, c.kind, "", "");
        ASSERT_TRUE(settle(page));
        EXPECT_EQ(server.actions().size(), before + (c.posts ? 1 : 0));
        if (c.posts) {
            // An amount below 1 is sent as 1, as the first case with 0 shows.
            EXPECT_EQ(server.actions().back(), "action=buy&item_id=42&amount=" + std::to_string(c.amount < 1 ? 1 : c.amount));
        }
        EXPECT_EQ(page.confirmOpen, c.dialog);
        EXPECT_EQ(page.confirmIsGate, c.gate);
        if (c.dialog) {
            EXPECT_EQ(page.confirmTitle, c.title);
        }
        EXPECT_EQ(page.confirmField, c.dialog ? c.field : std::string());
    }
}

// ---- Drawn pages

json shopPage() {
    // One item for each button state. Item 15 cannot be bought, yet its gate kind still gives it a
    // buy button that explains why; item 16 has neither and shows none. The order matters to the
    // tests, which pick buttons by position: the first-time buy buttons 0, 1 and 2 belong to items
    // 11, 14 and 15.
    return json{{"ok", true},
                {"items",
                 json::array({
                     json{{"id", 11}, {"name", "Kurzschwert"}, {"can_buy", true}, {"price", 100}, {"defense", 5}},
                     json{{"id", 12}, {"name", "Alte Axt"}, {"owned", true}},
                     json{{"id", 13}, {"name", "Zweiter Helm"}, {"owned", true}, {"buy_again", true}, {"can_buy", true},
                          {"confirm", "repurchase"}, {"confirm_title", "Nochmal?"}, {"confirm_text", "Wirklich?"}},
                     json{{"id", 14}, {"name", "Goldkeule"}, {"can_buy", true}, {"gold", true}, {"confirm", "gold_drop"},
                          {"confirm_title", "Gold"}, {"confirm_text", "100% %s %n echt?"}},
                     json{{"id", 15}, {"name", "Verschlossen"}, {"can_buy", false}, {"confirm", "gate"}},
                     json{{"id", 16}, {"name", "Unerreichbar"}, {"can_buy", false}},
                 })}};
}

// A page with its app and a harness that draws it, on a server that must outlive it. The page is
// built on app, so app has to stay declared before it. The draw function captures this, so an
// instance must stay where it was created.
struct DrawnMarket {
    explicit DrawnMarket(MarketServer& s) : server(s), app(s.config()), page(app) {}
    MarketServer& server;
    App app;
    MarketPage page;
    PageHarness ui;
    PageHarness::Draw draw = [this](ImVec2 o, float w) { return page.draw(o, w); };
    bool open(const std::string& target) {
        page.open(target);
        // Only frames are drawn here and poll is never called, so it is page.draw that takes the
        // replies in. A page that ends in an error counts as opened too; tests that need its
        // content find out from what is drawn.
        return ui.frameUntil(draw, [&] { return !page.pending && (page.loaded || !page.error.empty()); });
    }
    bool settled() {
        return ui.frameUntil(draw, [&] { return !page.pending; });
    }
};

// Answers the open dialog with one of its buttons. A notice ("Schließen") has no confirm button.
testing::AssertionResult answerDialog(DrawnMarket& m, const char* answer) {
    // Tries to press the confirm button first and treats success as the failure, so a gate that
    // could be confirmed is caught even if its close button works.
    if (std::string(answer) == "Schließen" && m.ui.clickButton("##markt-confirm", "Bestätigen", m.draw))
        return testing::AssertionFailure() << "a notice has a confirm button";
    if (!m.ui.clickButton("##markt-confirm", answer, m.draw)) return testing::AssertionFailure() << "no " << answer;
    return testing::AssertionSuccess();
}

// One act on a market view, and what it posts: "" nothing, else exactly one action with these fields.
struct PostCase {
    const char* name;
    std::function<testing::AssertionResult(DrawnMarket&)> act;
    std::string fields;
};

// Each case on a view of its own, opened at target against the one server; then
// the check every case shares, if any.
void expectPosts(MarketServer& server, const std::string& target, const std::vector<PostCase>& cases,
                 const std::function<void(DrawnMarket&)>& after = nullptr) {
    // Every case gets a page and harness of its own, so no selection, typed text or open dialog
    // leaks into the next. Only the server and its log are shared, hence the count before each
    // act. A failed ASSERT leaves this helper, which skips the remaining cases but not the rest of
    // the calling test.
    for (const PostCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnMarket m(server);
        ASSERT_TRUE(m.open(target));
        const size_t before = server.actions().size();
        ASSERT_TRUE(c.act(m));
        // Waits for the action and the reload behind it, so a post the act caused is in the log
        // before it is read.
        ASSERT_TRUE(m.settled());
        const std::vector<std::string> actions = server.actions();
        if (c.fields.empty()) {
            EXPECT_EQ(actions.size(), before);
        } else {
            ASSERT_EQ(actions.size(), before + 1);
            EXPECT_EQ(actions.back(), c.fields);
        }
        if (after) after(m);
    }
}

TEST(MarketShopView, EachRowShowsTheButtonsItsFlagsAllow) {
    MarketServer server;
    ASSERT_TRUE(server.started);
    server.setPage(shopPage());
    DrawnMarket m(server);
    ASSERT_TRUE(m.open("page=markt&cat=gold_waffen"));
    // One more frame after the reply, so the recorded texts are those of the loaded page and not
    // of the frame that received it.
    m.ui.frame(m.draw);
    // Rows 11, 14, 15 buy now; 13 buys again; 12 is owned; 16 shows nothing.
    EXPECT_EQ(m.ui.all("JETZT ERWERBEN").size(), 3u) << m.ui.dump();
    EXPECT_EQ(m.ui.all("FEILSCHEN").size(), 1u + 3u) << "the tab and a haggle button beside each first-time buy";
    EXPECT_EQ(m.ui.all("ERNEUT KAUFEN").size(), 1u);
    EXPECT_EQ(m.ui.all("IM BESITZ").size(), 1u);
    // One stat line (defense), then the price right below it.
    const testing_support::RecordedText* stat = m.ui.find("Schutz: 5");
    const testing_support::RecordedText* price = m.ui.find("Preis: 100 Silber");
    ASSERT_TRUE(stat && price);
    // The two lines lie exactly one text height apart, so stats the item lacks leave no gap
    // between them.
    EXPECT_FLOAT_EQ(price->min.y - stat->min.y, stat->size);
    EXPECT_EQ(m.ui.find("Stärke: 0"), nullptr);
}

TEST(MarketShopView, ButtonsPostOrOpenTheirDialog) {
    // The nth button with this text, then, when a dialog with this title opens, the answer.
    auto press = [](const char* button, size_t nth, const char* dialogTitle, const char* answer) {
        // Captures by value, because the returned function runs long after press has returned. A
        // null dialogTitle means that the click itself should post, and no dialog is waited for.
        return [=](DrawnMarket& m) -> testing::AssertionResult {
            const size_t before = m.server.actions().size();
            if (!m.ui.clickText(button, m.draw, nth)) return testing::AssertionFailure() << "no " << button << "\n" << m.ui.dump();
            if (!dialogTitle) return testing::AssertionSuccess();
            if (!m.ui.frameUntil(m.draw, [&] { return m.ui.find(dialogTitle) != nullptr; }, std::chrono::seconds(5)))
                return testing::AssertionFailure() << "no dialog " << dialogTitle << "\n" << m.ui.dump();
            EXPECT_EQ(m.server.actions().size(), before) << "nothing posts before the dialog is answered";
            return answerDialog(m, answer);
        };
    };
    MarketServer server;
    ASSERT_TRUE(server.started);
    server.setPage(shopPage());
    // Confirming repeats the same purchase with the one extra field set to 1, while closing or
    // cancelling sends nothing. The position in press counts equal labels from the top of the
    // page. Whatever the answer, the dialog must be gone afterwards.
    expectPosts(server, "page=markt&cat=gold_waffen",
                {
                    {"buy now", press("JETZT ERWERBEN", 0, nullptr, nullptr), "action=buy&item_id=11&amount=1"},
                    {"buy again", press("ERNEUT KAUFEN", 0, "Nochmal?", "Bestätigen"),
                     "action=buy&item_id=13&amount=1&confirm_repurchase=1"},
                    {"gold drop", press("JETZT ERWERBEN", 1, "Gold", "Bestätigen"),
                     "action=buy&item_id=14&amount=1&confirm_gold_drop=1"},
                    {"gate", press("JETZT ERWERBEN", 2, "Nicht kaufbar", "Schließen"), ""},
                    {"cancel", press("ERNEUT KAUFEN", 0, "Nochmal?", "Abbrechen"), ""},
                },
                [](DrawnMarket& m) { EXPECT_FALSE(m.page.confirmOpen); });
}

// Server texts reach the screen through the kit as they are, never through a printf-style call.
TEST(MarketShopView, DialogTextsAreDrawnAsTheyCame) {
    MarketServer server;
    ASSERT_TRUE(server.started);
    server.setPage(shopPage());
    DrawnMarket m(server);
    ASSERT_TRUE(m.open("page=markt&cat=gold_waffen"));
    // Position 1 is item 14, whose text holds %s and %n. Used as a format string these would be
    // read as conversions without arguments, so only a text drawn verbatim matches.
    ASSERT_TRUE(m.ui.clickText("JETZT ERWERBEN", m.draw, 1));
    ASSERT_TRUE(m.ui.frameUntil(m.draw, [&] { return m.ui.find("100% %s %n echt?") != nullptr; }, std::chrono::seconds(5)))
        << m.ui.dump();
    EXPECT_NE(m.ui.find("Gold"), nullptr);
}

TEST(MarketFrameView, BannerTakesErrorThenStatusThenNotice) {
    struct Case {
        const char* error;
        const char* status;
        bool statusIsError;
        const char* doppler;
        const char* shown;  // null: no banner
        uint32_t colour;
    };
    // Just one of the three texts is shown, the first that is not empty. An error has the warning
    // colour and a status follows its own flag, while the notice uses the colour of a success.
    const Case cases[] = {
        {"Fehler A", "Status B", false, "Notiz", "Fehler A", 0xffc0b0},
        {"", "Status B", false, "Notiz", "Status B", 0xc8f0c0},
        {"", "Status B", true, "Notiz", "Status B", 0xffc0b0},
        {"", "", false, "Notiz", "Notiz", 0xc8f0c0},
        {"", "", false, "", nullptr, 0},
    };
    App app(ClientConfig{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown ? c.shown : "none");
        MarketPage page(app);
        page.parsePage(json{{"ok", true}, {"doppler", c.doppler}, {"items", json::array()}});
        page.category = "gold_waffen";
        // Assigned after parsePage, which clears the error when it accepts a reply.
        page.error = c.error;
        page.status = c.status;
        page.statusIsError = c.statusIsError;
        PageHarness ui;
        ui.frame([&](ImVec2 o, float w) { return page.draw(o, w); });
        // Looks for all three texts each time, so a lower-ranking one drawn beside the right one
        // fails too.
        for (const char* t : {"Fehler A", "Status B", "Notiz"}) {
            const bool expected = c.shown && std::string(c.shown) == t;
            const testing_support::RecordedText* r = ui.find(t);
            EXPECT_EQ(r != nullptr, expected) << t;
            if (expected && r) {
                EXPECT_EQ(r->colour, rgbColor(c.colour)) << t;
            }
        }
    }
}

TEST(MarketFrameView, HeightsFollowTheViewOrTheLoadingText) {
    App app(ClientConfig{});
    MarketPage page(app);
    PageHarness ui;
    auto draw = [&](ImVec2 o, float w) { return page.draw(o, w); };
    // The layout numbers hold at scale 1 and are multiplied by the content scale the page draws
    // with.
    const float s = contentScale();
    // Before the first reply: merchant header 78 + 4, section bar 24, category bar 32, then 36.
    EXPECT_FLOAT_EQ(ui.frame(draw), (78.0f + 4.0f + 24.0f + 32.0f + 36.0f) * s);
    page.auctionMode = true;
    EXPECT_FLOAT_EQ(ui.frame(draw), (78.0f + 4.0f + 36.0f) * s) << "no section or category bar in the auction house";
    // Five gladiators: two rows of 288.
    page.auctionMode = false;
    page.category = "gladiatoren";
    json cards = json::array();
    for (int i = 0; i < 5; ++i) cards.push_back(json{{"id", i + 1}, {"name", "G" + std::to_string(i)}});
    page.parsePage(json{{"ok", true}, {"gladiators", cards}});
    // Four cards fit in a row, so five need two: 78 + 4 + 24 + 32 + 576 + 8 = 722 at scale 1.
    EXPECT_FLOAT_EQ(ui.frame(draw), (78.0f + 4.0f + 24.0f + 32.0f + 2.0f * 288.0f + 8.0f) * s);
    const testing_support::RecordedText* fifth = ui.find("G4");
    const testing_support::RecordedText* first = ui.find("G0");
    ASSERT_TRUE(fifth && first);
    EXPECT_LT(std::abs(fifth->centre().x - first->centre().x), 1.0f) << "the fifth card starts the second row at the left";
}

TEST(MarketGladiatorView, TheBuyButtonNeedsTheSilver) {
    auto buyWith = [](double silver) {
        return [=](DrawnMarket& m) -> testing::AssertionResult {
            // Set after the page has opened; the reply carries no silver, so nothing overwrites
            // it.
            m.app.session.silver = silver;
            m.ui.frame(m.draw);
            EXPECT_NE(m.ui.find(std::string(107, 'x') + "..."), nullptr);
            // The reply names no price, so this is the page's default for a gladiator.
            EXPECT_NE(m.ui.find("250.000 Silber"), nullptr);
            EXPECT_EQ(m.ui.all("KAUFEN").size(), 1u) << "the owned card has none";
            if (!m.ui.clickText("KAUFEN", m.draw)) return testing::AssertionFailure() << "no KAUFEN";
            return testing::AssertionSuccess();
        };
    };
    MarketServer server;
    ASSERT_TRUE(server.started);
    // The ability is one byte longer than the longest text shown whole, so the card must show its
    // shortened form. The second gladiator is owned and offers no button.
    server.setPage(json{{"ok", true},
                        {"gladiators", json::array({json{{"id", 4}, {"name", "Quenari"}, {"ability", std::string(111, 'x')}},
                                                    json{{"id", 5}, {"name", "Besitz"}, {"owned", true}}})}});
    // A balance of 249999.9995 buys at 250000 because it is rounded before the comparison. When it
    // is short by one, the label is still drawn and the click lands on it, but the disabled button
    // posts nothing.
    expectPosts(server, "page=markt&cat=gladiatoren",
                {
                    {"enough, once rounded", buyWith(249999.9995), "action=buy_gladiator&char_id=4"},
                    {"short by one", buyWith(249999.0), ""},
                });
}

// A frame draws the rows of cards in view, not the whole grid; scrolled far
// down, the cards drawn are the ones at that place, where they belong, and
// their buttons buy them.
TEST(MarketGladiatorView, AHugeGridDrawsTheRowsInViewAndAfterAScrollTheRightOnes) {
    constexpr int kCards = 20000;
    constexpr float kPitch = 288.0f;  // a card and the gap below it, at content scale 1
    json cards = json::array();
    for (int i = 0; i < kCards; ++i) cards.push_back(json{{"id", 100000 + i}, {"name", "Gladiator " + std::to_string(i)}});
    MarketServer server;
    ASSERT_TRUE(server.started);
    // A price of 0 keeps every buy button enabled without giving the session any silver.
    server.setPage(json{{"ok", true}, {"gladiator_price", 0}, {"gladiators", cards}});
    App app(server.config());
    MarketPage page(app);
    PageHarness ui;
    // As the client's renderer does: a draw list past 64K vertices is drawn in parts, not refused.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    // As the stage hosts a page: at the window's cursor, which the window's scroll moves, over the page's height.
    const PageHarness::Draw draw = [&](ImVec2, float width) {
        const ImVec2 top = ImGui::GetCursorScreenPos();
        const float height = page.draw(top, width);
        // Puts the cursor back to the top and claims the full height with one empty item. The
        // window's scroll range then covers all 5000 rows, 1,440,000 pixels, although only a few
        // are laid out.
        ImGui::SetCursorScreenPos(top);
        ImGui::Dummy(ImVec2(1.0f, height));
        return height;
    };
    // The cards whose names the last frame drew, by index.
    const auto drawnCards = [&] {
        // The pointers lead into the recorder's list for the last frame, so anything needed after
        // another frame has to be copied out first.
        std::map<int, const testing_support::RecordedText*> out;
        for (const testing_support::RecordedText& t : ui.recorder().texts())
            if (t.text.rfind("Gladiator ", 0) == 0) out[std::stoi(t.text.substr(10))] = &t;
        return out;
    };
    page.open("page=markt&cat=gladiatoren");
    ASSERT_TRUE(ui.frameUntil(draw, [&] { return page.loaded && !page.pending; }));
    ui.frame(draw);
    const float display = ImGui::GetIO().DisplaySize.y;
    // The rows at least partly in view, and one that Dear ImGui's clipper keeps laid out for its focused item.
    const size_t mostDrawn = 4 * (static_cast<size_t>(std::ceil(display / kPitch)) + 2);
    const auto atTop = drawnCards();
    ASSERT_TRUE(atTop.count(0) && atTop.count(3)) << ui.dump().substr(0, 2000);
    EXPECT_LE(atTop.size(), mostDrawn) << "of " << kCards << " cards";
    // The position of the first row and of the four columns at scroll 0, from which the place of
    // every other card is worked out after the scroll.
    const float firstY = atTop.at(0)->min.y;
    float columnX[4];
    for (int k = 0; k < 4; ++k) columnX[k] = atTop.at(k)->centre().x;

    ui.wheel(atTop.at(0)->centre(), -3000.0f, draw);
    const float scrolled = ui.scrollY();
    // At least a hundred rows down, so a grid that went on drawing its first rows could not pass
    // the checks below.
    ASSERT_GT(scrolled, 100.0f * kPitch) << "the wheel scrolls the page far down";
    ui.frame(draw);
    const auto there = drawnCards();
    ASSERT_FALSE(there.empty());
    EXPECT_LE(there.size(), mostDrawn);
    // Out of view at most one row: the one Dear ImGui's clipper keeps laid out for its focused item.
    size_t outOfView = 0;
    for (const auto& [index, text] : there) {
        // The index alone gives the place: card 4001 belongs in row 1000, column 1, so its name
        // must be at firstY + 288000 minus the scroll. This catches rows that are drawn in view
        // but with the wrong gladiators in them.
        EXPECT_NEAR(text->centre().x, columnX[index % 4], 1.0f) << index;
        EXPECT_NEAR(text->min.y, firstY + static_cast<float>(index / 4) * kPitch - scrolled, 1.0f) << index;
        // Adds 1 for each card whose name lies more than one pitch above the top edge or starts
        // below the display.
        outOfView += text->min.y + kPitch < 0.0f || text->min.y > display;
    }
    EXPECT_LE(outOfView, 4u);
    // Every row whose names lie wholly in view is drawn, all four cards of it.
    const int firstRow = static_cast<int>(std::ceil((scrolled - firstY) / kPitch));
    for (int row = firstRow; firstY + static_cast<float>(row) * kPitch - scrolled + 30.0f < display; ++row)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(there.count(row * 4 + k), 1u) << "row " << row;

    // A button in view buys its own card.
    const testing_support::RecordedText* buy = nullptr;
    // Takes the first button that is drawn whole, since one cut by the edge might not receive a
    // click at its centre.
    for (const testing_support::RecordedText* t : ui.all("KAUFEN"))
        if (!buy && t->whole()) buy = t;
    ASSERT_NE(buy, nullptr) << ui.dump().substr(0, 2000);
    int bought = -1;
    for (const auto& [index, text] : there)
        if (std::fabs(text->centre().x - buy->centre().x) < 1.0f && text->min.y < buy->min.y && text->min.y > buy->min.y - kPitch) bought = index;
    ASSERT_GE(bought, 0);
    ui.click(buy->centre(), draw);
    ASSERT_TRUE(ui.frameUntil(draw, [&] { return !page.pending; }));
    const std::vector<std::string> actions = server.actions();
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back(), "action=buy_gladiator&char_id=" + std::to_string(100000 + bought));
}

json auctionPage() {
    // Holds the awkward values as well: a countdown with a fraction, a lead that is no text, a
    // quantity left out, an auction of the player's own, one that has ended, and a minimum price
    // with a fraction.
    return json{{"ok", true},
                {"countdown_sec", 3725.9},
                {"recipes_enabled", true},
                {"leads", json::array({"Helm", 7, "Schild"})},
                {"auctions", json::array({json{{"id", 31}, {"name", "Runenhelm"}, {"seconds_left", 59}, {"min_bid", 500},
                                               {"bidder", "Tarek"}},
                                          json{{"id", 32}, {"name", "Eigener"}, {"seconds_left", 600}, {"own", true}},
                                          json{{"id", 33}, {"name", "Vorbei"}, {"seconds_left", 0}}})},
                {"recipes", json::array({json{{"name", "Rezept A"}, {"qty", 2}, {"inv_id", 71}},
                                         json{{"name", "Rezept B"}, {"qty", 1}, {"inv_id", 72}}})},
                {"recipe_min_gold", 1500000.7},
                {"history", json::array()}};
}

TEST(MarketAuctionView, ShowsTimeLeadsAndBidControlsWhereTheyBelong) {
    MarketServer server;
    ASSERT_TRUE(server.started);
    server.setPage(auctionPage());
    DrawnMarket m(server);
    ASSERT_TRUE(m.open("page=auktionshaus"));
    m.ui.frame(m.draw);
    // 3725.9 seconds are 3600 + 120 + 5; the fraction is dropped.
    EXPECT_NE(m.ui.find("Restzeit: 1h 2m 5s"), nullptr) << m.ui.dump();
    // The 7 between the two names is skipped, and every name is followed by two blanks, the last
    // one included.
    EXPECT_NE(m.ui.find("Du führst bei: Helm  Schild  "), nullptr);
    // The auction gives no quantity, which reads as 1, and 59 seconds are 0 whole minutes.
    EXPECT_NE(m.ui.find("Menge: 1    Höchstbietender: Tarek    Ende in 0 min"), nullptr);
    EXPECT_NE(m.ui.findContaining("Ende in Beendet"), nullptr);
    EXPECT_EQ(m.ui.all("BIETEN").size(), 1u) << "neither the own nor the ended auction takes bids";
    EXPECT_EQ(m.ui.find("DER HÄNDLER HAT DERZEIT FOLGENDE AUSWAHL:"), nullptr);
    EXPECT_EQ(m.ui.find("GOLDWAFFEN"), nullptr);
    // The last round shows its heading even when empty, and the address carries the flag.
    ASSERT_TRUE(m.ui.clickText("LETZTE GEWINNER", m.draw));
    ASSERT_TRUE(m.settled());
    m.ui.frame(m.draw);
    EXPECT_NE(m.ui.find("Letzte Auktionsrunde"), nullptr);
    EXPECT_NE(m.ui.find("Keine Daten zur letzten Runde."), nullptr);
    EXPECT_EQ(server.pageQueries().back(), "view=auction&cat=items&history=1");
}

TEST(MarketAuctionView, BidsAreReadAsTyped) {
    auto bid = [](const char* typed) {
        return [=](DrawnMarket& m) -> testing::AssertionResult {
            // Writes into the page's own input text for auction 31 through the reference that
            // bidText returns, which spares the test from typing. No other auction shows a bid
            // button, so the click needs no position.
            m.page.bidText(31, 0) = typed;
            if (!m.ui.clickText("BIETEN", m.draw)) return testing::AssertionFailure() << "no BIETEN";
            return testing::AssertionSuccess();
        };
    };
    MarketServer server;
    ASSERT_TRUE(server.started);
    server.setPage(auctionPage());
    // A bid that is no positive number leaves the button disabled.
    expectPosts(server, "page=auktionshaus",
                {
                    {"12abc", bid("12abc"), "action=bid&auction_id=31&bid_amount=12&return_page=auktionshaus"},
                    {"abc", bid("abc"), ""},
                    {"99999999999", bid("99999999999"), ""},
                    {"0", bid("0"), ""},
                });
}

TEST(MarketAuctionView, TheOwnAuctionPostsTheChosenRecipe) {
    // A recipe and a typed start price, then the dialog, whose combo must preview the recipe that goes.
    auto start = [](int recipeIndex, const char* price) {
        return [=](DrawnMarket& m) -> testing::AssertionResult {
            // The index is set directly so that it can point past the list, as it would after a
            // reply with fewer recipes.
            m.page.recipeIndex = recipeIndex;
            m.page.auctionStartPrice = price;
            if (!m.ui.clickText("EIGENE AUKTION", m.draw)) return testing::AssertionFailure() << "no EIGENE AUKTION";
            const std::string shown = recipeIndex == 0 ? "Rezept A" : "Rezept B";
            if (!m.ui.frameUntil(m.draw, [&] { return m.ui.find(shown) != nullptr; }, std::chrono::seconds(5)))
                return testing::AssertionFailure() << "the combo previews the recipe that will go\n" << m.ui.dump();
            if (!m.ui.clickButton("##start-auction", "Auktion starten", m.draw))
                return testing::AssertionFailure() << "no Auktion starten";
            return testing::AssertionSuccess();
        };
    };
    MarketServer server;
    ASSERT_TRUE(server.started);
    server.setPage(auctionPage());
    // Index 4 in a list of two is brought back to the last recipe, whose inv_id is 72. A price
    // that is empty or no number falls back to the minimum from the page, 1500000.7 without its
    // fraction. What is posted is the recipe's inv_id, not its position.
    expectPosts(
        server, "page=auktionshaus",
        {
            {"past the last recipe", start(4, "2000000"),
             "action=start_player_auction&player_auction_inv_id=72&player_auction_start_price=2000000&return_page=auktionshaus"},
            {"no number", start(0, "viel"),
             "action=start_player_auction&player_auction_inv_id=71&player_auction_start_price=1500000&return_page=auktionshaus"},
            {"nothing typed", start(1, ""),
             "action=start_player_auction&player_auction_inv_id=72&player_auction_start_price=1500000&return_page=auktionshaus"},
        },
        [](DrawnMarket& m) { EXPECT_FALSE(m.page.startAuctionOpen); });
}

json depotPage() {
    // One depot item in stock, one that lies only on the belt and one that is disabled. Their
    // slots show "4", "--" and "3", by which depotSlot finds them. In the belt list the position
    // is the slot: the empty object keeps slot 2 free, and Netz lies in slot 3.
    return json{{"ok", true},
                {"depot", json::array({json{{"inv_id", 501}, {"id", 21}, {"name", "Heiltrank"}, {"depot", 4}, {"belt", 1},
                                            {"price", 200}},
                                       json{{"inv_id", 502}, {"id", 22}, {"name", "Nur Leiste"}, {"depot", 0}, {"belt", 2}},
                                       json{{"inv_id", 503}, {"id", 23}, {"name", "Gesperrt"}, {"depot", 3}, {"disabled", true}}})},
                {"belt", json::array({json{{"inv_id", 601}, {"name", "Fackel"}, {"qty", 3}}, json::object(),
                                      json{{"inv_id", 602}, {"name", "Netz"}}})}};
}

TEST(MarketDepotView, InfoPanelFollowsTheSelection) {
    struct Case {
        int index;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    };
    // Buying needs an item that has depot stock and is not disabled, while discarding is offered
    // for any selected item. With nothing selected, at index -1, neither button is drawn.
    const Case cases[] = {
        {-1, {"Noch kein Item ausgewählt", "Wähle ein Item auf der linken Seite."}, {"KAUFEN", "ENTSORGEN"}},
        {0, {"Heiltrank", "Im Depot: 4  ·  In Item-Leiste: 1", "Preis pro Stück: 200 Silber", "KAUFEN", "ENTSORGEN"}, {}},
        {1, {"In Item-Leiste: 2", "Liegt nur in der Leiste.", "ENTSORGEN"},
         {"KAUFEN"}},
        {2, {"Derzeit nicht kaufbar.", "ENTSORGEN"}, {"KAUFEN"}},
    };
    App app(ClientConfig{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        MarketPage page(app);
        page.parsePage(depotPage());
        page.selectedDepotIndex = c.index;
        PageHarness ui;
        ui.frame([&](ImVec2 o, float w) { return page.draw(o, w); });
        // Expected texts may be part of a longer line, but the hidden ones are compared whole, so
        // a button label is not confused with a sentence containing it.
        for (const char* t : c.shown) EXPECT_TRUE(ui.findContaining(t) != nullptr) << t << "\n" << ui.dump();
        for (const char* t : c.hidden) EXPECT_EQ(ui.find(t), nullptr) << t;
        EXPECT_NE(ui.find("--"), nullptr) << "an item without depot stock shows --";
        EXPECT_NE(ui.find("I9"), nullptr);
        // The belt always has its nine slots, although the page lists only three entries.
        EXPECT_EQ(ui.find("I10"), nullptr) << "nine belt slots";
        EXPECT_NE(ui.find("3"), nullptr) << "the belt's quantity above one";
    }
}

// The centre of belt slot k (1..9), found by its label.
ImVec2 beltSlot(DrawnMarket& m, int k) {
    // Draws a frame first so that the label's position is current. The label sits under its slot,
    // and 20 pixels above its top edge is inside the slot. The depot view must be showing, as the
    // label is taken as found.
    m.ui.frame(m.draw);
    const testing_support::RecordedText* label = m.ui.find("I" + std::to_string(k));
    return ImVec2(label->centre().x, label->min.y - 20.0f);
}

// The centre of the depot slot showing this quantity.
ImVec2 depotSlot(DrawnMarket& m, const char* quantity) {
    // The quantity stands in the lower part of the slot, so the point aimed at is 14 pixels above
    // it. The quantity has to be one that the page shows.
    m.ui.frame(m.draw);
    const testing_support::RecordedText* q = m.ui.find(quantity);
    return ImVec2(q->centre().x, q->min.y - 14.0f);
}

TEST(MarketDepotView, DragsDropsAndDoubleClicksPostMoves) {
    // Every act is done by the harness's mouse, so it always "succeeds": what counts is what it posts.
    using Act = std::function<void(DrawnMarket&)>;
    // Wraps an act without a result into the form that PostCase expects.
    auto act = [](Act a) {
        return [a](DrawnMarket& m) {
            a(m);
            return testing::AssertionSuccess();
        };
    };
    MarketServer server;
    ASSERT_TRUE(server.started);
    server.setPage(depotPage());
    server.server.delay(kMarktPath, std::chrono::milliseconds(0));
    // A move names the inventory entry and the target slot: 1 to 9 on the belt, 0 for the depot.
    // Dropping an item on its own slot, dragging one that is disabled or out of stock, and
    // double-clicking an empty slot send nothing.
    expectPosts(
        server, "page=inventar",
        {
            {"depot item onto belt slot 3", act([](DrawnMarket& m) { m.ui.drag(depotSlot(m, "4"), beltSlot(m, 3), m.draw); }),
             "ajax_action=update_slot&inventory_id=501&slot=3"},
            {"belt item onto another slot", act([](DrawnMarket& m) { m.ui.drag(beltSlot(m, 1), beltSlot(m, 5), m.draw); }),
             "ajax_action=update_slot&inventory_id=601&slot=5"},
            {"belt item onto its own slot", act([](DrawnMarket& m) { m.ui.drag(beltSlot(m, 1), beltSlot(m, 1), m.draw); }), ""},
            {"belt item back into the depot", act([](DrawnMarket& m) { m.ui.drag(beltSlot(m, 3), depotSlot(m, "3"), m.draw); }),
             "ajax_action=update_slot&inventory_id=602&slot=0"},
            {"disabled item cannot be dragged",
             act([](DrawnMarket& m) { m.ui.drag(depotSlot(m, "3"), beltSlot(m, 4), m.draw); }), ""},
            {"no depot stock cannot be dragged",
             act([](DrawnMarket& m) { m.ui.drag(depotSlot(m, "--"), beltSlot(m, 4), m.draw); }), ""},
            {"double click takes an item off the belt", act([](DrawnMarket& m) { m.ui.doubleClick(beltSlot(m, 3), m.draw); }),
             "ajax_action=update_slot&inventory_id=602&slot=0"},
            {"double click on an empty slot", act([](DrawnMarket& m) { m.ui.doubleClick(beltSlot(m, 2), m.draw); }), ""},
            {"a click or drop while a request is in flight", act([](DrawnMarket& m) {
                 // The hold comes before the load, so that request cannot finish during the drag.
                 // It is released afterwards because expectPosts then waits for the page to have
                 // nothing pending.
                 m.server.holdPages(true);
                 m.page.load();
                 m.ui.drag(depotSlot(m, "4"), beltSlot(m, 3), m.draw);
                 m.server.holdPages(false);
             }),
             ""},
        });
}

// A drop where the item already lies posts nothing. (ImGui itself refuses a drop
// on the dragged slot; a belt listing one item in two slots shows the rule.)
TEST(MarketDepotView, ADropOnASlotHoldingTheSameItemIsNotPosted) {
    MarketServer server;
    ASSERT_TRUE(server.started);
    json page = depotPage();
    // Both entries have inv_id 601, so the drop on slot 2 is a real drop in ImGui's eyes and only
    // the page's own comparison can refuse it.
    page["belt"] = json::array({json{{"inv_id", 601}, {"name", "Fackel"}}, json{{"inv_id", 601}, {"name", "Fackel"}}});
    server.setPage(page);
    DrawnMarket m(server);
    ASSERT_TRUE(m.open("page=inventar"));
    m.ui.drag(beltSlot(m, 1), beltSlot(m, 2), m.draw);
    ASSERT_TRUE(m.settled());
    EXPECT_TRUE(server.actions().empty());
    // The same drag onto an empty slot moves it, so the drag itself works (a second
    // apart, so the two presses on slot 1 are no double click).
    m.ui.frame(m.draw, 1.0f);
    m.ui.drag(beltSlot(m, 1), beltSlot(m, 4), m.draw);
    ASSERT_TRUE(m.settled());
    // The whole log holds this one move, which also confirms that the first drag sent nothing
    // later on.
    EXPECT_EQ(server.actions(), std::vector<std::string>{"ajax_action=update_slot&inventory_id=601&slot=4"});
}

// A drag that outlives the reply which removed its item posts nothing.
TEST(MarketDepotView, ADropOfAnItemNoLongerThereIsNotPosted) {
    MarketServer server;
    ASSERT_TRUE(server.started);
    server.setPage(depotPage());
    DrawnMarket m(server);
    ASSERT_TRUE(m.open("page=inventar"));
    // Both points are taken before the mouse goes down, because each helper draws a frame. The
    // drag is then done by hand, since the page has to change in the middle of it.
    const ImVec2 from = depotSlot(m, "4"), to = beltSlot(m, 4);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = from;
    m.ui.frame(m.draw);
    io.MouseDown[0] = true;
    m.ui.frame(m.draw);
    // Far enough for ImGui to take the held button as a drag and not as a click.
    io.MousePos = ImVec2(from.x + 20.0f, from.y + 20.0f);
    m.ui.frame(m.draw);
    // The item leaves the depot while it is carried.
    json without = depotPage();
    without["depot"].erase(0);
    // Applied directly instead of through a request. A pending request would block the drop by
    // itself and hide the check meant here, that the carried item still exists.
    m.page.parsePage(without);
    io.MousePos = to;
    // Two frames over the target with the button still down, so the slot is hovered before the
    // release.
    m.ui.frame(m.draw);
    m.ui.frame(m.draw);
    io.MouseDown[0] = false;
    m.ui.frame(m.draw);
    ASSERT_TRUE(m.settled());
    EXPECT_TRUE(server.actions().empty());
}

TEST(MarketDepotView, BuyAndDiscardPostTheirFields) {
    // The depot's first item selected, an amount typed, then a button and the dialog's answer, if any.
    auto press = [](const char* amount, const char* button, const char* confirm) {
        return [=](DrawnMarket& m) -> testing::AssertionResult {
            // Opening the page cleared the selection, so it is set here, after the reply.
            m.page.selectedDepotIndex = 0;
            m.page.buyAmountText = amount;
            if (!m.ui.clickText(button, m.draw)) return testing::AssertionFailure() << "no " << button;
            if (!confirm) return testing::AssertionSuccess();
            if (!m.ui.frameUntil(m.draw, [&] { return m.ui.find("Heiltrank wirklich dauerhaft entsorgen?") != nullptr; },
                                 std::chrono::seconds(5)))
                return testing::AssertionFailure() << "no dialog\n" << m.ui.dump();
            return answerDialog(m, confirm);
        };
    };
    MarketServer server;
    ASSERT_TRUE(server.started);
    server.setPage(depotPage());
    // Buying names the kind of item, id 21, and discarding the single inventory entry, inv_id 501.
    // The typed amount is held to 1..10000, and a discard goes out only once the dialog has been
    // confirmed.
    expectPosts(server, "page=inventar",
                {
                    {"buy 25000", press("25000", "KAUFEN", nullptr), "action=buy&item_id=21&amount=10000"},
                    {"buy -3", press("-3", "KAUFEN", nullptr), "action=buy&item_id=21&amount=1"},
                    {"discard", press("1", "ENTSORGEN", "Bestätigen"), "ajax_action=delete_inventory_item&inventory_id=501"},
                    {"discard cancelled", press("1", "ENTSORGEN", "Abbrechen"), ""},
                });
}

TEST(MarketFrameView, CategoryAndTabClicksLoadOnlyWhenTheyChangeSomething) {
    MarketServer server;
    ASSERT_TRUE(server.started);
    server.setPage(shopPage());
    DrawnMarket m(server);
    ASSERT_TRUE(m.open("page=markt&cat=gold_waffen"));
    const size_t before = server.pageQueries().size();
    ASSERT_TRUE(m.ui.clickText("GOLDWAFFEN", m.draw));
    ASSERT_TRUE(m.ui.clickText("HÄNDLER", m.draw));
    ASSERT_TRUE(m.settled());
    EXPECT_EQ(server.pageQueries().size(), before) << "the current category and tab load nothing";
    m.page.selectedDepotIndex = 2;
    ASSERT_TRUE(m.ui.clickText("SILBERWAFFEN", m.draw));
    // Checked before the reply is waited for, so it is the click on the category that clears the
    // selection and not the new page.
    EXPECT_EQ(m.page.selectedDepotIndex, -1);
    ASSERT_TRUE(m.settled());
    m.page.showHistory = true;
    // Position 0 is the tab, which is drawn above the rows; the haggle buttons with the same label
    // come after it.
    ASSERT_TRUE(m.ui.clickText("FEILSCHEN", m.draw, 0));
    ASSERT_TRUE(m.settled());
    EXPECT_TRUE(m.page.auctionMode);
    EXPECT_FALSE(m.page.showHistory);
    const std::vector<std::string> queries = server.pageQueries();
    ASSERT_EQ(queries.size(), before + 2);
    EXPECT_EQ(queries[before], "view=merchant&cat=silber_waffen");
    // The tab keeps the category just chosen and drops the history flag, so the address has no
    // history parameter.
    EXPECT_EQ(queries[before + 1], "view=auction&cat=silber_waffen");
}

// Long lists: a row far below the view is not drawn; the wheel over the list
// brings it into view, and there it acts like any other row.
TEST(MarketLongLists, OnlyRowsInViewAreDrawnAndScrolledInTheyAct) {
    // Each list numbers from its own thousand, so the id in a post shows both the list and the
    // row: 1299, 2299 and 4299 are the last rows. Stock counts from 10000 give each depot slot a
    // text of its own to be found by.
    json items = json::array(), auctions = json::array(), depot = json::array();
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        items.push_back(json{{"id", 1000 + i}, {"name", "Ware " + n}, {"can_buy", true}, {"price", 10}});
        auctions.push_back(json{{"id", 2000 + i}, {"name", "Los " + n}, {"seconds_left", 600}, {"min_bid", 7}});
        depot.push_back(json{{"inv_id", 3000 + i}, {"id", 4000 + i}, {"name", "Vorrat " + n}, {"depot", 10000 + i}, {"price", 5}});
    }
    // The last of the texts drawn, clicked.
    auto clickLast = [](const char* text) {
        return [=](DrawnMarket& m) {
            const size_t n = m.ui.all(text).size();
            if (n == 0 || !m.ui.clickText(text, m.draw, n - 1)) return testing::AssertionFailure() << "no " << text << "\n" << m.ui.dump();
            return testing::AssertionSuccess();
        };
    };
    struct Case {
        const char* target;
        json page;
        std::string first, last;  // what the first and the last row show
        std::function<testing::AssertionResult(DrawnMarket&)> act;  // on the last row
        std::string posted;
    };
    // The auction case types no bid, so the minimum of 7 is what gets sent. The depot case selects
    // the item by clicking its quantity and then buys the amount already in the field, 1.
    const Case cases[] = {
        {"page=markt&cat=gold_waffen", json{{"ok", true}, {"items", items}}, "Ware 0", "Ware 299", clickLast("JETZT ERWERBEN"),
         "action=buy&item_id=1299&amount=1"},
        {"page=auktionshaus", json{{"ok", true}, {"auctions", auctions}}, "Los 0", "Los 299", clickLast("BIETEN"),
         "action=bid&auction_id=2299&bid_amount=7&return_page=auktionshaus"},
        {"page=inventar", json{{"ok", true}, {"depot", depot}}, "10000", "10299",
         [](DrawnMarket& m) {
             if (!m.ui.clickText("10299", m.draw)) return testing::AssertionFailure() << "no 10299";
             if (!m.ui.frameUntil(m.draw, [&] { return m.ui.find("Vorrat 299") != nullptr; }, std::chrono::seconds(5)))
                 return testing::AssertionFailure() << "the click selects the item\n" << m.ui.dump();
             return m.ui.clickText("KAUFEN", m.draw) ? testing::AssertionSuccess() : testing::AssertionFailure() << "no KAUFEN";
         },
         "action=buy&item_id=4299&amount=1"},
    };
    MarketServer server;
    ASSERT_TRUE(server.started);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        server.setPage(c.page);
        DrawnMarket m(server);
        ASSERT_TRUE(m.open(c.target));
        m.ui.frame(m.draw);
        ASSERT_TRUE(m.ui.shows(c.first)) << m.ui.dump();
        // Looks among the drawn texts, so a row that was laid out and merely clipped away would
        // fail as well.
        EXPECT_EQ(m.ui.find(c.last), nullptr) << "a row far below the view is drawn";
        // The pointer has to be over the list for the wheel to move it. The distance is far more
        // than 300 rows need, so the list stops at its end.
        m.ui.wheel(m.ui.find(c.first)->centre(), -100000.0f, m.draw);
        m.ui.frame(m.draw);
        EXPECT_TRUE(m.ui.shows(c.last)) << "the wheel brings the last row\n" << m.ui.dump();
        // Once the end is reached, the rows that scrolled out above the view must no longer be
        // drawn either.
        EXPECT_EQ(m.ui.find(c.first), nullptr);
        const size_t before = server.actions().size();
        ASSERT_TRUE(c.act(m));
        ASSERT_TRUE(m.settled());
        const std::vector<std::string> actions = server.actions();
        ASSERT_EQ(actions.size(), before + 1);
        EXPECT_EQ(actions.back(), c.posted);
    }
}

}  // namespace
