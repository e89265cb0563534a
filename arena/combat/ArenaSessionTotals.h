#pragma once
// The rewards of one arena session. The App's session holds it, so it outlives
// arena switches; a confirmed end of the session or a logout starts it afresh.

#include <cstdint>
#include <set>
#include <string>

struct ArenaSessionTotals {
    int32_t kills = 0;
    int32_t crates = 0;
    double sp = 0.0;
    double silver = 0.0;
    double gold = 0.0;
    double jackpot = 0.0;
    int32_t teeth = 0;
    int32_t pigNoses = 0;
    std::set<std::string> killKeys;   // kills already counted
    std::set<std::string> crateKeys;  // crate ids (decimal) already counted
};
