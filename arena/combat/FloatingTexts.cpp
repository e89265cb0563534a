// Short texts that rise from a point of the world and fade out (gained SP,
// refusals, item effects), drawn into the head-up display's effects layer.
// The core prunes expired floating texts with its timed duties.
#include "arena/core/ArenaScreen.h"

#include "arena/core/ArenaClock.h"
#include "gfx/Scene.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr float kRiseHeight = 2.5f;   // world units above the point
constexpr float kRisePixels = 50.0f;  // over the whole life, times the UI scale
constexpr float kIconSize = 18.0f;
constexpr float kSpSize = 14.0f;
constexpr ImU32 kSpColour = 0x0037AFD4;  // without alpha
constexpr const char* kSpIcon = "assets/images/sp_icon.svg";

}  // namespace

void ArenaScreen::drawFloatingTexts(ImDrawList* list) {
    if (list == nullptr || floatingTexts.empty()) return;
    const float s = uiScale();
    const double now = arenaNow();
    ImFont* bold = uiFonts().verdanaBold;
    std::string spIcon;  // looked up once per frame, only when an SP text shows
    for (const FloatingText& entry : floatingTexts) {
        const double t = (now - entry.startTime) / entry.lifetime;
        // Also skips a life of 0 or a time that is no number.
        if (!(t >= 0.0 && t <= 1.0)) continue;
        ImVec2 at;
        if (!gfx::worldToScreen(scene, glm::vec3(entry.pos.x, entry.pos.y + kRiseHeight, entry.pos.z), at)) continue;
        const float life = static_cast<float>(t);
        const float fade = std::clamp(life < 0.7f ? 1.0f : 1.0f - (life - 0.7f) / 0.3f, 0.0f, 1.0f);
        // A size of 14 marks an SP text even without the flag.
        const bool spLook = std::fabs(entry.size - kSpSize) < 0.01f || entry.spText;
        pushFontAt(bold, (spLook ? kSpSize : entry.size) * s);
        const ImVec2 size = textBlockSize(entry.text, 0.0f);
        const float iconSize = kIconSize * s;
        const float margin = entry.icon.empty() ? 0.0f : iconSize + 4.0f * s;
        const float x = at.x - (size.x + margin) * 0.5f;
        const float y = at.y - kRisePixels * s * life - size.y;
        if (!entry.icon.empty())
            drawImageContain(list, assetPath(entry.icon), ImVec2(x, y + (size.y - iconSize) * 0.5f),
                             ImVec2(x + iconSize, y + (size.y + iconSize) * 0.5f), 0.5f);
        if (entry.spText) {
            if (spIcon.empty()) spIcon = assetPath(kSpIcon);
            drawImageContain(list, spIcon, ImVec2(x - size.y - 3.0f * s, y), ImVec2(x - 3.0f * s, y + size.y), 0.5f);
        }
        const auto alpha = static_cast<ImU32>(fade * 255.0f);
        const ImU32 colour = spLook ? (alpha << 24) | kSpColour
                                    : (static_cast<ImU32>(static_cast<float>(entry.colour >> 24) * fade) << 24) |
                                          (entry.colour & 0x00FFFFFFu);
        drawText(list, ImVec2(x + margin + 1.0f, y + 1.0f), alpha << 24, entry.text);
        drawText(list, ImVec2(x + margin, y), colour, entry.text);
        popFont();
    }
}

void ArenaScreen::pushFloatingText(glm::vec3 pos, const std::string& text, ImU32 colour, float size,
                                   const std::string& icon, bool spText) {
    FloatingText entry;
    entry.pos = pos;
    entry.text = text.empty() ? std::string("+") : text;
    entry.icon = icon;
    entry.colour = colour;
    entry.size = size;
    entry.startTime = arenaNow();
    entry.lifetime = spText ? 1.6f : 1.5f;
    entry.spText = spText;
    floatingTexts.push_back(std::move(entry));
    while (floatingTexts.size() > kMaxFloatingTexts) floatingTexts.pop_front();
}
