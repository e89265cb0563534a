// Writes picture_fuzz's seeds: small pictures in each format and layout the
// client may download (PNG grey, grey with alpha and RGBA, baseline JPEG, lossy
// WebP with and without alpha, lossless WebP, BMP (also with pixels past its
// palette), TGA, GIF with a global and with a local table, Radiance HDR flat,
// run-length coded and cut short (also in a row of run-length width), PNG and
// Radiance files of a few bytes whose header claims a gigabyte, a PNG whose
// data inflates past its picture, Softimage PIC, PGM and PPM of 8 and 16
// bits, PSD raw, PackBits and of 16 bits), and three whose longer side is
// past the texture cache's 4096, which it scales down.
//   vlm_make_picture_seeds <folder>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A colour ramp with a few fully transparent pixels, so the alpha paths have
// something to keep. Grey takes the red ramp, grey with alpha the red and alpha.
std::vector<std::uint8_t> ramp(int width, int height, int channels) {
    static constexpr int kFrom[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 3, 0, 0}, {0, 1, 2, 0}, {0, 1, 2, 3}};
    const int wSpan = width > 1 ? width - 1 : 1, hSpan = height > 1 ? height - 1 : 1;
    std::vector<std::uint8_t> px;
    px.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v[4] = {x * 255 / wSpan, y * 255 / hSpan, (x * 7 + y * 13) & 0xff,
                              (x + y) % 5 == 0 ? 0 : 64 + x * 191 / wSpan};
            for (int c = 0; c < channels; ++c) px.push_back(static_cast<std::uint8_t>(v[kFrom[channels][c]]));
        }
    return px;
}

bool writeBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    const bool ok = out && std::fwrite(data, 1, size, out) == size;
    if (out) std::fclose(out);
    return ok;
}

// Lossless or lossy (quality 75); with the ramp's alpha unless opaque.
bool writeWebp(const std::string& path, int width, int height, bool lossless, bool opaque) {
    const std::vector<std::uint8_t> px = ramp(width, height, opaque ? 3 : 4);
    std::uint8_t* encoded = nullptr;
    std::size_t size = 0;
    if (opaque) size = WebPEncodeRGB(px.data(), width, height, width * 3, 75.0f, &encoded);
    else if (lossless) size = WebPEncodeLosslessRGBA(px.data(), width, height, width * 4, &encoded);
    else size = WebPEncodeRGBA(px.data(), width, height, width * 4, 75.0f, &encoded);
    const bool ok = size > 0 && writeBytes(path, encoded, size);
    WebPFree(encoded);
    return ok;
}

bool writePng(const std::string& path, int width, int height, int channels) {
    const std::vector<std::uint8_t> px = ramp(width, height, channels);
    return stbi_write_png(path.c_str(), width, height, channels, px.data(), width * channels) != 0;
}

bool writeJpg(const std::string& path, int width, int height, int channels) {
    const std::vector<std::uint8_t> px = ramp(width, height, channels);
    return stbi_write_jpg(path.c_str(), width, height, channels, px.data(), 80) != 0;
}


// ---- Formats stb_image reads that no encoder here writes: put together by hand.

using Bytes = std::vector<std::uint8_t>;

