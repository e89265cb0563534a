// [SECTION] Fonts
// [SECTION] Colours and text
// [SECTION] Widgets
#include "launcher/LauncherWidgets.h"

#include "platform/Fonts.h"
#include "ui/Draw.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string_view>

float launcherUiScale = 1.0f;

LauncherFont fontRegular;
LauncherFont fontBold;
LauncherFont fontSerifBold;
LauncherFont fontSerif;

// [SECTION] Fonts

namespace {

// Latin-1, the dashes, quotes and the ellipsis of general punctuation, the euro
// sign and the maximise square: what the launcher and the news are written in,
// and no more, since every glyph is baked at every size. Static storage: the
// atlas keeps the pointer.
const ImWchar launcherGlyphRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2030, 0x203A, 0x20AC, 0x20AC, 0x25A1, 0x25A1, 0};

// The design sizes each face is drawn at anywhere in the launcher.
const float regularSizes[] = {10, 11, 13, 14};
const float boldSizes[] = {10, 11, 12};
const float headingSizes[] = {34};

// Assigned at the very end of loadLauncherFonts, so a call that returns early for want of an ImGui
// context leaves it unchanged.
float bakedScale = 0.0f;

// N is deduced from the array, so a size list can grow without a count to maintain. Example: {10,
// 11, 12} at scale 1.5 gives 15, 16.5 and 18 pixels.
template <size_t N>
std::vector<float> pixelsFor(const float (&units)[N], float scale) {
    std::vector<float> out;
    for (float u : units) out.push_back(u * scale);
    return out;
}

}  // namespace

// Empty paths are skipped because an empty path is how the last call asks for the built-in font.
// Code further down recognises that fallback by an empty face.file.
LauncherFont pickFontFile(const std::vector<std::string>& paths, const std::vector<float>& pixelSizes) {
    LauncherFont font;
    for (const std::string& path : paths)
        if (!path.empty() && bakeFace(font.face, path, pixelSizes, launcherGlyphRanges)) return font;
    bakeFace(font.face, "", pixelSizes);
    return font;
}

// Emptying the atlas comes first, so all four faces are assigned anew here, fontSerifBold even to
// an empty one; none may keep fonts of the old atlas. Every bake must come before Build, which
// rasterises what has been added.
void loadLauncherFonts(float scale) {
    if (!ImGui::GetCurrentContext()) return;
    clearFontAtlas();
    using platform::FontRole;
    fontRegular = pickFontFile(platform::fontCandidates(FontRole::Sans), pixelsFor(regularSizes, scale));
    fontBold = pickFontFile(platform::fontCandidates(FontRole::SansBold), pixelsFor(boldSizes, scale));
    fontSerif = pickFontFile(platform::fontCandidates(FontRole::Serif), pixelsFor(headingSizes, scale));
    // The bold serif only stands in for the heading when no serif file loads, so
    // its large glyphs are baked only then.
    fontSerifBold = fontSerif.face.file.empty()
                        ? pickFontFile(platform::fontCandidates(FontRole::SerifBold), pixelsFor(headingSizes, scale))
                        : LauncherFont{};
    ImGuiIO& io = ImGui::GetIO();
    // Used by text drawn without a pushed font. With null, ImGui falls back to the first font in
    // the atlas.
    io.FontDefault = fontRegular.face.sizes.empty() ? nullptr : fontRegular.face.sizes.front().second;
    io.Fonts->Build();
    bakedScale = scale;
}

float launcherFontScale() { return bakedScale; }

const LauncherFont& headingFont() {
    // When neither face has a file this returns fontSerif, which then holds the built-in font; the
    // bold one may be wholly empty and must not be returned.
    return fontSerif.face.file.empty() && !fontSerifBold.face.file.empty() ? fontSerifBold : fontSerif;
}

// Asks for a size by the current launcherUiScale, while the baked sizes follow
// launcherFontScale(). The two match only after the fonts have been loaded for the current scale.
void pushLauncherFont(const LauncherFont& font, float units) { pushFaceAt(font.face, units * launcherUiScale); }

// [SECTION] Colours and text

ImU32 rgbToColor(int rgb, float opacity) {
    if (!(opacity >= 0.0f)) opacity = 0.0f;  // also NaN
    opacity = std::min(opacity, 1.0f);
    // The cast drops the fraction: opacity 0.45 gives 114.75 and so alpha 114. The mask removes
    // any bits above the 24 colour bits.
    return rgbColor(static_cast<uint32_t>(rgb) & 0xFFFFFFu, static_cast<int>(opacity * 255.0f));
}

// Continuation bytes and invalid leads count as one byte, so a loop over broken text still moves
// forward. Example: "ä" is C3 A4, and its lead C3 gives 2.
size_t utf8CharLength(unsigned char lead) {
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    return 1;
}

