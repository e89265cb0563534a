#pragma once
// Reading and writing the JSON settings files under config/.

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

enum class SettingsRead { Ok, Missing, Broken };

struct SettingsDocument {
    SettingsRead state = SettingsRead::Missing;
    nlohmann::json value;  // the parsed document when state is Ok
    std::string error;     // the parser's message when state is Broken
};

// Reads a whole file; nullopt when it cannot be opened.
std::optional<std::string> readTextFile(const std::string& path);

// Parses a settings file with "//" and "/* */" comments allowed.
SettingsDocument readSettingsFile(const std::string& path);

// Writes through a temporary file in the same folder and a rename, so a crash of
// the program or a full disk never leaves a half-written settings file behind (the
// data is not synced to the disk). An existing file this process may not write is
// left alone: false.
bool writeFileAtomically(const std::string& path, const std::string& content);

// The settings-file layout both programs write: two-blank indent, keys in
// byte order, UTF-8, no line feed after the closing brace.
std::string formatSettingsJson(const nlohmann::json& doc);

// Line feeds as carriage return and line feed, as the game's Windows tools write text files.
std::string withCrLf(const std::string& text);

enum class SettingsPatch { Written, Broken, Unwritable };

// Reads the file (comments allowed), lets patch change the object and writes it
// back atomically, keeping every other key. A missing file starts as an empty
// object; a file that does not parse, or is no object, is left alone (Broken),
// since its other keys may be someone else's. The caller logs the outcome.
SettingsPatch patchSettingsFile(const std::string& path, const std::function<void(nlohmann::json&)>& patch,
                                bool crLf = false);

// Converts a JSON number (or boolean) to an integer in [lo, hi]: fractions are
// cut toward zero, values out of range are clamped, NaN becomes lo.
long long clampedJsonInteger(const nlohmann::json& v, long long lo, long long hi);
