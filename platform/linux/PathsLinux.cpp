/*
 * Finds the program's own folder and the user's data folder, and converts paths and times to text.
 * Both folder lookups return an empty string when they find nothing usable, so test for that
 * before appending a file name.
 */
#include "platform/Paths.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace platform {

std::string executableDir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Never the working directory instead: plug-ins found there could be anyone's.
    if (ec || exe.empty() || !exe.is_absolute()) return {};
    return exe.parent_path().string();
}

std::string userDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return xdg;  // the XDG rules ignore relative values
    const char* home = std::getenv("HOME");
    std::string base;
    // An unset or relative HOME falls back to the password database.
    if (home && home[0] == '/') {
        base = home;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        base = pw->pw_dir;
    }
    if (base.empty()) return {};
    return base + "/.local/share";
}

// Linux paths are plain bytes, so neither direction converts anything.
std::filesystem::path pathFromUtf8(const std::string& text) { return std::filesystem::path(text); }

std::string pathToUtf8(const std::filesystem::path& path) { return path.string(); }

std::string localTimeOfDay(long long secondsSinceEpoch) {
    std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    // Fails when the year does not fit tm_year.
    if (!localtime_r(&t, &local)) return "00:00:00";
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
    return buf;
}

}  // namespace platform
