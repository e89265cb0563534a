/*
 * Paints gradients by computing colours from stops and handing them to ImGui as vertex colours,
 * and supplies the layout arithmetic, text pieces and model placement that go with them. The
 * linear and radial gradients differ just in how they turn a point into a position along the
 * stops; both then go through one grid routine, while vertical ones are built from plain bands.
 * Nothing is stored between calls except a constant stop table. The text functions measure with
 * the font that is current, so a caller has to push its font before measuring and keep it for
 * drawing. Model placement first finds the turned bounding box, then derives scale and translation
 * from it.
 */
#include "arena/core/LoaderPaint.h"

#include "gfx/Model.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <glm/common.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace loader {

ImVec4 sampleStops(const Stops& stops, float t) {
    if (stops.empty()) return ImVec4(0, 0, 0, 0);
    if (t <= stops.front().pos) return stops.front().colour;
    for (size_t i = 1; i < stops.size(); ++i) {
        // Finds the first stop at or beyond t, which requires ascending positions. With stops at
        // 0.18 and 0.42, t = 0.3 gives k = 0.5, an even mix. Where two stops share a position,
        // that exact t takes the earlier colour.
        if (t > stops[i].pos) continue;
        const Stop& a = stops[i - 1];
        const Stop& b = stops[i];
        const float k = (t - a.pos) / std::max(b.pos - a.pos, 1e-6f);
        return ImVec4(a.colour.x + (b.colour.x - a.colour.x) * k, a.colour.y + (b.colour.y - a.colour.y) * k,
                      a.colour.z + (b.colour.z - a.colour.z) * k, a.colour.w + (b.colour.w - a.colour.w) * k);
    }
    return stops.back().colour;
}

ImU32 pack(const ImVec4& colour) { return ImGui::ColorConvertFloat4ToU32(colour); }

// Neighbouring cells share their vertices, so colour is called once per grid point, not four times
// per cell.
void fillGradientGrid(ImDrawList* dl, ImVec2 min, ImVec2 max, int cols, int rows, const GridColour& colour,
                      float alpha) {
    // Written as negated comparisons so that a NaN size is rejected along with an empty or
    // reversed rectangle.
    if (!(max.x > min.x) || !(max.y > min.y) || cols < 1 || rows < 1) return;
    // The reservation must match the writes below exactly: 24 x 24 cells need 3456 indices and 625
    // vertices.
    dl->PrimReserve(cols * rows * 6, (cols + 1) * (rows + 1));
    // The atlas's white pixel leaves the vertex colours unchanged under the bound texture.
    const ImVec2 uv = dl->_Data->TexUvWhitePixel;
    // Read after PrimReserve, which can restart the numbering when 16-bit indices run out, and
    // before PrimWriteVtx, which advances it.
    const auto base = static_cast<unsigned>(dl->_VtxCurrentIdx);
    const float w = max.x - min.x, h = max.y - min.y;
    const float fc = static_cast<float>(cols), fr = static_cast<float>(rows);
    for (int j = 0; j <= rows; ++j) {
        const float y = min.y + h * static_cast<float>(j) / fr;
        for (int i = 0; i <= cols; ++i) {
            const float x = min.x + w * static_cast<float>(i) / fc;
            ImVec4 c = colour(x, y);
            c.w *= alpha;
            dl->PrimWriteVtx(ImVec2(x, y), uv, pack(c));
        }
    }
    const auto stride = static_cast<unsigned>(cols + 1);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            // The cell's upper left vertex. With 2 columns the stride is 3, so the cell in column
            // 1, row 1 starts at base + 4 and has corners 4, 5, 8 and 7, split into two triangles.
            const unsigned b = base + static_cast<unsigned>(j) * stride + static_cast<unsigned>(i);
            const unsigned quad[6] = {b, b + 1, b + stride + 1, b, b + stride + 1, b + stride};
            for (unsigned k : quad) dl->PrimWriteIdx(static_cast<ImDrawIdx>(k));
        }
}

