// The camp page drawn headless against the stand-in: what a player reads and
// what the rows' buttons do.
#include "tests/pages/CampHarness.h"

#include "pages/camp/CampLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using camp_test::CampHarness;
using camp_test::kDataPath;
using camp_test::kExtraPath;
using testing_support::countDrawnText;
using testing_support::DrawnText;
using testing_support::findDrawnText;

// Goes through the draw data of the last frame and counts the vertices whose packed colour equals
// the given one exactly, alpha included. It suits opaque lines; for a fill whose alpha changes
// over time hasColour compares the alpha apart.
int countVertices(ImU32 colour) {
    int n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) n += v.col == colour;
    return n;
}

// Whether some vertex has the colour's blue, green and red and at least minAlpha.
bool hasColour(ImU32 rgb, unsigned minAlpha) {
    // An ImU32 here holds alpha in its top byte, then blue, green and red. The mask drops the
    // alpha, so rgb must be passed with a zero top byte or no vertex can match.
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if ((v.col & 0x00ffffffu) == rgb && (v.col >> 24) >= minAlpha) return true;
    return false;
}

// The run reading text in the equipment row whose name is the run `name`.
const DrawnText* inRowOf(const std::vector<DrawnText>& runs, const DrawnText& name, const std::string& text) {
    // The row is a box around the name. With the name's top at y = 100 it takes runs from 96 up
    // to, but not including, 96 + H, and in x from 45 left of the name to 280 right of it, which
    // keeps the neighbouring rows and the other column out.
    const float H = campMetrics().rowHeight;
    // Of several matches the topmost wins, and on equal height the one drawn first. The result
    // points into runs, so that vector must outlive it and must not be reassigned while it is
    // used.
    const DrawnText* best = nullptr;
    for (const DrawnText& r : runs)
        if (r.text == text && r.min.y >= name.min.y - 4 && r.min.y < name.min.y + H - 4 && r.min.x > name.min.x - 45 &&
            r.min.x < name.min.x + 280 && (!best || r.min.y < best->min.y))
            best = &r;
    // Null when no run fits, which tests also use to show that a row lacks a button.
    return best;
}

// Takes one harness through four states in turn: waiting, failed, loaded by the button, and failed
// again with the camp already there. Each step builds on the state the one before left.
TEST(CampLayout, LoadingThenErrorThenReloadWithTheButton) {
    CampHarness h;
    ASSERT_TRUE(h.started);
    // Holding the reply keeps the page in its loading state for as long as the checks need,
    // however fast the server is.
    h.backEnd.delay(kDataPath, standin::kHeldUntilReleased);
    h.backEnd.route("GET", kDataPath, standin::Reply{503, "<html>Wartung</html>", "text/html", {}});
    h.frame();
    auto texts = h.texts();
    const DrawnText* loading = findDrawnText(texts, "Lade Lagerstätte ...");
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->colour, 0xffa0d5e8u);
    EXPECT_FLOAT_EQ(h.pageHeight, 537.0f) << "33 for the header, a 500 panel, 4 below";
    EXPECT_EQ(findDrawnText(texts, "ERNEUT LADEN"), nullptr);
    // Lets the held reply go; with it still held, the wait below would run into the harness's 30
    // second limit.
    h.backEnd.delay(kDataPath, std::chrono::milliseconds(0));

    ASSERT_TRUE(h.frameUntil([&] { return !h.camp->loadError.empty(); }));
    // Refilling texts ends the life of what loading pointed to, so each text is looked up anew
    // after this.
    texts = h.texts();
    const DrawnText* error = findDrawnText(texts, "Lagerstätte nicht ladbar (HTTP 503)");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->colour, 0xff6060ffu);
    const DrawnText* reload = findDrawnText(texts, "ERNEUT LADEN");
    ASSERT_NE(reload, nullptr);

    // The button starts the load again; this time the server answers.
    h.backEnd.route("GET", kDataPath, h.backEnd.fixtureReply(standin::Request{"GET", kDataPath, "", {}, "", "", ""}));
    // The new route has to be in place before this click. reload stays valid through the click's
    // frames because they do not touch this local vector.
    h.click(reload->centre());
    // Checked before anything waits for the reply: starting the load is enough to clear the old
    // error.
    EXPECT_EQ(h.camp->loadError, "");
    ASSERT_TRUE(h.loadAll());
    // One request for the failed load and one for the button, so the page did not retry by itself
    // while the error was up.
    EXPECT_EQ(h.requestsTo(kDataPath).size(), 2u);

    // A failed reload later keeps the camp on the screen.
    h.backEnd.route("GET", kDataPath, standin::Reply{500, "", "text/html", {}});
    h.camp->load();
    // loadAll could not tell this failure apart, since dataLoaded may still hold from the load
    // before; the error was empty until now, so its return marks the second failure.
    ASSERT_TRUE(h.frameUntil([&] { return !h.camp->loadError.empty(); }));
    texts = h.texts();
    EXPECT_EQ(findDrawnText(texts, "Lade Lagerstätte ..."), nullptr);
    EXPECT_NE(findDrawnText(texts, "Eisenhelm"), nullptr);
}

