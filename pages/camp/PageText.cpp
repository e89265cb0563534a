#include "pages/camp/PageText.h"

#include "ui/Draw.h"

#include <cstring>
#include <string_view>

namespace {

// How far one line's search for its line feed reaches: no line of a page is
// this long, and a huge text without line feeds is not scanned whole per line.
constexpr std::ptrdiff_t kLineScanLimit = 64 * 1024;

}  // namespace

std::string pageJsonString(const nlohmann::json& value, const char* key) { return PageJson<kMarketJson>::text(value, key); }

float drawWrappedText(ImDrawList* drawList, ImVec2 pos, float wrapWidth, float maxY, ImU32 colour, const std::string& text) {
    if (text.empty() || !(wrapWidth >= 4.0f)) return 0.0f;
    ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    const float scale = size / font->FontSize;
    const char* s = text.data();
    const char* const end = s + text.size();
    float y = pos.y;
    while (true) {
        if (y + size > maxY + 0.5f) return y - pos.y;
        // 1.86's wrap search runs across line feeds, so each line ends at the next one first.
        const char* window = end - s > kLineScanLimit ? s + kLineScanLimit : end;
        const void* feed = std::memchr(s, '\n', static_cast<size_t>(window - s));
        const char* segmentEnd = feed ? static_cast<const char*>(feed) : window;
        const char* lineEnd = font->CalcWordWrapPositionA(scale, s, segmentEnd, wrapWidth);
        if (lineEnd <= s) {
            // Nothing fits: the line takes one whole UTF-8 character.
            lineEnd = s + 1;
            while (lineEnd < end && (static_cast<unsigned char>(*lineEnd) & 0xC0) == 0x80) ++lineEnd;
        }
        if (!(lineEnd - s == 1 && *s == '\n'))
            drawText(drawList, ImVec2(pos.x, y), colour, std::string_view(s, static_cast<size_t>(lineEnd - s)));
        s = lineEnd;
        while (s < end && (*s == ' ' || *s == '\n')) ++s;
        if (s >= end) return y + size - pos.y;
        y += size;
    }
}

const std::array<MarketCategory, 8> marketCategories{{
    {"gold_waffen", "GOLDWAFFEN"},
    {"gold_ruestung", "GOLDRÜSTUNGEN"},
    {"platin_waffen", "PLATINWAFFEN"},
    {"platin_ruestung", "PLATINRÜSTUNGEN"},
    {"items", "ITEMS"},
    {"silber_waffen", "SILBERWAFFEN"},
    {"silber_ruestung", "SILBERRÜSTUNGEN"},
    {"gladiatoren", "GLADIATOREN"},
}};