// Colours are sampled at grid points alone, so detail between stops that is finer than a cell gets
// blurred; cells sets that limit.
void linearDeg(ImDrawList* dl, ImVec2 min, ImVec2 max, float angleDegrees, const Stops& stops, int cells) {
    const float a = angleDegrees * 3.14159265358979f / 180.0f;
    // The cosine is negated because screen y grows downwards: 0 degrees gives (0, -1), 135 degrees
    // points to the lower right.
    const float dx = std::sin(a), dy = -std::cos(a);
    const float w = max.x - min.x, h = max.y - min.y;
    // The rectangle's extent along the direction, so the extreme corners fall on 0 and 1. A 100 x
    // 100 square at 135 degrees has length 141.4; its upper left corner projects to -70.7, which
    // becomes 0.
    const float length = std::max(std::fabs(w * dx) + std::fabs(h * dy), 0.001f);
    const ImVec2 m((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    fillGradientGrid(
        dl, min, max, cells, cells,
        [&](float x, float y) { return sampleStops(stops, ((x - m.x) * dx + (y - m.y) * dy) / length + 0.5f); }, 1.0f);
}

// Distance is measured in radii, so position 1 lies on the ellipse itself and points outside it
// take the last stop's colour or the mix leading to it.
void radial(ImDrawList* dl, ImVec2 min, ImVec2 max, ImVec2 centre, float rx, float ry, const Stops& stops, int cells,
            float alpha) {
    // The lower bound keeps a zero radius from dividing by zero.
    const float ix = 1.0f / std::max(rx, 0.001f), iy = 1.0f / std::max(ry, 0.001f);
    fillGradientGrid(
        dl, min, max, cells, cells,
        [&](float x, float y) {
            const float u = (x - centre.x) * ix, v = (y - centre.y) * iy;
            return sampleStops(stops, std::sqrt(u * u + v * v));
        },
        alpha);
}

void fillVerticalStops(ImDrawList* dl, ImVec2 min, ImVec2 max, const Stops& stops, float alphaFactor) {
    const float h = max.y - min.y;
    auto at = [&](float t) {
        ImVec4 c = sampleStops(stops, t);
        c.w *= alphaFactor;
        return pack(c);
    };
    // The share of the height painted so far. A stop that does not lie beyond it adds no band, so
    // repeated positions are skipped.
    float q = 0.0f;
    for (const Stop& stop : stops) {
        const float p = std::clamp(stop.pos, 0.0f, 1.0f);
        // If the first stop lies above 0, both ends sample its colour and the strip before it is
        // filled flat.
        if (p > q) fillGradientV(dl, ImVec2(min.x, min.y + q * h), ImVec2(max.x, min.y + p * h), at(q), at(p));
        q = std::max(q, p);
    }
    // Fills the rest when the stops end early: with a last stop at 0.55, the lower 45% takes its
    // colour.
    if (q < 1.0f) {
        const ImU32 c = at(1.0f);
        fillGradientV(dl, ImVec2(min.x, min.y + q * h), max, c, c);
    }
}

ImU32 rgbAlpha(int rgbValue, float alpha) {
    return pack(ImVec4(static_cast<float>((rgbValue >> 16) & 255) / 255.0f,
                       static_cast<float>((rgbValue >> 8) & 255) / 255.0f, static_cast<float>(rgbValue & 255) / 255.0f,
                       alpha));
}

ImU32 fadeColor(ImU32 colour, float factor) {
    ImVec4 c = ImGui::ColorConvertU32ToFloat4(colour);
    c.w *= factor;
    return pack(c);
}

// The length must be exactly 7, so short forms such as "#abc" give the fallback.
ImVec4 hexColor(std::string_view text, const ImVec4& fallback) {
    if (text.size() != 7 || text[0] != '#') return fallback;
    unsigned value = 0;
    int digits = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0) break;
        value = value * 16 + static_cast<unsigned>(d);
        ++digits;
    }
    if (digits == 0) return fallback;
    // The digits read are not shifted up when reading stopped early: "#12zzzz" leaves 0x12, which
    // becomes a blue of 18 with no red or green.
    return ImVec4(static_cast<float>((value >> 16) & 255) / 255.0f, static_cast<float>((value >> 8) & 255) / 255.0f,
                  static_cast<float>(value & 255) / 255.0f, 1.0f);
}

