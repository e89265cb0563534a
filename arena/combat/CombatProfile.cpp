// The combat record and the weapons: the profile read once from the loader
// data, the weapon switch booked with the back end, the weapon look sent with
// every state, and the spear test.
#include "arena/combat/CombatRules.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include "app/App.h"

#include <string>

using nlohmann::json;
using combat::lowerAscii;
using combat::recordId;
using combat::recordInt32;
using combat::recordNumber;

namespace {

// Keeps the player's weapon list and combat figures, switches the active weapon and describes its
// look to the arena server. loadPlayerProfile has to fill the list first, since the other methods
// look up the active slot in it. A switch runs in two steps: switchWeapon starts the request and
// remembers the wanted slot, and pollWeaponSwitch takes the reply and only on success changes the
// active slot and sends the new look. The lookup here returns the last entry with the slot, or
// null, and its pointer holds only until the list changes.
const WeaponEntry* activeEntry(const std::vector<WeaponEntry>& weapons, int32_t slot) {
    const WeaponEntry* found = nullptr;
    for (const WeaponEntry& weapon : weapons)
        if (weapon.slot == slot) found = &weapon;
    return found;
}

}  // namespace

// The caller must pass lower-case text, as the search is case-sensitive. Any part of the name may
// match, so "wurfspeer" counts, and an empty name does not.
bool isSpearWeapon(const std::string& lowered) {
    return lowered.find("speer") != std::string::npos || lowered.find("lanze") != std::string::npos ||
           lowered.find("cornu") != std::string::npos;
}

void ArenaScreen::loadPlayerProfile() {
    const json profile = parseJsonObject(app->session.loaderReply, kMaxReplyDepth);
    if (!profile.is_object()) return;
    // Each section of the profile is optional, and a missing one leaves its fields as they were.
    if (auto glb = profile.find("glb"); glb != profile.end() && glb->is_object()) {
        idleClipFile = jsonText(*glb, "idle");
        walkClipFile = jsonText(*glb, "walk");
        attackClipFile = jsonText(*glb, "attack");
        deadClipFile = jsonText(*glb, "dead");
    }
    if (auto record = profile.find("combat"); record != profile.end() && record->is_object()) {
        staticBaseDamage = recordNumber(*record, "static_base_damage", 0.0);
        activeWeaponDamage = recordNumber(*record, "active_weapon_damage", 0.0);
        // Within a present combat record, missing fields get defaults: slot 1, durability 100 and
        // zero for the damage and critical chance.
        activeWeaponSlot = recordInt32(*record, "active_weapon_slot", 1);
        weaponDurability = recordInt32(*record, "weapon_durability", 100);
        critChancePct = recordNumber(*record, "crit_chance_pct", 0.0);
    }
    if (auto list = profile.find("weapons"); list != profile.end() && list->is_array()) {
        for (const json& element : *list) {
            WeaponEntry weapon;
            weapon.slot = recordInt32(element, "slot", 0);
            weapon.invId = recordId(element, "inv_id");
            weapon.name = jsonText(element, "name");
            weapon.image = jsonText(element, "image");
            weapon.damage = recordInt32(element, "dmg", 0);
            weapon.durability = recordInt32(element, "durability", 100);
            weapon.level = recordInt32(element, "level", 1);
            // Only slots 1 to 9 enter the list. Entries are appended, so a second call would list
            // each weapon twice.
            if (weapon.slot >= 1 && weapon.slot <= 9) weapons.push_back(weapon);
            // A later active weapon wins over an earlier one and over the combat record.
            if (recordNumber(element, "active", 0.0) != 0.0)
                activeWeaponSlot = recordInt32(element, "slot", activeWeaponSlot);
        }
    }
    if (auto protection = profile.find("protection"); protection != profile.end() && protection->is_object()) {
        protectionCur = recordInt32(*protection, "cur", 0);
        protectionMax = recordInt32(*protection, "max", 0);
    }
    // Comes last so that the combat and protection figures are already in place.
    initLocalHp();
}

void ArenaScreen::switchWeapon(int32_t slot) {
    // Only one switch may be under way; a further request is dropped until pollWeaponSwitch has
    // taken the reply.
    if (switchRequest || slot == activeWeaponSlot) return;
    const WeaponEntry* entry = nullptr;
    // Takes the first entry in the slot with a positive inventory id, because that id is what the
    // back end is asked to equip.
    for (const WeaponEntry& weapon : weapons)
        if (weapon.slot == slot && weapon.invId > 0) {
            entry = &weapon;
            break;
        }
    if (!entry) return;
    // The active slot itself stays unchanged until the back end confirms, so a refused switch
    // needs no undoing.
    pendingSwitchSlot = slot;
    const json body = {{"action", "switch_weapon"}, {"inventory_id", entry->invId}};
    // The one booking that bypasses the queue: its reply is polled each frame.
    switchRequest = Http::postJsonAsync(app->config.api_base + "gameloop.php", body.dump());
}

