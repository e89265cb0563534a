// The arena's world and movement as the core sees them.
//
// Built: the safe-zone test and the transformation test. Still to come, as
// placeholders: movement and input (update), the camera, the scene, the safe
// zone's state, holes, birds, flames and blood. spawnLocalPlayer only marks the
// player as standing at the origin; gladiatorAnimModels hands out empty models,
// which are never ready.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include <string>

bool ArenaScreen::isInSafeZone(float x, float z) const {
    return x < -fightRect.left || x > fightRect.right || z < -fightRect.bottom || z > fightRect.top;
}

bool ArenaScreen::isTransformed() const { return epochMillis() < transformUntilMs; }

void ArenaScreen::spawnLocalPlayer() { spawned = true; }

AnimModels& ArenaScreen::gladiatorAnimModels(const std::string& kind, int32_t tier) {
    return gladiatorAnimCache[kind + "#" + std::to_string(tier)];
}

void ArenaScreen::update(float) {}

void ArenaScreen::updateCamera(float, ImVec2) {}

void ArenaScreen::drawScene(ImDrawList*, ImVec2) {}

void ArenaScreen::updateSafeZoneState() {}

void ArenaScreen::checkHoleEntry() {}

bool ArenaScreen::findDecorNear(float, float, float, float&, float&) const { return false; }

void ArenaScreen::triggerBirdSwarm(float, float, bool) {}

void ArenaScreen::spawnFlame(float, float, int64_t) {}

void ArenaScreen::spawnBloodBurst(float, float, float) {}

void ArenaScreen::addBloodPool(float, float) {}
