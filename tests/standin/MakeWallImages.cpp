// Draws the stones that break out of the login picture's wall and the holes
// they leave, eight of each, as PNG with alpha for the stand-in's fixture tree.
//   vlm_standin_make_wall <output folder>

#include "tests/standin/FixtureArt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int kW = 96;
constexpr int kH = 84;
constexpr float kPi = 3.14159265f;

using fixtureart::Image;
using fixtureart::toByte;

// 0..1, finer than the kit's grain.
float hash(int x, int y, int seed) { return static_cast<float>(fixtureart::pixelHash(x, y, seed) & 0xffff) / 65535.0f; }

// The outline's radius (1 = touching the image's edge) at an angle: a rough,
// lumpy block that differs per stone.
float outline(float angle, int seed) {
    float r = 0.86f;
    for (int k = 2; k <= 5; ++k)
        r += 0.05f * std::sin(static_cast<float>(k) * angle + hash(k, 7, seed) * 6.28f) / static_cast<float>(k - 1);
    return r;
}

// inside: 0 at the outline, growing towards the middle. Soft edge over 3 pixels.
float edgeAlpha(float inside) { return std::clamp(inside * 14.0f, 0.0f, 1.0f); }

Image stone(int seed) {
    Image img(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float fx = (static_cast<float>(x) + 0.5f) / kW * 2.0f - 1.0f;
            const float fy = (static_cast<float>(y) + 0.5f) / kH * 2.0f - 1.0f;
            const float rho = std::sqrt(fx * fx + fy * fy);
            const float inside = outline(std::atan2(fy, fx), seed) - rho;
            if (inside <= 0.0f) continue;
            // Lit from the top left, darker towards the lower right edge.
            const float light = 0.75f + 0.35f * std::clamp(-(fx + fy) * 0.6f, -1.0f, 1.0f) - 0.25f * (1.0f - std::min(inside * 5.0f, 1.0f));
            const float grain = (hash(x / 2, y / 2, seed) - 0.5f) * 30.0f;
            std::uint8_t* p = img.at(x, y);
            p[0] = toByte((122.0f + grain) * light);
            p[1] = toByte((104.0f + grain) * light);
            p[2] = toByte((86.0f + grain) * light);
            p[3] = toByte(255.0f * edgeAlpha(inside));
        }
    return img;
}

Image hole(int seed) {
    Image img(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float fx = (static_cast<float>(x) + 0.5f) / kW * 2.0f - 1.0f;
            const float fy = (static_cast<float>(y) + 0.5f) / kH * 2.0f - 1.0f;
            const float rho = std::sqrt(fx * fx + fy * fy);
            const float inside = outline(std::atan2(fy, fx) + kPi / 5.0f, seed + 50) - rho;
            if (inside <= 0.0f) continue;
            // Near black deep inside; a lighter broken rim where the stone sat.
            const float depth = std::min(inside * 3.0f, 1.0f);
            const float grain = (hash(x / 2, y / 2, seed + 50) - 0.5f) * 16.0f;
            std::uint8_t* p = img.at(x, y);
            p[0] = toByte(70.0f - 58.0f * depth + grain);
            p[1] = toByte(56.0f - 48.0f * depth + grain);
            p[2] = toByte(44.0f - 40.0f * depth + grain);
            p[3] = toByte(255.0f * edgeAlpha(inside) * (0.8f + 0.2f * depth));
        }
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = true;
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        ok = ok && fixtureart::writePng(dir + "login_rubble_" + n + ".png", stone(i));
        ok = ok && fixtureart::writePng(dir + "login_hole_" + n + ".png", hole(i));
    }
    if (!ok) std::fprintf(stderr, "could not write the wall pictures to %s\n", dir.c_str());
    return ok ? 0 : 1;
}
