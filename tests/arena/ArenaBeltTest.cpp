// The item belt: the local refusals in their order, the use_item booking and
// the stock of a slot, on the test clock. Screens without a link where nothing
// is sent; a joined screen where the messages matter.
#include "tests/arena/ItemTestSupport.h"

#include "arena/combat/CombatRules.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace belt_test {

using arena_test::json;
using arena_test::kOwnId;
using item_test::beltItem;
using item_test::ItemFixture;

constexpr const char* kRepairOil = "Waffen-\xC3\xB6l";   // lower-case umlaut
constexpr const char* kUpperOil = "WAFFEN-\xC3\x96L";    // upper-case umlaut: its bytes are not lowered

struct RefusalCase {
    const char* name;
    std::function<void(ArenaScreen&, double now, int64_t epoch)> setup;
    int32_t slot;
    std::vector<std::string> texts;  // every floating text shown, in order
    bool sent;                       // a use_item went into the queue
};

class BeltRefusals : public ItemFixture {};

// A fresh screen per case: the belt holds a plain potion in 1, a recipe in 2,
// the oil in 3 and whatever the case adds.
TEST_F(BeltRefusals, FirstRefusalWinsAndOnlyAcceptedUsesAreBooked) {
    const std::vector<RefusalCase> cases = {
        {"transformed and asleep",
         [](ArenaScreen& s, double now, int64_t epoch) {
             s.transformStartMs = epoch - 1000;
             s.transformUntilMs = epoch + 60000;
             s.sleepEffects.push_back({0, kOwnId, 0.0f, 0.0f, now + 5.0});
         },
         1, {"Verwandelt \xE2\x80\x94 Items nicht nutzbar."}, false},
        {"asleep and netted",
         [](ArenaScreen& s, double now, int64_t) {
             s.sleepEffects.push_back({0, kOwnId, 0.0f, 0.0f, now + 5.0});
             s.statusEffects.push_back({1, 0, kOwnId, 0.0f, 0.0f, 3.5f, now, now + 5.0});
         },
         1, {"Du schl\xC3\xA4" "fst."}, false},
        {"another player's sleep and an ended own sleep",
         [](ArenaScreen& s, double now, int64_t) {
             s.sleepEffects.push_back({0, 99, 0.0f, 0.0f, now + 5.0});
             s.sleepEffects.push_back({0, kOwnId, 0.0f, 0.0f, now});
         },
         1, {}, true},
        {"netted", [](ArenaScreen& s, double now, int64_t) {
             s.statusEffects.push_back({1, 0, kOwnId, 0.0f, 0.0f, 3.5f, now, now + 5.0});
         }, 1, {"Im Netz gefangen!"}, false},
        {"a dust on the own player does not hold the belt", [](ArenaScreen& s, double now, int64_t) {
             s.statusEffects.push_back({4, 0, kOwnId, 0.0f, 0.0f, 3.5f, now, now + 5.0});
         }, 1, {}, true},
        {"pending with an empty slot", [](ArenaScreen& s, double, int64_t) { s.itemUsePending = true; }, 4, {}, false},
        {"empty slot", [](ArenaScreen&, double, int64_t) {}, 4, {"Kein Item in Slot 4"}, false},
        {"recipe, also without cool-down or combat", [](ArenaScreen&, double, int64_t) {}, 2, {}, false},
        {"cool-down ending in 2.3 s",
         [](ArenaScreen& s, double now, int64_t) { s.itemCooldowns[101] = now + 2.3; }, 1,
         {"Item-Cooldown: noch 3s"}, false},
        {"cool-down just ended", [](ArenaScreen& s, double now, int64_t) { s.itemCooldowns[101] = now; }, 1, {}, true},
        {"oil at 100 %", [](ArenaScreen& s, double, int64_t) { s.weaponDurability = 100; }, 3,
         {"Haltbarkeit bereits 100%"}, false},
        {"oil on a spear",
         [](ArenaScreen& s, double, int64_t) {
             s.weaponDurability = 80;
             s.weapons = {item_test::weapon(2, 55, "Kurzer SPEER")};
             s.activeWeaponSlot = 2;
         },
         3, {}, false},
        {"oil on a sword during a fight",
         [](ArenaScreen& s, double now, int64_t) {
             s.weaponDurability = 80;
             s.lastDamageTakenAt = now - 4.0;
         },
         3, {}, true},
        {"oil spelled with oe in capitals at 100 %",
         [](ArenaScreen& s, double, int64_t) {
             s.weaponDurability = 100;
             s.beltItems.push_back(beltItem(5, 105, "WAFFEN-OEL"));
         },
         5, {"Haltbarkeit bereits 100%"}, false},
        {"oil with an upper-case umlaut is no repair item",
         [](ArenaScreen& s, double now, int64_t) {
             s.weaponDurability = 100;
             s.lastDamageTakenAt = now - 4.0;
             s.beltItems.push_back(beltItem(5, 105, kUpperOil));
         },
         5, {"Im Kampf \xE2\x80\x94 Item erst in 6s"}, false},
        {"4 s after a hit taken", [](ArenaScreen& s, double now, int64_t) { s.lastDamageTakenAt = now - 4.0; }, 1,
         {"Im Kampf \xE2\x80\x94 Item erst in 6s"}, false},
        {"3.5 s after a hit dealt, an older hit taken",
         [](ArenaScreen& s, double now, int64_t) {
             s.lastDamageTakenAt = now - 9.0;
             s.lastFightHitAt = now - 3.5;
         },
         1, {"Im Kampf \xE2\x80\x94 Item erst in 7s"}, false},
        {"10 s after a hit taken", [](ArenaScreen& s, double now, int64_t) { s.lastDamageTakenAt = now - 10.0; }, 1,
         {}, true},
        {"fire potion in a fight",
         [](ArenaScreen& s, double now, int64_t) {
             s.lastDamageTakenAt = now - 1.0;
             s.beltItems.push_back(beltItem(6, 106, "Brandtrank"));
         },
         6, {}, true},
        {"amulet in a fight",
         [](ArenaScreen& s, double now, int64_t) {
             s.lastFightHitAt = now - 1.0;
             s.beltItems.push_back(beltItem(7, 107, "Amulett der Eile"));
         },
         7, {}, true},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaScreen& s = quietScreen();
        s.beltItems = {beltItem(1, 101, "Heiltrank"), beltItem(2, 102, "Rezept: Heiltrank"), beltItem(3, 103, kRepairOil)};
        s.weapons = {item_test::weapon(1, 50, "Gladius")};
        s.activeWeaponSlot = 1;
        s.weaponDurability = 80;
        c.setup(s, clock.now, epochNow);
        const bool pendingBefore = s.itemUsePending;
        s.useBeltItem(c.slot);
        EXPECT_EQ(floatingTextsShown(), c.texts);
        const std::vector<json> booked = queued("use_item");
        if (c.sent) {
            ASSERT_EQ(booked.size(), 1u);
            EXPECT_EQ(booked[0]["belt_slot"], c.slot);
            EXPECT_EQ(booked[0]["is_in_combat"], 0);
            EXPECT_TRUE(booked[0]["is_in_combat"].is_number_integer());
            EXPECT_TRUE(s.itemUsePending);
        } else {
            EXPECT_TRUE(booked.empty());
            EXPECT_EQ(s.itemUsePending, pendingBefore);
        }
    }
}

