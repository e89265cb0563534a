// The settings window: graphics preset, frame counter, DLSS mode, floor
// brightness and permanent dust.
//
// Still to come, as a placeholder: the window's contents (it opens its window
// over its final rectangle, empty so far).
#include "arena/core/ArenaScreen.h"

#include "arena/combat/HudWidgets.h"
#include "ui/UiKit.h"

#include <algorithm>

void ArenaScreen::drawSettings(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    const ImVec2 size(std::min(display.x - 20.0f * s, 460.0f * s), 440.0f * s);
    const ImVec2 min((display.x - size.x) * 0.5f, (display.y - size.y) * 0.5f);
    beginHudWindow("##settings", min, ImVec2(min.x + size.x, min.y + size.y), true);
    endHudWindow();
}
