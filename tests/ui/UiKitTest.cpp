// Fonts, scales and style of the UI kit, with real font files and a headless ImGui context.
#include "ui/Draw.h"
#include "ui/TextTables.h"
#include "ui/UiKit.h"

#include "config/ClientConfig.h"
#include "platform/Fonts.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cstdio>
#include <set>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

// Resolved once, during static initialisation, from the platform's own candidate lists. Each
// string is the first candidate present on this machine, or empty if none is, which is what SetUp
// tests for.
const std::string dejaVuSerif = firstExistingFile(platform::fontCandidates(platform::FontRole::Serif));
const std::string dejaVuSerifBold = firstExistingFile(platform::fontCandidates(platform::FontRole::SerifBold));
const std::string dejaVuSans = firstExistingFile(platform::fontCandidates(platform::FontRole::Sans));
const std::string dejaVuSansBold = firstExistingFile(platform::fontCandidates(platform::FontRole::SansBold));

// A headless ImGui context per test; frames run without a renderer.
class UiKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so tests may copy or load the
        // serif file without checking it again.
        ASSERT_FALSE(dejaVuSerif.empty()) << "fonts-dejavu-core is needed";
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // A null name stops ImGui from loading or writing an ini file, so no window layout carries
        // over from one run to the next.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1920, 1080);
        io.DeltaTime = 1.0f / 60.0f;
        // The asset root is a fresh temporary directory, so no game fonts are found unless a test
        // puts them there.
        config.public_root = root.path().string();
        // pushUiFont multiplies by this scale, so at 1 a design size equals its pixel size. Tests
        // change it freely, hence the reset here and again in TearDown.
        setContentScale(1.0f);
    }
    void TearDown() override {
        setContentScale(1.0f);
        ImGui::DestroyContext();
    }

    // Opens a frame and one window covering the display. Pushing fonts, measuring and drawing all
    // need a current window, so tests call this after building fonts and pair it with endFrame.
    void beginFrame() {
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Only the side effect matters: the call builds the atlas if that has not happened yet,
        // adding ImGui's default font when there is none. NewFrame requires a built atlas, and the
        // returned pixels are not used.
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("kit", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    }
    void endFrame() {
        ImGui::End();
        ImGui::Render();
    }

    TempDir root;
    ClientConfig config;
};

// Null handles are a legitimate outcome in some tests, so they get a printable name instead of
// being passed on.
std::string fontFile(const ImFont* font) { return font ? uiFontFile(font) : "(null)"; }

// Expected results for one UI scale. The sizes follow the order of the handle array in the test:
// regular, bold, title, small, verdana, verdanaBold.
struct ScaleCase {
    float scale;
    float sizes[6];
    ImVec2 windowPadding;
    float frameRounding;
};

// Both scales run in one context, so the second rebuild also has to replace the fonts and style of
// the first. At scale 2 the small font goes from 11.5 to 23 pixels and the horizontal window
// padding from 10 to 20.
TEST_F(UiKitTest, FontsAndStyleFollowTheUiScale) {
    const ScaleCase cases[] = {
        {1.0f, {14, 13, 20, 11.5f, 10, 10}, ImVec2(10, 8), 3},
        {2.0f, {28, 26, 40, 23, 20, 20}, ImVec2(20, 16), 6},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.scale);
        rebuildUiFonts(c.scale, config);
        EXPECT_FLOAT_EQ(uiScale(), c.scale);
        const UiFonts& f = uiFonts();
        const ImFont* fonts[6] = {f.regular, f.bold, f.title, f.small, f.verdana, f.verdanaBold};
        for (int i = 0; i < 6; ++i) {
            ASSERT_NE(fonts[i], nullptr) << i;
            EXPECT_FLOAT_EQ(fonts[i]->FontSize, c.sizes[i]) << i;
        }
        EXPECT_EQ(ImGui::GetIO().FontDefault, f.regular);
        EXPECT_EQ(ImGui::GetIO().Fonts->TexDesiredWidth, 4096);

        const ImGuiStyle& style = ImGui::GetStyle();
        EXPECT_FLOAT_EQ(style.WindowPadding.x, c.windowPadding.x);
        EXPECT_FLOAT_EQ(style.WindowPadding.y, c.windowPadding.y);
        EXPECT_FLOAT_EQ(style.FrameRounding, c.frameRounding);
        EXPECT_FLOAT_EQ(style.FramePadding.x, 8 * c.scale);
        EXPECT_FLOAT_EQ(style.ItemSpacing.y, 6 * c.scale);
        EXPECT_FLOAT_EQ(style.GrabRounding, 3 * c.scale);
        // Unlike paddings and roundings, the border does not grow with the scale: it stays one
        // pixel wide at scale 2 as well.
        EXPECT_FLOAT_EQ(style.FrameBorderSize, 1.0f);
    }
}

