// The settings window, headless: which preset and DLSS buttons light up, that
// a click rewrites the launcher settings file keeping keys it does not own,
// the floor-brightness slider's range, the checkboxes' flags and the DLSS
// status lines.
#include "arena/core/ArenaScreen.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/PageHarness.h"
#include "tests/support/TempDir.h"
#include "ui/UiKit.h"
#include "vulkan/Dlss.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace settings_test {

using testing_support::RecordedText;
using testing_support::TextRecorder;

// hudButton's label colours: style 3 (chosen) and style 2 (the others).
constexpr ImU32 kChosenLabel = 0xFF00D7FF;
// ImU32 runs alpha, blue, green, red from the top byte down, so the chosen label above is gold
// (red FF, green D7, blue 00) and this one opaque black.
constexpr ImU32 kOtherLabel = 0xFF000000;

// With exceptions switched off, a missing or broken file gives a discarded value instead of a
// throw. Such a value is no object, and value() throws on it.
nlohmann::json readJson(const std::filesystem::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in, nullptr, false);
}

// Draws the settings window on its own, without the rest of the HUD, against a settings file in a
// temporary folder. Tests locate controls in two ways: by the texts the kit drew, or by moving the
// mouse until ImGui reports the item's ID as hovered.
class SettingsWindow : public arena_test::ArenaFixture {
protected:
    // The base set-up comes first because the lines after it use the screen and app it provides.
    void SetUp() override {
        ArenaFixture::SetUp();
        enter(7);
        screen->settingsOpen = true;
        settingsFile = dir.path() / "launcher_settings.json";
        // The temporary stream closes at the end of the statement, so the whole content is on disk
        // before the path goes into the configuration. One key belongs to the window (graphics),
        // the two others do not.
        std::ofstream(settingsFile) << R"({"graphics": "high", "ostrum_skin": "dark", "lang": "de"})";
        app.config.launcherSettingsPath = settingsFile.string();
    }
    // A callback rather than a plain call, because the harness draws inside frames it opens
    // itself; a click or a typed text runs it again for its own frames.
    std::function<void()> draw() {
        return [this] { screen->drawSettings(nullptr, ImVec2(1920.0f, 1080.0f)); };
    }
    // The last copy of each text (its shadow or black copy comes first).
    const RecordedText* shown(const TextRecorder& texts, const std::string& text) {
        // Null when the text was not drawn. The pointer leads into the recorder's own record, so
        // read it before another frame is drawn.
        const std::vector<const RecordedText*> all = texts.all(text);
        return all.empty() ? nullptr : all.back();
    }
    // Draws one frame to learn where the text is, then clicks its centre. False means the text was
    // not there and nothing was clicked.
    bool clickText(const std::string& text) {
        // ImGui takes -FLT_MAX as "no mouse", so no item is hovered in the frame that is measured.
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        TextRecorder texts;
        ui.frame(draw());
        const RecordedText* at = shown(texts, text);
        if (at == nullptr) return false;
        ui.click(at->centre(), draw());
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return true;
    }
    // Where an item of the settings window is hovered along one row, as the
    // leftmost and rightmost x found.
    std::optional<std::pair<float, float>> rowSpan(const std::string& label, float y) {
        // ImGui knows a window only after it was drawn once, so a frame must come before this
        // call; otherwise the result is empty.
        ImGuiWindow* window = ImGui::FindWindowByName("##settings");
        if (window == nullptr) return std::nullopt;
        // The ID is a hash of the full label seeded by the window, the same one the item gets when
        // it is submitted at the window's top level.
        const ImGuiID id = window->GetIDNoKeepAlive(label.c_str());
        std::optional<std::pair<float, float>> span;
        // Draws a whole frame per step, since hovering is decided while the items are submitted.
        // Steps of 2 pixels put each end found within 2 pixels of the item's real edge.
        for (float x = window->Pos.x; x < window->Pos.x + window->Size.x; x += 2.0f) {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            ui.frame(draw());
            if (GImGui->HoveredId != id) continue;
            // The first hit sets both ends; later hits move only the right one.
            if (!span) span = std::make_pair(x, x);
            span->second = x;
        }
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return span;
    }
    // The first y in [from, to) at column x where the item is hovered.
    std::optional<float> columnHit(const std::string& label, float x, float from, float to) {
        // Needs the window drawn once before, like rowSpan. It stops at the first hit and leaves
        // the mouse there, so callers that go on to draw must place the mouse themselves.
        ImGuiWindow* window = ImGui::FindWindowByName("##settings");
        if (window == nullptr) return std::nullopt;
        const ImGuiID id = window->GetIDNoKeepAlive(label.c_str());
        for (float y = from; y < to; y += 1.0f) {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            ui.frame(draw());
            if (GImGui->HoveredId == id) return y;
        }
        return std::nullopt;
    }