TEST(CampLayout, TheFixtureShowsBothColumnsTheInfoPanelAndTheCards) {
    CampHarness h;
    // Both records are needed: the rows mix values of the camp data with values of the extras,
    // such as the helmet's defence.
    ASSERT_TRUE(h.loadAll());
    const auto texts = h.texts();
    for (const char* shown : {"BEREITE DEINEN GLADIATOR AUF DEN KAMPF VOR:", "GLADIATOREN-INFOS: VERSUS", "Eisenhelm",
                              "Brustpanzer des Löwen", "Rundschild", "Beinschienen", "Lederstiefel", "Kriegsaxt", "Wurfspeer",
                              "Dreizack", "GLADIATOREN TRAINIEREN", "Dein Titel:", "Veteran", "Bronzeliga II", "97,25",
                              "120,50", "1.234,50", "Legion von Velmora", "INFOS AUSBLENDEN", "Jackpot-Battle:",
                              "nicht angemeldet", "Stufe 1", "x2 Werte", "x3 Werte", "TRAINIERT", "TRAINIEREN"})
        EXPECT_NE(findDrawnText(texts, shown), nullptr) << shown;
    EXPECT_EQ(countDrawnText(texts, "Aktiv"), 2) << "premium and 2FA";
    EXPECT_EQ(countDrawnText(texts, "Mehr Infos"), 10) << "five armour rows, five weapon rows";

    // Row texts: level, defence or strength, durability or count, key.
    const DrawnText* helm = findDrawnText(texts, "Eisenhelm");
    ASSERT_NE(helm, nullptr);
    EXPECT_NE(inRowOf(texts, *helm, "Level 12"), nullptr);
    const DrawnText* defence = inRowOf(texts, *helm, "21");
    ASSERT_NE(defence, nullptr) << "the extras' display defence";
    EXPECT_EQ(defence->colour, 0xffffffffu);
    const DrawnText* spear = findDrawnText(texts, "Wurfspeer");
    ASSERT_NE(spear, nullptr);
    EXPECT_NE(inRowOf(texts, *spear, "37"), nullptr) << "the count of a ranged weapon";
    EXPECT_NE(inRowOf(texts, *spear, "| Depot: 1"), nullptr);
    EXPECT_NE(inRowOf(texts, *spear, "Munition"), nullptr);
    // A ranged weapon has a count in place of a durability, so its row offers ammunition and no
    // repair.
    EXPECT_EQ(inRowOf(texts, *spear, "Reparieren"), nullptr);
    const DrawnText* axe = findDrawnText(texts, "Kriegsaxt");
    ASSERT_NE(axe, nullptr);
    // Runs are compared as whole texts, so "2" finds the key alone and not a number that merely
    // contains a 2.
    const DrawnText* key = inRowOf(texts, *axe, "2");
    ASSERT_NE(key, nullptr);
    // Read as alpha, blue, green, red, this is red 255, green 215, blue 0: a golden yellow. The
    // other colour constants are read the same way.
    EXPECT_EQ(key->colour, 0xff00d7ffu);
    const DrawnText* strength = inRowOf(texts, *axe, "33");
    ASSERT_NE(strength, nullptr);
    EXPECT_EQ(strength->colour, 0xff2929c2u);
    const DrawnText* low = inRowOf(texts, *findDrawnText(texts, "Dreizack"), "15%");
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->colour, 0xff0000ffu) << "below 20 % in red";
    // With the rows around it this samples the three durability colours: 15 % red, 35 % amber, 100
    // % green.
    EXPECT_EQ(inRowOf(texts, *findDrawnText(texts, "Lederstiefel"), "35%")->colour, 0xff00ccffu);
    EXPECT_EQ(inRowOf(texts, *helm, "100%")->colour, 0xff00ff00u);
    EXPECT_EQ(findDrawnText(texts, "Brustpanzer des Löwen")->colour, 0xff00ccffu) << "a gold item in gold";
    EXPECT_EQ(helm->colour, 0xffc8e4f0u);

    // Armour on the left, weapons on the right; both lists end at the columns' foot.
    EXPECT_LT(helm->min.x, camp_test::kLeft + camp_test::kWidth / 3);
    // With the page at x = 20 and 1200 wide, the outer thirds end at 420 and begin at 820; the
    // helmet's name must start before the first and the axe's after the second.
    EXPECT_GT(axe->min.x, camp_test::kLeft + 2 * camp_test::kWidth / 3);
}

