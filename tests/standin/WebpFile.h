#pragma once
// Writes RGBA pixels as a lossy WebP file; the fixture generators share it.

#include <webp/encode.h>

#include <cstdint>
#include <cstdio>
#include <string>

inline bool writeWebpFile(const std::string& path, const std::uint8_t* rgba, int width, int height, float quality) {
    std::uint8_t* encoded = nullptr;
    const std::size_t size = WebPEncodeRGBA(rgba, width, height, width * 4, quality, &encoded);
    if (size == 0) return false;
    FILE* out = std::fopen(path.c_str(), "wb");
    const bool ok = out && std::fwrite(encoded, 1, size, out) == size;
    if (out) std::fclose(out);
    WebPFree(encoded);
    return ok;
}