// Every letter of the four languages' tables is in the atlas of every face and
// of every size the kit pushes: a missing one shows as "?" (Turkish ı, ş, ğ and
// İ once did).
std::vector<const ImFont*> pushedFonts();

// Gathers the six named handles and the fonts that pushes select, then decodes every table cell
// and looks each character up without fallback. A lookup with fallback would return the substitute
// glyph and hide the gap.
TEST_F(UiKitTest, EveryLetterOfTheTranslationTablesIsBaked) {
    rebuildUiFonts(1.0f, config);
    const UiFonts& f = uiFonts();
    std::vector<std::pair<std::string, const ImFont*>> fonts = {
        {"regular", f.regular}, {"bold", f.bold},       {"title", f.title},
        {"small", f.small},     {"verdana", f.verdana}, {"verdanaBold", f.verdanaBold}};
    beginFrame();
    for (const ImFont* pushed : pushedFonts()) {
        // The name carries only the pixel size, so regular and bold fonts baked at the same size
        // share one entry in the map and their missing letters are reported together.
        char name[32];
        std::snprintf(name, sizeof name, "baked at %g px", static_cast<double>(pushed->FontSize));
        fonts.emplace_back(name, pushed);
    }
    endFrame();
    // The letter loop dereferences every font, so a null one has to end the test here.
    for (const auto& [name, font] : fonts) ASSERT_NE(font, nullptr) << name;
    std::vector<const char*> cells;
    for (const UiTextRow& r : uiTextTable) cells.insert(cells.end(), {r.de, r.en, r.es, r.tr});
    for (const GermanTextRow& r : germanTextTable) cells.insert(cells.end(), {r.de, r.en, r.es, r.tr});
    // Keyed by font name. The set sorts the code points and drops repeats, so a letter used in
    // many cells is listed once per name.
    std::map<std::string, std::set<unsigned>> missing;
    for (const char* cell : cells) {
        for (const char* p = cell; *p;) {
            unsigned int c = 0;
            // Returns the number of bytes consumed and stores the code point. For "ş", the bytes
            // C5 9F, it gives 2 and c = 0x15F. The null end pointer means the text runs to its
            // terminator.
            const int n = ImTextCharFromUtf8(&c, p, nullptr);
            // A step of zero bytes would leave p in place and loop forever.
            ASSERT_GT(n, 0);
            p += n;
            if (c < 0x20) continue;  // line breaks and tabs are no glyphs
            for (const auto& [name, font] : fonts)
                if (!font->FindGlyphNoFallback(static_cast<ImWchar>(c))) missing[name].insert(c);
        }
    }
    // One failure per font name, listing all its letters, so a single run shows the whole gap
    // instead of stopping at the first letter.
    for (const auto& [name, letters] : missing) {
        std::string list;
        char hex[16];
        for (unsigned c : letters) {
            std::snprintf(hex, sizeof hex, " U+%04X", c);
            list += hex;
        }
        ADD_FAILURE() << name << ": not in the atlas:" << list;
    }
}

// With an empty asset root the choice falls to the system files. Regular and small share one file,
// as do bold and title, so within each pair only the baked size differs.
TEST_F(UiKitTest, FontFilesOnThisSystemReplaceTheWindowsOnes) {
    rebuildUiFonts(1.0f, config);
    const UiFonts& f = uiFonts();
    EXPECT_EQ(fontFile(f.regular), "DejaVuSerif.ttf");
    EXPECT_EQ(fontFile(f.small), "DejaVuSerif.ttf");
    EXPECT_EQ(fontFile(f.bold), "DejaVuSerif-Bold.ttf");
    EXPECT_EQ(fontFile(f.title), "DejaVuSerif-Bold.ttf");
    EXPECT_EQ(fontFile(f.verdana), "DejaVuSans.ttf");
    EXPECT_EQ(fontFile(f.verdanaBold), "DejaVuSans-Bold.ttf");
    // The symbol font is merged in: the regular face draws a dingbat it lacks itself.
    ASSERT_NE(f.regular->FindGlyphNoFallback(0x2714), nullptr);  // heavy check mark
}

