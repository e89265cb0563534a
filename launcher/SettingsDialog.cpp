/*
 * Draws two overlays as immediate-mode ImGui code, rebuilding layout and reading input on each
 * call and keeping no state of its own. Values live in the LauncherState passed in, so a control
 * changes state.settings directly and later drawing in the same call sees the new value. The
 * language menu acts only when the picked key differs from the stored one. The dialog collects the
 * results of its controls in one flag and writes the settings file at most once per call, after
 * the last control. Both close by clearing their open flag in the state.
 */
#include "launcher/SettingsDialog.h"

#include "config/LauncherSettings.h"
#include "launcher/LauncherWidgets.h"
#include "ui/Draw.h"

#include <string>

// ---- Language drop-down

void drawLanguageMenu(LauncherState& state, ImVec2 buttonPos) {
    const float s = launcherUiScale;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 min(buttonPos.x, buttonPos.y + 26 * s);
    // The height is four rows of 24 plus 4 of padding above and below, 104 at scale 1. The 4 here
    // and in the loop must follow the number of entries in kLanguages.
    const ImVec2 max(min.x + 120 * s, min.y + (4 * 24 + 8) * s);
    dl->AddRectFilled(min, max, rgbToColor(0x1C0E0A), 4 * s);
    dl->AddRect(min, max, rgbToColor(0x8A6844), 4 * s, 0, 1.0f);

    pushLauncherFont(fontRegular, 13);
    int chosen = -1;
    for (int i = 0; i < 4; ++i) {
        const ImVec2 row(min.x + 4 * s, min.y + 4 * s + static_cast<float>(i) * 24 * s);
        bool hovered = false;
        // The rows share the id "lng", so the pushed index is what keeps their clicks apart.
        ImGui::PushID(i);
        if (invisibleButtonAt("lng", row, ImVec2(108 * s, 22 * s), &hovered)) chosen = i;
        ImGui::PopID();
        const bool current = state.settings.language == kLanguages[i].key;
        drawText(dl, ImVec2(row.x + 8 * s, row.y + 2 * s), hovered || current ? rgbToColor(0xF0D48A) : rgbToColor(0xF4EADC),
                 kLanguages[i].label);
    }
    popFont();
    if (chosen < 0) return;

    // A click on any row closes the menu, but the current language stops at the next test, without
    // a file write or a news request.
    state.languageMenuOpen = false;
    if (state.settings.language == kLanguages[chosen].key) return;
    state.settings.language = kLanguages[chosen].key;
    writeLauncherSettings(state.settings, state.settingsPath);
    // The new key is already stored at this point, so requestNews gets a state that holds the
    // chosen language.
    defaultNewsBoard(state.board);
    requestNews(state);
}

// ---- Settings dialog

const char* presetLabel(const std::string& graphics) {
    // The result points to a string literal, so callers neither free it nor depend on the lifetime
    // of graphics.
    for (const LabelledKey& preset : kPresets)
        if (graphics == preset.key) return preset.label;
    return "Hoch";
}

namespace {

// Two rows of three main buttons; the current key is outlined. True when one
// was clicked (a click always counts as a change, also on the current key).
bool drawChoiceGrid(const LabelledKey (&choices)[6], std::string& current, float x, float y, float width, float height,
                    float gap, float rowStep) {
    const float s = launcherUiScale;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    bool changed = false;
    for (int i = 0; i < 6; ++i) {
        // The remainder gives the column and the integer division the row: i = 4 lands in column 1
        // of row 1.
        const ImVec2 at(x + static_cast<float>(i % 3) * (width + gap), y + static_cast<float>(i / 3) * rowStep);
        if (drawMainButton(choices[i].label, at, ImVec2(width, height), true)) {
            // Stored before the outline test below, so a clicked button is outlined in the same
            // pass.
            current = choices[i].key;
            changed = true;
        }
        if (current == choices[i].key)
            dl->AddRect(at, ImVec2(at.x + width, at.y + height), rgbToColor(0xF0D878), 0.0f, 0, 2 * s);
    }
    return changed;
}

void drawLabel(ImDrawList* dl, ImVec2 at, const char* text) {
    pushLauncherFont(fontBold, 10);
    drawText(dl, at, rgbToColor(0xEEBB99), text);
    popFont();
}

}  // namespace

