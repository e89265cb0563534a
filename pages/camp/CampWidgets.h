#pragma once
// The camp's drawing functions on top of the UI kit: buttons in its two skins,
// the amount preset selector, section titles, panel backgrounds, wrapped text
// and the frame of its modal windows. They draw into the current window and
// keep no state. Lengths are screen pixels; colours ImGui's 0xAABBGGRR.

#include <imgui.h>

#include <string_view>

// The purchase amounts a preset index stands for.
inline constexpr int kAmountPresets[5] = {10, 20, 50, 100, 500};
// The preset of an index clamped to 0..4.
int amountPresetValue(int index);

// The dark skin's picture button; true when clicked (only while enabled).
bool campImageButton(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, float fontSize, bool enabled);
// The row buttons' font, bold 7: an item row pushes it once for all its
// buttons and pops it with popFont.
void pushCampRowButtonFont();
// A row button in the current skin, in the font pushCampRowButtonFont pushed.
bool campRowButton(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, bool enabled);
// Always enabled.
bool campBeltButton(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, bool selected);
// style 0 blue, 1 green, 2 silver; the label upper-cased.
bool campColourButton(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, int style, bool enabled,
                      float fontSize);
// The upper-cased label's width in bold fontSize plus 28 content units, at least minWidth.
float campButtonWidth(std::string_view label, float fontSize, float minWidth);

void campPanelBackground(ImDrawList* dl, ImVec2 min, ImVec2 max);

// A box showing the preset of index; a click opens the list of presets. True
// when a line was chosen (index then holds it).
bool amountPresetSelector(const char* id, ImVec2 pos, ImVec2 size, int& index);

// The title bar in bold 10 across width; its height.
float drawSectionTitle(ImDrawList* dl, ImVec2 pos, float width, std::string_view text);

// In the current font: word-wrapped lines centred across width, or the text
// wrapped from the left edge. The height taken.
float drawWrappedTextCentered(ImDrawList* dl, ImVec2 pos, float width, ImU32 colour, std::string_view text, bool centred);

// Paragraphs split at line feeds, each word-wrapped at wrapWidth, one line per
// lineHeight with the text centred in it. A null draw list only measures.
float drawWrappedLines(ImDrawList* dl, ImVec2 pos, float wrapWidth, ImU32 colour, std::string_view text, float lineHeight);

// Pushes three colours and two style variables for the next modal window;
// the caller pops them right after opening it.
void pushCampModalStyle();
// The left button went down this frame outside the current window.
bool clickedOutsideWindow();
// Glow, gradient and outlines around the current window.
void drawCampModalFrame();