TEST_F(UiKitTest, StyleColoursAreSetAndOthersKeepTheirDefaults) {
    rebuildUiFonts(1.0f, config);
    const ImGuiStyle& style = ImGui::GetStyle();
    const struct {
        ImGuiCol id;
        // Packed with alpha in the top byte, then blue, green and red: 0xFFA0D5E8 is opaque with
        // red E8, green D5 and blue A0.
        ImU32 packed;
    } expected[] = {{ImGuiCol_Text, 0xFFA0D5E8},       {ImGuiCol_WindowBg, 0xEB080F1C},
                    {ImGuiCol_Border, 0x4827A2C9},     {ImGuiCol_ScrollbarGrabActive, 0xFF00D7FF},
                    {ImGuiCol_Button, 0xFF10203D},     {ImGuiCol_TextSelectedBg, 0x5A27A2C9}};
    // Comparing packed values rounds each channel to a byte first, so tiny differences in the
    // float channels do not matter.
    for (const auto& e : expected) EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[e.id]), e.packed) << e.id;
    // A newly constructed style already holds ImGui's default colours, which makes it the
    // reference for entries the kit leaves alone.
    const ImGuiStyle defaults;
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Tab]), ImGui::ColorConvertFloat4ToU32(defaults.Colors[ImGuiCol_Tab]));
    EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_PlotLines]), ImGui::ColorConvertFloat4ToU32(defaults.Colors[ImGuiCol_PlotLines]));
}

TEST_F(UiKitTest, RebuildingAtTheSameScaleNeverCompoundsTheStyle) {
    rebuildUiFonts(1.5f, config);
    // This must be a copy. GetStyle returns a reference to the live style, so a reference taken
    // here would show the second rebuild's values and every comparison would pass.
    const ImGuiStyle once = ImGui::GetStyle();
    rebuildUiFonts(1.5f, config);
    const ImGuiStyle& twice = ImGui::GetStyle();
    const float pairs[][2] = {
        {once.WindowPadding.x, twice.WindowPadding.x}, {once.WindowPadding.y, twice.WindowPadding.y},
        {once.FramePadding.x, twice.FramePadding.x},   {once.FrameRounding, twice.FrameRounding},
        {once.ItemSpacing.x, twice.ItemSpacing.x},     {once.ScrollbarSize, twice.ScrollbarSize},
        {once.GrabMinSize, twice.GrabMinSize},         {once.WindowMinSize.x, twice.WindowMinSize.x},
        {once.IndentSpacing, twice.IndentSpacing},     {once.ScrollbarRounding, twice.ScrollbarRounding},
    };
    for (const auto& p : pairs) EXPECT_FLOAT_EQ(p[0], p[1]);
    // Equal pairs alone would not prove the scale right, so two absolute values are checked as
    // well: 10 * 1.5 = 15 and 14 * 1.5 = 21. Scaling an already scaled padding would give 22.5.
    EXPECT_FLOAT_EQ(twice.WindowPadding.x, 15.0f);
    EXPECT_FLOAT_EQ(uiFonts().regular->FontSize, 21.0f);
}

TEST_F(UiKitTest, GameFontsUnderTheAssetRootComeFirst) {
    fs::create_directories(root.path() / "assets/fonts");
    // Copies of the sans faces stand in under the game font names. The reported file name then
    // shows that the asset file was picked, while the verdana handle still comes from the system.
    fs::copy_file(dejaVuSans, root.path() / "assets/fonts/Cinzel-Regular.ttf");
    fs::copy_file(dejaVuSansBold, root.path() / "assets/fonts/Cinzel-Bold.ttf");
    // The capture has to exist before the rebuild, because the chosen font is logged while the
    // fonts are built.
    LogCapture log;
    rebuildUiFonts(1.0f, config);
    EXPECT_TRUE(log.contains("INFO  Ordel-Schrift: " + resolvePublicPath(config, "assets/fonts/Cinzel-Regular.ttf"))) << log.all();
    EXPECT_EQ(fontFile(uiFonts().regular), "Cinzel-Regular.ttf");
    EXPECT_EQ(fontFile(uiFonts().title), "Cinzel-Bold.ttf");
    EXPECT_EQ(fontFile(uiFonts().verdana), "DejaVuSans.ttf");

    // The candidate list is checked apart from the build: the asset path must be at the front,
    // since the first existing file wins.
    const UiFontFiles files = uiFontCandidates(config);
    ASSERT_FALSE(files.regular.empty());
    EXPECT_EQ(files.regular.front(), root.path().string() + "/assets/fonts/Cinzel-Regular.ttf");
    EXPECT_EQ(files.bold.front(), root.path().string() + "/assets/fonts/Cinzel-Bold.ttf");
}

