// The combat record, attacks and hits, spears, fire potions and flames, combat
// sounds and wear, against the stand-in back end and the stand-in arena server
// on the test clock. Hits are driven through the screen's methods; what the
// screen sent is read from the arena stand-in's record after a marker text the
// test sends last has arrived, so "nothing sent" is a real observation.
#include "arena/combat/CombatRules.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/standin/ArenaReactions.h"
#include "services/Sfx.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace combat_test {

using arena_test::ArenaFixture;
using arena_test::json;
using standin::ArenaBackEnd;

// Sets up an arena screen, writes its world and combat fields directly, calls a combat method and
// compares the resulting fields, messages and bookings with fixed expectations. Tests that look at
// messages start from joinedScreen(), which connects, waits until entry has settled and then
// overwrites the state; calculation tests point the socket address at a dead one and need no
// connection. Time limits are probed by moving clock.now to either side of them, so the clock has
// to move before the call that reads it. The random engine is shared as well, hence the seeding
// before rolls whose values matter. Parameterised suites feed tables of boundary cases through one
// test body.
constexpr float kDeg = 3.14159265358979f / 180.0f;

// Position and target position are set alike, so the creature starts with no distance left to
// cover. The maximum stays at 100 whatever hp is passed; an hp of 0 makes the dead creature that
// the strike has to skip.
Enemy creature(int32_t id, float x, float z, double hp = 100.0) {
    Enemy e;
    e.id = id;
    e.x = e.targetX = x;
    e.z = e.targetZ = z;
    e.hp = hp;
    e.max = 100.0;
    return e;
}

// Clan and map_safe_active keep their defaults here; withClan() and resting() below change them
// for the cases that depend on them. The name is built from the id, so id 55 becomes "rival55".
RemotePlayer rival(int64_t id, float x, float z) {
    RemotePlayer p;
    p.id = id;
    p.name = "rival" + std::to_string(id);
    p.x = p.targetX = x;
    p.z = p.targetZ = z;
    p.hasPosition = true;
    p.hp = p.maxHp = 100.0;
    return p;
}

// Damage and durability keep the defaults of WeaponEntry, so a case built from this depends on
// slot, inventory id and name alone.
WeaponEntry weapon(int32_t slot, int64_t invId, const char* name) {
    WeaponEntry w;
    w.slot = slot;
    w.invId = invId;
    w.name = name;
    return w;
}

Crate crate(int32_t id, float x, float z) {
    Crate c;
    c.id = id;
    c.x = x;
    c.z = z;
    c.hp = c.max = 50.0;
    return c;
}

class Combat : public ArenaFixture {
protected:
    // The sound player is one shared callable that outlives a test. Some tests replace it with a
    // lambda that captures their local variables by reference, so the real player has to be put
    // back before a later sound could call into variables that no longer exist.
    void TearDown() override {
        combatSoundPlayer() = [](const std::string& path) { sfx::playSound(path); };
        ArenaFixture::TearDown();
    }

    // A joined screen of arena 7 at the origin facing +z, with an empty world
    // and the whole ground inside the fight rectangle.
    ArenaScreen& joinedScreen() {
        // Installed before enter(), so the messages the screen sends while joining already get
        // their reactions.
        arenaServer.onText([this](int, const std::string& text) { return reactions.react(text); });
        enter(7);
        link = upgradedConnection();
        // The head-up display data is in too: its first reply sends the weapon's look.
        EXPECT_TRUE(framesUntil(
            [&] { return screen->joined && screen->spawned && !screen->entryBookingInFlight && screen->hudApplied; }));
        ArenaScreen& s = *screen;
        s.requests.clear();
        s.world.enemies.clear();
        s.world.players.clear();
        s.world.crates.clear();
        s.playerX = 0.0f;
        s.playerZ = 0.0f;
        s.playerYaw = 0.0f;
        s.safeZoneActive = false;
        s.fightRect = FightRect{};
        // A round maximum keeps the later figures easy to follow: a flame of 9 percent takes 90,
        // and the hit messages report player_max_hp 1000.
        s.world.localHp = 1000.0;
        s.world.localMaxHp = 1000.0;
        // With no critical chance the damage bounds in the hit tests need no doubling, and the
        // fixed seed makes the rolls repeat from run to run.
        s.critChancePct = 0.0;
        combatRandom().seed(20261215);
        return s;
    }

    // Needs joinedScreen() first, because link is set there. The result covers the connection so
    // far and not just the time since the last call: a test that sees one hit, then a blocked
    // swing, then another hit reads sizes 1, 1 and 2.
    std::vector<json> sent(const std::string& type) { return sentBeforeMarker(link, type); }

    // Answers the screen's messages through the handler set in joinedScreen(), and keeps hit
    // points of its own for the creatures and crates a test registers.
    standin::ArenaReactions reactions;
    int link = 0;
};

// ---- The combat record

struct ProfileCase {
    const char* name;
    // Kept as raw text and not as parsed JSON, so that number spellings such as 4.9e12 and a top
    // level of the wrong type reach the screen's own parser.
    std::string loader;
    std::function<void(const ArenaScreen&)> check;
};

// GoogleTest finds this overload by argument type and prints the case name on failure; without it
// the parameter would appear as a dump of bytes.
void PrintTo(const ProfileCase& c, std::ostream* out) { *out << c.name; }

class ProfileReading : public Combat, public ::testing::WithParamInterface<ProfileCase> {};

// The session has to be filled before the screen is built, because the constructor reads the
// profile. The check runs straight afterwards, with no frame in between that could change the
// fields.
TEST_P(ProfileReading, KeepsEveryDigitAndTheActiveSlot) {
    app.config.arena_ws_url = arena_test::deadWsUrl();
    arena_test::fillSession(app.session, 7, GetParam().loader);
    screen = std::make_unique<ArenaScreen>(app);
    GetParam().check(*screen);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, ProfileReading,
    ::testing::Values(
        ProfileCase{"large figures and ids",
                    R"({"combat":{"static_base_damage":16777217,"active_weapon_damage":true,"crit_chance_pct":"12.5",
                        "weapon_durability":4.9e12,"active_weapon_slot":3},
                        "weapons":[{"slot":2,"inv_id":9007199254740993,"name":"Speer","dmg":"30","durability":-7e20}]})",
                    [](const ArenaScreen& s) {
                        // 16777217 is 2^24 + 1, the first whole number a float cannot hold.
                        // Passing it through a float would give 16777216 and fail here.
                        EXPECT_EQ(s.staticBaseDamage, 16777217.0);
                        // A JSON true counts as the number 1, and the crit chance on the next line
                        // is read from the text "12.5".
                        EXPECT_EQ(s.activeWeaponDamage, 1.0);
                        EXPECT_EQ(s.critChancePct, 12.5);
                        // 4.9e12 does not fit into 32 bits and is limited to the largest value;
                        // the weapon's -7e20 below ends at the smallest. A plain cast of such a
                        // double would be undefined behaviour.
                        EXPECT_EQ(s.weaponDurability, INT32_MAX);
                        // Slot 3 is kept although the list holds no weapon for it: no entry is
                        // marked active, so the combat record decides.
                        EXPECT_EQ(s.activeWeaponSlot, 3);
                        ASSERT_EQ(s.weapons.size(), 1u);
                        // 9007199254740993 is 2^53 + 1, which a double would round to its even
                        // neighbour. The id therefore has to stay an integer all the way from the
                        // text.
                        EXPECT_EQ(s.weapons[0].invId, 9007199254740993);
                        EXPECT_EQ(s.weapons[0].damage, 30);
                        EXPECT_EQ(s.weapons[0].durability, INT32_MIN);
                    }},
        ProfileCase{"active slot outside 1..9",
                    R"({"combat":{"active_weapon_slot":2},
                        "weapons":[{"slot":2,"inv_id":5,"name":"Gladius"},{"slot":10,"inv_id":6,"name":"Speer","active":1}]})",
                    [](const ArenaScreen& s) {
                        // The entry of slot 10 is dropped from the list, yet its active flag still
                        // counts and overrides the 2 from the combat record. The screen is left
                        // with an active slot that has no weapon behind it.
                        ASSERT_EQ(s.weapons.size(), 1u);
                        EXPECT_EQ(s.activeWeaponSlot, 10);
                        json look = json::object();
                        s.appendWeaponVisual(look);
                        // With no entry for slot 10 the message says just that there is no weapon,
                        // and the dropped entry's name "Speer" does not make the spear test true.
                        EXPECT_EQ(look, json({{"hasWeapon", false}}));
                        EXPECT_FALSE(s.hasSpearEquipped());
                    }},
        ProfileCase{"a later active weapon wins", R"({"weapons":[{"slot":4,"active":1},{"slot":6,"active":true},{"slot":5}]})",
                    [](const ArenaScreen& s) {
                        // Slots 4 and 6 are both marked, once as 1 and once as true. The list is
                        // taken in order, so 6 replaces 4, and the unmarked slot 5 changes
                        // nothing.
                        EXPECT_EQ(s.activeWeaponSlot, 6);
                        EXPECT_EQ(s.weaponDurability, 100);
                    }},
        ProfileCase{"not an object", "[1,2,3]", [](const ArenaScreen& s) {
                        // A top-level array carries no profile, so the defaults stand: slot 1,
                        // durability 100 and no weapons.
                        EXPECT_EQ(s.activeWeaponSlot, 1);
                        EXPECT_EQ(s.weaponDurability, 100);
                        EXPECT_TRUE(s.weapons.empty());
                        EXPECT_EQ(s.protectionMax, 0);
                    }}));

