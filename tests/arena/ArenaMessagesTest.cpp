// Server messages applied to the world: each rule as a table of messages and
// what the world holds afterwards, and a randomized run of malformed ones.

#include "arena/core/ArenaWorld.h"
#include "arena/core/JsonReaders.h"
#include "tests/arena/ArenaGarbage.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using testing_support::LogCapture;

// Feeds JSON server messages into an ArenaWorld and checks its players, creatures, crates, coins,
// pickups, chat and event queue afterwards. Most tests walk a table: each row starts from a fresh
// world, often brought to a known baseline by one message, applies the message under test and
// compares what is left. apply() and worldAfter() do that work and pass kOwn as the local player's
// id, so records with id 7 stand for the player at this screen and create no remote player.
// Messages are applied in the order given, and many expectations depend on that order. The last
// test replaces the tables with seeded random messages and checks only invariants, such as finite
// positions and bounded lists.
constexpr int64_t kOwn = 7;

// The text has to be valid JSON, because json::parse throws otherwise. Bad input in these tables
// is therefore well-formed JSON with wrong types or values, such as the text "nan" where a number
// belongs.
void apply(ArenaWorld& world, const char* text) { world.applyMessage(json::parse(text), kOwn); }

// Returns the world by value, so rows share no state. A LogCapture has to be alive before this
// call if the test wants to see what the messages log, since all of them are applied in here.
ArenaWorld worldAfter(std::initializer_list<const char*> messages) {
    ArenaWorld world;
    for (const char* m : messages) apply(world, m);
    return world;
}

// ---------------------------------------------------------------------------
// Players

TEST(ArenaMessages, PlayersNeedAnotherPlayersId) {
    // Rows cover the own id 7, zero, a missing id, a negative one and texts that give no usable
    // number. The batch rows show the same check for each record, and that a "list" holding an
    // object instead of an array is not read as a single record.
    const char* ignored[] = {
        R"({"t":"state","id":7,"x":1,"z":1})",       R"({"t":"state","id":0,"x":1,"z":1})",
        R"({"t":"state","x":1,"z":1})",              R"({"t":"state","id":-4})",
        R"({"t":"state","id":"abc"})",               R"({"t":"state","id":"nan"})",
        R"({"t":"states_batch","list":[{"id":7},{"id":0}]})", R"({"t":"states_batch","list":{"id":5}})",
        R"({"t":"weapon_visual","id":7,"weapon_name":"x"})",
    };
    // The failing message is streamed out, as a bare "not empty" would not tell which row broke.
    for (const char* m : ignored) EXPECT_TRUE(worldAfter({m}).players.empty()) << m;

    // Ids are converted rather than matched by type: the text "12" gives 12, 9.9 is cut to 9, true
    // counts as 1, and 1e300 is clamped to the largest int64. In the batch row the number 3, the
    // text "x" and the own id 7 are skipped, which leaves 8 alone.
    const struct {
        const char* message;
        int64_t id;
    } taken[] = {
        {R"({"t":"state","id":5})", 5},
        {R"({"t":"state_meta","id":"12"})", 12},
        {R"({"t":"presence","id":9.9})", 9},
        {R"({"t":"hp_sync","id":true})", 1},
        {R"({"t":"states_batch","list":[{"id":8},3,"x",{"id":7}]})", 8},
        {R"({"t":"weapon_visual","id":44})", 44},  // created by its weapon look alone
        {R"({"t":"state","id":1e300})", std::numeric_limits<int64_t>::max()},
    };
    for (const auto& c : taken) {
        const ArenaWorld world = worldAfter({c.message});
        // Has to stop the test on failure, since the next lines dereference begin(), which is
        // undefined on an empty map.
        ASSERT_EQ(world.players.size(), 1u) << c.message;
        EXPECT_EQ(world.players.begin()->first, c.id) << c.message;
        // The record carries its id a second time beside the map key, and the two have to agree.
        EXPECT_EQ(world.players.begin()->second.id, c.id) << c.message;
    }
}

// A player has two positions: the target the server last sent and the shown one that moves toward
// it. These rows fix when the shown one jumps straight to the target.
TEST(ArenaMessages, PositionsSnapOnFirstSightAndOnLongJumps) {
    // With z at 0 the distance is plain x: a step of 11 only moves the target, while 12.5 moves
    // the shown position too, so the snap limit lies between them. In the last row (5, -3.5) is
    // about 6.1 away and is smoothed. A pair with one unusable coordinate is dropped whole,
    // leaving the target at 0.
    const struct {
        const char* second;
        float targetX, x;
        bool hasPosition;
    } cases[] = {
        // after a first position (0, 0)
        {R"({"t":"state","id":5,"x":11})", 0, 0, true},              // x without z changes nothing
        {R"({"t":"state","id":5,"x":11,"z":0})", 11, 0, true},       // smoothed
        {R"({"t":"state","id":5,"x":12.5,"z":0})", 12.5f, 12.5f, true},  // a jump snaps
        {R"({"t":"state","id":5,"x":"nan","z":0})", 0, 0, true},     // not finite: absent
        {R"({"t":"state","id":5,"x":1e300,"z":0})", 0, 0, true},     // beyond float
        {R"({"t":"state","id":5,"x":"5","z":"-3.5"})", 5, 0, true},  // numeric texts count
    };
    for (const auto& c : cases) {
        // The first message puts both target and shown position at (0, 0), so each row measures
        // its jump from there.
        ArenaWorld world = worldAfter({R"({"t":"state","id":5,"x":0,"z":0})", c.second});
        const RemotePlayer& p = world.players.at(5);
        EXPECT_FLOAT_EQ(p.targetX, c.targetX) << c.second;
        EXPECT_FLOAT_EQ(p.x, c.x) << c.second;
        EXPECT_EQ(p.hasPosition, c.hasPosition) << c.second;
    }
    // A first position is shown at once, however far from the origin: at (40, -30) the player
    // would otherwise slide in over 50 units.
    const ArenaWorld first = worldAfter({R"({"t":"state","id":5,"x":40,"z":-30})"});
    EXPECT_FLOAT_EQ(first.players.at(5).x, 40);
    EXPECT_FLOAT_EQ(first.players.at(5).z, -30);
    // The player is still created, or at(5) would throw; only the position stays unset until a
    // usable one arrives.
    EXPECT_FALSE(worldAfter({R"({"t":"state","id":5,"x":"inf","z":1})"}).players.at(5).hasPosition);
}

