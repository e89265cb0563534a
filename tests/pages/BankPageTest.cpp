// The bank's requests, replies, checkout and drawing, against the stand-in's bank.
#include "pages/league/BankPage.h"

#include "tests/pages/BankFixture.h"
#include "tests/pages/DrawnPageTest.h"
#include "tests/support/DeadPort.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/PageHarness.h"
#include "tests/support/TempDir.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using bank_test::BackEnd;
using bank_test::settle;
using bank_test::snapshotQuery;
using nlohmann::json;
using standin::CheckoutAnswer;
using testing_support::FakeOpener;
using testing_support::PageHarness;
using testing_support::TempDir;

// Builds a canned reply for replaceReply(). The type defaults to JSON, so just the HTML error
// pages name another one. The braces fill Reply by position, so a change in the order of its
// members has to be followed here.
standin::Reply body(int status, const std::string& text, const char* type = "application/json") {
    return standin::Reply{status, text, type, {}, {}, -1};
}

// A bank page on its own against the stand-in; snapshotLoaded() takes the first snapshot.
class BankOnStandIn : public ::testing::Test {
protected:
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs on against a
    // server that did not start.
    void SetUp() override { ASSERT_TRUE(server.started); }
    ::testing::AssertionResult snapshotLoaded() {
        // Without fields request() sends the plain snapshot GET. Success means that the request
        // was answered, not that the reply was accepted, because loaded is not looked at here; a
        // test that depends on acceptance checks it itself.
        page.request({});
        // The shift binds tighter than the conditional, so the text is attached to the failure
        // alone.
        return settle(page) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no snapshot";
    }

    // The order of these three members matters: app is built from the server's config and page
    // from app. Destruction runs backwards, so the page goes first and the server last.
    BackEnd server;
    App app{server.config()};
    BankPage page{app};
};

// ---- Free functions

