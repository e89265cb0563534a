// Image decoding and the texture cache, with fixtures the test writes itself
// and a real OpenGL context for the textures.
#include "services/TextureCache.h"

#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "tests/standin/StandIn.h"

#include "tests/support/GlContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PngBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"

#include <glad/gl.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <string>
#include <vector>

using testing_support::GlContext;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

// A 3 x 2 picture with distinct, partly transparent pixels: rows from the top.
// No alpha of 0: the WebP encoder may drop the colour under a fully transparent pixel.
const std::vector<uint8_t> picture = {
    255, 0,   0,   255, 0,   255, 0,   255, 0,  0,  255, 255,  //
    10,  20,  30,  40,  200, 100, 50,  128, 1,  2,  3,   1,
};

std::string writePng(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& rgba, int w, int h) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4));
    return path;
}

std::string webpBytes(const std::vector<uint8_t>& rgba, int w, int h) {
    uint8_t* out = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

std::string pngBytes(const std::vector<uint8_t>& rgba, int w, int h) {
    std::string bytes;
    stbi_write_png_to_func([](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(size)); },
                           &bytes, w, h, 4, rgba.data(), w * 4);
    return bytes;
}

// ---- Decoding (no GPU needed)

TEST(DecodeImageFile, ChoosesTheDecoderByTheFileNameEnding) {
    TempDir dir;
    const std::string png = pngBytes(picture, 3, 2);
    const std::string webp = webpBytes(picture, 3, 2);
    const struct {
        std::string name;
        std::string content;  // empty: the file is not written
        bool decoded;
        std::string warning;
    } cases[] = {
        {"a.png", png, true, ""},
        {"a.webp", webp, true, ""},
        {"A.WEBP", webp, true, ""},
        {"b.PNG", png, true, ""},
        {"x.png", webp, false, "Bild-Decode fehlgeschlagen: "},  // content does not decide
        {"y.webp", png, false, "WebP-Decode fehlgeschlagen: "},
        {"z.jpg", "not an image", false, "Bild-Decode fehlgeschlagen: "},
        {"d.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'>", false, "SVG-Decode fehlgeschlagen: "},
        {"missing.png", "", false, "Textur nicht lesbar: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.content.empty() ? dir.file(c.name) : dir.write(c.name, c.content);
        LogCapture log;
        int w = -1, h = -1;
        std::vector<uint8_t> rgba;
        EXPECT_EQ(decodeImageFile(path, w, h, rgba), c.decoded);
        if (c.decoded) {
            EXPECT_EQ(w, 3);
            EXPECT_EQ(h, 2);
            EXPECT_EQ(rgba, picture);
            EXPECT_TRUE(log.lines().empty()) << log.all();
        } else {
            EXPECT_TRUE(log.contains("WARN  " + c.warning + path)) << log.all();
        }
    }
}

TEST(DecodeImageAsset, DecodesWithoutCachingAndReportsMissingFiles) {
    TempDir dir;
    const std::string path = writePng(dir, "p.png", picture, 3, 2);
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    EXPECT_EQ(decodeImageAsset(path, w, h, rgba), 1);
    EXPECT_EQ(rgba, picture);
    EXPECT_EQ(decodeImageAsset(dir.file("none.png"), w, h, rgba), -1);

    // Nothing is cached: every failed call logs again.
    const std::string bad = dir.write("bad.png", "garbage");
    LogCapture log;
    EXPECT_EQ(decodeImageAsset(bad, w, h, rgba), -1);
    EXPECT_EQ(decodeImageAsset(bad, w, h, rgba), -1);
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Bild-Decode fehlgeschlagen") != std::string::npos; }), 2);
}

// A Radiance picture 8 pixels wide, one run-length coded row: after the row's
// start (2 2 and the width), each component's bytes as given.
std::string radianceRow(const std::string& components) {
    return std::string("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n") + std::string("\x02\x02\x00\x08", 4) +
           components;
}

// A Radiance picture is decoded only when its data holds every row: the
// decoder takes a float buffer of four times the 8-bit picture before it
// reads a row, reads a pixel past the data's end from stack memory, and past
// the end of a run-length row reads nothing but counts of 0 (empty dumps), so
// that a picture cut short inside a row was never done with it (a worker
// spinning for good). The decode runs on a thread of its own, so that a
// decoder that does not end fails the test rather than hanging it.
TEST(DecodeImageBytes, ARadianceWhoseDataDoesNotHoldEveryRowIsRefused) {
    // A run of 8 for each component: red 128, green 64, blue 0, exponent 129:
    // 1, 0.5 and 0, each 255 x its power of 1 / 2.2, opaque.
    const std::string whole = radianceRow(std::string("\x88\x80\x88\x40\x88\x00\x88\x81", 8));
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";
    // The same pixel flat, in a row of run-length width that opens with it.
    std::string flat;
    for (int i = 0; i < 8; ++i) flat += std::string("\x80\x40\x00\x81", 4);
    const struct {
        const char* name;
        std::string bytes;
        bool decoded;
    } cases[] = {
        {"whole row", whole, true},
        {"an empty dump in the row", radianceRow(std::string("\x88\x80\x00\x88\x40\x88\x00\x88\x81", 9)), true},
        {"row of run-length width read flat", header + "-Y 1 +X 8\n" + flat, true},
        {"cut short inside the row", whole.substr(0, whole.size() - 3), false},
        {"cut short after an empty dump", radianceRow(std::string("\x88\x80\x00", 3)), false},
        {"cut short at the row's start", whole.substr(0, whole.size() - 8), false},
        {"read flat, cut short after its first pixel", header + "-Y 1 +X 8\n" + flat.substr(0, 4), false},
        {"read flat, one byte short", header + "-Y 1 +X 8\n" + flat.substr(0, flat.size() - 1), false},
        {"flat rows, one byte short", header + "-Y 2 +X 4\n" + flat.substr(0, flat.size() - 1), false},
        {"no data", header + "-Y 8 +X 8\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct Decoded {
            bool ok = false;
            int width = 0, height = 0;
            std::vector<uint8_t> rgba;
        };
        auto result = std::make_shared<std::promise<Decoded>>();
        std::future<Decoded> decoded = result->get_future();
        std::thread([bytes = c.bytes, result] {
            Decoded d;
            d.ok = decodeImageBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), d.width, d.height,
                                    d.rgba);
            result->set_value(std::move(d));
        }).detach();
        ASSERT_EQ(decoded.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the decode does not end";
        const Decoded d = decoded.get();
        EXPECT_EQ(d.ok, c.decoded);
        if (d.ok && c.decoded) {
            ASSERT_EQ(d.rgba.size(), static_cast<size_t>(d.width) * static_cast<size_t>(d.height) * 4u);
            EXPECT_EQ(d.width * d.height, 8);
            for (size_t at = 0; at < d.rgba.size(); at += 4)
                EXPECT_EQ(std::vector<uint8_t>(d.rgba.begin() + at, d.rgba.begin() + at + 4),
                          (std::vector<uint8_t>{255, 186, 0, 255}))
                    << "pixel " << at / 4;
        }
    }
}

