// Credits of killed creatures, downed players and destroyed crates, booked once
// each with the back end, echoing the arena server's proof fields unchanged.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/CombatRules.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/JsonReaders.h"
#include "ui/Draw.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>

using nlohmann::json;

namespace {

constexpr ImU32 kWsRequiredColour = 0xFF44AAFF;
constexpr ImU32 kRefusalColour = 0xFF6688FF;
constexpr ImU32 kSpColour = 0xFF37AFD4;
constexpr ImU32 kParagonColour = 0xFF5AC3E8;
// Retries after the first post: creature kills and crates 5, player kills 8,
// a coin's loot 4.
constexpr int32_t kKillRetries = 5;
constexpr int32_t kPvpRetries = 8;
constexpr int32_t kLootRetries = 4;

using BookingKind = BookingRetry::Kind;

// One credit's booking: the body is built once, so every attempt posts the
// same bytes; the retry state is shared by the attempt and its reply, and
// each post carries a copy for the outbox.
struct BookingAttempt {
    ArenaScreen* screen = nullptr;
    json body;
    std::string key;  // the kill key, or the crate id in decimal
    glm::vec3 pos{0.0f};
    BookingRetry retry;
    // A player kill whose key the clock made is counted only once the back end
    // confirms it as new: a repeated delivery would carry a new key.
    bool countWhenConfirmed = false;
    // A creature kill keyed by the creature's id: the respawns of that id seen
    // when it was credited (creatureKillBookings).
    bool keyedById = false;
    uint32_t respawnsAtCredit = 0;
};

bool transportFailed(const HttpResponse& response) { return response.status == 0 || !response.error.empty(); }

bool successTrue(const json& reply) { return reply.is_object() && reply.contains("success") && jsonBool(reply, "success"); }

void runAttempt(const std::shared_ptr<BookingAttempt>& attempt);

// A key the accepted session end booked is not counted again: the totals
// have forgotten it, the repeat is still posted.
void countKill(ArenaScreen& screen, const std::string& key) {
    ArenaSessionTotals& totals = screen.app->session.arenaTotals;
    if (screen.endedKillKeys.count(key)) return;
    if (totals.killKeys.insert(key).second) addSaturating(totals.kills, 1);
}

// Ends a creature kill's booking once its last reply is in; false when the
// creature has respawned since it was credited, for then a later kill of it
// carries the same key and must be booked again.
bool endCreatureBooking(ArenaScreen& screen, const BookingAttempt& attempt) {
    if (!attempt.keyedById) return true;
    auto pending = screen.creatureKillBookings.find(attempt.key);
    if (pending == screen.creatureKillBookings.end()) return true;
    const bool current = pending->second.respawns == attempt.respawnsAtCredit;
    if (--pending->second.inFlight <= 0) screen.creatureKillBookings.erase(pending);
    return current;
}

void onAttemptReply(const std::shared_ptr<BookingAttempt>& attempt, const json& reply, const HttpResponse& response) {
    if (retryBooking(attempt->retry, reply, response)) {
        runAttempt(attempt);
        return;
    }
    ArenaScreen& screen = *attempt->screen;
    switch (attempt->retry.kind) {
    case BookingKind::None:
    case BookingKind::Coin:  // a coin's loot has its own reply (CoinLoot.cpp)
        return;
    case BookingKind::Creature: {
        const bool confirmed = jsonBool(reply, "success") || jsonBool(reply, "duplicate_kill_ignored");
        if (endCreatureBooking(screen, *attempt) && confirmed) screen.bookedKillKeys.insert(attempt->key);
        screen.applyKillReply(reply, attempt->pos);
        return;
    }
    case BookingKind::Player:
        if (jsonBool(reply, "success") || jsonBool(reply, "duplicate_kill")) {
            screen.bookedKillKeys.insert(attempt->key);
            if (attempt->countWhenConfirmed && jsonBool(reply, "success") && !jsonBool(reply, "duplicate_kill"))
                countKill(screen, attempt->key);
        }
        screen.applyKillReply(reply, attempt->pos);
        return;
    case BookingKind::Crate: {
        // Still no answer after the last post: nobody may have booked it.
        if (transportFailed(response)) return;
        // A refused duplicate after a post without answer: that post was booked.
        // On the first post it is a crate booked before this credit, not counted.
        const bool bookedByAnEarlierPost = attempt->retry.attempts > 0 && jsonBool(reply, "duplicate_kill_ignored");
        if ((!reply.contains("success") || jsonBool(reply, "success") || bookedByAnEarlierPost) &&
            !screen.endedCrateKeys.count(attempt->key)) {
            ArenaSessionTotals& totals = screen.app->session.arenaTotals;
            if (totals.crateKeys.insert(attempt->key).second) addSaturating(totals.crates, 1);
        }
        auto drops = reply.find("drops");
        if (drops == reply.end() || !drops->is_array() || drops->empty()) {
            screen.applyKillReply(reply, attempt->pos);
            return;
        }
        screen.showItemDrops(*drops, attempt->pos);
        json rest = reply;
        rest.erase("drops");
        screen.applyKillReply(rest, attempt->pos);
        return;
    }
    }
}

void runAttempt(const std::shared_ptr<BookingAttempt>& attempt) {
    attempt->screen
        ->queueRequest(
            "gameloop.php", attempt->body,
            [attempt](const json& reply, const HttpResponse& response) { onAttemptReply(attempt, reply, response); },
            attempt->retry.delay)
        .retry = attempt->retry;
}

// A server number as the body carries it: the lenient reading, or null.
json numberOrNull(const json& event, const char* key) {
    return jsonHas(event, key) ? json(jsonNumber(event, key, 0.0)) : json(nullptr);
}

// A coin is asked again while the back end does not know it yet: after no
// answer at all, a duplicate without an amount, or the two refusals that say
// so; 4 times at most, sooner than a kill.
bool retryLoot(BookingRetry& retry, const json& reply, const HttpResponse& response) {
    double amount = jsonNumber(reply, "amount", 0.0);
    if (!std::isfinite(amount)) amount = 0.0;
    const double n = retry.attempts;
    double delay = 0.0;
    if (transportFailed(response)) {
        delay = 0.4 + 0.35 * n;
    } else if (jsonBool(reply, "duplicate_loot_ignored")) {
        if (amount > 0.0) return false;
        delay = 0.35 + 0.3 * n;
    } else {
        if (jsonBool(reply, "success") && amount > 0.0) return false;
        const std::string message = jsonString(reply, "message", "");
        if (message != "loot_token_required" && message != "loot_already_claimed") return false;
        delay = 0.4 + 0.35 * n;
    }
    if (retry.attempts >= kLootRetries) return false;
    ++retry.attempts;
    retry.delay = delay;
    return true;
}

}  // namespace

