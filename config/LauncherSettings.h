#pragma once
// config/launcher_settings.json, shared with the launcher: display and sound
// settings, the graphics preset and DLSS mode vocabularies, and what each preset selects.

#include "config/ClientConfig.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

// "verylow", "low", "medium", "high", "ultra" or "legend"; anything unknown is "high".
std::string normalizePreset(const std::string& text);
// "off", "auto", "dlaa", "quality", "balanced", "performance" or "ultra"; anything unknown is "auto".
std::string normalizeDlssMode(const std::string& text);

// Merges the file into the configuration and remembers the path for saving.
void loadLauncherSettings(ClientConfig& config, const std::string& path);
// Rewrites the five display keys, keeping every other key of the file.
void saveLauncherSettings(const ClientConfig& config);
// Stores the main frame's skin as "ostrum_skin" ("dark" or "gold"), keeping
// every other key. A file that does not parse is left alone; false when
// nothing was written.
bool saveLauncherSkin(const std::string& path, bool dark);

// A volume as stored by either program, as a fraction 0..1: a JSON integer is a
// whole percentage, a float up to 1 is a fraction, a larger float a percentage.
// Returns false (and leaves out unchanged) for anything but a number.
bool readVolume(const nlohmann::json& value, float& out);
// The launcher's reading of the volume under key in a settings object: the same
// rule as a whole percentage 0..100 (nearest, halves away from zero); fallback
// when the key is missing or holds anything but a number.
int readVolume(const nlohmann::json& object, const std::string& key, int fallback);

int presetMsaaSamples(const ClientConfig& config);
bool presetShadowsEnabled(const ClientConfig& config);
int presetShadowMapSize(const ClientConfig& config);
float presetShadowRange(const ClientConfig& config);
float presetKeyLightIntensity(const ClientConfig& config);
// Strength of the soft blob shadows under characters and objects; 0 draws none.
float presetSceneThreshold(const ClientConfig& config);
