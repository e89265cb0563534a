// Draws the arena's fixture pictures for the stand-in's fixture tree:
// - the level's walk-block overlay as PNG with alpha: 64 x 64 cells, a wall
//   across rows 20 to 23 (alpha 255), a faint haze in the first column (alpha
//   30, under the blocking threshold) and open ground elsewhere;
// - the leave dialog's two pictures, a tall gate at dusk (leaving) and a dark
//   red fallen shield (death), different enough to tell apart on a screenshot.
//   vlm_standin_make_arena <overlay folder> <picture folder>

#include "tests/standin/FixtureArt.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

bool writeOverlay(const std::string& folder) {
    constexpr int kSide = 64;
    fixtureart::Image img(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = 120;
            p[1] = 40;
            p[2] = 30;
            if (y >= 20 && y <= 23) p[3] = 255;
            else if (x == 0) p[3] = 30;
        }
    }
    return fixtureart::writePng(folder + "/walk_block.png", img);
}

// A gate of light at the end of a sandy road under an evening sky.
bool writeLeavePicture(const std::string& folder) {
    using fixtureart::Rgba;
    fixtureart::Image img(96, 160);
    img.paint([](float u, float v, int x, int y) {
        const Rgba sky = fixtureart::mix(Rgba{40, 52, 96}, Rgba{214, 140, 70}, v / 0.6f);
        const Rgba sand = fixtureart::mix(Rgba{150, 112, 64}, Rgba{90, 64, 36}, (v - 0.6f) / 0.4f);
        Rgba c = v < 0.6f ? sky : sand;
        const float road = std::fabs(u - 0.5f) < 0.08f + (v - 0.6f) * 0.6f && v >= 0.6f ? 1.0f : 0.0f;
        c = fixtureart::mix(c, Rgba{196, 170, 120}, road * 0.7f);
        const float g = fixtureart::grain(x, y, 3) * 12.0f;
        return Rgba{c.r + g, c.g + g, c.b + g};
    });
    img.fill(30, 40, 66, 96, Rgba{70, 50, 36});
    img.fill(38, 50, 58, 96, Rgba{255, 226, 150});
    img.disc(48, 50, 10, Rgba{255, 226, 150});
    return fixtureart::writeWebp(folder + "/verlassenimg.webp", img, 90.0f);
}

// A cracked shield on dark red ground.
bool writeDeathPicture(const std::string& folder) {
    using fixtureart::Rgba;
    fixtureart::Image img(96, 160);
    img.paint([](float, float v, int x, int y) {
        const Rgba c = fixtureart::mix(Rgba{70, 10, 12}, Rgba{24, 4, 6}, v);
        const float g = fixtureart::grain(x, y, 7) * 10.0f;
        return Rgba{c.r + g, c.g + g, c.b + g};
    });
    img.disc(48, 84, 30, Rgba{150, 150, 160});
    img.disc(48, 84, 24, Rgba{96, 96, 110});
    for (int i = 0; i < 40; ++i) {
        const float f = static_cast<float>(i);
        img.fill(34.0f + f * 0.7f, 60.0f + f * 1.2f, 37.0f + f * 0.7f, 62.0f + f * 1.2f, Rgba{20, 4, 6});
    }
    return fixtureart::writeWebp(folder + "/tod.webp", img, 90.0f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <overlay folder> <picture folder>\n", argv[0]);
        return 2;
    }
    if (!writeOverlay(argv[1]) || !writeLeavePicture(argv[2]) || !writeDeathPicture(argv[2])) {
        std::fprintf(stderr, "could not write the arena's pictures\n");
        return 1;
    }
    return 0;
}
