// Alloys and dust, and the arena vendor, against both stand-ins on the test
// clock: the charge a use_alloy reply gives, one booking per weapon slot, the
// last hit of a charge with and without renewal, the hit batches, and the
// vendor's purchases with their foot line and dust.
#include "tests/arena/GearTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

namespace alloy_vendor_test {

using gear_test::Gear;
using gear_test::json;
using standin::ArenaBackEnd;

// alloyBySlot keeps a charge for each weapon slot, while activeAlloyType and activeAlloyHits
// describe the slot in hand. The tests set this state directly, call the screen's handlers and
// compare both views, together with the bookings at the back end and the messages to the server.
class Alloys : public Gear {
protected:
    // The active weapon in slot 1 without any alloy, 12 hits a charge.
    ArenaScreen& bareScreen() {
        ArenaScreen& s = joinedScreen();
        s.activeWeaponSlot = 1;
        s.alloyBySlot.clear();
        s.activeAlloyType.clear();
        s.activeAlloyHits = 0;
        s.alloyHitsMax = 12;
        // With permanence off, a charge that runs out ends. Tests of the renewal switch it on
        // themselves.
        s.dustPermanent = false;
        return s;
    }
};

TEST_F(Alloys, SuccessfulReplyChargesTheSentSlotWithinOneAndTheChargeSize) {
    // The hits left come first, capped at the charge size, so 30 becomes 12. If they are absent or
    // 0, the reply's maximum counts, and without that the screen's 12. A fraction such as 0.4
    // still gives one hit. The case after the maximum of 5 expects 12 again, so a reply's maximum
    // must not change alloyHitsMax.
    ArenaScreen& s = bareScreen();
    const struct {
        const char* name;
        json reply;
        int32_t hits;
    } cases[] = {
        {"left above the charge size", {{"success", true}, {"alloy_hits_left", 30}}, 12},
        {"only the maximum", {{"success", true}, {"alloy_hits_max", 5}}, 5},
        {"neither", {{"success", true}}, 12},
        {"a fraction of a hit", {{"success", true}, {"alloy_hits_left", 0.4}}, 1},
        {"left at 0 falls back to the maximum", {{"success", true}, {"alloy_hits_left", 0}, {"alloy_hits_max", 7}}, 7},
        {"numeric text", {{"success", "1"}, {"alloy_hits_left", "9"}}, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that a reply which is ignored cannot pass on the charge of the
        // case before.
        s.alloyBySlot.clear();
        s.activeAlloyType.clear();
        s.activeAlloyHits = 0;
        s.alloyWindowOpen = true;
        const double stateBefore = s.lastStateAt;
        // The test clock moves only when told to. Without this step a state sent at once would
        // carry the same time as the one before, and the comparison below would fail.
        clock.now += 1.0;
        // The last two arguments are the renewal flag and the slot that was sent with the request.
        // The reply is booked on that slot, whichever one is in hand by then.
        s.onUseAlloyReply(c.reply, "poison", false, 1);
        ASSERT_TRUE(s.alloyBySlot.count(1));
        EXPECT_EQ(s.alloyBySlot.at(1).type, "poison");
        EXPECT_EQ(s.alloyBySlot.at(1).hitsLeft, c.hits);
        EXPECT_EQ(s.activeAlloyType, "poison");
        EXPECT_EQ(s.activeAlloyHits, c.hits);
        EXPECT_FALSE(s.alloyWindowOpen) << "a click's use closes the window";
        EXPECT_GT(s.lastStateAt, stateBefore) << "a state goes out at once";
    }
    EXPECT_EQ(sent("alloy_refresh").size(), std::size(cases));

    // A renewal leaves the window as it is.
    s.alloyWindowOpen = true;
    s.onUseAlloyReply({{"success", true}}, "tin", true, 1);
    EXPECT_TRUE(s.alloyWindowOpen);
}

TEST_F(Alloys, DoubleClickBooksOneUseAndSpendsOneDust) {
    ArenaScreen& s = bareScreen();
    ASSERT_EQ(s.dustCounts[0], 3) << "the stand-in's session starts with three tin";
    s.alloyWindowOpen = true;
    s.useAlloy("tin", false);
    // Without an argument the question is about the slot in hand, with one about the slot named. A
    // use under way on slot 1 therefore leaves slot 2 free.
    EXPECT_TRUE(s.alloyUseInFlight());
    EXPECT_TRUE(s.alloyUseInFlight(1));
    EXPECT_FALSE(s.alloyUseInFlight(2));
    // Dropped, because slot 1 is still waiting for its answer. If it went through, there would be
    // two bookings and the tin would fall from 3 to 1.
    s.useAlloy("tin", false);
    ASSERT_TRUE(pumpUntil([&] { return !s.alloyUseInFlight(); }));
    const auto uses = web.bookings("use_alloy");
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0], (json{{"action", "use_alloy"}, {"type", "tin"}, {"weapon_slot", 1}}));
    EXPECT_EQ(s.dustCounts[0], 2);
    EXPECT_EQ(s.activeAlloyType, "tin");
    EXPECT_EQ(s.activeAlloyHits, 12);
    EXPECT_FALSE(s.alloyWindowOpen);

