/*
 * Opens a hidden GLFW window, renders ImGui frames into its back buffer and reads them back as
 * RGBA. When construction fails, window_ stays null and error_ says why, so check ok() before
 * drawing or reading. A frame goes through beginFrame, the caller's drawing and endFrame;
 * readPixels then fetches it and records the row length that pixel() uses.
 */
#include "tests/support/GlContext.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace testing_support {

namespace {
// At file scope because GLFW's error callback carries no user pointer.
std::string lastGlfwError;
void recordGlfwError(int code, const char* text) { lastGlfwError = "GLFW " + std::to_string(code) + ": " + (text ? text : ""); }
}  // namespace

GlContext::GlContext(int width, int height, bool withImGui) : width_(width), height_(height) {
    // GLFW allows this before glfwInit, and it has to come first so that the reason for a failed
    // init is recorded.
    glfwSetErrorCallback(recordGlfwError);
    if (!glfwInit()) {
        error_ = "glfwInit failed: " + lastGlfwError;
        return;
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    window_ = glfwCreateWindow(width, height, "test", nullptr, nullptr);
    if (!window_) {
        error_ = "no window: " + lastGlfwError;
        // The destructor terminates GLFW only when window_ is set, so each failure path does it
        // here.
        glfwTerminate();
        return;
    }
    glfwMakeContextCurrent(window_);
    if (!gladLoadGL(glfwGetProcAddress)) {
        error_ = "OpenGL entry points not loadable";
        glfwDestroyWindow(window_);
        window_ = nullptr;
        glfwTerminate();
        return;
    }
    if (withImGui) {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        // False leaves GLFW's input callbacks uninstalled.
        ImGui_ImplGlfw_InitForOpenGL(window_, false);
        ImGui_ImplOpenGL3_Init("#version 330");
        imgui_ = true;
    }
}

GlContext::~GlContext() {
    // The backends go before the ImGui context they belong to, and the window goes last because
    // deleting GL objects needs its context.
    if (imgui_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    if (window_) {
        glfwDestroyWindow(window_);
        glfwTerminate();
    }
}

void GlContext::beginFrame(float dt) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    // The GLFW backend has just stored its own measured time step; overwriting it before NewFrame
    // makes ImGui's clock follow dt.
    ImGui::GetIO().DeltaTime = dt;
    ImGui::NewFrame();
}

void GlContext::endFrame(float r, float g, float b) {
    ImGui::Render();
    int fbW = 0, fbH = 0;
    glfwGetFramebufferSize(window_, &fbW, &fbH);
    glViewport(0, 0, fbW, fbH);
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Waits until the GL commands have completed.
    glFinish();
}

std::vector<uint8_t> readBackBuffer(GLFWwindow* window, int& width, int& height) {
    glfwGetFramebufferSize(window, &width, &height);
    std::vector<uint8_t> bottomUp(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> out(bottomUp.size());
    const size_t row = static_cast<size_t>(width) * 4;
    // OpenGL returns the bottom row first, so rows are flipped: at height 480, output row 0 comes
    // from row 479.
    for (int y = 0; y < height; ++y)
        std::copy_n(bottomUp.begin() + static_cast<ptrdiff_t>(row * (height - 1 - y)), row, out.begin() + static_cast<ptrdiff_t>(row * y));
    return out;
}

std::vector<uint8_t> GlContext::readPixels() const {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba = readBackBuffer(window_, w, h);
    readWidth_ = w;
    return rgba;
}

uint32_t GlContext::pixel(const std::vector<uint8_t>& rgba, int x, int y) const {
    // The row length of the last read: asking the window here would cost an X
    // round trip per pixel, minutes for a counted full frame on a busy server.
    int fbW = readWidth_;
    if (fbW <= 0) {
        int fbH = 0;
        glfwGetFramebufferSize(window_, &fbW, &fbH);
    }
    // Four bytes per pixel: at width 640, pixel (2, 1) starts at byte (640 + 2) * 4 = 2568. The
    // bytes are packed as 0xRRGGBBAA, so opaque red is 0xFF0000FF.
    const size_t i = (static_cast<size_t>(y) * fbW + x) * 4;
    return (uint32_t{rgba[i]} << 24) | (uint32_t{rgba[i + 1]} << 16) | (uint32_t{rgba[i + 2]} << 8) | rgba[i + 3];
}

bool saveScreenshot(const std::string& name, const std::vector<uint8_t>& rgba, int width, int height) {
    const char* dir = std::getenv("VLM_SCREENSHOT_DIR");
    if (!dir || !*dir) return true;
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4) return false;
    std::error_code ignored;
    // An error here is not reported on its own; without the folder the PNG write below fails and
    // returns false.
    std::filesystem::create_directories(dir, ignored);
    const std::string path = (std::filesystem::path(dir) / (name + ".png")).string();
    // Colour only: a window's alpha says nothing about what the player sees.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (size_t i = 0, o = 0; o < rgb.size(); i += 4, o += 3) {
        rgb[o] = rgba[i];
        rgb[o + 1] = rgba[i + 1];
        rgb[o + 2] = rgba[i + 2];
    }
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

}  // namespace testing_support
