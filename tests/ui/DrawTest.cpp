// The kit's drawing functions, read back from the draw list's vertices in a
// headless ImGui context, plus one frame rendered for real and read back as pixels.
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include "config/ClientConfig.h"
#include "services/TextureCache.h"
#include "tests/support/DrawData.h"
#include "tests/support/FakeTextures.h"
#include "tests/support/GameFonts.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"

#include <glad/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

// The colour is written 0xRRGGBBAA, so 0xC08020FF becomes the bytes C0 80 20 FF. That is the
// reverse of ImGui's packed colours in the expectations below, where red is the lowest byte and
// alpha the highest.
std::vector<uint8_t> solidPixels(int w, int h, uint32_t rgba) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = static_cast<uint8_t>(rgba >> 24);
        px[i + 1] = static_cast<uint8_t>(rgba >> 16);
        px[i + 2] = static_cast<uint8_t>(rgba >> 8);
        px[i + 3] = static_cast<uint8_t>(rgba);
    }
    return px;
}

// Puts a one-colour picture under a name that the drawing functions then take as their path. This
// lets a test choose the picture's size, on which the fitting and cropping depend, without any
// file.
const UiTexture& namedSolid(const std::string& name, int w, int h, uint32_t rgba = 0xFFFFFFFF) {
    const auto px = solidPixels(w, h, rgba);
    return setNamedTexture(name, px.data(), w, h);
}

// Colours of a run of vertices in order, repeats and fully transparent
// (anti-aliasing fringe) vertices left out.
std::vector<ImU32> colourRuns(const std::vector<ImDrawVert>& verts) {
    std::vector<ImU32> runs;
    for (const ImDrawVert& v : verts) {
        if ((v.col >> 24) == 0) continue;
        // Only neighbours are merged: vertices coloured A A B A give A, B, A. A colour that comes
        // back later is listed again, so the result shows the order of the layers and not just the
        // set of colours.
        if (runs.empty() || runs.back() != v.col) runs.push_back(v.col);
    }
    return runs;
}

// A headless ImGui frame with one borderless full-screen window whose content
// starts at (0, 0); the mouse is injected through io.
class DrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // Without a file name ImGui neither reads nor writes its settings file, so no window state
        // passes from one run to the next.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1920, 1080);
        io.DeltaTime = 1.0f / 60.0f;
        config.public_root = root.path().string();
        rebuildUiFonts(1.0f, config);
        // ImGui's built-in font at 13 px: every glyph is exactly 7 pixels wide.
        ImFontConfig cfg;
        cfg.SizePixels = 13.0f;
        // The font joins the atlas after rebuildUiFonts has run, so the atlas has to be built
        // again below before the first frame; NewFrame asserts that it is built.
        mono = io.Fonts->AddFontDefault(&cfg);
        ASSERT_TRUE(io.Fonts->Build());
        setContentScale(1.0f);
        // From here on textures come from the fake backend, so the tests of this fixture need no
        // OpenGL context.
        setTextureBackend(&testing_support::fakeTextureBackend);
    }
    // The cache is cleared while the fake backend is still set, so its textures are let go under
    // the backend they were made with. The scale goes back to 1 because it is shared with later
    // tests.
    void TearDown() override {
        clearTextureCache();
        setTextureBackend(nullptr);
        setContentScale(1.0f);
        ImGui::DestroyContext();
    }

    // Runs one whole ImGui frame around draw. The default mouse position is far outside the
    // window, so nothing is hovered. ImGui finds the window under the mouse from the windows of
    // the previous frame, so a test that needs hovering has to call this at least twice with the
    // same position.
    void frame(const std::function<void()>& draw, ImVec2 mouse = ImVec2(-1e4f, -1e4f), bool mouseDown = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = mouseDown;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        // Begin reads the padding, so it can be popped straight after; with zero padding the first
        // item lands at (0, 0) and expected positions need no offset.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("kit", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground);
        ImGui::PopStyleVar();
        draw();
        ImGui::End();
        ImGui::Render();
    }

    // What one call added to the current window's draw list.
    static std::vector<ImDrawVert> drawn(const std::function<void()>& call) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // The start is kept as an index, not as a pointer, because the buffer may be reallocated
        // while call adds to it. The result is a copy, so it can still be compared after the frame
        // has ended.
        const int first = dl->VtxBuffer.Size;
        call();
        return std::vector<ImDrawVert>(dl->VtxBuffer.begin() + first, dl->VtxBuffer.end());
    }

    // Whether some draw command of the window uses the texture.
    static bool usesTexture(ImTextureID id) {
        // Commands without elements are skipped: ImGui can leave an empty command behind when the
        // texture changes, and that would count as use although nothing was drawn with it.
        for (const ImDrawCmd& cmd : ImGui::GetWindowDrawList()->CmdBuffer)
            if (cmd.TextureId == id && cmd.ElemCount > 0) return true;
        return false;
    }

    TempDir root;
    ClientConfig config;
    ImFont* mono = nullptr;
};

void expectPos(const ImDrawVert& v, float x, float y) {
    EXPECT_NEAR(v.pos.x, x, 1e-3f);
    EXPECT_NEAR(v.pos.y, y, 1e-3f);
}
// Here w is the vertical texture coordinate, since v is already the vertex.
void expectUv(const ImDrawVert& v, float u, float w) {
    EXPECT_NEAR(v.uv.x, u, 1e-5f);
    EXPECT_NEAR(v.uv.y, w, 1e-5f);
}

// ---- Text

TEST_F(DrawTest, CenteredTextIsFlooredToWholePixels) {
    // The expected position is floor(min + (box size - text size) / 2) on each axis. "ab" is 14 by
    // 13 pixels, so in a box of 20 by 13 it starts at (20 - 14) / 2 = 3 and (13 - 13) / 2 = 0.
    const struct {
        const char* text;  // 7 pixels per glyph
        ImVec2 min, max;
        ImVec2 at;
    } cases[] = {
        {"a", ImVec2(0, 0), ImVec2(10, 20), ImVec2(1, 3)},          // 1.5 and 3.5 floored
        {"ab", ImVec2(0, 0), ImVec2(20, 13), ImVec2(3, 0)},
        {"abc", ImVec2(10.5f, 4), ImVec2(40.5f, 30), ImVec2(15, 10)},  // 15.0 and 10.5
        {"abcd", ImVec2(0, 0), ImVec2(20, 10), ImVec2(-4, -2)},     // wider than the box: -4, -1.5 floored
        {"abc", ImVec2(0, 0), ImVec2(20, 12), ImVec2(-1, -1)},      // -0.5 floors to -1, not towards 0
    };
    frame([&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        pushFont(mono);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            ASSERT_FLOAT_EQ(textWidth(c.text), 7.0f * static_cast<float>(std::char_traits<char>::length(c.text)));
            const auto centred = drawn([&] { drawTextCentered(dl, c.min, c.max, 0xFF00D7FF, c.text); });
            // The same text placed by drawText at the expected point serves as the reference.
            // Comparing vertex by vertex this way needs no knowledge of where a glyph's quad sits
            // within its cell.
            const auto placed = drawn([&] { drawText(dl, c.at, 0xFF00D7FF, c.text); });
            ASSERT_EQ(centred.size(), placed.size());
            ASSERT_FALSE(centred.empty());
            for (size_t i = 0; i < centred.size(); ++i) expectPos(centred[i], placed[i].pos.x, placed[i].pos.y);
        }
        popFont();
    });
}

TEST_F(DrawTest, RightAlignedTextEndsAtTheGivenX) {
    frame([&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        pushFont(mono);
        const auto right = drawn([&] { drawTextRight(dl, ImVec2(100, 40), 0xFFFFFFFF, "1.234"); });
        // Five glyphs of 7 pixels are 35 wide, so text that ends at x = 100 has to start at 65.
        const auto left = drawn([&] { drawText(dl, ImVec2(65, 40), 0xFFFFFFFF, "1.234"); });
        ASSERT_EQ(right.size(), left.size());
        for (size_t i = 0; i < right.size(); ++i) expectPos(right[i], left[i].pos.x, left[i].pos.y);
        popFont();
    });
}

