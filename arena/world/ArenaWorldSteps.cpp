// Birds, flames, blood and the per-frame effect pass, still to come as
// placeholders (drawEffectPass).
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include <string>

bool ArenaScreen::findDecorNear(float, float, float, float&, float&) const { return false; }

void ArenaScreen::triggerBirdSwarm(float, float, bool) {}

void ArenaScreen::spawnFlame(float, float, int64_t) {}

void ArenaScreen::spawnBloodBurst(float, float, float) {}

void ArenaScreen::addBloodPool(float, float) {}

void ArenaScreen::drawEffectPass(float) {}
