// Any bytes as the reply to a server page: the reader, then two headless frames
// of the node renderer with the mouse pressed in the middle of the page.
#include "app/App.h"
#include "frontend/WebPage.h"
#include "services/Http.h"

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void frame(WebPage& page, bool mouseDown) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    io.MousePos = ImVec2(300.0f, 200.0f);
    io.MouseDown[0] = mouseDown;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1280, 800));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    page.draw(900.0f);
    ImGui::End();
    ImGui::Render();
}

App& app() {
    static App* application = [] {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 800);
        // Both renderers draw lists past 65,536 vertices by vertex offsets.
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ClientConfig config;
        config.api_base = "http://127.0.0.1:9/public/api/";  // Http is never started: requests fail at once
        return new App(config);
    }();
    return *application;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        WebPage page(app(), [](const std::string&) { return true; });
        page.onResponse(HttpResponse{200, std::string(reinterpret_cast<const char*>(data), size), "", "application/json"}, false);
        frame(page, true);
        frame(page, false);
    }
    // The workers of the requests a click started (which fail at once) are
    // joined, so that none is still ending while the fuzzer looks for leaks.
    Http::shutdown();
    return 0;
}
