// The launcher's widgets and text helpers in headless frames with its own fonts.
#include "launcher/LauncherWidgets.h"

#include "tests/launcher/LauncherHarness.h"
#include "tests/support/PageHarness.h"
#include "tests/support/TempDir.h"
#include "ui/Draw.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using testing_support::PageHarness;
using testing_support::RecordedText;

namespace {

// Every vertex of the last frame in this colour.
std::vector<ImVec2> verticesIn(ImU32 colour) {
    // Reads the draw data of the frame just finished, so call it after a frame and before the next
    // one starts. The match covers all four channels: the same RGB at another opacity does not
    // count, nor do the transparent vertices ImGui puts along smoothed edges.
    std::vector<ImVec2> out;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if (v.col == colour) out.push_back(v.pos);
    return out;
}

// An empty list gives -FLT_MAX, so check that there are points before comparing the result.
float maxX(const std::vector<ImVec2>& points) {
    float x = -FLT_MAX;
    for (const ImVec2& p : points) x = std::max(x, p.x);
    return x;
}

// Runs widget code in a headless 1080 by 640 display. Tests pass a body that draws, frame() runs
// it inside a window, and the outcome is read from the recorder, the draw data or captured
// variables.
class Widgets : public ::testing::Test {
protected:
    // The harness member is built before this body runs, so it is in place when the fonts load.
    // The scale is a global that one test raises to 1.5, hence the reset to 1 for each test.
    Widgets() : ui(ImVec2(1080.0f, 640.0f)) {
        loadLauncherFonts(1.0f);
        launcherUiScale = 1.0f;
    }

    // One frame with body drawn inside a plain full-display window.
    void frame(const std::function<void()>& body) {
        ui.frame(PageHarness::Screen([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            // Without decoration or background the window adds no shapes of its own to the
            // vertices that tests look up by colour.
            ImGui::Begin("##widgets", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
            body();
            ImGui::End();
        }));
    }

    // The pointer arrives in one frame, presses in the next and lets go in the third.
    void click(ImVec2 at, const std::function<void()>& body) {
        // ImGui needs the pointer over an item before the press, and these buttons report on
        // release, so the steps cannot share a frame. The body runs three times, which is why
        // tests count clicks across the whole call. Afterwards the pointer stays where it was.
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        frame(body);
        io.MouseDown[0] = true;
        frame(body);
        io.MouseDown[0] = false;
        frame(body);
    }

    // The lines of text at the width, measured in the regular face at 11 units.
    std::vector<std::string> wrapped(const std::string& text, float width) {
        std::vector<std::string> lines;
        // Measuring needs a current font, so the wrapping happens inside a frame and the lines
        // leave through the captured variable.
        frame([&] {
            pushLauncherFont(fontRegular, 11);
            lines = wrapText(text, width);
            popFont();
        });
        return lines;
    }

    // Uses the same face and size as wrapped(), so a width measured here can serve there as an
    // exact limit.
    float widthOf(const std::string& text) {
        float w = 0;
        frame([&] {
            pushLauncherFont(fontRegular, 11);
            w = textWidth(text);
            popFont();
        });
        return w;
    }

    PageHarness ui;
};

}  // namespace

// The small letters from à (C3 A0) to þ (C3 BE) lose 0x20 in their second byte, so ä, C3 A4,
// becomes C3 84. The sign ÷ lies inside that range but is no letter, and the capital of ÿ lies
// outside Latin-1. Literals are split after an escape where the next letter would otherwise be
// read as a hex digit.
TEST(LauncherText, ToUpperUtf8RaisesAsciiAndLatin1SmallLettersOnly) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Einstellungen", "EINSTELLUNGEN"},
        {"Schlie\xC3\x9F" "en", "SCHLIE\xC3\x9F" "EN"},  // ß stays
        {"GRAFIKQUALIT\xC3\x84T", "GRAFIKQUALIT\xC3\x84T"},
        {"\xC3\xA4nderungen", "\xC3\x84NDERUNGEN"},  // ä -> Ä
        {"\xC3\xA0\xC3\xBE", "\xC3\x80\xC3\x9E"},     // à and þ, the ends of the range
        {"\xC3\xB7\xC3\xBF", "\xC3\xB7\xC3\xBF"},     // ÷ and ÿ stay
        {"\xE2\x80\x94 x", "\xE2\x80\x94 X"},         // a dash passes through untouched
        {"ab\xC3", "AB\xC3"},                          // a lead byte cut off at the end
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(toUpperUtf8(c.in), c.out) << c.in;
}