TEST_F(BeltRefusals, RequestCarriesTheItemAndTheProtection) {
    struct Case {
        const char* name;
        double worldHp, worldMax;
        int32_t profileCur, profileMax;
        json maxHp, current;
    };
    const std::vector<Case> cases = {
        {"the server's figures", -20.0, 250.7, 40, 90, 250, 0.0},
        {"the profile while the server sent none", -1.0, -1.0, 40, 90, 90, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaScreen& s = quietScreen();
        s.beltItems = {beltItem(9, 9007199254740993, "Heiltrank")};
        s.world.localHp = c.worldHp;
        s.world.localMaxHp = c.worldMax;
        s.protectionCur = c.profileCur;
        s.protectionMax = c.profileMax;
        s.useBeltItem(9);
        const std::vector<json> booked = queued("use_item");
        ASSERT_EQ(booked.size(), 1u);
        EXPECT_EQ(booked[0]["inventory_id"], 9007199254740993);
        EXPECT_EQ(booked[0]["player_max_hp"], c.maxHp);
        EXPECT_EQ(booked[0]["current_protection"].get<double>(), c.current.get<double>());
    }
}

// ---- The reply's common frame

class BeltReplies : public ItemFixture {};

TEST_F(BeltReplies, StockOfTheSlotFollowsTheReply) {
    struct Case {
        const char* name;
        json reply;
        std::vector<int32_t> qtyOfSlot3;  // the quantities left in slot 3, in belt order
        std::vector<json> beltUpdates;
    };
    const std::vector<Case> cases = {
        {"last piece", {{"success", true}, {"consumed", true}, {"slot_remaining", 0}}, {4}, {{{"t", "belt_update"}, {"slot", 3}, {"remaining", 0}}}},
        {"two left", {{"success", true}, {"consumed", true}, {"slot_remaining", 2}}, {2, 4}, {{{"t", "belt_update"}, {"slot", 3}, {"remaining", 2}}}},
        {"2.9 left as a text", {{"success", true}, {"consumed", 1}, {"slot_remaining", "2.9"}}, {2, 4}, {{{"t", "belt_update"}, {"slot", 3}, {"remaining", 2}}}},
        {"far too many left", {{"success", true}, {"consumed", true}, {"slot_remaining", 1e30}}, {INT32_MAX, 4}, {{{"t", "belt_update"}, {"slot", 3}, {"remaining", INT32_MAX}}}},
        {"not consumed", {{"success", true}, {"slot_remaining", 0}}, {5, 4}, {}},
    };
    ArenaScreen& s = joinedScreen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.beltItems = {beltItem(1, 11, "Heiltrank"), beltItem(3, 13, "Netz", 5), beltItem(3, 14, "Netz", 4)};
        const std::size_t before = sent("belt_update").size();
        s.onUseItemReply(c.reply, s.beltItems[1], 3);
        std::vector<int32_t> left;
        for (const BeltItem& b : s.beltItems)
            if (b.slot == 3) left.push_back(b.qty);
        EXPECT_EQ(left, c.qtyOfSlot3);
        EXPECT_EQ(s.beltItems.front().slot, 1);
        const std::vector<json> updates = sent("belt_update");
        EXPECT_EQ(std::vector<json>(updates.begin() + static_cast<std::ptrdiff_t>(before), updates.end()), c.beltUpdates);
    }
}

