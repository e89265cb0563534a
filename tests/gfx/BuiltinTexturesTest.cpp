// The built-in effect textures, the pixel blend and the noise they paint with.
#include "gfx/BuiltinTextures.h"
#include "tests/support/GlContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace {

using gfx::Image;

// Rows follow each other without padding, four bytes per pixel. The coordinates are not checked,
// so callers must keep them inside the image.
std::array<uint8_t, 4> pixel(const Image& image, int x, int y) {
    const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

struct Texture {
    const char* name;
    int width, height;
    int emptyX, emptyY;  // a pixel no shape reaches, or -1 when every pixel is written
};

// Glow and smoke have no empty pixel to probe: their corners are fully transparent but still carry
// a colour, so a check for four zero bytes would fail there. The net is probed at (16, 16), not at
// its corner.
const Texture kTextures[] = {
    {":brand_flame", 64, 128, 0, 0},    {":brand_blaze", 512, 768, 0, 0},   {":brand_smoke", 256, 256, -1, -1},
    {":brand_glow", 256, 256, -1, -1},  {":brand_bottle", 64, 128, 0, 0},   {":blood_drop", 96, 256, 0, 0},
    {":blood_mist", 128, 128, 0, 0},    {":blood_hit", 256, 256, 0, 0},     {":blood_pool", 256, 256, 0, 0},
    {":ground_ring", 256, 256, 0, 0},   {":ground_spike", 128, 256, 0, 0},  {":poison_bubble", 64, 64, 0, 0},
    {":net_mesh", 256, 256, 16, 16},    {":whip_lash", 512, 128, 0, 0},     {":bird_fly", 64, 40, 0, 0},
};

// The texture over a grey checkerboard, as it would lie over a scene.
std::vector<uint8_t> overCheckerboard(const Image& image) {
    std::vector<uint8_t> out(image.pixels.size());
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto p = pixel(image, x, y);
            // Squares of 8 pixels alternate between grey 64 and 96, so both the see-through parts
            // and the shapes stay visible.
            const int back = ((x / 8 + y / 8) % 2) ? 96 : 64;
            uint8_t* o = &out[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4];
            // The weights p[3] and 255 - p[3] add up to 255, so the result always fits a byte.
            // Colour 200 at alpha 128 over 64 gives (25600 + 8128) / 255 = 132.
            for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>((p[c] * p[3] + back * (255 - p[3])) / 255);
            o[3] = 255;
        }
    return out;
}

TEST(BuiltinTextures, EveryNameMakesItsSizeAndLeavesUnreachedPixelsEmpty) {
    for (const Texture& t : kTextures) {
        const gfx::BuiltinTextureMaker make = gfx::builtinTextureMaker(t.name);
        // ASSERT rather than EXPECT, because the next line calls through this pointer. The size
        // check below is one too, as the pixel reads after it rely on it.
        ASSERT_NE(make, nullptr) << t.name;
        const Image image = make();
        EXPECT_EQ(image.width, t.width) << t.name;
        EXPECT_EQ(image.height, t.height) << t.name;
        ASSERT_EQ(image.pixels.size(), static_cast<size_t>(t.width * t.height * 4)) << t.name;
        if (t.emptyX >= 0) {
            EXPECT_EQ(pixel(image, t.emptyX, t.emptyY), (std::array<uint8_t, 4>{0, 0, 0, 0})) << t.name;
        }
        // Counts pixels whose alpha, the fourth byte of each, is above zero. More than a fiftieth
        // of the area must be painted: 163 pixels are not enough for a 64 by 128 texture.
        int painted = 0;
        for (size_t i = 3; i < image.pixels.size(); i += 4) painted += image.pixels[i] > 0;
        EXPECT_GT(painted, t.width * t.height / 50) << t.name;
        // A second run must match byte for byte, so a generator may not depend on a random seed or
        // on state left by an earlier call.
        EXPECT_EQ(make().pixels, image.pixels) << t.name << ": the same bytes every time";
        // Adding 1 skips the leading colon: ":brand_flame" is saved as "builtin_brand_flame".
        std::string file = std::string("builtin_") + (t.name + 1);
        EXPECT_TRUE(testing_support::saveScreenshot(file, overCheckerboard(image), image.width, image.height));
    }
}

