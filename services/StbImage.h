#pragma once
// stb_image's decoders, every format it reads (JPEG, PNG, BMP, PSD, TGA, GIF,
// HDR, PIC, PNM), compiled once for the whole program (StbImage.cpp). Every
// picture decoded with stb_image goes through here, never through
// <stb_image.h> or the system's libstb, whose copy of the decoders hands out
// the heap as it found it: a broken file's picture (a JPEG whose scans leave a
// component out) would show those bytes. Here every buffer starts zeroed, and
// so does every array and variable on the unit's stack where its declaration
// is passed (-ftrivial-auto-var-init=zero, services/CMakeLists.txt): a pixel
// of a BMP naming an entry past its palette is black, not what an earlier
// call left there. Three readers of version 2.27 are worked around: 16-bit
// PNM, read past its buffer; PNG, whose data buffer grows to what a chunk
// claims before the chunk is read, and whose inflated data grows for as long
// as its stream goes on; Radiance, whose float buffer (four times the 8-bit
// picture) is taken before its rows are read. Refused: a PNG with a chunk
// longer than its file; a PNG whose stream inflates past the picture's rows
// (their filter bytes and interlace passes included), its inflated data never
// growing past them (an interlaced picture's data, for which the library's
// first buffer is too short, is inflated once into a buffer of its rows
// first); a Radiance picture whose data does not hold every row.
//
// What holds: a decode costs no more than a valid picture of the size its
// header gives. That is not what its file holds: a few bytes may claim any
// size up to the caller's bound (TGA, BMP, GIF and PNM decode black past
// their data's end) and cost what a real picture of that size does: the
// library's buffers and the caller's copy of its result, two to three times
// the 8-bit picture, and for a Radiance picture with all its data a float
// stage of four times it besides. Any thread.

#include <cstdint>

namespace stb_image {

// The sides of the picture in the bytes (or the file), read from its header
// alone; false when stb_image does not know the format.
bool infoFromMemory(const uint8_t* data, int length, int& width, int& height);
bool infoFromFile(const char* path, int& width, int& height);

// The picture as RGBA8, rows from the top, or null; free it with freePixels.
uint8_t* loadRgbaFromMemory(const uint8_t* data, int length, int& width, int& height);
void freePixels(uint8_t* pixels);

}  // namespace stb_image
