// Alloys and dust: the alloy of each weapon slot, the hits counted down and
// booked in batches, and the alloy_refresh notice.
//
// Placeholder: useAlloy (the use_alloy booking and its reply).
#include "arena/combat/CombatRules.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include <algorithm>
#include <string>

using nlohmann::json;

namespace {

constexpr double kAlloyBatchDelay = 0.25;

bool isAlloyType(const std::string& type) {
    return type == "tin" || type == "fire" || type == "poison" || type == "gold";
}

}  // namespace

void ArenaScreen::applyAlloyForSlot(int32_t slot) {
    const int32_t s = std::clamp(slot, 1, 9);
    auto it = alloyBySlot.find(s);
    if (it != alloyBySlot.end() && it->second.hitsLeft > 0 && isAlloyType(it->second.type)) {
        activeAlloyType = it->second.type;
        activeAlloyHits = it->second.hitsLeft;
    } else {
        activeAlloyType.clear();
        activeAlloyHits = 0;
    }
}

void ArenaScreen::storeAlloyForSlot(int32_t slot) {
    const int32_t s = std::clamp(slot, 1, 9);
    if (isAlloyType(activeAlloyType) && activeAlloyHits > 0)
        alloyBySlot[s] = AlloyCharge{activeAlloyType, activeAlloyHits};
    else
        alloyBySlot.erase(s);
}

void ArenaScreen::useAlloy(const std::string&, bool) {}

void ArenaScreen::sendAlloyRefresh(bool creature, int32_t creatureId) {
    if (activeAlloyHits <= 0 || activeAlloyType.empty()) return;
    const std::string type = activeAlloyType;
    --activeAlloyHits;
    const int32_t slot = std::max(activeWeaponSlot, 1);
    json hit = {{"kind", creature ? "enemy" : "crate"}, {"weapon_slot", slot}};
    if (creature) {
        hit["db_id"] = creatureId;
        hit["type"] = type;
        hit["ws_server_consumed"] = true;
    }
    if (alloyHitBatch.empty()) alloyBatchDue = arenaNow() + kAlloyBatchDelay;
    alloyHitBatch.push_back(std::move(hit));
    if (activeAlloyHits > 0) {
        storeAlloyForSlot(activeWeaponSlot);
    } else if (dustPermanent) {
        activeAlloyHits = alloyHitsMax;
        storeAlloyForSlot(activeWeaponSlot);
        useAlloy(type, true);
    } else {
        activeAlloyType.clear();
        storeAlloyForSlot(activeWeaponSlot);
        if (socket.state.load() == ArenaSocket::Open) socket.send({{"t", "alloy_refresh"}});
        refreshWeaponVisual();
    }
}

void ArenaScreen::flushAlloyHits() {
    if (alloyHitBatch.empty()) return;
    json hits = json::array();
    for (json& hit : alloyHitBatch) hits.push_back(std::move(hit));
    alloyHitBatch.clear();
    post("gameloop.php", {{"action", "alloy_hit_batch"}, {"hits", std::move(hits)}}, nullptr);
}