    // Once the answer is in, the next click books again.
    s.useAlloy("tin", false);
    ASSERT_TRUE(pumpUntil([&] { return !s.alloyUseInFlight(); }));
    EXPECT_EQ(web.bookings("use_alloy").size(), 2u);
    EXPECT_EQ(s.dustCounts[0], 1);
}

TEST_F(Alloys, RefusalLogsTheMessageAndTakesTheDustCounts) {
    ArenaScreen& s = bareScreen();
    testing_support::LogCapture log;
    s.activeAlloyType = "tin";
    s.activeAlloyHits = 5;
    s.alloyBySlot[1] = AlloyCharge{"tin", 5};
    // Deliberately wrong counts. The refusal carries the real stock of 3, 0 and 1, so the check
    // below shows that even a refused use brings the counts up to date.
    s.dustCounts = {9, 9, 9};
    s.useAlloy("fire", false);
    ASSERT_TRUE(pumpUntil([&] { return !s.alloyUseInFlight(); }));
    EXPECT_TRUE(log.contains("Staub konnte nicht aktiviert werden: Kein Staub dieser Art."));
    EXPECT_EQ(s.dustCounts, (std::array<int32_t, 3>{3, 0, 1})) << "the reply's dust_inventory is the stock";
    EXPECT_EQ(s.activeAlloyType, "tin");
    EXPECT_EQ(s.activeAlloyHits, 5);
    // A refused use leaves the running charge alone: the tin keeps its 5 hits in the map as well
    // as in the active fields.
    EXPECT_EQ(s.alloyBySlot.at(1).hitsLeft, 5);
    // The refusal goes to the log and not onto the arena as floating text. The empty check comes
    // first because back() on an empty vector is undefined.
    EXPECT_TRUE(s.floatingTexts.empty() || s.floatingTexts.back().text.find("Staub") == std::string::npos);
}

