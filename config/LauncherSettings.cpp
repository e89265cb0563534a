/*
 * Carries display and sound settings between the launcher's JSON file and ClientConfig, and looks
 * up what a graphics preset selects. Preset and DLSS texts are normalised both when loaded and
 * when saved, so German labels and mixed case end up as one fixed vocabulary. loadLauncherSettings
 * remembers the path in the configuration, and saveLauncherSettings does nothing until that has
 * happened. Both readVolume overloads share volumeValue, so they agree on what a stored number
 * means and differ only in the scale they return.
 */
#include "config/LauncherSettings.h"

#include "config/Log.h"
#include "config/SettingsFile.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Changes only A to Z and does not depend on the locale; the bytes of UTF-8 letters pass through
// unchanged.
std::string asciiLower(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

// One row of the preset table, read through the accessors at the end. A row without shadows has a
// shadowMap of 0.
struct PresetValues {
    const char* name;
    int msaa;
    bool shadows;
    int shadowMap;
    float shadowRange;
    float keyLight;
    float blobShadow;
};

// Names must be lower case, because normalizePreset compares them with lowered text. Keep "high"
// at index 3, the fallback of presetOf, and keep the array size equal to the number of rows: a
// surplus row would have a null name, which the comparisons cannot take.
constexpr std::array<PresetValues, 6> kPresets{{
    {"verylow", 0, false, 0, 20.0f, 1.05f, 0.0f},
    {"low", 0, true, 1024, 32.0f, 1.25f, 0.16f},
    {"medium", 2, true, 2048, 46.0f, 1.45f, 0.26f},
    {"high", 4, true, 2048, 46.0f, 1.65f, 0.35f},
    {"ultra", 4, true, 4096, 52.0f, 1.75f, 0.42f},
    {"legend", 4, true, 4096, 58.0f, 1.85f, 0.5f},
}};

// Normalises again, so a configuration whose graphics text was set directly, say to "Mittel",
// still finds its row. The reference points into the constant table and stays valid.
const PresetValues& presetOf(const ClientConfig& config) {
    const std::string name = normalizePreset(config.graphics);
    for (const PresetValues& p : kPresets)
        if (name == p.name) return p;
    // normalizePreset returns names from the table, so the loop finds a match; this return repeats
    // its "high" fallback.
    return kPresets[3];
}

// Used for the log line only. As a double 0.29f is about 0.28999999, times 100 that is 28.9999992,
// and the added 1e-6 lifts it just over 29 before the cut.
int wholePercent(float fraction) {
    // Cut toward zero, but not below the stored value: 0.29f must read as 29, not 28.
    return static_cast<int>(static_cast<double>(fraction) * 100.0 + 1e-6);
}

}  // namespace

// A table name is returned in lower case, so a new row is accepted without a change here. Only the
// German labels need their own lines.
std::string normalizePreset(const std::string& text) {
    const std::string s = asciiLower(text);
    for (const PresetValues& p : kPresets)
        if (s == p.name) return s;
    if (s == "sehr niedrig" || s == "sehrniedrig") return "verylow";
    if (s == "niedrig") return "low";
    if (s == "mittel") return "medium";
    return "high";
}

std::string normalizeDlssMode(const std::string& text) {
    const std::string s = asciiLower(text);
    if (s == "off" || s == "aus") return "off";
    if (s == "auto") return "auto";
    if (s == "dlaa") return "dlaa";
    // The escaped bytes are a lower-case ä in UTF-8, which keeps the match independent of the
    // encoding of the source.
    if (s == "quality" || s == "qualit\xC3\xA4t" || s == "qualitaet") return "quality";
    if (s == "balanced" || s == "ausgewogen") return "balanced";
    if (s == "performance" || s == "leistung") return "performance";
    if (s == "ultra" || s == "ultraperformance") return "ultra";
    return "auto";
}

namespace {

enum class VolumeForm { None, Percent, Fraction };

// How a stored volume reads: a JSON integer is a whole percentage (the launcher
// writes those, so 1 is 1 %), a float up to 1 is a fraction, a larger float a percentage.
VolumeForm volumeValue(const nlohmann::json& value, double& v) {
    if (!value.is_number()) return VolumeForm::None;
    if (value.is_number_integer()) {
        // The wide limits only tame huge integers. They lie outside 0 to 100, so the callers'
        // final clamp gives the same result: 5000 becomes 1000 and then full volume.
        v = static_cast<double>(clampedJsonInteger(value, -1000, 1000));
        return VolumeForm::Percent;
    }
    v = value.get<double>();
    // NaN would slip through std::clamp unchanged, so it is treated as not being a number.
    if (std::isnan(v)) return VolumeForm::None;
    return v > 1.0 ? VolumeForm::Percent : VolumeForm::Fraction;
}

}  // namespace

// The integer 45, the float 45.0 and the float 0.45 all give 0.45; -0.5 gives 0.
bool readVolume(const nlohmann::json& value, float& out) {
    double v = 0.0;
    switch (volumeValue(value, v)) {
    case VolumeForm::None: return false;
    case VolumeForm::Percent: v /= 100.0; break;
    case VolumeForm::Fraction: break;
    }
    out = static_cast<float>(std::clamp(v, 0.0, 1.0));
    return true;
}

