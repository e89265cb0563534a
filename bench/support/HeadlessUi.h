#pragma once
// Dear ImGui without a window or a GPU, for the benchmarks that draw: a
// 1920 x 1080 display at 60 frames a second with the mouse away and no ini
// file, the kit's fonts, and textures that are only numbered handles.

#include "config/ClientConfig.h"
#include "services/TextureCache.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <cstdint>

namespace benchui {

inline uint64_t fakeCreate(const uint8_t*, int, int, ImTextureID* outId) {
    static uint64_t nextHandle = 0;
    ++nextHandle;
    *outId = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(nextHandle));
    return nextHandle;
}
inline void fakeDestroy(uint64_t) {}
inline const TextureBackend noGpu{fakeCreate, fakeDestroy};

// The context and the fonts the configuration names (a public root without
// fonts means the system's).
inline ImGuiIO& createHeadlessContext(const ClientConfig& config) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1920, 1080);
    io.DeltaTime = 1.0f / 60.0f;
    io.MousePos = ImVec2(-1e4f, -1e4f);
    rebuildUiFonts(1.0f, config);
    return io;
}

// A context with Dear ImGui's own font only, made on the first call; each call
// sizes the display anew.
inline void bareContext(float displayHeight) {
    if (!ImGui::GetCurrentContext()) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ImGui::GetIO().DisplaySize = ImVec2(1920.0f, displayHeight);
}

// One frame: draw() inside an undecorated window over the whole display.
template <class Draw>
void frame(Draw&& draw) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##bench", nullptr, ImGuiWindowFlags_NoDecoration);
    draw();
    ImGui::End();
    ImGui::Render();
}

}  // namespace benchui
