#include "services/StbImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// What a realloc adds is zeroed like the rest.
void* growZeroed(void* p, std::size_t oldSize, std::size_t newSize) {
    void* grown = std::realloc(p, newSize);
    if (grown && newSize > oldSize) std::memset(static_cast<unsigned char*>(grown) + oldSize, 0, newSize - oldSize);
    return grown;
}

}  // namespace

// The decoders write only what the file gives them; a buffer part no data
// reaches (a JPEG component no scan covers, say) must not carry old heap bytes.
#define STBI_MALLOC(size) std::calloc(1, (size))
#define STBI_REALLOC_SIZED(p, oldSize, newSize) growZeroed((p), (oldSize), (newSize))
#define STBI_FREE(p) std::free(p)
// Our own copy: its names stay in this file and never meet libstb's, which the
// program links too (the UI library's fonts come from it).
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {

// stb_image 2.27 turns a 16-bit PNM's channels into the ones asked for as if
// they had 8 bits, then reads its 16-bit samples from that buffer, past its
// end; and it takes each sample's low byte as the high one. Such a file is
// read in its own channels here, and each sample's high byte kept.
bool isSixteenBitPnm(const uint8_t* data, int length) {
    stbi__context s;
    stbi__start_mem(&s, data, length);
    return stbi__pnm_is16(&s) != 0;
}

uint8_t* sixteenBitPnmToRgba(const uint8_t* data, int length, int& width, int& height) {
    int channels = 0;
    stbi_us* samples = stbi_load_16_from_memory(data, length, &width, &height, &channels, 0);
    if (!samples) return nullptr;
    uint8_t* rgba = nullptr;
    if ((channels == 1 || channels == 3) && stbi__mad3sizes_valid(width, height, 4, 0))
        rgba = static_cast<uint8_t*>(stbi__malloc_mad3(width, height, 4, 0));
    if (rgba) {
        // The samples are as the file has them: big-endian, the high byte first.
        const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
        const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        for (std::size_t i = 0; i < pixels; ++i) {
            const uint8_t* in = bytes + i * static_cast<std::size_t>(channels) * 2;
            uint8_t* out = rgba + i * 4;
            out[0] = in[0];
            out[1] = channels == 3 ? in[2] : in[0];
            out[2] = channels == 3 ? in[4] : in[0];
            out[3] = 255;
        }
    }
    stbi_image_free(samples);
    return rgba;
}

// stb_image 2.27 takes memory for what a header claims before it reads the
// data: a PNG chunk's length (the data buffer grows to it, and its growth is
// zeroed here), a Radiance picture's sides (a float buffer four times the
// 8-bit picture). A file whose data cannot be there is refused first, so a
// few bytes never cost more than the picture they describe.

// False for a PNG with a chunk longer than the bytes after its header, before
// the end chunk. The library refuses such a file anyway: it never reaches an
// end chunk.
bool pngChunksFit(const uint8_t* data, int length) {
    static constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (length < 8 || std::memcmp(data, kSignature, sizeof kSignature) != 0) return true;
    const auto be32 = [data](std::size_t at) {
        return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) |
               uint32_t{data[at + 3]};
    };
    const auto size = static_cast<std::size_t>(length);
    for (std::size_t at = 8; size - at >= 8;) {
        const uint32_t chunkLength = be32(at);
        if (be32(at + 4) == 0x49454E44u) return true;  // IEND: the library reads no further
        at += 8;
        if (chunkLength > size - at) return false;
        at += chunkLength;
        at += std::min<std::size_t>(4, size - at);  // the CRC
    }
    return true;
}

bool isRadiance(const uint8_t* data, int length) {
    stbi__context s;
    stbi__start_mem(&s, data, length);
    return stbi__hdr_test(&s) != 0;
}

// True when the data holds every byte stb_image 2.27 reads for a Radiance
// picture's pixels, walked as the library reads them (casts included), and
// the library would decode it. A picture cut short is refused: the library
// would take its float buffer first, then show a pixel past the data's end
// from a stack array it jumps into past its declaration (a row of run-length
// width opening with a flat pixel), or never be done with a run-length row
// (it reads each missing count as an empty dump).
bool radianceDataHoldsEveryRow(const uint8_t* data, int length) {
    stbi__context s;
    stbi__start_mem(&s, data, length);
    char buffer[STBI__HDR_BUFLEN];
    const char* token = stbi__hdr_gettoken(&s, buffer);
    if (std::strcmp(token, "#?RADIANCE") != 0 && std::strcmp(token, "#?RGBE") != 0) return false;
    bool format = false;
    for (token = stbi__hdr_gettoken(&s, buffer); token[0] != 0; token = stbi__hdr_gettoken(&s, buffer))
        if (std::strcmp(token, "FORMAT=32-bit_rle_rgbe") == 0) format = true;
    if (!format) return false;
    token = stbi__hdr_gettoken(&s, buffer);
    if (std::strncmp(token, "-Y ", 3) != 0) return false;
    char* rest = nullptr;
    const int height = static_cast<int>(std::strtol(token + 3, &rest, 10));
    while (*rest == ' ') ++rest;
    if (std::strncmp(rest, "+X ", 3) != 0) return false;
    const int width = static_cast<int>(std::strtol(rest + 3, nullptr, 10));
    if (height > STBI_MAX_DIMENSIONS || width > STBI_MAX_DIMENSIONS) return false;
    if (!stbi__mad4sizes_valid(width, height, 4, sizeof(float), 0)) return false;
    const auto left = [&s] { return static_cast<std::size_t>(s.img_buffer_end - s.img_buffer); };
    const std::size_t flatBytes = std::size_t{4} * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (width < 8 || width >= 32768) return left() >= flatBytes;
    for (int row = 0; row < height; ++row) {
        if (left() < 4) return false;
        const int c1 = stbi__get8(&s);
        const int c2 = stbi__get8(&s);
        const int size = stbi__get8(&s);
        // Not a run-length row: the library reads the whole picture as flat
        // pixels from here, these four bytes its first.
        if (c1 != 2 || c2 != 2 || (size & 0x80)) return left() + 3 >= flatBytes;
        if (((size << 8) | stbi__get8(&s)) != width) return false;
        for (int component = 0; component < 4; ++component) {
            for (int x = 0; x < width;) {
                if (left() < 1) return false;
                int count = stbi__get8(&s);
                const bool run = count > 128;
                if (run) count -= 128;
                if (count > width - x) return false;
                const std::size_t bytes = run ? 1 : static_cast<std::size_t>(count);
                if (left() < bytes) return false;
                stbi__skip(&s, static_cast<int>(bytes));
                x += count;
            }
        }
    }
    return true;
}

}  // namespace

namespace stb_image {

bool infoFromMemory(const uint8_t* data, int length, int& width, int& height) {
    int channels = 0;
    return stbi_info_from_memory(data, length, &width, &height, &channels) != 0;
}

bool infoFromFile(const char* path, int& width, int& height) {
    int channels = 0;
    return stbi_info(path, &width, &height, &channels) != 0;
}

uint8_t* loadRgbaFromMemory(const uint8_t* data, int length, int& width, int& height) {
    if (isSixteenBitPnm(data, length)) return sixteenBitPnmToRgba(data, length, width, height);
    if (isRadiance(data, length) && !radianceDataHoldsEveryRow(data, length)) return nullptr;
    if (!pngChunksFit(data, length)) return nullptr;
    int channels = 0;
    return stbi_load_from_memory(data, length, &width, &height, &channels, 4);
}

void freePixels(uint8_t* pixels) { stbi_image_free(pixels); }

}  // namespace stb_image