bool retryBooking(BookingRetry& retry, const json& reply, const HttpResponse& response) {
    // A kill or a crate is posted again 2.5 s after the first answer, then a second later each time.
    const auto again = [&retry](int32_t limit) {
        if (++retry.attempts > limit) return false;
        retry.delay = retry.attempts + 1.5;
        return true;
    };
    switch (retry.kind) {
    case BookingKind::None:
        return false;
    case BookingKind::Creature:
        if (jsonBool(reply, "success") || jsonBool(reply, "duplicate_kill_ignored")) return false;
        if (!isRetryableReply(reply, response)) return false;
        return again(kKillRetries);
    case BookingKind::Player:
        // Any answer that does not book it, whatever its message.
        if (jsonBool(reply, "success") || jsonBool(reply, "duplicate_kill")) return false;
        return again(kPvpRetries);
    case BookingKind::Crate:
        // Without any answer the back end may not have seen the booking: post
        // it again rather than count a crate nobody booked.
        if (!transportFailed(response)) return false;
        return again(kKillRetries);
    case BookingKind::Coin:
        return retryLoot(retry, reply, response);
    }
    return false;
}

bool isRetryableReply(const json& reply, const HttpResponse& response) {
    if (transportFailed(response)) return true;
    if (successTrue(reply)) return false;
    const std::string message = jsonString(reply, "message", "");
    return message == "arena_ws_required" || message == "rate_limited";
}