TEST_F(BeltReplies, RefusedUseShowsTheMessageAndChangesNothing) {
    struct Case {
        const char* name;
        json reply;
        std::string text;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"no message", {{"success", false}}, "Item nicht verwendbar.", "Item nicht verwendet: "},
        {"failed transfer", json::object(), "Item nicht verwendbar.", "Item nicht verwendet: "},
        {"with message", {{"success", "false"}, {"message", "Zu schwach"}, {"consumed", true}}, "Zu schwach",
         "Item nicht verwendet: Zu schwach"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaScreen& s = quietScreen();
        s.beltItems = {beltItem(1, 101, "Heiltrank")};
        s.itemUsePending = true;
        testing_support::LogCapture log;
        s.onUseItemReply(c.reply, s.beltItems[0], 1);
        EXPECT_FALSE(s.itemUsePending);
        EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{c.text});
        const std::vector<std::string> lines = log.lines();
        bool found = false;
        for (const std::string& line : lines) found = found || line == "INFO  " + c.logged;
        EXPECT_TRUE(found) << log.all();
        EXPECT_TRUE(s.itemCooldowns.empty());
        EXPECT_EQ(s.beltItems.size(), 1u);
        EXPECT_EQ(hudQueued(), 0u) << "no HUD data is fetched after a refusal";
    }
}

