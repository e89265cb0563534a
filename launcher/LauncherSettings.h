#pragma once
// The launcher's side of config/launcher_settings.json: the display and sound
// choices it keeps, read at start and written whole on every change. The client
// reads the same file, so the keys and value forms are fixed.

#include <filesystem>
#include <string>

struct LauncherSettings {
    bool fullscreen = false;
    bool vulkan = false;
    std::string graphics = "high";
    std::string dlss = "auto";
    bool showFps = false;
    std::string language = "de";
    int musicVolume = 30;  // whole percent, 0..100
    int sfxVolume = 30;
};

// The defaults (language: configuredLanguage, "de" when that is empty) with the
// file merged over them. A missing, unreadable or broken file, or a key of the
// wrong type, keeps the defaults silently.
LauncherSettings readLauncherSettings(const std::filesystem::path& path, const std::string& configuredLanguage);

// Writes the eight keys, keeping any other key an existing object holds (the
// client's skin choice), through a temporary file and a rename; a file that does
// not parse is replaced. Logs the result; false when nothing was written.
bool writeLauncherSettings(const LauncherSettings& settings, const std::filesystem::path& path);