TEST_F(Alloys, LastHitOfAChargeEndsOrRenewsIt) {
    const struct {
        const char* name;
        const char* type;
        bool permanent;
        bool renewed;  // the stand-in has tin, but no fire
    } cases[] = {
        {"fire, not permanent", "fire", false, false},
        {"fire, permanent, refused", "fire", true, false},
        {"tin, permanent, granted", "tin", true, true},
    };
    ArenaScreen& s = bareScreen();
    // Messages and bookings pile up over the cases, so the expected totals are carried along.
    // Refreshes and uses stand at 1 and 0 after the first case, 1 and 1 after the second, and 2
    // and 2 after the third.
    std::size_t refreshes = 0;
    std::size_t uses = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.alloyHitBatch.clear();
        s.dustPermanent = c.permanent;
        s.activeAlloyType = c.type;
        s.activeAlloyHits = 1;
        s.alloyBySlot[1] = AlloyCharge{c.type, 1};
        // Spends one hit of the active charge. True stands for an enemy and false for a crate, and
        // the number is the enemy's db_id in the batch entry. With one hit left this is the hit
        // that ends the charge.
        s.sendAlloyRefresh(true, 3);
        ASSERT_EQ(s.alloyHitBatch.size(), 1u);
        EXPECT_EQ(s.alloyHitBatch[0], (json{{"kind", "enemy"}, {"weapon_slot", 1}, {"db_id", 3}, {"type", c.type},
                                            {"ws_server_consumed", true}}));
        if (!c.permanent) {
            // Without permanence the slot is emptied on the spot and the server hears of it at
            // once, with no booking.
            EXPECT_FALSE(s.alloyBySlot.count(1));
            EXPECT_TRUE(s.activeAlloyType.empty());
            EXPECT_EQ(sent("alloy_refresh").size(), ++refreshes);
            EXPECT_EQ(web.bookings("use_alloy").size(), uses);
            continue;
        }
        // Renewed at once, before the back end has answered.
        EXPECT_EQ(s.activeAlloyHits, 12);
        ASSERT_TRUE(s.alloyBySlot.count(1));
        EXPECT_EQ(s.alloyBySlot.at(1).hitsLeft, 12);
        EXPECT_TRUE(s.alloyUseInFlight(1));
        ASSERT_TRUE(pumpUntil([&] { return !s.alloyUseInFlight(1); }));
        const auto booked = web.bookings("use_alloy");
        ASSERT_EQ(booked.size(), ++uses);
        EXPECT_EQ(booked.back(), (json{{"action", "use_alloy"}, {"type", c.type}, {"weapon_slot", 1}}));
        if (c.renewed) {
            EXPECT_EQ(s.activeAlloyType, "tin");
            EXPECT_EQ(s.activeAlloyHits, 12);
            // One tin of three is gone. The refused fire renewal before it cost nothing.
            EXPECT_EQ(s.dustCounts[0], 2);
            EXPECT_EQ(sent("alloy_refresh").size(), ++refreshes);
        } else {
            EXPECT_FALSE(s.alloyBySlot.count(1)) << "the refused renewal is undone";
            EXPECT_TRUE(s.activeAlloyType.empty());
            EXPECT_EQ(s.activeAlloyHits, 0);
            // A refused renewal sends no refresh, so the total stays where the previous case left
            // it.
            EXPECT_EQ(sent("alloy_refresh").size(), refreshes);
        }
    }
}

// The player's own click on the slot is still being booked when the charge
// runs out with dust permanence: no renewal is charged on top of it, the slot
// holds only what a booked use gave it.
TEST_F(Alloys, ChargeRunningOutDuringTheOwnClickTakesOnlyWhatIsBooked) {
    const struct {
        const char* name;
        const char* clicked;  // the stand-in has tin, but no fire
        const char* type;     // the slot's alloy once the click is answered
        int32_t hits;
        std::array<int32_t, 3> dust;  // tin, fire, poison
    } cases[] = {
        {"click refused", "fire", "", 0, {3, 0, 1}},
        {"click granted", "tin", "tin", 12, {2, 0, 1}},
    };
    ArenaScreen& s = bareScreen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list of bookings keeps growing over the cases, so the check below counts from here.
        const std::size_t usesBefore = web.bookings("use_alloy").size();
        s.dustPermanent = true;
        s.activeAlloyType = "poison";
        s.activeAlloyHits = 1;
        s.alloyBySlot[1] = AlloyCharge{"poison", 1};
        s.useAlloy(c.clicked, false);
        ASSERT_TRUE(s.alloyUseInFlight(1));
        // The last poison hit falls while the click is unanswered. Permanence would normally
        // refill the slot with 12 at once, but the use under way blocks that, so the slot is empty
        // until the click's answer decides. Refused fire leaves it empty, granted tin fills it
        // with 12 and takes the tin from 3 to 2. The one poison in stock stays, since no renewal
        // was booked.
        s.sendAlloyRefresh(true, 3);
        EXPECT_EQ(s.activeAlloyHits, 0) << "nothing charged before a use is booked";
        EXPECT_FALSE(s.alloyBySlot.count(1));
        ASSERT_TRUE(pumpUntil([&] { return !s.alloyUseInFlight(1); }));
        EXPECT_EQ(web.bookings("use_alloy").size(), usesBefore + 1) << "the click's booking only";
        EXPECT_EQ(s.activeAlloyType, c.type);
        EXPECT_EQ(s.activeAlloyHits, c.hits);
        // An entry in the map exists exactly when the slot has hits; a spent charge is removed and
        // not kept at 0.
        EXPECT_EQ(s.alloyBySlot.count(1), c.hits > 0 ? 1u : 0u);
        EXPECT_EQ(s.dustCounts, c.dust);
    }
}