// Works in percent throughout: a stored 0.3 is scaled to 30 and an integer 150 is cut to 100.
// Rounding absorbs the small error of the multiplication.
int readVolume(const nlohmann::json& object, const std::string& key, int fallback) {
    if (!object.is_object()) return fallback;
    const auto it = object.find(key);
    if (it == object.end()) return fallback;
    double v = 0.0;
    switch (volumeValue(*it, v)) {
    case VolumeForm::None: return fallback;
    case VolumeForm::Percent: break;
    case VolumeForm::Fraction: v *= 100.0; break;
    }
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 100.0)));
}

void loadLauncherSettings(ClientConfig& config, const std::string& path) {
    if (path.empty()) return;
    // Stored before the file is read, so a later save can create a file that is missing now.
    config.launcherSettingsPath = path;

    SettingsDocument doc = readSettingsFile(path);
    if (doc.state == SettingsRead::Missing) {
        logWarn("Launcher-Einstellungen fehlen: " + path);
        return;
    }
    if (doc.state == SettingsRead::Broken || doc.state == SettingsRead::Unreadable) {
        logWarn("Launcher-Einstellungen: " + doc.error);
        return;
    }
    const nlohmann::json& j = doc.value;
    if (!j.is_object()) return;

    if (auto it = j.find("fullscreen"); it != j.end() && it->is_boolean()) config.fullscreen = it->get<bool>();
    if (auto it = j.find("renderer"); it != j.end()) {
        if (!it->is_string()) {
            logWarn("Launcher-Einstellungen: 'renderer' ist kein Text");
            // Ends the merge: fullscreen above stays applied, while the keys below are not read.
            return;
        }
        const std::string& r = it->get_ref<const std::string&>();
        // Any other text leaves the choice of the earlier layers in place.
        if (r == "vulkan") config.vulkan = true;
        else if (r == "opengl") config.vulkan = false;
    }
    if (auto it = j.find("graphics"); it != j.end() && it->is_string()) config.graphics = normalizePreset(it->get<std::string>());
    if (auto it = j.find("dlss"); it != j.end() && it->is_string()) config.dlss = normalizeDlssMode(it->get<std::string>());
    if (auto it = j.find("show_fps"); it != j.end() && it->is_boolean()) config.show_fps = it->get<bool>();
    // The result can be ignored, because readVolume leaves the field unchanged when it returns
    // false.
    if (auto it = j.find("music_volume"); it != j.end()) readVolume(*it, config.music_volume);
    if (auto it = j.find("sfx_volume"); it != j.end()) readVolume(*it, config.sfx_volume);

    logInfo("Launcher-Einstellungen geladen: grafik=" + config.graphics + " fps=" + (config.show_fps ? "an" : "aus") +
            " musik=" + std::to_string(wholePercent(config.music_volume)) +
            " effekte=" + std::to_string(wholePercent(config.sfx_volume)));
}

namespace {

// The client rewrites only its own keys of the launcher's file.
bool patchLauncherSettings(const std::string& path, const std::function<void(nlohmann::json&)>& patch) {
    // A missing file is not a failure: patchSettingsFile starts from an empty object and creates
    // it.
    switch (patchSettingsFile(path, patch)) {
    case SettingsPatch::Written: return true;
    case SettingsPatch::Broken:
        // The launcher's or the player's file: losing its other keys is worse than losing this change.
        logWarn("Launcher-Einstellungen fehlerhaft, nicht überschrieben: " + path);
        return false;
    case SettingsPatch::Unwritable: break;
    }
    logWarn("Launcher-Einstellungen nicht speicherbar: " + path);
    return false;
}

}  // namespace

// Volumes are not written here, so the file keeps whatever it holds for them. A failed save shows
// only as a log line, since the result is dropped.
void saveLauncherSettings(const ClientConfig& config) {
    if (config.launcherSettingsPath.empty()) return;
    patchLauncherSettings(config.launcherSettingsPath, [&](nlohmann::json& doc) {
        doc["fullscreen"] = config.fullscreen;
        doc["renderer"] = config.vulkan ? "vulkan" : "opengl";
        doc["graphics"] = normalizePreset(config.graphics);
        doc["dlss"] = normalizeDlssMode(config.dlss);
        doc["show_fps"] = config.show_fps;
    });
}

bool saveLauncherSkin(const std::string& path, bool dark) {
    if (path.empty()) return false;
    return patchLauncherSettings(path, [&](nlohmann::json& doc) { doc["ostrum_skin"] = dark ? "dark" : "gold"; });
}

int presetMsaaSamples(const ClientConfig& config) { return presetOf(config).msaa; }
bool presetShadowsEnabled(const ClientConfig& config) { return presetOf(config).shadows; }
int presetShadowMapSize(const ClientConfig& config) { return presetOf(config).shadowMap; }
float presetShadowRange(const ClientConfig& config) { return presetOf(config).shadowRange; }
float presetKeyLightIntensity(const ClientConfig& config) { return presetOf(config).keyLight; }
// Returns the blobShadow column, from 0 for "verylow" to 0.5 for "legend".
float presetSceneThreshold(const ClientConfig& config) { return presetOf(config).blobShadow; }
