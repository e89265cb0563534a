// The side panel with the minimap, the users window and the vendor window.
//
// Still to come, as placeholders: the minimap, the side menu's hide and vendor
// rows with the trophy box, and the contents of the users and the vendor
// window (each opens its window over its final rectangle, empty so far; the
// vendor's as high as with one offer). A plain window with the arena-list
// entry stands in for the side menu.
#include "arena/core/ArenaScreen.h"

#include "arena/combat/HudWidgets.h"
#include "arena/core/ArenaClock.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace {

constexpr double kArenaListRefreshPeriod = 15.0;

}  // namespace

void ArenaScreen::drawSidePanel(ImDrawList*, ImVec2) {
    const float scale = uiScale();
    ImGui::SetNextWindowPos(ImVec2(2.0f * scale, (hudHidden ? 46.0f : 162.0f) * scale), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.86f);
    ImGui::Begin("##hud-menu", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
    const std::string listLabel = std::string(translateKey("arena.list")) + "##hudlist";
    if (ImGui::Button(listLabel.c_str())) {
        arenaListOpen = !arenaListOpen;
        if (arenaListOpen) {
            loadArenaList();
            arenaListRefreshAt = arenaNow() + kArenaListRefreshPeriod;
        }
    }
    ImGui::End();
}

void ArenaScreen::drawMinimap(ImDrawList*, ImVec2, ImVec2) {}

void ArenaScreen::drawUsers(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    const ImVec2 size(std::min(display.x - 20.0f * s, 340.0f * s), std::min(display.y - 140.0f * s, 380.0f * s));
    const ImVec2 min((display.x - size.x) * 0.5f, (display.y - size.y) * 0.5f);
    beginHudWindow("##users", min, ImVec2(min.x + size.x, min.y + size.y), true);
    endHudWindow();
}

void ArenaScreen::drawVendor(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    const float width = std::min(display.x - 20.0f * s, 460.0f * s);
    const float height = 34.0f * s + 84.0f * s;
    const ImVec2 min((display.x - width) * 0.5f, std::max((display.y - height) * 0.5f, 50.0f * s));
    beginHudWindow("##vendor", min, ImVec2(min.x + width, min.y + height), true);
    endHudWindow();
}