std::string bookingErrorText(const std::string& code) {
    if (code.empty()) return "Belohnung fehlgeschlagen";
    if (code == "arena_ws_required") return "WS-Präsenz fehlt — Arena neu laden (F5)";
    if (code == "event_token_required") return "Nicht bestätigt (Token) — F5 oder WS prüfen";
    if (code == "rate_limited") return "Zu viele Anfragen — kurz warten";
    if (code == "farm_rate_limited" || code == "activity_cooldown") return "Zu schnell hintereinander — kurz langsamer";
    if (code == "activity_pattern_blocked") return "Zu gleichmäßiges Tempo — kurz anders spielen";
    return code;
}

void ArenaScreen::onKillCredit(const json& event) {
    if (!jsonHas(event, "enemy_id")) return;
    const int32_t enemyId = toInt32(jsonNumber(event, "enemy_id", 0.0), 0);
    const std::string killUid = jsonString(event, "kill_uid", "");
    std::string key = killUid.empty() ? "enemy_db:" + std::to_string(enemyId) : "enemy:" + killUid;
    if (bookedKillKeys.count(key)) return;
    countKill(*this, key);

    float x = playerX;
    float z = playerZ;
    if (auto enemy = world.enemies.find(enemyId); enemy != world.enemies.end()) {
        x = enemy->second.x;
        z = enemy->second.z;
    }
    auto attempt = std::make_shared<BookingAttempt>();
    attempt->screen = this;
    attempt->retry.kind = BookingKind::Creature;
    attempt->body = {{"action", "kill_enemy"},
                     {"db_id", enemyId},
                     {"kill_uid", killUid},
                     {"event_token", jsonString(event, "event_token", "")},
                     {"kill_sig", jsonString(event, "kill_sig", "")},
                     {"x", x},
                     {"z", z}};
    if (killUid.empty()) {
        CreatureKillBookings& pending = creatureKillBookings[key];
        ++pending.inFlight;
        attempt->keyedById = true;
        attempt->respawnsAtCredit = pending.respawns;
    }
    attempt->key = std::move(key);
    attempt->pos = glm::vec3(x, 0.0f, z);
    runAttempt(attempt);
}

void ArenaScreen::onPvpKill(const json& event) {
    // Exact beyond 2^53, where a double would lose the id's last digits.
    const int64_t target = combat::recordId(event, "target_id");
    if (target <= 0 || target == app->session.user_id) return;
    std::string uid = jsonString(event, "kill_uid", "");
    const std::string killedAt = jsonString(event, "killed_at", "");
    const bool clockMade = uid.empty() && killedAt.empty();
    if (uid.empty()) {
        uid = "pvpk_fb_" + std::to_string(target) + "_" +
              (killedAt.empty() ? std::to_string(toInt64(arenaNow() * 1000.0, 0)) : killedAt);
    }
    std::string key = "pvp:" + uid;
    if (bookedKillKeys.count(key)) return;
    if (!clockMade) countKill(*this, key);

    std::string weaponName;
    for (const WeaponEntry& w : weapons)
        if (w.slot == activeWeaponSlot) weaponName = w.name;
    json dust = nullptr;
    if (const std::string sent = jsonString(event, "dust_used", ""); jsonHas(event, "dust_used") && !sent.empty())
        dust = sent;
    else if (activeAlloyHits >= 1 && !activeAlloyType.empty())
        dust = activeAlloyType;

    auto attempt = std::make_shared<BookingAttempt>();
    attempt->screen = this;
    attempt->retry.kind = BookingKind::Player;
    attempt->body = {{"action", "pvp_kill"},
                     {"target_user_id", target},
                     {"target_id", target},
                     {"kill_uid", uid},
                     {"event_token", jsonString(event, "event_token", "")},
                     {"kill_sig", jsonString(event, "kill_sig", "")},
                     {"weapon_name", weaponName},
                     {"damage_done", numberOrNull(event, "damage_done")},
                     {"dust_used", dust},
                     {"item_used", nullptr},
                     {"target_protection", numberOrNull(event, "target_protection")}};
    attempt->key = std::move(key);
    attempt->pos = glm::vec3(playerX, 0.0f, playerZ);
    attempt->countWhenConfirmed = clockMade;
    runAttempt(attempt);
}