TEST(CampLayout, WeaponsInTheExtrasOrderFirstAndAnIdNamedTwiceShowsTwice) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    const auto texts = h.texts();
    std::vector<std::pair<float, std::string>> rows;
    for (const DrawnText& r : texts)
        if (r.text == "Gladius des Marcus" || r.text == "Wurfspeer" || r.text == "Kriegsaxt" || r.text == "Dreizack")
            rows.emplace_back(r.min.y, r.text);
    // The pairs sort by their top edge first, which turns the order of drawing into the order a
    // player reads from top to bottom.
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> order;
    for (const auto& r : rows) order.push_back(r.second);
    // Five rows from four names: the repeated entry keeps both its places instead of being merged
    // into one.
    EXPECT_EQ(order, (std::vector<std::string>{"Gladius des Marcus", "Wurfspeer", "Gladius des Marcus", "Kriegsaxt", "Dreizack"}));
}

TEST(CampLayout, EmptyListsSayInventoryEmpty) {
    CampHarness h;
    // The reply succeeds but names no item lists at all, so a missing list has to count as an
    // empty one. The route is replaced before the first frame is drawn.
    h.backEnd.route("GET", kDataPath, camp_test::jsonReply(R"({"ok":true,"character_display":"Versus"})"));
    ASSERT_TRUE(h.loadAll());
    const auto texts = h.texts();
    // One message for each column, armour and weapons.
    EXPECT_EQ(countDrawnText(texts, "Inventar ist leer."), 2);
    EXPECT_EQ(countDrawnText(texts, "Mehr Infos"), 0);
}

