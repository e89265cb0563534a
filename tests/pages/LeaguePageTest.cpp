// The league page's views, requests and replies against the stand-in back end,
// and its cards as the player reads and clicks them.
#include "pages/league/LeaguePage.h"

#include "tests/pages/LeagueFixture.h"
#include "tests/support/DeadPort.h"
#include "tests/support/PageHarness.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using league_test::BackEnd;
using nlohmann::json;
using testing_support::PageHarness;

// Upper bound for the polling loops written out in this file. A reply that stays out then fails
// its test instead of hanging the run.
constexpr auto kGiveUpAfter = std::chrono::seconds(30);

// Polls without drawing until the request in flight is answered.
bool settle(LeaguePage& page) {
    const auto start = std::chrono::steady_clock::now();
    // Taking one reply can start the next request: poll() clears an answered action and begins the
    // reload in the same call. The loop therefore runs through such a chain to its end, and the
    // time limit covers the chain as a whole. A true result says that nothing is in flight, not
    // that the reply was accepted; callers check error and loaded for that.
    while (page.request) {
        if (std::chrono::steady_clock::now() - start > kGiveUpAfter) return false;
        page.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// ---- Targets

TEST(UrlParamValue, FindsTheFirstWholeKey) {
    struct Case {
        const char* target;
        const char* key;
        const char* value;
    };
    // The first case holds "view=" twice, once inside "review=1", so a plain text search would
    // give "1" instead of "clan". A target may lack the question mark, the first of two equal keys
    // wins, and the value comes back as written, still encoded. A missing key and an empty value
    // both give the empty string, so callers cannot tell them apart.
    const Case cases[] = {
        {"a?review=1&view=clan", "view", "clan"},
        {"view=missions", "view", "missions"},
        {"index.php?page=liga&view=clan&x=1", "view", "clan"},
        {"a?view=&page=liga", "view", ""},
        {"a?views=1", "view", ""},
        {"a?xview=1", "view", ""},
        {"?view=a&view=b", "view", "a"},
        {"a?view=cl%41n+x", "view", "cl%41n+x"},
        {"a?page=liga", "view", ""},
        {"", "view", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(urlParamValue(c.target, c.key), c.value) << c.target;
}

// Tests how a navigation target is turned into a view, with one back end shared by all cases and
// an app and page made anew for each. A page kept from the case before could already hold the
// wanted view's reply and would then send no request.
TEST(LeaguePageOpen, ChoosesTheViewFromTheTarget) {
    struct Case {
        const char* target;
        const char* view;
    };
    // page=soeldner beats the view parameter wherever it stands, while "apage" does not count as
    // page. A view the page does not know falls back to gladiator. The last case falls back too:
    // the value is compared undecoded, so "turnier%26x" is not "turnier".
    const Case cases[] = {
        {"index.php?page=soeldner&view=clan", "soeldner"},
        {"page=soeldner", "soeldner"},
        {"index.php?page=liga&view=clan", "clan"},
        {"index.php?page=liga&view=arena", "gladiator"},
        {"index.php?page=liga", "gladiator"},
        {"x?apage=liga&view=clan", "clan"},
        {"x?apage=soeldner&view=turnier", "turnier"},
        {"index.php?page=liga&review=1&view=missions", "missions"},
        {"index.php?page=liga&view=soeldner", "soeldner"},
        {"index.php?view=turnier&page=soeldner", "soeldner"},
        {"index.php?page=liga&view=turnier%26x", "gladiator"},
    };
    BackEnd server;
    ASSERT_TRUE(server.started);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        App app(server.config());
        LeaguePage page(app);
        page.view = "missions";  // so that every case changes it, or proves it was chosen
        page.open(c.target);
        EXPECT_EQ(page.view, c.view);
        EXPECT_TRUE(page.request.has_value()) << "nothing accepted yet: the view loads";
        EXPECT_TRUE(settle(page));
    }
}

// Opening a view whose reply is already held costs no request, while changing the view does. The
// counts at the end come from the back end's own log, so a surplus request would show there even
// if the page hid it.
TEST(LeaguePageOpen, LoadsAViewOnceAndAsksWithItsAddress) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    App app(server.config());
    LeaguePage page(app);
    page.open("index.php?page=liga&view=clan");
    ASSERT_TRUE(settle(page));
    EXPECT_TRUE(page.loaded);
    page.open("index.php?page=liga&view=clan");
    EXPECT_FALSE(page.request.has_value()) << "the same view's reply is there";
    page.open("index.php?page=soeldner");
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(server.ligaQueries(), std::vector<std::string>{"view=clan"});
    EXPECT_EQ(server.soeldnerGets(), 1u);
    // The mercenary view has a path of its own, so its address carries no view parameter, unlike
    // the league views, which share one path.
    EXPECT_TRUE(server.requests("GET", standin::kSoeldnerPath).front().query.empty());
}

// A view the server named goes into the address encoded, so it cannot add parameters.
TEST(LeaguePageOpen, AViewNamedByTheServerIsEncodedInTheAddress) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    App app(server.config());
    LeaguePage page(app);
    page.parseResponse(json{{"ok", true}, {"view", "clan&admin=1"}, {"cards", json::array()}});
    EXPECT_EQ(page.view, "clan&admin=1");
    page.load();
    ASSERT_TRUE(settle(page));
    // Inside the value & becomes %26 and = becomes %3D. The back end therefore reads one
    // parameter, view, and no second one called admin.
    EXPECT_EQ(server.ligaQueries(), std::vector<std::string>{"view=clan%26admin%3D1"});
}

// ---- Replies

struct ReplyCase {
    const char* name;
    std::string body;
    // Whether the body replaces the reply held so far. A refused one leaves the old cards in
    // place.
    bool accepted;
    // What page.error holds afterwards. It is empty for an accepted reply, which also wipes the
    // error set beforehand.
    std::string error;
};

TEST(LeaguePageReplies, OnlyAnObjectWithOkTrueIsAccepted) {
    // The number 1 passes for ok, the text "true" does not. A refusal shows the server's message,
    // with a number turned into text, or else the default sentence. An object wrapped in "json" is
    // unwrapped first, and its view is taken over as well.
    const std::vector<ReplyCase> cases = {
        {"ok", R"({"ok":true,"cards":[]})", true, ""},
        {"ok as a number", R"({"ok":1,"cards":[]})", true, ""},
        {"ok as text", R"({"ok":"true","message":"Nicht eingeloggt"})", false, "Nicht eingeloggt"},
        {"not ok without message", R"({"ok":false})", false, "Kampfplätze nicht ladbar."},
        {"message as a number", R"({"ok":false,"message":503})", false, "503"},
        {"array", R"([{"ok":true}])", false, "Kampfplätze nicht ladbar."},
        {"null", "null", false, "Kampfplätze nicht ladbar."},
        {"wrapped", R"({"json":{"ok":true,"cards":[],"view":"clan"}})", true, ""},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        App app(ClientConfig{});
        LeaguePage page(app);
        // Gives the page an older reply that differs from every accepted body below, so that
        // comparing the reply before and after shows whether it was replaced. The old error does
        // the same for the message: accepted or refused, "vorher" must be gone.
        page.parseResponse(json{{"ok", true}, {"view", "missions"}, {"cards", json::array({{{"name", "Alt"}}})}});
        page.error = "vorher";
        const json before = page.reply;
        BackEnd server;
        ASSERT_TRUE(server.started);
        server.routes->replaceReplies("GET", standin::Reply{200, c.body, "application/json", {}});
        // The app began with an empty configuration, since the first reply was handed in directly.
        // The page looks up the address when it loads, so setting it now is early enough, but it
        // has to come before load().
        page.app.config = server.config();
        page.load();
        ASSERT_TRUE(settle(page));
        EXPECT_EQ(page.error, c.error);
        EXPECT_EQ(page.reply != before, c.accepted);
        // A refused reply still counts as loaded because it was readable JSON. A body that cannot
        // be parsed leaves loaded as it was, as the test with the deep nesting shows.
        EXPECT_TRUE(page.loaded);
        if (std::string(c.name) == "wrapped") {
            EXPECT_EQ(page.view, "clan");
        }
    }
}

// The body decides, not the HTTP status: a 500 with ok true is accepted like a 200 and leaves no
// error.
TEST(LeaguePageReplies, AnyStatusWithAnAcceptedBodyShowsItsCards) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    server.routes->replaceReplies("GET", standin::Reply{500, R"({"ok":true,"cards":[]})", "application/json", {}});
    App app(server.config());
    LeaguePage page(app);
    PageHarness ui;
    auto draw = [&](ImVec2 o, float w) { return page.draw(o, w); };
    page.open("index.php?page=liga");
    // Drawing the page polls it, so the frames themselves bring the reply in and settle() is not
    // needed. The extra frame afterwards is drawn wholly with the reply in place, and the texts
    // are read from that one.
    ASSERT_TRUE(ui.frameUntil(draw, [&] { return page.loaded; }));
    ui.frame(draw);
    EXPECT_TRUE(ui.shows("Keine Einträge.")) << ui.dump();
    EXPECT_TRUE(page.error.empty());
}

