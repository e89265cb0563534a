// The ranking's query, its replies and its drawing, against the stand-in's ranking.
#include "pages/profile/RankingPage.h"

#include "tests/pages/RankingFixture.h"
#include "tests/pages/DrawnPageTest.h"
#include "tests/support/DeadPort.h"
#include "tests/support/PageHarness.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using ranking_test::BackEnd;
using ranking_test::query;
using ranking_test::settle;
using testing_support::PageHarness;

// ---- The query

TEST(RankingQuery, TheStartTextAndTheFiltersShapeTheAddress) {
    // startText to language are put in place before load(); sent is the complete query the back
    // end must have seen, and startAfter is page.start as load() leaves it, before a reply can
    // change it.
    struct Case {
        const char* name;
        std::string startText;
        int start;  // before the load
        std::string type;
        int gladType;
        std::string player;
        std::string language;
        std::string sent;
        int startAfter;
    };
    // Two rules meet in the start. Text without a usable number ("", "abc", or a value beyond 32
    // bits) keeps the old start, and whatever results is raised to at least 1: "-5" gives 1, and
    // so does an empty text with an old start of -3. Further down, the player comes before
    // glad_type in the query, clans send no glad_type even when one is set, and an empty language
    // is sent as "de".
    const std::vector<Case> cases = {
        {"zero", "0", 7, "bester", 0, "", "de", query("bester", 1), 1},
        {"negative", "-5", 7, "bester", 0, "", "de", query("bester", 1), 1},
        {"empty keeps the start", "", 7, "bester", 0, "", "de", query("bester", 7), 7},
        {"no digits keeps the start", "abc", 7, "bester", 0, "", "de", query("bester", 7), 7},
        {"a start below 1 is raised", "", -3, "bester", 0, "", "de", query("bester", 1), 1},
        {"digits then letters", "12x", 7, "bester", 0, "", "de", query("bester", 12), 12},
        {"blanks and a sign", "  +30", 7, "bester", 0, "", "de", query("bester", 30), 30},
        {"beyond 32 bits keeps the start", "99999999999", 7, "bester", 0, "", "de", query("bester", 7), 7},
        {"the largest int", "2147483647", 7, "bester", 0, "", "de", query("bester", INT_MAX), INT_MAX},
        {"gladiator filter", "1", 1, "kills", 3, "", "de", query("kills", 1) + "&glad_type=3", 1},
        {"no gladiator filter for clans", "1", 1, "clan", 3, "", "de", query("clan", 1), 1},
        {"player encoded", "1", 1, "bester", 0, "Mära x", "de", query("bester", 1) + "&player=M%C3%A4ra%20x", 1},
        {"player and filter", "1", 1, "bester", 2, "a&b", "de", query("bester", 1) + "&player=a%26b&glad_type=2", 1},
        {"type encoded", "1", 1, "a b&c", 0, "", "de", query("a%20b%26c", 1), 1},
        {"another language", "1", 1, "bester", 0, "", "tr", query("bester", 1, "tr"), 1},
        {"no language", "1", 1, "bester", 0, "", "", query("bester", 1), 1},
    };
    BackEnd server;
    ASSERT_TRUE(server.started);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by the cases, so its record is emptied for each one; otherwise
        // queries() would return those of earlier cases too.
        server.server.clearRequests();
        ClientConfig config = server.config();
        config.language = c.language;
        // The language comes from the config, so each case needs an app of its own.
        App app(config);
        RankingPage page(app);
        page.startText = c.startText;
        page.start = c.start;
        page.rankingType = c.type;
        page.gladType = c.gladType;
        page.playerSearch = c.player;
        page.load();
        // Checked before settle(), because the reply writes page.start as well and could hide a
        // wrong value.
        EXPECT_EQ(page.start, c.startAfter);
        ASSERT_TRUE(settle(page));
        // Comparing the whole vector also proves that load() sent exactly one request.
        EXPECT_EQ(server.queries(), std::vector<std::string>{c.sent});
    }
}