// Opacity is held to 0..1 and multiplied by 255 with the fraction dropped: 0.35 gives 89.25, so
// 89, and 0.82 gives 209.1, so 209. NaN must end as 0, because converting it to an integer is
// undefined.
TEST(LauncherText, RgbToColorClampsAndTruncatesTheOpacity) {
    const struct {
        int rgb;
        float opacity;
        ImU32 packed;
    } cases[] = {
        {0x123456, 1.0f, IM_COL32(0x12, 0x34, 0x56, 255)},
        {0x123456, 1.5f, IM_COL32(0x12, 0x34, 0x56, 255)},
        {0xC9A962, 0.35f, IM_COL32(0xC9, 0xA9, 0x62, 89)},
        {0x140806, 0.82f, IM_COL32(0x14, 0x08, 0x06, 209)},
        {0xFFFFFF, -0.2f, IM_COL32(255, 255, 255, 0)},
        {0xFFFFFF, NAN, IM_COL32(255, 255, 255, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(rgbToColor(c.rgb, c.opacity), c.packed) << std::hex << c.rgb << " " << c.opacity;
}

TEST_F(Widgets, WrapTextParagraphsAndWords) {
    // Far wider than any of the texts, so that line breaks come from newlines alone. Each newline
    // starts another line even if nothing follows: "\n\n" gives three empty lines, and empty text
    // still gives one.
    const float wide = 10000.0f;
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"a\r\nb", {"a", "b"}},
        {"a\n", {"a", ""}},
        {"\n\n", {"", "", ""}},
        {"a  b", {"a  b"}},  // two spaces make an empty word, kept in the line
        {"Zeile eins\nZeile zwei", {"Zeile eins", "Zeile zwei"}},
    };
    for (const auto& c : cases) EXPECT_EQ(wrapped(c.text, wide), c.lines) << c.text;

    // At exactly the width of two words a third goes to the next line.
    const float two = widthOf("Kampf Arena");
    EXPECT_EQ(wrapped("Kampf Arena Sieg", two), (std::vector<std::string>{"Kampf Arena", "Sieg"}));
    EXPECT_EQ(wrapped("Kampf Arena Sieg", two - 1.0f), (std::vector<std::string>{"Kampf", "Arena Sieg"}));
}

TEST_F(Widgets, WrapTextBreaksAWordWiderThanTheLineBetweenWholeCharacters) {
    // Umlauts are two bytes each: a break may never fall inside one.
    const std::string word = "Donau\xC3\xA4\xC3\xB6\xC3\xBC" "dampfschifffahrtsgesellschaft";
    // The limit is the width of the word's own beginning up to its second umlaut, which puts the
    // first break right among the two-byte characters.
    const float width = widthOf("Donau\xC3\xA4\xC3\xB6");
    const std::vector<std::string> lines = wrapped("Die " + word + " ruft", width);
    ASSERT_GE(lines.size(), 4u);
    // An overlong word starts on a line of its own and does not fill up the space after "Die".
    EXPECT_EQ(lines.front(), "Die");
    // The word's pieces, then its tail (which "ruft" joins when it fits beside it).
    std::vector<std::string> pieces(lines.begin() + 1, lines.end());
    // Strips the following word so that the pieces hold nothing but parts of the long one. " ruft"
    // is five bytes, and the size check keeps the subtraction from wrapping below zero.
    if (pieces.back() == "ruft") pieces.pop_back();
    else if (pieces.back().size() > 5 && pieces.back().substr(pieces.back().size() - 5) == " ruft") pieces.back().resize(pieces.back().size() - 5);
    else FAIL() << "last line " << lines.back();

    std::string joined;
    // The piece is appended first, so rest begins at the byte after it. The min keeps substr from
    // throwing if the pieces ever add up to more than the word. The cast matters because a UTF-8
    // lead byte can be negative as a plain char.
    for (size_t i = 0; i < pieces.size(); ++i) {
        joined += pieces[i];
        EXPECT_LE(widthOf(pieces[i]), width) << pieces[i];
        // Each piece but the tail is the longest that fits: one more character would not.
        const std::string rest = word.substr(std::min(joined.size(), word.size()));
        if (!rest.empty()) {
            const std::string longer = pieces[i] + rest.substr(0, utf8CharLength(static_cast<unsigned char>(rest[0])));
            EXPECT_GT(widthOf(longer), width) << longer;
        }
    }
    // Nothing may be lost, doubled or added at the breaks, not even a hyphen.
    EXPECT_EQ(joined, word);

    // A width that fits no character still gives one character per line.
    EXPECT_EQ(wrapped("ab", 0.0f), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(wrapped("\xC3\xA4\xC3\xB6", 0.0f), (std::vector<std::string>{"\xC3\xA4", "\xC3\xB6"}));
}

// Spacing is a fraction of the font size and also follows the last character. At 12 units and
// scale 1 that is 0.06 * 12 = 0.72 for each of the seven characters, 5.04 in all. Ä counts once
// although it has two bytes.
TEST_F(Widgets, SpacedTextAdvancesByEachCharacterPlusTheSpacing) {
    float measured = 0, expected = 0;
    frame([&] {
        pushLauncherFont(fontBold, 12);
        measured = measureSpacedText("N\xC3\x84" "CHSTE", 0.06f);
        for (const char* c : {"N", "\xC3\x84", "C", "H", "S", "T", "E"}) expected += textWidth(c) + 0.06f * fontSize();
        drawSpacedText(ImGui::GetWindowDrawList(), ImVec2(100, 50), IM_COL32_WHITE, "N\xC3\x84" "CHSTE", 0.06f);
        popFont();
    });
    EXPECT_FLOAT_EQ(measured, expected);
    // spacedRuns() gives the separately placed characters back as one run. It starts at the
    // requested x, so no spacing precedes the first letter.
    const auto runs = launcher_testing::spacedRuns(ui.recorder());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "N\xC3\x84" "CHSTE");
    EXPECT_FLOAT_EQ(runs[0].min.x, 100.0f);
}

// Runs the same steps enabled and disabled, so the enabled pass proves that the pointer position
// and colours would reveal a reaction.
TEST_F(Widgets, DisabledMainButtonNeverClicksHoversOrShowsTheHand) {
    const ImVec2 pos(100, 100), size(210, 42), centre(205, 121);
    for (bool enabled : {true, false}) {
        int clicks = 0;
        auto body = [&] { clicks += drawMainButton("Spielen", pos, size, enabled) ? 1 : 0; };
        ImGui::GetIO().MousePos = centre;
        // ImGui picks the hovered window from the windows of the frame before, so hovering shows
        // from the second frame on.
        frame(body);
        frame(body);
        // A disabled button fades as a whole: 0.45 * 255 is 114.75, cut to alpha 114. The lookups
        // need this same opacity, or they would find nothing and the checks for absent colours
        // would mean little.
        const float a = enabled ? 1.0f : 0.45f;
        EXPECT_EQ(!verticesIn(rgbToColor(0xEAD4A8, a)).empty(), enabled) << "hover face, enabled " << enabled;
        EXPECT_EQ(verticesIn(rgbToColor(0xD4B888, a)).empty(), enabled) << "resting face, enabled " << enabled;
        EXPECT_EQ(ImGui::GetMouseCursor() == ImGuiMouseCursor_Hand, enabled);
        click(centre, body);
        // One click counts once, although the body was drawn in three frames.
        EXPECT_EQ(clicks, enabled ? 1 : 0);
        const auto runs = launcher_testing::spacedRuns(ui.recorder());
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].text, "SPIELEN");
        EXPECT_EQ(runs[0].colour, rgbToColor(0x1A1208, a));
    }
}

