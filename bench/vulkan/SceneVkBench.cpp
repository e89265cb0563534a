// The 3D scene on the Vulkan renderer at 640 x 360: 10, 25 and 50 of the
// skinned, animated bench models (bench/gfx/BenchSheet.h, the same frame the
// OpenGL scene benchmark draws).
//
// - sceneBesideBare: the CPU time of recording the scene (renderVulkan, run
//   from the draw-list callback inside the UI pass) plus vkQueueSubmit, beside
//   a bare loop in the same process that records the same draws from a
//   callback at the same place: the scene's pipelines and descriptor sets,
//   the same mapped uniform ring written at dynamic offsets, joints built from
//   the same poses, then the same submit. Frames of the two sides alternate,
//   so a busy machine weighs on both alike. Aim: scene at most 1.3 x bare.
//   Both sides must record the same number of draws; otherwise the run is
//   refused. Also per frame: the whole frame's CPU (beginFrame to endFrame,
//   posing included, present left out: that is Mesa's copy to the window),
//   the queueing (posing) and the present, all medians of the frames.
// - firstFrame: the scene's objects made from nothing (shaders compiled,
//   pipelines, pool, rings, shadow maps cleared) by the first frame's
//   endScene, as wall time of that whole frame (waited to the end), beside a
//   steady frame measured the same way.
// - oneShotUpload: a 1024 x 1024 texture made inside the UI pass (a one-shot
//   submit that waits for the device: the stall) beside the same texture made
//   before the pass, which rides in the frame's command buffer.
//
// Run on CPUs of their own under an X display with lavapipe, e.g.
//   taskset -c 6,7 xvfb-run -a build/bench/vulkan/bench_scene_vk
#include "bench/gfx/BenchSheet.h"
#include "bench/support/VulkanUi.h"
#include "gfx/ModelCache.h"
#include "gfx/Scene.h"
#include "gfx/SceneImpl.h"
#include "tests/gfx/GltfBuilder.h"
#include "vulkan/Vkr.h"
#include "vulkan/VksInternal.h"
#include "vulkan/VksScene.h"
#include "vulkan/VksTesting.h"

#include <benchmark/benchmark.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 360;
constexpr float kClear[3] = {0.05f, 0.05f, 0.08f};

// Thread CPU time: lavapipe rasterises on threads of its own, and a wait for
// the device is not work of the recording thread.
double cpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}
double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// volk's entry points are variables: the renderer's submit and present are
// timed by swapping them, the renderer none the wiser.
PFN_vkQueueSubmit realSubmit = nullptr;
PFN_vkQueuePresentKHR realPresent = nullptr;
double submitUs = 0.0, presentUs = 0.0, recordUs = 0.0;
uint64_t bareDraws = 0;

