// The arena editor's frame, title, header bar, message line, loading text,
// premium box, pan buttons and confirmation dialogs, with the page's own
// button kinds and field styles.
#include "pages/profile/ArenaEditorPage.h"

#include "pages/profile/EditorChrome.h"

#include <imgui_internal.h>
#include "ui/Draw.h"
#include "ui/FontScope.h"
#include "ui/UiKit.h"

#include <algorithm>

namespace {

// Layout units to pixels at the current content scale. Font sizes go to FontScope unscaled.
float sz(float v) { return v * contentScale(); }

ImVec2 plus(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }

}  // namespace

namespace editor_chrome {

// Both branches push exactly two style variables, rounding here and padding at the end, but a
// different number of colours. The object must go before any style pushed earlier is popped,
// because ImGui's style stacks unwind in reverse order.
FieldStyle::FieldStyle(bool dark) {
    const float s = contentScale();
    if (dark) {
        ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.1f, 0.05f, 0.0f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.86f, 0.78f, 0.61f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_PopupBg, ImVec4(0.16f, 0.08f, 0.06f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImVec4(0.45f, 0.28f, 0.12f, 1.0f));
        // Must match the number of PushStyleColor calls in this branch, or the destructor leaves
        // ImGui's colour stack unbalanced. The dark style has two more than the light one, for the
        // popup and the hovered row of a combo.
        colours = 4;
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    } else {
        ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.961f, 0.925f, 0.847f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.165f, 0.102f, 0.063f, 1.0f));
        colours = 2;
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3.0f);
    }
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0f * s, 3.0f * s));
}

FieldStyle::~FieldStyle() {
    // The fixed 2 stands for rounding and padding; adding a style variable in the constructor
    // means raising it here.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(colours);
}

bool barButton(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, const BarColours& c, bool enabled) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max = plus(pos, size);
    fillGradientV(dl, pos, max, rgbColor(c.top), rgbColor(c.bottom));
    strokeRect(dl, pos, max, rgbColor(c.border), 0.0f, 0, 1.0f);
    {
        FontScope font(10, true);
        drawTextCentered(dl, pos, max, rgbColor(enabled ? c.text : 0x666666), label);
    }
    // No hover flag is asked for, so the look depends on enabled alone. A disabled button still
    // occupies its place, which keeps the bar's layout steady while a request runs.
    return invisibleButtonAt(id, pos, size, nullptr, enabled);
}

// The hit area goes into the current window while the picture goes to the foreground list, so the
// caller must have its input window open. The hit test comes first because the hover result
// chooses the colours and the texture.
bool dialogButton(const char* id, ImVec2 pos, ImVec2 size, std::string_view label) {
    bool hovered = false;
    const bool clicked = invisibleButtonAt(id, pos, size, &hovered, true);
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    const ImVec2 max = plus(pos, size);
    fillGradientV(fg, pos, max, rgbColor(hovered ? 0xEAD4A8 : 0xD8BC88), rgbColor(hovered ? 0xC4A070 : 0xA07A48));
    drawImage(fg, assetPath(hovered ? "assets/ordel-reference/button-hover.webp" : "assets/ordel-reference/button-normal.webp"), pos, max,
              IM_COL32_WHITE, false);
    strokeRect(fg, pos, max, rgbColor(0x6A5030), 0.0f, 0, 1.0f);
    FontScope font(11, true);
    drawTextCentered(fg, pos, max, rgbColor(0x1A1208), label);
    return clicked;
}

// Hit test before drawing, as in dialogButton, but painted into the current window. The 40 unit
// square has to agree with the cell size in drawPanButtons.
bool panButton(const char* id, ImVec2 pos, const char* arrow) {
    const ImVec2 size(sz(40.0f), sz(40.0f));
    bool hovered = false;
    const bool clicked = invisibleButtonAt(id, pos, size, &hovered, true);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max = plus(pos, size);
    dl->AddRectFilled(pos, max, rgbColor(hovered ? 0x3A2010 : 0x1A0B05), sz(6.0f));
    strokeRect(dl, pos, max, rgbColor(0x5E3B15), sz(6.0f), ImDrawFlags_RoundCornersAll, 1.0f);
    FontScope font(16, true);
    drawTextCentered(dl, pos, max, rgbColor(0xDCC89B), arrow);
    return clicked;
}

}  // namespace editor_chrome

