// Draws the two textured button plates of the UI kit and writes them as WebP,
// so the fixture tree carries no committed binaries.
//   vlm_standin_make_buttons <output folder>

#include "tests/standin/WebpFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 64;
constexpr float kRadius = 8.0f;

struct Rgb {
    float r, g, b;
};

Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Same grain on every run: a small integer hash of the pixel position.
float grain(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xff) / 255.0f - 0.5f;
}

// Signed distance from a pixel centre to the rounded plate's outline (negative inside).
float outline(float px, float py) {
    const float hx = kWidth * 0.5f, hy = kHeight * 0.5f;
    const float qx = std::fabs(px - hx) - (hx - kRadius);
    const float qy = std::fabs(py - hy) - (hy - kRadius);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - kRadius;
}

std::vector<std::uint8_t> drawPlate(Rgb top, Rgb bottom) {
    const Rgb border{58, 36, 16};
    const Rgb light{255, 232, 184};
    const Rgb shade{60, 36, 14};
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            const float d = outline(px, py);
            const float depth = -d;
            Rgb c = mix(top, bottom, py / kHeight);
            if (depth < 2.0f) {
                c = border;
            } else if (depth < 6.0f) {
                // Bevel: the upper and left rims catch the light, the others fall into shadow.
                const bool lit = std::min(px, py) <= std::min(kWidth - px, kHeight - py);
                const float strength = 1.0f - (depth - 2.0f) / 4.0f;
                c = lit ? mix(c, light, 0.45f * strength) : mix(c, shade, 0.5f * strength);
            }
            const float g = grain(x, y) * 10.0f;
            const float alpha = std::clamp(0.5f - d, 0.0f, 1.0f);
            auto* p = &rgba[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            p[0] = static_cast<std::uint8_t>(std::clamp(c.r + g, 0.0f, 255.0f));
            p[1] = static_cast<std::uint8_t>(std::clamp(c.g + g, 0.0f, 255.0f));
            p[2] = static_cast<std::uint8_t>(std::clamp(c.b + g, 0.0f, 255.0f));
            p[3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0f));
        }
    }
    return rgba;
}

bool writeWebp(const std::string& file, const std::vector<std::uint8_t>& rgba) {
    return writeWebpFile(file, rgba.data(), kWidth, kHeight, 90.0f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok = writeWebp(folder + "/button-normal.webp", drawPlate({204, 158, 98}, {138, 94, 48})) &&
                    writeWebp(folder + "/button-hover.webp", drawPlate({234, 196, 136}, {180, 132, 76}));
    if (!ok) {
        std::fprintf(stderr, "could not write the button plates to %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
