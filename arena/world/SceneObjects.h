#pragma once
// Which model, tint and icon the arena's small objects have.

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

// 0xRRGGBB of a coin kind ("gold", "jackpot", anything else silver); exact comparison.
uint32_t coinTint(const std::string& kind);
const char* coinModelPath(const std::string& kind);
// Lower case, with the small umlauts and the sharp s written out ("ä" -> "ae").
std::string normaliseSkillName(std::string name);
// Whether a skill pickup has a world model; modelPath and scale are left alone when not.
bool pickupModel(const std::string& skillName, const char*& modelPath, float& scale);
const char* pickupIcon(const std::string& skillName);
// A decor model's file: paths under assets/ as given, any other by its file name in the objects folder.
std::string decorModelPath(const std::string& path);

// A creature's scale text ("-1,5" reads -1.5): 2.3 when empty, no number or 0; a
// negative value mirrors x, and for a folder creature also stands for 2.3 / |v|.
// Always true.
bool parseModelScale(const std::string& text, bool folderCreature, glm::vec3& out);