using editor_chrome::BarColours;
using editor_chrome::barButton;

// One frame of the editor: finished replies are applied first, so everything after works on the
// new state. The map is painted before the header, which therefore covers it, and the rest depends
// on whether the page is loading, locked or editable.
float ArenaEditorPage::draw(ImVec2 origin, float width) {
    onResponse();
    ImGui::PushID("editor");
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The floor of 560 units keeps the layout usable on a low display: a header of 104 and a panel
    // of 280 still leave 176 for the map, above the minimum of 120 used further down.
    const float pageH = std::max(display.y - (origin.y - ImGui::GetScrollY()), sz(560.0f));
    // Preview mode hides the panel, so the mouse handling gets a panel height of zero and the map
    // may use that area as well.
    const float panelH = previewMode ? 0.0f : sz(280.0f);

    mapMouse(origin, width, pageH, panelH);
    // The same view goes to the preview and to editingInput, so objects are drawn and picked with
    // one mapping.
    const MapView view = mapView(origin, width, pageH);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(origin, ImVec2(origin.x + width, origin.y + pageH), rgbColor(0x1A0B05));
    if (loaded && !locked) drawPreview(view);

    // The returned y lies below the bar and, if shown, the message line, so the panel or box moves
    // down while a message is visible.
    const float top = drawHeader(origin, width);
    if (!loaded) {
        drawLoading(origin, top);
    } else if (locked) {
        drawPremiumBox(origin, width, top);
    } else {
        editingInput(view, top, pageH, panelH);
        if (!previewMode) {
            // The map gets what header and panel leave over. At scale 1 with a page of 800 and no
            // message that is 800 - 104 - 280 = 416, so the panel starts at 520 and ends at the
            // page's bottom.
            const float mapH = std::max(origin.y + pageH - top - panelH, sz(120.0f));
            drawPanel(origin, width, top + mapH);
            // drawPanButtons raises its window to the front every frame, so it would compete with
            // the dialog's click window for the topmost place.
            if (!confirmReset && !confirmDelete) drawPanButtons();
        }
        if (confirmReset || confirmDelete) drawDialogs();
    }
    // The page's last item sits at its origin; its extent is the returned height.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(std::max(width, 1.0f), 1.0f));
    ImGui::PopID();
    return pageH;
}