// ---- The weapon look and the spear test

struct LookCase {
    const char* name;
    WeaponEntry entry;
    WeaponVisual visual;
    json expected;  // the keys checked; "absent" marks keys that must be missing
    bool spear;
};

void PrintTo(const LookCase& c, std::ostream* out) { *out << c.name; }

class WeaponLook : public Combat, public ::testing::WithParamInterface<LookCase> {};

// Puts one weapon in hand with one look to choose from, so the result shows whether the lookup
// matched by id, by name or not at all.
TEST_P(WeaponLook, IsWrittenIntoTheMessage) {
    const LookCase& c = GetParam();
    app.config.arena_ws_url = arena_test::deadWsUrl();
    ArenaScreen& s = enter(7);
    s.weapons = {c.entry};
    s.activeWeaponSlot = c.entry.slot;
    s.weaponVisuals = {c.visual};
    json message = json::object();
    s.appendWeaponVisual(message);
    for (const auto& [key, value] : c.expected.items()) {
        // The text "absent" is a marker within the expected object and is handled before the value
        // comparison. A key expected to be null is a different case: it has to be present.
        if (value == "absent") {
            EXPECT_FALSE(message.contains(key)) << key << " in " << message.dump();
            continue;
        }
        ASSERT_TRUE(message.contains(key)) << key << " missing in " << message.dump();
        // Scales are held as floats and written as doubles, so fractional numbers get a tolerance.
        // Texts, flags, nulls and whole numbers have to match exactly.
        if (value.is_number_float() && message[key].is_number())
            EXPECT_NEAR(message[key].get<double>(), value.get<double>(), 1e-5) << key;
        else
            EXPECT_EQ(message[key], value) << key;
    }
    EXPECT_EQ(s.hasSpearEquipped(), c.spear);
}

// The rotation rx is always 1.5 so that a test can recognise it in the message, and an empty bone
// stands for no bone.
WeaponVisual look(int64_t id, const char* name, const char* model, float x, float y, float z, float scale,
                  const char* bone = "") {
    WeaponVisual v;
    v.invId = id;
    v.name = name;
    v.model = model;
    v.x = x;
    v.y = y;
    v.z = z;
    v.rx = 1.5f;
    v.scale = scale;
    v.bone = bone;
    return v;
}

// An axe scale of 0.2 goes out as 8 while 12 stays 12, and the spear's 2 goes out as 7. A look is
// found by id or by exact name, but two ids of 0 do not match each other. The horn model makes a
// spear only when its look was found by id; with the same look found by name the spear test stays
// false. The name "Speer" is enough by itself, even without a look.
INSTANTIATE_TEST_SUITE_P(
    Looks, WeaponLook,
    ::testing::Values(
        LookCase{"axe of small scale", weapon(1, 40, "Streitaxt"), look(40, "Streitaxt", "assets/models/weapons/1AXT.glb", 0.0f, 0.08f, 0.02f, 0.2f),
                 json({{"hasWeapon", true}, {"weapon_scale", 8.0}, {"scale", 8.0}, {"weapon_slot", 1},
                       {"special_weapon", "assets/models/weapons/1AXT.glb"}, {"dust", nullptr}}),
                 false},
        LookCase{"axe of large scale", weapon(1, 40, "Streitaxt"), look(40, "Streitaxt", "x/1axt.glb", 0.0f, 2.0f, 0.02f, 12.0f),
                 json({{"weapon_scale", 12.0}}), false},
        LookCase{"spear look", weapon(2, 41, "Holzspeer"), look(41, "Holzspeer", "assets/models/speer.glb", 0.1f, 0.1f, 0.1f, 2.0f, "hand_r"),
                 json({{"weapon_scale", 7.0}, {"weapon_slot", 2}}), true},
        LookCase{"found by exact name only", weapon(3, 0, "Waffe X"), look(77, "Waffe X", "assets/models/cornu.glb", 0.0f, 0.0f, 0.0f, 1.0f),
                 json({{"hasWeapon", true}, {"weapon_name", "Waffe X"}}), false},
        LookCase{"found by id for the spear test", weapon(3, 77, "Waffe X"), look(77, "Waffe X", "assets/models/cornu.glb", 0.0f, 0.0f, 0.0f, 1.0f),
                 json({{"hasWeapon", true}}), true},
        LookCase{"no look", weapon(1, 5, "Gladius"), look(6, "Dolch", "d.glb", 0.0f, 0.0f, 0.0f, 1.0f),
                 json({{"hasWeapon", false}, {"special_weapon", "absent"}, {"dust", "absent"}}), false},
        LookCase{"Speer with a capital S", weapon(1, 0, "Speer"), look(0, "x", "x.glb", 0.0f, 0.0f, 0.0f, 1.0f),
                 json({{"hasWeapon", false}}), true}));

// The look's x 0, y 0.08 and z 0.02 go out as 0.02, 0.33 and 0.02, and its scale 0.2 as 8, while
// the rotation passes unchanged. The receiver thus gets the adjusted placement and not the figures
// stored in the look.
TEST_F(Combat, WeaponTransformCarriesTheAdjustedPlacementAndTheBoneOnlyWhenSet) {
    app.config.arena_ws_url = arena_test::deadWsUrl();
    ArenaScreen& s = enter(7);
    s.weapons = {weapon(1, 40, "Streitaxt")};
    s.weaponVisuals = {look(40, "Streitaxt", "assets/models/weapons/1Axt.glb", 0.0f, 0.08f, 0.02f, 0.2f)};
    json message = json::object();
    s.appendWeaponVisual(message);
    const json& t = message.at("weapon_transform");
    EXPECT_NEAR(t.at("x").get<double>(), 0.02, 1e-6);
    EXPECT_NEAR(t.at("y").get<double>(), 0.33, 1e-6);
    EXPECT_NEAR(t.at("z").get<double>(), 0.02, 1e-6);
    EXPECT_NEAR(t.at("rx").get<double>(), 1.5, 1e-6);
    EXPECT_NEAR(t.at("scale").get<double>(), 8.0, 1e-6);
    EXPECT_FALSE(t.contains("bone"));

    s.weaponVisuals[0].bone = "hand_r";
    s.activeAlloyType = "fire";
    s.activeAlloyHits = 3;
    message = json::object();
    s.appendWeaponVisual(message);
    EXPECT_EQ(message.at("weapon_transform").at("bone"), "hand_r");
    EXPECT_EQ(message.at("dust"), "fire");
    // The type is still "fire", but no hits are left. The same message object is reused, so the
    // old "fire" in it has to be overwritten with null; leaving the key out would keep the stale
    // value.
    s.activeAlloyHits = 0;
    s.appendWeaponVisual(message);
    EXPECT_TRUE(message.at("dust").is_null());
}

// ---- The weapon switch against the stand-in back end

TEST_F(Combat, SwitchBooksTheInventoryIdThenAppliesTheReplyAndForcesAState) {
    // Follows one switch from the request through the reply to the messages. The slot stays at 1
    // until the back end has agreed, so a refusal has nothing to undo.
    ArenaScreen& s = joinedScreen();
    // Entry already sends looks of its own, so the switch is measured as one more than this count.
    const std::size_t looksBefore = sent("weapon_visual").size();
    s.weaponVisuals = {look(9002, "Speer", "assets/models/speer.glb", 0.0f, 0.0f, 0.0f, 1.0f)};
    // Asking for the slot already in hand starts no request.
    s.switchWeapon(1);  // the weapon in hand
    EXPECT_FALSE(s.switchRequest.has_value());
    s.switchWeapon(2);
    ASSERT_TRUE(s.switchRequest.has_value());
    // Were this second request accepted, the pending slot would become 3 and the reply for slot 2
    // would be applied to the wrong weapon.
    s.switchWeapon(3);  // ignored while one is in flight
    EXPECT_EQ(s.pendingSwitchSlot, 2);
    EXPECT_EQ(s.activeWeaponSlot, 1);
    // The reply comes over a real connection, so the poll is repeated until it has been applied;
    // moving the test clock would not bring it any sooner.
    ASSERT_TRUE(arena_test::waitFor([&] { return s.activeWeaponSlot == 2; }, [&] { s.pollWeaponSwitch(); }));
    const auto bookings = web.bookings("switch_weapon");
    ASSERT_EQ(bookings.size(), 1u);
    // The booking names the weapon by inventory id and does not mention the slot.
    EXPECT_EQ(bookings[0], json({{"action", "switch_weapon"}, {"inventory_id", 9002}}));
    // Durability and both damage figures now come from the reply, and the list entry of slot 2 is
    // updated with them, so the weapon in hand and the list agree.
    EXPECT_EQ(s.weaponDurability, 5);
    EXPECT_EQ(s.activeWeaponDamage, 24.0);
    EXPECT_EQ(s.staticBaseDamage, 12.0);
    EXPECT_EQ(s.weapons.at(1).durability, 5);
    EXPECT_TRUE(s.hasSpearEquipped());

    const auto looks = sent("weapon_visual");
    ASSERT_EQ(looks.size(), looksBefore + 1);
    EXPECT_EQ(looks.back().at("slot"), 2);
    EXPECT_EQ(looks.back().at("name"), "assets/models/speer.glb");
    // The forced state follows the look and carries the new slot.
    const auto texts = connection(link).texts();
    // Both indexes start at -1 and later matches overwrite earlier ones, so lookAt ends at the
    // last look sent. If no state with slot 2 follows a look, stateAfter stays -1 and the
    // comparison below fails.
    int lookAt = -1, stateAfter = -1;
    for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
        // Parsing without exceptions turns a text that is not JSON into a discarded value, which
        // the next line skips.
        const json m = json::parse(texts[i], nullptr, false);
        if (!m.is_object()) continue;
        if (m.value("t", "") == "weapon_visual") lookAt = i;
        if (lookAt >= 0 && i > lookAt && m.value("t", "") == "state" && m.value("weapon_slot", 0) == 2) stateAfter = i;
    }
    EXPECT_GT(stateAfter, lookAt);
}

