// The DLSS path of a 1920 x 1080 scene (25 skinned models) in "quality" mode
// with the test fake "ok" beside the plain path of the same scene: wall and
// main-thread CPU per frame, split into the two configure calls, recording
// the input pass, evaluate and the submitAndWait wait.
//
// The bridge's own CPU per frame (configure x2, barriers, tags, constants, the
// evaluate call; the fake's time taken out by its counter) beside a bare
// sequence in the same process making the same Vulkan calls and calling the
// fake directly, both as the median of 300 frames (own_cpu_us). Aim: the
// bridge at most 1.2 x the bare sequence. The bridge's input pass, which the
// bare sequence does not record, is timed apart (input_pass_us). And one
// target re-creation (a size change).
//
// Needs the fakes and the stand-in's fixtures (tools/dev test builds them):
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/vulkan/bench_dlss
#include "bench/support/VulkanUi.h"
#include "gfx/Scene.h"
#include "gfx/SceneImpl.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "services/TextureCache.h"
#include "tests/vulkan/fakes/FakeInterposer.h"
#include "vulkan/Dlss.h"
#include "vulkan/StreamlineApi.h"
#include "vulkan/Vkr.h"

#include "platform/DynamicLibrary.h"

#include <benchmark/benchmark.h>

#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>
#include <imgui.h>
#include <imgui_impl_glfw.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kModels = 25;

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint64_t createUiTex(const uint8_t* rgba, int width, int height, ImTextureID* id) {
    vkr::UiTex* tex = vkr::createUiTexture(rgba, width, height);
    if (!tex) return 0;
    if (id) *id = vkr::uiTextureId(tex);
    return reinterpret_cast<uintptr_t>(tex);
}
void destroyUiTex(uint64_t handle) { vkr::destroyUiTexture(reinterpret_cast<vkr::UiTex*>(static_cast<uintptr_t>(handle))); }
const TextureBackend kUiTextures{createUiTex, destroyUiTex};

