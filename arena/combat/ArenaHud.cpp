// The arena's head-up display.
//
// Still to come: its real windows (top bar, side panel, chat, bottom bar, the
// leave dialog with the session's sums and the rest). Until then plain windows
// show what the arena core needs: the status line and the notice that ends a
// visit (forced logout, join refusal, end of the session, level error) with the
// way back to the camp; the exit and arena-list entries; the arena list with
// its password dialog; and, while a leave is pending, a box with the countdown
// or the session end's progress and its one button. The name plates and the
// blind overlay draw nothing.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/HudWidgets.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/JsonReaders.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double kNoticeSeconds = 3.0;
constexpr double kArenaListRefreshPeriod = 15.0;

}  // namespace

void ArenaScreen::drawNameplates(ImDrawList*) {}

void ArenaScreen::drawBlindOverlay(ImDrawList*, ImVec2) {}

void ArenaScreen::drawHud() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float scale = uiScale();
    const double now = arenaNow();

    // The exit and the arena list, top right.
    ImGui::SetNextWindowPos(ImVec2(display.x - 12.0f * scale, 12.0f * scale), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.86f);
    ImGui::Begin("##hud-menu", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
    const std::string listLabel = std::string(translateKey("arena.list")) + "##hudlist";
    if (ImGui::Button(listLabel.c_str())) {
        arenaListOpen = !arenaListOpen;
        if (arenaListOpen) {
            loadArenaList();
            arenaListRefreshAt = now + kArenaListRefreshPeriod;
        }
    }
    ImGui::SameLine();
    const std::string exitLabel = std::string(translateKey("arena.leave")) + "##hudexit";
    if (ImGui::Button(exitLabel.c_str())) requestLeave();
    ImGui::End();

    // The first notice that holds wins; only those that end the visit lead back.
    std::string notice;
    bool leadsBack = true;
    if (world.forceLogout)
        notice = translateKey("arena.loggedOut");
    else if (!world.joinDeniedText.empty())
        notice = world.joinDeniedText;
    else if (!world.sessionEndText.empty())
        notice = world.sessionEndText;
    else if (!levelError.empty())
        notice = levelError;
    else {
        leadsBack = false;
        if (switching)
            notice = translateKey("arena.switching");
        else if (!noticeText.empty() && now - noticeTime < kNoticeSeconds)
            notice = noticeText;
    }
    if (!statusText.empty() || !notice.empty()) {
        ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, 52.0f * scale), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
        ImGui::SetNextWindowBgAlpha(0.86f);
        ImGui::Begin("##arena-hud", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
        pushUiFont(18.0f, true);
        if (!statusText.empty()) textBlock(statusText);
        if (!notice.empty()) textBlock(notice);
        popFont();
        if (leadsBack && !notice.empty()) {
            const std::string label = std::string(translateKey("arena.toCamp")) + "##noticeback";
            if (ImGui::Button(label.c_str())) {
                if (world.localMaxHp > 0.0 && world.localHp <= 0.0) {
                    // A dead player's session still ends with its bookings.
                    if (!leavePending) requestLeave();
                    finishLeave();
                } else {
                    // Leaves without any booking: the visit has already ended on the server's side.
                    socket.close();
                    app->requestScreen(ScreenId::MainFrame);
                }
            }
        }
        ImGui::End();
    }

    if (arenaListOpen || passwordDialogOpen) drawArenaList(display);

    if (!leavePending) return;
    // The leave box: the countdown, or what the session end is waiting for.
    const float width = std::min(display.x - 20.0f * scale, 440.0f * scale);
    const float height = 140.0f * scale;
    const ImVec2 min((display.x - width) * 0.5f, (display.y - height) * 0.5f);
    const ImVec2 max(min.x + width, min.y + height);
    ImDrawList* dl = beginHudWindow("##leave", min, max, true);
    const ImVec2 content = drawHudPanel(dl, min, max, translateKey(dead ? "arena.fallen" : "arena.leave"), 26.0f * scale);
    std::string line;
    if (leaveFinishing) {
        line = leaveStatusText.empty() ? std::string(translateKey("arena.saving")) : leaveStatusText;
    } else {
        const int64_t left = std::max<int64_t>(toInt64(std::ceil(leaveAt - now), 0), 0);
        line = translateKey("arena.discIn") + std::to_string(left) + translateKey("arena.discSec");
    }
    const float pad = 8.0f * scale;
    const ImVec2 boxMin(content.x + pad, content.y + pad);
    const ImVec2 boxMax(max.x - 14.0f * scale, content.y + pad + 30.0f * scale);
    dl->AddRectFilled(boxMin, boxMax, 0xFF02022A);
    pushFontAt(uiFonts().verdana, std::max(11.0f * scale, 6.0f));
    drawShadowTextCentered(dl, boxMin, boxMax, 0xFF9BC8DC, line);
    popFont();
    const ImVec2 buttonSize(200.0f * scale, 30.0f * scale);
    const ImVec2 buttonPos(max.x - 14.0f * scale - buttonSize.x, max.y - 14.0f * scale - buttonSize.y);
    if (hudButton("##leavebtn", buttonPos, buttonSize, translateKey(dead ? "arena.home" : "arena.fight"), 2,
                  !leaveFinishing)) {
        if (dead) finishLeave();
        else cancelLeave();
    }
    endHudWindow();
}
