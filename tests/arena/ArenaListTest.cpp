// The arena list: its rules on their own, its answer from the stand-in back
// end, and its window drawn headless over a screen of arena 7 and clicked.
#include "arena/core/ArenaList.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/arena/HudTestSupport.h"
#include "tests/support/PageHarness.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cstring>
#include <future>
#include <string>
#include <vector>

namespace {

using arena_test::ArenaFixture;
using arena_test::json;
using standin::ArenaBackEnd;
using testing_support::TextRecorder;

// ---- The rules on their own

struct EntryCase {
    const char* name;
    // A braced list of pairs that each start with a string becomes a JSON object here, so the
    // cases can be written like the server's answer. An array has to be asked for with
    // json::array().
    json element;
    ArenaListEntry expected;
};

// GoogleTest finds this function by its name and the parameter's type when it prints a case.
// Without it, a failure would show the struct as raw bytes instead of the case's name.
void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

// The values go on by position, and neighbours share a type, so swapping author and clan, or
// players and max, would still compile and only show up as a failed comparison.
ArenaListEntry entry(int32_t id, std::string name, std::string author, std::string clan, std::string image,
                     int32_t players, int32_t max, int32_t minLevel, bool password) {
    return ArenaListEntry{id, std::move(name), std::move(author), std::move(clan), std::move(image), players, max,
                          minLevel, password};
}

class ListEntries : public ::testing::TestWithParam<EntryCase> {};

// Compares field by field rather than whole entries, so a failure names the field that was
// misread. A new field in ArenaListEntry needs its own line here, or it goes unchecked.
TEST_P(ListEntries, ReadLeniently) {
    const EntryCase& c = GetParam();
    const ArenaListEntry got = readArenaListEntry(c.element);
    const ArenaListEntry& want = c.expected;
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.author, want.author);
    EXPECT_EQ(got.clan, want.clan);
    EXPECT_EQ(got.imagePath, want.imagePath);
    EXPECT_EQ(got.playerCount, want.playerCount);
    EXPECT_EQ(got.maxPlayers, want.maxPlayers);
    EXPECT_EQ(got.minLevel, want.minLevel);
    EXPECT_EQ(got.passwordRequired, want.passwordRequired);
}

