// The arena's chat, the block list and the name tag.
//
// Still to come, as placeholders: the contents of all three (each opens its
// window over its final rectangle, empty so far; the name tag at its least
// width).
#include "arena/core/ArenaScreen.h"

#include "arena/combat/HudWidgets.h"
#include "ui/UiKit.h"

#include <algorithm>

void ArenaScreen::drawChat(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    beginHudWindow("##hud-chat", ImVec2(display.x - 282.0f * s, 44.0f * s), ImVec2(display.x - 2.0f * s, 244.0f * s),
                   false);
    endHudWindow();
}

void ArenaScreen::drawBlockList(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    const ImVec2 size(std::min(display.x - 20.0f * s, 320.0f * s), std::min(display.y - 140.0f * s, 340.0f * s));
    const ImVec2 min((display.x - size.x) * 0.5f, (display.y - size.y) * 0.5f);
    beginHudWindow("##blocklist", min, ImVec2(min.x + size.x, min.y + size.y), true);
    endHudWindow();
}

void ArenaScreen::drawNameTag(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    const float width = std::min(130.0f * s, 0.4f * display.x);
    const float height = (levelLabel.empty() ? 50.0f : 62.0f) * s;
    beginHudWindow("##hud-name", ImVec2(124.0f * s, 78.0f * s), ImVec2(124.0f * s + width, 78.0f * s + height), false);
    endHudWindow();
}
