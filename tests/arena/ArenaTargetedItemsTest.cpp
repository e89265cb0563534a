// Targeted belt items: the search ahead and anywhere, the second booking with
// the target, the reply that puts the effect on it, and the potion ranges.
#include "tests/arena/ItemTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace targeted_items_test {

using arena_test::json;
using arena_test::kOwnId;
using item_test::beltItem;
using item_test::creatureAt;
using item_test::ItemFixture;
using item_test::playerAt;

// Factor from degrees to radians, since std::sin and std::cos take radians.
constexpr float kRad = 3.14159265358979f / 180.0f;

// A point at distance d, `degrees` off the facing +z.
void placeAt(float d, float degrees, float& x, float& z) {
    // The angle is measured from +z, so x takes the sine and z the cosine. Distance 8 at 10
    // degrees lands near (1.39, 7.88), and 5 at 180 degrees lands at about (0, -5), straight
    // behind.
    x = d * std::sin(degrees * kRad);
    z = d * std::cos(degrees * kRad);
}

// One row of the search test: what stands in the arena, what the first reply says and which id the
// second booking must name. targetId is compared only when targetKey is not empty.
struct AimCase {
    const char* name;
    std::string effect;  // the first reply's select effect
    json firstReply;     // further keys of the first reply
    std::vector<Enemy> creatures;
    std::vector<RemotePlayer> players;
    std::string targetKey;  // "" when no target is found
    int64_t targetId;
};

class TargetSearch : public ItemFixture {};

