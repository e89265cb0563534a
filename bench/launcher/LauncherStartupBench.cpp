// Start to the first drawn frame, and resident memory at that point, of the
// launcher beside a bare GLFW + Dear ImGui 1.86 program doing the least
// possible (a window of the launcher's size, a context, ImGui, one frame). The
// bare program is an executable of its own (bench/startup/BareChild.cpp, the
// client's start-up benchmark's too, here with the launcher's undecorated
// window), linking only GLFW, glad and ImGui; the launcher side is this program started again
// with --child=launcher, which runs runLauncher with everything the launcher
// links. Every iteration is a fresh child process, timed from the spawn to the
// child's report, which both give after their first frame is drawn and before
// its buffer swap. The launcher runs in a temporary folder whose configuration
// points at a loopback port nobody answers on, so its patch run and news fail
// at once without leaving the machine. Target: within 1.3 times the bare
// program. Needs an X display: xvfb-run -a bench/launcher/bench_launcher_startup
#include "launcher/LauncherProgram.h"

#include "bench/startup/ChildReport.h"
#include "bench/startup/ChildRun.h"

#include <benchmark/benchmark.h>

#include <GLFW/glfw3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

using startup_bench::median;
using startup_bench::unusedPort;

int launcherChild() {
    const fs::path folder = fs::temp_directory_path() / ("vlm-launcher-startup-" + std::to_string(getpid()));
    fs::create_directories(folder / "config");
    const std::string base = "http://127.0.0.1:" + std::to_string(unusedPort());
    std::ofstream(folder / "config" / "client_settings.json")
        << R"({"api_base":")" << base << R"(/public/api/","web_base":")" << base << R"(/public/"})";
    LauncherRun run;
    run.directory = folder;
    bool first = true;
    run.frameHook = [&](GLFWwindow* window) {
        if (!first) return;
        first = false;
        reportFirstFrame();
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    };
    const int code = runLauncher(run);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return code;
}

std::string selfPath;

// One child run: seconds from the spawn to its report, and its resident memory.
// "bare" is the bare program with the launcher's window, "launcher" this one as the launcher.
bool runChild(const char* mode, double& seconds, long& kb) {
    const bool bare = std::strcmp(mode, "bare") == 0;
    startup_bench::ChildSample sample;
    const bool ran =
        bare ? startup_bench::runChild(VLM_BARE_CHILD, {"--size=1080x640", "--undecorated", "--report-before-swap"}, "",
                                       sample)
             : startup_bench::runChild(selfPath, {"--child=launcher"}, "", sample);
    seconds = sample.seconds;
    kb = sample.kb;
    return ran;
}

void startupToFirstFrame(benchmark::State& state, const char* mode) {
    double totalKb = 0.0;
    for (auto _ : state) {
        double seconds = 0.0;
        long kb = 0;
        if (!runChild(mode, seconds, kb)) {
            state.SkipWithError("child failed (is there an X display?)");
            return;
        }
        state.SetIterationTime(seconds);
        totalKb += static_cast<double>(kb);
    }
    state.counters["rss_MiB"] = benchmark::Counter(totalKb / 1024.0, benchmark::Counter::kAvgIterations);
}

void BM_StartupToFirstFrame_BareGlfwImGui(benchmark::State& state) { startupToFirstFrame(state, "bare"); }
void BM_StartupToFirstFrame_Launcher(benchmark::State& state) { startupToFirstFrame(state, "launcher"); }

// Both programs in turn in every iteration, so that a machine shared with
// other work loads them alike; the counters are the launcher's medians over
// the bare program's.
void BM_StartupToFirstFrame_LauncherOverBare(benchmark::State& state) {
    std::vector<double> bareSeconds, launcherSeconds, bareKb, launcherKb;
    for (auto _ : state) {
        double seconds = 0.0;
        long kb = 0;
        if (!runChild("bare", seconds, kb)) {
            state.SkipWithError("child failed (is there an X display?)");
            return;
        }
        bareSeconds.push_back(seconds);
        bareKb.push_back(static_cast<double>(kb));
        if (!runChild("launcher", seconds, kb)) {
            state.SkipWithError("child failed (is there an X display?)");
            return;
        }
        launcherSeconds.push_back(seconds);
        launcherKb.push_back(static_cast<double>(kb));
        state.SetIterationTime(seconds);
    }
    state.counters["time_ratio"] = median(launcherSeconds) / median(bareSeconds);
    state.counters["rss_ratio"] = median(launcherKb) / median(bareKb);
    state.counters["bare_ms"] = median(bareSeconds) * 1000.0;
    state.counters["launcher_ms"] = median(launcherSeconds) * 1000.0;
}

BENCHMARK(BM_StartupToFirstFrame_BareGlfwImGui)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartupToFirstFrame_Launcher)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartupToFirstFrame_LauncherOverBare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--child=launcher") == 0) return launcherChild();
    char resolved[4096];
    const ssize_t len = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    selfPath = len > 0 ? std::string(resolved, static_cast<size_t>(len)) : argv[0];
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
