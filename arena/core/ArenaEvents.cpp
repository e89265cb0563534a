// The server's events that concern the screen rather than the world's picture,
// acted on once per frame in arrival order, and the timed duties after them.
//
// [SECTION] The event loop
// [SECTION] Hits on the local player
// [SECTION] Timed duties
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/JsonReaders.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

using nlohmann::json;

int64_t userId(const json& event, const char* key) { return toInt64(jsonNumber(event, key, 0.0), 0); }
int32_t smallId(const json& event, const char* key) { return toInt32(jsonNumber(event, key, 0.0), 0); }

// floor(dmg) as a whole amount; 0 for anything not finite.
int64_t damageAmount(const json& event) {
    const double dmg = jsonNumber(event, "dmg", 0.0);
    return std::isfinite(dmg) ? toInt64(std::floor(dmg), 0) : 0;
}

float position(const json& event, const char* key, float def = 0.0f) {
    const float v = static_cast<float>(jsonNumber(event, key, def));
    return std::isfinite(v) ? v : def;
}

double duration(const json& event, double def) {
    const double v = jsonNumber(event, "duration_sec", def);
    return std::isfinite(v) ? v : def;
}

// nowMs + whole seconds x 1000, the seconds clamped first so that the sum
// stays a 64-bit number however long the server says.
int64_t transformEnd(int64_t nowMs, double seconds) {
    const int64_t room = (std::numeric_limits<int64_t>::max() - std::max<int64_t>(nowMs, 0)) / 1000;
    const int64_t whole =
        seconds < static_cast<double>(room) ? std::min(room, static_cast<int64_t>(std::trunc(seconds))) : room;
    return nowMs + whole * 1000;
}

std::string lowerCopy(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

enum class EventKind {
    Other,
    Attack,
    EnemyKillCredit,
    CrateDestroyCredit,
    CoinPickupCredit,
    RewardPersisted,
    HoleOpen,
    HoleLocked,
    HoleTeleport,
    WalkBlockOverlay,
    UsersList,
    EnemyDmg,
    PvpHit,
    PvpHitReject,
    PvpKill,
    DeathReason,
    PvpDown,
    HpDelta,
    ItemUsed,
    XandiraPoison,
    NetApply,
    BelrokWhip,
    SleepSpawn,
    SleepClear,
    PlayerBlind,
    PlayerDust,
    FlameSpawn,
    FlameThrow,
    ObjectDestroyed,
    ObjectSpawn,
};

// The events the screen acts on, looked up once per event instead of a chain of compares.
EventKind eventKind(const json& event) {
    static const std::unordered_map<std::string_view, EventKind> kinds = {
        {"attack", EventKind::Attack},
        {"enemy_kill_credit", EventKind::EnemyKillCredit},
        {"crate_destroy_credit", EventKind::CrateDestroyCredit},
        {"coin_pickup_credit", EventKind::CoinPickupCredit},
        {"reward_persisted", EventKind::RewardPersisted},
        {"hole_open", EventKind::HoleOpen},
        {"hole_locked", EventKind::HoleLocked},
        {"hole_teleport", EventKind::HoleTeleport},
        {"walk_block_overlay", EventKind::WalkBlockOverlay},
        {"users_list", EventKind::UsersList},
        {"enemy_dmg", EventKind::EnemyDmg},
        {"pvp_hit", EventKind::PvpHit},
        {"pvp_hit_reject", EventKind::PvpHitReject},
        {"pvp_kill", EventKind::PvpKill},
        {"death_reason", EventKind::DeathReason},
        {"pvp_down", EventKind::PvpDown},
        {"hp_delta", EventKind::HpDelta},
        {"item_used", EventKind::ItemUsed},
        {"xandira_poison", EventKind::XandiraPoison},
        {"net_apply", EventKind::NetApply},
        {"belrok_whip", EventKind::BelrokWhip},
        {"sleep_spawn", EventKind::SleepSpawn},
        {"sleep_clear", EventKind::SleepClear},
        {"player_blind", EventKind::PlayerBlind},
        {"player_dust", EventKind::PlayerDust},
        {"flame_spawn", EventKind::FlameSpawn},
        {"flame_throw", EventKind::FlameThrow},
        {"object_destroyed", EventKind::ObjectDestroyed},
        {"object_spawn", EventKind::ObjectSpawn},
    };
    // A "t" that is no text names no event.
    if (!event.is_object()) return EventKind::Other;
    const auto type = event.find("t");
    if (type == event.end() || !type->is_string()) return EventKind::Other;
    const auto found = kinds.find(type->get_ref<const std::string&>());
    return found == kinds.end() ? EventKind::Other : found->second;
}

// What the server credits to this player and the back end books.
bool isCredit(EventKind kind) {
    return kind == EventKind::EnemyKillCredit || kind == EventKind::PvpKill || kind == EventKind::CrateDestroyCredit ||
           kind == EventKind::CoinPickupCredit;
}

// What a closing link's unread texts still count for: the credits, and the
// respawns of creatures, which free the kill key a credit after them uses.
bool countsAtTheClose(const json& message) {
    const EventKind kind = eventKind(message);
    return isCredit(kind) || (kind == EventKind::ObjectSpawn && jsonString(message, "kind", "enemy") == "enemy");
}

}  // namespace

