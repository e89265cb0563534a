// The arena's world and movement as the core sees them.
//
// Built: the safe-zone test and the transformation test. Still to come, as
// placeholders: movement and input (update, which so far only moves the
// birds), the safe zone's state and holes. spawnLocalPlayer only marks the
// player as standing at the origin.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include <string>

bool ArenaScreen::isInSafeZone(float x, float z) const {
    return x < -fightRect.left || x > fightRect.right || z < -fightRect.bottom || z > fightRect.top;
}

bool ArenaScreen::isTransformed() const { return epochMillis() < transformUntilMs; }

void ArenaScreen::spawnLocalPlayer() { spawned = true; }

void ArenaScreen::update(float dt) { updateBirds(dt); }

void ArenaScreen::updateSafeZoneState() {}

void ArenaScreen::checkHoleEntry() {}
