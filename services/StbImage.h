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
// call left there. Two readers of version 2.27 that show other memory are
// still worked around: 16-bit PNM, read past its buffer, and Radiance cut
// short, whose reader can jump past the declaration of the stack array it
// then reads a pixel into (a row of run-length width opening with a flat
// pixel), so the zeroing alone misses it. A Radiance picture cut short
// inside a run-length coded row, which that reader would never be done with,
// is refused. Any thread.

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