TEST(CampLayout, ItemsRoundedToZeroDurabilityAreBrokenAndPulse) {
    // durability is pasted into the JSON as it stands, so the page gets exactly the number written
    // here, unrounded.
    struct Case {
        const char* name;
        const char* durability;
        bool ranged;
        bool broken;
    };
    // The rounded value decides: 0.4 becomes 0 and is broken, 0.5 becomes 1 and is not. For a
    // ranged weapon the number is its shots, so even 0 does not make it broken.
    const Case cases[] = {
        {"0.4 % rounds to 0", "0.4", false, true},     {"0.6 % rounds to 1", "0.6", false, false},
        {"0.5 % rounds away from 0", "0.5", false, false}, {"below 0", "-3", false, true},
        {"a ranged weapon with no shots left", "0", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CampHarness h;
        h.backEnd.route("GET", kDataPath,
                        camp_test::jsonReply(std::string(R"({"ok":true,"weapon_items":[{"inventory_id":5,"name":"Speer","durability":)") +
                                             c.durability + "}]}"));
        // Whether the weapon is ranged comes from the extras alone; both replies use inventory id
        // 5 so that the page can join them.
        h.backEnd.route("GET", kExtraPath,
                        camp_test::jsonReply(std::string(R"({"ok":true,"weapons":[{"inventory_id":5,"ranged":)") +
                                             (c.ranged ? "true" : "false") + "}]}"));
        ASSERT_TRUE(h.loadAll());
        // To half a beat of the 0.9 s pulse, where it is brightest (fill alpha 120).
        h.hover(ImVec2(-1e6f, -1e6f));
        // Loading leaves the clock at an arbitrary point of the pulse. At 2.0 s the remainder is
        // 0.2, so the step is 1.15 and ends at 3.15, which is three pulses plus 0.45. The extra
        // 0.9 keeps the step positive whatever the remainder.
        h.frame(static_cast<float>(0.9 + 0.45 - std::fmod(ImGui::GetTime(), 0.9)));
        EXPECT_EQ(countVertices(0xff2020aa) > 0, c.broken) << "the red outline";
        // Asking for 110 and not the full 120 leaves room for rounding in the clock and the alpha.
        EXPECT_EQ(hasColour(0x8cbaff, 110), c.broken) << "the pulse";
    }
}

TEST(CampLayout, RepairFollowsTheExtrasDurabilityForArmour) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    auto texts = h.texts();
    // The breastplate's own durability is 50 %, but its table says 100: nothing to repair.
    const DrawnText* plate = findDrawnText(texts, "Brustpanzer des Löwen");
    ASSERT_NE(plate, nullptr);
    EXPECT_NE(inRowOf(texts, *plate, "50%"), nullptr) << "the row still shows 50 %";
    h.click(inRowOf(texts, *plate, "Reparieren")->centre());
    // settle draws four frames before it looks, so a false here means the click opened nothing,
    // not that the window was still on its way.
    EXPECT_FALSE(h.settle("##repair-modal"));

    const DrawnText* greaves = findDrawnText(texts, "Beinschienen");
    h.click(inRowOf(texts, *greaves, "Reparieren")->centre());
    EXPECT_TRUE(h.settle("##repair-modal"));
    EXPECT_EQ(h.camp->repairItemId, 1004);
    EXPECT_FALSE(h.camp->repairIsWeapon);
    EXPECT_DOUBLE_EQ(h.camp->repairDurability, 72);
    // The modal opens with no share chosen, which is why the status asks for one, although
    // lastRepairPercent already stands at 50.
    EXPECT_EQ(h.camp->repairPercent, 0);
    EXPECT_EQ(h.camp->lastRepairPercent, 50);
    EXPECT_EQ(h.camp->repairStatus, "Bitte Reparatur-Anteil wählen, dann OK.");
    EXPECT_EQ(h.camp->repairTitle, "Beinschienen");
    // An open modal keeps clicks from the page behind it, so it has to be closed before the next
    // row's button can be tried.
    ASSERT_TRUE(h.clickText("ABBRECHEN"));
    EXPECT_FALSE(h.settle("##repair-modal"));

    // A weapon without a cost table has no repair; one with a table does.
    h.click(inRowOf(texts, *findDrawnText(texts, "Dreizack"), "Reparieren")->centre());
    EXPECT_FALSE(h.settle("##repair-modal"));
    h.click(inRowOf(texts, *findDrawnText(texts, "Kriegsaxt"), "Reparieren")->centre());
    EXPECT_TRUE(h.settle("##repair-modal"));
    // The flag was false for the greaves just before, so this also shows that opening the modal
    // sets it anew for each item.
    EXPECT_TRUE(h.camp->repairIsWeapon);
    EXPECT_DOUBLE_EQ(h.camp->repairDurability, 64);
}

