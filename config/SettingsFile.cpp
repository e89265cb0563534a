/*
 * Reads JSON settings files into a value plus a state, and changes them without losing keys the
 * caller does not know. patchSettingsFile ties the parts together: it reads the old document, lets
 * the callback edit it, formats the result and replaces the file. The read state decides whether
 * that may happen, so a file that could not be understood is not overwritten.
 */
#include "config/SettingsFile.h"

#include "platform/Files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

// Binary mode keeps line ends as stored. An empty file gives an empty string, not nullopt, and
// then fails to parse as Broken.
std::optional<std::string> readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

namespace {
// Not derived from the JSON library's exceptions, so it reaches its own handler in
// readSettingsFile.
struct TooDeep {};
}  // namespace

SettingsDocument readSettingsFile(const std::string& path) {
    SettingsDocument doc;
    std::optional<std::string> text = readTextFile(path);
    if (!text) {
        // Must be told apart from a missing file, which patchSettingsFile would replace with a
        // fresh document.
        if (platform::existsButUnreadable(path)) {
            doc.state = SettingsRead::Unreadable;
            doc.error = "nicht lesbar";
        }
        return doc;
    }
    // Stops the parser at the first value past the limit, before it builds any more.
    const nlohmann::json::parser_callback_t depthGuard = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > static_cast<int>(kMaxSettingsDepth)) throw TooDeep{};
        return true;
    };
    try {
        // Comments are accepted but are not part of the value, so a later patch writes the file
        // without them.
        doc.value = nlohmann::json::parse(*text, depthGuard, true, /*ignore_comments=*/true);
        doc.state = SettingsRead::Ok;
    } catch (const nlohmann::json::exception& e) {
        doc.state = SettingsRead::Broken;
        doc.error = e.what();
    } catch (const TooDeep&) {
        doc.state = SettingsRead::Broken;
        doc.value = nlohmann::json();
        doc.error = "mehr als " + std::to_string(kMaxSettingsDepth) + " Ebenen verschachtelt";
    }
    return doc;
}

bool writeFileAtomically(const std::string& path, const std::string& content) {
    return platform::replaceFile(path, content) == platform::ReplaceResult::Written;
}

SettingsPatch patchSettingsFile(const std::string& path, const std::function<void(nlohmann::json&)>& patch,
                                bool crLf) {
    nlohmann::json doc = nlohmann::json::object();
    SettingsDocument old = readSettingsFile(path);
    if (old.state == SettingsRead::Ok && old.value.is_object()) {
        doc = std::move(old.value);
    } else if (old.state == SettingsRead::Unreadable) {
        return SettingsPatch::Unwritable;
    } else if (old.state != SettingsRead::Missing) {
        // Also reached by valid JSON whose root is not an object, such as an array.
        return SettingsPatch::Broken;
    }
    // The callback always receives an object. If it throws, nothing has been written yet.
    patch(doc);
    const std::string text = crLf ? withCrLf(formatSettingsJson(doc)) : formatSettingsJson(doc);
    return writeFileAtomically(path, text) ? SettingsPatch::Written : SettingsPatch::Unwritable;
}

// Expects bare \n line ends; an existing \r\n would become \r\r\n. Breaks inside JSON strings are
// escaped by the dump, so only the layout changes.
std::string withCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string formatSettingsJson(const nlohmann::json& doc) {
    // nlohmann's object is an ordered map keyed by std::string: keys come out in byte order.
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Needs lo <= hi and, for the unsigned comparison, hi >= 0. A value that is neither number nor
// boolean makes get<double> throw.
long long clampedJsonInteger(const nlohmann::json& v, long long lo, long long hi) {
    if (v.is_boolean()) return std::clamp<long long>(v.get<bool>() ? 1 : 0, lo, hi);
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<unsigned long long>();
            // Compared as unsigned first, since a value above the signed range would turn negative
            // in the cast.
            return u > static_cast<unsigned long long>(hi) ? hi : std::clamp<long long>(static_cast<long long>(u), lo, hi);
        }
        return std::clamp<long long>(v.get<long long>(), lo, hi);
    }
    const double d = v.get<double>();
    if (std::isnan(d)) return lo;
    const double t = std::trunc(d);
    // Bounds are tested before the cast, because converting an out-of-range double is undefined:
    // 1e300 gives hi, 1600.9 gives 1600.
    if (t <= static_cast<double>(lo)) return lo;
    if (t >= static_cast<double>(hi)) return hi;
    return static_cast<long long>(t);
}