// Flags are not all read alike: isMoving takes a real boolean only, while skill_active accepts the
// text "true" and map_safe_active any non-zero number. Merging these readers would break rows
// here.
TEST(ArenaMessages, PlayerFieldsFollowTheirOwnRules) {
    // Each row names only the member under test; "t" and "id" are added in the loop. Numbers out
    // of range end at the nearest bound, so tier 7 becomes 3 and level 1e12 the largest int32,
    // while fractions are cut toward zero: -3.9 gives -3.
    const struct {
        const char* message;
        std::function<bool(const RemotePlayer&)> holds;
        const char* what;
    } cases[] = {
        {R"({"isMoving":1})", [](const RemotePlayer& p) { return !p.isMoving; }, "a number is no moving flag"},
        {R"({"isMoving":true})", [](const RemotePlayer& p) { return p.isMoving; }, "boolean true"},
        {R"({"training_tier":7})", [](const RemotePlayer& p) { return p.trainingTier == 3; }, "tier above 3"},
        {R"({"training_tier":0})", [](const RemotePlayer& p) { return p.trainingTier == 1; }, "tier below 1"},
        {R"({"training_tier":2.9})", [](const RemotePlayer& p) { return p.trainingTier == 2; }, "tier truncated"},
        {R"({"training_tier":"nan"})", [](const RemotePlayer& p) { return p.trainingTier == 1; }, "NaN keeps it"},
        {R"({"level":-3.9})", [](const RemotePlayer& p) { return p.level == -3; }, "toward zero"},
        {R"({"level":1e12})", [](const RemotePlayer& p) { return p.level == std::numeric_limits<int32_t>::max(); },
         "clamped"},
        {R"({"clan_id":"-inf"})", [](const RemotePlayer& p) { return p.clanId == std::numeric_limits<int64_t>::min(); },
         "clamped low"},
        {R"({"anim":"run","act":"attack"})", [](const RemotePlayer& p) { return p.anim == "run"; }, "anim first"},
        {R"({"act":"attack"})", [](const RemotePlayer& p) { return p.anim == "attack"; }, "act without anim"},
        {R"({"anim":null,"act":"attack"})", [](const RemotePlayer& p) { return p.anim == "attack"; }, "null anim"},
        {R"({"name":"A","title":"T","char":"murmillo","name_color":"#f00"})",
         [](const RemotePlayer& p) {
             return p.name == "A" && p.title == "T" && p.character == "murmillo" && p.nameColor == "#f00";
         },
         "texts"},
        {R"({"name":null})", [](const RemotePlayer& p) { return p.name == "Alt"; }, "null leaves the name"},
        {R"({"ry":"nan"})", [](const RemotePlayer& p) { return p.ry == 0.5f; }, "NaN facing is absent"},
        {R"({"ry":-1.25})", [](const RemotePlayer& p) { return p.ry == -1.25f; }, "facing"},
        {R"({"hp":"inf","max":"nan"})", [](const RemotePlayer& p) { return p.hp == 100 && p.maxHp == 100 && !p.hpKnown; },
         "non-finite HP is absent"},
        {R"({"transformed_until":1700000000123})",
         [](const RemotePlayer& p) { return p.transformedUntil == 1700000000123LL; }, "64-bit time"},
        {R"({"skill_name":"Wut","skill_active":"true"})",
         [](const RemotePlayer& p) { return p.skillName == "Wut" && p.skillActive; }, "skill flag text"},
        {R"({"skill_active":"yes"})", [](const RemotePlayer& p) { return !p.skillActive; }, "other text is false"},
        {R"({"map_safe_active":0.5})", [](const RemotePlayer& p) { return p.mapSafeActive; }, "non-zero number"},
    };
    for (const auto& c : cases) {
        // The name "Alt" and the facing 0.5 are set beforehand, so that a member treated as absent
        // can be told from one that resets its field.
        ArenaWorld world = worldAfter({R"({"t":"state","id":5,"name":"Alt","ry":0.5})"});
        json m = json::parse(c.message);
        m["t"] = "state";
        m["id"] = 5;
        world.applyMessage(m, kOwn);
        EXPECT_TRUE(c.holds(world.players.at(5))) << c.what << ": " << c.message;
    }
}

// Every field the world keeps of a player, as text, so that two players can be compared whole.
std::map<std::string, std::string> fieldsOf(const RemotePlayer& p) {
    // Going through JSON gives whole numbers a ".0", which is why the table below expects
    // "3.0,4.0". A float is widened first, so 0.08f prints the digits of its nearest double and
    // not "0.08".
    const auto num = [](double v) { return json(v).dump(); };
    // A map of texts lets a failed comparison print the names of the fields that differ. Values
    // that arrive together, such as x and z, share one entry. A field added to RemotePlayer has to
    // be added here too, or the comparison below cannot notice a stray write to it.
    return {{"name", p.name},
            {"title", p.title},
            {"character", p.character},
            {"nameColor", p.nameColor},
            {"level", std::to_string(p.level)},
            {"trainingTier", std::to_string(p.trainingTier)},
            {"clanId", std::to_string(p.clanId)},
            {"target", num(p.targetX) + "," + num(p.targetZ)},
            {"shown", num(p.x) + "," + num(p.z)},
            {"hasPosition", std::to_string(p.hasPosition)},
            {"ry", num(p.ry)},
            {"isMoving", std::to_string(p.isMoving)},
            {"anim", p.anim},
            {"hp", num(p.hp) + (p.hpKnown ? " known" : "")},
            {"maxHp", num(p.maxHp)},
            {"weaponModel", p.weaponModel},
            {"weaponName", p.weaponName},
            {"weaponBone", p.weaponBone},
            {"dust", p.dust},
            {"weaponTransform", num(p.weaponX) + "," + num(p.weaponY) + "," + num(p.weaponZ) + "," + num(p.weaponRx) +
                                    "," + num(p.weaponRy) + "," + num(p.weaponRz) +
                                    (p.hasWeaponTransform ? " set" : "")},
            {"weaponScale", num(p.weaponScale)},
            {"transformedUntil", std::to_string(p.transformedUntil)},
            {"skillName", p.skillName},
            {"skillActive", std::to_string(p.skillActive)},
            {"mapSafeActive", std::to_string(p.mapSafeActive)}};
}

