// The head-up display's root: every window in its fixed order, and the two
// texts it draws itself, the transformation's countdown and the safe-zone
// banner. Later windows lie over earlier ones; the floating texts lie in an
// effects layer under all of them.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/HudWidgets.h"
#include "arena/core/ArenaClock.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A window over the whole display that takes no input, never takes the focus
// and is never raised: the floating texts stay under every other window.
constexpr ImGuiWindowFlags kEffectsLayerFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoFocusOnAppearing |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;

constexpr ImU32 kCountdownColour = 0xFFFFD2BC;
constexpr ImU32 kBannerGlow = 0x3700FF00;
constexpr ImU32 kBannerFill = 0xE6003200;
constexpr ImU32 kBannerBorder = 0xFF00FF00;

float hudPixels(float size, float scale) { return std::max(size * scale, 6.0f); }

void drawTransformCountdown(ImDrawList* list, ImVec2 display, float s, int seconds) {
    const std::string text = translateKey("arena.transformed") + std::to_string(seconds) + "s";
    pushFontAt(uiFonts().verdanaBold, hudPixels(14.0f, s));
    const float width = textWidth(text);
    drawShadowText(list, ImVec2(std::floor((display.x - width) * 0.5f), 78.0f * s), kCountdownColour, text);
    popFont();
}

void drawSafeZoneBanner(ImDrawList* list, ImVec2 display, float s) {
    const std::string text = translateKey("arena.safe");
    pushFontAt(uiFonts().verdanaBold, hudPixels(11.0f, s));
    const ImVec2 size = textBlockSize(text, 0.0f);
    const ImVec2 box(size.x + 20.0f * s, size.y + 4.0f * s);
    ImVec2 min(0.6f * display.x, 10.0f * s);
    // On a narrow display the banner ends 8 s before the right edge.
    const float excess = min.x + box.x - (display.x - 8.0f * s);
    if (excess > 0.0f) min.x -= excess;
    const ImVec2 max(min.x + box.x, min.y + box.y);
    const float glow = 8.0f * s;
    list->AddRectFilled(ImVec2(min.x - glow, min.y - glow), ImVec2(max.x + glow, max.y + glow), kBannerGlow);
    list->AddRectFilled(min, max, kBannerFill);
    list->AddRect(min, max, kBannerBorder, 0.0f, 0, 2.0f);
    drawShadowTextCentered(list, min, max, 0xFFFFFFFF, text);
    popFont();
}

}  // namespace

int ArenaScreen::transformSecondsLeft() const {
    if (transformUntilMs <= 0) return 0;
    const int64_t left = transformUntilMs - epochMillis();
    if (left <= 0) return 0;
    // Rounded up: 200 ms left still read 1 s.
    return static_cast<int>(std::min<int64_t>((left + 999) / 1000, 1'000'000'000));
}

void ArenaScreen::drawHud() {
    setLanguage(app->config.language);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float s = uiScale();

    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
    ImGui::SetNextWindowSize(display, ImGuiCond_Always);
    ImGui::Begin("##arena-fx", nullptr, kEffectsLayerFlags);
    // ImGui files a window that is never raised in front of none, under every
    // other: HUD windows made later would lie under the layer. It goes to the
    // back each frame, with only the scene behind it.
    ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
    if (ImGuiWindow* sceneWindow = ImGui::FindWindowByName("##arena-scene"))
        ImGui::BringWindowToDisplayBack(sceneWindow);
    drawFloatingTexts(ImGui::GetWindowDrawList());
    ImGui::End();

    ImDrawList* fg = ImGui::GetForegroundDrawList();
    drawTopBar(fg, display);
    if (const int seconds = transformSecondsLeft(); seconds > 0) drawTransformCountdown(fg, display, s, seconds);
    drawSidePanel(fg, display);
    // A chat closed or hidden while its field was active leaves no typing behind.
    if (hudHidden || !chatOpen) chatTyping = false;
    if (!hudHidden) {
        if (nameTagShown && !arenaName.empty()) drawNameTag(fg, display);
        if (chatOpen) drawChat(fg, display);
        drawSkillOrb(fg, display);
    }
    drawBottomBar(fg, display);
    if (spawned && safeZoneActive) drawSafeZoneBanner(fg, display, s);
    drawNotices(fg, display);
    if (alloyWindowOpen) drawAlloyWindow(fg, display);
    if (vendorOpen) drawVendor(fg, display);
    if (arenaListOpen || passwordDialogOpen) drawArenaList(display);
    if (usersOpen) drawUsers(fg, display);
    if (blockListOpen) drawBlockList(fg, display);
    if (settingsOpen) drawSettings(fg, display);
    if (leavePending) drawLeaveDialog(fg, display);
    drawLevelUp(fg, display);
}
