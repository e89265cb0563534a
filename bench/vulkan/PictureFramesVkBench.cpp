// Eight 8000 x 8000 PNGs asked for at once, as a hostile back end can send
// them, in a frame loop on the Vulkan renderer: the longest wait between two
// frames until all eight are textures, with the client's hooks (each picture
// filled band by band within the per-frame budget) beside hooks that hand
// every picture over whole, and beside one bare whole upload of such a picture
// (vkr::createUiTexture and the wait for the GPU, what one frame would stall
// for), and beside the same frames asking for no picture at all. The target:
// no frame waits over 100 ms on a picture (longest_pictures_ms,
// the most one frame spent in loadTexture; longest_frame_ms also holds the
// renderer's waits and whatever else the machine does meanwhile).
//
// Run under an X display: xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/vulkan/bench_picture_frames_vk
#include "bench/support/HugePictures.h"
#include "bench/support/VulkanUi.h"
#include "services/TextureCache.h"
#include "vulkan/Vkr.h"

#include <benchmark/benchmark.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace benchui;

// The client's hooks without the band pair: every picture in one piece.
TextureBackend wholePictures() {
    TextureBackend hooks = vulkanTextureBackend();
    hooks.createEmpty = nullptr;
    hooks.writeRows = nullptr;
    return hooks;
}

struct Fixture {
    HugePictureFolder pictures{"vlm-bench-frames-vk-"};
    GLFWwindow* window = nullptr;
    bool ok = false;

    Fixture() {
        // The texture cache (a static made on first use) is made first, so that
        // it is destroyed after this fixture, whose teardown still empties it.
        clearTextureCache();
        ok = openVulkanWindow(window, 640, 480) && startVulkanImGui(window);
    }
    ~Fixture() {
        if (vkr::active()) vkr::waitIdle();
        clearTextureCache();
        setTextureBackend(nullptr);
        closeVulkanWindow(window);
    }

    // One frame as the client runs it: a UI frame asking for the pictures.
    // Gives the milliseconds the frame spent in loadTexture, and in the
    // renderer's frame begin and end (its waits for the GPU).
    struct Split {
        double pictures = 0.0, renderer = 0.0;
    };
    Split frame() {
        Split split;
        glfwPollEvents();
        auto t = std::chrono::steady_clock::now();
        const auto lap = [&t](double& into) {
            const auto now = std::chrono::steady_clock::now();
            into += std::chrono::duration<double, std::milli>(now - t).count();
            t = now;
        };
        const bool begun = vkr::beginFrame();
        lap(split.renderer);
        if (!begun) return split;
        vkr::uiNewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        t = std::chrono::steady_clock::now();
        for (const std::string& p : pictures.paths) benchmark::DoNotOptimize(loadTexture(p).id);
        lap(split.pictures);
        ImGui::Render();
        t = std::chrono::steady_clock::now();
        vkr::endFrame(ImGui::GetDrawData(), 0.0f, 0.0f, 0.0f);
        lap(split.renderer);
        return split;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Frames until all eight pictures are textures; Arg 1 bands (the client), 0 whole pictures.
void BM_EightHugePicturesFrameGapsVulkan(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("no Vulkan renderer");
        return;
    }
    const TextureBackend whole = wholePictures();
    setTextureBackend(state.range(0) ? &vulkanTextureBackend() : &whole);
    TextureFrames frames;
    double longestPictures = 0.0, longestRenderer = 0.0;
    for (auto _ : state) {
        vkr::waitIdle();
        clearTextureCache();
        frames.untilAllTextures(state, f.pictures.paths, [&] {
            const Fixture::Split split = f.frame();
            longestPictures = std::max(longestPictures, split.pictures);
            longestRenderer = std::max(longestRenderer, split.renderer);
        });
    }
    vkr::waitIdle();
    clearTextureCache();
    setTextureBackend(nullptr);
    frames.count(state);
    // Of one frame: the most spent making textures, and in the renderer's frame begin and end.
    state.counters["longest_pictures_ms"] = longestPictures;
    state.counters["longest_renderer_ms"] = longestRenderer;
}
BENCHMARK(BM_EightHugePicturesFrameGapsVulkan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same frames with no picture asked for, as many as the banded run drew:
// what the renderer and the machine alone make a frame wait.
void BM_FramesWithoutPicturesVulkan(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("no Vulkan renderer");
        return;
    }
    const std::vector<std::string> paths = std::exchange(f.pictures.paths, {});
    FrameGaps gaps;
    double longestRenderer = 0.0;
    for (auto _ : state) {
        gaps.previous = Clock::now();
        for (int64_t i = 0; i < state.range(0); ++i) {
            longestRenderer = std::max(longestRenderer, f.frame().renderer);
            gaps.frameEnded();
        }
    }
    f.pictures.paths = paths;
    gaps.count(state);
    state.counters["longest_renderer_ms"] = longestRenderer;
}
BENCHMARK(BM_FramesWithoutPicturesVulkan)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

// One picture as the decoding worker leaves it (4096 x 4096) made whole into a
// UI texture, the GPU waited for.
void BM_BareWholeUploadVulkan(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("no Vulkan renderer");
        return;
    }
    const std::vector<uint8_t> rgba = gradientPicture(kTextureMaxSide);
    for (auto _ : state) {
        vkr::UiTex* tex = vkr::createUiTexture(rgba.data(), kTextureMaxSide, kTextureMaxSide);
        vkr::waitIdle();
        vkr::destroyUiTexture(tex);
    }
}
BENCHMARK(BM_BareWholeUploadVulkan)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
