// The server's events acted on by the screen, queued as the world queues them,
// and the timed duties after them, on the test clock.
#include "tests/arena/ArenaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using arena_test::ArenaFixture;
using arena_test::json;

using arena_test::kOwnId;

// Fixture for events and timed duties without a server in the loop: a test puts JSON events into
// the world's queue, runs dispatchEvents itself and reads the result from the screen's fields or
// from the bookings waiting in its request list. Time is the test clock, so it moves only when a
// test adds to it, except for transformations, which are measured with epochMillis.
class ArenaEvents : public ArenaFixture {
protected:
    void SetUp() override {
        ArenaFixture::SetUp();
        ArenaScreen& s = enter(3);
        // Only what the events queue is looked at.
        s.requests.clear();
        // The own HP has to be known. With a maximum of 0 or below, a hit lowers nothing and books
        // no death, which a test further down checks on purpose.
        s.world.localMaxHp = 60.0;
        s.world.localHp = 60.0;
    }
    void dispatch(std::vector<json> events) {
        // Events go in behind one another and are handled by a single dispatchEvents, so a test
        // can check how several of them work together in one frame. The queue must be empty
        // afterwards, also for events that are ignored. The same call runs the timed duties.
        for (json& e : events) screen->world.events.push_back(std::move(e));
        screen->dispatchEvents();
        EXPECT_TRUE(screen->world.events.empty());
    }
    // The gameloop bodies queued and not yet sent.
    std::vector<json> queued(const std::string& action) const {
        std::vector<json> out;
        for (const PendingRequest& r : screen->requests) {
            // With exceptions turned off, a body that is no JSON parses to a discarded value. The
            // is_object check comes first because value() throws on anything but an object.
            json body = json::parse(r.body, nullptr, false);
            if (body.is_object() && body.value("action", "") == action) out.push_back(body);
        }
        return out;
    }
    ArenaScreen& s() { return *screen; }
};

// ---- Attacks, credits and totals

TEST_F(ArenaEvents, AttacksOfOthersQueueHitSoundsAndRestartTheirClip) {
    RemotePlayer& other = s().world.players[5];
    other.id = 5;
    s().playerAnimStates[5].clip = "walk";
    s().playerAnimStates[5].time = 2.0f;
    s().playerAnimStates[5].attackDone = true;
    // Two attacks in one frame count as two sounds, but the clip is reset only to its start: empty
    // name, time 0, attackDone cleared.
    dispatch({{{"t", "attack"}, {"id", 5}}, {{"t", "attack"}, {"id", 5}}});
    EXPECT_EQ(s().hitSoundsPending, 2);
    EXPECT_EQ(other.anim, "attack");
    EXPECT_EQ(s().playerAnimStates[5].clip, "");
    EXPECT_EQ(s().playerAnimStates[5].time, 0.0f);
    EXPECT_FALSE(s().playerAnimStates[5].attackDone);

    dispatch({{{"t", "attack"}, {"id", kOwnId}}});
    EXPECT_EQ(s().hitSoundsPending, 2);

    // A player the world does not know gets a sound but no animation record.
    dispatch({{{"t", "attack"}, {"id", 77}}, {{"t", "attack"}, {"id", 0}}});
    // Id 0 counts as somebody else too, so both events add a sound: 2 + 2 = 4. The records are
    // looked up with count, because operator[] would create the very entry that must not exist.
    EXPECT_EQ(s().hitSoundsPending, 4);
    EXPECT_EQ(s().playerAnimStates.count(77), 0u);
    EXPECT_FALSE(s().world.players.count(77));

    // 24 is the most hit sounds that can wait; a further attack leaves the count where it is.
    s().hitSoundsPending = 24;
    dispatch({{{"t", "attack"}, {"id", 5}}});
    EXPECT_EQ(s().hitSoundsPending, 24);
}

TEST_F(ArenaEvents, RewardsPersistedOverwriteOnlyNumbers) {
    ArenaSessionTotals& totals = app.session.arenaTotals;
    totals.kills = 9;
    totals.crates = 4;
    totals.silver = 1.0;
    totals.gold = 2.0;
    totals.sp = 33.0;
    // The kills come as the string "5" and are ignored, so 9 stays. The crates 3.9 are cut to 3,
    // silver keeps its fraction, and gold, which the event does not carry, keeps its 2.0.
    dispatch({{{"t", "reward_persisted"}, {"session_kills", "5"}, {"session_crates", 3.9}, {"session_silver", 12.5}}});
    EXPECT_EQ(totals.kills, 9);
    EXPECT_EQ(totals.crates, 3);
    EXPECT_DOUBLE_EQ(totals.silver, 12.5);
    EXPECT_DOUBLE_EQ(totals.gold, 2.0);
    // A 0 that is sent is a value and overwrites the gold, unlike a missing field. No event here
    // names sp, so it keeps its 33.
    dispatch({{{"t", "reward_persisted"}, {"session_kills", 5}, {"session_gold", 0}}});
    EXPECT_EQ(totals.kills, 5);
    EXPECT_DOUBLE_EQ(totals.gold, 0.0);
    EXPECT_DOUBLE_EQ(totals.sp, 33.0);
}

