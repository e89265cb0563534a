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

// stb_image 2.27 reads each flat pixel of a Radiance picture into an array on
// the stack and uses it even when the data ended before it: the pixel shows
// what the stack held. The unit's zeroed stack (services/CMakeLists.txt) misses
// one case: a row of run-length width that opens with a flat pixel has the
// reader jump into its loop of flat pixels past that array's declaration,
// where nothing zeroes it, so the next pixel still shows the stack (seen with
// GCC 12 and clang 14). Such a picture is read through callbacks that give
// zeros past the end, as the library's byte reader does there, so every pixel
// is written.
bool isRadiance(const uint8_t* data, int length) {
    stbi__context s;
    stbi__start_mem(&s, data, length);
    return stbi__hdr_test(&s) != 0;
}

struct PaddedBytes {
    const uint8_t* data;
    int length;
    int at;
};

int readPadded(void* user, char* out, int size) {
    auto* in = static_cast<PaddedBytes*>(user);
    const int real = in->at < in->length ? std::min(size, in->length - in->at) : 0;
    if (real > 0) std::memcpy(out, in->data + in->at, static_cast<std::size_t>(real));
    std::memset(out + real, 0, static_cast<std::size_t>(size - real));
    in->at += real;
    return size;
}

void skipPadded(void* user, int n) {
    auto* in = static_cast<PaddedBytes*>(user);
    in->at = std::clamp(in->at + n, 0, in->length);
}

int endOfPadded(void* user) {
    const auto* in = static_cast<const PaddedBytes*>(user);
    return in->at >= in->length;
}

// stb_image 2.27 takes a count byte of 0 in a run-length row of a Radiance
// picture for an empty dump and reads the next one; past the data's end every
// byte it reads is 0, so a picture cut short inside such a row is never done
// with it: the decoding worker would spin for good. The rows are walked here
// first, as the library reads them; false for a picture whose decode would
// not end.
bool radianceRowsEnd(const uint8_t* data, int length) {
    stbi__context s;
    stbi__start_mem(&s, data, length);
    char buffer[STBI__HDR_BUFLEN];
    const char* token = stbi__hdr_gettoken(&s, buffer);
    if (std::strcmp(token, "#?RADIANCE") != 0 && std::strcmp(token, "#?RGBE") != 0) return true;
    while (stbi__hdr_gettoken(&s, buffer)[0] != 0) {
    }
    // The library's own reading of the size, casts included: "-Y height +X width".
    token = stbi__hdr_gettoken(&s, buffer);
    if (std::strncmp(token, "-Y ", 3) != 0) return true;
    char* rest = nullptr;
    const int height = static_cast<int>(std::strtol(token + 3, &rest, 10));
    while (*rest == ' ') ++rest;
    if (std::strncmp(rest, "+X ", 3) != 0) return true;
    const int width = static_cast<int>(std::strtol(rest + 3, nullptr, 10));
    if (height > STBI_MAX_DIMENSIONS || width > STBI_MAX_DIMENSIONS) return true;
    if (!stbi__mad4sizes_valid(width, height, 4, sizeof(float), 0)) return true;
    if (width < 8 || width >= 32768) return true;  // flat pixels only
    for (int row = 0; row < height; ++row) {
        const int c1 = stbi__get8(&s);
        const int c2 = stbi__get8(&s);
        int size = stbi__get8(&s);
        // The rest of the picture is read as flat pixels.
        if (c1 != 2 || c2 != 2 || (size & 0x80)) return true;
        size = (size << 8) | stbi__get8(&s);
        if (size != width) return true;  // refused
        for (int component = 0; component < 4; ++component) {
            for (int x = 0; x < width;) {
                // From the end on, every count is 0 again.
                if (s.img_buffer >= s.img_buffer_end) return false;
                int count = stbi__get8(&s);
                if (count > 128) {
                    count -= 128;
                    stbi__get8(&s);
                } else {
                    for (int i = 0; i < count; ++i) stbi__get8(&s);
                }
                if (count > width - x) return true;  // refused as corrupt
                x += count;
            }
        }
    }
    return true;
}

uint8_t* radianceToRgba(const uint8_t* data, int length, int& width, int& height) {
    PaddedBytes in{data, length, 0};
    const stbi_io_callbacks callbacks{readPadded, skipPadded, endOfPadded};
    int channels = 0;
    return stbi_load_from_callbacks(&callbacks, &in, &width, &height, &channels, 4);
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
    if (isRadiance(data, length))
        return radianceRowsEnd(data, length) ? radianceToRgba(data, length, width, height) : nullptr;
    int channels = 0;
    return stbi_load_from_memory(data, length, &width, &height, &channels, 4);
}

void freePixels(uint8_t* pixels) { stbi_image_free(pixels); }

}  // namespace stb_image
