// [SECTION] Text
// [SECTION] Shapes and the login backdrop
// [SECTION] Images
// [SECTION] Buttons
// [SECTION] Numbers, letters, paths
#include "ui/Draw.h"

#include "config/ClientConfig.h"
#include "services/TextureCache.h"
#include "ui/UiKit.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Colours are packed in ImGui's default order, alpha in the top byte, then blue, green and red:
// 0xFF00D7FF is opaque with red 0xFF, green 0xD7 and blue 0x00.
constexpr ImU32 gold = 0xFF00D7FF;
constexpr ImU32 darkGold = 0xFF27A2C9;
constexpr ImU32 textShadow = 0xCC000000;
constexpr ImU32 darkBrown = 0xFF10203D;
constexpr ImU32 darkerBrown = 0xFF070F1D;
constexpr ImU32 white = 0xFFFFFFFF;

ImVec2 textSize(std::string_view text) { return textBlockSize(text, 0.0f); }

// The texture for an image call, or null when there is nothing to draw yet.
const UiTexture* readyTexture(const std::string& path) {
    // Not blocking on the picture means an image call may draw nothing for some frames. The
    // pointer returned refers to the object loadTexture handed out, so it must not be kept past
    // the frame: the cache may be cleared between frames.
    const UiTexture& tex = loadTexture(path, false);
    return tex.id ? &tex : nullptr;
}

// One slot for the whole program, without a lock: setting a new observer replaces the last, and
// null turns observing off.
TextDrawObserver textObserver = nullptr;
void* textObserverUser = nullptr;

}  // namespace

void setTextDrawObserver(TextDrawObserver observer, void* user) {
    textObserver = observer;
    textObserverUser = user;
}

// [SECTION] Text

namespace {

// Glyphs per draw call: four vertices each keeps one call far below 65,536.
constexpr int kGlyphsPerCall = 4096;

// Length of the character that starts at p (1 for a stray byte).
size_t charLength(const char* p, const char* end) {
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, p, end);
    return n > 0 ? static_cast<size_t>(n) : 1;
}

// The longest prefix of at most maxBytes that ends on a character boundary.
size_t cutAtCharacter(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    // text[n] is in range here because the text is longer than maxBytes. Stepping back over
    // continuation bytes lands on the first byte of the character that would be split: "aé" is 61
    // C3 A9, so with maxBytes 2 the cut moves from A9 to C3 and the result is 1.
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

// What a text function works on: the whole text when short, else its capped part.
struct Bounded {
    // The view may point into this object's own string, so a Bounded must outlive every use of its
    // view and must not be copied. The functions here keep it as a local for that reason.
    std::string owned;
    std::string_view view;
    explicit Bounded(std::string_view text) {
        if (text.size() <= kMaxShownTextBytes) {
            view = text;
        } else {
            owned = shownText(text);
            view = owned;
        }
    }
};

// The current font and its size in pixels, with scale turning the font's own units into pixels: a
// font of FontSize 16 shown at 24 has scale 1.5, so an advance of 8 moves the pen 12 pixels.
struct TextStyle {
    ImFont* font;
    float size;
    float scale;
};

TextStyle currentStyle() {
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    return {font, size, size / font->FontSize};
}

// One line without breaks from pos: in runs of kGlyphsPerCall glyphs, the runs
// left of the clip rectangle skipped and nothing drawn past its right edge.
void drawLine(ImDrawList* dl, const TextStyle& st, ImVec2 pos, ImU32 colour, const char* begin, const char* end,
              const ImVec4& clip) {
    // The pen position is tracked by adding up glyph advances, because each run has to start where
    // the one before ended. With 8-pixel glyphs from x = -40000 and a clip rectangle of 0 to 1000,
    // the first 4096 glyphs end at -7232 and are skipped, and the second run stops soon after
    // passing 1000.
    float x = pos.x;
    const char* s = begin;
    while (s < end && x <= clip.z) {
        const char* runStart = s;
        const float runX = x;
        for (int n = 0; s < end && n < kGlyphsPerCall && x <= clip.z; ++n) {
            unsigned int c = 0;
            const int len = ImTextCharFromUtf8(&c, s, end);
            s += len > 0 ? len : 1;
            // ImWchar is 16 bits in ImGui's default build, so a larger code point would be cut to
            // some other character's number. It is measured as the replacement character instead.
            if (c >= 0x10000) c = IM_UNICODE_CODEPOINT_INVALID;
            x += st.font->GetCharAdvance(static_cast<ImWchar>(c)) * st.scale;
        }
        // A run is drawn whole if its end reaches the left edge of the clip rectangle, even when
        // most of it lies outside.
        if (x >= clip.x) dl->AddText(st.font, st.size, ImVec2(runX, pos.y), colour, runStart, s);
    }
}

// Walks the lines of a text as ImGui wraps it: at line breaks, and with a
// width, before the word that would pass it (blanks after a wrap are dropped).
template <class PerLine>
void forEachLine(const TextStyle& st, std::string_view text, float wrapWidth, PerLine&& perLine) {
    // perLine gets pointers into text, without the line break, and may get an empty line (begin
    // equal to end). An empty text makes no call, and a break at the very end adds no further
    // line: "a\n" is one line, which agrees with how ImGui measures it.
    const char* s = text.data();
    const char* end = s + text.size();
    while (s < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(s, '\n', static_cast<size_t>(end - s)));
        if (!lineEnd) lineEnd = end;
        const char* next = lineEnd < end ? lineEnd + 1 : end;
        if (wrapWidth > 0.0f) {
            const char* wrapAt = st.font->CalcWordWrapPositionA(st.scale, s, lineEnd, wrapWidth);
            // Always at least one character, so a glyph wider than the line still moves on.
            if (wrapAt <= s) wrapAt = s + charLength(s, lineEnd);
            // A wrapped line ends at wrapAt, and the next starts after the blanks there. One line
            // break right behind those blanks is taken as well: for a wrap after "aaa" in "aaa
            // \nbbb" the next line is "bbb", with no empty line between.
            if (wrapAt < lineEnd) {
                lineEnd = wrapAt;
                next = wrapAt;
                while (next < end && (*next == ' ' || *next == '\t')) ++next;
                if (next < end && *next == '\n') ++next;
            }
        }
        perLine(s, lineEnd);
        s = next;
    }
}

}  // namespace

