// The settings window: graphics preset, frame counter and DLSS mode, written
// to the launcher settings file with every click; floor brightness and
// permanent dust for this arena only.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/HudWidgets.h"
#include "config/LauncherSettings.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"
#include "vulkan/Dlss.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// One button of a choice grid. The value string does two jobs: it is compared with the normalised
// setting to light the button, and it is what a click stores in the config. The label pointer is
// read only when labelKey is null, so entries with a key may leave it null.
struct SettingsChoice {
    const char* id;
    const char* labelKey;  // null: the label below is shown untranslated
    const char* label;
    const char* value;
};

// Table order is screen order, three to a row: legend, ultra and high above medium, low and
// verylow. The drawing loop counts to a literal 6, and a third row would start at 76 units and run
// into the text line at 80.
constexpr SettingsChoice kPresetChoices[] = {
    {"##gfxleg", "arena.gfxLegend", nullptr, "legend"}, {"##gfxult", "arena.gfxUltra", nullptr, "ultra"},
    {"##gfxhi", "arena.gfxHigh", nullptr, "high"},      {"##gfxmid", "arena.gfxMid", nullptr, "medium"},
    {"##gfxlo", "arena.gfxLow", nullptr, "low"},        {"##gfxvl", "arena.gfxVlow", nullptr, "verylow"},
};

// Filled and drawn like the presets, but mixing translated and fixed labels. A value must be
// spelled exactly as normalizeDlssMode returns it, or its button stays unlit after being chosen.
constexpr SettingsChoice kDlssChoices[] = {
    {"##dlauto", nullptr, "AUTO", "auto"},     {"##dloff", "arena.off", nullptr, "off"},
    {"##dlq", nullptr, "QUALITY", "quality"},  {"##dlb", nullptr, "BALANCED", "balanced"},
    {"##dlp", nullptr, "PERF", "performance"}, {"##dlaa", nullptr, "DLAA", "dlaa"},
};

// Sizes are design units times uiScale, with a floor of 6 pixels: 9 at scale 0.5 would be 4.5 and
// becomes 6. Each call needs a matching popFont.
void pushSettingsFont(bool bold, float designSize) {
    const UiFonts& fonts = uiFonts();
    pushFontAt(bold ? fonts.verdanaBold : fonts.verdana, std::max(designSize * uiScale(), 6.0f));
}

// A black copy one pixel right and down, then the text.
void drawDroppedText(ImDrawList* dl, ImVec2 pos, ImU32 colour, const std::string& text) {
    // Draw order is paint order, so the black copy has to come first. Its offset is one real pixel
    // and does not grow with the scale.
    drawText(dl, ImVec2(pos.x + 1.0f, pos.y + 1.0f), 0xFF000000, text);
    drawText(dl, pos, colour, text);
}

// Expects a normalised preset. "high" has no test of its own: it shares the last return with any
// string not listed.
const char* presetLabelKey(const std::string& preset) {
    if (preset == "legend") return "arena.gfxLegend";
    if (preset == "ultra") return "arena.gfxUltra";
    if (preset == "medium") return "arena.gfxMid";
    if (preset == "low") return "arena.gfxLow";
    if (preset == "verylow") return "arena.gfxVlow";
    return "arena.gfxHigh";
}

// The checkbox look of this window, at an explicit font size (1.86 keeps a
// widget at the size of the font pushed around it).
bool settingsCheckbox(const std::string& label, bool* value) {
    pushSettingsFont(false, 9.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, 0xFF9BC8DC);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0xFF09121B);
    ImGui::PushStyleColor(ImGuiCol_CheckMark, 0xFF00D7FF);
    // ImGui flips the bool itself and returns true only in the frame of the change, so a caller
    // has nothing left to do but save.
    const bool changed = ImGui::Checkbox(label.c_str(), value);
    ImGui::PopStyleColor(3);
    popFont();
    return changed;
}

}  // namespace

