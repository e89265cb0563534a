// Writes picture_fuzz's seeds: small pictures in each format and layout the
// client may download (PNG grey, grey with alpha and RGBA, baseline JPEG, lossy
// WebP with and without alpha, lossless WebP, BMP and TGA), and three whose
// longer side is past the texture cache's 4096, which it scales down.
//   vlm_make_picture_seeds <folder>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A colour ramp with a few fully transparent pixels, so the alpha paths have
// something to keep. Grey takes the red ramp, grey with alpha the red and alpha.
std::vector<std::uint8_t> ramp(int width, int height, int channels) {
    static constexpr int kFrom[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 3, 0, 0}, {0, 1, 2, 0}, {0, 1, 2, 3}};
    const int wSpan = width > 1 ? width - 1 : 1, hSpan = height > 1 ? height - 1 : 1;
    std::vector<std::uint8_t> px;
    px.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v[4] = {x * 255 / wSpan, y * 255 / hSpan, (x * 7 + y * 13) & 0xff,
                              (x + y) % 5 == 0 ? 0 : 64 + x * 191 / wSpan};
            for (int c = 0; c < channels; ++c) px.push_back(static_cast<std::uint8_t>(v[kFrom[channels][c]]));
        }
    return px;
}

bool writeBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    const bool ok = out && std::fwrite(data, 1, size, out) == size;
    if (out) std::fclose(out);
    return ok;
}

// Lossless or lossy (quality 75); with the ramp's alpha unless opaque.
bool writeWebp(const std::string& path, int width, int height, bool lossless, bool opaque) {
    const std::vector<std::uint8_t> px = ramp(width, height, opaque ? 3 : 4);
    std::uint8_t* encoded = nullptr;
    std::size_t size = 0;
    if (opaque) size = WebPEncodeRGB(px.data(), width, height, width * 3, 75.0f, &encoded);
    else if (lossless) size = WebPEncodeLosslessRGBA(px.data(), width, height, width * 4, &encoded);
    else size = WebPEncodeRGBA(px.data(), width, height, width * 4, 75.0f, &encoded);
    const bool ok = size > 0 && writeBytes(path, encoded, size);
    WebPFree(encoded);
    return ok;
}

bool writePng(const std::string& path, int width, int height, int channels) {
    const std::vector<std::uint8_t> px = ramp(width, height, channels);
    return stbi_write_png(path.c_str(), width, height, channels, px.data(), width * channels) != 0;
}

bool writeJpg(const std::string& path, int width, int height, int channels) {
    const std::vector<std::uint8_t> px = ramp(width, height, channels);
    return stbi_write_jpg(path.c_str(), width, height, channels, px.data(), 80) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    stbi_write_png_compression_level = 9;
    const std::vector<std::uint8_t> small = ramp(10, 6, 4);
    const bool ok = writePng(dir + "rgba.png", 24, 16, 4) && writePng(dir + "grey.png", 13, 9, 1) &&
                    writePng(dir + "grey_alpha.png", 7, 5, 2) && writePng(dir + "dot.png", 1, 1, 4) &&
                    writeJpg(dir + "rgb.jpg", 24, 16, 3) && writeJpg(dir + "grey.jpg", 9, 9, 1) &&
                    writeWebp(dir + "lossy_alpha.webp", 24, 16, false, false) &&
                    writeWebp(dir + "lossless.webp", 24, 16, true, false) &&
                    writeWebp(dir + "opaque.webp", 16, 16, false, true) &&
                    stbi_write_bmp((dir + "rgba.bmp").c_str(), 10, 6, 4, small.data()) != 0 &&
                    stbi_write_tga((dir + "rgba.tga").c_str(), 10, 6, 4, small.data()) != 0 &&
                    // Past the texture cache's longer side: each is scaled down.
                    writePng(dir + "wide.png", 4104, 2, 4) && writeJpg(dir + "tall.jpg", 3, 4400, 3) &&
                    writeWebp(dir + "wide.webp", 4200, 3, true, false);
    if (!ok) std::fprintf(stderr, "could not write the picture seeds into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
