// The camp's widgets, headless: clicks, the preset selector and text heights.
#include "pages/camp/CampWidgets.h"

#include "tests/support/DrawnText.h"
#include "tests/support/HeadlessImGui.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>
#include <string>

namespace {

using testing_support::HeadlessImGui;

// Draws single widgets into a bare window without the camp page, then judges them by the returned
// clicks and by the vertices and text in the last frame's draw data.
class CampWidgetsTest : public ::testing::Test {
protected:
    CampWidgetsTest() : ui(ImVec2(800, 600)) {
        // Scale and skin are set through free functions and not through ui, so they are fixed anew
        // for each test; the pixel positions and colours below depend on them.
        setContentScale(1.0f);
        setDarkSkin(false);
    }

    // Draws inside a plain full-screen window.
    std::function<void()> inWindow(const std::function<void()>& body) {
        // The body is copied into the returned function, which may run after the argument is gone.
        // Variables the body itself captures by reference still have to outlive the frames. The
        // window starts at the origin, so window and screen positions agree.
        return [body] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(800, 600));
            ImGui::Begin("##widgets", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            body();
            ImGui::End();
        };
    }

    // Goes through the vertices of all draw lists and compares the full colour, alpha included. It
    // needs a finished frame, as ImGui has draw data only after rendering.
    int countVertices(ImU32 colour) {
        int n = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) n += v.col == colour;
        return n;
    }

    HeadlessImGui ui;
};

TEST_F(CampWidgetsTest, ADisabledButtonNeverClicksAndFadesToAlpha66) {
    struct Case {
        int style;
        ImU32 top;  // the gradient's top at full alpha
    };
    for (const Case& c : {Case{0, 0xff1a305c}, Case{1, 0xff408a3d}, Case{2, 0xff8ab0c4}}) {
        SCOPED_TRACE(c.style);
        for (const bool enabled : {false, true}) {
            // One counter serves the three widgets, each clicked once at a point inside it, so 3
            // means that all reacted and 0 that none did.
            int clicks = 0;
            const auto draw = inWindow([&] {
                if (campColourButton("##buy", ImVec2(100, 100), ImVec2(120, 30), "kaufen", c.style, enabled, 9)) ++clicks;
                if (campImageButton("##img", ImVec2(100, 200), ImVec2(120, 30), "Bild", 9, enabled)) ++clicks;
                if (campRowButton("##row", ImVec2(100, 300), ImVec2(50, 14), "Zeile", enabled)) ++clicks;
            });
            ui.frame(draw);
            ui.click(ImVec2(160, 115), draw);
            ui.click(ImVec2(160, 215), draw);
            ui.click(ImVec2(125, 307), draw);
            EXPECT_EQ(clicks, enabled ? 3 : 0) << "enabled " << enabled;
            // Same place and colours, only fainter: the gradient's top vertices carry the alpha.
            ui.frame(draw);
            // The top byte of an ImU32 is its alpha, so 0xff1a305c becomes 0x661a305c when
            // disabled. Two vertices are expected, the upper corners of the one button drawn with
            // this gradient.
            const ImU32 top = enabled ? c.top : (c.top & 0x00ffffffu) | 0x66000000u;
            EXPECT_EQ(countVertices(top), 2) << std::hex << top;
            EXPECT_EQ(testing_support::countDrawnText(testing_support::drawnTexts(), "KAUFEN"), 1) << "the label upper-cased";
        }
    }
}

TEST_F(CampWidgetsTest, BeltButtonsAlwaysClick) {
    int clicks = 0;
    const auto draw = inWindow([&] {
        // The last argument is false here, and the click still has to count.
        if (campBeltButton("##belt", ImVec2(10, 10), ImVec2(60, 16), "Infos", false)) ++clicks;
    });
    ui.frame(draw);  // a window takes the mouse from its second frame on
    ui.click(ImVec2(40, 18), draw);
    EXPECT_EQ(clicks, 1);
}

TEST_F(CampWidgetsTest, ThePresetSelectorClampsAndChoosesByLine) {
    struct Case {
        int index;
        const char* shown;
    };
    // An index outside the presets is shown as the nearest one, 7 as the last and -1 as the first,
    // but the caller's variable is not corrected.
    for (const Case& c : {Case{7, "500"}, Case{-1, "10"}, Case{3, "100"}}) {
        int index = c.index;
        ui.frame(inWindow([&] { amountPresetSelector("##ab", ImVec2(50, 50), ImVec2(60, 16), index); }));
        EXPECT_NE(testing_support::findDrawnText(testing_support::drawnTexts(), c.shown), nullptr) << c.index;
        EXPECT_EQ(index, c.index) << "drawing alone changes nothing";
    }

    int index = 0;
    bool changed = false;
    // The call stands left of the ||, so the selector is drawn in every frame; the other way round
    // it would be skipped once changed is true.
    const auto draw = inWindow([&] { changed = amountPresetSelector("##ab", ImVec2(50, 50), ImVec2(60, 16), index) || changed; });
    ui.frame(draw);
    ui.click(ImVec2(80, 58), draw);  // opens the list under the box
    ui.frame(draw);                  // a new popup sizes itself unseen first
    ui.frame(draw);
    const auto texts = testing_support::drawnTexts();
    const testing_support::DrawnText* third = testing_support::findDrawnText(texts, "50");
    ASSERT_NE(third, nullptr) << "the list shows the presets";
    // The box starts at 50 and is 16 high, so 66 is its lower edge.
    EXPECT_GT(third->min.y, 66.0f) << "below the box";
    ui.click(third->centre(), draw);
    EXPECT_TRUE(changed);
    // The choice is stored as the preset's position, not its amount: 50 is the third line, so
    // index 2.
    EXPECT_EQ(index, 2);
}

