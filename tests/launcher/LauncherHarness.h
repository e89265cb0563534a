#pragma once
// A launcher living in a temporary folder, talking to the in-process stand-in
// and drawn in headless frames with its own fonts. Tests read what the player
// reads (also the letter-spaced texts, which the screen draws one character at
// a time) and click it; the window's moves and button requests are recorded.

#include "launcher/LauncherScreen.h"
#include "tests/standin/LauncherRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/PageHarness.h"
#include "tests/support/TempDir.h"

#include <imgui.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace launcher_testing {

// Letter-spaced characters drawn side by side, joined back into what they read.
std::vector<testing_support::RecordedText> spacedRuns(const testing_support::TextRecorder& recorder);

// What the screen asked of its window.
struct WindowRecorder {
    int iconified = 0;
    int maximizeToggles = 0;
    int closeRequests = 0;
    int x = 200;  // window position on the screen
    int y = 120;
    std::vector<std::pair<int, int>> moves;
    LauncherWindowOps ops();
};

class LauncherHarness {
public:
    // Site files served by the patch routes (path -> bytes); the display size in pixels.
    explicit LauncherHarness(std::vector<std::pair<std::string, std::string>> siteFiles = {{"assets/data/a.txt", "alpha"}},
                             ImVec2 display = ImVec2(1080.0f, 640.0f));
    ~LauncherHarness();
    LauncherHarness(const LauncherHarness&) = delete;
    LauncherHarness& operator=(const LauncherHarness&) = delete;

    // Writes config/client_settings.json (pointing at the stand-in) and, when
    // given, config/launcher_settings.json, then makes the state.
    void open(const std::optional<std::string>& launcherSettings = std::nullopt);
    // What runLauncher does before its first frame: the news request and the patch run.
    void startWork();

    void frame();
    bool frameUntil(const std::function<bool()>& done, std::chrono::seconds deadline = std::chrono::seconds(60));
    void click(ImVec2 at);
    // Clicks the centre of a text or a letter-spaced text; false when it was not drawn.
    bool clickText(const std::string& text);

    bool shows(const std::string& text) const;
    // Letter-spaced texts of the last frame, joined.
    std::vector<testing_support::RecordedText> spaced() const { return spacedRuns(ui.recorder()); }
    std::optional<testing_support::RecordedText> findSpaced(const std::string& text) const;
    // Every text of the last frame, for failure messages.
    std::string dump() const;

    std::vector<standin::Request> newsRequests() const;
    std::string settingsFile() const;
    bool patchFinished() const;

    testing_support::TempDir dir;
    std::unique_ptr<standin::Server> server;
    std::shared_ptr<standin::PatchDesk> desk;
    testing_support::PageHarness ui;
    WindowRecorder window;
    LauncherState state;

private:
    std::function<void()> screen();
};

}  // namespace launcher_testing
