// Decodes one picture file as the texture cache's worker does, and its bytes
// from memory, and prints both, for tests that need a process of its own:
// malloc's fill byte (MALLOC_PERTURB_, or AddressSanitizer's malloc_fill_byte)
// is taken when the process starts.
//   vlm_decode_picture <file>
// Line 1: "fill " and the byte a fresh 4 KB allocation holds here, so a test can
// see that the fill byte it asked for took effect. Line 2: the picture from the
// file, as the texture cache's worker decodes it; line 3: the file's bytes
// decoded from memory. Each is "refused", or the width, the height and the
// pixels as hex (past a million bytes, "fnv1a64 " and their FNV-1a hash in
// hex instead). Line 4: "peak " and the process's peak resident memory in KB.
#include "services/TextureCache.h"

#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kLongestHexPicture = 1 << 20;

void printPicture(bool decoded, int width, int height, const std::vector<uint8_t>& rgba) {
    if (!decoded) {
        std::printf("refused\n");
        return;
    }
    std::printf("%d %d ", width, height);
    if (rgba.size() > kLongestHexPicture) {
        uint64_t hash = 0xcbf29ce484222325u;
        for (uint8_t byte : rgba) hash = (hash ^ byte) * 0x100000001b3u;
        std::printf("fnv1a64 %016llx\n", static_cast<unsigned long long>(hash));
        return;
    }
    for (uint8_t byte : rgba) std::printf("%02x", static_cast<unsigned>(byte));
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
        return 2;
    }
    // Past the thread cache's sizes, which glibc hands out without filling.
    auto* probe = static_cast<volatile unsigned char*>(std::malloc(4096));
    if (!probe) return 1;
    // Reading what malloc left there is the point.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    const unsigned fill = probe[0];
#pragma GCC diagnostic pop
    std::printf("fill %u\n", fill);
    std::free(const_cast<unsigned char*>(probe));

    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    std::string warning;
    const bool fromFile = decodeTexturePicture(argv[1], width, height, rgba, warning);
    printPicture(fromFile, width, height, rgba);

    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    width = height = 0;
    rgba.clear();
    const bool fromMemory = decodeImageBytes(bytes.data(), bytes.size(), width, height, rgba);
    printPicture(fromMemory, width, height, rgba);
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 1;
    std::printf("peak %ld\n", usage.ru_maxrss);
    return 0;
}