void ArenaScreen::onCrateCredit(const json& event) {
    if (!jsonHas(event, "crate_id")) return;
    const int32_t crateId = toInt32(jsonNumber(event, "crate_id", 0.0), 0);
    float x = playerX;
    float z = playerZ;
    if (auto crate = world.crates.find(crateId); crate != world.crates.end()) {
        x = crate->second.x;
        z = crate->second.z;
    }
    auto attempt = std::make_shared<BookingAttempt>();
    attempt->screen = this;
    attempt->retry.kind = BookingKind::Crate;
    attempt->body = {{"action", "crate_destroyed"}, {"db_id", crateId}};
    if (jsonHas(event, "event_token")) attempt->body["event_token"] = jsonString(event, "event_token", "");
    if (jsonHas(event, "event_uid")) attempt->body["event_uid"] = jsonString(event, "event_uid", "");
    if (const double gen = jsonNumber(event, "drop_gen", 0.0); gen > 0.0)
        attempt->body["crate_drop_gen"] = toInt64(gen, 0);
    attempt->key = std::to_string(crateId);
    attempt->pos = glm::vec3(x, 0.0f, z);
    runAttempt(attempt);
}

void ArenaScreen::applyKillReply(const json& reply, glm::vec3 pos) {
    const std::string message = jsonString(reply, "message", "");
    const bool duplicate = jsonBool(reply, "duplicate_kill_ignored");
    const bool hasSuccess = reply.is_object() && reply.contains("success");
    if (hasSuccess && !jsonBool(reply, "success")) {
        if (message == "arena_ws_required") {
            pushFloatingText(pos, "Kill wird nach WS-Verbindung nachgemeldet …", kWsRequiredColour, 18.0f, "", false);
            return;
        }
        if (message == "event_token_required") {
            pushFloatingText(pos, "SP: Kill nicht bestätigt (Token). Seite neu laden oder WS prüfen.", kRefusalColour,
                             18.0f, "", false);
            return;
        }
        if (!duplicate) {
            pushFloatingText(pos, bookingErrorText(message), kRefusalColour, 18.0f, "", false);
            return;
        }
    }

    if (jsonHas(reply, "new_level")) {
        const int32_t level = toInt32(jsonNumber(reply, "new_level", 0.0), 0);
        if (level >= 1 && level > app->session.level) {
            app->session.level = level;
            if (jsonHas(reply, "new_sp")) {
                spTotal = jsonNumber(reply, "new_sp", spTotal);
                spKnown = true;
            }
            levelUpAt = arenaNow();
            if (jsonHas(reply, "static_base_damage") && jsonHas(reply, "active_weapon_damage")) {
                staticBaseDamage = jsonNumber(reply, "static_base_damage", staticBaseDamage);
                activeWeaponDamage = jsonNumber(reply, "active_weapon_damage", activeWeaponDamage);
            }
        }
    }

    double amount = jsonNumber(reply, "amount", 0.0);
    if (!std::isfinite(amount)) amount = 0.0;
    if (successTrue(reply)) {
        combat::addToTotal(app->session.arenaTotals.sp, amount);
        applySpTotal(jsonHas(reply, "new_sp") ? jsonNumber(reply, "new_sp", -1.0) : -1.0, amount);
    }
    if (amount > 0.0 && !duplicate)
        pushFloatingText(pos, formatNumber(amount, 1) + " Siegespunkte erhalten", kSpColour, 14.0f, "", true);

    const int64_t paragon = toInt64(jsonNumber(reply, "amount_paragon", 0.0), 0);
    if (paragon > 0 && !duplicate)
        pushFloatingText(pos, "+" + formatNumber(static_cast<double>(paragon), 0) + " Paragon", kParagonColour, 15.0f,
                         "", false);

    if (auto drops = reply.find("drops"); reply.is_object() && drops != reply.end() && drops->is_array() &&
                                          !drops->empty())
        showItemDrops(*drops, pos);
}