// The cases fix the fallbacks: a maximum that is absent, zero or negative becomes 35, and a
// missing minimum level becomes 1. Numbers may come as text and lose their fraction, so "12.9"
// gives 12 and 7.8 gives 7. The creator steps in only when the author is absent or no text; an
// empty author still counts as one. Leading slashes of the picture's path are dropped. The case
// names also become test names, so they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListEntries,
    ::testing::Values(
        EntryCase{"Complete",
                  {{"id", 4}, {"name", "Wolfsklamm"}, {"author", "tessa"}, {"clan", "WOLF"},
                   {"image_path", "//assets/a.webp"}, {"player_count", 3}, {"max_players", 20}, {"min_level", 5},
                   {"password_required", true}},
                  entry(4, "Wolfsklamm", "tessa", "WOLF", "assets/a.webp", 3, 20, 5, true)},
        EntryCase{"Empty", json::object(), entry(0, "", "", "", "", 0, 35, 1, false)},
        EntryCase{"NoMaximumOrZeroGives35", {{"id", 2}, {"max_players", 0}}, entry(2, "", "", "", "", 0, 35, 1, false)},
        EntryCase{"NegativeMaximumGives35", {{"id", 2}, {"max_players", -4}}, entry(2, "", "", "", "", 0, 35, 1, false)},
        EntryCase{"NumbersAsTextAndTruncated",
                  {{"id", "12.9"}, {"player_count", "4"}, {"min_level", 7.8}, {"password_required", "1"}},
                  entry(12, "", "", "", "", 4, 35, 7, true)},
        EntryCase{"CreatorWhenNoAuthor", {{"id", 9}, {"creator", "Aurelia"}}, entry(9, "", "Aurelia", "", "", 0, 35, 1, false)},
        EntryCase{"CreatorWhenTheAuthorIsNoText",
                  {{"id", 9}, {"author", json::array()}, {"creator", "Aurelia"}},
                  entry(9, "", "Aurelia", "", "", 0, 35, 1, false)},
        EntryCase{"AuthorWinsOverCreatorEvenEmpty",
                  {{"id", 9}, {"author", ""}, {"creator", "Aurelia"}},
                  entry(9, "", "", "", "", 0, 35, 1, false)},
        EntryCase{"NumericAuthor", {{"id", 9}, {"author", 77}}, entry(9, "", "77", "", "", 0, 35, 1, false)},
        EntryCase{"NoObject", json::array({1, 2}), entry(0, "", "", "", "", 0, 35, 1, false)}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ArenaListRules, SearchIgnoresTheCaseOfAsciiLettersOnly) {
    struct Case {
        const char* name;
        const char* search;
        bool matches;
    };
    // Some literals are split after the escaped bytes because a hex escape takes in every hex
    // digit that follows: the b of "bungsplatz" would become part of the number. A w or an h ends
    // the escape by itself, so those words stay whole.
    const Case cases[] = {
        {"Sandgrube", "", true},
        {"Sandgrube", "SAND", true},
        {"Sandgrube", "grUBe", true},
        {"sandgrube", "Sand", true},
        {"Sandgrube", "sandgruben", false},
        {"Nordtor", "sand", false},
        // Non-ASCII letters are compared as they are.
        {"\xC3\xBC" "bungsplatz", "\xC3\x9C" "bung", false},
        {"\xC3\x9C" "bungsplatz", "\xC3\x9C" "BUNG", true},
        {"L\xC3\xB6wengrube", "l\xC3\xB6we", true},
    };
    for (const Case& c : cases) EXPECT_EQ(arenaNameMatches(c.name, c.search), c.matches) << c.name << " / " << c.search;

    const std::vector<ArenaListEntry> list = {entry(1, "Sandgrube", "", "", "", 0, 35, 1, false),
                                              entry(2, "Nordtor", "", "", "", 0, 35, 1, false),
                                              entry(3, "Alte Sandbank", "", "", "", 0, 35, 1, false)};
    std::vector<int32_t> found;
    // The result holds positions in the list, not arena ids: "Alte Sandbank" has id 3 but is
    // reported as 2.
    filterArenaList(list, "SAND", found);
    EXPECT_EQ(found, (std::vector<int32_t>{0, 2}));
    // The same vector is passed again with the old matches still in it, so this also checks that
    // the filter replaces its contents instead of adding to them.
    filterArenaList(list, "", found);
    EXPECT_EQ(found, (std::vector<int32_t>{0, 1, 2}));
}

