#pragma once
// What the page benchmarks share: a headless Dear ImGui context at 1920 x 1080
// with the kit's fonts and pictures registered without a GPU, one full-screen
// window per frame, and the frame's draw command and vertex counts.

#include "bench/support/AlikeFrames.h"
#include "bench/support/HeadlessUi.h"

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace pagebench {

// On a shared machine the fastest of several repetitions says most about the code.
inline double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Once per program: the context, the system fonts, the content scale, the light
// skin, and a 128 x 128 picture under each path (each its own texture).
inline void setUpHeadless(float contentScaleFactor, const std::vector<std::string>& pictures) {
    static bool done = false;
    if (done) return;
    done = true;
    ClientConfig config;
    config.public_root = "/nonexistent";  // the system fonts
    benchui::createHeadlessContext(config);
    setContentScale(contentScaleFactor);
    setDarkSkin(false);
    setTextureBackend(&benchui::noGpu);
    std::vector<uint8_t> px(128 * 128 * 4, 200);
    for (const std::string& path : pictures) setNamedTexture(path, px.data(), 128, 128);
}

// What a bare frame draws with, looked up once before it is timed: Dear
// ImGui's font at a design size of the kit, and a picture with its size.
struct Face {
    ImFont* font = nullptr;
    float size = 0;
};
struct Picture {
    ImTextureID id = nullptr;
    float w = 0, h = 0;
};

inline Face faceOf(float design, bool bold) {
    pushUiFont(design, bold);
    const Face f{ImGui::GetFont(), ImGui::GetFontSize()};
    popFont();
    return f;
}

inline Picture pictureOf(const std::string& path) {
    const UiTexture& t = loadTexture(path);
    return {t.id, static_cast<float>(t.width), static_cast<float>(t.height)};
}

inline void beginScreen() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1920, 1080));
    ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
}

inline void endScreen() {
    ImGui::End();
    ImGui::Render();
}

inline int commandCount() { return benchui::drawCounts().commands; }
inline int vertexCount() { return benchui::drawCounts().vertices; }

}  // namespace pagebench
