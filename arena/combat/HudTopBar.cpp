// The top bar, the skill orb, the notice box and the level-up effect.
//
// Still to come, as placeholders: the real top bar (a plain window with the
// exit button stands in for it), the skill orb's contents (it opens its window
// over its final rectangle, empty so far) and the level-up effect. The
// notice box is a plain window so far: the link's status line and the notice
// that ends a visit (forced logout, join refusal, end of the session, level
// error) with the way back to the camp, or the switch and the notice line.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/HudWidgets.h"
#include "arena/core/ArenaClock.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <string>

namespace {

constexpr double kNoticeSeconds = 3.0;

}  // namespace

void ArenaScreen::drawTopBar(ImDrawList*, ImVec2 displaySize) {
    const float scale = uiScale();
    ImGui::SetNextWindowPos(ImVec2(displaySize.x - 12.0f * scale, 12.0f * scale), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.86f);
    ImGui::Begin("##hud-top", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
    const std::string exitLabel = std::string(translateKey("arena.leave")) + "##hudexit";
    if (ImGui::Button(exitLabel.c_str())) requestLeave();
    ImGui::End();
}

void ArenaScreen::drawSkillOrb(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    const float top = (chatOpen ? 252.0f : 48.0f) * s;
    beginHudWindow("##hud-orb", ImVec2(display.x - 124.0f * s, top), ImVec2(display.x - 6.0f * s, top + 168.0f * s),
                   false);
    endHudWindow();
}

void ArenaScreen::drawNotices(ImDrawList*, ImVec2 displaySize) {
    const float scale = uiScale();
    const double now = arenaNow();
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
    if (statusText.empty() && notice.empty()) return;
    ImGui::SetNextWindowPos(ImVec2(displaySize.x * 0.5f, 52.0f * scale), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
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

void ArenaScreen::drawLevelUp(ImDrawList*, ImVec2) {}