// The curve is given by a parameter u, so the u whose x equals t is searched for first, and then y
// is evaluated there. For the curve (0, 0, 0.58, 1), t = 0.5 leads to u of about 0.626 and a
// result of about 0.68.
float cubicBezierEase(float x1, float y1, float x2, float y2, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    auto X = [&](float u) { return 3 * (1 - u) * (1 - u) * u * x1 + 3 * (1 - u) * u * u * x2 + u * u * u; };
    auto dX = [&](float u) { return 3 * (1 - u) * (1 - u) * x1 + 6 * (1 - u) * u * (x2 - x1) + 3 * u * u * (1 - x2); };
    float u = t;
    // Newton's method, starting from u = t. It stops once close enough, or when the slope is too
    // flat to divide by; the clamp keeps a wild step on the curve.
    for (int step = 0; step < 8; ++step) {
        const float err = X(u) - t;
        if (std::fabs(err) < 1e-5f) break;
        const float slope = dX(u);
        if (std::fabs(slope) < 1e-6f) break;
        u = std::clamp(u - err / slope, 0.0f, 1.0f);
    }
    return 3 * (1 - u) * (1 - u) * u * y1 + 3 * (1 - u) * u * u * y2 + u * u * u;
}

std::vector<std::string> wrapText(std::string_view text, float maxWidth,
                                  const std::function<float(std::string_view)>& measure) {
    std::vector<std::string> lines;
    std::string line, word;
    // Moves the finished word onto the current line, or closes that line and starts the next with
    // it. With one unit per character and a limit of 7, "aa bbb cccc" gives "aa bbb" and "cccc".
    auto flush = [&] {
        // The first word of a line is taken unmeasured, which is how an overlong word stays whole.
        if (line.empty()) {
            line = word;
        } else {
            std::string candidate = line + " " + word;
            if (measure(candidate) > maxWidth) {
                lines.push_back(line);
                line = word;
            } else {
                line = std::move(candidate);
            }
        }
        word.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == '\n') {
            flush();
            // The line is stored even when empty, so two line feeds in a row keep a blank line.
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            }
        } else {
            word += c;
        }
    }
    // The last word has no separator after it. A final line feed leaves nothing here, so it adds
    // no extra line.
    flush();
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> wrapText(std::string_view text, float maxWidth) {
    return wrapText(text, maxWidth, [](std::string_view s) { return textWidth(s); });
}

// A 200 x 100 picture gives 0.5. The result can change between calls once the texture is
// available, so layout built on it may shift.
float textureAspect(const std::string& assetWebPath, float fallback) {
    const UiTexture& tex = loadTexture(assetPath(assetWebPath), false);
    if (tex.id && tex.width > 0) return static_cast<float>(tex.height) / static_cast<float>(tex.width);
    return fallback;
}

std::pair<glm::vec3, glm::vec3> yawBounds(const glm::vec3& boundsMin, const glm::vec3& boundsMax, float yaw) {
    const float c = std::cos(yaw), s = std::sin(yaw);
    // Start values beyond any expected coordinate, so the first corner replaces them.
    glm::vec3 lo(1e9f), hi(-1e9f);
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of corner pick the minimum or maximum per axis, covering the eight
        // combinations.
        const float x = (corner & 1) ? boundsMax.x : boundsMin.x;
        const float y = (corner & 2) ? boundsMax.y : boundsMin.y;
        const float z = (corner & 4) ? boundsMax.z : boundsMin.z;
        // Same turning sense as glm::rotate about +Y, which the transforms below rely on. A box
        // from -1 to 1 turned by 45 degrees reaches 1.414 in x and z; y is unchanged.
        const glm::vec3 p(c * x + s * z, y, c * z - s * x);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo, hi};
}