// ---- Holes, overlay, users

TEST_F(ArenaEvents, HolesOpenLockAndTeleport) {
    dispatch({{{"t", "hole_open"}}});
    EXPECT_TRUE(s().holesOpen);
    // Locking also takes back a click already made on a hole, so that it cannot act once the holes
    // are shut.
    s().holeClicked = true;
    dispatch({{{"t", "hole_locked"}}});
    EXPECT_FALSE(s().holesOpen);
    EXPECT_FALSE(s().holeClicked);
    // SetUp entered arena 3, and a teleport to that same arena sets no destination. The string "8"
    // is accepted as a number, and the negative destination after it leaves the 8 standing.
    dispatch({{{"t", "hole_teleport"}, {"dest", 3}}});
    EXPECT_EQ(s().holeTeleportDest, 0);
    dispatch({{{"t", "hole_teleport"}, {"dest", "8"}}});
    EXPECT_EQ(s().holeTeleportDest, 8);
    dispatch({{{"t", "hole_teleport"}, {"dest", -2}}});
    EXPECT_EQ(s().holeTeleportDest, 8);
}

TEST_F(ArenaEvents, OverlayEventReplacesOrRemovesTheOverlay) {
    s().overlayWidth = 2;
    s().overlayHeight = 1;
    s().overlayCells = {255, 0};
    // Without a url the event means that there is no overlay any more: cells and size are cleared
    // and nothing is left pending.
    dispatch({{{"t", "walk_block_overlay"}}});
    EXPECT_TRUE(s().overlayCells.empty());
    EXPECT_EQ(s().overlayWidth, 0);
    EXPECT_FALSE(s().overlayPending);
    // Only the part from "assets/" on is kept of the url, so "/x/assets/overlays/b.png" becomes
    // the asset path of "assets/overlays/b.png". The event marks the overlay as pending.
    dispatch({{{"t", "walk_block_overlay"}, {"url", "/x/assets/overlays/b.png"}}});
    EXPECT_TRUE(s().overlayPending);
    EXPECT_EQ(s().overlayPath, assetPath("assets/overlays/b.png"));
}

TEST_F(ArenaEvents, UsersListFillsTheOnlinePlayers) {
    // An old entry shows that the list is replaced and not added to. An event without players
    // still counts as an answer: the list is empty, yet received.
    s().onlineUsers.push_back({"alt", "", ""});
    dispatch({{{"t", "users_list"}}});
    EXPECT_TRUE(s().onlineUsers.empty());
    EXPECT_TRUE(s().onlineUsersReceived);
    // The entry with the empty name is dropped, which leaves three of four. A league_label wins
    // over the league_id ("Silber", not "Liga 9"), the id alone gives "Liga 3", and an empty id
    // gives no label.
    dispatch({{{"t", "users_list"},
               {"players",
                {{{"name", "Tessa"}, {"name_color", "#ff0"}, {"league_id", 3}},
                 {{"name", ""}, {"league_label", "Gold"}},
                 {{"name", "Brutus"}, {"league_label", "Silber"}, {"league_id", 9}},
                 {{"name", "Quenari"}, {"league_id", ""}}}}}});
    ASSERT_EQ(s().onlineUsers.size(), 3u);
    EXPECT_EQ(s().onlineUsers[0].name, "Tessa");
    EXPECT_EQ(s().onlineUsers[0].nameColor, "#ff0");
    EXPECT_EQ(s().onlineUsers[0].leagueLabel, "Liga 3");
    EXPECT_EQ(s().onlineUsers[1].leagueLabel, "Silber");
    EXPECT_EQ(s().onlineUsers[2].leagueLabel, "");
}

// ---- Damage numbers

TEST_F(ArenaEvents, DamageNumbersOverCreaturesAndPlayers) {
    // Amounts below 1 round down to 0 and show no number at all.
    dispatch({{{"t", "enemy_dmg"}, {"id", 12}, {"dmg", 0.9}}, {{"t", "hp_delta"}, {"id", "5"}, {"dmg", 0.5}}});
    EXPECT_TRUE(s().damageNumbers.empty());
    // The key is "e" or "p" plus the id, so a creature and a player with the same id do not
    // overwrite each other. Ids and amounts may come as strings. Fractions are cut (7.8 gives
    // "-7"), thousands get a dot, and a critical hit has its own colour.
    dispatch({{{"t", "enemy_dmg"}, {"id", 12}, {"dmg", 7.8}}, {{"t", "enemy_dmg"}, {"id", "13"}, {"dmg", 1234}, {"crit", true}},
              {{"t", "hp_delta"}, {"id", "5"}, {"dmg", "7.8"}}});
    ASSERT_EQ(s().damageNumbers.count("e12"), 1u);
    EXPECT_EQ(s().damageNumbers["e12"].text, "-7");
    EXPECT_EQ(s().damageNumbers["e12"].colour, 0xFFFFFFFFu);
    EXPECT_DOUBLE_EQ(s().damageNumbers["e12"].endTime, clock.now + 2.5);
    EXPECT_EQ(s().damageNumbers["e13"].text, "-1.234");
    EXPECT_EQ(s().damageNumbers["e13"].colour, 0xFF33DDFFu);
    EXPECT_EQ(s().damageNumbers["p5"].text, "-7");
    // One number per key: the next replaces it.
    dispatch({{{"t", "enemy_dmg"}, {"id", 12}, {"dmg", 40}}});
    EXPECT_EQ(s().damageNumbers["e12"].text, "-40");
    // The server's refusal of a hit takes the number over that player away again and leaves those
    // over creatures alone.
    dispatch({{{"t", "pvp_hit_reject"}, {"target", "5"}}});
    EXPECT_EQ(s().damageNumbers.count("p5"), 0u);
    EXPECT_EQ(s().damageNumbers.count("e12"), 1u);
}