// The counts of queries tell the calls apart: the first open() is one, the held load() the second.
// The open() and load() made while that one is out add none, and the last open() is the third.
TEST(RankingQuery, OpeningWhileARequestIsOutNeitherClearsNorSendsAgain) {
    BackEnd server;
    ASSERT_TRUE(server.started);
    App app(server.config());
    RankingPage page(app);
    page.open();
    ASSERT_TRUE(settle(page));
    EXPECT_TRUE(page.loaded);
    server.routes->hold(true);
    page.load();
    // A marker: open() clears errorText when it starts a fresh load, so the text surviving shows
    // that it returned without touching the page.
    page.errorText = "alt";
    page.open();
    page.load();
    EXPECT_TRUE(page.loaded) << "the old list stays while the request is out";
    EXPECT_EQ(page.errorText, "alt");
    server.routes->hold(false);
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(server.queries().size(), 2u);
    // With nothing out, open() drops loaded and the error at once and sends a request, whereas
    // load() on its own leaves the old list on show.
    page.open();
    EXPECT_FALSE(page.loaded) << "a fresh navigation shows the loading text";
    EXPECT_TRUE(page.errorText.empty());
    ASSERT_TRUE(settle(page));
    EXPECT_EQ(server.queries().size(), 3u);
}

// ---- Replies

TEST(RankingReplies, WhatIsAcceptedAndWhatItSets) {
    // type, start, step and gladType are what an accepted reply must leave on the page. For
    // refused replies they are not compared, and the values set before the load must remain
    // instead.
    struct Case {
        const char* name;
        std::optional<standin::Reply> reply;  // none: the stand-in's ranking
        bool envelope;
        bool accepted;
        std::string error;
        std::string type;
        int start;
        int step;
        int gladType;
    };
    const auto body = [](int status, const std::string& text) { return standin::Reply{status, text, "application/json", {}, {}, -1}; };
    // A missing "ok" counts as accepted, and so does the number 1; false, 0, null and any text,
    // even "true", refuse, as does an array at the top. An accepted reply falls back field by
    // field: no type gives "bester", a start that is missing, given as text or below 1 gives 1, a
    // step that is missing or not positive gives 50, no glad_type gives 0. Fractions are cut off,
    // so 33.9 becomes 33. The HTTP status is added to the error only when the body is not JSON.
    const std::vector<Case> cases = {
        // The stand-in applies the query as sent.
        {"the ranking", std::nullopt, false, true, "", "silber", 9, 50, 4},
        {"in an envelope", std::nullopt, true, true, "", "silber", 9, 50, 4},
        {"without ok", body(200, R"({"type":"kills","start":20,"step":10,"glad_type":2})"), false, true, "", "kills", 20, 10, 2},
        {"ok as a number", body(200, R"({"ok":1,"type":"clan","start":"5"})"), false, true, "", "clan", 1, 50, 0},
        {"refused without message", body(200, R"({"ok":false})"), false, false, "Rangliste nicht ladbar", "", 0, 0, 0},
        {"refused with message", body(200, R"({"ok":false,"message":"Nicht eingeloggt"})"), false, false, "Nicht eingeloggt", "", 0, 0, 0},
        {"message as a number", body(200, R"({"ok":0,"message":503.7})"), false, false, "503", "", 0, 0, 0},
        {"ok as text", body(200, R"({"ok":"true"})"), false, false, "Rangliste nicht ladbar", "", 0, 0, 0},
        {"ok null", body(200, R"({"ok":null})"), false, false, "Rangliste nicht ladbar", "", 0, 0, 0},
        {"an array", body(200, R"([{"ok":true}])"), false, false, "Rangliste nicht ladbar", "", 0, 0, 0},
        {"a refused envelope", body(200, R"({"json":{"ok":false,"message":"innen"}})"), false, false, "innen", "", 0, 0, 0},
        {"no JSON", body(502, "<html>Bad Gateway</html>"), false, false, "Rangliste nicht ladbar (HTTP 502)", "", 0, 0, 0},
        {"empty type, zero step", body(200, R"({"ok":true,"type":"","start":0,"step":0})"), false, true, "", "bester", 1, 50, 0},
        {"negative step", body(200, R"({"ok":true,"start":-4,"step":-3})"), false, true, "", "bester", 1, 50, 0},
        {"numbers through double", body(200, R"({"ok":true,"type":7.9,"start":33.9,"step":25.5,"glad_type":3.2})"), false, true, "", "7", 33,
         25, 3},
    };
    BackEnd server;
    ASSERT_TRUE(server.started);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app(server.config());
        RankingPage page(app);
        // These values differ from the fallbacks of an accepted reply, so a field that was reset
        // can be told from one that was left alone. The first two cases get silber, 9 and 4 back
        // because they were sent in the query; the step of 7 is not sent and becomes 50.
        page.snapshot = json{{"title", "vorher"}};
        page.rankingType = "silber";
        page.start = 9;
        page.step = 7;
        page.gladType = 4;
        // Set in every case, including the empty one, which removes the fixed reply of the case
        // before.
        server.routes->replaceReply(c.reply);
        server.routes->setEnvelope(c.envelope);
        page.startText = "";  // the start stays 9 on the way out
        page.load();
        ASSERT_TRUE(settle(page));
        // Also true after a refusal: loaded says that an answer has come, not that it was good,
        // and takes the page out of its loading state.
        EXPECT_TRUE(page.loaded);
        EXPECT_EQ(page.errorText, c.error);
        if (c.accepted) {
            EXPECT_NE(page.snapshot, (json{{"title", "vorher"}}));
            EXPECT_EQ(page.rankingType, c.type);
            EXPECT_EQ(page.start, c.start);
            EXPECT_EQ(page.step, c.step);
            EXPECT_EQ(page.gladType, c.gladType);
            // The field follows the start the server reports, so the next load() sends that number
            // and not the old text.
            EXPECT_EQ(page.startText, std::to_string(c.start));
            EXPECT_TRUE(page.snapshot.contains("json") == false) << "the envelope is taken off";
        } else {
            EXPECT_EQ(page.snapshot, (json{{"title", "vorher"}})) << "the last snapshot stays";
            EXPECT_EQ(page.rankingType, "silber");
            EXPECT_EQ(page.start, 9);
            EXPECT_EQ(page.step, 7);
            EXPECT_EQ(page.gladType, 4);
        }
    }
}

