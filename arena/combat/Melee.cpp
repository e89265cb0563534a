// Attacks and hit resolution: the attack message and clip, the melee strike at
// its impact time with its choice of targets by range and facing, the checks
// and the cool-down every landed hit shares, the damage roll, the three hit
// messages and the damage numbers over hit entities.
#include "arena/combat/CombatRules.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "config/Log.h"
#include "gfx/Model.h"
#include "ui/Draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

using nlohmann::json;

namespace {

// Measured in arenaNow() time from lastHitDealtAt. Both meleeStrike and hitAllowed test it, so one
// landed hit holds back melee and thrown hits alike.
constexpr double kHitCooldown = 0.8;
// A hit resolved within this time of strikeStartedAt skips the cool-down, which lets one strike
// land on a creature or crate and then on a player as well.
constexpr double kStrikeWindow = 0.05;
constexpr float kMeleeReach = 5.0f;
constexpr float kCrateReach = 2.0f;
constexpr float kConeCos = 0.5f;  // 60 degrees either side of the facing
constexpr double kPowerFullWeapon = 8816610.0;
constexpr int32_t kMaxPendingCrateSounds = 6;

// Distance and cone test of the strike; d is filled for a candidate.
bool inCone(float dx, float dz, float sx, float sz, float& d) {
    // (sx, sz) must have length 1, because the dot product divided by d is then the cosine of the
    // angle to the facing. Facing (0, 1), an offset of (3, 1) gives d = 3.16 and cosine 0.32, so
    // it fails although it is in reach.
    d = std::sqrt(dx * dx + dz * dz);
    // The lower bound on d is tested before the division, so a target standing exactly on the
    // player is rejected and never divides by zero.
    return d < kMeleeReach && d >= 0.0001f && (dx * sx + dz * sz) / d > kConeCos;
}

// An empty or unknown type gives 1.0 and leaves the damage unchanged.
double alloyFactor(const std::string& type) {
    if (type == "tin") return 2.0;
    if (type == "poison") return 3.0;
    if (type == "fire") return 4.0;
    if (type == "gold") return 6.0;
    return 1.0;
}

}  // namespace

