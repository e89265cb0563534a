/*
 * Draws each camp control in one pass: an invisible hit area is placed first, and its hover result
 * then picks the gradients, pictures and colours painted over the same rectangle. Both skins share
 * this path: darkSkin() is asked again on each call, so a skin change shows on the next frame. The
 * picture buttons meet in one helper that expects its font to be pushed already, and the wrapping
 * functions likewise measure and draw in whatever font is current. Pushing the right font
 * therefore comes before measuring, and each push of font, clip rectangle, ID or style made for a
 * single control is undone before it returns.
 */
#include "pages/camp/CampWidgets.h"

#include "pages/camp/CampRules.h"
#include "ui/Draw.h"
#include "ui/TextWrap.h"
#include "ui/UiKit.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// The first colour belongs to the dark skin, the second to the other one. Both arguments are
// evaluated on each call, so they should stay plain constants.
ImU32 skin(ImU32 dark, ImU32 gold) { return darkSkin() ? dark : gold; }

ImVec2 maxOf(ImVec2 pos, ImVec2 size) { return ImVec2(pos.x + size.x, pos.y + size.y); }

// The two skin pictures of a button, resolved once per skin and asset root.
const std::string& buttonPicture(bool hovered) {
    // resolvedSkin starts at -1, which neither skin value (0 or 1) equals, so the first call
    // resolves both paths. The returned reference points into these statics and reads differently
    // after a later skin or root change; use it at once.
    static std::string normal, hover, root;
    static int resolvedSkin = -1;
    const std::string currentRoot = assetPath("");
    const int currentSkin = darkSkin() ? 1 : 0;
    if (currentSkin != resolvedSkin || currentRoot != root) {
        normal = campAssetPath("button-normal.webp");
        hover = campAssetPath("button-hover.webp");
        root = currentRoot;
        resolvedSkin = currentSkin;
    }
    return hovered ? hover : normal;
}

// The clip is intersected with the one already in force, so a label wider than its box is cut at
// the box and still stays inside a scrolled parent.
void drawClippedCentred(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 colour, std::string_view text) {
    dl->PushClipRect(min, max, true);
    drawTextCentered(dl, min, max, colour, text);
    dl->PopClipRect();
}

// Skips the blanks and line feeds after a wrapped line.
const char* skipBreaks(const char* s, const char* end) {
    while (s < end && (*s == ' ' || *s == '\n')) ++s;
    // Several line feeds in a row are swallowed together, so centred text shows no blank lines.
    return s;
}

}  // namespace

// Out-of-range indices land on the nearest end: -1 gives 10 and 9 gives 500.
int amountPresetValue(int index) { return kAmountPresets[std::clamp(index, 0, 4)]; }

namespace {

// The dark skin's picture button in the font already pushed.
bool campImageButtonInFont(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, bool enabled) {
    bool hovered = false;
    // The hit area has to come before the painting, because hovered decides which gradient and
    // picture are used below.
    const bool clicked = invisibleButtonAt(id, pos, size, &hovered, enabled);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max = maxOf(pos, size);
    if (hovered) fillGradientV(dl, pos, max, 0xff88736a, 0xff54423a);
    else fillGradientV(dl, pos, max, 0xff68554a, 0xff40302a);
    drawImage(dl, buttonPicture(hovered), pos, max);
    dl->AddRect(pos, max, 0xff30221a, 0.0f, 0, 1.0f);
    // The veil, about 55 % opaque (0x8c of 0xff), covers picture and outline but not the label,
    // which is drawn later in its own dimmed colour.
    if (!enabled) dl->AddRectFilled(pos, max, 0x8c100a08);
    drawClippedCentred(dl, pos, max, enabled ? 0xfffaf4f0 : 0xffbca89a, label);
    return clicked;
}

}  // namespace

bool campImageButton(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, float fontSize, bool enabled) {
    pushUiFont(fontSize, true);
    const bool clicked = campImageButtonInFont(id, pos, size, label, enabled);
    popFont();
    return clicked;
}

void pushCampRowButtonFont() { pushUiFont(7.0f, true); }

bool campRowButton(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, bool enabled) {
    if (darkSkin()) return campImageButtonInFont(id, pos, size, label, enabled);
    return texturedButtonInFont(id, pos, size, label, enabled, 0xff08121a);
}

