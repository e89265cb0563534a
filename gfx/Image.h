#pragma once
// A decoded or generated picture for the 3D scene: RGBA8, rows from the top,
// straight alpha.

#include <cstdint>
#include <vector>

namespace gfx {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes

    // Source-over of (r, g, b) with opacity alpha / 255 onto pixel (x, y);
    // nothing happens for alpha <= 0 or a pixel outside the image.
    void blend(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, int32_t alpha);
};

}  // namespace gfx
