#pragma once
// A real visible window drawn by the Vulkan renderer (lavapipe under the test's
// virtual X display), optionally with a Dear ImGui context on the GLFW backend
// and the renderer's own user-interface drawing. What the player would see is
// read back over X11. Validation messages are collected when it goes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct GLFWwindow;

namespace testing_support {

class WindowCapture;

// A frame read back from the screen: RGBA, top row first.
struct Capture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    bool empty() const { return rgba.empty(); }
    // 0xRRGGBB of one pixel; 0xFFFFFFFF (no colour) outside the capture.
    uint32_t rgb(int x, int y) const;
};

// True when each channel of two 0xRRGGBB colours differs by at most tolerance.
inline bool near(uint32_t rgb, uint32_t expected, int tolerance = 2) {
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>((rgb >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
        if ((a > b ? a - b : b - a) > tolerance) return false;
    }
    return true;
}

class VkWindow {
public:
    struct Options {
        int width = 640;
        int height = 480;
        bool imgui = true;
        bool msaaDisabled = false;
    };
    VkWindow();
    explicit VkWindow(const Options& options);
    ~VkWindow();
    VkWindow(const VkWindow&) = delete;
    VkWindow& operator=(const VkWindow&) = delete;

    // False when no window or no renderer could be made; the reason is in error().
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    GLFWwindow* window() const { return window_; }

    // One frame: vkr::beginFrame (false: none began), the renderer's and ImGui's
    // new-frame steps; then draw; then ImGui::Render and vkr::endFrame.
    bool beginFrame(float dt = 1.0f / 60.0f);
    void endFrame(float r = 0.0f, float g = 0.0f, float b = 0.0f);
    // beginFrame, draw, endFrame; false when no frame began.
    bool frame(const std::function<void()>& draw, float r = 0.0f, float g = 0.0f, float b = 0.0f);

    // The window as the X server shows it now.
    Capture capture() const;
    // Draws frames until a capture satisfies done (or 60 s pass, for a loaded
    // machine); the last capture is returned either way.
    Capture drawUntil(const std::function<void()>& draw, const std::function<bool(const Capture&)>& done, float r = 0.0f,
                      float g = 0.0f, float b = 0.0f);

private:
    bool ok_ = false;
    bool imgui_ = false;
    GLFWwindow* window_ = nullptr;
    std::unique_ptr<WindowCapture> capture_;
    std::string error_;
};

// The window's own picture over X11, whatever covers it (WindowCapture).
Capture captureOwnPicture(const WindowCapture& source);

// Pixels of two captures of one size that differ by more than tolerance in any channel.
size_t differingPixels(const Capture& a, const Capture& b, int tolerance);

// A window's options without Dear ImGui: the renderer alone.
inline VkWindow::Options noUi() {
    VkWindow::Options o;
    o.imgui = false;
    return o;
}

}  // namespace testing_support
