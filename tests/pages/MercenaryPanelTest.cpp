// The mercenary panel: how the form follows each reply, what it shows, and the
// exact forms its buttons post.
#include "pages/league/LeaguePage.h"

#include "tests/pages/LeagueFixture.h"
#include "tests/support/PageHarness.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using league_test::BackEnd;
using nlohmann::json;
using testing_support::PageHarness;

// Builds a soeldner reply around a given list of gladiators. Passing nullptr as the budget leaves
// the "budget" key out altogether instead of sending it as null, which is how a case asks for "no
// budget". Without the argument a start is allowed and the longest duration is 3.
json mercReply(json chars, json budget = json{{"can_start", true}, {"hours_max", 3}}) {
    json reply = {{"ok", true}, {"view", "soeldner"}, {"chars", std::move(chars)}};
    if (!budget.is_null()) reply["budget"] = std::move(budget);
    return reply;
}

// ---- Reconciliation

struct ReconcileCase {
    // One row of the table: the form as it stands before the reply, the reply, and the form wanted
    // afterwards. The name goes into the trace, so a failed check says which row it belongs to. A
    // case about leaving the form untouched repeats its starting values as the wanted ones.
    const char* name;
    int32_t charId, rewardCharId, arenaId;
    std::string hours;
    json reply;
    int32_t wantChar, wantReward, wantArena;
    std::string wantHours;
};

// Feeds replies straight into parseResponse, with no server and no drawing, and compares the four
// form values afterwards.
TEST(MercenaryReconciliation, FollowsEachReply) {
    // The busy gladiator 7 comes first and the free 9 second, so picking "the first" and picking
    // "the first free" give different ids. Their arenas do not overlap either: 3 belongs to 7,
    // while 4 and 5 belong to 9, so a wanted arena id also shows whose list it was taken from.
    const json twoOfThem = json::parse(R"([{"id":7,"busy":true,"arenas":[{"id":3}]},{"id":9,"arenas":[{"id":4},{"id":5}]}])");
    // Columns are chosen gladiator, reward gladiator, arena and hours, then the reply, then the
    // same four as wanted. An empty duration becomes 1, or the budget's longest when that is a
    // smaller number: 0.5 gives "0.5", 3 gives "1". A longest duration sent as text does not
    // count, so "0.5" in quotes still gives "1". In the untouched cases even the empty duration
    // stays empty.
    const std::vector<ReconcileCase> cases = {
        {"first reply: the first free gladiator", 0, 0, 0, "1", mercReply(twoOfThem), 9, 9, 4, "1"},
        {"all busy: the first one", 0, 0, 0, "1",
         mercReply(json::parse(R"([{"id":7,"busy":true},{"id":9,"busy":true}])")), 7, 7, 0, "1"},
        {"the chosen gladiator is gone", 12, 9, 5, "1", mercReply(twoOfThem), 9, 9, 5, "1"},
        {"the reward gladiator is gone", 9, 12, 5, "1", mercReply(twoOfThem), 9, 9, 5, "1"},
        {"a busy chosen gladiator stays", 7, 9, 3, "1", mercReply(twoOfThem), 7, 9, 3, "1"},
        {"the chosen arena is still offered", 9, 9, 5, "1", mercReply(twoOfThem), 9, 9, 5, "1"},
        {"an arena no longer offered: the first", 9, 9, 6, "1", mercReply(twoOfThem), 9, 9, 4, "1"},
        {"no arenas: none", 0, 0, 6, "1", mercReply(json::parse(R"([{"id":9}])")), 9, 9, 0, "1"},
        {"arenas without an id: the first with one", 9, 9, 6, "1",
         mercReply(json::parse(R"([{"id":9,"arenas":[{"id":0},{"id":-1},{"id":8},{"id":2}]}])")), 9, 9, 8, "1"},
        {"no arena with an id: the last one", 9, 9, 6, "1",
         mercReply(json::parse(R"([{"id":9,"arenas":[{"id":0},{"name":"x"},{"id":-2}]}])")), 9, 9, -2, "1"},
        {"empty duration, short budget", 9, 9, 4, "", mercReply(twoOfThem, {{"can_start", true}, {"hours_max", 0.5}}), 9, 9, 4,
         "0.5"},
        {"empty duration, long budget", 9, 9, 4, "", mercReply(twoOfThem, {{"can_start", true}, {"hours_max", 3}}), 9, 9, 4, "1"},
        {"empty duration, no budget", 9, 9, 4, "", mercReply(twoOfThem, nullptr), 9, 9, 4, "1"},
        {"empty duration, longest as text", 9, 9, 4, "", mercReply(twoOfThem, {{"hours_max", "0.5"}}), 9, 9, 4, "1"},
        {"a typed duration stays", 9, 9, 4, "2,5", mercReply(twoOfThem, {{"hours_max", 0.5}}), 9, 9, 4, "2,5"},
        {"no gladiators", 9, 9, 4, "", mercReply(json::array()), 0, 0, 0, "1"},
        {"gladiators that are no array: untouched", 12, 13, 14, "", mercReply(json::object()), 12, 13, 14, ""},
        {"locked: untouched", 12, 13, 14, "", json{{"ok", true}, {"view", "soeldner"}, {"locked", true}, {"chars", twoOfThem}}, 12,
         13, 14, ""},
        {"another view: untouched", 12, 13, 14, "", json{{"ok", true}, {"view", "clan"}, {"chars", twoOfThem}}, 12, 13, 14, ""},
    };
    for (const ReconcileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new App and page per row, so no choice made by an earlier reply can leak into the next
        // case.
        App app(ClientConfig{});
        LeaguePage page(app);
        // The page stands on the soeldner view before the reply arrives. That makes the "another
        // view" row a real mismatch: a clan reply with a usable gladiator list must still leave
        // the form alone.
        page.view = "soeldner";
        page.charId = c.charId;
        page.rewardCharId = c.rewardCharId;
        page.arenaId = c.arenaId;
        page.hours = c.hours;
        page.parseResponse(c.reply);
        EXPECT_EQ(page.charId, c.wantChar);
        EXPECT_EQ(page.rewardCharId, c.wantReward);
        EXPECT_EQ(page.arenaId, c.wantArena);
        // Compared as text, since the typed form counts: "2,5" has to keep its comma and stay
        // above a budget of 0.5.
        EXPECT_EQ(page.hours, c.wantHours);
    }
}