// A use booked through the stand-in back end: the reply applies, the belt
// frees itself and the head-up display data is fetched again.
TEST_F(BeltReplies, AcceptedUseIsBookedThenTheHudRefetched) {
    ArenaScreen& s = joinedScreen();
    web.arena->scriptAction("use_item", {200, R"({"success":true,"effect":"heal","amount":30,"consumed":true,"slot_remaining":1})"});
    s.world.localHp = 90.0;
    s.world.localMaxHp = 100.0;
    s.beltItems = {beltItem(2, 202, "Heiltrank", 2)};
    const std::size_t hudBefore = web.requestsTo(standin::kArenaHudPath).size();
    s.useBeltItem(2);
    ASSERT_TRUE(s.itemUsePending);
    s.useBeltItem(2);  // while in flight: nothing
    ASSERT_TRUE(pumpUntil([&] { return !s.itemUsePending; }));
    EXPECT_EQ(web.bookings("use_item").size(), 1u);
    EXPECT_EQ(s.world.localHp, 100.0);
    ASSERT_EQ(s.beltItems.size(), 1u);
    EXPECT_EQ(s.beltItems[0].qty, 1);
    ASSERT_TRUE(pumpUntil([&] { return web.requestsTo(standin::kArenaHudPath).size() > hudBefore; }));
    const std::vector<json> hp = sent("sync_my_hp");
    ASSERT_EQ(hp.size(), 1u);
    EXPECT_EQ(hp[0]["hp"], 100.0);
    EXPECT_EQ(sent("item_used").size(), 1u);
}

// Cool-downs past any clock from the server. A key press afterwards names a
// whole number of seconds, the largest the belt shows too, not whatever a
// conversion beyond the integer's range makes of it.
TEST_F(BeltReplies, ACoolDownOf1e300IsRefusedWithWholeSeconds) {
    struct Case {
        const char* name;
        std::function<void(ArenaScreen&, const BeltItem&)> apply;
    };
    const std::vector<Case> cases = {
        {"potion",
         [](ArenaScreen& s, const BeltItem& b) {
             s.onUseItemReply({{"success", true}, {"effect", "heal"}, {"potion_cooldown_remaining", 1e300}}, b, 1);
         }},
        {"potion, as a text",
         [](ArenaScreen& s, const BeltItem& b) {
             s.onUseItemReply({{"success", true}, {"effect", "throw_fire"}, {"potion_cooldown_remaining", "1e300"}}, b, 1);
         }},
        {"whip",
         [](ArenaScreen& s, const BeltItem& b) {
             s.onUseItemReply({{"success", true}, {"effect", "belrok_whip"}, {"whip_cooldown_sec", 1e300}}, b, 1);
         }},
        {"aimed sleep potion",
         [](ArenaScreen& s, const BeltItem& b) {
             s.onAimedItemReply({{"success", true}, {"effect", "sleep_applied"}, {"sleep_cooldown_sec", 1e300}}, "sleep",
                                b, 1, AimTarget{}, 17.0f, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaScreen& s = quietScreen();
        s.beltItems = {beltItem(1, 101, "Heiltrank")};
        c.apply(s, s.beltItems[0]);
        s.floatingTexts.clear();
        s.requests.clear();
        s.useBeltItem(1);
        EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{"Item-Cooldown: noch 1000000000000000s"});
        EXPECT_TRUE(queued("use_item").empty());
    }
}

TEST(WholeSeconds, RoundUpAndStayWhole) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {2.3, "3"},    {3.0, "3"},  {0.001, "1"},
        {1e300, "1000000000000000"}, {std::numeric_limits<double>::infinity(), "1000000000000000"},
        {std::nan(""), "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(combat::wholeSecondsText(c.seconds), c.text) << c.seconds;
}

}  // namespace belt_test
