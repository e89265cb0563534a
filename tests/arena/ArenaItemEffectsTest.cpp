// The effects an accepted belt item has: protection, weapon durability, the
// transformation on the settable wall clock, companions and the fire potion,
// each with its cool-down, text and message.
#include "tests/arena/ItemTestSupport.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <string>
#include <vector>

namespace item_effects_test {

using arena_test::json;
using item_test::beltItem;
using item_test::ItemFixture;

// Drives the screen's reply handler directly, so a case chooses the server's answer without making
// a request. Cool-downs and companions run on clock.now in seconds, the transformation on epochNow
// in milliseconds; a test has to move the clock its effect runs on.
class ItemEffects : public ItemFixture {
protected:
    // Takes the reply by value: the success flag goes into a copy and the case tables stay as
    // written.
    void accept(ArenaScreen& s, json reply, const BeltItem& item) {
        reply["success"] = true;
        s.onUseItemReply(reply, item, item.slot);
    }
};

// The first case would reach 90 + 30 = 120 and is cut to the maximum of 100. In the second the
// server's 55 replaces the sum, though the text still shows the amount of 30. Without a
// potion_cooldown_remaining the item cools down for 20 s.
TEST_F(ItemEffects, HealRaisesProtectionUpToTheMaximumAndTellsTheServer) {
    struct Case {
        const char* name;
        json reply;
        double hp;
        std::vector<std::string> texts;
        double coolDown;
    };
    const std::vector<Case> cases = {
        {"30 at 90 of 100", {{"effect", "heal"}, {"amount", 30}}, 100.0, {"+30 Schutz"}, 20.0},
        {"the server's protection whatever the amount",
         {{"effect", "heal"}, {"amount", 30}, {"new_protection", 55}, {"potion_cooldown_remaining", 7}}, 55.0,
         {"+30 Schutz"}, 7.0},
        {"with gold paid", {{"effect", "heal"}, {"amount", 5}, {"heal_gold_cost", 2}}, 95.0, {"+5 Schutz", "-2 Gold"},
         20.0},
    };
    ArenaScreen& s = joinedScreen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.floatingTexts.clear();
        // Set again for each case, as the one before has changed it.
        s.world.localHp = 90.0;
        s.world.localMaxHp = 100.0;
        // Sent messages pile up over the cases, so each case checks for exactly one more than
        // before.
        const std::size_t hpBefore = sent("sync_my_hp").size();
        const std::size_t usedBefore = sent("item_used").size();
        accept(s, c.reply, beltItem(1, 301, "Heiltrank"));
        EXPECT_EQ(s.world.localHp, c.hp);
        EXPECT_EQ(floatingTextsShown(), c.texts);
        EXPECT_DOUBLE_EQ(s.itemCooldowns[301], clock.now + c.coolDown);
        const std::vector<json> hp = sent("sync_my_hp");
        ASSERT_EQ(hp.size(), hpBefore + 1);
        // The server is told the resulting protection, 100 in the first case, while item_used
        // below carries the amount from the reply, 30.
        EXPECT_EQ(hp.back()["hp"], c.hp);
        const std::vector<json> used = sent("item_used");
        ASSERT_EQ(used.size(), usedBefore + 1);
        EXPECT_EQ(used.back()["effect"], "heal");
        EXPECT_EQ(used.back()["amount"], c.reply["amount"]);
    }
}