struct RefusalCase {
    const char* name;
    ArenaBackEnd::Answer answer;  // status 0: the stand-in's own answer
    const char* notice;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class SwitchRefusal : public Combat, public ::testing::WithParamInterface<RefusalCase> {};

// A refused switch has to leave slot and durability as they were. The wait watches the request and
// not the slot, since the slot is exactly what must not change.
TEST_P(SwitchRefusal, LeavesTheWeaponAndShowsTheNotice) {
    ArenaScreen& s = joinedScreen();
    s.weapons.push_back(weapon(5, 123456, "Fremde Klinge"));
    if (GetParam().answer.status != 0) web.arena->scriptAction("switch_weapon", GetParam().answer);
    s.switchWeapon(5);
    ASSERT_TRUE(arena_test::waitFor([&] { return !s.switchRequest.has_value(); }, [&] { s.pollWeaponSwitch(); }));
    EXPECT_EQ(s.activeWeaponSlot, 1);
    EXPECT_EQ(s.weaponDurability, 88);
    EXPECT_EQ(s.noticeText, GetParam().notice);
    // The notice is stamped with the test clock, which stands still during the wait, so the times
    // can be compared exactly.
    EXPECT_EQ(s.noticeTime, clock.now);
}

// A message in the refusal is shown as it is. The 500 has no JSON body, so the general text
// appears. The last case shows that the text "ja" is no success and that an empty message also
// falls back to the general text.
INSTANTIATE_TEST_SUITE_P(
    Replies, SwitchRefusal,
    ::testing::Values(RefusalCase{"unknown id", {0, ""}, "Diese Waffe besitzt du nicht."},
                      RefusalCase{"server error", {500, "kaputt"}, "Waffenwechsel fehlgeschlagen"},
                      RefusalCase{"success as text", {200, R"({"success":"ja","message":""})"}, "Waffenwechsel fehlgeschlagen"}));

// ---- The melee strike

struct ConeCase {
    // The three hit lists hold the expected ids in the order they are sent, separately for
    // creatures, players and crates; an empty list means that no message of that type may appear.
    const char* name;
    std::vector<Enemy> creatures;
    std::vector<RemotePlayer> players;
    std::vector<Crate> crates;
    std::vector<int> enemyHits;
    std::vector<int64_t> pvpHits;
    std::vector<int> crateHits;
    float top = 65.0f;  // the fight rectangle's top edge; beyond it lies the safe zone
};

void PrintTo(const ConeCase& c, std::ostream* out) { *out << c.name; }

class MeleeCone : public Combat, public ::testing::WithParamInterface<ConeCase> {};

// Runs one strike over a prepared world and compares the targets reported to the server, which
// shows the choice of target without looking into the strike itself.
TEST_P(MeleeCone, PicksTargetsByRangeAndFacing) {
    const ConeCase& c = GetParam();
    ArenaScreen& s = joinedScreen();
    // The third figure is the top edge. With 3 there, a target at z = 4 is within melee reach but
    // outside the fight rectangle.
    s.fightRect = FightRect{65.0f, 65.0f, c.top, 65.0f};
    for (const Enemy& e : c.creatures) s.world.enemies[e.id] = e;
    for (const RemotePlayer& p : c.players) s.world.players[p.id] = p;
    for (const Crate& k : c.crates) s.world.crates[k.id] = k;
    s.meleePending = true;
    s.meleeStrike();
    // The strike uses up the pending flag and sets strikeStartedAt back to -1, so a hit resolved
    // later does not profit from a strike window left open.
    EXPECT_FALSE(s.meleePending);
    EXPECT_EQ(s.strikeStartedAt, -1.0);

    std::vector<int> enemies, crates;
    std::vector<int64_t> players;
    for (const json& m : sent("enemy_hit")) enemies.push_back(m.at("enemy_id").get<int>());
    for (const json& m : sent("crate_hit")) crates.push_back(m.at("crate_id").get<int>());
    for (const json& m : sent("pvp_hit")) players.push_back(m.at("target").get<int64_t>());
    EXPECT_EQ(enemies, c.enemyHits);
    EXPECT_EQ(players, c.pvpHits);
    EXPECT_EQ(crates, c.crateHits);
}

// Clan 77 is spared in the cases and clan 78 is hit, so 77 is the clan of the test's own player.
RemotePlayer withClan(RemotePlayer p, int64_t clan) {
    p.clanId = clan;
    return p;
}

// A player beyond the edge counts as resting only with this flag; in the same place without it the
// player is hit.
RemotePlayer resting(RemotePlayer p) {
    p.mapSafeActive = true;
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Strikes, MeleeCone,
    ::testing::Values(
        ConeCase{"creature 4.9 ahead", {creature(1, 0.0f, 4.9f)}, {}, {}, {1}, {}, {}},
        ConeCase{"creature 5.0 ahead", {creature(1, 0.0f, 5.0f)}, {}, {}, {}, {}, {}},
        ConeCase{"61 degrees off", {creature(1, 2.5f * std::sin(61 * kDeg), 2.5f * std::cos(61 * kDeg))}, {}, {}, {}, {}, {}},
        ConeCase{"59 degrees off", {creature(1, 2.5f * std::sin(59 * kDeg), 2.5f * std::cos(59 * kDeg))}, {}, {}, {1}, {}, {}},
        ConeCase{"nearest of two", {creature(1, 0.0f, 2.5f), creature(2, 0.3f, 1.0f)}, {}, {}, {2}, {}, {}},
        ConeCase{"dead creature skipped", {creature(1, 0.0f, 1.0f, 0.0), creature(2, 0.0f, 2.0f)}, {}, {}, {2}, {}, {}},
        ConeCase{"creature outside the fight rectangle", {creature(1, 0.0f, 4.0f)}, {}, {}, {}, {}, {}, 3.0f},
        ConeCase{"crate 1.9 behind", {}, {}, {crate(7, 0.0f, -1.9f)}, {}, {}, {7}},
        ConeCase{"crate 2.0 behind", {}, {}, {crate(7, 0.0f, -2.0f)}, {}, {}, {}},
        ConeCase{"crate only without a creature", {creature(1, 0.0f, 2.0f)}, {}, {crate(7, 0.0f, -1.0f)}, {1}, {}, {}},
        ConeCase{"creature and player in one swing", {creature(1, 0.0f, 2.0f)}, {rival(55, 0.5f, 2.0f)}, {}, {1}, {55}, {}},
        ConeCase{"crate and player in one swing", {}, {rival(55, 0.5f, 2.0f)}, {crate(7, 1.0f, 0.0f)}, {}, {55}, {7}},
        ConeCase{"clan mate spared", {}, {withClan(rival(55, 0.0f, 2.0f), 77)}, {}, {}, {}, {}},
        ConeCase{"other clan hit", {}, {withClan(rival(55, 0.0f, 2.0f), 78)}, {}, {}, {55}, {}},
        ConeCase{"resting outside with map_safe_active", {}, {resting(rival(55, 0.0f, 4.0f))}, {}, {}, {}, {}, 3.0f},
        ConeCase{"outside without map_safe_active", {}, {rival(55, 0.0f, 4.0f)}, {}, {}, {55}, {}, 3.0f},
        ConeCase{"the own id is no target", {}, {rival(arena_test::kOwnId, 0.0f, 2.0f)}, {}, {}, {}, {}}));

// Checks one hit from the message to the local bookkeeping. The message carries the alloy count
// before the hit, here 4, while the screen afterwards holds 3.
TEST_F(Combat, EnemyHitCarriesTheRecordTheRollAndTheAlloy) {
    ArenaScreen& s = joinedScreen();
    s.world.enemies[3] = creature(3, 0.0f, 2.0f);
    s.activeAlloyType = "tin";
    s.activeAlloyHits = 4;
    const double switchLockBefore = app.session.switchLockUntil;
    s.meleeStrike();
    const auto hits = sent("enemy_hit");
    ASSERT_EQ(hits.size(), 1u);
    const json& m = hits[0];
    EXPECT_EQ(m.at("arena"), 7);
    EXPECT_EQ(m.at("league_id"), 7);
    EXPECT_EQ(m.at("durability"), 88);
    EXPECT_EQ(m.at("spear"), false);
    EXPECT_EQ(m.at("static_base_damage"), 12.0);
    EXPECT_EQ(m.at("active_weapon_damage"), 30.0);
    EXPECT_EQ(m.at("player_max_hp"), 1000);
    EXPECT_EQ(m.at("max"), 1000);
    EXPECT_EQ(m.at("weapon_slot"), 1);
    EXPECT_EQ(m.at("alloy_hits_left_before"), 4);
    EXPECT_EQ(m.at("dust"), "tin");
    EXPECT_EQ(m.at("skill_name"), "");
    EXPECT_EQ(m.at("skill_active"), false);
    EXPECT_EQ(m.at("skill_attack_mult"), 1.0);
    EXPECT_EQ(m.at("enemy_scale_source"), "");
    EXPECT_EQ(m.at("enemy_scale_hp_pct"), 0);
    const int64_t dmg = m.at("dmg").get<int64_t>();
    // Level 7, W 42: p = 0.35 * 7 / 250 + 0.65 * 42 / 8816610; tin doubles the sum.
    const double p = 0.35 * 7.0 / 250.0 + 0.65 * 42.0 / 8816610.0;
    // W is 12 + 30 = 42 and p is about 0.0098031. The lower bound is 2 * (9803.1 + 42), floored to
    // 19690; the upper one is 2 * (19606.2 + 42), floored to 39296, plus 1 because the comparison
    // is strict.
    EXPECT_GE(dmg, static_cast<int64_t>(std::floor(2.0 * (p * 1e6 + 42.0))));
    EXPECT_LT(dmg, static_cast<int64_t>(std::floor(2.0 * (p * 2e6 + 42.0))) + 1);
    // Damage numbers are keyed by "e" and the creature's id. The key is checked first because the
    // square brackets in the next line would insert an empty entry.
    ASSERT_TRUE(s.damageNumbers.count("e3"));
    EXPECT_EQ(s.damageNumbers["e3"].text, "-" + formatGrouped(static_cast<double>(dmg)));
    EXPECT_DOUBLE_EQ(s.damageNumbers["e3"].endTime, clock.now + 2.5);
    // A landed hit sets three times at once; the first of them starts the cool-down that later
    // swings and spears have to respect.
    EXPECT_EQ(s.lastHitDealtAt, clock.now);
    EXPECT_EQ(s.lastFightHitAt, clock.now);
    EXPECT_EQ(s.lastCombatAt, clock.now);
    // Landing a hit also extends the lock kept in the session, which the screen shares with the
    // rest of the app.
    EXPECT_GT(app.session.switchLockUntil, switchLockBefore);
    EXPECT_EQ(s.weaponWearHits, 1);
    // One alloy hit counted into the batch and written back for the slot.
    EXPECT_EQ(s.activeAlloyHits, 3);
    // The batch entry records the hit for a later booking, and its ws_server_consumed flag tells
    // the receiver that the arena server has already used up the charge.
    ASSERT_EQ(s.alloyHitBatch.size(), 1u);
    EXPECT_EQ(s.alloyHitBatch[0], json({{"kind", "enemy"}, {"weapon_slot", 1}, {"db_id", 3}, {"type", "tin"},
                                        {"ws_server_consumed", true}}));
    EXPECT_EQ(s.alloyBySlot.at(1).hitsLeft, 3);
}

// ---- Windows: the 0.8 s cool-down and the 0.05 s strike window

TEST_F(Combat, SecondSwingHalfASecondLaterLandsOnlyWhenTheFirstHitNothing) {
    // The swings come at 0, 0.5, 1.0 and 1.31 s. The first misses and starts no cool-down, so the
    // second lands. The third is 0.5 s after that hit and is blocked; it does not restart the
    // cool-down either, or the fourth, 0.31 s later, would be blocked too.
    ArenaScreen& s = joinedScreen();
    s.meleeStrike();  // nothing in reach
    clock.now += 0.5;
    s.world.enemies[1] = creature(1, 0.0f, 2.0f);
    s.meleeStrike();
    EXPECT_EQ(sent("enemy_hit").size(), 1u);
    clock.now += 0.5;
    s.meleeStrike();
    EXPECT_EQ(sent("enemy_hit").size(), 1u) << "0.5 s after a landed hit";
    clock.now += 0.31;  // past 0.8 s after the landed hit
    s.meleeStrike();
    EXPECT_EQ(sent("enemy_hit").size(), 2u);
}

// A spear reaching its target inside the cool-down disappears without a hit message, and it does
// not keep flying until a hit would be allowed again.
TEST_F(Combat, SpearArrivingHalfASecondAfterAMeleeHitIsUsedUpSilently) {
    ArenaScreen& s = joinedScreen();
    s.world.enemies[1] = creature(1, 0.0f, 2.0f);
    s.meleeStrike();
    ASSERT_EQ(sent("enemy_hit").size(), 1u);
    clock.now += 0.5;
    Projectile spear;
    spear.startX = 0.0f;
    spear.startZ = 0.0f;
    spear.dirX = 0.0f;
    spear.dirZ = 1.0f;
    // The spear starts 1.5 units along its path and gains about 0.37 in this step, so it is well
    // within reach of the creature at 2.0 and the cool-down alone stops the hit.
    spear.travelled = 1.5f;
    s.projectiles.push_back(spear);
    s.updateFireThrow(1.0f / 60.0f);
    EXPECT_TRUE(s.projectiles.empty());
    EXPECT_EQ(sent("enemy_hit").size(), 1u);
    // A resolve outside any strike faces the cool-down too; inside the window it lands.
    s.resolvePvpHit(55);
    EXPECT_TRUE(sent("pvp_hit").empty());
    // An open strike window lets a hit pass despite the cool-down. That is how one swing can hit a
    // creature and a player: the first hit would otherwise block the second.
    s.strikeStartedAt = clock.now - 0.049;
    s.resolvePvpHit(55);
    EXPECT_EQ(sent("pvp_hit").size(), 1u);
    // Just past 0.05 s the window is closed. The last hit is placed 0.1 s back, well inside the
    // cool-down, so nothing else can let this one through.
    s.strikeStartedAt = clock.now - 0.0501;
    s.lastHitDealtAt = clock.now - 0.1;
    s.resolvePvpHit(55);
    EXPECT_EQ(sent("pvp_hit").size(), 1u) << "0.05 s after the strike began";
}

// Resting needs both the safe zone flag and a place outside the rectangle. The player at x = 12 is
// past the edge at 10 while the creature at 9 is inside, so it is the player's own state that
// drops the hit.
TEST_F(Combat, HitsAreDroppedWhileRestingOutsideTheFightRectangle) {
    ArenaScreen& s = joinedScreen();
    s.fightRect = FightRect{10.0f, 10.0f, 10.0f, 10.0f};
    s.playerX = 12.0f;
    s.safeZoneActive = true;
    s.world.enemies[1] = creature(1, 9.0f, 2.0f);
    s.resolveEnemyHit(1, 0);
    s.resolvePvpHit(55);
    EXPECT_TRUE(sent("enemy_hit").empty());
    EXPECT_TRUE(sent("pvp_hit").empty());
    s.safeZoneActive = false;
    // The clock has not moved since the dropped hits, so this one landing also shows that a
    // dropped hit starts no cool-down.
    s.resolveEnemyHit(1, 0);
    EXPECT_EQ(sent("enemy_hit").size(), 1u);
}

// ---- The damage roll

struct RollCase {
    // The bounds low and high are those of a roll that is not critical; the test doubles them
    // where critShare is 1.
    const char* name;
    int32_t level;
    double base;
    double weapon;
    double crit;
    double low;   // every roll at least
    double high;  // every roll below
    double critShare;  // share of critical rolls expected (0 or 1)
};

void PrintTo(const RollCase& c, std::ostream* out) { *out << c.name; }

class DamageRoll : public Combat, public ::testing::WithParamInterface<RollCase> {};

// Uses many rolls from a fixed seed to check both the limits and the spread, so a roll stuck in
// the middle of its range fails as well.
TEST_P(DamageRoll, StaysInItsRangeAndSpreadsOverIt) {
    const RollCase& c = GetParam();
    app.config.arena_ws_url = arena_test::deadWsUrl();
    ArenaScreen& s = enter(7);
    app.session.level = c.level;
    s.staticBaseDamage = c.base;
    s.activeWeaponDamage = c.weapon;
    s.critChancePct = c.crit;
    combatRandom().seed(7);
    double lowest = 1e300, highest = 0.0;
    int crits = 0;
    constexpr int kRolls = 4000;
    for (int i = 0; i < kRolls; ++i) {
        bool crit = false;
        const double dmg = static_cast<double>(s.rollHitDamage(crit));
        if (crit) ++crits;
        lowest = std::min(lowest, dmg);
        highest = std::max(highest, dmg);
    }
    const double factor = c.critShare > 0.5 ? 2.0 : 1.0;
    // The roll is cut down to a whole number, so the smallest result can lie just below an exact
    // lower bound that has a fraction.
    EXPECT_GE(lowest, std::floor(c.low * factor));
    EXPECT_LT(highest, c.high * factor);
    // Uniform over the range: the extremes come near both ends.
    const double span = (c.high - c.low) * factor;
    // With 4000 uniform rolls the chance of missing the outer hundredth at one end is 0.99^4000,
    // about 3.5e-18, and the fixed seed makes the outcome repeat anyway.
    EXPECT_LT(lowest, c.low * factor + span * 0.01);
    EXPECT_GT(highest, c.high * factor - span * 0.01);
    EXPECT_EQ(crits, c.critShare > 0.5 ? kRolls : 0);
}

// Level 250 gives p = 0.35 and so 350000 to 700000; level 400 gives the same, as the level share
// is already full. The full weapon has 16 + 8816594 = 8816610, which brings p to 0.35 + 0.65 = 1,
// and the weapon figure is added on top. Beyond that p stays at 1 but the whole 20000000 is still
// added. A crit chance of -3 never strikes and 250 acts like 100.
INSTANTIATE_TEST_SUITE_P(
    Ranges, DamageRoll,
    ::testing::Values(RollCase{"level 250 without weapon", 250, 0.0, 0.0, 0.0, 350000.0, 700000.0, 0.0},
                      RollCase{"level 400 counts as 300", 400, 0.0, 0.0, 0.0, 350000.0, 700000.0, 0.0},
                      RollCase{"full weapon at level 300", 300, 16.0, 8816594.0, 0.0, 1000000.0 + 8816610.0,
                               2000000.0 + 8816610.0, 0.0},
                      RollCase{"beyond the full weapon", 300, 0.0, 20000000.0, -3.0, 1000000.0 + 20000000.0,
                               2000000.0 + 20000000.0, 0.0},
                      RollCase{"crit 100", 250, 0.0, 0.0, 100.0, 350000.0, 700000.0, 1.0},
                      RollCase{"crit 250 counts as 100", 250, 0.0, 0.0, 250.0, 350000.0, 700000.0, 1.0}));

// Repeats the roll with a second engine of the same seed. Swapping the two draws or adding another
// would change the results here, and with them the sequence for later rolls.
TEST_F(Combat, RollDrawsTheBonusThenTwoDrawsForTheCritical) {
    app.config.arena_ws_url = arena_test::deadWsUrl();
    ArenaScreen& s = enter(7);
    app.session.level = 250;
    s.staticBaseDamage = 0.0;
    s.activeWeaponDamage = 0.0;
    s.critChancePct = 50.0;
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        std::mt19937 mirror(seed);
        // Level 250 without a weapon leaves just the level share, so the bonus runs from 350000 to
        // 700000 with nothing added.
        const double p = 0.35;
        const double bonus = std::uniform_real_distribution<double>(p * 1000000.0, p * 2000000.0)(mirror);
        const bool critical = 50.0 > std::generate_canonical<double, 53>(mirror) * 100.0;
        const int64_t expected = static_cast<int64_t>(std::floor(bonus * (critical ? 2.0 : 1.0)));
        combatRandom().seed(seed);
        // Starts as the opposite of the expected answer, so a roll that forgets to write the flag
        // fails.
        bool crit = !critical;
        EXPECT_EQ(s.rollHitDamage(crit), expected) << seed;
        EXPECT_EQ(crit, critical) << seed;
        // The engine moved by exactly the draws of the mirror.
        EXPECT_EQ(combatRandom()(), mirror()) << seed;
    }
}

