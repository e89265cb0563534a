// Main-thread CPU per frame of the arena's 3D world in the full arena
// (FullArena.h), p50 and p99 of the thread's CPU clock, with heap allocations
// per frame (operator new is replaced in this program and counts the main
// thread's):
// - BM_SceneCamera: updateCamera + drawScene, beside BM_BareScene, a loop
//   submitting the very gfx::Scene calls of one recorded drawScene frame, with
//   layers and transforms computed beforehand. The GL flush is outside both.
//   Both queues are compared before timing; a difference skips both.
// - BM_StepEffects: update (W held on even frames, a click target on odd
//   ones) + the effect pass, beside BM_BareStepEffects: the same collision
//   tests on prebuilt circles, capsules, footprints and cells, and the
//   recorded drawQuad calls of the effect pass. The two walks are compared
//   point by point before timing.
// - BM_ArenaFrame: a whole ArenaScreen::draw (with ImGui's frame), the GL
//   flush of the scene (llvmpipe) timed on its own as flush_ms.
// Target: each screen side at most 1.3x its bare side; the arena frame under 16 ms.
// Run: xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/arena/bench_arena_scene_frame
// (the program links with --wrap on the four gfx queueing calls to record them).
#include "bench/arena/FullArena.h"
#include "arena/world/ModelNaming.h"
#include "arena/world/WorldRules.h"
#include "bench/support/CountedAllocations.h"
#include "gfx/SceneImpl.h"

#include <benchmark/benchmark.h>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <vector>

// ---- Recording the scene calls
// The linker sends every call of these four from other objects here (--wrap);
// each goes on to the real one, and is written down while a recording runs.

namespace {

// One record holds any of the four calls, and kind tells which fields count. For a blob, a is the
// size and b the strength; for a light, a is the radius. Names and layers are copied and the model
// is held by shared pointer, so a recording outlives the frame it was taken from.
struct SceneCall {
    enum Kind { Model, Quad, Blob, Light } kind = Model;
    std::shared_ptr<gfx::Model> model;
    std::string name;
    glm::mat4 transform{1.0f};
    std::vector<gfx::AnimLayer> layers;
    glm::vec4 colour{1.0f};
    glm::vec3 vector{0.0f};  // emissive, a blob's or a light's position
    glm::vec3 lightColour{0.0f};
    glm::vec2 uv{1.0f};
    float a = 0.0f, b = 0.0f;
    bool unlit = false, blended = false;
};

// Null except while one frame is being recorded. It points at the caller's own vector, and the
// wrappers below append to that.
std::vector<SceneCall>* recording = nullptr;

}  // namespace

using Mat4 = glm::mat4;
using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;

extern "C" {
// With --wrap the linker binds a __real_ name to the original function. The names are the mangled
// C++ signatures, so changing a parameter of one of these gfx functions changes its symbol, and
// the declaration, the wrapper and the link option must all follow.
void __real__ZN3gfx9drawModelERNS_5SceneERKSt10shared_ptrINS_5ModelEERKN3glm3matILi4ELi4EfLNS7_9qualifierE0EEERKSt6vectorINS_9AnimLayerESaISE_EENS7_3vecILi4EfLS9_0EEENSJ_ILi3EfLS9_0EEE(
    gfx::Scene&, const std::shared_ptr<gfx::Model>&, const Mat4&, const std::vector<gfx::AnimLayer>&, Vec4, Vec3);
void __real__ZN3gfx8drawQuadERNS_5SceneERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKN3glm3matILi4ELi4EfLNSA_9qualifierE0EEENSA_3vecILi2EfLSC_0EEENSG_ILi4EfLSC_0EEEbb(
    gfx::Scene&, const std::string&, const Mat4&, Vec2, Vec4, bool, bool);
void __real__ZN3gfx14drawBlobShadowERNS_5SceneEN3glm3vecILi3EfLNS2_9qualifierE0EEEff(gfx::Scene&, Vec3, float, float);
void __real__ZN3gfx13addPointLightERNS_5SceneEN3glm3vecILi3EfLNS2_9qualifierE0EEEfS5_(gfx::Scene&, Vec3, float, Vec3);

void __wrap__ZN3gfx9drawModelERNS_5SceneERKSt10shared_ptrINS_5ModelEERKN3glm3matILi4ELi4EfLNS7_9qualifierE0EEERKSt6vectorINS_9AnimLayerESaISE_EENS7_3vecILi4EfLS9_0EEENSJ_ILi3EfLS9_0EEE(
    gfx::Scene& scene, const std::shared_ptr<gfx::Model>& model, const Mat4& transform,
    const std::vector<gfx::AnimLayer>& layers, Vec4 tint, Vec3 emissive) {
    // The copies made here allocate, so recording must be off while frames are timed. Then both
    // sides pay only this null test on top of the real call.
    if (recording) {
        SceneCall& c = recording->emplace_back();
        c.kind = SceneCall::Model;
        c.model = model;
        c.transform = transform;
        c.layers = layers;
        c.colour = tint;
        c.vector = emissive;
    }
    // The real call follows whether or not a recording runs, so a recorded frame fills the scene's
    // queue just as an unrecorded one does.
    __real__ZN3gfx9drawModelERNS_5SceneERKSt10shared_ptrINS_5ModelEERKN3glm3matILi4ELi4EfLNS7_9qualifierE0EEERKSt6vectorINS_9AnimLayerESaISE_EENS7_3vecILi4EfLS9_0EEENSJ_ILi3EfLS9_0EEE(
        scene, model, transform, layers, tint, emissive);
}

void __wrap__ZN3gfx8drawQuadERNS_5SceneERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKN3glm3matILi4ELi4EfLNSA_9qualifierE0EEENSA_3vecILi2EfLSC_0EEENSG_ILi4EfLSC_0EEEbb(
    gfx::Scene& scene, const std::string& name, const Mat4& transform, Vec2 uv, Vec4 colour, bool unlit, bool blended) {
    // The name is copied as a string, not as a resolved texture, so the replay passes through the
    // same lookup by name as the screen's own call.
    if (recording) {
        SceneCall& c = recording->emplace_back();
        c.kind = SceneCall::Quad;
        c.name = name;
        c.transform = transform;
        c.uv = uv;
        c.colour = colour;
        c.unlit = unlit;
        c.blended = blended;
    }
    __real__ZN3gfx8drawQuadERNS_5SceneERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKN3glm3matILi4ELi4EfLNSA_9qualifierE0EEENSA_3vecILi2EfLSC_0EEENSG_ILi4EfLSC_0EEEbb(
        scene, name, transform, uv, colour, unlit, blended);
}

void __wrap__ZN3gfx14drawBlobShadowERNS_5SceneEN3glm3vecILi3EfLNS2_9qualifierE0EEEff(gfx::Scene& scene, Vec3 position,
                                                                                     float size, float strength) {
    if (recording) {
        SceneCall& c = recording->emplace_back();
        c.kind = SceneCall::Blob;
        c.vector = position;
        c.a = size;
        c.b = strength;
    }
    __real__ZN3gfx14drawBlobShadowERNS_5SceneEN3glm3vecILi3EfLNS2_9qualifierE0EEEff(scene, position, size, strength);
}

void __wrap__ZN3gfx13addPointLightERNS_5SceneEN3glm3vecILi3EfLNS2_9qualifierE0EEEfS5_(gfx::Scene& scene, Vec3 position,
                                                                                      float radius, Vec3 colour) {
    if (recording) {
        SceneCall& c = recording->emplace_back();
        c.kind = SceneCall::Light;
        c.vector = position;
        c.a = radius;
        c.lightColour = colour;
    }
    __real__ZN3gfx13addPointLightERNS_5SceneEN3glm3vecILi3EfLNS2_9qualifierE0EEEfS5_(scene, position, radius, colour);
}
}  // extern "C"

