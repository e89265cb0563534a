#pragma once
// The launcher program's whole run: start-up, its one undecorated window, the
// frame loop and the shutdown that stops every worker before the HTTP library
// goes.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

struct GLFWwindow;

// What GLFW tells of the primary monitor.
struct MonitorFacts {
    int workX = 0;
    int workY = 0;
    int workWidth = 0;
    int workHeight = 0;
    float contentScaleY = 1.0f;
};

struct WindowPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The design size 1080 x 640 grown by the monitor's content scale (never below
// 1) and shrunk until it fits 96 % of the work area's width and 92 % of its
// height, centred in the work area. Without a monitor, or with one reporting
// an empty work area, the work area is 1920 x 1080 at (0, 0).
WindowPlacement launcherWindowPlacement(const std::optional<MonitorFacts>& monitor);

// The program's identity for the desktop: the window class of the windows made
// after this call (on Windows the process's AppUserModelID).
void setAppUserModelId(const std::string& id);
// The drawn game icon at the large and the small icon size; nothing for a null window.
void setWindowIcons(GLFWwindow* window);

struct LauncherRun {
    // The launcher's folder; empty means the executable's own (launcherDirectory).
    std::filesystem::path directory;
    // Tests and the start-up benchmark: called after each frame is drawn and
    // before the swap, so the frame can be read back or the window closed.
    std::function<void(GLFWwindow*)> frameHook;
};

// 0 when the window was closed (also after a started client), 1 when the
// launcher's folder cannot be told or GLFW or the window could not be set up.
int runLauncher(const LauncherRun& run = {});