TEST_F(ItemEffects, RepairAlwaysCoolsDownTwentySeconds) {
    ArenaScreen& s = joinedScreen();
    // The first and third weapons share slot 1, the active one; the second is there to show that
    // other slots are left alone.
    s.weapons = {item_test::weapon(1, 50, "Gladius"), item_test::weapon(2, 51, "Axt"), item_test::weapon(1, 52, "Zweitgladius")};
    s.activeWeaponSlot = 1;
    s.weaponDurability = 60;

    // A reply without new_durability changes no weapon, shows no text and sends no item_used, yet
    // the item still cools down. The 3 s in the reply are ignored in favour of the fixed 20.
    accept(s, {{"effect", "repair_weapon"}, {"potion_cooldown_remaining", 3}}, beltItem(3, 303, "Schleifstein"));
    EXPECT_DOUBLE_EQ(s.itemCooldowns[303], clock.now + 20.0);
    EXPECT_TRUE(floatingTextsShown().empty());
    EXPECT_EQ(s.weaponDurability, 60);
    EXPECT_TRUE(sent("item_used").empty());

    // Moves past the first cool-down, so the next check can only pass if the second repair sets a
    // new one.
    clock.now += 30.0;
    accept(s, {{"effect", "repair_weapon"}, {"new_durability", 95.8}, {"amount", 35}, {"repair_gold_cost", 4}},
           beltItem(3, 303, "Schleifstein"));
    EXPECT_DOUBLE_EQ(s.itemCooldowns[303], clock.now + 20.0);
    // 95.8 is cut to 95, not rounded to 96, and the same whole number goes to the server.
    EXPECT_EQ(s.weaponDurability, 95);
    EXPECT_EQ(s.weapons[0].durability, 95);
    EXPECT_EQ(s.weapons[1].durability, 100);
    // Both weapons of the active slot take the new durability, not just the first one found.
    EXPECT_EQ(s.weapons[2].durability, 95);
    EXPECT_EQ(floatingTextsShown(), (std::vector<std::string>{"+35% Haltbarkeit", "-4 Gold"}));
    const std::vector<json> used = sent("item_used");
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0]["new_durability"], 95);
    // The key has to be present with a null value, since operator[] on a const json may only read
    // keys that exist.
    EXPECT_TRUE(used[0]["cooldown_remaining_sec"].is_null());
}

// Durations are cut to whole seconds and held between 1 s and one day: 0.5 becomes 1, 45.9 becomes
// 45 and 1e300 becomes 86400. The cool-down has the same limits, is also read from a text such as
// "1e30", and is 180 s when the reply names none.
TEST_F(ItemEffects, TransformLastsWholeSecondsAndEndsOnTheWallClock) {
    struct Case {
        const char* name;
        json reply;
        int64_t lengthMs;
        double coolDown;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"half a second", {{"transform_duration_sec", 0.5}}, 1000, 180.0, "Verwandelt (1s)"},
        {"45 s, cool-down 0.2", {{"transform_duration_sec", 45.9}, {"transform_cooldown_sec", 0.2}}, 45000, 1.0,
         "Verwandelt (45s)"},
        {"longer than a day", {{"transform_duration_sec", 1e300}, {"transform_cooldown_sec", "1e30"}}, 86'400'000,
         86400.0, "Verwandelt (86400s)"},
    };
    ArenaScreen& s = joinedScreen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.floatingTexts.clear();
        // Set so that the check below shows the transformation cancelling a walk to a clicked
        // target.
        s.moveTargetActive = true;
        json reply = c.reply;
        reply["effect"] = "transform";
        accept(s, reply, beltItem(4, 304, "Verwandlungsrolle"));
        EXPECT_EQ(s.transformStartMs, epochNow);
        EXPECT_EQ(s.transformUntilMs, epochNow + c.lengthMs);
        EXPECT_FALSE(s.moveTargetActive);
        EXPECT_DOUBLE_EQ(s.itemCooldowns[304], clock.now + c.coolDown);
        EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{c.text});
        const std::vector<json> used = sent("item_used");
        ASSERT_FALSE(used.empty());
        EXPECT_EQ(used.back()["duration_sec"], c.lengthMs / 1000);
        // Accepting the item also sends a state message with the end time, in wall clock
        // milliseconds.
        EXPECT_EQ(sent("state").back()["transformed_until"], epochNow + c.lengthMs);
        s.itemCooldowns.clear();
    }

    // The movement may end it only after 249 ms of the wall clock.
    const int64_t start = s.transformStartMs;
    epochNow = start + 249;
    EXPECT_FALSE(s.canEndTransform());
    epochNow = start + 250;
    EXPECT_TRUE(s.canEndTransform());

    // Run out: the frame ends it, says so and tells the server.
    accept(s, {{"effect", "transform"}, {"transform_duration_sec", 45}}, beltItem(4, 305, "Verwandlungsrolle"));
    s.floatingTexts.clear();
    // One millisecond short of the 45,000 the transformation lasts; the next step lands exactly on
    // its end, which already counts as over.
    epochNow += 44'999;
    frame();
    EXPECT_TRUE(s.isTransformed());
    EXPECT_TRUE(sent("transform_end").empty());
    epochNow += 1;
    frame();
    EXPECT_FALSE(s.isTransformed());
    EXPECT_EQ(s.transformUntilMs, 0);
    EXPECT_EQ(s.transformStartMs, 0);
    EXPECT_EQ(sent("transform_end").size(), 1u);
    EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{"Verwandlung beendet"});
    // The end is sent as a state message too, with 0 standing for not transformed.
    EXPECT_EQ(sent("state").back()["transformed_until"], 0);
    // Ending twice does nothing.
    s.endTransform(true);
    EXPECT_EQ(floatingTextsShown().size(), 1u);
    EXPECT_EQ(sent("transform_end").size(), 1u);
}

