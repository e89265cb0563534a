/*
 * Composites one colour onto one pixel in place, computing in floats and truncating the results
 * back to bytes.
 */
#include "gfx/Image.h"

#include <algorithm>

namespace gfx {

void Image::blend(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, int32_t alpha) {
    if (alpha <= 0 || x < 0 || y < 0 || x >= width || y >= height) return;
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    if (at + 4 > pixels.size()) return;
    uint8_t* p = &pixels[at];
    const float sa = static_cast<float>(std::min(alpha, 255)) / 255.0f;
    const float da = static_cast<float>(p[3]) / 255.0f;
    const float oa = da * (1.0f - sa) + sa;
    if (oa <= 0.001f) return;
    // Callers stay within 0..255; the clamp only keeps other values defined.
    const int32_t colour[3] = {std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)};
    for (int c = 0; c < 3; ++c) {
        // With straight alpha, each colour is weighted by its own coverage and the sum divided by
        // the combined alpha. Colour 200 at alpha 128 over an opaque 100 gives about 150.2, stored
        // as 150.
        const float mixed = (static_cast<float>(p[c]) * da * (1.0f - sa) + static_cast<float>(colour[c]) * sa) / oa;
        p[c] = static_cast<uint8_t>(static_cast<int>(mixed));
    }
    p[3] = static_cast<uint8_t>(static_cast<int>(std::min(oa, 1.0f) * 255.0f));
}

}  // namespace gfx
