// The leave dialog.
//
// Still to come: the dialog with the session's sums. So far a plain box shows,
// while a leave is pending, the countdown (or what the session end waits for)
// and its one button.
#include "arena/core/ArenaScreen.h"

#include "arena/combat/HudWidgets.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/JsonReaders.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

// The passed draw list stays unnamed because the dialog draws into the one of its own window,
// which beginHudWindow returns. drawHud calls this only while leavePending is set.
void ArenaScreen::drawLeaveDialog(ImDrawList*, ImVec2 display) {
    const float scale = uiScale();
    const double now = arenaNow();
    // At scale 1 a display 400 wide gives 380, and one 1000 wide gives the full 440.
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
        // Rounded up, so 4.2 s left reads 5 and 0 appears only once the time is up. A leaveAt
        // already past is held at 0 instead of counting below it.
        const int64_t left = std::max<int64_t>(toInt64(std::ceil(leaveAt - now), 0), 0);
        line = translateKey("arena.discIn") + std::to_string(left) + translateKey("arena.discSec");
    }
    const float pad = 8.0f * scale;
    const ImVec2 boxMin(content.x + pad, content.y + pad);
    const ImVec2 boxMax(max.x - 14.0f * scale, content.y + pad + 30.0f * scale);
    dl->AddRectFilled(boxMin, boxMax, 0xFF02022A);
    // The font size never drops below 6 pixels, however small the scale. Each push needs the
    // popFont below.
    pushFontAt(uiFonts().verdana, std::max(11.0f * scale, 6.0f));
    drawShadowTextCentered(dl, boxMin, boxMax, 0xFF9BC8DC, line);
    popFont();
    const ImVec2 buttonSize(200.0f * scale, 30.0f * scale);
    const ImVec2 buttonPos(max.x - 14.0f * scale - buttonSize.x, max.y - 14.0f * scale - buttonSize.y);
    if (hudButton("##leavebtn", buttonPos, buttonSize, translateKey(dead ? "arena.home" : "arena.fight"), 2,
                  !leaveFinishing)) {
        // Label and action both hang on dead: the fallen end the leave at once, the living call it
        // off and fight on.
        if (dead) finishLeave();
        else cancelLeave();
    }
    endHudWindow();
}