VkResult VKAPI_CALL timedSubmit(VkQueue queue, uint32_t count, const VkSubmitInfo* submits, VkFence fence) {
    const double t0 = cpuUs();
    const VkResult r = realSubmit(queue, count, submits, fence);
    submitUs += cpuUs() - t0;
    return r;
}
VkResult VKAPI_CALL timedPresent(VkQueue queue, const VkPresentInfoKHR* info) {
    const double t0 = cpuUs();
    const VkResult r = realPresent(queue, info);
    presentUs += cpuUs() - t0;
    return r;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Rig;
void sceneCallback(const ImDrawList* list, const ImDrawCmd* cmd);
void bareCallback(const ImDrawList* list, const ImDrawCmd* cmd);

// Window, renderer and the loaded bench model, kept for the whole run.
struct Rig {
    GLFWwindow* window = nullptr;
    std::shared_ptr<gfx::Model> model;
    gfx::Scene scene;
    bool ok = false;

    Rig() {
        if (!benchui::openVulkanWindow(window, kWidth, kHeight) || !benchui::startVulkanImGui(window)) return;
        realSubmit = vkQueueSubmit;
        vkQueueSubmit = timedSubmit;
        realPresent = vkQueuePresentKHR;
        vkQueuePresentKHR = timedPresent;
        gfx::setSceneClock(0.0);
        const std::string path = (std::filesystem::temp_directory_path() / "vlm_bench_sheet_vk.glb").string();
        testing_support::writeBytes(path, bench_scene::skinnedSheet().glb());
        model = gfx::getModel(path);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!model->ready() && !model->failed() && std::chrono::steady_clock::now() < until) {
            emptyFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::filesystem::remove(path);
        ok = model->ready() && gfx::init3d();
    }
    ~Rig() {
        if (vkr::active()) vkr::waitIdle();
        scene.impl().models.clear();
        scene.impl().renderModels.clear();
        model.reset();
        gfx::shutdown();
        if (vkr::active()) {
            vkQueueSubmit = realSubmit;
            vkQueuePresentKHR = realPresent;
        }
        benchui::closeVulkanWindow(window);
    }

    void emptyFrame() {
        glfwPollEvents();
        if (!vkr::beginFrame()) return;
        vkr::uiNewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::Render();
        vkr::endFrame(ImGui::GetDrawData(), kClear[0], kClear[1], kClear[2]);
    }

    struct Times {
        bool drawn = false;
        double record = 0, submit = 0, queue = 0, present = 0, frame = 0;
        uint64_t draws = 0;
    };

    // One frame of `count` models. The scene side ends the scene as every
    // screen does and times the scene's callback; the bare side latches the
    // same queue and records it with bareCallback instead.
    Times frame(int count, float time, bool bare) {
        Times t;
        glfwPollEvents();
        const double f0 = cpuUs();
        if (!vkr::beginFrame()) return t;
        vkr::uiNewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        const double q0 = cpuUs();
        gfx::beginScene(scene, bench_scene::benchSetup(), ImVec2(0.0f, 0.0f), ImVec2(kWidth, kHeight));
        for (int i = 0; i < count; ++i)
            gfx::drawModel(scene, model, bench_scene::instanceAt(i),
                           {gfx::AnimLayer{model.get(), std::fmod(time + 0.03f * static_cast<float>(i), 1.0f), 1.0f, false}},
                           glm::vec4(1.0f), glm::vec3(0.0f));
        if (bare) {
            gfx::commitScene(scene);
            dl->AddCallback(bareCallback, this);
            dl->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        } else {
            gfx::endScene(scene, dl);
            for (ImDrawCmd& c : dl->CmdBuffer)
                if (c.UserCallback == gfx::drawCallback) c.UserCallback = sceneCallback;
        }
        t.queue = cpuUs() - q0;
        ImGui::Render();
        const uint64_t draws0 = gfx::vks::testing::counters().draws, bare0 = bareDraws;
        recordUs = submitUs = presentUs = 0.0;
        vkr::endFrame(ImGui::GetDrawData(), kClear[0], kClear[1], kClear[2]);
        t.frame = cpuUs() - f0 - presentUs;
        t.drawn = true;
        t.record = recordUs;
        t.submit = submitUs;
        t.present = presentUs;
        t.draws = bare ? bareDraws - bare0 : gfx::vks::testing::counters().draws - draws0;
        return t;
    }
};

Rig* rig() {
    static std::unique_ptr<Rig> r = std::make_unique<Rig>();
    return r.get();
}

void sceneCallback(const ImDrawList* list, const ImDrawCmd* cmd) {
    const double t0 = cpuUs();
    gfx::drawCallback(list, cmd);
    recordUs += cpuUs() - t0;
}

// The same draws written out directly: the scene's opaque pipeline, its
// uniform ring of this frame slot (written from offset 0, the slot's fence
// has been waited for), the white texture pair's set and the shadow set
// bound once, the mesh bound once, and per draw the three dynamic offsets.
void bareCallback(const ImDrawList*, const ImDrawCmd* cmd) {
    const double t0 = cpuUs();
    const Rig& r = *static_cast<const Rig*>(cmd->UserCallbackData);
    const gfx::vks::State& s = gfx::vks::testing::sceneState();
    const vkr::UiRenderState* ui = vkr::uiRenderState();
    const auto textures = s.textureSets.find({s.white, s.white});
    const uint32_t slot = vkr::frameIndex() % vkr::kFramesInFlight;
    const gfx::vks::UniformRing& ring = s.rings[slot];
    if (!ui || !ring.buffer || !ring.buffer->mapped || textures == s.textureSets.end()) return;
    const VkCommandBuffer cb = ui->commandBuffer;
    auto* base = static_cast<unsigned char*>(ring.buffer->mapped);
    const uint64_t align = std::max<uint64_t>(vkr::minUniformAlignment(), 16);
    uint64_t at = 0;
    const auto place = [&](uint64_t bytes) {
        const uint64_t offset = (at + align - 1) / align * align;
        at = offset + bytes;
        return offset;
    };

    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(kWidth), static_cast<float>(kHeight), 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, {kWidth, kHeight}};
    vkCmdSetViewport(cb, 0, 1, &viewport);
    vkCmdSetScissor(cb, 0, 1, &scissor);
    const VkClearAttachment clear{
        .aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT, .colorAttachment = 0, .clearValue = {.depthStencil = {1.0f, 0}}};
    const VkClearRect rect{scissor, 0, 1};
    vkCmdClearAttachments(cb, 1, &clear, 1, &rect);
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s.opaque);
    const VkDescriptorSet fixedSets[2] = {textures->second, s.shadow[slot].set};
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pipelineLayout, 1, 2, fixedSets, 0, nullptr);

    const gfx::Scene::Impl& scene = r.scene.impl();
    const gfx::SceneSetup& setup = scene.renderSetup;
    const uint32_t frameOffset = static_cast<uint32_t>(place(sizeof(gfx::vks::FrameU)));
    auto* frame = reinterpret_cast<gfx::vks::FrameU*>(base + frameOffset);
    std::memset(frame, 0, sizeof *frame);
    frame->vp = gfx::vks::clipCorrection() * setup.projection * setup.view;
    frame->ambient = glm::vec4(setup.ambient, 0.0f);
    frame->hemiSky = glm::vec4(setup.hemiSky, 0.0f);
    frame->hemiGround = glm::vec4(setup.hemiGround, 0.0f);
    frame->lightDir[0] = glm::vec4(glm::normalize(setup.lights[0].direction), 0.0f);
    frame->lightCol[0] = glm::vec4(setup.lights[0].colour, 0.0f);
    frame->misc = glm::ivec4(1, setup.aces ? 1 : 0, 0, 0);
    frame->params = glm::vec4(setup.exposure, 0.0f, 0.0f, 0.0f);
    frame->camPos = glm::vec4(glm::vec3(glm::inverse(setup.view)[3]), 1.0f);

    const gfx::Model::Impl& m = r.model->impl();
    const VkDeviceSize zero = 0;
    vkCmdBindVertexBuffers(cb, 0, 1, &m.vkMesh->vertices->buffer, &zero);
    vkCmdBindIndexBuffer(cb, m.vkMesh->indices->buffer, 0, VK_INDEX_TYPE_UINT32);
    const size_t joints = std::min<size_t>(m.skinJoints.size(), gfx::vks::kMaxJoints);
    for (const gfx::ModelDraw& draw : scene.renderModels) {
        const uint32_t jointOffset = static_cast<uint32_t>(place(gfx::vks::kJointBytes));
        auto* j = reinterpret_cast<glm::mat4*>(base + jointOffset);
        for (size_t k = 0; k < joints; ++k)
            j[k] = draw.nodeMatrices[static_cast<size_t>(m.skinJoints[k])] * m.inverseBindMatrices[k];
        for (size_t k = joints; k < static_cast<size_t>(gfx::vks::kMaxJoints); ++k) j[k] = glm::mat4(1.0f);
        for (const gfx::Primitive& p : m.primitives) {
            const uint32_t drawOffset = static_cast<uint32_t>(place(sizeof(gfx::vks::DrawU)));
            auto* d = reinterpret_cast<gfx::vks::DrawU*>(base + drawOffset);
            d->model = draw.transform;
            d->color = p.baseColor;
            d->tint = draw.tint;
            d->emissive = glm::vec4(draw.emissive, 0.0f);
            d->emisFactor = glm::vec4(p.emissiveFactor, 0.0f);
            d->uvCut = glm::vec4(1.0f, 1.0f, p.alphaCutoff, 0.0f);
            d->flags = glm::ivec4(1, 0, p.alphaMask ? 1 : 0, 0);
            d->flags2 = glm::ivec4(0);
            const uint32_t offsets[3] = {frameOffset, drawOffset, jointOffset};
            vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pipelineLayout, 0, 1, &ring.set, 3, offsets);
            vkCmdDrawIndexed(cb, p.indexCount, 1, p.firstIndex, 0, 0);
            ++bareDraws;
        }
    }
    recordUs += cpuUs() - t0;
}