namespace {

using bench_arena::FullArena;
using bench_arena::kFrameDt;

FullArena& arena() { return bench_arena::fullArena(VLM_BENCH_ARENA_ROOT); }

// CPU time of the calling thread only: time spent asleep or waiting, and work done by other
// threads, does not show up in it.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The same calls, in the same order, into another scene.
void replay(gfx::Scene& scene, const std::vector<SceneCall>& calls) {
    // These calls pass through the wrappers above as well, so replaying a vector while it is being
    // recorded would append to it during the loop. The order has to be kept because compareQueues
    // matches draws by index.
    for (const SceneCall& c : calls) switch (c.kind) {
        case SceneCall::Model:
            gfx::drawModel(scene, c.model, c.transform, c.layers, c.colour, c.vector);
            break;
        case SceneCall::Quad:
            gfx::drawQuad(scene, c.name, c.transform, c.uv, c.colour, c.unlit, c.blended);
            break;
        case SceneCall::Blob:
            gfx::drawBlobShadow(scene, c.vector, c.a, c.b);
            break;
        case SceneCall::Light:
            gfx::addPointLight(scene, c.vector, c.a, c.lightColour);
            break;
        }
}

// Exact comparison without a tolerance: both sides get their matrices from the same recorded
// values, so any difference means a different call. A NaN compares unequal to itself and so counts
// as a difference.
bool sameMatrix(const glm::mat4& x, const glm::mat4& y) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (x[c][r] != y[c][r]) return false;
    return true;
}

// "" when both queues hold the same draws, else what differs first.
std::string compareQueues(const std::vector<gfx::ModelDraw>& om, const std::vector<gfx::QuadDraw>& oq,
                          const std::vector<gfx::ModelDraw>& bm, const std::vector<gfx::QuadDraw>& bq) {
    // The sizes are compared first, because the loops below index both sides with one counter.
    if (om.size() != bm.size() || oq.size() != bq.size())
        return "queues differ: models " + std::to_string(om.size()) + " vs " + std::to_string(bm.size()) + ", quads " +
               std::to_string(oq.size()) + " vs " + std::to_string(bq.size());
    for (std::size_t i = 0; i < om.size(); ++i) {
        const gfx::ModelDraw& o = om[i];
        const gfx::ModelDraw& b = bm[i];
        // The pose sizes are part of this test for the same reason: the loop over node matrices
        // reads both vectors up to the size of the first.
        if (o.model != b.model || !sameMatrix(o.transform, b.transform) || o.tint != b.tint || o.emissive != b.emissive ||
            o.nodeMatrices.size() != b.nodeMatrices.size())
            return "model draw " + std::to_string(i) + " differs";
        for (std::size_t n = 0; n < o.nodeMatrices.size(); ++n)
            if (!sameMatrix(o.nodeMatrices[n], b.nodeMatrices[n])) return "pose of model draw " + std::to_string(i) + " differs";
    }
    for (std::size_t i = 0; i < oq.size(); ++i) {
        const gfx::QuadDraw& o = oq[i];
        const gfx::QuadDraw& b = bq[i];
        // The flags and the effect parameter are compared too, so two quads with the same texture
        // and place still differ if they would be drawn in another way.
        if (o.texture != b.texture || !sameMatrix(o.transform, b.transform) || o.colour != b.colour || o.uvScale != b.uvScale ||
            o.unlit != b.unlit || o.blended != b.blended || o.blob != b.blob || o.fire != b.fire || o.smoke != b.smoke ||
            o.effect != b.effect || o.effectParam != b.effectParam)
            return "quad " + std::to_string(i) + " differs";
    }
    return {};
}

