// The catacombs page's frame: replies first, the status line, the loading
// text, the profile search, the profile panel with its view buttons,
// statistics and profile text, then the report and the clan section; and the
// small drawing routines every view shares.
#include "pages/profile/CatacombsPage.h"

#include "pages/profile/CatacombsDraw.h"

#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdio>

using namespace catacombs;

namespace {

// Each call of CatacombsPage::draw first takes in finished replies, then paints the page from top
// to bottom out of the current snapshot. Canvas carries the pixel position: full-width parts such
// as the status line, search bar and section header move c.y down by what they used, while the
// views inside the profile panel write from a second cursor, c.cx and c.cy, which drawProfilePanel
// sets first. Widgets edit the page's strings in place and start requests through load or
// postAction, and a later draw picks up the reply.
double uiClock() { return ImGui::GetTime(); }

// The letter combo reads entry i as kLetters[i - 1], because its entry 0 stands for no letter.
const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};

}  // namespace

namespace catacombs {

// Result in layout units. The floor of 214 holds the portrait and three buttons: 8 + 126 + 6 puts
// the first button at 140, the third starts at 184 and ends at 204. So the avatar view's 210 and
// the default 168 both come out as 214.
float profilePanelHeight(const std::string& view, bool renameOpen) {
    float h = 168.0f;
    if (view == "settings") h = renameOpen ? 520.0f : 460.0f;
    else if (view == "battles") h = 230.0f;
    else if (view == "avatar") h = 210.0f;
    return std::max(h, 214.0f);
}

// Takes off 140 for the portrait column and 28 percent, at most 250, for the statistics. Width 800
// gives 800 - 140 - 224 = 436, width 1000 gives 610, and width 400 would give 148 and is raised to
// 160.
float profileMiddleWidth(float width) { return std::max(width - 140.0f - std::min(0.28f * width, 250.0f), 160.0f); }

}  // namespace catacombs

float CatacombsPage::draw(ImVec2 origin, float width) {
    onResponse();
    onReinforceResponse();
    // Runs after the replies, so a load that has just failed has already moved retryAt forward and
    // is not repeated in the same frame.
    if (!loaded && !pageRequest && uiClock() >= retryAt) open();

    // The ID and the four colours must be popped on both ways out of this method.
    ImGui::PushID("kata");
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.769f, 0.647f, 0.455f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0.84f, 0.72f, 0.52f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0.72f, 0.58f, 0.38f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.102f, 0.063f, 0.031f, 1.0f));
    Canvas c;
    c.dl = ImGui::GetWindowDrawList();
    c.x = origin.x;
    c.y = origin.y;
    c.w = width;

    drawStatusLine(c);
    if (!loaded) {
        {
            FontScope font(12, false);
            drawText(c.dl, ImVec2(c.x, c.y), rgbColor(0xE8DCC4), "Katakomben werden geladen …");
        }
        ImGui::PopStyleColor(4);
        ImGui::PopID();
        // c.y already includes the status line, so at scale 1 the height is 24, or 54 while a
        // status or error shows.
        return c.y + px(24) - origin.y;
    }

    drawSearchBar(c);
    const nlohmann::json* profile = objectMember(snapshot, "profile");
    drawSectionHeader(c, "PROFIL: " + (profile ? pageJsonString(*profile, "username") : std::string()));
    // Fixed before the view buttons run. A click changes the view inside drawProfilePanel, so for
    // that frame the new view is drawn in the old height, and the next frame has the right one.
    const float panelHeight = px(profilePanelHeight(view, renameOpen));
    drawProfilePanel(c, panelHeight);
    c.y += panelHeight + px(8);
    drawBattleReport();
    drawClanSection(c);

    ImGui::PopStyleColor(4);
    ImGui::PopID();
    return c.y + px(8) - origin.y;
}

// An error text takes the place of the status text and is red whatever statusOk says. With both
// texts empty, nothing is drawn and no space is used.
void CatacombsPage::drawStatusLine(Canvas& c) {
    if (statusText.empty() && errorText.empty()) return;
    const bool error = !errorText.empty() || !statusOk;
    const std::string& text = errorText.empty() ? statusText : errorText;
    const ImVec2 min(c.x, c.y), max(c.x + c.w, c.y + px(24));
    c.dl->AddRectFilled(min, max, error ? rgbColor(0x781E1E, 90) : rgbColor(0x286432, 90));
    strokeRect(c.dl, min, max, error ? rgbColor(0xC62828) : rgbColor(0x2D6B3A), 0.0f, 0, 1.0f);
    FontScope font(11, false);
    drawText(c.dl, ImVec2(c.x + px(8), c.y + px(4)), error ? rgbColor(0xFF9999) : rgbColor(0x9FDF9F), text);
    c.y += px(30);
}

