#pragma once
// The timed messages the arena stand-in plays to a client after its join.
//
// A script is a JSON object whose "messages" array holds entries of two kinds:
//   {"at": 2.0, "msg": {...}}   one message, sent 2 s after the join
//   {"at": 0.5, "walk": {"id": 501, "from": [x, z], "to": [x, z], "seconds": 8,
//                        "rate": 10, "batch": false, "with": {...}}}
// A walk becomes one "state" message per 1/rate s from "from" to "to" (the
// last one standing), each carrying the keys of "with"; with "batch" true each
// is wrapped in a "states_batch".

#include "tests/standin/ArenaStandIn.h"

#include <optional>
#include <string>
#include <vector>

namespace standin {

// The messages of the script in path, ordered by time; nullopt with why filled
// when the file is missing or malformed.
std::optional<std::vector<ArenaPush>> loadArenaScript(const std::string& path, std::string& why);
std::optional<std::vector<ArenaPush>> parseArenaScript(const std::string& text, std::string& why);

// The script for a join text: <scriptsDir>/arena<N>.json for the join's "arena"
// N when that file exists, else the script at fallbackPath. nullopt with why
// filled when the chosen file is missing or malformed.
std::optional<std::vector<ArenaPush>> scriptForJoin(const std::string& scriptsDir, const std::string& fallbackPath,
                                                    const std::string& joinText, std::string& why);

}  // namespace standin
