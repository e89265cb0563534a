// The CPU side of models, each beside the bare library doing the same job.
//
// - loadCpuModel on a 50,000-triangle GLB naming a 1024 x 1024 PNG beside it,
//   beside reading both files, nlohmann-json parsing the GLB's JSON and
//   stb_image decoding the PNG. Aim: at most 1.5 times.
// - loadCpuModel on the same grid compressed with Draco, beside a bare
//   draco::Decoder decode of its compressed bytes. Aim: at most 1.3 times.
// - computePose on 100 joints with two channels of 30 keys each, 1 and 3
//   layers, the clip's time moving on by a 60 Hz frame per pose, beside the
//   same pose written with glm alone (binary key search, glm::mix and
//   glm::slerp, translate * rotate * scale, parent * local). Aim: at most 3
//   times for one layer.
#include "gfx/Animation.h"
#include "gfx/CpuModel.h"
#include "gfx/Gltf.h"
#include "services/StbImage.h"

#include <benchmark/benchmark.h>
#include <draco/compression/decode.h>
#include <draco/core/decoder_buffer.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kModels = VLM_BENCH_MODELS;

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    gfx::gltf::readFile(path, bytes, 1u << 30);
    return bytes;
}

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, &bytes[at], 4);
    return v;
}

void loadTexturedGrid(benchmark::State& state) {
    for (auto _ : state) {
        gfx::CpuModel model;
        gfx::loadCpuModel(kModels + "/grid.glb", model);
        if (!model.okFlag || model.images.size() != 1) state.SkipWithError("the grid did not load with its texture");
        benchmark::DoNotOptimize(model.vertices.data());
    }
}

void bareJsonAndPng(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<uint8_t> glb = fileBytes(kModels + "/grid.glb");
        const size_t jsonLength = u32At(glb, 12);
        const nlohmann::json doc = nlohmann::json::parse(glb.begin() + 20, glb.begin() + 20 + static_cast<long>(jsonLength));
        const std::vector<uint8_t> png = fileBytes(kModels + "/grid.png");
        int w = 0, h = 0;
        uint8_t* pixels = stb_image::loadRgbaFromMemory(png.data(), static_cast<int>(png.size()), w, h);
        if (!pixels || doc.is_discarded()) state.SkipWithError("bare decode failed");
        benchmark::DoNotOptimize(pixels);
        stb_image::freePixels(pixels);
    }
}

void loadDracoGrid(benchmark::State& state) {
    for (auto _ : state) {
        gfx::CpuModel model;
        gfx::loadCpuModel(kModels + "/grid_draco.glb", model);
        if (!model.okFlag) state.SkipWithError("the Draco grid did not load");
        benchmark::DoNotOptimize(model.vertices.data());
    }
}

void bareDracoDecode(benchmark::State& state) {
    // The compressed bytes of the file's one Draco primitive, found once.
    gfx::gltf::Document doc;
    if (!gfx::gltf::parse(fileBytes(kModels + "/grid_draco.glb"), doc) || !gfx::gltf::loadBuffers(doc, kModels, "") ||
        doc.meshes.empty() || doc.meshes[0].primitives.empty() || doc.meshes[0].primitives[0].dracoView < 0) {
        state.SkipWithError("no Draco primitive");
        return;
    }
    const gfx::gltf::BufferView& view = doc.views[static_cast<size_t>(doc.meshes[0].primitives[0].dracoView)];
    const std::vector<char> compressed(view.data, view.data + view.length);
    for (auto _ : state) {
        draco::DecoderBuffer buffer;
        buffer.Init(compressed.data(), compressed.size());
        draco::Decoder decoder;
        auto mesh = decoder.DecodeMeshFromBuffer(&buffer);
        if (!mesh.ok()) state.SkipWithError("bare Draco decode failed");
        benchmark::DoNotOptimize(mesh.value().get());
    }
}

constexpr int kJoints = 100;
constexpr int kKeys = 30;

std::vector<float> keyTimes() {
    std::vector<float> times(kKeys);
    for (int k = 0; k < kKeys; ++k) times[static_cast<size_t>(k)] = static_cast<float>(k) / 30.0f;
    return times;
}

