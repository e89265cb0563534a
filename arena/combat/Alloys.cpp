// Alloys and dust: the alloy of each weapon slot, the use of a dust, the hits
// counted down and booked in batches, and the alloy_refresh notice.
#include "arena/combat/CombatRules.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include "arena/core/JsonReaders.h"
#include "config/Log.h"

#include <algorithm>
#include <string>

using nlohmann::json;

namespace {

// Seconds from the first hit of an empty batch to its due time.
constexpr double kAlloyBatchDelay = 0.25;

bool isAlloyType(const std::string& type) {
    return type == "tin" || type == "fire" || type == "poison" || type == "gold";
}

}  // namespace

// Copies the slot's stored charge into activeAlloyType and activeAlloyHits. The slot is clamped
// first, so 0 reads slot 1 and 12 reads slot 9. A slot with no charge, no hits left or an unknown
// type clears both fields together.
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

// The way back from the active fields to the map. An unusable charge erases the entry instead of
// storing zero hits.
void ArenaScreen::storeAlloyForSlot(int32_t slot) {
    const int32_t s = std::clamp(slot, 1, 9);
    if (isAlloyType(activeAlloyType) && activeAlloyHits > 0)
        alloyBySlot[s] = AlloyCharge{activeAlloyType, activeAlloyHits};
    else
        alloyBySlot.erase(s);
}

void ArenaScreen::useAlloy(const std::string& type, bool automatic) {
    // Slots below 1 count as slot 1, as in alloyUseInFlight, so that both look up the same key.
    const int32_t slot = std::max(activeWeaponSlot, 1);
    // One booking per slot: a second click (or a renewal) meanwhile would spend a second dust.
    if (!alloyUseSlotsInFlight.insert(slot).second) return;
    post("gameloop.php", {{"action", "use_alloy"}, {"type", type}, {"weapon_slot", slot}},
         [this, type, automatic, slot](const json& reply, const HttpResponse&) {
             // The slot is captured because the player may have switched weapons by the time the
             // reply arrives.
             onUseAlloyReply(reply, type, automatic, slot);
         });
}

bool ArenaScreen::alloyUseInFlight(int32_t slot) const {
    return alloyUseSlotsInFlight.count(std::max(slot, 1)) > 0;
}

bool ArenaScreen::alloyUseInFlight() const { return alloyUseInFlight(activeWeaponSlot); }

void ArenaScreen::onUseAlloyReply(const json& reply, const std::string& type, bool automatic, int32_t slot) {
    // Freed whatever the answer, or a refused use would block this slot for good.
    alloyUseSlotsInFlight.erase(slot);
    const int32_t activeSlot = std::max(activeWeaponSlot, 1);
    if (jsonBool(reply, "success")) {
        const double left = jsonNumber(reply, "alloy_hits_left", 0.0);
        const double max = jsonNumber(reply, "alloy_hits_max", 0.0);
        // A reply with neither number gives a full charge. Otherwise the hits left count, or the
        // maximum when none are given, kept within 1 and alloyHitsMax: with alloyHitsMax 30, left
        // 50 gives 30, and left 0 with max 20 gives 20.
        int32_t hits = alloyHitsMax;
        if (left > 0.0 || max > 0.0)
            hits = std::max(std::min(toInt32(left > 0.0 ? left : max, 0), alloyHitsMax), 1);
        // The charge belongs to the slot that asked for it; the active fields follow only if that
        // slot is still in hand.
        alloyBySlot[slot] = AlloyCharge{type, hits};
        if (slot == activeSlot) {
            activeAlloyHits = hits;
            activeAlloyType = type;
        }
        // A renewal in the background must not close a window the player has open.
        if (!automatic) alloyWindowOpen = false;
        applyDustInventory(reply);
        if (socket.state.load() == ArenaSocket::Open) socket.send({{"t", "alloy_refresh"}});
        refreshWeaponVisual();
        sendState(false, true);
        return;
    }
    if (automatic && dustPermanent) {
        // Undoes the optimistic renewal of the used-up charge.
        alloyBySlot.erase(slot);
        // After a weapon switch the active fields describe another slot and must stay.
        if (slot == activeSlot) {
            activeAlloyHits = 0;
            activeAlloyType.clear();
        }
    }
    applyDustInventory(reply);
    logInfo("Staub konnte nicht aktiviert werden: " + jsonText(reply, "message"));
}

// Takes over the counts the server names; a kind absent from the reply keeps its old count.
void ArenaScreen::applyDustInventory(const json& reply) {
    if (!reply.is_object()) return;
    const auto dust = reply.find("dust_inventory");
    if (dust == reply.end() || !dust->is_object()) return;
    static const char* const kKinds[] = {"tin", "fire", "poison"};  // the order of dustCounts
    for (std::size_t i = 0; i < 3; ++i)
        if (dust->contains(kKinds[i])) dustCounts[i] = toInt32(jsonNumber(*dust, kKinds[i], 0.0), 0);
}

// Spends one hit of the active charge, queues it for the next batch, then stores the rest, renews
// the charge or ends it.
void ArenaScreen::sendAlloyRefresh(bool creature, int32_t creatureId) {
    if (activeAlloyHits <= 0 || activeAlloyType.empty()) return;
    // Copied because the active type may be cleared below while the hit and the renewal still need
    // it.
    const std::string type = activeAlloyType;
    --activeAlloyHits;
    const int32_t slot = std::max(activeWeaponSlot, 1);
    json hit = {{"kind", creature ? "enemy" : "crate"}, {"weapon_slot", slot}};
    if (creature) {
        hit["db_id"] = creatureId;
        hit["type"] = type;
        hit["ws_server_consumed"] = true;
    }
    // Later hits do not move the due time: a batch begun at 10.0 is due at 10.25, even with
    // another hit at 10.2.
    if (alloyHitBatch.empty()) alloyBatchDue = arenaNow() + kAlloyBatchDelay;
    alloyHitBatch.push_back(std::move(hit));
    if (activeAlloyHits > 0) {
        storeAlloyForSlot(activeWeaponSlot);
    } else if (dustPermanent && !alloyUseInFlight(slot)) {
        // Refilled before the server answers, so that the next hit still finds a charge;
        // onUseAlloyReply takes it back on a refusal.
        activeAlloyHits = alloyHitsMax;
        storeAlloyForSlot(activeWeaponSlot);
        useAlloy(type, true);
    } else {
        // Used up. A use of this slot already on its way (the player's click)
        // would swallow the renewal's booking: the slot is charged only when
        // that one is accepted.
        activeAlloyType.clear();
        storeAlloyForSlot(activeWeaponSlot);
        if (socket.state.load() == ArenaSocket::Open) socket.send({{"t", "alloy_refresh"}});
        refreshWeaponVisual();
    }
}

// Posts the collected hits as one request and empties the batch, so the next hit starts a new due
// time. No reply handler is passed, and the hits are not kept for another try.
void ArenaScreen::flushAlloyHits() {
    if (alloyHitBatch.empty()) return;
    json hits = json::array();
    for (json& hit : alloyHitBatch) hits.push_back(std::move(hit));
    alloyHitBatch.clear();
    post("gameloop.php", {{"action", "alloy_hit_batch"}, {"hits", std::move(hits)}}, nullptr);
}