TEST(LeaguePageReplies, AReplyNestedTooDeepIsTakenAsNoJson) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    std::string deep;
    // The brackets are balanced, so the body is well-formed JSON and is turned down for its depth
    // alone. Without a depth limit, handling 5000 nested arrays recursively could exhaust the
    // stack.
    for (int i = 0; i < 5000; ++i) deep += "[";
    for (int i = 0; i < 5000; ++i) deep += "]";
    server.routes->replaceReplies("GET", standin::Reply{200, R"({"ok":true,"cards":)" + deep + "}", "application/json", {}});
    App app(server.config());
    LeaguePage page(app);
    page.open("index.php?page=liga");
    ASSERT_TRUE(settle(page));
    // The same sentence as for a body that is no JSON at all, with the HTTP status added. The
    // status is 200 here, which tells this apart from a refusal by the back end, whose error
    // carries no status.
    EXPECT_EQ(page.error, "Kampfplätze nicht ladbar (HTTP 200)");
    EXPECT_FALSE(page.loaded);
}

// The stand-in's gladiator view, drawn, with the back end then gone.
TEST(LeaguePageReplies, ARefusedPortShowsTheTransportTextAndKeepsTheCards) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    App app(server.config());
    LeaguePage page(app);
    PageHarness ui;
    auto draw = [&](ImVec2 o, float w) { return page.draw(o, w); };
    page.open("index.php?page=liga");
    ASSERT_TRUE(ui.frameUntil(draw, [&] { return page.loaded; }));
    server.server.stop();
    // The next request goes to the new address because load() reads it from the configuration at
    // that moment. The cards of the first reply are already held by then, so the frames below can
    // show the error and the cards together.
    page.app.config.api_base = testing_support::deadBaseUrl() + "/public/api/";
    page.load();
    ASSERT_TRUE(ui.frameUntil(draw, [&] { return !page.request; }));
    ui.frame(draw);
    const std::string prefix = "Verbindung fehlgeschlagen: ";
    // The prefix is the page's own text and what follows comes from the transport. The wording of
    // that part can differ between systems, so it is only required to be there.
    ASSERT_EQ(page.error.rfind(prefix, 0), 0u) << page.error;
    EXPECT_GT(page.error.size(), prefix.size()) << "the transport's own text follows";
    EXPECT_TRUE(ui.shows(page.error));
    EXPECT_TRUE(ui.shows("Arena von Ostrum")) << ui.dump();
    EXPECT_TRUE(page.loaded);
    for (int i = 0; i < 10; ++i) ui.frame(draw);
    EXPECT_FALSE(page.request.has_value()) << "no reload after a failed exchange";
}