// With no file under the asset root, the log line carries the full path of the system serif, the
// same one the constant above resolved to.
TEST_F(UiKitTest, WithoutGameFontsTheSystemSerifIsNamedInTheLog) {
    LogCapture log;
    rebuildUiFonts(1.0f, config);
    EXPECT_TRUE(log.contains("INFO  Ordel-Schrift: " + dejaVuSerif)) << log.all();
}

TEST_F(UiKitTest, MissingBoldFilesFallBackToTheRegularChoice) {
    const std::string missing = (root.path() / "missing.ttf").string();
    // Passing the lists directly bypasses the candidate search, so the test decides exactly which
    // files exist. The missing first entry for regular also shows that the search moves on to the
    // next path.
    UiFontFiles files;
    files.regular = {missing, dejaVuSerif};
    files.bold = {missing};
    files.verdana = {dejaVuSans};
    files.verdanaBold = {missing};
    rebuildUiFonts(1.0f, files);
    const UiFonts& f = uiFonts();
    EXPECT_EQ(fontFile(f.bold), "DejaVuSerif.ttf");
    EXPECT_EQ(fontFile(f.title), "DejaVuSerif.ttf");
    // Verdana bold follows the bold choice, which here is the regular file.
    EXPECT_EQ(fontFile(f.verdanaBold), "DejaVuSerif.ttf");
    EXPECT_EQ(fontFile(f.verdana), "DejaVuSans.ttf");
    // No symbol file: nothing merged.
    EXPECT_EQ(f.regular->FindGlyphNoFallback(0x2714), nullptr);
}

// The only path given does not exist and the other lists are empty. All six handles are still
// filled, each with ImGui's embedded font at its own scaled size, for example 11.5 * 2 = 23 for
// small.
TEST_F(UiKitTest, NoFontFilesAtAllGiveTheBuiltInFont) {
    LogCapture log;
    rebuildUiFonts(2.0f, UiFontFiles{{(root.path() / "nope.ttf").string()}, {}, {}, {}, {}});
    EXPECT_TRUE(log.contains("INFO  Ordel-Schrift: ImGui-Default")) << log.all();
    const UiFonts& f = uiFonts();
    const ImFont* fonts[6] = {f.regular, f.bold, f.title, f.small, f.verdana, f.verdanaBold};
    const float sizes[6] = {28, 26, 40, 23, 20, 20};
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(fonts[i], nullptr);
        EXPECT_EQ(fontFile(fonts[i]), "ProggyClean.ttf") << i;
        EXPECT_FLOAT_EQ(fonts[i]->FontSize, sizes[i]);
    }
    beginFrame();
    // The UI scale of 2 sets the baked sizes, but pushes follow the content scale, which is still
    // 1. The result is therefore 14 pixels and not 28.
    pushUiFont(14, true);
    EXPECT_FLOAT_EQ(fontSize(), 14.0f);
    popFont();
    endFrame();
}

TEST_F(UiKitTest, AFileThatIsNotAFontLeavesItsHandlesNullAndDrawingGoesOn) {
    // The file exists, so the search accepts it, and only loading it as a font fails. Unlike a
    // missing file, it does not lead back to the regular choice: the handles stay null.
    const std::string junk = root.write("junk.ttf", std::string(4096, 'x'));
    UiFontFiles files;
    files.regular = {dejaVuSerif};
    files.bold = {junk};
    files.verdana = {junk};
    rebuildUiFonts(1.0f, files);
    const UiFonts& f = uiFonts();
    ASSERT_NE(f.regular, nullptr);
    EXPECT_EQ(f.bold, nullptr);
    EXPECT_EQ(f.title, nullptr);
    EXPECT_EQ(f.verdana, nullptr);
    EXPECT_EQ(f.verdanaBold, nullptr);  // follows the bold choice

    beginFrame();
    // Pushing a null handle keeps the current font and still needs its popFont.
    pushFont(f.bold);
    EXPECT_EQ(ImGui::GetFont(), f.regular);
    EXPECT_FLOAT_EQ(fontSize(), 14.0f);
    popFont();
    // The bold face is unusable, so the size still applies, to the current font.
    setContentScale(1.5f);
    // 20 * 1.5 = 30 pixels, drawn with the regular face that was current before the push.
    pushUiFont(20, true);
    EXPECT_EQ(ImGui::GetFont(), f.regular);
    EXPECT_FLOAT_EQ(fontSize(), 30.0f);
    popFont();
    endFrame();
}

