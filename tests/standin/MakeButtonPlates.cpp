// Draws the two textured button plates of the UI kit and writes them as WebP,
// so the fixture tree carries no committed binaries.
//   vlm_standin_make_buttons <output folder>

#include "tests/standin/FixtureArt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 64;
constexpr float kRadius = 8.0f;

using fixtureart::grain;
using fixtureart::Image;
using fixtureart::mix;
using fixtureart::Rgba;
using fixtureart::toByte;

// Signed distance from a pixel centre to the rounded plate's outline (negative inside).
float outline(float px, float py) {
    const float hx = kWidth * 0.5f, hy = kHeight * 0.5f;
    const float qx = std::fabs(px - hx) - (hx - kRadius);
    const float qy = std::fabs(py - hy) - (hy - kRadius);
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - kRadius;
}

Image drawPlate(Rgba top, Rgba bottom) {
    const Rgba border{58, 36, 16};
    const Rgba light{255, 232, 184};
    const Rgba shade{60, 36, 14};
    Image img(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            const float d = outline(px, py);
            const float depth = -d;
            Rgba c = mix(top, bottom, py / kHeight);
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
            std::uint8_t* p = img.at(x, y);
            p[0] = toByte(c.r + g);
            p[1] = toByte(c.g + g);
            p[2] = toByte(c.b + g);
            p[3] = static_cast<std::uint8_t>(std::lround(alpha * 255.0f));
        }
    }
    return img;
}

bool writeWebp(const std::string& file, const Image& img) { return fixtureart::writeWebp(file, img, 90.0f); }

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