namespace {

// The next character of text from at, cut at the end of the text.
std::string_view nextChar(std::string_view text, size_t at) {
    // Needs at < text.size(). A three-byte lead with only two bytes left gives a view of two
    // bytes, so callers never step past the end.
    return text.substr(at, std::min(utf8CharLength(static_cast<unsigned char>(text[at])), text.size() - at));
}

// What ImGui's CalcTextSize makes of an advance: whole pixels, rounded up.
float roundedWidth(float advance) { return std::floor(advance + 0.99999f); }

// Unrounded advance of a piece in the current font, so that long texts are
// measured once, piece by piece, instead of again for every candidate line.
float advanceOf(std::string_view piece) {
    if (piece.empty()) return 0.0f;
    return ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0.0f, piece.data(), piece.data() + piece.size()).x;
}

}  // namespace

// Counts the gap after the last character as well: five characters give five gaps. The result
// holds only for the font pushed at the time, so measure and draw under the same push.
float measureSpacedText(const std::string& text, float spacing) {
    const float gap = spacing * ImGui::GetFontSize();
    float width = 0.0f;
    for (size_t i = 0; i < text.size();) {
        const std::string_view c = nextChar(text, i);
        width += textWidth(c) + gap;
        i += c.size();
    }
    return width;
}

// Advances by the same step as measureSpacedText, which is what lets callers place text by the
// measured width; change both together.
void drawSpacedText(ImDrawList* dl, ImVec2 pos, ImU32 colour, const std::string& text, float spacing) {
    const float gap = spacing * ImGui::GetFontSize();
    for (size_t i = 0; i < text.size();) {
        const std::string_view c = nextChar(text, i);
        drawText(dl, pos, colour, c);
        pos.x += textWidth(c) + gap;
        i += c.size();
    }
}

// Fills lines greedily, adding up advances instead of measuring each candidate line. Example with
// width 100, a space of 4 and words of 40, 50 and 30: 40 + 4 + 50 = 94 fits, 94 + 4 + 30 = 128
// does not, so the third word starts a new line.
std::vector<std::string> wrapText(const std::string& text, float width) {
    std::vector<std::string> lines;
    const float space = advanceOf(" ");
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        std::string_view paragraph = std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);

        std::string line;
        float lineAdvance = 0.0f;
        size_t at = 0;
        while (true) {
            const size_t gap = paragraph.find(' ', at);
            std::string_view word = paragraph.substr(at, gap == std::string_view::npos ? std::string_view::npos : gap - at);
            // Two spaces in a row give an empty word of advance 0. Inside a line it still adds its
            // space, so "a  b" keeps both; at the start of a line it adds nothing, so leading
            // spaces vanish.
            float wordAdvance = advanceOf(word);
            const float candidate = line.empty() ? wordAdvance : lineAdvance + space + wordAdvance;
            if (roundedWidth(candidate) <= width) {
                if (!line.empty()) line += ' ';
                line.append(word);
                lineAdvance = candidate;
            } else {
                if (!line.empty()) lines.push_back(std::move(line));
                // A moved-from string has no guaranteed content, so it is cleared before reuse.
                line.clear();
                // A word wider than the line goes out in pieces of whole characters, at least one each;
                // its last character always stays for the line, so no empty line follows it.
                while (roundedWidth(wordAdvance) > width && nextChar(word, 0).size() < word.size()) {
                    // Cuts the longest piece that fits. Example with width 50 and twelve
                    // characters of 10 each: pieces of five and five go out, and the last two stay
                    // as the open line with advance 20. The cut > 0 test takes one character even
                    // when it is wider than the line, without which the loop would never end.
                    size_t cut = 0;
                    float pieceAdvance = 0.0f;
                    while (cut < word.size()) {
                        const std::string_view c = nextChar(word, cut);
                        const float next = pieceAdvance + advanceOf(c);
                        if (cut > 0 && roundedWidth(next) > width) break;
                        pieceAdvance = next;
                        cut += c.size();
                    }
                    lines.emplace_back(word.substr(0, cut));
                    word.remove_prefix(cut);
                    // Subtracts instead of measuring the rest again, which would cost a pass over
                    // the whole word for every piece.
                    wordAdvance = word.empty() ? 0.0f : wordAdvance - pieceAdvance;
                }
                line.assign(word);
                lineAdvance = wordAdvance;
            }
            // Tested after the word has been placed, so the last word of the paragraph is not
            // lost.
            if (gap == std::string_view::npos) break;
            at = gap + 1;
        }
        // Pushed even when empty, which keeps blank lines: "a\n\nb" gives three lines, and an
        // empty text gives one.
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// [SECTION] Widgets

