// Writes the model fixtures the tests name into a folder:
//   make_model_fixtures <folder>                      skinned_strip.glb and the malformed set
//   make_model_fixtures --without-draco-views <in> <out>
//                                                     a Draco file whose extensions lack their bufferView
#include "tests/gfx/GltfBuilder.h"

#include <cstdio>
#include <string>

using namespace testing_support;

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--without-draco-views") {
        const std::vector<uint8_t> copy = withoutDracoViews(readBytes(argv[2]));
        if (copy.empty() || !writeBytes(argv[3], copy)) {
            std::fprintf(stderr, "cannot derive %s from %s\n", argv[3], argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder> | --without-draco-views <in> <out>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = writeBytes(folder + "/skinned_strip.glb", skinnedStrip().glb());
    for (const NamedFile& file : malformedFixtures()) ok = writeBytes(folder + "/" + file.name, file.bytes) && ok;
    if (!ok) {
        std::fprintf(stderr, "cannot write the fixtures into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
