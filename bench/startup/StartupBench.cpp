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
#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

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

// One child run: seconds from the spawn to its report, and its resident memory.
bool runChild(const Kind& kind, Sample& out) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);  // the App's log lines
    const bool client = std::string(kind.program) == VLM_CLIENT_CHILD;
    const std::string folder = clientFolder().path.string();
    if (client) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::string program = kind.program;
    std::string argument = kind.argument;
    char* argv[] = {program.data(), argument.data(), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return false;
    }
    std::string text;
    char buf[128];
    ssize_t n = 0;
    while (text.find('\n') == std::string::npos && (n = read(pipeEnds[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long kb = 0;
    if (std::sscanf(text.c_str(), "rss_kb=%ld", &kb) != 1) return false;
    out.mib = static_cast<double>(kb) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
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