// ---- The panel as drawn

json panelReply() {
    // The four gladiators cover the states the tests need: Versus is free with two arenas and
    // training data, Tessa is free at training level 0 and shares arena 12 with Versus, Brutus is
    // busy, and Nox has an empty arena list. Versus comes first and is free, so the form starts on
    // 4711 and arena 12. Changing ids, order or arenas here changes the expected post bodies
    // below.
    return json::parse(R"({"ok":true,"view":"soeldner","title":"Söldner Anheuern","sub":"Schick ihn los",
      "budget":{"label":"Söldner-Zeit","value":"2,5 Std.","total":" / 3 Std.","pct":83,"hint":"Morgen wieder voll.",
                "can_start":true,"hours_max":3,"duration_hint":"0,5 bis 3 Stunden"},
      "chars":[
        {"id":4711,"name":"Versus","level":7,"train_level":2,"train_max":5,"train_bonus":5,
         "train_cost":{"gold":4,"silver":3000,"platin":2,"stahlerz":4},"can_train":true,"league":"Liga 3",
         "arenas":[{"id":12,"name":"Arena von Ostrum"},{"id":14,"name":"Sandgrube"}]},
        {"id":4712,"name":"Tessa","level":3,"train_level":0,"league":"Liga 1","arenas":[{"id":12,"name":"Arena von Ostrum"}]},
        {"id":4713,"name":"Brutus","level":12,"busy":true,"arenas":[{"id":21,"name":"Katakomben"}]},
        {"id":4714,"name":"Nox","level":1,"arenas":[]}],
      "history":[
        {"when":"12.03.","duration":"1 Std.","char_name":"Versus","reward_name":"Tessa","hunt":"Kisten","arena":"Arena von Ostrum","status":"Abgebrochen"},
        {"when":"11.03.","duration":"0,5 Std.","char_name":"Tessa","reward_name":"Tessa","hunt":"SP","arena":"Sandgrube","status":"Unterwegs"}]})");
}