TEST(BuiltinTextures, OtherNamesHaveNoGenerator) {
    // The lookup is exact: a capital letter, a missing colon or a trailing space is enough to find
    // nothing.
    for (const char* name : {":Brand_glow", "brand_glow", ":brand_glow ", ":fire", ":", ""})
        EXPECT_EQ(gfx::builtinTextureMaker(name), nullptr) << name;
}

TEST(BuiltinTextures, BrandBlazeStaysBelowAlpha229AndOffItsBorders) {
    const Image image = gfx::makeBrandBlaze();
    int highest = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto p = pixel(image, x, y);
            highest = std::max<int>(highest, p[3]);
            // Coordinates are taken at pixel centres, hence the half. Column 30 has u of about
            // 0.0596 and must be empty; column 31, at about 0.0615, is the first that may be
            // painted.
            const float u = (static_cast<float>(x) + 0.5f) / 512.0f;
            const float v = (static_cast<float>(y) + 0.5f) / 768.0f;
            if (u < 0.06f || u > 0.94f || v < 0.04f || v > 0.96f) {
                // ASSERT ends the test at the first painted border pixel; EXPECT could report
                // thousands of them.
                ASSERT_EQ(p, (std::array<uint8_t, 4>{0, 0, 0, 0})) << x << ", " << y;
            }
        }
    // The peak is bounded from both sides, so a flame that turned out too faint fails just as one
    // too opaque does.
    EXPECT_LE(highest, 229);
    EXPECT_GE(highest, 200) << "the flame's core is nearly opaque";
}

TEST(BuiltinTextures, GlowAndSmokeWriteEveryPixel) {
    const Image glow = gfx::makeBrandGlow();
    EXPECT_EQ(pixel(glow, 128, 128), (std::array<uint8_t, 4>{255, 199, 24, 214}));
    // Alpha is 0 in the corner, yet the colour is written. That is what sets these two textures
    // apart from those whose unreached pixels are four zero bytes.
    EXPECT_EQ(pixel(glow, 0, 0), (std::array<uint8_t, 4>{255, 120, 24, 0}));
    const Image smoke = gfx::makeBrandSmoke();
    EXPECT_EQ(pixel(smoke, 255, 0), (std::array<uint8_t, 4>{78, 72, 66, 0}));
    EXPECT_GT(pixel(smoke, 128, 128)[3], 130);
}

