// Draws the arena level fixture's walk-block overlay as PNG with alpha for the
// stand-in's fixture tree: 64 x 64 cells, a wall across rows 20 to 23 (alpha
// 255), a faint haze in the first column (alpha 30, under the blocking
// threshold) and open ground elsewhere.
//   vlm_standin_make_arena <output folder>

#include "tests/standin/FixtureArt.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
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
    const std::string path = std::string(argv[1]) + "/walk_block.png";
    if (!fixtureart::writePng(path, img)) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
