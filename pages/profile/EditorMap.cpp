/*
 * Converts between screen and ground positions and answers the arena editor's small questions
 * about models, objects, numbers and labels. MapView::make fixes pan, zoom and extents once, and
 * groundAt and screenAt then apply them in opposite directions, so picking agrees with drawing.
 * The catalogue and object lookups go through the lenient readers of EditorJson.h, which turn
 * numbers that are not finite into 0. The functions keep no state between calls and depend only on
 * their arguments.
 */
#include "pages/profile/EditorMap.h"

#include "gfx/Model.h"
#include "pages/profile/EditorJson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

using editor::pageJsonArray;
using editor::pageJsonDouble;
using editor::pageJsonString;

MapView MapView::make(ImVec2 origin, float width, float height, float panX, float panZ, float zoom) {
    MapView v;
    v.origin = origin;
    // At least one pixel each way, because the extents and both conversions divide by these
    // values.
    v.width = std::max(width, 1.0f);
    v.height = std::max(height, 1.0f);
    v.centerX = panX;
    v.centerZ = panZ;
    v.zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // Half the visible ground in map units. For 800 by 400 at zoom 1 this gives 40 across and
    // about 28.28 in depth, the depth being stretched by the square root of two.
    v.halfWidth = (v.width / v.height) * (40.0f / v.zoom) * 0.5f;
    v.halfDepth = (40.0f / v.zoom) * 0.5f * 1.4142135f;
    return v;
}

// The screen's middle gives the view's centre, its top edge centerZ - halfDepth and its bottom
// edge centerZ + halfDepth.
ImVec2 MapView::groundAt(ImVec2 s) const {
    const float x = ((s.x - origin.x) / width * 2.0f - 1.0f) * halfWidth + centerX;
    const float z = centerZ - (1.0f - (s.y - origin.y) / height * 2.0f) * halfDepth;
    return ImVec2(x, z);
}

ImVec2 MapView::screenAt(float x, float z) const {
    const float sx = ((x - centerX) / halfWidth * 0.5f + 0.5f) * width + origin.x;
    const float sy = (0.5f + (z - centerZ) / halfDepth * 0.5f) * height + origin.y;
    return ImVec2(sx, sy);
}

// Leading slashes go first, so "/assets/a.glb" stays "assets/a.glb". Any other path keeps just its
// file name: "x/tree.glb" becomes "assets/modele/objekte/tree.glb".
std::string decoModelPath(const std::string& file) {
    size_t start = 0;
    while (start < file.size() && (file[start] == '/' || file[start] == '\\')) ++start;
    const std::string rest = file.substr(start);
    if (rest.size() > 6 && rest.compare(0, 7, "assets/") == 0) return rest;
    const size_t slash = rest.find_last_of("/\\");
    return "assets/modele/objekte/" + (slash == std::string::npos ? rest : rest.substr(slash + 1));
}

// Only the last extension goes: "a/tree.v2.glb" gives "tree.v2".
std::string modelStem(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

// Matches by stem, so folder and extension may differ. An offset of 0 counts as not set and the
// search goes on. Without one, a ready model is raised until its lowest point touches the ground:
// a minimum of -0.5 at scale 4 gives 2.
float decoYOffset(const nlohmann::json& catalogue, const std::string& file, float scale, gfx::Model* model) {
    if (catalogue.is_array()) {
        const std::string stem = modelStem(file);
        for (const nlohmann::json& entry : catalogue) {
            if (modelStem(pageJsonString(entry, "file")) != stem) continue;
            const double y = pageJsonDouble(entry, "yOffset");
            if (y != 0.0) return static_cast<float>(y);
        }
    }
    if (model && model->ready()) return -scale * model->boundsMin().y;
    return 0.0f;
}

// Unlike decoYOffset this needs the exact file text, and the first match decides even if its icon
// is empty.
std::string decoIcon(const nlohmann::json& catalogue, const std::string& file) {
    if (catalogue.is_array())
        for (const nlohmann::json& entry : catalogue)
            if (entry.is_object() && pageJsonString(entry, "file") == file) return pageJsonString(entry, "icon");
    return "assets/ui/icon_baum.png";
}

bool isGroundTexture(const std::string& path) {
    std::string lower = path;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower.find("texture-pack-2-ground/textures/") != std::string::npos || lower.find("arena_floor_quv") != std::string::npos ||
           lower.find("lavagestein") != std::string::npos;
}

int pickNearestObject(const nlohmann::json& objects, double x, double z) {
    if (!objects.is_array()) return -1;
    int best = -1;
    // The picking radius in map units; an object exactly 4 away is not picked.
    double bestDistance = 4.0;
    int index = 0;
    for (const nlohmann::json& o : objects) {
        const double d = std::hypot(pageJsonDouble(o, "x") - x, pageJsonDouble(o, "z") - z);
        // Strictly nearer, so the lower index keeps a tie.
        if (d < bestDistance) {
            bestDistance = d;
            best = index;
        }
        ++index;
    }
    return best;
}

// std::stod reads the number at the start and ignores the rest, so "12abc" gives 12. Text without
// a number throws and ends as nullopt.
std::optional<double> editorNumber(const std::string& text) {
    try {
        const double v = std::stod(text);
        // The map draws in floats: what a float cannot hold is refused like "nan".
        if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

double scaleOrDefault(double scale) { return scale == 0.0 ? 5.0 : scale; }

// Unreadable text and 0 both give 5, a sign is dropped and the rest is limited: "-3" gives 3,
// "200" gives 50.
double placeScale(const std::string& text) {
    const std::optional<double> v = editorNumber(text);
    if (!v) return 5.0;
    return std::clamp(std::fabs(scaleOrDefault(*v)), 0.01, 50.0);
}

double roundHalfAway(double v) { return std::round(v); }

bool containsNoCase(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

std::string formatTwoDecimals(double v) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.2f", v);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
    // A large value needs more than the fixed buffer, 1e100 for instance 104 characters, so it is
    // printed again at the measured length. The extra byte holds the terminator and is cut off
    // afterwards.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%.2f", v);
    out.resize(static_cast<size_t>(n));
    return out;
}

bool isWindWeather(std::string_view effect) {
    return effect == "storm" || effect == "autumn_storm" || effect == "sunny_storm" || effect == "sandstorm" || effect == "thunder" ||
           effect == "snowstorm";
}

// Lengths are bytes, not characters: up to 12 bytes stay whole, longer text is cut at byte 11. If
// that falls on the second byte of an umlaut, the cut moves back to 10.
std::string tileLabel(const std::string& text) {
    if (text.size() < 13) return text;
    size_t cut = 11;
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "…";
}
