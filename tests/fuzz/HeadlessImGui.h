#pragma once
// What the fuzz targets that draw share: a Dear ImGui context for headless
// frames, with textures made without a GPU.

#include "services/TextureCache.h"
#include "tests/support/FakeTextures.h"

#include <imgui.h>

#include <cfloat>

namespace fuzz_support {

// The context, its io set for frames without a window: no ini or log file,
// the mouse nowhere. The caller loads its fonts, then calls buildFontAtlas.
inline ImGuiIO& startHeadlessImGui(ImVec2 displaySize) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = displaySize;
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    // Both renderers draw lists past 65,536 vertices by vertex offsets.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    setTextureBackend(&testing_support::fakeTextureBackend);
    return io;
}

inline void buildFontAtlas() {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

}  // namespace fuzz_support
