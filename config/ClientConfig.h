#pragma once
// The client's settings record, filled in layers by main: built-in defaults,
// config/client_settings.json, config/launcher_settings.json, the command line.

#include <cstdint>
#include <string>
#include <vector>

struct ClientConfig {
    std::string api_base = "http://127.0.0.1:8080/public/api/";
    std::string web_base = "http://127.0.0.1:8080/public/";
    std::string arena_ws_url = "ws://127.0.0.1:3000/socket.io/";
    // Where the launcher installs the game files, relative to the base directory.
    std::string public_root = "data/public";
    int32_t default_arena_id = 0;
    int32_t window_width = 1600;
    int32_t window_height = 900;
    std::string language = "de";
    int32_t steam_app_id = 0;
    bool fullscreen = false;
    bool vulkan = false;
    std::string graphics = "high";
    std::string dlss = "auto";
    bool show_fps = false;
    float music_volume = 0.3f;
    float sfx_volume = 0.3f;
    std::string launcherSettingsPath;
};

// Defaults, then the file at path. Never fails: problems leave a log line.
ClientConfig loadClientConfig(const std::string& path);

// Maps a server-side asset path to a local file under public_root.
// A path that could leave the root (absolute, "..", backslash, drive colon, NUL)
// gives "" (logged once); "" asks the asset fetcher for nothing and answers missing.
std::string resolvePublicPath(const ClientConfig& config, const std::string& webPath);

// Applies the client's command-line switches (argv[1..]); later ones win, unknown ones are ignored.
void applyCommandLine(ClientConfig& config, const std::vector<std::string>& args);

// The client's own settings file, relative to the base directory (the working directory).
inline constexpr const char* kClientSettingsPath = "config/client_settings.json";

// Sets the key "language" in the settings file, keeping its other keys. A missing
// file is created with that key alone; a file that does not parse is left as it
// is (WARN line). False when nothing was written.
bool saveLanguageSetting(const std::string& code, const std::string& path = kClientSettingsPath);