// Frame samples in seconds of the thread's CPU; p50 and p99 in ms as counters.
struct Samples {
    // One entry per timed frame, while allocations is the sum over all of them; report divides it
    // by the number of entries.
    std::vector<double> seconds;
    unsigned long long allocations = 0;

    // Sorts a copy, so the samples keep their order. The allocation counter is written only
    // without a prefix, since the prefixed flush samples never add to allocations. Without samples
    // no counter is set, which also avoids dividing by zero.
    void report(benchmark::State& state, const char* prefix = "") const {
        if (seconds.empty()) return;
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        // The rank is q times the count, rounded down and held to the last entry. With 150 samples
        // p50 reads index 75 and p99 index 148 (148.5 rounded down); with a single sample both
        // read index 0.
        const auto at = [&](double q) { return s[std::min(s.size() - 1, static_cast<std::size_t>(q * static_cast<double>(s.size())))]; };
        state.counters[std::string(prefix) + "p50_ms"] = at(0.50) * 1e3;
        state.counters[std::string(prefix) + "p99_ms"] = at(0.99) * 1e3;
        if (!*prefix)
            state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(seconds.size());
    }
};

// Times body on the thread's CPU clock; setup runs untimed before it.
template <class Setup, class Body>
void timeFrames(benchmark::State& state, Samples& samples, Setup&& setup, Body&& body) {
    // The benchmark must be registered with UseManualTime, or the time set here is ignored and the
    // setup is counted. The library may call a benchmark function several times with growing
    // iteration counts; each call makes its own Samples, so the counters describe one call and not
    // the sum.
    for (auto _ : state) {
        setup();
        const unsigned long long allocationsBefore = tlAllocations;
        const double t0 = threadCpuSeconds();
        body();
        const double t = threadCpuSeconds() - t0;
        // Both differences are taken before push_back, so the growth of the sample vector counts
        // neither as time nor as an allocation of the frame.
        samples.allocations += tlAllocations - allocationsBefore;
        samples.seconds.push_back(t);
        state.SetIterationTime(t);
    }
}

// ---- drawScene + updateCamera beside the recorded calls

struct SceneSide {
    // Empty when the two sides match. Otherwise both benchmarks of the pair skip with this text
    // instead of timing unequal work.
    std::string error;
    std::vector<SceneCall> calls;
    gfx::SceneSetup setup;
    gfx::Scene bareScene;
    // poses counts the model calls that carry at least one animation layer, so it is at most
    // models.
    int models = 0, poses = 0, quads = 0;
};

// The frame is closed with EndFrame and never with Render, so no draw data is handed out and the
// draw callbacks do not run. That keeps the GL work out of these timings.
void beginUiFrame() { ImGui::NewFrame(); }
void endUiFrame() { ImGui::EndFrame(); }

void screenSceneFrame(FullArena& a) {
    a.screen->updateCamera(kFrameDt, ImGui::GetIO().DisplaySize);
    a.screen->drawScene(ImGui::GetBackgroundDrawList(), ImGui::GetIO().DisplaySize);
}

// Draws into its own scene with the screen's viewport and the copied setup. The screen's queues
// stay as they were, which lets buildSceneSide compare the two afterwards.
void bareSceneFrame(FullArena& a, SceneSide& side) {
    gfx::beginScene(side.bareScene, side.setup, a.screen->sceneViewportMin, a.screen->sceneViewportMax);
    replay(side.bareScene, side.calls);
    gfx::endScene(side.bareScene, ImGui::GetBackgroundDrawList());
}

void buildSceneSide(SceneSide& out) {
    {
        FullArena& a = arena();
        if (!a.ok()) {
            out.error = a.error;
            return;
        }
        // A few frames first: clips cross-fade in and the weather fills up.
        for (int i = 0; i < 30; ++i) {
            // Done before each frame here just as before each timed screen frame, so the frame
            // recorded below starts from the same effects as the ones that are timed.
            a.restoreEffects();
            beginUiFrame();
            screenSceneFrame(a);
            endUiFrame();
        }
        a.restoreEffects();
        beginUiFrame();
        recording = &out.calls;
        screenSceneFrame(a);
        // Must be cleared before bareSceneFrame: the replay runs through the same wrappers and
        // would otherwise grow out.calls while looping over it.
        recording = nullptr;
        endUiFrame();
        // Taken after the screen's frame, because drawScene has filled in the setup by then. The
        // copy serves every later bare frame.
        out.setup = a.screen->scene.impl().renderSetup;
        out.setup.pointLights.clear();  // the recorded calls add them again
        beginUiFrame();
        bareSceneFrame(a, out);
        endUiFrame();
        const gfx::Scene::Impl& o = a.screen->scene.impl();
        const gfx::Scene::Impl& b = out.bareScene.impl();
        // Both scenes have been through endScene here, so the finished draws are read from the
        // render queues. The step comparison further down stops before endScene and reads models
        // and quads instead.
        out.error = compareQueues(o.renderModels, o.renderQuads, b.renderModels, b.renderQuads);
        for (const SceneCall& c : out.calls) {
            if (c.kind == SceneCall::Model) {
                ++out.models;
                if (!c.layers.empty()) ++out.poses;
            }
        }
        // Counted from the queue and not from the recorded Quad calls, so a quad is included
        // whichever call queued it.
        out.quads = static_cast<int>(o.renderQuads.size());
        // The load must be there: a fixture that drew nothing would time nothing.
        if (out.error.empty() && (out.models < 35 + 60 + 100 + 40 || out.quads < 700))
            out.error = "the arena drew too little: " + std::to_string(out.models) + " models, " + std::to_string(out.quads) +
                        " quads";
    }
}

