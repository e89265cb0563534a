/*
 * Drives ArenaWorld directly, with no window or server: JSON messages go through applyMessage, or
 * its methods are called by hand, and its public containers are then read back. Every test builds
 * its own world, so no state passes between them. The checks cover what a reset drops and keeps,
 * how the bounded chat rings forget, how displayed positions approach their targets, and under
 * which key a skill pickup is stored, merged and removed.
 */
#include "arena/core/ArenaWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using nlohmann::json;

TEST(ArenaWorld, ResetEmptiesTheSessionButKeepsTheChat) {
    ArenaWorld world;
    world.applyMessage(json::parse(R"({"t":"state","id":5,"x":1,"z":2})"), 7);
    world.applyMessage(json::parse(R"({"t":"object_sync","enemies":[{"id":3}],"crates":[{"id":4}],
                                       "expected_total_enemies":1,"expected_total_crates":1})"),
                       7);
    world.applyMessage(json::parse(R"({"t":"crate_destroy","id":9,"drop_type":"gold"})"), 7);
    world.applyMessage(json::parse(R"({"t":"skill_spawn","id":9,"pickup_uid":"u"})"), 7);
    world.applyMessage(json::parse(R"({"t":"chat","msg_id":"m1","text":"hallo"})"), 7);
    world.applyMessage(json::parse(R"({"t":"kill_feed","target_name":"A"})"), 7);
    world.applyMessage(json::parse(R"({"t":"attack","id":5})"), 7);
    world.applyMessage(json::parse(R"({"t":"join_denied"})"), 7);
    world.applyMessage(json::parse(R"({"t":"arena_session_end"})"), 7);
    world.applyMessage(json::parse(R"({"t":"force_logout"})"), 7);
    world.applyMessage(json::parse(R"({"t":"arena_current","id":3})"), 7);
    world.applyMessage(json::parse(R"({"t":"next_arena_hint","id":4})"), 7);
    world.localHp = 50;
    world.localMaxHp = 80;

    world.reset();
    EXPECT_TRUE(world.players.empty());
    EXPECT_TRUE(world.enemies.empty());
    EXPECT_TRUE(world.crates.empty());
    EXPECT_TRUE(world.coins.empty());
    EXPECT_TRUE(world.skillPickups.empty());
    EXPECT_TRUE(world.killFeed.empty());
    EXPECT_TRUE(world.events.empty());
    // Unset hit points are -1 rather than 0, so they differ from those of a dead player.
    EXPECT_EQ(world.localHp, -1.0);
    EXPECT_EQ(world.localMaxHp, -1.0);
    EXPECT_TRUE(world.joinDeniedText.empty());
    EXPECT_TRUE(world.sessionEndText.empty());
    EXPECT_FALSE(world.forceLogout);
    EXPECT_EQ(world.currentArenaId, 0);
    EXPECT_EQ(world.nextArenaHint, 0);
    EXPECT_EQ(world.expectedTotalEnemies, 0);
    EXPECT_EQ(world.expectedTotalCrates, 0);
    // ASSERT, because front() on an empty container would be undefined behaviour.
    ASSERT_EQ(world.chatLines.size(), 1u);
    EXPECT_EQ(world.chatLines.front().text, "hallo");

    // A message taken before the reconnection is still known afterwards.
    world.applyMessage(json::parse(R"({"t":"chat","msg_id":"m1","text":"hallo"})"), 7);
    // The count stays at 1 only because reset keeps the seen ids along with the lines; clearing
    // the ids alone would show the repeated message twice.
    EXPECT_EQ(world.chatLines.size(), 1u);
}

TEST(ArenaWorld, RingsKeepTheirNewestLines) {
    ArenaWorld world;
    // One line more than the ring holds: "1" falls out, so "2" is at the front.
    for (int i = 1; i <= 101; ++i) {
        ChatLine line;
        line.text = std::to_string(i);
        world.addChatLine(std::move(line));
    }
    ASSERT_EQ(world.chatLines.size(), 100u);
    EXPECT_EQ(world.chatLines.front().text, "2");
    EXPECT_EQ(world.chatLines.back().text, "101");

    // The ids have a ring of their own, with room for 400: of id1 to id401 only id1 is pushed out.
    for (int i = 1; i <= 401; ++i)
        world.applyMessage(json{{"t", "chat"}, {"msg_id", "id" + std::to_string(i)}}, 7);
    EXPECT_EQ(world.seenChatIds.size(), 400u);
    EXPECT_EQ(world.seenChatIds.front(), "id2");
    // The oldest id was forgotten, so it is taken again.
    const std::size_t before = world.chatLines.size();
    world.applyMessage(json{{"t", "chat"}, {"msg_id", "id1"}, {"text", "again"}}, 7);
    EXPECT_EQ(world.chatLines.back().text, "again");
    EXPECT_EQ(world.chatLines.size(), before);  // full ring: one in, one out
}