// Every answered action reloads the view; a body that is no JSON does not.
TEST(LeaguePageReplies, ActionRepliesAndWhatFollowsThem) {
    struct Case {
        const char* name;
        std::optional<standin::Reply> postReply;  // none: the stand-in's own answer
        FormFields fields;
        std::string error;
        std::string info;
        bool reloads;
    };
    // The first three bodies are answers, whether they accept or refuse: they replace both error
    // and info and bring a reload. The last is no answer, so info keeps "vorher" and the view is
    // not fetched again.
    const std::vector<Case> cases = {
        {"refused by the back end", std::nullopt,
         {{"merc_action", "start"}, {"character_id", "4711"}, {"reward_character_id", "4711"}, {"arena_id", "99"},
          {"contract_type", "crates"}, {"crate_loot_type", "silver"}, {"duration_hours", "1"}, {"sp_reward_enabled", "1"}},
         "Diese Arena steht dem Gladiator nicht offen.", "", true},
        {"accepted", std::nullopt, {{"merc_action", "train_upgrade"}, {"character_id", "4712"}}, "",
         "Training von Tessa verbessert.", true},
        {"refused without a message", standin::Reply{200, R"({"ok":false})", "application/json", {}},
         {{"merc_action", "claim"}, {"contract_id", "1"}}, "Aktion fehlgeschlagen.", "", true},
        {"no JSON", standin::Reply{502, "<html>Bad Gateway</html>", "text/html", {}},
         {{"merc_action", "claim"}, {"contract_id", "1"}}, "Kampfplätze nicht ladbar (HTTP 502)", "vorher", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackEnd server;
        ASSERT_TRUE(server.started);
        App app(server.config());
        LeaguePage page(app);
        page.open("page=soeldner");
        ASSERT_TRUE(settle(page));
        page.info = "vorher";
        // Set by hand so that the check below can see whether the reply took the open question
        // back.
        page.cancelConfirm = true;
        server.routes->replaceReplies("POST", c.postReply);
        page.postAction(c.fields);
        EXPECT_TRUE(page.actionPosted);
        page.postAction({{"merc_action", "cancel"}});  // dropped: one request at a time
        const auto start = std::chrono::steady_clock::now();
        // Waits for the action alone and not with settle(), which would run on through the reload
        // and hide whether one had started. The poll that clears actionPosted also starts the
        // reload, so request can be checked straight after the loop.
        while (page.actionPosted && std::chrono::steady_clock::now() - start < kGiveUpAfter) {
            page.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(page.error, c.error);
        EXPECT_EQ(page.info, c.info);
        EXPECT_EQ(page.request.has_value(), c.reloads);
        EXPECT_EQ(!page.cancelConfirm, c.reloads) << "an answered action clears the question";
        ASSERT_TRUE(settle(page));
        // One fetch comes from opening the page, the second from the reload. The single POST in
        // the next check proves that the cancel sent during the first action was dropped and not
        // queued.
        EXPECT_EQ(server.soeldnerGets(), c.reloads ? 2u : 1u);
        EXPECT_EQ(server.routes->posts().size(), 1u);
    }
}

TEST(LeaguePageReplies, AViewChosenDuringARequestIsLoadedAfterItsReply) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    // Keeps the first request in flight until the second open() has been made. Without the hold
    // this would depend on timing.
    server.server.delay(standin::kLigaPath, standin::kHeldUntilReleased);
    App app(server.config());
    LeaguePage page(app);
    page.open("index.php?page=liga&view=clan");
    page.open("index.php?page=liga&view=missions");
    EXPECT_EQ(page.view, "missions") << "chosen, not fetched";
    server.server.delay(standin::kLigaPath, std::chrono::milliseconds(0));
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(page.view, "clan") << "the reply names its own view";
    // The reply to the first request sets the view back to clan, so the choice made meanwhile is
    // given up and missions is not asked for: the log holds one query.
    EXPECT_EQ(server.ligaQueries(), std::vector<std::string>{"view=clan"});

    // After an answered action the reload fetches the view chosen meanwhile.
    page.postAction({{"merc_action", "train_upgrade"}, {"character_id", "4711"}});
    // No hold is needed this time. However early the action's reply arrives, it is taken in
    // poll(), which runs only after this line, so the reload it starts already finds turnier as
    // the view.
    page.open("index.php?page=liga&view=turnier");
    const auto start = std::chrono::steady_clock::now();
    while (page.actionPosted && std::chrono::steady_clock::now() - start < kGiveUpAfter) {
        page.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(server.ligaQueries(), (std::vector<std::string>{"view=clan", "view=turnier"}));
    EXPECT_EQ(page.view, "turnier");
}

// ---- Drawing the card views

const json kCards = json::parse(R"({"ok":true,"view":"gladiator","subheader":"GLADIATOREN-ARENA: Liga 3","cards":[
  {"active":true,"playable":true,"name":"Arena von Ostrum","level_text":"Level 1 - 10",
   "desc":["Die Heimatarena.",42,"Kisten und Kreaturen."],"footer":"12 in der Arena","enter":12},
  {"playable":true,"name":"Übungsplatz","enter":0,"button":"ÜBEN"},
  {"playable":false,"name":"Katakomben","status":"AB LEVEL 30"},
  {"playable":false,"name":"Festung","status":"AB LEVEL 40","button":"GESPERRT"}]})");

