// A picture must not show memory its file did not write, nor take memory its
// file does not hold: a broken file
// decoded in two processes whose malloc fills fresh memory with different
// bytes gives the same pixels, or is refused in both; a picture whose pixels
// the decoder reads from its stack gives the same exact pixels whatever the
// stack held; a 16-bit PNM gives its own samples, not bytes read past the
// decoder's buffer; a file of a few bytes whose header claims a buffer of a
// gigabyte costs its process no more memory than a whole tiny picture, and a
// PNG whose data inflates past its picture no more than a whole picture of
// its size.
#include "services/TextureCache.h"

#include "tests/support/PngBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using testing_support::TempDir;

namespace {

// A baseline JPEG of 8 x 8 pixels with three components (Y, Cb, Cr) whose one
// scan covers only Y: nothing in the file writes Cb or Cr.
std::vector<uint8_t> jpegWithOneScanOfThree() {
    std::vector<uint8_t> j = {0xFF, 0xD8};                        // SOI
    j.insert(j.end(), {0xFF, 0xDB, 0x00, 0x43, 0x00});           // DQT: table 0, 8 bit
    j.insert(j.end(), 64, 0x01);                                  //   every step 1
    j.insert(j.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x08, 0x03,  // SOF0: 8 x 8, 3 components
                       0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00});     //   each 1 x 1, table 0
    for (uint8_t tableClass : {uint8_t{0x00}, uint8_t{0x10}}) {   // DHT: DC 0, then AC 0
        j.insert(j.end(), {0xFF, 0xC4, 0x00, 0x14, tableClass, 0x01});  // one code of 1 bit
        j.insert(j.end(), 15, 0x00);
        j.push_back(0x00);  // its symbol: DC difference 0 / end of block
    }
    j.insert(j.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});  // SOS: component 1 alone
    j.push_back(0x3F);                                           // one block: DC 0, end of block, padding
    j.insert(j.end(), {0xFF, 0xD9});                              // EOI
    return j;
}

struct ChildRun {
    bool exited = false;
    std::string out;
};

// Runs the program on the file; its standard output, or what it wrote before
// the time limit. With a fill byte, MALLOC_PERTURB_ (and AddressSanitizer's
// fill byte in a sanitizer build) is set so that fresh memory holds it;
// without one, malloc is left as it is.
ChildRun runDecodeHelper(const std::string& program, const std::string& file, std::optional<unsigned> fillByte,
                         std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::vector<std::string> env;
    std::string asanOptions;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("MALLOC_PERTURB_=", 0) == 0) continue;
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            asanOptions = entry.substr(std::strlen("ASAN_OPTIONS=")) + ":";
            continue;
        }
        env.push_back(entry);
    }
    if (fillByte) {
        env.push_back("MALLOC_PERTURB_=" + std::to_string(*fillByte ^ 0xFFu));  // glibc fills with its inverse
        asanOptions += "malloc_fill_byte=" + std::to_string(*fillByte);
    }
    if (!asanOptions.empty()) env.push_back("ASAN_OPTIONS=" + asanOptions);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {program, file};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    ChildRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        run.out.append(buffer, static_cast<size_t>(got));
    }
    ::close(fds[0]);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ended == 0) {
        ::kill(pid, SIGKILL);  // past the deadline
        ::waitpid(pid, &status, 0);
        return run;
    }
    run.exited = ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// What the helper printed: the fill byte, the picture from the file, the one
// from memory and its peak memory (see DecodePictureMain.cpp).
struct ChildPictures {
    std::string fill, fromFile, fromMemory, peak;
};

ChildPictures picturesOf(const std::string& out) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < out.size();) {
        const size_t end = out.find('\n', at);
        if (end == std::string::npos) break;
        lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    lines.resize(4);
    return {lines[0], lines[1], lines[2], lines[3]};
}