// The engine is seeded once, on the first call. Callers share it by reference, so each draw moves
// the sequence on for the next roll.
std::mt19937& combatRandom() {
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

bool combat::hittablePlayer(const ArenaScreen& s, const RemotePlayer& p) {
    const int64_t own = s.app->session.user_id;
    const int64_t clan = s.app->session.clan_id;
    if (!p.hasPosition || p.id == own || p.anim == "dead" || p.anim == "die") return false;
    // Without a positive maximum the health counts as unknown, and a player with hp 0 can still be
    // hit.
    if (p.maxHp > 0.0 && p.hp <= 0.0) return false;
    if (p.mapSafeActive && s.isInSafeZone(p.x, p.z)) return false;
    // A clan id of 0 or less means no clan, so two players without one are not taken for clan
    // mates.
    return !(clan > 0 && p.clanId > 0 && p.clanId == clan);
}

// Starts the swing but deals no damage itself. For melee it only records meleePending and
// meleeImpactAt, and meleeStrike picks the targets later. The clip and timers run even when the
// socket is closed; just the attack message is left out.
void ArenaScreen::sendAttack(bool melee, bool spear) {
    noteCombatAction();
    localAttacking = true;
    if (hitSoundsPending < kMaxPendingHitSounds) ++hitSoundsPending;
    moveTargetActive = false;

    AnimState& anim = localAnimState;
    // Read before anim.clip is overwritten below, as are prevClip and prevTime, or the state of
    // the clip being left would be lost.
    const bool wasAttack = anim.clip == "attack";
    anim.prevClip = anim.clip;
    anim.prevTime = anim.time;
    anim.blend = wasAttack ? 1.0f : 0.0f;
    anim.clip = "attack";
    anim.time = 0.0f;
    anim.attackDone = false;
    anim.speed = 1.2f * skillAttackSpeedFactor();

    // This length stays in use when no clip file is set, the model is not ready yet, or it reports
    // no animation length.
    double length = 0.6;
    if (!attackClipFile.empty()) {
        std::shared_ptr<gfx::Model> model = gfx::getModel(assetPath(attackClipFile));
        if (model->ready() && model->animationLength() > 0.0f) length = model->animationLength();
    }
    const double now = arenaNow();
    // The floor of 0.2 keeps the two divisions by m finite. With a speed factor of 1, m is 1.2:
    // the impact comes 0.3 / 1.2 = 0.25 after now, and a 0.6 clip ends after 0.5.
    const double m = std::max(1.2 * static_cast<double>(skillAttackSpeedFactor()), 0.2);
    attackEndsAt = now + length / m;
    // An attack that is not melee also cancels a strike still waiting from an earlier swing.
    meleePending = melee;
    meleeImpactAt = melee ? now + 0.3 / m : 0.0;

    if (socket.state.load() == ArenaSocket::Open) {
        json message = {{"t", "attack"},      {"x", playerX},  {"z", playerZ},          {"ry", playerYaw},
                        {"arena", app->session.arena_id}, {"asm", 1}, {"anim_time_ms", 0}, {"spear", spear}};
        if (spear) message["weapon_slot"] = activeWeaponSlot;
        socket.send(message);
    }
    sendState(movedThisFrame, true);
}

// Lands at most two hits: the nearest creature in the cone or, failing that, a crate, and then the
// nearest hittable player. The pending flag is cleared first, so a swing stopped by the cool-down
// or a closed socket is used up and not retried.
void ArenaScreen::meleeStrike() {
    meleePending = false;
    const double now = arenaNow();
    if (lastHitDealtAt > 0.0 && now - lastHitDealtAt < kHitCooldown) return;
    if (socket.state.load() != ArenaSocket::Open) return;
    // Must be set before the first resolve call. That call sets lastHitDealtAt to the current
    // time, and without the open window the player hit that follows would fail the cool-down.
    strikeStartedAt = now;
    // Yaw 0 faces along +z. The vector has length 1, as inCone needs.
    const float sx = std::sin(playerYaw), sz = std::cos(playerYaw);

    // Ties go to the lower id, so that the choice never depends on hashing.
    const Enemy* creature = nullptr;
    float best = std::numeric_limits<float>::max();
    for (const auto& [id, e] : world.enemies) {
        if (e.hp <= 0.0 || isInSafeZone(e.x, e.z)) continue;
        float d = 0.0f;
        if (!inCone(e.x - playerX, e.z - playerZ, sx, sz, d)) continue;
        if (d < best || (d == best && creature && id < creature->id)) {
            best = d;
            creature = &e;
        }
    }
    if (creature) {
        spearHit = false;
        resolveEnemyHit(creature->id, 0);
    } else {
        const Crate* crate = nullptr;
        for (const auto& [id, c] : world.crates) {
            // A crate with no positive maximum counts as intact whatever its hp says.
            if (!(c.hp > 0.0 || c.max <= 0.0)) continue;
            const float dx = c.x - playerX, dz = c.z - playerZ;
            if (std::sqrt(dx * dx + dz * dz) >= kCrateReach) continue;
            // Crates ignore the facing, and among those in reach the lowest id wins, not the
            // nearest.
            if (!crate || id < crate->id) crate = &c;
        }
        if (crate) resolveEnemyHit(0, crate->id);
    }

    const RemotePlayer* target = nullptr;
    // Reset because the creature search may have left a smaller distance here, which would shut
    // out players farther away than that creature.
    best = std::numeric_limits<float>::max();
    for (const auto& [id, p] : world.players) {
        if (!combat::hittablePlayer(*this, p)) continue;
        float d = 0.0f;
        if (!inCone(p.x - playerX, p.z - playerZ, sx, sz, d)) continue;
        if (d < best || (d == best && target && id < target->id)) {
            best = d;
            target = &p;
        }
    }
    if (target) resolvePvpHit(target->id);
    // A negative value closes the window, so later hits face the full cool-down again.
    strikeStartedAt = -1.0;
}

namespace {

// The checks every landed hit passes; false drops it.
bool hitAllowed(const ArenaScreen& s, bool targetValid) {
    // This looks at the attacker's own position; the targets' positions are tested where they are
    // chosen.
    if (s.safeZoneActive && s.isInSafeZone(s.playerX, s.playerZ)) return false;
    if (s.socket.state.load() != ArenaSocket::Open || !targetValid) return false;
    const double now = arenaNow();
    const double sinceStrike = now - s.strikeStartedAt;
    const bool inStrike = s.strikeStartedAt >= 0.0 && sinceStrike >= 0.0 && sinceStrike < kStrikeWindow;
    // Say a creature is hit at time 10.0. The player hit of the same strike comes 0.0 after
    // lastHitDealtAt, yet passes because inStrike is true. A separate hit at 10.5 is dropped, and
    // one at 10.8 or later passes.
    return inStrike || !(s.lastHitDealtAt > 0.0 && now - s.lastHitDealtAt < kHitCooldown);
}

// The keys every hit message carries.
void addHitCommon(const ArenaScreen& s, json& m, int32_t alloyHitsBefore) {
    const double maxHp = s.world.localMaxHp > 1.0 ? std::floor(s.world.localMaxHp) : 0.0;
    m["static_base_damage"] = s.staticBaseDamage > 0.0 ? s.staticBaseDamage : 0.0;
    m["active_weapon_damage"] = s.activeWeaponDamage > 0.0 ? s.activeWeaponDamage : 0.0;
    m["player_max_hp"] = toInt64(maxHp, 0);
    m["max"] = toInt64(maxHp, 0);
    m["league_id"] = s.app->session.arena_id;
    m["crit_chance_pct"] = s.critChancePct;
    m["weapon_slot"] = s.activeWeaponSlot;
    m["alloy_hits_left_before"] = alloyHitsBefore;
    // The type is sent only if a charge was left before this hit; otherwise the key is present but
    // null.
    m["dust"] = alloyHitsBefore >= 1 && !s.activeAlloyType.empty() ? json(s.activeAlloyType) : json(nullptr);
    m["skill_name"] = s.skillActive ? s.currentSkillName() : std::string();
    m["skill_active"] = s.skillActive;
    m["skill_attack_mult"] = s.skillDamageFactor();
    m["x"] = s.playerX;
    m["z"] = s.playerZ;
}

}  // namespace

// A positive enemyId takes precedence, and the crate path runs only without one. Damage is rolled
// for both, but a crate message carries no dmg, so a worn weapon that rolls 0 still hits crates.
void ArenaScreen::resolveEnemyHit(int32_t enemyId, int32_t crateId) {
    if (!hitAllowed(*this, enemyId > 0 || crateId > 0)) return;
    const double now = arenaNow();
    bool crit = false;
    const int64_t dmg = rollHitDamage(crit);
    const int32_t alloyBefore = activeAlloyHits;
    if (enemyId > 0) {
        if (dmg <= 0) {
            logInfo("Treffer ohne Schaden (Waffen-Haltbarkeit " + std::to_string(weaponDurability) + ")");
            // Leaving here keeps lastHitDealtAt untouched, so a hit without damage starts no
            // cool-down.
            return;
        }
        noteCombatAction();
        logInfo("enemy_hit -> Gegner " + std::to_string(enemyId) + (spearHit ? " (Wurf)" : ""));
        json m = {{"t", "enemy_hit"}, {"arena", app->session.arena_id}, {"enemy_id", enemyId}, {"dmg", dmg},
                  {"durability", weaponDurability}, {"spear", spearHit}};
        addHitCommon(*this, m, alloyBefore);
        m["enemy_scale_source"] = "";
        m["enemy_scale_hp_pct"] = 0;
        m["enemy_scale_damage_pct"] = 0;
        socket.send(m);
        showDamageNumber("e" + std::to_string(enemyId), dmg, crit, false);
        // Crate hits set lastHitDealtAt alone; lastFightHitAt moves just for creatures and
        // players.
        lastHitDealtAt = lastFightHitAt = now;
        armWeaponDecay();
        if (activeAlloyHits > 0) sendAlloyRefresh(true, enemyId);
        return;
    }
    logInfo("crate_hit -> Kiste " + std::to_string(crateId));
    if (crateSoundsPending < kMaxPendingCrateSounds) ++crateSoundsPending;
    json m = {{"t", "crate_hit"}, {"arena", app->session.arena_id}, {"crate_id", crateId},
              {"spear", spearHit}, {"kampfbeil", false}};
    addHitCommon(*this, m, alloyBefore);
    m["enemy_scale_source"] = "";
    m["enemy_scale_hp_pct"] = 0;
    m["enemy_scale_damage_pct"] = 0;
    socket.send(m);
    lastHitDealtAt = now;
    armWeaponDecay();
    if (activeAlloyHits > 0) sendAlloyRefresh(false, 0);
}

void ArenaScreen::resolvePvpHit(int64_t targetUserId) {
    if (!hitAllowed(*this, targetUserId > 0)) return;
    const double now = arenaNow();
    // A thrown hit does not depend on durability. For melee the warning text appears at most once
    // per 2.5, while the hit is refused every time.
    if (!spearHit && weaponDurability <= 0) {
        if (now - wornWarningAt > 2.5) {
            wornWarningAt = now;
            pushFloatingText({playerX, 0.0f, playerZ}, "Waffe verschlissen \xE2\x80\x94 kein PvP-Schaden (nur Kisten).",
                             combat::kWarningColour, 18.0f, "", false);
        }
        return;
    }
    bool crit = false;
    const int64_t dmg = rollHitDamage(crit);
    if (dmg <= 0) return;
    // Taken before the countdown below, since the message reports the charges left before this
    // hit.
    const int32_t alloyBefore = activeAlloyHits;
    json m = {{"t", "pvp_hit"}, {"target", targetUserId}, {"dmg", dmg}, {"durability", weaponDurability},
              {"spear", spearHit}};
    addHitCommon(*this, m, alloyBefore);
    socket.send(m);
    showDamageNumber("p" + std::to_string(targetUserId), dmg, crit, false);
    lastHitDealtAt = lastFightHitAt = now;
    noteCombatAction();
    armWeaponDecay();

    if (activeAlloyHits <= 0) return;
    // The charge is spent here, after the message has gone out. From 3 it drops to 2 and is
    // stored; from 1 it reaches 0 and is either refilled to alloyHitsMax, when dustPermanent is
    // set, or cleared.
    --activeAlloyHits;
    if (activeAlloyHits >= 1) {
        storeAlloyForSlot(activeWeaponSlot);
    } else if (dustPermanent) {
        activeAlloyHits = alloyHitsMax;
        storeAlloyForSlot(activeWeaponSlot);
        useAlloy(activeAlloyType, true);
    } else {
        activeAlloyType.clear();
        storeAlloyForSlot(activeWeaponSlot);
        socket.send({{"t", "alloy_refresh"}});
        refreshWeaponVisual();
    }
}

// Adds a random bonus to base and weapon damage, then multiplies by alloy, skill and critical
// factors. Returns 0 only for a melee hit with a worn weapon, otherwise at least 1. crit is set in
// either case.
int64_t ArenaScreen::rollHitDamage(bool& crit) {
    std::mt19937& engine = combatRandom();
    const double level = std::clamp(static_cast<double>(app->session.level), 1.0, 300.0);
    const double w = std::max(staticBaseDamage + activeWeaponDamage, 0.0);
    // Level counts 35 percent and is full at 250; weapon power counts 65 percent. Level 125 with
    // half of kPowerFullWeapon gives 0.175 + 0.325 = 0.5, so the bonus lies between 500000 and
    // 1000000.
    const double p = std::clamp(0.35 * std::min(level / 250.0, 1.0) + 0.65 * std::min(w / kPowerFullWeapon, 1.0), 0.0,
                                1.0);
    const double lo = p * 1000000.0, hi = p * 2000000.0;
    double bonus = 0.0;
    if (hi > 0.0) bonus = std::uniform_real_distribution<double>(lo, hi)(engine);
    double g = bonus + staticBaseDamage + activeWeaponDamage;
    if (activeAlloyHits > 0) g *= alloyFactor(activeAlloyType);
    const double r = std::generate_canonical<double, 53>(engine) * 100.0;
    const double c = std::clamp(critChancePct, 0.0, 100.0);
    // r runs from 0 up to but not including 100, so the strict comparison means a chance of 0
    // never crits and a chance of 100 does.
    crit = c > r;
    double v = skillDamageFactor() * g;
    if (crit) v *= 2.0;
    if (!spearHit && weaponDurability < 1) return 0;
    return std::max<int64_t>(toInt64(std::floor(v), 1), 1);
}

void ArenaScreen::showDamageNumber(const std::string& key, int64_t amount, bool critical, bool longDisplay) {
    if (key.empty() || amount <= 0) return;
    // A new hit on the same key replaces the number still showing and restarts its time; amounts
    // are not added up.
    DamageNumber& number = damageNumbers[key];
    number.text = "-" + formatGrouped(static_cast<double>(amount));
    number.colour = critical ? 0xFF33DDFF : 0xFFFFFFFF;
    number.endTime = arenaNow() + (longDisplay ? 3.0 : 2.5);
}

std::string formatGrouped(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    const std::string digits(buffer);
    std::string out;
    int counted = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        const char c = digits[i];
        out.insert(out.begin(), c);
        if (c == '-') continue;
        // Digits are taken from the right, with a dot after every third unless the number or its
        // sign comes next: 1234567 gives 1.234.567, and -123 stays without a dot.
        if (++counted % 3 == 0 && i > 0 && digits[i - 1] != '-') out.insert(out.begin(), '.');
    }
    return out;
}
