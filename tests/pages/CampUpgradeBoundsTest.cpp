// The upgrade modal with levels no item should have (below 1, near INT_MIN,
// past INT_MAX from a reply), and replies that arrive while another item is open.
#include "tests/pages/CampHarness.h"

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
using testing_support::findDrawnText;

// Opens the modal on the helmet (1001) with a typed target of 250, as the row would.
bool openHelmet(CampHarness& h) {
    h.camp->upgradeItemId = 1001;
    h.camp->upgradeIsWeapon = false;
    h.camp->upgradeTargetLevel = 250;
    h.camp->upgradeStatus.clear();
    h.camp->upgradeModalRequested = true;
    h.hover(ImVec2(-1e6f, -1e6f));
    return h.frameUntil([] { return CampHarness::shown("##upgrade-modal"); });
}

// The modal reckons with the level held to 1..250: no table row, cost sum or
// spin step starts near INT_MIN (2^31 steps in a frame) or adds one to INT_MAX.
TEST(CampUpgradeBounds, TheModalReckonsWithLevelsFromOneToTwoFifty) {
    struct Case {
        const char* name;
        nlohmann::json level;  // as the camp data sends it
        bool premium;
        int shown;  // the level the modal works from
    };
    const Case cases[] = {
        {"negative", -5, false, 1},
        {"zero", 0, false, 1},
        {"near INT_MIN", -2147483647, false, 1},
        {"past INT_MAX", 3e9, false, 250},
        {"near INT_MIN, premium", -2147483647, true, 1},
        {"past INT_MAX, premium", 3e9, true, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CampHarness h;
        nlohmann::json data = fixture("arena_client_lager.php.json");
        data["armor_items"][0]["level"] = c.level;
        h.backEnd.route("GET", kDataPath, camp_test::jsonReply(data.dump()));
        nlohmann::json extras = fixture("client/lager_extra.php.json");
        extras["upgrade_cfg"]["premium"] = c.premium;
        h.backEnd.route("GET", kExtraPath, camp_test::jsonReply(extras.dump()));
        ASSERT_TRUE(h.loadAll());
        h.app->session.silver = 1e12;
        h.desk->answer("upgrade_item", standin::campJson(false, "Nein."));
        ASSERT_TRUE(openHelmet(h));

        EXPECT_EQ(h.textStartingWith("Aktueller Schutz (Level "),
                  "Aktueller Schutz (Level " + std::to_string(c.shown) + ") beträgt 21 Schutzpunkte.");
        const CampItemCost cost = h.camp->extra.items.at(1001);  // a copy: a reload replaces the record
        const auto texts = h.texts();
        if (!c.premium) {
            double ten = 0;
            for (int k = c.shown + 1; k <= std::min(c.shown + 10, 250); ++k) ten += upgradeStepCost(cost, 1.0, k);
            const std::string tenLabel = h.textStartingWith("10× UPGRADE (");
            if (ten > 0) {
                EXPECT_EQ(tenLabel, "10× UPGRADE (" + formatNumber(ten, 0) + " SILBER)");
            } else {  // no level left: a dash instead of a price
                EXPECT_NE(tenLabel, "");
                EXPECT_EQ(tenLabel.find_first_of("0123456789", 3), std::string::npos) << tenLabel;
            }
            if (c.shown == 1) {
                EXPECT_NE(findDrawnText(texts, "1× UPGRADE (" + formatNumber(upgradeStepCost(cost, 1.0, 2), 0) + " SILBER)"),
                          nullptr);
            }
            continue;
        }
        // Premium: the typed 250 is costed from the held level and posted as typed.
        const double a = cost.cost_l1.value, b = cost.cost_l250.value;
        const double toTop = std::ceil(std::max(upgradeCostSum(a, b, 250) - upgradeCostSum(a, b, c.shown), 0.0));
        EXPECT_NE(findDrawnText(texts, formatNumber(toTop, 0)), nullptr) << formatNumber(toTop, 0);
        ASSERT_TRUE(h.clickText("JETZT UPGRADEN"));
        ASSERT_TRUE(h.frameUntil([&] { return !h.camp->upgradeRequest.has_value(); }));
        EXPECT_EQ(postedBodies(h),
                  std::vector<std::string>{"action=upgrade_item&inventory_id=1001&upgrade_target_level=250&ajax=1"});
    }
}

// The player may open another item while an upgrade is on its way: the reply
// changes the item that was posted, and leaves the open item's target alone.
TEST(CampUpgradeBounds, AReplyUpdatesTheItemThatWasPosted) {
    CampHarness h;
    ASSERT_TRUE(h.loadAll());
    h.desk->answer("upgrade_item", camp_test::jsonReply(R"({"ok":true,"message":"Stark","level":15})"));
    h.camp->upgradeItemId = 1001;
    h.camp->postUpgrade({{"action", "upgrade_item"}, {"inventory_id", "1001"}, {"upgrade_amount", "1"}, {"ajax", "1"}});
    ASSERT_TRUE(h.camp->upgradeRequest.has_value());
    // The shield's modal is opened before the reply is taken.
    h.camp->upgradeItemId = 1003;
    h.camp->upgradeTargetLevel = 6;
    ASSERT_TRUE(h.frameUntil([&] { return !h.camp->upgradeRequest.has_value(); }));
    const std::vector<CampItem>& armour = h.camp->data.armor_items;
    ASSERT_GE(armour.size(), 3u);
    EXPECT_EQ(armour[0].inventory_id, 1001);
    EXPECT_EQ(armour[0].level, 15) << "the posted helmet";
    EXPECT_EQ(armour[2].inventory_id, 1003);
    EXPECT_EQ(armour[2].level, 5) << "the open shield keeps its level";
    EXPECT_EQ(h.camp->upgradeTargetLevel, 6) << "and its target";
    EXPECT_EQ(h.camp->upgradeStatus, "Stark");
    ASSERT_TRUE(h.loadAll());

    // A level past INT_MAX for the open item: the target stops at 250 and the modal shows 250.
    h.camp->nextUpgradeAt = 0;
    h.desk->answer("upgrade_item", camp_test::jsonReply(R"({"ok":true,"level":3e9})"));
    h.backEnd.route("GET", kDataPath, camp_test::jsonReply([] {
                        nlohmann::json data = fixture("arena_client_lager.php.json");
                        data["armor_items"][0]["level"] = 3e9;
                        return data.dump();
                    }()));
    ASSERT_TRUE(openHelmet(h));
    h.camp->postUpgrade({{"action", "upgrade_item"}, {"inventory_id", "1001"}, {"upgrade_amount", "1"}, {"ajax", "1"}});
    ASSERT_TRUE(h.frameUntil([&] { return !h.camp->upgradeRequest.has_value(); }));
    EXPECT_EQ(h.camp->upgradeTargetLevel, 250);
    ASSERT_TRUE(h.loadAll());
    EXPECT_EQ(h.textStartingWith("Aktueller Schutz (Level "), "Aktueller Schutz (Level 250) beträgt 21 Schutzpunkte.");
}

}  // namespace