// The result can be up to three bytes longer than maxBytes, as the ellipsis is added after the
// cut. Capping it again with the same limit changes nothing: the cut then falls on or inside the
// ellipsis, steps back to its first byte and puts the same ellipsis back. So the functions below
// may pass an already capped view to each other.
std::string shownText(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    std::string out(text.substr(0, cutAtCharacter(text, maxBytes)));
    out += "\xE2\x80\xA6";  // …
    return out;
}

// Measures with the font that is current now, so a caller has to push the font it will draw with
// first. A wrapWidth of zero or less means no wrapping.
ImVec2 textBlockSize(std::string_view text, float wrapWidth) {
    const Bounded bounded(text);
    const TextStyle st = currentStyle();
    // As ImGui measures: an empty text is one line high, widths round up to whole pixels.
    if (bounded.view.empty()) return ImVec2(0.0f, st.size);
    const char* b = bounded.view.data();
    ImVec2 size = st.font->CalcTextSizeA(st.size, FLT_MAX, wrapWidth > 0.0f ? wrapWidth : 0.0f, b, b + bounded.view.size());
    // Rounds up but leaves whole widths alone: 12.3 becomes 13, while 12.0 becomes 12.99999 and
    // then 12.
    size.x = std::floor(size.x + 0.99999f);
    return size;
}

// A text goes to ImGui in one call when it is short enough, and otherwise line by line through
// forEachLine and drawLine, so that only what meets the clip rectangle makes vertices.
void drawTextBlock(ImDrawList* dl, ImVec2 pos, ImU32 colour, std::string_view text, float wrapWidth) {
    const Bounded bounded(text);
    if (bounded.view.empty() || (colour & IM_COL32_A_MASK) == 0) return;
    const TextStyle st = currentStyle();
    // The observer runs before any clipping, so it also hears of texts outside the clip rectangle,
    // but not of empty or fully transparent ones. The text it gets may live in the local Bounded
    // above, so it has to copy what it wants to keep after returning.
    if (textObserver) {
        const ImVec2 clipMin = dl->GetClipRectMin(), clipMax = dl->GetClipRectMax();
        textObserver(DrawnText{bounded.view, pos, colour, st.size, ImVec4(clipMin.x, clipMin.y, clipMax.x, clipMax.y)},
                     textObserverUser);
    }
    // Short texts (most) in one call, as ImGui draws them: never more glyphs than bytes.
    if (bounded.view.size() <= static_cast<size_t>(kGlyphsPerCall)) {
        const char* begin = bounded.view.data();
        dl->AddText(st.font, st.size, pos, colour, begin, begin + bounded.view.size(), wrapWidth > 0.0f ? wrapWidth : 0.0f);
        return;
    }
    const ImVec4 clip = dl->_ClipRectStack.back();
    float y = pos.y;
    forEachLine(st, bounded.view, wrapWidth, [&](const char* lineBegin, const char* lineEnd) {
        // Lines outside the clip rectangle are not drawn but still move y on, or the visible ones
        // would land too high. With the rectangle's top at 0 and a size of 16, a line at -20 is
        // skipped and one at -4 is drawn.
        if (y + st.size >= clip.y && y <= clip.w && lineEnd > lineBegin)
            drawLine(dl, st, ImVec2(pos.x, y), colour, lineBegin, lineEnd, clip);
        y += st.size;
    });
}

