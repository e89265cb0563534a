#pragma once
// Records of the arena's combat, items and head-up display that the arena core
// reads or writes.

#include "arena/world/WorldTypes.h"

#include <imgui.h>

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

// One weapon of the player's profile.
struct WeaponEntry {
    int32_t slot = 0;  // 1..9
    int64_t invId = 0;
    std::string name;
    std::string image;
    int32_t damage = 0;
    int32_t durability = 100;
    int32_t level = 1;
};

// How a weapon of the player's inventory looks in the hand.
struct WeaponVisual {
    int64_t invId = 0;
    std::string name;
    std::string model;
    std::string bone;
    float x = 0.0f;
    float y = 0.08f;
    float z = 0.02f;
    float rx = 0.0f;
    float ry = 0.0f;
    float rz = 0.0f;
    float scale = 1.0f;
};

// The damage label over a hit entity ("e" + creature id, "p" + user id, "self").
struct DamageNumber {
    std::string text;
    ImU32 colour = 0xFFFFFFFF;
    double endTime = 0.0;  // arena clock
};

struct FloatingText {
    glm::vec3 pos{0.0f};
    std::string text;  // never empty
    std::string icon;
    ImU32 colour = 0xFFFFFFFF;
    float size = 18.0f;
    double startTime = 0.0;  // arena clock
    float lifetime = 1.5f;   // seconds
    bool spText = false;
};

// 0 poison, 1 net, 2 whip, 3 blind, 4 dust.
struct StatusEffect {
    int32_t kind = 0;
    int32_t enemyId = 0;  // 0 when a player is affected
    int64_t victimUserId = 0;
    float x = 0.0f;
    float z = 0.0f;
    float radius = 3.5f;
    double startAt = 0.0;
    double endAt = 0.0;
};

struct SleepEffect {
    int32_t enemyId = 0;  // below 1 for a player
    int64_t victimUserId = 0;
    float x = 0.0f;
    float z = 0.0f;
    double endAt = 0.0;
};

// A thrown spear or fire potion in flight.
struct Projectile {
    bool fire = false;
    float startX = 0.0f;
    float startZ = 0.0f;
    float dirX = 0.0f;
    float dirZ = 0.0f;
    float travelled = 0.0f;
    float range = 14.0f;
    float age = 0.0f;
    float flightTime = 1.2f;
    bool active = true;
    int32_t kind = 0;  // 0 spear, 1 cornu, 2 golden cornu
    bool lanze = false;
    bool own = true;
};

struct Companion {
    bool active = false;
    double until = 0.0;
    float x = 0.0f;
    float z = 0.0f;
    float yaw = 0.0f;
    AnimState anim;
};

struct AlloyCharge {
    std::string type;  // "tin", "fire", "poison" or "gold"
    int32_t hitsLeft = 0;
};

// One occupied belt slot, as the head-up display data lists it.
struct BeltItem {
    int32_t slot = 0;  // 1..10
    int64_t inv_id = 0;
    std::string name;  // also tells what kind of item it is
    std::string type;
    std::string image;
    int32_t qty = 1;
    int32_t durability = 100;  // percent
};

// One offer of the arena vendor.
struct VendorOffer {
    std::string offer;  // the id sent back when buying
    std::string label;
    std::string qty_label;
    std::string icon;
    std::string price_label;
    std::string currency;
};

// The target a targeted belt item was aimed at.
struct AimTarget {
    float distance = 0.0f;
    int32_t enemyId = 0;  // 0 for a player
    int64_t userId = 0;   // 0 for a creature
    float x = 0.0f;
    float z = 0.0f;
};

// The session's silver as the leave dialog shows it and the session end books
// it: the kill bonus and the total with it, both rounded to cents.
struct SessionSilver {
    double bonus = 0.0;
    double total = 0.0;
};