// A lost session (redirected to the site's login page), an "error" beside the
// places, and no back end at all.
TEST(RankingReplies, ALostSessionAnErrorAndNoBackEnd) {
    struct Case {
        const char* name;
        bool redirect;
        std::string error;  // the reply's "error"
        bool deadPort;
        bool accepted;
        std::string errorText;
    };
    // After a redirect the page ends at something that is not a ranking, so the status 404 is
    // shown. A refused connection has no status at all and gives 0. An "error" inside an otherwise
    // good reply is no failure of the load: errorText stays empty and the text is kept in the
    // snapshot, from which the page draws it.
    const std::vector<Case> cases = {
        {"redirect to the login", true, "", false, false, "Rangliste nicht ladbar (HTTP 404)"},
        {"an error beside the places", false, "Wartung", false, true, ""},
        {"refused port", false, "", true, false, "Rangliste nicht ladbar (HTTP 0)"},
    };
    BackEnd server;
    ASSERT_TRUE(server.started);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are written for every case, since the shared server would otherwise keep
        // those of the previous one.
        server.routes->setRedirect(c.redirect);
        server.routes->setError(c.error);
        ClientConfig config = server.config();
        // Only the API address changes; a loopback port that nobody listens on makes the
        // connection fail without a wait for a distant host.
        if (c.deadPort) config.api_base = "http://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/public/api/";
        App app(config);
        RankingPage page(app);
        page.load();
        ASSERT_TRUE(settle(page));
        EXPECT_TRUE(page.loaded);
        EXPECT_EQ(page.errorText, c.errorText);
        // A page that has never had an accepted reply holds a null snapshot, so is_object() tells
        // whether one was stored.
        EXPECT_EQ(page.snapshot.is_object(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(page.snapshot.value("error", ""), c.error);
        }
    }
}

// ---- Drawing

class RankingDrawn : public testing_support::DrawnPageTest<BackEnd, RankingPage> {
protected:
    // The fixture's waiting goes by this: pageRequest is set while a request is out and empty once
    // its reply has been taken over.
    bool busy() const override { return static_cast<bool>(page.pageRequest); }
};

TEST_F(RankingDrawn, ShowsTheLoadingTextUntilTheReplyThenItsPlaces) {
    // Without the hold the reply could arrive before the first frame, and the loading text would
    // never be seen.
    server.routes->hold(true);
    page.open();
    // frame() gives the height that the page's draw() reports; it has its full value even while
    // there is no list yet.
    EXPECT_FLOAT_EQ(frame(), 474.0f);
    const auto* loading = ui.find("Rangliste wird geladen …");
    ASSERT_TRUE(loading) << ui.dump();
    EXPECT_EQ(loading->colour, rgbColor(0xe8d5a0));
    EXPECT_FALSE(ui.shows("Gladiator 1"));
    server.routes->hold(false);
    ASSERT_TRUE(until([&] { return page.loaded; }));
    frame();
    EXPECT_FALSE(ui.find("Rangliste wird geladen …"));
    EXPECT_TRUE(ui.shows("Gladiator 1")) << ui.dump();
    // The server's captions.
    for (const char* caption : {"WERTUNG:", "AB PLATZ:", "NEU LADEN", "Spielerwertung", "Die Besten", "Beste Spieler", "Alle Typen", "Spielername"})
        EXPECT_TRUE(ui.shows(caption)) << caption << "\n" << ui.dump();
    EXPECT_EQ(ui.find("Die Besten")->colour, rgbColor(0xffcc66));
    // Values come as numbers and as texts, both shown as they come.
    EXPECT_TRUE(ui.shows("4990"));
    EXPECT_TRUE(ui.shows("5000 Punkte"));
}