TEST_F(DrawTest, WidthsIncludeEverythingAfterDoubleHashes) {
    frame([&] {
        pushFont(mono);
        // All six characters count, 6 * 7 = 42. ImGui's labels hide what follows "##", which would
        // leave 14 here.
        EXPECT_FLOAT_EQ(textWidth("ab##cd"), 42.0f);
        EXPECT_FLOAT_EQ(textWidth(""), 0.0f);
        popFont();
    });
}

TEST_F(DrawTest, EmptyTextDrawsNothing) {
    frame([&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // A default string_view has a null data pointer and "" a valid one; both forms of empty
        // text are passed, and neither may add a vertex.
        const auto v = drawn([&] {
            drawText(dl, ImVec2(10, 10), 0xFFFFFFFF, std::string_view{});
            drawTextRight(dl, ImVec2(10, 10), 0xFFFFFFFF, "");
            drawTextCentered(dl, ImVec2(0, 0), ImVec2(50, 50), 0xFFFFFFFF, std::string_view{});
        });
        EXPECT_TRUE(v.empty());
        EXPECT_FLOAT_EQ(textWidth(std::string_view{}), 0.0f);
    });
}

TEST_F(DrawTest, CenteredTextUsesTheRemainingWidthAndItsFont) {
    frame([&] {
        // The width is measured with the title font pushed, since textWidth uses the font in
        // force; the lambda pops it again so that centeredText has to push its own.
        const float w = [&] {
            pushFont(uiFonts().title);
            const float width = textWidth("Willkommen");
            popFont();
            return width;
        }();
        const auto verts = drawn([&] { centeredText("Willkommen", 0xFF123456, uiFonts().title); });
        EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, (1920.0f - w) * 0.5f);
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 20.0f);
        EXPECT_EQ(colourRuns(verts), std::vector<ImU32>{0xFF123456});
        // The title font is in force only during the call: afterwards the size is again that of
        // the font used before it.
        EXPECT_FLOAT_EQ(fontSize(), 14.0f);

        // Wider than the room left: the shift is negative.
        ImGui::BeginChild("narrow", ImVec2(100, 100));
        pushFont(mono);
        const float start = ImGui::GetCursorScreenPos().x;
        centeredText("abcdefghijklmnopqrst", 0xFFFFFFFF);  // 140 pixels
        // The child is 100 pixels wide and the text 20 * 7 = 140, so the shift is (100 - 140) / 2
        // = -20 and the text sticks out equally on both sides.
        EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, start - 20.0f);
        popFont();
        ImGui::EndChild();
    });
}

TEST(ShownText, CapsAtACharacterWithAnEllipsis) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string shown;
    };
    // The limit counts bytes, not characters. "genau zehn" has exactly 10 and stays whole. In
    // "Straße" the fifth byte is the first half of "ß", so a cut at 5 moves back to 4. In the last
    // row byte 4 begins "ş", so the cut moves back to 3 and keeps the blank.
    const Case cases[] = {
        {"kurz", 10, "kurz"},
        {"genau zehn", 10, "genau zehn"},
        {"elf Zeichen", 10, "elf Zeiche\xE2\x80\xA6"},
        // "ß" is two bytes: a cut inside it moves back before it.
        {"Straße", 5, "Stra\xE2\x80\xA6"},
        {"ı ş ğ İ", 4, "ı \xE2\x80\xA6"},
    };
    for (const Case& c : cases) EXPECT_EQ(shownText(c.text, c.max), c.shown) << c.text;
    // Without a second argument the cap is kMaxShownTextBytes. The ellipsis is three bytes long
    // and comes on top of the cap, hence the + 3 for a text that is one byte too long.
    EXPECT_EQ(shownText(std::string(kMaxShownTextBytes + 1, 'a')).size(), kMaxShownTextBytes + 3);
}

// The kit measures as ImGui does, so layouts keep their sizes.
TEST_F(DrawTest, TextSizesMatchImGuisOwn) {
    frame([&] {
        // The texts cover what measuring easily gets wrong: a line break inside and at the end, no
        // text at all, blanks only and letters of two bytes.
        const char* texts[] = {"Login", "zwei Wörter", "eine Zeile\nund noch eine", "Ende\n", "", "ı ş ğ İ", "   "};
        for (ImFont* font : {uiFonts().regular, mono}) {
            pushFont(font);
            for (const char* t : texts) {
                for (float wrap : {0.0f, 40.0f, 300.0f}) {
                    // The two functions mark "no wrapping" differently: the kit takes 0, while
                    // CalcTextSize gets a negative width.
                    const ImVec2 imgui = ImGui::CalcTextSize(t, nullptr, false, wrap > 0.0f ? wrap : -1.0f);
                    const ImVec2 kit = textBlockSize(t, wrap);
                    EXPECT_FLOAT_EQ(kit.x, imgui.x) << t << " at " << wrap;
                    EXPECT_FLOAT_EQ(kit.y, imgui.y) << t << " at " << wrap;
                }
            }
            popFont();
        }
    });
}

// One ImGui text call past about 16,000 glyphs overflows its 16-bit vertex
// indices; the kit draws in runs and leaves out what lies outside the clip
// rectangle, so even 50 MB cost only what can be seen.
TEST_F(DrawTest, LongTextsDrawOnlyWhatCanBeSeenInRuns) {
    // What the client's renderer allows; without it a full screen of text alone passes 65,536 vertices.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    const std::string huge(50u << 20, 'm');
    const std::string word(17000, 'w');
    std::string lines;
    for (int i = 0; i < 5000; ++i) lines += "Zeile " + std::to_string(i) + "\n";
    frame([&] {
        pushFont(mono);  // 7 pixels a glyph, 13 a line
        // One line far wider than the screen: only the first 1920 / 7 glyphs become quads.
        const auto one = drawn([&] { drawText(ImGui::GetWindowDrawList(), ImVec2(0, 0), 0xFFFFFFFF, huge); });
        // 1920 / 7 is 274 in whole numbers, at four vertices a glyph. The two glyphs of slack on
        // either side allow for those cut by the screen edges, so the upper limit is 4 * 276 =
        // 1104 vertices for a text of 52,428,800 letters.
        EXPECT_LE(one.size(), 4u * (1920 / 7 + 2));
        EXPECT_GE(one.size(), 4u * (1920 / 7 - 2));
        // Starting far to the left: the runs before the screen are skipped, the visible part drawn.
        const auto shifted = drawn([&] { drawText(ImGui::GetWindowDrawList(), ImVec2(-7.0f * 50000, 20), 0xFFFFFFFF, huge); });
        EXPECT_GE(shifted.size(), 4u * (1920 / 7 - 2));
        EXPECT_LE(shifted.size(), 4u * (1920 / 7 + 2));
        // Lines above and below the window are left out.
        const auto block = drawn([&] { drawTextBlock(ImGui::GetWindowDrawList(), ImVec2(0, -13.0f * 2000), 0xFFFFFFFF, lines, 0.0f); });
        const float rows = 1080.0f / 13.0f;
        // Twelve quads a line is a generous limit: the longest lines, such as "Zeile 4999", have
        // ten characters. The two extra rows allow for lines cut by the top and bottom edges.
        EXPECT_LE(block.size(), static_cast<size_t>(4 * 12 * (rows + 2)));
        for (const ImDrawVert& v : block) {
            EXPECT_GE(v.pos.y, -13.0f);
            EXPECT_LE(v.pos.y, 1080.0f + 13.0f);
        }
        // A 17,000-letter word, wrapped, fills the screen in one piece of text.
        ImGui::SetCursorScreenPos(ImVec2(0, 0));
        const auto wrapped = drawn([&] { textBlock(word, 1900.0f); });
        EXPECT_GT(wrapped.size(), 4u * 15000);
        // A row holds floor(1900 / 7) = 271 letters, so 17,000 letters need 63 rows, or 819
        // pixels. That fits into the 1080 of the window, so no row is clipped and the text gives
        // 68,000 vertices, more than 16-bit indices reach without a vertex offset.
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 13.0f * std::ceil(17000.0f / std::floor(1900.0f / 7.0f)));
        popFont();
    });
    // Checked after frame has returned, because the draw data is complete only once ImGui::Render
    // has run.
    EXPECT_FALSE(testing_support::indicesWrap(ImGui::GetDrawData()));
}

