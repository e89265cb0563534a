// The head-up display's window opener, panel, buttons and text helpers.
#include "arena/combat/HudWidgets.h"

#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// Past this many bytes no column of the display can show the rest, so only
// the front is measured: a name of megabytes costs what a long one does.
constexpr std::size_t kMeasuredBytes = 4096;

ImVec2 operator+(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }

float hudPx(float size) { return std::max(size * uiScale(), 6.0f); }

// Room left free on each side of a button's label, times the UI scale.
constexpr float kLabelPadding = 4.0f;
// The steps in which a label too wide for its button is made smaller, in pixels.
constexpr float kLabelShrinkStep = 0.25f;

// Pushes the bold face for a button's label: at the style's size when the
// label fits the button's inner width, else at the largest smaller size at
// which it does, never below 6 pixels. Translations run longer than the
// German a button was sized for, and a label must not spill over what lies
// beside the button. Returns the label to draw: cut with "..." only when not
// even 6 pixels make it fit (then valid until the next call). Paired with popFont.
const std::string& pushButtonLabelFont(float designSize, const std::string& label, float innerWidth) {
    ImFont* bold = uiFonts().verdanaBold;
    const float normal = hudPx(designSize);
    pushFontAt(bold, normal);
    const float width = textWidth(label);
    if (width <= innerWidth) return label;
    popFont();
    const auto fitsAt = [&](float pixels) {
        pushFontAt(bold, pixels);
        const bool fits = textWidth(label) <= innerWidth;
        popFont();
        return fits;
    };
    // Widths grow about linearly with the size: start at the proportional
    // size, then step to the largest size that fits (the glyphs' rounding
    // makes the proportion miss by a step now and then).
    const float smallest = std::min(6.0f, normal);
    const float proportional = innerWidth > 0.0f ? normal * innerWidth / width : smallest;
    float size = std::clamp(std::floor(proportional / kLabelShrinkStep) * kLabelShrinkStep, smallest, normal);
    if (fitsAt(size)) {
        while (size + kLabelShrinkStep < normal && fitsAt(size + kLabelShrinkStep)) size += kLabelShrinkStep;
    } else {
        while (size > smallest && !fitsAt(size)) size = std::max(size - kLabelShrinkStep, smallest);
    }
    pushFontAt(bold, size);
    if (textWidth(label) <= innerWidth) return label;
    static std::string cut;
    cut = ellipsizeText(label, innerWidth);
    return cut;
}

bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// Byte offsets at which a character starts, and the end.
void characterEnds(std::string_view text, std::vector<std::size_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!isContinuation(static_cast<unsigned char>(text[i]))) out.push_back(i);
    out.push_back(text.size());
}

}  // namespace

ImDrawList* beginHudWindow(const char* id, ImVec2 min, ImVec2 max, bool front) {
    ImGui::SetNextWindowPos(min, ImGuiCond_Always, ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(std::max(max.x - min.x, 1.0f), std::max(max.y - min.y, 1.0f)), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // Only for Begin, which applies them: a window may be smaller than ImGui's usual least size.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                             ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
    if (!front) flags |= ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin(id, nullptr, flags);
    ImGui::PopStyleVar(2);
    if (front) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    return ImGui::GetWindowDrawList();
}

void endHudWindow() {
    ImGui::End();
    ImGui::PopStyleVar(2);
}

ImVec2 drawHudPanel(ImDrawList* dl, ImVec2 min, ImVec2 max, const std::string& title, float titleHeight) {
    const float s = uiScale();
    dl->AddRectFilledMultiColor(min, max, 0xFF68B0D4, 0xFF50A0C9, 0xFF14698B, 0xFF2878A0);
    dl->AddRect(min, max, 0xFF103A5A, 0.0f, 0, 1.0f);
    const ImVec2 innerMin(min.x + 6.0f * s, min.y + 6.0f * s);
    const ImVec2 innerMax(max.x - 6.0f * s, max.y - 6.0f * s);
    dl->AddRectFilled(innerMin, innerMax, 0xFF08084A);
    dl->AddRect(innerMin, innerMax, 0xFF02022A, 0.0f, 0, 2.0f * s);
    const ImVec2 barMin(innerMin.x + 2.0f * s, innerMin.y + 2.0f * s);
    const ImVec2 barMax(innerMax.x - 2.0f * s, barMin.y + titleHeight);
    fillGradientV(dl, barMin, barMax, 0xFF10106A, 0xFF04043A);
    const float titlePx = 14.0f * s;
    pushFontAt(uiFonts().title, titlePx);
    drawShadowText(dl, ImVec2(barMin.x + 14.0f * s, barMin.y + (titleHeight - titlePx) * 0.5f), 0xFF9BC8DC, title);
    popFont();
    return ImVec2(barMin.x, barMin.y + titleHeight);
}

ImU32 scaleColor(ImU32 colour, float factor) {
    const auto channel = [&](int shift) {
        const float v = static_cast<float>((colour >> shift) & 0xFFu) * factor;
        const float clamped = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 255.0f);
        return static_cast<ImU32>(clamped) << shift;
    };
    return (colour & 0xFF000000u) | channel(16) | channel(8) | channel(0);
}

