// Where the launcher's window opens and how large, for the monitors GLFW may report.
#include "launcher/LauncherProgram.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks launcherWindowPlacement() against a table of monitors, comparing position and size
// exactly. The expected windows are centred in the work area, keep the 1080 by 640 shape and take
// up at most 92 % of either side.
TEST(LauncherWindowPlacement, DesignSizeGrowsWithTheScaleAndShrinksToFitTheWorkArea) {
    const struct {
        const char* name;
        // For 1024 x 600 the height allows 552, a factor of 0.8625, so the width is 931.5, cut to
        // 931, and x is 46.5, cut to 46.
        std::optional<MonitorFacts> monitor;
        WindowPlacement expected;
    } cases[] = {
        {"no monitor", std::nullopt, {420, 220, 1080, 640}},
        {"1280 x 720", MonitorFacts{0, 0, 1280, 720, 1.0f}, {100, 40, 1080, 640}},
        {"1024 x 600: the height limits", MonitorFacts{0, 0, 1024, 600, 1.0f}, {46, 24, 931, 552}},
        {"2560 x 1400 at 1.5", MonitorFacts{0, 0, 2560, 1400, 1.5f}, {470, 220, 1620, 960}},
        {"1920 x 1040 at 2", MonitorFacts{0, 0, 1920, 1040, 2.0f}, {153, 42, 1614, 956}},
        {"a scale below 1 counts as 1", MonitorFacts{0, 0, 1920, 1080, 0.5f}, {420, 220, 1080, 640}},
        {"a scale that is no number counts as 1", MonitorFacts{0, 0, 1920, 1080, NAN}, {420, 220, 1080, 640}},
        {"a work area beside a taskbar", MonitorFacts{64, 30, 1856, 1050, 1.0f}, {452, 235, 1080, 640}},
        {"an empty work area is the default one", MonitorFacts{0, 0, 0, 0, 1.0f}, {420, 220, 1080, 640}},
    };
    // The case name in each message tells which row failed.
    for (const auto& c : cases) {
        const WindowPlacement p = launcherWindowPlacement(c.monitor);
        EXPECT_EQ(p.x, c.expected.x) << c.name;
        EXPECT_EQ(p.y, c.expected.y) << c.name;
        EXPECT_EQ(p.width, c.expected.width) << c.name;
        EXPECT_EQ(p.height, c.expected.height) << c.name;
    }
}
