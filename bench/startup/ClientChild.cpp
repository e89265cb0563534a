// The client as the player starts it, through clientMain with all of its steps
// (log, settings files, command line, plug-in probes, asset folders, HTTP), in
// the working directory the benchmark gives it and with the switches it passes
// (--gfx=high: a 4-sample window; --gfx=low: none). The first frame closes the
// window, so App::run returns right after that frame's swap, and the report is
// made there, with everything still alive until clientMain tears it down.
#include "ChildReport.h"

#include "app/App.h"
#include "app/Startup.h"

#include <GLFW/glfw3.h>

int main(int argc, char** argv) {
    ClientMainHooks hooks;
    hooks.appMade = [](App& app) {
        app.frameHook = [&app] { glfwSetWindowShouldClose(app.window, GLFW_TRUE); };
    };
    bool reported = false;
    hooks.runEnded = [&reported] {
        reportFirstFrame();
        reported = true;
    };
    const int code = clientMain(argc, argv, hooks);
    return code == 0 && reported ? 0 : 1;
}