void put16be(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

void put32be(Bytes& b, unsigned v) {
    put16be(b, v >> 16);
    put16be(b, v & 0xffff);
}

void put16le(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32le(Bytes& b, unsigned v) {
    put16le(b, v & 0xffff);
    put16le(b, v >> 16);
}

void putText(Bytes& b, const char* text) {
    for (; *text; ++text) b.push_back(static_cast<std::uint8_t>(*text));
}

// GIF89a with a 256-colour table taken from the ramp, a transparent index
// (graphic control extension) and, when asked, its rows interlaced and the
// table local to the frame. The LZW codes stay 9 bits wide: a clear code
// before every 254 indices keeps the dictionary from growing.
bool writeGif(const std::string& path, int width, int height, bool interlaced) {
    const std::vector<std::uint8_t> px = ramp(width, height, 4);
    Bytes b;
    putText(b, "GIF89a");
    put16le(b, static_cast<unsigned>(width));
    put16le(b, static_cast<unsigned>(height));
    b.push_back(interlaced ? 0x00 : 0xF7);  // global table of 256 entries, or none
    b.push_back(0);                         // background index
    b.push_back(0);                         // aspect
    Bytes table;
    for (int i = 0; i < 256; ++i) {
        table.push_back(static_cast<std::uint8_t>(i));
        table.push_back(static_cast<std::uint8_t>(255 - i));
        table.push_back(static_cast<std::uint8_t>((i * 7) & 0xff));
    }
    if (!interlaced) b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00});  // index 0 transparent
    b.push_back(0x2C);  // image descriptor
    put16le(b, 0);
    put16le(b, 0);
    put16le(b, static_cast<unsigned>(width));
    put16le(b, static_cast<unsigned>(height));
    b.push_back(interlaced ? 0xC7 : 0x00);  // local table of 256 entries and interlaced, or neither
    if (interlaced) b.insert(b.end(), table.begin(), table.end());
    b.push_back(8);  // minimum code size

    Bytes codes;
    std::uint32_t bits = 0;
    int held = 0;
    auto emit = [&](unsigned code) {
        bits |= code << held;
        held += 9;
        while (held >= 8) {
            codes.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            held -= 8;
        }
    };
    const int count = width * height;
    for (int i = 0; i < count; ++i) {
        if (i % 254 == 0) emit(256);                           // clear
        emit(px[static_cast<std::size_t>(i) * 4]);             // the red ramp as the index
    }
    emit(257);  // end of information
    if (held > 0) codes.push_back(static_cast<std::uint8_t>(bits));
    for (std::size_t at = 0; at < codes.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
        b.push_back(static_cast<std::uint8_t>(n));
        b.insert(b.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                 codes.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    b.push_back(0);     // no more sub-blocks
    b.push_back(0x3B);  // trailer
    return writeBytes(path, b.data(), b.size());
}

// Radiance RGBE: flat pixels for a width under 8, else each row run-length
// coded per component (2 2 and the width, then literal dumps and runs).
bool writeHdr(const std::string& path, int width, int height) {
    const std::vector<std::uint8_t> px = ramp(width, height, 3);
    Bytes b;
    putText(b, "#?RADIANCE\n# a ramp\nFORMAT=32-bit_rle_rgbe\n\n");
    putText(b, ("-Y " + std::to_string(height) + " +X " + std::to_string(width) + "\n").c_str());
    auto rgbe = [&](int x, int y, int c) -> std::uint8_t {
        return c == 3 ? 129 : static_cast<std::uint8_t>(px[(static_cast<std::size_t>(y) * width + x) * 3 + c] / 2);
    };
    for (int y = 0; y < height; ++y) {
        if (width < 8) {
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c) b.push_back(rgbe(x, y, c));
            continue;
        }
        b.insert(b.end(), {2, 2});
        put16be(b, static_cast<unsigned>(width));
        for (int c = 0; c < 4; ++c) {
            if (c == 3) {  // one exponent for the row: a run
                b.push_back(static_cast<std::uint8_t>(128 + width));
                b.push_back(rgbe(0, y, c));
                continue;
            }
            b.push_back(static_cast<std::uint8_t>(width));  // a dump of the whole row
            for (int x = 0; x < width; ++x) b.push_back(rgbe(x, y, c));
        }
    }
    return writeBytes(path, b.data(), b.size());
}

// A flat Radiance picture of 2 x 2 pixels whose data ends inside its first
// pixel (its pixels once showed what the stack held).
bool writeShortHdr(const std::string& path) {
    Bytes b;
    putText(b, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n");
    b.insert(b.end(), {0x40, 0x60});
    return writeBytes(path, b.data(), b.size());
}

// A row of run-length width (8) that opens with a flat pixel rather than 2 2,
// and ends after it: the reader decodes the rest as flat pixels past the data.
bool writeShortFlatRowHdr(const std::string& path) {
    Bytes b;
    putText(b, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n");
    b.insert(b.end(), {0x80, 0x80, 0x80, 0x81});
    return writeBytes(path, b.data(), b.size());
}

// A run-length coded Radiance picture of 16 x 2 pixels cut short inside its
// first row's green: the decoder once read its missing counts (zeros) for good.
bool writeShortRleHdr(const std::string& path) {
    Bytes b;
    putText(b, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 16\n");
    b.insert(b.end(), {2, 2, 0, 16, 128 + 16, 0x40, 8, 1, 2, 3});
    return writeBytes(path, b.data(), b.size());
}

// Files of a few bytes whose header claims about a gigabyte (each once cost
// its decode that much memory): a PNG of 64 x 64 pixels whose one data chunk
// claims 1,023,412,244 bytes, one whose second data chunk claims 1,000,000,000,
// and a Radiance picture of 8000 x 8000 pixels without data.
void putChunk(Bytes& b, const char* type, unsigned claimedLength, const Bytes& data, bool crc) {
    put32be(b, claimedLength);
    putText(b, type);
    b.insert(b.end(), data.begin(), data.end());
    if (crc) put32be(b, 0);  // stb_image checks none
}

Bytes pngStart64() {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put32be(ihdr, 64);
    put32be(ihdr, 64);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    putChunk(b, "IHDR", 13, ihdr, true);
    return b;
}

bool writeClaimingPng(const std::string& path) {
    Bytes b = pngStart64();
    putChunk(b, "IDAT", 1023412244u, {0x78, 0x01, 0x01}, false);
    return writeBytes(path, b.data(), b.size());
}

bool writeClaimingLaterPng(const std::string& path) {
    Bytes b = pngStart64();
    putChunk(b, "IDAT", 8, {0x78, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00}, true);
    putChunk(b, "IDAT", 1000000000u, {0x00, 0x00}, false);
    return writeBytes(path, b.data(), b.size());
}

bool writeClaimingHdr(const std::string& path) {
    Bytes b;
    putText(b, "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8000 +X 8000\n");
    return writeBytes(path, b.data(), b.size());
}

// A PNG of 64 x 64 pixels (16,448 bytes of rows) whose data, about a
// kilobyte, inflates to a MiB of zeros: the inflated data once grew for as
// long as the stream went on.
bool writeInflatingPng(const std::string& path) {
    Bytes b = pngStart64();
    const Bytes zeros(1 << 20, 0);
    uLongf size = compressBound(static_cast<uLong>(zeros.size()));
    Bytes data(size);
    if (compress2(data.data(), &size, zeros.data(), static_cast<uLong>(zeros.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    data.resize(size);
    putChunk(b, "IDAT", static_cast<unsigned>(data.size()), data, true);
    putChunk(b, "IEND", 0, {}, true);
    return writeBytes(path, b.data(), b.size());
}

// An 8-bit BMP of 4 x 1 pixels with a palette of one colour, whose pixels
// name entries 0, 7, 100 and 255 (past the palette: they once showed what the
// stack held).
bool writeShortPaletteBmp(const std::string& path) {
    Bytes b;
    putText(b, "BM");
    put32le(b, 62);  // file size
    put32le(b, 0);
    put32le(b, 58);  // pixels' offset
    put32le(b, 40);  // info header
    put32le(b, 4);
    put32le(b, 1);
    put16le(b, 1);
    put16le(b, 8);   // bits a pixel
    put32le(b, 0);   // no compression
    put32le(b, 4);
    put32le(b, 2835);
    put32le(b, 2835);
    put32le(b, 1);   // colours used
    put32le(b, 0);
    b.insert(b.end(), {0x30, 0x60, 0x90, 0x00});  // the one entry
    b.insert(b.end(), {0, 7, 100, 255});
    return writeBytes(path, b.data(), b.size());
}

// Softimage PIC: the colour as uncompressed packets, and the alpha, when
// asked, mixed run-length coded (a run of the row's first half, then the
// rest raw).
bool writePic(const std::string& path, int width, int height, bool alpha) {
    const std::vector<std::uint8_t> px = ramp(width, height, 4);
    Bytes b = {0x53, 0x80, 0xF6, 0x34};
    b.insert(b.end(), 4, 0);   // version
    b.insert(b.end(), 80, 0);  // comment
    putText(b, "PICT");
    put16be(b, static_cast<unsigned>(width));
    put16be(b, static_cast<unsigned>(height));
    put32be(b, 0x3F800000);  // aspect ratio 1.0
    put16be(b, 3);           // both fields
    put16be(b, 0);
    b.insert(b.end(), {static_cast<std::uint8_t>(alpha ? 1 : 0), 8, 0, 0xE0});  // R G B, uncompressed
    if (alpha) b.insert(b.end(), {0, 8, 2, 0x10});                              // A, mixed RLE
    const int run = width / 2;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = &px[static_cast<std::size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x) b.insert(b.end(), row + x * 4, row + x * 4 + 3);
        if (!alpha) continue;
        b.push_back(static_cast<std::uint8_t>(127 + run));  // a run of `run` pixels
        b.push_back(row[3]);
        b.push_back(static_cast<std::uint8_t>(width - run - 1));  // then the rest raw
        for (int x = run; x < width; ++x) b.push_back(row[x * 4 + 3]);
    }
    return writeBytes(path, b.data(), b.size());
}

// Binary PGM (P5) or PPM (P6) with a comment in the header; a maximum over
// 255 gives two bytes a sample.
bool writePnm(const std::string& path, int width, int height, int channels, int maxValue) {
    const std::vector<std::uint8_t> px = ramp(width, height, channels);
    Bytes b;
    putText(b, (std::string(channels == 1 ? "P5" : "P6") + "\n# a ramp\n" + std::to_string(width) + " " +
                std::to_string(height) + "\n" + std::to_string(maxValue) + "\n")
                   .c_str());
    for (std::uint8_t v : px) {
        if (maxValue > 255) put16be(b, v * 257u);
        else b.push_back(v);
    }
    return writeBytes(path, b.data(), b.size());
}

// Photoshop RGB with alpha, 8 or 16 bits a channel, its planes raw or
// PackBits coded (each row one literal run, the alpha's one repeat).
bool writePsd(const std::string& path, int width, int height, int depth, bool packBits) {
    const std::vector<std::uint8_t> px = ramp(width, height, 4);
    Bytes b;
    putText(b, "8BPS");
    put16be(b, 1);
    b.insert(b.end(), 6, 0);
    put16be(b, 4);  // channels
    put32be(b, static_cast<unsigned>(height));
    put32be(b, static_cast<unsigned>(width));
    put16be(b, static_cast<unsigned>(depth));
    put16be(b, 3);  // RGB
    put32be(b, 0);  // colour mode data
    put32be(b, 0);  // image resources
    put32be(b, 0);  // layers and masks
    put16be(b, packBits ? 1 : 0);
    auto sample = [&](int x, int y, int c) { return px[(static_cast<std::size_t>(y) * width + x) * 4 + c]; };
    if (packBits) {  // 8 bits only: stb_image reads PackBits at that depth
        for (int c = 0; c < 4; ++c)
            for (int y = 0; y < height; ++y) put16be(b, c == 3 ? 2u : static_cast<unsigned>(width + 1));
        for (int c = 0; c < 4; ++c)
            for (int y = 0; y < height; ++y) {
                if (c == 3) {
                    b.push_back(static_cast<std::uint8_t>(257 - width));  // repeat the next byte width times
                    b.push_back(sample(0, y, c));
                    continue;
                }
                b.push_back(static_cast<std::uint8_t>(width - 1));  // width literal bytes
                for (int x = 0; x < width; ++x) b.push_back(sample(x, y, c));
            }
    } else {
        for (int c = 0; c < 4; ++c)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    if (depth == 16) put16be(b, sample(x, y, c) * 257u);
                    else b.push_back(sample(x, y, c));
                }
    }
    return writeBytes(path, b.data(), b.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    stbi_write_png_compression_level = 9;
    const std::vector<std::uint8_t> small = ramp(10, 6, 4);
    const bool ok = writePng(dir + "rgba.png", 24, 16, 4) && writePng(dir + "grey.png", 13, 9, 1) &&
                    writePng(dir + "grey_alpha.png", 7, 5, 2) && writePng(dir + "dot.png", 1, 1, 4) &&
                    writeJpg(dir + "rgb.jpg", 24, 16, 3) && writeJpg(dir + "grey.jpg", 9, 9, 1) &&
                    writeWebp(dir + "lossy_alpha.webp", 24, 16, false, false) &&
                    writeWebp(dir + "lossless.webp", 24, 16, true, false) &&
                    writeWebp(dir + "opaque.webp", 16, 16, false, true) &&
                    stbi_write_bmp((dir + "rgba.bmp").c_str(), 10, 6, 4, small.data()) != 0 &&
                    stbi_write_tga((dir + "rgba.tga").c_str(), 10, 6, 4, small.data()) != 0 &&
                    // Past the texture cache's longer side: each is scaled down.
                    writePng(dir + "wide.png", 4104, 2, 4) && writeJpg(dir + "tall.jpg", 3, 4400, 3) &&
                    writeWebp(dir + "wide.webp", 4200, 3, true, false) &&
                    writeGif(dir + "palette.gif", 12, 8, false) && writeGif(dir + "interlaced.gif", 9, 13, true) &&
                    writeHdr(dir + "flat.hdr", 5, 4) && writeHdr(dir + "rle.hdr", 16, 6) &&
                    writeShortHdr(dir + "short.hdr") && writeShortFlatRowHdr(dir + "short_flat_row.hdr") &&
                    writeShortRleHdr(dir + "short_rle.hdr") && writeClaimingPng(dir + "claims.png") &&
                    writeClaimingLaterPng(dir + "claims_later.png") && writeClaimingHdr(dir + "claims.hdr") &&
                    writeInflatingPng(dir + "inflates.png") &&
                    writeShortPaletteBmp(dir + "short_palette.bmp") &&
                    writePic(dir + "rgb.pic", 10, 6, false) && writePic(dir + "rgba.pic", 12, 5, true) &&
                    writePnm(dir + "grey.pgm", 9, 7, 1, 255) && writePnm(dir + "rgb.ppm", 8, 5, 3, 255) &&
                    writePnm(dir + "deep.ppm", 6, 4, 3, 65535) && writePsd(dir + "raw.psd", 10, 6, 8, false) &&
                    writePsd(dir + "packbits.psd", 12, 5, 8, true) && writePsd(dir + "deep.psd", 7, 3, 16, false);
    if (!ok) std::fprintf(stderr, "could not write the picture seeds into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
