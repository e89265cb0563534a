#pragma once
// Reading the loading screen's server replies: the loader data, the level's
// floor texture and the join token. Types are strict: a key of another type
// counts as absent.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace loader {

// Typed reads of one JSON value that never throw: empty for any other type.
std::optional<double> numberValue(const nlohmann::json& value);    // integer, unsigned or floating
std::optional<int64_t> integerValue(const nlohmann::json& value);  // integers that fit 64 signed bits
bool isTrue(const nlohmann::json& value);                          // the boolean true only

// The number under key: JSON numbers as they are, strings read as a decimal
// number from their start (blanks skipped, the rest ignored); anything else,
// an absent key, no number or one outside the float range gives the default.
float loaderNumber(const nlohmann::json& object, const char* key, float def);

// The part of a paint address from its first "assets/" up to a '?'; "" when
// it is shorter than 7 characters or holds no "assets/".
std::string normalisePaintUrl(std::string_view url);

// Boot assets loaded as models: longer than 4 characters and ending in ".glb" or ".GLB" exactly.
bool isModelAsset(std::string_view path);

// The level reply's floor texture as an asset path: leading '/' removed; ""
// for a reply that is no object, marks an error, or names a web address.
std::string floorTextureOf(const nlohmann::json& levelReply);

}  // namespace loader
