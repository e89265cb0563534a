#pragma once
// SVG drawings to pixels. No shared state: callable from any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

// Rasterises the SVG text so that its larger side is largestSide pixels; gives
// RGBA rows from the top, not premultiplied. False when the text cannot be drawn.
bool rasterizeSvg(const char* svgText, size_t length, int largestSide, int& width, int& height, std::vector<uint8_t>& rgba);
