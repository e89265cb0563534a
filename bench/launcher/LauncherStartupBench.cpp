// Start to the first drawn frame, and resident memory at that point, of the
// launcher beside a bare GLFW + Dear ImGui 1.86 program doing the least
// possible (a window of the launcher's size, a context, ImGui, one frame). The
// bare program is an executable of its own (BareLauncherChild.cpp), linking
// only GLFW, glad and ImGui; the launcher side is this program started again
// with --child=launcher, which runs runLauncher with everything the launcher
// links. Every iteration is a fresh child process, timed from the spawn to the
// child's report, which both give after their first frame is drawn and before
// its buffer swap. The launcher runs in a temporary folder whose configuration
// points at a loopback port nobody answers on, so its patch run and news fail
// at once without leaving the machine. Target: within 1.3 times the bare
// program. Needs an X display: xvfb-run -a bench/launcher/bench_launcher_startup
#include "launcher/LauncherProgram.h"

#include <benchmark/benchmark.h>

#include <GLFW/glfw3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

long residentKb() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return kb;
}

void report() {
    std::printf("rss_kb=%ld\n", residentKb());
    std::fflush(stdout);
}

// A loopback port that was free a moment ago and has no listener.
int unusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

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
        report();
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    };
    const int code = runLauncher(run);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return code;
}

std::string selfPath;

// One child run: seconds from the spawn to its report, and its resident memory.
// "bare" is the bare program, "launcher" this one as the launcher.
bool runChild(const char* mode, double& seconds, long& kb) {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);  // the log lines
    const bool bare = std::strcmp(mode, "bare") == 0;
    std::string program = bare ? std::string(VLM_BARE_LAUNCHER_CHILD) : selfPath;
    std::string arg = std::string("--child=") + mode;
    char* argv[] = {program.data(), bare ? nullptr : arg.data(), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return false;
    }
    std::string text;
    char buf[128];
    ssize_t n = 0;
    while (text.find('\n') == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (std::sscanf(text.c_str(), "rss_kb=%ld", &kb) != 1) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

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
