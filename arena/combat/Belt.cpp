// The item belt: the local refusals, the use_item booking, the common frame of
// its reply and the slot's stock.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/CombatRules.h"
#include "arena/core/JsonReaders.h"
#include "config/Log.h"

#include <algorithm>
#include <cmath>
#include <string>

using combat::wholeSecondsText;
using nlohmann::json;

namespace {

constexpr ImU32 kRefusal = 0xFF44AAFFu;
// Seconds of the arena clock that a hit dealt or taken keeps the player in combat.
constexpr double kCombatWindow = 10.0;

// Only A to Z: the bytes of a UTF-8 sequence stay, so an upper-case umlaut is not lowered.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool contains(const std::string& text, const char* piece) { return text.find(piece) != std::string::npos; }

}  // namespace

// Measured from the later of the last hit dealt in a fight and the last damage taken; a time of 0
// means neither has happened. With the latest at 100.0 and the clock at 103.5, 6.5 seconds are
// left; from 110.0 on the result is 0.
double ArenaScreen::combatWindowLeft() const {
    const double t = std::max(lastFightHitAt, lastDamageTakenAt);
    if (t <= 0.0) return 0.0;
    const double since = arenaNow() - t;
    return since < kCombatWindow ? kCombatWindow - since : 0.0;
}

json ArenaScreen::useItemBody(const BeltItem& item, int32_t slot, bool inCombat) const {
    json body = json::object();
    body["action"] = "use_item";
    body["inventory_id"] = item.inv_id;
    body["belt_slot"] = slot;
    // The arena's live hit points go first; until a maximum above zero is known, the protection
    // values of the combat record stand in. A negative live value is sent as 0.
    if (world.localMaxHp > 0.0) {
        body["player_max_hp"] = toInt64(std::trunc(world.localMaxHp), 0);
        body["current_protection"] = std::max(world.localHp, 0.0);
    } else {
        body["player_max_hp"] = protectionMax;
        body["current_protection"] = protectionCur;
    }
    body["is_in_combat"] = inCombat ? 1 : 0;
    return body;
}

// The refusals run in order and each returns before itemUsePending is set, so a refused press
// never blocks the next one.
void ArenaScreen::useBeltItem(int32_t slot) {
    const glm::vec3 at{playerX, 0.0f, playerZ};
    if (isTransformed()) {
        pushFloatingText(at, "Verwandelt \xE2\x80\x94 Items nicht nutzbar.", kRefusal, 18.0f, "", false);
        return;
    }
    if (ownSleepRuns()) {
        // The literal is split after \xA4 because the f that follows is a hex digit and would be
        // read as part of the escape.
        pushFloatingText(at, "Du schl\xC3\xA4" "fst.", 0xFF6BFF7Cu, 18.0f, "", false);
        return;
    }
    if (ownNetRuns()) {
        pushFloatingText(at, "Im Netz gefangen!", 0xFFFFB366u, 18.0f, "", false);
        return;
    }
    if (itemUsePending) return;
    auto found = std::find_if(beltItems.begin(), beltItems.end(), [slot](const BeltItem& b) { return b.slot == slot; });
    if (found == beltItems.end()) {
        pushFloatingText(at, "Kein Item in Slot " + std::to_string(slot), kRefusal, 18.0f, "", false);
        return;
    }
    // A copy, because the reply arrives later and the belt's vector may have changed by then; a
    // pointer or iterator into it could dangle.
    const BeltItem item = *found;
    const std::string name = lowerAscii(item.name);
    if (name.rfind("rezept:", 0) == 0) return;

    const double now = arenaNow();
    // Cooldowns follow the inventory id, not the slot. Expired entries stay in the map, so only
    // the comparison with the clock tells whether one still holds.
    if (auto cd = itemCooldowns.find(item.inv_id); cd != itemCooldowns.end() && cd->second > now) {
        pushFloatingText(at, "Item-Cooldown: noch " + wholeSecondsText(cd->second - now) + "s", kRefusal, 18.0f, "", false);
        return;
    }

    bool exempt = false;
    if (contains(name, "waffen-\xC3\xB6l") || contains(name, "waffen-oel") || contains(name, "waffen-ol") ||
        contains(name, "schleifstein")) {
        if (weaponDurability >= 100) {
            pushFloatingText(at, "Haltbarkeit bereits 100%", kRefusal, 18.0f, "", false);
            return;
        }
        // For a spear weapon weaponDurability counts spears instead of percent, so there is no
        // wear to restore; the press ends without a text.
        for (const WeaponEntry& w : weapons)
            if (w.slot == activeWeaponSlot && contains(lowerAscii(w.name), "speer")) return;
        exempt = true;
    } else {
        exempt = contains(name, "brandtrank") || contains(name, "3wurf") || contains(name, "reichweite") ||
                 contains(name, "amulett");
    }

    const double left = combatWindowLeft();
    // Exempt items pass even while the combat window runs; the others wait until it has closed.
    if (left > 0.0 && !exempt) {
        pushFloatingText(at, "Im Kampf \xE2\x80\x94 Item erst in " + wholeSecondsText(left) + "s", kRefusal, 18.0f, "",
                         false);
        return;
    }

    // Set before the request is queued and cleared by onUseItemReply, so one use at a time is on
    // its way.
    itemUsePending = true;
    // Past the refusal above the last argument is false, so an exempt item used during a fight is
    // also sent with is_in_combat 0.
    queueRequest("gameloop.php", useItemBody(item, slot, left > 0.0 && !exempt),
                 [this, item, slot](const json& reply, const HttpResponse&) { onUseItemReply(reply, item, slot); },
                 0.0);
}

void ArenaScreen::onUseItemReply(const json& reply, const BeltItem& item, int32_t slot) {
    // Cleared before the success check, so a refused use frees the belt too.
    itemUsePending = false;
    if (!jsonBool(reply, "success")) {
        const std::string message = jsonString(reply, "message", "");
        pushFloatingText({playerX, 0.0f, playerZ}, message.empty() ? "Item nicht verwendbar." : message, kRefusal,
                         18.0f, "", false);
        logInfo("Item nicht verwendet: " + message);
        return;
    }
    applyBeltUpdate(slot, reply);
    const std::string effect = jsonString(reply, "effect", "");
    // The cooldown handed to the effect is 20 unless the reply names a finite one.
    double potionCooldown = 20.0;
    if (jsonHas(reply, "potion_cooldown_remaining")) {
        potionCooldown = jsonNumber(reply, "potion_cooldown_remaining", 20.0);
        if (!std::isfinite(potionCooldown)) potionCooldown = 20.0;
    }
    applyItemEffect(effect, reply, item, potionCooldown);
    // Belt, dust and vendor as the back end now holds them.
    fetchHud();
}

void ArenaScreen::applyBeltUpdate(int32_t slot, const json& reply) {
    if (!jsonBool(reply, "consumed")) return;
    // A missing slot_remaining reads as 0, which removes the slot's entry below.
    const int32_t remaining = toInt32(std::trunc(jsonNumber(reply, "slot_remaining", 0.0)), 0);
    auto found = std::find_if(beltItems.begin(), beltItems.end(), [slot](const BeltItem& b) { return b.slot == slot; });
    if (found != beltItems.end()) {
        if (remaining > 0)
            found->qty = remaining;
        else
            beltItems.erase(found);
    }
    // Sent for each consumed item, even when the slot is no longer in the local belt.
    socket.send({{"t", "belt_update"}, {"slot", slot}, {"remaining", remaining}});
}