// Three columns of 19 lines hold 57 places, so the last 3 of the 60 are left out. How many are
// drawn has no bearing on paging, which goes by the step alone.
TEST_F(RankingDrawn, SixtyRowsShowTheFirst57InThreeColumnsOf19) {
    // The back end sends 60 places for a window of 50.
    server.routes->setRowCount(60);
    openLoaded();
    ASSERT_EQ(page.snapshot.at("rows").size(), 60u);
    // Place 42 belongs to the player of the logged-in session and so carries that name instead of
    // a numbered one.
    const auto place = [](int rank) { return rank == 42 ? std::string("Marcus") : "Gladiator " + std::to_string(rank); };
    for (int i = 58; i <= 60; ++i) EXPECT_FALSE(ui.find(place(i))) << i;
    std::vector<const testing_support::RecordedText*> placed;
    for (int i = 1; i <= 57; ++i) {
        const auto* t = ui.find(place(i));
        // Being recorded is not enough: a place laid out but clipped away would fail here.
        ASSERT_TRUE(t && t->visible()) << i << "\n" << ui.dump();
        placed.push_back(t);
    }
    for (int i = 0; i < 57; ++i) {
        SCOPED_TRACE(i);
        // The list is filled downwards. Index 40, for example, gives 40 / 19 = 2 and 40 % 19 = 2:
        // the third line of the third column. Each place is compared with the top of its column
        // and with the same line of the first column.
        const int column = i / 19, line = i % 19;
        EXPECT_FLOAT_EQ(placed[i]->min.x, placed[column * 19]->min.x) << "one column";
        EXPECT_FLOAT_EQ(placed[i]->min.y, placed[line]->min.y) << "one line";
        if (line > 0) {
            EXPECT_GT(placed[i]->min.y, placed[i - 1]->min.y);
        }
    }
    EXPECT_GT(placed[19]->min.x, placed[18]->min.x);
    EXPECT_GT(placed[38]->min.x, placed[19]->min.x);
    // The rank ends 22 from the cell's left edge, where the name starts 6 further on.
    const auto* rank = ui.find("20");
    ASSERT_TRUE(rank);
    EXPECT_NEAR(placed[19]->min.x - rank->max.x, 6.0f, 1.0f);
    // The window stays the reply's step: the next one starts at 51, not past the places shown.
    ASSERT_TRUE(ui.clickText(">>", drawer));
    ASSERT_TRUE(waitIdle());
    // 1 + 50 = 51, although 57 places were on show; 51 to 57 thus appear in both windows and none
    // is skipped.
    EXPECT_EQ(server.queries().back(), query("bester", 51));
}

TEST_F(RankingDrawn, TheSessionsOwnRowIsGold) {
    openLoaded();
    const auto* mine = ui.find("Marcus");
    // A neighbour of the own row, to show that the gold is not simply the colour of names in the
    // list.
    const auto* other = ui.find("Gladiator 41");
    ASSERT_TRUE(mine && other) << ui.dump();
    EXPECT_EQ(mine->colour, rgbColor(0xffcc00));
    EXPECT_EQ(other->colour, rgbColor(0xe8d5a0));
    EXPECT_EQ(ui.find("42")->colour, rgbColor(0xc9a962)) << "the rank as usual";
    // Another player on this session: the mark follows the session's name.
    const std::vector<std::string> sessions = server.server.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    // Renames the player of the existing session on the server. The page learns of it with the
    // next reply, hence the load() after it.
    server.routes->setPlayer(sessions.front(), "Tessa");
    page.load();
    ASSERT_TRUE(waitIdle());
    frame();
    ASSERT_TRUE(ui.find("Tessa")) << ui.dump();
    EXPECT_EQ(ui.find("Tessa")->colour, rgbColor(0xffcc00));
    EXPECT_FALSE(ui.find("Marcus"));
}

