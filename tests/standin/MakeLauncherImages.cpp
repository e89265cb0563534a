// Draws the launcher's two pictures for the stand-in's fixture tree: the
// gladiator beside the news and the logo below him, both PNG with
// transparency, so no binary image is committed.
//   vlm_standin_make_launcher <public folder>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_easy_font.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgba {
    float r, g, b, a;
};

struct Image {
    int w, h;
    std::vector<std::uint8_t> px;
    Image(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height * 4, 0) {}
    void blend(int x, int y, Rgba c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
        const float a = std::clamp(c.a, 0.0f, 1.0f);
        const float under = static_cast<float>(p[3]) / 255.0f;
        const float out = a + under * (1.0f - a);
        auto mix = [&](std::uint8_t& dst, float src) {
            const float v = out > 0 ? (src * a + static_cast<float>(dst) * under * (1.0f - a)) / out : 0.0f;
            dst = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
        };
        mix(p[0], c.r);
        mix(p[1], c.g);
        mix(p[2], c.b);
        p[3] = static_cast<std::uint8_t>(std::clamp(out * 255.0f, 0.0f, 255.0f));
    }
    void fill(float x0, float y0, float x1, float y1, Rgba c) {
        for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y)
            for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) blend(x, y, c);
    }
    // An ellipse lit from the upper left.
    void ellipse(float cx, float cy, float rx, float ry, Rgba c) {
        for (int y = static_cast<int>(cy - ry); y <= static_cast<int>(cy + ry); ++y)
            for (int x = static_cast<int>(cx - rx); x <= static_cast<int>(cx + rx); ++x) {
                const float dx = (static_cast<float>(x) + 0.5f - cx) / rx, dy = (static_cast<float>(y) + 0.5f - cy) / ry;
                const float d = dx * dx + dy * dy;
                if (d > 1.0f) continue;
                const float light = 1.0f - 0.35f * std::clamp(dx * 0.6f + dy * 0.8f + 0.3f, 0.0f, 1.0f);
                blend(x, y, Rgba{c.r * light, c.g * light, c.b * light, c.a * std::min(1.0f, (1.0f - d) * 12.0f)});
            }
    }
    // A quadrilateral given clockwise, filled by scanline.
    void quad(const float (&xs)[4], const float (&ys)[4], Rgba c) {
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
            if (left < right) fill(left, static_cast<float>(y), right, static_cast<float>(y) + 1.0f, c);
        }
    }
};

void text(Image& img, const char* s, float x, float y, float scale, Rgba c) {
    static char buffer[60000];
    const int quads = stb_easy_font_print(0, 0, const_cast<char*>(s), nullptr, buffer, sizeof buffer);
    const float* v = reinterpret_cast<const float*>(buffer);
    for (int q = 0; q < quads; ++q) {
        const float* k = v + q * 16;
        img.fill(x + k[0] * scale, y + k[1] * scale, x + k[8] * scale, y + k[9] * scale, c);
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
    img.quad({271, 282, 271, 260}, {0, 40, 70, 40}, steel);
    // Cloak.
    img.quad({110, 250, 290, 70}, {150, 150, 520, 520}, red);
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
    img.quad({130, 230, 222, 138}, {160, 160, 380, 380}, bronze);
    img.fill(150, 210, 210, 216, darkBronze);
    img.fill(150, 260, 210, 266, darkBronze);
    img.fill(150, 310, 210, 316, darkBronze);
    // Arms.
    img.fill(222, 170, 250, 330, skin);
    img.fill(246, 300, 282, 330, skin);
    img.ellipse(236, 168, 30, 22, bronze);
    img.ellipse(124, 168, 30, 22, bronze);
    // Head and crested helmet.
    img.ellipse(180, 110, 34, 40, skin);
    img.ellipse(180, 92, 40, 34, bronze);
    img.fill(152, 96, 208, 108, Rgba{30, 20, 14, 1});
    for (int i = 0; i < 9; ++i) img.ellipse(180, 58 - static_cast<float>(i) * 4, 10 + static_cast<float>(i) * 5, 10, red);
    // Round shield.
    img.ellipse(108, 290, 86, 90, darkBronze);
    img.ellipse(108, 290, 76, 80, bronze);
    img.ellipse(108, 290, 18, 18, steel);
    return img;
}

Image logo() {
    Image img(720, 200);
    img.fill(20, 50, 700, 150, Rgba{60, 20, 10, 0.9f});
    img.fill(20, 50, 700, 56, Rgba{210, 170, 60, 1});
    img.fill(20, 144, 700, 150, Rgba{210, 170, 60, 1});
    const char* title = "VELMORA ORDEL";
    const float scale = 7.0f;
    const float x = (720.0f - static_cast<float>(stb_easy_font_width(const_cast<char*>(title))) * scale) / 2.0f;
    text(img, title, x + 4, 66 + 4, scale, Rgba{0, 0, 0, 0.8f});
    text(img, title, x, 66, scale, Rgba{240, 200, 80, 1});
    return img;
}

bool writePng(const std::string& path, const Image& img) {
    return stbi_write_png(path.c_str(), img.w, img.h, 4, img.px.data(), img.w * 4) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <public folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const bool ok = writePng(dir + "assets/ordel-reference/gladiator-torvan.png", gladiator()) &&
                    writePng(dir + "assets/images/newlogo.png", logo());
    if (!ok) std::fprintf(stderr, "could not write the launcher pictures under %s\n", dir.c_str());
    return ok ? 0 : 1;
}