// A companion stands 2 units to the player's side: from x = 3 the lion goes to 5 and the bear to
// 1, with z unchanged. Without a time in the reply the bear stays 30 s and the lion 60 s.
TEST_F(ItemEffects, CompanionsStandBesideThePlayerForTheirTime) {
    struct Case {
        const char* name;
        json reply;
        bool lion;
        double seconds;
        json sentSeconds;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"bear without a time", {{"effect", "activate_companion_bear"}}, false, 30.0, 30.0, "Rufrolle B\xC3\xA4r"},
        {"bear for 0 s", {{"effect", "activate_companion_bear"}, {"companion_duration_sec", 0}}, false, 1.0, 0.0,
         "Rufrolle B\xC3\xA4r"},
        {"lion without a time", {{"effect", "activate_companion_lion"}}, true, 60.0, 60.0, "Rufrolle L\xC3\xB6we"},
    };
    ArenaScreen& s = joinedScreen();
    s.playerX = 3.0f;
    s.playerZ = -2.0f;
    s.playerYaw = 0.0f;  // facing +z: the lion stands at +x, the bear at -x
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.floatingTexts.clear();
        // Nothing clears the companion between cases, so the second bear's 1 s must replace the
        // first one's 30 s.
        accept(s, c.reply, beltItem(5, 305, "Rufrolle"));
        const Companion& companion = c.lion ? s.lionCompanion : s.bearCompanion;
        EXPECT_TRUE(companion.active);
        EXPECT_DOUBLE_EQ(companion.until, clock.now + c.seconds);
        EXPECT_FLOAT_EQ(companion.x, c.lion ? 5.0f : 1.0f);
        EXPECT_FLOAT_EQ(companion.z, -2.0f);
        EXPECT_EQ(companion.anim.clip, "idle");
        EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{c.text});
        // The server gets the duration as the reply gave it: for 0 s the companion stays 1 s on
        // the screen, but the message says 0.
        EXPECT_EQ(sent("item_used").back()["companion_duration_sec"].get<double>(), c.sentSeconds.get<double>());
        // Looked up with count(), because operator[] would itself add an entry for the item.
        EXPECT_EQ(s.itemCooldowns.count(305), 0u);
    }
}

// The ring's percentage is cut from 40.7 to 40 and is 25 when the reply has none. An effect the
// client does not know still sends item_used, and shows the item's name or, failing that, the
// effect's own.
TEST_F(ItemEffects, OtherEffectsShowTheirTextAndSendTheirKeys) {
    struct Case {
        const char* name;
        json reply;
        std::string itemName;
        std::string text;
        json usedKeys;      // keys the item_used message must carry
        double coolDown;    // -1: none
    };
    const std::vector<Case> cases = {
        {"exp ring from its object", {{"effect", "exp_ring"}, {"exp_ring", {{"pct", 40.7}}}}, "Ring", "SP +40% (30 Min)",
         {{"exp_ring_pct", 40}}, -1.0},
        {"exp ring default", {{"effect", "exp_ring"}}, "Ring", "SP +25% (30 Min)", {{"exp_ring_pct", 25}}, -1.0},
        {"range boost", {{"effect", "range_boost"}, {"potion_cooldown_remaining", 7}}, "Reichweite", "Reichweite +5 m",
         {{"range_bonus_m", 5.0}, {"throws_remaining", 10.0}}, 7.0},
        {"fire potion", {{"effect", "throw_fire"}}, "Brandtrank", "Brandtrank bereit \xE2\x80\x94 Angriff wirft",
         json::object(), 20.0},
        {"unknown effect shows the name", {{"effect", "glitter"}}, "Funkelstaub", "Funkelstaub", json::object(), -1.0},
        {"unknown effect of a nameless item", {{"effect", "glitter"}}, "", "glitter", json::object(), -1.0},
    };
    ArenaScreen& s = joinedScreen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.floatingTexts.clear();
        s.itemCooldowns.clear();
        // Disarmed before each case, so the last check shows that throw_fire alone arms the throw.
        s.fireThrowArmed = false;
        accept(s, c.reply, beltItem(6, 306, c.itemName));
        EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{c.text});
        const json used = sent("item_used").back();
        EXPECT_EQ(used["effect"], c.reply["effect"]);
        // Compares only the keys a case lists; the message may carry more, and an empty object
        // checks none.
        for (const auto& [key, value] : c.usedKeys.items()) EXPECT_EQ(used[key], value) << key;
        if (c.coolDown < 0.0)
            EXPECT_EQ(s.itemCooldowns.count(306), 0u);
        else
            EXPECT_DOUBLE_EQ(s.itemCooldowns[306], clock.now + c.coolDown);
        EXPECT_EQ(s.fireThrowArmed, c.reply["effect"] == "throw_fire");
    }

    // The whip only asks the server and cools down.
    s.floatingTexts.clear();
    const std::size_t usedBefore = sent("item_used").size();
    accept(s, {{"effect", "belrok_whip"}, {"whip_cooldown_sec", 0.5}}, beltItem(7, 307, "Peitsche"));
    // The 0.5 s from the reply is raised to the minimum of 1 s.
    EXPECT_DOUBLE_EQ(s.itemCooldowns[307], clock.now + 1.0);
    EXPECT_EQ(sent("belrok_whip").size(), 1u);
    // The whip sends its own message in place of item_used, so that count must not grow.
    EXPECT_EQ(sent("item_used").size(), usedBefore);
    EXPECT_TRUE(floatingTextsShown().empty());
}