// A text kept between frames is wrapped as textBlock wraps it, measured as
// it measures it, and wrapped again only when its width or font changes.
TEST_F(DrawTest, WrappedTextBlocksDrawAsTextBlocksAndWrapOnce) {
    // Sixty words with two blanks between them and a line break after every ninth. The doubled
    // blanks matter where a row ends between two words, because the kept rows must treat them just
    // as textBlock does.
    const std::string manyWords = [] {
        std::string t;
        for (int i = 0; i < 60; ++i) t += "Wort" + std::to_string(i) + (i % 9 == 8 ? "\n" : "  ");
        return t;
    }();
    const char* texts[] = {"kurz", "zwei W\xC3\xB6rter hier", "eine Zeile\nund noch eine", "Ende\n", "", "   ",
                           manyWords.c_str(), "einsehrlangeswortohnelueckendasnichtpasst"};
    for (ImFont* font : {uiFonts().regular, mono}) {
        for (const char* t : texts) {
            for (float wrap : {0.0f, 40.0f, 300.0f}) {
                std::vector<ImDrawVert> plain, kept;
                ImVec2 plainSize, keptSize;
                // Fresh rows for each combination, so that the first wrapping is what gets
                // compared and nothing is left over from another text.
                TextRows rows;
                frame([&] {
                    pushFont(font);
                    plain = drawn([&] { textBlock(t, wrap); });
                    plainSize = ImGui::GetItemRectSize();
                    // The second block is drawn over the first at the same point of the same
                    // frame, so the vertices can be compared directly. Each size is read right
                    // after its own block, since GetItemRectSize tells only about the last item.
                    ImGui::SetCursorScreenPos(ImVec2(0, 0));
                    kept = drawn([&] { wrappedTextBlock(t, wrap, rows); });
                    keptSize = ImGui::GetItemRectSize();
                    popFont();
                });
                // ImGui goes on past the window's bottom to the next line break; what can be seen is compared.
                const auto inView = [](const std::vector<ImDrawVert>& v) {
                    std::vector<ImDrawVert> out;
                    // Vertices come in fours, one quad a glyph, and the first one is the upper
                    // left corner. A glyph is kept or dropped as a whole by that corner, so the
                    // two lists stay aligned.
                    for (std::size_t i = 0; i + 3 < v.size(); i += 4)
                        if (v[i].pos.y < 1080.0f) out.insert(out.end(), &v[i], &v[i] + 4);
                    return out;
                };
                plain = inView(plain);
                kept = inView(kept);
                EXPECT_FLOAT_EQ(keptSize.x, plainSize.x) << t << " at " << wrap;
                EXPECT_FLOAT_EQ(keptSize.y, plainSize.y) << t << " at " << wrap;
                ASSERT_EQ(kept.size(), plain.size()) << t << " at " << wrap;
                for (std::size_t i = 0; i < kept.size(); ++i) {
                    EXPECT_FLOAT_EQ(kept[i].pos.x, plain[i].pos.x) << t << " at " << wrap << ", vertex " << i;
                    EXPECT_FLOAT_EQ(kept[i].pos.y, plain[i].pos.y) << t << " at " << wrap << ", vertex " << i;
                    // Equal positions alone would not show that the same letter was drawn; the
                    // texture coordinate tells which glyph of the atlas the quad uses.
                    EXPECT_FLOAT_EQ(kept[i].uv.x, plain[i].uv.x) << t << " at " << wrap << ", vertex " << i;
                }
            }
        }
    }

    // The rows are kept: rows changed behind its back are drawn as they stand
    // while width and font stay, and made afresh when either changes.
    TextRows rows;
    // Draws the text in a frame of its own and returns the number of glyph quads. All calls share
    // the rows declared above, so each one starts from what the last call or the test has left in
    // them.
    const auto glyphs = [&](float wrap, ImFont* font) {
        std::size_t n = 0;
        frame([&] {
            pushFont(font);
            n = drawn([&] { wrappedTextBlock(manyWords, wrap, rows); }).size() / 4;
            popFont();
        });
        return n;
    };
    const std::size_t all = glyphs(200.0f, mono);
    ASSERT_GT(rows.rows.size(), 3u);
    // Cutting the list to one row makes reuse visible: if the next call draws fewer glyphs, it
    // used the stored rows, and if it draws them all, it wrapped the text again.
    rows.rows.resize(1);
    EXPECT_LT(glyphs(200.0f, mono), all) << "wrapped again at the same width";
    EXPECT_EQ(glyphs(260.0f, mono), all) << "not wrapped again at another width";
    rows.rows.resize(1);
    // The width stays at 260, so only the font differs from the call before. The row count is
    // checked because it was just cut to 1 and grows only if the rows are made again.
    glyphs(260.0f, uiFonts().regular);
    EXPECT_GT(rows.rows.size(), 1u) << "not wrapped again in another font";
}

// Only the rows inside the clip rectangle of a long kept text are drawn.
TEST_F(DrawTest, WrappedTextBlocksDrawOnlyTheRowsInView) {
    std::string lines;
    for (int i = 0; i < 5000; ++i) lines += "Zeile " + std::to_string(i) + "\n";
    TextRows rows;
    frame([&] {
        pushFont(mono);  // 13 pixels a line
        ImGui::SetCursorScreenPos(ImVec2(0, -13.0f * 2000));
        const auto block = drawn([&] { wrappedTextBlock(lines, 0.0f, rows); });
        // All 5000 rows are kept although about 83 are drawn, and the line break at the very end
        // does not add an empty one.
        EXPECT_EQ(rows.rows.size(), 5000u);
        EXPECT_LE(block.size(), static_cast<size_t>(4 * 12 * (1080.0f / 13.0f + 2)));
        for (const ImDrawVert& v : block) {
            EXPECT_GE(v.pos.y, -13.0f);
            EXPECT_LE(v.pos.y, 1080.0f + 13.0f);
        }
        // The item takes the full 65,000 pixels, including the rows that were not drawn, so layout
        // and scrolling do not depend on what is in view.
        EXPECT_FLOAT_EQ(ImGui::GetItemRectSize().y, 13.0f * 5000);
        popFont();
    });
}

// ---- Shapes

TEST_F(DrawTest, VerticalGradientHasTopAndBottomColours) {
    frame([&] {
        const auto v = drawn([&] { fillGradientV(ImGui::GetWindowDrawList(), ImVec2(10, 20), ImVec2(110, 70), 0xFF2C588A, 0xFF12294A); });
        // The four vertices run clockwise from the upper left: 0 and 1 are the top corners, 2 and
        // 3 the bottom ones. Vertices 0 and 2 therefore give a rectangle's min and max, and the
        // tests below rely on that order.
        ASSERT_EQ(v.size(), 4u);
        expectPos(v[0], 10, 20);
        expectPos(v[2], 110, 70);
        EXPECT_EQ(v[0].col, 0xFF2C588Au);
        EXPECT_EQ(v[1].col, 0xFF2C588Au);
        EXPECT_EQ(v[2].col, 0xFF12294Au);
        EXPECT_EQ(v[3].col, 0xFF12294Au);
    });
}

