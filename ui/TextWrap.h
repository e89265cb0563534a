#pragma once
// Word wrapping in the current font and size. Dear ImGui 1.86 wraps by the
// font's scale factor where newer versions take the pixel size; this is the
// one place that knows.

#include <string_view>

// The end of the first line of [text, end) word-wrapped at width. A line stops
// before a line feed (text itself when text starts with one); otherwise it
// takes at least one whole character, however narrow the width.
const char* wrapLineEnd(const char* text, const char* end, float width);

// The height the font reports for the text wrapped at width (as ImGui lays it out).
float wrappedTextHeight(std::string_view text, float width);