void textBlock(std::string_view text, float wrapWidth) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const Bounded bounded(text);
    // Read before ItemSize, which moves the cursor past the item.
    const ImVec2 pos = window->DC.CursorPos;
    const ImVec2 size = textBlockSize(bounded.view, wrapWidth);
    const ImRect box(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    // The space is claimed even when ItemAdd then reports the item as clipped, so the scroll
    // height and what follows stay in place.
    ImGui::ItemSize(size, 0.0f);
    if (!ImGui::ItemAdd(box, 0)) return;
    drawTextBlock(window->DrawList, pos, ImGui::GetColorU32(ImGuiCol_Text), bounded.view, wrapWidth);
    // ImGui's own text items feed its log (copying a window's text); so do these.
    if (GImGui->LogEnabled && !bounded.view.empty())
        ImGui::LogRenderedText(&pos, bounded.view.data(), bounded.view.data() + bounded.view.size());
}

// Like textBlock, but keeps the line breaks in rows between calls, so a long text is wrapped once
// and later frames touch only the visible rows. The text's content is not compared, only its byte
// count, so a TextRows belongs to one unchanging text.
void wrappedTextBlock(std::string_view text, float wrapWidth, TextRows& rows) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const Bounded bounded(text);
    const TextStyle st = currentStyle();
    // Every width without wrapping becomes 0, so that -1 and 0 do not count as a change and force
    // a new layout.
    const float wrap = wrapWidth > 0.0f ? wrapWidth : 0.0f;
    if (rows.wrapWidth != wrap || rows.font != st.font || rows.fontSize != st.size ||
        rows.textBytes != bounded.view.size()) {
        rows.rows.clear();
        rows.width = 0.0f;
        const char* data = bounded.view.data();
        forEachLine(st, bounded.view, wrap, [&](const char* lineBegin, const char* lineEnd) {
            // Offsets are stored, not pointers: the view may point into the Bounded of this call,
            // which is gone by the next. The check on textBytes above keeps stored offsets within
            // the text they are applied to.
            rows.rows.emplace_back(static_cast<uint32_t>(lineBegin - data), static_cast<uint32_t>(lineEnd - data));
            rows.width = std::max(rows.width, st.font->CalcTextSizeA(st.size, FLT_MAX, 0.0f, lineBegin, lineEnd).x);
        });
        rows.wrapWidth = wrap;
        rows.font = st.font;
        rows.fontSize = st.size;
        rows.textBytes = bounded.view.size();
    }
    const ImVec2 pos = window->DC.CursorPos;
    // As textBlockSize measures: whole pixels across, an empty text one line high.
    const float lines = static_cast<float>(std::max<std::size_t>(rows.rows.size(), 1));
    const ImVec2 size(std::floor(rows.width + 0.99999f), lines * st.size);
    ImGui::ItemSize(size, 0.0f);
    if (!ImGui::ItemAdd(ImRect(pos, ImVec2(pos.x + size.x, pos.y + size.y)), 0)) return;
    ImDrawList* dl = window->DrawList;
    const ImVec4 clip = dl->_ClipRectStack.back();
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    // Rows above the clip rectangle are skipped by arithmetic, not walked.
    std::size_t first = 0;
    // The condition makes the quotient at least 1, so subtracting one cannot wrap the unsigned
    // index. With the text starting at -900, the clip top at 100 and rows of 20, 1000 / 20 - 1
    // gives row 49, whose bottom edge just touches the clip top. The row taken back is a margin
    // for rounding.
    if (clip.y > pos.y + st.size && st.size > 0.0f) first = static_cast<std::size_t>((clip.y - pos.y) / st.size) - 1;
    for (std::size_t i = first; i < rows.rows.size(); ++i) {
        const float y = pos.y + static_cast<float>(i) * st.size;
        if (y > clip.w) break;
        if (y + st.size < clip.y) continue;
        const auto [begin, end] = rows.rows[i];
        // Each row passes through drawText, so an observer is told of visible rows one by one and
        // empty rows draw nothing.
        drawText(dl, ImVec2(pos.x, y), colour, bounded.view.substr(begin, end - begin));
    }
}

void drawText(ImDrawList* dl, ImVec2 pos, ImU32 colour, std::string_view text) {
    // A null end would read "up to the terminator", and an empty view may have no data at all.
    if (text.empty()) return;
    drawTextBlock(dl, pos, colour, text, 0.0f);
}

// pos.x is the right edge: a text 33 pixels wide at 200 starts at 167. A text of several lines
// moves as one block by its widest line, the lines themselves staying aligned on the left.
void drawTextRight(ImDrawList* dl, ImVec2 pos, ImU32 colour, std::string_view text) {
    drawText(dl, ImVec2(pos.x - textWidth(text), pos.y), colour, text);
}

void drawTextCentered(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 colour, std::string_view text) {
    const ImVec2 size = textBlockSize(text, 0.0f);
    // Rounded down to whole pixels: a text 33 wide in a box from 0 to 100 starts at 33, not 33.5.
    // A text larger than the box sticks out about equally on both sides.
    const ImVec2 pos(std::floor(min.x + (max.x - min.x - size.x) * 0.5f), std::floor(min.y + (max.y - min.y - size.y) * 0.5f));
    drawText(dl, pos, colour, text);
}

