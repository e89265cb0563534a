// CPU time of the collision of one movement step: ArenaScreen::isMoveBlocked
// three times (both axes, x only, z only) and resolveOverlaps, in an arena of
// 40 crates, 100 solid decor models (capsules built), 40 image decor objects
// with 128 x 128 footprints, a 1024 x 1024 walk-block overlay, 60 creatures
// and 35 other players, the player walking a circle through it all. Beside it
// a bare loop doing the same tests on prebuilt circles, capsules and cells.
// Target: at most 1.3x the bare loop.
#include "app/App.h"
#include "arena/core/ArenaScreen.h"
#include "arena/world/WorldRules.h"
#include "bench/support/HeadlessUi.h"
#include "ui/UiKit.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kCrates = 40;
constexpr int kSolids = 100;
constexpr int kImages = 40;
// The overlay's 1024 cells a side span 150 world units in bareOverlay, about 6.8 cells to a unit.
constexpr int kOverlaySide = 1024;
constexpr int kCreatures = 60;
constexpr int kPlayers = 35;
constexpr int kMaskSide = 128;

struct Circle {
    float x, z, r;
};

// The sine and cosine are worked out once during setup. The cells are borrowed from a decor object
// of the screen, so the screen's decor list must not grow or be replaced while these records are
// in use.
struct Footprint {
    float x, z, sinR, cosR, width, depth;
    const std::vector<uint8_t>* cells;
};

// The screen is held by pointer, so its decor keeps its address when this record is returned and
// the footprints' cell pointers stay valid.
struct Bench {
    std::unique_ptr<App> app;
    std::unique_ptr<ArenaScreen> screen;
    // The bare side's prebuilt shapes.
    std::vector<Circle> crates;
    std::vector<DecorCapsule> capsules;
    std::vector<Footprint> footprints;
    std::vector<Circle> creatures;
    std::vector<Circle> players;
    // Both benchmarks advance this one angle, so the second goes on along the circle from where
    // the first stopped.
    float angle = 0.0f;
};

Bench& bench() {
    static Bench b = [] {
        Bench out;
        ClientConfig config;
        config.api_base = "http://127.0.0.1/bench/";
        config.arena_ws_url = "ws://127.0.0.1:1/bench";
        ImGuiIO& io = benchui::createHeadlessContext(config);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        out.app = std::make_unique<App>(config);
        out.app->session.arena_id = 7;
        setUiApp(*out.app);
        out.screen = std::make_unique<ArenaScreen>(*out.app);
        ArenaScreen& s = *out.screen;
        s.requests.clear();
        s.spawned = true;
        // The fixed seed gives the same layout on every run with one standard library. The draws
        // share one generator, so an added or reordered draw moves everything placed after it.
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> pos(-60.0f, 60.0f);
        std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);

        for (int i = 0; i < kCrates; ++i) {
            Crate c;
            c.id = i + 1;
            c.x = pos(rng);
            c.z = pos(rng);
            c.hp = 3.0;
            c.max = 3.0;
            s.world.crates[c.id] = c;
            // No model is loaded here, so the radius is the one decorRadius gives for a null
            // model, at the screen's own crate scale.
            out.crates.push_back({c.x, c.z, decorRadius(nullptr, s.crateScale)});
        }
        for (int i = 0; i < kSolids; ++i) {
            DecorObject d;
            d.x = pos(rng);
            d.z = pos(rng);
            d.rotation = turn(rng);
            d.scale = 1.2f;
            d.modelPath = i % 3 == 0 ? "assets/models/decor/steinwand.glb" : (i % 3 == 1 ? "baum.glb" : "fels.glb");
            s.decor.push_back(d);
            // The bounds are made up, 4 long, 3 high and 1.2 deep, in place of those of a loaded
            // model. The path goes in too, because it shapes the capsule.
            out.capsules.push_back(buildDecorCapsule(d, d.modelPath, glm::vec3(-2.0f, 0.0f, -0.6f), glm::vec3(2.0f, 3.0f, 0.6f)));
        }
        std::vector<uint8_t> mask(static_cast<std::size_t>(kMaskSide) * kMaskSide, 0);
        // Fills 48 of the 128 rows over the full width: a band across the middle, about 1.1 units
        // deep in a footprint of 3, with free ground on both sides.
        for (int r = 40; r < 88; ++r)
            for (int c = 0; c < kMaskSide; ++c) mask[static_cast<std::size_t>(r) * kMaskSide + c] = 1;
        // The images go in after the solids, so they hold places 100 to 139 of the decor list; the
        // loops below count on that order.
        for (int i = 0; i < kImages; ++i) {
            DecorObject d;
            d.x = pos(rng);
            d.z = pos(rng);
            d.rotation = turn(rng);
            d.scale = 3.0f;
            d.isImage = true;
            d.blocksWalk = true;
            d.modelPath = "/assets/images/decor/zaun.png";
            d.maskWidth = kMaskSide;
            d.maskHeight = kMaskSide;
            d.maskCells = mask;
            d.maskResolved = true;
            s.decor.push_back(d);
        }
        // The capsules built: classification has nothing left to do.
        s.decorCapsules.assign(s.decor.size(), DecorCapsule{});
        s.decorClass.assign(s.decor.size(), 2);
        // The screen gets copies of the very capsules the bare loop uses, so both sides test
        // identical shapes.
        for (int i = 0; i < kSolids; ++i) {
            s.decorCapsules[static_cast<std::size_t>(i)] = out.capsules[static_cast<std::size_t>(i)];
            s.decorClass[static_cast<std::size_t>(i)] = 1;
        }
        // A separate loop, run once the decor list has stopped growing: a push_back could move the
        // objects and leave the cell pointers dangling. The width and depth of 3 repeat the scale
        // given to the images above.
        for (int i = 0; i < kImages; ++i) {
            const DecorObject& d = s.decor[static_cast<std::size_t>(kSolids + i)];
            out.footprints.push_back({d.x, d.z, std::sin(d.rotation), std::cos(d.rotation), 3.0f, 3.0f,
                                      &s.decor[static_cast<std::size_t>(kSolids + i)].maskCells});
        }
        s.overlayWidth = kOverlaySide;
        s.overlayHeight = kOverlaySide;
        s.overlayCells.assign(static_cast<std::size_t>(kOverlaySide) * kOverlaySide, 0);
        // Blocks 11 full rows (0, 97, up to 970), about 14 units apart. The value 200 lies above
        // the limit of 40 that bareOverlay tests against.
        for (int r = 0; r < kOverlaySide; r += 97)
            for (int c = 0; c < kOverlaySide; ++c) s.overlayCells[static_cast<std::size_t>(r) * kOverlaySide + c] = 200;
        for (int i = 0; i < kCreatures; ++i) {
            Enemy e;
            e.id = i + 1;
            e.x = pos(rng);
            e.z = pos(rng);
            e.hp = 10.0;
            e.max = 10.0;
            s.world.enemies[e.id] = e;
            out.creatures.push_back({e.x, e.z, 1.5f});
        }
        for (int i = 0; i < kPlayers; ++i) {
            RemotePlayer p;
            p.hasPosition = true;
            p.x = pos(rng);
            p.z = pos(rng);
            s.world.players[1000 + i] = p;
            out.players.push_back({p.x, p.z, 1.0f});
        }
        return out;
    }();
    return b;
}