// Opens each row modal in turn and checks the fields the click filled in. The texts of the first
// frame serve throughout, which works because opening and closing modals does not move the rows.
TEST(CampLayout, RowButtonsFillTheModalRequests) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    const auto texts = h.texts();
    const DrawnText* helm = findDrawnText(texts, "Eisenhelm");
    h.click(inRowOf(texts, *helm, "Aufleveln")->centre());
    EXPECT_TRUE(h.settle("##upgrade-modal"));
    EXPECT_EQ(h.camp->upgradeItemId, 1001);
    // One above the level 12 that the helmet's row shows.
    EXPECT_EQ(h.camp->upgradeTargetLevel, 13);
    EXPECT_FALSE(h.camp->upgradeIsWeapon);
    // The point also lies outside the page, which starts at (20, 10), so the click can only
    // dismiss the modal and not press something beneath it.
    h.click(ImVec2(5, 5));  // outside the modal
    EXPECT_FALSE(h.settle("##upgrade-modal"));

    h.click(inRowOf(texts, *findDrawnText(texts, "Dreizack"), "Aufleveln")->centre());
    EXPECT_FALSE(h.settle("##upgrade-modal")) << "no cost table, no upgrade";

    h.click(inRowOf(texts, *findDrawnText(texts, "Wurfspeer"), "Munition")->centre());
    EXPECT_TRUE(h.settle("##ammo-modal"));
    EXPECT_EQ(h.camp->ammoItemId, 2003);
    EXPECT_EQ(h.camp->ammoPriceGold, 30);
    EXPECT_EQ(h.camp->ammoTitle, "Wurfspeer");
    // The amount is kept as the text of an input field and starts at ten.
    EXPECT_EQ(h.camp->ammoAmountText, "10");
    ASSERT_TRUE(h.clickText("Schließen"));
    EXPECT_FALSE(h.settle("##ammo-modal"));

    h.click(inRowOf(texts, *helm, "Mehr Infos")->centre());
    EXPECT_TRUE(h.settle("##info-modal"));
    EXPECT_EQ(h.camp->infoTitle, "Eisenhelm");
}

TEST(CampLayout, ADoubleClickEquipsASingleClickDoesNot) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    const auto texts = h.texts();
    const DrawnText* greaves = findDrawnText(texts, "Beinschienen");
    ASSERT_NE(greaves, nullptr);
    // A spot below the name, inside the row but clear of its buttons, so that the click reaches
    // the row itself.
    const ImVec2 onRow(greaves->min.x + 20, greaves->max.y + 10);
    h.click(onRow);
    // Thirty frames are half a second, longer than ImGui's default double-click time of 0.3 s.
    // Without them this click could pair with a later one on the same spot.
    for (int i = 0; i < 30; ++i) h.frame();
    EXPECT_FALSE(h.camp->actionRequest.has_value());
    EXPECT_TRUE(h.requestsTo(camp_test::kActionPath).empty());

    // An equipped item takes no double click either.
    const DrawnText* helm = findDrawnText(texts, "Eisenhelm");
    h.doubleClick(ImVec2(helm->min.x + 20, helm->max.y + 10));
    EXPECT_FALSE(h.camp->actionRequest.has_value());
    EXPECT_TRUE(h.requestsTo(camp_test::kActionPath).empty());

    h.doubleClick(onRow);
    // A quick reply may already be applied in the click's last frame.
    ASSERT_TRUE(h.camp->actionRequest.has_value() || !h.requestsTo(camp_test::kActionPath).empty());
    EXPECT_FALSE(h.camp->lastEquipWasWeapon);
    ASSERT_TRUE(h.actionDone());
    const auto posts = h.requestsTo(camp_test::kActionPath);
    // Two clicks must give a single post; a page that reacted to each click would send two.
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, "action=equip&inventory_id=1004&client_snapshot=1");
    EXPECT_EQ(h.camp->actionStatus, "Ausgerüstet.");
}