TEST_F(DrawTest, LoginBackdropStripesFollowTheUiScale) {
    // A period is 320 pixels times the scale, and the last one may run past the window: 1000 / 320
    // = 3.1 needs 4 periods, 1000 / 640 = 1.6 needs 2.
    const struct {
        float scale;
        int periods;  // for a 1000 pixel wide window
    } cases[] = {{1.0f, 4}, {2.0f, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        // The stripes take their scale from the last rebuildUiFonts call, so it has to come before
        // the frame.
        rebuildUiFonts(c.scale, config);
        frame([&] {
            // The backdrop goes to the background list, whereas drawn() reads the window's list,
            // so the added vertices are cut out by hand. Each part is copied before the next call
            // can grow the buffer.
            ImDrawList* dl = ImGui::GetBackgroundDrawList();
            const int first = dl->VtxBuffer.Size;
            drawLoginBackdrop(dl, ImVec2(1000, 500), false);
            const std::vector<ImDrawVert> plain(dl->VtxBuffer.begin() + first, dl->VtxBuffer.end());
            const int second = dl->VtxBuffer.Size;
            drawLoginBackdrop(dl, ImVec2(1000, 500), true);
            const std::vector<ImDrawVert> curtained(dl->VtxBuffer.begin() + second, dl->VtxBuffer.end());

            // The expected layout is 4 vertices for the base colour, 13 segments of 4 for each
            // period, 4 for the darkening and then the glow. At scale 1 the glow therefore begins
            // at 4 + 208 + 4 = 216.
            ASSERT_GT(plain.size(), 4u + 4u * 13 * c.periods + 4u);
            EXPECT_EQ(plain[0].col, 0xFF02020Bu);
            expectPos(plain[2], 1000, 500);
            const float P = 320.0f * c.scale;
            for (int p = 0; p < c.periods; ++p) {
                const float x0 = P * static_cast<float>(p);
                // Segment 3 starts at the first brightest stop (0.20), segment 9 at the second (0.60).
                const ImDrawVert* seg3 = &plain[4 + 4 * (13 * p + 3)];
                expectPos(seg3[0], x0 + 0.20f * P, 0);
                expectPos(seg3[2], x0 + 0.28f * P, 500);
                EXPECT_EQ(seg3[0].col, 0xFF070755u);
                EXPECT_EQ(seg3[1].col, 0xFF040435u);
                const ImDrawVert* seg9 = &plain[4 + 4 * (13 * p + 9)];
                expectPos(seg9[0], x0 + 0.60f * P, 0);
                EXPECT_EQ(seg9[0].col, 0xFF070755u);
                // Vertices 0 and 3 are the two left corners. Both have the brightest colour
                // because the stripes change from left to right and not from top to bottom.
                EXPECT_EQ(seg9[3].col, 0xFF070755u);
            }
            // Then the darkening over everything, then the glow.
            const ImDrawVert* dark = &plain[4 + 4 * 13 * c.periods];
            expectPos(dark[0], 0, 0);
            expectPos(dark[2], 1000, 500);
            // The colour is black throughout and only its alpha grows, from 0x78 = 120 at the top
            // to 0xC8 = 200 at the bottom.
            EXPECT_EQ(dark[0].col, 0x78000000u);
            EXPECT_EQ(dark[2].col, 0xC8000000u);
            float farthest = 0;
            size_t glowVerts = 0;
            for (size_t i = 4 + 4 * 13 * c.periods + 4; i < plain.size(); ++i) {
                // Only vertices in the glow's full colour count, so others in the same range, such
                // as transparent ones, affect neither the number nor the radius. The distance is
                // taken from (500, 150), the glow's centre.
                if (plain[i].col != 0x280A0A8Bu) continue;
                ++glowVerts;
                farthest = std::max(farthest, std::hypot(plain[i].pos.x - 500, plain[i].pos.y - 150));
            }
            EXPECT_EQ(glowVerts, 64u);
            EXPECT_NEAR(farthest, 175.0f, 1.0f);

            // Curtains: six strips more, each side the mirror of the other (C = 160).
            ASSERT_EQ(curtained.size(), plain.size() + 24);
            // The strips come in pairs, left then right, with four vertices each: the left ones
            // start at 0, 8 and 16, the right ones at 4, 12 and 20.
            const ImDrawVert* left = &curtained[plain.size()];
            const ImDrawVert* right = left + 4;
            expectPos(left[0], 0, 0);
            expectPos(left[2], 56, 500);
            EXPECT_EQ(left[0].col, 0xFF02022Au);
            EXPECT_EQ(left[1].col, 0xFF0A0A7Au);
            // The mirror of a left strip from 0 to 56 begins at 1000 - 56 = 944, and its two
            // colours change sides. These numbers hold for both scales, so the curtains do not
            // grow with the UI scale as the stripes do.
            expectPos(right[0], 944, 0);
            expectPos(right[2], 1000, 500);
            EXPECT_EQ(right[0].col, 0xFF0A0A7Au);
            EXPECT_EQ(right[1].col, 0xFF02022Au);
            const ImDrawVert* innerLeft = left + 16;
            const ImDrawVert* innerRight = left + 20;
            // The innermost pair ends at 160 on the left and starts at 1000 - 160 = 840 on the
            // right, with the darkest colour facing the middle of the window.
            expectPos(innerLeft[0], 124.8f, 0);
            expectPos(innerLeft[2], 160, 500);
            EXPECT_EQ(innerLeft[1].col, 0xFF01011Au);
            expectPos(innerRight[0], 840, 0);
            EXPECT_EQ(innerRight[0].col, 0xFF01011Au);
        });
    }
}

// ---- Images

TEST_F(DrawTest, ImagesAreSkippedUntilTheTextureIsThere) {
    frame([&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const std::string missing = root.file("none.png");
        // One call for each way of drawing an image. A missing picture must add no vertices at
        // all, since a quad without its own texture would show as a box or as a piece of another
        // picture.
        const auto v = drawn([&] {
            drawImage(dl, missing, ImVec2(0, 0), ImVec2(10, 10));
            drawImageContain(dl, missing, ImVec2(0, 0), ImVec2(10, 10));
            drawImageCover(dl, missing, ImVec2(0, 0), ImVec2(10, 10));
            drawImageCircle(dl, missing, ImVec2(5, 5), 5);
            drawImageFaded(dl, missing, ImVec2(0, 0), ImVec2(10, 10), 0.4f);
            drawFullWindowImage(dl, ImVec2(10, 10), missing);
        });
        EXPECT_TRUE(v.empty());
    });
}

TEST_F(DrawTest, StretchedImageTintsAndFlips) {
    const UiTexture& tex = namedSolid("img/stretch", 8, 4);
    frame([&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const auto plain = drawn([&] { drawImage(dl, "img/stretch", ImVec2(10, 10), ImVec2(50, 30), 0x80FFFFFF); });
        ASSERT_EQ(plain.size(), 4u);
        expectPos(plain[0], 10, 10);
        expectPos(plain[2], 50, 30);
        expectUv(plain[0], 0, 0);
        expectUv(plain[2], 1, 1);
        EXPECT_EQ(plain[0].col, 0x80FFFFFFu);
        const auto flipped = drawn([&] { drawImage(dl, "img/stretch", ImVec2(10, 10), ImVec2(50, 30), 0xFFFFFFFF, true); });
        // Flipping swaps the horizontal texture coordinates and leaves the corners where they are,
        // so the left edge reads u = 1 and the right edge u = 0.
        expectUv(flipped[0], 1, 0);
        expectUv(flipped[2], 0, 1);
        EXPECT_TRUE(usesTexture(tex.id));
        // The picture of 8 by 4 fills 640 by 480, so its own proportions are not kept.
        const auto full = drawn([&] { drawFullWindowImage(dl, ImVec2(640, 480), "img/stretch"); });
        expectPos(full[0], 0, 0);
        expectPos(full[2], 640, 480);
    });
}

TEST_F(DrawTest, ContainFitsInsideAndAligns) {
    namedSolid("img/wide", 200, 100);
    namedSolid("img/tall", 100, 200);
    // The picture of 200 by 100 is scaled by min(100 / 200, 100 / 100) = 0.5 to 100 by 50. That
    // leaves 50 pixels of height, and align says how much of them lies above: 1 gives y = 50 and
    // 0.5 gives y = 25. The tall picture is centred across at x = 25 although its align is 0, so
    // align works on the height only.
    const struct {
        const char* path;
        float align;
        ImVec2 min, max;
    } cases[] = {
        {"img/wide", 1.0f, ImVec2(0, 50), ImVec2(100, 100)},
        {"img/wide", 0.0f, ImVec2(0, 0), ImVec2(100, 50)},
        {"img/wide", 0.5f, ImVec2(0, 25), ImVec2(100, 75)},
        {"img/tall", 0.0f, ImVec2(25, 0), ImVec2(75, 100)},
    };
    frame([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.align));
            const auto v = drawn([&] { drawImageContain(ImGui::GetWindowDrawList(), c.path, ImVec2(0, 0), ImVec2(100, 100), c.align); });
            ASSERT_EQ(v.size(), 4u);
            expectPos(v[0], c.min.x, c.min.y);
            expectPos(v[2], c.max.x, c.max.y);
            expectUv(v[0], 0, 0);
            expectUv(v[2], 1, 1);
            EXPECT_EQ(v[0].col, 0xFFFFFFFFu);
        }
    });
}