// Changes one influence at a time against the same plain roll, so the ratio of the two results is
// the factor of that influence.
TEST_F(Combat, RollAppliesAlloySkillAndWornWeapon) {
    app.config.arena_ws_url = arena_test::deadWsUrl();
    ArenaScreen& s = enter(7);
    app.session.level = 250;
    s.staticBaseDamage = 0.0;
    s.activeWeaponDamage = 0.0;
    // Reseeding before each roll gives the same bonus each time; without it the random spread
    // would hide the factors.
    const auto roll = [&] {
        combatRandom().seed(99);
        bool crit = false;
        return s.rollHitDamage(crit);
    };
    const int64_t plain = roll();
    ASSERT_GE(plain, 350000);
    struct Factor {
        const char* type;
        double factor;
    };
    for (const Factor f : {Factor{"tin", 2.0}, Factor{"poison", 3.0}, Factor{"fire", 4.0}, Factor{"gold", 6.0},
                           Factor{"silver", 1.0}}) {
        s.activeAlloyType = f.type;
        s.activeAlloyHits = 1;
        // The plain roll has already lost its fraction, while the roll with alloy multiplies
        // before cutting. The two can therefore differ by up to the factor itself, which is the
        // tolerance.
        EXPECT_NEAR(static_cast<double>(roll()), static_cast<double>(plain) * f.factor, f.factor) << f.type;
    }
    // The type alone does nothing once no hits are left. It is cleared afterwards so that it
    // cannot mix with the skill factors below.
    s.activeAlloyHits = 0;  // a used-up alloy adds nothing
    s.activeAlloyType = "gold";
    EXPECT_EQ(roll(), plain);
    s.activeAlloyType.clear();

    s.skillActive = true;
    s.skillName = "Akute St\xC3\xA4rke";
    // This skill doubles the damage and the next one lowers it to 0.9. The name has to match the
    // UTF-8 bytes exactly, and skillActive has to be set as well.
    EXPECT_NEAR(static_cast<double>(roll()), static_cast<double>(plain) * 2.0, 2.0);
    s.skillName = "Mutige Abwehr";
    EXPECT_NEAR(static_cast<double>(roll()), static_cast<double>(plain) * 0.9, 1.0);
    s.skillActive = false;  // the name alone does nothing
    EXPECT_EQ(roll(), plain);

    // A weapon without durability rolls 0, unless the hit is marked as a spear's, which then gets
    // the full plain damage.
    s.weaponDurability = 0;
    EXPECT_EQ(roll(), 0);
    s.spearHit = true;
    EXPECT_EQ(roll(), plain);
}

