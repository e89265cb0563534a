// Malformed server messages through a headless screen: the world, the
// screen's own control messages and its event dispatch, with a frame now and
// then, must throw nothing and keep the screen's state within its bounds.
#include "tests/arena/ArenaGarbage.h"
#include "tests/arena/ArenaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

using arena_test::ArenaFixture;
using arena_test::Garbage;
using arena_test::json;

using arena_test::kOwnId;

// The world's keys and types and what the screen reads besides them.
const std::vector<const char*>& screenKeys() {
    // The lambda runs on the first call only, since a local static is initialised once; later
    // calls return a reference to the same vector. It starts with the shared arena keys and
    // appends the ones below, so the generator draws from one flat list.
    static const std::vector<const char*> keys = [] {
        std::vector<const char*> k(std::begin(arena_test::kKeys), std::end(arena_test::kKeys));
        for (const char* more :
             {"effect", "duration_sec", "companion_duration_sec", "to", "dmg", "blocked", "from_enemy", "attacker_id",
              "enemy_id", "victim_id", "caster_id", "range_m", "victim_x", "victim_z", "reason", "dest", "url", "sx",
              "sz", "tx", "tz", "target", "crit", "request_id", "uses_remaining", "success", "dead", "have_pos",
              "session_kills", "session_crates", "session_silver", "session_gold", "name_color", "league_label",
              "league_id", "ranges", "factor", "until"})
            k.push_back(more);
        return k;
    }();
    return keys;
}

// Built once in the same way as the keys, from the shared message types followed by those listed
// here.
const std::vector<const char*>& screenTypes() {
    static const std::vector<const char*> types = [] {
        std::vector<const char*> t(std::begin(arena_test::kTypes), std::end(arena_test::kTypes));
        for (const char* more :
             {"pvp_hit_reject", "pvp_kill", "hp_delta", "xandira_poison", "net_apply", "belrok_whip", "sleep_clear",
              "player_blind", "player_dust", "flame_spawn", "hole_locked", "hole_teleport", "reward_persisted",
              "enemy_kill_credit", "crate_destroy_credit", "admin_teleport", "skill_try_use_result", "skill_use_state",
              "potion_ranges", "ewige_macht_state", "bird_swarm", "arena_counts"})
            t.push_back(more);
        return t;
    }();
    return types;
}

class ArenaScreenGarbage : public ArenaFixture {};

TEST_F(ArenaScreenGarbage, MalformedMessagesThrowNothingAndKeepTheScreenSound) {
    // A round is one seed with its own generator, and the trace puts the seed into a failure
    // message, so a failing round can be found again by its number.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ArenaScreen& s = enter(3);
        // Health starts from a known finite value, 60 of 60, so a NaN or negative value found
        // after the loop must have come in through the messages.
        s.world.localMaxHp = 60.0;
        s.world.localHp = 60.0;
        // A skill request in flight, so that its answers have something to match.
        s.skillRequestId = "skill_1";
        Garbage garbage(seed, screenKeys(), screenTypes());
        for (int i = 0; i < 300; ++i) {
            json m = garbage.message();
            // Hits i = 0, 7, 14 up to 294, that is 43 of the 300 messages. The assignment replaces
            // an id the generator may have chosen. Indexing by key needs an object or null:
            // nlohmann's json throws for other kinds, and this line stands outside the no-throw
            // check.
            if (i % 7 == 0) m["request_id"] = "skill_1";
            // One message passes through the three steps before the next is made, with the
            // dispatch last, so that events queued by it are handled within the same turn. On
            // failure the first 400 characters of the message are printed.
            ASSERT_NO_THROW({
                s.world.applyMessage(m, kOwnId);
                s.applyControlMessage(m);
                s.dispatchEvents();
            }) << m.dump().substr(0, 400);
            // True at i = 49, 99 up to 299, so a round draws six frames and the last one comes
            // just before the checks below.
            if (i % 50 == 49) {
                ASSERT_NO_THROW(frame());
            }
            // 300 steps of 0.05 move the test clock on by 15 in a round, so state that depends on
            // time changes between messages too.
            clock.now += 0.05;
        }
        // The last dispatch must have emptied the queue; an event left here would have been
        // skipped or added again.
        EXPECT_TRUE(s.world.events.empty());
        EXPECT_TRUE(std::isfinite(s.playerX) && std::isfinite(s.playerZ));
        EXPECT_GE(s.skillUsesLeft, 0);
        EXPECT_LE(s.skillUsesLeft, 3);
        EXPECT_GE(s.hitSoundsPending, 0);
        EXPECT_LE(s.hitSoundsPending, ArenaScreen::kMaxPendingHitSounds);
        EXPECT_LE(s.floatingTexts.size(), ArenaScreen::kMaxFloatingTexts);
        EXPECT_TRUE(std::isfinite(s.world.localHp));
        EXPECT_GE(s.world.localHp, 0.0);
        // Ids must be positive and differ from the own id: the own player may not turn up among
        // the other players, whatever id a message claims.
        for (const auto& [id, p] : s.world.players) {
            EXPECT_GT(id, 0);
            EXPECT_NE(id, kOwnId);
            EXPECT_TRUE(std::isfinite(p.lionUntil) && std::isfinite(p.bearUntil)) << id;
        }
        for (const StatusEffect& e : s.statusEffects)
            EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.z) && std::isfinite(e.endAt));
        for (const SleepEffect& e : s.sleepEffects) EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.z));
        for (const Projectile& p : s.projectiles)
            EXPECT_TRUE(std::isfinite(p.startX) && std::isfinite(p.startZ) && std::isfinite(p.dirX) &&
                        std::isfinite(p.dirZ));
    }
}

}  // namespace