// Cards without a back end: a test hands a reply to parseResponse() and reads the texts of the
// next drawn frame. The order of the members matters, as page is built from app and drawer calls
// page. A test that needs requests starts its own back end and sets app.config.
class LeagueCards : public ::testing::Test {
protected:
    LeagueCards() : page(app) {}
    void SetUp() override { setLanguage("de"); }
    // The language is a setting outside the fixture and would outlive the test. It is put back
    // here because a test that switches to English may end early.
    void TearDown() override { setLanguage("de"); }

    float draw() { return ui.frame(drawer); }

    App app{ClientConfig{}};
    LeaguePage page;
    PageHarness ui;
    PageHarness::Draw drawer = [this](ImVec2 o, float w) { return page.draw(o, w); };
};

TEST_F(LeagueCards, ShowTheirTextsInTheirColours) {
    page.parseResponse(kCards);
    draw();
    const auto* active = ui.find("Arena von Ostrum");
    const auto* other = ui.find("Übungsplatz");
    ASSERT_TRUE(active && other) << ui.dump();
    // The two colours tell the active card's name from the others.
    EXPECT_EQ(active->colour, rgbColor(0xffcc00));
    EXPECT_EQ(other->colour, rgbColor(0xd4af37));
    EXPECT_TRUE(ui.shows("GLADIATOREN-ARENA: Liga 3"));
    EXPECT_TRUE(ui.shows("Level 1 - 10"));
    EXPECT_TRUE(ui.shows("12 in der Arena"));
    // Description: only the texts, one font size apart.
    const auto* first = ui.find("- Die Heimatarena.");
    const auto* second = ui.find("- Kisten und Kreaturen.");
    ASSERT_TRUE(first && second);
    // The number 42 stands between these two in the reply. Had it kept an empty line, the distance
    // would be two font sizes instead of one.
    EXPECT_FLOAT_EQ(second->min.y - first->min.y, first->size);
    EXPECT_EQ(ui.findContaining("42"), nullptr);
    // Buttons: the default label, the card's own, the status box, the card's label on a box.
    EXPECT_TRUE(ui.shows("LOS GEHTS"));
    EXPECT_TRUE(ui.shows("ÜBEN"));
    const auto* status = ui.find("AB LEVEL 30");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->colour, rgbColor(0x888888));
    EXPECT_TRUE(ui.shows("GESPERRT"));
    // The fourth card has both a status and a button label. The label wins and the status is not
    // drawn, while the third card, having no label, shows its status.
    EXPECT_EQ(ui.find("AB LEVEL 40"), nullptr);
    // Consecutive cards stand 106 apart.
    EXPECT_FLOAT_EQ(other->min.y - active->min.y, 106.0f);
}

