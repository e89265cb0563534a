// The settings dialog in headless frames: every change is written at once,
// nothing more when it closes, and it closes only on its button or a click
// outside its box.
#include "launcher/SettingsDialog.h"

#include "launcher/LauncherWidgets.h"
#include "tests/launcher/LauncherHarness.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using launcher_testing::LauncherHarness;
using testing_support::LogCapture;

namespace {

// At 1080 x 640 the 420 x 580 box spans (330, 30) to (750, 610); its body is 6 units inside.
class SettingsDialog : public ::testing::Test {
protected:
    void open(const std::string& settings = R"({"graphics":"high"})") {
        h.open(settings);
        h.state.settingsOpen = true;
        h.frame();
        h.frame();
    }

    nlohmann::json file() const { return nlohmann::json::parse(h.settingsFile()); }

    // The names in the launcher's config folder (the writer's temporaries are
    // "launcher_settings.json.tmp-" and 16 hex digits).
    std::set<std::string> configFolder() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(h.state.directory / "config")) names.insert(e.path().filename().string());
        return names;
    }

    int writes(const LogCapture& log) const {
        const auto all = log.lines();
        return static_cast<int>(std::count_if(all.begin(), all.end(), [](const std::string& l) {
            return l.rfind("INFO  Launcher-Einstellungen: grafik=", 0) == 0;
        }));
    }

    // Whether a 2-unit outline in the mark colour surrounds the rectangle.
    bool outlined(ImVec2 min, ImVec2 max) const {
        const ImDrawData* data = ImGui::GetDrawData();
        const ImU32 mark = rgbToColor(0xF0D878);
        bool nearMin = false, nearMax = false;
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                if (v.col != mark) continue;
                // The stroke runs along the edge, its corners within its thickness of the button's.
                nearMin = nearMin || (std::abs(v.pos.x - min.x) <= 2.5f && std::abs(v.pos.y - min.y) <= 2.5f);
                nearMax = nearMax || (std::abs(v.pos.x - max.x) <= 2.5f && std::abs(v.pos.y - max.y) <= 2.5f);
            }
        return nearMin && nearMax;
    }

    LauncherHarness h;
};

}  // namespace

TEST_F(SettingsDialog, AStoredMittelIsMarkedAndNothingIsWrittenUntilAChange) {
    open(R"({"graphics":"mittel","dlss":"leistung"})");
    EXPECT_TRUE(h.shows("EINSTELLUNGEN"));
    EXPECT_TRUE(h.shows("GRAFIKQUALIT\xC3\x84T"));
    EXPECT_TRUE(h.shows("Aktuell: Mittel")) << h.dump();
    // "Mittel" is the first button of the second row; "Perf." the second of the DLSS second row.
    EXPECT_TRUE(outlined(ImVec2(348, 128), ImVec2(472, 154)));
    EXPECT_FALSE(outlined(ImVec2(348, 96), ImVec2(472, 122)));
    EXPECT_TRUE(outlined(ImVec2(348 + 124.666f + 5, 260), ImVec2(348 + 2 * 124.666f + 5, 284)));
    for (int i = 0; i < 5; ++i) h.frame();
    EXPECT_EQ(file()["graphics"], "mittel") << "the file as it was";
}

TEST_F(SettingsDialog, SehrNiedrigIsWrittenAtOnceAndClosingWritesNothingMore) {
    open();
    LogCapture log;
    ASSERT_TRUE(h.clickText("SEHR NIEDRIG")) << h.dump();
    EXPECT_EQ(file()["graphics"], "verylow");
    EXPECT_EQ(writes(log), 1);
    EXPECT_TRUE(h.shows("Aktuell: Sehr niedrig"));

    const std::string before = h.settingsFile();
    ASSERT_TRUE(h.clickText("SCHLIE\xC3\x9F" "EN")) << h.dump();
    EXPECT_FALSE(h.state.settingsOpen);
    for (int i = 0; i < 3; ++i) h.frame();
    EXPECT_FALSE(h.shows("EINSTELLUNGEN"));
    EXPECT_EQ(h.settingsFile(), before);
    EXPECT_EQ(writes(log), 1);
}

TEST_F(SettingsDialog, EveryButtonAndBoxWritesItsKey) {
    open();
    const struct {
        const char* click;
        const char* key;
        nlohmann::json value;
    } cases[] = {
        {"LEGEND", "graphics", "legend"},
        {"PERF.", "dlss", "performance"},
        {"DLAA", "dlss", "dlaa"},
        {"FPS-Z\xC3\xA4hler in der Arena anzeigen", "show_fps", true},
        {"Im Vollbild-Modus starten", "fullscreen", true},
        {"Vulkan-Renderer (Beta)", "renderer", "vulkan"},
        {"Vulkan-Renderer (Beta)", "renderer", "opengl"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(h.clickText(c.click)) << c.click << "\n" << h.dump();
        EXPECT_EQ(file()[c.key], c.value) << c.click;
        EXPECT_TRUE(h.state.settingsOpen);
    }
}

TEST_F(SettingsDialog, ASliderDragWritesEachChangeAndEndsAtItsValue) {
    open();
    LogCapture log;
    ImGuiIO& io = ImGui::GetIO();
    // The music track runs from x 348 for 384 pixels at y 370..378; 30 % is at 463.2.
    io.MousePos = ImVec2(463.2f, 374);
    h.frame();
    io.MouseDown[0] = true;
    h.frame();
    EXPECT_EQ(writes(log), 0) << "pressing where the knob is changes nothing";
    for (float x : {520.0f, 520.0f, 600.0f, 655.2f}) {
        io.MousePos = ImVec2(x, 390);  // off the track: the held slider follows along x only
        h.frame();
    }
    io.MouseDown[0] = false;
    h.frame();
    EXPECT_EQ(writes(log), 3);
    // Each write went through a temporary file beside it that took the file's name.
    EXPECT_EQ(configFolder(), (std::set<std::string>{"client_settings.json", "launcher_settings.json"}));
    EXPECT_EQ(file()["music_volume"], 80);
    EXPECT_EQ(file()["sfx_volume"], 30);
    EXPECT_TRUE(h.shows("80%"));
    EXPECT_TRUE(h.state.settingsOpen) << "the drag ended outside no box";
}

TEST_F(SettingsDialog, AClickOutsideTheBoxClosesItAndAnEmptySpotInsideDoesNot) {
    open();
    h.click(ImVec2(400, 500));  // inside, between the effects slider and the close button
    EXPECT_TRUE(h.state.settingsOpen);
    h.click(ImVec2(745, 40));  // on the box's frame, still inside
    EXPECT_TRUE(h.state.settingsOpen);
    h.click(ImVec2(200, 320));  // on the darkened launcher beside the box
    EXPECT_FALSE(h.state.settingsOpen);
    EXPECT_EQ(h.settingsFile(), R"({"graphics":"high"})") << "closing writes nothing";
    EXPECT_EQ(configFolder(), (std::set<std::string>{"client_settings.json", "launcher_settings.json"}));
}
