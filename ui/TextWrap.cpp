#include "ui/TextWrap.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

namespace {
// ImGui takes a wrap width of 0 as no wrapping at all.
float wrapWidth(float width) { return std::max(width, 0.001f); }
// How far a line's end is looked for: no drawn line is longer, and a huge
// text without line feeds is not scanned to its end for every line.
constexpr std::ptrdiff_t kLineScanLimit = 64 * 1024;
}  // namespace

const char* wrapLineEnd(const char* text, const char* end, float width) {
    if (text >= end) return end;
    const char* lineFeed = std::find(text, end - text > kLineScanLimit ? text + kLineScanLimit : end, '\n');
    if (lineFeed == text) return text;
    ImFont* font = ImGui::GetFont();
    const float scale = ImGui::GetFontSize() / std::max(font->FontSize, 1e-6f);
    const char* wrapped = font->CalcWordWrapPositionA(scale, text, lineFeed, wrapWidth(width));
    if (wrapped > text) return wrapped;
    // Not even one character fits: take one anyway, whole.
    unsigned int c = 0;
    const int bytes = ImTextCharFromUtf8(&c, text, lineFeed);
    return text + std::max(bytes, 1);
}

float wrappedTextHeight(std::string_view text, float width) {
    if (text.empty()) return ImGui::GetFontSize();
    return ImGui::GetFont()
        ->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, wrapWidth(width), text.data(), text.data() + text.size())
        .y;
}