float textWidth(std::string_view text) { return textBlockSize(text, 0.0f).x; }

void centeredText(std::string_view text, ImU32 colour, ImFont* font) {
    // Pushed before measuring, so that the width used for centring is that of the font drawn.
    if (font) pushFont(font);
    const float free = ImGui::GetContentRegionAvail().x - textWidth(text);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free * 0.5f);
    // textBlock takes its colour from the style, so the colour has to go through ImGuiCol_Text.
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    textBlock(text);
    ImGui::PopStyleColor();
    if (font) popFont();
}

// [SECTION] Shapes and the login backdrop

void fillGradientV(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 top, ImU32 bottom) {
    // ImGui takes the corner colours clockwise from the top left, so the first two are the top
    // edge and the last two the bottom edge.
    dl->AddRectFilledMultiColor(min, max, top, top, bottom, bottom);
}

void strokeRect(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 colour, float rounding, ImDrawFlags corners, float thickness) {
    dl->AddRect(min, max, colour, rounding, corners, thickness);
}

namespace {
void fillGradientH(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 left, ImU32 right) {
    // In the same clockwise order the left colour comes first and last, the right colour twice
    // between.
    dl->AddRectFilledMultiColor(min, max, left, right, right, left);
}
}  // namespace

// Painted from back to front, each layer over the last: base colour, striped bands, a darkening
// veil, a faint red disc, then the curtains. Coordinates start at (0, 0), so size is measured from
// the screen origin, not from the current window.
void drawLoginBackdrop(ImDrawList* dl, ImVec2 size, bool curtains) {
    const float W = size.x, H = size.y, s = uiScale();
    dl->AddRectFilled(ImVec2(0, 0), size, 0xFF02020B);

    // Two dark red bands per period, brightest at 0.20 and 0.60.
    static const float stops[14] = {0, 0.04f, 0.12f, 0.20f, 0.28f, 0.36f, 0.40f, 0.44f, 0.52f, 0.60f, 0.68f, 0.76f, 0.80f, 1.0f};
    // One colour for each stop above. Neighbouring stops make a gradient, so 14 stops give 13
    // rectangles, and the last pair is a black gap before the next period.
    static const ImU32 colours[14] = {0xFF000000, 0xFF020215, 0xFF040435, 0xFF070755, 0xFF040435, 0xFF020215, 0xFF000000,
                                      0xFF020215, 0xFF040435, 0xFF070755, 0xFF040435, 0xFF020215, 0xFF000000, 0xFF000000};
    const float period = 320.0f * s;
    // Without this check a scale of zero would leave x0 unchanged and the loop would never end. At
    // scale 1 a width of 1920 takes six periods of 320.
    if (period > 0)
        for (float x0 = 0; x0 < W; x0 += period)
            for (int k = 0; k < 13; ++k)
                fillGradientH(dl, ImVec2(x0 + period * stops[k], 0), ImVec2(x0 + period * stops[k + 1], H), colours[k], colours[k + 1]);

    // Black at about 47% opacity at the top and 78% at the bottom, which dims the bands more
    // towards the lower edge.
    fillGradientV(dl, ImVec2(0, 0), size, 0x78000000, 0xC8000000);
    dl->AddCircleFilled(ImVec2(W * 0.5f, 0.3f * H), 0.35f * H, 0x280A0A8B, 64);

    if (curtains) {
        const float C = 0.16f * W;
        struct Strip {
            // Fractions of the curtain's width, counted from the window edge inwards.
            float from, to;
            ImU32 outer, inner;  // colour at the side nearer the window edge, and at the other side
        };
        static const Strip strips[3] = {{0.0f, 0.35f, 0xFF02022A, 0xFF0A0A7A},
                                        {0.35f, 0.78f, 0xFF0A0A7A, 0xFF06064A},
                                        {0.78f, 1.0f, 0xFF06064A, 0xFF01011A}};
        for (const Strip& st : strips) {
            fillGradientH(dl, ImVec2(C * st.from, 0), ImVec2(C * st.to, H), st.outer, st.inner);
            // The right curtain mirrors the left, so positions are taken from W and the two
            // colours swap. For W = 1000 the curtain is 160 wide, and the middle strip runs from
            // 56 to 124.8 on the left and from 875.2 to 944 on the right.
            fillGradientH(dl, ImVec2(W - C * st.to, 0), ImVec2(W - C * st.from, H), st.inner, st.outer);
        }
    }
}

// [SECTION] Images

void drawImage(ImDrawList* dl, const std::string& path, ImVec2 min, ImVec2 max, ImU32 tint, bool flip) {
    const UiTexture* tex = readyTexture(path);
    if (!tex) return;
    // Swapping the horizontal texture coordinates mirrors the picture without changing its
    // rectangle.
    if (flip) dl->AddImage(tex->id, min, max, ImVec2(1, 0), ImVec2(0, 1), tint);
    else dl->AddImage(tex->id, min, max, ImVec2(0, 0), ImVec2(1, 1), tint);
}

