// The CPU side of models, each beside the bare library doing the same job.
//
// - loadCpuModel on a 50,000-triangle GLB naming a 1024 x 1024 PNG beside it,
//   beside reading both files, nlohmann-json parsing the GLB's JSON and
//   stb_image decoding the PNG. Aim: at most 1.5 times.
// - loadCpuModel on the same grid compressed with Draco, beside a bare
//   draco::Decoder decode of its compressed bytes. Aim: at most 1.3 times.
// - computePose on 100 joints with 30 keys per channel, 1 and 3 layers,
//   beside a bare glm loop of the same matrix products (translate * rotate *
//   scale, then parent * local). Aim: at most 3 times for one layer.
#include "gfx/Animation.h"
#include "gfx/CpuModel.h"
#include "gfx/Gltf.h"

#include <benchmark/benchmark.h>
#include <draco/compression/decode.h>
#include <draco/core/decoder_buffer.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>
#include <stb_image.h>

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
        int w = 0, h = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
        if (!pixels || doc.is_discarded()) state.SkipWithError("bare decode failed");
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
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

void computePose(benchmark::State& state) {
    const auto mesh = skeleton(-1);
    std::vector<std::unique_ptr<gfx::Model>> clips;
    std::vector<gfx::AnimLayer> layers;
    for (int l = 0; l < state.range(0); ++l) {
        clips.push_back(skeleton(l * 7));
        layers.push_back({clips.back().get(), 0.37f, 1.0f, false});
    }
    std::vector<glm::mat4> world;
    for (auto _ : state) {
        gfx::computePose(mesh->impl(), world, layers);
        benchmark::DoNotOptimize(world.data());
    }
    state.counters["layers"] = static_cast<double>(state.range(0));
}

void bareGlmLoop(benchmark::State& state) {
    std::vector<glm::vec3> translation(kJoints, glm::vec3(0.011f, 0.1f, 0.0f));
    std::vector<glm::quat> rotation(kJoints);
    std::vector<glm::vec3> scale(kJoints, glm::vec3(1.0f));
    for (int j = 0; j < kJoints; ++j) rotation[static_cast<size_t>(j)] = glm::angleAxis(0.05f * static_cast<float>(j), glm::vec3(0, 1, 0));
    std::vector<glm::mat4> world(kJoints);
    for (auto _ : state) {
        for (size_t j = 0; j < kJoints; ++j) {
            const glm::mat4 local = glm::translate(glm::mat4(1.0f), translation[j]) * glm::mat4_cast(rotation[j]) *
                                    glm::scale(glm::mat4(1.0f), scale[j]);
            world[j] = j == 0 ? local : world[(j - 1) / 2] * local;
        }
        benchmark::DoNotOptimize(world.data());
    }
}

}  // namespace

BENCHMARK(loadTexturedGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(bareJsonAndPng)->Unit(benchmark::kMillisecond);
BENCHMARK(loadDracoGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(bareDracoDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(computePose)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareGlmLoop)->Unit(benchmark::kMicrosecond);