// Besides drawing, this is where the bar's clicks change the page: they set pendingTarget, open
// the delete question, save or switch the preview. It returns the y at which the content may
// start.
float ArenaEditorPage::drawHeader(ImVec2 origin, float width) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    {
        FontScope font(16, true);
        std::string title = "VELMORA - ARENA-EDITOR";
        if (!premiumUntil.empty()) title += "  —  Premium aktiv bis " + premiumUntil;
        drawTextCentered(dl, ImVec2(origin.x, origin.y + sz(6.0f)), ImVec2(origin.x + width, origin.y + sz(28.0f)), rgbColor(0xF0D878),
                         title);
    }
    const float barTop = origin.y + sz(60.0f), barBottom = origin.y + sz(104.0f);
    fillGradientV(dl, ImVec2(origin.x, barTop), ImVec2(origin.x + width, barBottom), rgbColor(0x2D2418), rgbColor(0x15100A));
    dl->AddRectFilled(ImVec2(origin.x, barBottom - sz(2.0f)), ImVec2(origin.x + width, barBottom), rgbColor(0x4A3F32));

    // The bar is 44 units high, so 26 unit buttons placed 9 below its top also leave 9 under them.
    const float y = barTop + sz(9.0f), h = sz(26.0f);
    float cursor = origin.x + width - sz(8.0f);
    // Lays the buttons out from right to left: returns the place for a button of width w and moves
    // the cursor past it and a gap of 2. With width 1000 and scale 1 the first button starts at
    // 896 and the next, 136 wide, at 758. A button that is not shown leaves no hole. Call it once
    // per button, since each call uses up space.
    auto place = [&](float w) {
        const ImVec2 pos(cursor - w, y);
        cursor -= w + sz(2.0f);
        return pos;
    };
    const bool editing = loaded && !locked;
    const bool idle = !request;
    {
        const float w = sz(96.0f);
        // Leaving stays possible while loading, while locked and during a request. The click only
        // records the target; no navigation happens inside this drawing code.
        if (barButton("##leave", place(w), ImVec2(w, h), "VERLASSEN", BarColours{0xD4C4A8, 0x6B5A44, 0x3D3225, 0x1A1208}, true))
            pendingTarget = "page=lager";
    }
    // Only an arena with a published id can be deleted. The click merely opens the question;
    // drawDialogs calls deletePublished once it is confirmed.
    if (editing && publishedArenaId > 0) {
        const float w = sz(136.0f);
        if (barButton("##del", place(w), ImVec2(w, h), "ARENA LÖSCHEN", BarColours{0xA84848, 0x4A1818, 0x3A1010, 0xFFE8E8}, idle))
            confirmDelete = true;
    }
    if (editing) {
        const float w = sz(104.0f);
        if (barButton("##save", place(w), ImVec2(w, h), "SPEICHERN", BarColours{0xC9B896, 0x5C4D38, 0x3D3225, 0x1A1208}, canSave()))
            save();
    }
    if (editing) {
        const float w = sz(96.0f);
        if (barButton("##prev", place(w), ImVec2(w, h), "VORSCHAU", BarColours{0x4A7AB0, 0x2A4A78, 0x1A3050, 0xF0F4FF}, true))
            previewMode = !previewMode;
    }

    float lineY = barBottom;
    // The notice about an unreadable layout yields to any other message and comes back once that
    // is cleared, for as long as layoutUnreadable holds.
    const bool unreadableNotice = message.empty() && editing && layoutUnreadable;
    if (!message.empty() || unreadableNotice) {
        FontScope font(11, true);
        const float fs = ImGui::GetFontSize();
        // messageOk may still be true from an earlier success, so the notice has to force the
        // error colours itself.
        const bool good = messageOk && !unreadableNotice;
        dl->AddRectFilled(ImVec2(origin.x + sz(8.0f), lineY), ImVec2(origin.x + width - sz(8.0f), lineY + fs + sz(6.0f)),
                          rgbColor(good ? 0x1A3018 : 0x3A1208));
        drawText(dl, ImVec2(origin.x + sz(12.0f), lineY + sz(3.0f)), rgbColor(good ? 0xB6E090 : 0xFF8080),
                 unreadableNotice ? std::string_view(kUnreadableLayoutText) : std::string_view(message));
        // The box is the font height plus 6 units, the advance the font height plus 12, which
        // leaves a gap of 6 before the content.
        lineY += fs + sz(12.0f);
    }
    return lineY;
}

void ArenaEditorPage::drawLoading(ImVec2 origin, float y) {
    FontScope font(13, true);
    drawText(ImGui::GetWindowDrawList(), ImVec2(origin.x + sz(8.0f), y), rgbColor(0xE8D5A0), "Editor wird geladen …");
}

// Takes the place of all editing while the page is locked. Together with the header's leave
// button, these two buttons are the ways out, and they too only set pendingTarget.
void ArenaEditorPage::drawPremiumBox(ImVec2 origin, float width, float y) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 min(origin.x + sz(40.0f), y), max(origin.x + width - sz(40.0f), y + sz(160.0f));
    fillGradientV(dl, min, max, rgbColor(0xF0E6D4), rgbColor(0xE2D6BF));
    strokeRect(dl, min, max, rgbColor(0x6B5C48), 0.0f, 0, sz(3.0f));
    {
        FontScope font(16, true);
        drawTextCentered(dl, min, ImVec2(max.x, min.y + sz(36.0f)), rgbColor(0x8B1538), "PREMIUM ERFORDERLICH");
    }
    {
        FontScope font(12, false);
        drawTextCentered(dl, ImVec2(min.x + sz(16.0f), min.y + sz(40.0f)), ImVec2(max.x - sz(16.0f), min.y + sz(100.0f)), rgbColor(0x5A4A38),
                         message);
    }
    const ImVec2 size(sz(160.0f), sz(28.0f));
    if (texturedButton("##bank", ImVec2(min.x + sz(24.0f), max.y - sz(40.0f)), size, "Zur Bank", 11, true, true, rgbColor(0x1A1208)))
        pendingTarget = "page=bank";
    if (texturedButton("##back", ImVec2(max.x - sz(24.0f) - size.x, max.y - sz(40.0f)), size, "Zum Lager", 11, true, true,
                       rgbColor(0x1A1208)))
        pendingTarget = "page=lager";
}