TEST(BankCheckoutBase, TheSiteRootUnderTheApiBase) {
    struct Case {
        std::string apiBase;
        std::string root;
    };
    const std::vector<Case> cases = {
        {"https://spiel.example/public/api/", "https://spiel.example/"},
        {"http://127.0.0.1:8080/public/api/", "http://127.0.0.1:8080/"},
        {"https://spiel.example/game/public/api/", "https://spiel.example/game/"},
        // Cut at the first occurrence.
        {"https://x/public/api/public/api/", "https://x/"},
        {"https://spiel.example/api/", "https://spiel.example/api/"},
        {"https://spiel.example/public/apix/", "https://spiel.example/public/apix/"},
        {"https://spiel.example/public/api", "https://spiel.example/public/api"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(checkoutBaseUrl(c.apiBase), c.root) << c.apiBase;
}

TEST(BankGoldAmount, ReadAsTheLongestDecimalPrefix) {
    struct Case {
        const char* text;
        double amount;
    };
    // Leading blanks and a sign are accepted, and reading stops at the first character that does
    // not fit. A comma is such a character, so "2,5" is 2 while "2.5" is 2.5. Anything that would
    // not be a finite number gives 0: "1e999" overflows, and "inf" and "nan" are not taken as
    // words. Negative amounts pass through, so a caller has to reject them itself.
    const std::vector<Case> cases = {
        {"1", 1},       {"2,5", 2},    {"2.5", 2.5},     {"  7x", 7},    {"abc", 0},   {"", 0},       {"-3", -3},
        {"1e3", 1000},  {"1e999", 0},  {"-1e999", 0},    {"inf", 0},     {"nan", 0},   {"infinity", 0}, {" \t12", 12},
        {".5", 0.5},    {"+4", 4},
    };
    // NaN compares unequal to everything, so a NaN slipping through would fail here as well.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(bankGoldAmount(c.text), c.amount) << "'" << c.text << "'";
}

// ---- Requests

TEST(BankRequests, WhatIsSentAndWhen) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    struct Case {
        const char* name;
        std::string language;
        BankPage::Fields fields;
        std::string sent;
    };
    // No fields means a GET; with fields it is a POST whose body holds them in the given order,
    // followed by client_snapshot=1. An empty language falls back to "de". Values are
    // percent-encoded but otherwise sent as typed: the amount "2,5" leaves as 2%2C5, not as the 2
    // the page would calculate with.
    const std::vector<Case> cases = {
        {"snapshot", "de", {}, "GET " + snapshotQuery()},
        {"another language", "tr", {}, "GET " + snapshotQuery("tr")},
        {"no language", "", {}, "GET " + snapshotQuery()},
        {"a language to encode", "d e", {}, "GET " + snapshotQuery("d%20e")},
        {"exchange as typed", "de", {{"exchange_gold_silver", "1"}, {"gold_amount", "2,5"}},
         "POST " + snapshotQuery() + " exchange_gold_silver=1&gold_amount=2%2C5&client_snapshot=1"},
        {"gift code", "de", {{"redeem_gift_code", "1"}, {"gift_code", "A B&C"}},
         "POST " + snapshotQuery() + " redeem_gift_code=1&gift_code=A%20B%26C&client_snapshot=1"},
        {"colour reset", "en", {{"save_name_color", "1"}, {"name_color_reset", "1"}},
         "POST " + snapshotQuery("en") + " save_name_color=1&name_color_reset=1&client_snapshot=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.server.clearRequests();
        ClientConfig config = server.config();
        config.language = c.language;
        // The language is part of the config an App is built from, hence a new App and page per
        // case.
        App app(config);
        BankPage page(app);
        page.request(c.fields);
        page.request({{"second", "1"}});  // dropped: one request at a time
        ASSERT_TRUE(settle(page));
        // Comparing the whole log rather than its last entry also proves that the second request
        // was dropped and not merely delayed.
        EXPECT_EQ(server.log(), std::vector<std::string>{c.sent});
    }
}

TEST_F(BankOnStandIn, OpeningLoadsOnceUntilASnapshotIsThere) {
    // Holding the answers guarantees that the first request is still out when open() runs again,
    // so the second call meets exactly the state it is meant to test.
    server.routes->hold(true);
    page.open();
    page.open();  // a request is out
    server.routes->hold(false);
    ASSERT_TRUE(settle(page));
    ASSERT_TRUE(page.loaded);
    page.open();  // a snapshot is there
    // Checked straight after the third open(), before anything could be answered: no request was
    // started. The log then confirms a single GET for all three calls.
    EXPECT_FALSE(page.pending.has_value());
    EXPECT_EQ(server.log(), std::vector<std::string>{"GET " + snapshotQuery()});
}

// ---- Replies

TEST(BankReplies, WhatIsAcceptedAndWhatItSets) {
    struct Case {
        const char* name;
        std::optional<standin::Reply> reply;  // none: the stand-in's bank
        bool envelope, redirect, refused;
        bool accepted;
        std::string error;
        std::string message;
        bool messageOk;
    };
    // The body decides, not the status: a 500 with ok true is accepted, while HTML with a 502
    // fails and shows the status. For ok, true and the number 1 count, the text "true" does not. A
    // refusal's message goes to errorText and leaves messageText at "alt"; an accepted reply
    // overwrites messageText when it carries a message, and without success that message counts as
    // bad news. A numeric message is printed as a float, so 12 becomes "12.000000".
    const std::vector<Case> cases = {
        {"the bank", std::nullopt, false, false, false, true, "", "alt", false},
        {"in an envelope", std::nullopt, true, false, false, true, "", "alt", false},
        {"redirect", std::nullopt, false, true, false, false, "Anmeldung nötig.", "alt", false},
        {"redirect in an envelope", std::nullopt, true, true, false, false, "Anmeldung nötig.", "alt", false},
        {"refused without message", std::nullopt, false, false, true, false, "Bank nicht ladbar.", "alt", false},
        {"refused with message", body(200, R"({"ok":false,"message":"Gesperrt"})"), false, false, false, false, "Gesperrt", "alt", false},
        {"ok as a number", body(200, R"({"ok":1,"message":"Hallo","success":1})"), false, false, false, true, "", "Hallo", true},
        {"ok as text", body(200, R"({"ok":"true"})"), false, false, false, false, "Bank nicht ladbar.", "alt", false},
        {"a message, no success", body(200, R"({"ok":true,"message":"Nein"})"), false, false, false, true, "", "Nein", false},
        {"a number as message", body(200, R"({"ok":true,"message":12})"), false, false, false, true, "", "12.000000", false},
        {"an array", body(200, R"([{"ok":true}])"), false, false, false, false, "Bank nicht ladbar.", "alt", false},
        {"a string", body(200, R"("ok")"), false, false, false, false, "Bank nicht ladbar.", "alt", false},
        {"no JSON", body(502, "<html>Bad Gateway</html>", "text/html"), false, false, false, false, "Bank nicht ladbar (HTTP 502)", "alt", false},
        {"JSON with a 500", body(500, R"({"ok":true})"), false, false, false, true, "", "alt", false},
    };
    BackEnd server;
    ASSERT_TRUE(server.started);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.routes->replaceReply(c.reply);
        server.routes->setEnvelope(c.envelope);
        server.routes->setRedirect(c.redirect);
        server.routes->setRefused(c.refused);
        App app(server.config());
        BankPage page(app);
        // Marker values planted before the request. They let the checks below tell a field that
        // was left alone from one that was cleared or replaced; a fresh page also starts with
        // loaded false, so loaded can be compared with accepted directly.
        page.snapshot = json{{"vorher", true}};
        page.messageText = "alt";
        page.request({});
        ASSERT_TRUE(settle(page));
        EXPECT_EQ(page.loaded, c.accepted);
        EXPECT_EQ(page.errorText, c.error);
        EXPECT_EQ(page.messageText, c.message);
        EXPECT_EQ(page.messageOk, c.messageOk);
        if (c.accepted) {
            EXPECT_NE(page.snapshot, (json{{"vorher", true}}));
            EXPECT_FALSE(page.snapshot.contains("json")) << "the envelope is taken off";
        } else {
            EXPECT_EQ(page.snapshot, (json{{"vorher", true}})) << "the last snapshot stays";
        }
    }
}

TEST(BankReplies, NoResponseAtAll) {
    Http::init();
    {
        ClientConfig config;
        // Nothing listens on this port, so the connection fails and there is no status to report;
        // the page shows that as HTTP 0.
        config.api_base = "http://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/public/api/";
        App app(config);
        BankPage page(app);
        page.request({});
        ASSERT_TRUE(settle(page));
        EXPECT_EQ(page.errorText, "Bank nicht ladbar (HTTP 0)");
        EXPECT_FALSE(page.loaded);
    }
    Http::shutdown();
}

TEST_F(BankOnStandIn, AnErrorHidesLaterMessagesUntilAnAcceptedReply) {
    ASSERT_TRUE(snapshotLoaded());
    server.routes->setRefused(true);
    page.request({{"redeem_gift_code", "1"}, {"gift_code", "x"}});
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(page.errorText, "Bank nicht ladbar.");
    // loaded says that a snapshot has been accepted at some time. A later refusal does not take it
    // back, since the last snapshot is still there to draw.
    EXPECT_TRUE(page.loaded) << "never reset";
    // A refused checkout's message stays behind the error.
    server.routes->setCheckout(CheckoutAnswer::RefusedMessage);
    page.startCheckout("stripe_checkout.php", 1);
    ASSERT_TRUE(settle(page));
    // The two texts are independent: the checkout wrote its refusal to messageText and did not
    // touch errorText, so the older error is still the one the player sees.
    EXPECT_EQ(page.errorText, "Bank nicht ladbar.");
    EXPECT_EQ(page.messageText, "Paket nicht verfügbar.");
    server.routes->setRefused(false);
    page.request({{"redeem_gift_code", "1"}, {"gift_code", "x"}});
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(page.errorText, "");
    // A wrong gift code still arrives in an accepted reply. It clears the error, and the failure
    // is told by the message together with messageOk false.
    EXPECT_EQ(page.messageText, "Gutschein ungültig.");
    EXPECT_FALSE(page.messageOk);
}

TEST_F(BankOnStandIn, TheNameColourFieldTakesTheServersOnlyWhileUntouched) {
    ASSERT_TRUE(snapshotLoaded());
    // The value #ffffff serves as the mark for "untouched". As long as the field holds it, a
    // reply's colour is written in; any other text counts as the player's and is kept.
    EXPECT_EQ(page.nameColorText, "#c9a96a") << "still #ffffff, it takes the server's";
    page.nameColorText = "#123456";
    // The colour sent differs from the one in the field, so the check below can tell the player's
    // text from a colour coming back with the reply.
    page.request({{"save_name_color", "1"}, {"name_color", "#abcdef"}});
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(page.nameColorText, "#123456") << "the player's edit stays";
    // Back at #ffffff, a reset's reply writes the server's colour in.
    page.nameColorText = "#ffffff";
    page.request({{"save_name_color", "1"}, {"name_color_reset", "1"}});
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(page.nameColorText, "#c9a96a");
    // An empty colour in the reply leaves it.
    server.routes->replaceReply(body(200, R"({"ok":true,"balance":{"name_color":""}})"));
    // The reply before this one filled the field, so it has to go back to #ffffff first. Otherwise
    // the rule for edited text would keep it, and the empty colour would not be put to the test.
    page.nameColorText = "#ffffff";
    page.request({});
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(page.nameColorText, "#ffffff");
}

// ---- The stand-in's bank, which the tests above lean on

TEST_F(BankOnStandIn, ExchangeGiftAndColourPerSession) {
    ASSERT_TRUE(snapshotLoaded());
    const std::vector<std::string> sessions = server.server.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    const std::string session = sessions.front();
    const double gold = server.routes->gold(session), silver = server.routes->silver(session);
    // The exchange takes 2 gold. With at least 10 in the wallet it cannot fail for lack of gold.
    ASSERT_GE(gold, 10.0);
    struct Case {
        const char* name;
        BankPage::Fields fields;
        std::string message;
        bool success;
        double goldAfter, silverAfter;  // moved from the start
    };
    // The rows build on each other and must stay in this order. "2,5" is read as 2, so 2 gold
    // leave and 2 x 100 = 200 silver arrive; the refused rows repeat -2 and 200 because nothing
    // moves. The gift code adds its gold once, and the second attempt is refused with the wallet
    // as it was.
    const std::vector<Case> cases = {
        {"exchange 2,5", {{"exchange_gold_silver", "1"}, {"gold_amount", "2,5"}}, "Getauscht.", true, -2, 200},
        {"unreadable", {{"exchange_gold_silver", "1"}, {"gold_amount", "abc"}}, "Ungültige Menge.", false, -2, 200},
        {"more than there is", {{"exchange_gold_silver", "1"}, {"gold_amount", "1e9"}}, "Nicht genug Gold.", false, -2, 200},
        {"a wrong gift code", {{"redeem_gift_code", "1"}, {"gift_code", "NOPE"}}, "Gutschein ungültig.", false, -2, 200},
        {"the gift code", {{"redeem_gift_code", "1"}, {"gift_code", standin::kBankGiftCode}}, "Gutschein eingelöst.", true,
         -2 + standin::kBankGiftGold, 200},
        {"the gift code again", {{"redeem_gift_code", "1"}, {"gift_code", standin::kBankGiftCode}}, "Gutschein ungültig.", false,
         -2 + standin::kBankGiftGold, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page.request(c.fields);
        ASSERT_TRUE(settle(page));
        EXPECT_EQ(page.messageText, c.message);
        EXPECT_EQ(page.messageOk, c.success);
        EXPECT_DOUBLE_EQ(server.routes->gold(session), gold + c.goldAfter);
        EXPECT_DOUBLE_EQ(server.routes->silver(session), silver + c.silverAfter);
        EXPECT_DOUBLE_EQ(page.snapshot["balance"]["gold"].get<double>(), gold + c.goldAfter) << "the snapshot shows the wallet";
    }
    page.request({{"save_name_color", "1"}, {"name_color", "#00ff00"}});
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(server.routes->nameColour(session), "#00ff00");
    EXPECT_EQ(page.snapshot["balance"]["name_color"], "#00ff00");
    page.request({{"save_name_color", "1"}, {"name_color_reset", "1"}});
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(server.routes->nameColour(session), "#c9a96a");
}

// ---- Checkout

TEST(BankCheckout, OnlyAnHttpsAddressReachesTheOpener) {
    TempDir dir;
    FakeOpener opener(dir);
    BackEnd server;
    ASSERT_TRUE(server.started);
    struct Case {
        const char* name;
        CheckoutAnswer answer;
        std::string message;
    };
    const std::string refused = "Zahlung konnte nicht gestartet werden.";
    // What comes back has to be an absolute https address without a line feed; the other shapes
    // all end in the same refusal text unless the back end sends its own message. The reply that
    // is not JSON takes another path: it sets errorText with the status and leaves messageText
    // alone.
    const std::vector<Case> cases = {
        {"empty address", CheckoutAnswer::EmptyAddress, refused},
        {"refused with message", CheckoutAnswer::RefusedMessage, "Paket nicht verfügbar."},
        {"refused silently", CheckoutAnswer::RefusedSilent, refused},
        {"http", CheckoutAnswer::Http, refused},
        {"file", CheckoutAnswer::File, refused},
        {"javascript", CheckoutAnswer::Script, refused},
        {"a line feed", CheckoutAnswer::LineFeed, refused},
        {"relative", CheckoutAnswer::Relative, refused},
        {"no JSON", CheckoutAnswer::NotJson, ""},
    };
    App app(server.config());
    BankPage page(app);
    page.request({});
    ASSERT_TRUE(settle(page));
    // A copy, not a reference, so that it stays as it was for the comparisons after each checkout.
    const json before = page.snapshot;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.routes->setCheckout(c.answer);
        // One page runs through all the cases, so its state is set anew each time. The consent is
        // ticked again to show that a refusal keeps it, and errorText is cleared because a
        // checkout's refusal would not do so.
        page.consentGiven = true;
        page.messageText = "alt";
        page.errorText.clear();
        page.startCheckout("stripe_checkout.php", 2);
        ASSERT_TRUE(settle(page));
        EXPECT_TRUE(page.consentGiven) << "kept";
        EXPECT_FALSE(page.messageOk);
        if (c.answer == CheckoutAnswer::NotJson) {
            EXPECT_EQ(page.errorText, "Bank nicht ladbar (HTTP 500)");
            EXPECT_EQ(page.messageText, "alt");
        } else {
            EXPECT_EQ(page.messageText, c.message);
            EXPECT_EQ(page.errorText, "");
        }
        EXPECT_EQ(page.snapshot, before);
    }
    // Then a good one: the opener gets that address, and only it.
    server.routes->setCheckout(CheckoutAnswer::Address);
    page.errorText.clear();
    page.consentGiven = true;
    // The endpoint and id differ from those in the loop, so the address in the opener's record can
    // be traced to this checkout.
    page.startCheckout("stripe_premium_checkout.php", 21);
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(page.messageText, "Zahlungsseite wurde geöffnet.");
    EXPECT_TRUE(page.messageOk);
    EXPECT_FALSE(page.consentGiven);
    EXPECT_EQ(page.snapshot, before) << "a checkout never renews the snapshot";
    // The list is compared whole. An address let through by one of the refused cases above would
    // appear here as an extra entry.
    EXPECT_EQ(opener.calls(1), std::vector<std::string>{"https://127.0.0.1/pay/stripe_premium_checkout/21"});
}

TEST(BankCheckout, AnOpenerThatCannotStartIsARefusal) {
    TempDir dir;
    const char* oldPath = std::getenv("PATH");
    // The value is copied before PATH changes, because setenv() may invalidate the pointer that
    // getenv() returned.
    const std::string saved = oldPath ? oldPath : "";
    ::setenv("PATH", dir.path().c_str(), 1);  // no xdg-open anywhere
    BackEnd server;
    ASSERT_TRUE(server.started);
    App app(server.config());
    BankPage page(app);
    page.consentGiven = true;
    page.startCheckout("stripe_checkout.php", 1);
    ASSERT_TRUE(settle(page));
    ::setenv("PATH", saved.c_str(), 1);
    // The back end supplied an address, but no program could be started with it. The player gets
    // the same text as for a refused address, and the consent stays ticked because no payment page
    // was opened.
    EXPECT_EQ(page.messageText, "Zahlung konnte nicht gestartet werden.");
    EXPECT_FALSE(page.messageOk);
    EXPECT_TRUE(page.consentGiven);
}

TEST(BankCheckout, PostsToTheSiteRootWithoutSnapshotField) {
    TempDir dir;
    FakeOpener opener(dir);
    BackEnd server;
    ASSERT_TRUE(server.started);
    struct Case {
        const char* endpoint;
        int32_t id;
        bool sent;
    };
    // Pack ids start at 1: with 0 or a negative id startCheckout() returns without sending. The
    // endpoint is passed on as it is, so the four addresses differ just in the path and the id.
    const std::vector<Case> cases = {
        {"stripe_checkout.php", 1, true},          {"stripe_silver_checkout.php", 12, true},
        {"stripe_advantage_checkout.php", 31, true}, {"stripe_mercenary_checkout.php", 41, true},
        {"stripe_checkout.php", 0, false},         {"stripe_checkout.php", -4, false},
    };
    App app(server.config());
    BankPage page(app);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.endpoint) + " " + std::to_string(c.id));
        server.server.clearRequests();
        page.startCheckout(c.endpoint, c.id);
        // Looked at before settle(), while the answer has not been taken yet: the flag is set by
        // startCheckout() itself, and afterwards it would say nothing about whether a request went
        // out.
        EXPECT_EQ(page.checkoutPending, c.sent);
        ASSERT_TRUE(settle(page));
        // The path begins right at the site root, without public/api, and the body ends with
        // widerruf_verzicht=1 instead of the client_snapshot=1 that the bank's own actions append.
        const std::vector<std::string> expected =
            c.sent ? std::vector<std::string>{"POST /" + std::string(c.endpoint) + " ajax=1&pack_id=" + std::to_string(c.id) + "&widerruf_verzicht=1"}
                   : std::vector<std::string>{};
        EXPECT_EQ(server.log(), expected);
    }
    // A request out: nothing.
    server.server.clearRequests();
    server.routes->hold(true);
    page.request({});
    page.startCheckout("stripe_checkout.php", 1);
    // pending is taken by the snapshot request at this point, so checkoutPending is what shows
    // that the checkout was dropped and not queued.
    EXPECT_FALSE(page.checkoutPending);
    server.routes->hold(false);
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(server.log(), std::vector<std::string>{"GET " + snapshotQuery()}) << "only the request that was out";
    // Four for the four rows that were sent. The two bad ids and the checkout attempted during the
    // snapshot request added none.
    EXPECT_EQ(opener.calls(4).size(), 4u);
}

