// Belt items, item effects, targeted items and status effects, as far as the
// core and the hits need them.
//
// Placeholders: useBeltItem, endTransform.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/core/JsonReaders.h"

#include <algorithm>
#include <cmath>
#include <string>

using nlohmann::json;

void ArenaScreen::useBeltItem(int32_t) {}

void ArenaScreen::endTransform(bool) {}

// Updates the ranges that applyItemEffect falls back on for sleep, blend and net when a reply
// brings no usable one. Each key stands alone: a missing, null or out-of-range value leaves that
// range as it was.
void ArenaScreen::applyPotionRanges(const json& message) {
    if (!message.is_object()) return;
    const auto readRange = [&message](const char* key, float& range) {
        auto it = message.find(key);
        if (it == message.end() || it->is_null()) return;
        // The default of -1 fails the check below, so a value that cannot be read changes nothing.
        const double v = jsonNumber(message, key, -1.0);
        if (v >= 1.0 && v <= 100.0) range = static_cast<float>(v);
    };
    readRange("range_sleep_apply_m", sleepRange);
    readRange("range_blend_apply_m", blendRange);
    readRange("range_net_throw_m", netRange);
}

void ArenaScreen::applySlowStatus(const json& message) {
    if (!message.is_object()) return;
    if (!jsonBool(message, "slowed")) {
        slowFactor = 1.0f;
        slowUntil = 0.0;
        return;
    }
    float factor = 0.25f;
    if (auto it = message.find("slow_factor"); it != message.end() && it->is_number())
        factor = jsonFloat(message, "slow_factor", 0.25f);
    if (!std::isfinite(factor)) factor = 0.25f;
    // Zero becomes 0.05, so a slow never stops movement entirely, and 3 becomes 1, so it never
    // speeds anyone up.
    slowFactor = std::clamp(factor, 0.05f, 1.0f);
    double ms = 700.0;
    if (auto it = message.find("expires_in_ms"); it != message.end() && !it->is_null()) {
        const double v = jsonFloat(message, "expires_in_ms", 700.0f);
        // Zero or less counts as missing and gives 700 ms, while a small positive value is raised
        // below: 100 ms lasts 0.25 s.
        ms = v > 0.0 && std::isfinite(v) ? v : 700.0;
    }
    slowUntil = arenaNow() + std::max(ms / 1000.0, 0.25);
}

void ArenaScreen::noteCombatAction() {
    const double now = arenaNow();
    lastCombatAt = now;
    const double delay = isInSafeZone(playerX, playerZ) ? switchDelaySafe : switchDelayFight;
    // The lock is only ever extended: held until 105, an action at 100 with a delay of 2 leaves it
    // at 105. The session's copy takes its own maximum, since it may already lie later.
    switchLockUntil = std::max(switchLockUntil, now + delay);
    app->session.switchLockUntil = std::max(app->session.switchLockUntil, now + delay);
}

// Appends without looking for an existing entry, so repeated calls for the same target add up.
// Durations below one second become one second.
void ArenaScreen::addStatusEffect(int32_t kind, int32_t enemyId, int64_t victimUserId, float x, float z,
                                  double durationSec, float radius) {
    const double now = arenaNow();
    StatusEffect effect;
    effect.kind = kind;
    effect.enemyId = enemyId;
    effect.victimUserId = victimUserId;
    effect.x = x;
    effect.z = z;
    // A radius of 0.2 or less, or NaN, gives 3.5.
    effect.radius = radius > 0.2f ? radius : 3.5f;
    effect.startAt = now;
    effect.endAt = now + std::max(durationSec, 1.0);
    statusEffects.push_back(effect);
}

// Sleep has its own list and keeps only an end time, again at least one second away.
void ArenaScreen::addSleepEffect(int32_t enemyId, int64_t victimUserId, float x, float z, double durationSec) {
    SleepEffect sleep;
    sleep.enemyId = enemyId;
    sleep.victimUserId = victimUserId;
    sleep.x = x;
    sleep.z = z;
    sleep.endAt = arenaNow() + std::max(durationSec, 1.0);
    sleepEffects.push_back(sleep);
}