// Built on first use, so either benchmark can run alone or first. The flag is set before building,
// so a failed build is not tried again and its error stays for the other benchmark.
SceneSide& sceneSide() {
    static SceneSide side;
    static bool made = false;
    if (!made) {
        made = true;
        buildSceneSide(side);
    }
    return side;
}

void sceneCounters(benchmark::State& state, const SceneSide& side) {
    state.counters["models"] = side.models;
    state.counters["poses"] = side.poses;
    state.counters["quads"] = side.quads;
}

// One side of the scene frame: the screen's drawScene + updateCamera, or the
// bare replay of what it queued. The screen's effects are put back before each
// of its frames, outside the timing.
void timeSceneSide(benchmark::State& state, bool screen) {
    // Fetched before the timing loop, so the warm-up, the recording and the comparison cost no
    // measured time.
    SceneSide& side = sceneSide();
    if (!side.error.empty()) {
        state.SkipWithError(side.error.c_str());
        return;
    }
    FullArena& a = arena();
    Samples samples;
    // True while an ImGui frame is open. Each frame is closed by the setup of the next one, which
    // keeps EndFrame untimed, and the last is closed after the loop. Without this a second
    // NewFrame would follow an unfinished frame, or the next benchmark would find one open.
    bool open = false;
    timeFrames(
        state, samples,
        [&] {
            if (open) endUiFrame();
            // Only the screen's side changes its effects by drawing; the bare side replays a fixed
            // list and needs no reset.
            if (screen) a.restoreEffects();
            beginUiFrame();
            open = true;
        },
        [&] {
            if (screen) screenSceneFrame(a);
            else bareSceneFrame(a, side);
        });
    if (open) endUiFrame();
    samples.report(state);
    sceneCounters(state, side);
}

void BM_SceneCamera(benchmark::State& state) { timeSceneSide(state, true); }
BENCHMARK(BM_SceneCamera)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_BareScene(benchmark::State& state) { timeSceneSide(state, false); }
BENCHMARK(BM_BareScene)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// ---- update + effect pass beside the same collision tests and quads

struct Circle {
    float x, z, r;
};

// The sine and cosine are worked out once. cells points into the mask of the screen's decor object
// and is not a copy, so the decor list must not be resized or its masks replaced while the
// benchmark uses this.
struct Footprint {
    float x, z, sinR, cosR, width, depth;
    int cols, rows;
    const std::vector<uint8_t>* cells;
};

struct Point {
    float x, z, yaw;
};

// Has to match the screen's own walking speed: buildStepSide compares each step of both walks, and
// a different speed moves them apart by more than its tolerance.
constexpr float kWalkSpeed = 8.7f;
constexpr int kWalkPoints = 720;

// The shapes are copied once from the screen, while overlay and the footprint cells point into it.
// Both rely on the world standing still: a creature moved later would be tested at its old place
// on this side only.
struct StepSide {
    std::string error;
    std::vector<Circle> crates, creatures, players;
    std::vector<DecorCapsule> capsules;
    std::vector<Footprint> footprints;
    const std::vector<uint8_t>* overlay = nullptr;
    int overlaySide = 0;
    WalkBounds bounds;
    std::vector<Point> walk;  // where each frame starts, and its heading
    std::vector<SceneCall> effectQuads;
    gfx::SceneSetup setup;
    gfx::Scene bareScene;
    std::size_t frame = 0;
    int blockedFrames = 0;
};

// The overlay is a square grid over 150 by 150 units centred on the origin, and one probe on a
// cell above 40 is enough to block. With a side of 300, a probe at x = 0 gives 75 / 150 * 300 =
// column 150. A side of 0 fails the range test, so the cells are not read.
bool bareOverlay(const StepSide& s, float x, float z) {
    for (const auto& p : kProbeOffsets) {
        const float fc = (x + p[0] + 75.0f) / 150.0f * static_cast<float>(s.overlaySide);
        const float fr = (z + p[1] + 75.0f) / 150.0f * static_cast<float>(s.overlaySide);
        // Written as negated ranges so that a NaN is skipped as well, before the cast to int. The
        // cast rounds toward zero, so a probe less than one cell outside the low edge, at -0.4 for
        // instance, still reads cell 0.
        if (!(fc > -1.0f && fc < static_cast<float>(s.overlaySide)) || !(fr > -1.0f && fr < static_cast<float>(s.overlaySide)))
            continue;
        const int col = static_cast<int>(fc), row = static_cast<int>(fr);
        if (col < 0 || row < 0) continue;
        if ((*s.overlay)[static_cast<std::size_t>(row) * static_cast<std::size_t>(s.overlaySide) + static_cast<std::size_t>(col)] > 40)
            return true;
    }
    return false;
}