// Each member of a state reaches its own field and no other, whatever members
// stand beside it: names of one length, members the world does not read, and
// "t" and "id" themselves.
TEST(ArenaMessages, EachStateMemberReachesOnlyItsField) {
    // Gives many fields a value of their own up front, so that a stray write or a reset to the
    // default shows up as a difference.
    const char* const first =
        R"({"t":"state","id":5,"name":"Tessa","x":1,"z":2,"ry":0.5,"anim":"idle","hp":80,"max":120,"dust":"fire",)"
        R"("weapon_name":"Gladius","skill_name":"Sturm","level":4,"clan_id":9,"char":"versus","title":"Held"})";
    // "value" is the text fieldsOf() gives for the field after the message. Rows that expect the
    // name "Tessa" state that nothing changes at all, because that is the name already there: a
    // lone x, a numeric isMoving, near-miss member names and nulls.
    const struct {
        const char* member;  // added to {"t":"state","id":5, ...}
        const char* field;
        const char* value;
    } cases[] = {
        {R"("name":"Brutus")", "name", "Brutus"},
        {R"("title":"Legat")", "title", "Legat"},
        {R"("char":"xandira")", "character", "xandira"},
        {R"("name_color":"#ff0")", "nameColor", "#ff0"},
        {R"("level":12.9)", "level", "12"},
        {R"("training_tier":7)", "trainingTier", "3"},
        {R"("clan_id":"44")", "clanId", "44"},
        {R"("x":3,"z":4)", "target", "3.0,4.0"},
        {R"("x":3)", "name", "Tessa"},
        {R"("ry":"2.5")", "ry", "2.5"},
        {R"("isMoving":true)", "isMoving", "1"},
        {R"("isMoving":1)", "name", "Tessa"},
        {R"("anim":"run","act":"attack")", "anim", "run"},
        {R"("act":"attack")", "anim", "attack"},
        {R"("hp":120)", "hp", "120.0 known"},
        {R"("max":200)", "maxHp", "200.0"},
        {R"("weapon_name":"Spatha")", "weaponName", "Spatha"},
        {R"("dust":"gold")", "dust", "gold"},
        {R"("dust":null)", "dust", ""},
        {R"("special_weapon":"/x/assets/w.glb")", "weaponModel", "assets/w.glb"},
        {R"("weapon_scale":2)", "weaponScale", "2.0"},
        {R"("scale":1.5)", "weaponScale", "1.5"},
        {R"("weapon_transform":{"x":1,"bone":"b"})", "weaponTransform", "(computed below)"},
        {R"("transformed_until":1700000000000)", "transformedUntil", "1700000000000"},
        {R"("skill_name":"Netz")", "skillName", "Netz"},
        {R"("skill_active":"true")", "skillActive", "1"},
        {R"("map_safe_active":1)", "mapSafeActive", "1"},
        {R"("nam":"x","names":"y","weapon":"z","skill":"w","hp_max":1,"xz":2)", "name", "Tessa"},
        {R"("name":null,"level":null,"anim":null,"hp":null)", "name", "Tessa"},
    };
    // Takes a snapshot before the message, replaces the one entry the row names, and compares the
    // whole map afterwards. For x 3 and z 4 the step from (1, 2) is about 2.8, short enough to be
    // smoothed, so "target" changes while "shown" has to stay.
    for (const auto& c : cases) {
        ArenaWorld world = worldAfter({first});
        auto expected = fieldsOf(world.players.at(5));
        expected[c.field] = c.value;
        // This row's expected text is built here because the table cannot hold the digits of
        // widened floats, and because it is the one row that changes a second field, the bone.
        if (std::string(c.field) == "weaponTransform") {
            // The transform's own defaults, rx 0 among them; the bone comes with it.
            const auto num = [](float v) { return json(static_cast<double>(v)).dump(); };
            expected[c.field] = num(1.0f) + "," + num(0.08f) + "," + num(0.02f) + ",0.0,0.0,0.0 set";
            expected["weaponBone"] = "b";
        }
        // The joined string is a temporary that lives until the end of this statement, which is
        // long enough since apply() parses it before returning.
        apply(world, (std::string(R"({"t":"state","id":5,)") + c.member + "}").c_str());
        EXPECT_EQ(fieldsOf(world.players.at(5)), expected) << c.member;
    }
}

// The world derives hit numbers from two successive HP values, so it needs a known first one: a
// player coming into view at 40 HP has not just lost 60.
TEST(ArenaMessages, HpDropsBecomeEventsOnlyOnceHpIsKnown) {
    // The damage is a whole number with the fraction cut: 100 to 90.2 loses 9.8 and reports 9.
    // Losses of 0.4 and 0.5 report nothing, and the 0.5 row rules out rounding up to 1. Healing
    // and an unchanged value report nothing either.
    const struct {
        double from, to;
        bool event;
        double dmg;
    } cases[] = {
        {100, 99.6, false, 0}, {100, 90.2, true, 9}, {100, 99.5, false, 0}, {100, 100, false, 0},
        {50, 80, false, 0},    {10, -5, true, 15},
    };
    for (const auto& c : cases) {
        ArenaWorld world;
        world.applyMessage(json{{"t", "state"}, {"id", 5}, {"hp", c.from}}, kOwn);
        EXPECT_TRUE(world.events.empty()) << "the first HP never makes one";
        world.applyMessage(json{{"t", "hp_sync"}, {"id", 5}, {"hp", c.to}}, kOwn);
        // The new HP is stored exactly even when no event comes of it, and it is not raised to
        // zero: 10 to -5 keeps -5 and reports 15.
        EXPECT_DOUBLE_EQ(world.players.at(5).hp, c.to);
        ASSERT_EQ(world.events.size(), c.event ? 1u : 0u) << c.from << " -> " << c.to;
        if (c.event) {
            // The event is made by the world and is not a copy of the message. The table's 9.0
            // would equal an integer 9 too, since nlohmann::json compares numbers by value.
            EXPECT_EQ(world.events.front(), (json{{"t", "hp_delta"}, {"id", 5}, {"dmg", c.dmg}}));
        }
    }
}

TEST(ArenaMessages, LeavingAndFallingPlayers) {
    // A player who leaves with HP 0 stays in the map as a body, marked departed, with the "dead"
    // animation and no movement. Code that walks the players has to expect such entries.
    ArenaWorld dead = worldAfter({R"({"t":"state","id":5,"hp":0,"max":100,"isMoving":true})",
                                  R"({"t":"player_left","id":5})"});
    ASSERT_EQ(dead.players.count(5), 1u);
    EXPECT_TRUE(dead.players.at(5).departed);
    EXPECT_EQ(dead.players.at(5).anim, "dead");
    EXPECT_FALSE(dead.players.at(5).isMoving);

    // A player with HP left is removed at once, and a leave message for an unknown id does not
    // create one.
    EXPECT_TRUE(worldAfter({R"({"t":"state","id":5,"hp":10})", R"({"t":"player_left","id":5})"}).players.empty());
    EXPECT_TRUE(worldAfter({R"({"t":"player_left","id":5})"}).players.empty());

    // The message carries no HP, so the fall itself has to set it to 0. The sent maximum of -1
    // ends up as 1, which keeps a division by it defined.
    ArenaWorld down = worldAfter({R"({"t":"state","id":5,"max":-1,"isMoving":true})", R"({"t":"pvp_down","id":5})"});
    EXPECT_EQ(down.players.at(5).hp, 0);
    EXPECT_EQ(down.players.at(5).maxHp, 1);
    EXPECT_EQ(down.players.at(5).anim, "dead");
    EXPECT_EQ(down.events.size(), 1u);
    // Queued even when nobody is known or it names the own player.
    EXPECT_EQ(worldAfter({R"({"t":"pvp_down","id":7})"}).events.size(), 1u);
    EXPECT_EQ(worldAfter({R"({"t":"pvp_down"})"}).events.size(), 1u);
}

TEST(ArenaMessages, WeaponLooks) {
    // The member "name" means two things: in weapon_visual it is the weapon's path, in state the
    // player's name. Dust has three outcomes: a known alloy is stored, null or an unknown word
    // clears it, and a missing member keeps the old one.
    const struct {
        const char* message;
        std::function<bool(const RemotePlayer&)> holds;
        const char* what;
    } cases[] = {
        {R"({"t":"weapon_visual","id":5,"special_weapon":"https://cdn.example/x/assets/weapons/x.glb"})",
         [](const RemotePlayer& p) { return p.weaponModel == "assets/weapons/x.glb"; }, "URL to asset path"},
        {R"({"t":"weapon_visual","id":5,"name":"/srv/assets/weapons/axe.glb"})",
         [](const RemotePlayer& p) { return p.weaponModel == "assets/weapons/axe.glb"; }, "name is the weapon here"},
        {R"({"t":"state","id":5,"name":"/srv/assets/weapons/axe.glb"})",
         [](const RemotePlayer& p) { return p.weaponModel == "old.glb"; }, "name is the player elsewhere"},
        {R"({"t":"weapon_visual","id":5,"special_weapon":""})",
         [](const RemotePlayer& p) { return p.weaponModel == "old.glb"; }, "an empty path keeps the model"},
        {R"({"t":"weapon_visual","id":5,"dust":"silver"})", [](const RemotePlayer& p) { return p.dust.empty(); },
         "unknown alloy clears"},
        {R"({"t":"weapon_visual","id":5,"dust":null})", [](const RemotePlayer& p) { return p.dust.empty(); },
         "null clears"},
        {R"({"t":"weapon_visual","id":5,"dust":"poison"})", [](const RemotePlayer& p) { return p.dust == "poison"; },
         "alloy"},
        {R"({"t":"weapon_visual","id":5})", [](const RemotePlayer& p) { return p.dust == "fire"; }, "absent keeps"},
        {R"({"t":"weapon_visual","id":5,"weapon_transform":{"x":1,"bone":"hand_r"}})",
         [](const RemotePlayer& p) {
             // A transform that leaves members out gets fixed defaults: here only x and the bone
             // are sent, so y becomes 0.08, z 0.02, the scale 1 and rx 0.
             return p.hasWeaponTransform && p.weaponX == 1 && p.weaponY == 0.08f && p.weaponZ == 0.02f &&
                    p.weaponRx == 0 && p.weaponScale == 1 && p.weaponBone == "hand_r";
         },
         "transform defaults, rx 0 not 1.57"},
        {R"({"t":"weapon_visual","id":5,"weapon_transform":{"scale":2},"weapon_scale":3})",
         [](const RemotePlayer& p) { return p.weaponScale == 2; }, "a transform wins over weapon_scale"},
        {R"({"t":"weapon_visual","id":5,"weapon_transform":"x","scale":0.7})",
         [](const RemotePlayer& p) { return !p.hasWeaponTransform && p.weaponScale == 0.7f; }, "scale fallback"},
        {R"({"t":"weapon_visual","id":5,"weapon_scale":null,"scale":"1.5"})",
         [](const RemotePlayer& p) { return p.weaponScale == 1.5f; }, "null weapon_scale"},
    };
    for (const auto& c : cases) {
        // Starting with a model and a dust lets the rows tell "kept" from "cleared": "old.glb" or
        // "fire" has to survive wherever the message brings no usable value.
        ArenaWorld world = worldAfter({R"({"t":"weapon_visual","id":5,"special_weapon":"old.glb","dust":"fire"})"});
        apply(world, c.message);
        EXPECT_TRUE(c.holds(world.players.at(5))) << c.what << ": " << c.message;
    }
    // Without a transform the tilt starts at 1.57, whereas a transform that omits rx sets 0. The
    // two defaults differ on purpose in the tests, so they cannot be folded into one constant.
    EXPECT_EQ(worldAfter({R"({"t":"weapon_visual","id":5})"}).players.at(5).weaponRx, 1.57f);
}

TEST(ArenaMessages, AssetPathsAndCoinKinds) {
    // Everything before the first "assets/" is cut, so a second one deeper in the path stays:
    // "/a/assets/b/assets/c" gives "assets/b/assets/c". A path without that folder and its slash
    // comes back unchanged, as "assets" alone does.
    const struct {
        const char* path;
        const char* relative;
    } paths[] = {
        {"https://h/x/assets/weapons/x.glb", "assets/weapons/x.glb"},
        {"assets/a.glb", "assets/a.glb"},
        {"/a/assets/b/assets/c", "assets/b/assets/c"},
        {"weapons/x.glb", "weapons/x.glb"},
        {"assets", "assets"},
        {"", ""},
    };
    for (const auto& c : paths) EXPECT_EQ(assetsRelative(c.path), c.relative) << c.path;
    for (const char* kind : {"gold", "silver", "jackpot"}) EXPECT_TRUE(isCoinKind(kind)) << kind;
    // Kinds are matched exactly, with no change of case and no trimming: "Gold" and "gold " are
    // both refused.
    for (const char* kind : {"Gold", "", "bronze", "gold "}) EXPECT_FALSE(isCoinKind(kind)) << kind;
}

// ---------------------------------------------------------------------------
// Creatures

TEST(ArenaMessages, CreatureFields) {
    // Creature flags are stricter than player flags: 1 and the text "1" set them, but 2 does not.
    // The scale is kept as text, so the number 1.5 becomes "1.500000". Levels are cut to whole
    // numbers and held at 1 or above, so 1.9 and -40 both give 1.
    const struct {
        const char* message;
        std::function<bool(const Enemy&)> holds;
        const char* what;
    } cases[] = {
        {R"({"scale":1.5})", [](const Enemy& e) { return e.scaleText == "1.500000"; }, "number as %f text"},
        {R"({"scale":""})", [](const Enemy& e) { return e.scaleText == "2"; }, "empty keeps"},
        {R"({"model_path":""})", [](const Enemy& e) { return e.modelPath == "m.glb"; }, "empty path keeps"},
        {R"({"red_tint":1,"elefant_new_file":"1","loewe_new_file":2})",
         [](const Enemy& e) { return e.redTint && e.elefantNewFile && !e.loeweNewFile; }, "flags are exactly 1"},
        {R"({"model_yaw_offset":"90"})", [](const Enemy& e) { return e.hasYawOffset && e.yawOffset == 90; }, "yaw"},
        {R"({"model_yaw_offset":""})", [](const Enemy& e) { return !e.hasYawOffset; }, "empty yaw"},
        {R"({"enemy_level":5,"level":9})", [](const Enemy& e) { return e.level == 5; }, "enemy_level first"},
        {R"({"level":9})", [](const Enemy& e) { return e.level == 9; }, "level"},
        {R"({"enemy_level":1.9})", [](const Enemy& e) { return e.level == 1; }, "below 2 is 1"},
        {R"({"enemy_level":-40})", [](const Enemy& e) { return e.level == 1; }, "negative is 1"},
        {R"({"hp":"nan","max":"-inf"})", [](const Enemy& e) { return e.hp == 30 && e.max == 30; },
         "non-finite HP absent"},
        {R"({"type":"bear","name":"Bär","anim":"run","difficulty":"hard"})",
         [](const Enemy& e) { return e.type == "bear" && e.name == "Bär" && e.anim == "run" && e.difficulty == "hard"; },
         "texts"},
    };
    for (const auto& c : cases) {
        // The spawn supplies non-default values for the "keeps" rows: scale "2", model "m.glb" and
        // 30 HP.
        ArenaWorld world = worldAfter({R"({"t":"object_spawn","id":3,"scale":"2","model_path":"m.glb","hp":30,"max":30})"});
        json m = json::parse(c.message);
        m["t"] = "enemy_state";
        m["id"] = 3;
        // The row travels as a record inside a list, which is how enemy_state carries creatures;
        // "t" inside the record plays no part in choosing the handler.
        world.applyMessage(json{{"t", "enemy_state"}, {"list", json::array({m})}}, kOwn);
        EXPECT_TRUE(c.holds(world.enemies.at(3))) << c.what << ": " << c.message;
    }
}

// Follows one creature through its life, so each step builds on the one before and the order of
// these lines matters.
TEST(ArenaMessages, CreaturesSnapWhenNewOrAskedTo) {
    ArenaWorld world = worldAfter({R"({"t":"enemy_state","list":[{"id":3,"x":1,"z":2}]})"});
    EXPECT_FLOAT_EQ(world.enemies.at(3).x, 1);  // new: shown where it is
    // A creature already known moves only its target, to 5, and the shown x stays at 1 until the
    // world is updated.
    apply(world, R"({"t":"enemy_state","list":[{"id":3,"x":5,"z":6}]})");
    EXPECT_FLOAT_EQ(world.enemies.at(3).x, 1);
    EXPECT_FLOAT_EQ(world.enemies.at(3).targetX, 5);
    // Set by hand to stand for an earlier stream_out. The spawn that follows has to clear the flag
    // and place the creature directly at 9, with no slide from where it was last seen.
    world.enemies.at(3).streamedOut = true;
    apply(world, R"({"t":"object_spawn","id":3,"x":9,"z":9})");
    EXPECT_FLOAT_EQ(world.enemies.at(3).x, 9);
    EXPECT_FALSE(world.enemies.at(3).streamedOut);
    // The valid z is dropped along with the bad x, as with players, so the target stays at 9.
    apply(world, R"({"t":"enemy_state","list":[{"id":3,"x":"nan","z":1}]})");
    EXPECT_FLOAT_EQ(world.enemies.at(3).targetX, 9);
}

TEST(ArenaMessages, SpawnAndDestroyOfCreaturesAndCrates) {
    // A spawn without "kind" counts as a creature and is queued as an event; the same message with
    // kind "crate" adds no creature and queues nothing.
    ArenaWorld spawned = worldAfter({R"({"t":"object_spawn","id":3,"x":1,"z":1})"});
    EXPECT_EQ(spawned.enemies.count(3), 1u);
    EXPECT_EQ(spawned.events.size(), 1u);
    ArenaWorld notEnemy = worldAfter({R"({"t":"object_spawn","kind":"crate","id":3})"});
    EXPECT_TRUE(notEnemy.enemies.empty());
    EXPECT_TRUE(notEnemy.events.empty());

    // The effect goes where the creature was shown, not where the server had it.
    ArenaWorld known = worldAfter({R"({"t":"object_spawn","id":3,"x":4,"z":5})"});
    // Removes the spawn's own event, so that the one left at the end is the destruction. Shifting
    // the shown x to 4.5 then separates it from the target 4 and from the 40 in the message.
    known.events.clear();
    known.enemies.at(3).x = 4.5f;
    apply(known, R"({"t":"object_destroyed","kind":"enemy","id":3,"x":40,"z":50,"by":9})");
    EXPECT_TRUE(known.enemies.empty());
    ASSERT_EQ(known.events.size(), 1u);
    // Only the coordinates are rewritten, from 40 and 50 to the shown 4.5 and 5.0. Other members,
    // such as "by", pass through to whoever reads the event.
    EXPECT_EQ(known.events.front(), json::parse(R"({"t":"object_destroyed","kind":"enemy","id":3,"x":4.5,"z":5.0,"by":9})"));

    // With no creature to take a place from, the event keeps the coordinates the server sent.
    ArenaWorld unknown = worldAfter({R"({"t":"object_destroyed","kind":"enemy","id":3,"x":40,"z":50})"});
    ASSERT_EQ(unknown.events.size(), 1u);
    EXPECT_EQ(unknown.events.front()["x"], 40);

    // Without a kind, the id 4 is found among the crates here: the crate goes and nothing is
    // queued.
    ArenaWorld crate = worldAfter({R"({"t":"object_sync","crates":[{"id":4,"x":1,"z":1,"hp":3,"max":3}]})",
                                   R"({"t":"object_destroyed","id":4})"});
    EXPECT_TRUE(crate.crates.empty());
    EXPECT_TRUE(crate.events.empty());
}

TEST(ArenaMessages, ObjectSyncReplacesCreaturesAndCratesOnly) {
    // The first three messages fill all four containers, and the last sync then replaces two of
    // them. Records without a positive id and entries that are no object, like "junk", are skipped
    // without spoiling the rest of the list.
    ArenaWorld world = worldAfter({R"({"t":"object_sync","enemies":[{"id":1}],"crates":[{"id":2}]})",
                                   R"({"t":"arena_coins","coins":[{"id":5,"drop_type":"gold"}]})",
                                   R"({"t":"skill_spawn","id":6})",
                                   R"({"t":"object_sync","enemies":[{"id":3},{"id":0}],
                                       "crates":[{"id":4,"x":"2","z":3,"hp":2,"max":5},{"id":-1},"junk"],
                                       "expected_total_enemies":"8","expected_total_crates":9.7})"});
    // Creature 1 is gone because the new list does not name it, and the record with id 0 added
    // nothing, which leaves creature 3.
    EXPECT_EQ(world.enemies.size(), 1u);
    EXPECT_EQ(world.enemies.count(3), 1u);
    ASSERT_EQ(world.crates.size(), 1u);
    const Crate& c = world.crates.at(4);
    EXPECT_FLOAT_EQ(c.x, 2);
    EXPECT_DOUBLE_EQ(c.max, 5);
    // Coins and skill pickups have messages of their own and have to survive a sync that does not
    // mention them.
    EXPECT_EQ(world.coins.size(), 1u);
    EXPECT_EQ(world.skillPickups.size(), 1u);
    // The totals are converted like ids: the text "8" gives 8 and 9.7 is cut to 9.
    EXPECT_EQ(world.expectedTotalEnemies, 8);
    EXPECT_EQ(world.expectedTotalCrates, 9);
}

TEST(ArenaMessages, DamageUpdatesWhatIsKnown) {
    // A damage message may carry HP, the maximum or both, and what it omits stays: creature 1 goes
    // to 4 of 10, crate 2 to 3 of 6.
    ArenaWorld world = worldAfter({R"({"t":"object_sync","enemies":[{"id":1,"hp":10,"max":10}],
                                       "crates":[{"id":2,"hp":3,"max":3}]})",
                                   R"({"t":"enemy_dmg","id":1,"hp":4})", R"({"t":"crate_dmg","id":2,"max":6})",
                                   R"({"t":"enemy_dmg","id":99,"hp":4})"});
    EXPECT_DOUBLE_EQ(world.enemies.at(1).hp, 4);
    EXPECT_DOUBLE_EQ(world.enemies.at(1).max, 10);
    EXPECT_DOUBLE_EQ(world.crates.at(2).hp, 3);
    EXPECT_DOUBLE_EQ(world.crates.at(2).max, 6);
    // The two events are the enemy_dmg messages for ids 1 and 99.
    EXPECT_EQ(world.events.size(), 2u);  // enemy_dmg is queued, known or not; crate_dmg never
}