TEST(ArenaWorld, UpdateSmoothsTowardTheTargetWithoutOvershoot) {
    // The step is 1 - exp(-12 * dt) of the remaining way: dt = 0.1 gives 1 - exp(-1.2) = 0.699, so
    // x goes from 0 to about 6.99. A huge dt lands on the target. Put into the same formula, dt =
    // -1 would throw x far backwards and NaN would stay in the position, so both must leave it at
    // 0.
    const struct {
        float dt;
        float expected;  // displayed x when moving from 0 to a target of 10
    } cases[] = {
        {0.0f, 0.0f},
        {1.0f / 60.0f, 10.0f * (1.0f - std::exp(-12.0f * (1.0f / 60.0f)))},  // about 18 % per frame at 60 fps
        {0.1f, 10.0f * (1.0f - std::exp(-12.0f * 0.1f))},
        {1000.0f, 10.0f},
        {-1.0f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const auto& c : cases) {
        ArenaWorld world;
        RemotePlayer& p = world.players[5];
        p.targetX = 10.0f;
        p.targetZ = -10.0f;
        Enemy& e = world.enemies[3];
        e.targetX = 10.0f;
        e.targetZ = -10.0f;
        world.update(c.dt);
        EXPECT_FLOAT_EQ(p.x, c.expected) << c.dt;
        EXPECT_FLOAT_EQ(p.z, -c.expected) << c.dt;
        EXPECT_FLOAT_EQ(e.x, c.expected) << c.dt;
        EXPECT_FLOAT_EQ(e.z, -c.expected) << c.dt;
        // EXPECT_FLOAT_EQ tolerates a few units in the last place, even above 10; this bound does
        // not.
        EXPECT_LE(p.x, 10.0f);
    }
}

TEST(ArenaWorld, SkillPickupsMergeByUidOrCrate) {
    ArenaWorld world;
    // Crate 0 and an empty uid leave nothing to build a key from, so no pickup is made.
    world.spawnSkillPickup(0, "", 1, 2, "Blitz", 1.0f);
    EXPECT_TRUE(world.skillPickups.empty());

    world.spawnSkillPickup(0, "u1", 1, 2, "", 0.5f);
    ASSERT_EQ(world.skillPickups.count("u1"), 1u);
    SkillPickup& first = world.skillPickups["u1"];
    EXPECT_EQ(first.name, "Spezialfähigkeit");
    EXPECT_FLOAT_EQ(first.scale, 1.85f);
    // Set by hand, so that the next spawn with the same uid shows what it overwrites (the
    // position) and what it leaves alone (taken, seen and spin).
    first.taken = true;
    first.seen = true;
    first.spin = 2.0f;

    world.spawnSkillPickup(0, "u1", 5, 6, "Other", 0.5f);
    ASSERT_EQ(world.skillPickups.size(), 1u);
    const SkillPickup& again = world.skillPickups["u1"];
    EXPECT_FLOAT_EQ(again.x, 5);
    EXPECT_FLOAT_EQ(again.z, 6);
    EXPECT_EQ(again.name, "Spezialfähigkeit");  // only an empty name is replaced
    EXPECT_FLOAT_EQ(again.scale, 1.85f);        // a scale below 0.6 is not used
    EXPECT_TRUE(again.taken);
    EXPECT_TRUE(again.seen);
    EXPECT_FLOAT_EQ(again.spin, 2.0f);

    world.spawnSkillPickup(0, "u1", 5, 6, "", 2.5f);
    EXPECT_FLOAT_EQ(world.skillPickups["u1"].scale, 2.5f);
    // NaN compares false with everything, so a test for "below 0.6" alone would let it through;
    // the last good scale has to stay.
    world.spawnSkillPickup(0, "u1", 5, 6, "", std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(world.skillPickups["u1"].scale, 2.5f);

    // Without a uid the key is the crate; a later uid for the same crate joins that pickup.
    world.spawnSkillPickup(7, "", 1, 1, "Sturm", 1.0f);
    ASSERT_EQ(world.skillPickups.count("id:7"), 1u);
    // The uid is written into the existing entry and the key stays "id:7"; a second entry "u7"
    // would show two pickups for one crate.
    world.spawnSkillPickup(7, "u7", 3, 3, "Sturm", 1.0f);
    EXPECT_EQ(world.skillPickups.count("u7"), 0u);
    EXPECT_EQ(world.skillPickups["id:7"].uid, "u7");
    EXPECT_FLOAT_EQ(world.skillPickups["id:7"].x, 3);
}

TEST(ArenaWorld, RemovingACratesPickupsFindsThemUnderAnyKey) {
    ArenaWorld world;
    world.spawnSkillPickup(7, "", 0, 0, "A", 1.0f);   // key "id:7"
    // Inserted by hand, since spawnSkillPickup would merge a second pickup of crate 7 into "id:7".
    world.skillPickups["x"] = SkillPickup{};
    world.skillPickups["x"].crateId = 7;
    world.skillPickups["x"].uid = "x";
    world.spawnSkillPickup(8, "", 0, 0, "B", 1.0f);
    world.spawnSkillPickup(0, "free", 0, 0, "C", 1.0f);

    // 0 stands for "no crate", so the call must not take "free", which was spawned with crate 0.
    world.removeCratePickups(0);
    EXPECT_EQ(world.skillPickups.size(), 4u);
    // Matches by the stored crateId, not by the key: both "id:7" and "x" go.
    world.removeCratePickups(7);
    EXPECT_EQ(world.skillPickups.size(), 2u);
    EXPECT_EQ(world.skillPickups.count("id:8"), 1u);
    EXPECT_EQ(world.skillPickups.count("free"), 1u);
}

}  // namespace
