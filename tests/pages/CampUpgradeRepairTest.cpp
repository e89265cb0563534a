// The upgrade and repair modals against the stand-in, drawn headless: what
// they post and when, what the replies do, and their timed blocks on the
// ImGui clock.
#include "tests/pages/CampHarness.h"

#include "pages/camp/CampLayout.h"
#include "pages/camp/CampRules.h"
#include "ui/Draw.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using camp_test::CampHarness;
using camp_test::fixture;
using camp_test::postedBodies;
using camp_test::kActionPath;
using camp_test::kDataPath;
using camp_test::kExtraPath;
using testing_support::DrawnText;
using testing_support::findDrawnText;

// The run reading text in the equipment row whose name is the run `name`.
const DrawnText* inRowOf(const std::vector<DrawnText>& runs, const std::string& name, const std::string& text) {
    // Finds the name's run first, then accepts a run with the wanted text whose top lies in a band
    // one row high, from 4 above the name's top to just short of the next row's band, and whose
    // left edge is between 45 left and 280 right of the name's. The same label stands in several
    // rows, so text alone would not tell which button was meant. The result points into runs, so
    // that vector must outlive it.
    const DrawnText* row = findDrawnText(runs, name);
    if (row == nullptr) return nullptr;
    // Taken from the page's own metrics, so the band follows the layout when the row height
    // changes.
    const float H = campMetrics().rowHeight;
    for (const DrawnText& r : runs)
        if (r.text == text && r.min.y >= row->min.y - 4 && r.min.y < row->min.y + H - 4 && r.min.x > row->min.x - 45 &&
            r.min.x < row->min.x + 280)
            return &r;
    // A null result means the row is there but has no such text inside the band.
    return nullptr;
}

bool clickInRow(CampHarness& h, const std::string& row, const std::string& button) {
    // Held in a local because inRowOf returns a pointer into this vector; a temporary would be
    // gone before the click.
    const std::vector<DrawnText> runs = h.texts();
    const DrawnText* run = inRowOf(runs, row, button);
    if (run == nullptr) return false;
    h.click(run->centre());
    return true;
}

// The sum of the step prices from level from + 1 to level to, as the table adds them.
double stepsCost(const CampItemCost& cost, double mul, int from, int to) {
    // The start level is excluded and the end level included: from 12 to 22 adds the ten prices
    // for levels 13 to 22. With to no higher than from, the sum is 0.
    double sum = 0;
    for (int k = from + 1; k <= to; ++k) sum += upgradeStepCost(cost, mul, k);
    return sum;
}

// ---- Upgrade

