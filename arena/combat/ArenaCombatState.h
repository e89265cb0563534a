#pragma once
// The arena screen's combat state: the combat record and the weapons, attacks
// and hits, throws, flames and combat sounds, and wear. Data only: ArenaScreen
// derives from it so that its methods name these members unqualified; the
// methods live under arena/combat/ (CombatProfile, Melee, Projectiles, Wear).

#include "arena/combat/CombatTypes.h"
#include "frontend/Requests.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

struct ArenaCombatState {
    // ---- The combat record and the weapons (CombatProfile.cpp)
    double staticBaseDamage = 0.0;
    double activeWeaponDamage = 0.0;
    double critChancePct = 0.0;
    int32_t activeWeaponSlot = 1;
    // Percent; for a spear weapon the number of spears left in stock.
    int32_t weaponDurability = 100;
    std::vector<WeaponEntry> weapons;  // in the order of the loader data
    std::string idleClipFile;
    std::string walkClipFile;
    std::string attackClipFile;
    std::string deadClipFile;
    int32_t protectionCur = 0;
    int32_t protectionMax = 0;
    int32_t pendingSwitchSlot = 0;
    RequestSlot switchRequest;  // the one weapon switch in flight

    // ---- Attacks and hits (Melee.cpp)
    bool meleePending = false;
    double meleeImpactAt = 0.0;
    double attackEndsAt = 0.0;
    double strikeStartedAt = -1.0;  // -1 outside a strike
    double lastHitDealtAt = 0.0;    // creature, crate or player; 0 = never
    double lastFightHitAt = 0.0;    // creature or player; 0 = never
    bool spearHit = false;          // the hit being resolved came from a thrown spear
    double wornWarningAt = 0.0;
    std::unordered_map<std::string, DamageNumber> damageNumbers;  // "e"+id, "p"+id, "self"
    int32_t hitSoundsPending = 0;    // at most 24
    int32_t crateSoundsPending = 0;  // at most 6

    // ---- Thrown weapons, flames and combat sounds (Projectiles.cpp)
    std::vector<Projectile> projectiles;
    bool spearRequestPending = false;
    // The fire potion: armed (fireThrowArmed, set by the belt), the release
    // pending (still in the hand until fireReleaseAt), in flight (the aim is
    // locked until it lands).
    bool fireThrowArmed = false;
    bool fireReleasePending = false;
    double fireReleaseAt = 0.0;  // arena clock
    bool fireAimShown = false;
    bool fireThrowInFlight = false;
    float fireAimX = 0.0f;
    float fireAimZ = 0.0f;
    float throwDirX = 0.0f;
    float throwDirZ = 1.0f;
    float throwDistance = 8.0f;
    float throwRange = 25.0f;
    double lastFlameTickAt = 0.0;  // 0 = never
    std::unordered_map<int32_t, double> enemyAttackSoundAt;

    // ---- Wear (Wear.cpp)
    int32_t weaponWearHits = 0;     // 0..4 towards the next weapon wear
    int32_t armorWearHits = 0;      // 0..4 towards the next armour wear
    double weaponDecayDueAt = 0.0;  // 0: no wear booking armed

    // ---- Floating texts (FloatingTexts.cpp)
    std::deque<FloatingText> floatingTexts;  // oldest first, at most kMaxFloatingTexts
};