// The picture as the helper prints it.
std::string pictureText(int width, int height, const std::vector<uint8_t>& rgba) {
    std::string text = std::to_string(width) + " " + std::to_string(height) + " ";
    static const char digits[] = "0123456789abcdef";
    for (uint8_t byte : rgba) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

TEST(DecodeTexturePicture, ABrokenJpegShowsNoLeftoverMemory) {
    TempDir dir;
    const std::vector<uint8_t> jpeg = jpegWithOneScanOfThree();
    const std::string file = dir.write("broken.jpg", std::string(jpeg.begin(), jpeg.end()));

    const unsigned fills[2] = {0x55, 0xAA};
    ChildPictures pictures[2];
    for (int i = 0; i < 2; ++i) {
        const ChildRun run = runDecodeHelper(VLM_DECODE_PICTURE, file, fills[i]);
        ASSERT_TRUE(run.exited) << run.out;
        pictures[i] = picturesOf(run.out);
        // The fill byte took effect in the child, or the comparison would prove nothing.
        ASSERT_EQ(pictures[i].fill, "fill " + std::to_string(fills[i])) << run.out;
        EXPECT_EQ(pictures[i].fromFile, pictures[i].fromMemory);
    }
    EXPECT_EQ(pictures[0].fromFile, pictures[1].fromFile);
    if (pictures[0].fromFile != "refused") {
        EXPECT_EQ(pictures[0].fromFile.rfind("8 8 ", 0), 0u) << pictures[0].fromFile;
    }
}

// Fills the stack below the caller's frame, where the next call's frames go.
[[gnu::noinline]] void paintStack(uint8_t byte) {
    volatile uint8_t area[256 * 1024];
    for (size_t i = 0; i < sizeof area; ++i) area[i] = byte;
}

// Runs decode from a call depth frames below the caller's, so that the
// decoder's frames lie that much lower on the stack, over other leftovers.
[[gnu::noinline]] void callAtDepth(int depth, const std::function<void()>& decode) {
    volatile uint8_t frame[48];
    frame[0] = static_cast<uint8_t>(depth);
    if (depth > 0) callAtDepth(depth - 1, decode);
    else decode();
    frame[1] = frame[0];  // the frame stays until the call returns
}

void appendLe(std::string& to, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) to += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A BMP of 4 x 1 pixels, 8 bits a pixel, whose palette holds one colour
// (red 0x90, green 0x60, blue 0x30) while its pixels name entries 0, 7, 100
// and 255: 62 bytes.
std::string bmpNamingEntriesPastItsPalette() {
    std::string b = "BM";
    appendLe(b, 62, 4);  // file size
    appendLe(b, 0, 4);   // reserved
    appendLe(b, 58, 4);  // pixels' offset: 14 + 40 + one palette entry
    appendLe(b, 40, 4);  // info header size
    appendLe(b, 4, 4);   // width
    appendLe(b, 1, 4);   // height (bottom-up)
    appendLe(b, 1, 2);   // planes
    appendLe(b, 8, 2);   // bits a pixel
    appendLe(b, 0, 4);   // no compression
    appendLe(b, 4, 4);   // pixel data size
    appendLe(b, 2835, 4);
    appendLe(b, 2835, 4);
    appendLe(b, 1, 4);   // colours used
    appendLe(b, 0, 4);   // important colours
    b += std::string("\x30\x60\x90\x00", 4);  // entry 0: blue, green, red, reserved
    b += std::string("\x00\x07\x64\xFF", 4);  // the row: a multiple of 4 bytes, no padding
    return b;
}

// Radiance: the header, then the data.
std::string radiance(int width, int height, const std::string& data) {
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " + std::to_string(width) +
           "\n" + data;
}

std::vector<uint8_t> repeatPixel(const std::vector<uint8_t>& pixel, int count) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < count; ++i) rgba.insert(rgba.end(), pixel.begin(), pixel.end());
    return rgba;
}

std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pictures whose pixels stb_image 2.27 reads through arrays on its stack,
// each with the exact picture: a palette entry past the palette is black (the
// 8-bit reader writes the alpha itself, 255), and a Radiance row that the
// reader jumps into past its pixel array's declaration shows the file's own
// pixels.
struct StackCase {
    const char* name;
    const char* fileName;  // its ending sends it to stb_image
    std::string bytes;
    int width;
    int height;
    std::vector<uint8_t> rgba;
};