namespace {

// ImGui takes the corners clockwise from the upper left, hence left, right, right, left.
void fillGradientH(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 left, ImU32 right) {
    dl->AddRectFilledMultiColor(min, max, left, right, right, left);
}

}  // namespace

// The click area belongs to the current ImGui window, while the glyph goes into context.drawList;
// the caller has to make the two fit together.
bool drawTitleBarButton(const WidgetContext& context, const char* id, ImVec2 pos, const char* glyph) {
    const float s = launcherUiScale;
    bool hovered = false;
    const ImVec2 size(26 * s, 20 * s);
    const bool clicked = invisibleButtonAt(id, pos, size, &hovered);
    pushLauncherFont(fontRegular, 14);
    drawText(context.drawList, ImVec2(pos.x + 6 * s, pos.y + (size.y - fontSize()) * 0.5f),
             hovered ? rgbToColor(0xF0D48A) : context.textColour, glyph);
    popFont();
    return clicked;
}

bool drawCheckbox(const char* label, bool* value, ImVec2 pos) {
    const float s = launcherUiScale;
    pushLauncherFont(fontRegular, 10);
    const float b = 11 * s;
    const float fs = fontSize();
    bool hovered = false;
    // The clickable area spans box, gap and label. It is measured with the label's font, so the
    // font must be pushed before this line.
    const bool clicked = invisibleButtonAt(label, pos, ImVec2(b + 6 * s + textWidth(label), std::max(b, fs)), &hovered);
    // Toggled before drawing, so the tick shows the new state in the same frame. With a null value
    // the box is drawn unticked and clicks are still returned.
    if (clicked && value) *value = !*value;

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 boxMax(pos.x + b, pos.y + b);
    dl->AddRectFilled(pos, boxMax, rgbToColor(0x1A1008));
    dl->AddRect(pos, boxMax, hovered ? rgbToColor(0xC9A962) : rgbToColor(0x6A5030), 0.0f, 0, 1.0f);
    if (value && *value) {
        // The tick's three points are fractions of the box side, so it scales with the box.
        const ImVec2 tick[3] = {ImVec2(pos.x + 0.2f * b, pos.y + 0.52f * b), ImVec2(pos.x + 0.42f * b, pos.y + 0.75f * b),
                                ImVec2(pos.x + 0.8f * b, pos.y + 0.25f * b)};
        dl->AddPolyline(tick, 3, rgbToColor(0xC9A962), ImDrawFlags_None, 1.6f * s);
    }
    drawText(dl, ImVec2(pos.x + b + 6 * s, pos.y + (b - fs) * 0.5f), rgbToColor(0xC4A870), label);
    popFont();
    return clicked;
}

bool drawMainButton(const char* label, ImVec2 pos, ImVec2 size, bool enabled) {
    bool hovered = false;
    const bool clicked = invisibleButtonAt(label, pos, size, &hovered, enabled);
    // Applied to every colour of the button, so a disabled one fades as a whole and lets the
    // background through.
    const float a = enabled ? 1.0f : 0.45f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max(pos.x + size.x, pos.y + size.y);
    if (hovered) fillGradientV(dl, pos, max, rgbToColor(0xEAD4A8, a), rgbToColor(0xC4A070, a));
    else fillGradientV(dl, pos, max, rgbToColor(0xD4B888, a), rgbToColor(0xA08058, a));
    dl->AddRect(pos, max, hovered ? rgbToColor(0xC9A962, a) : rgbToColor(0x6A5030, a), 0.0f, 0, 1.0f);

    pushLauncherFont(fontBold, 12);
    const std::string text = toUpperUtf8(label);
    // The width includes the gap after the last letter, so the visible text sits half a gap, 0.03
    // of the font size, left of the exact centre.
    const float width = measureSpacedText(text, 0.06f);
    drawSpacedText(dl, ImVec2(pos.x + (size.x - width) * 0.5f, pos.y + (size.y - fontSize()) * 0.5f),
                   rgbToColor(0x1A1208, a), text, 0.06f);
    popFont();
    return clicked;
}