TEST(ArenaListRules, PagesAreAtLeastOneAndThePageIsClamped) {
    struct Case {
        std::size_t count;
        int32_t rows;
        int32_t page;
        int32_t pages;
        // Pages are counted from zero here while the field above is a number of pages, so 31
        // entries at 10 rows give 4 pages and the highest page shown is 3.
        int32_t shown;
    };
    // A row count below one is treated as one: 5 entries at 0 or -3 rows make 5 pages. Exactly 30
    // entries at 10 rows make 3 pages with no empty fourth, so page 3 falls back to 2. A negative
    // page becomes 0, and an empty list still has one page.
    const Case cases[] = {
        {0, 10, 0, 1, 0},   {0, 10, 5, 1, 0},  {31, 10, 0, 4, 0}, {31, 10, 3, 4, 3}, {31, 10, 9, 4, 3},
        {30, 10, 3, 3, 2},  {5, 10, 3, 1, 0},  {5, 0, 2, 5, 2},   {5, -3, 7, 5, 4},  {31, 10, -2, 4, 0},
        {1, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const ArenaListPaging paging = pageArenaList(c.count, c.rows, c.page);
        EXPECT_EQ(paging.pages, c.pages) << c.count << " at " << c.rows;
        EXPECT_EQ(paging.page, c.shown) << c.count << " at " << c.rows << " page " << c.page;
    }
}

// ---- The answer

class ArenaListAnswer : public ArenaFixture {
protected:
    // A screen whose level never arrives, so only the list names the arena.
    ArenaScreen& quietScreen(int32_t arena) {
        ArenaScreen& s = enter(arena);
        // Replaces the screen's pending level answer with a future that is never fulfilled. A
        // promise hands out its future only once, so a test may call this a single time.
        s.levelRequest = never.get_future();
        return s;
    }
    bool answered() {
        // Both flags are needed when a test loads a second time: the first may still be set from
        // the answer before, and then only the loading flag holds the wait back.
        return framesUntil([&] { return screen->arenaListAnswered && !screen->arenaListLoading; });
    }
    std::promise<HttpResponse> never;
};

TEST_F(ArenaListAnswer, StandInListFillsTheListTheCandidatesAndTheName) {
    ArenaScreen& s = quietScreen(3);
    // With the name emptied, the value checked further down can only come from the list's answer.
    app.session.arena_name.clear();
    s.loadArenaList();
    // The second call comes while the first request is still under way and must not send another,
    // which is why exactly one request is expected below.
    s.loadArenaList();
    ASSERT_TRUE(answered());
    const auto asked = web.requestsTo(standin::kArenaListPath);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "GET");
    EXPECT_EQ(asked[0].query, "current_arena=3&player_level=7");

    // The element with id 0 is left out.
    ASSERT_EQ(s.arenaList.size(), 31u);
    // Ids run from 1 without gaps, so the entry at index i is arena i + 1. The window tests below
    // rely on this when they turn rows into arenas.
    for (std::size_t i = 0; i < s.arenaList.size(); ++i) EXPECT_EQ(s.arenaList[i].id, static_cast<int32_t>(i + 1));
    EXPECT_EQ(s.arenaName, "Alte Kaserne");
    EXPECT_EQ(app.session.arena_name, "Alte Kaserne");
    EXPECT_EQ(s.arenaList[8].author, "Aurelia");
    EXPECT_EQ(s.arenaList[4].maxPlayers, 35);
    EXPECT_EQ(s.arenaList[5].playerCount, 4);
    EXPECT_EQ(s.arenaList[0].imagePath, "assets/images/liga/ostrum.webp");
    EXPECT_EQ(s.arenaList[29].imagePath, "assets/images/liga/uebung.webp");
    // The first entry is selected although the player is in arena 3, which sits at index 2: the
    // selection does not follow the current arena.
    EXPECT_EQ(s.arenaListSelected, 0);
    EXPECT_EQ(s.arenaListStatus, "");

    // Not the current arena, not the one with a password, not the one above the level.
    std::vector<int32_t> candidates;
    // The three exceptions leave 28 candidates, expected in the order of the list.
    for (int32_t id = 1; id <= 31; ++id)
        if (id != 3 && id != 14 && id != 21) candidates.push_back(id);
    EXPECT_EQ(s.holeArenaIds, candidates);
}

