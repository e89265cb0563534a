/*
 * Opens a GLFW window, starts the Vulkan renderer and, if asked, Dear ImGui on it, draws frames
 * and reads them back as captures whose pixels can be compared. endFrame may only follow a
 * beginFrame that returned true, an order that frame() and drawUntil() keep. Validation messages
 * are gathered before the renderer starts and again after it has shut down.
 */
#include "tests/support/VkWindow.h"

#include "tests/support/VulkanValidation.h"
#include "tests/support/WindowCapture.h"
#include "vulkan/Vkr.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// After everything else: Xlib's macros clash with other headers.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace testing_support {

namespace {
std::string lastGlfwError;
// GLFW hands its error text to this callback, so it is kept here for the constructor to put into
// error_.
void recordGlfwError(int code, const char* text) { lastGlfwError = "GLFW " + std::to_string(code) + ": " + (text ? text : ""); }
}  // namespace

uint32_t Capture::rgb(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFFu;
    // Four bytes per pixel, rows without padding: in a capture 4 wide, pixel (1, 2) starts at (2 *
    // 4 + 1) * 4 = 36.
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return (uint32_t{rgba[i]} << 16) | (uint32_t{rgba[i + 1]} << 8) | rgba[i + 2];
}

VkWindow::VkWindow() : VkWindow(Options{}) {}

VkWindow::VkWindow(const Options& options) {
    enableVulkanValidation();
    collectValidationMessages();
    glfwSetErrorCallback(recordGlfwError);
    if (!glfwInit()) {
        error_ = "glfwInit failed: " + lastGlfwError;
        return;
    }
    glfwDefaultWindowHints();
    // GLFW would otherwise create an OpenGL context for the window, and a Vulkan surface can't be
    // made on such a window.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    window_ = glfwCreateWindow(options.width, options.height, "vulkan test", nullptr, nullptr);
    if (!window_) {
        error_ = "no window: " + lastGlfwError;
        // Terminated here because the destructor does so only when there is a window.
        glfwTerminate();
        return;
    }
    capture_ = std::make_unique<WindowCapture>(glfwGetX11Window(window_));
    vkr::setMsaaDisabled(options.msaaDisabled);
    if (!vkr::init(window_)) {
        error_ = "vkr::init failed";
        return;
    }
    if (options.imgui) {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        // Without an ini file ImGui neither loads nor saves window layouts, so no test inherits
        // the layout of an earlier run.
        ImGui::GetIO().IniFilename = nullptr;
        ImGui_ImplGlfw_InitForVulkan(window_, false);
        // Set before vkr::initImGui, so that the destructor takes down the backend and the context
        // even when that call fails.
        imgui_ = true;
        if (!vkr::initImGui()) {
            error_ = "vkr::initImGui failed";
            return;
        }
    }
    ok_ = true;
}

VkWindow::~VkWindow() {
    // The renderer finishes its work and shuts down while the ImGui context and the window still
    // exist; the window goes last.
    vkr::waitIdle();
    vkr::shutdown();
    if (imgui_) {
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    capture_.reset();
    if (window_) {
        glfwDestroyWindow(window_);
        glfwTerminate();
    }
    collectValidationMessages();
}

bool VkWindow::beginFrame(float dt) {
    glfwPollEvents();
    if (!vkr::beginFrame()) return false;
    if (imgui_) {
        vkr::uiNewFrame();
        ImGui_ImplGlfw_NewFrame();
        // The GLFW backend has just set DeltaTime from the clock. Overwriting it before
        // ImGui::NewFrame gives ImGui the caller's step, whatever the machine's speed.
        ImGui::GetIO().DeltaTime = dt;
        ImGui::NewFrame();
    }
    return true;
}

void VkWindow::endFrame(float r, float g, float b) {
    ImDrawData* data = nullptr;
    if (imgui_) {
        ImGui::Render();
        data = ImGui::GetDrawData();
    }
    vkr::endFrame(data, r, g, b);
}

bool VkWindow::frame(const std::function<void()>& draw, float r, float g, float b) {
    if (!beginFrame()) return false;
    if (draw) draw();
    endFrame(r, g, b);
    return true;
}

Capture captureOwnPicture(const WindowCapture& source) {
    Capture c;
    c.rgba = source.capture(c.width, c.height);
    return c;
}

Capture VkWindow::capture() const { return capture_ ? captureOwnPicture(*capture_) : Capture{}; }

Capture VkWindow::drawUntil(const std::function<void()>& draw, const std::function<bool(const Capture&)>& done, float r,
                            float g, float b) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Capture last;
    while (std::chrono::steady_clock::now() < giveUp) {
        if (!frame(draw, r, g, b)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        last = capture();
        // An empty capture never reaches done, so the predicate can read pixels. After the
        // deadline the result may be unsatisfying or even empty.
        if (!last.empty() && done(last)) break;
    }
    return last;
}

size_t differingPixels(const Capture& a, const Capture& b, int tolerance) {
    // Different sizes give the largest size_t, which exceeds whatever limit a test sets on the
    // count.
    if (a.width != b.width || a.height != b.height) return static_cast<size_t>(-1);
    size_t n = 0;
    for (size_t i = 0; i + 3 < a.rgba.size(); i += 4) {
        for (int ch = 0; ch < 3; ++ch) {
            if (std::abs(int{a.rgba[i + ch]} - int{b.rgba[i + ch]}) > tolerance) {
                ++n;
                // A pixel counts once however many channels differ: at tolerance 2, (10, 10, 10)
                // against (13, 14, 10) adds one. Alpha isn't compared.
                break;
            }
        }
    }
    return n;
}

}  // namespace testing_support
