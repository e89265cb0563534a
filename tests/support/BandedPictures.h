#pragma once
// Pictures too large for one frame's texture upload budget, asked for in a
// frame loop: what a backend's banded upload is tested with.

#include "services/TextureCache.h"
#include "tests/support/TempDir.h"

#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Three copies of a kTextureMaxSide x 2048 picture, each row its own colour so
// that a band written to the wrong rows shows, then a 2 x 1 picture.
struct BandedPictures {
    static constexpr int width = kTextureMaxSide, height = 2048;
    static_assert(std::size_t{width} * height * 4 > kTextureUploadBytesPerFrame, "one picture needs bands");
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> small = {1, 2, 3, 255, 4, 5, 6, 255};
    std::vector<std::string> paths;

    // False when a picture could not be written.
    bool write(const TempDir& dir) {
        rgba.assign(static_cast<size_t>(width) * height * 4, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                p[0] = static_cast<uint8_t>(y & 0xFF);
                p[1] = static_cast<uint8_t>(y >> 8);
                p[2] = static_cast<uint8_t>(x & 0xFF);
                p[3] = 255;
            }
        stbi_write_png_compression_level = 1;
        paths = {dir.file("band0.png")};
        if (!stbi_write_png(paths[0].c_str(), width, height, 4, rgba.data(), width * 4)) return false;
        for (int i = 1; i < 3; ++i) {
            paths.push_back(dir.file("band" + std::to_string(i) + ".png"));
            std::filesystem::copy_file(paths[0], paths.back());
        }
        paths.push_back(dir.file("small.png"));
        return stbi_write_png(paths.back().c_str(), 2, 1, 4, small.data(), 8) != 0;
    }
    // What all four make in texture bytes, each uploaded once.
    std::size_t bytes() const { return 3 * rgba.size() + small.size(); }
};

struct FrameUploads {
    bool allSettled = false;
    std::size_t most = 0;   // texture bytes uploaded in one frame, at the most
    std::size_t total = 0;  // in all frames
};

// Frames until every one of paths is a texture (or 120 s pass, for a loaded
// machine): frame(ask) runs one frame with ask, which asks for every picture,
// inside it.
template <class Frame>
FrameUploads framesUntilTextures(const std::vector<std::string>& paths, Frame&& frame) {
    FrameUploads uploads;
    const auto ask = [&paths] {
        for (const std::string& p : paths) loadTexture(p);
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!uploads.allSettled && std::chrono::steady_clock::now() < giveUp) {
        frame(ask);
        uploads.allSettled = std::all_of(paths.begin(), paths.end(), [](const std::string& p) { return textureSettled(p); });
        // Asked after the frame, the counter still holds that frame's uploads.
        const std::size_t uploaded = textureBytesUploadedThisFrame();
        uploads.most = std::max(uploads.most, uploaded);
        uploads.total += uploaded;
    }
    return uploads;
}

}  // namespace testing_support