// ---------------------------------------------------------------------------
// Crates, coins and pickups

TEST(ArenaMessages, CratesBreakIntoCoinsAtTheirOwnPlace) {
    // The crate stands at (1, 2) while the message says (50, 60). The coin has to appear where the
    // player saw the crate, under the crate's id.
    ArenaWorld world = worldAfter({R"({"t":"object_sync","crates":[{"id":4,"x":1,"z":2,"hp":3,"max":3}]})",
                                   R"({"t":"crate_destroy","id":4,"x":50,"z":60,"drop_type":"gold"})"});
    EXPECT_TRUE(world.crates.empty());
    ASSERT_EQ(world.coins.count(4), 1u);
    EXPECT_FLOAT_EQ(world.coins.at(4).x, 1);
    EXPECT_FLOAT_EQ(world.coins.at(4).z, 2);
    EXPECT_EQ(world.coins.at(4).kind, "gold");

    // A resync keeps the coin already placed and adds no second one.
    world.coins.at(4).seen = true;
    apply(world, R"({"t":"crate_destroy","id":4,"x":9,"z":9,"drop_type":"silver","resync":true})");
    ASSERT_EQ(world.coins.size(), 1u);
    EXPECT_TRUE(world.coins.at(4).seen);
    EXPECT_EQ(world.coins.at(4).kind, "gold");
    // Without resync the old drop goes and a new one comes.
    apply(world, R"({"t":"crate_destroy","id":4,"x":9,"z":9,"drop_type":"silver","resync":0})");
    EXPECT_FALSE(world.coins.at(4).seen);
    EXPECT_EQ(world.coins.at(4).kind, "silver");
    EXPECT_FLOAT_EQ(world.coins.at(4).x, 9);
}