TEST_F(LeagueCards, FollowTheLanguageAndEachNewReply) {
    page.parseResponse(kCards);
    draw();
    EXPECT_TRUE(ui.shows("LOS GEHTS"));
    setLanguage("en");
    // No new reply is parsed between the two frames, so the label has to be translated again for
    // drawing. A text kept from the German frame would fail here.
    draw();
    EXPECT_FALSE(ui.shows("LOS GEHTS"));
    EXPECT_TRUE(ui.shows(translateText("LOS GEHTS"))) << ui.dump();
    setLanguage("de");
    json next = kCards;
    next["cards"][0]["name"] = "Arena am Meer";
    page.parseResponse(next);
    draw();
    EXPECT_TRUE(ui.shows("Arena am Meer"));
    EXPECT_FALSE(ui.shows("Arena von Ostrum"));
}

TEST_F(LeagueCards, DescriptionLinesBeyondTheirBoxAreCut) {
    json reply = kCards;
    reply["cards"][0]["desc"] = json::array({"eins", "zwei", "drei", "vier", "fünf", "sechs"});
    page.parseResponse(reply);
    draw();
    const auto* eins = ui.find("- eins");
    ASSERT_TRUE(eins);
    // The lines have 46 of the card's 100 (from 24 to 70): four whole lines of 10 and a cut fifth.
    int whole = 0;
    for (const char* line : {"- eins", "- zwei", "- drei", "- vier", "- fünf", "- sechs"}) {
        const auto* t = ui.find(line);
        // A line outside the box may not be drawn at all, hence the null check. A line cut by the
        // edge is found but does not count as whole.
        if (t && t->whole()) ++whole;
    }
    EXPECT_EQ(whole, 4) << ui.dump();
}