TEST(CampLayout, TheNoticeShowsForSevenSecondsAndNotWhileFolded) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    // This differs from the text passed to postAction only in its last character, so finding the
    // exclamation mark proves that the server's message is shown and not the page's own.
    h.desk->answer("equip", standin::campJson(true, "Ausgerüstet!"));
    h.camp->postAction({{"action", "equip"}, {"inventory_id", "1004"}}, "Ausgerüstet.");
    ASSERT_TRUE(h.actionDone());
    auto texts = h.texts();
    const DrawnText* notice = findDrawnText(texts, "Ausgerüstet!");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->colour, 0xff7ad09au);

    // Folded away, the notice goes with the info panel.
    const DrawnText* fold = findDrawnText(texts, "INFOS AUSBLENDEN");
    ASSERT_NE(fold, nullptr);
    h.click(fold->centre());
    EXPECT_TRUE(h.camp->infoPanelHidden);
    // The notice's time is still running here, so its absence comes from the folding and not from
    // its expiry.
    texts = h.texts();
    EXPECT_EQ(findDrawnText(texts, "Ausgerüstet!"), nullptr);
    EXPECT_EQ(findDrawnText(texts, "Dein Titel:"), nullptr);
    const DrawnText* unfold = findDrawnText(texts, "INFOS EINBLENDEN");
    ASSERT_NE(unfold, nullptr);
    // The middle column keeps 240 of space above the fold button (header 33, gap 8, then 240 + 4).
    EXPECT_GT(unfold->min.y, camp_test::kTop + 33 + 8 + 240 + 4);
    // The sum is 10 + 33 + 8 + 240 + 4 = 295; the label's top must lie above that value but by
    // less than the font size plus 6, which allows for the padding inside the button.
    EXPECT_LT(unfold->min.y, camp_test::kTop + 33 + 8 + 240 + 4 + campMetrics().fsb9 + 6);
    h.click(unfold->centre());
    EXPECT_FALSE(h.camp->infoPanelHidden);
    EXPECT_NE(findDrawnText(h.texts(), "Ausgerüstet!"), nullptr);

    // Seven seconds after the reply it is gone.
    const double until = h.camp->actionStatusUntil;
    h.hover(ImVec2(-1e6f, -1e6f));
    // A single long frame brings the clock to 0.3 s before the end, and the next one of 0.4 s to
    // 0.1 s past it. The texts are read straight from these frames, as texts() would draw another
    // and move the clock.
    h.frame(static_cast<float>(until - 0.3 - ImGui::GetTime()));
    EXPECT_NE(findDrawnText(testing_support::drawnTexts(), "Ausgerüstet!"), nullptr) << "just before";
    h.frame(0.4f);
    EXPECT_EQ(findDrawnText(testing_support::drawnTexts(), "Ausgerüstet!"), nullptr) << "just after";
}