// Runs the page against a local back end, but draws the fixed panelReply data, so the tests know
// the ids and texts on screen while their clicks still send real posts.
class MercenaryPanel : public ::testing::Test {
protected:
    MercenaryPanel() : page(app) {}
    void SetUp() override {
        ASSERT_TRUE(server.started);
        app.config = server.config();
        page.open("page=soeldner");
        // The page's own request has to finish first. A reply arriving later would replace the
        // panel data parsed on the next line.
        ASSERT_TRUE(ui.frameUntil(drawer, [&] { return !page.request; }));
        page.parseResponse(panelReply());
        // One frame is drawn up front so that ui.find and ui.shows have texts to look at before a
        // test clicks anything.
        ui.frame(drawer);
    }
    // One test switches to English, and the language is not held by the fixture's members. Without
    // the reset, the German texts in later tests would not be found.
    void TearDown() override { setLanguage("de"); }

    // Waits for the posted action and the reload after it; gives the raw form body.
    std::string posted() {
        // Both conditions are needed: a body alone may be seen while the page is still busy, and
        // an idle page alone may not have posted yet. This is EXPECT because ASSERT can't be used
        // in a function that returns a value; on a timeout the empty string below then fails the
        // caller's comparison too.
        EXPECT_TRUE(ui.frameUntil(drawer, [&] { return !server.postBodies().empty() && !page.request; }));
        const std::vector<std::string> bodies = server.postBodies();
        return bodies.empty() ? std::string() : bodies.back();
    }

    // The order of the members matters: page is constructed from app, so app comes before it, and
    // destruction runs the other way, taking the page down before the app and the server.
    BackEnd server;
    App app{ClientConfig{}};
    LeaguePage page;
    PageHarness ui;
    PageHarness::Draw drawer = [this](ImVec2 o, float w) { return page.draw(o, w); };
};

TEST_F(MercenaryPanel, ShowsHeaderBudgetGladiatorsTrainingAndForm) {
    EXPECT_EQ(page.charId, 4711);
    // The reply has "Söldner Anheuern"; the header shows it in capitals, umlaut included.
    EXPECT_TRUE(ui.shows("SÖLDNER ANHEUERN")) << ui.dump();
    EXPECT_TRUE(ui.shows("Schick ihn los"));
    EXPECT_TRUE(ui.shows("Söldner-Zeit"));
    // The budget's value and total are drawn as one text, "2,5 Std." followed by " / 3 Std.".
    const auto* budget = ui.find("2,5 Std. / 3 Std.");
    ASSERT_TRUE(budget);
    EXPECT_EQ(budget->colour, rgbColor(0xffcc00));
    // The panel starts at x = 40 and is 1051 wide; with 12 of padding the text must end at 1079.
    EXPECT_NEAR(budget->max.x, 40.0f + 1051.0f - 12.0f, 0.5f) << "right-aligned";
    EXPECT_TRUE(ui.shows("Morgen wieder voll."));
    EXPECT_TRUE(ui.shows("Lvl 7  T2"));
    EXPECT_TRUE(ui.shows("Lvl 3")) << "no training level shown below 1";
    EXPECT_TRUE(ui.shows("IM EINSATZ"));
    EXPECT_TRUE(ui.shows("Training 2 / 5    Sammelbonus +5.0 %"));
    EXPECT_TRUE(ui.shows("Nächstes Upgrade: 4 Gold, 3000 Silber, 2 Platin, 4 Stahlerz"));
    EXPECT_TRUE(ui.shows("TRAINING VERBESSERN"));
    EXPECT_TRUE(ui.shows("Arena  ·  Liga 3"));
    EXPECT_TRUE(ui.shows("Arena von Ostrum")) << "the chosen arena in the combo";
    EXPECT_TRUE(ui.shows("0,5 bis 3 Stunden"));
    EXPECT_TRUE(ui.shows("SÖLDNER LOSSCHICKEN"));
    EXPECT_TRUE(ui.shows("VERLAUF"));
    EXPECT_TRUE(ui.shows("+"));
    EXPECT_FALSE(ui.shows("ZEITRAUM")) << "the history starts folded";
}