TEST(CampUpgrade, OneLevelPostsExactlyThenShowsTheNewLevelAndCoolsForThreeSeconds) {
    CampHarness h;
    ASSERT_TRUE(h.started);
    ASSERT_TRUE(h.loadAll());
    ASSERT_TRUE(clickInRow(h, "Eisenhelm", "Aufleveln"));
    ASSERT_TRUE(h.settle("##upgrade-modal"));

    const CampItemCost cost = h.camp->extra.items.at(1001);  // a copy: a reload replaces the record
    // The helmet is at level 12, so one step is priced as level 13, while ten steps add levels 13
    // to 22, the same levels the table lists.
    const std::string one = "1× UPGRADE (" + formatNumber(upgradeStepCost(cost, 1.0, 13), 0) + " SILBER)";
    const std::string ten = "10× UPGRADE (" + formatNumber(stepsCost(cost, 1.0, 12, 22), 0) + " SILBER)";
    auto texts = h.texts();
    for (const std::string& shown : {std::string("SCHUTZ ERHÖHEN"), std::string("Rüstung"), std::string("LVL"), std::string("SCHUTZ"),
                                     std::string("KOSTEN (KUM.)"), std::string("13"), std::string("22"), std::string("ABBRECHEN"), one, ten})
        EXPECT_NE(findDrawnText(texts, shown), nullptr) << shown << "\n";
    EXPECT_EQ(findDrawnText(texts, "23"), nullptr) << "ten rows, no more";
    EXPECT_EQ(h.textStartingWith("Aktueller Schutz (Level 12) beträgt 21 Schutzpunkte"), "Aktueller Schutz (Level 12) beträgt 21 Schutzpunkte.");

    // Ten levels cost more silver than the 1.234 the player holds: that button does nothing.
    ASSERT_TRUE(h.clickText(ten));
    // Half a second of frames gives a wrongly sent post time to reach the recorded requests.
    h.frames(10, 0.05f);
    EXPECT_TRUE(h.requestsTo(kActionPath).empty());

    ASSERT_TRUE(h.clickText(one));
    ASSERT_TRUE(h.frameUntil([&] { return !h.camp->upgradeRequest.has_value(); }, CampHarness::kInstant));
    EXPECT_EQ(postedBodies(h), std::vector<std::string>{"action=upgrade_item&inventory_id=1001&upgrade_amount=1&ajax=1"});
    // Read right after the frame that took the reply, so the end of the block is compared with the
    // clock it was reckoned from.
    const double repliedAt = ImGui::GetTime();
    EXPECT_NEAR(h.camp->nextUpgradeAt, repliedAt + 3.0, 1e-6);
    // The reply raised the helmet to 13, and the target moves to one above that.
    EXPECT_EQ(h.camp->upgradeTargetLevel, 14);
    // The page is redrawn from the reloaded camp here; the cost copied earlier stays valid for
    // pricing level 14 below.
    ASSERT_TRUE(h.loadAll(CampHarness::kInstant));

    // The new level, the server's message in green, and the block with its countdown.
    texts = h.texts();
    EXPECT_NE(h.textStartingWith("Aktueller Schutz (Level 13)"), "");
    const DrawnText* message = findDrawnText(texts, "Eisenhelm ist jetzt Level 13.");
    ASSERT_NE(message, nullptr);
    // ImU32 colours read alpha, blue, green, red from the top byte down, so this is opaque green
    // and 0xff00ccff further down is amber.
    EXPECT_EQ(message->colour, 0xff00ff00u);
    const std::string nextOne = "1× UPGRADE (" + formatNumber(upgradeStepCost(cost, 1.0, 14), 0) + " SILBER)";
    ASSERT_NE(findDrawnText(texts, nextOne), nullptr);
    const DrawnText* cooling = findDrawnText(texts, "Eisenhelm wird verbessert 3s");
    ASSERT_NE(cooling, nullptr);
    EXPECT_EQ(cooling->colour, 0xff00ccffu);

    ASSERT_TRUE(h.clickText(nextOne));
    // Four quarter seconds use up one of the three, so the countdown reads 2s and the post count
    // is still the one from before.
    h.frames(4, 0.25f);  // 1 s after the reply
    EXPECT_EQ(h.requestsTo(kActionPath).size(), 1u) << "blocked while it cools";
    EXPECT_NE(findDrawnText(h.texts(), "Eisenhelm wird verbessert 2s"), nullptr);
    // A single long frame moves ImGui's clock to 0.01 s past the end of the block, however much
    // time the frames before it took.
    h.frame(static_cast<float>(repliedAt + 3.0 - ImGui::GetTime()) + 0.01f);
    texts = h.texts();
    EXPECT_EQ(h.textStartingWith("Eisenhelm wird verbessert"), "") << "the line goes with the block";
    ASSERT_TRUE(h.clickText(nextOne));
    ASSERT_TRUE(h.frameUntil([&] { return h.requestsTo(kActionPath).size() == 2; })) << "three seconds on it posts again";
}