// ---- A worn weapon

TEST_F(Combat, WornWeaponLogsCreatureHitsWarnsOnPlayersAndStillHitsCrates) {
    ArenaScreen& s = joinedScreen();
    s.weaponDurability = 0;
    s.world.enemies[1] = creature(1, 0.0f, 2.0f);
    s.world.players[55] = rival(55, 0.5f, 2.0f);
    testing_support::LogCapture log;
    s.meleeStrike();
    EXPECT_TRUE(sent("enemy_hit").empty());
    EXPECT_TRUE(sent("pvp_hit").empty());
    EXPECT_EQ(log.count("Treffer ohne Schaden (Waffen-Haltbarkeit 0)"), 1) << log.all();
    EXPECT_EQ(floatingTextsShown(),
              std::vector<std::string>{"Waffe verschlissen \xE2\x80\x94 kein PvP-Schaden (nur Kisten)."});
    EXPECT_EQ(s.floatingTexts.back().colour, 0xFF0066FFu);
    // The second strike is 1 s after the warning, too soon for another. The crate strike follows 3
    // s after it, and as the player is still in reach the second warning appears there.
    clock.now += 1.0;
    s.meleeStrike();  // the warning waits 2.5 s
    EXPECT_EQ(s.floatingTexts.size(), 1u);

    // The creature has to go first, because a strike that finds a creature leaves the crate alone.
    s.world.enemies.clear();
    s.world.crates[7] = crate(7, 0.0f, 1.0f);
    clock.now += 2.0;
    s.meleeStrike();
    EXPECT_EQ(sent("crate_hit").size(), 1u);
    EXPECT_EQ(s.floatingTexts.size(), 2u);

    // A thrown spear does full damage with no durability left.
    s.world.crates.clear();
    s.world.enemies[1] = creature(1, 0.0f, 2.0f);
    // Waits out the 0.8 s cool-down that the crate hit started; otherwise the spear hit would be
    // dropped for that reason.
    clock.now += 1.0;
    // Sets by hand the mark that a spear in flight sets around its hit, and clears it again so
    // that a later hit would not count as thrown.
    s.spearHit = true;
    s.resolveEnemyHit(1, 0);
    s.spearHit = false;
    const auto hits = sent("enemy_hit");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_GE(hits[0].at("dmg").get<int64_t>(), 9800);  // level 7: p is about 0.0098
    EXPECT_EQ(hits[0].at("spear"), true);
    EXPECT_EQ(log.count("enemy_hit -> Gegner 1 (Wurf)"), 1) << log.all();
}

// The last hit of a charge goes out with a count of 1, asks the server for a refresh and removes
// the charge from both the hand and the slot table.
TEST_F(Combat, LastPvpHitOfACharge) {
    ArenaScreen& s = joinedScreen();
    s.world.players[55] = rival(55, 0.0f, 2.0f);
    s.activeAlloyType = "poison";
    s.activeAlloyHits = 1;
    s.alloyBySlot[1] = AlloyCharge{"poison", 1};
    s.meleeStrike();
    const auto hits = sent("pvp_hit");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].at("alloy_hits_left_before"), 1);
    EXPECT_EQ(hits[0].at("dust"), "poison");
    EXPECT_EQ(sent("alloy_refresh"), std::vector<json>{json({{"t", "alloy_refresh"}})});
    EXPECT_TRUE(s.activeAlloyType.empty());
    EXPECT_FALSE(s.alloyBySlot.count(1));
    EXPECT_TRUE(s.alloyHitBatch.empty()) << "a hit on a player adds nothing to the batch";

    // With the dust kept permanent the charge renews instead.
    clock.now += 1.0;
    // The second strike uses up the last hit as well, but the count goes back to alloyHitsMax,
    // here 9. The charge is written back for the slot and no further refresh is sent.
    s.dustPermanent = true;
    s.activeAlloyType = "fire";
    s.activeAlloyHits = 1;
    s.alloyHitsMax = 9;
    s.meleeStrike();
    EXPECT_EQ(sent("pvp_hit").size(), 2u);
    EXPECT_EQ(sent("alloy_refresh").size(), 1u);
    EXPECT_EQ(s.activeAlloyHits, 9);
    EXPECT_EQ(s.alloyBySlot.at(1).type, "fire");
}

