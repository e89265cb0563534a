#include "launcher/ClientStart.h"

#include "config/LauncherSettings.h"
#include "platform/Paths.h"
#include "platform/Process.h"

#include <system_error>

namespace fs = std::filesystem;

fs::path launcherDirectory() {
    // Never the working directory instead: the client started from there could be anyone's.
    const std::string dir = platform::executableDir();
    return dir.empty() ? fs::path() : platform::pathFromUtf8(dir);
}

std::vector<std::string> clientSwitches(bool fullscreen, bool vulkan, const std::string& graphics,
                                        const std::string& dlss, bool showFps) {
    std::vector<std::string> switches;
    if (fullscreen) switches.emplace_back("--fullscreen");
    switches.emplace_back(vulkan ? "--renderer=vulkan" : "--renderer=opengl");
    switches.push_back("--gfx=" + normalizePreset(graphics));
    switches.push_back("--dlss=" + normalizeDlssMode(dlss));
    if (showFps) switches.emplace_back("--fps");
    return switches;
}

namespace {

std::string startFailure(int code) {
    return "Client konnte nicht gestartet werden (Fehler " + std::to_string(code) + ").";
}

}  // namespace

bool startClient(const fs::path& launcherDir, bool fullscreen, bool vulkan, const std::string& graphics,
                 const std::string& dlss, bool showFps, std::string& error) {
    // An unknown folder is no folder: made absolute it would be the working directory.
    if (launcherDir.empty()) {
        error = std::string(platform::kClientExecutableName) + " nicht gefunden.";
        return false;
    }
    std::error_code ec;
    // Absolute, as the start changes into launcherDir before it looks for the file.
    const fs::path folder = fs::absolute(launcherDir, ec);
    const fs::path executable = folder / platform::kClientExecutableName;
    const fs::file_status status = fs::status(executable, ec);
    // A folder we may not look into is no missing client: the code tells the player why.
    if (ec && status.type() != fs::file_type::not_found) {
        error = startFailure(ec.value());
        return false;
    }
    if (!fs::exists(status)) {
        error = std::string(platform::kClientExecutableName) + " nicht gefunden.";
        return false;
    }
    const int code = platform::startProcess(platform::pathToUtf8(executable),
                                            clientSwitches(fullscreen, vulkan, graphics, dlss, showFps),
                                            platform::pathToUtf8(folder));
    if (code != 0) {
        error = startFailure(code);
        return false;
    }
    return true;
}
