#include "app/Startup.h"

#include "app/App.h"
#include "config/LauncherSettings.h"
#include "config/Log.h"
#include "app/Steam.h"
#include "arena/core/ArenaSocket.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/Sfx.h"
#include "vulkan/Dlss.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

void onTerminate() {
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            logError(std::string("Absturz: ") + e.what());
        } catch (...) {
            logError("Absturz: unbekannte Exception");
        }
    } else {
        logError("Absturz: std::terminate ohne Exception");
    }
    std::abort();
}

void logGlfwError(int code, const char* text) {
    logError("GLFW " + std::to_string(code) + ": " + (text ? text : ""));
}

void onGlfwError(int code, const char* text) { logGlfwError(code, text); }

std::string graphicsSummary(const ClientConfig& config) {
    return "Grafik=" + config.graphics + " FPS=" + (config.show_fps ? "an" : "aus") + " DLSS=" + config.dlss +
           (config.vulkan ? " Vulkan" : " OpenGL") + (config.fullscreen ? " Vollbild" : "");
}

std::string prepareAssetDirectories(ClientConfig& config, const std::string& baseDir) {
    const std::string cacheDir = (fs::path(baseDir) / "cache").generic_string();
    std::string written = config.public_root;
    if (fs::path(written).is_absolute()) return cacheDir;  // the player's own tree: used as it is, never created

    // Windows separators first, so that "a\..\x" normalises like "a/../x".
    std::replace(written.begin(), written.end(), '\\', '/');
    std::string resolved = (fs::path(baseDir) / written).lexically_normal().generic_string();
    if (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
    config.public_root = resolved;
    std::error_code ec;
    fs::create_directories(resolved, ec);
    return resolved;
}

int clientMain(int argc, char** argv, const ClientMainHooks& hooks) {
    platform::ignoreBrokenPipeSignal();

    std::error_code ec;
    const std::string baseDir = fs::absolute(fs::current_path(ec), ec).generic_string();
    fs::create_directories(fs::path(baseDir) / "logs", ec);
    openLogFile((fs::path(baseDir) / "logs" / "client.log").string());
    logInfo("Velmora Ordel — Desktop-Client startet");
    std::set_terminate(onTerminate);

    ClientConfig config = loadClientConfig((fs::path(baseDir) / "config" / "client_settings.json").string());
    loadLauncherSettings(config, (fs::path(baseDir) / "config" / "launcher_settings.json").string());
    sfx::setSfxVolume(config.sfx_volume);
    logInfo("API: " + config.api_base + "  WS: " + config.arena_ws_url);

    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + std::max(argc, 0));
    applyCommandLine(config, args);

    // The DLSS framework is a native plug-in: looked for beside the executable only.
    dlss::init(platform::executableDir());
    logInfo(graphicsSummary(config));

    const std::string storeDir = prepareAssetDirectories(config, baseDir);
    logInfo("Dateien: " + config.public_root);

    assets::configure(config.public_root, config.web_base, storeDir);
    initSteam(static_cast<uint32_t>(std::max(config.steam_app_id, 0)), baseDir);
    Http::init();

    int result = 0;
    {
        App app(std::move(config));
        if (hooks.appMade) hooks.appMade(app);
        result = app.run();
        if (hooks.runEnded) hooks.runEnded();
    }
    // The window is gone: downloads and requests still running are of no use,
    // and a slow server must keep neither them going through the teardown below
    // (an arena link's close alone may take seconds) nor the process alive
    // until their time limits.
    Http::cancelAll();
    sfx::shutdown();  // no sound may outlive the App or touch what exit frees
    // Arena links the screens closed on their way out get as long as one close may take.
    ArenaSocket::finishClosing(ArenaSocket::Options{}.closeWaitSeconds);

    shutdownSteam();
    assets::shutdown();  // its downloads use Http, so it drains first
    Http::shutdown();
    return result;
}
