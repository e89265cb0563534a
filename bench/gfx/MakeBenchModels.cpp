// Writes the benchmark's models into a folder: a 50,000-triangle grid that
// names a 1024 x 1024 PNG beside it, and the same grid without a texture
// (which draco_transcoder then compresses).
#include "tests/gfx/GltfBuilder.h"

#include <cstdio>
#include <string>

using namespace testing_support;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok = writeBytes(folder + "/grid.glb", gridModel(50'000, "grid.png").glb()) &&
                    writeBytes(folder + "/grid.png", patternPng(1024, 1024)) &&
                    writeBytes(folder + "/grid_plain.glb", gridModel(50'000, "").glb());
    if (!ok) std::fprintf(stderr, "cannot write the benchmark models into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