TEST(CombatFormat, GroupsThousands) {
    EXPECT_EQ(formatGrouped(999), "999");
    EXPECT_EQ(formatGrouped(1000), "1.000");
    EXPECT_EQ(formatGrouped(1234567), "1.234.567");
    // The minus sign is not counted as a digit. Grouping by plain text length would turn -123 into
    // "-.123", which the last line rules out.
    EXPECT_EQ(formatGrouped(-1234), "-1.234");
    EXPECT_EQ(formatGrouped(-123), "-123");
}

// ---- Spears in flight

struct FlightCase {
    // The hit frame and the frame in which the spear vanishes are checked separately, so a spear
    // that lands but flies on, or vanishes without a hit, is noticed.
    const char* name;
    float dt;
    std::vector<Enemy> creatures;
    std::vector<RemotePlayer> players;
    int hitFrame;      // 0: no hit
    int goneFrame;     // the frame the spear is no longer in flight
    int enemyId;       // of the hit, 0 for a player
};

void PrintTo(const FlightCase& c, std::ostream* out) { *out << c.name; }

class SpearFlight : public Combat, public ::testing::WithParamInterface<FlightCase> {};

// Flies a spear from the origin along +z in fixed steps and notes the first frame with a hit and
// the first one without the spear.
TEST_P(SpearFlight, HitsInTheFirstFrameInReach) {
    const FlightCase& c = GetParam();
    ArenaScreen& s = joinedScreen();
    for (const Enemy& e : c.creatures) s.world.enemies[e.id] = e;
    for (const RemotePlayer& p : c.players) s.world.players[p.id] = p;
    Projectile spear;
    spear.dirX = 0.0f;
    spear.dirZ = 1.0f;
    s.projectiles.push_back(spear);
    int gone = 0;
    int hitFrame = 0;
    for (int frame = 1; frame <= 100 && gone == 0; ++frame) {
        clock.now += c.dt;
        s.updateFireThrow(c.dt);
        // The clock moves before the update, so lastHitDealtAt equals the present time only in the
        // frame that dealt the hit.
        if (hitFrame == 0 && s.lastHitDealtAt == clock.now) hitFrame = frame;
        if (s.projectiles.empty()) gone = frame;
    }
    EXPECT_EQ(hitFrame, c.hitFrame);
    EXPECT_EQ(gone, c.goneFrame);
    // The mark for thrown hits has to be off once the flight is over; left on, it would let a worn
    // sword do full damage.
    EXPECT_FALSE(s.spearHit);
    const auto enemyHits = sent("enemy_hit");
    const auto pvpHits = sent("pvp_hit");
    if (c.hitFrame == 0) {
        EXPECT_TRUE(enemyHits.empty());
        EXPECT_TRUE(pvpHits.empty());
    } else if (c.enemyId > 0) {
        ASSERT_EQ(enemyHits.size(), 1u);
        EXPECT_EQ(enemyHits[0].at("enemy_id"), c.enemyId);
        EXPECT_EQ(enemyHits[0].at("spear"), true);
        EXPECT_TRUE(pvpHits.empty());
    } else {
        EXPECT_TRUE(enemyHits.empty());
        ASSERT_EQ(pvpHits.size(), 1u);
        EXPECT_EQ(pvpHits[0].at("spear"), true);
    }
}

// At 22 units a second 39 frames of 1/60 s are needed to pass 14 units, since 38 reach just 13.93;
// at 0.1 s it takes 7, as 6 reach 13.2. For the creature at 3.0, frame 5 ends at 1.83 and is still
// 1.17 away, while frame 6 is 0.8 away. When a creature and a player are equally near, the
// creature takes the spear.
INSTANTIATE_TEST_SUITE_P(
    Flights, SpearFlight,
    ::testing::Values(
        // 1/60 s moves 0.367 units: 1.2 units are first reached in frame 4.
        FlightCase{"creature 1.0 ahead", 1.0f / 60.0f, {creature(1, 0.0f, 1.0f)}, {}, 4, 4, 1},
        // The point is first less than 1.1 from 3.0 at 2.2 units, frame 6.
        FlightCase{"creature 3 ahead", 1.0f / 60.0f, {creature(1, 0.0f, 3.0f)}, {}, 6, 6, 1},
        FlightCase{"creature and player together", 1.0f / 60.0f, {creature(1, 0.3f, 3.0f)}, {rival(55, -0.3f, 3.0f)}, 6, 6, 1},
        FlightCase{"player alone", 1.0f / 60.0f, {}, {rival(55, 0.0f, 3.0f)}, 6, 6, 0},
        FlightCase{"nothing: expires after 14 units", 1.0f / 60.0f, {}, {}, 0, 39, 0},
        // At 0.1 s a frame moves 2.2 units: whole frames would test 2.2 and 4.4,
        // both 1.14 away; steps of at most one unit find it in the second frame.
        FlightCase{"long frames through a creature", 0.1f, {creature(1, 0.3f, 3.3f)}, {}, 2, 2, 1},
        FlightCase{"long frames, nothing", 0.1f, {}, {}, 0, 7, 0}));

// ---- The spear stock

struct StockCase {
    // A reply may set the stock without a throw, so the two expectations are kept apart.
    const char* name;
    json reply;
    int32_t stock;
    bool thrown;
    const char* text;  // the floating text, "" for none
};

void PrintTo(const StockCase& c, std::ostream* out) { *out << c.name; }

class SpearStock : public Combat, public ::testing::WithParamInterface<StockCase> {};

// Hands the reply straight to its handler, without a request, so odd replies can be tried. The
// stock is set whether or not the spear flies, in the hand and in the list entry of slot 2, while
// slot 1 keeps its 88.
TEST_P(SpearStock, ReplySetsTheStockAndThrowsOnlyOnSuccess) {
    const StockCase& c = GetParam();
    ArenaScreen& s = joinedScreen();
    s.activeWeaponSlot = 2;
    s.weaponDurability = 5;
    s.spearRequestPending = true;
    s.playerYaw = 90.0f * kDeg;
    s.onSpearStockReply(c.reply, 1.0f, 0.0f, 2, false);
    EXPECT_FALSE(s.spearRequestPending);
    EXPECT_EQ(s.weaponDurability, c.stock);
    EXPECT_EQ(s.weapons.at(1).durability, c.stock);
    EXPECT_EQ(s.weapons.at(0).durability, 88) << "another slot";
    ASSERT_EQ(s.projectiles.size(), c.thrown ? 1u : 0u);
    const auto attacks = sent("attack");
    if (c.thrown) {
        EXPECT_EQ(s.projectiles[0].kind, 2);
        EXPECT_EQ(s.projectiles[0].range, 14.0f);
        EXPECT_EQ(s.projectiles[0].dirX, 1.0f);
        ASSERT_EQ(attacks.size(), 1u);
        EXPECT_EQ(attacks[0].at("spear"), true);
        EXPECT_EQ(attacks[0].at("weapon_slot"), 2);
        EXPECT_TRUE(s.floatingTexts.empty());
    } else {
        EXPECT_TRUE(attacks.empty());
        EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{c.text});
    }
}

// Both 1 and true count as success, the text "true" does not. The stock is cut to a whole number,
// 4.7 to 4 and 0.5 to 0, and a stock of 0 after the booking still throws the spear just paid for.
// A refusal can lower the stock too, and without a figure it stays at 5. 1e15 is limited to the
// 32-bit maximum.
INSTANTIATE_TEST_SUITE_P(
    Replies, SpearStock,
    ::testing::Values(StockCase{"4.7 left", json({{"success", 1}, {"new_durability", 4.7}}), 4, true, ""},
                      StockCase{"true, whole stock", json({{"success", true}, {"new_durability", 3}}), 3, true, ""},
                      StockCase{"half a spear left", json({{"success", true}, {"new_durability", 0.5}}), 0, true, ""},
                      StockCase{"success as text", json({{"success", "true"}}), 5, false, "Vorrat ersch\xC3\xB6pft!"},
                      StockCase{"refusal with message", json({{"success", false}, {"message", "Leer"}, {"new_durability", 0}}),
                                0, false, "Leer"},
                      StockCase{"transport failure", json::object(), 5, false, "Vorrat ersch\xC3\xB6pft!"},
                      StockCase{"huge stock", json({{"success", 1}, {"new_durability", 1e15}}), INT32_MAX, true, ""}));

// An empty stock is noticed before a request is made. joinedScreen() has emptied the request list,
// so finding it empty here means that this call added nothing.
TEST_F(Combat, EmptyStockShowsTheTextAndBooksNothing) {
    ArenaScreen& s = joinedScreen();
    s.weaponDurability = 0;
    s.launchSpear();
    EXPECT_TRUE(s.requests.empty());
    EXPECT_FALSE(s.spearRequestPending);
    EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{"Vorrat ersch\xC3\xB6pft!"});
}

// ---- The potion throw and flames

TEST_F(Combat, ThrowTargetFollowsTheRangeRules) {
    // The range is limited to 1 to 100 before it is used: 250 throws 100 units and 0.2 throws 1.
    // With the mouse taken by the interface the target lies straight ahead, which from the origin
    // at yaw 0 is (0, 100).
    ArenaScreen& s = joinedScreen();
    s.throwRange = 250.0f;  // counts as 100
    float ax = 0, az = 0, dx = 0, dz = 0, d = 0;
    ImGui::GetIO().WantCaptureMouse = true;  // no ground pick: straight ahead
    s.throwTarget(ax, az, dx, dz, d);
    EXPECT_FLOAT_EQ(d, 100.0f);
    EXPECT_FLOAT_EQ(dz, 1.0f);
    EXPECT_FLOAT_EQ(az, 100.0f);
    s.throwRange = 0.2f;  // counts as 1
    s.throwTarget(ax, az, dx, dz, d);
    EXPECT_FLOAT_EQ(d, 1.0f);
}