TEST_F(Widgets, ProgressRowClampsItsFractionInTextAndBar) {
    const struct {
        float fraction;
        const char* caption;
        float filled;  // share of the bar drawn in the gradient
    } cases[] = {{1.2f, "Fortschritt: 100%", 1.0f}, {-0.1f, "Fortschritt: 0%", 0.0f}, {0.5f, "Fortschritt: 50%", 0.5f},
                 {0.004f, "Fortschritt: 0%", 0.004f}, {0.002f, "Fortschritt: 0%", 0.0f}, {NAN, "Fortschritt: 0%", 0.0f}};
    for (const auto& c : cases) {
        float y = 200, yAfter = 0;
        frame([&] {
            WidgetContext context;
            context.drawList = ImGui::GetWindowDrawList();
            context.textColour = rgbToColor(0xA89078);
            context.rowText = "hero.png";
            context.left = 100;
            context.right = 500;
            // Set again inside the body because drawProgressPanel moves y on, so the result does
            // not depend on how often the body runs.
            y = 200;
            drawProgressPanel(context, &y, c.fraction, 0x6B4E12, 0xC4A05A);
            yAfter = y;
        });
        EXPECT_TRUE(ui.shows(c.caption)) << c.fraction << "\n" << ui.dump();
        EXPECT_TRUE(ui.shows("Aktuelle Datei: hero.png"));
        // The gradient's two end colours mark its edges. The rightmost vertex in the second colour
        // is where the fill stops: for 0.5 that is 100 + 400 * 0.5 = 300.
        const auto left = verticesIn(rgbToColor(0x6B4E12));
        const auto right = verticesIn(rgbToColor(0xC4A05A));
        if (c.filled == 0.0f) {
            EXPECT_TRUE(left.empty() && right.empty()) << c.fraction;
        } else {
            ASSERT_FALSE(right.empty()) << c.fraction;
            EXPECT_FLOAT_EQ(maxX(right), 100 + 400 * c.filled) << c.fraction;
        }
        // The sum is 237 for every fraction, so the rows below do not jump when the bar is empty.
        EXPECT_FLOAT_EQ(yAfter, 200 + 13 + 6 + 18);  // the font size, the gap and the bar's share
    }
}