    // A folder of its own: tests in other processes run beside this one.
    testing_support::TempDir dir;
    // Read back by the tests to see what a click wrote.
    std::filesystem::path settingsFile;
};

// Sets the configuration directly, without a click. German and English names and upper case all
// find their preset, while an empty or unknown name lights HOCH.
TEST_F(SettingsWindow, ThePresetInTheConfigurationLightsItsButtonAndNamesItsLine) {
    struct Case {
        const char* graphics;
        const char* lit;
    };
    const Case cases[] = {{"mittel", "MITTEL"}, {"medium", "MITTEL"}, {"LEGEND", "LEGEND"},
                          {"sehr niedrig", "SEHR NIEDRIG"}, {"", "HOCH"}, {"quatsch", "HOCH"}};
    const char* labels[] = {"LEGEND", "ULTRA", "HOCH", "MITTEL", "NIEDRIG", "SEHR NIEDRIG"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.graphics);
        app.config.graphics = c.graphics;
        TextRecorder texts;
        ui.frame(draw());
        for (const char* label : labels) {
            const RecordedText* text = shown(texts, label);
            ASSERT_NE(text, nullptr) << label;
            // All six labels are compared, so a second lit button fails as well as a missing one.
            EXPECT_EQ(text->colour, std::string(label) == c.lit ? kChosenLabel : kOtherLabel) << label;
        }
        EXPECT_NE(texts.find(std::string("Aktuell: ") + c.lit + "  (Schatten/MSAA gelten nach Neustart)"), nullptr);
    }
}

// An empty mode counts as AUTO, and "performance" lights the button with the shorter label PERF.
// "ultra" has no button, so all six must stay black.
TEST_F(SettingsWindow, DlssModeLightsItsButtonAndUltraLightsNone) {
    struct Case {
        const char* dlss;
        const char* lit;  // null: none
    };
    const Case cases[] = {{"aus", "AUS"}, {"quality", "QUALITY"}, {"", "AUTO"}, {"performance", "PERF"},
                          {"dlaa", "DLAA"}, {"ultra", nullptr}};
    const char* labels[] = {"AUTO", "AUS", "QUALITY", "BALANCED", "PERF", "DLAA"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dlss);
        app.config.dlss = c.dlss;
        TextRecorder texts;
        ui.frame(draw());
        for (const char* label : labels) {
            const RecordedText* text = shown(texts, label);
            ASSERT_NE(text, nullptr) << label;
            // The null test has to come first: comparing a std::string with a null pointer is
            // undefined.
            const bool lit = c.lit != nullptr && std::string(label) == c.lit;
            EXPECT_EQ(text->colour, lit ? kChosenLabel : kOtherLabel) << label;
        }
    }
}

