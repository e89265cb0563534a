// CPU time of the name plates of one frame, headless (no GPU): 35 players and
// 200 creatures through ArenaScreen::drawNameplates into a window's draw list.
// Beside it a bare loop over the same entities: gfx::worldToScreen, the name
// outlined (eight dark copies and the text, ImDrawList::AddText), the star
// outlined, and the plate's rectangles (background, bar, outline, fill).
// Target: at most 1.3x the bare loop.
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "bench/arena/HeadlessArena.h"
#include "bench/support/HeadlessUi.h"
#include "gfx/Scene.h"
#include "services/TextureCache.h"
#include "ui/UiKit.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

// The time source handed to the fixture answers with this value on each call, so whatever the
// screen derives from it does not drift from frame to frame.
constexpr double kPlateNow = 1000.0;

// Members are destroyed in reverse order, so the screen goes before the app. Keep app declared
// first.
struct PlateBench {
    std::unique_ptr<App> app;
    std::unique_ptr<ArenaScreen> screen;
};

// Built on the first call and kept in a static, so both benchmarks draw the same creatures and
// players from the same screen.
PlateBench& plateBench() {
    static PlateBench b = [] {
        PlateBench out;
        bench_arena::HeadlessArena made = bench_arena::makeHeadlessArena([] { return kPlateNow; }, [](App& app) {
            app.session.level = 10;
        });
        out.app = std::move(made.app);
        out.screen = std::move(made.screen);
        ArenaScreen& s = *out.screen;
        s.holesOpen = true;
        bench_arena::lookDownOnCrowd(s);
        bench_arena::addWolves(s, 200);
        bench_arena::addGladiators(s, 35);
        return out;
    }();
    return b;
}

// Nine AddText calls per string: the dark copies sit one pixel off in each direction, and the
// coloured text goes last so that it covers them.
void outlined(ImDrawList* dl, ImFont* font, float size, ImVec2 at, ImU32 colour, const char* text) {
    static constexpr float kAround[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    for (const auto& o : kAround) dl->AddText(font, size, ImVec2(at.x + o[0], at.y + o[1]), 0xDC000000, text);
    dl->AddText(font, size, at, colour, text);
}

void barePlate(ImDrawList* dl, const gfx::Scene& scene, ImFont* font, glm::vec3 p, const std::string& name, double r) {
    ImVec2 at;
    // A point that does not project to the screen draws nothing, and the text is not measured for
    // it either.
    if (!gfx::worldToScreen(scene, p, at)) return;
    const float size = font->FontSize;
    const char* star = "\xE2\x98\x85";
    const ImVec2 nameSize = font->CalcTextSizeA(size, FLT_MAX, 0.0f, name.c_str());
    const float g = font->CalcTextSizeA(size, FLT_MAX, 0.0f, star).x;
    // Centred over the point: a name 60 px wide starts 30 px to its left. Its lower edge is 10 px
    // above the point, 2 px clear of the plate's top edge at 8 px.
    outlined(dl, font, size, ImVec2(at.x - nameSize.x * 0.5f, at.y - nameSize.y - 10.0f), 0xFFB0B0FF, name.c_str());
    // The 50 px are 3 of margin, 3 between star and bar, 40 of bar and 4 at the right end. With g
    // = 10 the plate is 60 px wide and runs from -30 to +30 around the point, the star starts at
    // -27 and the bar covers -14 to +26.
    const float pw = g + 50.0f;
    dl->AddRectFilled(ImVec2(at.x - pw * 0.5f, at.y - 8.0f), ImVec2(at.x + pw * 0.5f, at.y), 0x66000000, 2.0f);
    const float x = at.x - pw * 0.5f + 3.0f;
    outlined(dl, font, size, ImVec2(x, at.y - 8.0f), 0xFF00D7FF, star);
    const ImVec2 bar(x + 3.0f + g, at.y - 6.0f);
    dl->AddRectFilled(bar, ImVec2(bar.x + 40.0f, bar.y + 4.0f), 0xFF000033);
    dl->AddRect(bar, ImVec2(bar.x + 40.0f, bar.y + 4.0f), 0xFF000000);
    // The fill lies one pixel inside the outline, so a full bar is 38 px wide, not 40; r = 0.5
    // gives 19 px.
    dl->AddRectFilled(ImVec2(bar.x + 1.0f, bar.y + 1.0f), ImVec2(bar.x + 1.0f + static_cast<float>(r) * 38.0f, bar.y + 3.0f),
                      0xFF00CC00);
}

void barePlates(ImDrawList* dl, const ArenaScreen& s) {
    ImFont* font = uiFonts().small;
    std::string name;
    for (const auto& [id, e] : s.world.enemies) {
        name = "[-" + e.name + "-]";
        barePlate(dl, s.scene, font, glm::vec3(e.x, 4.2f, e.z), name, e.hp / e.max);
    }
    for (const auto& [id, p] : s.world.players) barePlate(dl, s.scene, font, glm::vec3(p.x, 4.8f, p.z), p.name, 1.0);
}

void BM_DrawNameplates(benchmark::State& state) {
    ArenaScreen& s = *plateBench().screen;
    // benchui::frame is inside the timed loop here and in the bare benchmark, so its cost weighs
    // on both sides of the comparison.
    for (auto _ : state) benchui::frame([&] { s.drawNameplates(ImGui::GetWindowDrawList()); });
}
BENCHMARK(BM_DrawNameplates)->Unit(benchmark::kMicrosecond);

void BM_BareNameplates(benchmark::State& state) {
    ArenaScreen& s = *plateBench().screen;
    for (auto _ : state) benchui::frame([&] { barePlates(ImGui::GetWindowDrawList(), s); });
}
BENCHMARK(BM_BareNameplates)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