TEST(BuiltinTextures, Blend) {
    struct Case {
        const char* name;
        int x, y, alpha;
        std::array<uint8_t, 4> after;  // of pixel (0, 0), which starts as (10, 20, 30, 40)
    };
    const Case cases[] = {
        {"alpha 0 changes nothing", 0, 0, 0, {10, 20, 30, 40}},
        {"negative alpha changes nothing", 0, 0, -5, {10, 20, 30, 40}},
        {"right of the image", 2, 0, 255, {10, 20, 30, 40}},
        {"left of the image", -1, 0, 255, {10, 20, 30, 40}},
        {"below the image", 0, 1, 255, {10, 20, 30, 40}},
        {"above the image", 0, -1, 255, {10, 20, 30, 40}},
        {"opaque over anything is the colour", 0, 0, 255, {200, 100, 50, 255}},
    };
    for (const Case& c : cases) {
        Image image;
        image.width = 2;
        image.height = 1;
        // The second pixel is a guard. In this 2 by 1 image, (2, 0) and (0, 1) would land beyond
        // the buffer and (-1, 0) before it, so blend has to check both coordinates before it
        // writes.
        image.pixels = {10, 20, 30, 40, 1, 2, 3, 4};
        image.blend(c.x, c.y, 200, 100, 50, c.alpha);
        EXPECT_EQ(pixel(image, 0, 0), c.after) << c.name;
        EXPECT_EQ(pixel(image, 1, 0), (std::array<uint8_t, 4>{1, 2, 3, 4})) << c.name;
    }
    // Over a transparent pixel: alpha exactly as given, each colour as given or one less.
    for (int alpha = 1; alpha <= 255; ++alpha) {
        Image image;
        image.width = image.height = 1;
        image.pixels = {0, 0, 0, 0};
        // A full, a low and a barely visible channel, tried at every alpha above 0. Integer
        // division may cost a colour one step, so 17 may come back as 16 and 1 as 0, but the alpha
        // may not change.
        image.blend(0, 0, 255, 17, 1, alpha);
        const auto p = pixel(image, 0, 0);
        ASSERT_EQ(p[3], alpha);
        ASSERT_GE(p[0], 254) << alpha;
        ASSERT_GE(p[1], 16) << alpha;
        ASSERT_LE(p[1], 17) << alpha;
        ASSERT_LE(p[2], 1) << alpha;
    }
    // Half of black over opaque white stays opaque, half as bright.
    Image white;
    white.width = white.height = 1;
    white.pixels = {255, 255, 255, 255};
    // Alpha 128 leaves 127/255 of the white, so 127 is the exact result and 126 allows for
    // rounding down.
    white.blend(0, 0, 0, 0, 0, 128);
    const auto p = pixel(white, 0, 0);
    EXPECT_GE(p[0], 126);
    EXPECT_LE(p[0], 127);
    EXPECT_EQ(p[3], 255);
}

TEST(BuiltinTextures, LatticeNoiseHitsItsHashedLatticeValues) {
    // hash(i * 374761393 + j * 668265263), worked by hand in 32-bit unsigned arithmetic.
    EXPECT_FLOAT_EQ(gfx::latticeNoise(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(gfx::latticeNoise(1, 0), 194.0f / 255.0f);
    EXPECT_FLOAT_EQ(gfx::latticeNoise(0, 1), 136.0f / 255.0f);
    EXPECT_FLOAT_EQ(gfx::latticeNoise(1, 1), 122.0f / 255.0f);
    // A negative index has to wrap in unsigned arithmetic, as signed overflow would be undefined.
    EXPECT_FLOAT_EQ(gfx::latticeNoise(-1, 0), 35.0f / 255.0f);
    // Smoothstep of 0.5 is 0.5, so the result is the mean of the neighbours 0 and 194, which is
    // 97.
    EXPECT_FLOAT_EQ(gfx::latticeNoise(0.5f, 0), 97.0f / 255.0f) << "halfway, smoothstep 0.5";
}

TEST(BuiltinTextures, NoiseStaysInItsRanges) {
    float lowest = 1.0f, highest = 0.0f;
    // The steps cover about -69 to 69 in x and -12 to 12 in y, so negative coordinates and many
    // positions between lattice points are included.
    for (int i = -400; i < 400; ++i)
        for (int j = -40; j < 40; ++j) {
            const float x = static_cast<float>(i) * 0.173f, y = static_cast<float>(j) * 0.311f;
            const float lattice = gfx::latticeNoise(x, y);
            ASSERT_GE(lattice, 0.0f);
            ASSERT_LE(lattice, 1.0f);
            const float value = gfx::valueNoise(x, y);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
    EXPECT_GE(lowest, 0.0f);
    // The sum in valueNoise may go slightly above 1, unlike a single latticeNoise, so code that
    // turns it into a byte or an alpha cannot assume 1 as its upper limit.
    EXPECT_LE(highest, 1.065625f);
    EXPECT_GT(highest - lowest, 0.5f) << "it varies";
    // Far from the origin, and at the ends of int's range, it stays defined.
    for (float big : {1e9f, -1e9f, 3e38f, -3e38f}) {
        // 3e38 is far outside int's range, where a plain conversion from float is undefined. A NaN
        // would fail these checks too, since it compares false with any bound.
        EXPECT_GE(gfx::valueNoise(big, big), 0.0f);
        EXPECT_LE(gfx::valueNoise(big, -big), 1.065625f);
    }
}

}  // namespace