// The next point of the player's circle walk and its three candidates.
void nextStep(Bench& b, float& px, float& pz, float& nx, float& nz) {
    b.angle += 0.01f;
    px = std::cos(b.angle) * 40.0f;
    pz = std::sin(b.angle) * 40.0f;
    nx = px - std::sin(b.angle) * 0.145f;
    nz = pz + std::cos(b.angle) * 0.145f;
}

bool bareOverlay(const ArenaScreen& s, float x, float z) {
    for (const auto& p : kProbeOffsets) {
        // Maps world -75 to 75 onto columns 0 to 1024, so x = 0 falls on column 512.
        const float fc = (x + p[0] + 75.0f) / 150.0f * static_cast<float>(kOverlaySide);
        const float fr = (z + p[1] + 75.0f) / 150.0f * static_cast<float>(kOverlaySide);
        // The limit is -1 and not 0 because the cast to int cuts towards zero: -0.5 still reads
        // cell 0. A probe outside is skipped while the others are still tested.
        if (fc <= -1.0f || fr <= -1.0f || fc >= static_cast<float>(kOverlaySide) || fr >= static_cast<float>(kOverlaySide))
            continue;
        if (s.overlayCells[static_cast<std::size_t>(static_cast<int>(fr)) * kOverlaySide + static_cast<std::size_t>(static_cast<int>(fc))] > 40)
            return true;
    }
    return false;
}

bool bareFootprint(const Footprint& f, float x, float z) {
    for (const auto& p : kProbeOffsets) {
        const float lx = x + p[0] - f.x;
        const float lz = z + p[1] - f.z;
        // Turns the offset into the image's own axes. At rotation 0 this gives u = lx and v = -lz,
        // so a growing z moves down the rows.
        const float u = f.sinR * lz + f.cosR * lx;
        const float v = f.sinR * lx - f.cosR * lz;
        if (std::fabs(u) > f.width / 2.0f || std::fabs(v) > f.depth / 2.0f) continue;
        // Maps u from -1.5 to 1.5 onto columns 0 to 127, with the centre at floor(63.5) = 63. The
        // clamp keeps a rounding error at the edge inside the mask.
        const int col = std::clamp(static_cast<int>(std::floor((u / f.width + 0.5f) * (kMaskSide - 1))), 0, kMaskSide - 1);
        const int row = std::clamp(static_cast<int>(std::floor((0.5f - v / f.depth) * (kMaskSide - 1))), 0, kMaskSide - 1);
        if ((*f.cells)[static_cast<std::size_t>(row) * kMaskSide + static_cast<std::size_t>(col)] != 0) return true;
    }
    return false;
}

