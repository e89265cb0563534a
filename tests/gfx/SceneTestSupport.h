#pragma once
// What the scene tests share: a real window to draw scenes into and read
// back, the build's model and texture fixtures, and waiting for loads.

#include "gfx/Scene.h"
#include "tests/support/GlContext.h"

#include <glad/gl.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace scene_test {

// The stand-in's public tree, where the build wrote the fixtures.
inline std::string publicRoot() { return std::string(VLM_STANDIN_FIXTURES).append("/public"); }
inline std::string fixture(const std::string& path) { return publicRoot() + "/" + path; }

// Runs step until done, for at most the limit (generous: only a broken load waits that long).
inline bool waitFor(const std::function<bool()>& done, const std::function<void()>& step = [] {},
                    std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};

inline float srgbToLinear(int byte) {
    const float c = static_cast<float>(byte) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// A hidden window whose frames draw on ImGui's background list.
class SceneWindow {
public:
    explicit SceneWindow(int width = 256, int height = 256) : gl(width, height) {}

    testing_support::GlContext gl;

    // One frame: body draws on the background list; the frame is rendered
    // over the clear colour and read back.
    std::vector<uint8_t> frame(const std::function<void(ImDrawList*)>& body, float r = 0.0f, float g = 0.0f,
                               float b = 0.0f) {
        gl.beginFrame();
        body(ImGui::GetBackgroundDrawList());
        gl.endFrame(r, g, b);
        return gl.readPixels();
    }

    Rgb at(const std::vector<uint8_t>& rgba, int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(gl.width()) + static_cast<size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    ImVec2 size() const { return ImVec2(static_cast<float>(gl.width()), static_cast<float>(gl.height())); }
};

}  // namespace scene_test