TEST_F(Combat, PotionIsReleasedFliesAndLandsWithItsMessages) {
    ArenaScreen& s = joinedScreen();
    // Sets the fields to the moment after the throw has been ordered, with the release 0.28 s
    // away. The direction 0.6, 0.8 has length 1, so the distance holds along it.
    s.fireReleasePending = true;
    s.fireThrowInFlight = true;
    s.fireAimShown = true;
    s.fireReleaseAt = clock.now + 0.28;
    s.throwDirX = 0.6f;
    s.throwDirZ = 0.8f;
    s.throwDistance = 20.0f;
    s.handFound = true;
    // The flight starts at the hand and not at the player, who stands at the origin. The target is
    // therefore 1 + 0.6 * 20 = 13 and 2 + 0.8 * 20 = 18.
    s.handPosition = glm::vec3(1.0f, 1.5f, 2.0f);
    // Clock and step move by the same amount throughout: 0.27 s is still short of the release, and
    // 0.29 s is past it.
    clock.now += 0.27;
    s.updateFireThrow(0.27f);
    EXPECT_TRUE(s.projectiles.empty());
    clock.now += 0.02;
    s.updateFireThrow(0.02f);
    ASSERT_EQ(s.projectiles.size(), 1u);
    EXPECT_TRUE(s.projectiles[0].fire);
    EXPECT_FLOAT_EQ(s.projectiles[0].flightTime, 1.15f);  // 0.04 * 20 + 0.38 capped
    const auto throws = sent("flame_throw");
    ASSERT_EQ(throws.size(), 1u);
    EXPECT_NEAR(throws[0].at("sx").get<double>(), 1.0, 1e-6);
    EXPECT_NEAR(throws[0].at("sz").get<double>(), 2.0, 1e-6);
    EXPECT_NEAR(throws[0].at("tx").get<double>(), 13.0, 1e-4);
    EXPECT_NEAR(throws[0].at("tz").get<double>(), 18.0, 1e-4);
    // After 1.1 s the potion is still short of its 1.15 s, and the throw stays marked as in
    // flight. The next 0.06 s carry it past the end, which clears the marks and sends the flame's
    // place.
    clock.now += 1.1;
    s.updateFireThrow(1.1f);
    EXPECT_EQ(s.projectiles.size(), 1u);
    EXPECT_TRUE(s.fireThrowInFlight);
    clock.now += 0.06;
    s.updateFireThrow(0.06f);
    EXPECT_TRUE(s.projectiles.empty());
    EXPECT_FALSE(s.fireThrowInFlight);
    EXPECT_FALSE(s.fireAimShown);
    const auto spawns = sent("flame_spawn");
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_NEAR(spawns[0].at("x").get<double>(), 13.0, 1e-4);
}

// The last field is the health after the first burn, which comes with the first update and not a
// second later.
struct BurnCase {
    const char* name;
    int64_t owner;
    bool transformed;
    bool resting;
    double hpAfterFirstSecond;
};

void PrintTo(const BurnCase& c, std::ostream* out) { *out << c.name; }

class FlameBurn : public Combat, public ::testing::WithParamInterface<BurnCase> {};

// Both flames reach the player, the creature and the rival. Each burns on its own, so 9 percent of
// 1000 is taken twice and 820 is left after the first tick.
TEST_P(FlameBurn, OwnFlamesBurnOncePerSecond) {
    const BurnCase& c = GetParam();
    ArenaScreen& s = joinedScreen();
    s.flameDamagePct = 9.0f;
    s.flames.push_back(Flame{1.0f, 1.0f, clock.now, clock.now + 20.0, c.owner});
    s.flames.push_back(Flame{-1.0f, 2.0f, clock.now, clock.now + 20.0, c.owner});
    s.world.enemies[4] = creature(4, 2.0f, 4.0f);
    s.world.players[55] = rival(55, -2.0f, 4.0f);
    // The transformation ends by epoch time in milliseconds and not by the test clock, so it is
    // set a minute ahead of the real time.
    if (c.transformed) s.transformUntilMs = epochMillis() + 60000;
    if (c.resting) {
        // Shrinks the rectangle until the player at 0.6 is just outside its edge at 0.5, which
        // together with the flag counts as resting and still leaves the player near both flames.
        s.fightRect = FightRect{0.5f, 0.5f, 0.5f, 0.5f};
        s.playerX = 0.6f;
        s.safeZoneActive = true;
    }
    s.updateFireThrow(1.0f / 60.0f);
    EXPECT_DOUBLE_EQ(s.world.localHp, c.hpAfterFirstSecond);
    // 0.99 s after the first burn nothing may happen; 1.01 s after it the second burn is due. The
    // health lost then has to be twice that of the first.
    clock.now += 0.99;
    s.updateFireThrow(1.0f / 60.0f);
    EXPECT_DOUBLE_EQ(s.world.localHp, c.hpAfterFirstSecond) << "within the second";
    clock.now += 0.02;
    s.updateFireThrow(1.0f / 60.0f);
    const double burnt = 1000.0 - c.hpAfterFirstSecond;
    EXPECT_DOUBLE_EQ(s.world.localHp, 1000.0 - 2.0 * burnt);

    const auto syncs = sent("sync_my_hp");
    const auto enemyHits = sent("enemy_hit");
    const auto pvpHits = sent("pvp_hit");
    // Flames of another player neither burn this one nor report hits from here, so no message may
    // leave the screen.
    if (c.owner != arena_test::kOwnId) {
        EXPECT_TRUE(syncs.empty());
        EXPECT_TRUE(enemyHits.empty());
        EXPECT_TRUE(pvpHits.empty());
        return;
    }
    // Two flames, two ticks: each reports the creature and the player.
    ASSERT_EQ(enemyHits.size(), 4u);
    // The whole message is compared, so an extra key fails too: a flame's hit carries none of the
    // weapon, alloy or skill fields. Two such hits go out at the same instant, which means the 0.8
    // s cool-down does not apply to them.
    EXPECT_EQ(enemyHits[0], json({{"t", "enemy_hit"}, {"arena", 7}, {"enemy_id", 4}, {"dmg", 1}, {"source", "flame"},
                                  {"spear", false}, {"x", s.playerX}, {"z", 0.0}, {"player_max_hp", 1000}, {"max", 1000}}));
    ASSERT_EQ(pvpHits.size(), 4u);
    EXPECT_EQ(pvpHits[0].at("target"), 55);
    EXPECT_EQ(pvpHits[0].at("source"), "flame");
    // A transformed or resting player loses nothing and sends no health, while the flames still
    // report the creature and the rival.
    if (burnt == 0.0) {
        EXPECT_TRUE(syncs.empty());
        return;
    }
    // Health is sent after each flame and not once per tick: 910, 820, 730 and 640.
    ASSERT_EQ(syncs.size(), 4u);
    EXPECT_EQ(syncs[0], json({{"t", "sync_my_hp"}, {"hp", 910.0}, {"max", 1000.0}}));
    EXPECT_EQ(syncs[1].at("hp"), 820.0);
    EXPECT_EQ(syncs[3].at("hp"), 640.0);
}

INSTANTIATE_TEST_SUITE_P(Flames, FlameBurn,
                         ::testing::Values(BurnCase{"two own flames", arena_test::kOwnId, false, false, 820.0},
                                           BurnCase{"transformed", arena_test::kOwnId, true, false, 1000.0},
                                           BurnCase{"resting in the safe zone", arena_test::kOwnId, false, true, 1000.0},
                                           BurnCase{"another player's flames", 99, false, false, 1000.0}));

// The burn stops at 0 and does not go negative, sends that 0 to the server and starts the booking
// of the death in the same update.
TEST_F(Combat, BurningToZeroBooksTheDeath) {
    ArenaScreen& s = joinedScreen();
    s.world.localHp = 50.0;
    s.flames.push_back(Flame{0.0f, 0.0f, clock.now, clock.now + 20.0, arena_test::kOwnId});
    s.updateFireThrow(1.0f / 60.0f);
    EXPECT_EQ(s.world.localHp, 0.0);
    EXPECT_TRUE(s.deathBookInFlight);
    EXPECT_EQ(sent("sync_my_hp").at(0).at("hp"), 0.0);
    // The clock now stands exactly at the flame's end time, which already counts as expired.
    clock.now += 20.0;
    s.updateFireThrow(1.0f / 60.0f);
    EXPECT_TRUE(s.flames.empty()) << "expired flames go";
}

// ---- Combat sounds

