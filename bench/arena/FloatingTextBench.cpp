// CPU time of the floating texts of one frame, headless (no GPU): 40 texts,
// half of them SP texts with their icon, through
// ArenaScreen::drawFloatingTexts into a window's draw list. Beside it a bare
// loop over the same 40 points: gfx::worldToScreen, a shadow and a text with
// ImDrawList::AddText in the same font and size, and ImDrawList::AddImage for
// each SP icon. Target: at most 1.3x the bare loop.
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "bench/arena/HeadlessArena.h"
#include "bench/support/HeadlessUi.h"
#include "gfx/Scene.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTexts = 40;
constexpr double kNow = 1000.0;

struct Bench {
    std::unique_ptr<App> app;
    std::unique_ptr<ArenaScreen> screen;
    ImTextureID spIcon = nullptr;
};

Bench& bench() {
    static Bench b = [] {
        Bench out;
        bench_arena::HeadlessArena made = bench_arena::makeHeadlessArena([] { return kNow; });
        out.app = std::move(made.app);
        out.screen = std::move(made.screen);
        ArenaScreen& s = *out.screen;
        const std::vector<uint8_t> white(32 * 32 * 4, 0xFF);
        out.spIcon = setNamedTexture(assetPath("assets/images/sp_icon.svg"), white.data(), 32, 32).id;
        // The arena's camera: high above the player, looking down at a slant.
        gfx::SceneSetup setup;
        setup.view = glm::lookAt(glm::vec3(0.0f, 40.0f, 30.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        setup.projection = glm::perspective(glm::radians(45.0f), 1920.0f / 1080.0f, 0.1f, 500.0f);
        gfx::beginScene(s.scene, setup, ImVec2(0, 0), ImVec2(1920, 1080));
        bench_arena::addFloatingTexts(s, kTexts, kNow);
        return out;
    }();
    return b;
}

// The bare loop: the same projection, shadow, text and icon per entry.
void bareTexts(ImDrawList* dl, const ArenaScreen& s, ImTextureID icon) {
    ImFont* bold = uiFonts().verdanaBold;
    for (const FloatingText& e : s.floatingTexts) {
        ImVec2 at;
        if (!gfx::worldToScreen(s.scene, glm::vec3(e.pos.x, e.pos.y + 2.5f, e.pos.z), at)) continue;
        const float size = e.spText ? 14.0f : e.size;
        const char* text = e.text.c_str();
        const ImVec2 measured = bold->CalcTextSizeA(size, FLT_MAX, 0.0f, text);
        const float x = at.x - measured.x * 0.5f;
        const float y = at.y - 50.0f * 0.25f - measured.y;
        if (e.spText) dl->AddImage(icon, ImVec2(x - measured.y - 3.0f, y), ImVec2(x - 3.0f, y + measured.y));
        dl->AddText(bold, size, ImVec2(x + 1.0f, y + 1.0f), 0xFF000000, text);
        dl->AddText(bold, size, ImVec2(x, y), e.colour, text);
    }
}

void BM_DrawFloatingTexts(benchmark::State& state) {
    ArenaScreen& s = *bench().screen;
    for (auto _ : state) benchui::frame([&] { s.drawFloatingTexts(ImGui::GetWindowDrawList()); });
}
BENCHMARK(BM_DrawFloatingTexts)->Unit(benchmark::kMicrosecond);

void BM_BareFloatingTexts(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) benchui::frame([&] { bareTexts(ImGui::GetWindowDrawList(), *b.screen, b.spIcon); });
}
BENCHMARK(BM_BareFloatingTexts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
