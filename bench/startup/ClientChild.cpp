// The client's App at the client's default window size with a graphics preset
// (--preset=high: a 4-sample window; --preset=low: none). The first frame
// closes the window, so run() returns right after that frame's swap, with
// everything still alive until the App goes.
#include "ChildReport.h"

#include "app/App.h"

#include <GLFW/glfw3.h>

#include <string>
#include <utility>

int main(int argc, char** argv) {
    std::string preset = "high";
    if (argc > 1 && std::strncmp(argv[1], "--preset=", 9) == 0) preset = argv[1] + 9;
    ClientConfig config;
    config.window_width = 1600;
    config.window_height = 900;
    config.graphics = preset;
    App app(std::move(config));
    app.frameHook = [&] { glfwSetWindowShouldClose(app.window, GLFW_TRUE); };
    if (app.run() != 0) return 1;
    reportFirstFrame();
    return 0;
}
