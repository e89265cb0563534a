#pragma once
// Lenient readers for fields of server replies and arena messages. They never
// throw, never insert keys and never fail: a missing key, a null, a wrong type
// or a text that is no number gives the default. Numbers may come as numeric
// strings; flags as booleans, numbers or the texts "1" and "true".

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

double jsonNumber(const nlohmann::json& value, const char* key, double def);
float jsonFloat(const nlohmann::json& value, const char* key, float def);
std::string jsonString(const nlohmann::json& value, const char* key, const std::string& def);
std::string jsonText(const nlohmann::json& value, const char* key);
bool jsonBool(const nlohmann::json& value, const char* key);
// Present and carrying a value: not missing, not null, not an empty text.
bool jsonHas(const nlohmann::json& value, const char* key);

// The arena world's readers: floats become "%f" text, and an empty text counts as present.
double msgNumber(const nlohmann::json& value, const char* key, double def);
std::string msgString(const nlohmann::json& value, const char* key, const std::string& def);
bool msgHas(const nlohmann::json& value, const char* key);

// The same readers over a member already looked up: nullptr or a null member
// reads as absent. For callers that walk an object's members once.
double jsonNumberAt(const nlohmann::json* member, double def);
bool jsonBoolAt(const nlohmann::json* member);
std::string msgStringAt(const nlohmann::json* member, const std::string& def);
// msgStringAt(member, "") written into out, reusing its storage.
void assignMsgString(std::string& out, const nlohmann::json* member);

// ---- Server texts the world keeps, bounded once where they are read
//
// What the screen draws every frame is cut here, not per frame: a name on a
// plate or in a list, a kind, a colour or a word is a few words long; a chat
// line or a notice is what the chat's own field takes (255 bytes) with room
// to spare.
inline constexpr std::size_t kMaxNameBytes = 64;
inline constexpr std::size_t kMaxLineBytes = 1024;
// A model or picture path longer than this names no file of the game.
inline constexpr std::size_t kMaxPathBytes = 1024;

// text itself, or its first maxBytes cut at a character with "…" appended.
std::string boundedText(std::string_view text, std::size_t maxBytes);
// msgString cut to maxBytes as boundedText cuts; a long text is never copied whole.
std::string msgBoundedString(const nlohmann::json& value, const char* key, const std::string& def,
                             std::size_t maxBytes);
// assignMsgString cut to maxBytes.
void assignMsgBounded(std::string& out, const nlohmann::json* member, std::size_t maxBytes);

// A server number to an integer, truncated toward zero (3.9 gives 3, -3.9 gives
// -3). NaN gives def; infinities and values beyond the type clamp to its ends.
int32_t toInt32(double value, int32_t def);
int64_t toInt64(double value, int64_t def);

// Whether arrays and objects nest more than limit levels deep (a scalar has
// none, [] one, [{}] two). Walks without recursion, so any depth that the
// parser accepted is safe to ask about; copying or dumping such a value is not.
bool jsonDeeperThan(const nlohmann::json& value, std::size_t limit);
// The same question asked of a JSON text before it is parsed, so that a text
// too deep is turned away without building it. Brackets inside strings do not
// count; the text need not be valid JSON.
bool jsonTextDeeperThan(std::string_view text, std::size_t limit);

// The JSON object in text, or null when the text is no JSON object or nests
// deeper than maxDepth levels. Never throws. The text is read once: the depth
// is checked while the value is built, and building stops at the first
// container too deep.
nlohmann::json parseJsonObject(std::string_view text, std::size_t maxDepth);