std::vector<StackCase> stackCases() {
    const std::vector<uint8_t> black = {0x00, 0x00, 0x00, 0xFF};
    std::string flatPixels = std::string("\x80\x80\x80\x81", 4);  // white: 128 * 2^(129 - 136) = 1
    for (int i = 0; i < 7; ++i) flatPixels += std::string("\x80\x00\x00\x81", 4);  // red
    return {
        {"8-bit BMP naming entries past its one-colour palette", "palette.bmp", bmpNamingEntriesPastItsPalette(), 4, 1,
         joined({0x90, 0x60, 0x30, 0xFF}, repeatPixel(black, 3))},
        // A row of run-length width that opens with a flat pixel (not 2 2): the
        // reader decodes it, then jumps into its loop of flat pixels past the
        // declaration of the pixel array it reads the next ones into.
        {"Radiance of run-length width read flat", "flat_rle.hdr", radiance(8, 1, flatPixels), 8, 1,
         joined({0xFF, 0xFF, 0xFF, 0xFF}, repeatPixel({0xFF, 0x00, 0x00, 0xFF}, 7))},
    };
}

// Each case from memory and from its file, under stacks painted with two
// bytes and from several call depths (the leftovers under the decoder's
// frames differ with each), gives its exact picture every time.
TEST(DecodeImageBytes, PicturesReadFromTheStackShowNoLeftovers) {
    TempDir dir;
    for (const StackCase& c : stackCases()) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.write(c.fileName, c.bytes);
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        for (const bool fromFile : {false, true}) {
            for (const uint8_t paint : {uint8_t{0x55}, uint8_t{0xAA}}) {
                for (const int depth : {0, 1, 5, 24, 100}) {
                    SCOPED_TRACE(std::string(fromFile ? "file" : "memory") + ", stack painted " +
                                 std::to_string(paint) + ", depth " + std::to_string(depth));
                    int w = 0, h = 0;
                    std::vector<uint8_t> rgba;
                    std::string warning;
                    bool decoded = false;
                    paintStack(paint);
                    callAtDepth(depth, [&] {
                        decoded = fromFile ? decodeTexturePicture(file, w, h, rgba, warning)
                                           : decodeImageBytes(data, c.bytes.size(), w, h, rgba);
                    });
                    ASSERT_TRUE(decoded) << warning;
                    ASSERT_EQ(w, c.width);
                    ASSERT_EQ(h, c.height);
                    EXPECT_EQ(pictureText(w, h, rgba), pictureText(c.width, c.height, c.rgba));
                }
            }
        }
    }
}

// The BMP's picture in processes whose malloc fills fresh memory with
// different bytes, and whose stacks hold what their start left: the exact
// picture, from the file and from memory.
TEST(DecodeTexturePicture, ABmpPastItsPaletteGivesOnePictureUnderAnyMallocFill) {
    TempDir dir;
    const StackCase bmp = stackCases().front();
    const std::string file = dir.write(bmp.fileName, bmp.bytes);
    const std::string expected = pictureText(bmp.width, bmp.height, bmp.rgba);
    for (const unsigned fill : {0x55u, 0xAAu}) {
        SCOPED_TRACE("fill " + std::to_string(fill));
        const ChildRun run = runDecodeHelper(VLM_DECODE_PICTURE, file, fill);
        ASSERT_TRUE(run.exited) << run.out;
        const ChildPictures pictures = picturesOf(run.out);
        ASSERT_EQ(pictures.fill, "fill " + std::to_string(fill)) << run.out;
        EXPECT_EQ(pictures.fromFile, expected);
        EXPECT_EQ(pictures.fromMemory, expected);
    }
}