// Each row feeds a first reply to onUseItemReply and reads the outcome from the booking queue:
// either a second use_item that names the chosen target, or a notice and nothing queued.
TEST_F(TargetSearch, AheadBeatsNearerAndTheClanIsSparedByNets) {
    float ax, az, bx, bz;
    placeAt(8.0f, 10.0f, ax, az);
    placeAt(5.0f, 180.0f, bx, bz);
    float cx, cz;
    placeAt(7.0f, 170.0f, cx, cz);
    // Range rows sit close to their limit: 17.0 is still hit, while 6.01 is missed when the reply
    // says 6. A blend range of 500 is ignored, so a creature at 16 is found within the arena's 17,
    // but dust accepts 150 and reaches 140. Candidates within a row have different ids, so the
    // booked id shows which one won.
    const std::vector<AimCase> cases = {
        {"8 at 10 degrees beats 5 behind", "apply_sleep_select", json::object(),
         {creatureAt(1, bx, bz), creatureAt(2, ax, az)}, {}, "sleep_target_enemy_id", 2},
        {"both behind: the nearer", "apply_sleep_select", json::object(),
         {creatureAt(1, bx, bz), creatureAt(2, cx, cz)}, {}, "sleep_target_enemy_id", 1},
        {"0.1 away is never a target", "apply_blend_select", json::object(), {creatureAt(3, 0.0f, 0.1f)}, {}, "", 0},
        {"exactly at the arena's range", "apply_blend_select", json::object(), {creatureAt(4, 0.0f, 17.0f)}, {},
         "blend_target_enemy_id", 4},
        {"just beyond the range the reply gives", "apply_blend_select", {{"blend_apply_range_m", 6}},
         {creatureAt(4, 0.0f, 6.01f)}, {}, "", 0},
        {"a reply range outside 1..100 keeps the arena's", "apply_blend_select", {{"blend_apply_range_m", 500}},
         {creatureAt(4, 0.0f, 16.0f)}, {}, "blend_target_enemy_id", 4},
        {"dust takes the reply's range as it is", "apply_dust_select", {{"dust_apply_range_m", 150}},
         {creatureAt(5, 0.0f, 140.0f)}, {}, "dust_target_enemy_id", 5},
        {"a net skips the own clan", "apply_net_select", json::object(), {},
         {playerAt(10, 0.0f, 3.0f, 77), playerAt(11, 0.0f, 9.0f, 12)}, "net_target_user_id", 11},
        {"a sleeping potion does not", "apply_sleep_select", json::object(), {},
         {playerAt(10, 0.0f, 3.0f, 77), playerAt(11, 0.0f, 9.0f, 12)}, "sleep_target_user_id", 10},
        {"the dead, the own id and id 0 are no targets", "apply_xandira_select", json::object(),
         {[] {
             // The excluded candidates of this row all stand ahead and nearer than player 13 at 4:
             // the dead at 2, the own id at 1 and id 0 at 1.5. If one exclusion failed, a nearer
             // candidate could take the booking.
             Enemy e = creatureAt(6, 0.0f, 2.0f);
             e.hp = 0.0;
             return e;
         }()},
         {[] {
              RemotePlayer p = playerAt(12, 0.0f, 2.0f);
              p.hp = 0.0;
              return p;
          }(),
          playerAt(kOwnId, 0.0f, 1.0f), playerAt(0, 0.0f, 1.5f), playerAt(13, 0.0f, 4.0f)},
         "xandira_target_user_id", 13},
        {"a player without a shown position is sought at the server's", "apply_xandira_select", json::object(), {},
         {[] {
             RemotePlayer p = playerAt(14, 0.0f, 50.0f);
             p.hasPosition = false;
             // The position passed to playerAt is 50 away and targetZ only 3, so the two cannot be
             // confused. With hasPosition false, the hit has to come from the target coordinates.
             p.targetZ = 3.0f;
             return p;
         }()},
         "xandira_target_user_id", 14},
    };
    for (const AimCase& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaScreen& s = quietScreen();
        for (const Enemy& e : c.creatures) s.world.enemies[e.id] = e;
        for (const RemotePlayer& p : c.players) s.world.players[p.id] = p;
        const BeltItem item = beltItem(2, 402, "Trank");
        s.beltItems = {item};
        json reply = c.firstReply;
        // Success and effect are written after the row's own keys are copied, so a row lists only
        // what it adds, such as a range.
        reply["success"] = true;
        reply["effect"] = c.effect;
        s.onUseItemReply(reply, item, 2);
        const std::vector<json> booked = queued("use_item");
        // Without a target the item must be free for use again: nothing is queued, the pending
        // flag is down and the player is told why. The checks further down read booked[0], so such
        // a row has to stop here.
        if (c.targetKey.empty()) {
            EXPECT_TRUE(booked.empty());
            EXPECT_FALSE(s.itemUsePending);
            EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{"Kein Ziel in Reichweite."});
            continue;
        }
        ASSERT_EQ(booked.size(), 1u);
        // The key matters as much as the id: creatures are booked under an enemy_id key and
        // players under a user_id key, each prefixed with the kind of potion.
        EXPECT_EQ(booked[0][c.targetKey], c.targetId) << booked[0].dump();
        EXPECT_EQ(booked[0]["inventory_id"], 402);
        EXPECT_EQ(booked[0]["belt_slot"], 2);
        EXPECT_EQ(booked[0]["is_in_combat"], 0);
        EXPECT_TRUE(s.itemUsePending) << "pending until the second reply";
        EXPECT_TRUE(floatingTextsShown().empty());
    }
}

TEST_F(TargetSearch, FightRefusesTheSecondBookingOfEveryItem) {
    ArenaScreen& s = quietScreen();
    // A living creature 4 ahead would be a valid target, so the refusal below can only come from
    // the recent hit.
    s.world.enemies[1] = creatureAt(1, 0.0f, 4.0f);
    // The hit is 2.5 seconds old on the test clock. The 8s in the expected text matches ten
    // seconds less 2.5, rounded up, so changing this offset can change the text.
    s.lastFightHitAt = clock.now - 2.5;
    const BeltItem item = beltItem(2, 402, "Amulett des Schlafs");  // exempt at the first step, not here
    s.onUseItemReply({{"success", true}, {"effect", "apply_sleep_select"}}, item, 2);
    EXPECT_TRUE(queued("use_item").empty());
    EXPECT_FALSE(s.itemUsePending);
    // The three escaped bytes are the UTF-8 form of a long dash. The space after them also ends
    // the last hex escape, which would otherwise swallow following hex digits.
    EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{"Im Kampf \xE2\x80\x94 Item erst in 8s"});
}

class AimedReplies : public ItemFixture {};

