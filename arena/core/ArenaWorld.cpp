/*
 * Holds the arena's shared state between messages and frames: one call empties it, one glides
 * players and enemies toward their target positions each step, and the rest keep the chat lines
 * and skill pickups. A pickup may be known by crate id, by uid or by both, so repeated reports are
 * merged into one entry.
 */
#include "arena/core/ArenaWorld.h"

#include <cmath>

void ArenaWorld::reset() {
    players.clear();
    enemies.clear();
    crates.clear();
    coins.clear();
    skillPickups.clear();
    killFeed.clear();
    events.clear();
    localHp = -1.0;
    localMaxHp = -1.0;
    joinDeniedText.clear();
    sessionEndText.clear();
    forceLogout = false;
    currentArenaId = 0;
    nextArenaHint = 0;
    expectedTotalEnemies = 0;
    expectedTotalCrates = 0;
}

void ArenaWorld::update(float dt) {
    // A frame time that is no positive number would move nothing sensible.
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    // Exponential easing covers the same share of the gap over a given time however it is cut into
    // frames; at dt = 1/60 a is 1 - exp(-0.2), about 0.18.
    const float a = 1.0f - std::exp(-12.0f * dt);
    // The step is taken in double: between two far-apart floats the distance
    // itself can overflow, and a position once infinite never comes back.
    const auto toward = [a](float& shown, float target) {
        shown = static_cast<float>(shown + (static_cast<double>(target) - shown) * a);
    };
    for (auto& [id, p] : players) {
        toward(p.x, p.targetX);
        toward(p.z, p.targetZ);
    }
    for (auto& [id, e] : enemies) {
        toward(e.x, e.targetX);
        toward(e.z, e.targetZ);
    }
}

void ArenaWorld::addChatLine(ChatLine line) {
    chatLines.push_back(std::move(line));
    while (chatLines.size() > kMaxChatLines) chatLines.pop_front();
}

void ArenaWorld::spawnSkillPickup(int32_t crateId, const std::string& uid, float x, float z, const std::string& name,
                                  float scale) {
    if (crateId <= 0 && uid.empty()) return;
    const std::string& shownName = name.empty() ? SkillPickup{}.name : name;
    // A smaller scale leaves an existing pickup's scale, or a new one's default, as it is.
    const bool scaleUsed = scale >= 0.6f;  // false for NaN

    for (auto& [key, pickup] : skillPickups) {
        // Compares the fields, not the map key: an entry stored as "id:7" keeps that key after
        // gaining a uid below.
        const bool matches = (!uid.empty() && uid == pickup.uid) || (crateId > 0 && crateId == pickup.crateId);
        if (!matches) continue;
        pickup.x = x;
        pickup.z = z;
        if (!uid.empty() && pickup.uid.empty()) pickup.uid = uid;
        if (pickup.name.empty()) pickup.name = shownName;
        if (scaleUsed) pickup.scale = scale;
        return;
    }

    SkillPickup fresh;
    fresh.crateId = crateId;
    fresh.uid = uid;
    fresh.x = x;
    fresh.z = z;
    fresh.name = shownName;
    if (scaleUsed) fresh.scale = scale;
    skillPickups[uid.empty() ? "id:" + std::to_string(crateId) : uid] = std::move(fresh);
}

void ArenaWorld::removeCratePickups(int32_t crateId) {
    // Pickups known only by uid may carry crate id 0, so 0 must not select them.
    if (crateId <= 0) return;
    std::erase_if(skillPickups, [crateId](const auto& entry) { return entry.second.crateId == crateId; });
}
