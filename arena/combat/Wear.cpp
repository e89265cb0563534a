// Weapon and armour wear: every fifth landed hit costs the weapon one point,
// booked 1.2 s later; every fifth hit taken books the armour's wear.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

namespace {

constexpr double kWeaponDecayDelay = 1.2;

}  // namespace

void ArenaScreen::armWeaponDecay() {
    if (++weaponWearHits < 5) return;
    weaponWearHits = 0;
    // A fifth hit made with a thrown spear wears nothing.
    if (spearHit || weaponDurability < 1) return;
    --weaponDurability;
    for (WeaponEntry& weapon : weapons)
        if (weapon.slot == activeWeaponSlot) weapon.durability = weaponDurability;
    // An armed booking is not moved: it covers every wear until it goes out.
    if (weaponDecayDueAt <= 0.0) weaponDecayDueAt = arenaNow() + kWeaponDecayDelay;
}

void ArenaScreen::bookWeaponDecay() {
    if (weaponDecayDueAt <= 0.0 || arenaNow() < weaponDecayDueAt) return;
    weaponDecayDueAt = 0.0;
    post("gameloop.php", {{"action", "weapon_decay"}}, nullptr);
}

void ArenaScreen::noteArmorWear() {
    if (++armorWearHits < 5) return;
    armorWearHits = 0;
    post("gameloop.php", {{"action", "armor_decay"}}, nullptr);
}
