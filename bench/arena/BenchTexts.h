#pragma once
// State messages as the arena server broadcasts them, about 350 bytes each.

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace bench_arena {

// count texts for players ids 1001.. round robin, each a step further along a circle.
inline std::vector<std::string> stateTexts(int count, int players) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int player = i % players;
        const double angle = 0.01 * i + player;
        nlohmann::json m = {
            {"t", "state"},          {"id", 1001 + player},      {"x", 40.0 * std::cos(angle)},
            {"z", 40.0 * std::sin(angle)}, {"ry", angle},        {"isMoving", true},
            {"arena", 3},            {"act", "walk"},            {"anim", "walk"},
            {"dust", nullptr},       {"skill_name", ""},         {"skill_active", false},
            {"map_safe_active", false}, {"transformed_until", 0}, {"hasWeapon", true},
            {"weapon_name", "Gladius"}, {"weapon_scale", 1.0},
            {"weapon_transform", {{"x", 0.01}, {"y", 0.08}, {"z", 0.02}, {"rx", 1.57}, {"bone", "hand_r"}}},
            {"hp", 95 - i % 7},      {"max", 120},               {"name", "Gladiator" + std::to_string(player)},
        };
        out.push_back(m.dump());
    }
    return out;
}

}  // namespace bench_arena