// In the dark skin selected changes nothing in the drawing. In the other skin it outranks hovered,
// so a selected button looks the same under the mouse.
bool campBeltButton(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, bool selected) {
    bool hovered = false;
    const bool clicked = invisibleButtonAt(id, pos, size, &hovered, true);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max = maxOf(pos, size);
    ImU32 text = 0xfffaf4f0;
    if (darkSkin()) {
        if (hovered) fillGradientV(dl, pos, max, 0xff88736a, 0xff54423a);
        else fillGradientV(dl, pos, max, 0xff68554a, 0xff40302a);
        drawImage(dl, buttonPicture(hovered), pos, max);
        dl->AddRect(pos, max, 0xff60483a, 0.0f, 0, 1.0f);
    } else if (selected) {
        fillGradientV(dl, pos, max, 0xff2c588a, 0xff12294a);
        dl->AddRect(pos, max, 0xff00d7ff, 0.0f, 0, 1.0f);
        text = 0xffffffff;
    } else {
        if (hovered) fillGradientV(dl, pos, max, 0xff18325c, 0xff0b172f);
        else fillGradientV(dl, pos, max, 0xff10203d, 0xff070f1d);
        dl->AddRect(pos, max, hovered ? 0xff27a2c9 : 0xff15305a, 0.0f, 0, 1.0f);
        text = hovered ? 0xff00d7ff : 0xff90b0c0;
    }
    pushUiFont(8.0f, true);
    drawTextCentered(dl, pos, max, text, label);
    popFont();
    return clicked;
}

bool campColourButton(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, int style, bool enabled,
                      float fontSize) {
    bool hovered = false;
    const bool clicked = invisibleButtonAt(id, pos, size, &hovered, enabled);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max = maxOf(pos, size);
    // Alpha alone, to be or-ed onto colours written without one: disabled, 0x408a3d becomes
    // 0x66408a3d, 40 % opaque. Literals that already start with 0xff are unaffected by it.
    const ImU32 a = enabled ? 0xff000000u : 0x66000000u;
    ImU32 top = 0, bottom = 0, outline = 0, text = 0;
    switch (style) {
    case 1:
        top = a | 0x408a3d, bottom = a | 0x205e1b;
        outline = hovered ? 0xff5cb85c : a | 0x327d2e;
        text = a | 0xe8ffe8;
        break;
    case 2:
        top = a | (hovered ? 0xa0c4d4 : 0x8ab0c4), bottom = a | (hovered ? 0x65829a : 0x34566a);
        outline = a | (hovered ? 0xb0e7ff : 0xa0c4d4);
        text = a | (hovered ? 0x000000 : 0x08121a);
        break;
    // Takes style 0 and also each value other than 1 and 2, so an unknown style still gets a
    // complete set of colours.
    default:
        top = a | 0x1a305c, bottom = a | 0x0b172f;
        outline = hovered ? 0xff00d7ff : a | 0x1a5e7a;
        text = hovered ? 0xffffffff : a | 0xa0d5e8;
        break;
    }
    const float cs = contentScale();
    fillGradientV(dl, pos, max, top, bottom);
    dl->AddRect(pos, max, outline, 2.0f * cs, 0, 1.0f);
    pushUiFont(fontSize, true);
    drawClippedCentred(dl, pos, max, text, toUpperUtf8(label));
    popFont();
    return clicked;
}

float campButtonWidth(std::string_view label, float fontSize, float minWidth) {
    pushUiFont(fontSize, true);
    // Measures the upper-cased text in the bold font campColourButton draws with, so the two must
    // change together. Only the padding is scaled here; minWidth counts as screen pixels. At scale
    // 1.5 a 60 pixel label needs 60 + 42 = 102, and a minWidth of 120 would win.
    const float width = textWidth(toUpperUtf8(label)) + 28.0f * contentScale();
    popFont();
    return std::max(width, minWidth);
}

void campPanelBackground(ImDrawList* dl, ImVec2 min, ImVec2 max) {
    dl->AddRectFilled(min, max, skin(0xff201812, 0xff18243a));
    dl->AddRect(min, max, skin(0xff60483a, 0xff30446a), 0.0f, 0, 1.0f);
}

