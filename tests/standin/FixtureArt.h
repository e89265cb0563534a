#pragma once
// The drawing kit of the build-time fixture picture generators (Make*.cpp):
// colours, a repeatable grain, an 8-bit RGBA image with straight alpha, block
// letters, and the PNG and WebP writers. Every picture must come out the same
// on every run, so nothing here is random.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fixtureart {

// Colour channels 0..255, alpha 0..1.
struct Rgba {
    float r, g, b, a = 1.0f;
};

// All four channels, t = 0 gives a.
Rgba mix(Rgba a, Rgba b, float t);

// A small integer hash of a pixel position; the same on every run.
std::uint32_t pixelHash(int x, int y, int seed = 0);
// -0.5..0.5 from the hash's low byte.
float grain(int x, int y, int seed = 0);

// Clamped to 0..255 and truncated.
std::uint8_t toByte(float v);

struct Image {
    int w, h;
    std::vector<std::uint8_t> px;  // straight RGBA, row by row

    Image(int width, int height, std::uint8_t initial = 0);
    float fw() const { return static_cast<float>(w); }
    float fh() const { return static_cast<float>(h); }
    std::uint8_t* at(int x, int y) { return &px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4]; }

    // Replaces the pixel.
    void set(int x, int y, Rgba c);
    // Lays c over the pixel (straight-alpha "over"); outside the image it does nothing.
    void blend(int x, int y, Rgba c);
    // The pixels from (x0, y0) up to (x1, y1), corners cut to whole pixels.
    void fill(float x0, float y0, float x1, float y1, Rgba c);
    // The pixels whose centres lie within r of (cx, cy).
    void disc(float cx, float cy, float r, Rgba c);
    // Sets every pixel from f(u, v, x, y), u and v being its centre in 0..1.
    void paint(const std::function<Rgba(float, float, int, int)>& f);
};

// stb_easy_font's block letters, each unit scale pixels, laid over img.
void text(Image& img, const char* s, float x, float y, float scale, Rgba c);
// In unscaled units.
float textWidth(const char* s);

bool writePng(const std::string& path, const std::uint8_t* rgba, int width, int height);
bool writeWebp(const std::string& path, const std::uint8_t* rgba, int width, int height, float quality);
bool writePng(const std::string& path, const Image& img);
bool writeWebp(const std::string& path, const Image& img, float quality);

}  // namespace fixtureart
