// The window icon drawn from shapes: a red shield with a gold rim and two steel blades.
#include "resources/WindowIcon.h"

#include <gtest/gtest.h>

namespace {

struct Px {
    int r, g, b, a;
};

// Picks the pixel under a fraction of the width and height by cutting off the decimals. The buffer
// holds rows of four bytes per pixel: at size 64, (0.5, 0.155) becomes column 32, row 9, byte (9 *
// 64 + 32) * 4 = 2432. Both fractions must stay below 1.
Px at(const std::vector<uint8_t>& rgba, int size, float u, float v) {
    const int x = static_cast<int>(u * static_cast<float>(size));
    const int y = static_cast<int>(v * static_cast<float>(size));
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Compares channels by ratio, so light and dark shades of red both pass: with red 120, green and
// blue may reach 39 but not 40.
bool isShieldRed(Px p) { return p.a == 255 && p.r > 60 && p.r > 3 * p.g && p.r > 3 * p.b; }
bool isGold(Px p) { return p.a == 255 && p.r > 170 && p.g > 110 && p.b < 110 && p.r > p.b + 90; }
bool isSteel(Px p) { return p.a == 255 && p.r > 130 && p.g > 130 && p.b > 130 && std::abs(p.r - p.b) < 40; }

}  // namespace

TEST(WindowIcon, ShieldRimAndBladesAtEverySize) {
    for (int size : {resources::kLargeIconSize, 64, 256}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> icon = resources::windowIconPixels(size);
        ASSERT_EQ(icon.size(), static_cast<size_t>(size) * size * 4);
        // 0.99 stays inside the image at each size; at 256 it reads column 253.
        for (auto [u, v] : {std::pair{0.0f, 0.0f}, {0.99f, 0.0f}, {0.0f, 0.99f}, {0.99f, 0.99f}})
            EXPECT_EQ(at(icon, size, u, v).a, 0) << u << "," << v;  // round icon, clear corners
        const Px field = at(icon, size, 0.5f, 0.70f), rim = at(icon, size, 0.5f, 0.155f), cross = at(icon, size, 0.5f, 0.5f);
        EXPECT_TRUE(isShieldRed(field)) << field.r << " " << field.g << " " << field.b << " " << field.a;
        EXPECT_TRUE(isGold(rim)) << rim.r << " " << rim.g << " " << rim.b << " " << rim.a;
        EXPECT_TRUE(isSteel(cross)) << cross.r << " " << cross.g << " " << cross.b << " " << cross.a;
    }
}

TEST(WindowIcon, EdgesAreSmoothedAndTheImageIsStable) {
    const std::vector<uint8_t> icon = resources::windowIconPixels(resources::kLargeIconSize);
    int partial = 0;
    // Starting at byte 3 in steps of four visits just the alpha values, and each comparison adds 0
    // or 1.
    for (size_t i = 3; i < icon.size(); i += 4) partial += icon[i] > 0 && icon[i] < 255;
    EXPECT_GT(partial, 20) << "the outline should be anti-aliased";
    EXPECT_EQ(icon, resources::windowIconPixels(resources::kLargeIconSize));
    EXPECT_EQ(resources::windowIconPixels(resources::kSmallIconSize).size(), 16u * 16u * 4u);
    // Size 0 has to give an empty buffer.
    EXPECT_TRUE(resources::windowIconPixels(0).empty());
}