TEST(ArenaMessages, CratesWithoutCoinsMayDropSkills) {
    // A pickup is filed under its uid when it has one, and otherwise under "id:" plus the crate's
    // id. The second row has no drop_type at all, so a skill name is enough to leave a pickup.
    const struct {
        const char* message;
        const char* key;
    } cases[] = {
        {R"({"t":"crate_destroy","id":4,"drop_type":"skill","skill_name":"Sturm","pickup_uid":"u-4"})", "u-4"},
        {R"({"t":"crate_destroy","id":4,"skill_name":"Sturm"})", "id:4"},
    };
    for (const auto& c : cases) {
        ArenaWorld world = worldAfter({c.message});
        ASSERT_EQ(world.skillPickups.count(c.key), 1u) << c.message;
        EXPECT_FLOAT_EQ(world.skillPickups.at(c.key).scale, 1.85f);
        EXPECT_EQ(world.skillPickups.at(c.key).name, "Sturm");
        EXPECT_TRUE(world.coins.empty());
    }
    // An unknown drop kind with no skill name leaves no pickup, and a crate id of 0 leaves no coin
    // even for a valid kind.
    EXPECT_TRUE(worldAfter({R"({"t":"crate_destroy","id":4,"drop_type":"bronze"})"}).skillPickups.empty());
    EXPECT_TRUE(worldAfter({R"({"t":"crate_destroy","id":0,"drop_type":"gold"})"}).coins.empty());
}

TEST(ArenaMessages, CoinListsOnlyAdd) {
    // Of the four records, "bronze" is no coin kind and id 0 is no id, so coins 1 and 3 remain.
    ArenaWorld world = worldAfter({R"({"t":"arena_coins","coins":[{"id":1,"x":1,"z":1,"drop_type":"gold"},
                                       {"id":2,"drop_type":"bronze"},{"id":0,"drop_type":"gold"},
                                       {"id":3,"drop_type":"jackpot","x":"4"}]})"});
    EXPECT_EQ(world.coins.size(), 2u);
    EXPECT_FLOAT_EQ(world.coins.at(3).x, 4);
    // Coin 1 is already placed, so the new position and kind are ignored; a repeated list cannot
    // move a coin or change its kind.
    apply(world, R"({"t":"arena_coins","coins":[{"id":1,"x":9,"z":9,"drop_type":"silver"}]})");
    EXPECT_EQ(world.coins.size(), 2u);  // coins missing from the list stay
    EXPECT_FLOAT_EQ(world.coins.at(1).x, 1);
    EXPECT_EQ(world.coins.at(1).kind, "gold");

    // A plain pickup only removes the coin. The credit message below also removes it, but is
    // queued and logged as well.
    apply(world, R"({"t":"coin_pickup","crate_id":1})");
    EXPECT_EQ(world.coins.count(1), 0u);
    EXPECT_TRUE(world.events.empty());
    // Has to exist before the message is applied in order to catch its log line.
    LogCapture log;
    apply(world, R"({"t":"coin_pickup_credit","crate_id":3,"type":"jackpot","amount":50})");
    EXPECT_TRUE(world.coins.empty());
    EXPECT_EQ(world.events.size(), 1u);
    EXPECT_TRUE(log.contains("INFO  Münze eingesammelt: Kiste 3 (jackpot)")) << log.all();
}

