// A server text of 50 MB drawn wrapped into a full 1920 x 1080 window through
// the kit (which caps what it lays out and draws only what can be seen),
// beside bare Dear ImGui drawing 16,000 glyphs of it (most of a screen, all one
// call can take): the cost of a hostile text should be that of a full screen. (Bare ImGui given
// the whole 50 MB would lay out all of it every frame and, past about 16,000
// visible glyphs in one call, overflow its 16-bit vertex index.)
#include "bench/support/HeadlessUi.h"
#include "config/ClientConfig.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

namespace {

const std::string& hugeText() {
    static const std::string text = [] {
        std::string t;
        t.reserve(50u << 20);
        while (t.size() < (50u << 20)) t += "Gladius Arena Silber Gold Ruhm ";
        return t;
    }();
    return text;
}

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    ClientConfig config;
    config.public_root = "/nonexistent";  // the system fonts
    benchui::createHeadlessContext(config).BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    hugeText();
}

template <class Draw>
void frame(Draw&& draw) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1920, 1080));
    ImGui::Begin("text", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    draw();
    ImGui::End();
    ImGui::Render();
}

void BM_KitFiftyMegabytes(benchmark::State& state) {
    setUp();
    for (auto _ : state) frame([] { textBlock(hugeText(), 1900.0f); });
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}
BENCHMARK(BM_KitFiftyMegabytes)->Unit(benchmark::kMicrosecond);

void BM_BareImGuiScreenful(benchmark::State& state) {
    setUp();
    // Most of a screen: one ImGui call cannot draw more than about 16,000 glyphs.
    const std::string screenful = hugeText().substr(0, 16000);
    for (auto _ : state)
        frame([&] {
            ImGui::PushTextWrapPos(1900.0f);
            ImGui::TextUnformatted(screenful.data(), screenful.data() + screenful.size());
            ImGui::PopTextWrapPos();
        });
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}
BENCHMARK(BM_BareImGuiScreenful)->Unit(benchmark::kMicrosecond);

}  // namespace