// Each case calls postUpgrade directly with the modal closed, then compares the status line, its
// colour, the balances, the item's level, the block and the number of camp loads with the row of
// the table.
TEST(CampUpgrade, RepliesBecomeTheStatusLine) {
    struct Case {
        const char* name;
        standin::Reply reply;
        const char* status;
        ImU32 colour;
        double gold, silver;
        int level;
        bool blocks;  // the 3-second block starts and the camp reloads
    };
    const ImU32 red = 0xff0000ff, green = 0xff00ff00;
    // The first case also shows the message being tidied: "<i>Stark</i> " becomes "Stark", without
    // tags or the trailing blank. Fields the reply leaves out keep their old value, and a level
    // sent as the string "20" counts as left out, so the item stays at 12 although the upgrade
    // itself succeeded.
    const Case cases[] = {
        {"ok with everything", camp_test::jsonReply(R"({"ok":true,"message":"<i>Stark</i> ","gold":10.5,"silver":20,"level":15})"), "Stark",
         green, 10.5, 20, 15, true},
        {"ok alone", standin::campJsonWithoutMessage(true), "", green, 1234.6, 1234.5, 12, true},
        {"a level that is no number", camp_test::jsonReply(R"({"ok":true,"level":"20"})"), "", green, 1234.6, 1234.5, 12, true},
        {"refused with a message", standin::campJson(false, "Zu wenig Silber."), "Zu wenig Silber.", red, 1234.6, 1234.5, 12, false},
        {"refused without one", standin::campJsonWithoutMessage(false), "Fehler beim Upgrade.", red, 1234.6, 1234.5, 12, false},
        {"an HTML page", standin::campHtmlPage(), "Fehler beim Upgrade.", red, 1234.6, 1234.5, 12, false},
        {"JSON but no object", camp_test::jsonReply(R"(["ok"])"), "Fehler beim Upgrade.", red, 1234.6, 1234.5, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness per case, so a block, balance or level left by one reply cannot colour the
        // next.
        CampHarness h;
        ASSERT_TRUE(h.loadAll());
        h.desk->answer("upgrade_item", c.reply);
        h.camp->upgradeItemId = 1001;
        h.camp->upgradeIsWeapon = false;
        h.camp->postUpgrade({{"action", "upgrade_item"}, {"inventory_id", "1001"}, {"upgrade_amount", "1"}, {"ajax", "1"}});
        // Counted before the reply is taken, so the difference at the end is just the reload that
        // the reply caused.
        const std::size_t loads = h.requestsTo(kDataPath).size();
        // The reply is taken with the modal closed as well; checked in the frame that takes it.
        ASSERT_TRUE(h.frameUntil([&] { return !h.camp->upgradeRequest.has_value(); }));
        // These checks come before loadAll, because a reload replaces the camp data and with it
        // the level written from the reply.
        EXPECT_EQ(h.camp->upgradeStatus, c.status);
        EXPECT_EQ(h.camp->upgradeStatusColour, c.colour);
        EXPECT_DOUBLE_EQ(h.app->session.gold, c.gold);
        EXPECT_DOUBLE_EQ(h.app->session.silver, c.silver);
        EXPECT_EQ(h.camp->data.armor_items.at(0).level, c.level);
        // A refused upgrade must leave no end time in the future, or the player could not try
        // again at once.
        EXPECT_EQ(h.camp->nextUpgradeAt > ImGui::GetTime(), c.blocks);
        // After a refusal this must return without asking for the camp data again; after a success
        // it lets the one reload finish.
        ASSERT_TRUE(h.loadAll());
        EXPECT_EQ(h.requestsTo(kDataPath).size(), loads + (c.blocks ? 1 : 0));
    }
}

// Ten steps from 245 would reach 255, but the table, the price and the label stop at 250, so five
// prices are added, for 246 to 250. The post still asks for ten levels.
TEST(CampUpgrade, NearTheTopTheTableEndsAtTwoHundredFifty) {
    CampHarness h;
    nlohmann::json data = fixture("arena_client_lager.php.json");
    // The level is changed and the route set before loadAll, since the page takes its items from
    // that load.
    data["armor_items"][0]["level"] = 245;
    h.backEnd.route("GET", kDataPath, camp_test::jsonReply(data.dump()));
    ASSERT_TRUE(h.loadAll());
    // The ten-level button does nothing when silver falls short, so the balance has to cover the
    // five steps.
    h.app->session.silver = 1e9;
    ASSERT_TRUE(clickInRow(h, "Eisenhelm", "Aufleveln"));
    ASSERT_TRUE(h.settle("##upgrade-modal"));
    const auto texts = h.texts();
    EXPECT_NE(findDrawnText(texts, "246"), nullptr);
    EXPECT_NE(findDrawnText(texts, "250"), nullptr);
    EXPECT_EQ(findDrawnText(texts, "251"), nullptr);
    const CampItemCost cost = h.camp->extra.items.at(1001);  // a copy: a reload replaces the record
    const std::string ten = "10× UPGRADE (" + formatNumber(stepsCost(cost, 1.0, 245, 250), 0) + " SILBER)";
    ASSERT_NE(findDrawnText(texts, ten), nullptr) << "the five steps that are left";
    ASSERT_TRUE(h.clickText(ten));
    ASSERT_TRUE(h.frameUntil([&] { return !h.camp->upgradeRequest.has_value(); }));
    EXPECT_EQ(postedBodies(h), std::vector<std::string>{"action=upgrade_item&inventory_id=1001&upgrade_amount=10&ajax=1"});
}

// The same click is made twice: the first arrives together with the request to open and must not
// close the modal, the second finds it open and must.
TEST(CampUpgrade, AClickOutsideClosesButNotInTheFrameItOpens) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    h.camp->upgradeItemId = 1001;
    h.camp->upgradeModalRequested = true;
    h.click(ImVec2(5, 5));  // pressed in the very frame the modal opens
    EXPECT_TRUE(h.settle("##upgrade-modal"));
    h.click(ImVec2(5, 5));
    EXPECT_FALSE(h.settle("##upgrade-modal"));

    // An item that leaves the camp closes its modal.
    h.camp->upgradeItemId = 99999;
    // The request is raised for an id that no item in the camp has, so there is nothing to show
    // and the modal must not stay up.
    h.camp->upgradeModalRequested = true;
    EXPECT_FALSE(h.settle("##upgrade-modal"));
}

