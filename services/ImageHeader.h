#pragma once
// The size a picture file declares, read from its first bytes: a caller can
// refuse a picture that is too large before anything of it is decoded.

#include <string>

// PNG, JPEG and the other stb_image formats, and WebP (chosen by the ending
// ".webp"). False when the file cannot be read or its header is not one of
// those; SVG drawings have no such header and give false too. Any thread.
bool readImageHeader(const std::string& path, int& width, int& height);
