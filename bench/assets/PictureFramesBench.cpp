// Eight 8000 x 8000 PNGs asked for at once, as a hostile back end can send
// them, in a frame loop on a real OpenGL context: the longest wait between two
// frames until all eight are textures, beside the bare upload of one such
// picture in a single glTexImage2D call (what one frame would stall for).
// The target: no frame waits over 100 ms.
#include "services/TextureCache.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <stdlib.h>
#include <vector>

namespace {

constexpr int kSide = 8000;
constexpr int kPictures = 8;

std::vector<uint8_t> picture() {
    std::vector<uint8_t> rgba(static_cast<size_t>(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * kSide + x) * 4];
            p[0] = static_cast<uint8_t>(x / 32);
            p[1] = static_cast<uint8_t>(y / 32);
            p[2] = static_cast<uint8_t>((x / 64 + y / 64) & 0xFF);
            p[3] = 255;
        }
    return rgba;
}

struct Fixture {
    std::string folder;
    std::vector<std::string> paths;
    GLFWwindow* window = nullptr;

    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vlm-bench-frames-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        folder = pattern;
        {
            const std::vector<uint8_t> rgba = picture();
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
        if (!glfwInit()) throw std::runtime_error("no display");
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        window = glfwCreateWindow(64, 64, "bench", nullptr, nullptr);
        if (!window) throw std::runtime_error("no OpenGL context");
        glfwMakeContextCurrent(window);
        if (!gladLoadGL(glfwGetProcAddress)) throw std::runtime_error("no OpenGL entry points");
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1920, 1080);
        io.IniFilename = nullptr;
        unsigned char* atlas = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&atlas, &w, &h);
    }
    ~Fixture() {
        clearTextureCache();
        ImGui::DestroyContext();
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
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

// Frames as the client runs them (a UI frame asking for its pictures, the GL
// work finished) until all eight pictures are textures.
void BM_EightHugePicturesFrameGaps(benchmark::State& state) {
    Fixture& f = fixture();
    double longest = 0.0, total = 0.0;
    int64_t frames = 0, slow = 0;
    for (auto _ : state) {
        clearTextureCache();
        const Clock::time_point start = Clock::now();
        Clock::time_point previous = start;
        const Clock::time_point giveUp = start + std::chrono::minutes(3);
        for (;;) {
            ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
            ImGui::NewFrame();
            for (const std::string& p : f.paths) benchmark::DoNotOptimize(loadTexture(p).id);
            ImGui::Render();
            glFinish();
            const Clock::time_point now = Clock::now();
            const double gap = msBetween(previous, now);
            longest = std::max(longest, gap);
            if (gap > 100.0) ++slow;
            previous = now;
            ++frames;
            const bool all = std::all_of(f.paths.begin(), f.paths.end(), [](const std::string& p) { return textureSettled(p); });
            if (all || now > giveUp) break;
        }
        total += msBetween(start, previous);
        for (const std::string& p : f.paths)
            if (loadTexture(p).id == nullptr) state.SkipWithError("a picture did not become a texture");
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["frames_over_100ms"] = static_cast<double>(slow) / static_cast<double>(state.iterations());
    state.counters["all_textures_s"] = total / 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EightHugePicturesFrameGaps)->Unit(benchmark::kMillisecond)->Iterations(1);

// One 8000 x 8000 picture handed to GL in one call.
void BM_BareWholeUpload(benchmark::State& state) {
    fixture();
    const std::vector<uint8_t> rgba = picture();
    for (auto _ : state) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glFinish();
        glDeleteTextures(1, &name);
    }
}
BENCHMARK(BM_BareWholeUpload)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
