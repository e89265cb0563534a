#pragma once
// The arena editor's map: the view record that maps between screen and ground,
// the catalogue functions that turn a catalogue file into a model and its
// height, picking, and the small text and number rules the page and its panel
// share.

#include <imgui.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace gfx {
class Model;
}

// The view of the floor: rebuilt from the page's members whenever needed.
struct MapView {
    ImVec2 origin{0.0f, 0.0f};
    float width = 1.0f;
    float height = 1.0f;
    float centerX = 0.0f;
    float centerZ = 0.0f;
    float zoom = 1.0f;
    float halfWidth = 0.0f;
    float halfDepth = 0.0f;

    static MapView make(ImVec2 origin, float width, float height, float panX, float panZ, float zoom);
    // Screen point -> ground (x in .x, z in .y).
    ImVec2 groundAt(ImVec2 screen) const;
    ImVec2 screenAt(float x, float z) const;
};

// The floor spans -kFloorHalf .. kFloorHalf on both axes; the view centre stays within kPanLimit.
inline constexpr float kFloorHalf = 75.0f;
inline constexpr float kPanLimit = 40.0f;
inline constexpr float kMinZoom = 0.25f;
inline constexpr float kMaxZoom = 4.0f;

std::string decoModelPath(const std::string& file);
std::string modelStem(std::string_view path);
// Height of an object's origin above the floor: the catalogue's yOffset for the
// file's stem, else the ready model's lowest point lifted onto the floor, else 0.
float decoYOffset(const nlohmann::json& catalogue, const std::string& file, float scale, gfx::Model* model);
std::string decoIcon(const nlohmann::json& catalogue, const std::string& file);
bool isGroundTexture(const std::string& path);
// Index of the object nearest to (x, z) closer than 4 units (the lower index on
// a tie), -1 when none is.
int pickNearestObject(const nlohmann::json& objects, double x, double z);

// std::stod of a text, only when it gives a number a float holds (finite, at most FLT_MAX in size).
std::optional<double> editorNumber(const std::string& text);
// The scale of the next object from its text: 5 when it does not convert or is
// 0, else its size clamped to 0.01 .. 50.
double placeScale(const std::string& text);
// A stored scale: 0 stands for 5.
double scaleOrDefault(double scale);
// Halves away from zero.
double roundHalfAway(double v);

bool containsNoCase(std::string_view text, std::string_view needle);
std::string formatTwoDecimals(double v);
bool isWindWeather(std::string_view effect);
// A tile label: whole up to 12 bytes; longer ones keep what fits in 11 bytes
// without splitting a character, then "…".
std::string tileLabel(const std::string& text);
