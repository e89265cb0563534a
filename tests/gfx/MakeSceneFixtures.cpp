// Writes the 3D scene's fixtures under a public root:
//   make_scene_fixtures <public folder>
#include "tests/gfx/SceneFixtures.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <public folder>\n", argv[0]);
        return 2;
    }
    bool ok = true;
    for (const testing_support::FixtureFile& file : testing_support::sceneFixtureFiles()) {
        const std::filesystem::path path = std::filesystem::path(argv[1]) / file.path;
        std::error_code ignored;
        // The error is dropped because a folder that could not be made shows up as a failed write
        // on the next line.
        std::filesystem::create_directories(path.parent_path(), ignored);
        // The write stands before && ok, so one failure does not keep the remaining files from
        // being written.
        ok = testing_support::writeBytes(path.string(), file.bytes) && ok;
    }
    if (!ok) {
        std::fprintf(stderr, "cannot write the scene fixtures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
