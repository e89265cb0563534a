// Eight 8000 x 8000 PNGs asked for at once, as a hostile back end can send
// them, in a frame loop on a real OpenGL context: the longest wait between two
// frames until all eight are textures, beside the bare upload of one such
// picture in a single glTexImage2D call (what one frame would stall for).
// The target: no frame waits over 100 ms.
#include "bench/support/HugePictures.h"
#include "services/TextureCache.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace benchui;

struct Fixture {
    HugePictureFolder pictures{"vlm-bench-frames-"};
    GLFWwindow* window = nullptr;

    Fixture() {
        // The texture cache (a static made on first use) is made first, so that
        // it is destroyed after this fixture, whose teardown still empties it.
        clearTextureCache();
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
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Frames as the client runs them (a UI frame asking for its pictures, the GL
// work finished) until all eight pictures are textures.
void BM_EightHugePicturesFrameGaps(benchmark::State& state) {
    Fixture& f = fixture();
    const std::vector<std::string>& paths = f.pictures.paths;
    TextureFrames frames;
    for (auto _ : state) {
        clearTextureCache();
        frames.untilAllTextures(state, paths, [&] {
            ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
            ImGui::NewFrame();
            for (const std::string& p : paths) benchmark::DoNotOptimize(loadTexture(p).id);
            ImGui::Render();
            glFinish();
        });
    }
    frames.count(state);
}
BENCHMARK(BM_EightHugePicturesFrameGaps)->Unit(benchmark::kMillisecond)->Iterations(1);

// One 8000 x 8000 picture handed to GL in one call.
void BM_BareWholeUpload(benchmark::State& state) {
    fixture();
    const std::vector<uint8_t> rgba = gradientPicture(kHugeSide);
    for (auto _ : state) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kHugeSide, kHugeSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glFinish();
        glDeleteTextures(1, &name);
    }
}
BENCHMARK(BM_BareWholeUpload)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