void sceneBesideBare(benchmark::State& state) {
    Rig* r = rig();
    if (!r->ok) {
        state.SkipWithError("no Vulkan renderer or the model did not load");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    float time = 0.0f;
    // Warm both sides, then check that they record the same draws.
    Rig::Times scene, bare;
    for (int i = 0; i < 10; ++i) {
        scene = r->frame(count, time, false);
        bare = r->frame(count, time, true);
    }
    if (!scene.drawn || !bare.drawn || scene.draws == 0 || scene.draws != bare.draws) {
        state.SkipWithError(("the two sides record different draws (scene " + std::to_string(scene.draws) + ", bare " +
                             std::to_string(bare.draws) + "): no figures")
                                .c_str());
        return;
    }
    std::vector<double> sceneTotal, bareTotal, sceneRecord, bareRecord, sceneSubmit, bareSubmit, frames, queues, presents;
    bool mismatch = false;
    for (auto _ : state) {
        time = std::fmod(time + 0.016f, 1.0f);
        const Rig::Times a = r->frame(count, time, false);
        const Rig::Times b = r->frame(count, time, true);
        if (!a.drawn || !b.drawn) continue;
        mismatch = mismatch || a.draws != b.draws;
        sceneTotal.push_back(a.record + a.submit);
        bareTotal.push_back(b.record + b.submit);
        sceneRecord.push_back(a.record);
        bareRecord.push_back(b.record);
        sceneSubmit.push_back(a.submit);
        bareSubmit.push_back(b.submit);
        frames.push_back(a.frame);
        queues.push_back(a.queue);
        presents.push_back(a.present);
        state.SetIterationTime((a.record + a.submit) / 1e6);
    }
    if (mismatch || sceneTotal.empty()) {
        state.SkipWithError("a frame's draws differed between the sides, or no frame was drawn: no figures");
        return;
    }
    const double sceneUs = median(sceneTotal), bareUs = median(bareTotal);
    state.counters["draws"] = static_cast<double>(scene.draws);
    state.counters["scene_us"] = sceneUs;
    state.counters["bare_us"] = bareUs;
    state.counters["ratio"] = bareUs > 0.0 ? sceneUs / bareUs : 0.0;
    state.counters["scene_rec_us"] = median(sceneRecord);
    state.counters["bare_rec_us"] = median(bareRecord);
    state.counters["scene_sub_us"] = median(sceneSubmit);
    state.counters["bare_sub_us"] = median(bareSubmit);
    state.counters["frame_us"] = median(frames);
    state.counters["queue_us"] = median(queues);
    state.counters["present_us"] = median(presents);
}

// The scene's objects go, and the next scene frame makes them again, as the
// client's first scene does.
void firstFrame(benchmark::State& state) {
    Rig* r = rig();
    if (!r->ok) {
        state.SkipWithError("no Vulkan renderer or the model did not load");
        return;
    }
    std::vector<double> first, steady;
    for (auto _ : state) {
        vkr::waitIdle();
        gfx::vks::shutdown();
        const double w0 = wallMs();
        const Rig::Times made = r->frame(10, 0.0f, false);
        vkr::waitIdle();
        first.push_back(wallMs() - w0);
        if (!made.drawn || made.draws == 0 || !gfx::vks::testing::sceneState().created) {
            state.SkipWithError("the first frame drew no scene");
            return;
        }
        const double w1 = wallMs();
        r->frame(10, 0.0f, false);
        vkr::waitIdle();
        steady.push_back(wallMs() - w1);
        state.SetIterationTime(first.back() / 1e3);
    }
    state.counters["first_ms"] = median(first);
    state.counters["steady_ms"] = median(steady);
}

// A 1024 x 1024 texture with mips made inside the UI pass (one-shot: submitted
// and waited for) or before it (recorded into the frame's command buffer).
struct UploadJob {
    std::vector<unsigned char> pixels;
    std::vector<gfx::vks::Tex*> made;
    double ms = 0.0;
};

void uploadCallback(const ImDrawList*, const ImDrawCmd* cmd) {
    auto& job = *static_cast<UploadJob*>(cmd->UserCallbackData);
    const double w0 = wallMs();
    job.made.push_back(gfx::vks::createTexture(job.pixels.data(), 1024, 1024));
    job.ms = wallMs() - w0;
}

void oneShotUpload(benchmark::State& state) {
    Rig* r = rig();
    if (!r->ok) {
        state.SkipWithError("no Vulkan renderer");
        return;
    }
    const bool insidePass = state.range(0) != 0;
    UploadJob job;
    job.pixels.assign(1024u * 1024u * 4u, 0);
    for (size_t i = 0; i < job.pixels.size(); ++i) job.pixels[i] = static_cast<unsigned char>(i * 7 + (i >> 12));
    std::vector<double> ms;
    for (auto _ : state) {
        glfwPollEvents();
        if (!vkr::beginFrame()) continue;
        vkr::uiNewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        job.ms = -1.0;
        if (insidePass) {
            ImGui::GetBackgroundDrawList()->AddCallback(uploadCallback, &job);
            ImGui::GetBackgroundDrawList()->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        } else {
            const double w0 = wallMs();
            job.made.push_back(gfx::vks::createTexture(job.pixels.data(), 1024, 1024));
            job.ms = wallMs() - w0;
        }
        ImGui::Render();
        vkr::endFrame(ImGui::GetDrawData(), kClear[0], kClear[1], kClear[2]);
        if (job.ms < 0.0) {
            state.SkipWithError("the callback did not run");
            break;
        }
        ms.push_back(job.ms);
        state.SetIterationTime(job.ms / 1e3);
    }
    vkr::waitIdle();
    const bool allMade = std::all_of(job.made.begin(), job.made.end(), [](const gfx::vks::Tex* t) { return t != nullptr; });
    for (gfx::vks::Tex* t : job.made) gfx::vks::destroyTexture(t);
    if (!allMade) state.SkipWithError("a texture was refused");
    state.counters["upload_ms"] = median(ms);
    state.SetLabel(insidePass ? "inside the UI pass (one-shot)" : "before the pass (in the frame)");
}

}  // namespace

BENCHMARK(sceneBesideBare)->Arg(10)->Arg(25)->Arg(50)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(60);
BENCHMARK(firstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(oneShotUpload)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
