// The arena list's pure rules: one listed arena, the name filter, the paging.
#include "arena/core/ArenaList.h"

#include "arena/core/JsonReaders.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using nlohmann::json;

// def serves twice: as the fallback of the field read and as the fallback of the narrowing to
// int32_t.
int32_t intOf(const json& element, const char* key, int32_t def) {
    return toInt32(jsonNumber(element, key, def), def);
}

}  // namespace

ArenaListEntry readArenaListEntry(const json& element) {
    ArenaListEntry entry;
    entry.id = intOf(element, "id", 0);
    entry.name = jsonString(element, "name", "");
    // An author that is neither text nor number gives way to the creator.
    const auto author = element.is_object() ? element.find("author") : element.end();
    // end() also stands for an element that is not an object, so the iterator is dereferenced only
    // when the field exists. An author that is present but an empty string stays empty and does
    // not fall back to the creator.
    if (author != element.end() && (author->is_string() || author->is_number()))
        entry.author = jsonString(element, "author", "");
    else
        entry.author = jsonString(element, "creator", "");
    entry.clan = jsonString(element, "clan", "");
    entry.imagePath = jsonString(element, "image_path", "");
    // Leading slashes go: "//img/a.png" becomes "img/a.png". For a path of slashes alone the
    // search returns npos, and the erase empties the string.
    entry.imagePath.erase(0, entry.imagePath.find_first_not_of('/'));
    entry.playerCount = intOf(element, "player_count", 0);
    entry.maxPlayers = intOf(element, "max_players", 35);
    // Zero and negative limits get the default too; otherwise an empty arena would already count
    // as full in the list window.
    if (entry.maxPlayers <= 0) entry.maxPlayers = 35;
    entry.minLevel = intOf(element, "min_level", 1);
    entry.passwordRequired = jsonBool(element, "password_required");
    return entry;
}

namespace {

// ASCII letters lowered, every other byte kept.
struct LowerTable {
    unsigned char to[256];
    LowerTable() {
        // 'Q' (81) maps to 81 - 65 + 97 = 113, 'q'. Bytes from 128 up map to themselves, so UTF-8
        // sequences survive.
        for (int c = 0; c < 256; ++c) to[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
};
const LowerTable kLower;

// The returned view points into buffer, so it holds only until buffer is changed or destroyed.
std::string_view lowered(std::string_view text, std::string& buffer) {
    buffer.assign(text);
    for (char& c : buffer) c = static_cast<char>(kLower.to[static_cast<unsigned char>(c)]);
    return buffer;
}

// The needle is lowered already. Inlined: the window runs it over every name in every frame.
[[gnu::always_inline]] inline bool containsLowered(std::string_view hay, std::string_view needle) {
    const std::size_t m = needle.size();
    if (m == 0) return true;
    // Keeps the unsigned subtraction for last from wrapping around.
    if (m > hay.size()) return false;
    const unsigned char* lower = kLower.to;
    const auto* h = reinterpret_cast<const unsigned char*>(hay.data());
    const auto* n = reinterpret_cast<const unsigned char*>(needle.data());
    const unsigned char first = n[0];
    // The last start at which the needle still fits: 5 bytes of hay and a needle of 3 give starts
    // 0 to 2.
    const std::size_t last = hay.size() - m;
    for (std::size_t i = 0; i <= last; ++i) {
        if (lower[h[i]] != first) continue;
        std::size_t k = 1;
        while (k < m && lower[h[i + k]] == n[k]) ++k;
        if (k == m) return true;
    }
    return false;
}

}  // namespace

bool arenaNameMatches(std::string_view name, std::string_view search) {
    std::string buffer;
    return containsLowered(name, lowered(search, buffer));
}

void filterArenaList(const std::vector<ArenaListEntry>& list, std::string_view search, std::vector<int32_t>& out) {
    out.clear();
    // Lowered once a call, into a buffer kept between frames.
    static thread_local std::string buffer;
    const std::string_view needle = lowered(search, buffer);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (containsLowered(list[i].name, needle)) out.push_back(static_cast<int32_t>(i));
}

ArenaListPaging pageArenaList(std::size_t filtered, int32_t rowsPerPage, int32_t page) {
    const std::size_t rows = static_cast<std::size_t>(std::max(rowsPerPage, 1));
    // Rounds up: 25 entries at 10 rows give 34 / 10 = 3 pages. No entries give 9 / 10 = 0, raised
    // to 1.
    const std::size_t pages = std::max<std::size_t>((filtered + rows - 1) / rows, 1);
    ArenaListPaging paging;
    paging.pages = static_cast<int32_t>(std::min<std::size_t>(pages, INT32_MAX));
    // pages is at least 1, so the upper bound never falls below the lower one, which std::clamp
    // requires.
    paging.page = std::clamp(page, 0, paging.pages - 1);
    return paging;
}