TEST_F(Alloys, HitsAreBookedByEightOrAQuarterSecondAfterTheFirst) {
    ArenaScreen& s = bareScreen();
    s.activeAlloyType = "tin";
    s.activeAlloyHits = 12;
    // Even numbers are enemy hits, odd ones crate hits, and both use up the charge: 12 minus 8
    // leaves 4, and the three further down leave the 1 checked at the end.
    for (int i = 0; i < 8; ++i) s.sendAlloyRefresh(i % 2 == 0, 100 + i);
    EXPECT_EQ(s.alloyHitBatch.size(), 8u);
    frame();
    EXPECT_TRUE(s.alloyHitBatch.empty()) << "eight hits go out in the next frame, on a still clock";
    ASSERT_TRUE(pumpUntil([&] { return web.bookings("alloy_hit_batch").size() == 1; }));
    const json eight = web.bookings("alloy_hit_batch")[0];
    ASSERT_EQ(eight.at("hits").size(), 8u);
    EXPECT_EQ(eight.at("hits")[0], (json{{"kind", "enemy"}, {"weapon_slot", 1}, {"db_id", 100}, {"type", "tin"},
                                         {"ws_server_consumed", true}}));
    EXPECT_EQ(eight.at("hits")[1], (json{{"kind", "crate"}, {"weapon_slot", 1}})) << "a crate's hit has two keys";

    // Three hits wait for the quarter second after the first.
    const double first = clock.now;
    for (int i = 0; i < 3; ++i) {
        s.sendAlloyRefresh(true, 200 + i);
        clock.now += 0.05;
    }
    // The wait runs from the first hit and is not restarted by later ones. The last hit fell at
    // 0.10, so at 0.25 it is just 0.15 old and the batch still goes out. The limit itself counts
    // as reached: 0.249 holds the batch back, 0.25 sends it.
    clock.now = first + 0.249;
    frame();
    EXPECT_EQ(s.alloyHitBatch.size(), 3u);
    clock.now = first + 0.25;
    frame();
    EXPECT_TRUE(s.alloyHitBatch.empty());
    ASSERT_TRUE(pumpUntil([&] { return web.bookings("alloy_hit_batch").size() == 2; }));
    EXPECT_EQ(web.bookings("alloy_hit_batch")[1].at("hits").size(), 3u);
    EXPECT_EQ(s.activeAlloyHits, 1);
    // The test never wrote this entry; spending hits copies the active charge into the map.
    EXPECT_EQ(s.alloyBySlot.at(1).hitsLeft, 1);
}

TEST_F(Alloys, FailedBatchIsNotRepeated) {
    ArenaScreen& s = bareScreen();
    testing_support::LogCapture log;
    // Scripts a server error with a body that is not JSON as the answer to the batch.
    web.arena->scriptAction("alloy_hit_batch", ArenaBackEnd::Answer{500, "<html>kaputt</html>"});
    s.activeAlloyType = "tin";
    s.activeAlloyHits = 5;
    s.sendAlloyRefresh(true, 7);
    // Sends the batch straight away, without waiting for eight hits or for the clock.
    s.flushAlloyHits();
    // Other bookings of the joined screen (its position) may still be on their way.
    const auto batchQueued = [&] {
        return std::any_of(s.requests.begin(), s.requests.end(),
                           [](const PendingRequest& r) { return r.body.find("alloy_hit_batch") != std::string::npos; });
    };
    ASSERT_TRUE(framesUntil([&] { return log.contains("POST fehlgeschlagen"); }));
    // The failed hits are given up. A repeat could book them twice if the back end had handled
    // them before it failed.
    EXPECT_FALSE(batchQueued()) << "nothing is queued again";
    EXPECT_TRUE(s.alloyHitBatch.empty());
    // Five seconds are far beyond the quarter second, so a batch that had been put back would be
    // sent by the next frame.
    clock.now += 5.0;
    frame();
    EXPECT_FALSE(batchQueued());
    EXPECT_EQ(web.bookings("alloy_hit_batch").size(), 1u);
}

