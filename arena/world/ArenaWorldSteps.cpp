// The arena's world and movement as the core sees them.
//
// Built: the safe-zone test and the transformation test. Still to come, as
// placeholders: movement and input (update), the safe zone's state, holes,
// birds, flames and blood, and the per-frame effect pass (drawEffectPass).
// spawnLocalPlayer only marks the player as standing at the origin.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include <string>

bool ArenaScreen::isInSafeZone(float x, float z) const {
    return x < -fightRect.left || x > fightRect.right || z < -fightRect.bottom || z > fightRect.top;
}

bool ArenaScreen::isTransformed() const { return epochMillis() < transformUntilMs; }

void ArenaScreen::spawnLocalPlayer() { spawned = true; }

void ArenaScreen::update(float) {}

void ArenaScreen::updateSafeZoneState() {}

void ArenaScreen::checkHoleEntry() {}

bool ArenaScreen::findDecorNear(float, float, float, float&, float&) const { return false; }

void ArenaScreen::triggerBirdSwarm(float, float, bool) {}

void ArenaScreen::spawnFlame(float, float, int64_t) {}

void ArenaScreen::spawnBloodBurst(float, float, float) {}

void ArenaScreen::addBloodPool(float, float) {}

void ArenaScreen::drawEffectPass(float) {}
