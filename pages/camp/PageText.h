#pragma once
// Page code shared beyond the market: the market's text reader (the league
// reads its texts with it too), word-wrapped text within a height, and the
// market's item categories.

#include "pages/PageJson.h"

#include <imgui.h>
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string>

// The market's rule: a text as it is, an integer in decimal, another number as
// "%f"; booleans, arrays, objects, null and a missing key give "".
std::string pageJsonString(const nlohmann::json& value, const char* key);

// Draws text word-wrapped at wrapWidth in the current font and size (push the
// font first), its first line's top-left corner at pos; no line whose bottom
// would pass maxY + 0.5 is drawn. Spaces and line feeds between lines are
// skipped, so blank lines collapse; a word wider than the line is cut. Returns
// the height used, 0 when nothing was drawn (also for an empty text or a wrap
// width below 4). Allocates nothing.
float drawWrappedText(ImDrawList* drawList, ImVec2 pos, float wrapWidth, float maxY, ImU32 colour, const std::string& text);

struct MarketCategory {
    const char* key;    // sent to the server
    const char* label;  // German; translated when drawn
};
extern const std::array<MarketCategory, 8> marketCategories;