// Each probe is turned into the footprint's own axes, u along the width and v along the depth.
// Probes outside the rectangle are passed over, and the first one on a nonzero cell blocks.
bool bareFootprint(const Footprint& f, float x, float z) {
    for (const auto& p : kProbeOffsets) {
        const float lx = x + p[0] - f.x;
        const float lz = z + p[1] - f.z;
        const float u = f.sinR * lz + f.cosR * lx;
        const float v = f.sinR * lx - f.cosR * lz;
        if (std::fabs(u) > f.width / 2.0f || std::fabs(v) > f.depth / 2.0f) continue;
        // Maps u from -width/2..width/2 onto 0..cols-1. With width 2 and 5 columns, u = 0 gives
        // column 2 and u = 1 gives column 4. The clamp guards against rounding at the edges. Rows
        // run the other way: the greatest v is row 0.
        const int col = std::clamp(static_cast<int>(std::floor((u / f.width + 0.5f) * static_cast<float>(f.cols - 1))), 0, f.cols - 1);
        const int row =
            std::clamp(static_cast<int>(std::floor((1.0f - (v / f.depth + 0.5f)) * static_cast<float>(f.rows - 1))), 0, f.rows - 1);
        if ((*f.cells)[static_cast<std::size_t>(row) * static_cast<std::size_t>(f.cols) + static_cast<std::size_t>(col)] != 0)
            return true;
    }
    return false;
}

// Tests whether a step from (px, pz) may end at (x, z). The first hit returns, so the order of the
// tests does not change the answer, only how much work a blocked step costs.
bool bareBlocked(const StepSide& s, float x, float z, float px, float pz) {
    if (x < s.bounds.minX || x > s.bounds.maxX || z < s.bounds.minZ || z > s.bounds.maxZ) return true;
    for (const Circle& c : s.crates)
        if (c.r > std::hypot(c.x - x, c.z - z)) return true;
    for (const DecorCapsule& c : s.capsules)
        if (capsuleContains(c, x, z)) return true;
    for (const Footprint& f : s.footprints)
        if (bareFootprint(f, x, z)) return true;
    if (bareOverlay(s, x, z)) return true;
    // A creature or player blocks only a step that brings the walker nearer. With a radius of 1.5,
    // going from 1.0 to 0.9 is blocked and from 1.0 to 1.1 is allowed, so a walker caught inside
    // can still leave. Crates and decor make no such exception.
    for (const Circle& c : s.creatures) {
        const float d = std::hypot(c.x - x, c.z - z);
        if (d < c.r && d < std::hypot(c.x - px, c.z - pz)) return true;
    }
    for (const Circle& c : s.players) {
        const float d = std::hypot(c.x - x, c.z - z);
        if (d < c.r && d < std::hypot(c.x - px, c.z - pz)) return true;
    }
    return false;
}

