#pragma once
// Model and clip file names of the arena's figures, and the small path and name
// tests the scene, collision and effects share. Path patterns are matched with
// plain string code (no std::regex: its recursion overflows the stack on long
// paths, and creature paths come from the arena server); a path longer than
// kMaxPatternPath bytes matches no pattern.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kMaxPatternPath = 1024;

std::string toLowerCopy(std::string text);
// Lower case, letters and digits only: "mixamorig:RightHand" reads "mixamorigrighthand".
std::string alnumLower(const std::string& text);
std::string stripLeadingSlashes(std::string text);
// The suffix is compared as written: callers write it in lower case.
bool endsWithNoCase(const std::string& text, const std::string& suffix);

std::string normaliseModelPath(std::string path);
void appendUnique(std::vector<std::string>& list, const std::string& item);
void appendClipFiles(std::vector<std::string>& list, const std::string& base);
// The model files to load for a model path, in order, without duplicates.
std::vector<std::string> clipFileCandidates(const std::string& path);

// The family a gladiator kind names by its letters and digits in lower case:
// "quenari" (also quenara, neuchar, neu, quens), "belrok", "torvan" or
// "versus" (also versus_tier1 to 3, and the empty kind); null for any other
// kind, whose folder is the kind itself. Allocates nothing.
const std::string* gladiatorFamily(const std::string& kind);
// The folder of a gladiator's models for its family (or, when null, the kind) and a tier of 1 to 3.
std::string gladiatorFolder(const std::string* family, const std::string& kind, int tier);

bool isElephantModel(const std::string& path);
// Radians added to a creature model's yaw; 0 when skip.
float creatureYawOffset(const std::string& path, bool skip);
bool creaturePlaysInPlace(const std::string& path);
bool isFolderCreatureModel(const std::string& path);
bool isVegetationModel(const std::string& path);
// The fixed ground height of five decor files; found false (and 0) for the rest.
float decorGroundOffset(const std::string& path, bool& found);
// Floors whose texture tiles ten times across the arena.
bool isTiledFloorTexture(const std::string& path);

// Bone names: the first right-hand node by its plain names, or -1.
int findRightHandBone(const std::vector<std::string>& nodeNames);
// An alnumLower name holding "hand" and "right" and no finger.
bool isRightHandName(const std::string& alnumName);
