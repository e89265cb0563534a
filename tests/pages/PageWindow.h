#pragma once
// What the pages' window tests share: the whole client in a real 1920x1080
// window against a stand-in, its pictures downloaded from the stand-in into a
// temporary folder, and the frames read back as the player sees them.

#include "app/App.h"
#include "frontend/MainFrame.h"
#include "services/AssetFetcher.h"
#include "tests/support/DeadPort.h"
#include "tests/support/GlContext.h"
#include "tests/support/PixelCount.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace page_window {

// One frame read back, top row first.
struct Shot {
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;

    void take(GLFWwindow* window) { rgba = testing_support::readBackBuffer(window, width, height); }
    bool save(const std::string& name) const { return testing_support::saveScreenshot(name, rgba, width, height); }
    // Pixels within tolerance of a colour.
    int count(int r, int g, int b, int tolerance = 0) const {
        return testing_support::countColour(rgba, r, g, b, tolerance);
    }
    // Pixels of exactly that colour inside a rectangle.
    int countIn(int x0, int y0, int x1, int y1, int r, int g, int b) const {
        int n = 0;
        for (int y = y0; y < y1 && y < height; ++y)
            for (int x = x0; x < x1 && x < width; ++x) {
                const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
                n += rgba[i] == r && rgba[i + 1] == g && rgba[i + 2] == b;
            }
        return n;
    }
};

// The configuration of a 1920x1080 client window whose pictures come from the
// stand-in at standInBase; the arena's socket points at a port nobody answers.
// The downloads end and the fetcher forgets the folder with finish() or at scope end.
class Window {
public:
    Window(ClientConfig base, const std::string& standInBase) : config(std::move(base)) {
        const std::string publicRoot = local_.file("public");
        assets::configure(publicRoot, standInBase + "/public", local_.file("store"));
        config.public_root = publicRoot;
        config.window_width = 1920;
        config.window_height = 1080;
        config.arena_ws_url = "ws://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/socket.io/";
    }
    ~Window() { finish(); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void finish() {
        if (finished_) return;
        finished_ = true;
        assets::shutdown();
        assets::configure("", "", "");
    }

    ClientConfig config;

private:
    testing_support::TempDir local_;
    bool finished_ = false;
};

// In a frame hook: enters the main frame as a logged-in player and navigates
// to the target; true once the page is current.
inline bool enterPage(App& app, const std::string& target) {
    app.session.loggedIn = true;
    app.requestScreen(ScreenId::MainFrame);
    return app.currentScreen == ScreenId::MainFrame && app.mainFrame->navigate(target);
}

// One picture of a walk: what to set up (may be empty), the state to wait for,
// and where the frame goes.
struct ShotStep {
    std::function<void(App&)> setUp;
    std::function<bool(App&)> ready;
    Shot* into;
};

// Runs the app: enters the page at target as a logged-in player, then for each
// step sets it up and reads back the first frame drawn wholly in its state.
// Returns the app's exit code; `taken` counts the pictures read back (all of
// them unless the deadline closed the window first).
inline int photograph(App& app, const std::string& target, const std::vector<ShotStep>& steps, size_t& taken,
                      std::chrono::seconds deadline = std::chrono::seconds(90)) {
    taken = 0;
    bool entered = false, setUp = false;
    testing_support::SettledFrame settled;
    const auto start = std::chrono::steady_clock::now();
    app.frameHook = [&] {
        if (std::chrono::steady_clock::now() - start > deadline) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        if (!entered) {
            entered = enterPage(app, target);
            return;
        }
        if (taken >= steps.size()) return;
        const ShotStep& step = steps[taken];
        if (!setUp) {
            if (step.setUp) step.setUp(app);
            setUp = true;
            settled.reset();
            return;
        }
        if (!settled(step.ready(app))) return;
        step.into->take(app.window);
        ++taken;
        setUp = false;
        if (taken >= steps.size()) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
    };
    const int result = app.run();
    app.frameHook = nullptr;
    return result;
}

}  // namespace page_window
