// Draws the bank's pictures for the stand-in's fixture tree: the three section
// tiles and the pack pictures, so no binary image is committed.
//   vlm_standin_make_bank <public folder>

#include "tests/standin/FixtureArt.h"

#include <cstdio>
#include <string>

namespace {

using fixtureart::grain;
using fixtureart::Rgba;

// A pile of coins (or a banner) on a dark ground, with a word across it.
fixtureart::Image coins(Rgba metal, int rows, const char* word) {
    // Coins go first, then the grain, then the word, so the word stays smooth and lies over the
    // coins.
    fixtureart::Image img(200, 120, 0);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j <= i; ++j) {
            // Row i holds i + 1 coins, 26 pixels apart and centred on x = 100: row 2 puts them at
            // 74, 100 and 126.
            const float cx = 100.0f + (static_cast<float>(j) - static_cast<float>(i) / 2.0f) * 26.0f;
            const float cy = 30.0f + static_cast<float>(i) * 20.0f;
            // The darker disc is 2 pixels larger in radius, which leaves a rim around each coin.
            img.disc(cx, cy, 12.0f, Rgba{metal.r * 0.6f, metal.g * 0.6f, metal.b * 0.6f});
            img.disc(cx, cy, 10.0f, metal);
        }
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x)
            if (img.at(x, y)[3] > 0) {
                // Only painted pixels get grain; the same amount goes on all three channels, so a
                // coin varies in brightness and not in hue.
                const float n = grain(x, y) * 18.0f;
                std::uint8_t* p = img.at(x, y);
                img.set(x, y, Rgba{static_cast<float>(p[0]) + n, static_cast<float>(p[1]) + n, static_cast<float>(p[2]) + n});
            }
    fixtureart::text(img, word, 100.0f - fixtureart::textWidth(word), 100.0f, 2.0f, Rgba{255, 240, 200});
    return img;
}

}  // namespace

// Exits with 2 on a wrong argument count, 1 when a picture could not be written and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <public folder>\n", argv[0]);
        return 2;
    }
    const std::string root = std::string(argv[1]) + "/assets/images/";
    const Rgba gold{230, 180, 40}, silver{200, 200, 210}, red{190, 50, 40}, blue{60, 110, 200}, green{70, 160, 80};
    bool ok = fixtureart::writePng(root + "p1.png", coins(gold, 4, "GOLD"));
    // Because && stops at the first false, a failed write also skips drawing and writing all later
    // pictures.
    ok = ok && fixtureart::writePng(root + "p2.png", coins(red, 3, "PREMIUM"));
    ok = ok && fixtureart::writePng(root + "p3.png", coins(blue, 3, "VORTEIL"));
    ok = ok && fixtureart::writePng(root + "bank/gold1.png", coins(gold, 2, "100"));
    ok = ok && fixtureart::writePng(root + "bank/gold2.png", coins(gold, 3, "500"));
    ok = ok && fixtureart::writePng(root + "bank/silver.png", coins(silver, 3, "SILBER"));
    ok = ok && fixtureart::writePng(root + "bank/premium.png", coins(red, 2, "TAGE"));
    ok = ok && fixtureart::writePng(root + "bank/doppler.png", coins(blue, 2, "X2"));
    ok = ok && fixtureart::writePng(root + "bank/sp.png", coins(green, 2, "SP"));
    ok = ok && fixtureart::writePng(root + "bank/mercenary.png", coins(silver, 1, "SOELDNER"));
    if (!ok) std::fprintf(stderr, "could not write the bank pictures under %s\n", root.c_str());
    return ok ? 0 : 1;
}
