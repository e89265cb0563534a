#pragma once
// What the league page's three files share: the league's JSON readers and the
// small drawing pieces of the mercenary panel. Lengths passed in are layout
// units; they are multiplied by the content scale here.

#include "pages/PageJson.h"
#include "pages/camp/PageText.h"
#include "pages/league/LeaguePage.h"
#include "ui/FontScope.h"
#include "ui/UiKit.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <string>

namespace league {

// The league's readers: integers keep their low 32 bits, and its texts are
// read with the market's reader (pageJsonString).
inline const nlohmann::json& pageJsonArray(const nlohmann::json& v, const char* k) { return PageJson<kLeagueJson>::array(v, k); }
inline bool pageJsonBool(const nlohmann::json& v, const char* k) { return PageJson<kLeagueJson>::boolean(v, k); }
inline int32_t pageJsonIntOr(const nlohmann::json& v, const char* k, int32_t fallback) {
    return PageJson<kLeagueJson>::integer(v, k, fallback);
}
// A number as double, anything else the fallback (progress, bonus and the longest duration).
inline double pageJsonDoubleOr(const nlohmann::json& v, const char* k, double fallback) {
    return PageJson<kLeagueJson>::number(v, k, fallback);
}
// The member when it is an object, else null.
inline const nlohmann::json* objectMember(const nlohmann::json& v, const char* k) {
    const nlohmann::json* m = pagejson::member(v, k);
    return m && m->is_object() ? m : nullptr;
}

// Layout units to pixels.
inline float px(float units) { return units * contentScale(); }

// A box from the canvas's top over its width: filled #312114, framed #6a4028.
void drawMercPanel(const LeaguePage::MercCanvas& c, float height);
// A chip 88 x 24 at (left x, the canvas's y); true when clicked while enabled.
bool mercChip(const LeaguePage::MercCanvas& c, const char* id, const char* label, bool selected, float leftX, bool enabled);
// A stat box 58 high at (left x, top): title upper-cased, value wrapped below.
void drawMercStat(ImDrawList* dl, float leftX, float top, float width, const std::string& title, const std::string& value);
// The panel's red button; true when clicked while enabled.
bool mercButton(const char* id, ImVec2 pos, ImVec2 size, const char* label, bool enabled);

// printf-style text of one double (the format takes exactly one double).
std::string formatDouble(const char* format, double value);

}  // namespace league
