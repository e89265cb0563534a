// Item drops of a booking reply: announced one after another over the place of
// the kill, and teeth and pig noses counted into the session's trophies.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/CombatRules.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/JsonReaders.h"
#include "arena/world/ModelNaming.h"

#include <string>

using nlohmann::json;

namespace {

// Drop number i is announced at now plus 0.22 s times i, so the third text starts 0.44 s after the
// first instead of covering it at the same point.
constexpr double kDropSpacingSec = 0.22;
constexpr ImU32 kDropColour = 0xFFCCFF99;

// A drop's count: truncated, at least 1, never beyond int32.
int32_t dropCount(const json& drop) {
    const int32_t n = toInt32(jsonNumber(drop, "amount", 1.0), 1);
    // A missing amount arrives here as 1 through the default, and a zero or negative one is raised
    // to 1.
    return n <= 0 ? 1 : n;
}

// An unknown code yields an empty text, which showItemDrops turns into a label without a suffix.
std::string rarityText(const std::string& code) {
    if (code == "guaranteed") return "Garantiert";
    if (code == "legendary") return "Legendär";
    if (code == "rare") return "Selten";
    return {};
}

// Only ASCII letters are folded, so "Ä" stays as it is.
std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

// The sum is formed in 64 bits and then clamped, so a counter of 2147483000 plus 1000 stops at
// 2147483647 instead of wrapping to a negative total.
void addSaturating(int32_t& counter, int64_t amount) {
    const int64_t sum = static_cast<int64_t>(counter) + amount;
    counter = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}

void ArenaScreen::showItemDrops(const json& drops, glm::vec3 pos) {
    if (!drops.is_array()) return;
    // Counting comes before the loop because the loop stops at the announcement limit, while
    // trophies beyond that limit still belong in the totals.
    countTrophyDrops(drops);
    const double now = arenaNow();
    std::size_t i = 0;
    for (const json& drop : drops) {
        if (i == combat::kMaxAnnouncedItems) break;
        std::string label = jsonString(drop, "rarity_label", "");
        if (label.empty()) label = rarityText(jsonString(drop, "rarity", ""));
        // A label sent by the server wins over the one derived from the code; "Normal" or an empty
        // label adds nothing.
        const std::string suffix = label.empty() || label == "Normal" ? std::string() : " [" + label + "]";
        std::string text = "+" + std::to_string(dropCount(drop)) + " " + jsonString(drop, "name", "") + suffix;
        std::string icon = stripLeadingSlashes(jsonString(drop, "image_path", ""));
        // The call runs later, so it owns copies of the position and the strings and does not
        // refer to the reply.
        delayedCalls.push_back({now + kDropSpacingSec * static_cast<double>(i),
                                [this, pos, text = std::move(text), icon = std::move(icon)] {
                                    pushFloatingText(pos, text, kDropColour, 18.0f, icon, false);
                                }});
        ++i;
    }
}

void ArenaScreen::countTrophyDrops(const json& drops) {
    if (!drops.is_array()) return;
    ArenaSessionTotals& totals = app->session.arenaTotals;
    for (const json& drop : drops) {
        const std::string name = asciiLower(jsonString(drop, "name", ""));
        // The name is already folded, and the else makes a name that matches both words count as
        // teeth only.
        if (name.find("zahn") != std::string::npos || name.find("zähn") != std::string::npos)
            addSaturating(totals.teeth, dropCount(drop));
        else if (name.find("schweinenase") != std::string::npos)
            addSaturating(totals.pigNoses, dropCount(drop));
    }
}