TEST(ArenaMessages, SkillSpawnsAndTakes) {
    // Three ways to be filed: by id, by uid with an id, and by uid with the id 0. A scale of 0.3
    // is not raised to some minimum but replaced by the default 1.85, and "nan" gets the same
    // default; a usable 2 is kept. A missing name gets the German fallback.
    ArenaWorld world = worldAfter({R"({"t":"skill_spawn","id":4,"scale":0.3,"x":1,"z":2})",
                                   R"({"t":"skill_spawn","id":5,"skill_name":"Sturm","pickup_uid":"u5","scale":2})",
                                   R"({"t":"skill_spawn","id":0,"pickup_uid":"u0","name":"Blitz","scale":"nan"})"});
    ASSERT_EQ(world.skillPickups.size(), 3u);
    EXPECT_EQ(world.skillPickups.at("id:4").name, "Spezialfähigkeit");
    EXPECT_FLOAT_EQ(world.skillPickups.at("id:4").scale, 1.85f);
    EXPECT_EQ(world.skillPickups.at("u5").name, "Sturm");
    EXPECT_FLOAT_EQ(world.skillPickups.at("u5").scale, 2);
    EXPECT_FLOAT_EQ(world.skillPickups.at("u0").scale, 1.85f);

    // Counts are out of the three pickups above. The first row names both uid "u5" and id 4 and
    // may remove only one of them; a take that matches nothing leaves all three.
    const struct {
        const char* take;
        std::size_t left;
    } takes[] = {
        {R"({"t":"skill_taken","pickup_uid":"u5","id":4})", 2},  // the uid decides
        {R"({"t":"skill_taken","id":4})", 2},
        {R"({"t":"skill_taken"})", 3},  // no uid, no id: nothing, not every pickup without a crate
        {R"({"t":"skill_taken","pickup_uid":"nope"})", 3},
    };
    for (const auto& c : takes) {
        // Works on a copy, so each row starts from the same three pickups.
        ArenaWorld w = world;
        apply(w, c.take);
        EXPECT_EQ(w.skillPickups.size(), c.left) << c.take;
    }
}

TEST(ArenaMessages, CrateRespawnDefaults) {
    // With neither hp nor max sent, a crate comes back with 3 of 3. With only hp 7 sent, the
    // maximum follows it to 7, so the crate is not above its own maximum. The id 0 creates
    // nothing.
    ArenaWorld world = worldAfter({R"({"t":"crate_respawn","id":4,"x":1,"z":2})", R"({"t":"crate_respawn","id":5,"hp":7})",
                                   R"({"t":"crate_respawn","id":0})"});
    ASSERT_EQ(world.crates.size(), 2u);
    EXPECT_DOUBLE_EQ(world.crates.at(4).hp, 3);
    EXPECT_DOUBLE_EQ(world.crates.at(4).max, 3);
    EXPECT_DOUBLE_EQ(world.crates.at(5).max, 7);
}

// The two lists are treated differently: players are removed from the map, while creatures stay in
// it and are only marked as hidden.
TEST(ArenaMessages, StreamOutTakesNumbersOnly) {
    // Texts do not count as ids here, though "12" does in a state message. Numbers are cut, so 6.9
    // removes player 6 and 3.2 hides creature 3; null, an object or a list that is no array is
    // passed over.
    const struct {
        const char* message;
        std::size_t players;
        bool enemyHidden;
    } cases[] = {
        {R"({"t":"stream_out","players":["5"],"enemies":["3"]})", 2, false},
        {R"({"t":"stream_out","players":[5],"enemies":[3]})", 1, true},
        {R"({"t":"stream_out","players":[6.9,null,{}],"enemies":[3.2]})", 1, true},
        {R"({"t":"stream_out","players":5})", 2, false},
    };
    for (const auto& c : cases) {
        ArenaWorld world = worldAfter({R"({"t":"state","id":5})", R"({"t":"state","id":6})",
                                       R"({"t":"object_spawn","id":3})"});
        apply(world, c.message);
        EXPECT_EQ(world.players.size(), c.players) << c.message;
        EXPECT_EQ(world.enemies.at(3).streamedOut, c.enemyHidden) << c.message;
    }
}

// ---------------------------------------------------------------------------
// Chat, notices and the session's end

TEST(ArenaMessages, ChatLines) {
    // The same msg_id twice gives one line, so a repeated delivery does not show twice.
    ArenaWorld world = worldAfter({R"({"t":"chat","msg_id":"a","id":5,"name":"Brutus","text":"Ave"})",
                                   R"({"t":"chat","msg_id":"a","id":5,"name":"Brutus","text":"Ave"})"});
    ASSERT_EQ(world.chatLines.size(), 1u);
    const ChatLine& line = world.chatLines.front();
    EXPECT_EQ(line.name, "Brutus");
    EXPECT_EQ(line.senderId, 5);
    EXPECT_FALSE(line.system);

    // Unknown scopes fall back to "world", and the match minds case. For bold, the texts "true"
    // and "nan" and the number 2 all count as set, but "yes" does not. A line without a sender id
    // is a system line, which is what decides later whether chat_clear keeps it.
    const struct {
        const char* message;
        std::function<bool(const ChatLine&)> holds;
        const char* what;
    } cases[] = {
        {R"({"scope":"guild"})", [](const ChatLine& l) { return l.scope == "world"; }, "unknown scope"},
        {R"({"scope":"clan","clan_id":"12"})", [](const ChatLine& l) { return l.scope == "clan" && l.clanId == 12; },
         "clan"},
        {R"({"scope":"pn"})", [](const ChatLine& l) { return l.scope == "pn"; }, "private"},
        {R"({"scope":"PN"})", [](const ChatLine& l) { return l.scope == "world"; }, "case counts"},
        {R"({"bold":"true"})", [](const ChatLine& l) { return l.bold; }, "text true"},
        {R"({"bold":2})", [](const ChatLine& l) { return l.bold; }, "number 2"},
        {R"({"bold":"nan"})", [](const ChatLine& l) { return l.bold; }, "NaN is not 0"},
        {R"({"bold":"yes"})", [](const ChatLine& l) { return !l.bold; }, "text yes"},
        {R"({"bold":false})", [](const ChatLine& l) { return !l.bold; }, "false"},
        {R"({})", [](const ChatLine& l) { return l.name == "Spieler" && l.system && l.senderId == 0; }, "defaults"},
        {R"({"name_color":"#abc","text":7})", [](const ChatLine& l) { return l.nameColor == "#abc" && l.text == "7"; },
         "texts"},
    };
    for (const auto& c : cases) {
        // A new world per row, so that the line under test is the only one and front() is certain
        // to be it.
        ArenaWorld w;
        json m = json::parse(c.message);
        m["t"] = "chat";
        w.applyMessage(m, kOwn);
        ASSERT_EQ(w.chatLines.size(), 1u) << c.message;
        EXPECT_TRUE(c.holds(w.chatLines.front())) << c.what << ": " << c.message;
    }
}

// A long text with two-byte letters after one plain one: any cut at an even
// byte count falls inside a letter.
std::string longText(std::size_t bytes) {
    // One plain byte first puts each two-byte letter at an odd offset: x is byte 0, the first
    // letter bytes 1 and 2. The length is thus odd and can pass the request by one: asking for
    // 20480 bytes gives 20481.
    std::string text = "x";
    while (text.size() < bytes) text += "\xC3\x84";  // Ä
    return text;
}

// Kept whole when short; else a prefix of at most max bytes, cut between
// letters, with "…" after it.
::testing::AssertionResult boundedFrom(const std::string& kept, const std::string& sent, std::size_t max) {
    // The dots are one character of three bytes and are allowed on top of max, so a cut text may
    // take up to max + 3 bytes.
    const std::string dots = "\xE2\x80\xA6";
    if (sent.size() <= max) {
        if (kept == sent) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "a short text changed: " << kept;
    }
    if (kept.size() > max + dots.size() || !kept.ends_with(dots))
        return ::testing::AssertionFailure() << "kept " << kept.size() << " bytes, ending "
                                             << (kept.ends_with(dots) ? "with" : "without") << " the dots";
    const std::string front = kept.substr(0, kept.size() - dots.size());
    if (sent.compare(0, front.size(), front) != 0) return ::testing::AssertionFailure() << "not the text's front";
    // Letters take two bytes, so a correct cut loses at most one byte. With max 10 the cut falls
    // inside a letter and backs up to 9, and 9 + 2 exceeds 10; a front of 8 would have had room
    // for another letter.
    if (front.size() + 2 <= max)
        return ::testing::AssertionFailure() << "cut more than a letter short: " << front.size();
    // In UTF-8 the bytes after a letter's first have the form 10xxxxxx. If the first byte left out
    // looks like that, its letter was split.
    if (front.size() < sent.size() && (static_cast<unsigned char>(sent[front.size()]) & 0xC0) == 0x80)
        return ::testing::AssertionFailure() << "cut inside a letter at " << front.size();
    return ::testing::AssertionSuccess();
}