// A skeleton of 100 joints (joint i hangs from joint (i - 1) / 2), and clips
// that turn and move every joint with 30 keys.
std::unique_ptr<gfx::Model> skeleton(int clipSeed) {
    auto model = std::make_unique<gfx::Model>("skeleton");
    gfx::CpuModel cpu;
    for (int j = 0; j < kJoints; ++j) {
        gfx::Node node;
        node.parent = j == 0 ? -1 : (j - 1) / 2;
        node.translation = {0.0f, 0.1f, 0.0f};
        cpu.nodes.push_back(node);
        cpu.nodeNames.push_back("joint" + std::to_string(j));
        cpu.nodeOrder.push_back(j);
        if (clipSeed < 0) continue;
        gfx::Channel rotation;
        rotation.node = j;
        rotation.path = gfx::kPathRotation;
        rotation.components = 4;
        rotation.times = keyTimes();
        gfx::Channel translation = rotation;
        translation.path = gfx::kPathTranslation;
        translation.components = 3;
        for (int k = 0; k < kKeys; ++k) {
            const float angle = 0.05f * static_cast<float>(k + j + clipSeed);
            rotation.values.insert(rotation.values.end(), {0.0f, std::sin(angle), 0.0f, std::cos(angle)});
            translation.values.insert(translation.values.end(), {0.01f * static_cast<float>(k), 0.1f, 0.0f});
        }
        cpu.channels.push_back(rotation);
        cpu.channels.push_back(translation);
    }
    cpu.animationLength = static_cast<float>(kKeys - 1) / 30.0f;
    gfx::adoptCpuModel(model->impl(), std::move(cpu));
    model->impl().ready = true;
    return model;
}

// The clip's clock as a game drives it: a frame of 60 Hz further each pose,
// wrapped at the clip's end, so key searches see time move on and jump back.
class ClipClock {
public:
    explicit ClipClock(float length) : length_(length) {}
    float next() {
        time_ += 1.0f / 60.0f;
        if (time_ > length_) time_ -= length_;
        return time_;
    }

private:
    float length_;
    float time_ = 0.0f;
};

void computePose(benchmark::State& state) {
    const auto mesh = skeleton(-1);
    std::vector<std::unique_ptr<gfx::Model>> clips;
    std::vector<gfx::AnimLayer> layers;
    for (int l = 0; l < state.range(0); ++l) {
        clips.push_back(skeleton(l * 7));
        layers.push_back({clips.back().get(), 0.0f, 1.0f, false});
    }
    ClipClock clock(clips.front()->impl().animationLength);
    std::vector<glm::mat4> world;
    for (auto _ : state) {
        const float time = clock.next();
        for (gfx::AnimLayer& layer : layers) layer.time = time;
        gfx::computePose(mesh->impl(), world, layers);
        benchmark::DoNotOptimize(world.data());
        benchmark::ClobberMemory();
    }
    state.counters["layers"] = static_cast<double>(state.range(0));
}

// The same clip as plain glm data: per channel its target node, key times and
// key values; the skeleton's parents, order and rest transforms.
struct BareTrack {
    size_t node = 0;
    bool rotation = false;
    std::vector<float> times;
    std::vector<glm::vec3> vectors;
    std::vector<glm::quat> quats;
};

struct BareSkeleton {
    std::vector<int> parent;
    std::vector<int> order;
    std::vector<glm::vec3> restTranslation, restScale;
    std::vector<glm::quat> restRotation;
    std::vector<BareTrack> tracks;
};