// ---- PNGs written here, of any bit depth and colour type, with or without
// interlacing: each sample of the depth's whole range, a 16-bit sample's low
// byte unlike its high one.

struct PngPicture {
    int width = 0;
    int height = 0;
    int depth = 8;
    int colour = 6;  // 0 grey, 2 RGB, 4 grey and alpha, 6 RGBA
    bool interlaced = false;
};

int channelsOf(int colour) { return (colour & 2 ? 3 : 1) + (colour & 4 ? 1 : 0); }

uint32_t sampleAt(int x, int y, int channel, int depth) {
    const auto v = static_cast<uint32_t>(x * 37 + y * 91 + channel * 53 + 11) & 0xFF;
    if (depth == 16) return (v << 8) | (0xFF - v);
    return v & ((1u << depth) - 1);
}

// The picture as the decoder gives it: RGBA, a sample scaled to 8 bits (the
// high byte of 16).
std::vector<uint8_t> expectedRgba(const PngPicture& p) {
    static const uint32_t scale[9] = {0, 0xFF, 0x55, 0, 0x11, 0, 0, 0, 1};
    const int channels = channelsOf(p.colour);
    std::vector<uint8_t> rgba;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            uint8_t s[4] = {0, 0, 0, 255};
            for (int c = 0; c < channels; ++c) {
                const uint32_t v = sampleAt(x, y, c, p.depth);
                s[c] = static_cast<uint8_t>(p.depth == 16 ? v >> 8 : v * scale[p.depth]);
            }
            if (channels <= 2) rgba.insert(rgba.end(), {s[0], s[0], s[0], channels == 2 ? s[1] : uint8_t{255}});
            else rgba.insert(rgba.end(), {s[0], s[1], s[2], channels == 4 ? s[3] : uint8_t{255}});
        }
    }
    return rgba;
}