bool hudButton(const char* id, ImVec2 pos, ImVec2 size, const std::string& label, int style, bool enabled) {
    bool hovered = false;
    const bool clicked = invisibleButtonAt(id, pos, size, &hovered, enabled);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float s = uiScale();
    const ImVec2 max = pos + size;
    const float h = hovered ? 1.08f : 1.0f;
    const float innerWidth = size.x - 2.0f * kLabelPadding * s;
    const auto lightButton = [&](ImU32 textColour) {
        dl->AddRectFilledMultiColor(pos, max, scaleColor(0xFFC4E0EF, h), scaleColor(0xFFC4E0EF, h),
                                    scaleColor(0xFF5895B8, h), scaleColor(0xFF5895B8, h));
        dl->AddLine(ImVec2(pos.x + 1.0f, pos.y + 1.0f), ImVec2(max.x - 1.0f, pos.y + 1.0f), 0x5AFFFFFF, 1.0f);
        dl->AddRect(pos, max, 0xFF000000, 0.0f, 0, 1.0f);
        const std::string& shown = pushButtonLabelFont(9.0f, label, innerWidth);
        drawTextCentered(dl, pos, max, textColour, shown);
        popFont();
    };
    switch (style) {
        case 0:
            lightButton(0xFF101A2A);
            break;
        case 1: {
            const float k = hovered ? 1.25f : 1.0f;
            fillGradientV(dl, pos, max, scaleColor(0xFF182A3D, k), scaleColor(0xFF0A121A, k));
            dl->AddRect(pos, max, hovered ? 0xFF4B738C : 0xFF354B5E, 0.0f, 0, 2.0f * s);
            const std::string& shown = pushButtonLabelFont(9.0f, label, innerWidth);
            drawShadowTextCentered(dl, pos, max, enabled ? 0xFF9BC8DC : 0xFF506A7A, shown);
            popFont();
            break;
        }
        case 2: {
            dl->AddRectFilledMultiColor(pos, max, scaleColor(0xFFB0B0B0, h), scaleColor(0xFFB0B0B0, h),
                                        scaleColor(0xFF9A9A9A, h), scaleColor(0xFF9A9A9A, h));
            dl->AddRectFilled(ImVec2(pos.x, pos.y + size.y * 0.45f), ImVec2(max.x, pos.y + size.y * 0.55f),
                              scaleColor(0xFF7A7A7A, h));
            dl->AddRect(pos, max, 0xFF3A3A3A, 0.0f, 0, 1.0f);
            const std::string& shown = pushButtonLabelFont(12.0f, label, innerWidth);
            drawTextCentered(dl, pos, max, 0xFF000000, shown);
            popFont();
            break;
        }
        case 3: {
            if (hovered) fillGradientV(dl, pos, max, 0xFF142E5A, 0xFF08122E);
            else fillGradientV(dl, pos, max, 0xFF10203D, 0xFF070F1D);
            dl->AddRect(pos, max, hovered ? 0xFF00D7FF : 0xFF1A5E7A, 0.0f, 0, std::max(1.5f * s, 1.0f));
            const std::string& shown = pushButtonLabelFont(10.0f, label, innerWidth);
            drawTextCentered(dl, pos, max, !enabled ? 0xFF587A8A : hovered ? 0xFFFFFFFF : 0xFF00D7FF, shown);
            popFont();
            break;
        }
        case 4: {
            fillGradientV(dl, pos, max, hovered ? 0xFF20209A : 0xFF10107A, 0xFF04043A);
            dl->AddRect(pos, max, 0xFF50A0C9, 0.0f, 0, 1.0f);
            const ImVec2 c(pos.x + size.x * 0.5f, pos.y + size.y * 0.5f);
            const float d = 0.22f * std::min(size.x, size.y);
            const float t = std::max(1.6f * s, 1.5f);
            dl->AddLine(ImVec2(c.x - d, c.y - d), ImVec2(c.x + d, c.y + d), 0xFFD8E8F0, t);
            dl->AddLine(ImVec2(c.x - d, c.y + d), ImVec2(c.x + d, c.y - d), 0xFFD8E8F0, t);
            break;
        }
        case 5:
            lightButton(0xFF000055);
            break;
        default:
            break;
    }
    return clicked;
}

