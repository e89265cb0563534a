#pragma once
// The arena screen's items, status effects, alloys, vendor, head-up display
// data and special skill. Data only: ArenaScreen derives from it so that its
// methods name these members unqualified; the methods live under
// arena/combat/ (Belt, ItemEffects, TargetedItems, StatusEffects, Items,
// Alloys, Skills).

#include "arena/combat/CombatTypes.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct ArenaItemState {
    // ---- Item belt and item use (Belt.cpp)
    std::vector<BeltItem> beltItems;  // in the reply's order; a lookup takes the first with its slot
    std::unordered_map<int64_t, double> itemCooldowns;  // inv_id -> frame-clock end, never removed
    bool itemUsePending = false;  // a use_item request is queued and its reply not yet handled

    // ---- Item effects (ItemEffects.cpp)
    int64_t transformStartMs = 0;
    int64_t transformUntilMs = 0;  // milliseconds since the Unix epoch, 0: none
    Companion lionCompanion;
    Companion bearCompanion;

    // ---- Targeted items (TargetedItems.cpp)
    float sleepRange = 17.0f;
    float blendRange = 17.0f;
    float netRange = 12.0f;

    // ---- Status effects (StatusEffects.cpp)
    std::vector<StatusEffect> statusEffects;
    std::vector<SleepEffect> sleepEffects;
    double blindUntil = 0.0;
    float slowFactor = 1.0f;  // 1: not slowed
    double slowUntil = 0.0;
    double lastCombatAt = 0.0;  // the latest own fight action

    // ---- Alloys and dust (Alloys.cpp)
    std::map<int32_t, AlloyCharge> alloyBySlot;
    std::string activeAlloyType;
    int32_t activeAlloyHits = 0;
    std::array<int32_t, 3> dustCounts{0, 0, 0};  // tin, fire, poison
    std::vector<nlohmann::json> alloyHitBatch;
    double alloyBatchDue = 0.0;
    // Ticked in the alloy window: a used-up charge renews itself from the dust.
    bool dustPermanent = false;
    // Weapon slots whose use_alloy booking is on its way: one per slot, so a
    // double click spends one dust.
    std::set<int32_t> alloyUseSlotsInFlight;

    // ---- Arena vendor (Vendor.cpp)
    std::vector<VendorOffer> vendorOffers;
    std::string vendorStatus;  // the vendor window's foot line, empty for none
    uint32_t vendorStatusColour = 0xFFFFFFFFu;
    bool vendorBuyPending = false;  // one purchase at a time

    // ---- Head-up display data (HudData.cpp)
    double exitDelay = 10.0;
    double killSilverBonusPct = 0.9;
    double holeOpenSec = 35.0;  // the holes' opening period
    int32_t alloyHitsMax = 12;
    std::vector<WeaponVisual> weaponVisuals;
    bool hudApplied = false;  // the first reply has been applied (level, SP and hole only then)
    bool hudListCapWarned = false;  // a reply's list was cut to its cap (warned once per visit)

    // ---- Special skill (Skills.cpp)
    std::string skillName;
    std::string skillIcon;
    int32_t skillUsesLeft = 0;  // 0..3
    bool skillActive = false;
    bool pickupSkillActive = false;
    bool skillRequestPending = false;
    double skillActiveLeft = 0.0;
    double skillCooldownLeft = 0.0;
    double skillDuration = 21.0;
    double skillCooldown = 60.0;
    std::string skillRequestId;
    double skillRequestDeadline = 0.0;
    std::string activeSkillName;  // the name "Ewige Macht" rolled for this use
    std::string pickupSkillName;

    // The roll of "Ewige Macht": one engine for booked uses, one for pickups,
    // seeded from the random device; tests reseed them.
    std::mt19937 skillRollEngine{std::random_device{}()};
    std::mt19937 pickupRollEngine{std::random_device{}()};
    // Reservations given up after the time-out; a late grant of one is rolled back.
    std::vector<std::string> abandonedSkillRequests;
};