// Every row (of every interlace pass): filter 0, then its samples packed.
std::string pngRows(const PngPicture& p) {
    // Each pass's first column and row, and its steps; without interlacing, one pass.
    static const int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const int kWhole[1][4] = {{0, 0, 1, 1}};
    const int (*passes)[4] = p.interlaced ? kPasses : kWhole;
    const int passCount = p.interlaced ? 7 : 1;
    const int channels = channelsOf(p.colour);
    std::string rows;
    for (int n = 0; n < passCount; ++n) {
        const int* pass = passes[n];
        for (int y = pass[1]; y < p.height; y += pass[3]) {
            if (pass[0] >= p.width) break;
            rows += '\0';
            uint32_t bits = 0;
            int held = 0;
            for (int x = pass[0]; x < p.width; x += pass[2]) {
                for (int c = 0; c < channels; ++c) {
                    const uint32_t v = sampleAt(x, y, c, p.depth);
                    if (p.depth == 16) {
                        rows += static_cast<char>(v >> 8);
                        rows += static_cast<char>(v & 0xFF);
                        continue;
                    }
                    bits = (bits << p.depth) | v;
                    held += p.depth;
                    if (held == 8) {
                        rows += static_cast<char>(bits);
                        bits = 0;
                        held = 0;
                    }
                }
            }
            if (held > 0) rows += static_cast<char>(bits << (8 - held));
        }
    }
    return rows;
}

// The PNG of the rows given, deflated at the level (0: stored blocks).
std::string pngOf(const PngPicture& p, const std::string& rows, int level) {
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::string data(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
                        static_cast<uLong>(rows.size()), level),
              Z_OK);
    data.resize(size);
    return png_bytes::start(static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height), p.depth, p.colour,
                            p.interlaced) +
           png_bytes::chunk("IDAT", data) + png_bytes::chunk("IEND", "");
}

