// Start to the first drawn frame, and resident memory at that point, of the
// launcher beside a bare GLFW + Dear ImGui 1.86 program doing the least
// possible (a window of the launcher's size, a context, ImGui, one frame). Each
// side is a small executable of its own: the bare program
// (bench/startup/BareChild.cpp, the client's start-up benchmark's too, here with
// the launcher's undecorated window) links only GLFW, glad and ImGui; the
// launcher side (LauncherChild.cpp) runs runLauncher with everything the
// launcher links. Every sample is a fresh child process, timed from the spawn
// to the child's report, which both give after their first frame is drawn and
// before its swap. The two kinds run in turn, round after round, so that a busy
// moment of the machine falls on both alike; the launcher's report holds the
// ratios of its medians over the bare program's. Target: within 1.3 times the
// bare program. Needs an X display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench/launcher/bench_launcher_startup
#include "bench/startup/ChildRun.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

using startup_bench::ChildSample;
using startup_bench::median;

constexpr int kRounds = 15;

struct Kind {
    const char* name;
    const char* program;
    std::vector<std::string> args;
};

const Kind kKinds[] = {
    {"bare", VLM_BARE_CHILD, {"--size=1080x640", "--undecorated", "--report-before-swap"}},
    {"launcher", VLM_LAUNCHER_CHILD, {}},
};

std::map<std::string, std::vector<ChildSample>> samples;
bool childFailed = false;

void collect() {
    for (int round = 0; round < kRounds && !childFailed; ++round)
        for (const Kind& kind : kKinds) {
            ChildSample s;
            if (!startup_bench::runChild(kind.program, kind.args, "", s)) {
                childFailed = true;
                return;
            }
            samples[kind.name].push_back(s);
        }
}

double medianSeconds(const std::string& kind) {
    std::vector<double> v;
    for (const ChildSample& s : samples[kind]) v.push_back(s.seconds);
    return median(v);
}

double medianMiB(const std::string& kind) {
    std::vector<double> v;
    for (const ChildSample& s : samples[kind]) v.push_back(static_cast<double>(s.kb) / 1024.0);
    return median(v);
}

void report(benchmark::State& state, const std::string& kind, const char* bareKind) {
    if (childFailed) {
        state.SkipWithError("a child failed (is there an X display?)");
        return;
    }
    const std::vector<ChildSample>& mine = samples[kind];
    size_t i = 0;
    for (auto _ : state) state.SetIterationTime(mine[i++ % mine.size()].seconds);
    state.counters["rss_MiB"] = medianMiB(kind);
    if (bareKind) {
        state.counters["time_x_bare"] = medianSeconds(kind) / medianSeconds(bareKind);
        state.counters["rss_x_bare"] = medianMiB(kind) / medianMiB(bareKind);
    }
}

void BM_StartupToFirstFrame_BareGlfwImGui(benchmark::State& state) { report(state, "bare", nullptr); }
void BM_StartupToFirstFrame_Launcher(benchmark::State& state) { report(state, "launcher", "bare"); }

BENCHMARK(BM_StartupToFirstFrame_BareGlfwImGui)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(BM_StartupToFirstFrame_Launcher)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    collect();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
