// CPU time of one headless launcher frame (new frame, the whole screen, Render;
// no GPU) at the design size 1080 x 640 with both news columns full, 40
// entries each, the patch run at work and the settings dialog closed; and the
// same with the dialog and the language menu open. Beside a bare Dear ImGui
// frame that shows the same entries in two scrolling child regions with the
// library's own wrapped text. Target: under 1 ms.
#include "launcher/LauncherScreen.h"
#include "launcher/LauncherWidgets.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

NewsBoard fullBoard() {
    NewsBoard board;
    board.loaded = true;
    board.lead = "Frische Kunde aus der Arena von Velmora \xE2\x80\x93 f\xC3\xBCr alle K\xC3\xA4mpfer.";
    for (int i = 1; i <= 40; ++i) {
        const std::string n = std::to_string(i);
        board.news.push_back({"Gro\xC3\x9F" "e \xC3\x96" "ffnung der Nordarena, Meldung " + n, "12.03.2025",
                              "Die Tore der Nordarena stehen offen.\nWer zuerst drei Siege erringt, erh\xC3\xA4lt einen "
                              "Ehrenschild aus Bronze und einen Platz auf der Tafel der Meldung " + n + "."});
        board.changelog.push_back({"Version 0.1." + n, "10.03.2025",
                                   "Schnellere Ladezeiten der Arena.\nFehler beim Wechsel der Ausr\xC3\xBCstung behoben.\n"
                                   "Neue Grafikstufe Sehr niedrig f\xC3\xBCr \xC3\xA4ltere Rechner, Eintrag " + n + "."});
    }
    return board;
}

struct Setup {
    Setup() {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1080.0f, 640.0f);
        io.DeltaTime = 1.0f / 60.0f;
        loadLauncherFonts(1.0f);
        folder = fs::temp_directory_path() / ("vlm-launcher-frame-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder / "config");
        state = makeLauncherState(folder);
        state.board = fullBoard();
        // The run downloading: the rows show a file, the button waits.
        state.patcher->state = static_cast<int32_t>(PatchState::Downloading);
        state.patcher->filesToLoad = 50;
        state.patcher->filesDone = 20;
        state.patcher->bytesToLoad = 1 << 20;
        state.patcher->bytesDone = 1 << 18;
    }
    ~Setup() {
        stopLauncherWork(state);
        ImGui::DestroyContext();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
    LauncherState state;
};

Setup& setup() {
    static Setup s;
    return s;
}

void launcherFrame(benchmark::State& bench, bool overlays) {
    Setup& s = setup();
    s.state.settingsOpen = overlays;
    s.state.languageMenuOpen = overlays;
    const LauncherWindowOps window;
    for (auto _ : bench) {
        ImGui::NewFrame();
        drawLauncherFrame(s.state, window);
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
}

void BM_LauncherFrame_FullColumns(benchmark::State& bench) { launcherFrame(bench, false); }
void BM_LauncherFrame_FullColumnsWithDialogAndMenu(benchmark::State& bench) { launcherFrame(bench, true); }

// The bare library: two child regions of the same size with title, date and
// wrapped body per entry, in the same faces.
void bareColumn(const char* id, const std::vector<NewsEntry>& entries, ImVec2 pos, ImVec2 size) {
    ImGui::SetCursorScreenPos(pos);
    ImGui::BeginChild(id, size, true);
    for (const NewsEntry& e : entries) {
        ImGui::PushFont(fontBold.face.sizes[1].second);
        ImGui::TextWrapped("%s", e.title.c_str());
        ImGui::PopFont();
        ImGui::PushFont(fontRegular.face.sizes[0].second);
        ImGui::TextUnformatted(e.date.c_str());
        ImGui::PopFont();
        ImGui::PushFont(fontRegular.face.sizes[1].second);
        ImGui::TextWrapped("%s", e.body.c_str());
        ImGui::PopFont();
        ImGui::Separator();
    }
    ImGui::EndChild();
}

void BM_BareImGuiFrame_SameColumns(benchmark::State& bench) {
    Setup& s = setup();
    for (auto _ : bench) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##bare", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        bareColumn("##news", s.state.board.news, ImVec2(58, 178), ImVec2(280, 290));
        bareColumn("##changelog", s.state.board.changelog, ImVec2(346, 178), ImVec2(280, 290));
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
}

BENCHMARK(BM_LauncherFrame_FullColumns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LauncherFrame_FullColumnsWithDialogAndMenu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareImGuiFrame_SameColumns)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