// Valid PNGs decode to their exact pixels: interlaced ones too, whose data
// inflates past the library's first guess of its size; and a file with bytes
// after its end chunk (some writers leave them; here they look like a chunk
// that claims more than is left), which are not the picture's.
TEST(DecodeImageBytes, ValidPngsGiveTheirExactPixels) {
    const std::string afterTheEnd = png_bytes::claimingChunk("tEXt", 0x7FFFFFFFu, "junk");
    const struct {
        const char* name;
        PngPicture picture;
        int level;
        std::string after;  // bytes after the end chunk
    } cases[] = {
        {"8-bit RGBA", {13, 11, 8, 6, false}, 9, ""},
        {"8-bit RGBA, bytes after its end chunk", {13, 11, 8, 6, false}, 9, afterTheEnd},
        {"16-bit RGB, stored", {9, 7, 16, 2, false}, 0, ""},
        {"Adam7, 8-bit RGBA", {13, 11, 8, 6, true}, 9, ""},
        {"Adam7, 8-bit RGBA of 3 x 2 (passes left empty)", {3, 2, 8, 6, true}, 9, ""},
        {"Adam7, 1-bit grey", {13, 11, 1, 0, true}, 9, ""},
        {"Adam7, 2-bit grey, one pixel wide", {1, 17, 2, 0, true}, 9, ""},
        {"Adam7, 4-bit grey, bytes after its end chunk", {11, 5, 4, 0, true}, 6, afterTheEnd},
        {"Adam7, 8-bit grey and alpha", {10, 9, 8, 4, true}, 9, ""},
        {"Adam7, 16-bit RGBA", {13, 11, 16, 6, true}, 9, ""},
        // Stored blocks of 65,535 bytes: the first is past the first guess at once.
        {"Adam7, 8-bit RGB, stored", {160, 120, 8, 2, true}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = pngOf(c.picture, pngRows(c.picture), c.level) + c.after;
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(decodeImageBytes(reinterpret_cast<const uint8_t*>(png.data()), png.size(), w, h, rgba));
        EXPECT_EQ(w, c.picture.width);
        EXPECT_EQ(h, c.picture.height);
        EXPECT_EQ(rgba, expectedRgba(c.picture));
    }
}

// A PNG whose data inflates past the picture's rows is refused, with or
// without interlacing (the library takes the rows from the start of what it
// inflated, and its buffer grew for as long as the stream went on). Cut
// short, it is refused as before.
TEST(DecodeImageBytes, APngWhoseDataGoesOnPastItsRowsIsRefused) {
    const PngPicture plain{13, 11, 8, 6, false};
    const PngPicture interlaced{13, 11, 8, 6, true};
    const std::string plainRows = pngRows(plain);
    const std::string interlacedRows = pngRows(interlaced);
    const struct {
        const char* name;
        std::string png;
    } cases[] = {
        {"one byte past its rows", pngOf(plain, plainRows + '\0', 9)},
        {"a row past its rows", pngOf(plain, plainRows + plainRows.substr(0, 13 * 4 + 1), 9)},
        {"interlaced, one byte past its rows", pngOf(interlaced, interlacedRows + '\0', 9)},
        {"interlaced, twice its rows", pngOf(interlaced, interlacedRows + interlacedRows, 9)},
        {"a byte short of its rows", pngOf(plain, plainRows.substr(0, plainRows.size() - 1), 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        EXPECT_FALSE(decodeImageBytes(reinterpret_cast<const uint8_t*>(c.png.data()), c.png.size(), w, h, rgba));
    }
}

// ---- Textures with a fake backend (the Vulkan path's hooks)

struct BackendLog {
    std::vector<uint64_t> created;
    std::vector<uint64_t> destroyed;
    std::vector<std::vector<uint8_t>> pixels;
    bool failNext = false;
};
BackendLog backendLog;

uint64_t recordCreate(const uint8_t* rgba, int w, int h, ImTextureID* outId) {
    if (backendLog.failNext) {
        backendLog.failNext = false;
        return 0;
    }
    const uint64_t handle = 100 + backendLog.created.size();
    backendLog.created.push_back(handle);
    backendLog.pixels.emplace_back(rgba, rgba + static_cast<size_t>(w) * h * 4);
    *outId = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(handle * 2));
    return handle;
}
void recordDestroy(uint64_t handle) { backendLog.destroyed.push_back(handle); }
const TextureBackend recordingBackend{recordCreate, recordDestroy};

class TextureBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        backendLog = BackendLog{};
        setTextureBackend(&recordingBackend);
    }
    void TearDown() override {
        clearTextureCache();
        setTextureBackend(nullptr);
    }
    TempDir dir;
};

TEST_F(TextureBackendTest, CreateHookMakesTheTexture) {
    const std::string path = writePng(dir, "p.png", picture, 3, 2);
    // Decoded by a worker: nothing to draw in the frame that asks first.
    EXPECT_EQ(loadTexture(path).id, nullptr);
    const UiTexture& tex = testing_support::waitForTexture(path);
    EXPECT_EQ(tex.glName, 0u);
    EXPECT_EQ(tex.width, 3);
    EXPECT_EQ(tex.height, 2);
    EXPECT_EQ(tex.backendHandle, 100u);
    EXPECT_EQ(tex.id, reinterpret_cast<ImTextureID>(200));
    ASSERT_EQ(backendLog.pixels.size(), 1u);
    EXPECT_EQ(backendLog.pixels[0], picture);
    // A second request is served from the cache.
    EXPECT_EQ(&loadTexture(path), &tex);
    EXPECT_EQ(backendLog.created.size(), 1u);
}