// Sends oversized texts through the different message kinds once, then checks all kept strings
// against the bound of their sort: names and other short labels against one, lines of text against
// the other.
TEST(ArenaMessages, ServerTextsAreBoundedWhereTheyEnterTheWorld) {
    // Both lengths have to stay above the bounds they test. If a bound grew past them,
    // boundedFrom() would take its short-text path and no longer check any cutting.
    const std::string huge = longText(20 * 1024);
    const std::string line = longText(64 * 1024);
    const std::size_t name = kMaxNameBytes;
    const std::size_t text = kMaxLineBytes;
    const json player = {{"t", "state"},   {"id", 5},           {"name", huge},       {"title", huge},
                         {"char", huge},   {"name_color", huge}, {"anim", huge},       {"skill_name", huge},
                         {"weapon_name", huge}, {"weapon_transform", {{"bone", huge}}}};
    const json creature = {{"id", 3},       {"type", huge},       {"name", huge},
                           {"anim", huge},  {"scale", huge},      {"difficulty", huge},
                           {"model_path", "assets/models/wolf/" + huge}};
    ArenaWorld world;
    world.applyMessage(player, kOwn);
    world.applyMessage(json{{"t", "object_sync"}, {"enemies", json::array({creature})}}, kOwn);
    world.applyMessage(
        json{{"t", "chat"}, {"id", 9}, {"msg_id", line}, {"name", huge}, {"name_color", huge}, {"text", line}}, kOwn);
    world.applyMessage(json{{"t", "system_notice"}, {"text", line}}, kOwn);
    world.applyMessage(json{{"t", "kill_feed"}, {"killer_name", huge}, {"target_name", huge}}, kOwn);
    world.applyMessage(json{{"t", "skill_spawn"}, {"id", 4}, {"name", huge}}, kOwn);
    world.applyMessage(json{{"t", "join_denied"}, {"message", line}}, kOwn);
    world.applyMessage(json{{"t", "arena_session_end"}, {"reason", line}}, kOwn);
    // Uses a player of its own, id 6, so that the look does not mix with the fields checked on
    // player 5.
    world.applyMessage(json{{"t", "weapon_visual"}, {"id", 6}, {"special_weapon", "assets/models/w/" + huge}}, kOwn);

    const RemotePlayer& p = world.players.at(5);
    const Enemy& e = world.enemies.at(3);
    // These sizes are asserted because the table below indexes the lines and dereferences begin()
    // and front().
    ASSERT_EQ(world.chatLines.size(), 2u);
    ASSERT_EQ(world.killFeed.size(), 1u);
    ASSERT_EQ(world.skillPickups.size(), 1u);
    // The rows hold references into the world and not copies, so no message may be applied between
    // building this table and finishing the loop.
    const struct {
        const char* what;
        const std::string& kept;
        const std::string& sent;
        std::size_t max;
    } cases[] = {
        {"player name", p.name, huge, name},
        {"player title", p.title, huge, name},
        {"gladiator kind", p.character, huge, name},
        {"name colour", p.nameColor, huge, name},
        {"animation", p.anim, huge, name},
        {"skill name", p.skillName, huge, name},
        {"weapon name", p.weaponName, huge, name},
        {"weapon bone", p.weaponBone, huge, name},
        {"creature type", e.type, huge, name},
        {"creature name", e.name, huge, name},
        {"creature animation", e.anim, huge, name},
        {"creature scale", e.scaleText, huge, name},
        {"difficulty", e.difficulty, huge, name},
        {"chat sender", world.chatLines[0].name, huge, name},
        {"chat colour", world.chatLines[0].nameColor, huge, name},
        {"chat line", world.chatLines[0].text, line, text},
        {"chat id", world.seenChatIds.back(), line, text},
        {"notice", world.chatLines[1].text, line, text},
        {"skill pickup", world.skillPickups.begin()->second.name, huge, name},
        {"join refusal", world.joinDeniedText, line, text},
        {"session end", world.sessionEndText, line, text},
    };
    for (const auto& c : cases) EXPECT_TRUE(boundedFrom(c.kept, c.sent, c.max)) << c.what;
    // A feed line joins two names, each at most the bound plus three bytes of dots, with 16 bytes
    // allowed for what stands between and around them.
    EXPECT_LE(world.killFeed.front().size(), 2 * (name + 3) + 16);
    // Killer and player were sent the same huge name, so equal fronts mean that both were cut by
    // the same rule.
    EXPECT_TRUE(world.killFeed.front().starts_with(p.name)) << "the killer as the world keeps names";
    // A path longer than any file's is no path: the creature keeps none, the weapon look none.
    EXPECT_EQ(e.modelPath, "");
    EXPECT_EQ(world.players.at(6).weaponModel, "");

    // Texts at the bound stay whole.
    const std::string fits(name, 'n');
    world.applyMessage(json{{"t", "state"}, {"id", 5}, {"name", fits}}, kOwn);
    EXPECT_EQ(world.players.at(5).name, fits);
}

TEST(ArenaMessages, ChatClearKeepsSystemLines) {
    // The line "c" comes as ordinary chat but with id 0, which makes it a system line, so it
    // outlasts the clear together with the notice "b". The lines from players 5 and 6 go.
    ArenaWorld world = worldAfter({R"({"t":"chat","id":5,"text":"a"})", R"({"t":"system_notice","text":"b"})",
                                   R"({"t":"chat","id":0,"text":"c"})", R"({"t":"chat","id":6,"text":"d"})",
                                   R"({"t":"chat_clear"})"});
    ASSERT_EQ(world.chatLines.size(), 2u);
    EXPECT_EQ(world.chatLines[0].text, "b");
    EXPECT_EQ(world.chatLines[0].name, "System");
    EXPECT_EQ(world.chatLines[1].text, "c");
    // The one event is chat_clear itself, which is queued in addition to being applied.
    EXPECT_EQ(world.events.size(), 1u);
    // Notices have no id check: the same text twice is two lines.
    apply(world, R"({"t":"system_notice","text":"b","msg_id":"x"})");
    apply(world, R"({"t":"system_notice","text":"b","msg_id":"x"})");
    // Two lines outlasted the clear, and both notices are added despite their equal msg_id.
    EXPECT_EQ(world.chatLines.size(), 4u);
}

// Seven entries go in and the oldest is dropped, so the front is the second kill. U+2694 is the
// crossed swords sign, with two spaces on either side.
TEST(ArenaMessages, KillFeedKeepsSixLines) {
    ArenaWorld world;
    for (int i = 1; i <= 7; ++i)
        world.applyMessage(json{{"t", "kill_feed"}, {"killer_name", "K" + std::to_string(i)}, {"target_name", "T"}}, kOwn);
    ASSERT_EQ(world.killFeed.size(), 6u);
    EXPECT_EQ(world.killFeed.front(), "K2  \u2694  T");
    // Without a killer's name the line says that the target has fallen, and leaves out the swords.
    apply(world, R"({"t":"kill_feed","target_name":"Varro"})");
    EXPECT_EQ(world.killFeed.back(), "Varro ist gefallen");
}