TEST_F(DrawTest, CoverCropsAroundTheFocus) {
    namedSolid("img/wide", 200, 100);
    namedSolid("img/tall", 100, 200);
    // The box is square, so half of the longer side is cut off and the focus places the visible
    // half: its start is focus * (1 - 0.5), which is 0.25 for 0.5 and 0.5 for 1. A focus along the
    // side that fits has no effect, as fy in the rows of the wide picture shows.
    const struct {
        const char* path;
        float fx, fy;
        ImVec2 uv0, uv1;
    } cases[] = {
        {"img/wide", 0.5f, 0.5f, ImVec2(0.25f, 0), ImVec2(0.75f, 1)},
        {"img/wide", 0.0f, 1.0f, ImVec2(0, 0), ImVec2(0.5f, 1)},
        {"img/wide", 1.0f, 0.0f, ImVec2(0.5f, 0), ImVec2(1, 1)},
        {"img/tall", 0.5f, 1.0f, ImVec2(0, 0.5f), ImVec2(1, 1)},
    };
    frame([&] {
        for (const auto& c : cases) {
            const auto v = drawn([&] { drawImageCover(ImGui::GetWindowDrawList(), c.path, ImVec2(20, 20), ImVec2(120, 120), c.fx, c.fy); });
            ASSERT_EQ(v.size(), 4u);
            expectPos(v[0], 20, 20);
            expectPos(v[2], 120, 120);
            expectUv(v[0], c.uv0.x, c.uv0.y);
            expectUv(v[2], c.uv1.x, c.uv1.y);
        }
    });
}

TEST_F(DrawTest, CircleCropsCentredAndFromTheTop) {
    namedSolid("img/wide", 200, 100);
    namedSolid("img/tall", 100, 200);
    // A wide picture loses a quarter on either side, while a tall one keeps its upper half.
    const struct {
        const char* path;
        ImVec2 uv0, uv1;
    } cases[] = {
        {"img/wide", ImVec2(0.25f, 0), ImVec2(0.75f, 1)},
        {"img/tall", ImVec2(0, 0), ImVec2(1, 0.5f)},
    };
    frame([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path);
            const auto v = drawn([&] { drawImageCircle(ImGui::GetWindowDrawList(), c.path, ImVec2(300, 200), 50); });
            ASSERT_GT(v.size(), 16u);
            // The disc's vertices are not in a fixed place, so the test takes the bounds of all
            // positions and of all texture coordinates and compares those. Each lower bound starts
            // very large and each upper bound very small, so the first vertex replaces both.
            ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f), uvLo(1e9f, 1e9f), uvHi(-1e9f, -1e9f);
            for (const ImDrawVert& p : v) {
                lo = ImVec2(std::min(lo.x, p.pos.x), std::min(lo.y, p.pos.y));
                hi = ImVec2(std::max(hi.x, p.pos.x), std::max(hi.y, p.pos.y));
                uvLo = ImVec2(std::min(uvLo.x, p.uv.x), std::min(uvLo.y, p.uv.y));
                uvHi = ImVec2(std::max(uvHi.x, p.uv.x), std::max(uvHi.y, p.uv.y));
            }
            // A disc of radius 50 (with its half-pixel anti-aliasing fringe).
            EXPECT_NEAR(lo.x, 250, 1.0f);
            EXPECT_NEAR(hi.x, 350, 1.0f);
            EXPECT_NEAR(lo.y, 150, 1.0f);
            EXPECT_NEAR(hi.y, 250, 1.0f);
            EXPECT_NEAR(uvLo.x, c.uv0.x, 1e-3f);
            EXPECT_NEAR(uvLo.y, c.uv0.y, 1e-3f);
            EXPECT_NEAR(uvHi.x, c.uv1.x, 1e-3f);
            EXPECT_NEAR(uvHi.y, c.uv1.y, 1e-3f);
            // The disc's edge point at the top sits at the middle of the crop.
            auto top = std::min_element(v.begin(), v.end(), [](const ImDrawVert& a, const ImDrawVert& b) { return a.pos.y < b.pos.y; });
            // The topmost vertex need not lie exactly above the centre, hence the wide tolerance
            // of 5 pixels and of 0.05 in the texture.
            EXPECT_NEAR(top->pos.x, 300, 5.0f);
            EXPECT_NEAR(top->uv.x, (c.uv0.x + c.uv1.x) / 2, 0.05f);
        }
    });
}

TEST_F(DrawTest, FadedImageIsFourBandsFadingOutAtTheBottom) {
    const UiTexture& tex = namedSolid("img/wide", 200, 100);
    frame([&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const int firstIdx = dl->IdxBuffer.Size;
        const auto v = drawn([&] { drawImageFaded(dl, "img/wide", ImVec2(0, 0), ImVec2(100, 100), 0.3f); });
        ASSERT_EQ(v.size(), 16u);
        // Four bands of two triangles are 4 * 6 = 24 indices, which go with the 16 vertices.
        EXPECT_EQ(dl->IdxBuffer.Size - firstIdx, 24);
        EXPECT_TRUE(usesTexture(tex.id));
        // Fitted bottom-aligned: the image covers y 50..100; stops 0, 0.3, 0.8, 0.92, 1.
        const float stops[5] = {0, 0.3f, 0.8f, 0.92f, 1.0f};
        // The alpha at each stop. A stop is the bottom of one band and the top of the next, and
        // both use the same entry, so the fade has no step between bands.
        const ImU32 alpha[5] = {255, 255, 198, 89, 0};
        for (int band = 0; band < 4; ++band) {
            SCOPED_TRACE(band);
            const ImDrawVert* q = &v[static_cast<size_t>(band) * 4];
            // The 200 by 100 picture becomes 100 by 50 and sits at the bottom of the box. Band 1
            // therefore runs from 50 + 50 * 0.3 = 65 to 50 + 50 * 0.8 = 90.
            expectPos(q[0], 0, 50 + 50 * stops[band]);
            expectPos(q[2], 100, 50 + 50 * stops[band + 1]);
            expectUv(q[0], 0, stops[band]);
            expectUv(q[2], 1, stops[band + 1]);
            EXPECT_EQ(q[0].col, (alpha[band] << 24) | 0xFFFFFFu);
            EXPECT_EQ(q[1].col, (alpha[band] << 24) | 0xFFFFFFu);
            EXPECT_EQ(q[2].col, (alpha[band + 1] << 24) | 0xFFFFFFu);
            EXPECT_EQ(q[3].col, (alpha[band + 1] << 24) | 0xFFFFFFu);
        }
    });
}

// ---- Buttons

struct Click {
    std::vector<bool> returned;  // one per frame: hover, hover, press, release
    std::vector<bool> hovered;
    std::vector<ImGuiMouseCursor> cursor;
    ImVec2 itemSize;
    // Whether ImGui held the button as its active item in the frame with the mouse down.
    bool activeWhilePressed = false;
};

TEST_F(DrawTest, InvisibleButtonAtIsAtLeastOnePixelAndDisabledNeverFires) {
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        Click c;
        // The mouse rests on the button for two frames because hovering is known only from the
        // second on, then it is pressed and released. The button reports its click in the frame of
        // the release.
        const bool downs[4] = {false, false, true, false};
        for (bool down : downs) {
            frame(
                [&] {
                    // Starts as true, so that the disabled case passes only if the function really
                    // writes false.
                    bool hovered = true;
                    c.returned.push_back(invisibleButtonAt("b", ImVec2(40, 30), ImVec2(0, 0), &hovered, enabled));
                    c.hovered.push_back(hovered);
                    c.itemSize = ImGui::GetItemRectSize();
                    if (down) c.activeWhilePressed = ImGui::IsItemActive();
                    c.cursor.push_back(ImGui::GetMouseCursor());
                },
                ImVec2(40.5f, 30.5f), down);
        }
        EXPECT_FLOAT_EQ(c.itemSize.x, 1.0f);
        EXPECT_FLOAT_EQ(c.itemSize.y, 1.0f);
        EXPECT_TRUE(c.activeWhilePressed);  // the click is still taken
        // Only the release frame may return true, and only for an enabled button.
        EXPECT_EQ(c.returned, (std::vector<bool>{false, false, false, enabled}));
        // Index 1 is the second resting frame, the first in which the hover can be seen.
        EXPECT_EQ(c.hovered[1], enabled);
        EXPECT_EQ(c.cursor[1], enabled ? ImGuiMouseCursor_Hand : ImGuiMouseCursor_Arrow);
    }
}