// Rebuilt every frame. Clicks write straight into the config or the screen's own members, and
// drawing goes to the list from beginHudWindow, which is why the list parameter has no name.
void ArenaScreen::drawSettings(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    ClientConfig& config = app->config;
    // The width gives way on a narrow display, the height does not: at scale 1 on a display 400
    // high, the top edge lands at -20.
    const ImVec2 size(std::min(display.x - 20.0f * s, 460.0f * s), 440.0f * s);
    const ImVec2 min((display.x - size.x) * 0.5f, (display.y - size.y) * 0.5f);
    const ImVec2 max(min.x + size.x, min.y + size.y);
    ImDrawList* dl = beginHudWindow("##settings", min, max, true);
    const ImVec2 content = drawHudPanel(dl, min, max, translateKey("arena.settings"), 24.0f * s);
    const float cx = content.x;
    const float cy = content.y;
    const float ox = cx + 12.0f * s;
    // The 36 units are a margin of 12 on either side plus two gaps of 6, so three buttons end
    // exactly 12 units before the right edge.
    const float bw = (max.x - cx - 36.0f * s) / 3.0f;
    const auto column = [&](int i) { return ox + static_cast<float>(i % 3) * (bw + 6.0f * s); };
    const auto choiceLabel = [](const SettingsChoice& c) {
        return std::string(c.labelKey != nullptr ? translateKey(c.labelKey) : c.label);
    };

    pushSettingsFont(true, 10.0f);
    drawShadowText(dl, ImVec2(ox, cy + 10.0f * s), 0xFF99BBEE, translateKey("arena.gfx"));
    popFont();

    // Taken once before the buttons, so the highlight and the line naming the current preset agree
    // within a frame. A click shows in both from the next frame.
    const std::string preset = normalizePreset(config.graphics);
    for (int i = 0; i < 6; ++i) {
        const SettingsChoice& c = kPresetChoices[i];
        const ImVec2 pos(column(i), cy + 28.0f * s + 24.0f * s * static_cast<float>(i / 3));
        if (hudButton(c.id, pos, ImVec2(bw, 20.0f * s), choiceLabel(c), preset == c.value ? 3 : 2, true)) {
            config.graphics = c.value;
            app->saveSettings();
        }
    }

    pushSettingsFont(false, 9.0f);
    drawShadowText(dl, ImVec2(ox, cy + 80.0f * s), 0xFFA8B8C4,
                   std::string(translateKey("arena.now")) + translateKey(presetLabelKey(preset)) +
                       translateKey("arena.restart"));
    popFont();

    ImGui::SetCursorScreenPos(ImVec2(ox, cy + 100.0f * s));
    // ImGui hides the part from ## on but still counts it in the widget's id. The top bar reads
    // the same flag, so the counter follows without a restart.
    if (settingsCheckbox(std::string(translateKey("arena.fps")) + "##setfps", &config.show_fps)) app->saveSettings();

    pushSettingsFont(true, 10.0f);
    drawShadowText(dl, ImVec2(ox, cy + 122.0f * s), 0xFF99BBEE, "DLSS (VULKAN + RTX)");
    popFont();

    // "ultra" is no mode of these buttons: it normalises to itself and lights none.
    const std::string mode = normalizeDlssMode(config.dlss);
    for (int i = 0; i < 6; ++i) {
        const SettingsChoice& c = kDlssChoices[i];
        const ImVec2 pos(column(i), cy + 138.0f * s + 22.0f * s * static_cast<float>(i / 3));
        if (hudButton(c.id, pos, ImVec2(bw, 18.0f * s), choiceLabel(c), mode == c.value ? 3 : 2, true)) {
            config.dlss = c.value;
            app->saveSettings();
        }
    }

    pushSettingsFont(false, 8.0f);
    drawDroppedText(dl, ImVec2(ox, cy + 186.0f * s), 0xFFA8B8C4, dlss::statusText());
    drawShadowText(dl, ImVec2(ox, cy + 198.0f * s), 0xFF7090A0, dlss::pluginStatusText());
    popFont();

    pushSettingsFont(true, 10.0f);
    drawDroppedText(dl, ImVec2(ox, cy + 216.0f * s), 0xFF99BBEE, translateKey("arena.floor"));
    popFont();

    pushSettingsFont(false, 9.0f);
    const std::string bright = translateKey("arena.bright");
    // Measured under the font the label is drawn with. The width is needed twice: to set the label
    // against the right edge and to shorten the slider.
    const float brightWidth = textWidth(bright);
    drawDroppedText(dl, ImVec2(ox, cy + 236.0f * s), 0xFF9BC8DC, translateKey("arena.dark"));
    drawDroppedText(dl, ImVec2(max.x - 18.0f * s - brightWidth, cy + 236.0f * s), 0xFF9BC8DC, bright);

    ImGui::SetCursorScreenPos(ImVec2(cx + 56.0f * s, cy + 234.0f * s));
    // The slider ends 30 units plus the label width before the right edge and the label starts at
    // 18 plus that width, which leaves a gap of 12.
    ImGui::PushItemWidth(max.x - cx - 86.0f * s - brightWidth);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0xFF09121B);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0xFF101D2B);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0xFF101D2B);
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, 0xFF50A0C9);
    ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, 0xFF00D7FF);
    ImGui::PushStyleColor(ImGuiCol_Text, 0xFF9BC8DC);
    // The slider works in whole percent while the member holds a factor, 1.25 being 125. Rounding
    // keeps a product just under a whole number from losing a percent.
    int percent = static_cast<int>(std::lround(floorBrightness * 100.0f));
    // Clamped also when Ctrl+click turns it into a field for typed numbers.
    if (ImGui::SliderInt("##floorb", &percent, 50, 150, "", ImGuiSliderFlags_AlwaysClamp))
        floorBrightness = static_cast<float>(percent) / 100.0f;
    ImGui::PopStyleColor(6);
    ImGui::PopItemWidth();
    // Reads percent after the slider has run, so the number follows a drag in the same frame.
    drawShadowText(dl, ImVec2(ox, cy + 254.0f * s), 0xFFA8B8C4,
                   std::string(translateKey("arena.floorPct")) + std::to_string(percent) + "%");
    popFont();

    pushSettingsFont(true, 10.0f);
    drawDroppedText(dl, ImVec2(ox, cy + 276.0f * s), 0xFF99BBEE, translateKey("arena.dustTitle"));
    popFont();

    ImGui::SetCursorScreenPos(ImVec2(ox, cy + 292.0f * s));
    // The result is dropped because the checkbox has already written dustPermanent and this
    // setting is not saved.
    settingsCheckbox(std::string(translateKey("arena.dustPerm")) + "##set", &dustPermanent);

    if (hudButton("##setclose", ImVec2((min.x + max.x) * 0.5f - 65.0f * s, max.y - 40.0f * s),
                  ImVec2(130.0f * s, 24.0f * s), translateKey("arena.cancel"), 2, true))
        settingsOpen = false;
    // Also reached in the frame of the close click, since that only clears a flag: every
    // beginHudWindow gets its end.
    endHudWindow();
}