TEST(ArenaMessages, NoticesThatEndTheSession) {
    // A refusal shows its message if it has one, then its reason, then a fixed German text; the
    // row with both "full" and "Arena voll" proves the order. The unused columns have to stay
    // empty or zero, so one notice cannot set another's field.
    const struct {
        const char* message;
        std::string denied, ended;
        bool logout;
        int32_t current, hint;
    } cases[] = {
        {R"({"t":"join_denied"})", "Join abgelehnt.", "", false, 0, 0},
        {R"({"t":"join_denied","reason":"full","message":"Arena voll"})", "Arena voll", "", false, 0, 0},
        {R"({"t":"join_denied","reason":"full"})", "full", "", false, 0, 0},
        {R"({"t":"arena_session_end","reason":"time"})", "", "time", false, 0, 0},
        {R"({"t":"arena_session_end"})", "", "Arena-Sitzung beendet.", false, 0, 0},
        {R"({"t":"force_logout"})", "", "", true, 0, 0},
        {R"({"t":"arena_current","id":"12"})", "", "", false, 12, 0},
        {R"({"t":"next_arena_hint","id":4.8})", "", "", false, 0, 4},
    };
    for (const auto& c : cases) {
        // A new capture for each row, created before the messages are applied, so that a refusal
        // logged by an earlier row cannot satisfy this one.
        LogCapture log;
        const ArenaWorld world = worldAfter({c.message});
        EXPECT_EQ(world.joinDeniedText, c.denied) << c.message;
        EXPECT_EQ(world.sessionEndText, c.ended) << c.message;
        EXPECT_EQ(world.forceLogout, c.logout) << c.message;
        EXPECT_EQ(world.currentArenaId, c.current) << c.message;
        EXPECT_EQ(world.nextArenaHint, c.hint) << c.message;
        if (!c.denied.empty()) {
            // The log line carries the text the player is shown, fallback included.
            EXPECT_TRUE(log.contains("WARN  join_denied: " + c.denied)) << log.all();
        }
    }
}

TEST(ArenaMessages, ThrottleNoticesAreLogged) {
    LogCapture log;
    // The resulting world is dropped, as only the log is of interest here.
    worldAfter({R"({"t":"hit_throttled","kind":"pvp"})", R"({"t":"dust_miss"})", R"({"t":"blend_miss","kind":null})",
                R"({"t":"antibot_temp_block","kind":3})"});
    // Whole lines are compared, not parts of them, so a missing or null kind may not leave a
    // trailing space. A numeric kind is written as its digits.
    const std::vector<std::string> lines = log.lines();
    for (const char* expected : {"INFO  Arena-Server: hit_throttled pvp", "INFO  Arena-Server: dust_miss",
                                 "INFO  Arena-Server: blend_miss", "INFO  Arena-Server: antibot_temp_block 3"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << "\n" << log.all();
}

// The queue hands messages on to other code, so both lists are a contract: a type moved between
// them changes what that code gets to see. object_spawn and object_destroyed are in neither,
// because more than their type decides; the creature tests above cover them.
TEST(ArenaMessages, WhichMessagesAreQueued) {
    const char* queued[] = {"attack", "pvp_hit", "pvp_hit_reject", "pvp_kill", "death_reason", "net_apply",
                            "xandira_poison", "belrok_whip", "sleep_spawn", "sleep_clear", "player_blind",
                            "player_dust", "flame_spawn", "flame_throw", "crate_destroy_credit", "enemy_kill_credit",
                            "reward_persisted", "hole_open", "hole_locked", "hole_teleport", "walk_block_overlay",
                            "users_list", "arena_counts", "item_used", "coin_pickup_credit", "chat_clear", "pvp_down",
                            "enemy_dmg"};
    for (const char* t : queued) {
        // The nested member is one the world has no use for. Comparing the whole message shows
        // that queued messages are passed on unchanged, even for an id the world does not know.
        const json message = {{"t", t}, {"id", 5}, {"extra", {{"kept", true}}}};
        ArenaWorld world;
        world.applyMessage(message, kOwn);
        ASSERT_EQ(world.events.size(), 1u) << t;
        EXPECT_EQ(world.events.front(), message) << t;
    }
    // "hp_delta" is here because the world makes that event itself from HP changes; one sent from
    // outside is not taken over. "ATTACK" shows that types are matched with case.
    const char* notQueued[] = {"state", "states_batch", "player_left", "object_sync", "enemy_state", "crate_dmg",
                               "crate_destroy", "skill_spawn", "skill_taken", "crate_respawn", "arena_coins",
                               "coin_pickup", "weapon_visual", "transform_end", "hit_throttled", "stream_out", "chat",
                               "system_notice", "kill_feed", "join_denied", "arena_session_end", "force_logout",
                               "arena_current", "next_arena_hint", "ATTACK", "hp_delta", "unknown", ""};
    for (const char* t : notQueued) {
        ArenaWorld world;
        world.applyMessage(json{{"t", t}, {"id", 5}}, kOwn);
        EXPECT_TRUE(world.events.empty()) << t;
    }
    // A type that is no text, a missing type, and messages that are no object at all: each has to
    // be ignored without an exception and without creating a player.
    for (const char* text : {R"({"t":5,"id":5})", R"({"id":5})", R"([{"t":"attack"}])", R"("attack")", "null"}) {
        ArenaWorld world;
        apply(world, text);
        EXPECT_TRUE(world.events.empty() && world.players.empty()) << text;
    }
}

TEST(ArenaMessages, TransformEndClearsTheTime) {
    // Player 5 keeps its entry and only loses the time. The message for the unknown id 6 does not
    // create a player, so one remains.
    ArenaWorld world = worldAfter({R"({"t":"state","id":5,"transformed_until":99})", R"({"t":"transform_end","id":5})",
                                   R"({"t":"transform_end","id":6})"});
    EXPECT_EQ(world.players.at(5).transformedUntil, 0);
    EXPECT_EQ(world.players.size(), 1u);
}

// ---------------------------------------------------------------------------
// Malformed messages

using arena_test::Garbage;

TEST(ArenaMessages, MalformedMessagesThrowNothingAndKeepTheWorldSound) {
    // The seeds are fixed, so a failure can be repeated with the seed it prints. Each one applies
    // 800 messages to a single world, which lets damage from an early message show up in a later
    // one.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Garbage garbage(seed);
        ArenaWorld world;
        for (int i = 0; i < 400; ++i) {
            const json m = garbage.message();
            ASSERT_NO_THROW(world.applyMessage(m, kOwn)) << "seed " << seed << ": " << m.dump().substr(0, 400);
            // A list whose records are themselves garbage, as a batch would bring them.
            json batch = {{"t", i % 2 ? "states_batch" : "enemy_state"}, {"list", json::array({m, garbage.value()})}};
            ASSERT_NO_THROW(world.applyMessage(batch, kOwn)) << "seed " << seed;
            // Runs the movement step as well, one sixtieth of a second at a time, since a bad
            // value may do its harm only when positions are smoothed.
            world.update(1.0f / 60.0f);
        }
        // These three containers grow with the traffic, so their limits have to hold whatever
        // arrives.
        EXPECT_LE(world.chatLines.size(), ArenaWorld::kMaxChatLines);
        EXPECT_LE(world.killFeed.size(), ArenaWorld::kMaxKillFeed);
        EXPECT_LE(world.seenChatIds.size(), ArenaWorld::kMaxSeenChatIds);
        // The rules other code may rely on for a player: a positive id that is not the own one, a
        // tier from 1 to 3, and finite numbers. A single NaN position would otherwise spread
        // through each later smoothing step.
        for (const auto& [id, p] : world.players) {
            EXPECT_GT(id, 0);
            EXPECT_NE(id, kOwn);
            EXPECT_GE(p.trainingTier, 1);
            EXPECT_LE(p.trainingTier, 3);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z) && std::isfinite(p.ry)) << id;
            EXPECT_TRUE(std::isfinite(p.hp) && std::isfinite(p.maxHp)) << id;
        }
        for (const auto& [id, e] : world.enemies) {
            EXPECT_GT(id, 0);
            EXPECT_GE(e.level, 1);
            EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.z) && std::isfinite(e.hp) && std::isfinite(e.max)) << id;
        }
        for (const auto& [id, c] : world.coins) EXPECT_TRUE(id > 0 && isCoinKind(c.kind)) << id;
        // The table test shows 0.3 being replaced by the default, and here no scale below 0.6 may
        // remain. The key can be a uid, so there is no id to check.
        for (const auto& [key, s] : world.skillPickups) EXPECT_GE(s.scale, 0.6f) << key;
        for (const auto& [id, c] : world.crates) EXPECT_GT(id, 0);
        // Queued messages are kept as they came, nesting included. The depth bound matters because
        // code that walks or copies JSON recursively uses stack for each level.
        for (const json& e : world.events) EXPECT_FALSE(jsonDeeperThan(e, 256));
    }
}

}  // namespace
