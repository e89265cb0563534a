// decodeImageFile (file read, format by ending, size checks, copy out of the
// decoder's buffer) beside the bare decoder call on bytes already in memory.
// The target: the cache's decoder adds under 10 % to the bare call.
#include "services/StbImage.h"
#include "services/TextureCache.h"

#include <benchmark/benchmark.h>
#include <stb_image_write.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <stdlib.h>
#include <vector>

namespace {

// Each format is decoded twice from the same encoded data: once by path through decodeImageFile
// and once by calling the decoder on a byte vector. One static fixture generates a picture,
// encodes it as PNG and WebP and keeps each result both as a file and in memory. The gap within a
// pair is therefore the cost of the work around the decoder, and PNG and WebP times are not meant
// to be set against each other.
constexpr int kSide = 512;

// A picture with some structure, so neither codec gets a trivial input.
std::vector<uint8_t> picture() {
    std::vector<uint8_t> rgba(static_cast<size_t>(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Rows are stored top to bottom with four bytes per pixel and no padding. At x = 10, y
            // = 20 the colour is (130, 150, 3): 70 + 60, then 30 * 5, then 200 / 64. Larger
            // results wrap at 256.
            uint8_t* p = &rgba[(static_cast<size_t>(y) * kSide + x) * 4];
            p[0] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
            p[1] = static_cast<uint8_t>(((x ^ y) * 5) & 0xFF);
            p[2] = static_cast<uint8_t>((x * y / 64) & 0xFF);
            p[3] = 255;
        }
    return rgba;
}

struct Fixture {
    std::string folder;
    std::string pngPath;
    std::string webpPath;
    std::vector<uint8_t> pngBytes;
    std::vector<uint8_t> webpBytes;

    Fixture() {
        // A folder of this run's own: two runs at once never share (or remove) each other's pictures.
        std::string pattern = (std::filesystem::temp_directory_path() / "vlm-bench-decode-XXXXXX").string();
        // mkdtemp replaces the six X characters in the string itself, so it needs a writable
        // buffer and pattern holds the real folder name afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        folder = pattern;
        const std::vector<uint8_t> rgba = picture();
        pngPath = folder + "/picture.png";
        stbi_write_png(pngPath.c_str(), kSide, kSide, 4, rgba.data(), kSide * 4);
        uint8_t* encoded = nullptr;
        // The encoder allocates the output, so it is copied into the vector and then released with
        // WebPFree, the counterpart to libwebp's own allocation.
        const size_t size = WebPEncodeRGBA(rgba.data(), kSide, kSide, kSide * 4, 90.0f, &encoded);
        webpBytes.assign(encoded, encoded + size);
        WebPFree(encoded);
        webpPath = folder + "/picture.webp";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before anything reads it.
        std::ofstream(webpPath, std::ios::binary).write(reinterpret_cast<const char*>(webpBytes.data()),
                                                        static_cast<std::streamsize>(webpBytes.size()));
        // The PNG is encoded straight to disk and read back, the reverse of the WebP order, so
        // that memory and file hold identical bytes here too.
        std::ifstream in(pngPath, std::ios::binary);
        pngBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_DecodeImageFile_Png(benchmark::State& state) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeImageFile(fixture().pngPath, w, h, rgba));
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_DecodeImageFile_Png)->Unit(benchmark::kMillisecond);

void BM_BareStbImage_Png(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = fixture().pngBytes;
    int w = 0, h = 0;
    for (auto _ : state) {
        // The pixels belong to the caller, and freeing them is part of each timed iteration.
        // Otherwise every round would leave a megabyte behind (512 * 512 * 4 bytes).
        uint8_t* pixels = stb_image::loadRgbaFromMemory(bytes.data(), static_cast<int>(bytes.size()), w, h);
        benchmark::DoNotOptimize(pixels);
        stb_image::freePixels(pixels);
    }
}
BENCHMARK(BM_BareStbImage_Png)->Unit(benchmark::kMillisecond);

void BM_DecodeImageFile_Webp(benchmark::State& state) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeImageFile(fixture().webpPath, w, h, rgba));
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_DecodeImageFile_Webp)->Unit(benchmark::kMillisecond);

void BM_BareLibwebp_Webp(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = fixture().webpBytes;
    int w = 0, h = 0;
    for (auto _ : state) {
        // Width and height are outputs read from the data, and the returned buffer has to go back
        // through WebPFree.
        uint8_t* pixels = WebPDecodeRGBA(bytes.data(), bytes.size(), &w, &h);
        benchmark::DoNotOptimize(pixels);
        WebPFree(pixels);
    }
}
BENCHMARK(BM_BareLibwebp_Webp)->Unit(benchmark::kMillisecond);

}  // namespace
