// The client's own run (clientMain) with one seam, for the test of a close
// during a long model parse: once the window is up it asks the model cache for
// the model at the asset path given as its argument (below the asset root),
// as a screen does every frame, and as soon as a worker has begun to parse it
// writes closing.txt into its base folder and closes the window. main then
// returns like the program's, so the process ends through the same exit.
#include "app/App.h"
#include "app/Startup.h"
#include "gfx/Model.h"
#include "gfx/WorkerPool.h"

#include <GLFW/glfw3.h>

#include <atomic>
#include <fstream>
#include <string>

namespace {

std::atomic<bool> parseBegun{false};

void noteParse(const std::string&) { parseBegun = true; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string assetPath = argv[1];
    gfx::setParseStartObserver(&noteParse);
    bool closing = false;
    ClientMainHooks hooks;
    hooks.appMade = [&](App& app) {
        app.frameHook = [&app, &closing, &assetPath] {
            if (closing) return;
            // Only the cache holds the model, as when the screen that drew it is gone.
            gfx::getModel(app.config.public_root + "/" + assetPath)->ready();
            if (!parseBegun) return;
            closing = true;
            std::ofstream("closing.txt") << "closing\n";
            glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        };
    };
    char* args[] = {argv[0], nullptr};
    return clientMain(1, args, hooks);
}
