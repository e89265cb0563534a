#pragma once
// A real hidden window with an OpenGL 3.3 core context for drawing tests (run
// under a virtual X display), optionally with a Dear ImGui context on its
// GLFW and OpenGL 3 backends.
//
// Screenshots: set VLM_SCREENSHOT_DIR to a folder and the drawing tests write
// the frames they check there as PNG files (nothing is written without it).

#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

namespace testing_support {

class GlContext {
public:
    GlContext(int width = 640, int height = 480, bool withImGui = true);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // False when no window could be made (no display); the reason is in error().
    bool ok() const { return window_ != nullptr; }
    const std::string& error() const { return error_; }
    GLFWwindow* window() const { return window_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // One ImGui frame: begin, then the caller draws, then end renders it over
    // a clear colour into the back buffer (no swap, so pixels can be read).
    void beginFrame(float dt = 1.0f / 60.0f);
    void endFrame(float r = 0.0f, float g = 0.0f, float b = 0.0f);

    // The back buffer as RGBA bytes, top row first.
    std::vector<uint8_t> readPixels() const;
    // RGBA of one pixel, (0, 0) at the top left.
    uint32_t pixel(const std::vector<uint8_t>& rgba, int x, int y) const;

private:
    GLFWwindow* window_ = nullptr;
    bool imgui_ = false;
    int width_ = 0;
    int height_ = 0;
    mutable int readWidth_ = 0;  // framebuffer width of the last readPixels
    std::string error_;
};

// The back buffer of the current context's window, RGBA top row first.
std::vector<uint8_t> readBackBuffer(GLFWwindow* window, int& width, int& height);

// Writes RGBA pixels (top row first) as <name>.png into the folder named by
// VLM_SCREENSHOT_DIR, made if missing. Does nothing when the variable is unset;
// false only when a file was due and could not be written.
bool saveScreenshot(const std::string& name, const std::vector<uint8_t>& rgba, int width, int height);

}  // namespace testing_support