// ---- [SECTION] The event loop

void ArenaScreen::closeLink() {
    socket.close(socketTexts);
    // At most what the inbox holds: its caps bound this as they bound the frames.
    for (const std::string& text : socketTexts) {
        const json message = ArenaSocket::parseMessage(text);
        if (countsAtTheClose(message)) dispatchEvent(message);
    }
    socketTexts.clear();
}

void ArenaScreen::readUnreadTexts() {
    // Taken under the inbox's lock, parsed outside it: the link's thread
    // never waits for a parse.
    std::vector<std::string> texts;
    socket.takeTexts(std::numeric_limits<std::size_t>::max(), texts);
    for (const std::string& text : texts) {
        readText(text);
        // Its events before the next text: one message parsed at a time.
        handleQueuedEvents();
    }
}

void ArenaScreen::dispatchEvents() {
    handleQueuedEvents();
    runTimedDuties();
}

void ArenaScreen::handleQueuedEvents() {
    // Events a handler queues (none do today) would be handled in this same call.
    while (!world.events.empty()) {
        const json event = std::move(world.events.front());
        world.events.pop_front();
        dispatchEvent(event);
    }
}

void ArenaScreen::dispatchEvent(const json& event) {
    const int64_t ownId = app->session.user_id;

    switch (eventKind(event)) {
    case EventKind::Attack: {
        const int64_t id = userId(event, "id");
        if (id == ownId) return;
        if (hitSoundsPending < kMaxPendingHitSounds) ++hitSoundsPending;
        // Only a player the world knows is animated: an unknown id must not grow the map.
        if (id > 0) {
            auto player = world.players.find(id);
            if (player == world.players.end()) return;
            player->second.anim = "attack";
            AnimState& anim = playerAnimStates[id];
            anim.clip.clear();
            anim.time = 0.0f;
            anim.attackDone = false;
        }
        break;
    }
    case EventKind::EnemyKillCredit: {
        onKillCredit(event);
        break;
    }
    case EventKind::CrateDestroyCredit: {
        onCrateCredit(event);
        break;
    }
    case EventKind::CoinPickupCredit: {
        onCoinPickupCredit(event);
        break;
    }
    case EventKind::RewardPersisted: {
        // Only JSON numbers count: a numeric text leaves the total alone, and so
        // does a negative number, which no session can have collected (it would
        // turn the kill bonus against the player).
        ArenaSessionTotals& totals = app->session.arenaTotals;
        const auto number = [&event](const char* key) -> const json* {
            auto it = event.find(key);
            return it != event.end() && it->is_number() && it->get<double>() >= 0.0 ? &*it : nullptr;
        };
        if (const json* v = number("session_kills")) totals.kills = toInt32(v->get<double>(), totals.kills);
        if (const json* v = number("session_crates")) totals.crates = toInt32(v->get<double>(), totals.crates);
        if (const json* v = number("session_silver")) totals.silver = v->get<double>();
        if (const json* v = number("session_gold")) totals.gold = v->get<double>();
        break;
    }
    case EventKind::HoleOpen: {
        holesOpen = true;
        if (!arenaListAnswered) loadArenaList();
        checkHoleEntry();
        break;
    }
    case EventKind::HoleLocked: {
        holesOpen = false;
        holeClicked = false;
        break;
    }
    case EventKind::HoleTeleport: {
        const int32_t dest = smallId(event, "dest");
        if (dest > 0 && dest != app->session.arena_id) holeTeleportDest = dest;
        checkHoleEntry();
        break;
    }
    case EventKind::WalkBlockOverlay: {
        loadWalkOverlay(jsonString(event, "url", ""));
        break;
    }
    case EventKind::UsersList: {
        onlineUsers.clear();
        if (auto players = event.find("players"); players != event.end() && players->is_array()) {
            for (const json& p : *players) {
                OnlineUser user{boundedText(jsonString(p, "name", ""), kMaxNameBytes),
                                boundedText(jsonString(p, "name_color", ""), kMaxNameBytes),
                                boundedText(jsonString(p, "league_label", ""), kMaxNameBytes)};
                if (user.leagueLabel.empty() && jsonHas(p, "league_id"))
                    user.leagueLabel = "Liga " + boundedText(jsonString(p, "league_id", ""), kMaxNameBytes);
                if (!user.name.empty()) onlineUsers.push_back(std::move(user));
            }
        }
        onlineUsersReceived = true;
        break;
    }
    case EventKind::EnemyDmg: {
        const int64_t amount = damageAmount(event);
        if (amount >= 1) showDamageNumber("e" + jsonString(event, "id", ""), amount, jsonBool(event, "crit"), false);
        break;
    }
    case EventKind::PvpHit: {
        onHitTaken(event);
        break;
    }
    case EventKind::PvpHitReject: {
        damageNumbers.erase("p" + jsonString(event, "target", ""));
        break;
    }
    case EventKind::PvpKill: {
        onPvpKill(event);
        break;
    }
    case EventKind::DeathReason: {
        const std::string reason = lowerCopy(jsonString(event, "reason", ""));
        if (reason == "pvp")
            pvpDeath = true;
        else if (reason == "enemy" || reason == "flame_beam" || reason == "pve")
            pvpDeath = false;
        if (world.localMaxHp > 0.0) world.localHp = 0.0;
        beginDeathBook();
        break;
    }
    case EventKind::PvpDown: {
        if (userId(event, "id") != ownId) return;
        pvpDeath = true;
        if (world.localMaxHp > 0.0) world.localHp = 0.0;
        beginDeathBook();
        break;
    }
    case EventKind::HpDelta: {
        const int64_t amount = damageAmount(event);
        if (amount >= 1) showDamageNumber("p" + jsonString(event, "id", ""), amount, false, false);
        break;
    }
    case EventKind::ItemUsed: {
        const int64_t id = userId(event, "id");
        if (id < 1 || id == ownId) return;
        RemotePlayer& player = world.players[id];
        player.id = id;
        const std::string effect = jsonString(event, "effect", "");
        const double now = arenaNow();
        if (effect == "activate_companion_lion") {
            player.lionActive = true;
            player.lionUntil = now + std::max(1.0, jsonNumber(event, "companion_duration_sec", 60.0));
        } else if (effect == "activate_companion_bear") {
            player.bearActive = true;
            player.bearUntil = now + std::max(1.0, jsonNumber(event, "companion_duration_sec", 30.0));
        } else if (effect == "transform") {
            int64_t until = toInt64(jsonNumber(event, "transformed_until", 0.0), 0);
            if (until <= 0) until = transformEnd(epochMillis(), std::max(1.0, duration(event, 60.0)));
            player.transformedUntil = until;
        }
        break;
    }
    case EventKind::XandiraPoison: {
        addStatusEffect(0, smallId(event, "enemy_id"), userId(event, "victim_id"), position(event, "x"),
                        position(event, "z"), duration(event, 5.0), 0.0f);
        break;
    }
    case EventKind::NetApply: {
        const int64_t victim = userId(event, "victim_id");
        if (victim > 0 && victim == ownId && isTransformed()) return;
        addStatusEffect(1, smallId(event, "enemy_id"), victim, position(event, "x"), position(event, "z"),
                        duration(event, 15.0), 0.0f);
        break;
    }
    case EventKind::BelrokWhip: {
        const int64_t caster = userId(event, "caster_id");
        if (caster <= 0) return;
        addStatusEffect(2, 0, caster, playerX, playerZ, duration(event, 5.0),
                        static_cast<float>(jsonNumber(event, "range_m", 3.5)));
        break;
    }
    case EventKind::SleepSpawn: {
        const int64_t victim = userId(event, "victim_id");
        if (victim > 0 && victim == ownId && isTransformed()) return;
        const bool atVictim = event.contains("victim_x") && event.contains("victim_z");
        const float x = atVictim ? position(event, "victim_x") : position(event, "x");
        const float z = atVictim ? position(event, "victim_z") : position(event, "z");
        addSleepEffect(smallId(event, "enemy_id"), victim, x, z, duration(event, 8.0));
        break;
    }
    case EventKind::SleepClear: {
        const int64_t victim = userId(event, "victim_id");
        const int32_t enemy = smallId(event, "enemy_id");
        std::erase_if(sleepEffects, [&](const SleepEffect& s) {
            return (victim > 0 && s.victimUserId == victim) || (enemy > 0 && s.enemyId == enemy);
        });
        break;
    }
    case EventKind::PlayerBlind: {
        const int64_t victim = userId(event, "victim_id");
        if (victim > 0 && victim == ownId && isTransformed()) return;
        addStatusEffect(3, smallId(event, "enemy_id"), victim, position(event, "x"), position(event, "z"),
                        duration(event, 12.0), 0.0f);
        break;
    }
    case EventKind::PlayerDust: {
        addStatusEffect(4, smallId(event, "enemy_id"), userId(event, "victim_id"), position(event, "x"),
                        position(event, "z"), duration(event, 5.0), 0.0f);
        break;
    }
    case EventKind::FlameSpawn: {
        const int64_t id = userId(event, "id");
        if (id == ownId) return;
        spawnFlame(position(event, "x"), position(event, "z"), id);
        break;
    }
    case EventKind::FlameThrow: {
        if (userId(event, "id") == ownId) return;
        const float sx = position(event, "sx");
        const float sz = position(event, "sz");
        const float dx = position(event, "tx") - sx;
        const float dz = position(event, "tz") - sz;
        const float length = std::sqrt(dx * dx + dz * dz);
        if (!(length > 0.2f) || !std::isfinite(length)) return;
        Projectile potion;
        potion.fire = true;
        potion.active = true;
        potion.startX = sx;
        potion.startZ = sz;
        potion.dirX = dx / length;
        potion.dirZ = dz / length;
        potion.range = length;
        potion.flightTime = std::clamp(0.04f * length + 0.38f, 0.4f, 1.15f);
        // It only flies: no flame where it lands, nothing sent.
        potion.own = false;
        std::size_t others = 0;
        for (const Projectile& p : projectiles)
            if (!p.own) ++others;
        if (others >= kMaxOtherThrows) {
            auto oldest = std::find_if(projectiles.begin(), projectiles.end(), [](const Projectile& p) { return !p.own; });
            projectiles.erase(oldest);
        }
        projectiles.push_back(potion);
        break;
    }
    case EventKind::ObjectDestroyed: {
        if (jsonString(event, "kind", "") != "enemy" || !event.contains("x") || !event.contains("z")) return;
        const float x = position(event, "x");
        const float z = position(event, "z");
        // The blood of one creature is laid once.
        if (bloodMarks.insert(smallId(event, "id")).second) {
            spawnBloodBurst(x, 1.55f, z);
            addBloodPool(x, z);
        }
        break;
    }
    case EventKind::ObjectSpawn: {
        // A new life: its credit is counted and booked anew, also after the
        // session end booked the last one.
        const std::string key = "enemy_db:" + jsonString(event, "id", "");
        bookedKillKeys.erase(key);
        endedKillKeys.erase(key);
        // A booking of the creature's last life still on its way confirms nothing now.
        if (auto pending = creatureKillBookings.find(key); pending != creatureKillBookings.end())
            ++pending->second.respawns;
        break;
    }
    case EventKind::Other:
        break;
    }
}