// ---- Hits on the local player

struct HitCase {
    const char* name;
    json event;
    // Runs after the HP was set to 20 and before the event; null when the case needs nothing else.
    std::function<void(ArenaScreen&)> prepare;
    // If this equals the HP before the event, the case also expects no armour wear, no number and
    // no time of damage.
    double hpAfter;
    bool deathBooked;
    // Looked at only when deathBooked is true.
    bool pvpDeath;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of the
// raw bytes of the struct.
void PrintTo(const HitCase& c, std::ostream* out) { *out << c.name; }

class HitsTaken : public ArenaEvents, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitsTaken, LowerTheOwnHp) {
    const HitCase& c = GetParam();
    // 20 HP lie between the amounts used: 25 and 30 are lethal and stop at 0, while 7.9 counts as
    // 7 and leaves 13.
    s().world.localHp = 20.0;
    if (c.prepare) c.prepare(s());
    const double before = s().world.localHp;
    dispatch({c.event});
    EXPECT_DOUBLE_EQ(s().world.localHp, c.hpAfter);
    // Taken from the HP, so a case states only the HP it expects. AlreadyDead goes from 0 to 0 and
    // therefore counts as no hit.
    const bool hit = c.hpAfter != before;
    EXPECT_EQ(s().armorWearHits, hit ? 1 : 0);
    EXPECT_EQ(s().damageNumbers.count("self"), hit ? 1u : 0u);
    EXPECT_DOUBLE_EQ(s().lastDamageTakenAt, hit ? clock.now : 0.0);
    if (hit) {
        EXPECT_EQ(s().damageNumbers["self"].text, "-" + std::to_string(static_cast<int>(std::floor(c.event.value("dmg", 0.0)))));
        EXPECT_DOUBLE_EQ(s().damageNumbers["self"].endTime, clock.now + 3.0);
    }
    const std::vector<json> deaths = queued("player_died");
    EXPECT_EQ(deaths.size(), c.deathBooked ? 1u : 0u);
    if (c.deathBooked) {
        EXPECT_EQ(s().pvpDeath, c.pvpDeath);
        // The field is left out of the booking for a death by a creature, rather than sent as 0.
        EXPECT_EQ(deaths[0].contains("pvp_death"), c.pvpDeath);
    }
}

// Either from_enemy or an enemy_id makes the hit a creature's, so the death is not booked as one
// by a player. The last argument makes each case's name part of the test name, so names must be
// unique and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HitsTaken,
    ::testing::Values(
        HitCase{"LethalFromAPlayer", {{"t", "pvp_hit"}, {"to", "self"}, {"dmg", 30}, {"attacker_id", 5}}, nullptr, 0.0, true, true},
        HitCase{"LethalFromACreature", {{"t", "pvp_hit"}, {"to", "self"}, {"dmg", 30}, {"from_enemy", true}}, nullptr, 0.0, true,
                false},
        HitCase{"CreatureWithoutAttacker", {{"t", "pvp_hit"}, {"to", "self"}, {"dmg", 25}, {"enemy_id", 9}}, nullptr, 0.0, true,
                false},
        HitCase{"NotLethal", {{"t", "pvp_hit"}, {"to", "self"}, {"dmg", 7.9}}, nullptr, 13.0, false, false},
        HitCase{"Blocked", {{"t", "pvp_hit"}, {"to", "self"}, {"dmg", 30}, {"blocked", true}}, nullptr, 20.0, false, false},
        HitCase{"BelowOne", {{"t", "pvp_hit"}, {"to", "self"}, {"dmg", 0.7}}, nullptr, 20.0, false, false},
        HitCase{"ToSomeoneElse", {{"t", "pvp_hit"}, {"to", "5"}, {"dmg", 30}}, nullptr, 20.0, false, false},
        HitCase{"WhileTransformed", {{"t", "pvp_hit"}, {"to", "self"}, {"dmg", 30}},
                [](ArenaScreen& s) { s.transformUntilMs = epochMillis() + 60000; }, 20.0, false, false},
        HitCase{"InTheSafeZone", {{"t", "pvp_hit"}, {"to", "self"}, {"dmg", 30}},
                [](ArenaScreen& s) {
                    // Protection needs both the flag and a position in the zone. The case after
                    // this one sets only the flag and loses 5 of its 20 HP.
                    s.safeZoneActive = true;
                    s.playerX = 70.0f;
                },
                20.0, false, false},
        HitCase{"SafeZoneFlagButInTheFight", {{"t", "pvp_hit"}, {"to", "self"}, {"dmg", 5}},
                [](ArenaScreen& s) { s.safeZoneActive = true; }, 15.0, false, false},
        HitCase{"AlreadyDead", {{"t", "pvp_hit"}, {"to", "self"}, {"dmg", 5}},
                [](ArenaScreen& s) { s.world.localHp = 0.0; }, 0.0, false, false}),
    [](const auto& param) { return std::string(param.param.name); });

