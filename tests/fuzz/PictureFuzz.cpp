// Any bytes as a picture downloaded from the server, through what the client
// does with one before it becomes a texture:
//   - the header read that refuses a picture too large before it is decoded
//     (readImageHeader);
//   - the texture cache's decoding worker: the file decoded by its name's
//     ending and scaled down to kTextureMaxSide (decodeTexturePicture, and
//     its scaling alone, shrinkPictureToFit);
//   - the decoders of pictures held in memory, which captchas and the 3D
//     models' textures go through (decodeImageBytes, decodeWebpBytes);
//   - the arena's walk-block overlay (decodeWalkOverlay).
// The ending picks the decoder whatever the bytes are, so each input is saved
// once as ".png" (stb_image, which reads every format it knows) and once as
// ".webp". Nothing here needs a GPU: no texture is made.
#include "arena/core/ArenaScreen.h"
#include "arena/core/ArenaTypes.h"
#include "services/ImageHeader.h"
#include "services/TextureCache.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder of this process's own, removed when it exits normally.
struct Scratch {
    fs::path dir;
    Scratch() {
        dir = fs::temp_directory_path() / ("vlm-fuzz-picture-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

const fs::path& scratch() {
    static Scratch s;
    return s.dir;
}

void require(bool holds) {
    if (!holds) std::abort();
}

struct Picture {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// Whatever a decoder gives must be a whole picture within the sides it promises.
void checkWhole(const Picture& p, int maxSide) {
    if (!p.ok) return;
    require(p.width >= 1 && p.height >= 1 && p.width <= maxSide && p.height <= maxSide);
    require(p.rgba.size() == static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4);
}

// The sides a picture of these sides has as a texture: the longer one scaled
// to kTextureMaxSide when it is longer, the other in proportion.
void textureSides(int width, int height, int& outWidth, int& outHeight) {
    const int longer = std::max(width, height);
    if (longer <= kTextureMaxSide) {
        outWidth = width;
        outHeight = height;
        return;
    }
    const double scale = static_cast<double>(kTextureMaxSide) / static_cast<double>(longer);
    outWidth = std::clamp(static_cast<int>(std::lround(width * scale)), 1, kTextureMaxSide);
    outHeight = std::clamp(static_cast<int>(std::lround(height * scale)), 1, kTextureMaxSide);
}

// The decoded picture scaled to fit: a picture that fits stays as it is, a
// larger one gets the texture's sides and every channel of every pixel is a
// mean of the source's, so within the source's range of that channel.
Picture checkShrink(const Picture& decoded) {
    if (!decoded.ok) return decoded;
    Picture fit = decoded;
    shrinkPictureToFit(fit.width, fit.height, fit.rgba, kTextureMaxSide);
    int w = 0, h = 0;
    textureSides(decoded.width, decoded.height, w, h);
    require(fit.width == w && fit.height == h);
    checkWhole(fit, kTextureMaxSide);
    if (w == decoded.width && h == decoded.height) {
        require(fit.rgba == decoded.rgba);
        return fit;
    }
    uint8_t low[4] = {255, 255, 255, 255}, high[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < decoded.rgba.size(); ++i) {
        low[i % 4] = std::min(low[i % 4], decoded.rgba[i]);
        high[i % 4] = std::max(high[i % 4], decoded.rgba[i]);
    }
    for (std::size_t i = 0; i < fit.rgba.size(); ++i) require(fit.rgba[i] >= low[i % 4] && fit.rgba[i] <= high[i % 4]);
    return fit;
}

// The decoding worker's picture from the file is the picture decoded from
// memory scaled to fit, pixel for pixel: no decoder leaves a part of a picture
// as it found the memory, so two decodes of one file never differ.
void checkTexture(const Picture& fit, const Picture& texture) {
    require(texture.ok == fit.ok);
    if (!fit.ok) return;
    require(texture.width == fit.width && texture.height == fit.height && texture.rgba == fit.rgba);
}

// The overlay has the decoded picture's sides, one cell per pixel. It is
// refused only when the picture does not decode, or its header or its pixels
// have a side over the cap.
void checkOverlay(const std::string& file, const Picture& decoded, const OverlayPicture& overlay) {
    constexpr int32_t cap = ArenaScreen::kMaxMaskSide;
    if (overlay.ok) {
        require(decoded.ok && overlay.width == decoded.width && overlay.height == decoded.height);
        require(overlay.cells.size() * 4 == decoded.rgba.size());
        return;
    }
    int w = 0, h = 0;
    const bool headerFits = readImageHeader(file, w, h) && w <= cap && h <= cap;
    require(!(headerFits && decoded.ok && decoded.width <= cap && decoded.height <= cap));
}

void throughEnding(const uint8_t* data, std::size_t size, const char* ending) {
    const std::string file = (scratch() / (std::string("picture") + ending)).string();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        require(static_cast<bool>(out));
    }
    const bool webp = std::string(ending) == ".webp";

    int w = 0, h = 0;
    if (readImageHeader(file, w, h)) require(w >= 1 && h >= 1);

    Picture decoded;
    decoded.ok = webp ? decodeWebpBytes(data, size, decoded.width, decoded.height, decoded.rgba)
                      : decodeImageBytes(data, size, decoded.width, decoded.height, decoded.rgba);
    checkWhole(decoded, 8192);  // the decoders' bound per side
    const Picture fit = checkShrink(decoded);

    Picture texture;
    std::string warning;
    texture.ok = decodeTexturePicture(file, texture.width, texture.height, texture.rgba, warning);
    require(texture.ok == warning.empty());
    checkTexture(fit, texture);

    checkOverlay(file, decoded, decodeWalkOverlay(file, ArenaScreen::kMaxMaskSide));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    throughEnding(data, size, ".png");
    throughEnding(data, size, ".webp");
    return 0;
}