// ---- Drawing

class BankDrawn : public testing_support::DrawnPageTest<BackEnd, BankPage> {
protected:
    // Lets the base fixture know that a request is out.
    bool busy() const override { return static_cast<bool>(page.pending); }
    // A snapshot of the test's own, accepted as if the back end had sent it.
    void loadReply(const json& reply) {
        // The replacement stays in force for later bank requests of the same test, so an action
        // clicked afterwards is answered with this reply too. The frame at the end is needed
        // because ui looks up texts as they were last drawn.
        server.routes->replaceReply(body(200, reply.dump()));
        page.request({});
        ASSERT_TRUE(waitIdle());
        ASSERT_TRUE(page.loaded);
        frame();
    }
};

TEST_F(BankDrawn, LoadingTextThenBanking) {
    // With the answer held, the page stays in its loading state for as many frames as the checks
    // need.
    server.routes->hold(true);
    page.open();
    const float height = frame();
    const auto* loading = ui.find("Bank wird geladen …");
    ASSERT_TRUE(loading) << ui.dump();
    EXPECT_EQ(loading->colour, IM_COL32(232, 220, 196, 255));
    EXPECT_TRUE(ui.shows("WILLKOMMEN IM PAYMENT BEREICH"));
    EXPECT_TRUE(ui.shows("BANKING"));
    EXPECT_TRUE(ui.shows("BALANCE"));
    // 44 for what stands above the status line and 24 for the loading text. A status line adds 32
    // between them, which makes 100 in the check further down.
    EXPECT_FLOAT_EQ(height, 44.0f + 24.0f);
    // With text for the status line, it comes before the loading text.
    page.errorText = "Anmeldung nötig.";
    EXPECT_FLOAT_EQ(frame(), 44.0f + 32.0f + 24.0f);
    EXPECT_GT(ui.find("Bank wird geladen …")->min.y, ui.find("Anmeldung nötig.")->min.y);
    server.routes->hold(false);
    ASSERT_TRUE(until([&] { return page.loaded; }));
    frame();
    EXPECT_FALSE(ui.find("Bank wird geladen …"));
    for (const char* shown : {"GOLD TAUSCHEN", "Tausche Gold in Silber 1:100", "= 100 Silber", "OK", "GUTSCHEIN", "EINLÖSEN",
                              "GOLDTALER UND SILBERTALER", "PREMIUM-MITGLIEDSCHAFT", "VORTEILSPAKETE", "SÖLDNER-PAKETE",
                              "· Eigene Arena", "Zahlungsmethoden verfügbar."})
        EXPECT_TRUE(ui.shows(shown)) << shown << "\n" << ui.dump();
    // One button for each of the four section tiles.
    EXPECT_EQ(ui.all("AUSWÄHLEN").size(), 4u);
    EXPECT_FALSE(ui.find("JETZT KAUFEN")) << "no section chosen";
}

