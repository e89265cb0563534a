// Draws the arena head-up display's pictures for the stand-in's fixture tree:
// two dust cards (a heap of tin and of fire dust; the poison card's picture is
// the camp's), the game's logo
// hanging below the top bar, the special skill's icon, two belt items and the
// sleep sign drawn over a sleeping creature.
//   vlm_standin_make_hud <public folder>
// Every picture comes out the same on every run.

#include "tests/standin/FixtureArt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using fixtureart::Image;
using fixtureart::Rgba;

// A heap of dust on a transparent ground, with grains in the dust's colour.
Image dustHeap(Rgba dark, Rgba light, int seed) {
    Image img(96, 96);
    img.paint([&](float u, float v, int x, int y) {
        // A half-ellipse standing on the lower edge.
        const float dx = (u - 0.5f) / 0.42f;
        const float dy = (v - 0.86f) / 0.55f;
        const float r = dx * dx + dy * dy;
        if (r > 1.0f || v > 0.86f) return Rgba{0, 0, 0, 0.0f};
        const float shade = std::clamp(1.0f - v + 0.25f * fixtureart::grain(x, y, seed), 0.0f, 1.0f);
        return fixtureart::mix(dark, light, shade);
    });
    for (int i = 0; i < 40; ++i) {
        const float x = 14.0f + static_cast<float>(fixtureart::pixelHash(i, 1, seed) % 68);
        const float y = 46.0f + static_cast<float>(fixtureart::pixelHash(i, 2, seed) % 34);
        img.disc(x, y, 1.6f, Rgba{light.r, light.g, light.b, 0.9f});
    }
    return img;
}

// A banner of gold letters across the top; the rest stays transparent, so the
// notice box below the top bar shows through.
Image logo() {
    Image img(260, 118);
    img.fill(10.0f, 0.0f, 250.0f, 33.0f, Rgba{90, 14, 10, 0.85f});
    const char* title = "ORDEL";
    const float scale = 4.0f;
    const float width = fixtureart::textWidth(title) * scale;
    fixtureart::text(img, title, (260.0f - width) * 0.5f, 3.0f, scale, Rgba{255, 215, 0});
    return img;
}

Image skillIcon() {
    Image img(64, 64);
    img.disc(32.0f, 32.0f, 30.0f, Rgba{40, 90, 200});
    // A raised fist's block: the strength skill.
    img.fill(20.0f, 18.0f, 44.0f, 46.0f, Rgba{240, 200, 120});
    img.fill(20.0f, 26.0f, 44.0f, 28.0f, Rgba{150, 100, 60});
    return img;
}

Image beltIcon(Rgba glass, Rgba liquid) {
    Image img(64, 64);
    img.disc(32.0f, 40.0f, 18.0f, glass);
    img.disc(32.0f, 42.0f, 15.0f, liquid);
    img.fill(27.0f, 8.0f, 37.0f, 24.0f, glass);
    img.fill(25.0f, 6.0f, 39.0f, 10.0f, Rgba{120, 80, 40});
    return img;
}

// Three letters rising to the right on a transparent ground.
Image sleepSign() {
    Image img(64, 64);
    const Rgba blue{170, 210, 255};
    fixtureart::text(img, "Z", 6.0f, 36.0f, 3.0f, blue);
    fixtureart::text(img, "Z", 24.0f, 22.0f, 3.0f, blue);
    fixtureart::text(img, "Z", 42.0f, 8.0f, 3.0f, blue);
    return img;
}

bool write(const std::string& root, const std::string& relative, const Image& img) {
    const std::filesystem::path path = std::filesystem::path(root) / relative;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    if (fixtureart::writePng(path.string(), img)) return true;
    std::fprintf(stderr, "could not write %s\n", path.string().c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <public folder>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    bool ok = true;
    ok &= write(root, "assets/images/items/alloys/tin.png", dustHeap(Rgba{90, 95, 105}, Rgba{215, 220, 230}, 1));
    ok &= write(root, "assets/images/items/alloys/fire.png", dustHeap(Rgba{150, 20, 10}, Rgba{255, 170, 40}, 3));
    ok &= write(root, "assets/ordel-reference/logo.png", logo());
    ok &= write(root, "assets/images/icons/strength_ability.png", skillIcon());
    ok &= write(root, "assets/images/items/belt/heiltrank.png", beltIcon(Rgba{200, 220, 230, 0.9f}, Rgba{210, 30, 40}));
    ok &= write(root, "assets/images/items/belt/netz.png", beltIcon(Rgba{200, 220, 230, 0.9f}, Rgba{120, 90, 50}));
    ok &= write(root, "assets/images/items/zzz.png", sleepSign());
    return ok ? 0 : 1;
}