TEST_F(DrawTest, FramedButtonColoursByState) {
    const struct {
        bool hover, enabled;
        // The last row has the mouse over a disabled button: its gradient and outline are those of
        // the idle button, and only the label has a colour of its own.
        std::vector<ImU32> runs;  // gradient top, bottom, outline, label
    } cases[] = {
        {false, true, {0xFF10203D, 0xFF070F1D, 0xFF1A5E7A, 0xFF00D7FF}},
        {true, true, {0xFF142E5A, 0xFF08122E, 0xFF00D7FF, 0xFFFFFFFF}},
        {true, false, {0xFF10203D, 0xFF070F1D, 0xFF1A5E7A, 0xFF587A8A}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hover) + std::to_string(c.enabled));
        std::vector<ImDrawVert> v;
        float labelHeight = 0;
        // The first frame makes the window known to ImGui and the second sees the hover; v and
        // labelHeight are overwritten each time, so the checks below see the second.
        for (int f = 0; f < 2; ++f)
            frame(
                [&] {
                    v = drawn([&] { framedButton("f", ImVec2(100, 100), ImVec2(160, 40), "Kaufen", 18, c.enabled); });
                    labelHeight = 0;
                    for (const ImDrawVert& p : v)
                        if (p.col == c.runs.back()) labelHeight = std::max(labelHeight, p.pos.y);
                },
                c.hover ? ImVec2(150, 110) : ImVec2(-1e4f, -1e4f));
        EXPECT_EQ(colourRuns(v), c.runs);
        expectPos(v[0], 100, 100);
        expectPos(v[2], 260, 140);
        // The button reaches from y = 100 to 140, so its middle is at 120. A label stuck to the
        // top edge would not get below that.
        EXPECT_GT(labelHeight, 120.0f);  // the label sits in the lower half too: centred
    }
}

TEST_F(DrawTest, TexturedButtonLayersImageOverlayAndTwoCentredLines) {
    // The picture is registered under the very name that assetPath returns, because the button
    // looks it up by that name.
    const UiTexture& normal = namedSolid(assetPath("assets/ordel-reference/button-normal.webp"), 16, 8);
    setContentScale(1.5f);
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        std::vector<ImDrawVert> v;
        float lineHeight = 0;
        frame([&] {
            v = drawn([&] { texturedButton("t", ImVec2(200, 100), ImVec2(240, 120), "Zur\nArena", 16, enabled, true, 0xFF102030); });
            // Pushes the label's font at the same content scale to learn its real height: 16 * 1.5
            // = 24 pixels.
            pushUiFont(16, true);
            lineHeight = fontSize();
            popFont();
            EXPECT_TRUE(usesTexture(normal.id));
            // The label is clipped to the button.
            const ImDrawList* dl = ImGui::GetWindowDrawList();
            // The clip rectangle holds corners, not a size: 200 + 240 = 440 and 100 + 120 = 220.
            EXPECT_TRUE(std::any_of(dl->CmdBuffer.begin(), dl->CmdBuffer.end(), [](const ImDrawCmd& cmd) {
                return cmd.ElemCount > 0 && cmd.ClipRect.x == 200 && cmd.ClipRect.y == 100 && cmd.ClipRect.z == 440 && cmd.ClipRect.w == 220;
            }));
        });
        EXPECT_FLOAT_EQ(lineHeight, 24.0f);
        // A disabled label keeps its colour and gets the alpha 0x96 instead of 0xFF.
        const ImU32 text = enabled ? 0xFF102030 : 0x96102030;
        // The runs are in drawing order, so a layer drawn too early or too late changes the list
        // even when all its colours are right.
        std::vector<ImU32> runs = {0xFF88B8D4, 0xFF5880A0, 0xFFFFFFFF, 0xFF30506A};
        if (!enabled) runs.push_back(0x6E0C1826);  // the overlay comes before the text
        runs.push_back(text);
        EXPECT_EQ(colourRuns(v), runs);

        // Two lines, each centred across the button, one line height apart, centred together.
        float top[2] = {1e9f, 1e9f}, bottom[2] = {-1e9f, -1e9f}, left[2] = {1e9f, 1e9f}, right[2] = {-1e9f, -1e9f};
        for (const ImDrawVert& p : v) {
            if (p.col != text) continue;
            // The button's middle is y = 160, and two lines of 24 pixels centred on it meet there,
            // so that height tells the lines apart.
            const int line = p.pos.y < 160 ? 0 : 1;
            top[line] = std::min(top[line], p.pos.y);
            bottom[line] = std::max(bottom[line], p.pos.y);
            left[line] = std::min(left[line], p.pos.x);
            right[line] = std::max(right[line], p.pos.x);
        }
        for (int line = 0; line < 2; ++line) {
            ASSERT_LT(top[line], bottom[line]) << line;
            EXPECT_NEAR((left[line] + right[line]) / 2, 320.0f, 3.0f) << line;
        }
        // Neither "Zur" nor "Arena" has a letter reaching below the baseline, so the lowest
        // vertices mark the two baselines and lie one line height apart.
        EXPECT_NEAR(bottom[1] - bottom[0], lineHeight, 1.0f);
        EXPECT_LT(bottom[0], 160.0f);
        EXPECT_GT(top[1], 160.0f - 2.0f);
        // The room above the first line and below the second may differ by half a line, since
        // glyphs do not fill their line height evenly.
        EXPECT_NEAR(top[0] - 100, 220 - bottom[1], lineHeight * 0.5f);
    }
    setContentScale(1.0f);
}

// The button's pictures are looked up once a frame: a picture that arrives,
// changes or goes away between frames shows in the next one, also in a new
// ImGui context whose frame count starts again.
TEST_F(DrawTest, TexturedButtonsFollowTheirPicturesFromFrameToFrame) {
    const std::string normalPath = assetPath("assets/ordel-reference/button-normal.webp");
    const std::string hoverPath = assetPath("assets/ordel-reference/button-hover.webp");
    // The pictures a frame of two buttons draws, the second one hovered: the
    // textures of its draw commands in order, the font atlas left out.
    auto pictures = [&] {
        std::vector<ImTextureID> used;
        frame(
            [&] {
                pushUiFont(12, true);
                texturedButtonInFont("a", ImVec2(0, 0), ImVec2(100, 30), "A", true, 0xFF000000);
                texturedButtonInFont("b", ImVec2(0, 40), ImVec2(100, 30), "B", true, 0xFF000000);
                popFont();
                for (const ImDrawCmd& cmd : ImGui::GetWindowDrawList()->CmdBuffer)
                    if (cmd.ElemCount > 0 && cmd.TextureId != ImGui::GetIO().Fonts->TexID &&
                        std::find(used.begin(), used.end(), cmd.TextureId) == used.end())
                        used.push_back(cmd.TextureId);
            },
            ImVec2(50, 55));
        return used;
    };
    using Ids = std::vector<ImTextureID>;

    frame([] {}, ImVec2(50, 55));  // the hover needs a frame with the mouse in place first
    // No picture is registered yet, so the buttons draw without one, and this lookup must not be
    // remembered for the frames to come.
    EXPECT_EQ(pictures(), Ids{});
    ImTextureID normal = namedSolid(normalPath, 8, 8).id;
    const ImTextureID hover = namedSolid(hoverPath, 8, 8).id;
    EXPECT_EQ(pictures(), (Ids{normal, hover}));

    // Replaced: the new texture, never the old one.
    const ImTextureID oldNormal = normal;
    normal = namedSolid(normalPath, 8, 8, 0xFF0000FF).id;
    // If both textures had the same id, the next check could not tell the new picture from the old
    // one.
    ASSERT_NE(normal, oldNormal);
    EXPECT_EQ(pictures(), (Ids{normal, hover}));

    // Gone, then back under a new texture.
    setNamedTexture(normalPath, nullptr, 0, 0);
    // Button "a" has no picture now and button "b", under the mouse, still draws its hover
    // picture.
    EXPECT_EQ(pictures(), Ids{hover});
    normal = namedSolid(normalPath, 8, 8).id;
    EXPECT_EQ(pictures(), (Ids{normal, hover}));

    // The whole cache cleared and a new context, whose frames count from the start again.
    clearTextureCache();
    ImGui::DestroyContext();
    ImGui::CreateContext();
    // The new context starts with default settings and without the kit's fonts, so the setup from
    // SetUp is repeated. The fixture's mono font belonged to the old atlas and must not be used
    // after this point. TearDown then destroys this context in place of the first.
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1920, 1080);
    io.DeltaTime = 1.0f / 60.0f;
    rebuildUiFonts(1.0f, config);
    normal = namedSolid(normalPath, 8, 8).id;
    const ImTextureID newHover = namedSolid(hoverPath, 8, 8).id;
    frame([] {}, ImVec2(50, 55));
    EXPECT_EQ(pictures(), (Ids{normal, newHover}));
}

