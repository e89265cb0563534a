#pragma once
// The arena list's pure rules: reading one listed arena, the name filter and
// the paging of the list window.

#include "arena/core/ArenaTypes.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

// One element of the list reply, with the defaults of a missing or odd field.
// The caller skips entries whose id is 0 or less.
ArenaListEntry readArenaListEntry(const nlohmann::json& element);

// True when search is empty or occurs in name; ASCII letters of both are
// compared without case, every other byte as it is.
bool arenaNameMatches(std::string_view name, std::string_view search);

// The indices into list of the entries whose names match, in list order.
void filterArenaList(const std::vector<ArenaListEntry>& list, std::string_view search, std::vector<int32_t>& out);

struct ArenaListPaging {
    int32_t pages = 1;  // at least 1, also for no entries
    int32_t page = 0;   // clamped to 0..pages - 1
};

// rowsPerPage below 1 counts as 1.
ArenaListPaging pageArenaList(std::size_t filtered, int32_t rowsPerPage, int32_t page);