// Starts each test with premium on and the modal open on the level 12 helmet, so the lowest target
// is 13. The helpers post the current target and find the level field's parts by their distance
// from the OK label.
class PremiumUpgrade : public ::testing::Test {
protected:
    // The premium flag has to be in the routed extras before loadAll reads them, and the refusal
    // has to be set before the first post.
    void SetUp() override {
        nlohmann::json extras = fixture("client/lager_extra.php.json");
        extras["upgrade_cfg"]["premium"] = true;
        h.backEnd.route("GET", kExtraPath, camp_test::jsonReply(extras.dump()));
        ASSERT_TRUE(h.loadAll());
        h.app->session.silver = 1e9;
        // Every post is refused, so no block stands between the cases.
        h.desk->answer("upgrade_item", standin::campJson(false, "Nein."));
        ASSERT_TRUE(clickInRow(h, "Eisenhelm", "Aufleveln"));
        ASSERT_TRUE(h.settle("##upgrade-modal"));
    }

    // Presses the button, waits for the reply and returns the one body that was sent. Earlier
    // requests are cleared first, so it can be called repeatedly in a test. If anything goes wrong
    // it returns a short text instead, which matches no expected body and so shows up in the
    // failed comparison.
    std::string postTarget() {
        h.backEnd.clearRequests();
        if (!h.clickText("JETZT UPGRADEN")) return "no button";
        if (!h.frameUntil([&] { return !h.camp->upgradeRequest.has_value(); })) return "no reply";
        const std::vector<std::string> bodies = postedBodies(h);
        return bodies.size() == 1 ? bodies[0] : std::to_string(bodies.size()) + " posts";
    }
    static std::string targetBody(int level) {
        return "action=upgrade_item&inventory_id=1001&upgrade_target_level=" + std::to_string(level) + "&ajax=1";
    }

