// Draws the loading screen's pictures for the stand-in's fixture tree: the
// arena entrance seen through its arch and the arch itself, the item icons of
// the loading card, a sand floor and the slow banner, so no binary image is
// committed. The portcullis and the control icons are SVG text in the tree.
//   vlm_standin_make_loader <images folder>   (writes loader/, items/ and arena/ under it)

#include "tests/standin/FixtureArt.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using fixtureart::grain;
using fixtureart::Image;
using fixtureart::Rgba;

// The arch's opening in the 512 x 512 entrance pictures: a round-topped doorway.
bool inOpening(float u, float v) {
    const float cx = 0.5f, half = 0.27f, springLine = 0.42f;
    if (std::fabs(u - cx) > half || v > 0.98f) return false;
    if (v >= springLine) return true;
    const float dx = (u - cx) / half, dy = (v - springLine) / 0.3f;
    return dx * dx + dy * dy <= 1.0f;
}

// Beyond the gate: a sunlit sand floor under the far wall of the arena.
Image arenaBeyond() {
    Image img(512, 512);
    img.paint([](float u, float v, int x, int y) {
        const float n = grain(x / 2, y / 2) * 16.0f;
        if (v > 0.62f) {
            const float light = 0.55f + 0.6f * (1.0f - std::fabs(u - 0.5f)) * (v - 0.62f) / 0.38f;
            return Rgba{(190 + n) * light, (150 + n) * light, (96 + n) * light, 1};
        }
        if (v > 0.3f) {  // the far wall, in blocks
            const int row = y / 22, bx = (x + (row % 2) * 24) % 48;
            const bool mortar = y % 22 < 2 || bx < 2;
            const float light = 0.5f + 0.3f * (v - 0.3f) / 0.32f;
            return mortar ? Rgba{50, 36, 26, 1} : Rgba{(130 + n) * light, (100 + n) * light, (70 + n) * light, 1};
        }
        const float glow = 1.0f - v / 0.3f;  // bright sky over the wall
        return Rgba{200 + 50 * glow, 150 + 60 * glow, 90 + 60 * glow, 1};
    });
    return img;
}

// The stone arch in front of the gladiator: opaque stones, a clear opening.
Image entranceArch() {
    Image img(512, 512);
    img.paint([](float u, float v, int x, int y) {
        if (inOpening(u, v)) return Rgba{0, 0, 0, 0};
        const int row = y / 40, bx = (x + (row % 2) * 44) % 88;
        const bool mortar = y % 40 < 3 || bx < 3;
        const float n = grain(x / 3, y / 3, 1) * 22.0f;
        // Darker near the opening, as if in its shadow.
        float edge = 1.0f;
        for (float d = 0.01f; d <= 0.05f; d += 0.01f)
            if (inOpening(u + d, v) || inOpening(u - d, v) || inOpening(u, v + d)) edge -= 0.09f;
        return mortar ? Rgba{38, 28, 22, 1} : Rgba{(112 + n) * edge, (94 + n) * edge, (78 + n) * edge, 1};
    });
    return img;
}

Image crate() {
    Image img(128, 128);
    img.paint([](float u, float v, int x, int y) {
        if (u < 0.08f || u > 0.92f || v < 0.14f || v > 0.92f) return Rgba{0, 0, 0, 0};
        const bool frame = u < 0.16f || u > 0.84f || v < 0.22f || v > 0.84f || std::fabs(u - v) < 0.05f;
        const float n = grain(x, y / 4, 2) * 26.0f;
        return frame ? Rgba{92 + n, 58 + n, 30, 1} : Rgba{150 + n, 102 + n, 56 + n, 1};
    });
    return img;
}

Image coin(Rgba rim, Rgba face) {
    Image img(128, 128);
    img.paint([=](float u, float v, int, int) {
        const float dx = u - 0.5f, dy = v - 0.5f, r = std::sqrt(dx * dx + dy * dy);
        if (r > 0.44f) return Rgba{0, 0, 0, 0};
        const float shine = 1.0f + 0.35f * (-dx - dy);
        const Rgba c = r > 0.36f || std::fabs(r - 0.22f) < 0.02f ? rim : face;
        return Rgba{c.r * shine, c.g * shine, c.b * shine, 1};
    });
    return img;
}

// A chest spilling gold.
Image jackpot() {
    Image img(128, 128);
    img.paint([](float u, float v, int x, int y) {
        const float n = grain(x, y, 3) * 20.0f;
        if (v > 0.5f && v < 0.9f && u > 0.12f && u < 0.88f)
            return std::fabs(v - 0.64f) < 0.03f ? Rgba{212, 175, 55, 1} : Rgba{120 + n, 70 + n, 34, 1};
        const float dx = u - 0.5f, dy = v - 0.52f;
        if (v <= 0.5f && dx * dx / 0.14f + dy * dy / 0.05f < 1.0f) return Rgba{240 + n, 200 + n, 70, 1};
        return Rgba{0, 0, 0, 0};
    });
    return img;
}

Image sand() {
    Image img(256, 256);
    img.paint([](float, float, int x, int y) {
        const float n = grain(x, y, 4) * 24.0f + grain(x / 8, y / 8, 5) * 18.0f;
        return Rgba{196 + n, 160 + n, 108 + n, 1};
    });
    return img;
}

Image banner() {
    Image img(256, 96);
    img.paint([](float u, float v, int, int) {
        const bool border = u < 0.03f || u > 0.97f || v < 0.08f || v > 0.92f;
        return border ? Rgba{212, 175, 55, 1} : Rgba{120, 20, 20 + 40 * u, 1};
    });
    return img;
}

bool writeWebp(const std::string& path, const Image& img) { return fixtureart::writeWebp(path, img, 85.0f); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <images folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    bool ok = writeWebp(dir + "loader/eingangarena.webp", arenaBeyond()) &&
              fixtureart::writePng(dir + "loader/eingang.png", entranceArch()) &&
              writeWebp(dir + "loader/banner_slow.webp", banner());
    ok = ok && writeWebp(dir + "items/kiste.webp", crate()) &&
         writeWebp(dir + "items/silber.webp", coin(Rgba{150, 156, 166, 1}, Rgba{206, 212, 222, 1})) &&
         writeWebp(dir + "items/gold.webp", coin(Rgba{168, 124, 28, 1}, Rgba{240, 200, 72, 1})) &&
         writeWebp(dir + "items/jackpot.webp", jackpot());
    ok = ok && writeWebp(dir + "arena/floor_sand.webp", sand());
    if (!ok) std::fprintf(stderr, "could not write the loading screen's pictures to %s\n", dir.c_str());
    return ok ? 0 : 1;
}