std::pair<glm::vec3, glm::vec3> yawBounds(const gfx::Model& model, float yaw) {
    return yawBounds(model.boundsMin(), model.boundsMax(), yaw);
}

float layoutScale(float displayHeight, float cardHeight, bool briefShown) {
    float s = std::max(displayHeight / 945.0f, 0.5f);
    // Leaves 16 pixels free and may go below the 0.5 above. At height 720 a card of 1000 units
    // would take 762 pixels, so the scale drops from 0.762 to 0.704.
    if (!briefShown && s * cardHeight > displayHeight - 16.0f) s = std::max((displayHeight - 16.0f) / cardHeight, 0.4f);
    return s;
}

float progressTarget(bool complete, int32_t assetCount, int32_t doneCount) {
    if (complete) return 100.0f;
    if (assetCount <= 0) return 0.0f;
    // Integer division rounds down: 3 of 7 assets give 42.
    return static_cast<float>(doneCount * 100 / std::max(assetCount, 1));
}

glm::mat4 gateModelTransform(const glm::vec3& boundsMin, const glm::vec3& boundsMax, float targetH, int trainingTier,
                             float modelY, float modelZ) {
    constexpr float yaw = 0.2f;
    const auto [lo, hi] = yawBounds(boundsMin, boundsMax, yaw);
    const float height = targetH > 0.0f ? targetH : trainingTier >= 3 ? 1.06f : trainingTier == 2 ? 1.0f : 0.94f;
    // Turning about +Y keeps the height, so the box's y range is the model's own. A model 2 units
    // high at tier 2 gets k = 0.5.
    const float k = height / std::max(hi.y - lo.y, 0.001f);
    // The translation is applied after scale and rotation, so the turned box's values are
    // multiplied by k. If the lowest point is -0.1 and k is 0.5, the model is lifted 0.05 above
    // modelY to put its feet there. Depth is not centred.
    const glm::vec3 move(-(lo.x + hi.x) * 0.5f * k, modelY - k * lo.y, modelZ);
    // Read from right to left: a vertex is scaled, turned, then moved. Another order would
    // invalidate the offsets in move.
    return glm::scale(glm::rotate(glm::translate(glm::mat4(1.0f), move), yaw, glm::vec3(0, 1, 0)), glm::vec3(k));
}

glm::mat4 briefModelTransform(const glm::vec3& boundsMin, const glm::vec3& boundsMax) {
    constexpr float yaw = 0.251327f;
    const auto [lo, hi] = yawBounds(boundsMin, boundsMax, yaw);
    const float k = 0.62f / std::max(hi.y - lo.y, 0.001f);
    const glm::vec3 move(-(lo.x + hi.x) * 0.5f * k, -lo.y * k, -(lo.z + hi.z) * 0.5f * k);
    return glm::scale(glm::rotate(glm::translate(glm::mat4(1.0f), move), yaw, glm::vec3(0, 1, 0)), glm::vec3(k));
}