// A profile with a protection maximum of 0 leaves the own HP unknown: a hit is
// shown and worn, but it neither invents an HP nor books a death.
TEST_F(ArenaEvents, HitWhileTheOwnHpIsUnknownKillsNobody) {
    // Negative values stand for an HP nobody has told yet. In the second case the HP is exactly 0,
    // which must not read as dead while the maximum is 0 as well.
    const struct {
        const char* name;
        double hp;
        double maxHp;
    } cases[] = {{"NotKnownYet", -1.0, -1.0}, {"ProfileMaximumZero", 0.0, 0.0}};
    for (const auto& c : cases) {
        s().world.localHp = c.hp;
        s().world.localMaxHp = c.maxHp;
        s().protectionMax = 0;
        // The cases share one screen. Without this reset the second would find the wear and the
        // number of the first, and the wear would stand at 2.
        s().armorWearHits = 0;
        s().damageNumbers.clear();
        dispatch({{{"t", "pvp_hit"}, {"to", "self"}, {"dmg", 75}, {"attacker_id", 5}}});
        EXPECT_DOUBLE_EQ(s().world.localHp, c.hp) << c.name;
        EXPECT_DOUBLE_EQ(s().world.localMaxHp, c.maxHp) << c.name;
        EXPECT_TRUE(queued("player_died").empty()) << c.name;
        EXPECT_FALSE(s().deathBookInFlight) << c.name;
        EXPECT_FALSE(s().pvpDeath) << c.name;
        // The hit itself was real.
        EXPECT_EQ(s().damageNumbers["self"].text, "-75") << c.name;
        EXPECT_EQ(s().armorWearHits, 1) << c.name;
        EXPECT_DOUBLE_EQ(s().lastDamageTakenAt, clock.now) << c.name;
        // Nor does the watch of the next frame take it for a death.
        s().spawned = true;
        s().watchLeaveAndDeath();
        EXPECT_FALSE(s().dead) << c.name;
        EXPECT_FALSE(s().leavePending) << c.name;
    }
}

TEST_F(ArenaEvents, FifthHitTakenBooksArmourWear) {
    // The hits cost 5 of 60 HP in all, so no death gets in the way. The fifth makes one booking
    // and starts the count again at 0.
    for (int i = 0; i < 5; ++i) dispatch({{{"t", "pvp_hit"}, {"to", "self"}, {"dmg", 1}}});
    EXPECT_EQ(queued("armor_decay").size(), 1u);
    EXPECT_EQ(s().armorWearHits, 0);
}

TEST_F(ArenaEvents, DeathReasonsAndDowns) {
    // Set beforehand to show that a reason such as "fall" does not touch the flag. The death still
    // takes the HP to 0 and is booked with the flag as it stood.
    s().pvpDeath = true;
    dispatch({{{"t", "death_reason"}, {"reason", "fall"}}});
    EXPECT_TRUE(s().pvpDeath);
    EXPECT_DOUBLE_EQ(s().world.localHp, 0.0);
    ASSERT_EQ(queued("player_died").size(), 1u);
    EXPECT_EQ(queued("player_died")[0]["pvp_death"], 1);

    const struct {
        const char* reason;
        bool pvp;
    } reasons[] = {{"PvP", true}, {"enemy", false}, {"Flame_Beam", false}, {"pve", false}};
    for (const auto& r : reasons) {
        // The flag starts at the opposite of what is expected, so each of these reasons has to
        // write it. "PvP" shows that capitals do not matter.
        s().pvpDeath = !r.pvp;
        dispatch({{{"t", "death_reason"}, {"reason", r.reason}}});
        EXPECT_EQ(s().pvpDeath, r.pvp) << r.reason;
    }
    // The booking in flight is not repeated.
    EXPECT_EQ(queued("player_died").size(), 1u);
}

