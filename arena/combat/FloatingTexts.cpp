// Floating texts: short rising texts over world points, at most 40 at a time.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include <string>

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
