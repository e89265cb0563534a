/*
 * Draws into an 8-bit RGBA buffer in memory and writes it out as PNG or WebP. Text is broken into
 * rectangles for fill, and fill and disc both go pixel by pixel through blend, which clips to the
 * image and composites; paint goes through set, which overwrites and does not clip. Colours stay
 * floats until toByte stores them, so each further layer starts from the truncated bytes of the
 * one below.
 */
#include "tests/standin/FixtureArt.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_easy_font.h>
#include <stb/stb_image_write.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdio>

namespace fixtureart {

Rgba mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

std::uint32_t pixelHash(int x, int y, int seed) {
    // Unsigned arithmetic lets the products wrap for large or negative positions, where signed
    // overflow would be undefined.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Folds the high bits into the low byte, the only part grain reads.
    return h ^ (h >> 16);
}

float grain(int x, int y, int seed) { return static_cast<float>(pixelHash(x, y, seed) & 0xff) / 255.0f - 0.5f; }

// The clamp has to come before the cast, as converting a float outside the byte's range is
// undefined; 300 becomes 255.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

Image::Image(int width, int height, std::uint8_t initial)
    : w(width), h(height), px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, initial) {}

void Image::set(int x, int y, Rgba c) {
    std::uint8_t* p = at(x, y);
    p[0] = toByte(c.r);
    p[1] = toByte(c.g);
    p[2] = toByte(c.b);
    p[3] = toByte(c.a * 255.0f);
}

void Image::blend(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    std::uint8_t* p = at(x, y);
    const float a = std::clamp(c.a, 0.0f, 1.0f);
    const float under = static_cast<float>(p[3]) / 255.0f;
    const float out = a + under * (1.0f - a);
    auto mixChannel = [&](std::uint8_t& dst, float src) {
        // Half-opaque 200 over opaque 100 gives out = 1 and (200 * 0.5 + 100 * 0.5) / 1 = 150.
        // With both layers fully transparent out is 0, and the test avoids dividing by it.
        const float v = out > 0 ? (src * a + static_cast<float>(dst) * under * (1.0f - a)) / out : 0.0f;
        dst = toByte(v);
    };
    mixChannel(p[0], c.r);
    mixChannel(p[1], c.g);
    mixChannel(p[2], c.b);
    p[3] = toByte(out * 255.0f);
}

void Image::fill(float x0, float y0, float x1, float y1, Rgba c) {
    // Both ends are truncated and the upper one is left out: 1.0 to 3.5 paints columns 1 and 2, so
    // rectangles that share an edge do not blend a pixel twice.
    for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y)
        for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) blend(x, y, c);
}

void Image::disc(float cx, float cy, float r, Rgba c) {
    for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
        for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
            if (dx * dx + dy * dy <= r * r) blend(x, y, c);
        }
}

void Image::paint(const std::function<Rgba(float, float, int, int)>& f) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            set(x, y, f((static_cast<float>(x) + 0.5f) / fw(), (static_cast<float>(y) + 0.5f) / fh(), x, y));
}

void text(Image& img, const char* s, float x, float y, float scale, Rgba c) {
    // Static and so shared by all calls: text must not run on two threads at once.
    static char buffer[60000];
    const int quads = stb_easy_font_print(0, 0, const_cast<char*>(s), nullptr, buffer, sizeof buffer);
    const float* v = reinterpret_cast<const float*>(buffer);
    for (int q = 0; q < quads; ++q) {
        const float* k = v + q * 16;  // four vertices of x, y, z and a packed colour
        // k[0], k[1] is the first vertex and k[8], k[9] the third, the opposite corner of the
        // rectangle.
        img.fill(x + k[0] * scale, y + k[1] * scale, x + k[8] * scale, y + k[9] * scale, c);
    }
}

float textWidth(const char* s) { return static_cast<float>(stb_easy_font_width(const_cast<char*>(s))); }

bool writePng(const std::string& path, const std::uint8_t* rgba, int width, int height) {
    return stbi_write_png(path.c_str(), width, height, 4, rgba, width * 4) != 0;
}

bool writeWebp(const std::string& path, const std::uint8_t* rgba, int width, int height, float quality) {
    std::uint8_t* encoded = nullptr;
    const std::size_t size = WebPEncodeRGBA(rgba, width, height, width * 4, quality, &encoded);
    if (size == 0) return false;
    FILE* out = std::fopen(path.c_str(), "wb");
    const bool ok = out && std::fwrite(encoded, 1, size, out) == size;
    if (out) std::fclose(out);
    // The encoder allocated this buffer, so it is freed even when the file could not be opened or
    // written.
    WebPFree(encoded);
    return ok;
}

bool writePng(const std::string& path, const Image& img) { return writePng(path, img.px.data(), img.w, img.h); }

bool writeWebp(const std::string& path, const Image& img, float quality) {
    return writeWebp(path, img.px.data(), img.w, img.h, quality);
}

}  // namespace fixtureart
