// Draws the login screen's pictures for the stand-in's fixture tree (backdrop,
// overlay, four screenshots, logo) and the two role emblems of the applications
// dialog, so no binary image is committed.
//   vlm_standin_make_landing <output folder>

#include "tests/standin/FixtureArt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using fixtureart::grain;
using fixtureart::Image;
using fixtureart::Rgba;
using fixtureart::text;
using fixtureart::textWidth;

// A stone wall lit from the middle, a floor, and a sword standing in it.
Image backdrop() {
    Image img(1280, 720);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const float fx = static_cast<float>(x) / img.fw() - 0.5f, fy = static_cast<float>(y) / img.fh() - 0.45f;
            // Light falls off with an elliptical distance from a point slightly above the middle,
            // faster vertically. The floor of 0.15 keeps the corners from going black or negative:
            // at the top left the root is about 1.08, which would give -0.08.
            const float light = std::max(0.15f, 1.0f - std::sqrt(fx * fx * 2.2f + fy * fy * 3.0f));
            const bool floor = static_cast<float>(y) > img.fh() * 0.78f;
            const int row = y / 36;
            // Odd rows shift by half of the 80-pixel stone, so upright joints don't line up. In
            // row 1 a joint starts at x = 40, in row 0 at x = 0.
            const int bx = (x + (row % 2) * 40) % 80;
            const bool mortar = !floor && (y % 36 < 3 || bx < 3);
            // Dividing by 3 gives each 3 by 3 block of pixels one grain value, coarser than a
            // single pixel.
            const float n = grain(x / 3, y / 3) * 18.0f;
            Rgba c = floor ? Rgba{92 + n, 70 + n, 48 + n, 1} : mortar ? Rgba{40, 30, 24, 1} : Rgba{118 + n, 100 + n, 84 + n, 1};
            c.r *= light;
            // Green and blue are dimmed a little more than red, which warms the light. Alpha is
            // left alone, so the wall stays opaque.
            c.g *= light * 0.92f;
            c.b *= light * 0.85f;
            img.blend(x, y, c);
        }
    // The sword: hilt near (0.443, 0.498), blade down towards the floor.
    const float hx = 0.443f * img.fw(), hy = 0.498f * img.fh(), tx = 0.428f * img.fw(), ty = 0.79f * img.fh();
    // The blade drops about 210 pixels in 400 steps, roughly half a pixel each, so the one-pixel
    // slices leave no gaps. Its half width shrinks from 7 to 1.4, and the tip at y = 569 lies just
    // below the floor's edge at 562.
    for (int i = 0; i <= 400; ++i) {
        const float t = static_cast<float>(i) / 400.0f;
        const float cx = hx + (tx - hx) * t, cy = hy + (ty - hy) * t;
        const float half = 7.0f * (1.0f - t * 0.8f);
        img.fill(cx - half, cy, cx + half, cy + 1.0f, Rgba{196, 200, 210, 1});
        img.fill(cx - 1.0f, cy, cx + 1.0f, cy + 1.0f, Rgba{240, 244, 250, 1});
    }
    // The hilt is drawn after the blade so that the guard covers the blade's upper end.
    img.fill(hx - 34, hy - 6, hx + 34, hy + 4, Rgba{120, 92, 40, 1});  // cross guard
    img.fill(hx - 5, hy - 60, hx + 5, hy - 6, Rgba{70, 40, 22, 1});    // grip
    img.fill(hx - 9, hy - 72, hx + 9, hy - 58, Rgba{150, 118, 50, 1}); // pommel
    return img;
}

// Clear in the middle, dark towards the edges: drawn over everything.
Image overlay() {
    Image img(1280, 720);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const float fx = std::fabs(static_cast<float>(x) / img.fw() - 0.5f) * 2.0f;
            const float fy = std::fabs(static_cast<float>(y) / img.fh() - 0.5f) * 2.0f;
            // High powers keep the middle nearly clear: halfway to a side edge fx is 0.5, its
            // fourth power 0.0625 and the alpha about 0.05. Taking the larger of the two, not
            // their sum, keeps corners no darker than the edges.
            const float edge = std::max(fx * fx * fx * fx, fy * fy * fy * fy * fy * fy);
            img.blend(x, y, Rgba{10, 4, 2, std::clamp(edge * 0.85f, 0.0f, 0.85f)});
        }
    return img;
}