TEST_F(BankDrawn, TheBalanceCards) {
    struct Case {
        const char* name;
        json balance;
        std::vector<std::pair<std::string, ImU32>> shown;  // text and colour
        std::vector<std::string> absent;
    };
    const ImU32 gold = IM_COL32(255, 204, 0, 255), dim = IM_COL32(200, 176, 144, 255);
    // A card's days line depends on its active flag: premium_days 12 with premium_active false
    // shows "Kein Premium" and no days. Amounts are rounded and grouped with dots, so 1234567.6
    // becomes 1.234.568, while days are cut, so 3.9 becomes 3. doppler_via_premium replaces the
    // days with "Über Premium", but just when doppler_active is set as well.
    const std::vector<Case> cases = {
        {"all running",
         {{"gold", 1234567.6}, {"silver", 5}, {"premium_active", true}, {"premium_days", 12}, {"doppler_active", true}, {"doppler_days", 5},
          {"crafting_active", true}, {"crafting_days", 3.9}, {"mercenary_active", true}, {"mercenary_label", "Bis Freitag"}},
         {{"1.234.568", gold}, {"5", gold}, {"Aktiv", gold}, {"Noch 12 Tage", dim}, {"Noch 5 Tage", dim}, {"Noch 3 Tage", dim},
          {"Bis Freitag", dim}, {"GOLD", IM_COL32(240, 217, 160, 255)}, {"SÖLDNER", IM_COL32(240, 217, 160, 255)}},
         {"Inaktiv", "Kein Premium"}},
        {"nothing running",
         {{"gold", 0}, {"silver", "12"}, {"premium_active", false}, {"premium_days", 12}, {"doppler_active", false}, {"doppler_days", 5}},
         {{"Kein Premium", dim}, {"Inaktiv", dim}, {"0", gold}},
         {"Noch 12 Tage", "Noch 5 Tage", "Aktiv"}},
        {"doppler through premium",
         {{"premium_active", true}, {"premium_days", 30}, {"doppler_active", true}, {"doppler_via_premium", true}, {"doppler_days", 9}},
         {{"Über Premium", gold}, {"Noch 30 Tage", dim}},
         {"Noch 9 Tage"}},
        {"via premium alone is not running", {{"doppler_active", false}, {"doppler_via_premium", true}}, {{"Inaktiv", dim}}, {"Über Premium"}},
    };
    openLoaded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round left BALANCE active. Going back first makes the click below a real
        // change of tab.
        page.showBalance = false;
        loadReply(json{{"ok", true}, {"balance", c.balance}});
        ASSERT_TRUE(ui.clickText("BALANCE", drawer));
        // The click changes the page's state; the cards themselves are first drawn in the frame
        // after it.
        frame();
        EXPECT_TRUE(page.showBalance);
        for (const auto& [text, colour] : c.shown) {
            const auto* t = ui.find(text);
            ASSERT_TRUE(t) << text << "\n" << ui.dump();
            EXPECT_EQ(t->colour, colour) << text;
        }
        for (const std::string& text : c.absent) EXPECT_FALSE(ui.find(text)) << text;
        EXPECT_FALSE(ui.find("GOLD TAUSCHEN"));
    }
    // Six cards in two rows of three: the tab ends 90 below the second row's top.
    const auto* goldLabel = ui.find("GOLD");
    const auto* doppler = ui.find("DOPPLER");
    ASSERT_TRUE(goldLabel && doppler);
    // DOPPLER is the fourth card and so opens the second row: the same left edge as GOLD and one
    // row height of 86 further down.
    EXPECT_FLOAT_EQ(doppler->min.y - goldLabel->min.y, 86.0f);
    EXPECT_FLOAT_EQ(doppler->min.x, goldLabel->min.x);
    EXPECT_FLOAT_EQ(frame(), 44.0f + 86.0f + 90.0f);
}