// Each sample's high byte differs from its low one, so a reader that takes the
// wrong byte, or reads 8-bit data as 16-bit, shows it.
TEST(DecodeImageBytes, ASixteenBitPnmGivesItsOwnSamples) {
    const struct {
        const char* magic;
        int channels;
    } cases[] = {{"P5", 1}, {"P6", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.magic);
        const int width = 3, height = 2;
        std::string file = std::string(c.magic) + "\n3 2\n65535\n";
        std::vector<uint8_t> expected;
        for (int i = 0; i < width * height; ++i) {
            uint8_t pixel[4] = {0, 0, 0, 255};
            for (int ch = 0; ch < c.channels; ++ch) {
                const auto high = static_cast<uint8_t>(40 * i + 10 * ch + 1);
                file += static_cast<char>(high);
                file += static_cast<char>(0xFF - high);
                pixel[ch] = high;
            }
            if (c.channels == 1) pixel[1] = pixel[2] = pixel[0];
            expected.insert(expected.end(), pixel, pixel + 4);
        }
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(decodeImageBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size(), w, h, rgba));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        EXPECT_EQ(rgba, expected);
    }
}

// A whole PNG of one red pixel: its row (filter 0, then RGBA) in one stored
// deflate block.
std::string onePixelPng() {
    const std::string row("\x00\xFF\x00\x00\xFF", 5);
    uint32_t a = 1, b = 0;
    for (const char c : row) {
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    std::string zlib("\x78\x01\x01\x05\x00\xFA\xFF", 7);
    zlib += row;
    png_bytes::appendBe32(zlib, (b << 16) | a);
    return png_bytes::start(1, 1) + png_bytes::chunk("IDAT", zlib) + png_bytes::chunk("IEND", "");
}

// A zlib stream of n zero bytes, made without compressing them all: after a
// full flush, deflate gives the same bytes for every further MiB of zeros.
std::string zlibOfZeros(uint64_t n) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    const std::vector<Bytef> zeros(kMiB, 0);
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
    const auto deflated = [&](uint64_t length, int flush) {
        std::string piece;
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(length);
        Bytef buffer[64 * 1024];
        int result = Z_OK;
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            result = deflate(&z, flush);
            piece.append(reinterpret_cast<const char*>(buffer), sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        EXPECT_EQ(result, flush == Z_FINISH ? Z_STREAM_END : Z_OK);
        return piece;
    };
    uint64_t left = n;
    std::string stream = deflated(std::min(left, kMiB), Z_FULL_FLUSH);  // with the zlib header
    left -= std::min(left, kMiB);
    if (left >= kMiB) {
        const std::string mib = deflated(kMiB, Z_FULL_FLUSH);
        for (; left >= kMiB; left -= kMiB) stream += mib;
    }
    stream += deflated(left, Z_FINISH);
    deflateEnd(&z);
    // The check value is of the zeros deflate saw: n zeros give a = 1, b = n.
    stream.resize(stream.size() - 4);
    png_bytes::appendBe32(stream, static_cast<uint32_t>(((n % 65521) << 16) | 1));
    return stream;
}

// An 8-bit RGBA PNG whose one data chunk holds the stream given.
std::string rgbaPng(uint32_t width, uint32_t height, const std::string& stream, bool interlaced = false) {
    return png_bytes::start(width, height, 8, 6, interlaced) + png_bytes::chunk("IDAT", stream) +
           png_bytes::chunk("IEND", "");
}

// The helper's text of a picture of one colour past a million bytes.
std::string hashedPicture(int width, int height, const std::vector<uint8_t>& pixel) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (int64_t i = 0; i < int64_t{width} * height; ++i)
        for (uint8_t byte : pixel) hash = (hash ^ byte) * 0x100000001b3u;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return std::to_string(width) + " " + std::to_string(height) + " fnv1a64 " + text;
}