namespace {
// The texture's rectangle when fitted inside min..max, centred horizontally, aligned vertically by align.
void containRect(const UiTexture& tex, ImVec2 min, ImVec2 max, float align, ImVec2& outMin, ImVec2& outMax) {
    const float W = max.x - min.x, H = max.y - min.y;
    const float w = static_cast<float>(tex.width), h = static_cast<float>(tex.height);
    // The smaller ratio is the one at which both sides still fit; the floor of 1 avoids dividing
    // by a zero size. A 200 x 100 texture in a 100 x 100 box gets 0.5 and becomes 100 x 50, placed
    // at the top for align 0 and 50 pixels lower for align 1.
    const float s = std::min(W / std::max(w, 1.0f), H / std::max(h, 1.0f));
    outMin = ImVec2(min.x + (W - w * s) * 0.5f, min.y + (H - h * s) * align);
    outMax = ImVec2(outMin.x + w * s, outMin.y + h * s);
}
}  // namespace

void drawImageContain(ImDrawList* dl, const std::string& path, ImVec2 min, ImVec2 max, float align) {
    const UiTexture* tex = readyTexture(path);
    if (!tex) return;
    ImVec2 a, b;
    containRect(*tex, min, max, align, a, b);
    dl->AddImage(tex->id, a, b, ImVec2(0, 0), ImVec2(1, 1), white);
}

void drawImageCover(ImDrawList* dl, const std::string& path, ImVec2 min, ImVec2 max, float focusX, float focusY) {
    const UiTexture* tex = readyTexture(path);
    if (!tex) return;
    const float W = max.x - min.x, H = max.y - min.y;
    const float w = static_cast<float>(tex->width), h = static_cast<float>(tex->height);
    // The larger ratio fills the box on both sides, and what sticks out is cropped by texture
    // coordinates instead of a clip rectangle. A 200 x 100 texture in a 100 x 100 box gets scale
    // 1, u = 0.5 and v = 1. With focusX 0.5 the shown part runs from 0.25 to 0.75, with 0 it is
    // the left half.
    const float s = std::max(W / std::max(w, 1.0f), H / std::max(h, 1.0f));
    const float u = W / (w * s), v = H / (h * s);
    const ImVec2 uv0((1 - u) * focusX, (1 - v) * focusY);
    dl->AddImage(tex->id, min, max, uv0, ImVec2(uv0.x + u, uv0.y + v), white);
}

void drawImageCircle(ImDrawList* dl, const std::string& path, ImVec2 centre, float radius) {
    const UiTexture* tex = readyTexture(path);
    if (!tex) return;
    const float d = 2 * radius;
    const float w = static_cast<float>(tex->width), h = static_cast<float>(tex->height);
    // Fills the circle's square as drawImageCover does, but crops evenly left and right and keeps
    // the top edge: a 100 x 200 portrait at radius 50 shows its upper half.
    const float s = std::max(d / std::max(w, 1.0f), d / std::max(h, 1.0f));
    const float u = d / (w * s), v = d / (h * s);
    dl->AddImageRounded(tex->id, ImVec2(centre.x - radius, centre.y - radius), ImVec2(centre.x + radius, centre.y + radius),
                        ImVec2((1 - u) * 0.5f, 0), ImVec2((1 + u) * 0.5f, v), white, radius, ImDrawFlags_RoundCornersAll);
}

void drawImageFaded(ImDrawList* dl, const std::string& path, ImVec2 min, ImVec2 max, float fadeStart) {
    const UiTexture* tex = readyTexture(path);
    if (!tex) return;
    ImVec2 a, b;
    containRect(*tex, min, max, 1.0f, a, b);
    // Heights as fractions of the picture, used both for vertex positions and texture coordinates.
    // They must ascend, so fadeStart has to lie between 0 and 0.8.
    const float stops[5] = {0.0f, fadeStart, 0.8f, 0.92f, 1.0f};
    const float alphas[5] = {1.0f, 1.0f, 0.78f, 0.35f, 0.0f};
    ImU32 colours[5];
    // White with only the alpha varying, so the texture keeps its colours; 0.78 becomes 198.
    for (int i = 0; i < 5; ++i) colours[i] = (static_cast<ImU32>(alphas[i] * 255.0f) << 24) | 0x00FFFFFFu;

    const float height = b.y - a.y;
    dl->PushTextureID(tex->id);
    // Four quads of six indices and four vertices each. The loop must write exactly this many, and
    // the texture has to be pushed first so that the reserved space falls in a draw command that
    // uses it.
    dl->PrimReserve(4 * 6, 4 * 4);
    for (int i = 0; i < 4; ++i) {
        const float yTop = a.y + height * stops[i], yBottom = a.y + height * stops[i + 1];
        // Read before the vertices are written, since each PrimWriteVtx moves the counter on.
        const auto base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
        dl->PrimWriteVtx(ImVec2(a.x, yTop), ImVec2(0, stops[i]), colours[i]);
        dl->PrimWriteVtx(ImVec2(b.x, yTop), ImVec2(1, stops[i]), colours[i]);
        dl->PrimWriteVtx(ImVec2(b.x, yBottom), ImVec2(1, stops[i + 1]), colours[i + 1]);
        dl->PrimWriteVtx(ImVec2(a.x, yBottom), ImVec2(0, stops[i + 1]), colours[i + 1]);
        for (int k : {0, 1, 2, 0, 2, 3}) dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + k));
    }
    dl->PopTextureID();
}