TEST_F(BankDrawn, TabsSwitchAndBalanceWithoutABalanceObjectDrawsBanking) {
    openLoaded();
    // A section is set beforehand so that a click which wrongly counted as a change of tab would
    // be noticed, since a real change clears it.
    page.selectedSection = "gold";
    ASSERT_TRUE(ui.clickText("BANKING", drawer));  // the active cell: nothing changes
    EXPECT_EQ(page.selectedSection, "gold");
    EXPECT_FALSE(page.showBalance);
    ASSERT_TRUE(ui.clickText("BALANCE", drawer));
    EXPECT_TRUE(page.showBalance);
    EXPECT_EQ(page.selectedSection, "");
    frame();
    EXPECT_EQ(ui.find("BALANCE")->colour, IM_COL32(255, 204, 0, 255)) << "active";
    EXPECT_EQ(ui.find("BANKING")->colour, IM_COL32(26, 18, 8, 255));
    page.selectedSection = "premium";
    ASSERT_TRUE(ui.clickText("BALANCE", drawer));
    EXPECT_EQ(page.selectedSection, "premium");
    ASSERT_TRUE(ui.clickText("BANKING", drawer));
    EXPECT_FALSE(page.showBalance);
    EXPECT_EQ(page.selectedSection, "");
    // BALANCE active but no balance object: the BANKING content.
    for (const json& balance : {json(nullptr), json::array(), json("x")}) {
        loadReply(json{{"ok", true}, {"balance", balance}});
        // The flag is set directly because the last click went to BANKING. It is not enough for
        // the balance cards: balance also has to be a JSON object, and null, an array or a text
        // all fall back to the BANKING content.
        page.showBalance = true;
        frame();
        EXPECT_TRUE(ui.shows("GOLD TAUSCHEN")) << balance.dump();
    }
}

TEST_F(BankDrawn, ExchangePanelRateAmountAndButton) {
    struct Case {
        const char* name;
        json rate;
        bool enabled;
        std::string typed;
        std::string rateLine;
        std::string result;
        bool sends;
    };
    // The result is the amount read from the text times the rate: "2,5" gives 2 x 100 = 200. A
    // missing rate, 0 or a rate sent as text counts as 1. Zero and negative amounts still show
    // their result, for example -200, but are not sent. With the exchange disabled the calculation
    // stays visible and just the button is gone.
    const std::vector<Case> cases = {
        {"rate 100, 2,5", 100, true, "2,5", "Tausche Gold in Silber 1:100", "= 200 Silber", true},
        {"abc", 100, true, "abc", "Tausche Gold in Silber 1:100", "= 0 Silber", false},
        {"inf", 100, true, "inf", "Tausche Gold in Silber 1:100", "= 0 Silber", false},
        {"negative", 100, true, "-2", "Tausche Gold in Silber 1:100", "= -200 Silber", false},
        {"no rate", nullptr, true, "3", "Tausche Gold in Silber 1:1", "= 3 Silber", true},
        {"rate 0", 0, true, "3", "Tausche Gold in Silber 1:1", "= 3 Silber", true},
        {"rate 1", 1, true, "3", "Tausche Gold in Silber 1:1", "= 3 Silber", true},
        {"rate 2", 2, true, "3", "Tausche Gold in Silber 1:2", "= 6 Silber", true},
        {"rate as text", "50", true, "3", "Tausche Gold in Silber 1:1", "= 3 Silber", true},
        {"no exchange", 100, false, "3", "Tausche Gold in Silber 1:100", "= 300 Silber", false},
    };
    openLoaded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json reply{{"ok", true}, {"exchange_enabled", c.enabled}};
        // A null rate in the table means that the key is left out of the reply altogether.
        if (!c.rate.is_null()) reply["exchange_rate"] = c.rate;
        loadReply(reply);
        page.goldAmountText = c.typed;
        frame();
        EXPECT_TRUE(ui.shows(c.rateLine)) << ui.dump();
        EXPECT_TRUE(ui.shows(c.result)) << ui.dump();
        EXPECT_EQ(ui.find("OK") != nullptr, c.enabled);
        // The snapshot request made by loadReply() must not count among what the button sends.
        server.server.clearRequests();
        if (c.enabled) {
            // The button is drawn for an amount of 0 or below as well, so it can be found and
            // clicked there too. Whether the click had an effect is decided by the log, not by the
            // click's return value.
            ASSERT_TRUE(ui.clickText("OK", drawer));
            frame();
        }
        ASSERT_TRUE(waitIdle());
        const std::vector<std::string> sent =
            c.sends ? std::vector<std::string>{"POST " + snapshotQuery() + " exchange_gold_silver=1&gold_amount=" +
                                               (c.typed == "2,5" ? std::string("2%2C5") : c.typed) + "&client_snapshot=1"}
                    : std::vector<std::string>{};
        EXPECT_EQ(server.log(), sent);
    }
}