TEST_F(Combat, HitsQueuedDuringTheDownloadPlayAtMostTwentyFourTimes) {
    ArenaScreen& s = joinedScreen();
    std::mutex played;
    std::map<std::string, int> plays;
    // Counts plays by file name in place of making a sound. The lambda refers to this test's own
    // variables, so TearDown() has to replace it.
    combatSoundPlayer() = [&](const std::string& path) {
        std::lock_guard lock(played);
        ++plays[std::filesystem::path(path).filename().string()];
    };
    // Has to be set before the first attack, since that attack already starts the download.
    web.server.delay("/public/assets/audio/hit.mp3", standin::kHeldUntilReleased);
    s.updateFireThrow(0.0f);
    s.sendAttack(true, false);  // starts the download
    s.updateFireThrow(0.0f);
    // With the attack above these make 30 queued sounds, of which 24 are kept.
    for (int i = 0; i < 29; ++i) {
        s.sendAttack(true, false);
        s.updateFireThrow(0.0f);
    }
    EXPECT_EQ(s.hitSoundsPending, 24) << "the file is still on its way";
    web.server.delay("/public/assets/audio/hit.mp3", std::chrono::milliseconds(0));
    ASSERT_TRUE(arena_test::waitFor([&] { return s.hitSoundsPending == 0; }, [&] { s.updateFireThrow(0.0f); }));
    std::lock_guard lock(played);
    EXPECT_EQ(plays["hit.mp3"], 24);
    // Uses count(), because square brackets would add the missing key to the map.
    EXPECT_EQ(plays.count("kiste.mp3"), 0u);
}

// Each attacking creature has its own time of the last sound. 1.47 s is too early for the next one
// and 1.49 s is enough, so the limit lies slightly under one and a half seconds.
TEST_F(Combat, AttackingCreaturesQueueTheHitSoundEveryOneAndAHalfSeconds) {
    ArenaScreen& s = joinedScreen();
    combatSoundPlayer() = [](const std::string&) {};
    Enemy e = creature(4, 5.0f, 5.0f);
    e.anim = "attack";
    s.world.enemies[4] = e;
    s.updateFireThrow(0.0f);
    EXPECT_EQ(s.enemyAttackSoundAt.at(4), clock.now);
    const double first = clock.now;
    clock.now += 1.47;
    s.updateFireThrow(0.0f);
    EXPECT_EQ(s.enemyAttackSoundAt.at(4), first);
    clock.now += 0.02;
    s.updateFireThrow(0.0f);
    EXPECT_EQ(s.enemyAttackSoundAt.at(4), clock.now);
    // Once the creature stops attacking its entry is removed, so the table does not keep creatures
    // that are no longer fighting.
    s.world.enemies[4].anim = "idle";
    s.updateFireThrow(0.0f);
    EXPECT_FALSE(s.enemyAttackSoundAt.count(4));
}

// ---- Attacks

TEST_F(Combat, AttackStartsTheClipTheImpactTimeAndTheMessage) {
    ArenaScreen& s = joinedScreen();
    s.moveTargetActive = true;
    s.localAnimState.clip = "walk";
    s.sendAttack(true, false);
    EXPECT_TRUE(s.localAttacking);
    EXPECT_FALSE(s.moveTargetActive);
    EXPECT_EQ(s.localAnimState.clip, "attack");
    EXPECT_EQ(s.localAnimState.prevClip, "walk");
    EXPECT_EQ(s.localAnimState.blend, 0.0f);
    EXPECT_FLOAT_EQ(s.localAnimState.speed, 1.2f);
    EXPECT_TRUE(s.meleePending);
    EXPECT_DOUBLE_EQ(s.meleeImpactAt, clock.now + 0.25);
    EXPECT_EQ(s.hitSoundsPending, 1);
    const auto attacks = sent("attack");
    ASSERT_EQ(attacks.size(), 1u);
    EXPECT_EQ(attacks[0], json({{"t", "attack"}, {"x", 0.0}, {"z", 0.0}, {"ry", 0.0}, {"arena", 7}, {"asm", 1},
                                {"anim_time_ms", 0}, {"spear", false}}));
    // Faster with the agility skill: the strike lands after 0.2 s.
    s.skillActive = true;
    s.skillName = "Intuitive Agilit\xC3\xA4t";
    // The attack clip is already running, so there is nothing to fade from and the blend starts at
    // 1.
    s.sendAttack(true, false);
    EXPECT_EQ(s.localAnimState.blend, 1.0f);
    EXPECT_DOUBLE_EQ(s.meleeImpactAt, clock.now + 0.2);
    // An attack without a melee strike also withdraws the one still pending from the call before,
    // so that no stray hit lands later.
    s.sendAttack(false, false);
    EXPECT_FALSE(s.meleePending);
    EXPECT_EQ(s.meleeImpactAt, 0.0);
}

// ---- Wear, end to end with the arena stand-in's reactions

TEST_F(Combat, FiveLandedHitsWearTheWeaponAndBookOneDecayLater) {
    ArenaScreen& s = joinedScreen();
    reactions.setCrate(7, 10.0);
    s.world.crates[7] = crate(7, 0.0f, 1.0f);
    double fifthAt = 0.0;
    for (int i = 0; i < 5; ++i) {
        // 0.85 s is just beyond the 0.8 s cool-down, so every swing of the loop lands.
        clock.now += 0.85;
        s.meleeStrike();
        fifthAt = clock.now;
    }
    EXPECT_EQ(sent("crate_hit").size(), 5u);
    EXPECT_EQ(s.weaponDurability, 87);
    EXPECT_EQ(s.weapons.at(0).durability, 87);
    EXPECT_EQ(s.crateSoundsPending, 5);
    // The stand-in counted the hits and answered each.
    ASSERT_TRUE(framesUntil([&] { return reactions.crateHp(7) == 5.0 && s.world.crates.at(7).hp == 5.0; }));
    clock.now = fifthAt + 1.19;
    s.bookWeaponDecay();
    // 0.01 s before the booking is due the request list may not contain it, and the due time has
    // to remain set.
    for (const PendingRequest& r : s.requests) EXPECT_EQ(r.body.find("weapon_decay"), std::string::npos);
    EXPECT_GT(s.weaponDecayDueAt, 0.0);
    clock.now = fifthAt + 1.2;
    s.bookWeaponDecay();
    ASSERT_TRUE(pumpUntil([&] { return web.bookings("weapon_decay").size() == 1; }));
    EXPECT_EQ(s.weaponDecayDueAt, 0.0);
}

// The spear is the fifth hit: it completes the round and sets the counter back to 0, but wears
// nothing. The next four do not wear the weapon either, and the fifth melee hit after the spear
// brings it to 87.
TEST_F(Combat, FourMeleeHitsAndASpearHitWearNothing) {
    ArenaScreen& s = joinedScreen();
    for (int i = 0; i < 4; ++i) s.armWeaponDecay();
    s.spearHit = true;
    s.armWeaponDecay();
    s.spearHit = false;
    EXPECT_EQ(s.weaponDurability, 88);
    EXPECT_EQ(s.weaponWearHits, 0);
    for (int i = 0; i < 4; ++i) s.armWeaponDecay();
    EXPECT_EQ(s.weaponDurability, 88);
    s.armWeaponDecay();
    EXPECT_EQ(s.weaponDurability, 87);
    // At 0 durability five more hits neither push it below 0 nor arm a booking. The due time is
    // cleared first because the wear just before has set it.
    s.weaponDurability = 0;
    s.weaponDecayDueAt = 0.0;
    for (int i = 0; i < 5; ++i) s.armWeaponDecay();
    EXPECT_EQ(s.weaponDurability, 0);
    EXPECT_EQ(s.weaponDecayDueAt, 0.0);
}

TEST_F(Combat, ThrowBooksTheStockThenAttacksAndHitsAnsweredByTheServer) {
    ArenaScreen& s = joinedScreen();
    reactions.setCreature(501, 1e9);
    s.switchWeapon(2);
    ASSERT_TRUE(arena_test::waitFor([&] { return s.activeWeaponSlot == 2; }, [&] { s.pollWeaponSwitch(); }));
    ASSERT_TRUE(s.hasSpearEquipped());
    Enemy target = creature(501, 0.0f, 3.0f);
    target.max = 1e9;
    target.hp = 1e9;
    s.world.enemies[501] = target;
    s.launchSpear();
    EXPECT_TRUE(s.spearRequestPending);
    // The first booking is still on its way, so this call is ignored and a single spear is paid
    // for.
    s.launchSpear();  // one booking at a time
    ASSERT_TRUE(pumpUntil([&] { return !s.projectiles.empty(); }));
    const auto stock = web.bookings("spear_stock_use");
    ASSERT_EQ(stock.size(), 1u);
    EXPECT_EQ(stock[0], json({{"action", "spear_stock_use"}, {"amount", 1}}));
    EXPECT_EQ(s.weaponDurability, 4);
    EXPECT_EQ(sent("attack").at(0).at("spear"), true);
    // The creature stands 3 units ahead and is reached in the sixth step; the limit of ten ends
    // the loop if the spear never hits.
    for (int i = 0; i < 10 && !s.projectiles.empty(); ++i) {
        clock.now += 1.0 / 60.0;
        s.updateFireThrow(1.0f / 60.0f);
    }
    const auto hits = sent("enemy_hit");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].at("spear"), true);
    const double dmg = hits[0].at("dmg").get<double>();
    // The stand-in's enemy_dmg reaches the world.
    ASSERT_TRUE(framesUntil([&] {
        // The damage is a whole number and 1e9 fits a double exactly, so the remaining health can
        // be compared without a tolerance. The creature is looked up anew each time, because
        // frames may change the world.
        auto it = s.world.enemies.find(501);
        return it != s.world.enemies.end() && it->second.hp == 1e9 - dmg;
    }));
    EXPECT_EQ(reactions.creatureHp(501), 1e9 - dmg);
}

}  // namespace combat_test
