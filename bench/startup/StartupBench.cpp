// Start-up to the first presented frame, and resident memory at that point,
// for the client's App beside a bare GLFW + Dear ImGui program that does the
// least possible (window, context, ImGui, one frame). Every iteration is a
// fresh child process (this program started again with --child=app or
// --child=bare), timed from the spawn to the child's report after its first
// buffer swap. Needs an X display: xvfb-run -a bench/startup/bench_startup
#include "app/App.h"

#include <benchmark/benchmark.h>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kWidth = 1600;  // the client's default window
constexpr int kHeight = 900;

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

// The client's App with its defaults (preset "high": a 4-sample window), or
// with preset "low" (no multisampling, like the bare program). The first frame
// closes the window, so run() returns right after that frame's swap with
// everything still alive.
int appChild(const char* preset) {
    ClientConfig config;
    config.window_width = kWidth;
    config.window_height = kHeight;
    config.graphics = preset;
    App app(std::move(config));
    app.frameHook = [&] { glfwSetWindowShouldClose(app.window, GLFW_TRUE); };
    if (app.run() != 0) return 1;
    report();
    return 0;
}

int bareChild() {
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(kWidth, kHeight, "bare", nullptr, nullptr);
    if (!window) return 1;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    if (!gladLoadGL(glfwGetProcAddress)) return 1;
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 330");

    glfwPollEvents();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::Text("Velmora Ordel");
    ImGui::Render();
    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    glViewport(0, 0, w, h);
    glClearColor(0.043f, 0.008f, 0.008f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
    report();

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}

std::string selfPath;

// One child run: seconds from the spawn to its report, and its resident memory.
bool runChild(const char* mode, double& seconds, long& kb) {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);  // the App's log lines
    std::string arg = std::string("--child=") + mode;
    char* argv[] = {selfPath.data(), arg.data(), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, selfPath.c_str(), &actions, nullptr, argv, environ);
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
void BM_StartupToFirstFrame_ClientApp(benchmark::State& state) { startupToFirstFrame(state, "app"); }
void BM_StartupToFirstFrame_ClientAppWithoutMsaa(benchmark::State& state) { startupToFirstFrame(state, "app-low"); }

BENCHMARK(BM_StartupToFirstFrame_BareGlfwImGui)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartupToFirstFrame_ClientApp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartupToFirstFrame_ClientAppWithoutMsaa)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--child=app") == 0) return appChild("high");
    if (argc > 1 && std::strcmp(argv[1], "--child=app-low") == 0) return appChild("low");
    if (argc > 1 && std::strcmp(argv[1], "--child=bare") == 0) return bareChild();
    char resolved[4096];
    const ssize_t len = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    selfPath = len > 0 ? std::string(resolved, static_cast<size_t>(len)) : argv[0];
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