TEST_F(ArenaListAnswer, RefusalKeepsTheOldEntriesAndTellsWhy) {
    ArenaScreen& s = quietScreen(7);
    // A good answer comes first, so that there are entries and candidates which a refusal could
    // wrongly wipe out.
    s.loadArenaList();
    ASSERT_TRUE(answered());
    ASSERT_EQ(s.arenaList.size(), 31u);
    const std::vector<int32_t> candidates = s.holeArenaIds;

    struct Case {
        int status;
        const char* body;
        const char* status_text;
    };
    // The server's own message wins when it sends one; otherwise the line is built from the HTTP
    // status. That holds even for status 200 when the body is no JSON or when arenas is an object
    // instead of an array.
    const Case cases[] = {
        {500, "", "Arena-Liste nicht ladbar (HTTP 500)"},
        {200, R"({"success":false,"message":"Wartungsarbeiten"})", "Wartungsarbeiten"},
        {200, R"({"success":true,"arenas":{"1":{}}})", "Arena-Liste nicht ladbar (HTTP 200)"},
        {200, "<html>kein JSON</html>", "Arena-Liste nicht ladbar (HTTP 200)"},
    };
    for (const Case& c : cases) {
        web.arena->scriptPath(standin::kArenaListPath, ArenaBackEnd::Answer{c.status, c.body});
        // Cleared by hand so that the wait below ends on this case's answer and not on the one
        // before.
        s.arenaListAnswered = false;
        s.loadArenaList();
        ASSERT_TRUE(answered());
        EXPECT_EQ(s.arenaListStatus, c.status_text);
        EXPECT_EQ(s.arenaList.size(), 31u);
        EXPECT_EQ(s.holeArenaIds, candidates);
    }
    // A good answer empties the status line again.
    web.arena->clearPath(standin::kArenaListPath);
    s.loadArenaList();
    ASSERT_TRUE(answered());
    EXPECT_EQ(s.arenaListStatus, "");
}

TEST_F(ArenaListAnswer, SelectionSurvivesARefreshAsAnIndex) {
    ArenaScreen& s = quietScreen(7);
    s.arenaListSelected = 20;
    web.arena->scriptPath(standin::kArenaListPath,
                          ArenaBackEnd::Answer{200, R"({"success":true,"arenas":[{"id":1,"name":"A"},{"id":2,"name":"B"}]})"});
    s.loadArenaList();
    ASSERT_TRUE(answered());
    EXPECT_EQ(s.arenaList.size(), 2u);
    // The index stays at 20 although only two entries are left; it is neither clamped nor reset.
    // Code that uses the selection therefore has to check it against the list's size.
    EXPECT_EQ(s.arenaListSelected, 20);
    // Nothing selected yet: the first entry is.
    s.arenaListSelected = -1;
    s.loadArenaList();
    ASSERT_TRUE(answered());
    EXPECT_EQ(s.arenaListSelected, 0);
}

// ---- The window

class ListWindow : public ArenaFixture {
protected:
    // The list window of arena 7 with the stand-in's 31 arenas, drawn once.
    ArenaScreen& openList() {
        ArenaScreen& s = enter(7);
        s.loadArenaList();
        EXPECT_TRUE(framesUntil([&] { return s.arenaListAnswered && !s.arenaListLoading; }));
        s.arenaListOpen = true;
        // ImGui decides which window the mouse is over from the windows of earlier frames, so the
        // list must have been drawn before a test can click in it.
        frame();
        frame();
        return s;
    }
    std::function<void()> draw() {
        return [this] { screen->draw(1.0f / 60.0f); };
    }
    // At 1920 x 1080 and scale 1 the window spans 620..1300 x 320..760; its content starts at (628, 352).
    static ImVec2 rowCentre(int row) { return ImVec2(900.0f, 404.0f + 30.0f * static_cast<float>(row) + 14.0f); }
    static ImVec2 searchField() { return ImVec2(700.0f, 368.0f); }
    // True means the button was found and clicked, not that the click had an effect: on a locked
    // join button it still returns true. Tests check the screen's state afterwards.
    bool click(const char* button) {
        return ui.clickButton("##arenalist", button, draw(), 0xFF10203Du, 0xFF070F1Du);
    }
    // ImGui takes two presses as a double click only when they are close in time and place, hence
    // the same point twice with nothing in between.
    void doubleClick(ImVec2 at) {
        ui.click(at, draw());
        ui.click(at, draw());
    }
};