// The kind picks the colours, the caption and the number of figures. It must be 0 to 3, as it
// indexes arrays of four without a check.
Image screenshot(int kind) {
    Image img(320, 180);
    const Rgba sky[4] = {{168, 140, 96, 1}, {60, 70, 90, 1}, {110, 72, 40, 1}, {34, 40, 30, 1}};
    const Rgba ground[4] = {{196, 164, 110, 1}, {80, 80, 80, 1}, {140, 100, 60, 1}, {60, 80, 40, 1}};
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const Rgba c = y < 80 ? sky[kind] : ground[kind];
            const float n = grain(x, y) * 14.0f;
            img.blend(x, y, Rgba{c.r + n, c.g + n, c.b + n, 1});
        }
    // A few figures: gladiators as dark posts with a highlight.
    for (int i = 0; i < 3 + kind; ++i) {
        // The figures share out 240 pixels from x = 40: kind 0 has three, 80 apart, and kind 3 has
        // six, 40 apart. Each is 10 wide, so they don't touch.
        const float x = 40.0f + static_cast<float>(i) * 240.0f / static_cast<float>(3 + kind);
        img.fill(x, 90, x + 10, 140, Rgba{50, 30, 20, 1});
        img.fill(x + 1, 80, x + 9, 90, Rgba{200, 160, 120, 1});
    }
    const char* names[4] = {"ARENA", "LAGER", "MARKT", "LIGA"};
    text(img, names[kind], 8, 8, 3.0f, Rgba{255, 240, 200, 1});
    return img;
}

Image logo() {
    Image img(550, 150);
    img.fill(20, 40, 530, 110, Rgba{60, 20, 10, 0.85f});
    img.fill(20, 40, 530, 44, Rgba{210, 170, 60, 1});
    img.fill(20, 106, 530, 110, Rgba{210, 170, 60, 1});
    const char* title = "VELMORA ORDEL";
    const float scale = 5.0f;
    const float x = (550.0f - textWidth(title) * scale) / 2.0f;
    // The shadow goes first, 3 pixels right and down, so that the gold letters land on top of it.
    text(img, title, x + 3, 52 + 3, scale, Rgba{0, 0, 0, 0.8f});
    text(img, title, x, 52, scale, Rgba{240, 200, 80, 1});
    return img;
}

// A round gold-rimmed emblem with a short word: the applications dialog's role icons.
Image emblem(const char* word, Rgba field) {
    Image img(96, 96);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            // Measures from pixel centres. The middle of 96 pixels lies between 47 and 48, so the
            // half keeps the circle symmetric.
            const float dx = static_cast<float>(x) + 0.5f - 48.0f, dy = static_cast<float>(y) + 0.5f - 48.0f;
            const float r = std::sqrt(dx * dx + dy * dy);
            // Pixels beyond the rim are left untouched, which makes the emblem round. The rim runs
            // from radius 40 to 46.
            if (r > 46.0f) continue;
            // Falls from about 1 in the middle to 0.67 at the rim, so a red of 120 ends near 80.
            const float shade = 1.0f - r / 120.0f;  // lighter in the middle
            img.blend(x, y, r > 40.0f ? Rgba{201, 169, 98, 1} : Rgba{field.r * shade, field.g * shade, field.b * shade, 1});
        }
    const float scale = 3.0f;
    text(img, word, 48.0f - textWidth(word) * scale / 2.0f, 36.0f, scale, Rgba{240, 216, 120, 1});
    return img;
}

bool writeWebp(const std::string& path, const Image& img) { return fixtureart::writeWebp(path, img, 82.0f); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    // The && chain stops at the first failure: later pictures are neither drawn nor written, and
    // files already written stay.
    bool ok = writeWebp(dir + "bg_login.webp", backdrop()) && writeWebp(dir + "bg_lager.webp", overlay()) &&
              writeWebp(dir + "newlogo.webp", logo());
    ok = ok && fixtureart::writePng(dir + "screen1.png", screenshot(0));
    ok = ok && fixtureart::writePng(dir + "chatmod_apply.png", emblem("MOD", Rgba{40, 70, 120, 1})) &&
         fixtureart::writePng(dir + "promoter_apply.png", emblem("PRO", Rgba{120, 40, 30, 1}));
    // Kind i goes to screen i + 1, so kind 1 becomes screen2.webp. Kind 0 is written apart above
    // because it is a PNG.
    for (int i = 1; i < 4; ++i) ok = ok && writeWebp(dir + "screen" + std::to_string(i + 1) + ".webp", screenshot(i));
    if (!ok) std::fprintf(stderr, "could not write the landing pictures to %s\n", dir.c_str());
    return ok ? 0 : 1;
}
