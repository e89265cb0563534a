#pragma once
// PNG files written byte by byte for the picture tests: any header, chunks
// that claim more than they hold, data deflated with zlib (link z).

#include <zlib.h>

#include <cstdint>
#include <string>

namespace png_bytes {

inline void appendBe32(std::string& to, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) to += static_cast<char>((value >> shift) & 0xFF);
}

// A chunk whose length says claimedLength, then its type and the bytes given,
// and no CRC: one that claims more than the file holds.
inline std::string claimingChunk(const char* type, uint32_t claimedLength, const std::string& data) {
    std::string chunk;
    appendBe32(chunk, claimedLength);
    chunk += type;
    chunk += data;
    return chunk;
}

// A whole chunk: its length, its type, its data and their CRC.
inline std::string chunk(const char* type, const std::string& data) {
    std::string whole = claimingChunk(type, static_cast<uint32_t>(data.size()), data);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(whole.data() + 4), static_cast<uInt>(whole.size() - 4));
    appendBe32(whole, static_cast<uint32_t>(crc));
    return whole;
}

// The signature and the header. Colour types: 0 grey, 2 RGB, 3 palette, 4
// grey and alpha, 6 RGBA.
inline std::string start(uint32_t width, uint32_t height, int depth = 8, int colour = 6, bool interlaced = false) {
    std::string header;
    appendBe32(header, width);
    appendBe32(header, height);
    header += {static_cast<char>(depth), static_cast<char>(colour), 0, 0, static_cast<char>(interlaced ? 1 : 0)};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header);
}

}  // namespace png_bytes
