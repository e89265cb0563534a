// The launcher as its program runs (runLauncher with everything the launcher
// links, and nothing else), for the start-up benchmark: in a temporary folder
// whose configuration points at a loopback port nobody answers on, so its patch
// run and news fail at once without leaving the machine. It reports after its
// first frame is drawn and before that frame's swap, then closes its window.
#include "bench/startup/ChildReport.h"
#include "bench/startup/ChildRun.h"
#include "launcher/LauncherProgram.h"
#include "platform/Process.h"

#include <GLFW/glfw3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

int main() {
    platform::ignoreBrokenPipeSignal();
    const fs::path folder = fs::temp_directory_path() / ("vlm-launcher-startup-" + std::to_string(getpid()));
    fs::create_directories(folder / "config");
    const std::string base = "http://127.0.0.1:" + std::to_string(startup_bench::unusedPort());
    std::ofstream(folder / "config" / "client_settings.json")
        << R"({"api_base":")" << base << R"(/public/api/","web_base":")" << base << R"(/public/"})";
    LauncherRun run;
    run.directory = folder;
    bool reported = false;
    run.frameHook = [&](GLFWwindow* window) {
        if (reported) return;
        reported = true;
        reportFirstFrame();
        glfwSetWindowShouldClose(window, GLFW_TRUE);
    };
    const int code = runLauncher(run);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return code == 0 && reported ? 0 : 1;
}