TEST_F(CampWidgetsTest, WrappedTextHeights) {
    struct Case {
        const char* name;
        std::string text;
        bool centred;
        float width;
        int lines;  // -1: as many as it takes
    };
    const Case cases[] = {
        {"empty, centred", "", true, 200, 0},
        {"empty, from the left", "", false, 200, 1},
        {"one short line", "Gut", true, 200, 1},
        {"words wrap", "eins zwei drei vier fuenf sechs sieben acht neun zehn", true, 60, -1},
        {"a word wider than the width breaks inside", std::string(40, 'x'), true, 50, -1},
        {"from the left, words wrap as ImGui wraps them", "eins zwei drei vier fuenf sechs sieben acht", false, 60, -1},
        {"line feeds after a line are skipped", "eins\n\nzwei", true, 200, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a height no text can have, so a body that never ran would fail the check.
        float height = -1;
        ui.frame(inWindow([&] {
            // At font size 10 a line is 10 high, so heights divide evenly into lines. The font is
            // pushed and popped inside the same window body to keep ImGui's font stack balanced.
            pushUiFont(10, false);
            height = drawWrappedTextCentered(ImGui::GetWindowDrawList(), ImVec2(10, 10), c.width, 0xffffffff, c.text, c.centred);
            popFont();
        }));
        const auto runs = testing_support::drawnTexts();
        if (c.lines >= 0) {
            // An empty text takes no height when centred but one line when drawn from the left.
            EXPECT_FLOAT_EQ(height, 10.0f * static_cast<float>(c.lines));
        } else {
            // As many lines as runs, each narrower than the width.
            ASSERT_GT(runs.size(), 1u);
            EXPECT_FLOAT_EQ(height, 10.0f * static_cast<float>(runs.size()));
            // Half a pixel of slack allows for rounding in the measured width.
            for (const auto& run : runs) EXPECT_LE(run.max.x - run.min.x, c.width + 0.5f) << run.text;
        }
    }

    // drawWrappedLines: paragraphs at line feeds; an empty paragraph still takes its line.
    struct Lines {
        const char* text;
        int lines;
    };
    // Line feeds separate paragraphs, so two of them alone make three lines and a trailing one
    // adds an empty line. This differs from the centred text above, where "eins\n\nzwei" takes two
    // lines.
    for (const Lines& c : {Lines{"\n\n", 3}, Lines{"", 1}, Lines{"ein Satz", 1}, Lines{"ein Satz\n", 2}, Lines{"a\nb\nc", 3}}) {
        float measured = -1, drawn = -1;
        ui.frame(inWindow([&] {
            pushUiFont(10, false);
            // Without a draw list the text is just measured; both calls must agree, so a caller
            // can reserve the height before drawing.
            measured = drawWrappedLines(nullptr, ImVec2(0, 0), 300, 0xffffffff, c.text, 14);
            drawn = drawWrappedLines(ImGui::GetWindowDrawList(), ImVec2(0, 0), 300, 0xffffffff, c.text, 14);
            popFont();
        }));
        EXPECT_FLOAT_EQ(measured, 14.0f * static_cast<float>(c.lines)) << c.text;
        EXPECT_FLOAT_EQ(drawn, measured) << c.text;
    }
    // A long paragraph wraps into lines of the given height, each text centred in its line.
    float height = 0;
    ui.frame(inWindow([&] {
        pushUiFont(10, false);
        height = drawWrappedLines(ImGui::GetWindowDrawList(), ImVec2(5, 100), 70, 0xff00ff00,
                                  "Verlangsamt getroffene Gegner zwoelf Treffer lang", 20);
        popFont();
    }));
    const auto runs = testing_support::drawnTexts();
    ASSERT_GE(runs.size(), 3u);
    EXPECT_FLOAT_EQ(height, 20.0f * static_cast<float>(runs.size()));
    // A 10 high text in a 20 high line leaves 5 above it, so the first line starts at 105 and the
    // second at 125.
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_NEAR(runs[i].origin.y, 100.0f + 20.0f * static_cast<float>(i) + 5.0f, 0.01f) << i;
}

TEST_F(CampWidgetsTest, ButtonWidthHasAFloor) {
    float narrow = 0, wide = 0, label = 0;
    // Text can be measured only with a font in place, so all three widths are taken inside a
    // frame. The label is measured in capitals because the button draws it that way, and 28 is
    // added for the space around it.
    ui.frame(inWindow([&] {
        narrow = campButtonWidth("ok", 9, 100);
        wide = campButtonWidth("ein recht langer knopf", 9, 100);
        pushUiFont(9, true);
        label = ImGui::CalcTextSize("EIN RECHT LANGER KNOPF").x;
        popFont();
    }));
    EXPECT_FLOAT_EQ(narrow, 100.0f);
    EXPECT_FLOAT_EQ(wide, label + 28.0f);
    // Makes sure the wide case was decided by its text and not by the floor of 100.
    EXPECT_GT(wide, 100.0f);
}

TEST_F(CampWidgetsTest, ClickedOutsideTheCurrentWindow) {
    bool outside = false;
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(200, 100));
        ImGui::Begin("##box", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        // The result is latched because a click spans several frames and the answer may be true in
        // just one of them. The call needs the box as current window, so it sits between Begin and
        // End.
        outside = outside || clickedOutsideWindow();
        ImGui::End();
    };
    ui.frame(draw);
    // The box covers 100 to 300 across and 100 to 200 down, so this point is inside and the next
    // is 50 past its right edge. The inside click has to come first, as the latch is never reset.
    ui.click(ImVec2(150, 150), draw);
    EXPECT_FALSE(outside);
    ui.click(ImVec2(350, 150), draw);
    EXPECT_TRUE(outside);
}

}  // namespace
