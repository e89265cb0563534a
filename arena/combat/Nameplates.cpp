// The plates over creatures, players and companions, and the blind overlay,
// drawn into the scene window's list right after the 3D scene.
//
// Still to come, as placeholders: drawNameplates, drawBlindOverlay.
#include "arena/core/ArenaScreen.h"

void ArenaScreen::drawNameplates(ImDrawList*) {}

void ArenaScreen::drawBlindOverlay(ImDrawList*, ImVec2) {}
