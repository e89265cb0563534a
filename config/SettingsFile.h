#pragma once
// Reading and writing the JSON settings files under config/.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// Unreadable: the file is there but may not be read; it is no missing file.
enum class SettingsRead { Ok, Missing, Broken, Unreadable };

// Settings nested deeper than this are broken files, like replies deeper than
// any page: writing one back would take minutes and gigabytes.
inline constexpr std::size_t kMaxSettingsDepth = 256;

struct SettingsDocument {
    SettingsRead state = SettingsRead::Missing;
    nlohmann::json value;  // the parsed document when state is Ok
    std::string error;     // the parser's message when state is Broken
};

// Reads a whole file; nullopt when it cannot be opened.
std::optional<std::string> readTextFile(const std::string& path);

// Parses a settings file with "//" and "/* */" comments allowed; nesting past
// kMaxSettingsDepth makes it Broken.
SettingsDocument readSettingsFile(const std::string& path);

// Writes through a synced temporary file beside the file and a rename, so a crash
// of the program, a full disk or a power cut never leaves a half-written settings
// file behind; the file keeps its permission bits, and a path that is a symbolic
// link is written through to its target. An existing file this process may not
// write is left alone: false.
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
// since its other keys may be someone else's; so is one that cannot be read
// (Unwritable). The caller logs the outcome.
SettingsPatch patchSettingsFile(const std::string& path, const std::function<void(nlohmann::json&)>& patch,
                                bool crLf = false);

// Converts a JSON number (or boolean) to an integer in [lo, hi]: fractions are
// cut toward zero, values out of range are clamped, NaN becomes lo.
long long clampedJsonInteger(const nlohmann::json& v, long long lo, long long hi);
