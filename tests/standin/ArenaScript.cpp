/*
 * Turns a JSON script into a flat list of ready-to-send texts, each with its delay after the join.
 * scriptForJoin picks the file, loadArenaScript reads it whole, and parseArenaScript checks the
 * entries, passes plain messages through and has expandWalk unroll a walk into position updates.
 * Messages are dumped to text here, so the sender needs no JSON. A rejected entry gives up the
 * whole script: the result is nullopt and why holds the reason.
 */
#include "tests/standin/ArenaScript.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace standin {

namespace {

using nlohmann::json;

// Rounds to the nearest millisecond instead of cutting off, so 2/3 s becomes 667 ms and not 666.
std::chrono::milliseconds millis(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
}

bool point(const json& v, double& x, double& z) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
    x = v[0].get<double>();
    z = v[1].get<double>();
    return true;
}

bool expandWalk(double at, const json& walk, std::vector<ArenaPush>& out, std::string& why) {
    double fromX = 0, fromZ = 0, toX = 0, toZ = 0;
    if (!walk.is_object() || !walk.value("id", json()).is_number_integer() || !point(walk.value("from", json()), fromX, fromZ) ||
        !point(walk.value("to", json()), toX, toZ)) {
        why = "a walk needs an integer id and two points";
        return false;
    }
    const double seconds = walk.value("seconds", 5.0);
    const double rate = walk.value("rate", 10.0);
    // The cap bounds the output too: 10000 steps make at most 10001 messages per walk.
    if (!(seconds > 0 && rate > 0 && seconds * rate <= 10000)) {
        why = "a walk needs a positive duration and rate";
        return false;
    }
    const json with = walk.value("with", json::object());
    const bool batch = walk.value("batch", false);
    const int steps = static_cast<int>(std::lround(seconds * rate));
    const double ry = std::atan2(toX - fromX, toZ - fromZ);  // yaw 0 faces +z
    // Both ends are included: 8 s at rate 10 gives 80 steps and 81 messages. With at 0.5 the first
    // is due at 500 ms and the last, with f = 1 on the "to" point, at 8500 ms.
    for (int i = 0; i <= steps; ++i) {
        const double f = static_cast<double>(i) / steps;
        // Starts from a copy of "with", so the keys set below win over equal names in it.
        json state = with.is_object() ? with : json::object();
        state["t"] = "state";
        state["id"] = walk["id"];
        state["x"] = fromX + (toX - fromX) * f;
        state["z"] = fromZ + (toZ - fromZ) * f;
        state["ry"] = ry;
        state["isMoving"] = i < steps;
        state["anim"] = i < steps ? "walk" : "idle";
        json message = batch ? json{{"t", "states_batch"}, {"list", json::array({state})}} : state;
        out.push_back({millis(at + i / rate), message.dump()});
    }
    return true;
}

}  // namespace

std::optional<std::vector<ArenaPush>> parseArenaScript(const std::string& text, std::string& why) {
    // Malformed text yields a discarded value instead of an exception, and the object test below
    // turns it away. The last argument lets a script contain comments.
    const json script = json::parse(text, nullptr, false, true);
    if (!script.is_object() || !script.value("messages", json()).is_array()) {
        why = "a script is an object with a \"messages\" array";
        return std::nullopt;
    }
    std::vector<ArenaPush> out;
    for (const json& entry : script["messages"]) {
        const json at = entry.is_object() ? entry.value("at", json()) : json();
        if (!at.is_number() || at.get<double>() < 0) {
            why = "every entry needs a time \"at\" of 0 or more: " + entry.dump();
            return std::nullopt;
        }
        if (entry.contains("msg") && entry["msg"].is_object()) {
            out.push_back({millis(at.get<double>()), entry["msg"].dump()});
        } else if (entry.contains("walk")) {
            if (!expandWalk(at.get<double>(), entry["walk"], out, why)) return std::nullopt;
        } else {
            why = "an entry holds \"msg\" or \"walk\": " + entry.dump();
            return std::nullopt;
        }
    }
    // A walk can run past the times of later entries, so the messages have to be merged; the
    // stable sort keeps script order among equal times.
    std::stable_sort(out.begin(), out.end(), [](const ArenaPush& a, const ArenaPush& b) { return a.after < b.after; });
    return out;
}

std::optional<std::vector<ArenaPush>> loadArenaScript(const std::string& path, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseArenaScript(text.str(), why);
}

std::optional<std::vector<ArenaPush>> scriptForJoin(const std::string& scriptsDir, const std::string& fallbackPath,
                                                    const std::string& joinText, std::string& why) {
    const nlohmann::json join = nlohmann::json::parse(joinText, nullptr, false);
    if (!scriptsDir.empty() && join.is_object()) {
        const auto arena = join.find("arena");
        if (arena != join.end() && arena->is_number_integer()) {
            const std::string path = scriptsDir + "/arena" + std::to_string(arena->get<int64_t>()) + ".json";
            std::error_code ignored;
            // Arena 7 looks for arena7.json. A missing file falls through to the fallback, but one
            // that exists and fails to parse is reported.
            if (std::filesystem::is_regular_file(path, ignored)) return loadArenaScript(path, why);
        }
    }
    return loadArenaScript(fallbackPath, why);
}

}  // namespace standin
