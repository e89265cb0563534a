#pragma once
// Painting helpers of the loading screen: colour-stop gradients drawn as
// vertex-coloured grids (no textures), colours, the CSS timing curve, word
// wrapping, picture proportions and a model's turned bounding box.
// Main thread, inside an ImGui frame; lengths are screen pixels.

#include <imgui.h>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gfx {
class Model;
}

namespace loader {

// One gradient colour stop: its place along the gradient (0..1) and a straight RGBA colour.
struct Stop {
    float pos = 0.0f;
    ImVec4 colour;
};
using Stops = std::vector<Stop>;

// rgb(r, g, b) with components 0..255 and an alpha 0..1.
inline ImVec4 rgb(int r, int g, int b, float a = 1.0f) {
    return ImVec4(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, a);
}

// The colour at t: the first colour up to the first stop, the last beyond the
// last, else the mix of the two stops around t. No stops: transparent black.
ImVec4 sampleStops(const Stops& stops, float t);

// A grid of cols x rows cells over min..max whose vertices take colour(x, y)
// (alpha times alpha); the rasteriser blends between them. One reservation.
using GridColour = std::function<ImVec4(float x, float y)>;
void fillGradientGrid(ImDrawList* dl, ImVec2 min, ImVec2 max, int cols, int rows, const GridColour& colour,
                      float alpha);

// A CSS-style linear gradient: 0 degrees runs bottom to top, 90 left to right.
void linearDeg(ImDrawList* dl, ImVec2 min, ImVec2 max, float angleDegrees, const Stops& stops, int cells);
// An elliptic gradient around centre with radii rx, ry over the rectangle.
void radial(ImDrawList* dl, ImVec2 min, ImVec2 max, ImVec2 centre, float rx, float ry, const Stops& stops, int cells,
            float alpha);
// A vertical multi-stop gradient, one band per pair of stops.
void fillVerticalStops(ImDrawList* dl, ImVec2 min, ImVec2 max, const Stops& stops, float alphaFactor);

ImU32 pack(const ImVec4& colour);
// 0xRRGGBB and an alpha 0..1, packed.
ImU32 rgbAlpha(int rgb, float alpha);
// The packed colour with its alpha multiplied by factor.
ImU32 fadeColor(ImU32 colour, float factor);
// "#" and six hexadecimal digits (reading stops at the first other character);
// anything else, or not one digit, gives the fallback.
ImVec4 hexColor(std::string_view text, const ImVec4& fallback);

// The CSS cubic-bezier timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1) at t in 0..1.
float cubicBezierEase(float x1, float y1, float x2, float y2, float t);

// Greedy word wrap measured with the current font; a line feed ends a line,
// a word wider than maxWidth stays whole on its own line.
std::vector<std::string> wrapText(std::string_view text, float maxWidth);
// The same with any measure, for callers and tests without a font.
std::vector<std::string> wrapText(std::string_view text, float maxWidth,
                                  const std::function<float(std::string_view)>& measure);

// Height over width of an asset's texture, or the fallback while it has none.
float textureAspect(const std::string& assetWebPath, float fallback);

// The model's bounding box turned by yaw about +Y, as the box around the turned corners.
std::pair<glm::vec3, glm::vec3> yawBounds(const glm::vec3& boundsMin, const glm::vec3& boundsMax, float yaw);
std::pair<glm::vec3, glm::vec3> yawBounds(const gfx::Model& model, float yaw);

// The screen's layout scale for a display H pixels high: 945 pixels are 1,
// never below 0.5; the loading card (cardHeight unscaled) is shrunk to fit,
// down to 0.4; the brief's card is never shrunk for its height.
float layoutScale(float displayHeight, float cardHeight, bool briefShown);

// The progress bar's target percent: 100 once complete, else the share of
// boot assets done, in whole percent (0 without assets).
float progressTarget(bool complete, int32_t assetCount, int32_t doneCount);

// Where the gate and the brief stand their gladiator: translation x rotation
// about +Y x uniform scale, from the model's bounding box.
// The gate: height targetH when above 0, else by training tier (1.06 from
// tier 3, 1.0 for tier 2, 0.94 below); turned 0.2 rad, centred in x, feet at
// modelY, at depth modelZ.
glm::mat4 gateModelTransform(const glm::vec3& boundsMin, const glm::vec3& boundsMax, float targetH, int trainingTier,
                             float modelY, float modelZ);
// The brief: 0.62 high, turned 0.251327 rad, centred in x and z, feet at 0.
glm::mat4 briefModelTransform(const glm::vec3& boundsMin, const glm::vec3& boundsMax);

// ---- Text pieces of the loading card and the brief (lengths in unscaled units times contentScale)

// Each UTF-8 character drawn by itself, the pen advancing by its advance plus spacing x scale.
void drawSpacedText(ImDrawList* dl, ImVec2 pos, ImU32 colour, std::string_view text, float spacing);
float spacedTextWidth(std::string_view text, float spacing);
// A keyboard key; returns its width.
float drawKeyCap(ImDrawList* dl, ImVec2 pos, std::string_view text, float minWidth, float fontUnits);
// A small drawn button picture, vertically centred in height below pos.y; returns its width.
float drawHintButton(ImDrawList* dl, ImVec2 pos, std::string_view text, int top, int bottom, int border, int textColour,
                     float minWidth, float height);
// Text vertically centred in height, left-aligned at pos; returns its width.
float drawHintLabel(ImDrawList* dl, ImVec2 pos, float height, std::string_view text, float fontUnits, int colour,
                    bool bold);

}  // namespace loader