TEST_F(BankDrawn, PanelsAndTilesShareTheWidthByTheFlags) {
    struct Case {
        const char* name;
        json flags;
        int panels;
        std::vector<std::string> tiles;
    };
    // A flag counts when it is true or a nonzero number; the text "true" does not, so the last row
    // lacks the gold tile but has the gift panel and the mercenary tile. Either gold_enabled or
    // silver_enabled is enough for the shared gold and silver tile, and the premium and advantage
    // tiles need no flag.
    const std::vector<Case> cases = {
        {"everything", {{"gift", true}, {"gold_enabled", true}, {"mercenary_enabled", true}}, 3,
         {"GOLDTALER UND SILBERTALER", "PREMIUM-MITGLIEDSCHAFT", "VORTEILSPAKETE", "SÖLDNER-PAKETE"}},
        {"no gift, silver only", {{"silver_enabled", true}}, 2, {"GOLDTALER UND SILBERTALER", "PREMIUM-MITGLIEDSCHAFT", "VORTEILSPAKETE"}},
        {"no flags", json::object(), 2, {"PREMIUM-MITGLIEDSCHAFT", "VORTEILSPAKETE"}},
        {"flags as numbers and texts", {{"gift", 1}, {"gold_enabled", "true"}, {"mercenary_enabled", 2}}, 3,
         {"PREMIUM-MITGLIEDSCHAFT", "VORTEILSPAKETE", "SÖLDNER-PAKETE"}},
    };
    openLoaded();
    const float W = ui.width();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json reply = c.flags;
        reply["ok"] = true;
        loadReply(reply);
        // Panels share the width after the gaps of 8 are taken off. At a width of 1000, three
        // panels are (1000 - 2 x 8) / 3 = 328 wide.
        const float B = (W - static_cast<float>(c.panels - 1) * 8.0f) / static_cast<float>(c.panels);
        const auto* heading = ui.find("GOLD TAUSCHEN");
        ASSERT_TRUE(heading);
        // The exchange panel is the second one, so its heading starts after one panel, one gap of
        // 8 and the panel's inner margin of 8: 328 + 8 + 8 = 344 in the example of width 1000.
        EXPECT_FLOAT_EQ(heading->min.x, ui.origin().x + B + 8.0f + 8.0f);
        EXPECT_EQ(ui.find("GUTSCHEIN") != nullptr, c.panels == 3);
        const auto buttons = ui.all("AUSWÄHLEN");
        ASSERT_EQ(buttons.size(), c.tiles.size());
        const float T = (W - static_cast<float>(c.tiles.size() - 1) * 8.0f) / static_cast<float>(c.tiles.size());
        for (size_t i = 0; i < c.tiles.size(); ++i) {
            const auto* title = ui.find(c.tiles[i]);
            ASSERT_TRUE(title) << c.tiles[i];
            // Tiles are laid out like the panels but with their own count: four in a width of 1000
            // are 244 wide and start at 0, 252, 504 and 756. Titles are centred in their tile,
            // hence the comparison of centres.
            const float left = ui.origin().x + static_cast<float>(i) * (T + 8.0f);
            EXPECT_NEAR(title->centre().x, left + T / 2, 1.0f) << c.tiles[i];
        }
    }
}

TEST_F(BankDrawn, ChoosingASectionShowsItsListsAndClearsTheConsent) {
    openLoaded();
    page.consentGiven = true;
    ASSERT_TRUE(ui.clickText("AUSWÄHLEN", drawer, 2));  // the advantage packs
    EXPECT_EQ(page.selectedSection, "doppler");
    EXPECT_FALSE(page.consentGiven);
    frame();
    EXPECT_TRUE(ui.shows("DOPPLER"));
    EXPECT_TRUE(ui.shows("SP-VERDOPPLER"));
    // Two cards in each of the two lists.
    EXPECT_EQ(ui.all("JETZT KAUFEN").size(), 4u);
    EXPECT_TRUE(ui.shows("7 Tage"));
    EXPECT_TRUE(ui.shows("0 Tage")) << "a day pack without title shows its amount line";
    EXPECT_TRUE(ui.shows("SP-Verdoppler 30"));
    // The same tile again: the purchase area goes.
    const float withLists = frame();
    // The tile works as a toggle: clicking the chosen one clears the section, and the page gets
    // shorter by the lists.
    ASSERT_TRUE(ui.clickText("AUSWÄHLEN", drawer, 2));
    EXPECT_EQ(page.selectedSection, "");
    EXPECT_LT(frame(), withLists);
    EXPECT_FALSE(ui.find("JETZT KAUFEN"));
}

TEST_F(BankDrawn, PackCards) {
    openLoaded();
    page.selectedSection = "gold";
    frame();
    // Titles, amounts with the bonus, prices.
    for (const char* shown : {"GOLD KAUFEN", "SILBER KAUFEN", "100 Gold", "500 Gold  +50", "€4,99", "€19,99", "10.000 Silber",
                              "60.000 Silber  +5000", "Diesen Monat bereits gekauft."})
        EXPECT_TRUE(ui.shows(shown)) << shown << "\n" << ui.dump();
    EXPECT_EQ(ui.find("Diesen Monat bereits gekauft.")->colour, IM_COL32(255, 153, 153, 255));
    // Gold: five packs, one bought this month; silver: two.
    EXPECT_EQ(ui.all("JETZT KAUFEN").size(), 4u + 2u);
    // Gold and silver are separate lists, and each has its own consent row.
    EXPECT_EQ(ui.all("Widerruf: Ausführung vor Fristende, das Widerrufsrecht erlischt mit der Gutschrift.").size(), 2u);
    // Four gold cards in a row of this width, the fifth on the next row.
    const auto* first = ui.find("100 Gold");
    const auto* fifth = ui.find("5.000 Gold");
    ASSERT_TRUE(first && fifth);
    EXPECT_FLOAT_EQ(fifth->min.x, first->min.x);
    // Rows of cards are 176 apart, measured from one title to the title below it.
    EXPECT_FLOAT_EQ(fifth->min.y - first->min.y, 176.0f);
    // A premium title comes from the server; days for day packs.
    page.selectedSection = "premium";
    frame();
    EXPECT_TRUE(ui.shows("Premium Quartal"));
    EXPECT_TRUE(ui.shows("90 Tage  +10"));
    EXPECT_TRUE(ui.shows("NAMENSFARBE"));
    EXPECT_TRUE(ui.shows("SPEICHERN"));
}

TEST_F(BankDrawn, FiveCardsInANarrowWidthTakeThreeRowsAndTheConsentFollows) {
    // A second harness with a page width of 500 in the same window size. The fixture's drawer is
    // reused, so it is the same page drawn into less room.
    PageHarness narrow(ImVec2(1920.0f, 1080.0f), ImVec2(40.0f, 30.0f), 500.0f);
    page.open();
    ASSERT_TRUE(narrow.frameUntil(drawer, [&] { return page.loaded && !page.pending; }));
    page.selectedSection = "gold";
    narrow.frame(drawer);
    const auto* first = narrow.find("100 Gold");
    const auto* fifth = narrow.find("5.000 Gold");
    const auto consent = narrow.all("Widerruf: Ausführung vor Fristende, das Widerrufsrecht erlischt mit der Gutschrift.");
    ASSERT_TRUE(first && fifth && !consent.empty()) << narrow.dump();
    // Two cards fit side by side, so the rows hold 1-2, 3-4 and 5. The fifth is two rows below the
    // first, 352 in all, and starts at the same left edge.
    EXPECT_FLOAT_EQ(fifth->min.y - first->min.y, 2 * 176.0f);
    EXPECT_FLOAT_EQ(fifth->min.x, first->min.x);
    // The consent row 176 below the last row's top (the title sits 56 into its card).
    EXPECT_FLOAT_EQ(consent[0]->min.y - (fifth->min.y - 56.0f), 176.0f);
}

TEST_F(BankDrawn, TheGoldSectionWithoutGoldPacks) {
    openLoaded();
    // gold_packs is left out although gold is enabled. The gold heading is still drawn, and the
    // one button and the one consent row counted below belong to the silver list.
    loadReply(json{{"ok", true}, {"gold_enabled", true}, {"silver_packs", json::array({{{"id", 5}, {"amount", 10}, {"eur", 1}}})}});
    page.selectedSection = "gold";
    frame();
    EXPECT_TRUE(ui.shows("GOLD KAUFEN"));
    EXPECT_TRUE(ui.shows("SILBER KAUFEN"));
    EXPECT_EQ(ui.all("JETZT KAUFEN").size(), 1u);
    EXPECT_EQ(ui.all("Widerruf: Ausführung vor Fristende, das Widerrufsrecht erlischt mit der Gutschrift.").size(), 1u);
    // The silver heading right under the gold one: no cards, no consent row between.
    EXPECT_FLOAT_EQ(ui.find("SILBER KAUFEN")->min.y - ui.find("GOLD KAUFEN")->min.y, 20.0f);
}

