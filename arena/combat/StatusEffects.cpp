// Timed effects on players and creatures (poison, net, whip, blind, dust, sleep)
// as the arena server announces them, the slow of another gladiator's aura, and
// the fight action that arms the switch lock.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/core/JsonReaders.h"

#include <algorithm>
#include <cmath>
#include <string>

using nlohmann::json;

namespace {

// The lists stay bounded whatever the server announces: the entry that ends
// first gives way to the newcomer (ended entries go before any running one).
template <typename Entry>
void makeRoom(std::vector<Entry>& entries, std::size_t limit) {
    // Below the limit nothing goes, and at the limit exactly one entry goes, so the push after
    // this call fills the list up to the limit again. The limit must be above zero: on an empty
    // list min_element gives end(), which erase must not receive.
    if (entries.size() < limit) return;
    auto first = std::min_element(entries.begin(), entries.end(),
                                  [](const Entry& a, const Entry& b) { return a.endAt < b.endAt; });
    entries.erase(first);
}

// A length that is not finite counts as 1 second, and shorter ones are raised to it: 0.3, -4 and
// NaN all give 1.0, while 12.5 stays. A new effect therefore never starts out already ended.
double lengthOf(double seconds) { return std::max(std::isfinite(seconds) ? seconds : 1.0, 1.0); }

}  // namespace

// Ended entries can still lie in the list, so finding the victim is not enough and the end time is
// compared as well.
bool ArenaScreen::ownSleepRuns() const {
    const int64_t own = app->session.user_id;
    const double now = arenaNow();
    return std::any_of(sleepEffects.begin(), sleepEffects.end(),
                       [&](const SleepEffect& s) { return s.victimUserId == own && s.endAt > now; });
}

bool ArenaScreen::ownNetRuns() const {
    const int64_t own = app->session.user_id;
    const double now = arenaNow();
    return std::any_of(statusEffects.begin(), statusEffects.end(),
                       [&](const StatusEffect& e) { return e.kind == 1 && e.victimUserId == own && e.endAt > now; });
}

// Each message replaces the slow as a whole: a later one may shorten it, weaken it or, without a
// true "slowed", end it at once.
void ArenaScreen::applySlowStatus(const json& message) {
    if (!message.is_object()) return;
    bool slowed = false;
    if (auto it = message.find("slowed"); it != message.end()) {
        if (it->is_boolean())
            slowed = it->get<bool>();
        else if (it->is_number())
            slowed = it->get<double>() != 0.0;
        else if (it->is_string())
            slowed = it->get<std::string>() == "1" || it->get<std::string>() == "true";
    }
    if (!slowed) {
        slowFactor = 1.0f;
        slowUntil = 0.0;
        return;
    }
    float factor = 0.25f;
    if (auto it = message.find("slow_factor"); it != message.end() && it->is_number())
        factor = jsonFloat(message, "slow_factor", 0.25f);
    // The factor stays within 0.05 and 1: a sent 0 becomes 0.05, and 3 becomes 1.
    if (!std::isfinite(factor)) factor = 0.25f;
    slowFactor = std::clamp(factor, 0.05f, 1.0f);
    double ms = 700.0;
    if (auto it = message.find("expires_in_ms"); it != message.end() && !it->is_null()) {
        const double v = jsonFloat(message, "expires_in_ms", 700.0f);
        ms = v > 0.0 && std::isfinite(v) ? v : 700.0;
    }
    // 700 ms last 0.7 s, but 100 ms are raised to 0.25 s.
    slowUntil = arenaNow() + std::max(ms / 1000.0, 0.25);
}

void ArenaScreen::noteCombatAction() {
    const double now = arenaNow();
    lastCombatAt = now;
    const double delay = isInSafeZone(playerX, playerZ) ? switchDelaySafe : switchDelayFight;
    // The later end wins, so an action in the safe zone cannot cut short a longer lock still
    // running from a fight. The session keeps its own end time, raised in the same way.
    switchLockUntil = std::max(switchLockUntil, now + delay);
    app->session.switchLockUntil = std::max(app->session.switchLockUntil, now + delay);
}

// Kinds are 0 poison, 1 net, 2 whip, 3 blind and 4 dust, as dispatchEvent passes them. A running
// effect with the same kind, creature and victim is prolonged in place; otherwise a new entry is
// added, and only then can a text float up.
void ArenaScreen::addStatusEffect(int32_t kind, int32_t enemyId, int64_t victimUserId, float x, float z,
                                  double durationSec, float radius) {
    const double now = arenaNow();
    const double end = now + lengthOf(durationSec);
    const int64_t own = app->session.user_id;
    const bool onOwn = victimUserId > 0 && victimUserId == own;
    for (StatusEffect& e : statusEffects) {
        if (e.kind != kind || e.enemyId != enemyId || e.victimUserId != victimUserId || e.endAt <= now) continue;
        // A repeat never shortens: with 10 s left, a new 5 s leaves the 10 s standing.
        e.endAt = std::max(e.endAt, end);
        e.x = x;
        e.z = z;
        // A radius of 0.2 or less means that none was given: a running effect keeps its own, and a
        // new one takes 3.5.
        if (radius > 0.2f) e.radius = radius;
        if (kind == 3 && onOwn) blindUntil = e.endAt;
        return;
    }
    makeRoom(statusEffects, kMaxStatusEffects);
    StatusEffect effect;
    effect.kind = kind;
    effect.enemyId = enemyId;
    effect.victimUserId = victimUserId;
    effect.x = x;
    effect.z = z;
    effect.radius = radius > 0.2f ? radius : 3.5f;
    effect.startAt = now;
    effect.endAt = end;
    statusEffects.push_back(effect);

    // The net's text shows only to its own victim, while blinding and poison show at the event's
    // place for whoever is hit.
    if (kind == 1 && onOwn) {
        pushFloatingText({playerX, 0.0f, playerZ}, "Im Netz gefangen!", 0xFFFFB366u, 18.0f, "", false);
    } else if (kind == 3) {
        if (onOwn) blindUntil = end;
        pushFloatingText({x, 0.0f, z}, "Geblendet!", 0xFF66EEFFu, 18.0f, "", false);
    } else if (kind == 0) {
        pushFloatingText({x, 0.0f, z}, "Gift!", 0xFF6AFF39u, 18.0f, "", false);
    }
}

// Works like addStatusEffect on a list of its own, matched by creature and victim; a prolonged
// sleep shows no second text.
void ArenaScreen::addSleepEffect(int32_t enemyId, int64_t victimUserId, float x, float z, double durationSec) {
    const double now = arenaNow();
    const double end = now + lengthOf(durationSec);
    for (SleepEffect& s : sleepEffects) {
        if (s.enemyId != enemyId || s.victimUserId != victimUserId || s.endAt <= now) continue;
        s.endAt = std::max(s.endAt, end);
        s.x = x;
        s.z = z;
        return;
    }
    makeRoom(sleepEffects, kMaxStatusEffects);
    SleepEffect sleep;
    sleep.enemyId = enemyId;
    sleep.victimUserId = victimUserId;
    sleep.x = x;
    sleep.z = z;
    sleep.endAt = end;
    sleepEffects.push_back(sleep);
    pushFloatingText({x, 0.0f, z}, "Schlaf!", 0xFF6BFF7Cu, 18.0f, "", false);
}