TEST_F(RankingDrawn, ErrorsShowInRedInsteadOfTheRowsAndTheBarStays) {
    struct Case {
        const char* name;
        standin::Reply reply;
        std::string shown;
    };
    // The third reply is accepted and even brings a place, yet its "error" must win over the rows.
    const std::vector<Case> cases = {
        {"no JSON", standin::Reply{500, "boom", "text/html", {}, {}, -1}, "Rangliste nicht ladbar (HTTP 500)"},
        {"refused", standin::Reply{200, R"({"ok":false})", "application/json", {}, {}, -1}, "Rangliste nicht ladbar"},
        {"the reply's error", standin::Reply{200, R"({"ok":true,"error":"Wartung","rows":[{"rank":1,"name":"Gladiator 1"}]})",
                                             "application/json", {}, {}, -1},
         "Wartung"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.routes->replaceReply(std::nullopt);
        server.routes->setCaptions(true);
        page.open();
        ASSERT_TRUE(until([&] { return page.loaded && !page.pageRequest; }));
        server.routes->replaceReply(c.reply);
        page.load();
        ASSERT_TRUE(waitIdle());
        frame();
        const auto* error = ui.find(c.shown);
        ASSERT_TRUE(error) << ui.dump();
        EXPECT_EQ(error->colour, rgbColor(0xff6060));
        EXPECT_FALSE(ui.find("Gladiator 1"));
        // That reply is accepted and replaces the snapshot, and it brings no title; only the two
        // refused ones leave the old title in place.
        if (std::string(c.name) != "the reply's error") {
            EXPECT_TRUE(ui.shows("Spielerwertung")) << "the last snapshot still feeds the bar";
        }
    }
}

TEST_F(RankingDrawn, WithoutTypesTheClosedListShowsTheKeyAndOpensTheBuiltInTable) {
    server.routes->setTypes(false);
    server.routes->setCaptions(false);
    openLoaded();
    // Without a list of types from the server there is no label to look up, so the closed face
    // shows the raw key.
    const auto* face = ui.find("bester");
    ASSERT_TRUE(face) << ui.dump();
    // The default captions.
    for (const char* caption : {"STATISTIK:", "ANZEIGEN AB:", "AKTUALISIEREN", "Spieler-Rangliste", "Rangliste", "Spieler", "— alle —"})
        EXPECT_TRUE(ui.shows(caption)) << caption << "\n" << ui.dump();
    ui.click(face->centre(), drawer);
    frame();
    for (const char* label : {"Beste Spieler", "Bester Clan", "Siegpunkte", "Zerstörte Kisten", "Ges. Silber", "Getötete Gegner",
                              "Quests erledigt", "JACKPOT BATTLE"})
        EXPECT_TRUE(ui.shows(label)) << label << "\n" << ui.dump();
    ASSERT_TRUE(ui.clickText("Siegpunkte", drawer));
    ASSERT_TRUE(waitIdle());
    // The built-in table maps the label back to its key, and it is the key that is sent. The start
    // is 1 again.
    EXPECT_EQ(server.queries().back(), query("siegpunkte", 1));
}

// A long type list: the open list lays out only the entries in view, the
// wheel over it brings the last one, and choosing it loads that ranking.
TEST_F(RankingDrawn, ALongTypeListDrawsOnlyTheEntriesInView) {
    // Ids and labels differ ("t5" and "Typ 5"), so the query at the end shows that the id is sent
    // and not the text that was clicked.
    json types = json::array();
    for (int i = 0; i < 3000; ++i) types.push_back(json{{"id", "t" + std::to_string(i)}, {"label", "Typ " + std::to_string(i)}});
    server.routes->replaceReply(standin::Reply{200, json{{"ok", true}, {"type", "t0"}, {"start", 1}, {"step", 50}, {"types", types},
                                                         {"rows", json::array()}}.dump(),
                                               "application/json", {}, {}, -1});
    openLoaded();
    ASSERT_TRUE(ui.clickText("Typ 0", drawer)) << ui.dump();
    frame();
    ASSERT_TRUE(ui.shows("Typ 1")) << "the list is open\n" << ui.dump();
    EXPECT_EQ(ui.find("Typ 2999"), nullptr) << "an entry far below the open list's view is drawn";
    // Far more than the list is long, so the scroll stops at its end and the last entry must be in
    // view.
    ui.wheel(ui.find("Typ 1")->centre(), -100000.0f, drawer);
    frame();
    ASSERT_TRUE(ui.shows("Typ 2999")) << ui.dump();
    // Together with the check before the wheel, this shows that entries are skipped on both sides
    // of the view, not just below it.
    EXPECT_EQ(ui.find("Typ 1500"), nullptr) << "the entries between the top and the end";
    ASSERT_TRUE(ui.clickText("Typ 2999", drawer));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(server.queries().back(), query("t2999", 1));
}

TEST_F(RankingDrawn, TheClanTypeDropsTheGladiatorFilterAndItsList) {
    openLoaded();
    // A gladiator type first.
    ASSERT_TRUE(ui.clickText("Alle Typen", drawer));
    ASSERT_TRUE(ui.clickText("Retiarius", drawer));
    ASSERT_TRUE(waitIdle());
    // Choosing an entry loads at once, without the update button, and begins at the first place.
    EXPECT_EQ(server.queries().back(), query("bester", 1) + "&glad_type=3");
    EXPECT_EQ(page.gladType, 3);
    frame();
    EXPECT_TRUE(ui.shows("Retiarius")) << "the closed face";
    // The same entry again loads again.
    ASSERT_TRUE(ui.clickText("Retiarius", drawer));
    ASSERT_TRUE(ui.clickText("Retiarius", drawer));  // the open list's entries come first
    ASSERT_TRUE(waitIdle());
    // Opening the page, the first choice and the repeated choice make three. The gladiator list
    // reloads on a repeated choice; the type list, tested at the end, does not.
    EXPECT_EQ(server.queries().size(), 3u);

    ASSERT_TRUE(ui.clickText("Beste Spieler", drawer));
    ASSERT_TRUE(ui.clickText("Bester Clan", drawer));
    // Checked before the reply is in: the choice itself clears the filter, so the clan query
    // already goes out without it.
    EXPECT_EQ(page.gladType, 0);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(server.queries().back(), query("clan", 1));
    frame();
    EXPECT_FALSE(ui.find("Retiarius"));
    EXPECT_FALSE(ui.find("Alle Typen")) << "no gladiator list for clans";
    EXPECT_TRUE(ui.shows("Clan 1"));
    // Choosing the type already chosen sends nothing.
    ASSERT_TRUE(ui.clickText("Bester Clan", drawer));
    ASSERT_TRUE(ui.clickText("Bester Clan", drawer));
    // Guards the check that follows: the closed face would show only "Bester Clan", so this text
    // proves that the second click met an entry. Otherwise a list that never opened would also
    // send nothing.
    EXPECT_TRUE(ui.shows("Beste Spieler")) << "the list was open";
    frame();
    EXPECT_FALSE(page.pageRequest.has_value());
    EXPECT_EQ(server.queries().size(), 4u);
}

TEST_F(RankingDrawn, PagingButtonsAndTheWheel) {
    struct Case {
        const char* name;
        int start;
        int step;
        const char* action;  // "<<", ">>", "down", "up"
        int sent;
    };
    // Backwards the result is held at 1: 30 - 50 would be -20. Forwards it is held at INT_MAX:
    // adding 50 to INT_MAX - 10 in an int would overflow, which is undefined in C++. With step 20,
    // 5 goes on to 25, so the step is the server's and not a fixed 50.
    const std::vector<Case> cases = {
        {"back from 1", 1, 50, "<<", 1},
        {"on from 1", 1, 50, ">>", 51},
        {"back from 30", 30, 50, "<<", 1},
        {"back from 120", 120, 50, "<<", 70},
        {"on with step 20", 5, 20, ">>", 25},
        {"wheel down", 1, 50, "down", 51},
        {"wheel up", 101, 50, "up", 51},
        {"wheel up from 1", 1, 50, "up", 1},
        // ">>" and the wheel have no end: the sum stops at the largest int.
        {"on near the end", INT_MAX - 10, 50, ">>", INT_MAX},
        {"wheel near the end", INT_MAX - 10, 50, "down", INT_MAX},
        {"on from the end", INT_MAX, 50, ">>", INT_MAX},
    };
    openLoaded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.routes->setStep(c.step);
        page.startText = std::to_string(c.start);
        page.load();
        // The step reaches the page with the reply, so the action must wait for it or it would
        // page by the previous case's step.
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(page.start, c.start);
        ASSERT_EQ(page.step, c.step);
        const std::string action = c.action;
        if (action == "<<" || action == ">>") {
            ASSERT_TRUE(ui.clickText(action, drawer));
        } else {
            const auto* place = ui.find("Gladiator 2");
            frame();
            // Between the places when there are none in the window: the list's middle.
            const ImVec2 at = place ? place->centre() : ImVec2(ui.origin().x + ui.width() / 2, ui.origin().y + 250);
            ui.wheel(at, action == "down" ? -1.0f : 1.0f, drawer);
        }
        // Paging writes the new start into the field at once. This is read before waitIdle(),
        // after which the reply would have written it.
        EXPECT_EQ(page.startText, std::to_string(c.sent));
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(server.queries().back(), query("bester", c.sent));
    }
}

