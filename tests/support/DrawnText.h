#pragma once
// The texts a finished Dear ImGui frame drew, read back from its vertices: each
// glyph quad is recognised by its place in the font atlas, and glyphs that
// follow each other on one line in one colour make one run. Spaces come back
// from the gaps between glyphs, so "Level 7" reads as drawn.

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace testing_support {

struct DrawnText {
    std::string text;
    ImU32 colour = 0;
    ImVec2 origin;  // where the run's first glyph was placed from (its pen position)
    ImVec2 min, max;  // the box around its glyphs
    ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

inline void appendUtf8(std::string& out, unsigned int c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Every run of the last rendered frame, in drawing order.
inline std::vector<DrawnText> drawnTexts() {
    struct Known {
        const ImFontGlyph* glyph;
        float spaceAdvance;
    };
    std::map<std::tuple<float, float, float, float>, Known> glyphs;
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    for (const ImFont* font : atlas->Fonts) {
        const ImFontGlyph* space = font->FindGlyphNoFallback(' ');
        const float spaceAdvance = space != nullptr ? space->AdvanceX : font->FallbackAdvanceX;
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible) glyphs.emplace(std::make_tuple(g.U0, g.V0, g.U1, g.V1), Known{&g, spaceAdvance});
    }

    std::vector<DrawnText> runs;
    const ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr) return runs;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
        float nextX = 0, lineY = 0, spaceWidth = 0;
        bool open = false;
        for (int i = 0; i + 3 < v.Size; ++i) {
            const auto it = glyphs.find(std::make_tuple(v[i].uv.x, v[i].uv.y, v[i + 2].uv.x, v[i + 2].uv.y));
            if (it == glyphs.end() || v[i + 1].uv.x != v[i + 2].uv.x || v[i + 3].uv.x != v[i].uv.x) continue;
            const ImFontGlyph& g = *it->second.glyph;
            const float glyphWidth = g.X1 - g.X0;
            if (glyphWidth <= 0) continue;
            const float scale = (v[i + 1].pos.x - v[i].pos.x) / glyphWidth;
            const float penX = v[i].pos.x - g.X0 * scale, penY = v[i].pos.y - g.Y0 * scale;
            const ImU32 colour = v[i].col;
            const float gap = penX - nextX;
            const bool sameLine = open && colour == runs.back().colour && std::fabs(penY - lineY) < 0.5f;
            if (sameLine && std::fabs(gap) < 0.5f) {
                // follows directly
            } else if (sameLine && gap > 0 && spaceWidth > 0 && gap < 4.5f * spaceWidth &&
                       std::fabs(gap - std::fmax(1.0f, std::round(gap / spaceWidth)) * spaceWidth) <= std::fmax(1.2f, 0.25f * spaceWidth)) {
                // Spaces; ImGui rounds measured widths up to whole pixels, so a label's
                // value may start up to a pixel further on.
                runs.back().text.append(static_cast<std::size_t>(std::fmax(1.0f, std::round(gap / spaceWidth))), ' ');
            } else {
                runs.push_back(DrawnText{"", colour, ImVec2(penX, penY), v[i].pos, v[i + 2].pos});
                open = true;
            }
            DrawnText& run = runs.back();
            run.min = ImVec2(std::fmin(run.min.x, v[i].pos.x), std::fmin(run.min.y, v[i].pos.y));
            run.max = ImVec2(std::fmax(run.max.x, v[i + 2].pos.x), std::fmax(run.max.y, v[i + 2].pos.y));
            appendUtf8(runs.back().text, g.Codepoint);
            nextX = penX + g.AdvanceX * scale;
            lineY = penY;
            spaceWidth = it->second.spaceAdvance * scale;
            i += 3;
        }
    }
    return runs;
}

// The first run whose text is exactly text; null when none.
inline const DrawnText* findDrawnText(const std::vector<DrawnText>& runs, const std::string& text) {
    for (const DrawnText& run : runs)
        if (run.text == text) return &run;
    return nullptr;
}

// How many runs read exactly text.
inline int countDrawnText(const std::vector<DrawnText>& runs, const std::string& text) {
    int n = 0;
    for (const DrawnText& run : runs) n += run.text == text;
    return n;
}

}  // namespace testing_support