// ---- [SECTION] Hits on the local player

void ArenaScreen::onHitTaken(const json& event) {
    if (jsonString(event, "to", "") != "self") return;
    if (isTransformed()) return;
    if (safeZoneActive && isInSafeZone(playerX, playerZ)) return;
    if (world.localMaxHp > 0.0 && world.localHp <= 0.0) return;
    const double dmg = jsonNumber(event, "dmg", 0.0);
    const int64_t amount = std::isfinite(dmg) ? std::max<int64_t>(toInt64(std::floor(dmg), 0), 0) : 0;
    if (amount == 0 || jsonBool(event, "blocked")) return;
    lastDamageTakenAt = arenaNow();
    const bool fromCreature = jsonBool(event, "from_enemy") ||
                              (jsonNumber(event, "attacker_id", 0.0) <= 0.0 && jsonNumber(event, "enemy_id", 0.0) > 0.0);
    // Without a known maximum the own HP is unknown (-1 or a profile maximum of
    // 0): the hit is shown and worn, but it neither sets an HP nor kills.
    const bool hpKnown = world.localMaxHp > 0.0;
    if (hpKnown) world.localHp = std::max(world.localHp - static_cast<double>(amount), 0.0);
    showDamageNumber("self", amount, false, true);
    noteArmorWear();
    if (hpKnown && world.localHp <= 0.0) {
        pvpDeath = !fromCreature;
        beginDeathBook();
    }
}

// ---- [SECTION] Timed duties

void ArenaScreen::runTimedDuties() {
    const double now = arenaNow();

    // Calls added while these run wait for a later frame.
    std::vector<DelayedCall> due;
    std::vector<DelayedCall> later;
    for (DelayedCall& c : delayedCalls) (c.dueAt <= now ? due : later).push_back(std::move(c));
    delayedCalls = std::move(later);
    for (DelayedCall& c : due)
        if (c.call) c.call();
    runCoinRetries();

    if (isFutureReady(passwordCheck)) {
        const HttpResponse response = passwordCheck->get();
        passwordCheck.reset();
        applyPasswordReply(response);
    }

    if (!holesOpen && holeOpenAt > 0.0 && now >= holeOpenAt) {
        holeOpenAt = 0.0;
        holesOpen = true;
        if (!arenaListAnswered) loadArenaList();
        checkHoleEntry();
    }

    if (!alloyHitBatch.empty() && (alloyHitBatch.size() >= 8 || now >= alloyBatchDue)) flushAlloyHits();

    // The first text still alive ends the pruning, even when later ones have expired.
    while (!floatingTexts.empty() && now - floatingTexts.front().startTime > floatingTexts.front().lifetime)
        floatingTexts.pop_front();
}