// The field the player is in keeps what it shows when a reply comes; the
// reply's colour lands once the field is left.
TEST_F(BankDrawn, TheServersColourWaitsWhileThePlayerIsInTheField) {
    openLoaded();
    page.selectedSection = "premium";
    // At #ffffff the field would take the reply's colour, so the player being in it is the one
    // thing left that can hold the colour back.
    page.nameColorText = "#ffffff";
    frame();
    const auto* heading = ui.find("NAMENSFARBE");
    ASSERT_TRUE(heading) << ui.dump();
    // The field is reached by its offset from the heading, 40 to the right and 28 down. The check
    // that an item is active catches a layout change that would make this click miss.
    ui.click(ImVec2(heading->min.x + 40.0f, heading->min.y + 28.0f), drawer);
    frame();
    ASSERT_TRUE(ImGui::IsAnyItemActive()) << "in the colour field";
    loadReply(json{{"ok", true}, {"balance", {{"can_color", true}, {"name_color", "#abcdef"}}}});
    EXPECT_EQ(page.nameColorText, "#ffffff");
    ui.click(ImVec2(5.0f, 1000.0f), drawer);  // out of the field
    // The same reply is sent again, so this shows that a reply arriving after the field was left
    // is taken over.
    loadReply(json{{"ok", true}, {"balance", {{"can_color", true}, {"name_color", "#abcdef"}}}});
    EXPECT_EQ(page.nameColorText, "#abcdef");
}

// Nothing is sent by a buy button without the consent, for a pack bought this
// month, one that cannot be bought, or one without an id.
TEST_F(BankDrawn, BuyButtonsThatSendNothing) {
    TempDir dir;
    FakeOpener opener(dir);
    openLoaded();
    page.selectedSection = "gold";
    frame();
    server.server.clearRequests();
    // Without consent every button is disabled.
    for (size_t i = 0; i < 4; ++i) {
        // clickText() finds disabled buttons too, so a click that lands but starts no request is
        // what is being tested here.
        ASSERT_TRUE(ui.clickText("JETZT KAUFEN", drawer, i));
        EXPECT_FALSE(page.pending.has_value()) << i;
    }
    // With consent only the packs that can be bought: the gold list's cards 1, 2 (3 has no button), 4 can_buy false, 5 id 0.
    page.consentGiven = true;
    // Indices count buttons, not cards. The third card has no button, so 2 and 3 are the fourth
    // and fifth card.
    for (size_t i : {2u, 3u}) {
        ASSERT_TRUE(ui.clickText("JETZT KAUFEN", drawer, i));
        EXPECT_FALSE(page.pending.has_value()) << i;
    }
    EXPECT_EQ(server.log(), std::vector<std::string>{});
    // The counterpart to the clicks above: the second card can be bought and does send, so the
    // silence before was not caused by clicks that miss.
    ASSERT_TRUE(ui.clickText("JETZT KAUFEN", drawer, 1));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(server.log(), std::vector<std::string>{"POST /stripe_checkout.php ajax=1&pack_id=2&widerruf_verzicht=1"});
    EXPECT_EQ(opener.calls(1), std::vector<std::string>{"https://127.0.0.1/pay/stripe_checkout/2"});
}

// A long pack list draws only the rows of cards in the window's view; scrolled
// down as the host's stage scrolls, the last card shows and buys.
TEST_F(BankDrawn, OnlyPackRowsInViewAreDrawnAndScrolledInTheyBuy) {
    TempDir dir;
    FakeOpener opener(dir);
    openLoaded();
    json packs = json::array();
    // Ids and titles run in step, so the pack_id in the log tells which card was clicked.
    for (int i = 1; i <= 400; ++i) packs.push_back(json{{"id", i}, {"title", "Paket " + std::to_string(i)}, {"amount", i}, {"eur", 1}});
    loadReply(json{{"ok", true}, {"gold_enabled", true}, {"gold_packs", packs}});
    page.selectedSection = "gold";
    page.consentGiven = true;
    // As the main frame hosts a page: it scrolls with the stage, whose content is as high as the page says.
    const PageHarness::Draw stage = [this](ImVec2 o, float w) {
        // Moving the origin up by the scroll offset makes the page scroll with the window. The
        // Dummy of the page's height gives ImGui the scroll range; the cursor is put back to the
        // page's top before it, because drawing has moved it.
        const ImVec2 at(o.x, o.y - ImGui::GetScrollY());
        const float height = page.draw(at, w);
        ImGui::SetCursorScreenPos(at);
        ImGui::Dummy(ImVec2(1.0f, height));
        return height;
    };
    ui.frame(stage);
    ASSERT_TRUE(ui.shows("Paket 1")) << ui.dump();
    EXPECT_EQ(ui.find("Paket 400"), nullptr) << "a card far below the view is drawn";
    // Far more than the content's height: ImGui limits the scroll to its range, so the view ends
    // at the bottom whatever the exact height is.
    ui.wheel(ImVec2(500.0f, 500.0f), -100000.0f, stage);
    ui.frame(stage);
    EXPECT_TRUE(ui.shows("Paket 400")) << ui.dump();
    EXPECT_TRUE(ui.shows("Widerruf: Ausführung vor Fristende, das Widerrufsrecht erlischt mit der Gutschrift."));
    EXPECT_EQ(ui.find("Paket 1"), nullptr);
    server.server.clearRequests();
    // How many buttons are drawn depends on the rows in view, so the last one is found by count.
    // There are no silver packs in this reply, which makes it the button of pack 400.
    const size_t buttons = ui.all("JETZT KAUFEN").size();
    ASSERT_GT(buttons, 0u);
    ASSERT_TRUE(ui.clickText("JETZT KAUFEN", stage, buttons - 1));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(server.log(), std::vector<std::string>{"POST /stripe_checkout.php ajax=1&pack_id=400&widerruf_verzicht=1"});
}