TEST_F(LeagueCards, ACardWithAnArenaOpensItsLoadingScreen) {
    page.parseResponse(kCards);
    // The first card alone carries the default label: the second has its own and the other two are
    // not playable. The click therefore hits the card with enter 12, the arena number checked
    // below.
    ASSERT_TRUE(ui.clickText("LOS GEHTS", drawer));
    // Asserted and not merely expected, because the loader is dereferenced two lines further on.
    ASSERT_NE(app.pendingLoader, nullptr);
    EXPECT_EQ(app.requestedScreen, ScreenId::Loader);
    EXPECT_EQ(league_test::loaderArena(*app.pendingLoader), 12);
    EXPECT_TRUE(page.info.empty());
}

TEST_F(LeagueCards, ACardWithoutAnArenaTellsWhyByView) {
    for (const char* view : {"missions", "turnier", "gladiator"}) {
        SCOPED_TRACE(view);
        json reply = kCards;
        reply["view"] = view;
        page.parseResponse(reply);
        // The page is shared by the rounds, and missions and gladiator expect the same sentence.
        // Clearing it makes sure the text checked below comes from this round's click.
        page.info.clear();
        ASSERT_TRUE(ui.clickText("ÜBEN", drawer));
        EXPECT_EQ(app.pendingLoader, nullptr);
        const std::string expected = std::string(view) == "turnier" ? "Turnier-Anmeldung ist in dieser Ansicht noch nicht möglich."
                                                                    : "Diese Ansicht startet noch nicht in die Arena.";
        EXPECT_EQ(page.info, expected);
        draw();
        const auto* shown = ui.find(expected);
        ASSERT_TRUE(shown) << ui.dump();
        EXPECT_EQ(shown->colour, rgbColor(0xf0d9a0));
    }
}