// The cases share one window and one file, so each click builds on the last. The final ones of
// each key leave "verylow" and "off", which the closing frame expects to find lit.
TEST_F(SettingsWindow, AClickWritesTheFileAtOnceKeepingForeignKeys) {
    struct Case {
        const char* label;
        const char* key;
        const char* value;
    };
    const Case cases[] = {{"NIEDRIG", "graphics", "low"},
                          {"SEHR NIEDRIG", "graphics", "verylow"},
                          {"DLAA", "dlss", "dlaa"},
                          {"AUS", "dlss", "off"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(clickText(c.label));
        // Read straight after the click with no waiting, so a write that was put off would be
        // missed here and fail the test.
        const nlohmann::json file = readJson(settingsFile);
        ASSERT_TRUE(file.is_object());
        // A missing key yields the empty default, which differs from each expected value.
        EXPECT_EQ(file.value(c.key, ""), c.value);
        EXPECT_EQ(file.value("ostrum_skin", ""), "dark") << "a key the window does not own stays";
        EXPECT_EQ(file.value("lang", ""), "de");
        // The same click must also change the running configuration, in the field that belongs to
        // the key.
        EXPECT_EQ(std::string(c.key) == "graphics" ? app.config.graphics : app.config.dlss, c.value);
    }
    // The chosen preset is lit in the next frame.
    TextRecorder texts;
    ui.frame(draw());
    EXPECT_EQ(shown(texts, "SEHR NIEDRIG")->colour, kChosenLabel);
    EXPECT_EQ(shown(texts, "AUS")->colour, kChosenLabel);
}

// The slider works in percent and the screen keeps a factor: 50 % is 0.5 and 150 % is 1.5.
TEST_F(SettingsWindow, FloorSliderMapsItsEndsToHalfAndOneAndAHalf) {
    ArenaScreen& s = *screen;
    ASSERT_FLOAT_EQ(s.floorBrightness, 1.0f);
    float y = 0.0f;
    {
        // Recorded texts are read before further frames add to the record.
        TextRecorder first;
        ui.frame(draw());
        ASSERT_NE(shown(first, "Boden-Helligkeit: 100%"), nullptr);
        const RecordedText* dark = shown(first, "Dunkel");
        ASSERT_NE(dark, nullptr);
        // The height is copied out because rowSpan draws many frames, after which the recorded
        // text may no longer be read.
        y = dark->centre().y;
    }
    const std::optional<std::pair<float, float>> span = rowSpan("##floorb", y);
    ASSERT_TRUE(span) << "the slider lies on the row of Dunkel and Hell";
    struct Case {
        float dragTo;
        float brightness;
        const char* line;
    };
    // Both targets lie 200 pixels beyond the slider, so the value has to stop at the end of the
    // range however far the mouse goes.
    const Case cases[] = {{span->first - 200.0f, 0.5f, "Boden-Helligkeit: 50%"},
                          {span->second + 200.0f, 1.5f, "Boden-Helligkeit: 150%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ImGuiIO& io = ImGui::GetIO();
        // The press must land on the slider and get a frame of its own. That makes the slider the
        // active item, and an active item keeps following the mouse outside its box; pressing at
        // the far target would grab nothing.
        io.MousePos = ImVec2((span->first + span->second) * 0.5f, y);
        io.MouseDown[0] = true;
        ui.frame(draw());
        io.MousePos = ImVec2(c.dragTo, y);
        ui.frame(draw());
        // The frame with the button up ends the drag, so the next case can start with a fresh
        // press.
        io.MouseDown[0] = false;
        ui.frame(draw());
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        EXPECT_FLOAT_EQ(s.floorBrightness, c.brightness);
        TextRecorder texts;
        ui.frame(draw());
        EXPECT_NE(shown(texts, c.line), nullptr);
    }
}

// Ctrl+click makes the slider a field for a typed number; what is typed stays
// within 50..150 as well.
TEST_F(SettingsWindow, FloorSliderKeepsTypedNumbersWithinItsRange) {
    // Finds the slider as the drag test does, by the row of the text "Dunkel".
    ArenaScreen& s = *screen;
    float y = 0.0f;
    {
        TextRecorder first;
        ui.frame(draw());
        const RecordedText* dark = shown(first, "Dunkel");
        ASSERT_NE(dark, nullptr);
        y = dark->centre().y;
    }
    const std::optional<std::pair<float, float>> span = rowSpan("##floorb", y);
    ASSERT_TRUE(span);
    const ImVec2 slider((span->first + span->second) * 0.5f, y);
    // ImGui gives the typed field the slider's own ID, so this one ID tells whether the field is
    // open.
    const ImGuiID id = ImGui::FindWindowByName("##settings")->GetIDNoKeepAlive("##floorb");
    // 1000 is cut to 150 and -20 raised to 50. 75 lies inside the range and must arrive unchanged
    // as 0.75, which shows that the typed number is used and not just an end of the range.
    const struct {
        const char* typed;
        float brightness;
        const char* line;
    } cases[] = {{"1000", 1.5f, "Boden-Helligkeit: 150%"},
                 {"-20", 0.5f, "Boden-Helligkeit: 50%"},
                 {"75", 0.75f, "Boden-Helligkeit: 75%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ImGuiIO& io = ImGui::GetIO();
        // Ctrl is held for the click alone. Left down, it would make the typed characters count as
        // shortcuts instead of text.
        io.KeyCtrl = true;
        ui.click(slider, draw());
        io.KeyCtrl = false;
        ASSERT_TRUE(ImGui::TempInputIsActive(id)) << "Ctrl+click did not open the slider's field";
        ui.type(c.typed, draw());
        // Enter takes the number over and closes the field; the check after it makes sure the next
        // case meets a slider again.
        ui.pressKey(ImGuiKey_Enter, draw());
        ASSERT_FALSE(ImGui::TempInputIsActive(id));
        EXPECT_FLOAT_EQ(s.floorBrightness, c.brightness);
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        TextRecorder texts;
        ui.frame(draw());
        EXPECT_NE(shown(texts, c.line), nullptr);
    }
}

// Finds each box by scanning a column between two known texts, so the test holds when rows shift a
// little.
TEST_F(SettingsWindow, CheckboxesFlipTheirFlagsInTheFrameOfTheClick) {
    ArenaScreen& s = *screen;
    float x = 0.0f, presetBottom = 0.0f, dlssTop = 0.0f, dustBottom = 0.0f, cancelTop = 0.0f;
    {
        // Read before further frames add to the record.
        TextRecorder texts;
        ui.frame(draw());
        const RecordedText* presetLine = texts.findContaining("Aktuell: ");
        const RecordedText* dlssTitle = shown(texts, "DLSS (VULKAN + RTX)");
        const RecordedText* dustTitle = shown(texts, "STAUB");
        const RecordedText* cancel = shown(texts, "ABBRECHEN");
        ASSERT_TRUE(presetLine && dlssTitle && dustTitle && cancel);
        // Four pixels inside the left edge of the preset line, a column that crosses both
        // checkboxes.
        x = presetLine->min.x + 4.0f;
        presetBottom = presetLine->max.y;
        dlssTop = dlssTitle->min.y;
        dustBottom = dustTitle->max.y;
        cancelTop = cancel->min.y;
    }

    // The frame counter: the top bar reads the configuration's flag, and the file keeps it.
    const std::string fps = "FPS-Zähler in der Arena##setfps";
    const std::optional<float> fpsY = columnHit(fps, x, presetBottom, dlssTop);
    ASSERT_TRUE(fpsY) << "the frame counter's box lies between the preset line and the DLSS title";
    // Runs both ways, on to off and off to on, so a handler that sets a fixed value fails one of
    // them.
    for (const bool before : {true, false}) {
        app.config.show_fps = before;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, *fpsY);
        io.MouseDown[0] = true;
        ui.frame(draw());
        io.MouseDown[0] = false;
        ui.frame(draw());
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        EXPECT_EQ(app.config.show_fps, !before);
        const nlohmann::json file = readJson(settingsFile);
        // The default is the old value, so a key missing from the file fails the check too.
        EXPECT_EQ(file.value("show_fps", before), !before);
        EXPECT_EQ(file.value("ostrum_skin", ""), "dark");
    }

    const std::optional<float> dustY = columnHit("Staub dauerhaft aktiv##set", x, dustBottom, cancelTop);
    ASSERT_TRUE(dustY);
    // Set to a known state first, so that true afterwards can only come from the click.
    s.dustPermanent = false;
    ui.click(ImVec2(x, *dustY), draw());
    EXPECT_TRUE(s.dustPermanent);
}

// Closing takes nothing back: a brightness of 0.7 and the preset "low", both set before the click,
// are still there after it.
TEST_F(SettingsWindow, CancelOnlyClosesTheWindow) {
    ArenaScreen& s = *screen;
    s.floorBrightness = 0.7f;
    app.config.graphics = "low";
    ASSERT_TRUE(clickText("ABBRECHEN"));
    EXPECT_FALSE(s.settingsOpen);
    EXPECT_FLOAT_EQ(s.floorBrightness, 0.7f);
    EXPECT_EQ(app.config.graphics, "low");
}

TEST_F(SettingsWindow, DlssStatusLinesSitBetweenTheModesAndTheFloorTitle) {
    // The first folder holds nothing but the test's settings file, so the library is not found
    // there.
    struct Case {
        std::string folder;
        const char* status;
        const char* plugin;
    };
    // Without the framework's library the status says why; with the project's
    // fake it is started and waits for a Vulkan device.
    const Case cases[] = {
        {dir.path().string(), "DLSS: sl.interposer.dll fehlt (neben der EXE)", "DLSS 5: sl.dlss_nr fehlt in Streamline 2.14.1"},
        {std::string(VLM_FAKE_DLSS_DIR) + "/ok", "DLSS: Streamline bereit (warte auf Vulkan)",
         "DLSS 5: sl.dlss_nr fehlt in Streamline 2.14.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Drops whatever an earlier start left behind, so the status belongs to this folder.
        dlss::shutdown();
        dlss::init(c.folder);
        TextRecorder texts;
        ui.frame(draw());
        const std::vector<const RecordedText*> status = texts.all(c.status);
        const std::vector<const RecordedText*> plugin = texts.all(c.plugin);
        // Exactly two copies make the indices below meaningful: 0 is the copy behind, 1 the
        // readable line.
        ASSERT_EQ(status.size(), 2u) << "a black copy and the line; the status is " << dlss::statusText();
        ASSERT_EQ(plugin.size(), 2u) << "a shadow and the line";
        EXPECT_EQ(status[0]->colour, 0xFF000000u);
        EXPECT_EQ(status[1]->colour, 0xFFA8B8C4u);
        EXPECT_EQ(plugin[1]->colour, 0xFF7090A0u);
        // The black copy sits one pixel to the right of the line.
        EXPECT_NEAR(status[0]->min.x - status[1]->min.x, 1.0f, 0.01f);
        const RecordedText* dlaa = shown(texts, "DLAA");
        const RecordedText* floor = shown(texts, "BODEN-HELLIGKEIT");
        ASSERT_TRUE(dlaa && floor);
        // y grows downward, so the order from top to bottom is mode buttons, status, plugin line,
        // floor title. The plugin line may touch the title by less than a pixel.
        EXPECT_GT(status[1]->min.y, dlaa->max.y);
        EXPECT_GT(plugin[1]->min.y, status[1]->min.y);
        EXPECT_LT(plugin[1]->max.y, floor->min.y + 1.0f);
    }
    // Leaves no started library behind for the next test.
    dlss::shutdown();
}

}  // namespace settings_test