TEST_F(Alloys, ReplyAfterASwitchChargesTheSlotThatWasSent) {
    ArenaScreen& s = bareScreen();
    s.activeWeaponSlot = 2;
    s.useAlloy("tin", false);
    ASSERT_TRUE(s.alloyUseInFlight(2));
    // Switched to slot 3, which carries poison.
    s.activeWeaponSlot = 3;
    s.alloyBySlot[3] = AlloyCharge{"poison", 4};
    // Loads the charge of slot 3 into the active fields, as the switch of weapon requires.
    s.applyAlloyForSlot(3);
    EXPECT_FALSE(s.alloyUseInFlight()) << "the new slot is free for a use of its own";
    ASSERT_TRUE(pumpUntil([&] { return !s.alloyUseInFlight(2); }));
    EXPECT_EQ(web.bookings("use_alloy").at(0).at("weapon_slot"), 2);
    ASSERT_TRUE(s.alloyBySlot.count(2));
    EXPECT_EQ(s.alloyBySlot.at(2).type, "tin");
    // The late answer fills slot 2 in the map and leaves the active fields alone, because slot 3
    // is in hand by then. Writing them would show tin on the weapon that carries poison.
    EXPECT_EQ(s.alloyBySlot.at(2).hitsLeft, 12);
    EXPECT_EQ(s.activeAlloyType, "poison");
    EXPECT_EQ(s.activeAlloyHits, 4);
}

