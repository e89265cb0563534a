#pragma once
// What the market's files share: the market's JSON readers and small drawing
// helpers. Lengths passed in are layout units; px multiplies them by the
// content scale.

#include "pages/PageJson.h"
#include "pages/camp/PageText.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/FontScope.h"
#include "ui/UiKit.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>

namespace market {

// The market's readers: integers clamped to 32 bits, true and false read as 1 and 0.
inline const nlohmann::json& pageJsonArray(const nlohmann::json& v, const char* k) { return PageJson<kMarketJson>::array(v, k); }
inline bool pageJsonBool(const nlohmann::json& v, const char* k) { return PageJson<kMarketJson>::boolean(v, k); }
inline int32_t pageJsonIntOr(const nlohmann::json& v, const char* k, int32_t fallback) {
    return PageJson<kMarketJson>::integer(v, k, fallback);
}
inline double pageJsonDoubleOr(const nlohmann::json& v, const char* k, double fallback) {
    return PageJson<kMarketJson>::number(v, k, fallback);
}
// A double member truncated toward zero and held to int's range (NaN: 0).
inline int32_t pageJsonTruncatedOr(const nlohmann::json& v, const char* k, double fallback) {
    return pagejson::truncateToInt32(pageJsonDoubleOr(v, k, fallback));
}

inline float px(float units) { return units * contentScale(); }

// A list's length as Dear ImGui's list clipper counts (an int, INT_MAX meaning "unknown").
inline int clipperCount(size_t n) { return static_cast<int>(std::min<size_t>(n, INT_MAX - 1)); }

// count rows from ImGui's cursor down, pitch apart: only the rows in view are
// laid out and drawn, each by row(index, its top left corner).
template <class Row>
void clippedRowsAtPitch(size_t count, float pitch, Row&& row) {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImGuiListClipper clipper;
    clipper.Begin(clipperCount(count), pitch);
    while (clipper.Step())
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) row(i, ImVec2(top.x, top.y + static_cast<float>(i) * pitch));
}

// Rows of one height, one pitch (the height and ImGui's item spacing) apart.
template <class Row>
void clippedRows(size_t count, float rowHeight, Row&& row) {
    clippedRowsAtPitch(count, rowHeight + ImGui::GetStyle().ItemSpacing.y, std::forward<Row>(row));
}

// A fixed picture that a view draws many times, looked up once per draw: the
// texture cache may be cleared between frames, never within one. Draws nothing
// while the picture is not there, as drawImage.
class FramePicture {
public:
    explicit FramePicture(const char* webPath) : texture_(loadTexture(assetPath(webPath)).id) {}
    void draw(ImDrawList* dl, ImVec2 min, ImVec2 max) const {
        if (texture_) dl->AddImage(texture_, min, max, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
    }

private:
    ImTextureID texture_;
};

inline ImU32 rgb(uint32_t c) { return rgbColor(c); }

// A whole server text wrapped at a width, as an item at ImGui's cursor (the kit bounds it).
inline void serverTextWrapped(const std::string& text) {
    textBlock(text, px(380));
}

}  // namespace market