// Calls the handler of the second reply directly with a ready target, so no search takes part. An
// accepted effect has to produce one message to the arena server, a cooldown and a text, while a
// refused one leaves only the text.
TEST_F(AimedReplies, AcceptedEffectPutsTheStatusOnTheTarget) {
    struct Case {
        const char* name;
        std::string kind;
        // The second value is a creature's id and the third a player's, with 0 for the one that
        // does not apply. The last two are the x and z the message must carry.
        AimTarget target;
        json reply;
        std::string type;  // the message sent, "" for none
        json keys;         // keys it carries
        // Keys that must be missing altogether, not merely 0. Sleep on a creature does carry a
        // target of 0, whereas poison on a creature leaves target out.
        std::vector<std::string> absent;
        // Seconds from now until the item is usable again; a negative value means that no cooldown
        // may be set. The blinding row gives 0.2 in its reply and expects 1.0, the shortest
        // cooldown accepted.
        double coolDown;
        std::string text;
    };
    // Success alone is not enough: the effect has to match the kind, so sleep_applied for a blend
    // counts as a miss. Rows without a duration in the reply check the default of each kind, for
    // example 8 for sleep and 15 for a net.
    const std::vector<Case> cases = {
        {"sleep without duration on a creature", "sleep", {4.0f, 501, 0, 1.0f, 4.0f},
         {{"success", true}, {"effect", "sleep_applied"}}, "sleep_spawn",
         {{"duration_sec", 8.0}, {"sleep_hits", 3.0}, {"enemy_id", 501}, {"target", 0}, {"apply_range_m", 17.0}},
         {}, 30.0, "Schlaftrank"},
        {"sleep reply for a blinding potion", "blend", {4.0f, 501, 0, 1.0f, 4.0f},
         {{"success", true}, {"effect", "sleep_applied"}}, "", json::object(), {}, -1.0, "Ziel nicht getroffen."},
        {"refusal with the server's words", "blend", {4.0f, 501, 0, 1.0f, 4.0f},
         {{"success", true}, {"effect", "nope"}, {"message", "Ausgewichen"}}, "", json::object(), {}, -1.0,
         "Ausgewichen"},
        {"blinding a player", "blend", {6.0f, 0, 88, 0.0f, 6.0f},
         {{"success", true}, {"effect", "blend_applied"}, {"blend_duration_sec", 9}, {"blend_cooldown_sec", 0.2}},
         "player_blind", {{"duration_sec", 9.0}, {"target", 88}}, {"enemy_id"}, 1.0, "Blendtrank"},
        {"poison on a creature", "xandira", {6.0f, 502, 0, 0.0f, 6.0f},
         {{"success", true}, {"effect", "xandira_applied"}}, "xandira_poison", {{"duration_sec", 5.0}, {"enemy_id", 502}},
         {"target"}, 30.0, "Xandira"},
        {"dust on a player", "dust", {6.0f, 0, 89, 0.0f, 6.0f}, {{"success", true}, {"effect", "dust_applied"}},
         "player_dust", {{"duration_sec", 5.0}, {"target", 89}}, {"enemy_id"}, 30.0, "Staub"},
        {"net on a player", "net", {6.0f, 0, 90, 0.0f, 6.0f}, {{"success", true}, {"effect", "net_applied"}},
         "net_apply", {{"duration_sec", 15.0}, {"target", 90}}, {"enemy_id"}, 120.0, "Netz geworfen"},
    };
    // All rows share one joined screen and its connection, so texts, cooldowns and the pending
    // flag are reset for each row, and messages are counted against the number sent before.
    ArenaScreen& s = joinedScreen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.floatingTexts.clear();
        s.itemCooldowns.clear();
        // Raised by hand so that the check after the call proves the handler lowered it, for
        // refusals as well.
        s.itemUsePending = true;
        const std::size_t before = c.type.empty() ? 0 : sent(c.type).size();
        s.onAimedItemReply(c.reply, c.kind, beltItem(3, 403, "Trank"), 3, c.target, 17.0f, false);
        EXPECT_FALSE(s.itemUsePending);
        EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{c.text});
        if (c.coolDown < 0.0) {
            // Looks the entry up with count, because indexing would insert one.
            EXPECT_EQ(s.itemCooldowns.count(403), 0u);
            continue;
        }
        EXPECT_DOUBLE_EQ(s.itemCooldowns[403], clock.now + c.coolDown);
        const std::vector<json> messages = sent(c.type);
        ASSERT_EQ(messages.size(), before + 1);
        const json& m = messages.back();
        EXPECT_FLOAT_EQ(m["x"].get<float>(), c.target.x);
        EXPECT_FLOAT_EQ(m["z"].get<float>(), c.target.z);
        // The JSON library compares numbers by value across integer and floating types, so an
        // expected 8.0 also matches a sent 8.
        for (const auto& [key, value] : c.keys.items()) EXPECT_EQ(m[key], value) << key << " in " << m.dump();
        for (const std::string& key : c.absent) EXPECT_FALSE(m.contains(key)) << key << " in " << m.dump();
    }
    EXPECT_TRUE(web.bookings("net_used_on_enemy").empty()) << "only a net on a creature is booked";
}