TEST_F(MercenaryPanel, PostsTheStartFormExactly) {
    // Tessa offers arena 12 as well, so changing the gladiator keeps the arena.
    ASSERT_TRUE(ui.clickText("Tessa", drawer));  // the tile
    EXPECT_EQ(page.charId, 4712);
    EXPECT_EQ(page.rewardCharId, 4711) << "a chosen reward gladiator stays";
    EXPECT_EQ(page.arenaId, 12);
    // A name is drawn on the tile first and on the reward chip after it, so index 1 picks the
    // chip. Without the index the click would land on the tile and change the gladiator instead.
    ASSERT_TRUE(ui.clickText("Versus", drawer, 1));  // the reward chip
    EXPECT_EQ(page.rewardCharId, 4711);
    ASSERT_TRUE(ui.clickText("Brutus", drawer, 1)) << "busy gladiators may receive the loot";
    EXPECT_EQ(page.rewardCharId, 4713);
    ASSERT_TRUE(ui.clickText("SÖLDNER LOSSCHICKEN", drawer));
    // The raw body is compared, so the order of the fields counts as well as their values.
    // Contract type, loot type, duration and the skill point flag were not touched here and go out
    // with their starting values.
    EXPECT_EQ(posted(), "merc_action=start&character_id=4712&reward_character_id=4713&arena_id=12&contract_type=crates"
                        "&crate_loot_type=silver&duration_hours=1&sp_reward_enabled=1");
}

TEST_F(MercenaryPanel, TheArenaAndTheTypedDurationGoOutAsChosen) {
    ASSERT_TRUE(ui.clickText("Arena von Ostrum", drawer));  // opens the choice
    ASSERT_TRUE(ui.clickText("Sandgrube", drawer));
    EXPECT_EQ(page.arenaId, 14);
    EXPECT_TRUE(ui.shows("Sandgrube")) << "the choice shows it";

    const auto* label = ui.find("Einsatzdauer (Stunden)");
    ASSERT_TRUE(label);
    // The field has no text of its own to search for, so the click is placed from its label: 60 to
    // the right and 26 below the label's top, inside the input.
    ui.click(ImVec2(label->min.x + 60.0f, label->min.y + 18.0f + 8.0f), drawer);
    // Removes the single character "1" already in the field; otherwise typing would not leave
    // exactly "2,5".
    ui.pressKey(ImGuiKey_Backspace, drawer);
    ui.type("2,5", drawer);
    EXPECT_EQ(page.hours, "2,5");
    ui.click(ImVec2(1500.0f, 900.0f), drawer);  // leave the field
    ASSERT_TRUE(ui.clickText("SÖLDNER LOSSCHICKEN", drawer));
    EXPECT_EQ(posted(), "merc_action=start&character_id=4711&reward_character_id=4711&arena_id=14&contract_type=crates"
                        "&crate_loot_type=silver&duration_hours=2%2C5&sp_reward_enabled=1");
    ASSERT_FALSE(server.routes->posts().empty());
    // Index 6 is the seventh field, counting merc_action as 0. The raw body has the comma as %2C;
    // the decoded value shows that it was only escaped and not turned into a point.
    EXPECT_EQ(server.routes->posts().back()[6], (std::pair<std::string, std::string>{"duration_hours", "2,5"})) << "unchanged";
}

TEST_F(MercenaryPanel, SkillPointsHideTheLootChipsButSendTheirLastChoice) {
    ASSERT_TRUE(ui.clickText("GOLD", drawer));
    EXPECT_EQ(page.lootType, "gold");
    ASSERT_TRUE(ui.clickText("SP", drawer));
    EXPECT_EQ(page.contractType, "sp");
    // Draws once more with the new contract type, so the checks below don't see chips left from
    // the frame that handled the click.
    ui.frame(drawer);
    EXPECT_FALSE(ui.shows("SILBER"));
    EXPECT_FALSE(ui.shows("GOLD"));
    ASSERT_TRUE(ui.clickText("SÖLDNER LOSSCHICKEN", drawer));
    EXPECT_EQ(posted(), "merc_action=start&character_id=4711&reward_character_id=4711&arena_id=12&contract_type=sp"
                        "&crate_loot_type=gold&duration_hours=1&sp_reward_enabled=1");
}

TEST_F(MercenaryPanel, TheLootGoesToTheChosenGladiatorWhenNoneIsSet) {
    // Set after the reply was parsed, because parsing would fill in a reward gladiator again. The
    // zero therefore lasts until the click, and the post must put the chosen gladiator, 4711, in
    // its place.
    page.rewardCharId = 0;
    ASSERT_TRUE(ui.clickText("SÖLDNER LOSSCHICKEN", drawer));
    EXPECT_EQ(posted(), "merc_action=start&character_id=4711&reward_character_id=4711&arena_id=12&contract_type=crates"
                        "&crate_loot_type=silver&duration_hours=1&sp_reward_enabled=1");
}