// Doppler and SP share the endpoint and ids: each list is its own id scope, so the second list's controls work.
TEST_F(BankDrawn, TheSecondOfTwoListsWithTheSameEndpointWorks) {
    TempDir dir;
    FakeOpener opener(dir);
    openLoaded();
    page.selectedSection = "doppler";
    frame();
    const std::string consent = "Widerruf: Ausführung vor Fristende, das Widerrufsrecht erlischt mit der Gutschrift.";
    ASSERT_EQ(ui.all(consent).size(), 2u);
    // The SP list's box (left of its text) ticks the one flag.
    const auto boxOf = [&](size_t nth) {
        const auto* text = ui.all(consent)[nth];
        // A point inside the box, taken from the consent text: 14 left of its edge and 8 below its
        // top.
        return ImVec2(text->min.x - 14.0f, text->min.y + 8.0f);
    };
    // Three clicks on one shared flag: the second list ticks it, the first clears it, the second
    // ticks it again. It ends ticked, as the purchase below needs.
    ui.click(boxOf(1), drawer);
    EXPECT_TRUE(page.consentGiven);
    ui.click(boxOf(0), drawer);
    EXPECT_FALSE(page.consentGiven) << "the doppler list's box shows and toggles the same flag";
    ui.click(boxOf(1), drawer);
    ASSERT_TRUE(page.consentGiven);
    server.server.clearRequests();
    // Buttons are numbered across both lists: 0 and 1 are doppler, 2 and 3 are SP. Index 3 must
    // therefore send pack 32.
    ASSERT_TRUE(ui.clickText("JETZT KAUFEN", drawer, 3));  // the SP list's second card
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(server.log(), std::vector<std::string>{"POST /stripe_advantage_checkout.php ajax=1&pack_id=32&widerruf_verzicht=1"});
    EXPECT_EQ(opener.calls(1), std::vector<std::string>{"https://127.0.0.1/pay/stripe_advantage_checkout/32"});
    frame();
    const auto* status = ui.find("Zahlungsseite wurde geöffnet.");
    ASSERT_TRUE(status) << ui.dump();
    EXPECT_EQ(status->colour, IM_COL32(159, 223, 159, 255));
    EXPECT_FALSE(page.consentGiven);
}

TEST_F(BankDrawn, ControlsWaitWhileARequestIsOut) {
    openLoaded();
    page.selectedSection = "premium";
    // Consent and gift code are filled in beforehand, so that a missing input cannot be the reason
    // why the buttons do nothing.
    page.consentGiven = true;
    page.giftCodeText = "CODE";
    frame();
    server.server.clearRequests();
    server.routes->hold(true);
    // Any request will do to occupy the page. The made-up field makes it easy to recognise in the
    // log.
    page.request({{"x", "1"}});
    for (const char* button : {"OK", "EINLÖSEN", "SPEICHERN", "ZURÜCKSETZEN", "JETZT KAUFEN"}) ASSERT_TRUE(ui.clickText(button, drawer)) << button;
    ASSERT_TRUE(ui.clickText("AUSWÄHLEN", drawer));
    // Choosing a section sends nothing, so the log would not show it. The unchanged section and
    // the kept consent prove that the tile was blocked as well.
    EXPECT_EQ(page.selectedSection, "premium");
    EXPECT_TRUE(page.consentGiven);
    server.routes->hold(false);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(server.log(), std::vector<std::string>{"POST " + snapshotQuery() + " x=1&client_snapshot=1"}) << "only the held request";
    // Afterwards each sends one POST.
    for (const char* button : {"SPEICHERN", "ZURÜCKSETZEN", "EINLÖSEN"}) {
        server.server.clearRequests();
        ASSERT_TRUE(ui.clickText(button, drawer)) << button;
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(server.log().size(), 1u) << button;
    }
}

TEST_F(BankDrawn, StatusLineColours) {
    struct Case {
        const char* name;
        std::string error;
        std::string message;
        bool ok;
        std::string shown;
        ImU32 colour;
    };
    // errorText takes precedence over messageText and is drawn red even while messageOk is true.
    // Without an error, messageOk picks green or red.
    const std::vector<Case> cases = {
        {"good news", "", "Gutschein eingelöst.", true, "Gutschein eingelöst.", IM_COL32(159, 223, 159, 255)},
        {"bad news", "", "Gutschein ungültig.", false, "Gutschein ungültig.", IM_COL32(255, 153, 153, 255)},
        {"an error hides the message", "Bank nicht ladbar.", "Gutschein eingelöst.", true, "Bank nicht ladbar.", IM_COL32(255, 153, 153, 255)},
    };
    openLoaded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page.errorText = c.error;
        page.messageText = c.message;
        page.messageOk = c.ok;
        frame();
        const auto* t = ui.find(c.shown);
        ASSERT_TRUE(t) << ui.dump();
        EXPECT_EQ(t->colour, c.colour);
        // The line starts right below the 44 of the page's head, with its text 5 further down.
        EXPECT_FLOAT_EQ(t->min.y, ui.origin().y + 44.0f + 5.0f);
        if (!c.error.empty()) {
            EXPECT_FALSE(ui.find(c.message));
        }
    }
}

// A failed load is asked again only after a pause that doubles: 2, 4, 8 s of the ImGui clock.
TEST_F(BankDrawn, AFailingBackEndIsAskedAtMostFourTimesInTenSeconds) {
    struct Case {
        const char* name;
        standin::Reply reply;
    };
    const std::vector<Case> cases = {
        {"login needed", body(200, R"({"redirect":"index.php?page=login"})")},
        {"a 500", body(500, "<html>Fehler</html>", "text/html")},
        {"refused", body(200, R"({"ok":false})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app2(server.config());
        BankPage failing(app2);
        // open() is not called on this page: drawing it is what starts the first load and the
        // repeats.
        PageHarness::Draw draw = [&](ImVec2 o, float w) { return failing.draw(o, w); };
        server.routes->replaceReply(c.reply);
        server.server.clearRequests();
        std::vector<double> sentAt;  // ImGui time of each load
        const double start = ImGui::GetTime();
        while (ImGui::GetTime() - start < 10.0) {
            // Replies are taken between frames, so a round trip takes no ImGui time.
            ASSERT_TRUE(settle(failing));
            // Stamps each new log entry with the current ImGui time. The server's log carries no
            // such time, so it has to be noted as soon as the entry turns up.
            for (size_t n = server.log().size(); sentAt.size() < n;) sentAt.push_back(ImGui::GetTime() - start);
            // Moves the ImGui clock on by 0.1 s, so the ten seconds pass in about a hundred frames
            // without real waiting.
            ui.frame(draw, 0.1f);
        }
        ASSERT_FALSE(failing.loaded);
        // With pauses of 2 and 4 s the loads fall near 0, 2 and 6 s, and the next one would come
        // near 14 s, outside the window. So at least three are expected.
        ASSERT_GE(sentAt.size(), 3u) << "it does ask again";
        EXPECT_LE(sentAt.size(), 4u);
        // The pause before load i is 2 x 2^(i-1) seconds, that is 2 and then 4. The 0.15 allows
        // for the clock moving in steps of 0.1.
        for (size_t i = 1; i < sentAt.size(); ++i)
            EXPECT_GE(sentAt[i] - sentAt[i - 1], 2.0 * static_cast<double>(1u << (i - 1)) - 0.15) << "pause before load " << i;
    }
}

TEST_F(BankDrawn, AnAcceptedSnapshotStartsThePauseAgain) {
    server.routes->setRedirect(true);
    page.open();
    ASSERT_TRUE(waitIdle());
    // One failure has happened, so the stored delay has already doubled from 2 to 4 for the next
    // one.
    EXPECT_DOUBLE_EQ(page.retryDelay, 4.0);
    server.routes->setRedirect(false);
    // open() is not called a second time, so the snapshot has to come from the page's own repeat.
    ASSERT_TRUE(until([&] { return page.loaded; }));
    EXPECT_DOUBLE_EQ(page.retryDelay, BankPage::kFirstRetryDelay);
    EXPECT_EQ(page.errorText, "");
}

}  // namespace
