// Draws the stones that break out of the login picture's wall and the holes
// they leave, eight of each, as PNG with alpha for the stand-in's fixture tree.
//   vlm_standin_make_wall <output folder>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kW = 96;
constexpr int kH = 84;
constexpr float kPi = 3.14159265f;

float hash(int x, int y, int seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xffff) / 65535.0f;
}

// The outline's radius (1 = touching the image's edge) at an angle: a rough,
// lumpy block that differs per stone.
float outline(float angle, int seed) {
    float r = 0.86f;
    for (int k = 2; k <= 5; ++k)
        r += 0.05f * std::sin(static_cast<float>(k) * angle + hash(k, 7, seed) * 6.28f) / static_cast<float>(k - 1);
    return r;
}

std::uint8_t byte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

// inside: 0 at the outline, growing towards the middle. Soft edge over 3 pixels.
float edgeAlpha(float inside) { return std::clamp(inside * 14.0f, 0.0f, 1.0f); }

std::vector<std::uint8_t> stone(int seed) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(kW) * kH * 4, 0);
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
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * kW + x) * 4];
            p[0] = byte((122.0f + grain) * light);
            p[1] = byte((104.0f + grain) * light);
            p[2] = byte((86.0f + grain) * light);
            p[3] = byte(255.0f * edgeAlpha(inside));
        }
    return px;
}

std::vector<std::uint8_t> hole(int seed) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(kW) * kH * 4, 0);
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
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * kW + x) * 4];
            p[0] = byte(70.0f - 58.0f * depth + grain);
            p[1] = byte(56.0f - 48.0f * depth + grain);
            p[2] = byte(44.0f - 40.0f * depth + grain);
            p[3] = byte(255.0f * edgeAlpha(inside) * (0.8f + 0.2f * depth));
        }
    return px;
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
        const std::vector<std::uint8_t> s = stone(i), h = hole(i);
        ok = ok && stbi_write_png((dir + "login_rubble_" + n + ".png").c_str(), kW, kH, 4, s.data(), kW * 4) != 0;
        ok = ok && stbi_write_png((dir + "login_hole_" + n + ".png").c_str(), kW, kH, 4, h.data(), kW * 4) != 0;
    }
    if (!ok) std::fprintf(stderr, "could not write the wall pictures to %s\n", dir.c_str());
    return ok ? 0 : 1;
}
