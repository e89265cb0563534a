// The size a picture file declares, read from its header: the formats the
// decoders take, and files that declare nothing usable.
#include "services/ImageHeader.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <webp/encode.h>

#include <cstdint>
#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

// Every byte is 200, alpha included, so the pixels are not fully opaque. The factors are widened
// before multiplying, so the product is not computed in int; 37 x 5 gives 740 bytes.
std::vector<uint8_t> opaque(int w, int h) { return std::vector<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 200); }

std::string pngBytes(int w, int h) {
    std::string bytes;
    const std::vector<uint8_t> rgba = opaque(w, h);
    // The writer may hand over its output in several pieces, so the callback appends. It captures
    // nothing, as a C function pointer requires, and reaches the string through ctx. The last
    // argument is the row stride in bytes.
    stbi_write_png_to_func([](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(size)); },
                           &bytes, w, h, 4, rgba.data(), w * 4);
    return bytes;
}

std::string jpegBytes(int w, int h) {
    std::string bytes;
    const std::vector<uint8_t> rgba = opaque(w, h);
    // JPEG holds no alpha, so the fourth channel is dropped; 90 is the quality.
    stbi_write_jpg_to_func([](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(size)); },
                           &bytes, w, h, 4, rgba.data(), 90);
    return bytes;
}

std::string webpBytes(int w, int h, bool lossless) {
    const std::vector<uint8_t> rgba = opaque(w, h);
    uint8_t* out = nullptr;
    const size_t size = lossless ? WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out)
                                 : WebPEncodeRGBA(rgba.data(), w, h, w * 4, 80.0f, &out);
    // The encoder allocated the buffer, so the bytes are copied out before WebPFree releases it.
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

TEST(ImageHeader, ReadsTheDeclaredSizeOfEachFormat) {
    TempDir dir;
    // Width and height differ in each readable case, so swapped values would show, and 300 does
    // not fit in one byte. The upper-case ending must work too.
    const struct {
        const char* name;
        std::string bytes;
        bool ok;
        int width;
        int height;
    } cases[] = {
        {"a.png", pngBytes(37, 5), true, 37, 5},
        {"a.jpg", jpegBytes(9, 40), true, 9, 40},
        {"lossless.webp", webpBytes(300, 7, true), true, 300, 7},
        {"lossy.WEBP", webpBytes(6, 210, false), true, 6, 210},
        // A WebP picture under another ending is not read as one.
        {"webp.png", webpBytes(6, 2, true), false, 0, 0},
        {"a.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>", false, 0, 0},
        {"empty.png", "", false, 0, 0},
        {"empty.webp", "", false, 0, 0},
        {"text.png", "no picture at all", false, 0, 0},
    };
    for (const auto& c : cases) {
        // A refused file must leave both at -1; the zeros in its table row are never compared.
        int width = -1, height = -1;
        const std::string path = dir.write(c.name, c.bytes);
        EXPECT_EQ(readImageHeader(path, width, height), c.ok) << c.name;
        EXPECT_EQ(width, c.ok ? c.width : -1) << c.name;
        EXPECT_EQ(height, c.ok ? c.height : -1) << c.name;
    }
    int width = -1, height = -1;
    // Nothing was written under these names, so both endings meet an absent file.
    EXPECT_FALSE(readImageHeader(dir.file("missing.png"), width, height));
    EXPECT_FALSE(readImageHeader(dir.file("missing.webp"), width, height));
}

}  // namespace
