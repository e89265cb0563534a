#pragma once
// The head-up display's shared drawing helpers: its window opener, the framed
// panel of its dialogs, its buttons and its shadowed and shortened texts.
// Free functions without state; main thread, inside an ImGui frame. Sizes are
// pixels times the UI scale, colours packed with alpha in the top byte, then
// blue, green, red.

#include <imgui.h>

#include <string>

// Opens a borderless window covering min..max (each side at least 1 pixel):
// no title bar, no moving, resizing, scrolling or saved settings, no focus on
// appearing. A front window is raised to the top of the display order every
// frame; the others are never raised by a click. Returns its draw list; the
// caller ends it with endHudWindow.
ImDrawList* beginHudWindow(const char* id, ImVec2 min, ImVec2 max, bool front);
// Ends the window and pops the two style values beginHudWindow pushed.
void endHudWindow();

// The framed panel with a title bar of titleHeight; returns the content origin
// just below the title bar at its left edge.
ImVec2 drawHudPanel(ImDrawList* dl, ImVec2 min, ImVec2 max, const std::string& title, float titleHeight);

// Styles: 0 light, 1 dark menu, 2 grey, 3 blue, 4 close cross, 5 danger; any
// other style draws nothing but still clicks. A disabled button never reports
// a click. True in the frame of the click.
bool hudButton(const char* id, ImVec2 pos, ImVec2 size, const std::string& label, int style, bool enabled);

// Text with a one-pixel black shadow whose alpha is the text's.
void drawShadowText(ImDrawList* dl, ImVec2 pos, ImU32 colour, const std::string& text);
// The same, centred in min..max (floored to whole pixels); a larger text overhangs both sides.
void drawShadowTextCentered(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 colour, const std::string& text);

// The text itself when it fits maxWidth in the current font, else its longest
// prefix (never splitting a UTF-8 character) that fits with "..." appended;
// "..." alone when not even one character fits.
std::string ellipsizeText(const std::string& text, float maxWidth);

// Red, green and blue times factor, clamped to 0..255 and truncated; alpha kept.
ImU32 scaleColor(ImU32 colour, float factor);

// The text eight times in translucent black one pixel around pos, then in
// colour at pos: readable over any background. A null text draws nothing.
void drawOutlinedText(ImDrawList* dl, ImVec2 pos, ImU32 colour, const char* text);

// formatNumber with maxDecimals decimals, trailing zeros of the decimals
// removed down to minDecimals, and the comma too when no decimal is left:
// (2.5, 0, 2) "2,5", (1234.5, 1, 2) "1.234,5", (7, 1, 2) "7,0".
std::string formatDecimalTrim(double value, int minDecimals, int maxDecimals);

// The translated label of an alloy type ("tin", "poison", "fire", "gold",
// exactly so); "" for any other type. Never null.
const char* alloyLabel(const std::string& type);

// "#RRGGBB" as an opaque colour; the fallback for any text that is not seven
// bytes beginning with "#" or whose hexadecimal reading (as strtoul reads it)
// finds no digit or overflows. "#12ZZZZ" reads 0x12 alone.
ImU32 parseHexColor(const std::string& text, ImU32 fallback);

// The skill orb's dashed ring around centre: dashes of 5.2 s with gaps of
// 3.1 s from the top, clockwise, the last dash cut at the full circle.
void drawDashedRing(ImDrawList* dl, ImVec2 centre, float radius, float thickness);
