// The bottom bar with the quick slots and the SP panel, and the alloy window.
//
// Still to come, as placeholders: the bar's and the alloy window's contents
// (each opens its window over its final rectangle, empty so far) and
// drawSpPanel.
#include "arena/core/ArenaScreen.h"

#include "arena/combat/HudWidgets.h"
#include "ui/UiKit.h"

#include <algorithm>

void ArenaScreen::drawBottomBar(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    beginHudWindow("##hud-bottom", ImVec2(0.0f, display.y - 70.0f * s), display, false);
    endHudWindow();
}

void ArenaScreen::drawSpPanel(ImDrawList*, ImVec2, ImVec2) {}

void ArenaScreen::drawAlloyWindow(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    const float width = std::min(display.x - 20.0f * s, 520.0f * s);
    const ImVec2 min((display.x - width) * 0.5f, display.y - 72.0f * s - 196.0f * s);
    beginHudWindow("##alloy", min, ImVec2(min.x + width, min.y + 196.0f * s), true);
    endHudWindow();
}
