// Belt items end to end against the stand-in back end (use_item answered by the
// item's name) and the stand-in arena server (targeted messages coming back as
// events): a heal, a sleeping potion on a creature, and a net the server puts
// on the own player.
#include "tests/arena/ItemTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace item_flow_test {

using arena_test::json;
using arena_test::kOwnId;
using item_test::ItemFixture;

class ItemFlow : public ItemFixture {
protected:
    ArenaScreen& withStandInBelt() {
        ArenaScreen& s = joinedScreen();
        s.beltItems.clear();
        for (const standin::StandInBeltItem& b : standin::kStandInBelt)
            s.beltItems.push_back(item_test::beltItem(b.slot, b.invId, b.name, b.qty));
        return s;
    }
};

TEST_F(ItemFlow, HealIsBookedToldAndTheHudFetchedAgain) {
    ArenaScreen& s = withStandInBelt();
    s.world.localHp = 90.0;
    s.world.localMaxHp = 100.0;
    // Counted before the use, so that a request made while joining cannot pass for the fetch that
    // the heal sets off.
    const std::size_t hudBefore = web.requestsTo(standin::kArenaHudPath).size();
    s.useBeltItem(1);
    ASSERT_TRUE(s.itemUsePending);
    s.useBeltItem(1);  // in flight: nothing more
    ASSERT_TRUE(pumpUntil([&] { return !s.itemUsePending; }));
    const std::vector<json> booked = web.bookings("use_item");
    // Both presses have been made by now, so a single booking shows that the second one was
    // dropped and not merely put off.
    ASSERT_EQ(booked.size(), 1u);
    EXPECT_EQ(booked[0]["inventory_id"], 7101);
    EXPECT_EQ(booked[0]["player_max_hp"], 100);
    EXPECT_EQ(s.world.localHp, 100.0);
    EXPECT_DOUBLE_EQ(s.itemCooldowns[7101], clock.now + 20.0);
    EXPECT_EQ(s.beltItems[0].qty, 2);
    ASSERT_TRUE(pumpUntil([&] { return web.requestsTo(standin::kArenaHudPath).size() > hudBefore; }));
    ASSERT_EQ(sent("sync_my_hp").size(), 1u);
    EXPECT_EQ(sent("sync_my_hp")[0]["hp"], 100.0);
    const std::vector<json> used = sent("item_used");
    ASSERT_EQ(used.size(), 1u);
    // The message carries the potion's full 30, although only 10 HP were missing: 90 + 30 is cut
    // to the maximum of 100.
    EXPECT_EQ(used[0]["amount"], 30.0);
    const std::vector<json> updates = sent("belt_update");
    ASSERT_EQ(updates.size(), 1u);
    // Compares the whole object, so an additional field would fail as well as a wrong value.
    EXPECT_EQ(updates[0], json({{"t", "belt_update"}, {"slot", 1}, {"remaining", 2}}));
}

TEST_F(ItemFlow, SleepingPotionIsBookedTwiceAndItsEchoPutsTheCreatureToSleep) {
    ArenaScreen& s = withStandInBelt();
    s.world.enemies[501] = item_test::creatureAt(501, 1.0f, 6.0f);
    s.useBeltItem(2);
    // The second post can reach the back end before its answer is handled here, so the count alone
    // could end the wait before the use is complete.
    ASSERT_TRUE(pumpUntil([&] { return web.bookings("use_item").size() == 2 && !s.itemUsePending; }));
    const std::vector<json> booked = web.bookings("use_item");
    // The first booking names no target; the second carries the creature under the same inventory
    // id.
    EXPECT_FALSE(booked[0].contains("sleep_target_enemy_id"));
    EXPECT_EQ(booked[1]["sleep_target_enemy_id"], 501);
    EXPECT_EQ(booked[1]["inventory_id"], 7102);
    EXPECT_DOUBLE_EQ(s.itemCooldowns[7102], clock.now + 30.0);
    ASSERT_EQ(sent("sleep_spawn").size(), 1u);
    EXPECT_EQ(sent("sleep_spawn")[0]["enemy_id"], 501);
    EXPECT_EQ(sent("sleep_spawn")[0]["sleep_hits"], 3);
    // The arena server's echo is what puts the creature to sleep.
    ASSERT_TRUE(framesUntil([&] {
        // Only an effect that is still running counts, hence the check of endAt against the test
        // clock.
        for (const SleepEffect& e : s.sleepEffects)
            if (e.enemyId == 501 && e.endAt > clock.now) return true;
        return false;
    }));
    EXPECT_EQ(sent("belt_update").back(), json({{"t", "belt_update"}, {"slot", 2}, {"remaining", 1}}));
}

TEST_F(ItemFlow, ServerNetOnTheOwnPlayerHoldsTheBelt) {
    ArenaScreen& s = withStandInBelt();
    ASSERT_TRUE(arenaServer.pushMany(link, {json({{"t", "net_apply"}, {"victim_id", kOwnId}, {"duration_sec", 15}}).dump()}));
    // The push only sends the text; the belt is held once the screen has handled it, so pressing
    // earlier would use the item.
    ASSERT_TRUE(framesUntil([&] { return s.ownNetRuns(); }));
    // Leaves the refusal as the only text, which the exact comparison below needs.
    s.floatingTexts.clear();
    s.useBeltItem(1);
    EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{"Im Netz gefangen!"});
    EXPECT_FALSE(s.itemUsePending);
    // The refusal comes before a request is made, so nothing waits in the queue either.
    EXPECT_TRUE(queued("use_item").empty());
}

TEST_F(ItemFlow, WhipComesBackAroundItsCaster) {
    ArenaScreen& s = withStandInBelt();
    s.useBeltItem(10);  // the first item of slot 10 is the transformation scroll
    ASSERT_TRUE(pumpUntil([&] { return !s.itemUsePending; }));
    EXPECT_TRUE(s.isTransformed());
    s.useBeltItem(10);
    EXPECT_EQ(floatingTextsShown().back(), "Verwandelt \xE2\x80\x94 Items nicht nutzbar.");

    // While the transformation runs, the whip would be refused just as the second press above was.
    s.endTransform(true);
    // Only the whip on the belt now.
    s.beltItems = {item_test::beltItem(3, 7115, "Belroks Peitsche")};
    s.useBeltItem(3);
    ASSERT_TRUE(pumpUntil([&] { return !s.itemUsePending; }));
    ASSERT_TRUE(framesUntil([&] {
        // The own player is both caster and victim here: the effect must carry kOwnId, not just
        // kind 2.
        for (const StatusEffect& e : s.statusEffects)
            if (e.kind == 2 && e.victimUserId == kOwnId) return true;
        return false;
    }));
    EXPECT_EQ(sent("belrok_whip").size(), 1u);
}

}  // namespace item_flow_test