TEST_F(ArenaEvents, DownOfTheOwnPlayerOnly) {
    // Another player's down changes neither the own HP nor the bookings. The own id in the next
    // event does both and counts as a death by a player.
    dispatch({{{"t", "pvp_down"}, {"id", 5}}});
    EXPECT_DOUBLE_EQ(s().world.localHp, 60.0);
    EXPECT_TRUE(queued("player_died").empty());
    dispatch({{{"t", "pvp_down"}, {"id", kOwnId}}});
    EXPECT_TRUE(s().pvpDeath);
    EXPECT_DOUBLE_EQ(s().world.localHp, 0.0);
    ASSERT_EQ(queued("player_died").size(), 1u);
}

TEST_F(ArenaEvents, DeathWithUnknownMaximumLeavesTheHpAlone) {
    // Unlike a hit, which kills nobody while the HP is unknown, a death the server reports is
    // booked even then. Only the HP stays at -1 instead of going to 0.
    s().world.localMaxHp = -1.0;
    s().world.localHp = -1.0;
    dispatch({{{"t", "death_reason"}, {"reason", "pvp"}}});
    EXPECT_DOUBLE_EQ(s().world.localHp, -1.0);
    EXPECT_EQ(queued("player_died").size(), 1u);
}

// ---- Items of other players

TEST_F(ArenaEvents, ItemsOfOtherPlayersMakeTheirRecords) {
    // Transformations end on the clock of epochMillis, which runs on during the test, so their end
    // can only be held between a reading before and one after. Companions use the test clock and
    // are compared exactly.
    const int64_t before = epochMillis();
    // The lion has no length and gets 60 s; the bear's 0.2 s are raised to 1 s. A
    // transformed_until of 0 counts as absent, so duration_sec is used, while a real one is taken
    // as it is. The own id and id 0 make no record, which leaves four players, all created by the
    // event itself.
    dispatch({{{"t", "item_used"}, {"id", 31}, {"effect", "activate_companion_lion"}},
              {{"t", "item_used"}, {"id", 32}, {"effect", "activate_companion_bear"}, {"companion_duration_sec", 0.2}},
              {{"t", "item_used"}, {"id", 33}, {"effect", "transform"}, {"transformed_until", 0}, {"duration_sec", 2.5}},
              {{"t", "item_used"}, {"id", 34}, {"effect", "transform"}, {"transformed_until", 1900000000000}},
              {{"t", "item_used"}, {"id", kOwnId}, {"effect", "activate_companion_lion"}},
              {{"t", "item_used"}, {"id", 0}, {"effect", "activate_companion_lion"}}});
    ASSERT_EQ(s().world.players.size(), 4u);
    const RemotePlayer& lion = s().world.players.at(31);
    EXPECT_EQ(lion.id, 31);
    EXPECT_TRUE(lion.lionActive);
    EXPECT_DOUBLE_EQ(lion.lionUntil, clock.now + 60.0);
    EXPECT_TRUE(s().world.players.at(32).bearActive);
    EXPECT_DOUBLE_EQ(s().world.players.at(32).bearUntil, clock.now + 1.0);
    const int64_t after = epochMillis();
    // 2.5 s count as 2 whole seconds.
    EXPECT_GE(s().world.players.at(33).transformedUntil, before + 2000);
    EXPECT_LE(s().world.players.at(33).transformedUntil, after + 2000);
    EXPECT_EQ(s().world.players.at(34).transformedUntil, 1900000000000);
}

TEST_F(ArenaEvents, TransformLengthsPastTheClockEndAtItsLastMillisecond) {
    constexpr int64_t kLast = std::numeric_limits<int64_t>::max();
    struct Case {
        double seconds;
        bool pastTheEnd;  // longer than a 64-bit millisecond clock reaches
    };
    // 9.223372e15 s: the milliseconds fit, added to the clock they do not; 9.3e15 s and 1e16 s: the
    // milliseconds do not fit; 1e300 s: not even the seconds.
    const Case cases[] = {{1e9, false},         {8.99e15, false}, {9.223372e15, true},
                          {9.3e15, true},       {1e16, true},     {1e300, true}};
    // Counted up for each case, so every length meets a new player and no end left by the case
    // before.
    int64_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const int64_t before = epochMillis();
        dispatch({{{"t", "item_used"}, {"id", ++id}, {"effect", "transform"}, {"duration_sec", c.seconds}}});
        const int64_t after = epochMillis();
        const int64_t until = s().world.players.at(id).transformedUntil;
        if (c.pastTheEnd) {
            // Any end within the clock's last second passes. A sum that overflowed into a negative
            // or small number would fail here.
            EXPECT_GT(until, kLast - 1000);
        } else {
            // Worked out only for lengths that fit, since the product would otherwise overflow in
            // the test itself. 8.99e15 s are 8.99e18 ms, which leaves room for the current time
            // below the limit of about 9.22e18.
            const auto whole = static_cast<int64_t>(c.seconds) * 1000;
            EXPECT_GE(until, before + whole);
            EXPECT_LE(until, after + whole);
        }
    }
}

// ---- Status effects