// Files whose header or data claims a buffer of about a gigabyte, run through
// the decoding helper (the texture cache's decode of the file, then the
// decode of its bytes): each is refused. Those of a few bytes, and a 64 x 64
// picture whose megabyte of data inflates to a gigabyte, cost within a few MB
// of the same process's peak for a whole picture of one pixel; an 8000 x 8000
// picture whose data inflates to a gigabyte costs no more than a whole
// picture of 8000 x 8000.
TEST(DecodeTexturePicture, AFewBytesClaimingAGigabyteCostNoMoreThanAWholeTinyPicture) {
    TempDir dir;
    const auto peakKb = [&](const std::string& name, const std::string& bytes, const std::string& fromFile,
                            const std::string& fromMemory) {
        const std::string file = dir.write(name, bytes);
        // A whole picture of 8000 x 8000 takes some 25 s under the sanitizers beside other tests.
        const ChildRun run = runDecodeHelper(VLM_DECODE_PICTURE, file, std::nullopt, std::chrono::seconds(240));
        EXPECT_TRUE(run.exited) << run.out.substr(0, 200);
        const ChildPictures pictures = picturesOf(run.out);
        EXPECT_TRUE(pictures.fromFile == fromFile) << pictures.fromFile.substr(0, 80);
        EXPECT_TRUE(pictures.fromMemory == fromMemory) << pictures.fromMemory.substr(0, 80);
        EXPECT_EQ(pictures.peak.rfind("peak ", 0), 0u) << run.out.substr(0, 200);
        return pictures.peak.size() > 5 ? std::stol(pictures.peak.substr(5)) : 0L;
    };
    const long baseline = peakKb("whole.png", onePixelPng(), "1 1 ff0000ff", "1 1 ff0000ff");
    ASSERT_GT(baseline, 0);
    // Each row a filter byte and 8000 RGBA pixels, all zero: transparent
    // black. The texture cache's worker scales it to 4096 a side.
    const std::string wholeLarge = rgbaPng(8000, 8000, zlibOfZeros(8000ull * (1 + 8000 * 4)));
    const std::vector<uint8_t> clear = {0, 0, 0, 0};
    const long largeBaseline = peakKb("whole_8000.png", wholeLarge, hashedPicture(4096, 4096, clear),
                                      hashedPicture(8000, 8000, clear));
    ASSERT_GT(largeBaseline, 0);
    const std::string gigabyteOfZeros = zlibOfZeros(uint64_t{1} << 30);

    // Within a few MB: refusing the claims below after taking their memory costs a gigabyte.
    constexpr long kSlackKb = 8 * 1024;
    const struct {
        const char* name;
        const char* fileName;
        std::string bytes;
        long boundKb;
    } cases[] = {
        // 64 x 64 RGBA, one data chunk claiming 1,023,412,244 bytes; 3 follow.
        {"PNG whose one data chunk claims a gigabyte", "claims.png",
         png_bytes::start(64, 64) + png_bytes::claimingChunk("IDAT", 1'023'412'244u, "\x78\x01\x01"),
         baseline + kSlackKb},
        // A first data chunk of 8 bytes, then one claiming 1,000,000,000.
        {"PNG whose second data chunk claims a gigabyte", "claims_later.png",
         png_bytes::start(64, 64) + png_bytes::chunk("IDAT", std::string("\x78\x01\x00\x00\x00\xFF\xFF\x00", 8)) +
             png_bytes::claimingChunk("IDAT", 1'000'000'000u, std::string(2, '\0')),
         baseline + kSlackKb},
        // 8000 x 8000 pixels, no data: its float stage alone would be 1 GB.
        {"Radiance header of 8000 x 8000 pixels without data", "header.hdr", radiance(8000, 8000, ""),
         baseline + kSlackKb},
        // About a megabyte of data that inflates to a gigabyte, for a picture
        // whose rows take 16,448 bytes.
        {"64 x 64 PNG whose data inflates to a gigabyte", "inflates.png", rgbaPng(64, 64, gigabyteOfZeros),
         baseline + kSlackKb},
        {"8000 x 8000 PNG whose data inflates to a gigabyte", "inflates_8000.png",
         rgbaPng(8000, 8000, gigabyteOfZeros), largeBaseline},
        {"8000 x 8000 interlaced PNG whose data inflates to a gigabyte", "inflates_8000_interlaced.png",
         rgbaPng(8000, 8000, gigabyteOfZeros, true), largeBaseline},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long peak = peakKb(c.fileName, c.bytes, "refused", "refused");
        EXPECT_LE(peak, c.boundKb) << c.bytes.size() << " bytes; a whole picture of one pixel " << baseline
                                   << " KB, of 8000 x 8000 " << largeBaseline << " KB";
    }
}

}  // namespace
