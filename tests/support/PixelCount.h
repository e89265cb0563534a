#pragma once
// Counting colours in a picture read back from a frame (RGBA, 8 bits a channel).

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace testing_support {

// Pixels whose red, green and blue each lie within tolerance of the colour's.
inline int countColour(const std::vector<uint8_t>& rgba, int r, int g, int b, int tolerance = 0) {
    int n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (std::abs(rgba[i] - r) <= tolerance && std::abs(rgba[i + 1] - g) <= tolerance && std::abs(rgba[i + 2] - b) <= tolerance)
            ++n;
    return n;
}

}  // namespace testing_support
