// The arena list's pure rules: one listed arena, the name filter, the paging.
#include "arena/core/ArenaList.h"

#include "arena/core/JsonReaders.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

namespace {

using nlohmann::json;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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
    if (author != element.end() && (author->is_string() || author->is_number()))
        entry.author = jsonString(element, "author", "");
    else
        entry.author = jsonString(element, "creator", "");
    entry.clan = jsonString(element, "clan", "");
    entry.imagePath = jsonString(element, "image_path", "");
    entry.imagePath.erase(0, entry.imagePath.find_first_not_of('/'));
    entry.playerCount = intOf(element, "player_count", 0);
    entry.maxPlayers = intOf(element, "max_players", 35);
    if (entry.maxPlayers <= 0) entry.maxPlayers = 35;
    entry.minLevel = intOf(element, "min_level", 1);
    entry.passwordRequired = jsonBool(element, "password_required");
    return entry;
}

bool arenaNameMatches(std::string_view name, std::string_view search) {
    if (search.empty()) return true;
    if (search.size() > name.size()) return false;
    const auto same = [](char a, char b) { return lowerAscii(a) == lowerAscii(b); };
    return std::search(name.begin(), name.end(), search.begin(), search.end(), same) != name.end();
}

void filterArenaList(const std::vector<ArenaListEntry>& list, std::string_view search, std::vector<int32_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (arenaNameMatches(list[i].name, search)) out.push_back(static_cast<int32_t>(i));
}

ArenaListPaging pageArenaList(std::size_t filtered, int32_t rowsPerPage, int32_t page) {
    const std::size_t rows = static_cast<std::size_t>(std::max(rowsPerPage, 1));
    const std::size_t pages = std::max<std::size_t>((filtered + rows - 1) / rows, 1);
    ArenaListPaging paging;
    paging.pages = static_cast<int32_t>(std::min<std::size_t>(pages, INT32_MAX));
    paging.page = std::clamp(page, 0, paging.pages - 1);
    return paging;
}
