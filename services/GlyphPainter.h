#pragma once
// Single characters of one font face drawn into RGBA pixels with FreeType:
// antialiased, any pixel size, rotated about their baseline origin. Used where
// text has to end up inside an image rather than in the user interface.
//
// The face is opened once, when the painter is made. drawChar may be called
// from any thread: the face is shared and its use is serialised inside.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct GlyphColour {
    uint8_t r = 0, g = 0, b = 0;
};

class GlyphPainter {
public:
    // Opens the first of the files FreeType can read as a face.
    explicit GlyphPainter(const std::vector<std::string>& fontFiles);
    ~GlyphPainter();
    GlyphPainter(const GlyphPainter&) = delete;
    GlyphPainter& operator=(const GlyphPainter&) = delete;

    // False when none of the files could be opened; drawChar then draws nothing.
    bool ok() const;
    // The file the face came from, "" when none.
    const std::string& fontFile() const;

    // Draws one character (a Unicode code point) with its baseline origin at
    // (x, y) in pixels (y down), an em of pixelHeight pixels, turned by angle
    // radians counter-clockwise on screen about (pivotX, pivotY). Each pixel's
    // colour moves towards the glyph colour by the glyph's coverage; alpha is
    // left alone. Pixels outside width x height are clipped; nothing is drawn
    // when rgba holds fewer than width x height x 4 bytes. False when no
    // glyph could be rendered.
    bool drawChar(uint32_t codepoint, float x, float y, float pivotX, float pivotY, int pixelHeight, float angle,
                  GlyphColour colour, uint8_t* rgba, int width, int height, std::size_t bufferSize) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
