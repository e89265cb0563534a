// Word-wrapped text within a height: which lines are drawn where, and the
// height reported, read from the kit's text draws in a headless frame.
#include "pages/camp/PageText.h"

#include "tests/support/PageHarness.h"
#include "ui/Draw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::PageHarness;

struct Wrapped {
    float height = 0.0f;
    float lineHeight = 0.0f;
    std::vector<std::string> lines;
    std::vector<float> ys;  // relative to the top
};

class DrawWrappedText : public ::testing::Test {
protected:
    // Draws text at (100, 200) in ImGui's own font (13 px) and records what the kit drew.
    Wrapped wrap(const std::string& text, float wrapWidth, float maxYBelowTop) {
        Wrapped out;
        ui.frame([&](ImVec2, float) {
            out.lineHeight = ImGui::GetFontSize();
            out.height = drawWrappedText(ImGui::GetWindowDrawList(), ImVec2(100.0f, 200.0f), wrapWidth, 200.0f + maxYBelowTop,
                                         IM_COL32(255, 204, 0, 255), text);
            return 0.0f;
        });
        for (const auto& t : ui.recorder().texts()) {
            EXPECT_FLOAT_EQ(t.min.x, 100.0f);
            EXPECT_EQ(t.colour, IM_COL32(255, 204, 0, 255));
            out.lines.push_back(t.text);
            out.ys.push_back(t.min.y - 200.0f);
        }
        return out;
    }
    float widthOf(const std::string& text) {
        float w = 0.0f;
        ui.frame([&](ImVec2, float) {
            w = textWidth(text);
            return 0.0f;
        });
        return w;
    }

    PageHarness ui;
};

TEST_F(DrawWrappedText, WrapsAtWordsAndStacksLinesOneFontSizeApart) {
    const float word = widthOf("Gladius");
    const Wrapped w = wrap("Gladius Maximus Ferox", word + 2.0f, 1000.0f);
    EXPECT_EQ(w.lines, (std::vector<std::string>{"Gladius", "Maximus", "Ferox"}));
    ASSERT_EQ(w.ys.size(), 3u);
    EXPECT_FLOAT_EQ(w.ys[0], 0.0f);
    EXPECT_FLOAT_EQ(w.ys[1], w.lineHeight);
    EXPECT_FLOAT_EQ(w.ys[2], 2.0f * w.lineHeight);
    EXPECT_FLOAT_EQ(w.height, 3.0f * w.lineHeight);
}

TEST_F(DrawWrappedText, LinesThatWouldPassTheLowestYAreLeftOut) {
    const float word = widthOf("Gladius");
    // Room for two lines and a little less than the third.
    const Wrapped w = wrap("Gladius Maximus Ferox", word + 2.0f, 13.0f * 3.0f - 1.0f);
    EXPECT_EQ(w.lines, (std::vector<std::string>{"Gladius", "Maximus"}));
    EXPECT_FLOAT_EQ(w.height, 2.0f * w.lineHeight);
    // Half a pixel of tolerance: a line that ends exactly there, or 0.5 below, still counts.
    EXPECT_EQ(wrap("Gladius", 500.0f, 13.0f - 0.5f).lines.size(), 1u);
    EXPECT_EQ(wrap("Gladius", 500.0f, 13.0f - 0.6f).lines.size(), 0u);
}

TEST_F(DrawWrappedText, EdgeCases) {
    struct Case {
        const char* name;
        std::string text;
        float wrapWidth;
        float maxYBelowTop;
        std::vector<std::string> lines;
        float heightInLines;
    };
    const std::vector<Case> cases = {
        {"empty", "", 500.0f, 100.0f, {}, 0.0f},
        {"wrap below 4", "Gladius", 3.9f, 100.0f, {}, 0.0f},
        {"no room for one line", "Gladius", 500.0f, 5.0f, {}, 0.0f},
        {"spaces only", "     ", 500.0f, 100.0f, {"     "}, 1.0f},
        {"line feeds collapse", "Ave\n\n\nCaesar", 500.0f, 100.0f, {"Ave", "Caesar"}, 2.0f},
        {"a leading line feed leaves one line empty", "\nAve", 500.0f, 100.0f, {"Ave"}, 2.0f},
        {"trailing spaces and feeds end the text", "Ave  \n \n", 500.0f, 100.0f, {"Ave  "}, 1.0f},
        // Nothing fits: one whole character per line, two-byte letters kept whole.
        {"one character per line", "ÄÖa", 4.0f, 100.0f, {"Ä", "Ö", "a"}, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Wrapped w = wrap(c.text, c.wrapWidth, c.maxYBelowTop);
        EXPECT_EQ(w.lines, c.lines);
        EXPECT_FLOAT_EQ(w.height, c.heightInLines * w.lineHeight);
    }
}

TEST_F(DrawWrappedText, AWordWiderThanTheLineIsCutAndEveryLineFits) {
    const std::string word(200, 'M');
    const float wrapWidth = 100.0f;
    const Wrapped w = wrap(word, wrapWidth, 10000.0f);
    ASSERT_GT(w.lines.size(), 1u);
    std::string joined;
    for (const std::string& line : w.lines) {
        EXPECT_LE(widthOf(line), wrapWidth) << line;
        joined += line;
    }
    EXPECT_EQ(joined, word) << "nothing lost or repeated";
}

TEST_F(DrawWrappedText, AHugeTextStopsAtTheLowestY) {
    // A few megabytes without a line feed: only what fits is drawn.
    const std::string text(4 * 1024 * 1024, 'x');
    const Wrapped w = wrap(text, 300.0f, 13.0f * 4.0f);
    EXPECT_EQ(w.lines.size(), 4u);
    EXPECT_FLOAT_EQ(w.height, 4.0f * w.lineHeight);
}

}  // namespace