// Moves *y down by the caption's font size plus 6 and 18 units, so rows stack by calling it
// repeatedly with the same y. At scale 1 that is 13 + 6 + 18 = 37 pixels.
void drawProgressPanel(const WidgetContext& context, float* y, float fraction, int rgbLeft, int rgbRight) {
    const float s = launcherUiScale;
    const float x0 = context.left, x1 = context.right;
    ImDrawList* dl = context.drawList;
    if (!(fraction >= 0.0f)) fraction = 0.0f;  // also NaN
    fraction = std::min(fraction, 1.0f);

    pushLauncherFont(fontRegular, 13);
    const float fs = fontSize();
    // Rounded to the nearest whole percent, so 0.996 already reads 100%.
    const std::string percent = "Fortschritt: " + std::to_string(std::lround(fraction * 100.0f)) + "%";
    drawTextRight(dl, ImVec2(x1, *y), context.textColour, percent);
    // The file name gives way to the percentage.
    dl->PushClipRect(ImVec2(x0, *y), ImVec2(x1 - textWidth(percent) - 8 * s, *y + fs + 2 * s), true);
    drawText(dl, ImVec2(x0, *y), context.textColour, "Aktuelle Datei: " + context.rowText);
    dl->PopClipRect();
    *y += fs + 6 * s;
    popFont();

    dl->AddRectFilled(ImVec2(x0, *y), ImVec2(x1, *y + 9 * s), rgbToColor(0x1A0C08), 2 * s);
    const float filled = (x1 - x0) * fraction;
    // A filled part of one pixel or less is left out, so an empty row shows just the dark track.
    if (filled > 1.0f) fillGradientH(dl, ImVec2(x0, *y), ImVec2(x0 + filled, *y + 9 * s), rgbToColor(rgbLeft), rgbToColor(rgbRight));
    *y += 18 * s;
}

// While held, the mouse position sets the value directly instead of moving it by a distance.
// Example: a slider at x 100 with width 200 and the mouse at 150 gives 25.
bool drawVolumeSlider(const char* id, const char* label, int* value, ImVec2 pos, float width) {
    const float s = launcherUiScale;
    const int before = *value;
    ImDrawList* dl = ImGui::GetWindowDrawList();

    pushLauncherFont(fontBold, 10);
    drawText(dl, pos, rgbToColor(0xEEBB99), label);
    popFont();

    const float t = pos.y + 18 * s;
    // The grab area is taller than the bar: it starts 6 units above it and ends 8 below, which
    // also covers the knob.
    invisibleButtonAt(id, ImVec2(pos.x, t - 6 * s), ImVec2(width, 22 * s));
    // Asks about the last submitted item, so no other item may come between the button and this
    // call. The item stays active until the mouse button is released, so a drag may leave the
    // area.
    const bool active = ImGui::IsItemActive();
    if (active) {
        // The lower bound of 1 prevents a division by zero. A result that is not finite keeps the
        // old value, since rounding it to an integer would be meaningless.
        const float at = (ImGui::GetIO().MousePos.x - pos.x) / std::max(width, 1.0f) * 100.0f;
        *value = std::isfinite(at) ? static_cast<int>(std::lround(std::clamp(at, 0.0f, 100.0f))) : before;
    }
    // Only for display: a caller's value outside 0..100 is drawn clamped but not written back
    // until the slider is dragged.
    const int v = std::clamp(*value, 0, 100);

    pushLauncherFont(fontRegular, 10);
    drawTextRight(dl, ImVec2(pos.x + width, pos.y), rgbToColor(0xC4B8A8), v > 0 ? std::to_string(v) + "%" : "Aus");
    popFont();

    dl->AddRectFilled(ImVec2(pos.x, t), ImVec2(pos.x + width, t + 8 * s), rgbToColor(0x1A1008));
    const float filled = static_cast<float>(v) / 100.0f * width;
    if (filled > 1.0f) dl->AddRectFilled(ImVec2(pos.x, t), ImVec2(pos.x + filled, t + 8 * s), rgbToColor(0xC9A962));
    dl->AddRect(ImVec2(pos.x, t), ImVec2(pos.x + width, t + 8 * s), active ? rgbToColor(0xF0D878) : rgbToColor(0x6A5030),
                0.0f, 0, 1.0f);
    const float knob = 12 * s;
    // Keeps the knob inside the bar. At width 200 and scale 1 it spans 0 to 12 at 0%, 94 to 106 at
    // 50% and 188 to 200 at 100%. The inner max keeps the upper limit from falling below the lower
    // one, which std::clamp forbids, when the bar is narrower than the knob.
    const float knobLeft = std::clamp(pos.x + filled - knob * 0.5f, pos.x, std::max(pos.x, pos.x + width - knob));
    dl->AddRectFilled(ImVec2(knobLeft, t - 2 * s), ImVec2(knobLeft + knob, t + 10 * s), rgbToColor(0xF0D878));
    return *value != before;
}

// Position and size are set on every call, so the layer follows a resized display. Padding and
// border must be pushed before Begin, which reads them for the window, and are popped straight
// after so that the contents do not inherit them.
ImDrawList* beginDisplayLayer(const char* id, ImGuiWindowFlags extraFlags) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar |
                                       ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground |
                                       ImGuiWindowFlags_NoSavedSettings;
    ImGui::Begin(id, nullptr, flags | extraFlags);
    ImGui::PopStyleVar(2);
    return ImGui::GetWindowDrawList();
}