TEST_F(DrawTest, GradientButtonStatesAndUnflooredLabel) {
    const struct {
        ImVec2 mouse;
        bool down;
        std::vector<ImU32> runs;
    } cases[] = {
        {ImVec2(-1e4f, -1e4f), false, {0xFF1C3D6E, 0xFF12294A, 0xFF27A2C9, 0xCC000000, 0xFF00D7FF}},
        {ImVec2(20, 10), false, {0xFF2C588A, 0xFF12294A, 0xFF00D7FF, 0xCC000000, 0xFF00D7FF}},
        {ImVec2(20, 10), true, {0xFF2C588A, 0xFF0A162B, 0xFF00D7FF, 0xCC000000, 0xFF00D7FF}},
    };
    for (const auto& c : cases) {
        std::vector<ImDrawVert> v, expectedText;
        // Hovering settles in the first two frames and the mouse goes down only in the third,
        // because a press counts for a button only if it is already hovered.
        for (int f = 0; f < 3; ++f)
            frame(
                [&] {
                    v = drawn([&] { gradientButton("Los", ImVec2(121, 35)); });
                    pushFont(uiFonts().bold);
                    const ImVec2 ts = ImGui::CalcTextSize("Los");
                    // The position is left as it comes out, not rounded: with the odd size of 121
                    // by 35 a text of even width starts on a half pixel, which a rounded label
                    // would miss.
                    const ImVec2 at((121 - ts.x) / 2, (35 - ts.y) / 2);
                    // The reference is the shadow one pixel lower and then the label over it,
                    // drawn in the same font and frame as the button.
                    expectedText = drawn([&] {
                        drawText(ImGui::GetWindowDrawList(), ImVec2(at.x, at.y + 1), 0xCC000000, "Los");
                        drawText(ImGui::GetWindowDrawList(), at, 0xFF00D7FF, "Los");
                    });
                    popFont();
                },
                c.mouse, c.down && f == 2);
        EXPECT_EQ(colourRuns(v), c.runs);
        ASSERT_GE(v.size(), expectedText.size());
        // The label is the last thing the button draws, so the expected vertices are compared with
        // the end of the list, whatever number the shapes before them took.
        const size_t offset = v.size() - expectedText.size();
        for (size_t i = 0; i < expectedText.size(); ++i) expectPos(v[offset + i], expectedText[i].pos.x, expectedText[i].pos.y);
    }
}

TEST_F(DrawTest, TabButtonColoursBySelectionAndHover) {
    const struct {
        bool selected, hovered;
        ImU32 given;
        // A given colour of 0 stands for the default text colour. Hovering replaces a given colour
        // with gold, and on a selected tab it changes nothing, so the last two rows are equal.
        std::vector<ImU32> runs;  // shadow, gradient top, bottom, outline, (selection ring), text shadow, text
    } cases[] = {
        {false, false, 0, {0x80000000, 0xFF10203D, 0xFF070F1D, 0xFF15305A, 0xCC000000, 0xFF90B0C0}},
        {false, false, 0xFF336699, {0x80000000, 0xFF10203D, 0xFF070F1D, 0xFF15305A, 0xCC000000, 0xFF336699}},
        {false, true, 0xFF336699, {0x80000000, 0xFF18325C, 0xFF0B172F, 0xFF27A2C9, 0xCC000000, 0xFF00D7FF}},
        {true, false, 0, {0x80000000, 0xFF2C588A, 0xFF12294A, 0xFF00D7FF, 0x5A00D7FF, 0xCC000000, 0xFFFFFFFF}},
        {true, true, 0, {0x80000000, 0xFF2C588A, 0xFF12294A, 0xFF00D7FF, 0x5A00D7FF, 0xCC000000, 0xFFFFFFFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.selected) + std::to_string(c.hovered) + " " + std::to_string(c.given));
        std::vector<ImDrawVert> v;
        ImVec2 size, textSize;
        for (int f = 0; f < 2; ++f)
            frame(
                [&] {
                    v = drawn([&] { tabButton("Inventar", c.selected, c.given); });
                    size = ImGui::GetItemRectSize();
                    pushFont(uiFonts().bold);
                    textSize = ImGui::CalcTextSize("Inventar");
                    popFont();
                },
                c.hovered ? ImVec2(5, 5) : ImVec2(-1e4f, -1e4f));
        EXPECT_EQ(colourRuns(v), c.runs);
        // The tab adds 12 pixels to the left and right of its text and 6 above and below, which
        // makes 24 and 12 in all.
        EXPECT_FLOAT_EQ(size.x, textSize.x + 24);
        EXPECT_FLOAT_EQ(size.y, textSize.y + 12);
        // The button sits at the cursor, its shadow two pixels lower.
        const auto top = std::find_if(v.begin(), v.end(), [&](const ImDrawVert& p) { return p.col == c.runs[1]; });
        ASSERT_NE(top, v.end());
        expectPos(*top, 0, 0);
        float shadowTop = 1e9f, shadowBottom = -1e9f;
        for (const ImDrawVert& p : v)
            if (p.col == 0x80000000u) shadowTop = std::min(shadowTop, p.pos.y), shadowBottom = std::max(shadowBottom, p.pos.y);
        // Anti-aliasing moves a shape's solid edge by half a pixel, which the tolerance of 0.6
        // allows for.
        EXPECT_NEAR(shadowTop, 2.0f, 0.6f);
        EXPECT_NEAR(shadowBottom, size.y + 2.0f, 0.6f);
    }
}

// ---- Numbers, letters, paths