void drawSettingsDialog(LauncherState& state) {
    const float s = launcherUiScale;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImDrawList* dl = beginDisplayLayer("##settings-modal");
    LauncherSettings& settings = state.settings;
    bool changed = false;

    dl->AddRectFilled(ImVec2(0, 0), display, rgbColor(0x000000, 0xAA));
    // Half of the space left over centres the box: a 1920 x 1080 display at scale 1 puts its
    // corner at (750, 250).
    const ImVec2 boxMin((display.x - 420 * s) * 0.5f, (display.y - 580 * s) * 0.5f);
    const ImVec2 boxMax(boxMin.x + 420 * s, boxMin.y + 580 * s);
    fillGradientV(dl, boxMin, boxMax, rgbToColor(0xD4B068), rgbToColor(0x8B6914));
    dl->AddRect(boxMin, boxMax, rgbToColor(0x5A4010), 0.0f, 0, 2 * s);
    // The body is painted 6 units inside the box, which leaves the gradient visible as a frame.
    const ImVec2 bodyMin(boxMin.x + 6 * s, boxMin.y + 6 * s);
    const ImVec2 bodyMax(boxMax.x - 6 * s, boxMax.y - 6 * s);
    dl->AddRectFilled(bodyMin, bodyMax, rgbToColor(0x4A0808));
    const float bandBottom = bodyMin.y + 28 * s;
    fillGradientV(dl, bodyMin, ImVec2(bodyMax.x, bandBottom), rgbToColor(0x6A1010), rgbToColor(0x3A0404));
    pushLauncherFont(fontBold, 12);
    const std::string title = toUpperUtf8("Einstellungen");
    // The width is measured with the same font and the same 0.06 spacing as the drawing; if they
    // differ, the title is no longer centred.
    drawSpacedText(dl,
                   ImVec2(bodyMin.x + (bodyMax.x - bodyMin.x - measureSpacedText(title, 0.06f)) * 0.5f,
                          bodyMin.y + (28 * s - fontSize()) * 0.5f),
                   rgbToColor(0xDCC89B), title, 0.06f);
    popFont();

    const float x = bodyMin.x + 12 * s;
    const float w = bodyMax.x - bodyMin.x;

    // From here y runs down the box, and each step must cover the height of the control just
    // drawn.
    float y = bandBottom + 12 * s;
    drawLabel(dl, ImVec2(x, y), "GRAFIKQUALITÄT");
    y += 20 * s;
    // Normalised first because the grid and presetLabel compare keys exactly. This alone does not
    // set changed, so it causes no file write.
    settings.graphics = normalizePreset(settings.graphics);
    // At scale 1, w is 408 and a button (408 - 36) / 3 = 124 wide; three of them and two gaps of 6
    // fill 384, leaving 12 on each side. The |= form evaluates its right side even when changed is
    // already true; a short-circuiting || would skip drawing the control.
    changed |= drawChoiceGrid(kPresets, settings.graphics, x, y, (w - 36 * s) / 3, 26 * s, 6 * s, 32 * s);

    y += 72 * s;
    pushLauncherFont(fontRegular, 10);
    drawText(dl, ImVec2(x, y), rgbToColor(0xC4B8A8), std::string("Aktuell: ") + presetLabel(settings.graphics));
    popFont();

    y += 22 * s;
    changed |= drawCheckbox("FPS-Zähler in der Arena anzeigen", &settings.showFps, ImVec2(x, y));

    y += 22 * s;
    drawLabel(dl, ImVec2(x, y), "DLSS (Vulkan + RTX)");
    y += 18 * s;
    settings.dlss = normalizeDlssMode(settings.dlss);
    // The gaps are 5 here, so 34 is subtracted instead of 36 and the grid again fills 384.
    changed |= drawChoiceGrid(kDlssModes, settings.dlss, x, y, (w - 34 * s) / 3, 24 * s, 5 * s, 30 * s);

    y += 70 * s;
    changed |= drawCheckbox("Im Vollbild-Modus starten", &settings.fullscreen, ImVec2(x, y));
    y += 24 * s;
    changed |= drawCheckbox("Vulkan-Renderer (Beta)", &settings.vulkan, ImVec2(x, y));

    y += 28 * s;
    changed |= drawVolumeSlider("##mus", "MUSIK", &settings.musicVolume, ImVec2(x, y), w - 24 * s);
    y += 48 * s;
    changed |= drawVolumeSlider("##sfx", "SOUNDEFFEKTE", &settings.sfxVolume, ImVec2(x, y), w - 24 * s);

    if (changed) writeLauncherSettings(settings, state.settingsPath);

    const ImVec2 closeAt(bodyMin.x + (w - 120 * s) * 0.5f, bodyMax.y - 38 * s);
    if (drawMainButton("Schließen", closeAt, ImVec2(120 * s, 26 * s), true)) state.settingsOpen = false;

    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const bool outside = mouse.x < boxMin.x || mouse.x > boxMax.x || mouse.y < boxMin.y || mouse.y > boxMax.y;
    // The comparisons are strict, so a click on the box's edge counts as inside, and one on an
    // empty part of the body does nothing.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsAnyItemHovered() && outside) state.settingsOpen = false;
    // Closing only clears settingsOpen, so the window is ended here in that pass too.
    ImGui::End();
}