void ArenaScreen::pollWeaponSwitch() {
    if (!isFutureReady(switchRequest)) return;
    const HttpResponse response = switchRequest->get();
    // A future gives up its result only once, and clearing the request also lets switchWeapon
    // accept the next one.
    switchRequest.reset();
    const json reply = parseJsonObject(response.body, kMaxReplyDepth);
    // A reply that is not a JSON object counts as a failure and ends in the notice below.
    if (reply.is_object() && recordNumber(reply, "success", 0.0) != 0.0) {
        activeWeaponSlot = pendingSwitchSlot;
        // Has to precede refreshWeaponVisual, because the look sent there includes the alloy
        // fields.
        applyAlloyForSlot(activeWeaponSlot);
        // Damage figures missing from the reply keep their present values.
        if (reply.contains("static_base_damage"))
            staticBaseDamage = recordNumber(reply, "static_base_damage", staticBaseDamage);
        if (reply.contains("active_weapon_damage"))
            activeWeaponDamage = recordNumber(reply, "active_weapon_damage", activeWeaponDamage);
        if (reply.contains("durability")) weaponDurability = recordInt32(reply, "durability", weaponDurability);
        for (WeaponEntry& weapon : weapons)
            if (weapon.slot == activeWeaponSlot) weapon.durability = weaponDurability;
        refreshWeaponVisual();
        sendState(false, true);
        return;
    }
    // A reply without a usable message leaves this empty, and the fixed German notice is shown
    // instead.
    const std::string message = reply.is_object() ? jsonText(reply, "message") : std::string();
    noticeText = message.empty() ? std::string("Waffenwechsel fehlgeschlagen") : message;
    noticeTime = arenaNow();
}

void ArenaScreen::appendWeaponVisual(json& message) const {
    const WeaponEntry* entry = activeEntry(weapons, activeWeaponSlot);
    // Without an entry for the active slot the look is still searched for, with id 0 and an empty
    // name.
    const int64_t invId = entry ? entry->invId : 0;
    const std::string name = entry ? entry->name : std::string();
    const WeaponVisual* visual = findWeaponVisual(invId, name);
    // Written in either case, so a receiver can tell an unarmed player from a message without
    // weapon data.
    message["hasWeapon"] = visual != nullptr;
    if (!visual) return;
    // The corrections below work on copies; changing the stored look would multiply the scale
    // again with every message.
    float x = visual->x, y = visual->y, z = visual->z, scale = visual->scale;
    const std::string model = lowerAscii(visual->model);
    if (model.find("1axt.glb") != std::string::npos) {
        // The axe is enlarged only while its scale is below 10, so 0.5 becomes 20 and 12 stays 12.
        // Its height is raised in the same way only below 1.
        if (scale < 10.0f) scale *= 40.0f;
        if (y < 1.0f) y += 0.25f;
        x += 0.02f;
    } else if (model.find("speer") != std::string::npos) {
        // A spear's scale is always multiplied, so 2 becomes 7. A model matching the axe test
        // never gets here.
        scale *= 3.5f;
        y += 0.02f;
        z += 0.35f;
    }
    message["special_weapon"] = visual->model;
    message["weapon_name"] = visual->name;
    message["weapon_slot"] = activeWeaponSlot;
    message["weapon_scale"] = scale;
    message["scale"] = scale;
    json transform = {{"x", x}, {"y", y}, {"z", z}, {"rx", visual->rx}, {"ry", visual->ry}, {"rz", visual->rz},
                      {"scale", scale}};
    if (!visual->bone.empty()) transform["bone"] = visual->bone;
    message["weapon_transform"] = std::move(transform);
    // An alloy with no hits left is sent as null, just like no alloy at all.
    message["dust"] = activeAlloyHits > 0 && !activeAlloyType.empty() ? json(activeAlloyType) : json(nullptr);
}

void ArenaScreen::refreshWeaponVisual() {
    // Nothing is queued for later: before the join or with a closed socket the call simply does
    // nothing.
    if (socket.state.load() != ArenaSocket::Open || !joined) return;
    json message = {{"t", "weapon_visual"}};
    appendWeaponVisual(message);
    // appendWeaponVisual adds this field only when it found a look, so its absence means there is
    // nothing to announce.
    if (!message.contains("special_weapon")) return;
    // In this message "name" carries the model, while the weapon's own name stays in
    // "weapon_name".
    message["name"] = message["special_weapon"];
    message["slot"] = activeWeaponSlot;
    socket.send(message);
}

bool ArenaScreen::hasSpearEquipped() const {
    const WeaponEntry* entry = activeEntry(weapons, activeWeaponSlot);
    const std::string name = entry ? lowerAscii(entry->name) : std::string();
    // The weapon's name decides first; the look is consulted only when the name gives no match.
    if (isSpearWeapon(name)) return true;
    const WeaponVisual* visual = findWeaponVisual(entry ? entry->invId : 0, name);
    if (!visual) return false;
    // The space between name and model keeps a match from forming across the two, as "spe"
    // followed by "er" otherwise would.
    return isSpearWeapon(lowerAscii(visual->name + " " + visual->model));
}
