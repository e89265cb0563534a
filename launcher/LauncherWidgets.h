#pragma once
// The launcher's own small widget family, drawn into the current window's draw
// list and made clickable with invisible buttons, with the text helpers it
// needs and its four fonts. Every length is in UI units (times
// launcherUiScale); "pixel" means an unscaled length. Main thread, inside an
// ImGui frame (but for the fonts' loading, which runs outside one).

#include "ui/UiKit.h"

#include <imgui.h>

#include <string>
#include <vector>

// Display width in pixels / 1080, set at the start of every frame.
extern float launcherUiScale;

// ---- Fonts

// One of the launcher's faces: the file it came from and its baked sizes.
// Dear ImGui 1.86 bakes a font at one size, so each face is baked at the sizes
// the launcher draws it at (design size x launcherUiScale) and baked again
// when that scale changes.
struct LauncherFont {
    BakedFace face;
};

extern LauncherFont fontRegular;
extern LauncherFont fontBold;
extern LauncherFont fontSerifBold;
extern LauncherFont fontSerif;

// The first file of the list that exists and loads as a font, baked at each
// pixel size; ImGui's built-in font when none does. Adds to the atlas, which
// the caller builds.
LauncherFont pickFontFile(const std::vector<std::string>& paths, const std::vector<float>& pixelSizes);

// Empties the atlas and bakes the faces for this UI scale from this system's
// candidates (Sans, Sans bold, Serif; Serif bold only when no Serif file
// loads), then builds the atlas. Outside a frame; the caller uploads the atlas
// texture afterwards.
void loadLauncherFonts(float scale);
// The scale the fonts were last baked for (0 before the first load).
float launcherFontScale();

// The heading's face: the serif, else the bold serif when only that has a file.
const LauncherFont& headingFont();

// Pushes the face at units x launcherUiScale pixels; pair with popFont.
void pushLauncherFont(const LauncherFont& font, float units);

// ---- Colours and text

// 0xRRGGBB with an opacity clamped to 0..1, times 255, truncated.
ImU32 rgbToColor(int rgb, float opacity = 1.0f);

// Byte length of the UTF-8 character starting with this byte (1 to 4).
size_t utf8CharLength(unsigned char lead);

// Width in the current font of the text drawn one character at a time, each
// followed by spacing x the font size.
float measureSpacedText(const std::string& text, float spacing);
void drawSpacedText(ImDrawList* dl, ImVec2 pos, ImU32 colour, const std::string& text, float spacing);

// Lines of at most width pixels in the current font: paragraphs at "\n" (a
// trailing "\r" dropped), words at single spaces, a word wider than the line
// broken between characters. Every paragraph gives at least one line.
std::vector<std::string> wrapText(const std::string& text, float width);

// ---- Widgets

// What the title-bar buttons and the progress rows share within one frame.
struct WidgetContext {
    ImDrawList* drawList = nullptr;
    ImU32 textColour = 0;
    std::string rowText;  // the progress rows' caption
    float left = 0.0f;    // x of the progress rows, in pixels
    float right = 0.0f;
};

// A 26 x 20 button with a glyph; true when clicked.
// Begins a window over the whole display without padding, border, title,
// background or scrolling, for drawing straight into its draw list (returned);
// paired with ImGui::End.
ImDrawList* beginDisplayLayer(const char* id, ImGuiWindowFlags extraFlags = 0);
bool drawTitleBarButton(const WidgetContext& context, const char* id, ImVec2 pos, const char* glyph);
// A check box with its label (also its id); a click toggles the value.
bool drawCheckbox(const char* label, bool* value, ImVec2 pos);
// The launcher's big button; only a click while enabled counts.
bool drawMainButton(const char* label, ImVec2 pos, ImVec2 size, bool enabled);
// One progress row at *y (captions, then the bar); moves *y below it.
void drawProgressPanel(const WidgetContext& context, float* y, float fraction, int rgbLeft, int rgbRight);
// A 0..100 slider; true in a frame in which the value changed.
bool drawVolumeSlider(const char* id, const char* label, int* value, ImVec2 pos, float width);
