// Decodes one picture file as the texture cache's worker does and prints the
// result, for tests that need a process of its own: malloc's fill byte
// (MALLOC_PERTURB_, or AddressSanitizer's malloc_fill_byte) is taken when the
// process starts.
//   vlm_decode_picture <file>
// Line 1: "fill " and the byte a fresh 4 KB allocation holds here, so a test can
// see that the fill byte it asked for took effect. Line 2: "refused", or the
// width, the height and the pixels as hex.
#include "services/TextureCache.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
    if (!decodeTexturePicture(argv[1], width, height, rgba, warning)) {
        std::printf("refused\n");
        return 0;
    }
    std::printf("%d %d ", width, height);
    for (uint8_t byte : rgba) std::printf("%02x", static_cast<unsigned>(byte));
    std::printf("\n");
    return 0;
}