TEST_F(ListWindow, ShowsAPageOfRowsWithTheirColumns) {
    ArenaScreen& s = openList();
    TextRecorder texts;
    frame();
    EXPECT_TRUE(texts.shows("Arena-Auswahl"));
    for (const char* header : {"Name", "Ersteller", "Clan", "Spieler", "Zugang"}) EXPECT_TRUE(texts.shows(header)) << header;
    // Nine rows fit at this size: arenas 1 to 9 on the first of four pages.
    EXPECT_TRUE(texts.shows("Ostrum Kolosseum"));
    EXPECT_TRUE(texts.shows("Sandgrube (hier)"));
    EXPECT_TRUE(texts.shows("Kr\xC3\xA4henhain"));
    EXPECT_FALSE(texts.shows("Salzmarsch"));
    // 31 arenas at nine rows make four pages: three full ones and a last one with four rows.
    EXPECT_TRUE(texts.shows("1 / 4"));
    // Arena 9 has only a creator; arena 1 no clan.
    EXPECT_TRUE(texts.shows("Aurelia"));
    EXPECT_TRUE(texts.shows("\xE2\x80\x94"));
    const auto* name = texts.find("Ostrum Kolosseum");
    const auto* players = texts.find("7 / 35");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(players, nullptr);
    // ImGui's packed colours are read as alpha, blue, green, red by default, so 0xFFD8E8F0 is red
    // F0, green E8, blue D8, a pale warm tone.
    EXPECT_EQ(name->colour, 0xFFD8E8F0u);
    EXPECT_EQ(players->colour, 0xFF9BC8DCu);
    EXPECT_NEAR(name->centre().y, rowCentre(0).y, 1.5f);
    EXPECT_EQ(texts.find("Offen")->colour, 0xFF9FE89Fu);

    // Page two holds the full arena and the one with a password.
    ASSERT_TRUE(click("##lnext"));
    // The recorder keeps collecting over frames, so texts of the earlier page must be dropped
    // before a single fresh frame is judged.
    texts.clear();
    frame();
    EXPECT_EQ(s.arenaListPage, 1);
    EXPECT_TRUE(texts.shows("2 / 4"));
    ASSERT_NE(texts.find("35 / 35"), nullptr);
    // Red FF, green 77, blue 66: a full arena's player count turns reddish, unlike the sand tone
    // checked on page one.
    EXPECT_EQ(texts.find("35 / 35")->colour, 0xFF6677FFu);
    ASSERT_NE(texts.find("Passwort"), nullptr);
    EXPECT_EQ(texts.find("Passwort")->colour, 0xFF66CCFFu);

    // The last page holds four rows and cannot go further.
    ASSERT_TRUE(click("##lnext"));
    ASSERT_TRUE(click("##lnext"));
    // The first two clicks lead from page index 1 to 3; this third one has no page left to go to
    // and must change nothing.
    ASSERT_TRUE(click("##lnext"));
    texts.clear();
    frame();
    EXPECT_EQ(s.arenaListPage, 3);
    EXPECT_TRUE(texts.shows("4 / 4"));
    EXPECT_TRUE(texts.shows("Hafenarena"));
    EXPECT_TRUE(texts.shows("Marmorbogen"));
    EXPECT_FALSE(texts.shows("Steinbruch Ost"));
}