    // The level field's spin buttons and OK: the OK button is 6 right of the 72-wide field.
    ImVec2 okCentre() {
        // The first run that reads OK gives the centre; without one the point lies off the screen,
        // so a click there hits nothing.
        for (const DrawnText& run : h.texts())
            if (run.text == "OK") return run.centre();
        return ImVec2(-1, -1);
    }
    // From the label's centre, 21 left is the button's left edge, 6 more is the field's right
    // edge, and 8 more lands on the spin buttons. The up button is 7.5 above the middle and the
    // down button 7.5 below it.
    ImVec2 spin(bool up) {
        const ImVec2 ok = okCentre();
        return ImVec2(ok.x - 21 - 6 - 8, ok.y + (up ? -7.5f : 7.5f));
    }
    // Going back 21, 6 and 72 reaches the field's left edge; 28 in from there is on the text and
    // well clear of the spin buttons, which are hit at 64.
    ImVec2 field() {
        const ImVec2 ok = okCentre();
        return ImVec2(ok.x - 21 - 6 - 72 + 28, ok.y);
    }

    CampHarness h;
};

// The lower and upper limits act differently: a target under 13 stays in the field and is raised
// only for the price and the post, while one over 250 is overwritten in the field by the next
// frame.
TEST_F(PremiumUpgrade, TheTargetIsPostedClampedAndCostedFromTheTable) {
    EXPECT_NE(h.textStartingWith("Als Premium-Mitglied"), "");
    EXPECT_EQ(h.camp->upgradeTargetLevel, 13);
    const CampItemCost cost = h.camp->extra.items.at(1001);  // a copy: a reload replaces the record
    // The price is the cumulative cost up to the target less that up to level 12, rounded up once
    // at the end and not per step.
    const auto tableCost = [&](int to) {
        return std::ceil(upgradeCostSum(cost.cost_l1.value, cost.cost_l250.value, to) - upgradeCostSum(cost.cost_l1.value, cost.cost_l250.value, 12));
    };
    EXPECT_NE(findDrawnText(h.texts(), formatNumber(tableCost(13), 0)), nullptr) << "the cost of one level";
    EXPECT_EQ(postTarget(), targetBody(13));

    // Typed below the minimum: shown as typed, costed and posted as the minimum.
    h.camp->upgradeTargetLevel = 5;
    EXPECT_NE(findDrawnText(h.texts(), formatNumber(tableCost(13), 0)), nullptr);
    EXPECT_EQ(postTarget(), targetBody(13));
    EXPECT_EQ(h.camp->upgradeTargetLevel, 5) << "nothing changed the field";

    // Above 250 it is set to 250.
    h.camp->upgradeTargetLevel = 300;
    // No edit is active here, so one drawn frame is enough to write the limit back; while digits
    // are being typed the field may exceed it.
    h.frame();
    EXPECT_EQ(h.camp->upgradeTargetLevel, 250);
    EXPECT_NE(findDrawnText(h.texts(), formatNumber(tableCost(250), 0)), nullptr);
    EXPECT_EQ(postTarget(), targetBody(250));

    // A target inside the limits goes out unchanged.
    h.camp->upgradeTargetLevel = 40;
    EXPECT_EQ(postTarget(), targetBody(40));
}