TEST_F(ArenaEvents, StatusEffectsWithTheirDefaults) {
    // Away from the origin, so that an effect laid at the own position can be told from one whose
    // missing coordinates read as 0.
    s().playerX = 4.0f;
    s().playerZ = -2.0f;
    dispatch({{{"t", "xandira_poison"}, {"victim_id", 5}, {"x", 1}, {"z", 2}},
              {{"t", "net_apply"}, {"victim_id", 6}, {"enemy_id", 0}},
              {{"t", "belrok_whip"}, {"caster_id", 0}},
              {{"t", "belrok_whip"}, {"caster_id", 8}, {"range_m", 6}, {"duration_sec", 2}},
              {{"t", "player_blind"}, {"enemy_id", 9}},
              {{"t", "player_dust"}, {"victim_id", 6}, {"duration_sec", 0.1}}});
    // Six events make five effects, because a whip without a caster is dropped; the indices below
    // are shifted by that.
    ASSERT_EQ(s().statusEffects.size(), 5u);
    const StatusEffect& poison = s().statusEffects[0];
    EXPECT_EQ(poison.kind, 0);
    EXPECT_EQ(poison.victimUserId, 5);
    EXPECT_FLOAT_EQ(poison.x, 1.0f);
    EXPECT_DOUBLE_EQ(poison.endAt, clock.now + 5.0);
    EXPECT_EQ(s().statusEffects[1].kind, 1);
    EXPECT_DOUBLE_EQ(s().statusEffects[1].endAt, clock.now + 15.0);
    const StatusEffect& whip = s().statusEffects[2];
    EXPECT_EQ(whip.kind, 2);
    // For a whip this field holds the caster, not somebody hit. The event has no coordinates, so
    // the effect lies where the own player stands.
    EXPECT_EQ(whip.victimUserId, 8);
    EXPECT_FLOAT_EQ(whip.x, 4.0f);
    EXPECT_FLOAT_EQ(whip.z, -2.0f);
    EXPECT_FLOAT_EQ(whip.radius, 6.0f);
    EXPECT_DOUBLE_EQ(whip.endAt, clock.now + 2.0);
    EXPECT_EQ(s().statusEffects[3].kind, 3);
    EXPECT_EQ(s().statusEffects[3].enemyId, 9);
    EXPECT_DOUBLE_EQ(s().statusEffects[3].endAt, clock.now + 12.0);
    // At least a second.
    EXPECT_DOUBLE_EQ(s().statusEffects[4].endAt, clock.now + 1.0);
}

TEST_F(ArenaEvents, TransformedOwnPlayerShrugsOffNetSleepAndBlinding) {
    s().transformUntilMs = epochMillis() + 60000;
    dispatch({{{"t", "net_apply"}, {"victim_id", kOwnId}},
              {{"t", "sleep_spawn"}, {"victim_id", kOwnId}},
              {{"t", "player_blind"}, {"victim_id", kOwnId}},
              {{"t", "xandira_poison"}, {"victim_id", kOwnId}},
              {{"t", "net_apply"}, {"victim_id", 5}}});
    // Net, sleep and blinding on the own player are dropped while the transformation lasts. Poison
    // still takes hold, and the net on player 5 is not concerned.
    ASSERT_EQ(s().statusEffects.size(), 2u);
    EXPECT_EQ(s().statusEffects[0].kind, 0);
    EXPECT_EQ(s().statusEffects[1].victimUserId, 5);
    EXPECT_TRUE(s().sleepEffects.empty());
}

TEST_F(ArenaEvents, SleepSpawnsAtTheVictimAndClearsByVictimOrCreature) {
    // The victim's position is used only when both of its coordinates are there. The second event
    // has victim_x alone and falls back to x and z, giving (3, 4) and not (7, 4).
    dispatch({{{"t", "sleep_spawn"}, {"victim_id", 5}, {"x", 1}, {"z", 1}, {"victim_x", 7}, {"victim_z", 8}},
              {{"t", "sleep_spawn"}, {"enemy_id", 9}, {"x", 3}, {"z", 4}, {"victim_x", 7}},
              {{"t", "sleep_spawn"}, {"enemy_id", 9}, {"victim_id", 6}},
              {{"t", "sleep_spawn"}, {"enemy_id", 10}}});
    ASSERT_EQ(s().sleepEffects.size(), 4u);
    EXPECT_FLOAT_EQ(s().sleepEffects[0].x, 7.0f);
    EXPECT_FLOAT_EQ(s().sleepEffects[0].z, 8.0f);
    EXPECT_FLOAT_EQ(s().sleepEffects[1].x, 3.0f);
    EXPECT_FLOAT_EQ(s().sleepEffects[1].z, 4.0f);
    EXPECT_DOUBLE_EQ(s().sleepEffects[0].endAt, clock.now + 8.0);
    // A victim_id of 0 names nobody: the sleep of creature 10, which has no victim, stays.
    // Creature 9 clears both of its own, also the one that names victim 6.
    dispatch({{{"t", "sleep_clear"}, {"victim_id", 0}, {"enemy_id", 9}}});
    ASSERT_EQ(s().sleepEffects.size(), 2u);
    EXPECT_EQ(s().sleepEffects[0].victimUserId, 5);
    EXPECT_EQ(s().sleepEffects[1].enemyId, 10);
    dispatch({{{"t", "sleep_clear"}, {"victim_id", 5}}});
    ASSERT_EQ(s().sleepEffects.size(), 1u);
    EXPECT_EQ(s().sleepEffects[0].enemyId, 10);
}