void ArenaEditorPage::drawPanButtons() {
    // The grid lies over the catalogue's child window, which would take the
    // hover: the buttons get a window of their own above it.
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Three cells of 40 and two gaps of 6 make the 132 units used for the window's size and
    // corner. Change them together.
    const float cell = sz(40.0f), gap = sz(6.0f);
    // Anchored to the display's lower right corner, not to the page, so scrolling does not move
    // the grid. On a 1280 by 720 display at scale 1 the corner is (1132, 572) and the upper button
    // sits at (1178, 572).
    const ImVec2 corner(display.x - sz(16.0f) - sz(132.0f), display.y - sz(16.0f) - sz(132.0f));
    ImGui::SetNextWindowPos(corner);
    ImGui::SetNextWindowSize(ImVec2(sz(132.0f), sz(132.0f)));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse |
                                   ImGuiWindowFlags_NoFocusOnAppearing;
    // Begin takes the padding over for this window, so it can be popped straight after. Zero
    // padding lets the cells reach the window's edges.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::Begin("##editor-pan", nullptr, flags);
    ImGui::PopStyleVar();
    // Always above the page's window and its children.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    auto at = [&](int col, int row) { return ImVec2(corner.x + static_cast<float>(col) * (cell + gap), corner.y + static_cast<float>(row) * (cell + gap)); };
    // A click moves the view's centre by 10 map units. Up lowers panZ because z grows downwards on
    // the screen, see MapView::screenAt. The clamp makes further clicks at the limit do nothing.
    if (editor_chrome::panButton("##panu", at(1, 0), "↑")) panZ = std::clamp(panZ - 10.0f, -kPanLimit, kPanLimit);
    if (editor_chrome::panButton("##panl", at(0, 1), "←")) panX = std::clamp(panX - 10.0f, -kPanLimit, kPanLimit);
    if (editor_chrome::panButton("##panr", at(2, 1), "→")) panX = std::clamp(panX + 10.0f, -kPanLimit, kPanLimit);
    if (editor_chrome::panButton("##pand", at(1, 2), "↓")) panZ = std::clamp(panZ + 10.0f, -kPanLimit, kPanLimit);
    ImGui::End();
}