// One walking step from p with the screen's sliding, clamping and push-out.
void bareStep(const StepSide& s, const Point& p, float& x, float& z) {
    // A yaw of 0 walks toward +z and a quarter turn toward +x. The result is written through x and
    // z, and p itself is left alone, so a walk point can be used again.
    x = p.x;
    z = p.z;
    const float m = kWalkSpeed * kFrameDt;
    const float nx = x + std::sin(p.yaw) * m;
    const float nz = z + std::cos(p.yaw) * m;
    // The full step is tried first, then its x part alone, then its z part alone; if all three are
    // blocked the walker stays. Trying the parts is what makes it slide along an obstacle, and x
    // wins when both would be free.
    if (!bareBlocked(s, nx, nz, x, z)) {
        x = nx;
        z = nz;
    } else if (!bareBlocked(s, nx, z, x, z)) {
        x = nx;
    } else if (!bareBlocked(s, x, nz, x, z)) {
        z = nz;
    }
    x = std::clamp(x, s.bounds.minX, s.bounds.maxX);
    z = std::clamp(z, s.bounds.minZ, s.bounds.maxZ);
    for (const Circle& c : s.crates) {
        // Pushes a walker inside the circle out to 0.04 beyond its edge: with r = 1 and d = 0.9 it
        // moves 0.14 outward and ends at 1.04.
        const float dx = x - c.x, dz = z - c.z;
        const float d = std::hypot(dx, dz);
        if (d >= c.r) continue;
        // At the centre there is no direction to divide by d, so the walker goes out along +z.
        if (d <= 0.00001f) {
            z += c.r - d + 0.04f;
        } else {
            x += dx / d * (c.r - d + 0.04f);
            z += dz / d * (c.r - d + 0.04f);
        }
    }
    // Leaving one capsule can put the walker into another that was already passed, so the whole
    // list is gone through a second time.
    for (int pass = 0; pass < 2; ++pass)
        for (const DecorCapsule& c : s.capsules) {
            if (!capsuleContains(c, x, z)) continue;
            // The work is done in the capsule's own space, where it is a segment of twice
            // halfLength with a radius around it. clamped is the nearest point on that segment,
            // and b and across lead from there to the walker.
            const glm::vec4 local = c.inverse * glm::vec4(x, 0.0f, z, 1.0f);
            const float dx = local.x - c.centerX, dz = local.z - c.centerZ;
            const float along = c.alongX ? dx : dz, across = c.alongX ? dz : dx;
            const float clamped = std::clamp(along, -c.halfLength, c.halfLength);
            const float b = along - clamped;
            const float n = std::hypot(b, across);
            // On the segment itself the distance is zero and gives no direction, so the walker
            // leaves sideways, toward the positive side when across is exactly 0.
            float dirAlong = 0.0f, dirAcross = across >= 0.0f ? 1.0f : -1.0f;
            if (n >= 0.00001f) {
                dirAlong = b / n;
                dirAcross = across / n;
            }
            // The new place is radius + 0.05 from the nearest point. With halfLength 2, radius
            // 0.5, along 2.3 and across 0, clamped is 2, the direction is straight along, and
            // newAlong becomes 2.55.
            const float newAlong = clamped + (c.radius + 0.05f) * dirAlong;
            const float newAcross = (c.radius + 0.05f) * dirAcross;
            const glm::vec4 back = c.model * glm::vec4(c.centerX + (c.alongX ? newAlong : newAcross), local.y,
                                                       c.centerZ + (c.alongX ? newAcross : newAlong), 1.0f);
            x = back.x;
            z = back.z;
        }
    // Looks for the nearest free spot on rings 0.12 apart, 16 directions of 22.5 degrees on each,
    // out to 12 * 0.12 = 1.44 units. The first free spot is taken, so the order of rings and
    // directions decides between equals. If none is free the walker stays.
    if (bareOverlay(s, x, z)) {
        bool found = false;
        for (int k = 1; k <= 12 && !found; ++k)
            for (int j = 0; j < 16; ++j) {
                const float a = static_cast<float>(j) * 3.14159265f / 8.0f;
                const float cx = x + std::cos(a) * 0.12f * static_cast<float>(k);
                const float cz = z + std::sin(a) * 0.12f * static_cast<float>(k);
                if (!bareOverlay(s, cx, cz)) {
                    x = cx;
                    z = cz;
                    found = true;
                    break;
                }
            }
    }
    // Creatures come before players, and each push starts from where the last one left the walker,
    // so changing the order of the lists can change the end point. With a radius of 1.5 and d =
    // 1.2 the walker ends at 1.52. Exactly at a centre nothing is pushed.
    for (const std::vector<Circle>* list : {&s.creatures, &s.players})
        for (const Circle& c : *list) {
            const float dx = x - c.x, dz = z - c.z;
            const float d = std::hypot(dx, dz);
            if (d < 0.00001f || d >= c.r) continue;
            x += dx / d * (c.r - d + 0.02f);
            z += dz / d * (c.r - d + 0.02f);
        }
    // Clamped a second time because the pushes above can carry the walker past the bounds.
    x = std::clamp(x, s.bounds.minX, s.bounds.maxX);
    z = std::clamp(z, s.bounds.minZ, s.bounds.maxZ);
}

// Frame i starts at walk point i: even frames hold W, odd ones walk to a click target ahead.
void prepareStep(FullArena& a, const StepSide& side, std::size_t i) {
    // Sets place, heading and input afresh, so no frame depends on where the last one ended. The
    // number of walk points is even, so a given point gets the same kind of input on each lap. The
    // walk must not be empty, since its size is the divisor.
    ArenaScreen& s = *a.screen;
    const Point& p = side.walk[i % side.walk.size()];
    s.playerX = p.x;
    s.playerZ = p.z;
    s.playerYaw = p.yaw;
    s.localAttacking = false;
    s.clickPuffs.clear();
    const bool keys = i % 2 == 0;
    ImGuiIO& io = ImGui::GetIO();
    // Has to be set before ImGui::NewFrame, which turns the raw key state into the frame's input.
    // All callers therefore prepare the step first and open the frame after it.
    io.KeysDown[GLFW_KEY_W] = keys;
    s.moveTargetActive = !keys;
    // Ten units ahead along the same yaw as the W key would walk, far more than one step covers.
    // That is why a single bareStep can stand for both kinds of input.
    s.moveTargetX = p.x + std::sin(p.yaw) * 10.0f;
    s.moveTargetZ = p.z + std::cos(p.yaw) * 10.0f;
    a.restoreEffects();
}

void screenStep(FullArena& a, const StepSide& side) {
    a.screen->update(kFrameDt);
    // Starts a new queue before the effect pass, so its quads do not pile up from frame to frame.
    // There is no endScene here or in bareStepFrame; both sides stop at the filled queue.
    gfx::beginScene(a.screen->scene, side.setup, a.screen->sceneViewportMin, a.screen->sceneViewportMax);
    a.screen->drawEffectPass(kFrameDt);
}

void bareStepFrame(StepSide& side, std::size_t i) {
    float x = 0.0f, z = 0.0f;
    bareStep(side, side.walk[i % side.walk.size()], x, z);
    // Nothing reads the end point, so without these two lines the compiler could drop the
    // collision work being measured.
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(z);
    gfx::beginScene(side.bareScene, side.setup, ImVec2(0.0f, 0.0f), ImVec2(1920.0f, 1080.0f));
    replay(side.bareScene, side.effectQuads);
}

