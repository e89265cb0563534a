// Characters drawn into RGBA pixels with FreeType.
#include "services/GlyphPainter.h"

#include "platform/Fonts.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

std::string firstFile(const std::vector<std::string>& files) {
    for (const auto& f : files)
        if (std::filesystem::exists(f)) return f;
    return {};
}

const std::string dejaVuBold = firstFile(platform::fontCandidates(platform::FontRole::SansBold));

struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool empty() const { return maxX < 0; }
};

// The bounding box of the pixels whose colour is no longer the grey fill.
Box inkBox(const std::vector<uint8_t>& rgba, int width, int height, uint8_t fill) {
    Box box;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
            if (p[0] == fill && p[1] == fill && p[2] == fill) continue;
            box.minX = std::min(box.minX, x);
            box.minY = std::min(box.minY, y);
            box.maxX = std::max(box.maxX, x);
            box.maxY = std::max(box.maxY, y);
        }
    return box;
}

TEST(GlyphPainterTest, TakesTheFirstFileThatIsAFont) {
    ASSERT_FALSE(dejaVuBold.empty());
    testing_support::TempDir dir;
    const std::string notAFont = dir.write("fake.ttf", "this is no font");
    GlyphPainter painter({dir.file("missing.ttf"), notAFont, dejaVuBold});
    EXPECT_TRUE(painter.ok());
    EXPECT_EQ(painter.fontFile(), dejaVuBold);

    GlyphPainter none({dir.file("missing.ttf"), notAFont});
    EXPECT_FALSE(none.ok());
    std::vector<uint8_t> rgba(32 * 32 * 4, 200);
    EXPECT_FALSE(none.drawChar('A', 4, 28, 4, 28, 24, 0.0f, {0, 0, 0}, rgba.data(), 32, 32, rgba.size()));
    EXPECT_EQ(rgba, std::vector<uint8_t>(32 * 32 * 4, 200));
}

TEST(GlyphPainterTest, TheScriptRoleAlwaysFindsAFace) {
    GlyphPainter painter(platform::fontCandidates(platform::FontRole::Script));
    EXPECT_TRUE(painter.ok());
}

TEST(GlyphPainterTest, InkTakesTheColourOverTheBaselineAndLeavesAlpha) {
    GlyphPainter painter({dejaVuBold});
    ASSERT_TRUE(painter.ok());
    const int w = 80, h = 60;
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w * h * 4), 200);
    ASSERT_TRUE(painter.drawChar('H', 20, 50, 20, 50, 40, 0.0f, {10, 120, 230}, rgba.data(), w, h, rgba.size()));
    const Box box = inkBox(rgba, w, h, 200);
    ASSERT_FALSE(box.empty());
    // DejaVu's H stands on the baseline, starts just right of the origin and is some 0.73 em tall.
    EXPECT_NEAR(box.maxY, 49, 1);
    EXPECT_GE(box.minX, 20);
    EXPECT_LE(box.minX, 26);
    EXPECT_NEAR(box.maxY - box.minY + 1, 29, 2);
    // The stems are solid: there the colour is exact; alpha is never touched.
    bool exact = false;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        exact = exact || (rgba[i] == 10 && rgba[i + 1] == 120 && rgba[i + 2] == 230);
        ASSERT_EQ(rgba[i + 3], 200);
    }
    EXPECT_TRUE(exact);
}

TEST(GlyphPainterTest, TurnsAboutThePivotCounterClockwise) {
    GlyphPainter painter({dejaVuBold});
    ASSERT_TRUE(painter.ok());
    const int w = 120, h = 120;
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w * h * 4), 200);
    // A quarter turn: the H's upward stems now point to the left of the origin, reading upwards.
    ASSERT_TRUE(painter.drawChar('H', 60, 60, 60, 60, 40, 1.5707963f, {0, 0, 0}, rgba.data(), w, h, rgba.size()));
    const Box box = inkBox(rgba, w, h, 200);
    ASSERT_FALSE(box.empty());
    EXPECT_NEAR(box.maxX, 59, 1);
    EXPECT_NEAR(box.maxX - box.minX + 1, 29, 2);
    EXPECT_LE(box.maxY, 60);
    EXPECT_GE(box.minY, 20);

    // The same origin turned about another pivot moves with the turn: (60, 60) about (60, 80) goes to (40, 80).
    std::vector<uint8_t> moved(static_cast<std::size_t>(w * h * 4), 200);
    ASSERT_TRUE(painter.drawChar('H', 60, 60, 60, 80, 40, 1.5707963f, {0, 0, 0}, moved.data(), w, h, moved.size()));
    const Box shifted = inkBox(moved, w, h, 200);
    EXPECT_EQ(shifted.maxX, box.maxX - 20);
    EXPECT_EQ(shifted.maxY, box.maxY + 20);
}

TEST(GlyphPainterTest, ClipsAtTheEdgesAndRefusesAShortBuffer) {
    GlyphPainter painter({dejaVuBold});
    ASSERT_TRUE(painter.ok());
    const int w = 30, h = 30;
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w * h * 4) + 64, 200);
    // Half of the glyph lies left of and above the buffer; the guard bytes after it stay as they were.
    EXPECT_TRUE(painter.drawChar('W', -15, 15, -15, 15, 40, 0.0f, {0, 0, 0}, rgba.data(), w, h, rgba.size() - 64));
    EXPECT_FALSE(inkBox(rgba, w, h, 200).empty());
    for (std::size_t i = rgba.size() - 64; i < rgba.size(); ++i) ASSERT_EQ(rgba[i], 200);

    std::vector<uint8_t> shortBuffer(static_cast<std::size_t>(w * h * 4), 200);
    EXPECT_FALSE(painter.drawChar('W', 5, 25, 5, 25, 20, 0.0f, {0, 0, 0}, shortBuffer.data(), w, h, shortBuffer.size() - 1));
    EXPECT_TRUE(inkBox(shortBuffer, w, h, 200).empty());
}

}  // namespace