// A picture still on its way is drawn as nothing and remembered as nothing:
// the frame after it arrives gets the real texture.
TEST_F(TextureBackendTest, APendingPictureIsEmptyAndNotCachedUntilItArrives) {
    if (!Http::initialised()) Http::init();
    TempDir site;
    site.write("public/img/p.png", pngBytes(picture, 3, 2));
    standin::Server server(site.path().string());
    ASSERT_TRUE(server.start(0));
    server.delay("/public/img/p.png", standin::kHeldUntilReleased);  // still pending for the first checks
    const std::string root = dir.file("public");
    assets::configure(root, server.baseUrl() + "/public", dir.file("cache"));
    struct Reset {
        ~Reset() {
            assets::shutdown();
            assets::configure("", "", "");
        }
    } reset;

    const std::string path = root + "/img/p.png";
    int w = -5, h = -5;
    std::vector<uint8_t> rgba{1, 2, 3};
    EXPECT_EQ(decodeImageAsset(path, w, h, rgba), 0);
    EXPECT_EQ(w, -5);
    EXPECT_EQ(h, -5);
    EXPECT_EQ(rgba, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(loadTexture(path).id, nullptr);
    EXPECT_TRUE(backendLog.created.empty());

    server.delay("/public/img/p.png", std::chrono::milliseconds(0));
    ASSERT_TRUE(testing_support::waitUntil("the picture's texture", [&] { return loadTexture(path).id != nullptr; }));
    const UiTexture& tex = loadTexture(path);
    EXPECT_EQ(tex.width, 3);
    ASSERT_EQ(backendLog.pixels.size(), 1u);
    EXPECT_EQ(backendLog.pixels[0], picture);
}

TEST_F(TextureBackendTest, AFailedCreateIsCachedAsNoTexture) {
    const std::string path = writePng(dir, "p.png", picture, 3, 2);
    backendLog.failNext = true;
    const UiTexture& tex = testing_support::waitForTexture(path);
    EXPECT_EQ(tex.id, nullptr);
    EXPECT_EQ(tex.width, 0);
    EXPECT_EQ(tex.backendHandle, 0u);
    EXPECT_EQ(loadTexture(path).id, nullptr);  // not tried again
    EXPECT_TRUE(backendLog.created.empty());
}

// Decoding never runs in the caller's frame: a drawing of many shapes that
// takes a while to rasterise, and large pictures, are decoded by a few workers,
// no more than a few at once; their textures come in later frames.
TEST_F(TextureBackendTest, PicturesDecodeOnWorkersAFewAtOnce) {
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='400'>";
    for (int i = 0; i < 2000; ++i)
        svg += "<rect x='" + std::to_string(i % 400) + "' y='" + std::to_string(i / 5) + "' width='3' height='3' fill='#a04020'/>";
    svg += "</svg>";
    const std::string drawing = dir.write("many.svg", svg);
    // 3000 x 3000 of one colour: a small file, 36 MB of pixels.
    const std::string big = dir.write("big0.png", pngBytes(std::vector<uint8_t>(3000u * 3000u * 4u, 90), 3000, 3000));
    std::vector<std::string> bigOnes{big};
    for (int i = 1; i < 6; ++i) {
        bigOnes.push_back(dir.file("big" + std::to_string(i) + ".png"));
        std::filesystem::copy_file(big, bigOnes.back());
    }

    // How long one large picture takes to decode on this machine, as loaded as it is now.
    using Clock = std::chrono::steady_clock;
    const auto decodeStart = Clock::now();
    {
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(decodeImageFile(big, w, h, rgba));
    }
    const auto oneDecode = Clock::now() - decodeStart;

    EXPECT_EQ(loadTexture(drawing).id, nullptr) << "decoded in the caller's frame";
    for (const std::string& p : bigOnes) EXPECT_EQ(loadTexture(p).id, nullptr) << p;
    EXPECT_EQ(textureDecodesInFlight(), 7u);
    // Nobody makes textures meanwhile: the workers stop once three pictures hold
    // their pixels. Watched for two large decodes after that, an unbounded
    // worker would have finished a fourth.
    size_t most = 0;
    ASSERT_TRUE(testing_support::waitUntil("three pictures holding their pixels", [&] {
        most = std::max(most, textureDecodesHoldingPixels());
        return most >= kTextureDecodesHeld;
    }));
    const auto watchUntil = Clock::now() + 2 * oneDecode + std::chrono::milliseconds(500);
    while (Clock::now() < watchUntil) {
        most = std::max(most, textureDecodesHoldingPixels());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(most, kTextureDecodesHeld);

    for (const std::string& p : bigOnes) {
        const UiTexture& tex = testing_support::waitForTexture(p);
        EXPECT_EQ(tex.width, 3000) << p;
    }
    EXPECT_EQ(testing_support::waitForTexture(drawing).width, 1024);
    EXPECT_EQ(textureDecodesInFlight(), 0u);
    EXPECT_EQ(backendLog.created.size(), 7u);
}

// Emptying the cache while pictures decode drops their results; nothing is made of them.
TEST_F(TextureBackendTest, ClearingWhileDecodingDropsTheResults) {
    const std::string path = writePng(dir, "p.png", picture, 3, 2);
    EXPECT_EQ(loadTexture(path).id, nullptr);
    clearTextureCache();
    EXPECT_EQ(textureDecodesInFlight(), 0u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        textureSettled(dir.file("other.png"));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(backendLog.created.empty());
    // Asked again, the picture decodes afresh.
    EXPECT_EQ(testing_support::waitForTexture(path).width, 3);
}

TEST_F(TextureBackendTest, TenReplacementsKeepEightRetired) {
    std::vector<uint8_t> px(4 * 4 * 4, 7);
    const UiTexture* last = nullptr;
    for (int i = 0; i < 10; ++i) last = &setNamedTexture("portrait", px.data(), 4, 4);
    // Handles 100..109: the first was destroyed when the ninth retired.
    EXPECT_EQ(backendLog.destroyed, std::vector<uint64_t>{100});
    EXPECT_EQ(last->backendHandle, 109u);
    EXPECT_EQ(loadTexture("portrait").backendHandle, 109u);

    clearTextureCache();
    // The cached one first, then the retired ones (second to ninth) oldest first.
    EXPECT_EQ(backendLog.destroyed, (std::vector<uint64_t>{100, 109, 101, 102, 103, 104, 105, 106, 107, 108}));
}

TEST_F(TextureBackendTest, NoPixelsLeaveTheNameAbsent) {
    std::vector<uint8_t> px(2 * 2 * 4, 1);
    setNamedTexture("flag", px.data(), 2, 2);
    const UiTexture& gone = setNamedTexture("flag", px.data(), 0, 2);
    EXPECT_EQ(gone.id, nullptr);
    EXPECT_EQ(gone.width, 0);
    EXPECT_EQ(setNamedTexture("other", nullptr, 2, 2).id, nullptr);
    EXPECT_EQ(setNamedTexture("other", px.data(), 2, -1).id, nullptr);
    EXPECT_EQ(backendLog.created.size(), 1u);
    // The replaced texture was retired, not lost: it goes with the cache.
    EXPECT_TRUE(backendLog.destroyed.empty());
    // Absent: the asset fetcher is asked and finds no such file.
    EXPECT_EQ(loadTexture("flag").id, nullptr);
    EXPECT_EQ(backendLog.created.size(), 1u);
    clearTextureCache();
    EXPECT_EQ(backendLog.destroyed, std::vector<uint64_t>{100});
}

TEST_F(TextureBackendTest, ANamedTextureReplacesAnEarlierMissingEntry) {
    EXPECT_EQ(loadTexture("captcha").id, nullptr);
    std::vector<uint8_t> px(2 * 2 * 4, 9);
    const UiTexture& made = setNamedTexture("captcha", px.data(), 2, 2);
    EXPECT_EQ(&loadTexture("captcha"), &made);
    EXPECT_EQ(loadTexture("captcha").width, 2);
    EXPECT_TRUE(backendLog.destroyed.empty());  // the empty entry had nothing to retire
}

TEST_F(TextureBackendTest, FailedDecodeIsCachedWithOneWarning) {
    const std::string fake = dir.write("x.png", webpBytes(picture, 3, 2));
    LogCapture log;
    testing_support::waitForTexture(fake);
    for (int i = 0; i < 3; ++i) {
        const UiTexture& tex = loadTexture(fake);
        EXPECT_EQ(tex.id, nullptr);
        EXPECT_EQ(tex.width, 0);
        EXPECT_EQ(tex.height, 0);
    }
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "WARN  Bild-Decode fehlgeschlagen: " + fake), 1) << log.all();
    EXPECT_TRUE(backendLog.created.empty());
}

// ---- Textures on OpenGL

class GlTextureTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl.ok()) << gl.error(); }
    void TearDown() override { clearTextureCache(); }

    static std::vector<uint8_t> texImage(uint32_t name, int w, int h) {
        std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    static GLint wrapOf(uint32_t name) {
        GLint wrap = 0;
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        return wrap;
    }

    GlContext gl{64, 64, false};
    TempDir dir;
};