TEST_F(RankingDrawn, TheWheelOverTheListDoesNotScrollTheStage) {
    // A window 300 high is lower than the page, so the stage has something to scroll; in the usual
    // tall window this test could not fail.
    PageHarness shortUi(ImVec2(1920.0f, 300.0f));
    PageHarness::Draw draw = drawer;
    page.open();
    ASSERT_TRUE(shortUi.frameUntil(draw, [&] { return page.loaded && !page.pageRequest; }));
    shortUi.frame(draw);
    const auto* place = shortUi.find("Gladiator 3");
    ASSERT_TRUE(place) << shortUi.dump();
    // The pointer must be inside the short window, or the wheel would reach neither the list nor
    // the stage.
    ASSERT_LT(place->max.y, 300.0f);
    const ImVec2 at = place->centre();
    shortUi.wheel(at, -1.0f, draw);
    EXPECT_EQ(page.startText, "51");
    EXPECT_EQ(shortUi.scrollY(), 0.0f) << "the list took the wheel";
    ASSERT_TRUE(shortUi.frameUntil(draw, [&] { return !page.pageRequest; }));
    // Also where no place lies.
    server.routes->replaceReply(standin::Reply{200, R"({"ok":true,"start":51,"rows":[]})", "application/json", {}, {}, -1});
    page.load();
    ASSERT_TRUE(shortUi.frameUntil(draw, [&] { return !page.pageRequest; }));
    shortUi.wheel(at, -1.0f, draw);
    EXPECT_EQ(page.startText, "101");
    EXPECT_EQ(shortUi.scrollY(), 0.0f) << "the empty list took the wheel";
    ASSERT_TRUE(shortUi.frameUntil(draw, [&] { return !page.pageRequest; }));
    // Over the filter bar the stage scrolls as before.
    shortUi.wheel(ImVec2(shortUi.origin().x + 900.0f, shortUi.origin().y + 20.0f), -1.0f, draw);
    shortUi.frame(draw);
    EXPECT_GT(shortUi.scrollY(), 0.0f);
    // Not a result of the notch: the request for 101 was answered by the fixed reply, whose start
    // of 51 went back into the field. A notch that paged would have written 101 again.
    EXPECT_EQ(page.startText, "51");
}