// Zero is shown as the word "Aus" and not as "0%". The value lives in the test and the slider
// writes to it through the pointer, so it carries over from frame to frame.
TEST_F(Widgets, VolumeSliderShowsAusAndPercentAndStopsAtItsEnds) {
    int value = 0;
    auto body = [&] { drawVolumeSlider("##mus", "MUSIK", &value, ImVec2(100, 100), 300); };
    frame(body);
    EXPECT_TRUE(ui.shows("Aus"));
    EXPECT_TRUE(ui.shows("MUSIK"));
    value = 30;
    frame(body);
    EXPECT_TRUE(ui.shows("30%"));

    // Drag from the track past its right end, then past its left end.
    ImGuiIO& io = ImGui::GetIO();
    // The press lands at (190 - 100) / 300 = 0.3 of the width, exactly the current 30, so grabbing
    // the slider does not move it.
    io.MousePos = ImVec2(190, 122);
    io.MouseDown[0] = true;
    frame(body);
    EXPECT_EQ(value, 30);
    for (float x : {250.0f, 420.0f, 900.0f}) {
        io.MousePos = ImVec2(x, 122);
        frame(body);
    }
    EXPECT_EQ(value, 100);
    io.MousePos = ImVec2(-400, 300);  // far off the track: the slider keeps the drag
    frame(body);
    EXPECT_EQ(value, 0);
    // Letting go far from the track must keep the last value.
    io.MouseDown[0] = false;
    frame(body);
    EXPECT_EQ(value, 0);
}