// Window, renderer, framework "ok" and a scene of 25 skinned models.
struct Rig {
    Rig() {
        const std::string fakeDir = std::string(VLM_FAKE_DLSS_DIR) + "/ok";
        if (!fakeLib.open(fakeDir + "/" + platform::nativeLibraryFileName("sl.interposer"))) return;
        fake = fakeLib.function<FakeSlControl* (*)()>("fakeSlControl")();
        dlss::init(fakeDir);
        vkr::setMsaaDisabled(true);
        if (!benchui::openVulkanWindow(window, kWidth, kHeight)) return;
        dlss::attachVulkan();
        if (!benchui::startVulkanImGui(window)) return;
        setTextureBackend(&kUiTextures);
        Http::init();
        assets::configure(VLM_BENCH_ASSETS, "", VLM_BENCH_ASSETS);
        model = gfx::getModel(std::string(VLM_BENCH_ASSETS) + "/assets/models/neu/neu_idle.glb");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!model->ready() && !model->failed() && std::chrono::steady_clock::now() < until) {
            frame(false, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ok = model->ready() && std::string(dlss::statusText()) == "DLSS: verfügbar (RTX)";
    }
    ~Rig() {
        vkr::waitIdle();
        scene.impl().models.clear();
        scene.impl().renderModels.clear();
        model.reset();
        gfx::shutdown();
        clearTextureCache();
        dlss::shutdown();
        setTextureBackend(nullptr);
        benchui::closeVulkanWindow(window);
        assets::shutdown();
        Http::shutdown();
    }

    struct Split {
        double configure1 = 0, record = 0, configure2 = 0, evaluate = 0, wait = 0;
        bool upscaled = false;
    };

    // One frame, upscaled as the arena does it or plain.
    void frame(bool upscale, Split* split) {
        glfwPollEvents();
        if (!vkr::beginFrame()) return;
        vkr::uiNewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        const std::string mode = upscale ? "quality" : "off";
        double t = threadCpuMs();
        auto lap = [&t](double* into) {
            const double now = threadCpuMs();
            if (into) *into += now - t;
            t = now;
        };
        Split ignored;
        Split& s = split ? *split : ignored;
        dlss::configure(kWidth, kHeight, mode);
        lap(&s.configure1);
        gfx::SceneSetup setup;
        setup.projection = glm::perspective(glm::radians(45.0f), 16.0f / 9.0f, 0.1f, 80.0f);
        setup.view = glm::lookAt(glm::vec3(0.0f, 8.0f, 14.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        setup.lights = {{glm::vec3(-0.9f, 1.4f, 0.8f), glm::vec3(2.5f)}};
        gfx::beginScene(scene, setup, ImVec2(0, 0), ImVec2(kWidth, kHeight));
        if (model->ready()) {
            for (int i = 0; i < kModels; ++i) {
                const glm::mat4 at = glm::translate(glm::mat4(1.0f), glm::vec3(-8.0f + 4.0f * static_cast<float>(i % 5), 0.0f,
                                                                                -8.0f + 4.0f * static_cast<float>(i / 5)));
                const float clip = static_cast<float>(std::fmod(glfwGetTime() + 0.1 * i, 1.0));
                gfx::drawModel(scene, model, at, {gfx::AnimLayer{model.get(), clip, 1.0f, false}}, glm::vec4(1.0f),
                               glm::vec3(0.0f));
            }
        }
        lap(nullptr);
        s.upscaled = false;
        const bool ready = dlss::configure(kWidth, kHeight, mode);
        lap(&s.configure2);
        if (ready && dlss::beginScenePass()) {
            gfx::commitScene(scene);
            const bool recorded = gfx::renderSceneDlss(scene);
            dlss::setCamera(&setup.view, &setup.projection, 0.1f, 1000.0f);
            lap(&s.record);
            const bool evaluated = recorded && dlss::evaluate();
            lap(&s.evaluate);
            if (evaluated && vkr::submitAndWait() && dlss::outputTexture()) {
                lap(&s.wait);
                dl->AddImage(dlss::outputTexture(), ImVec2(0, 0), ImVec2(kWidth, kHeight));
                s.upscaled = true;
            } else {
                dlss::endScenePass();
                gfx::uncommitScene(scene);
            }
        }
        if (!s.upscaled) gfx::endScene(scene, dl);
        ImGui::Render();
        vkr::endFrame(ImGui::GetDrawData(), 0.0f, 0.0f, 0.0f);
    }

    platform::DynamicLibrary fakeLib;
    FakeSlControl* fake = nullptr;
    GLFWwindow* window = nullptr;
    gfx::Scene scene;
    std::shared_ptr<gfx::Model> model;
    bool ok = false;
};

Rig* rig() {
    static std::unique_ptr<Rig> r = std::make_unique<Rig>();
    return r.get();
}

void sceneFrame(benchmark::State& state) {
    Rig* r = rig();
    if (!r->ok) {
        state.SkipWithError("no renderer, fake or model (build the tests first)");
        return;
    }
    const bool upscale = state.range(0) != 0;
    for (int i = 0; i < 10; ++i) r->frame(upscale, nullptr);
    Rig::Split split;
    double cpu = 0;
    int upscaled = 0;
    for (auto _ : state) {
        const double w0 = wallMs(), c0 = threadCpuMs();
        r->frame(upscale, &split);
        cpu += threadCpuMs() - c0;
        state.SetIterationTime((wallMs() - w0) / 1e3);
        upscaled += split.upscaled;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu / n;
    state.counters["configure1_ms"] = split.configure1 / n;
    state.counters["configure2_ms"] = split.configure2 / n;
    state.counters["input_pass_ms"] = split.record / n;
    state.counters["evaluate_ms"] = split.evaluate / n;
    state.counters["wait_ms"] = split.wait / n;
    state.counters["upscaled"] = upscaled / n;
    state.SetLabel(upscale ? "DLSS quality via fake" : "plain");
}

// Per-frame samples in microseconds: the median (a busy machine's odd slow
// frame moves the mean a lot) and the mean. The two CPU benchmarks below time
// with the steady clock, as the fake times itself: the thread's CPU clock is a
// system call of about a microsecond and a half here, more than some of the
// steps it would time, and a clock of one kind cannot be taken out of the other.
struct Samples {
    std::vector<double> us;
    void add(double ms) { us.push_back(ms * 1e3); }
    double median() {
        if (us.empty()) return 0;
        std::sort(us.begin(), us.end());
        return us[us.size() / 2];
    }
    double mean() const { return us.empty() ? 0 : std::accumulate(us.begin(), us.end(), 0.0) / static_cast<double>(us.size()); }
};

// The fake's own time since a mark, in milliseconds.
double fakeMsSince(const Rig* r, uint64_t mark) { return static_cast<double>(r->fake->nanosInside - mark) / 1e6; }

// The bridge's per-frame calls inside a recording frame, the fake's own time
// taken out: both configure calls, the camera and the evaluation (barriers,
// the motion clear, tags, constants, the evaluate call). The input pass is
// opened and closed between them, as the scene would, but timed apart: the
// bare sequence records no pass.
void bridgeCpu(benchmark::State& state) {
    Rig* r = rig();
    if (!r->ok) {
        state.SkipWithError("no renderer");
        return;
    }
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f, 8.0f, 14.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 proj = glm::perspective(1.0f, 1.5f, 0.1f, 100.0f);
    Samples own, configure, evaluate, pass;
    // One evaluation per frame, as in the client (the fake reuses its descriptor sets).
    for (auto _ : state) {
        if (!vkr::beginFrame()) continue;
        uint64_t fake0 = r->fake->nanosInside;
        double c0 = wallMs();
        dlss::configure(kWidth, kHeight, "quality");
        dlss::configure(kWidth, kHeight, "quality");
        dlss::setCamera(&view, &proj, 0.1f, 1000.0f);
        const double configured = wallMs() - c0 - fakeMsSince(r, fake0);
        c0 = wallMs();
        dlss::beginScenePass();
        dlss::endScenePass();
        pass.add(wallMs() - c0);
        fake0 = r->fake->nanosInside;
        c0 = wallMs();
        benchmark::DoNotOptimize(dlss::evaluate());
        const double evaluated = wallMs() - c0 - fakeMsSince(r, fake0);
        configure.add(configured);
        evaluate.add(evaluated);
        own.add(configured + evaluated);
        vkr::submitAndWait();
        vkr::endFrame(nullptr, 0, 0, 0);
    }
    state.counters["own_cpu_us"] = own.median();
    state.counters["own_cpu_mean_us"] = own.mean();
    state.counters["configure_us"] = configure.median();
    state.counters["evaluate_us"] = evaluate.median();
    state.counters["input_pass_us"] = pass.median();
}

// The same Vulkan calls and framework calls written out directly: the two
// optimal-settings queries, the five image barriers and the motion clear, the
// four tags, the constants, the evaluation and the closing memory barrier.
void bareCpu(benchmark::State& state) {
    Rig* r = rig();
    if (!r->ok || !vkr::beginFrame()) {
        state.SkipWithError("no renderer");
        return;
    }
    vkr::endFrame(nullptr, 0, 0, 0);
    platform::DynamicLibrary& lib = r->fakeLib;
    auto getOptimal = lib.function<sl::PFunDLSSGetOptimalSettings>("fakeGetOptimalSettings");
    auto setTag = lib.function<sl::PFunSetTagForFrame>("slSetTagForFrame");
    auto setConstants = lib.function<sl::PFunSetConstants>("slSetConstants");
    auto evaluateFeature = lib.function<sl::PFunEvaluateFeature>("slEvaluateFeature");
    auto newToken = lib.function<sl::PFunGetNewFrameToken>("slGetNewFrameToken");
    if (!getOptimal || !setTag || !setConstants || !evaluateFeature || !newToken) {
        state.SkipWithError("fake entry points missing");
        return;
    }
    // Images of the bridge's sizes, made once.
    dlss::configure(kWidth, kHeight, "quality");
    const int rw = dlss::renderWidth(), rh = dlss::renderHeight();
    vkr::GpuImage* color = vkr::createGpuImage(rw, rh, VK_FORMAT_R8G8B8A8_UNORM,
                                               VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
    vkr::GpuImage* depth = vkr::createGpuImage(rw, rh, VK_FORMAT_D32_SFLOAT,
                                               VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                                               VK_IMAGE_ASPECT_DEPTH_BIT);
    vkr::GpuImage* out = vkr::createGpuImage(kWidth, kHeight, VK_FORMAT_R8G8B8A8_UNORM,
                                             VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
    vkr::GpuImage* motion = vkr::createGpuImage(rw, rh, VK_FORMAT_R16G16_SFLOAT,
                                                VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                                VK_IMAGE_ASPECT_COLOR_BIT);
    if (!color || !depth || !out || !motion || !vkr::beginFrame()) {
        state.SkipWithError("no images");
        return;
    }
    VkCommandBuffer cmd = vkr::currentCommandBuffer();
    sl::FrameToken* token = nullptr;
    const auto depthBarrier = [&](VkImageLayout from, VkAccessFlags srcAccess, VkPipelineStageFlags srcStage) {
        const VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER, nullptr, srcAccess,
                                           VK_ACCESS_SHADER_READ_BIT, from, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                           VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, depth->image,
                                           {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1}};
        vkCmdPipelineBarrier(cmd, srcStage, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
    };
    vkr::imageBarrier(cmd, color->image, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 0,
                      VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    depthBarrier(VK_IMAGE_LAYOUT_UNDEFINED, 0, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
    vkr::imageBarrier(cmd, motion->image, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 0,
                      VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    vkr::imageBarrier(cmd, out->image, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL, 0,
                      VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    vkr::submitAndWait();
    vkr::endFrame(nullptr, 0, 0, 0);
    Samples own;
    for (auto _ : state) {
        if (!vkr::beginFrame()) continue;
        cmd = vkr::currentCommandBuffer();
        const uint32_t frameIndex = static_cast<uint32_t>(vkr::frameNumber());
        newToken(&token, &frameIndex);
        const uint64_t fake0 = r->fake->nanosInside;
        const double c0 = wallMs();
        sl::DLSSOptions options;
        options.mode = sl::kDlssModeQuality;
        options.outputWidth = kWidth;
        options.outputHeight = kHeight;
        sl::DLSSOptimalSettings optimal;
        getOptimal(&options, &optimal);
        getOptimal(&options, &optimal);
        vkr::imageBarrier(cmd, motion->image, 0, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                          VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                          VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        const VkClearColorValue zero{};
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(cmd, motion->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
        vkr::imageBarrier(cmd, color->image, 0, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 0, VK_ACCESS_SHADER_READ_BIT,
                          VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
        depthBarrier(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 0, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
        vkr::imageBarrier(cmd, motion->image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                          VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
        vkr::imageBarrier(cmd, out->image, 0, 1, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL, 0,
                          VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                          VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
        sl::Resource resources[4];
        const vkr::GpuImage* images[4] = {color, out, depth, motion};
        for (int i = 0; i < 4; ++i) {
            resources[i].native = reinterpret_cast<void*>(images[i]->image);
            resources[i].view = reinterpret_cast<void*>(images[i]->view);
            resources[i].width = static_cast<uint32_t>(images[i]->width);
            resources[i].height = static_cast<uint32_t>(images[i]->height);
        }
        const sl::Extent small{0, 0, static_cast<uint32_t>(rw), static_cast<uint32_t>(rh)};
        const sl::Extent big{0, 0, kWidth, kHeight};
        const sl::ResourceTag tags[4] = {{&resources[0], 3, 2, &small}, {&resources[1], 4, 2, &big},
                                         {&resources[2], 0, 2, &small}, {&resources[3], 1, 2, &small}};
        const sl::ViewportHandle viewport{0};
        setTag(token, &viewport, tags, 4, cmd);
        sl::Constants constants;
        constants.reset = false;
        setConstants(&constants, token, &viewport);
        const void* inputs[1] = {&viewport};
        benchmark::DoNotOptimize(evaluateFeature(0, token, inputs, 1, cmd));
        const VkMemoryBarrier written{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_SHADER_WRITE_BIT,
                                      VK_ACCESS_SHADER_READ_BIT};
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 1,
                             &written, 0, nullptr, 0, nullptr);
        own.add(wallMs() - c0 - fakeMsSince(r, fake0));
        vkr::submitAndWait();
        vkr::endFrame(nullptr, 0, 0, 0);
    }
    vkr::waitIdle();
    for (vkr::GpuImage* image : {color, depth, out, motion}) vkr::destroyGpuImage(image);
    state.counters["own_cpu_us"] = own.median();
    state.counters["own_cpu_mean_us"] = own.mean();
}

// A size change: the device waits, the four targets, pass and framebuffer are made again.
void targetRecreation(benchmark::State& state) {
    Rig* r = rig();
    if (!r->ok || !vkr::beginFrame()) {
        state.SkipWithError("no renderer");
        return;
    }
    int flip = 0;
    for (auto _ : state) {
        ++flip;
        benchmark::DoNotOptimize(dlss::configure(kWidth - (flip % 2) * 8, kHeight, "quality"));
    }
    vkr::endFrame(nullptr, 0, 0, 0);
}

}  // namespace

BENCHMARK(sceneFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(bridgeCpu)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(bareCpu)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(targetRecreation)->Unit(benchmark::kMillisecond)->Iterations(20);