bool amountPresetSelector(const char* id, ImVec2 pos, ImVec2 size, int& index) {
    const float cs = contentScale();
    // Scopes the fixed names "##sel" and "##amount-popup" to this selector, so several can share a
    // window. OpenPopup and BeginPopup must both run under this ID to mean the same popup.
    ImGui::PushID(id);
    bool hovered = false;
    if (invisibleButtonAt("##sel", pos, size, &hovered, true)) ImGui::OpenPopup("##amount-popup");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max = maxOf(pos, size);
    dl->AddRectFilled(pos, max, skin(0xff30221a, 0xff05070d));
    dl->AddRect(pos, max, darkSkin() ? 0xff60483a : hovered ? 0xff27a2c9 : 0xff1a5e7a, 0.0f, 0, 1.0f);

    const ImU32 textColour = skin(0xfff6eee8, 0xff00d7ff);
    pushUiFont(8.0f, true);
    const float middle = pos.y + (size.y - fontSize()) * 0.5f;
    drawText(dl, ImVec2(pos.x + 4.0f * cs, middle), textColour, std::to_string(amountPresetValue(index)));
    drawTextRight(dl, ImVec2(max.x - 3.0f * cs, middle), skin(0xffe8b48a, 0xff27a2c9), "\xe2\x96\xbe");

    bool changed = false;
    // Applies to the next window begun, so it has to stand directly before BeginPopup; the list
    // hangs from the box's lower edge.
    ImGui::SetNextWindowPos(ImVec2(pos.x, max.y));
    // Colours and font are pushed whether or not the popup is open, so the pops after the block
    // run unconditionally too.
    ImGui::PushStyleColor(ImGuiCol_PopupBg, skin(0xfa30221a, 0xfa05070d));
    ImGui::PushStyleColor(ImGuiCol_Text, textColour);
    if (ImGui::BeginPopup("##amount-popup")) {
        const float lineWidth = std::max(40.0f * cs, size.x);
        for (int i = 0; i < 5; ++i) {
            // ImGui shows only the part before "##"; the rest keeps each line's ID distinct.
            const std::string line = std::to_string(kAmountPresets[i]) + "##preset" + std::to_string(i);
            // Choosing the line already selected also reports a change. An index outside the range
            // marks the nearest preset but keeps its value until a line is chosen.
            if (ImGui::Selectable(line.c_str(), i == std::clamp(index, 0, 4), 0, ImVec2(lineWidth, 0.0f))) {
                index = i;
                changed = true;
            }
        }
        ImGui::EndPopup();
    }
    ImGui::PopStyleColor(2);
    popFont();
    ImGui::PopID();
    return changed;
}

float drawSectionTitle(ImDrawList* dl, ImVec2 pos, float width, std::string_view text) {
    pushUiFont(10.0f, true);
    // Read after the font push, since fontSize() follows the current font. A 15 pixel font at
    // scale 1.5 gives 15 + 9 = 24.
    const float h = fontSize() + 6.0f * contentScale();
    const ImVec2 max(pos.x + width, pos.y + h);
    fillGradientV(dl, pos, max, skin(0xff40302a, 0xff1c3d6e), skin(0xff30221a, 0xff12294a));
    drawImage(dl, campAssetPath("panel-header.webp"), pos, max);
    if (darkSkin()) dl->AddRect(pos, max, 0xff60483a, 0.0f, 0, 1.0f);
    drawClippedCentred(dl, pos, max, skin(0xfff6eee8, 0xffc0e0f0), toUpperUtf8(text));
    popFont();
    return h;
}

float drawWrappedTextCentered(ImDrawList* dl, ImVec2 pos, float width, ImU32 colour, std::string_view text, bool centred) {
    const char* s = text.data();
    const char* end = s + text.size();
    const float lineHeight = fontSize();
    if (!centred) {
        // Laid out as ImGui's own wrapped text: after a wrap the blanks and one line feed go.
        float y = pos.y;
        while (s < end) {
            const char* lineEnd = wrapLineEnd(s, end, width);
            drawText(dl, ImVec2(pos.x, y), colour, std::string_view(s, static_cast<std::size_t>(lineEnd - s)));
            y += lineHeight;
            s = lineEnd;
            // Just one line feed is consumed per line, so a second one produces an empty line: in
            // "a\n\nb" the b lands on the third line, while the centred branch puts it on the
            // second.
            if (s < end && *s == '\n') {
                ++s;
                continue;
            }
            while (s < end && (*s == ' ' || *s == '\t')) ++s;
            if (s < end && *s == '\n') ++s;
        }
        // The height is measured separately from the y used for drawing, so wrappedTextHeight must
        // count lines as this loop does, or the caller's next item will not sit right below.
        return wrappedTextHeight(text, width);
    }
    if (text.empty()) return 0.0f;
    float y = pos.y;
    while (s < end) {
        const char* lineEnd = wrapLineEnd(s, end, width);
        const std::string_view line(s, static_cast<std::size_t>(lineEnd - s));
        // Rounded down to a whole pixel: at x 100 and width 200, a 75 pixel line starts at 162
        // instead of 162.5.
        drawText(dl, ImVec2(std::floor(pos.x + (width - textWidth(line)) * 0.5f), y), colour, line);
        y += lineHeight;
        s = skipBreaks(lineEnd, end);
    }
    return y - pos.y;
}

