#pragma once
// The top bar's two overlays: the language drop-down and the settings dialog.
// Both edit the launcher's settings in place and write the settings file at
// every change; there is nothing to confirm or cancel.

#include "launcher/LauncherScreen.h"

#include <imgui.h>

struct LabelledKey {
    const char* label;
    const char* key;
};

// In the order the overlays show them.
inline constexpr LabelledKey kLanguages[] = {{"Deutsch", "de"}, {"English", "en"}, {"Francais", "fr"}, {"Espanol", "es"}};
inline constexpr LabelledKey kPresets[] = {{"Legend", "legend"}, {"Ultra", "ultra"}, {"Hoch", "high"},
                                           {"Mittel", "medium"}, {"Niedrig", "low"},  {"Sehr niedrig", "verylow"}};
inline constexpr LabelledKey kDlssModes[] = {{"Auto", "auto"},         {"Aus", "off"},           {"Quality", "quality"},
                                             {"Balanced", "balanced"}, {"Perf.", "performance"}, {"DLAA", "dlaa"}};

// The box below the language button at buttonPos (screen pixels), inside the
// launcher window; a row click changes the language (and fetches the news in it).
void drawLanguageMenu(LauncherState& state, ImVec2 buttonPos);

// The darkened full-display window with the 420 x 580 box; closes on
// "Schließen" or a click outside the box that hits no control.
void drawSettingsDialog(LauncherState& state);

// The label of the current preset after "Aktuell: " ("Hoch" for anything unknown).
const char* presetLabel(const std::string& graphics);
