#include "services/StbImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// The bytes the PNG being decoded on this thread inflates to: its rows at its
// bit depth with their filter bytes (0: no PNG is being decoded here).
thread_local std::size_t pngInflatedBytes = 0;

// What a realloc adds is zeroed like the rest. The buffer a PNG's data
// inflates into grows only while it holds less than the picture's rows: a
// stream that goes on past them is refused (the library takes a failed
// growth for a failed decode), so a few compressed bytes never cost more than
// the picture they describe.
void* growZeroed(void* p, std::size_t oldSize, std::size_t newSize, bool inflating) {
    if (inflating && pngInflatedBytes > 0 && oldSize >= pngInflatedBytes) return nullptr;
    void* grown = std::realloc(p, newSize);
    if (grown && newSize > oldSize) std::memset(static_cast<unsigned char*>(grown) + oldSize, 0, newSize - oldSize);
    return grown;
}

}  // namespace

// The decoders write only what the file gives them; a buffer part no data
// reaches (a JPEG component no scan covers, say) must not carry old heap bytes.
// The one growth of the inflater's output (stbi__zexpand) names its buffer
// z->zout_start; every other growth is of data the file holds.
#define STBI_MALLOC(size) std::calloc(1, (size))
#define STBI_REALLOC_SIZED(p, oldSize, newSize) \
    growZeroed((p), (oldSize), (newSize), std::string_view(#p) == "z->zout_start")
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
// 8-bit picture); and it inflates a PNG's data for as long as its stream
// goes on. A file whose data cannot be there, or that inflates past its
// picture, is refused, so a few bytes never cost more than the picture they
// describe.

constexpr uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr uint32_t kIhdr = 0x49484452u;
constexpr uint32_t kIdat = 0x49444154u;
constexpr uint32_t kIend = 0x49454E44u;
constexpr uint32_t kCgbi = 0x43674249u;  // Apple's: the data is deflate without zlib's header

bool isPng(const uint8_t* data, int length) {
    return length >= 8 && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0;
}

uint32_t be32(const uint8_t* at) {
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | uint32_t{at[3]};
}

// Calls visit(type, chunk's data, its length) for each chunk before the end
// chunk; what follows that is not the picture's. False for a chunk longer
// than the bytes after its header: the library refuses such a file anyway (it
// never reaches an end chunk), after growing its data buffer to the claim.
template <class Visit>
bool walkPngChunks(const uint8_t* data, int length, Visit visit) {
    const auto size = static_cast<std::size_t>(length);
    for (std::size_t at = 8; size - at >= 8;) {
        const uint32_t chunkLength = be32(data + at);
        const uint32_t type = be32(data + at + 4);
        if (type == kIend) return true;
        at += 8;
        if (chunkLength > size - at) return false;
        visit(type, data + at, chunkLength);
        at += chunkLength;
        at += std::min<std::size_t>(4, size - at);  // the CRC
    }
    return true;
}

struct PngLayout {
    std::size_t rows = 0;  // 0: a header the library does not read
    bool interlaced = false;
    bool apple = false;
};

// What a PNG's data inflates to, as the library reads it: each row (each row
// of each interlace pass) its filter byte and its samples packed at the
// picture's bit depth. No rows (0) for a file with a chunk longer than the
// bytes left, or whose header the library would refuse.
PngLayout readPngLayout(const uint8_t* data, int length) {
    PngLayout png;
    const uint8_t* header = nullptr;
    bool first = true;
    const bool fits = walkPngChunks(data, length, [&](uint32_t type, const uint8_t* chunk, uint32_t chunkLength) {
        if (type == kCgbi) {
            png.apple = true;
        } else if (first) {
            first = false;
            if (type == kIhdr && chunkLength == 13) header = chunk;
        }
    });
    if (!fits || !header) return png;
    const uint64_t width = be32(header);
    const uint64_t height = be32(header + 4);
    const uint64_t depth = header[8];
    const uint8_t colour = header[9];
    if (width == 0 || height == 0 || width > STBI_MAX_DIMENSIONS || height > STBI_MAX_DIMENSIONS || depth > 16)
        return png;
    png.interlaced = header[12] == 1;
    // Grey, RGB, palette index, grey and alpha, RGBA.
    const uint64_t channels = colour == 3 ? 1 : (colour & 2 ? 3 : 1) + (colour & 4 ? 1 : 0);
    const auto rows = [&](uint64_t w, uint64_t h) {
        return w == 0 || h == 0 ? 0 : h * ((w * channels * depth + 7) / 8 + 1);
    };
    if (!png.interlaced) {
        png.rows = static_cast<std::size_t>(rows(width, height));
        return png;
    }
    // Adam7: each pass's first column and row, and its steps.
    static constexpr uint64_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t total = 0;
    for (const auto& pass : kPasses) {
        const uint64_t w = width > pass[0] ? (width - pass[0] + pass[2] - 1) / pass[2] : 0;
        const uint64_t h = height > pass[1] ? (height - pass[1] + pass[3] - 1) / pass[3] : 0;
        total += rows(w, h);
    }
    png.rows = static_cast<std::size_t>(total);
    return png;
}

// The library's first buffer for an interlaced picture is short of its rows
// (it counts one filter byte a row of the whole picture), and it doubles it:
// the growth bound alone would let a stream run on into that doubled buffer.
// So such a picture's data is inflated first, by the library's own inflater,
// into a buffer of its rows that cannot grow. True when it fits.
bool inflatesWithinItsRows(const uint8_t* data, int length, const PngLayout& png) {
    if (png.rows > static_cast<std::size_t>(INT32_MAX)) return false;
    std::vector<char> stream;  // the data chunks end to end, as the library joins them
    walkPngChunks(data, length, [&](uint32_t type, const uint8_t* chunk, uint32_t chunkLength) {
        if (type == kIdat) stream.insert(stream.end(), chunk, chunk + chunkLength);
    });
    if (stream.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    // Not zeroed: only what the stream writes is touched, and nothing reads it.
    const std::unique_ptr<char, decltype(&std::free)> rows(static_cast<char*>(std::malloc(png.rows)), &std::free);
    if (!rows) return false;
    const int rowBytes = static_cast<int>(png.rows);
    const int streamBytes = static_cast<int>(stream.size());
    const int inflated = png.apple ? stbi_zlib_decode_noheader_buffer(rows.get(), rowBytes, stream.data(), streamBytes)
                                   : stbi_zlib_decode_buffer(rows.get(), rowBytes, stream.data(), streamBytes);
    return inflated >= 0;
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
    PngLayout png;
    if (isPng(data, length)) {
        png = readPngLayout(data, length);
        if (png.rows == 0) return nullptr;
        if (png.interlaced && !inflatesWithinItsRows(data, length, png)) return nullptr;
    }
    struct InflateBound {
        explicit InflateBound(std::size_t bytes) { pngInflatedBytes = bytes; }
        ~InflateBound() { pngInflatedBytes = 0; }
        InflateBound(const InflateBound&) = delete;
        InflateBound& operator=(const InflateBound&) = delete;
    } bound(png.rows);
    int channels = 0;
    return stbi_load_from_memory(data, length, &width, &height, &channels, 4);
}

void freePixels(uint8_t* pixels) { stbi_image_free(pixels); }

}  // namespace stb_image