// The thrown net: no second booking, the belt untouched, the creature booked.
TEST_F(AimedReplies, ThrownNetHitsTheCreatureAtOnce) {
    ArenaScreen& s = joinedScreen();
    // The creature is about 6.3 from the origin, well inside the net's range of 12 that the
    // message reports below.
    s.world.enemies[601] = creatureAt(601, 2.0f, 6.0f);
    const BeltItem net = beltItem(8, 408, "Wurfnetz", 3);
    s.beltItems = {net};
    s.onUseItemReply({{"success", true}, {"effect", "throw_net"}}, net, 8);
    EXPECT_FALSE(s.itemUsePending);
    EXPECT_DOUBLE_EQ(s.itemCooldowns[408], clock.now + 120.0);
    EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{"Netz geworfen"});
    ASSERT_EQ(s.beltItems.size(), 1u);
    // The count stays at 3 and no belt_update goes out: this path leaves the belt as it was.
    EXPECT_EQ(s.beltItems[0].qty, 3);
    EXPECT_TRUE(queued("use_item").empty());
    const std::vector<json> nets = sent("net_apply");
    ASSERT_EQ(nets.size(), 1u);
    EXPECT_EQ(nets[0]["duration_sec"], 15);
    EXPECT_EQ(nets[0]["enemy_id"], 601);
    EXPECT_FLOAT_EQ(nets[0]["apply_range_m"].get<float>(), 12.0f);
    EXPECT_FALSE(nets[0].contains("target"));
    EXPECT_TRUE(sent("belt_update").empty());
    ASSERT_TRUE(pumpUntil([&] { return !web.bookings("net_used_on_enemy").empty(); }));
    EXPECT_EQ(web.bookings("net_used_on_enemy")[0]["db_id"], 601);
}

class PotionRanges : public ItemFixture {};

// Each row applies one message and checks all three ranges, so a key that changed the wrong range
// would show. The bounds 1 and 100 count as valid, a number given as text is read, and null or a
// message that is no object changes nothing.
TEST_F(PotionRanges, OnlyValuesWithinOneToHundredChangeARange) {
    struct Case {
        const char* name;
        json message;
        float sleep, blend, net;
    };
    const std::vector<Case> cases = {
        {"150 keeps the net range", {{"range_net_throw_m", 150}}, 17.0f, 17.0f, 12.0f},
        {"0.5 keeps it", {{"range_net_throw_m", 0.5}}, 17.0f, 17.0f, 12.0f},
        {"30 sets it", {{"range_net_throw_m", 30}}, 17.0f, 17.0f, 30.0f},
        {"a numeric text, and null", {{"range_sleep_apply_m", "25"}, {"range_blend_apply_m", nullptr}}, 25.0f, 17.0f,
         12.0f},
        {"both bounds", {{"range_sleep_apply_m", 1}, {"range_blend_apply_m", 100}}, 1.0f, 100.0f, 12.0f},
        {"not an object", json::array({1, 2}), 17.0f, 17.0f, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArenaScreen& s = quietScreen();
        // Start values are set again for every row, so a range accepted in one row, such as 30 for
        // the net, cannot carry over into the next.
        s.sleepRange = 17.0f;
        s.blendRange = 17.0f;
        s.netRange = 12.0f;
        s.applyPotionRanges(c.message);
        EXPECT_EQ(s.sleepRange, c.sleep);
        EXPECT_EQ(s.blendRange, c.blend);
        EXPECT_EQ(s.netRange, c.net);
    }
}

}  // namespace targeted_items_test
