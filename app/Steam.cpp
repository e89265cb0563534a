#include "app/Steam.h"

#include "config/Log.h"
#include "platform/DynamicLibrary.h"
#include "platform/Paths.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

// Our own view of the three Steamworks entry points we call. The init entry
// takes a list of interface version names (each NUL-terminated, the list closed
// by one more NUL) and a 1024-byte buffer for a message; it returns 0 on success.
using SteamInitFn = int (*)(const char* interfaceVersions, char* errorMessage);
using SteamVoidFn = void (*)();

constexpr std::size_t kErrorBufferSize = 1024;

bool active = false;
platform::DynamicLibrary library;
SteamVoidFn runCallbacksFn = nullptr;
SteamVoidFn shutdownFn = nullptr;

void unload() {
    runCallbacksFn = nullptr;
    shutdownFn = nullptr;
    library.close();
}

}  // namespace

bool steamActive() { return active; }

uint32_t readSteamAppIdFile(uint32_t configuredId, const std::string& baseDir) {
    if (configuredId > 0) return configuredId;

    std::ifstream in(std::filesystem::path(baseDir) / "steam_appid.txt", std::ios::binary);
    if (!in) return 0;
    int c = in.get();
    while (c != std::char_traits<char>::eof() && std::isspace(static_cast<unsigned char>(c))) c = in.get();
    // Digits only: a sign or anything else means "no number", and a value beyond
    // 32 bits is no valid id either.
    uint64_t value = 0;
    bool any = false;
    while (c != std::char_traits<char>::eof() && std::isdigit(static_cast<unsigned char>(c))) {
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > std::numeric_limits<uint32_t>::max()) return 0;
        any = true;
        c = in.get();
    }
    return any ? static_cast<uint32_t>(value) : 0;
}

bool initSteamFromLibraryDir(uint32_t configuredId, const std::string& baseDir, const std::string& libraryDir) {
    if (active) return true;

    const uint32_t appId = readSteamAppIdFile(configuredId, baseDir);
    if (appId == 0) return false;  // Steam is not wanted

    const std::string fileName = platform::nativeLibraryFileName("steam_api");
    if (!library.open((std::filesystem::path(libraryDir) / fileName).string())) {
        logWarn("Steamworks nicht aktiv: " + fileName + " nicht ladbar (" + library.error() + ")");
        return false;
    }
    const auto initFn = library.function<SteamInitFn>("SteamInternal_SteamAPI_Init");
    runCallbacksFn = library.function<SteamVoidFn>("SteamAPI_RunCallbacks");
    shutdownFn = library.function<SteamVoidFn>("SteamAPI_Shutdown");
    const char* missing = !initFn           ? "SteamInternal_SteamAPI_Init"
                          : !runCallbacksFn ? "SteamAPI_RunCallbacks"
                          : !shutdownFn     ? "SteamAPI_Shutdown"
                                            : nullptr;
    if (missing) {
        logWarn("Steamworks nicht aktiv: " + std::string(missing) + " fehlt in " + fileName);
        unload();
        return false;
    }

    // We use none of Steam's interfaces, so the version list is empty (just its closing NUL).
    static const char kNoInterfaces[2] = {'\0', '\0'};
    char errorMessage[kErrorBufferSize] = {};
    const int result = initFn(kNoInterfaces, errorMessage);
    if (result == 0) {
        active = true;
        logInfo("Steamworks bereit, App " + std::to_string(appId));
        return true;
    }

    errorMessage[kErrorBufferSize - 1] = '\0';
    std::string reason(errorMessage);
    if (reason.empty()) reason = "Initialisierung fehlgeschlagen (Code " + std::to_string(result) + ")";
    logWarn("Steamworks nicht aktiv: " + reason);
    unload();
    return false;
}

bool initSteam(uint32_t configuredId, const std::string& baseDir) {
    // Only beside the executable: never the working directory or the loader's search path.
    return initSteamFromLibraryDir(configuredId, baseDir, platform::executableDir());
}

void runSteamCallbacks() {
    if (active && runCallbacksFn) runCallbacksFn();
}

void shutdownSteam() {
    if (!active) return;
    if (shutdownFn) shutdownFn();
    active = false;
    unload();
}