TEST_F(LeagueCards, AnErrorWinsTheMessageBoxAndPushesTheListDown) {
    page.parseResponse(kCards);
    const float plain = draw();
    const float listTop = ui.find("Arena von Ostrum")->min.y;
    page.info = "Hinweis";
    page.error = "Fehler";
    const float withMessage = draw();
    EXPECT_FALSE(ui.shows("Hinweis"));
    const auto* shown = ui.find("Fehler");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->colour, rgbColor(0xffc0b0));
    // The box is as high as its text plus 8, with 4 left below it. At a font size of 13 that makes
    // 25, and the list moves down by just as much as the page grows.
    EXPECT_FLOAT_EQ(withMessage - plain, shown->size + 8.0f + 4.0f);
    EXPECT_FLOAT_EQ(ui.find("Arena von Ostrum")->min.y - listTop, shown->size + 12.0f);
    // Without a message the page is 484 high: 56 above the list and 428 for the list itself.
    EXPECT_FLOAT_EQ(plain, 56.0f + 428.0f);
}

TEST(LeagueCardLayout, LaidOutByTheContentScale) {
    App app{ClientConfig{}};
    LeaguePage page(app);
    page.parseResponse(kCards);
    // Origin 40, 30, width 1051 and scale 1.5. The scale applies to the distances within the page
    // but not to the origin, so the height is 484 * 1.5 = 726 and the name starts at x = 40 + 138
    // * 1.5 = 247 and y = 30 + 70 * 1.5 = 135.
    PageHarness scaled(ImVec2(1920.0f, 1080.0f), ImVec2(40.0f, 30.0f), 1051.0f, 1.5f);
    EXPECT_FLOAT_EQ(scaled.frame([&](ImVec2 o, float w) { return page.draw(o, w); }), (56.0f + 428.0f) * 1.5f);
    const auto* name = scaled.find("Arena von Ostrum");
    ASSERT_TRUE(name);
    // The list region starts 8 in and 8 below the content top (56); the name 4 + 118 + 8 in and 6 down.
    EXPECT_FLOAT_EQ(name->min.x, 40.0f + (8.0f + 130.0f) * 1.5f);
    EXPECT_NEAR(name->min.y, 30.0f + (64.0f + 6.0f) * 1.5f, 0.01f);
    EXPECT_FLOAT_EQ(name->size, 13.0f * 1.5f);
}

TEST_F(LeagueCards, EmptyViewsLoadingAndOldCards) {
    // An empty view shows the server's note if there is one. The next reply has no note and sends
    // cards as an object instead of a list; it is treated as empty and gets the default sentence.
    page.parseResponse(json::parse(R"({"ok":true,"view":"turnier","cards":[],"note":"Das nächste Turnier beginnt am Samstag."})"));
    draw();
    EXPECT_TRUE(ui.shows("Das nächste Turnier beginnt am Samstag."));
    page.parseResponse(json::parse(R"({"ok":true,"view":"turnier","cards":{}})"));
    draw();
    EXPECT_TRUE(ui.shows("Keine Einträge."));

    // Before any reply, and while a new view loads under the old cards.
    LeaguePage fresh(app);
    PageHarness::Draw freshDraw = [&](ImVec2 o, float w) { return fresh.draw(o, w); };
    ui.frame(freshDraw);
    EXPECT_TRUE(ui.shows("Kampfplätze werden geladen …"));
    EXPECT_TRUE(ui.shows("GLADIATOREN-ARENA:"));
    page.parseResponse(kCards);
    // Set by hand to stand for a new view on its way. The loading text appears, and the cards
    // already held stay on view with it.
    page.loaded = false;
    draw();
    EXPECT_TRUE(ui.shows("Kampfplätze werden geladen …"));
    EXPECT_TRUE(ui.shows("Arena von Ostrum"));
}

