// Draws the league page's pictures for the stand-in's fixture tree: the tab
// strip background, the fighting places'
// card pictures and the gladiators' portraits, so no binary image is committed.
//   vlm_standin_make_league <public folder>

#include "tests/standin/FixtureArt.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using fixtureart::grain;
using fixtureart::Rgba;
using fixtureart::text;

// Opaque from the start: every picture is painted over a white ground.
struct Image : fixtureart::Image {
    // The base constructor gets 255 here, so code in this file uses this Image and not the kit's
    // own.
    Image(int width, int height) : fixtureart::Image(width, height, 255) {}
};

// Blends from the top colour in the first row to the bottom colour in the last: in a picture 52
// rows high, t is 0 at row 0 and 1 at row 51. The max() keeps a picture of one row from dividing
// by zero. One grain value goes to all three channels, so the noise changes brightness and not
// hue.
void gradient(Image& img, Rgba top, Rgba bottom, float noise) {
    for (int y = 0; y < img.h; ++y) {
        const float t = static_cast<float>(y) / static_cast<float>(std::max(1, img.h - 1));
        for (int x = 0; x < img.w; ++x) {
            const float n = grain(x, y) * noise;
            img.blend(x, y, Rgba{top.r + (bottom.r - top.r) * t + n, top.g + (bottom.g - top.g) * t + n, top.b + (bottom.b - top.b) * t + n});
        }
    }
}

// An arena seen from its stands: sky, a ring wall with arches, sand, a few fighters.
Image arena(Rgba sky, Rgba sand, Rgba wall, int fighters, const char* word) {
    // The bands, arches and figures below are placed in pixels for this size, so a new size needs
    // new numbers there.
    Image img(236, 160);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const float n = grain(x, y) * 16.0f;
            const Rgba c = y < 58 ? sky : y < 96 ? wall : sand;
            // The sky darkens downwards, from 1.0 at row 0 to about 0.64 at row 57; wall and sand
            // keep their full colour.
            const float shade = y < 58 ? 1.0f - static_cast<float>(y) / 160.0f : 1.0f;
            img.blend(x, y, Rgba{c.r * shade + n, c.g * shade + n, c.b * shade + n});
        }
    // Arches are 14 pixels wide and start every 26, so the ninth runs from 216 to 230 and still
    // fits the width of 236.
    for (int i = 0; i < 9; ++i) img.fill(8.0f + static_cast<float>(i) * 26.0f, 68, 22.0f + static_cast<float>(i) * 26.0f, 94, Rgba{20, 14, 10});
    for (int i = 0; i < fighters; ++i) {
        // Shares 180 pixels among the fighters: four stand at 30, 75, 120 and 165, a single one at
        // 30.
        const float x = 30.0f + static_cast<float>(i) * 180.0f / static_cast<float>(std::max(1, fighters));
        img.fill(x, 112, x + 8, 142, Rgba{40, 24, 16});
        img.disc(x + 4, 106, 5, Rgba{190, 150, 110});
    }
    text(img, word, 8, 6, 2.0f, Rgba{255, 236, 190});
    return img;
}

Image parchment() {
    Image img(1200, 52);
    gradient(img, Rgba{214, 186, 136}, Rgba{176, 140, 92}, 22.0f);
    img.fill(0, 0, 1200, 2, Rgba{120, 88, 52});
    img.fill(0, 50, 1200, 52, Rgba{90, 62, 36});
    return img;
}


Image portrait(Rgba tunic, Rgba hair) {
    Image img(128, 160);
    gradient(img, Rgba{60, 40, 30}, Rgba{24, 14, 10}, 10.0f);
    // Painted from back to front: the neck overlaps the shoulders, the head covers the top of the
    // neck, and the hair covers the top of the head.
    img.fill(30, 96, 98, 160, tunic);                // shoulders
    img.fill(54, 84, 74, 100, Rgba{200, 156, 120});  // neck
    img.disc(64, 62, 26, Rgba{214, 170, 132});        // head
    img.fill(38, 34, 90, 50, hair);                  // hair
    img.fill(52, 60, 58, 66, Rgba{30, 20, 16});
    img.fill(70, 60, 76, 66, Rgba{30, 20, 16});
    return img;
}

bool write(const std::string& path, const Image& img) { return fixtureart::writeWebp(path, img, 85.0f); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <public folder>\n", argv[0]);
        return 2;
    }
    const std::string root = std::string(argv[1]) + "/assets/";
    // Once a write fails, the && chain skips the rest, and their pictures are not even drawn.
    // Files written before that stay on disk, and the exit code is 1.
    bool ok = write(root + "ordel-reference/navigation-bg.webp", parchment());
    ok = ok && write(root + "images/liga/ostrum.webp", arena({120, 150, 200}, {210, 180, 120}, {150, 120, 90}, 4, "OSTRUM"));
    ok = ok && write(root + "images/liga/sandgrube.webp", arena({230, 170, 90}, {230, 200, 140}, {170, 120, 70}, 3, "SAND"));
    ok = ok && write(root + "images/liga/uebung.webp", arena({140, 170, 190}, {160, 140, 100}, {110, 100, 90}, 2, "UEBUNG"));
    ok = ok && write(root + "images/liga/katakomben.webp", arena({30, 30, 40}, {80, 70, 60}, {60, 50, 45}, 1, "KATAKOMBEN"));
    ok = ok && write(root + "images/liga/clan.webp", arena({90, 60, 120}, {190, 160, 110}, {120, 90, 110}, 5, "CLAN"));
    ok = ok && write(root + "images/liga/festung.webp", arena({100, 120, 140}, {120, 130, 110}, {90, 90, 100}, 2, "FESTUNG"));
    ok = ok && write(root + "images/liga/wald.webp", arena({40, 70, 40}, {70, 90, 50}, {30, 50, 30}, 1, "WALD"));
    ok = ok && write(root + "images/chars/versus.webp", portrait({140, 30, 20}, {40, 24, 14}));
    ok = ok && write(root + "images/chars/tessa.webp", portrait({30, 70, 120}, {170, 110, 40}));
    ok = ok && write(root + "images/chars/brutus.webp", portrait({60, 90, 40}, {20, 20, 20}));
    if (!ok) std::fprintf(stderr, "could not write the league pictures under %s\n", root.c_str());
    return ok ? 0 : 1;
}