void drawShadowText(ImDrawList* dl, ImVec2 pos, ImU32 colour, const std::string& text) {
    drawText(dl, ImVec2(pos.x + 1.0f, pos.y + 1.0f), colour & 0xFF000000u, text);
    drawText(dl, pos, colour, text);
}

void drawShadowTextCentered(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 colour, const std::string& text) {
    const ImVec2 size = textBlockSize(text, 0.0f);
    drawShadowText(dl,
                   ImVec2(std::floor(min.x + (max.x - min.x - size.x) * 0.5f),
                          std::floor(min.y + (max.y - min.y - size.y) * 0.5f)),
                   colour, text);
}

std::string ellipsizeText(const std::string& text, float maxWidth) {
    static const std::string kDots = "...";
    std::string_view measured = text;
    if (measured.size() > kMeasuredBytes) {
        std::size_t cut = kMeasuredBytes;
        while (cut > 0 && isContinuation(static_cast<unsigned char>(measured[cut]))) --cut;
        measured = measured.substr(0, cut);
    } else if (textWidth(text) <= maxWidth) {
        return text;
    }
    // Widths only grow with the prefix, so the longest prefix that fits is
    // found by halving instead of dropping one character at a time.
    static thread_local std::vector<std::size_t> ends;
    characterEnds(measured, ends);
    std::string candidate;
    const auto fits = [&](std::size_t chars) {
        candidate.assign(measured.substr(0, ends[chars]));
        candidate += kDots;
        return textWidth(candidate) <= maxWidth;
    };
    // Prefixes of lo characters fit, of hi do not (the whole text does not).
    std::size_t lo = 0;
    std::size_t hi = ends.size() - 1;
    if (measured.size() < text.size() && fits(hi)) lo = hi;
    while (hi > lo + 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (fits(mid)) lo = mid;
        else hi = mid;
    }
    return std::string(measured.substr(0, ends[lo])) + kDots;
}

void drawOutlinedText(ImDrawList* dl, ImVec2 pos, ImU32 colour, const char* text) {
    if (text == nullptr) return;
    static constexpr float kAround[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (const auto& offset : kAround) drawText(dl, ImVec2(pos.x + offset[0], pos.y + offset[1]), 0xDC000000, text);
    drawText(dl, pos, colour, text);
}

std::string formatDecimalTrim(double value, int minDecimals, int maxDecimals) {
    std::string t = formatNumber(value, static_cast<unsigned>(std::max(maxDecimals, 0)));
    const std::size_t comma = t.find(',');
    if (comma == std::string::npos || maxDecimals <= minDecimals) return t;
    const std::size_t keep = static_cast<std::size_t>(std::max(minDecimals, 0));
    while (t.size() - comma - 1 > keep && t.back() == '0') t.pop_back();
    if (t.size() == comma + 1) t.pop_back();
    return t;
}

const char* alloyLabel(const std::string& type) {
    if (type == "tin") return translateKey("arena.tin");
    if (type == "poison") return translateKey("arena.poison");
    if (type == "fire") return translateKey("arena.fire");
    if (type == "gold") return translateKey("arena.goldDust");
    return "";
}

ImU32 parseHexColor(const std::string& text, ImU32 fallback) {
    if (text.size() != 7 || text[0] != '#') return fallback;
    const std::string digits = text.substr(1);
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(digits.c_str(), &end, 16);
    if (end == digits.c_str() || errno == ERANGE) return fallback;
    const auto r = static_cast<ImU32>((value >> 16) & 0xFFu);
    const auto g = static_cast<ImU32>((value >> 8) & 0xFFu);
    const auto b = static_cast<ImU32>(value & 0xFFu);
    return 0xFF000000u | b << 16 | g << 8 | r;
}

void drawDashedRing(ImDrawList* dl, ImVec2 centre, float radius, float thickness) {
    const float s = uiScale();
    const float circumference = 2.0f * IM_PI * radius;
    const float dash = 5.2f * s;
    const float step = dash + 3.1f * s;
    if (!(radius > 0.0f) || !(step > 0.0f) || !std::isfinite(circumference)) return;
    for (int k = 0;; ++k) {
        const float a = static_cast<float>(k) * step;
        if (a >= circumference) break;
        const float end = std::min(circumference, a + dash);
        dl->PathArcTo(centre, radius, a / radius - IM_PI * 0.5f, end / radius - IM_PI * 0.5f, 4);
        dl->PathStroke(0xB8081628, 0, thickness);
    }
}