TEST_F(PremiumUpgrade, SpinsOkAndAFinishedEditClampTheField) {
    h.camp->upgradeTargetLevel = 5;
    // One up from 5 would be 6, still under the minimum, so the step lands on 13 and the next goes
    // to 14. Of the two steps down, the first gives 13 and the second is held there.
    h.click(spin(true));
    EXPECT_EQ(h.camp->upgradeTargetLevel, 13) << "up from below the minimum lands on it";
    h.click(spin(true));
    EXPECT_EQ(h.camp->upgradeTargetLevel, 14);
    h.click(spin(false));
    h.click(spin(false));
    EXPECT_EQ(h.camp->upgradeTargetLevel, 13) << "never below the minimum";

    h.camp->upgradeTargetLevel = 7;
    // Unlike the upgrade button, OK writes the minimum into the field itself, so 7 becomes 13.
    h.click(okCentre());
    EXPECT_EQ(h.camp->upgradeTargetLevel, 13);

    // Typing: the field takes the digits as they come and clamps once the edit is done.
    h.click(field());
    // The result is 300 and not 13300, so the digits replace the 13 that was in the field.
    h.ui.type("300", h.drawer());
    EXPECT_EQ(h.camp->upgradeTargetLevel, 300) << "shown as typed";
    // Enter ends the edit, and a further frame is drawn before the clamped value is read.
    h.ui.pressKey(ImGuiKey_Enter, h.drawer());
    h.frame();
    EXPECT_EQ(h.camp->upgradeTargetLevel, 250);
    h.click(field());
    // The lower limit after an edit: 3 is under the minimum and becomes 13, which is also what
    // gets posted.
    h.ui.type("3", h.drawer());
    h.ui.pressKey(ImGuiKey_Enter, h.drawer());
    h.frame();
    EXPECT_EQ(h.camp->upgradeTargetLevel, 13);
    EXPECT_EQ(postTarget(), targetBody(13));
}

// ---- Repair

class CampRepair : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h.started);
        ASSERT_TRUE(h.loadAll());
    }
    // The click must come first, and a missing button ends the attempt before any waiting for the
    // modal.
    bool open() { return clickInRow(h, "Beinschienen", "Reparieren") && h.settle("##repair-modal"); }
    // Bodies are compared as whole strings, so the order of the fields is part of the check; the
    // percentage is appended by the tests.
    static constexpr const char* kBody = "action=repair_armor&ajax=1&inventory_id=1004&repair_percent=";

    CampHarness h;
};

// Follows repairPhase through a repair: 0 while a share is chosen, 1 during the countdown, 2 once
// the post is due or on its way, and 3 after a successful reply until the modal closes.
TEST_F(CampRepair, PresetOkCountdownThenExactlyOnePostAndACloseThreeSecondsOn) {
    ASSERT_TRUE(open());
    EXPECT_NE(findDrawnText(h.texts(), "RÜSTUNG WIRD REPARIERT"), nullptr);
    EXPECT_NE(findDrawnText(h.texts(), "Bitte Reparatur-Anteil wählen, dann OK."), nullptr);
    // ImGui's own font has no dash: lines are compared around it.
    std::string line = h.textStartingWith("Haltbarkeit: 72.0%");
    EXPECT_TRUE(line.ends_with("Reparaturkosten: 0 Gold (0%)")) << line;
    ASSERT_TRUE(h.clickText("OK"));
    // Five seconds would outlast the countdown, so had OK started one, the phase would no longer
    // be 0.
    h.frames(5, 1.0f);
    EXPECT_EQ(h.camp->repairPhase, 0) << "OK waits for a share";

    ASSERT_TRUE(h.clickText("25 %"));
    EXPECT_EQ(h.camp->repairPercent, 25);
    // The price is 400 × 0.25 × 1.2 = 120. The share of 25 is below the 28 points missing from 72
    // to 100, so it counts in full.
    line = h.textStartingWith("Haltbarkeit: 72.0%");
    // 25 of the 28 points missing, at 400 gold for a full repair and the level factor 1.2.
    EXPECT_TRUE(line.ends_with("Reparaturkosten: 120 Gold (+25.0 %)")) << line;

    ASSERT_TRUE(h.clickText("OK"));
    EXPECT_EQ(h.camp->repairPhase, 1);
    EXPECT_NE(findDrawnText(h.texts(), "Beinschienen wird repariert 3s"), nullptr);
    h.frames(4, 0.25f);
    EXPECT_NE(findDrawnText(h.texts(), "Beinschienen wird repariert 2s"), nullptr);
    EXPECT_TRUE(h.requestsTo(kActionPath).empty()) << "nothing before the countdown ends";
    // Two more seconds complete the three, which ends the countdown and moves to the phase that
    // posts.
    h.frames(8, 0.25f);
    EXPECT_EQ(h.camp->repairPhase, 2);
    ASSERT_TRUE(h.frameUntil([&] { return !h.camp->repairRequest.has_value(); }, CampHarness::kInstant));
    EXPECT_EQ(postedBodies(h), std::vector<std::string>{std::string(kBody) + "25"});
    const double repliedAt = ImGui::GetTime();
    EXPECT_EQ(h.camp->repairPhase, 3);
    EXPECT_EQ(h.camp->repairStatus, "Beinschienen wurde repariert");
    EXPECT_EQ(h.camp->actionStatus, "Reparatur um 25 % ausgeführt.") << "the server's message becomes the notice";
    EXPECT_FALSE(h.camp->actionStatusIsError);

    // The modal is looked at on either side of its closing time, first 2.9 s after the reply and
    // then 0.2 s later.
    h.frame(static_cast<float>(repliedAt + 2.9 - ImGui::GetTime()));
    EXPECT_TRUE(h.settle("##repair-modal"));
    h.frame(0.2f);
    EXPECT_FALSE(h.settle("##repair-modal"));
    ASSERT_TRUE(h.loadAll());
    // One load from SetUp and one caused by the repair.
    EXPECT_EQ(h.requestsTo(kDataPath).size(), 2u) << "the camp reloaded";
    EXPECT_EQ(h.requestsTo(kActionPath).size(), 1u);
}

