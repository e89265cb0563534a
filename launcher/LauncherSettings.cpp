/*
 * Keeps the launcher's settings as JSON through the client's own settings reader, so both programs
 * accept the same file format. Reading begins with defaults and lets a key of the right type
 * replace them; writing loads the existing file again first and lays the launcher's keys over it.
 * Preset and DLSS names go through the same normalisers in both directions.
 */
#include "launcher/LauncherSettings.h"

#include "config/LauncherSettings.h"
#include "config/Log.h"
#include "config/SettingsFile.h"
#include "platform/Paths.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

LauncherSettings readLauncherSettings(const fs::path& path, const std::string& configuredLanguage) {
    LauncherSettings settings;
    settings.language = configuredLanguage.empty() ? "de" : configuredLanguage;

    // The client's reader: comments are allowed in both programs' files.
    const SettingsDocument doc = readSettingsFile(platform::pathToUtf8(path));
    if (doc.state != SettingsRead::Ok || !doc.value.is_object()) return settings;
    const nlohmann::json& j = doc.value;

    if (auto it = j.find("fullscreen"); it != j.end() && it->is_boolean()) settings.fullscreen = it->get<bool>();
    {
        const auto it = j.find("renderer");
        // Anything but the exact string "vulkan" means OpenGL, including a missing key or
        // "Vulkan".
        settings.vulkan = it != j.end() && it->is_string() && it->get_ref<const std::string&>() == "vulkan";
    }
    if (auto it = j.find("graphics"); it != j.end() && it->is_string()) settings.graphics = normalizePreset(it->get<std::string>());
    if (auto it = j.find("dlss"); it != j.end() && it->is_string()) settings.dlss = normalizeDlssMode(it->get<std::string>());
    if (auto it = j.find("show_fps"); it != j.end() && it->is_boolean()) settings.showFps = it->get<bool>();
    // Taken unchecked, so an empty string in the file replaces the configured language too; the
    // "de" fallback above covers only the argument.
    if (auto it = j.find("language"); it != j.end() && it->is_string()) settings.language = it->get<std::string>();
    settings.musicVolume = readVolume(j, "music_volume", settings.musicVolume);
    settings.sfxVolume = readVolume(j, "sfx_volume", settings.sfxVolume);
    return settings;
}

bool writeLauncherSettings(const LauncherSettings& settings, const fs::path& path) {
    const std::string file = platform::pathToUtf8(path);
    std::error_code ec;
    // The error is not looked at: if the folder cannot be made, the write further down fails and
    // reports it.
    fs::create_directories(path.parent_path(), ec);

    // Stays an empty object when the file is absent, broken or holds something other than an
    // object, so the new file then has just the launcher's keys.
    nlohmann::json doc = nlohmann::json::object();
    const SettingsDocument old = readSettingsFile(file);
    if (old.state == SettingsRead::Ok && old.value.is_object()) {
        doc = old.value;
    } else if (old.state != SettingsRead::Ok && old.state != SettingsRead::Broken && fs::exists(path, ec)) {
        // There but unreadable: its other keys cannot be kept, so it stays as it is.
        logWarn("Launcher-Einstellungen nicht speicherbar: " + file);
        return false;
    }

    const std::string graphics = normalizePreset(settings.graphics);
    doc["fullscreen"] = settings.fullscreen;
    doc["renderer"] = settings.vulkan ? "vulkan" : "opengl";
    doc["graphics"] = graphics;
    doc["dlss"] = normalizeDlssMode(settings.dlss);
    doc["show_fps"] = settings.showFps;
    doc["language"] = settings.language;
    doc["music_volume"] = std::clamp(settings.musicVolume, 0, 100);
    doc["sfx_volume"] = std::clamp(settings.sfxVolume, 0, 100);

    if (!writeFileAtomically(file, formatSettingsJson(doc))) {
        logWarn("Launcher-Einstellungen nicht speicherbar: " + file);
        return false;
    }
    logInfo("Launcher-Einstellungen: grafik=" + graphics + " fps=" + (settings.showFps ? "an" : "aus"));
    return true;
}