// A walking key ends the transformation only once it has run 250 ms of the wall clock.
TEST_F(ItemEffects, WalkingKeyEndsTheTransformationAfter249Ms) {
    struct Case {
        const char* name;
        int64_t afterMs;
        bool stillTransformed;
    };
    const std::vector<Case> cases = {{"0.2 s", 200, true}, {"249 ms", 249, true}, {"0.3 s", 300, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaScreen& s = quietScreen();
        s.spawned = true;
        accept(s, {{"effect", "transform"}, {"transform_duration_sec", 45}}, beltItem(4, 304, "Verwandlungsrolle"));
        // Drops the text shown at the start, so any text found later comes from the ending.
        s.floatingTexts.clear();
        epochNow += c.afterMs;
        ImGuiIO& io = ImGui::GetIO();
        // Set before the frame begins, so that ImGui sees the key as held while update() runs.
        io.KeysDown[GLFW_KEY_W] = true;
        ui.frame([&] { s.update(0.1f); }, 0.1f);
        io.KeysDown[GLFW_KEY_W] = false;
        // A frame with the key released, so the next case does not start with it still held.
        ui.frame([] {}, 0.1f);
        EXPECT_EQ(s.isTransformed(), c.stillTransformed);
        const std::vector<std::string> expected =
            c.stillTransformed ? std::vector<std::string>{} : std::vector<std::string>{"Verwandlung beendet"};
        EXPECT_EQ(floatingTextsShown(), expected);
        // Puts the wall clock back, so each case starts from the same moment.
        epochNow -= c.afterMs;
    }
}

// The stand-in's belt variant, as the client reads it from its head-up
// display data: an item of every effect, each in its slot with its stock.
TEST_F(ItemEffects, ClientReadsTheStandInBeltOfEveryEffect) {
    ArenaScreen& s = quietScreen();
    web.arena->useStandInBelt(true);
    // Both are reset so that neither the wait nor the checks can pass on head-up display data from
    // before.
    s.hudApplied = false;
    s.beltItems.clear();
    s.fetchHud();
    ASSERT_TRUE(pumpUntil([&] { return s.hudApplied; }));
    web.arena->useStandInBelt(false);
    // Stops the test on a wrong count, since the loop uses one index for both lists and expects
    // the served order to be kept.
    ASSERT_EQ(s.beltItems.size(), std::size(standin::kStandInBelt));
    for (std::size_t i = 0; i < s.beltItems.size(); ++i) {
        const BeltItem& read = s.beltItems[i];
        const standin::StandInBeltItem& served = standin::kStandInBelt[i];
        SCOPED_TRACE(served.name);
        EXPECT_EQ(read.slot, served.slot);
        EXPECT_EQ(read.inv_id, served.invId);
        EXPECT_EQ(read.name, served.name);
        EXPECT_EQ(read.qty, served.qty);
        EXPECT_EQ(read.type, "consumable");
        EXPECT_EQ(read.image, "assets/images/items/belt_" + std::to_string(served.invId) + ".png");
        EXPECT_EQ(read.durability, 100);
    }
}

}  // namespace item_effects_test