// ---- Throws, blood, respawns

TEST_F(ArenaEvents, ThrowsOfOthersOnlyFly) {
    // The offset (3, 4) gives a range of 5 and the direction (0.6, 0.8). The throw of about 0.14
    // is too short, the own one is not flown a second time, and "inf" reads as 0, which leaves no
    // distance; so two of five remain.
    dispatch({{{"t", "flame_throw"}, {"id", 5}, {"sx", 0}, {"sz", 0}, {"tx", 3}, {"tz", 4}},
              {{"t", "flame_throw"}, {"id", 5}, {"sx", 0}, {"sz", 0}, {"tx", 30}, {"tz", 40}},
              {{"t", "flame_throw"}, {"id", 5}, {"sx", 0}, {"sz", 0}, {"tx", 0.1}, {"tz", 0.1}},
              {{"t", "flame_throw"}, {"id", kOwnId}, {"sx", 0}, {"sz", 0}, {"tx", 3}, {"tz", 4}},
              {{"t", "flame_throw"}, {"id", 5}, {"sx", 0}, {"sz", 0}, {"tx", "inf"}, {"tz", 0}}});
    // A coordinate that is no finite number reads as 0.
    ASSERT_EQ(s().projectiles.size(), 2u);
    const Projectile& near = s().projectiles[0];
    EXPECT_TRUE(near.fire);
    EXPECT_TRUE(near.active);
    EXPECT_FALSE(near.own);
    EXPECT_FLOAT_EQ(near.range, 5.0f);
    EXPECT_FLOAT_EQ(near.dirX, 0.6f);
    EXPECT_FLOAT_EQ(near.dirZ, 0.8f);
    EXPECT_NEAR(near.flightTime, 0.58f, 1e-5f);
    EXPECT_FLOAT_EQ(s().projectiles[1].flightTime, 1.15f);
}

TEST_F(ArenaEvents, ThrowsOfOthersAreCappedOldestFirst) {
    // An own throw in front of the list shows that the cap neither counts nor removes it.
    Projectile own;
    own.own = true;
    s().projectiles.push_back(own);
    std::vector<json> throws;
    for (int i = 1; i <= 70; ++i)
        throws.push_back({{"t", "flame_throw"}, {"id", 5}, {"sx", 0}, {"sz", 0}, {"tx", i}, {"tz", 0}});
    dispatch(std::move(throws));
    // Throw i has the range i, so the ranges tell which are left: 7 to 70 are 64 throws, and the
    // oldest six are gone.
    ASSERT_EQ(s().projectiles.size(), ArenaScreen::kMaxOtherThrows + 1);
    EXPECT_TRUE(s().projectiles[0].own);
    EXPECT_FLOAT_EQ(s().projectiles[1].range, 7.0f);
    EXPECT_FLOAT_EQ(s().projectiles.back().range, 70.0f);
}

TEST_F(ArenaEvents, CreatureBloodIsLaidOnceAndRespawnsMayBeBookedAgain) {
    // Without z there is no place for the mark, so none is laid; a crate leaves none either. The
    // marks are a set of ids, which makes the repeated event harmless.
    dispatch({{{"t", "object_destroyed"}, {"kind", "enemy"}, {"id", 12}, {"x", 1}}});
    EXPECT_TRUE(s().bloodMarks.empty());
    dispatch({{{"t", "object_destroyed"}, {"kind", "crate"}, {"id", 12}, {"x", 1}, {"z", 2}}});
    EXPECT_TRUE(s().bloodMarks.empty());
    dispatch({{{"t", "object_destroyed"}, {"kind", "enemy"}, {"id", 12}, {"x", 1}, {"z", 2}},
              {{"t", "object_destroyed"}, {"kind", "enemy"}, {"id", 12}, {"x", 1}, {"z", 2}}});
    EXPECT_EQ(s().bloodMarks, (std::unordered_set<int32_t>{12}));

    s().bookedKillKeys = {"enemy_db:12", "enemy_db:13", "crate:12"};
    // The spawn frees only the key of creature 12, so its next kill can be booked. The crate with
    // the same number keeps its key, and the other events, one of an unknown type, change no key.
    dispatch({{{"t", "object_spawn"}, {"id", 12}}, {{"t", "chat_clear"}}, {{"t", "arena_counts"}}, {{"t", "nonsense"}}});
    EXPECT_EQ(s().bookedKillKeys, (std::set<std::string>{"enemy_db:13", "crate:12"}));
}

// ---- Timed duties

