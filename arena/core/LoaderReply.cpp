#include "arena/core/LoaderReply.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace loader {

float loaderNumber(const nlohmann::json& object, const char* key, float def) {
    if (!object.is_object()) return def;
    const auto it = object.find(key);
    if (it == object.end()) return def;
    double value = 0.0;
    if (it->is_number()) {
        value = it->get<double>();
    } else if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (p < end && *p == '+') ++p;
        // Decimal only: "0x10" reads as 0, "inf" and "nan" as no number.
        const auto [stop, ec] = std::from_chars(p, end, value, std::chars_format::general);
        if (ec != std::errc() || stop == p) return def;
    } else {
        return def;
    }
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) return def;
    return static_cast<float>(value);
}

std::string normalisePaintUrl(std::string_view url) {
    const size_t at = url.find("assets/");
    if (url.size() < 7 || at == std::string_view::npos) return {};
    std::string_view rest = url.substr(at);
    return std::string(rest.substr(0, rest.find('?')));
}

bool isModelAsset(std::string_view path) {
    if (path.size() <= 4) return false;
    const std::string_view tail = path.substr(path.size() - 4);
    return tail == ".glb" || tail == ".GLB";
}

std::string floorTextureOf(const nlohmann::json& levelReply) {
    if (!levelReply.is_object()) return {};
    if (const auto e = levelReply.find("error"); e != levelReply.end() && e->is_boolean() && e->get<bool>()) return {};
    const auto f = levelReply.find("floor_texture");
    if (f == levelReply.end() || !f->is_string()) return {};
    const std::string& path = f->get_ref<const std::string&>();
    if (path.empty() || path.rfind("http", 0) == 0 || path.rfind("//", 0) == 0) return {};
    return path.substr(std::min(path.find_first_not_of('/'), path.size()));
}

}  // namespace loader
