#pragma once
// The client's start-up and shutdown sequence and its process-wide handlers.

#include "config/ClientConfig.h"

#include <functional>
#include <string>

class App;

// Seams for the start-up benchmark, which times the whole start: appMade sees
// the App once it is made and before it runs, runEnded is called as soon as
// App::run returns, before anything is torn down. The program sets neither.
struct ClientMainHooks {
    std::function<void(App&)> appMade;
    std::function<void()> runEnded;
};

// The whole program: start-up, App::run, shutdown. Returns the exit code.
int clientMain(int argc, char** argv, const ClientMainHooks& hooks = {});

// Terminate handler: logs the escaping exception ("Absturz: ...") and aborts.
[[noreturn]] void onTerminate();

// GLFW error callback; forwards to logGlfwError.
void onGlfwError(int code, const char* text);
void logGlfwError(int code, const char* text);

// "Grafik=high FPS=aus DLSS=auto OpenGL" (+ " Vollbild").
std::string graphicsSummary(const ClientConfig& config);

// Resolves public_root against the base directory (creating it when relative)
// and returns the folder that downloads are written to.
std::string prepareAssetDirectories(ClientConfig& config, const std::string& baseDir);
