/*
 * Picks a header parser by the path's ending and passes the size on only once both sides are at
 * least 1, so the caller's width and height keep their values on failure.
 */
#include "services/ImageHeader.h"

#include "services/StbImage.h"

#include <webp/decode.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <vector>

namespace {

// Every WebP header (lossy, lossless, extended) lies within its first 30 bytes.
constexpr std::streamsize kWebpHeaderBytes = 64;

// Compares from the last character back and lowers only the path's side, so "a.WEBP" matches; a
// path that is just ".webp" does not.
bool endsWithWebp(const std::string& path) {
    const std::string ending = ".webp";
    if (path.size() <= ending.size()) return false;
    return std::equal(ending.rbegin(), ending.rend(), path.rbegin(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

bool readImageHeader(const std::string& path, int& width, int& height) {
    int w = 0, h = 0;
    if (endsWithWebp(path)) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        std::vector<char> head(static_cast<size_t>(kWebpHeaderBytes));
        in.read(head.data(), kWebpHeaderBytes);
        // A file under 64 bytes puts the stream in a failed state, but gcount still gives the
        // bytes read.
        const std::streamsize got = in.gcount();
        if (got <= 0 || !WebPGetInfo(reinterpret_cast<const uint8_t*>(head.data()), static_cast<size_t>(got), &w, &h))
            return false;
    } else {
        if (!stb_image::infoFromFile(path.c_str(), w, h)) return false;
    }
    if (w < 1 || h < 1) return false;
    width = w;
    height = h;
    return true;
}