TEST(CampLayout, TrainingCardsByTier) {
    struct Case {
        int tier;
        std::vector<std::string> labels;  // cards 1 to 3
    };
    // The tier is the number of cards already trained: the next one can be trained and those after
    // it are locked. Tier 1 gives trained, trainable, locked; at tier 3 nothing is left to train.
    const Case cases[] = {
        {1, {"TRAINIERT", "TRAINIEREN", "GESPERRT"}},
        {2, {"TRAINIERT", "TRAINIERT", "TRAINIEREN"}},
        {3, {"TRAINIERT", "TRAINIERT", "TRAINIERT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tier);
        CampHarness h;
        h.backEnd.route("GET", kDataPath,
                        camp_test::jsonReply(R"({"ok":true,"character_display":"Versus","training_tier":)" + std::to_string(c.tier) + "}"));
        ASSERT_TRUE(h.loadAll());
        const auto texts = h.texts();
        std::vector<std::pair<float, std::string>> cards;
        for (const DrawnText& r : texts)
            if (r.text == "TRAINIERT" || r.text == "TRAINIEREN" || r.text == "GESPERRT") cards.emplace_back(r.min.x, r.text);
        // Sorted by left edge, so the labels stand in the order of the cards on the screen.
        std::sort(cards.begin(), cards.end());
        std::vector<std::string> labels;
        for (const auto& card : cards) labels.push_back(card.second);
        EXPECT_EQ(labels, c.labels);
        // Only a trainable card clicks: the others open no confirmation.
        for (const DrawnText& r : texts) {
            // The trainable card is left out because its click does open the modal, which would
            // then cover the cards still to be tried.
            if (r.text != "TRAINIERT" && r.text != "GESPERRT") continue;
            h.click(r.centre());
            EXPECT_FALSE(h.settle("##lager-modal")) << r.text;
        }
    }
}

TEST(CampLayout, ATrainableCardAsksForConfirmationOrForGold) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());  // tier 2: card 3 is next
    const std::vector<DrawnText> texts = h.texts();  // the found text points into it
    const DrawnText* card = findDrawnText(texts, "TRAINIEREN");
    ASSERT_NE(card, nullptr);
    // Copied as a point, so the same spot can be clicked again after later frames.
    const ImVec2 at = card->centre();
    h.click(at);
    // The refusal and the question share this window, so only the title, text and fields below
    // tell which of them opened.
    EXPECT_TRUE(h.settle("##lager-modal"));
    EXPECT_EQ(h.camp->confirmTitle, "ZU WENIG GOLD");
    EXPECT_EQ(h.camp->confirmText, "Du benötigst 320.000 Gold, um diese Ausbildung zu beginnen.");
    EXPECT_FALSE(h.camp->confirmHasAction);
    // With no fields and no action set, confirming the refusal has nothing to post.
    EXPECT_TRUE(h.camp->confirmFields.empty());
    ASSERT_TRUE(h.clickText("OK"));
    EXPECT_FALSE(h.settle("##lager-modal"));

    // Exactly the price, to show that having just enough gold suffices.
    h.app->session.gold = 320000;
    h.click(at);
    EXPECT_TRUE(h.settle("##lager-modal"));
    EXPECT_EQ(h.camp->confirmTitle, "AUSBILDUNG STARTEN");
    EXPECT_EQ(h.camp->confirmText, "Möchtest du das Training zum Robustus\nfür 320.000 Gold absolvieren?");
    EXPECT_TRUE(h.camp->confirmHasAction);
    // The target is the current tier plus one, 2 + 1 = 3, which is also the number of the card.
    EXPECT_EQ(h.camp->confirmFields, (FormFields{{"action", "train_char"}, {"target_level", "3"}}));
    EXPECT_EQ(h.camp->confirmSuccessText, "Ausbildung abgeschlossen.");
    ASSERT_TRUE(h.clickText("ABBRECHEN"));
    EXPECT_FALSE(h.settle("##lager-modal"));
    EXPECT_TRUE(h.requestsTo(camp_test::kActionPath).empty()) << "cancelled";

    // While an action is pending the card waits.
    h.desk->hold("equip", true);
    h.camp->postAction({{"action", "equip"}}, "x");
    h.click(at);
    EXPECT_FALSE(h.settle("##lager-modal"));
    // Releases the reply before the harness is torn down, so that no request is left waiting on
    // it.
    h.desk->hold("equip", false);
}

}  // namespace