// The click counter and the value are checked separately: the return value reports a click, while
// the flip goes through the pointer.
TEST_F(Widgets, CheckboxTogglesOnEveryClickOfBoxOrLabel) {
    bool value = false;
    int clicks = 0;
    auto body = [&] { clicks += drawCheckbox("Im Vollbild-Modus starten", &value, ImVec2(100, 100)) ? 1 : 0; };
    click(ImVec2(105, 105), body);
    EXPECT_TRUE(value);
    frame(body);
    const RecordedText* label = ui.find("Im Vollbild-Modus starten");
    ASSERT_NE(label, nullptr);
    // The centre is worked out before click() draws new frames, after which the record that label
    // points to may no longer hold.
    click(label->centre(), body);
    EXPECT_FALSE(value);
    EXPECT_EQ(clicks, 2);
    // A click well below the row must not count.
    click(ImVec2(100, 300), body);
    EXPECT_EQ(clicks, 2);
}

TEST_F(Widgets, PickFontFileTakesTheFirstFileThatLoadsElseTheBuiltInFont) {
    testing_support::TempDir dir;
    const std::string notAFont = dir.write("fake.ttf", "this is no font at all, only words");
    const std::string missing = dir.file("missing.ttf");
    const std::string dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    // The constructor has already loaded the launcher's faces, so the atlas is emptied before
    // single files are tried.
    clearFontAtlas();
    // When no candidate loads, the file name stays empty, yet both requested sizes get a usable
    // font.
    const LauncherFont none = pickFontFile({missing, dir.file("also-missing.ttf")}, {13.0f, 16.0f});
    EXPECT_EQ(none.face.file, "");
    ASSERT_EQ(none.face.sizes.size(), 2u);
    EXPECT_NE(none.face.sizes[0].second, nullptr);

    // The second candidate exists but holds plain words, so being present on disk is not enough to
    // be chosen. The last one must be installed at this path for the test to pass.
    const LauncherFont real = pickFontFile({missing, notAFont, dejaVu}, {16.0f});
    EXPECT_EQ(real.face.file, dejaVu);
    ASSERT_EQ(real.face.sizes.size(), 1u);
    EXPECT_FLOAT_EQ(real.face.sizes[0].first, 16.0f);
    // Glyph metrics exist only once the atlas is built. The lookup without fallback returns null
    // for a missing Ä, where the ordinary one would hand back a substitute and hide the gap.
    ImGui::GetIO().Fonts->Build();
    const ImFontGlyph* umlaut = real.face.sizes[0].second->FindGlyphNoFallback(0x00C4);
    ASSERT_NE(umlaut, nullptr);
    EXPECT_GT(umlaut->AdvanceX, 0.0f);
    loadLauncherFonts(1.0f);
}

TEST_F(Widgets, FacesAreBakedAtTheScaledSizesAndPushedExactly) {
    for (float scale : {1.0f, 1.5f}) {
        // Baking and the interface scale are set to the same factor, so a size in units ends up
        // multiplied once: 13 at 1.5 is 19.5 pixels and 34 is 51.
        loadLauncherFonts(scale);
        launcherUiScale = scale;
        EXPECT_FLOAT_EQ(launcherFontScale(), scale);
        ASSERT_FALSE(fontSerif.face.sizes.empty());
        // The heading's own size is baked, so it is drawn unscaled and sharp.
        EXPECT_FLOAT_EQ(fontSerif.face.sizes.back().first, 34.0f * scale);
        float pushed = 0, heading = 0, headingBaked = 0;
        frame([&] {
            pushLauncherFont(fontRegular, 13);
            pushed = fontSize();
            popFont();
            pushLauncherFont(fontSerif, 34);
            heading = fontSize();
            // FontSize is the size the face was baked at, while fontSize() is the size in use. If
            // both are 34 * scale, the heading's glyphs are not stretched.
            headingBaked = ImGui::GetFont()->FontSize;
            popFont();
        });
        EXPECT_FLOAT_EQ(pushed, 13.0f * scale);
        EXPECT_FLOAT_EQ(heading, 34.0f * scale);
        EXPECT_FLOAT_EQ(headingBaked, 34.0f * scale);
    }
}