// Shows either question and carries out the answer in the same frame. Everything visible goes to
// the foreground list, while clicks are taken by a window without background; both use the same
// screen coordinates.
void ArenaEditorPage::drawDialogs() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    fg->AddRectFilled(ImVec2(0.0f, 0.0f), display, rgbColor(0x080402, 184));
    // If both flags are set, the delete question is the one shown and answered.
    const bool del = confirmDelete;
    // The width gives way on narrow displays: with 400 pixels at scale 1 the delete dialog becomes
    // 368 wide instead of 420.
    const float w = std::min(display.x * 0.92f, sz(del ? 420.0f : 280.0f));
    const float h = sz(del ? 168.0f : 148.0f);
    const ImVec2 min((display.x - w) / 2.0f, (display.y - h) / 2.0f), max(min.x + w, min.y + h);

    // A full-display window above everything takes every click: the buttons
    // first, then a catch-all that tells inside from outside.
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(display);
    // Requested every frame, because focus also raises a window in ImGui: the panel and other
    // windows stay below and cannot take clicks meant for the dialog.
    ImGui::SetNextWindowFocus();
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin("##editor-dialog", nullptr, flags);
    bool yes = false, no = false;
    if (del) {
        fg->AddRectFilled(min, max, rgbColor(0x312114));
        strokeRect(fg, min, max, rgbColor(0x5A3A22), 0.0f, 0, 2.0f);
        const ImVec2 headMax(max.x, min.y + sz(28.0f));
        fillGradientV(fg, min, headMax, rgbColor(0x7A3A20), rgbColor(0x4A2010));
        drawImage(fg, assetPath("assets/ordel-reference/panel-header.webp"), min, headMax, IM_COL32_WHITE, false);
        fg->AddLine(ImVec2(min.x, headMax.y), ImVec2(max.x, headMax.y), rgbColor(0x8A5030), 1.0f);
        {
            FontScope font(12, true);
            drawText(fg, ImVec2(min.x + sz(10.0f), min.y + sz(6.0f)), rgbColor(0xF0E0C0), "BESTÄTIGEN");
        }
        {
            FontScope font(12, false);
            const char* lines[] = {"Deine veröffentlichte Arena wirklich löschen?", "Gegner, Kisten und Entwurf werden entfernt.",
                                   "Das kann nicht rückgängig gemacht werden."};
            float ly = min.y + sz(40.0f);
            for (const char* line : lines) {
                drawText(fg, ImVec2(min.x + sz(12.0f), ly), rgbColor(0xF0E4C8), line);
                ly += sz(18.0f);
            }
        }
        const float by = max.y - sz(38.0f);
        // Placed from the right edge: OK ends 12 units before it, and the cancel button ends 8
        // units left of OK.
        yes = editor_chrome::dialogButton("##askyes", ImVec2(max.x - sz(100.0f), by), ImVec2(sz(88.0f), sz(26.0f)), "OK");
        no = editor_chrome::dialogButton("##askno", ImVec2(max.x - sz(218.0f), by), ImVec2(sz(110.0f), sz(26.0f)), "ABBRECHEN");
    } else {
        fillGradientV(fg, min, max, rgbColor(0xF0E6D4), rgbColor(0xE2D6BF));
        strokeRect(fg, min, max, rgbColor(0x6B5C48), 0.0f, 0, 2.0f);
        {
            FontScope font(13, true);
            drawTextCentered(fg, min, ImVec2(max.x, min.y + sz(36.0f)), rgbColor(0x8B1538), "ARENA ZURÜCKSETZEN?");
        }
        {
            FontScope font(12, false);
            drawTextCentered(fg, ImVec2(min.x + sz(12.0f), min.y + sz(36.0f)), ImVec2(max.x - sz(12.0f), min.y + sz(78.0f)),
                             rgbColor(0x3D3225), "Alle platzierten Objekte werden entfernt.");
        }
        const ImVec2 size(sz(120.0f), sz(28.0f));
        // Centres the pair with 5 units on each side of the middle. Two buttons of 120 and the gap
        // of 10 take 250 of the 280 unit dialog.
        const float left = (min.x + max.x) / 2.0f - size.x - sz(5.0f);
        const float by = max.y - sz(44.0f);
        yes = editor_chrome::dialogButton("##askyes", ImVec2(left, by), size, "JA, LÖSCHEN");
        no = editor_chrome::dialogButton("##askno", ImVec2(left + size.x + sz(10.0f), by), size, "ABBRECHEN");
    }
    // Has to come after the buttons: in ImGui the item submitted first keeps the hover where items
    // overlap, so an earlier catch-all would swallow their clicks.
    const bool caught = invisibleButtonAt("##askcatch", ImVec2(0.0f, 0.0f), display, nullptr, true);
    ImGui::End();

    const ImVec2 m = ImGui::GetIO().MousePos;
    // The left and upper edges belong to the dialog, the right and lower ones do not.
    const bool outside = m.x < min.x || m.x >= max.x || m.y < min.y || m.y >= max.y;
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true);
    if (yes) {
        if (del) {
            deletePublished();
        } else {
            // The reset works on the page's own data, unlike the deletion. The array is replaced
            // before objectsChanged is called, so that call already sees the empty list.
            objects = nlohmann::json::array();
            objectsChanged();
            // Starting afresh on purpose: an unreadable stored layout may now be saved over.
            layoutUnreadable = false;
            // The old index would point into an array that is now empty.
            selectedObject = -1;
            messageOk = true;
            message = "Arena zurückgesetzt";
        }
    }
    // Any answer closes the dialog, Escape and a click outside count as no, and a click on the
    // dialog's own surface leaves it open. Clearing both flags prevents a second question from
    // following the first.
    if (yes || no || escape || (caught && outside)) {
        confirmReset = false;
        confirmDelete = false;
    }
}
