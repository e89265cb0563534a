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
#include "services/TextureCache.h"
#include "vulkan/Vkr.h"

#include <benchmark/benchmark.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <stdlib.h>
#include <utility>
#include <vector>

namespace {

constexpr int kSide = 8000;
constexpr int kPictures = 8;

std::vector<uint8_t> picture(int side) {
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * side + x) * 4];
            p[0] = static_cast<uint8_t>(x / 32);
            p[1] = static_cast<uint8_t>(y / 32);
            p[2] = static_cast<uint8_t>((x / 64 + y / 64) & 0xFF);
            p[3] = 255;
        }
    return rgba;
}

// The client's hooks without the band pair: every picture in one piece.
TextureBackend wholePictures() {
    TextureBackend hooks = vulkanTextureBackend();
    hooks.createEmpty = nullptr;
    hooks.writeRows = nullptr;
    return hooks;
}

struct Fixture {
    std::string folder;
    std::vector<std::string> paths;
    GLFWwindow* window = nullptr;
    bool ok = false;

    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vlm-bench-frames-vk-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        folder = pattern;
        {
            const std::vector<uint8_t> rgba = picture(kSide);
            stbi_write_png_compression_level = 1;
            const std::string first = folder + "/big0.png";
            if (!stbi_write_png(first.c_str(), kSide, kSide, 4, rgba.data(), kSide * 4))
                throw std::runtime_error("cannot write the picture");
            paths.push_back(first);
        }
        for (int i = 1; i < kPictures; ++i) {
            paths.push_back(folder + "/big" + std::to_string(i) + ".png");
            std::filesystem::copy_file(paths.front(), paths.back());
        }
        if (!glfwInit()) return;
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        window = glfwCreateWindow(640, 480, "bench", nullptr, nullptr);
        if (!window || !vkr::init(window)) return;
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui_ImplGlfw_InitForVulkan(window, true);
        ok = vkr::initImGui();
    }
    ~Fixture() {
        if (vkr::active()) vkr::waitIdle();
        clearTextureCache();
        setTextureBackend(nullptr);
        if (vkr::active()) {
            vkr::shutdown();
            ImGui_ImplGlfw_Shutdown();
        }
        if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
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
        for (const std::string& p : paths) benchmark::DoNotOptimize(loadTexture(p).id);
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

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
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
    double longest = 0.0, total = 0.0, longestPictures = 0.0, longestRenderer = 0.0;
    int64_t frames = 0, slow = 0;
    for (auto _ : state) {
        vkr::waitIdle();
        clearTextureCache();
        const Clock::time_point start = Clock::now();
        Clock::time_point previous = start;
        const Clock::time_point giveUp = start + std::chrono::minutes(3);
        for (;;) {
            const Fixture::Split split = f.frame();
            longestPictures = std::max(longestPictures, split.pictures);
            longestRenderer = std::max(longestRenderer, split.renderer);
            const Clock::time_point now = Clock::now();
            const double gap = msBetween(previous, now);
            longest = std::max(longest, gap);
            if (gap > 100.0) ++slow;
            previous = now;
            ++frames;
            const bool all =
                std::all_of(f.paths.begin(), f.paths.end(), [](const std::string& p) { return textureSettled(p); });
            if (all || now > giveUp) break;
        }
        total += msBetween(start, previous);
        for (const std::string& p : f.paths)
            if (loadTexture(p).id == nullptr) state.SkipWithError("a picture did not become a texture");
    }
    vkr::waitIdle();
    clearTextureCache();
    setTextureBackend(nullptr);
    state.counters["longest_frame_ms"] = longest;
    // Of one frame: the most spent making textures, and in the renderer's frame begin and end.
    state.counters["longest_pictures_ms"] = longestPictures;
    state.counters["longest_renderer_ms"] = longestRenderer;
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["frames_over_100ms"] = static_cast<double>(slow) / static_cast<double>(state.iterations());
    state.counters["all_textures_s"] = total / 1000.0 / static_cast<double>(state.iterations());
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
    const std::vector<std::string> paths = std::exchange(f.paths, {});
    double longest = 0.0, longestRenderer = 0.0;
    int64_t slow = 0;
    for (auto _ : state) {
        Clock::time_point previous = Clock::now();
        for (int64_t i = 0; i < state.range(0); ++i) {
            longestRenderer = std::max(longestRenderer, f.frame().renderer);
            const Clock::time_point now = Clock::now();
            const double gap = msBetween(previous, now);
            longest = std::max(longest, gap);
            if (gap > 100.0) ++slow;
            previous = now;
        }
    }
    f.paths = paths;
    state.counters["longest_frame_ms"] = longest;
    state.counters["longest_renderer_ms"] = longestRenderer;
    state.counters["frames_over_100ms"] = static_cast<double>(slow) / static_cast<double>(state.iterations());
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
    const std::vector<uint8_t> rgba = picture(kTextureMaxSide);
    for (auto _ : state) {
        vkr::UiTex* tex = vkr::createUiTexture(rgba.data(), kTextureMaxSide, kTextureMaxSide);
        vkr::waitIdle();
        vkr::destroyUiTexture(tex);
    }
}
BENCHMARK(BM_BareWholeUploadVulkan)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
