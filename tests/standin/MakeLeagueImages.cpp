// Draws the league page's pictures for the stand-in's fixture tree: the tab
// strip background, the fighting places'
// card pictures and the gladiators' portraits, so no binary image is committed.
//   vlm_standin_make_league <public folder>

#include "tests/standin/WebpFile.h"

#include <stb/stb_easy_font.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgb {
    float r, g, b;
};

struct Image {
    int w, h;
    std::vector<std::uint8_t> px;
    Image(int width, int height) : w(width), h(height), px(static_cast<std::size_t>(width) * height * 4, 255) {}
    void set(int x, int y, Rgb c, float a = 1.0f) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
        auto mix = [a](std::uint8_t& dst, float src) {
            dst = static_cast<std::uint8_t>(std::clamp(src * a + static_cast<float>(dst) * (1.0f - a), 0.0f, 255.0f));
        };
        mix(p[0], c.r);
        mix(p[1], c.g);
        mix(p[2], c.b);
    }
    void fill(float x0, float y0, float x1, float y1, Rgb c, float a = 1.0f) {
        for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y)
            for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) set(x, y, c, a);
    }
    void disc(float cx, float cy, float r, Rgb c, float a = 1.0f) {
        for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
            for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x) {
                const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
                if (dx * dx + dy * dy <= r * r) set(x, y, c, a);
            }
    }
};

// Same grain on every run.
float grain(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xff) / 255.0f - 0.5f;
}

void gradient(Image& img, Rgb top, Rgb bottom, float noise) {
    for (int y = 0; y < img.h; ++y) {
        const float t = static_cast<float>(y) / static_cast<float>(std::max(1, img.h - 1));
        for (int x = 0; x < img.w; ++x) {
            const float n = grain(x, y) * noise;
            img.set(x, y, Rgb{top.r + (bottom.r - top.r) * t + n, top.g + (bottom.g - top.g) * t + n, top.b + (bottom.b - top.b) * t + n});
        }
    }
}

// Block letters from stb_easy_font, scaled.
void text(Image& img, const char* s, float x, float y, float scale, Rgb c) {
    static char buffer[60000];
    const int quads = stb_easy_font_print(0, 0, const_cast<char*>(s), nullptr, buffer, sizeof buffer);
    const float* v = reinterpret_cast<const float*>(buffer);
    for (int q = 0; q < quads; ++q) {
        const float* k = v + q * 16;
        img.fill(x + k[0] * scale, y + k[1] * scale, x + k[8] * scale, y + k[9] * scale, c);
    }
}

// An arena seen from its stands: sky, a ring wall with arches, sand, a few fighters.
Image arena(Rgb sky, Rgb sand, Rgb wall, int fighters, const char* word) {
    Image img(236, 160);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const float n = grain(x, y) * 16.0f;
            const Rgb c = y < 58 ? sky : y < 96 ? wall : sand;
            const float shade = y < 58 ? 1.0f - static_cast<float>(y) / 160.0f : 1.0f;
            img.set(x, y, Rgb{c.r * shade + n, c.g * shade + n, c.b * shade + n});
        }
    for (int i = 0; i < 9; ++i) img.fill(8.0f + static_cast<float>(i) * 26.0f, 68, 22.0f + static_cast<float>(i) * 26.0f, 94, Rgb{20, 14, 10});
    for (int i = 0; i < fighters; ++i) {
        const float x = 30.0f + static_cast<float>(i) * 180.0f / static_cast<float>(std::max(1, fighters));
        img.fill(x, 112, x + 8, 142, Rgb{40, 24, 16});
        img.disc(x + 4, 106, 5, Rgb{190, 150, 110});
    }
    text(img, word, 8, 6, 2.0f, Rgb{255, 236, 190});
    return img;
}

Image parchment() {
    Image img(1200, 52);
    gradient(img, Rgb{214, 186, 136}, Rgb{176, 140, 92}, 22.0f);
    img.fill(0, 0, 1200, 2, Rgb{120, 88, 52});
    img.fill(0, 50, 1200, 52, Rgb{90, 62, 36});
    return img;
}


Image portrait(Rgb tunic, Rgb hair) {
    Image img(128, 160);
    gradient(img, Rgb{60, 40, 30}, Rgb{24, 14, 10}, 10.0f);
    img.fill(30, 96, 98, 160, tunic);                // shoulders
    img.fill(54, 84, 74, 100, Rgb{200, 156, 120});  // neck
    img.disc(64, 62, 26, Rgb{214, 170, 132});        // head
    img.fill(38, 34, 90, 50, hair);                  // hair
    img.fill(52, 60, 58, 66, Rgb{30, 20, 16});
    img.fill(70, 60, 76, 66, Rgb{30, 20, 16});
    return img;
}

bool write(const std::string& path, const Image& img) { return writeWebpFile(path, img.px.data(), img.w, img.h, 85.0f); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <public folder>\n", argv[0]);
        return 2;
    }
    const std::string root = std::string(argv[1]) + "/assets/";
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
