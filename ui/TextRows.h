#pragma once
// The rows of a wrapped text as a caller keeps them between frames (made and
// drawn by wrappedTextBlock, ui/Draw.h). Plain data, without ImGui, so that a
// record which outlives a frame can hold it.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

struct TextRows {
    std::vector<std::pair<uint32_t, uint32_t>> rows;  // byte ranges of the shown text
    float width = 0.0f;                               // of the widest row
    // What the rows were made for: another width, font, size or length makes them anew.
    float wrapWidth = -1.0f;
    const void* font = nullptr;
    float fontSize = 0.0f;
    std::size_t textBytes = 0;
};