void drawFullWindowImage(ImDrawList* dl, ImVec2 size, const std::string& path) {
    const UiTexture* tex = readyTexture(path);
    if (!tex) return;
    // Stretched to size without keeping the picture's proportions.
    dl->AddImage(tex->id, ImVec2(0, 0), size, ImVec2(0, 0), ImVec2(1, 1), white);
}

// [SECTION] Buttons

bool invisibleButtonAt(const char* id, ImVec2 pos, ImVec2 size, bool* hovered, bool enabled) {
    ImGui::SetCursorScreenPos(pos);
    // ImGui asserts on an invisible button with a zero side, hence the minimum of one pixel.
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    // A disabled button is still submitted as an item, but reports neither hover nor click and
    // shows no hand cursor.
    const bool hover = enabled && ImGui::IsItemHovered();
    if (hover) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (hovered) *hovered = hover;
    return clicked && enabled;
}

bool framedButton(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, float fontDesignSize, bool enabled) {
    bool hovered = false;
    // Submitted before drawing, so the colours below already follow this frame's hover state.
    const bool clicked = invisibleButtonAt(id, pos, size, &hovered, enabled);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max(pos.x + size.x, pos.y + size.y);
    if (hovered) fillGradientV(dl, pos, max, 0xFF142E5A, 0xFF08122E);
    else fillGradientV(dl, pos, max, darkBrown, darkerBrown);
    strokeRect(dl, pos, max, hovered ? gold : 0xFF1A5E7A, 2.0f * contentScale(), 0, 1.0f);
    pushUiFont(fontDesignSize, true);
    drawTextCentered(dl, pos, max, !enabled ? 0xFF587A8A : hovered ? white : gold, label);
    popFont();
    return clicked;
}

namespace {

// A count that moves on with every new ImGui frame and every context that
// ends, so what one frame looked up by path is looked up again in the next:
// the texture cache may be cleared between frames, never within one.
std::uint64_t frameSerial = 1;
// The context last seen by currentFrame, known to carry the hooks. While it stays current, the
// hook list need not be searched.
ImGuiContext* watchedContext = nullptr;
constexpr ImGuiID kFrameHookOwner = 0x56445246;  // marks this file's hooks among a context's

void onNewFrame(ImGuiContext*, ImGuiContextHook*) { ++frameSerial; }

void onContextEnd(ImGuiContext* ctx, ImGuiContextHook*) {
    ++frameSerial;
    // Forgotten because a later context could be allocated at the same address and would then pass
    // for one that already has its hooks.
    if (watchedContext == ctx) watchedContext = nullptr;
}

// Needs a current ImGui context. Returning to a context seen earlier finds its hooks by owner and
// adds no second pair, which would count each frame twice.
std::uint64_t currentFrame() {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (ctx == watchedContext) return frameSerial;
    bool hooked = false;
    for (const ImGuiContextHook& h : ctx->Hooks) hooked = hooked || h.Owner == kFrameHookOwner;
    if (!hooked) {
        ImGuiContextHook hook;
        hook.Owner = kFrameHookOwner;
        hook.Type = ImGuiContextHookType_NewFramePre;
        hook.Callback = onNewFrame;
        ImGui::AddContextHook(ctx, &hook);
        hook.Type = ImGuiContextHookType_Shutdown;
        hook.Callback = onContextEnd;
        ImGui::AddContextHook(ctx, &hook);
    }
    watchedContext = ctx;
    // Switching context also counts as a new frame, so a texture looked up under the other context
    // is looked up again.
    return ++frameSerial;
}

// The textured button's two pictures. Many buttons draw every frame: the paths
// are resolved again only when the asset root changes, and each texture is
// looked up at most once a frame (a lookup hashes the whole path).
const UiTexture* buttonTexture(bool hovered) {
    struct Picture {
        std::string path;
        // frameSerial starts at 1, so 0 means never looked up.
        std::uint64_t frame = 0;
        const UiTexture* texture = nullptr;
    };
    static Picture pictures[2];
    static std::uint64_t checkedFrame = 0;
    static const ClientConfig* resolvedFor = nullptr;
    static std::string resolvedRoot;
    static bool resolved = false;
    const std::uint64_t frame = currentFrame();
    if (frame != checkedFrame) {
        const ClientConfig* config = uiConfig();
        // The root is compared as text as well as the pointer, because the same config object may
        // have its public_root changed in place.
        if (!resolved || config != resolvedFor || (config && config->public_root != resolvedRoot)) {
            pictures[0].path = assetPath("assets/ordel-reference/button-normal.webp");
            pictures[1].path = assetPath("assets/ordel-reference/button-hover.webp");
            resolvedFor = config;
            resolvedRoot = config ? config->public_root : std::string();
            resolved = true;
        }
        checkedFrame = frame;
    }
    Picture& picture = pictures[hovered ? 1 : 0];
    if (picture.frame != frame) {
        // A null is kept for the frame too, so a picture that is not ready is asked for once now
        // and again in the next frame.
        picture.texture = readyTexture(picture.path);
        picture.frame = frame;
    }
    return picture.texture;
}

}  // namespace