TEST_F(GlTextureTest, RepeatingAndClampedAreTwoTextures) {
    const std::string path = dir.write("w.webp", webpBytes(picture, 3, 2));
    const UiTexture& clamped = testing_support::waitForTexture(path, false);
    const UiTexture& repeated = testing_support::waitForTexture(path, true);
    ASSERT_NE(clamped.glName, 0u);
    ASSERT_NE(repeated.glName, 0u);
    EXPECT_NE(clamped.glName, repeated.glName);
    EXPECT_EQ(clamped.id, reinterpret_cast<ImTextureID>(static_cast<intptr_t>(clamped.glName)));
    EXPECT_EQ(clamped.backendHandle, 0u);
    EXPECT_EQ(wrapOf(clamped.glName), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrapOf(repeated.glName), GL_REPEAT);
    EXPECT_EQ(texImage(clamped.glName, 3, 2), picture);
    EXPECT_EQ(texImage(repeated.glName, 3, 2), picture);
    EXPECT_EQ(&loadTexture(path, true), &repeated);

    const uint32_t a = clamped.glName, b = repeated.glName;
    clearTextureCache();
    EXPECT_FALSE(glIsTexture(a));
    EXPECT_FALSE(glIsTexture(b));
}

TEST_F(GlTextureTest, ReplacedNamedTexturesAreDeletedOnlyWhenTheNinthRetires) {
    std::vector<uint32_t> names;
    for (int i = 0; i < 10; ++i) {
        std::vector<uint8_t> px(2 * 2 * 4, static_cast<uint8_t>(i * 20));
        names.push_back(setNamedTexture("frame", px.data(), 2, 2).glName);
    }
    EXPECT_FALSE(glIsTexture(names[0]));
    for (int i = 1; i < 10; ++i) EXPECT_TRUE(glIsTexture(names[static_cast<size_t>(i)])) << i;
    const UiTexture& latest = loadTexture("frame");
    EXPECT_EQ(latest.glName, names[9]);
    EXPECT_EQ(texImage(latest.glName, 2, 2), std::vector<uint8_t>(16, 180));
    clearTextureCache();
    for (uint32_t n : names) EXPECT_FALSE(glIsTexture(n));
}