// One notch acts once: just above the list it scrolls the stage, and the list
// that this brings under the pointer does not page as well. The page here moves
// with the stage's scroll, as the main frame places it.
TEST_F(RankingDrawn, ANotchThatScrollsTheStageDoesNotAlsoPageTheList) {
    PageHarness shortUi(ImVec2(1920.0f, 300.0f));
    // Subtracting the scroll makes the list move under a resting pointer; drawn at a fixed origin,
    // the case tested here could not arise.
    const PageHarness::Draw onStage = [&](ImVec2 origin, float width) {
        return page.draw(ImVec2(origin.x, origin.y - ImGui::GetScrollY()), width);
    };
    page.open();
    ASSERT_TRUE(shortUi.frameUntil(onStage, [&] { return page.loaded && !page.pageRequest; }));
    shortUi.frame(onStage);
    const auto* first = shortUi.find("Gladiator 1");
    ASSERT_TRUE(first) << shortUi.dump();
    // Between the title bar and the list's frame: the stage's, not the list's.
    const ImVec2 at(first->centre().x, first->min.y - 12.0f);
    const size_t sent = server.queries().size();
    shortUi.wheel(at, -1.0f, onStage);
    // A further frame is needed because the scrolled position shows up in the drawing only now,
    // with the list under the pointer; a notch still in effect would page it here.
    shortUi.frame(onStage);
    // Makes sure that the situation really occurred; without enough scroll the two checks after it
    // would pass for no reason.
    ASSERT_GT(shortUi.scrollY(), 12.0f) << "the stage scrolled the list under the pointer";
    EXPECT_EQ(page.startText, "1") << "and the list stayed";
    EXPECT_FALSE(page.pageRequest);
    EXPECT_EQ(server.queries().size(), sent);
}