TEST_F(Alloys, DustInventoryTakesOnlyTheKeysItHolds) {
    ArenaScreen& s = bareScreen();
    // Each of the three keys counts by itself and a missing one keeps its old value. Text is read
    // as a number, fractions are cut off, so "7.9" gives 7, and values outside 32 bits stop at the
    // limits. A "tin" beside the inventory and not inside it is ignored.
    const struct {
        const char* name;
        json reply;
        std::array<int32_t, 3> counts;  // tin, fire, poison
    } cases[] = {
        {"tin only", {{"dust_inventory", {{"tin", 4}}}}, {4, 5, 6}},
        {"text and fraction", {{"dust_inventory", {{"fire", "7.9"}, {"poison", 0}}}}, {1, 7, 0}},
        {"beyond 32 bits", {{"dust_inventory", {{"poison", 1e12}, {"tin", -1e12}}}}, {INT32_MIN, 5, INT32_MAX}},
        {"not an object", {{"dust_inventory", 3}}, {1, 5, 6}},
        {"absent", {{"tin", 9}}, {1, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three different numbers, so that a count which was kept can be told from one that was
        // overwritten or put in the wrong place.
        s.dustCounts = {1, 5, 6};
        s.applyDustInventory(c.reply);
        EXPECT_EQ(s.dustCounts, c.counts);
    }
}

// ---- The arena vendor

class Vendor : public Gear {};

TEST_F(Vendor, RepliesSetTheFootLineTheDustAndTellTheServer) {
    ArenaScreen& s = joinedScreen();
    const VendorOffer offer{"vendor_dust_tin", "Zinnstaub", "1x", "", "120", "Silber"};
    // Success needs the flag; an empty object, as a failed transfer leaves it, counts as a
    // refusal. A message in the reply replaces the standard text. One dust is added when the
    // purchase succeeded and dust_type names tin, fire or poison, so the refused tin adds nothing.
    const struct {
        const char* name;
        json reply;
        const char* status;
        uint32_t colour;
        std::array<int32_t, 3> dust;
        bool told;
    } cases[] = {
        {"bare success", {{"success", true}}, "Gekauft.", 0xFF9FE89Fu, {1, 1, 1}, true},
        {"message and tin", {{"success", true}, {"message", "Zinn gekauft"}, {"dust_type", "tin"}}, "Zinn gekauft",
         0xFF9FE89Fu, {2, 1, 1}, true},
        {"gold is no dust", {{"success", true}, {"dust_type", "gold"}}, "Gekauft.", 0xFF9FE89Fu, {1, 1, 1}, true},
        {"poison", {{"success", true}, {"dust_type", "poison"}}, "Gekauft.", 0xFF9FE89Fu, {1, 1, 2}, true},
        {"refused", {{"success", false}}, "Kauf fehlgeschlagen", 0xFF6B6BFFu, {1, 1, 1}, false},
        {"refused with text", {{"success", false}, {"message", "Zu wenig Silber"}, {"dust_type", "tin"}},
         "Zu wenig Silber", 0xFF6B6BFFu, {1, 1, 1}, false},
        {"failed transfer", json::object(), "Kauf fehlgeschlagen", 0xFF6B6BFFu, {1, 1, 1}, false},
    };
    // The sent messages pile up over the cases, so the total grows by one with each success and
    // must stand still on a refusal.
    std::size_t told = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.dustCounts = {1, 1, 1};
        s.onVendorBuyReply(c.reply, offer);
        EXPECT_EQ(s.vendorStatus, c.status);
        EXPECT_EQ(s.vendorStatusColour, c.colour);
        EXPECT_EQ(s.dustCounts, c.dust);
        if (c.told) ++told;
        const auto bought = sent("arena_vendor_bought");
        ASSERT_EQ(bought.size(), told);
        if (c.told) {
            EXPECT_EQ(bought.back(), (json{{"t", "arena_vendor_bought"}, {"offer", "vendor_dust_tin"}, {"arena", 7}}));
        }
    }
}

TEST_F(Vendor, OnePurchaseAtATimeThroughTheBackEnd) {
    ArenaScreen& s = joinedScreen();
    ASSERT_GE(s.vendorOffers.size(), 5u);
    const VendorOffer fire = s.vendorOffers[1];
    ASSERT_EQ(fire.offer, "vendor_dust_fire");
    // An old text, to show that a new purchase clears the foot line before its answer arrives.
    s.vendorStatus = "alt";
    s.vendorBuy(fire);
    EXPECT_TRUE(s.vendorStatus.empty());
    EXPECT_TRUE(s.vendorBuyInFlight());
    // Dropped, because one purchase is still under way; the booking list below therefore holds one
    // entry.
    s.vendorBuy(fire);
    ASSERT_TRUE(pumpUntil([&] { return !s.vendorBuyInFlight(); }));
    ASSERT_EQ(web.bookings("arena_vendor_buy").size(), 1u);
    EXPECT_EQ(web.bookings("arena_vendor_buy")[0], (json{{"action", "arena_vendor_buy"}, {"offer", "vendor_dust_fire"}}));
    EXPECT_EQ(s.vendorStatus, "Gekauft: vendor_dust_fire");
    EXPECT_EQ(s.dustCounts[1], 1);

    // The bought fire is in the session's stock: a use spends it.
    s.activeWeaponSlot = 1;
    // Spends the fire just bought, taking the count from 1 back to 0. It succeeds only because the
    // back end added the purchase to its own stock too.
    s.useAlloy("fire", true);
    ASSERT_TRUE(pumpUntil([&] { return !s.alloyUseInFlight(); }));
    EXPECT_EQ(s.activeAlloyType, "fire");
    EXPECT_EQ(s.dustCounts[1], 0);

    // The sold-out offer is refused in red.
    s.vendorBuy(s.vendorOffers[4]);
    ASSERT_TRUE(pumpUntil([&] { return !s.vendorBuyInFlight(); }));
    EXPECT_EQ(s.vendorStatus, "Dieses Angebot ist ausverkauft.");
    EXPECT_EQ(s.vendorStatusColour, 0xFF6B6BFFu);
    // Still the one message from the fire; the refused offer is not reported to the server.
    EXPECT_EQ(sent("arena_vendor_bought").size(), 1u);
}

}  // namespace alloy_vendor_test