TEST_F(GlTextureTest, SvgWithSymbolUseAndClipPathBecomesATexture) {
    // A red square from a symbol, placed by use, clipped to the left half; drawn at
    // largest side 1024, so the 64-unit drawing becomes 1024 x 1024.
    const std::string path = dir.write("emblem.svg", R"svg(<svg xmlns="http://www.w3.org/2000/svg"
        xmlns:xlink="http://www.w3.org/1999/xlink" width="64" height="64" viewBox="0 0 64 64">
      <defs>
        <symbol id="plate" viewBox="0 0 64 64"><rect width="64" height="64" fill="#ff0000"/></symbol>
        <clipPath id="left"><rect x="0" y="0" width="32" height="64"/></clipPath>
      </defs>
      <use xlink:href="#plate" width="64" height="64" clip-path="url(#left)"/>
    </svg>)svg");
    const UiTexture& tex = testing_support::waitForTexture(path);
    ASSERT_NE(tex.glName, 0u);
    ASSERT_EQ(tex.width, 1024);
    ASSERT_EQ(tex.height, 1024);
    const std::vector<uint8_t> px = texImage(tex.glName, 1024, 1024);
    auto at = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)) * 4;
        return std::vector<uint8_t>(px.begin() + static_cast<std::ptrdiff_t>(i), px.begin() + static_cast<std::ptrdiff_t>(i + 4));
    };
    EXPECT_EQ(at(100, 500), (std::vector<uint8_t>{255, 0, 0, 255}));  // inside the clip: the symbol's red
    EXPECT_EQ(at(900, 500)[3], 0);                                      // clipped away: transparent
}

TEST_F(GlTextureTest, CreateTextureIsCompleteWithoutMipmaps) {
    // With GL's default minifying filter a texture without mipmaps samples as black.
    std::vector<uint8_t> px(5 * 3 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 7);
    const UiTexture tex = createTexture(px.data(), 5, 3, false);
    ASSERT_NE(tex.glName, 0u);
    EXPECT_EQ(texImage(tex.glName, 5, 3), px);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    const GLuint name = tex.glName;
    glDeleteTextures(1, &name);  // not cached: ours to delete
}

}  // namespace