float drawWrappedLines(ImDrawList* dl, ImVec2 pos, float wrapWidth, ImU32 colour, std::string_view text, float lineHeight) {
    // Half of the spare height goes above the text: a 12 pixel font in an 18 pixel line moves down
    // by 3.
    const float inset = (lineHeight - fontSize()) * 0.5f;
    float y = pos.y;
    const char* s = text.data();
    const char* end = s + text.size();
    // Tested at the bottom instead of with s < end, so an empty text still takes one line and
    // "a\n" takes two.
    while (true) {
        const char* paragraphEnd = std::find(s, end, '\n');
        if (s == paragraphEnd) {
            y += lineHeight;  // an empty paragraph still takes its line
        } else {
            while (s < paragraphEnd) {
                const char* lineEnd = wrapLineEnd(s, paragraphEnd, wrapWidth);
                // Measuring runs the same loop and skips just the drawing, so the measured and the
                // drawn height cannot differ.
                if (dl != nullptr)
                    drawText(dl, ImVec2(pos.x, y + inset), colour, std::string_view(s, static_cast<std::size_t>(lineEnd - s)));
                y += lineHeight;
                s = lineEnd;
                while (s < paragraphEnd && *s == ' ') ++s;
            }
        }
        // Leaves before the step over the line feed, which would otherwise carry s past the end of
        // the text.
        if (paragraphEnd == end) break;
        s = paragraphEnd + 1;
    }
    return y - pos.y;
}

void pushCampModalStyle() {
    const float cs = contentScale();
    // The popup's own background and border are made invisible because drawCampModalFrame paints
    // both.
    ImGui::PushStyleColor(ImGuiCol_PopupBg, 0x00000000u);
    ImGui::PushStyleColor(ImGuiCol_Border, 0x00000000u);
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, 0xc8000000u);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14.0f * cs, 12.0f * cs));
}

bool clickedOutsideWindow() {
    // The false turns off key repeat, so a held button counts once, on the frame it goes down. A
    // click exactly on the window's edge counts as inside.
    if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left, false)) return false;
    const ImVec2 mouse = ImGui::GetMousePos();
    const ImVec2 min = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    return mouse.x < min.x || mouse.y < min.y || mouse.x > min.x + size.x || mouse.y > min.y + size.y;
}

void drawCampModalFrame() {
    const float cs = contentScale();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    const ImVec2 q(p.x + size.x, p.y + size.y);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // Replaces the window's clip instead of intersecting with it; otherwise the outer outlines,
    // which lie beyond the window's edge, would be cut off. The fills below are opaque, so this
    // must run before the window's contents are drawn.
    dl->PushClipRect(ImVec2(0.0f, 0.0f), display, false);
    dl->AddRect(ImVec2(p.x - 3 * cs, p.y - 3 * cs), ImVec2(q.x + 3 * cs, q.y + 3 * cs), 0xff323f4a, 4 * cs, 0, 3 * cs);
    dl->AddRect(ImVec2(p.x - 1, p.y - 1), ImVec2(q.x + 1, q.y + 1), 0xff070d1a, 4 * cs, 0, 1.0f);
    // The two gradients meet at 55 % of the height, 220 pixels down in a 400 pixel window. Both
    // use 0xff070d1a there, so no seam shows.
    const float split = p.y + 0.55f * size.y;
    fillGradientV(dl, p, ImVec2(q.x, split), 0xff09152b, 0xff070d1a);
    fillGradientV(dl, ImVec2(p.x, split), q, 0xff070d1a, 0xff040812);
    dl->AddRect(p, q, 0xff1a5e7a, 4 * cs, 0, 2 * cs);
    dl->AddRect(ImVec2(p.x + 3 * cs, p.y + 3 * cs), ImVec2(q.x - 3 * cs, q.y - 3 * cs), 0x731a5e7a, 2 * cs, 0, 1.0f);
    dl->PopClipRect();
}
