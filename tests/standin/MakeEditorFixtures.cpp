// Writes the arena editor's catalogue models, icons and floor textures under a
// public root, so no binary file is committed:
//   vlm_standin_make_editor <public folder>
#include "tests/gfx/GltfBuilder.h"
#include "tests/gfx/SceneFixtures.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::boxModel;
using testing_support::encodePng;

// A square picture: a frame, and a disc of the colour on a dark ground.
std::vector<uint8_t> icon(uint8_t r, uint8_t g, uint8_t b) {
    const int n = 64;
    std::vector<uint8_t> px(static_cast<size_t>(n * n * 4), 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            uint8_t* p = &px[static_cast<size_t>((y * n + x) * 4)];
            const int dx = x - n / 2, dy = y - n / 2;
            // Comparing squares avoids a root. The strict test keeps the disc within 11 to 53 on
            // both axes, clear of the frame at 0 to 2 and 61 to 63, so it does not matter which of
            // the two is tested first below.
            const bool disc = dx * dx + dy * dy < 22 * 22;
            const bool frame = x < 3 || y < 3 || x >= n - 3 || y >= n - 3;
            p[0] = disc ? r : frame ? 200 : 30;
            p[1] = disc ? g : frame ? 190 : 24;
            p[2] = disc ? b : frame ? 170 : 18;
            p[3] = 255;
        }
    return encodePng(px, n, n);
}

// A tileable ground: a checker of two shades with a little grain.
std::vector<uint8_t> ground(uint8_t r, uint8_t g, uint8_t b, int cells) {
    const int n = 128;
    std::vector<uint8_t> px(static_cast<size_t>(n * n * 4), 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            uint8_t* p = &px[static_cast<size_t>((y * n + x) * 4)];
            // Integer division gives the cell index: with 8 cells, pixels 0 to 15 fall in cell 0
            // and 16 to 31 in cell 1. The count must be even for the checker to carry on across a
            // seam, where the last cell meets cell 0 of the next tile.
            const bool dark = ((x * cells / n) + (y * cells / n)) % 2 == 0;
            // A hash of the position, reduced to 0 to 16 and shifted to -8 to 8, so each run gives
            // the same grain. The products must stay unsigned, where they wrap; as signed ints
            // they would overflow from x = 30.
            const int grain = static_cast<int>(((static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u)) % 17u) - 8;
            // Works in int and clamps before narrowing, so a channel near 0 or 255 cannot wrap
            // round. At (0, 0) a red of 70 becomes 70 * 3 / 4 = 52, less 8, so 44.
            auto shade = [&](uint8_t c) { return static_cast<uint8_t>(std::clamp((dark ? c * 3 / 4 : c) + grain, 0, 255)); };
            p[0] = shade(r);
            p[1] = shade(g);
            p[2] = shade(b);
            p[3] = 255;
        }
    return encodePng(px, n, n);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <public folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    struct File {
        std::string path;
        std::vector<uint8_t> bytes;
    };
    const std::vector<File> files = {
        {"assets/modele/objekte/saeule.glb", boxModel(0.6f, 2.0f, 0.6f, {0.85f, 0.82f, 0.75f}).glb()},
        {"assets/modele/objekte/fass.glb", boxModel(0.8f, 1.0f, 0.8f, {0.55f, 0.33f, 0.15f}).glb()},
        {"assets/modele/objekte/stein.glb", boxModel(1.2f, 0.6f, 1.0f, {0.45f, 0.45f, 0.48f}).glb()},
        {"assets/modele/objekte/tree.glb", boxModel(0.5f, 3.0f, 0.5f, {0.15f, 0.5f, 0.2f}).glb()},
        {"assets/modele/objekte/rock.glb", boxModel(1.0f, 0.8f, 1.4f, {0.5f, 0.42f, 0.35f}).glb()},
        {"assets/modele/objekte/langsam.glb", boxModel(0.7f, 0.7f, 0.7f, {0.7f, 0.2f, 0.6f}).glb()},
        {"assets/modele/objekte/saeulenhalle.glb", boxModel(2.0f, 2.5f, 1.0f, {0.9f, 0.9f, 0.85f}).glb()},
        {"assets/ui/icon_baum.png", icon(40, 150, 60)},
        {"assets/ui/editor/saeule.png", icon(220, 215, 200)},
        {"assets/ui/editor/fass.png", icon(150, 90, 40)},
        {"assets/ui/editor/stein.png", icon(120, 120, 130)},
        {"assets/ui/editor/wuerfel.png", icon(60, 90, 200)},
        {"assets/ui/editor/fels.png", icon(130, 110, 90)},
        {"assets/ui/editor/fehlt.png", icon(220, 40, 40)},
        {"assets/ui/editor/langsam.png", icon(180, 50, 160)},
        {"assets/texture-pack-2-ground/textures/grass.png", ground(70, 140, 50, 8)},
        {"assets/texture-pack-2-ground/textures/sand.png", ground(200, 170, 110, 8)},
        {"assets/texture-pack-2-ground/thumbs/sand.png", ground(230, 200, 120, 2)},
        {"assets/textures/editor/LavaGestein.png", ground(150, 50, 30, 4)},
        {"assets/textures/editor/marmorplatten_gross.png", ground(210, 210, 215, 2)},
    };
    bool ok = true;
    for (const File& f : files) {
        // The listed paths must stay relative, since joining an absolute one would drop the root.
        const std::filesystem::path path = root / f.path;
        std::error_code ignored;
        // The error_code overload keeps a filesystem error from throwing; the result that counts
        // is that of the write below.
        std::filesystem::create_directories(path.parent_path(), ignored);
        // The write stands left of && so that it still runs after an earlier file has failed.
        ok = testing_support::writeBytes(path.string(), f.bytes) && ok;
    }
    if (!ok) std::fprintf(stderr, "could not write the editor fixtures under %s\n", argv[1]);
    // 1 means at least one write failed, 2 above a wrong call.
    return ok ? 0 : 1;
}