// Cancels one second into the countdown, then runs ten more, far past its end, to show that the
// pending post was dropped with it.
TEST_F(CampRepair, CancellingTheCountdownSendsNothing) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(h.clickText("100 %"));
    ASSERT_TRUE(h.clickText("OK"));
    h.frames(4, 0.25f);
    ASSERT_TRUE(h.clickText("ABBRECHEN"));
    EXPECT_FALSE(h.settle("##repair-modal"));
    EXPECT_EQ(h.camp->repairPhase, 0);
    h.frames(10, 1.0f);
    EXPECT_TRUE(h.requestsTo(kActionPath).empty());
}

TEST_F(CampRepair, WhileARepairIsInFlightNothingSendsASecond) {
    // The reply is held back from before the post, so the page stays in phase 2 for as long as the
    // test needs.
    h.desk->hold("repair_armor", true);
    ASSERT_TRUE(open());
    ASSERT_TRUE(h.clickText("50 %"));
    ASSERT_TRUE(h.clickText("OK"));
    // 13 quarter seconds are 3.25 s, just past the countdown.
    h.frames(13, 0.25f);
    ASSERT_EQ(h.camp->repairPhase, 2);
    ASSERT_TRUE(h.frameUntil([&] { return h.requestsTo(kActionPath).size() == 1; }));

    // OK stays disabled, cancel only hides the modal, and no row reopens it.
    ASSERT_TRUE(h.clickText("OK"));
    EXPECT_EQ(h.camp->repairPhase, 2);
    // During the countdown cancel returns to phase 0, but here the request is already out, so the
    // modal goes and the request stays.
    ASSERT_TRUE(h.clickText("ABBRECHEN"));
    EXPECT_FALSE(h.settle("##repair-modal"));
    // Armour and weapon rows are both tried, since one running repair blocks the modal for either
    // kind.
    for (const char* row : {"Beinschienen", "Lederstiefel", "Kriegsaxt"}) {
        ASSERT_TRUE(clickInRow(h, row, "Reparieren")) << row;
        EXPECT_FALSE(h.settle("##repair-modal")) << row;
    }
    h.frames(10, 1.0f);

    h.desk->hold("repair_armor", false);
    ASSERT_TRUE(h.frameUntil([&] { return !h.camp->repairRequest.has_value(); }));
    // A single body after all those clicks and ten seconds of waiting shows that nothing was sent
    // twice.
    EXPECT_EQ(postedBodies(h), std::vector<std::string>{std::string(kBody) + "50"});
    EXPECT_EQ(h.camp->repairStatus, "Beinschienen wurde repariert") << "the reply still counts";
    EXPECT_EQ(h.camp->actionStatus, "Reparatur um 50 % ausgeführt.");
    ASSERT_TRUE(h.loadAll());
    EXPECT_TRUE(clickInRow(h, "Beinschienen", "Reparieren"));
    EXPECT_TRUE(h.settle("##repair-modal")) << "free again";
}

