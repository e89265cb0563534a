// Draws the launcher's two pictures for the stand-in's fixture tree: the
// gladiator beside the news and the logo below him, both PNG with
// transparency, so no binary image is committed.
//   vlm_standin_make_launcher <public folder>

#include "tests/standin/FixtureArt.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using fixtureart::Image;
using fixtureart::Rgba;

// An ellipse lit from the upper left.
void ellipse(Image& img, float cx, float cy, float rx, float ry, Rgba c) {
    for (int y = static_cast<int>(cy - ry); y <= static_cast<int>(cy + ry); ++y)
        for (int x = static_cast<int>(cx - rx); x <= static_cast<int>(cx + rx); ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - cx) / rx, dy = (static_cast<float>(y) + 0.5f - cy) / ry;
            const float d = dx * dx + dy * dy;
            if (d > 1.0f) continue;
            const float light = 1.0f - 0.35f * std::clamp(dx * 0.6f + dy * 0.8f + 0.3f, 0.0f, 1.0f);
            img.blend(x, y, Rgba{c.r * light, c.g * light, c.b * light, c.a * std::min(1.0f, (1.0f - d) * 12.0f)});
        }
}

// A quadrilateral given clockwise, filled by scanline.
void quad(Image& img, const float (&xs)[4], const float (&ys)[4], Rgba c) {
    const float top = std::min({ys[0], ys[1], ys[2], ys[3]}), bottom = std::max({ys[0], ys[1], ys[2], ys[3]});
    for (int y = static_cast<int>(top); y <= static_cast<int>(bottom); ++y) {
        const float fy = static_cast<float>(y) + 0.5f;
        float left = 1e9f, right = -1e9f;
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            if ((ys[i] <= fy && ys[j] > fy) || (ys[j] <= fy && ys[i] > fy)) {
                const float x = xs[i] + (fy - ys[i]) / (ys[j] - ys[i]) * (xs[j] - xs[i]);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (left < right) img.fill(left, static_cast<float>(y), right, static_cast<float>(y) + 1.0f, c);
    }
}

// A standing gladiator in bronze and red: crested helmet, shoulders, a round
// shield on his left and a spear on his right, on a transparent ground.
Image gladiator() {
    Image img(360, 600);
    const Rgba skin{196, 140, 100, 1}, bronze{184, 134, 58, 1}, darkBronze{120, 82, 34, 1}, red{150, 28, 22, 1},
        leather{92, 56, 30, 1}, steel{190, 196, 204, 1};
    // Spear behind everything.
    img.fill(268, 20, 274, 590, Rgba{110, 76, 40, 1});
    quad(img, {271, 282, 271, 260}, {0, 40, 70, 40}, steel);
    // Cloak.
    quad(img, {110, 250, 290, 70}, {150, 150, 520, 520}, red);
    // Legs and greaves.
    img.fill(140, 420, 170, 580, skin);
    img.fill(190, 420, 220, 580, skin);
    img.fill(138, 500, 172, 585, darkBronze);
    img.fill(188, 500, 222, 585, darkBronze);
    // Kilt of leather strips.
    for (int i = 0; i < 7; ++i) {
        const float x = 128.0f + static_cast<float>(i) * 15.0f;
        img.fill(x, 370, x + 12.0f, 440, i % 2 ? leather : Rgba{120, 74, 40, 1});
    }
    // Torso armour.
    quad(img, {130, 230, 222, 138}, {160, 160, 380, 380}, bronze);
    img.fill(150, 210, 210, 216, darkBronze);
    img.fill(150, 260, 210, 266, darkBronze);
    img.fill(150, 310, 210, 316, darkBronze);
    // Arms.
    img.fill(222, 170, 250, 330, skin);
    img.fill(246, 300, 282, 330, skin);
    ellipse(img, 236, 168, 30, 22, bronze);
    ellipse(img, 124, 168, 30, 22, bronze);
    // Head and crested helmet.
    ellipse(img, 180, 110, 34, 40, skin);
    ellipse(img, 180, 92, 40, 34, bronze);
    img.fill(152, 96, 208, 108, Rgba{30, 20, 14, 1});
    for (int i = 0; i < 9; ++i) ellipse(img, 180, 58 - static_cast<float>(i) * 4, 10 + static_cast<float>(i) * 5, 10, red);
    // Round shield.
    ellipse(img, 108, 290, 86, 90, darkBronze);
    ellipse(img, 108, 290, 76, 80, bronze);
    ellipse(img, 108, 290, 18, 18, steel);
    return img;
}

Image logo() {
    Image img(720, 200);
    img.fill(20, 50, 700, 150, Rgba{60, 20, 10, 0.9f});
    img.fill(20, 50, 700, 56, Rgba{210, 170, 60, 1});
    img.fill(20, 144, 700, 150, Rgba{210, 170, 60, 1});
    const char* title = "VELMORA ORDEL";
    const float scale = 7.0f;
    const float x = (720.0f - fixtureart::textWidth(title) * scale) / 2.0f;
    fixtureart::text(img, title, x + 4, 66 + 4, scale, Rgba{0, 0, 0, 0.8f});
    fixtureart::text(img, title, x, 66, scale, Rgba{240, 200, 80, 1});
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <public folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const bool ok = fixtureart::writePng(dir + "assets/ordel-reference/gladiator-torvan.png", gladiator()) &&
                    fixtureart::writePng(dir + "assets/images/newlogo.png", logo());
    if (!ok) std::fprintf(stderr, "could not write the launcher pictures under %s\n", dir.c_str());
    return ok ? 0 : 1;
}