// Quads of the glyphs drawn by one drawText call, as (x0, y0, x1, y1).
std::vector<ImVec4> glyphQuads(const std::string& text) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The window's list may already hold vertices, so only those added after this point belong to
    // the call.
    const int first = dl->VtxBuffer.Size;
    drawText(dl, ImVec2(100, 100), IM_COL32_WHITE, text);
    std::vector<ImVec4> quads;
    // Each visible glyph adds four vertices, with the top left corner first and the bottom right
    // corner third. Blanks add none, so the result can have fewer entries than the text has
    // characters.
    for (int i = first; i + 3 < dl->VtxBuffer.Size; i += 4)
        quads.emplace_back(dl->VtxBuffer[i].pos.x, dl->VtxBuffer[i].pos.y, dl->VtxBuffer[i + 2].pos.x, dl->VtxBuffer[i + 2].pos.y);
    return quads;
}

// The expected pixels are the design size times the content scale, with a floor of 6: 5 * 0.8 = 4
// becomes 6, while 15 * 1.3 = 19.5 stays as it is.
struct PushCase {
    float contentScale;
    float designSize;
    bool bold;
    float pixels;
};

// Draws the same text through the kit, which may scale a font baked at another size, and through a
// font baked at exactly the target size. Widths and glyph boxes must then nearly agree.
TEST_F(UiKitTest, PushUiFontRendersAtContentScaleTimesSize) {
    const PushCase cases[] = {
        {0.8f, 5, false, 6},       // never below 6 pixels
        {2.0f, 14, false, 28},
        {1.0f, 14, false, 14},     // a baked size exactly
        {1.3f, 15, true, 19.5f},   // between two baked sizes
        {2.0f, 48, true, 96},      // above the largest baked size
    };
    rebuildUiFonts(1.0f, config);
    // Reference fonts baked at exactly the expected sizes.
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    std::vector<ImFont*> references;
    // References are added in case order, so references[i] belongs to cases[i]. This has to happen
    // before beginFrame, because ImGui locks the atlas while a frame is open.
    for (const PushCase& c : cases) references.push_back(atlas->AddFontFromFileTTF((c.bold ? dejaVuSerifBold : dejaVuSerif).c_str(), c.pixels));
    ASSERT_TRUE(atlas->Build());

    const std::string sample = "Hamburgefonstiv 1234";
    beginFrame();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const PushCase& c = cases[i];
        SCOPED_TRACE(c.pixels);
        // Set before the push, which takes its pixel size from the content scale.
        setContentScale(c.contentScale);
        pushUiFont(c.designSize, c.bold);
        EXPECT_FLOAT_EQ(fontSize(), c.pixels);
        EXPECT_EQ(fontFile(ImGui::GetFont()), c.bold ? "DejaVuSerif-Bold.ttf" : "DejaVuSerif.ttf");
        const float width = ImGui::GetFont()->CalcTextSizeA(fontSize(), FLT_MAX, 0, sample.c_str()).x;
        const std::vector<ImVec4> drawn = glyphQuads(sample);
        popFont();

        // Pushed straight through ImGui, so the reference is drawn at its baked size without any
        // scaling.
        ImGui::PushFont(references[i]);
        const float refWidth = references[i]->CalcTextSizeA(ImGui::GetFontSize(), FLT_MAX, 0, sample.c_str()).x;
        const std::vector<ImVec4> reference = glyphQuads(sample);
        ImGui::PopFont();

        // The tolerance is 0.2 percent of the reference width, or 0.4 pixels on a 200 pixel line.
        EXPECT_NEAR(width, refWidth, refWidth * 0.002f);
        ASSERT_EQ(drawn.size(), reference.size());
        for (size_t q = 0; q < drawn.size(); ++q) {
            // Glyph boxes are whole pixels at the baked size, so allow that much.
            const float slack = 1.0f + c.pixels / 20.0f;
            EXPECT_NEAR(drawn[q].x, reference[q].x, slack) << q;
            EXPECT_NEAR(drawn[q].y, reference[q].y, slack) << q;
            EXPECT_NEAR(drawn[q].w, reference[q].w, slack) << q;
            EXPECT_NEAR(drawn[q].z - drawn[q].x, reference[q].z - reference[q].x, slack) << q;
        }
    }
    endFrame();
}