// A choice while a request is out would be sent nowhere and the reply would set the old type back.
TEST_F(RankingDrawn, ListsAndPagingWaitWhileARequestIsOut) {
    openLoaded();
    server.routes->hold(true);
    // The one extra is the load() that is about to be held.
    const size_t sent = server.queries().size() + 1;
    page.load();
    // The click itself succeeds, since the old list and its bar stay drawn during a request; what
    // must not happen is that it opens anything.
    ASSERT_TRUE(ui.clickText("Beste Spieler", drawer));
    frame();
    EXPECT_FALSE(ui.find("Bester Clan")) << "the type list does not open\n" << ui.dump();
    ASSERT_TRUE(ui.clickText("Alle Typen", drawer));
    frame();
    EXPECT_FALSE(ui.find("Retiarius")) << "nor the gladiator list";
    ASSERT_TRUE(ui.clickText(">>", drawer));
    ASSERT_TRUE(ui.clickText("<<", drawer));
    const auto* place = ui.find("Gladiator 2");
    ASSERT_TRUE(place);
    ui.wheel(place->centre(), -1.0f, drawer);
    EXPECT_EQ(page.rankingType, "bester");
    // Paging would change this field at once, so "1" shows that both buttons and the wheel were
    // ignored.
    EXPECT_EQ(page.startText, "1");
    server.routes->hold(false);
    ASSERT_TRUE(waitIdle());
    // Counted after the reply, so the clicks were not stored up and sent later either.
    EXPECT_EQ(server.queries().size(), sent);
    // Afterwards the lists work again.
    ASSERT_TRUE(ui.clickText("Beste Spieler", drawer));
    ASSERT_TRUE(ui.clickText("Bester Clan", drawer));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(server.queries().back(), query("clan", 1));
}

TEST_F(RankingDrawn, FieldsAndTheUpdateButton) {
    openLoaded();
    // Drops the request made by openLoaded(), so the counts below start at zero.
    server.server.clearRequests();
    // Typing alone sends nothing; the button sends the buffers.
    const auto* hint = ui.find("Spielername");
    // The hint is drawn in the empty name field, which makes its text a way to find the field and
    // give it the focus.
    ASSERT_TRUE(hint) << ui.dump();
    ui.click(hint->centre(), drawer);
    ui.type("Mära x", drawer);
    frame();
    EXPECT_TRUE(server.queries().empty());
    EXPECT_EQ(page.playerSearch, "Mära x");
    ASSERT_TRUE(ui.clickText("NEU LADEN", drawer));
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(server.queries().size(), 1u);
    EXPECT_EQ(server.queries().back(), query("bester", 1) + "&player=M%C3%A4ra%20x");
    frame();
    EXPECT_TRUE(ui.shows("Mära xl")) << ui.dump();
    EXPECT_FALSE(ui.find("Mära Y"));
}

TEST_F(RankingDrawn, AReplyDoesNotOverwriteTheFieldsWhileThePlayerTypes) {
    openLoaded();
    const auto* hint = ui.find("Spielername");
    ASSERT_TRUE(hint);
    const ImVec2 field = hint->centre();
    // No "ok" is needed for this to be accepted; it carries values for both fields, each different
    // from what is in them below.
    server.routes->replaceReply(standin::Reply{200, R"({"start":12,"player":"Srv"})", "application/json", {}, {}, -1});
    server.routes->hold(true);
    page.load();
    ui.click(field, drawer);
    ui.type("Zor", drawer);
    // Set directly while the focus is in the name field: typing in one field protects the other
    // one too.
    page.startText = "77";
    server.routes->hold(false);
    ASSERT_TRUE(waitIdle());
    // Only the fields are spared; the start that paging reckons from is taken from the reply as
    // usual.
    EXPECT_EQ(page.start, 12);
    EXPECT_EQ(page.playerSearch, "Zor") << "still typing";
    EXPECT_EQ(page.startText, "77");
    // Once the field is left, the next reply writes both.
    ui.click(ImVec2(5.0f, 1000.0f), drawer);
    page.load();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(page.startText, "12");
    EXPECT_EQ(page.playerSearch, "Srv");
}

}  // namespace
