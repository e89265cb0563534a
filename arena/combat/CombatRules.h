#pragma once
// What the combat files share: the damage engine, the colours of refusals and
// warnings, and small readers of the combat record.

#include "arena/core/JsonReaders.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

class ArenaScreen;
struct RemotePlayer;

// The one engine of the damage rolls, seeded once from the random device at
// its first use. Only the main thread draws from it; tests reseed it.
std::mt19937& combatRandom();

// Plays one combat sound from a local file; sfx::playSound unless a test put
// a listener in its place.
std::function<void(const std::string&)>& combatSoundPlayer();

namespace combat {

inline constexpr ImU32 kRefusalColour = 0xFF44AAFF;
inline constexpr ImU32 kWarningColour = 0xFF0066FF;

// A remote player a swing, a spear or an own flame may hit: placed, not the
// player, not dead or out of hit points, not resting outside the fight
// rectangle, not of the own clan.
bool hittablePlayer(const ArenaScreen& screen, const RemotePlayer& player);

// Seconds left as the refusals and the belt show them: rounded up to whole
// seconds, at most 1e15 (a cool-down of 1e300 from the server fits no
// integer), NaN as 0.
inline std::string wholeSecondsText(double seconds) {
    return std::to_string(toInt64(std::ceil(std::min(seconds, 1e15)), 0));
}

inline std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A number of the combat record as a double, so that large figures keep their
// digits; true counts as 1, false as 0.
inline double recordNumber(const nlohmann::json& object, const char* key, double def) {
    if (object.is_object())
        if (auto it = object.find(key); it != object.end() && it->is_boolean()) return it->get<bool>() ? 1.0 : 0.0;
    return jsonNumber(object, key, def);
}

inline int32_t recordInt32(const nlohmann::json& object, const char* key, int32_t def) {
    return toInt32(recordNumber(object, key, static_cast<double>(def)), def);
}

// A 64-bit id: a whole JSON number is taken exactly (beyond 2^53 a double
// would lose digits), anything else through the lenient reader.
inline int64_t recordId(const nlohmann::json& object, const char* key) {
    if (object.is_object())
        if (auto it = object.find(key); it != object.end()) {
            if (it->is_number_unsigned()) {
                const uint64_t v = it->get<uint64_t>();
                return v > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(v);
            }
            if (it->is_number_integer()) return it->get<int64_t>();
        }
    return toInt64(recordNumber(object, key, 0.0), 0);
}

// A reply's drops and event items past this many are counted but not
// announced: each announcement is a timed text, and a hostile list of a
// hundred thousand would keep the frames busy for hours.
inline constexpr std::size_t kMaxAnnouncedItems = 100;

}  // namespace combat