// Two of the pushes share one baked font at different sizes, so comparing font pointers could not
// tell them apart. The checks after each pop show that the size comes back along with the font.
TEST_F(UiKitTest, NestedPushesRestoreTheSizeBelow) {
    rebuildUiFonts(1.0f, config);
    beginFrame();
    EXPECT_FLOAT_EQ(fontSize(), 14.0f);
    pushUiFont(12.5f, false);  // baked 14, drawn at 12.5
    pushUiFont(13.5f, false);  // the same baked font at another size
    EXPECT_FLOAT_EQ(fontSize(), 13.5f);
    pushUiFont(30, true);
    EXPECT_FLOAT_EQ(fontSize(), 30.0f);
    popFont();
    EXPECT_FLOAT_EQ(fontSize(), 13.5f);
    popFont();
    EXPECT_FLOAT_EQ(fontSize(), 12.5f);
    // textWidth rounds up to whole pixels and measures at the pushed size of 12.5, not at the
    // baked 14.
    EXPECT_FLOAT_EQ(textWidth("W"), std::ceil(ImGui::GetFont()->CalcTextSizeA(12.5f, FLT_MAX, 0, "W").x));

    // A window begun inside a push keeps the pushed size.
    pushUiFont(22, false);
    // Begin makes ImGui work out the current font size again for the new window, which could
    // replace the pushed size with the baked one.
    ImGui::Begin("inner");
    EXPECT_FLOAT_EQ(fontSize(), 22.0f);
    ImGui::End();
    popFont();
    popFont();
    EXPECT_FLOAT_EQ(fontSize(), 14.0f);
    EXPECT_EQ(ImGui::GetFont(), uiFonts().regular);
    endFrame();
}

TEST_F(UiKitTest, PushFontNullKeepsFontAndSizeAndStaysBalanced) {
    rebuildUiFonts(1.0f, config);
    beginFrame();
    // The stack is not necessarily empty inside a frame, so depths are compared with this starting
    // value.
    const int depth = GImGui->FontStack.Size;
    pushUiFont(17, true);
    const ImFont* font = ImGui::GetFont();
    pushFont(nullptr);
    EXPECT_EQ(ImGui::GetFont(), font);
    EXPECT_FLOAT_EQ(fontSize(), 17.0f);
    // The null push takes up a stack entry like any other, so callers can pop unconditionally
    // whether or not their handle was null.
    EXPECT_EQ(GImGui->FontStack.Size, depth + 2);
    popFont();
    EXPECT_FLOAT_EQ(fontSize(), 17.0f);
    popFont();
    EXPECT_EQ(GImGui->FontStack.Size, depth);

    // A push by handle uses the baked size of that font, here 20 for the title at scale 1.
    pushFont(uiFonts().title);
    EXPECT_EQ(ImGui::GetFont(), uiFonts().title);
    EXPECT_FLOAT_EQ(fontSize(), 20.0f);
    popFont();
    endFrame();
}

// The atlas keeps the glyphs it baked, not the font files it read (ImGui's
// input data): a rebuild reads the files again.
TEST_F(UiKitTest, TheAtlasLetsGoOfTheFontFilesAfterTheBuild) {
    // The second pass rebuilds after the input data was dropped, so it only succeeds if the files
    // are read again. Bold then measures 13 * 1.5 = 19.5.
    for (float scale : {1.0f, 1.5f}) {
        rebuildUiFonts(scale, config);
        const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        EXPECT_TRUE(atlas->ConfigData.empty());
        EXPECT_TRUE(atlas->IsBuilt());
        EXPECT_EQ(fontFile(uiFonts().bold), "DejaVuSerif-Bold.ttf");
        EXPECT_FLOAT_EQ(uiFonts().bold->FontSize, 13.0f * scale);
        ASSERT_NE(uiFonts().regular->FindGlyphNoFallback(0x015F), nullptr);  // ş
    }
    // Measuring text in a frame shows that the baked glyphs are enough once the input data is
    // gone.
    beginFrame();
    pushUiFont(14, false);
    const ImVec2 size = ImGui::CalcTextSize("Velmora");
    EXPECT_GT(size.x, 30.0f);
    popFont();
    endFrame();
}