namespace {
// The length of the UTF-8 character that starts with this byte (a stray continuation byte counts alone).
size_t utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

template <class Each>
void forEachCharacter(std::string_view text, Each&& each) {
    for (size_t i = 0; i < text.size();) {
        // The cut to the remaining bytes handles a character broken off at the end of the text.
        // The length is at least 1, so the loop always advances.
        const size_t n = std::min(utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
        each(text.substr(i, n));
        i += n;
    }
}
}  // namespace

// Spacing counts between characters, not after the last: three characters at spacing 2 and scale 1
// add 4 pixels.
float spacedTextWidth(std::string_view text, float spacing) {
    float width = 0.0f;
    int count = 0;
    forEachCharacter(text, [&](std::string_view ch) {
        width += textWidth(ch);
        ++count;
    });
    return count > 1 ? width + spacing * contentScale() * static_cast<float>(count - 1) : width;
}

void drawSpacedText(ImDrawList* dl, ImVec2 pos, ImU32 colour, std::string_view text, float spacing) {
    const float step = spacing * contentScale();
    forEachCharacter(text, [&](std::string_view ch) {
        drawText(dl, pos, colour, ch);
        pos.x += textWidth(ch) + step;
    });
}

float drawKeyCap(ImDrawList* dl, ImVec2 pos, std::string_view text, float minWidth, float fontUnits) {
    const float s = contentScale();
    // Pushed before measuring, so the key's width fits the font its label is drawn in.
    pushUiFont(fontUnits, true);
    const float kw = std::max(textWidth(text) + 12.0f * s, minWidth * s);
    const float kh = 24.0f * s;
    const float rounding = 4.0f * s;
    const ImVec2 max(pos.x + kw, pos.y + kh);
    // The same shape 2 units lower shows below the key as its thick lower edge; it extends past
    // the 24 units of kh.
    dl->AddRectFilled(ImVec2(pos.x, pos.y + 2.0f * s), ImVec2(max.x, max.y + 2.0f * s), pack(rgb(112, 96, 80)),
                      rounding);
    dl->AddRectFilled(pos, max, pack(rgb(154, 138, 112)), rounding);
    static const Stops face = {{0.0f, rgb(242, 234, 216)}, {0.55f, rgb(212, 196, 160)}, {1.0f, rgb(184, 164, 128)}};
    const ImVec2 innerMin(pos.x + 1.0f, pos.y + 1.0f), innerMax(max.x - 1.0f, max.y - 1.0f);
    dl->PushClipRect(innerMin, innerMax, true);
    fillVerticalStops(dl, innerMin, innerMax, face, 1.0f);
    dl->PopClipRect();
    // The highlight stops short of both ends to stay clear of the rounded corners.
    dl->AddLine(ImVec2(pos.x + 1.0f + 2.0f * s, pos.y + 1.0f), ImVec2(max.x - 1.0f - 2.0f * s, pos.y + 1.0f),
                IM_COL32(255, 255, 255, 140), 1.0f);
    drawTextCentered(dl, pos, max, pack(rgb(42, 36, 32)), text);
    popFont();
    return kw;
}

float drawHintButton(ImDrawList* dl, ImVec2 pos, std::string_view text, int top, int bottom, int border, int textColour,
                     float minWidth, float height) {
    const float s = contentScale();
    pushUiFont(8.0f, true);
    const float bw = std::max(textWidth(text) + 12.0f * s + 2.0f, minWidth * s);
    // The button's height follows the font. With a font size of 10 at scale 1 it is 16, so in a
    // row of 30 it starts 7 pixels down.
    const float b = fontSize() + 4.0f * s + 2.0f;
    const ImVec2 min(pos.x, pos.y + (height - b) * 0.5f), max(pos.x + bw, pos.y + (height - b) * 0.5f + b);
    fillGradientV(dl, min, max, rgbAlpha(top, 1.0f), rgbAlpha(bottom, 1.0f));
    dl->AddRect(min, max, rgbAlpha(border, 1.0f), 2.0f * s, 0, 1.0f);
    drawTextCentered(dl, min, max, rgbAlpha(textColour, 1.0f), text);
    popFont();
    return bw;
}

float drawHintLabel(ImDrawList* dl, ImVec2 pos, float height, std::string_view text, float fontUnits, int colour,
                    bool bold) {
    pushUiFont(fontUnits, bold);
    drawText(dl, ImVec2(pos.x, pos.y + (height - fontSize()) * 0.5f), rgbAlpha(colour, 1.0f), text);
    // Measured before popFont, while the label's own font is still current.
    const float width = textWidth(text);
    popFont();
    return width;
}

}  // namespace loader
