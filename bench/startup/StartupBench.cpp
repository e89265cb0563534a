// Start-up to the first presented frame, and resident memory at that point:
// the client as the player starts it (clientMain with all of its steps: log,
// settings files, command line, plug-in probes, asset folders, HTTP, then the
// App) beside a bare GLFW + Dear ImGui program (its own small executable) with
// the same multisampling. Every sample is a fresh child process timed from the
// spawn to its report after the first buffer swap. The client children work in
// a folder of their own whose configuration points at a loopback port nobody
// answers on, so nothing leaves the machine and no request waits. The four
// kinds run interleaved, round after round, so that a busy moment of the
// machine falls on all of them alike; each benchmark then reports its own
// samples, and the client's report the ratio of medians against the bare
// program of the same multisampling. Needs an X display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench/startup/bench_startup
#include "ChildRun.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace {

using startup_bench::ChildSample;
using startup_bench::median;
using startup_bench::unusedPort;

constexpr int kRounds = 12;

struct Kind {
    const char* name;
    const char* program;
    const char* argument;
};

const Kind kKinds[] = {
    {"bare_msaa4", VLM_BARE_CHILD, "--samples=4"},
    {"client_high", VLM_CLIENT_CHILD, "--gfx=high"},
    {"bare_no_msaa", VLM_BARE_CHILD, "--samples=0"},
    {"client_low", VLM_CLIENT_CHILD, "--gfx=low"},
};

// The client's working folder: its configuration, and what its starts leave there.
struct ClientFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vlm-client-startup-" + std::to_string(getpid()));
    ClientFolder() {
        std::filesystem::create_directories(path / "config");
        const std::string base = "http://127.0.0.1:" + std::to_string(unusedPort());
        std::ofstream(path / "config" / "client_settings.json")
            << R"({"api_base":")" << base << R"(/public/api/","web_base":")" << base << R"(/public/",)"
            << R"("arena_ws_url":"ws://127.0.0.1:)" << unusedPort() << R"(/"})";
    }
    ~ClientFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

ClientFolder& clientFolder() {
    static ClientFolder folder;
    return folder;
}

struct Sample {
    double seconds;
    double mib;
};

std::map<std::string, std::vector<Sample>> samples;
bool childFailed = false;

// One child run of a kind; the client children work in their folder.
bool runChild(const Kind& kind, Sample& out) {
    const bool client = std::string(kind.program) == VLM_CLIENT_CHILD;
    ChildSample child;
    if (!startup_bench::runChild(kind.program, {kind.argument}, client ? clientFolder().path.string() : std::string(),
                                 child))
        return false;
    out.seconds = child.seconds;
    out.mib = static_cast<double>(child.kb) / 1024.0;
    return true;
}

void collect() {
    for (int round = 0; round < kRounds && !childFailed; ++round)
        for (const Kind& kind : kKinds) {
            Sample s{};
            if (!runChild(kind, s)) {
                childFailed = true;
                return;
            }
            samples[kind.name].push_back(s);
        }
}

double medianOf(const std::string& kind, double Sample::*field) {
    std::vector<double> v;
    for (const Sample& s : samples[kind]) v.push_back(s.*field);
    return median(v);
}

void report(benchmark::State& state, const std::string& kind, const char* bareKind) {
    if (childFailed) {
        state.SkipWithError("a child failed (is there an X display?)");
        return;
    }
    const std::vector<Sample>& mine = samples[kind];
    size_t i = 0;
    for (auto _ : state) state.SetIterationTime(mine[i++ % mine.size()].seconds);
    state.counters["rss_MiB"] = medianOf(kind, &Sample::mib);
    if (bareKind) {
        state.counters["time_x_bare"] = medianOf(kind, &Sample::seconds) / medianOf(bareKind, &Sample::seconds);
        state.counters["rss_x_bare"] = medianOf(kind, &Sample::mib) / medianOf(bareKind, &Sample::mib);
    }
}

void BM_StartupToFirstFrame_Bare_Msaa4(benchmark::State& state) { report(state, "bare_msaa4", nullptr); }
void BM_StartupToFirstFrame_Client_High_Msaa4(benchmark::State& state) { report(state, "client_high", "bare_msaa4"); }
void BM_StartupToFirstFrame_Bare_NoMsaa(benchmark::State& state) { report(state, "bare_no_msaa", nullptr); }
void BM_StartupToFirstFrame_Client_Low_NoMsaa(benchmark::State& state) { report(state, "client_low", "bare_no_msaa"); }

BENCHMARK(BM_StartupToFirstFrame_Bare_Msaa4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(BM_StartupToFirstFrame_Client_High_Msaa4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(BM_StartupToFirstFrame_Bare_NoMsaa)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);
BENCHMARK(BM_StartupToFirstFrame_Client_Low_NoMsaa)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRounds);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    collect();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