TEST_F(ListWindow, TypingFiltersWithoutCaseAndGoesBackToTheFirstPage) {
    ArenaScreen& s = openList();
    // Starts on the last page so that the return to page 0 is visibly caused by typing.
    s.arenaListPage = 3;
    ui.click(searchField(), draw());
    ui.type("GRUBE", draw());
    EXPECT_STREQ(s.arenaListSearch, "GRUBE");
    EXPECT_EQ(s.arenaListPage, 0);
    TextRecorder texts;
    frame();
    EXPECT_TRUE(texts.shows("Sandgrube (hier)"));
    EXPECT_TRUE(texts.shows("L\xC3\xB6wengrube"));
    EXPECT_FALSE(texts.shows("Nordtor"));
    EXPECT_TRUE(texts.shows("1 / 1"));

    // A page left behind by the player is clamped when the filter shortens the list.
    ImGui::ClearActiveID();
    std::strcpy(s.arenaListSearch, "");
    frame();
    // Set only after a frame with the empty filter; while "GRUBE" still applied, page 3 would have
    // been clamped at once.
    s.arenaListPage = 3;
    std::strcpy(s.arenaListSearch, "e");
    frame();
    EXPECT_LT(s.arenaListPage, 3);
    std::strcpy(s.arenaListSearch, "nichts dergleichen");
    texts.clear();
    frame();
    EXPECT_EQ(s.arenaListPage, 0);
    EXPECT_TRUE(texts.shows("1 / 1"));
}

TEST_F(ListWindow, JoinShowsTheLockRoundedUpAlsoInTheSafeZone) {
    ArenaScreen& s = openList();
    ui.click(rowCentre(1), draw());
    ASSERT_EQ(s.arenaListSelected, 1);
    // An attack ten seconds ago in the fight zone armed 25 s of lock then.
    s.lastCombatAt = clock.now - 10.0;
    // The lock has 15.0 s left and shows 15s. Half a second later 14.5 s are left, rounded up to
    // 15s again. After another 14.6 s the clock is 0.1 s past the end and the button shows its
    // normal text.
    s.switchLockUntil = clock.now + 15.0;
    TextRecorder texts;
    frame();
    EXPECT_TRUE(texts.shows("15s"));
    // Moves the player into the safe zone, where the remaining lock must neither vanish nor
    // shrink.
    s.playerX = 70.0f;
    ASSERT_TRUE(s.isInSafeZone(s.playerX, s.playerZ));
    texts.clear();
    frame();
    EXPECT_TRUE(texts.shows("15s"));
    clock.now += 0.5;
    texts.clear();
    frame();
    EXPECT_TRUE(texts.shows("15s"));
    // Locked: the button takes no click.
    ASSERT_TRUE(click("##ljoin"));
    EXPECT_FALSE(s.switching);
    clock.now += 14.6;
    texts.clear();
    frame();
    EXPECT_TRUE(texts.shows("BETRETEN"));
}

TEST_F(ListWindow, MinimumLevelRefusesTheJoinButtonButNotADoubleClick) {
    ArenaScreen& s = openList();
    s.arenaListPage = 2;
    frame();
    // Arena 21, level 50 and up, is the third row of page three.
    ui.click(rowCentre(2), draw());
    // The third page starts at index 18, so its third row is index 20, which is arena 21.
    ASSERT_EQ(s.arenaListSelected, 20);
    ASSERT_TRUE(click("##ljoin"));
    EXPECT_EQ(s.arenaListStatus, "Mindestlevel 50 erforderlich.");
    EXPECT_FALSE(s.switching);
    TextRecorder texts;
    frame();
    ASSERT_NE(texts.find("Mindestlevel 50 erforderlich."), nullptr);
    EXPECT_EQ(texts.find("Mindestlevel 50 erforderlich.")->colour, 0xFF6688FFu);

    // The same row that the button just refused: a double click starts the switch without the
    // level check and closes the window.
    doubleClick(rowCentre(2));
    EXPECT_TRUE(s.switching);
    EXPECT_FALSE(s.arenaListOpen);
    // The switch is booked by a request, so frames have to run until the back end has received it.
    // The id in it is the target arena, not arena 7, which the player is leaving.
    ASSERT_TRUE(framesUntil([&] { return !web.bookings("arena_switch_bundle").empty(); }));
    EXPECT_EQ(web.bookings("arena_switch_bundle")[0]["current_arena_id"], 21);
}