TEST_F(ArenaEvents, DelayedCallsRunWhenDueAndTheirOwnWaitForTheNextFrame) {
    std::vector<std::string> ran;
    s().delayedCalls.push_back({clock.now + 1.0, [&] { ran.push_back("later"); }});
    // Due exactly now counts as due. The calls run in the order of the list and not of their
    // times, so "now" comes before "past".
    s().delayedCalls.push_back({clock.now, [&] {
                                    ran.push_back("now");
                                    // Adds to the list while it is being worked through. The new
                                    // call is already due but must wait for the next
                                    // dispatchEvents; otherwise a call that adds itself again
                                    // would never let the frame end.
                                    s().delayedCalls.push_back({clock.now, [&] { ran.push_back("added"); }});
                                }});
    s().delayedCalls.push_back({clock.now - 1.0, [&] { ran.push_back("past"); }});
    s().dispatchEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "past"}));
    ASSERT_EQ(s().delayedCalls.size(), 2u);
    s().dispatchEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "past", "added"}));
    clock.now += 1.0;
    s().dispatchEvents();
    EXPECT_EQ(ran.back(), "later");
    EXPECT_TRUE(s().delayedCalls.empty());
}

TEST_F(ArenaEvents, HolesOpenByThemselvesAtTheirTime) {
    // An absolute time on the test clock. At 34.9 s the holes stay shut, at 35 s they open and the
    // time goes back to 0, so later frames do not open them again after they were closed.
    s().holeOpenAt = clock.now + 35.0;
    clock.now += 34.9;
    s().dispatchEvents();
    EXPECT_FALSE(s().holesOpen);
    clock.now += 0.1;
    s().dispatchEvents();
    EXPECT_TRUE(s().holesOpen);
    EXPECT_EQ(s().holeOpenAt, 0.0);
    // 0 means none.
    s().holesOpen = false;
    s().dispatchEvents();
    EXPECT_FALSE(s().holesOpen);
}

TEST_F(ArenaEvents, AlloyHitsAreBookedWhenEightOrDue) {
    // The time lies 5 s ahead and the clock stands still, so only the count can send the first
    // batch: seven hits wait, the eighth sends all of them.
    s().alloyBatchDue = clock.now + 5.0;
    for (int i = 0; i < 7; ++i) s().alloyHitBatch.push_back({{"kind", "crate"}, {"weapon_slot", 1}});
    s().dispatchEvents();
    EXPECT_TRUE(queued("alloy_hit_batch").empty());
    s().alloyHitBatch.push_back({{"kind", "enemy"}, {"weapon_slot", 1}, {"db_id", 12}});
    s().dispatchEvents();
    ASSERT_EQ(queued("alloy_hit_batch").size(), 1u);
    EXPECT_EQ(queued("alloy_hit_batch")[0]["hits"].size(), 8u);
    EXPECT_TRUE(s().alloyHitBatch.empty());

    s().alloyHitBatch.push_back({{"kind", "crate"}, {"weapon_slot", 2}});
    // Now the time decides, as the batch holds a single hit. The first booking still waits in the
    // request list, hence two.
    clock.now += 5.0;
    s().dispatchEvents();
    EXPECT_EQ(queued("alloy_hit_batch").size(), 2u);
}

TEST_F(ArenaEvents, ExpiredFloatingTextsLeaveFromTheFrontOnly) {
    for (int i = 0; i < 10; ++i) {
        s().pushFloatingText({0.0f, 0.0f, 0.0f}, "t" + std::to_string(i), 0xFFFFFFFF, 18.0f, "", false);
        // The front text is 0.5 s old and the nine behind it 5 s. Removal starts at the front and
        // stops at the first text still alive, so all ten stay until the front one passes its 1.5
        // s.
        s().floatingTexts.back().startTime = clock.now - (i == 0 ? 0.5 : 5.0);
    }
    s().dispatchEvents();
    EXPECT_EQ(s().floatingTexts.size(), 10u);
    s().floatingTexts.front().startTime = clock.now - 1.51;
    s().dispatchEvents();
    EXPECT_TRUE(s().floatingTexts.empty());
}

TEST_F(ArenaEvents, FloatingTextsKeepTheNewestForty) {
    // Of 45 texts the oldest five, "0" to "4", are dropped. The last is empty with its final
    // argument true, so it shows "+" and lives 1.6 s instead of 1.5 s.
    for (int i = 0; i < 45; ++i) s().pushFloatingText({0.0f, 0.0f, 0.0f}, i == 44 ? "" : std::to_string(i), 0xFF00FF00, 14.0f, "", i == 44);
    ASSERT_EQ(s().floatingTexts.size(), 40u);
    EXPECT_EQ(s().floatingTexts.front().text, "5");
    EXPECT_EQ(s().floatingTexts.back().text, "+");
    EXPECT_FLOAT_EQ(s().floatingTexts.back().lifetime, 1.6f);
    EXPECT_FLOAT_EQ(s().floatingTexts.front().lifetime, 1.5f);
}

}  // namespace