// Draws in the font the caller has pushed; texturedButton is the variant that pushes one itself.
bool texturedButtonInFont(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, bool enabled, ImU32 textColour) {
    bool hovered = false;
    const bool clicked = invisibleButtonAt(id, pos, size, &hovered, enabled);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max(pos.x + size.x, pos.y + size.y);
    // Serves as the button's face until the texture is ready, and shows through where the texture
    // is transparent.
    if (hovered) fillGradientV(dl, pos, max, 0xFFA8D4EA, 0xFF70A0C4);
    else fillGradientV(dl, pos, max, 0xFF88B8D4, 0xFF5880A0);
    if (const UiTexture* tex = buttonTexture(hovered)) dl->AddImage(tex->id, pos, max, ImVec2(0, 0), ImVec2(1, 1), white);
    strokeRect(dl, pos, max, 0xFF30506A, 0.0f, 0, 1.0f);
    if (!enabled) dl->AddRectFilled(pos, max, 0x6E0C1826);

    dl->PushClipRect(pos, max, true);
    // A disabled button keeps the text's colour, but its alpha is replaced by 150, whatever it
    // was.
    const ImU32 colour = enabled ? textColour : (textColour & 0x00FFFFFFu) | (150u << 24);
    const float lineHeight = fontSize();
    const auto lines = static_cast<float>(std::count(label.begin(), label.end(), '\n') + 1);
    // Centres the block of lines: two lines of 16 in a height of 60 start at 14 and 30. Each line
    // is then centred across on its own.
    float y = pos.y + (size.y - lines * lineHeight) * 0.5f;
    size_t start = 0;
    while (true) {
        const size_t end = label.find('\n', start);
        // The last line has no break behind it and takes the rest of the label. An empty label
        // passes once and draws nothing.
        const std::string_view line = label.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        drawTextCentered(dl, ImVec2(pos.x, y), ImVec2(max.x, y + lineHeight), colour, line);
        y += lineHeight;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    dl->PopClipRect();
    return clicked;
}

bool texturedButton(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, float fontDesignSize, bool enabled,
                    bool bold, ImU32 textColour) {
    pushUiFont(fontDesignSize, bold);
    const bool clicked = texturedButtonInFont(id, pos, size, label, enabled, textColour);
    popFont();
    return clicked;
}

// Placed at ImGui's cursor, not at a given position. The label is also the item's id, so two
// buttons with the same label need different id scopes.
bool gradientButton(const char* label, ImVec2 size) {
    pushFont(uiFonts().bold);
    const float s = uiScale();
    const bool clicked = ImGui::InvisibleButton(label, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    const bool hovered = ImGui::IsItemHovered();
    const bool held = ImGui::IsItemActive();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    fillGradientV(dl, min, max, hovered ? 0xFF2C588A : 0xFF1C3D6E, held ? 0xFF0A162B : 0xFF12294A);
    strokeRect(dl, min, max, hovered ? gold : darkGold, 3.0f * s, 0, 1.5f * s);
    const ImVec2 ts = textSize(label);
    const ImVec2 at(min.x + (max.x - min.x - ts.x) * 0.5f, min.y + (max.y - min.y - ts.y) * 0.5f);
    // The shadow goes one pixel lower and is drawn first, so that the text covers it.
    drawText(dl, ImVec2(at.x, at.y + 1), textShadow, label);
    drawText(dl, at, gold, label);
    popFont();
    return clicked;
}

bool tabButton(const char* label, bool selected, ImU32 textColour) {
    pushFont(uiFonts().bold);
    const float s = uiScale();
    const ImVec2 ts = textSize(label);
    // The padding is 12 units at each side and 6 above and below, matching the text position
    // further down: at scale 1 a text of 50 x 16 gives a tab of 74 x 28.
    const bool clicked = ImGui::InvisibleButton(label, ImVec2(std::max(ts.x + 24 * s, 1.0f), std::max(ts.y + 12 * s, 1.0f)));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(ImVec2(min.x, min.y + 2), ImVec2(max.x, max.y + 2), 0x80000000, 3 * s);

    ImU32 top = darkBrown, bottom = darkerBrown, outline = 0xFF15305A;
    // A textColour of 0 means the default. It applies only to a tab that is neither selected nor
    // hovered, as both states set their own text colour.
    ImU32 text = textColour ? textColour : 0xFF90B0C0;
    if (selected) {
        top = 0xFF2C588A, bottom = 0xFF12294A, outline = gold, text = white;
    } else if (hovered) {
        top = 0xFF18325C, bottom = 0xFF0B172F, outline = darkGold, text = gold;
    }
    fillGradientV(dl, min, max, top, bottom);
    strokeRect(dl, min, max, outline, 3 * s, 0, 1.0f);
    if (selected) strokeRect(dl, ImVec2(min.x - 1, min.y - 1), ImVec2(max.x + 1, max.y + 1), 0x5A00D7FF, 3 * s, 0, 2.0f);
    const ImVec2 at(min.x + 12 * s, min.y + 6 * s);
    drawText(dl, ImVec2(at.x, at.y + 1), textShadow, label);
    drawText(dl, at, text, label);
    popFont();
    return clicked;
}

// [SECTION] Numbers, letters, paths

namespace {
// "." between groups of three, a "-" before a negative value that does not print as zero.
void appendGrouped(std::string& out, std::string_view integer, bool negative) {
    if (negative) out += '-';
    for (size_t i = 0; i < integer.size(); ++i) {
        // A dot goes in wherever the digits still to come are a multiple of three: "1234567" gets
        // one before the 2 and one before the 5, giving "1.234.567".
        if (i > 0 && (integer.size() - i) % 3 == 0) out += '.';
        out += integer[i];
    }
}
}  // namespace

std::string formatNumber(double value, unsigned decimals) {
    const double magnitude = std::fabs(value);
    // Whole numbers are the common case on pages that show many of them: digits
    // without printf, rounded as printf rounds (ties to even).
    if (decimals == 0 && magnitude < 9007199254740992.0) {
        // Below the limit of 2^53 the value fits the integer and the 20-digit buffer with room to
        // spare. Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
        auto n = static_cast<uint64_t>(std::nearbyint(magnitude));
        char digits[20];
        size_t length = 0;
        do {
            // Digits come out lowest first, so they fill the buffer from its end. The loop runs at
            // least once, so zero prints as "0".
            digits[sizeof digits - 1 - length++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        const std::string_view integer(digits + sizeof digits - length, length);
        std::string out;
        out.reserve(length + length / 3 + 1);
        // The sign is decided after rounding: -0.4 becomes "0" without a minus.
        appendGrouped(out, integer, value < 0 && integer != "0");
        return out;
    }
    const int precision = static_cast<int>(std::min(decimals, 1000u));
    // Printing a double is the expensive part: once into the stack, again only when that was too small.
    char buffer[64];
    // snprintf returns the length the whole text needs, even when the buffer was too small; that
    // sizes the second attempt, with one more byte for the terminator, which is then trimmed off.
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", precision, magnitude);
    if (length <= 0) return {};
    std::string printed;
    if (static_cast<size_t>(length) < sizeof buffer) {
        printed.assign(buffer, static_cast<size_t>(length));
    } else {
        printed.assign(static_cast<size_t>(length) + 1, '\0');
        std::snprintf(printed.data(), printed.size(), "%.*f", precision, magnitude);
        printed.resize(static_cast<size_t>(length));
    }

    const size_t dot = printed.find('.');
    // Without a dot, find gives npos and the whole text is the integer part.
    const std::string_view integer = std::string_view(printed).substr(0, dot);
    std::string out;
    out.reserve(printed.size() + integer.size() / 3 + 2);
    // A value that prints as zero shows no sign.
    appendGrouped(out, integer, value < 0 && printed.find_first_of("123456789") != std::string::npos);
    // The decimals follow a comma and are not grouped: -1234.5 with two decimals prints as
    // "1234.50" and ends as "-1.234,50".
    if (precision > 0 && dot != std::string::npos) {
        out += ',';
        out.append(printed, dot + 1, std::string::npos);
    }
    return out;
}

std::string toUpperUtf8(std::string_view text) {
    std::string out(text);
    // Changes bytes in place, as each capital handled here is as long as its small letter: é (C3
    // A9) becomes É (C3 89). Other characters stay as they are, among them ß (C3 9F) and ÿ (C3
    // BF), whose capitals lie outside this range.
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'a' && c <= 'z') {
            out[i] = static_cast<char>(c - 0x20);
        } else if (c == 0xC3 && i + 1 < out.size()) {
            // U+00E0..U+00FE to U+00C0..U+00DE, sparing the division sign U+00F7.
            const auto next = static_cast<unsigned char>(out[i + 1]);
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7) out[i + 1] = static_cast<char>(next - 0x20);
            // Steps over the second byte, which belongs to the character just handled.
            ++i;
        }
    }
    return out;
}

std::string assetPath(const std::string& webPath) {
    if (const ClientConfig* config = uiConfig()) return resolvePublicPath(*config, webPath);
    // With no config set there is no root to resolve against, so the path is returned unchanged.
    return webPath;
}