void buildStepSide(StepSide& out) {
    {
        FullArena& a = arena();
        if (!a.ok()) {
            out.error = a.error;
            return;
        }
        ArenaScreen& s = *a.screen;
        beginUiFrame();
        // One camera update fills the view and projection that both sides use for all their steps.
        // The other fields of the setup keep their defaults.
        s.updateCamera(kFrameDt, ImGui::GetIO().DisplaySize);
        endUiFrame();
        out.setup.view = s.cameraView;
        out.setup.projection = s.cameraProj;
        // The footprints decode on workers and the pictures load: wait for both.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            bool pending = false;
            for (std::size_t i = 0; i < s.decor.size(); ++i) {
                const DecorObject& d = s.decor[i];
                if (!d.isImage || !d.blocksWalk) continue;
                // The answer is dropped. The call asks about the object's own position so that the
                // screen deals with its mask, and maskResolved is read afterwards to see whether
                // that is finished.
                s.isMoveBlocked(d.x, d.z);
                if (!d.maskResolved || loadTexture(assetPath(stripLeadingSlashes(d.modelPath))).width <= 0) pending = true;
            }
            if (!pending) break;
            if (std::chrono::steady_clock::now() > deadline) {
                out.error = "footprints not decoded within 60 s";
                return;
            }
            glfwPollEvents();
        }
        // The prebuilt shapes, from what the screen classified.
        for (const auto& [id, c] : s.world.crates)
            out.crates.push_back({c.x, c.z, decorRadius(gfx::getModel(assetPath(c.id % 2 ? "assets/models/kiste2.glb" : "assets/models/kiste.glb")), s.crateScale)});
        for (std::size_t i = 0; i < s.decor.size(); ++i) {
            const DecorObject& d = s.decor[i];
            // Class 1 marks the decor the screen treats as a capsule; its ready-made capsule is
            // copied.
            if (s.decorClass[i] == 1) out.capsules.push_back(s.decorCapsules[i]);
            if (d.isImage && d.blocksWalk && !d.maskCells.empty()) {
                // A scale of zero or less counts as 1, and any other is raised to at least 0.5: a
                // scale of 0.2 becomes 0.5, while 0 becomes 1.
                const float m = std::max(d.scale > 0.0f ? d.scale : 1.0f, 0.5f);
                float aspect = 1.0f;
                if (d.upright) {
                    const UiTexture& t = loadTexture(assetPath(stripLeadingSlashes(d.modelPath)));
                    // The wait above ends only when the textures of these same objects have a
                    // positive width, so this does not divide by zero. A picture of 512 by 2048
                    // has the ratio 4 and is held to 2.8.
                    aspect = std::clamp(static_cast<float>(t.height) / static_cast<float>(t.width), 0.35f, 2.8f);
                }
                // The stretch widens the footprint but leaves its depth alone, and the picture's
                // ratio counts only for upright objects.
                out.footprints.push_back({d.x, d.z, std::sin(d.rotation), std::cos(d.rotation), m * d.stretch,
                                          d.upright ? m * aspect : m, d.maskWidth, d.maskHeight, &d.maskCells});
            }
        }
        for (const auto& [id, e] : s.world.enemies) out.creatures.push_back({e.x, e.z, 1.5f});
        for (const auto& [id, p] : s.world.players) out.players.push_back({p.x, p.z, 1.0f});
        out.overlay = &s.overlayCells;
        out.overlaySide = s.overlayWidth;
        out.bounds = s.walkBounds;
        // A shape missing here would leave the bare side with fewer tests than the screen and skew
        // the ratio, so an incomplete set ends the build.
        if (out.capsules.size() < 100 || out.footprints.size() != 40) {
            out.error = "the prebuilt shapes are incomplete: " + std::to_string(out.capsules.size()) + " capsules, " +
                        std::to_string(out.footprints.size()) + " footprints";
            return;
        }
        // A walk of spiral points through the whole arena.
        for (int i = 0; i < kWalkPoints; ++i) {
            // Nine turns with the radius growing from 5 to almost 65. Point 360 has t = 0.5, so
            // radius 35 after four and a half turns, at about (-35, 0). The added 1.3 radians turn
            // the heading away from the bare angle.
            const float t = static_cast<float>(i) / kWalkPoints;
            const float angle = t * 6.2831853f * 9.0f;
            const float radius = 5.0f + 60.0f * t;
            out.walk.push_back({std::cos(angle) * radius, std::sin(angle) * radius, angle + 1.3f});
        }
        // Both walks must end each step on the same spot.
        for (std::size_t i = 0; i < out.walk.size(); ++i) {
            prepareStep(a, out, i);
            beginUiFrame();
            s.update(kFrameDt);
            endUiFrame();
            float x = 0.0f, z = 0.0f;
            bareStep(out, out.walk[i], x, z);
            // A small tolerance is allowed, unlike in the queue comparison, because the two sides
            // compute the position with separate code. The first step that differs is named in the
            // error and ends the build.
            if (std::fabs(x - s.playerX) > 1e-4f || std::fabs(z - s.playerZ) > 1e-4f)
                out.error = "the walks differ at step " + std::to_string(i) + ": screen " + std::to_string(s.playerX) + " " +
                            std::to_string(s.playerZ) + ", bare " + std::to_string(x) + " " + std::to_string(z);
            // The x a free step would have reached. A step whose x ends elsewhere counts as
            // blocked; the number is only reported, to show that the walk does meet obstacles.
            const float mx = out.walk[i].x + std::sin(out.walk[i].yaw) * kWalkSpeed * kFrameDt;
            if (std::fabs(x - mx) > 1e-4f) ++out.blockedFrames;
            if (!out.error.empty()) return;
        }
        // The effect pass's quads of one frame, recorded, then compared with their replay.
        prepareStep(a, out, 0);
        beginUiFrame();
        s.update(kFrameDt);
        gfx::beginScene(s.scene, out.setup, s.sceneViewportMin, s.sceneViewportMax);
        // Only the effect pass is recorded, so whatever update does stays out of the list. The
        // pointer is cleared again before the replay.
        recording = &out.effectQuads;
        s.drawEffectPass(kFrameDt);
        recording = nullptr;
        endUiFrame();
        gfx::beginScene(out.bareScene, out.setup, s.sceneViewportMin, s.sceneViewportMax);
        replay(out.bareScene, out.effectQuads);
        // Neither scene has been through endScene, so the draws are still in models and quads and
        // not in the render queues.
        out.error = compareQueues(s.scene.impl().models, s.scene.impl().quads, out.bareScene.impl().models,
                                  out.bareScene.impl().quads);
        if (out.error.empty() && out.effectQuads.size() < 134 + 200)
            out.error = "the effect pass drew too little: " + std::to_string(out.effectQuads.size()) + " calls";
    }
}

