#pragma once
// The kit's drawing functions: text, shapes, cached images, buttons, number
// formatting and asset paths. Screen pixels, packed colours (alpha in the top
// byte, then blue, green, red). Main thread, inside an ImGui frame.

#include "ui/TextRows.h"

#include <imgui.h>

#include <cstddef>
#include <string>
#include <string_view>

// ---- Text (the current font; widths never hide anything after "##")
//
// Texts from the server or a file may have any length. Every kit function here
// caps a text at kMaxShownTextBytes (cut at a character, "…" appended) and draws
// it in runs of at most a few thousand glyphs: one draw call of Dear ImGui 1.86
// past about 16,000 glyphs overflows its 16-bit vertex index and ends the
// program. Lines and runs outside the clip rectangle are left out. Server and
// file texts reach the screen only through these functions (raw ImGui text
// calls are for the program's own short texts).

inline constexpr std::size_t kMaxShownTextBytes = 64 * 1024;

// The text as it is shown: itself, or its first maxBytes cut at a character with "…".
std::string shownText(std::string_view text, std::size_t maxBytes = kMaxShownTextBytes);
// Size in the current font, wrapped at wrapWidth (0: only at line breaks).
ImVec2 textBlockSize(std::string_view text, float wrapWidth);
// Draws the text from pos, wrapped at wrapWidth (0: only at line breaks).
void drawTextBlock(ImDrawList* dl, ImVec2 pos, ImU32 colour, std::string_view text, float wrapWidth);
// The text as an item at ImGui's cursor in the current text colour, wrapped at
// wrapWidth (0: only at line breaks); what TextUnformatted and TextWrapped are
// for the program's own texts.
void textBlock(std::string_view text, float wrapWidth = 0.0f);

// textBlock for a text drawn frame after frame at one width (a chat line): its
// rows are found once and kept in rows, and found again only when the width,
// the font or its size change. Only the rows inside the clip rectangle are drawn.
void wrappedTextBlock(std::string_view text, float wrapWidth, TextRows& rows);

void drawText(ImDrawList* dl, ImVec2 pos, ImU32 colour, std::string_view text);
// Ends at pos.x.
void drawTextRight(ImDrawList* dl, ImVec2 pos, ImU32 colour, std::string_view text);
// Centred in the rectangle, the top-left corner floored to whole pixels.
void drawTextCentered(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 colour, std::string_view text);
float textWidth(std::string_view text);

// One text the kit drew: what the player reads, where, in which colour and size,
// and the draw list's clip rectangle at that moment (x min, y min, x max, y max).
struct DrawnText {
    std::string_view text;
    ImVec2 pos;  // top-left corner
    ImU32 colour;
    float size;  // font size in pixels
    ImVec4 clip;
};
// Test seam: every text the kit draws is also handed to the observer (null:
// none). The client never sets it.
using TextDrawObserver = void (*)(const DrawnText& drawn, void* user);
void setTextDrawObserver(TextDrawObserver observer, void* user);
// One text line centred in the window's remaining content width (shifted left
// when wider), in the font (at its own size) when one is given.
void centeredText(std::string_view text, ImU32 colour, ImFont* font = nullptr);

// ---- Shapes

void fillGradientV(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 top, ImU32 bottom);
void strokeRect(ImDrawList* dl, ImVec2 min, ImVec2 max, ImU32 colour, float rounding, ImDrawFlags corners, float thickness);
// The login screen's painted backdrop from (0, 0) to size.
void drawLoginBackdrop(ImDrawList* dl, ImVec2 size, bool curtains);

// ---- Images from the texture cache by path; nothing is drawn until the texture is ready.

// Stretched over the rectangle, multiplied by the tint; flip mirrors it horizontally.
void drawImage(ImDrawList* dl, const std::string& path, ImVec2 min, ImVec2 max, ImU32 tint = IM_COL32_WHITE, bool flip = false);
// Fitted inside, centred horizontally; align 0 top, 0.5 centre, 1 bottom.
void drawImageContain(ImDrawList* dl, const std::string& path, ImVec2 min, ImVec2 max, float align = 0.5f);
// Fills the rectangle, cropping around the focus point (fractions of the texture).
void drawImageCover(ImDrawList* dl, const std::string& path, ImVec2 min, ImVec2 max, float focusX = 0.5f, float focusY = 0.5f);
// A disc, cropped centred horizontally and from the top.
void drawImageCircle(ImDrawList* dl, const std::string& path, ImVec2 centre, float radius);
// Fitted inside, bottom-aligned, fading out towards the bottom from fadeStart (0 to 0.8).
void drawImageFaded(ImDrawList* dl, const std::string& path, ImVec2 min, ImVec2 max, float fadeStart);
void drawFullWindowImage(ImDrawList* dl, ImVec2 size, const std::string& path);

// ---- Buttons: true in the frame in which they were clicked.

// Each side at least 1 pixel. A disabled button keeps its place and takes the
// click but never reports it, nor hovers.
bool invisibleButtonAt(const char* id, ImVec2 pos, ImVec2 size, bool* hovered = nullptr, bool enabled = true);
bool framedButton(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, float fontDesignSize, bool enabled = true);
// The label may hold line breaks.
bool texturedButton(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, float fontDesignSize, bool enabled,
                    bool bold, ImU32 textColour);
// The same button in the font already pushed: a run of buttons that share a
// font pushes it once (pushUiFont) around them all.
bool texturedButtonInFont(const char* id, ImVec2 pos, ImVec2 size, std::string_view label, bool enabled, ImU32 textColour);
// At ImGui's cursor; the label is also the id.
bool gradientButton(const char* label, ImVec2 size);
// At ImGui's cursor, sized by its label; textColour 0 means the default.
bool tabButton(const char* label, bool selected, ImU32 textColour = 0);

// ---- Other

// German form: "1.234.567,89".
std::string formatNumber(double value, unsigned decimals);
// ASCII and Latin-1 small letters upper-cased.
std::string toUpperUtf8(std::string_view text);
// A web asset path as a local file under the registered App's asset root.
std::string assetPath(const std::string& webPath);
