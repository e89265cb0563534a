/*
 * Draws random JSON from a seeded generator, so a test can feed a long run of malformed messages
 * and get the same run again from the same seed. message() puts a type under "t" and adds random
 * keys without regard to that type; value() fills them, calling itself for arrays and objects, and
 * deep() builds the far deeper nests. The draws share one generator, so adding or reordering one
 * changes what a given seed yields from there on.
 */
#pragma once
// Random arena server messages for the tests that feed malformed ones to the
// world and to the screen: values of every kind, some nested far too deep.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <span>
#include <string>

namespace arena_test {

using nlohmann::json;

// Values at the edges of the number types: 2147483648 is one past the largest int32, 9.3e18 lies
// past the largest int64, 1e300 does not fit a float, and 3.0e38 fits one but overflows when
// doubled.
inline constexpr double kNumbers[] = {0.0, -0.0, 1e300, -1e300, 5e-324, 1.5, -7.9, 2147483648.0, 9.3e18, 0.6, 3.0e38, -3.0e38};
inline constexpr const char* kTexts[] = {"nan", "-nan", "inf", "-inf", "1e999", "0x1p3", "true", "1", "", " 12abc", "gold",
                                  "assets/x", "transform", "activate_companion_lion", "self", "pvp"};
inline constexpr const char* kKeys[] = {"id", "x", "z", "ry", "hp", "max", "name", "list", "enemies", "crates", "coins",
                                 "players", "kind", "drop_type", "skill_name", "pickup_uid", "scale", "resync",
                                 "msg_id", "text", "bold", "scope", "clan_id", "killer_name", "level", "enemy_level",
                                 "training_tier", "isMoving", "anim", "act", "dust", "weapon_transform",
                                 "special_weapon", "weapon_scale", "transformed_until", "crate_id",
                                 "model_yaw_offset", "red_tint", "expected_total_enemies", "message"};
inline constexpr const char* kTypes[] = {"attack", "state", "state_meta", "presence", "hp_sync", "states_batch",
                                  "player_left", "pvp_down", "object_sync", "object_spawn", "object_destroyed",
                                  "enemy_state", "enemy_dmg", "pvp_hit", "crate_dmg", "crate_destroy", "skill_spawn",
                                  "skill_taken", "crate_respawn", "arena_coins", "coin_pickup", "coin_pickup_credit",
                                  "item_used", "chat_clear", "weapon_visual", "transform_end", "hit_throttled",
                                  "stream_out", "chat", "system_notice", "kill_feed", "join_denied",
                                  "arena_session_end", "force_logout", "arena_current", "next_arena_hint",
                                  "hole_open", "flame_throw", "users_list", "sleep_spawn", "death_reason",
                                  "linger_restore", "nothing"};

// Random values of every kind, some of them nested far too deep.
class Garbage {
public:
    // Messages of the types given, with keys from the list given.
    explicit Garbage(uint32_t seed, std::span<const char* const> keys = kKeys,
                     std::span<const char* const> types = kTypes)
        : keys_(keys), types_(types), rng_(seed) {}

    json value(int depth = 0) {
        // The two cases that recurse are in reach only below depth 3, which ends the recursion: at
        // depth 3 the draw stops at 9.
        switch (pick(depth < 3 ? 12 : 10)) {
        case 0: return nullptr;
        case 1: return pick(2) == 0;
        // The generator gives 0 to 4294967295, so this spans the int32 range, -2147483648 to
        // 2147483647.
        case 2: return static_cast<int64_t>(rng_()) - (1LL << 31);
        // Too large for a signed 64-bit integer.
        case 3: return std::numeric_limits<uint64_t>::max() - pick(3);
        case 4: return kNumbers[pick(std::size(kNumbers))];
        case 5: return kTexts[pick(std::size(kTexts))];
        case 6: return std::string(pick(40), static_cast<char>('a' + pick(26)));
        case 7: return deep(pick(2) ? 300 : 40);
        case 8: return json::array();
        case 9: return json::object();
        case 10: {
            json a = json::array();
            for (std::size_t i = pick(5); i > 0; --i) a.push_back(value(depth + 1));
            return a;
        }
        default: {
            json o = json::object();
            // A key drawn twice overwrites its first value, so the object may hold fewer members
            // than were drawn.
            for (std::size_t i = pick(6); i > 0; --i) o[keys_[pick(keys_.size())]] = value(depth + 1);
            return o;
        }
        }
    }

    json message() {
        json m = json::object();
        // One message in twenty, on average, has a random value as its type, which may not even be
        // a string.
        m["t"] = pick(20) == 0 ? value() : json(types_[pick(types_.size())]);
        for (std::size_t i = pick(10); i > 0; --i) m[keys_[pick(keys_.size())]] = value();
        return m;
    }

private:
    // n must be at least 1: for 0 the upper bound wraps round to the largest size_t, so the key
    // and type lists must not be empty.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    static json deep(int levels) {
        json v = 1;
        // Wraps the value in one more array per level; the move saves copying the whole nest each
        // time.
        for (int i = 0; i < levels; ++i) v = json::array({std::move(v)});
        return v;
    }

    // Views only: the caller's arrays must outlive the generator.
    std::span<const char* const> keys_;
    std::span<const char* const> types_;
    std::mt19937 rng_;
};

}  // namespace arena_test
