// The arena's head-up display.
//
// Still to come: every window of the display. Until then one plain window
// shows the status line and the notice that ends a visit (forced logout, join
// refusal, end of the session, level error) with the way back to the camp;
// the name plates and the blind overlay draw nothing.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>

namespace {

constexpr double kNoticeSeconds = 3.0;

}  // namespace

void ArenaScreen::drawNameplates(ImDrawList*) {}

void ArenaScreen::drawBlindOverlay(ImDrawList*, ImVec2) {}

void ArenaScreen::drawHud() {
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
        else if (!noticeText.empty() && arenaNow() - noticeTime < kNoticeSeconds)
            notice = noticeText;
    }
    if (statusText.empty() && notice.empty()) return;

    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float scale = uiScale();
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, 52.0f * scale), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    ImGui::SetNextWindowBgAlpha(0.86f);
    ImGui::Begin("##arena-hud", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing);
    pushUiFont(18.0f, true);
    if (!statusText.empty()) ImGui::TextUnformatted(statusText.c_str());
    if (!notice.empty()) ImGui::TextUnformatted(notice.c_str());
    popFont();
    if (leadsBack && !notice.empty()) {
        const std::string label = std::string(translateKey("arena.toCamp")) + "##noticeback";
        if (ImGui::Button(label.c_str())) {
            // Leaves without any booking: the visit has already ended on the server's side.
            socket.close();
            app->requestScreen(ScreenId::MainFrame);
        }
    }
    ImGui::End();
}