// Fonts belong to the ImGui context they were built in. Another context has
// none of them, and a context made after one was destroyed (often at the same
// address) never reaches the freed fonts: a push there takes its own font.
TEST_F(UiKitTest, FontsBelongToTheContextTheyWereBuiltIn) {
    rebuildUiFonts(1.0f, config);
    ImGuiContext* first = ImGui::GetCurrentContext();
    const ImFont* firstRegular = uiFonts().regular;
    ASSERT_NE(firstRegular, nullptr);

    ImGuiContext* second = ImGui::CreateContext();
    // CreateContext leaves an existing current context in place, so the new one has to be selected
    // explicitly.
    ImGui::SetCurrentContext(second);
    EXPECT_EQ(uiFonts().regular, nullptr);
    rebuildUiFonts(1.0f, UiFontFiles{});
    EXPECT_EQ(fontFile(uiFonts().regular), "ProggyClean.ttf");
    ImGui::SetCurrentContext(first);
    // The same pointer as before: building fonts in the second context neither replaced nor
    // rebuilt those of the first.
    EXPECT_EQ(uiFonts().regular, firstRegular);
    EXPECT_EQ(fontFile(uiFonts().regular), "DejaVuSerif.ttf");
    ImGui::DestroyContext(second);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ImGui::DestroyContext(ImGui::GetCurrentContext());
        // No context is current after the destruction above, so the new one becomes current by
        // itself.
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = ImVec2(1920, 1080);
        EXPECT_EQ(uiFonts().regular, nullptr);
        EXPECT_EQ(uiFonts().title, nullptr);
        beginFrame();
        // No kit fonts were built here, so this is the default font that beginFrame's atlas build
        // added. The push must keep it and change only the size.
        const ImFont* own = ImGui::GetFont();
        pushUiFont(20, true);
        EXPECT_EQ(ImGui::GetFont(), own);
        EXPECT_FLOAT_EQ(fontSize(), 20.0f);
        ImGui::TextUnformatted("Kampfplatz");
        popFont();
        endFrame();
        rebuildUiFonts(1.0f, config);  // the next round's context follows one with fonts
    }
}

// The glyphs of one font as the atlas holds them: metrics and coverage pixels.
struct BakedGlyph {
    float advance, x0, y0, x1, y1;
    std::vector<unsigned char> pixels;
    // Compares metrics and pixels exactly, without tolerance. Texture coordinates are not part of
    // the struct, because two atlases may place the same glyph in different spots.
    bool operator==(const BakedGlyph&) const = default;
};

BakedGlyph bakedGlyph(const ImFont* font, ImWchar c) {
    const ImFontGlyph* g = font->FindGlyphNoFallback(c);
    // A missing glyph gives an all-zero value without pixels, so a letter absent from both atlases
    // compares as equal.
    if (!g) return {};
    const ImFontAtlas* atlas = font->ContainerAtlas;
    BakedGlyph out{g->AdvanceX, g->X0, g->Y0, g->X1, g->Y1, {}};
    // Texture coordinates are fractions of the atlas size. Multiplying gives texel positions, and
    // rounding removes the float error: 0.25 in a 4096 wide texture is column 1024.
    const int u0 = static_cast<int>(std::lround(g->U0 * static_cast<float>(atlas->TexWidth)));
    const int u1 = static_cast<int>(std::lround(g->U1 * static_cast<float>(atlas->TexWidth)));
    const int v0 = static_cast<int>(std::lround(g->V0 * static_cast<float>(atlas->TexHeight)));
    const int v1 = static_cast<int>(std::lround(g->V1 * static_cast<float>(atlas->TexHeight)));
    // The end row and column are exclusive. The alpha texture holds one byte per texel, with rows
    // TexWidth bytes apart.
    for (int y = v0; y < v1; ++y)
        for (int x = u0; x < u1; ++x) out.pixels.push_back(atlas->TexPixelsAlpha8[y * atlas->TexWidth + x]);
    return out;
}

// Every font the kit pushes, by face and size, in the current context.
std::vector<const ImFont*> pushedFonts() {
    std::vector<const ImFont*> fonts;
    for (bool bold : {false, true})
        for (float size : {8.0f, 10.0f, 11.5f, 12.0f, 13.0f, 14.0f, 16.0f, 18.0f, 20.0f, 24.0f, 28.0f, 32.0f, 40.0f, 48.0f}) {
            pushUiFont(size, bold);
            // The pointer stays usable after the pop, since the atlas owns the font and the stack
            // only refers to it.
            fonts.push_back(ImGui::GetFont());
            popFont();
        }
    fonts.push_back(uiFonts().verdana);
    fonts.push_back(uiFonts().verdanaBold);
    return fonts;
}

