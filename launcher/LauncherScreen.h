#pragma once
// The launcher's one screen: what it keeps for the whole run, the news
// request, and the frame that draws background, pictures, news area, progress
// rows, main button and top bar, with the two overlays of SettingsDialog.h.
// Main thread only.

#include "config/ClientConfig.h"
#include "launcher/LauncherSettings.h"
#include "launcher/NewsBoard.h"
#include "launcher/Patcher.h"
#include "services/Http.h"

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>

// What the screen asks of its window: GLFW in the program, recorders in tests.
struct LauncherWindowOps {
    std::function<void()> iconify;
    std::function<void()> toggleMaximize;  // restores a maximised window, else maximises it
    std::function<void()> close;           // asks the window to close
    std::function<void(int& x, int& y)> windowPos;       // screen pixels
    std::function<void(double& x, double& y)> cursorPos;  // relative to the window, as GLFW reports it
    std::function<void(int x, int y)> moveWindow;
};

struct LauncherState {
    std::filesystem::path directory;     // the launcher's own folder; every file lives under it
    std::filesystem::path installDir;    // data/public: the pictures' root and the patch target
    std::filesystem::path settingsPath;  // config/launcher_settings.json
    std::filesystem::path indexPath;     // data/patch_index.json
    ClientConfig config;                 // api_base, web_base and language are used
    LauncherSettings settings;
    NewsBoard board;
    std::future<HttpResponse> newsRequest;  // not valid() when none is pending
    std::unique_ptr<Patcher> patcher;
    std::string startError;  // the last failed client start, "" when none
    bool settingsOpen = false;
    bool languageMenuOpen = false;
    bool dragging = false;
    int dragOffsetX = 0;  // cursor minus window position when the drag began
    int dragOffsetY = 0;
};

// The files and settings of a launcher living in directory: reads
// config/client_settings.json and the settings file, makes data/public and
// the Patcher (not started). Logs what the configuration loader reports.
LauncherState makeLauncherState(const std::filesystem::path& directory);

// Starts the news request for the settings' language, replacing a pending one
// (whose reply is then never applied).
void requestNews(LauncherState& state);
// Takes a finished news reply into the board; never waits.
void pollNews(LauncherState& state);

// The whole launcher frame inside an ImGui frame: sets launcherUiScale from
// the display, draws the launcher window and, when open, the settings dialog.
void drawLauncherFrame(LauncherState& state, const LauncherWindowOps& window);

// Stops the patch run (joining its threads) and waits for the news request.
void stopLauncherWork(LauncherState& state);

// The language button's name for a code: English, Francais, Espanol, else Deutsch.
const char* languageName(const std::string& code);