TEST_F(LeagueCards, TabsFollowTheServerAndAreRefusedWhileARequestRuns) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    app.config = server.config();
    server.server.delay(standin::kLigaPath, standin::kHeldUntilReleased);
    page.open("index.php?page=liga");
    ASSERT_TRUE(page.request.has_value());
    // The tab's text is there to be clicked, but the click changes nothing while a request is in
    // flight. The same click after the reply switches the view.
    ASSERT_TRUE(ui.clickText("CLAN-LIGEN", drawer));
    EXPECT_EQ(page.view, "gladiator") << "a request runs";
    server.server.delay(standin::kLigaPath, std::chrono::milliseconds(0));
    ASSERT_TRUE(ui.frameUntil(drawer, [&] { return page.loaded; }));

    ASSERT_TRUE(ui.clickText("CLAN-LIGEN", drawer));
    EXPECT_EQ(page.view, "clan");
    EXPECT_FALSE(page.loaded);
    ASSERT_TRUE(ui.frameUntil(drawer, [&] { return page.loaded; }));
    EXPECT_TRUE(ui.shows("Clan-Arena der Wölfe"));
    ASSERT_TRUE(ui.clickText("CLAN-LIGEN", drawer));
    EXPECT_FALSE(page.request.has_value()) << "the current tab does nothing";
    EXPECT_EQ(server.ligaQueries(), (std::vector<std::string>{"view=gladiator", "view=clan"}));

    // A reply naming another view moves the highlight there.
    server.routes->replaceReplies("GET", standin::Reply{200, R"({"ok":true,"view":"turnier","cards":[]})", "application/json", {}});
    // The click asks for missions, but the reply calls itself turnier. The highlight has to follow
    // the reply and not the tab that was clicked.
    ASSERT_TRUE(ui.clickText("MISSIONEN", drawer));
    ASSERT_TRUE(ui.frameUntil(drawer, [&] { return page.loaded; }));
    EXPECT_EQ(page.view, "turnier");
    // The tab's fill leaves no text to look for, so its left and right edges are gathered from the
    // drawn vertices of that colour. If none has it, the start values remain and the comparison
    // below fails.
    float left = 1e9f, right = -1e9f;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (v.col == rgbColor(0x462812, 70)) {
                left = std::min(left, v.pos.x);
                right = std::max(right, v.pos.x);
            }
    // Five tabs share the width of 1051, 210.2 each, starting at x = 40. The fourth therefore
    // reaches from 670.6 to 880.8, and half a pixel is allowed for rounding.
    const bool highlighted = std::abs(left - (40.0f + 3.0f * 1051.0f / 5.0f)) < 0.5f &&
                             std::abs(right - (40.0f + 4.0f * 1051.0f / 5.0f)) < 0.5f;
    EXPECT_TRUE(highlighted) << "the fourth tab is filled";
}

TEST_F(LeagueCards, ButtonsAreOffWhileARequestRuns) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    app.config = server.config();
    page.parseResponse(kCards);
    // Actions are posted to the mercenary path whichever view is shown, so this is the path to
    // hold although the page shows gladiator cards.
    server.server.delay(standin::kSoeldnerPath, standin::kHeldUntilReleased);
    page.postAction({{"merc_action", "train_upgrade"}, {"character_id", "1"}});
    // A true result tells only that the label was found and clicked. That the button is off shows
    // in what stays unchanged: no loading screen here, and no hint after the click on the second
    // card.
    ASSERT_TRUE(ui.clickText("LOS GEHTS", drawer));
    EXPECT_EQ(app.pendingLoader, nullptr);
    ASSERT_TRUE(ui.clickText("ÜBEN", drawer));
    EXPECT_TRUE(page.info.empty());
    server.server.delay(standin::kSoeldnerPath, std::chrono::milliseconds(0));
    // The answered action starts a reload in the same poll, so this waits for both requests before
    // the back end goes away.
    ASSERT_TRUE(ui.frameUntil(drawer, [&] { return !page.request; }));
}

}  // namespace