// The atlas the App builds aside in parts on several threads (stacked into one
// texture afterwards) draws exactly what the one built in place draws: the
// same metrics and the same coverage pixels, read through each glyph's texture
// coordinates, for letters, Turkish letters and the merged symbols.
TEST_F(UiKitTest, AnAtlasBuiltInPartsBakesTheSameGlyphs) {
    // Each character fits in one UTF-16 unit, so iterating over units is iterating over letters.
    const std::u16string sample = u"AgWÄß&ıŞ€→■☀✓";
    rebuildUiFonts(1.0f, config);
    beginFrame();
    // Holds copies of metrics and pixels, indexed by font and then letter, because the context
    // they came from is destroyed before the comparison.
    std::vector<std::vector<BakedGlyph>> inPlace;
    for (const ImFont* font : pushedFonts()) {
        inPlace.emplace_back();
        for (char16_t c : sample) inPlace.back().push_back(bakedGlyph(font, static_cast<ImWchar>(c)));
    }
    endFrame();

    for (int threads : {2, 3}) {
        SCOPED_TRACE(threads);
        ImGui::DestroyContext();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().DisplaySize = ImVec2(1920, 1080);
        // Preparation receives only the scale, the file lists and the thread count. Adopting the
        // result then installs it in the current context, which the ContainerAtlas check below
        // confirms for each font.
        adoptUiFonts(prepareUiFonts(1.0f, uiFontCandidates(config), threads));
        EXPECT_EQ(fontFile(uiFonts().title), "DejaVuSerif-Bold.ttf");
        beginFrame();
        const std::vector<const ImFont*> fonts = pushedFonts();
        // Fatal, because the loops below index inPlace with the same positions.
        ASSERT_EQ(fonts.size(), inPlace.size());
        for (size_t f = 0; f < fonts.size(); ++f) {
            EXPECT_EQ(fonts[f]->ContainerAtlas, ImGui::GetIO().Fonts) << f;
            for (size_t c = 0; c < sample.size(); ++c) {
                const BakedGlyph glyph = bakedGlyph(fonts[f], static_cast<ImWchar>(sample[c]));
                // Tells a glyph that lost its pixels apart from one that merely differs, which the
                // full comparison below would report in the same way.
                EXPECT_FALSE(glyph.pixels.empty() && !inPlace[f][c].pixels.empty()) << f << " " << c;
                EXPECT_TRUE(glyph == inPlace[f][c]) << "font " << f << ", letter " << c;
            }
        }
        // The white pixel shapes are drawn with, and the baked lines, still lie on white.
        const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        const ImVec2 white = atlas->TexUvWhitePixel;
        // The coordinate points at the middle of a texel, so truncating gives its index, where
        // rounding could land on the neighbour.
        EXPECT_EQ(atlas->TexPixelsAlpha8[static_cast<int>(white.y * static_cast<float>(atlas->TexHeight)) * atlas->TexWidth +
                                         static_cast<int>(white.x * static_cast<float>(atlas->TexWidth))],
                  0xFF);
        endFrame();
    }
}

// The input is 0xRRGGBB while the packed colour stores red in the lowest byte, so C9A227 comes out
// as 27A2C9 under its alpha. An alpha of 300 becomes 255.
TEST(RgbColor, PacksRedGreenBlueUnderTheAlpha) {
    const struct {
        uint32_t rgb;
        int alpha;
        ImU32 packed;
    } cases[] = {
        {0xC9A227, 255, 0xFF27A2C9},
        {0x123456, 0, 0x00563412},
        {0xFFFFFF, 128, 0x80FFFFFF},
        {0xFF0000, 255, IM_COL32(255, 0, 0, 255)},
        {0xAB123456, 255, 0xFF563412},  // bits above the colour are ignored
        {0x000001, 300, 0xFF010000},    // alpha is clamped to a byte
    };
    for (const auto& c : cases) EXPECT_EQ(rgbColor(c.rgb, c.alpha), c.packed) << std::hex << c.rgb << " " << c.alpha;
}

TEST(FirstExistingFile, GivesTheFirstPathThatExists) {
    TempDir dir;
    const std::string file = dir.write("a.ttf", "x");
    const std::string folder = dir.path().string();
    const std::string missing = dir.file("missing.ttf");
    const std::string link = dir.file("dangling");
    // The target is never created, so this link exists while following it fails.
    fs::create_symlink(dir.file("nowhere"), link);
    const struct {
        std::vector<std::string> paths;
        std::string first;
    } cases[] = {
        {{}, ""},
        {{missing, dir.file("also-missing")}, ""},
        {{missing, file}, file},
        {{"", file}, file},
        {{folder, file}, folder},
        {{missing, link, file}, link},  // a link counts even without its target
    };
    // Only existence counts, not the kind of entry: a folder ahead of a file is returned. Empty
    // strings are passed over, and a list without any hit gives an empty string.
    for (const auto& c : cases) EXPECT_EQ(firstExistingFile(c.paths), c.first);
}

}  // namespace