// Puts the page straight into the countdown without opening the modal, so each case tests just the
// post and its reply. A failure goes back to phase 0, where a share can be chosen again.
TEST_F(CampRepair, FailedRepliesReturnToTheChoice) {
    struct Case {
        const char* name;
        standin::Reply reply;
        const char* status;
        const char* notice;  // "" leaves the page notice alone
    };
    const Case cases[] = {
        {"refused", standin::campJson(false, "<b>Zu wenig</b> Gold."), "Zu wenig Gold.", "Zu wenig Gold."},
        {"refused without a message", standin::campJsonWithoutMessage(false), "Reparatur fehlgeschlagen.", ""},
        {"an HTML page", standin::campHtmlPage(), "Reparatur fehlgeschlagen.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.desk->answer("repair_weapon", c.reply);
        // Cleared so that an empty notice afterwards proves the reply wrote none, and not that an
        // older one was kept.
        h.camp->actionStatus.clear();
        h.camp->repairItemId = 2002;
        h.camp->repairIsWeapon = true;
        h.camp->repairTitle = "Kriegsaxt";
        h.camp->repairPercent = 10;
        h.camp->repairPhase = 1;
        // The countdown ends at the present time, so the very next frame is due to post.
        h.camp->repairPhaseUntil = ImGui::GetTime();
        h.frame();
        EXPECT_EQ(h.camp->repairPhase, 2);
        ASSERT_TRUE(h.frameUntil([&] { return !h.camp->repairRequest.has_value(); }));
        EXPECT_EQ(h.camp->repairPhase, 0);
        EXPECT_EQ(h.camp->repairStatus, c.status);
        EXPECT_EQ(h.camp->actionStatus, c.notice);
        // The error flag goes with a notice, so it is checked just for the case that sets one.
        if (*c.notice) {
            EXPECT_TRUE(h.camp->actionStatusIsError);
        }
    }
    // The fixture is shared by the three cases and their requests add up, so the last one is
    // looked at. A weapon differs from armour in the action name as well as the id.
    EXPECT_EQ(h.requestsTo(kActionPath).back().body, "action=repair_weapon&ajax=1&inventory_id=2002&repair_percent=10");
}

TEST_F(CampRepair, TheSliderSpansOneToAHundred) {
    ASSERT_TRUE(open());
    EXPECT_EQ(h.camp->lastRepairPercent, 50) << "the knob starts in the middle";
    // The label is found by its start because of the missing dash, then its full text is used to
    // find the run and its place.
    const std::string label = h.textStartingWith("FEINWAHL 1");
    ASSERT_NE(label, "");
    const DrawnText* run = nullptr;
    const auto texts = h.texts();
    for (const DrawnText& r : texts)
        if (r.text == label) run = &r;
    ASSERT_NE(run, nullptr);
    // Held on the track, then dragged past either end.
    ImGuiIO& io = ImGui::GetIO();
    // The track is taken to start 6 right of the label; 80 along it is about the middle, hence a
    // value near 51.
    io.MousePos = ImVec2(run->max.x + 6 + 80, run->centre().y);
    io.MouseDown[0] = true;
    h.frame();
    h.frame();
    EXPECT_NEAR(h.camp->repairPercent, 51, 2);
    // The button stays down, so the slider keeps following the mouse after it leaves the track:
    // 500 to the right stops at 100, and 1000 back from there stops at 1.
    io.MousePos.x += 500;
    h.frame();
    EXPECT_EQ(h.camp->repairPercent, 100);
    io.MousePos.x -= 1000;
    h.frame();
    EXPECT_EQ(h.camp->repairPercent, 1) << "never 0";
    EXPECT_EQ(h.camp->lastRepairPercent, 1);
    // Released at the end so that no frame after this one sees a held button.
    io.MouseDown[0] = false;
    h.frame();
}

}  // namespace
