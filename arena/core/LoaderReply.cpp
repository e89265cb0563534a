/*
 * Turns values from parsed server replies into plain numbers, flags and paths, falling back to a
 * default or an empty result when a value is unusable. The small typed readers ask a JSON value
 * for a pointer to the wanted type and get null on a mismatch, so a wrong type never raises an
 * exception. The functions for numbers and the floor texture build on them, and the two path
 * helpers work on text alone. No state is kept, so the calls need no particular order.
 */
#include "arena/core/LoaderReply.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace loader {

using nlohmann::json;

std::optional<double> numberValue(const json& value) {
    if (const auto* i = value.get_ptr<const json::number_integer_t*>()) return static_cast<double>(*i);
    if (const auto* u = value.get_ptr<const json::number_unsigned_t*>()) return static_cast<double>(*u);
    if (const auto* f = value.get_ptr<const json::number_float_t*>()) return *f;
    return std::nullopt;
}

std::optional<int64_t> integerValue(const json& value) {
    if (const auto* i = value.get_ptr<const json::number_integer_t*>()) return *i;
    if (const auto* u = value.get_ptr<const json::number_unsigned_t*>()) {
        if (*u <= static_cast<json::number_unsigned_t>(std::numeric_limits<int64_t>::max()))
            return static_cast<int64_t>(*u);
    }
    return std::nullopt;
}

bool isTrue(const json& value) {
    // The number 1 and the string "true" yield a null pointer and so count as false.
    const auto* b = value.get_ptr<const json::boolean_t*>();
    return b && *b;
}

float loaderNumber(const nlohmann::json& object, const char* key, float def) {
    if (!object.is_object()) return def;
    const auto it = object.find(key);
    if (it == object.end()) return def;
    double value = 0.0;
    if (const std::optional<double> number = numberValue(*it)) {
        value = *number;
    } else if (const auto* text = it->get_ptr<const std::string*>()) {
        const char* p = text->data();
        const char* end = p + text->size();
        while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
        // from_chars accepts a minus but neither leading blanks nor a plus, so both are skipped by
        // hand: " +12.5px" gives 12.5.
        if (p < end && *p == '+') ++p;
        // Decimal only: "0x10" reads as 0, "inf" and "nan" as no number.
        const auto [stop, ec] = std::from_chars(p, end, value, std::chars_format::general);
        if (ec != std::errc() || stop == p) return def;
    } else {
        return def;
    }
    // Also catches text that was read as infinity or NaN. The range is checked before the cast
    // because narrowing a double beyond float is undefined: "1e39" gives the default.
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) return def;
    return static_cast<float>(value);
}

std::string normalisePaintUrl(std::string_view url) {
    const size_t at = url.find("assets/");
    if (url.size() < 7 || at == std::string_view::npos) return {};
    std::string_view rest = url.substr(at);
    // "/web/assets/a.png?v=3" becomes "assets/a.png"; without a '?' the rest is kept whole.
    return std::string(rest.substr(0, rest.find('?')));
}

bool isModelAsset(std::string_view path) {
    // Keeps the subtraction below from wrapping around on short paths.
    if (path.size() <= 4) return false;
    const std::string_view tail = path.substr(path.size() - 4);
    return tail == ".glb" || tail == ".GLB";
}

std::string floorTextureOf(const nlohmann::json& levelReply) {
    if (!levelReply.is_object()) return {};
    if (const auto e = levelReply.find("error"); e != levelReply.end() && isTrue(*e)) return {};
    const auto f = levelReply.find("floor_texture");
    const auto* floor = f == levelReply.end() ? nullptr : f->get_ptr<const std::string*>();
    if (!floor) return {};
    const std::string& path = *floor;
    // rfind with position 0 looks only at the start, so this is a prefix test.
    if (path.empty() || path.rfind("http", 0) == 0 || path.rfind("//", 0) == 0) return {};
    // A path of a single "/" has no other character, and the search returns npos; limiting it to
    // the size gives "" where substr would throw.
    return path.substr(std::min(path.find_first_not_of('/'), path.size()));
}

}  // namespace loader
