/*
 * Reads page texts by the market's rule, draws wrapped text line by line until text or height runs
 * out, and holds the category table.
 */
#include "pages/camp/PageText.h"

#include "ui/Draw.h"
#include "ui/TextWrap.h"

#include <string_view>

std::string pageJsonString(const nlohmann::json& value, const char* key) { return PageJson<kMarketJson>::text(value, key); }

float drawWrappedText(ImDrawList* drawList, ImVec2 pos, float wrapWidth, float maxY, ImU32 colour, const std::string& text) {
    // Written as a negation so that a NaN width is refused too.
    if (text.empty() || !(wrapWidth >= 4.0f)) return 0.0f;
    const float size = ImGui::GetFontSize();
    const char* s = text.data();
    const char* const end = s + text.size();
    float y = pos.y;
    while (true) {
        // Checked before drawing; y has already moved past the last line drawn, so the difference
        // is the height used.
        if (y + size > maxY + 0.5f) return y - pos.y;
        const char* lineEnd = wrapLineEnd(s, end, wrapWidth);
        if (lineEnd > s) drawText(drawList, ImVec2(pos.x, y), colour, std::string_view(s, static_cast<size_t>(lineEnd - s)));
        // Breaks are skipped here, so the next line starts at a word.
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