// Built once, like the scene side. The whole-arena benchmark uses it too, for its walk points, so
// a failed check here skips that one as well.
StepSide& stepSide() {
    static StepSide side;
    static bool made = false;
    if (!made) {
        made = true;
        buildStepSide(side);
    }
    return side;
}

void BM_StepEffects(benchmark::State& state) {
    StepSide& side = stepSide();
    if (!side.error.empty()) {
        state.SkipWithError(side.error.c_str());
        return;
    }
    FullArena& a = arena();
    Samples samples;
    bool open = false;
    std::size_t i = 0;
    timeFrames(
        state, samples,
        [&] {
            // Closes the last frame, then sets the input, then opens the next frame: prepareStep
            // has to come before NewFrame for the key to count.
            if (open) endUiFrame();
            prepareStep(a, side, i++);
            beginUiFrame();
            open = true;
        },
        [&] { screenStep(a, side); });
    if (open) endUiFrame();
    // The ImGui state is shared by the whole program, so the key is let go here and does not stay
    // down for the benchmarks that follow.
    ImGui::GetIO().KeysDown[GLFW_KEY_W] = false;
    samples.report(state);
    state.counters["quads"] = static_cast<double>(side.effectQuads.size());
    state.counters["blocked_steps"] = side.blockedFrames;
}
BENCHMARK(BM_StepEffects)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void BM_BareStepEffects(benchmark::State& state) {
    StepSide& side = stepSide();
    if (!side.error.empty()) {
        state.SkipWithError(side.error.c_str());
        return;
    }
    Samples samples;
    std::size_t i = 0;
    // The bare side needs no setup and no ImGui frame: it reads its start from the walk points and
    // its viewport is fixed.
    timeFrames(state, samples, [] {}, [&] { bareStepFrame(side, i++); });
    samples.report(state);
    state.counters["quads"] = static_cast<double>(side.effectQuads.size());
    state.counters["blocked_steps"] = side.blockedFrames;
}
BENCHMARK(BM_BareStepEffects)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// ---- The whole arena frame, the GL flush apart

void BM_ArenaFrame(benchmark::State& state) {
    FullArena& a = arena();
    if (!a.ok()) {
        state.SkipWithError(a.error.c_str());
        return;
    }
    StepSide& side = stepSide();
    if (!side.error.empty()) {
        state.SkipWithError(side.error.c_str());
        return;
    }
    Samples frames;
    Samples flushes;
    std::size_t i = 0;
    // Plays the part of the ImGui renderer for callbacks only: the commands that carry one are run
    // and the interface's own triangles are not drawn. It must come after Render and before the
    // next NewFrame, as the draw data is valid only in between.
    const auto flush = [&] {
        const double t0 = threadCpuSeconds();
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawList* list = data->CmdLists[l]; const ImDrawCmd& cmd : list->CmdBuffer)
                if (cmd.UserCallback && cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
        // Waits until GL has finished, so work left over from this flush does not run into the
        // next timed frame.
        glFinish();
        flushes.seconds.push_back(threadCpuSeconds() - t0);
    };
    // The first setup has no frame to flush yet. From then on each setup flushes the frame before
    // it, and the call after the loop takes the last, so there are as many flushes as frames.
    bool rendered = false;
    timeFrames(
        state, frames,
        [&] {
            if (rendered) flush();
            // Comes after the flush, so the finished frame is rendered before the player and the
            // effects are set back.
            prepareStep(a, side, i++);
        },
        [&] {
            // Unlike in the benchmarks above, NewFrame and Render lie inside the timed part,
            // because the whole frame is meant to be measured here.
            ImGui::NewFrame();
            a.screen->draw(kFrameDt);
            ImGui::Render();
            rendered = true;
        });
    if (rendered) flush();
    ImGui::GetIO().KeysDown[GLFW_KEY_W] = false;
    frames.report(state);
    // The prefix gives flush_p50_ms and flush_p99_ms beside the frame's own counters.
    flushes.report(state, "flush_");
}
// A fixed count: each flush renders the whole scene on llvmpipe, which takes far longer than the frame.
BENCHMARK(BM_ArenaFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(150);

}  // namespace

BENCHMARK_MAIN();