void CatacombsPage::drawSearchBar(Canvas& c) {
    drawFramedBox(c, c.x, c.y, c.w, px(22), 0x6A4028);
    FontScope font(10, false);
    const ImU32 light = rgbColor(0xE8DCC4);
    drawText(c.dl, ImVec2(c.x + px(8), c.y + px(4)), light, "Profilsuche A–Z");

    const ImVec2 comboMin(c.x + px(118), c.y + px(2));
    ImGui::SetCursorScreenPos(comboMin);
    ImGui::SetNextItemWidth(px(42));
    if (ImGui::BeginCombo("##az", "")) {
        for (int i = 0; i <= 26; ++i) {
            const char* label = i == 0 ? "-" : kLetters[i - 1];
            const bool selected = i == 0 ? searchLetter.empty() : searchLetter == label;
            ImGui::PushID(i);
            if (ImGui::Selectable("##letter", selected)) {
                // Set before load, since the request address is built from searchLetter. If a
                // request is already running, load does nothing and the letter goes out with the
                // next one.
                searchLetter = i == 0 ? std::string() : std::string(label);
                load();
            }
            // The Selectable has only a hidden label, so the letter is painted over the item just
            // placed.
            drawText(ImGui::GetWindowDrawList(), ImGui::GetItemRectMin(), ImGui::GetColorU32(ImGuiCol_Text), label);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    const ImVec2 comboMax = ImGui::GetItemRectMax();
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    // Clips the preview short of the arrow button, which is a square as wide as the frame is high.
    c.dl->PushClipRect(comboMin, ImVec2(comboMax.x - ImGui::GetFrameHeight(), comboMax.y), true);
    drawText(c.dl, ImVec2(comboMin.x + padding.x, comboMin.y + padding.y), ImGui::GetColorU32(ImGuiCol_Text),
             searchLetter.empty() ? std::string("-") : searchLetter);
    c.dl->PopClipRect();

    drawText(c.dl, ImVec2(c.x + px(170), c.y + px(4)), light, "Suche");
    ImGui::SetCursorScreenPos(ImVec2(c.x + px(214), c.y + px(2)));
    ImGui::SetNextItemWidth(px(160));
    // True only on Enter, so typing a name sends no request by itself.
    if (ImGui::InputText("##search", &searchName, ImGuiInputTextFlags_EnterReturnsTrue)) load();
    c.y += px(26);
}

// panelHeight is in pixels. Without a profile object only the empty frame is drawn.
void CatacombsPage::drawProfilePanel(Canvas& c, float panelHeight) {
    const float top = c.y;
    drawFramedBox(c, c.x, top, c.w, panelHeight, 0x6A4028);
    const nlohmann::json* profile = objectMember(snapshot, "profile");
    if (!profile) return;

    // Portrait
    const ImVec2 pMin(c.x + px(8), top + px(8)), pMax(pMin.x + px(126), pMin.y + px(126));
    c.dl->AddRectFilled(pMin, pMax, rgbColor(0x0A0604));
    const std::string image = pageJsonString(*profile, "image");
    if (!image.empty()) {
        const ImVec2 iMin(pMin.x + 2.0f, pMin.y + 2.0f), iMax(pMax.x - 2.0f, pMax.y - 2.0f);
        c.dl->PushClipRect(iMin, iMax, true);
        drawImageCover(c.dl, assetPath(image), iMin, iMax, 0.5f, 0.5f);
        c.dl->PopClipRect();
    }
    strokeRect(c.dl, pMin, pMax, rgbColor(0x8B6914), 0.0f, 0, 2.0f);

    const float buttonsTop = pMax.y + px(6);
    // The buttons come before the choice of view below, so a click takes effect in the same frame.
    viewButton(c, "##edit", "DATEN ÄNDERN", buttonsTop, "settings");
    viewButton(c, "##fights", "KÄMPFE", buttonsTop + px(22), "battles");
    viewButton(c, "##avatar", "PROFILBILD", buttonsTop + px(44), "avatar");

    // profileMiddleWidth works in units, so pixels are converted there and back: at scale 1.5,
    // 1200 pixels are 800 units, giving 436 units or 654 pixels.
    const float m = px(profileMiddleWidth(c.w / contentScale()));
    // The middle column spans m from unit 140; starting at 146 and taking 12 off the width leaves
    // 6 units free on either side.
    c.cx = c.x + px(146);
    c.cy = top + px(8);
    c.cw = m - px(12);
    if (view == "settings") drawSettings(c);
    else if (view == "avatar") drawPortraits(c);
    else if (view == "battles") drawBattleList(c, top, panelHeight);
    else drawProfileText(c, top, panelHeight);

    drawStats(c, top, panelHeight, c.x + px(140) + m);
}

void CatacombsPage::drawProfileText(Canvas& c, float panelTop, float panelHeight) {
    {
        FontScope font(11, false);
        drawText(c.dl, ImVec2(c.cx, c.cy), rgbColor(0xC9A962), "DEIN PROFIL");
    }
    c.cy += px(16);
    ImGui::SetCursorScreenPos(ImVec2(c.cx, c.cy));
    ImGui::InputTextMultiline("##profile", &profileText, ImVec2(c.cw, px(110)));
    // Anchored to the panel's bottom edge, 20 units high with 8 below it, and disabled while a
    // page request runs, when postAction would drop the text.
    if (pageButton("##save-text", ImVec2(c.cx, panelTop + panelHeight - px(28)), ImVec2(px(120), px(20)), "TEXT ÄNDERN", 9,
                   !pageRequest))
        postAction({{"action", "update_text"}, {"profile_text", profileText}});
}

void CatacombsPage::drawStats(Canvas& c, float panelTop, float panelHeight, float sx) {
    strokeRect(c.dl, ImVec2(sx + px(4), panelTop + px(6)), ImVec2(c.x + c.w - px(6), panelTop + panelHeight - px(6)),
               rgbColor(0x6A4028), 0.0f, 0, 1.0f);
    const DrawnCache& cache = drawnCache();
    float rowY = panelTop + px(12);
    // Must stay open across the rows, because drawStatRow measures and draws its text without
    // choosing a font.
    FontScope font(10, false);
    for (const auto& [head, value] : cache.stats) drawStatRow(c, rowY, head, value);
}

// Right-aligned as a pair: the value ends at the right edge and the head ends where the value
// begins. With right at 500, a value 40 wide and a head 90 wide, they start at 460 and 370. rowY
// moves on for the next row.
void CatacombsPage::drawStatRow(Canvas& c, float& rowY, const std::string& head, const std::string& value) {
    const float valueWidth = textWidth(value);
    const float right = c.x + c.w - px(14);
    drawText(c.dl, ImVec2(right - valueWidth - textWidth(head), rowY), rgbColor(0xE8DCC4), head);
    drawText(c.dl, ImVec2(right - valueWidth, rowY), rgbColor(0xFFFFFF), value);
    rowY += px(15);
}

// Acts as a toggle: pressing the button of the view already open goes back to the overview. Either
// way the open battle is closed. Returns true only on a click.
bool CatacombsPage::viewButton(Canvas& c, const char* id, const char* label, float top, const char* target) {
    if (!pageButton(id, ImVec2(c.x + px(8), top), ImVec2(px(124), px(20)), label, 8, !pageRequest)) return false;
    openBattle = -1;
    if (view == target) {
        view = "overview";
    } else {
        view = target;
        // Only the battles view needs data of its own, and view must be set first because pageUrl
        // adds the battles parameter from it.
        if (view == "battles") load();
    }
    return true;
}

// Leaves both cursors alone; callers move on themselves.
void CatacombsPage::drawFramedBox(Canvas& c, float left, float top, float boxWidth, float boxHeight, uint32_t border) {
    const ImVec2 min(left, top), max(left + boxWidth, top + boxHeight);
    c.dl->AddRectFilled(min, max, rgbColor(0x312114));
    strokeRect(c.dl, min, max, rgbColor(border), 0.0f, 0, 1.0f);
}

// Moves c.y by exactly the bar's height, so the next part joins it without a gap.
void CatacombsPage::drawSectionHeader(Canvas& c, const std::string& text) {
    const ImVec2 min(c.x, c.y), max(c.x + c.w, c.y + px(20));
    fillGradientV(c.dl, min, max, rgbColor(0x5A2010), rgbColor(0x3A1208));
    strokeRect(c.dl, min, max, rgbColor(0x2A1008), 0.0f, 0, 1.0f);
    FontScope font(10, true);
    drawText(c.dl, ImVec2(c.x + px(8), c.y + px(3)), rgbColor(0xF0D9A0), text);
    c.y += px(20);
}

// Uses the panel cursor, so c.cx and c.cy must be set before the call.
void CatacombsPage::drawSubHeader(Canvas& c, const char* text) {
    FontScope font(10, true);
    drawText(c.dl, ImVec2(c.cx, c.cy), rgbColor(0xD4A574), text);
    c.cy += px(16);
}

// Edits buffer in place and moves the panel cursor one row of 24 units down, so successive calls
// stack.
void CatacombsPage::inputRow(Canvas& c, const char* id, std::string& buffer, float fieldWidth, bool masked) {
    ImGui::SetCursorScreenPos(ImVec2(c.cx, c.cy));
    ImGui::SetNextItemWidth(fieldWidth);
    ImGui::InputText(id, &buffer, masked ? ImGuiInputTextFlags_Password : ImGuiInputTextFlags_None);
    c.cy += px(24);
}