TEST(FormatNumber, GermanGroupingAndDecimals) {
    // The number is rounded before it is grouped and before its sign is decided: 999999.999
    // becomes a million with a second dot, and -0.5 becomes 0 without a minus. -0.015 gives -0,01
    // because the nearest double lies just below 0.015 in size. The last two rows lie at 2 to the
    // 53rd, up to which a double holds each whole number exactly.
    const struct {
        double value;
        unsigned decimals;
        const char* text;
    } cases[] = {
        {1234567.891, 2, "1.234.567,89"},
        {-1234, 0, "-1.234"},
        {-0.004, 2, "0,00"},  // prints as zero: no sign
        {999, 0, "999"},
        {1000, 1, "1.000,0"},
        {0, 0, "0"},
        {123456, 0, "123.456"},
        {1e9, 0, "1.000.000.000"},
        {999999.999, 2, "1.000.000,00"},  // rounding carries into a new group
        {-0.4, 0, "0"},
        {-0.6, 0, "-1"},
        {-1234.5678, 3, "-1.234,568"},
        {12.5, 4, "12,5000"},
        // Whole numbers round as printf does: ties to even.
        {0.5, 0, "0"},
        {1.5, 0, "2"},
        {2.5, 0, "2"},
        {-0.5, 0, "0"},
        {-0.0049, 2, "0,00"},
        {-0.015, 2, "-0,01"},
        {9007199254740991.0, 0, "9.007.199.254.740.991"},
        {9007199254740992.0, 0, "9.007.199.254.740.992"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
    // Longer than any short buffer.
    EXPECT_EQ(formatNumber(-1e20, 50), "-100.000.000.000.000.000.000," + std::string(50, '0'));
}

TEST(ToUpperUtf8, AsciiAndLatin1SmallLetters) {
    // The small letters follow the lead byte 0xC3, and their capitals lie 0x20 lower: "ü" is C3 BC
    // and "Ü" is C3 9C. "÷" lies among them but is no letter, and the capital of "ÿ" is outside
    // Latin-1, so both stay. The literal "\xC3" "a" is split because the compiler would otherwise
    // read the a as a third hex digit.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"grüße à la carte", "GRÜßE À LA CARTE"},  // ß has no capital here
        {"÷ ÿ", "÷ ÿ"},
        {"", ""},
        {"abc XYZ 123", "ABC XYZ 123"},
        {"é ñ þ", "É Ñ Þ"},
        {"€ – ©", "€ – ©"},
        {"x\xC3", "X\xC3"},         // a lone lead byte at the end is copied
        {"\xC3" "a", "\xC3" "a"},  // the byte after 0xC3 is never upper-cased as ASCII
    };
    for (const auto& c : cases) EXPECT_EQ(toUpperUtf8(c.in), c.out) << c.in;
}

TEST(AssetPath, UnchangedWhileNoAppIsRegistered) {
    // The unchanged path is expected only without an app, so the test stops here if an earlier one
    // has left an app registered.
    ASSERT_EQ(uiApp(), nullptr);
    EXPECT_EQ(assetPath("assets/ordel-reference/button-normal.webp"), "assets/ordel-reference/button-normal.webp");
}

// ---- One real frame: rendered by OpenGL and read back.

bool near(uint32_t rgba, uint32_t expected, int tolerance) {
    // The shifts 8, 16 and 24 pick blue, green and red out of 0xRRGGBBAA. Alpha, the lowest byte,
    // is not compared.
    for (int shift = 8; shift < 32; shift += 8) {
        const int a = static_cast<int>((rgba >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

TEST(DrawPixels, KitHeavyFrameAt1080p) {
    testing_support::GlContext gl(1920, 1080);
    ASSERT_TRUE(gl.ok()) << gl.error();
    // Declared after gl and so destroyed before it, while the OpenGL context still exists.
    const testing_support::TextureCacheGuard textures;
    TempDir root;
    ClientConfig config;
    config.public_root = root.path().string();
    testing_support::useGameFonts(config);
    setContentScale(1.0f);

    // Four quadrants: red, green, blue, white.
    std::vector<uint8_t> quads(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t c = y < 32 ? (x < 32 ? 0xFF0000FF : 0x00FF00FF) : (x < 32 ? 0x0000FFFF : 0xFFFFFFFF);
            // Byte k is taken from the top down: for 0x00FF00FF the shift at k = 1 is 16, which
            // gives the green byte FF.
            for (int k = 0; k < 4; ++k) quads[(static_cast<size_t>(y) * 64 + x) * 4 + k] = static_cast<uint8_t>(c >> (24 - 8 * k));
        }
    ASSERT_NE(setNamedTexture("pixels/quads", quads.data(), 64, 64).glName, 0u);
    const auto amber = solidPixels(16, 16, 0xC08020FF);
    setNamedTexture("pixels/amber", amber.data(), 16, 16);

    gl.beginFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1920, 1080));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    // The background list lies beneath all windows, and the window itself has no background, so
    // the backdrop shows between the items.
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    drawLoginBackdrop(bg, ImVec2(1920, 1080), true);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Both ends have the same colour, so any pixel inside can be checked exactly; the second
    // gradient below needs a tolerance.
    fillGradientV(dl, ImVec2(400, 100), ImVec2(800, 300), rgbColor(0x204060), rgbColor(0x204060));
    fillGradientV(dl, ImVec2(400, 320), ImVec2(800, 520), rgbColor(0xFF0000), rgbColor(0x0000FF));
    drawImage(dl, "pixels/quads", ImVec2(900, 100), ImVec2(1100, 300));
    drawImage(dl, "pixels/quads", ImVec2(1150, 100), ImVec2(1350, 300), 0xFF808080, true);
    drawImageCircle(dl, "pixels/amber", ImVec2(1500, 200), 80);
    framedButton("buy", ImVec2(400, 600), ImVec2(300, 70), "KAUFEN", 36);
    texturedButton("go", ImVec2(750, 600), ImVec2(300, 90), "Zur\nArena", 24, false, true, 0xFFFFFFFF);
    // The next two buttons take their place from the cursor, unlike the two before them, which are
    // given a position.
    ImGui::SetCursorScreenPos(ImVec2(1100, 600));
    gradientButton("Los", ImVec2(200, 60));
    ImGui::SetCursorScreenPos(ImVec2(1400, 600));
    tabButton("Inventar", true);
    pushUiFont(40, true);
    drawText(dl, ImVec2(400, 800), 0xFF00D7FF, "Velmora Ordel");
    popFont();
    ImGui::End();
    gl.endFrame(0.0f, 0.0f, 0.0f);
    const std::vector<uint8_t> px = gl.readPixels();

    EXPECT_TRUE(testing_support::saveScreenshot("kit_frame", px, gl.width(), gl.height()));

    EXPECT_EQ(gl.pixel(px, 600, 200), 0x204060FFu);             // a solid fill, colour bytes in the right order
    // The centre of this pixel is 1.5 pixels below the top edge of a gradient 200 pixels high, so
    // red has already dropped to about 253.
    EXPECT_TRUE(near(gl.pixel(px, 600, 321), 0xFF0000FF, 3));   // gradient: red at the top ...
    EXPECT_TRUE(near(gl.pixel(px, 600, 518), 0x0000FFFF, 3));   // ... blue at the bottom
    EXPECT_TRUE(near(gl.pixel(px, 600, 420), 0x800080FF, 3));   // half way
    EXPECT_EQ(gl.pixel(px, 950, 150), 0xFF0000FFu);             // image quadrants
    EXPECT_EQ(gl.pixel(px, 1050, 150), 0x00FF00FFu);
    EXPECT_EQ(gl.pixel(px, 950, 250), 0x0000FFFFu);
    EXPECT_EQ(gl.pixel(px, 1050, 250), 0xFFFFFFFFu);
    // Flipped, the left half shows the right half of the picture, so green is at the upper left
    // and red at the upper right. The tint multiplies by 0x80 / 0xFF, which turns FF into 80.
    EXPECT_EQ(gl.pixel(px, 1200, 150), 0x008000FFu);            // flipped and tinted: green top-left at half
    EXPECT_EQ(gl.pixel(px, 1300, 150), 0x800000FFu);
    EXPECT_EQ(gl.pixel(px, 1500, 200), 0xC08020FFu);            // the disc's centre ...
    // This point is 75 pixels from the centre in both directions, about 106 in all. It lies
    // outside the radius of 80 but inside the square around the disc.
    EXPECT_NE(gl.pixel(px, 1425, 125), 0xC08020FFu);            // ... but not the square's corner

    // The backdrop's brightest stripe (85, 7, 7) of the third period, darkened at the bottom (alpha about 200),
    // and the left curtain's outer edge (42, 2, 2) drawn over everything.
    EXPECT_TRUE(near(gl.pixel(px, 704, 1079), 0x120202FF, 3)) << std::hex << gl.pixel(px, 704, 1079);
    EXPECT_TRUE(near(gl.pixel(px, 0, 540), 0x2A0202FF, 2)) << std::hex << gl.pixel(px, 0, 540);

    // Labels in their exact colours where glyph strokes are solid.
    auto count = [&](int x0, int y0, int x1, int y1, uint32_t colour) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = &px[(static_cast<size_t>(y) * 1920 + x) * 4];
                // Adds 1 for each pixel that matches in all four bytes. Blended glyph edges do not
                // match, so the limits below are far under a label's full area.
                n += ((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]) == colour;
            }
        return n;
    };
    // The gold 0xFF00D7FF of the drawing calls reads 0xFFD700FF here, since the pixels are packed
    // with red first.
    EXPECT_GT(count(400, 600, 700, 670, 0xFFD700FF), 50);   // framed button: gold
    EXPECT_GT(count(400, 790, 800, 850, 0xFFD700FF), 200);  // 40 px title
}

}  // namespace