// Returns at the first shape that blocks, so a free point costs the most: it is tested against
// everything.
bool bareBlocked(const Bench& b, float x, float z, float px, float pz) {
    for (const Circle& c : b.crates)
        if (std::hypot(c.x - x, c.z - z) < c.r) return true;
    for (const DecorCapsule& c : b.capsules)
        if (capsuleContains(c, x, z)) return true;
    for (const Footprint& f : b.footprints)
        if (bareFootprint(f, x, z)) return true;
    if (bareOverlay(*b.screen, x, z)) return true;
    for (const Circle& c : b.creatures) {
        const float d = std::hypot(c.x - x, c.z - z);
        // A creature blocks only when the step also brings the player nearer. Someone already
        // overlapping can walk out: from distance 0.9 to 1.2 is within 1.5, yet allowed. The
        // player test below works the same way.
        if (d < c.r && d < std::hypot(c.x - px, c.z - pz)) return true;
    }
    for (const Circle& c : b.players) {
        const float d = std::hypot(c.x - x, c.z - z);
        if (d < c.r && d < std::hypot(c.x - px, c.z - pz)) return true;
    }
    return false;
}

// The bare push-out: the same distance tests over the same shapes.
void barePush(const Bench& b, float& px, float& pz) {
    for (const Circle& c : b.crates) {
        const float d = std::hypot(px - c.x, pz - c.z);
        // The lower bound avoids dividing by zero; a point right on the centre has no direction to
        // go and stays.
        if (d < c.r && d > 0.00001f) {
            // Moves the point outward to 0.04 beyond the edge: with a radius of 1.19 and a
            // distance of 1.0 it moves 0.23, to 1.23. The distance was taken before either
            // coordinate changed, so both use the same one.
            px += (px - c.x) / d * (c.r - d + 0.04f);
            pz += (pz - c.z) / d * (c.r - d + 0.04f);
        }
    }
    // The second pass catches a point that was pushed into a capsule already tested in the first.
    for (int pass = 0; pass < 2; ++pass)
        for (const DecorCapsule& c : b.capsules)
            if (capsuleContains(c, px, pz)) {
                // The target is a fixed spot on the capsule's positive z side in model space,
                // whichever side the point came from; the matrix takes it back to the world.
                const glm::vec4 back = c.model * glm::vec4(c.centerX, 0.0f, c.centerZ + c.radius + 0.05f, 1.0f);
                px = back.x;
                pz = back.z;
            }
    // The answer is not used. DoNotOptimize keeps the compiler from dropping the overlay test,
    // whose cost belongs in the comparison.
    benchmark::DoNotOptimize(bareOverlay(*b.screen, px, pz));
    for (const std::vector<Circle>* list : {&b.creatures, &b.players})
        for (const Circle& c : *list) {
            const float d = std::hypot(px - c.x, pz - c.z);
            if (d < c.r && d > 0.00001f) {
                px += (px - c.x) / d * (c.r - d + 0.02f);
                pz += (pz - c.z) / d * (c.r - d + 0.02f);
            }
        }
}

void BM_CollisionStep(benchmark::State& state) {
    Bench& b = bench();
    ArenaScreen& s = *b.screen;
    for (auto _ : state) {
        float px, pz, nx, nz;
        nextStep(b, px, pz, nx, nz);
        // Set afresh in each iteration, because resolveOverlaps may have moved the player off the
        // circle.
        s.playerX = px;
        s.playerZ = pz;
        // All three candidates are tested whatever the first one answers, so every iteration makes
        // the same calls.
        benchmark::DoNotOptimize(s.isMoveBlocked(nx, nz));
        benchmark::DoNotOptimize(s.isMoveBlocked(nx, pz));
        benchmark::DoNotOptimize(s.isMoveBlocked(px, nz));
        s.resolveOverlaps(true);
        benchmark::DoNotOptimize(s.playerX);
    }
}
BENCHMARK(BM_CollisionStep)->Unit(benchmark::kMicrosecond);

void BM_BareCollisionStep(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        float px, pz, nx, nz;
        // The step is computed inside the timed loop here as in the screen's benchmark, so its
        // cost weighs on both sides.
        nextStep(b, px, pz, nx, nz);
        benchmark::DoNotOptimize(bareBlocked(b, nx, nz, px, pz));
        benchmark::DoNotOptimize(bareBlocked(b, nx, pz, px, pz));
        benchmark::DoNotOptimize(bareBlocked(b, px, nz, px, pz));
        barePush(b, px, pz);
        benchmark::DoNotOptimize(px);
    }
}
BENCHMARK(BM_BareCollisionStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