TEST_F(MercenaryPanel, ATileSetsTheRewardOnlyWhenNoneIsChosen) {
    // With no reward set, the first tile click fills both ids with 4712. The second click finds a
    // reward already there and moves only the gladiator, back to 4711.
    page.rewardCharId = 0;
    ASSERT_TRUE(ui.clickText("Tessa", drawer));
    EXPECT_EQ(page.charId, 4712);
    EXPECT_EQ(page.rewardCharId, 4712);
    ASSERT_TRUE(ui.clickText("Versus", drawer));
    EXPECT_EQ(page.charId, 4711);
    EXPECT_EQ(page.rewardCharId, 4712);
    EXPECT_EQ(page.arenaId, 12);
    // A busy gladiator's tile takes no click.
    ASSERT_TRUE(ui.clickText("Brutus", drawer));
    EXPECT_EQ(page.charId, 4711);
}

// An empty arena list sets the arena to 0, and the start button must then do nothing: no request
// under way and no body at the server.
TEST_F(MercenaryPanel, NoArenaNoStart) {
    ASSERT_TRUE(ui.clickText("Nox", drawer));
    EXPECT_EQ(page.charId, 4714);
    EXPECT_EQ(page.arenaId, 0);
    EXPECT_TRUE(ui.shows("Arena wählen"));
    ASSERT_TRUE(ui.clickText("SÖLDNER LOSSCHICKEN", drawer));
    EXPECT_FALSE(page.request.has_value());
    EXPECT_TRUE(server.postBodies().empty());
}

TEST_F(MercenaryPanel, TrainingPostsTheChosenGladiator) {
    ASSERT_TRUE(ui.clickText("TRAINING VERBESSERN", drawer));
    EXPECT_EQ(posted(), "merc_action=train_upgrade&character_id=4711");
    // posted() returns after the reload; the message is looked up in a frame drawn after that.
    ui.frame(drawer);
    const auto* line = ui.find("Training von Versus verbessert.");
    ASSERT_TRUE(line) << ui.dump();
    EXPECT_EQ(line->colour, rgbColor(0x9fdf9f));
}

