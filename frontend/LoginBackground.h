#pragma once
// Pure parts of the login background: the screen's random generator, the
// wall spots whose stones break out, the frame step and the blade file.

#include <cstdint>
#include <string>

namespace loginbg {

// One draw of the linear congruential generator: advances the state and gives
// its upper 24 bits as a number in [0, 1).
inline float nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
}

// The frame time the animation advances by: stalls and zero steps become one 60 Hz frame.
inline float animationStep(float dt) { return (dt > 0.0f && dt <= 0.1f) ? dt : 0.016f; }

// A stone of the wall: its spot as fractions of the drawn picture and its two images.
struct WallSpot {
    float x, y;
    const char* stone;
    const char* hole;
};

inline constexpr int kWallSpotCount = 8;
inline constexpr WallSpot kWallSpots[kWallSpotCount] = {
    {0.39f, 0.44f, "assets/images/login_rubble_0.png", "assets/images/login_hole_0.png"},
    {0.355f, 0.39f, "assets/images/login_rubble_1.png", "assets/images/login_hole_1.png"},
    {0.33f, 0.47f, "assets/images/login_rubble_2.png", "assets/images/login_hole_2.png"},
    {0.305f, 0.35f, "assets/images/login_rubble_3.png", "assets/images/login_hole_3.png"},
    {0.42f, 0.40f, "assets/images/login_rubble_4.png", "assets/images/login_hole_4.png"},
    {0.781f, 0.278f, "assets/images/login_rubble_5.png", "assets/images/login_hole_5.png"},
    {0.37f, 0.30f, "assets/images/login_rubble_6.png", "assets/images/login_hole_6.png"},
    {0.34f, 0.52f, "assets/images/login_rubble_7.png", "assets/images/login_hole_7.png"},
};

// The blade file's place under the asset root.
inline constexpr const char* kBladeFile = "assets/images/login_blade.json";

// The three points that place the blood: fractions of the drawn picture.
struct BladePoints {
    float hiltX = 0.443f, hiltY = 0.498f, tipX = 0.428f, tipY = 0.576f, poolX = 0.428f, poolY = 0.835f;
};

// The file's text: a JSON object, 2-blank indent, keys in byte order, the
// floats widened to double, CR LF line ends.
std::string formatBladeFile(const BladePoints& points);

// Reads the file's text over the points: each of the six keys that holds a
// number is taken, clamped to [0, 1]; anything else changes nothing.
void applyBladeFile(const std::string& text, BladePoints& points);

}  // namespace loginbg