TEST_F(ListWindow, DoubleClickOnTheCurrentArenaDoesNothing) {
    ArenaScreen& s = openList();
    // The seventh row is index 6, arena 7, the one the player is in. The first click still selects
    // it, but no switch begins and the window stays open.
    doubleClick(rowCentre(6));
    EXPECT_EQ(s.arenaListSelected, 6);
    EXPECT_FALSE(s.switching);
    EXPECT_TRUE(s.arenaListOpen);
}

TEST_F(ListWindow, ASelectionBeyondAShortenedListSelectsNothing) {
    ArenaScreen& s = openList();
    s.arenaListPage = 2;
    frame();
    ui.click(rowCentre(3), draw());
    ASSERT_EQ(s.arenaListSelected, 21);
    web.arena->scriptPath(standin::kArenaListPath,
                          ArenaBackEnd::Answer{200, R"({"success":true,"arenas":[{"id":1,"name":"Ostrum"},
                                                        {"id":7,"name":"Sandgrube"},{"id":2,"name":"Nordtor"}]})"});
    s.loadArenaList();
    // Waits for the new size, which proves that the short answer has replaced the 31 entries.
    ASSERT_TRUE(framesUntil([&] { return s.arenaList.size() == 3u; }));
    EXPECT_EQ(s.arenaListSelected, 21);
    // Three entries fill a single page, so page 2 is clamped to 0, while the selection keeps its
    // old index 21.
    EXPECT_EQ(s.arenaListPage, 0);
    // Index 21 points past the three entries, so the button has no arena to join: no switch starts
    // and no message appears.
    ASSERT_TRUE(click("##ljoin"));
    EXPECT_FALSE(s.switching);
    EXPECT_EQ(s.arenaListStatus, "");
    // A row chosen again makes the button work.
    ui.click(rowCentre(2), draw());
    // The third row is arena 2 in this answer; the second would be arena 7, where the player
    // already is.
    EXPECT_EQ(s.arenaListSelected, 2);
    ASSERT_TRUE(click("##ljoin"));
    EXPECT_TRUE(s.switching);
}

TEST_F(ListWindow, CloseCrossAndTheHudEntryToggleTheWindow) {
    ArenaScreen& s = openList();
    // The cross is drawn in other colours than the window's remaining buttons, so the click helper
    // above does not fit it.
    ASSERT_TRUE(ui.clickButton("##arenalist", "##listx", draw(), 0xFF10107Au, 0xFF04043Au));
    EXPECT_FALSE(s.arenaListOpen);
    frame();
    // ImGui keeps a window's record after it is no longer drawn, so the lookup still finds it; its
    // Active flag drops only once a frame has passed without the window, hence the frame above.
    EXPECT_EQ(ImGui::FindWindowByName("##arenalist")->Active, false);

    const std::size_t before = web.requestsTo(standin::kArenaListPath).size();
    ASSERT_TRUE(arena_test::clickInWindow(ui, "##hud-side", "##side1", draw()));
    EXPECT_TRUE(s.arenaListOpen);
    EXPECT_TRUE(s.arenaListLoading);
    // The exact comparison works because the test clock moves only when a test moves it; drawing
    // frames leaves it alone.
    EXPECT_DOUBLE_EQ(s.arenaListRefreshAt, clock.now + 15.0);
    // The load has to finish before the clock moves on, since a call during a running load sends
    // no request and the count below would fall short.
    ASSERT_TRUE(framesUntil([&] { return !s.arenaListLoading; }));
    EXPECT_EQ(web.requestsTo(standin::kArenaListPath).size(), before + 1);
    // The frame driver refreshes it every 15 s while it is open.
    clock.now += 15.0;
    // The clock now stands exactly at the refresh time, so a refresh is due on reaching that
    // moment, not only after it.
    frame();
    EXPECT_DOUBLE_EQ(s.arenaListRefreshAt, clock.now + 15.0);
    ASSERT_TRUE(framesUntil([&] { return !s.arenaListLoading; }));
    EXPECT_EQ(web.requestsTo(standin::kArenaListPath).size(), before + 2);
}

}  // namespace