TEST_F(MercenaryPanel, TheHistoryUnfoldsAndColoursStatusByItsGermanValue) {
    setLanguage("en");
    ASSERT_TRUE(ui.clickText("HISTORY", drawer)) << ui.dump();
    EXPECT_TRUE(page.historyOpen);
    ui.frame(drawer);
    EXPECT_TRUE(ui.shows("\xE2\x88\x92"));
    // The shown text is looked up through the same translation the panel uses, so the test holds
    // no English wording of its own.
    const std::string cancelled = translateServerText("Abgebrochen");
    // If the translation equalled the German text, a panel that picked its colours by the
    // translated text would pass too.
    ASSERT_NE(cancelled, "Abgebrochen") << "the test needs a translation";
    const auto* status = ui.find(cancelled);
    ASSERT_TRUE(status) << ui.dump();
    EXPECT_EQ(status->colour, rgbColor(0xff9999));
    const auto* out = ui.find(translateServerText("Unterwegs"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->colour, rgbColor(0xffcc00));
    const auto* when = ui.find("12.03.");
    ASSERT_TRUE(when);
    EXPECT_EQ(when->colour, rgbColor(0xe8dcc4));
    // The two history rows are 36 apart, measured between their date cells.
    EXPECT_FLOAT_EQ(ui.find("11.03.")->min.y - when->min.y, 36.0f);
    // Seven columns over the width.
    const auto* header = ui.find(translateText("STATUS"));
    ASSERT_TRUE(header);
    // The last column starts at 88 % of the width, plus 4 of padding: 40 + 924.88 + 4 = 968.88.
    EXPECT_NEAR(header->min.x, 40.0f + 0.88f * 1051.0f + 4.0f, 0.5f);
    ASSERT_TRUE(ui.clickText("HISTORY", drawer));
    EXPECT_FALSE(page.historyOpen);
}

// One reply is changed step by step, so later stages keep the earlier changes: first no history,
// then no time left, then neither gladiators nor budget.
TEST_F(MercenaryPanel, EmptyLockedAndSpentPanels) {
    json reply = panelReply();
    reply["history"] = json::array();
    page.parseResponse(reply);
    page.historyOpen = true;
    ui.frame(drawer);
    EXPECT_TRUE(ui.shows("Noch keine Verträge."));

    reply["budget"]["can_start"] = false;
    page.parseResponse(reply);
    ui.frame(drawer);
    EXPECT_TRUE(ui.shows("Keine Söldner-Zeit mehr für einen neuen Einsatz."));
    EXPECT_FALSE(ui.shows("Söldner vorbereiten"));

    reply["chars"] = json::array();
    // A missing budget counts like a spent one: the panel again says that no time is left for a
    // new contract.
    reply.erase("budget");
    page.parseResponse(reply);
    ui.frame(drawer);
    EXPECT_TRUE(ui.shows("Keine Gladiatoren vorhanden."));
    EXPECT_TRUE(ui.shows("Keine Söldner-Zeit mehr für einen neuen Einsatz."));

    // Emptied so that a message kept from before can't stand in for the locked text. The first
    // locked reply brings no message and gets the built-in sentence; the second brings its own,
    // which is shown instead.
    page.info.clear();
    page.parseResponse(json{{"ok", true}, {"view", "soeldner"}, {"locked", true}});
    ui.frame(drawer);
    EXPECT_TRUE(ui.shows("Söldner nicht freigeschaltet."));
    page.parseResponse(json{{"ok", true}, {"view", "soeldner"}, {"locked", true}, {"message", "Erst ab Level 10."}});
    ui.frame(drawer);
    EXPECT_TRUE(ui.shows("Erst ab Level 10."));
    EXPECT_FALSE(ui.shows("VERLAUF"));
}

TEST_F(MercenaryPanel, ARunningAndAFinishedContractHideTheForm) {
    // The budget still allows a start and free gladiators are listed, so it is the two contracts
    // that hide the form. The finished one has to stand above the running one, and the history
    // stays.
    json reply = panelReply();
    reply["ready"] = {{"id", 30}, {"lines", json::array({"Zurück."})}};
    reply["active"] = {{"id", 31}};
    page.parseResponse(reply);
    ui.frame(drawer);
    const auto* ready = ui.find("ABHOLBEREIT");
    const auto* active = ui.find("UNTERWEGS");
    ASSERT_TRUE(ready && active);
    EXPECT_LT(ready->min.y, active->min.y);
    EXPECT_FALSE(ui.shows("Söldner wählen"));
    EXPECT_FALSE(ui.shows("SÖLDNER LOSSCHICKEN"));
    EXPECT_TRUE(ui.shows("VERLAUF"));
}

// Needs no back end, as it only parses a reply and draws it. Tiles step 130 across and 92 down; a
// third column would begin at 260 and have just 40 of the 300 pixels left, so the third gladiator
// starts a new row.
TEST(MercenaryGrid, FourGladiatorsIn300PixelsMakeTwoRows) {
    App app(ClientConfig{});
    LeaguePage page(app);
    json reply = panelReply();
    reply["chars"] = json::parse(R"([{"id":1,"name":"A"},{"id":2,"name":"B"},{"id":3,"name":"C"},{"id":4,"name":"D"}])");
    page.parseResponse(reply);
    PageHarness narrow(ImVec2(1920.0f, 1080.0f), ImVec2(40.0f, 30.0f), 300.0f);
    narrow.frame([&](ImVec2 o, float w) { return page.draw(o, w); });
    const auto* a = narrow.find("A");
    const auto* b = narrow.find("B");
    const auto* c = narrow.find("C");
    const auto* d = narrow.find("D");
    ASSERT_TRUE(a && b && c && d) << narrow.dump();
    EXPECT_FLOAT_EQ(b->min.x - a->min.x, 130.0f);
    EXPECT_FLOAT_EQ(b->min.y, a->min.y);
    EXPECT_FLOAT_EQ(c->min.x, a->min.x);
    EXPECT_FLOAT_EQ(c->min.y - a->min.y, 92.0f);
    EXPECT_FLOAT_EQ(d->min.y, c->min.y);
    // The grid's two rows and 6 below them, then the training box of the chosen one (its text 8 down).
    // A name 10 high is centred in the 14 from 54 below its tile's top.
    const float tileTop = a->min.y - 56.0f;
    const auto* training = narrow.findContaining("Training ");
    ASSERT_TRUE(training);
    EXPECT_FLOAT_EQ(training->min.y - tileTop, 2.0f * 92.0f + 6.0f + 8.0f);
}

}  // namespace