// Copied out of the models once, before timing; the timed loop below uses glm
// and the standard library only.
BareSkeleton bareSkeleton(const gfx::Model::Impl& mesh, const gfx::Model::Impl& clip) {
    BareSkeleton bare;
    for (const gfx::Node& node : mesh.nodes) {
        bare.parent.push_back(node.parent);
        bare.restTranslation.push_back(node.translation);
        bare.restRotation.push_back(node.rotation);
        bare.restScale.push_back(node.scale);
    }
    bare.order = mesh.nodeOrder;
    for (const gfx::Channel& channel : clip.channels) {
        BareTrack track;
        track.node = static_cast<size_t>(mesh.nodeIndexByName.at(clip.nodeNames[static_cast<size_t>(channel.node)]));
        track.rotation = channel.path == gfx::kPathRotation;
        track.times = channel.times;
        const float* v = channel.values.data();
        for (size_t k = 0; k < channel.times.size(); ++k, v += channel.components) {
            if (track.rotation)
                track.quats.push_back(glm::quat(v[3], v[0], v[1], v[2]));
            else
                track.vectors.push_back(glm::vec3(v[0], v[1], v[2]));
        }
        bare.tracks.push_back(std::move(track));
    }
    return bare;
}

// One pose with glm alone: rest transforms, then per channel the key pair by
// binary search over its times, glm::mix or glm::slerp (normalised), then
// translate * rotate * scale per node multiplied down the hierarchy.
void barePose(const BareSkeleton& bare, float time, std::vector<glm::vec3>& translation, std::vector<glm::quat>& rotation,
              std::vector<glm::vec3>& scale, std::vector<glm::mat4>& world) {
    std::copy(bare.restTranslation.begin(), bare.restTranslation.end(), translation.begin());
    std::copy(bare.restRotation.begin(), bare.restRotation.end(), rotation.begin());
    std::copy(bare.restScale.begin(), bare.restScale.end(), scale.begin());
    for (const BareTrack& track : bare.tracks) {
        const std::vector<float>& times = track.times;
        size_t k0 = 0, k1 = 0;
        float s = 0.0f;
        if (time >= times.back()) {
            k0 = k1 = times.size() - 1;
        } else if (time > times.front()) {
            k1 = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), time) - times.begin());
            k0 = k1 - 1;
            s = (time - times[k0]) / (times[k1] - times[k0]);
        }
        if (track.rotation)
            rotation[track.node] = glm::normalize(glm::slerp(track.quats[k0], track.quats[k1], s));
        else
            translation[track.node] = glm::mix(track.vectors[k0], track.vectors[k1], s);
    }
    for (const int b : bare.order) {
        const size_t j = static_cast<size_t>(b);
        const glm::mat4 local =
            glm::scale(glm::translate(glm::mat4(1.0f), translation[j]) * glm::mat4_cast(rotation[j]), scale[j]);
        world[j] = bare.parent[j] < 0 ? local : world[static_cast<size_t>(bare.parent[j])] * local;
    }
}

void bareGlmPose(benchmark::State& state) {
    const auto mesh = skeleton(-1);
    const auto clip = skeleton(0);
    const BareSkeleton bare = bareSkeleton(mesh->impl(), clip->impl());
    const size_t nodes = bare.parent.size();
    std::vector<glm::vec3> translation(nodes), scale(nodes);
    std::vector<glm::quat> rotation(nodes);
    std::vector<glm::mat4> world(nodes);

    // Both sides must give the same matrices, or this compares different jobs.
    std::vector<glm::mat4> posed;
    for (const float time : {0.0f, 0.37f, 0.5f, 1.0f}) {
        gfx::computePose(mesh->impl(), posed, {{clip.get(), time, 1.0f, false}});
        barePose(bare, time, translation, rotation, scale, world);
        for (size_t n = 0; n < nodes; ++n)
            for (int c = 0; c < 4; ++c)
                if (glm::any(glm::greaterThan(glm::abs(posed[n][c] - world[n][c]), glm::vec4(1e-4f)))) {
                    state.SkipWithError("the bare pose differs from computePose");
                    return;
                }
    }

    ClipClock clock(clip->impl().animationLength);
    for (auto _ : state) {
        barePose(bare, clock.next(), translation, rotation, scale, world);
        benchmark::DoNotOptimize(world.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(loadTexturedGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(bareJsonAndPng)->Unit(benchmark::kMillisecond);
BENCHMARK(loadDracoGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(bareDracoDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(computePose)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareGlmPose)->Unit(benchmark::kMicrosecond);
