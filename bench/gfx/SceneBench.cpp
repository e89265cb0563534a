// The OpenGL scene on a 640 x 360 window (run under a virtual X display:
// xvfb-run -a build/bench/gfx/bench_scene_gl), each beside bare GL doing the
// same job.
//
// - One frame of 10, 25 and 50 skinned, animated models (about 5,000
//   triangles and 60 joints each) with a 2048 shadow map: the CPU time of
//   queueing them (posing included) and of flushScene (shadow pass and main
//   pass), beside a bare GL loop that binds the same buffers and sets the
//   same uniforms from poses prepared beforehand. Aim: flushScene at most 1.3
//   times the bare loop.
// - uploadModel of a model with four 1024 x 1024 pictures, beside bare
//   glTexImage2D + glGenerateMipmap of the same pictures (both wait for the
//   driver with glFinish). Aim: at most 1.2 times.
#include "bench/gfx/BenchSheet.h"
#include "bench/support/HiddenGlWindow.h"
#include "gfx/ModelCache.h"
#include "gfx/Scene.h"
#include "gfx/SceneGl.h"
#include "gfx/SceneImpl.h"
#include "tests/gfx/GltfBuilder.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using bench_scene::benchSetup;
using bench_scene::instanceAt;
using bench_scene::skinnedSheet;

// One hidden 640 x 360 window with ImGui on it, kept for the whole run.
struct Window {
    GLFWwindow* window = nullptr;
    // Stays false both when the window cannot be opened and when init3d reports failure, so the
    // benchmarks test this one flag and need no check of the pointer.
    bool ok = false;
    Window() {
        window = benchui::openHiddenGlWindow(640, 360);
        if (!window) return;
        ok = gfx::init3d();
    }
};

// The local static is built on the first call, so whichever benchmark runs first opens the window
// and the later ones share it along with its GL state.
Window& window() {
    static Window w;
    return w;
}

// The first call writes the sheet to the temporary folder, asks for it through getModel and polls
// every 5 ms until it is ready, has failed, or 60 seconds have passed. Later calls return the same
// pointer without trying again. The result may therefore be a model that is not ready, which is
// why callers check ready() before using it.
std::shared_ptr<gfx::Model> benchModel() {
    static std::shared_ptr<gfx::Model> model = [] {
        const std::string path = (std::filesystem::temp_directory_path() / "vlm_bench_sheet.glb").string();
        testing_support::writeBytes(path, skinnedSheet().glb());
        std::shared_ptr<gfx::Model> m = gfx::getModel(path);
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (!m->ready() && !m->failed() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m;
    }();
    return model;
}


// The scene's frame: queue, then ImGui renders its draw data, which runs flushScene.
void sceneFrame(benchmark::State& state) {
    // The order of the test matters: window() runs first and opens the GL context, and the model
    // is requested only if that worked.
    if (!window().ok || !benchModel()->ready()) {
        state.SkipWithError("no OpenGL window or the model did not load");
        return;
    }
    const std::shared_ptr<gfx::Model> model = benchModel();
    const int count = static_cast<int>(state.range(0));
    gfx::SceneSetup setup = benchSetup();
    setup.shadows = state.range(1) != 0;
    // One scene serves all iterations, so whatever storage it keeps between frames is reused and
    // not built anew in each sample.
    gfx::Scene scene;
    double queueSeconds = 0.0, flushSeconds = 0.0;
    float time = 0.0f;
    for (auto _ : state) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        const auto start = Clock::now();
        gfx::beginScene(scene, setup, ImVec2(0.0f, 0.0f), ImVec2(640.0f, 360.0f));
        // Each instance runs 0.03 s ahead of the one before, wrapped to one second, so the models
        // take different poses. At time 0, instance 10 is posed at 0.30 s and instance 49 at 1.47
        // - 1 = 0.47 s.
        for (int i = 0; i < count; ++i)
            gfx::drawModel(scene, model, instanceAt(i), {gfx::AnimLayer{model.get(), std::fmod(time + 0.03f * static_cast<float>(i), 1.0f), 1.0f, false}},
                           glm::vec4(1.0f), glm::vec3(0.0f));
        gfx::endScene(scene, ImGui::GetBackgroundDrawList());
        const auto queued = Clock::now();
        // Render sits between the two timed spans, after queued and before renderStart, so ImGui's
        // own work of closing the frame counts towards neither.
        ImGui::Render();
        const auto renderStart = Clock::now();
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        const auto flushed = Clock::now();
        // Waits for the GPU after the last time stamp. The wait is left out of the sample, and the
        // next frame does not start behind this one's unfinished work.
        glFinish();
        queueSeconds += std::chrono::duration<double>(queued - start).count();
        flushSeconds += std::chrono::duration<double>(flushed - renderStart).count();
        state.SetIterationTime(std::chrono::duration<double>(flushed - renderStart).count() +
                               std::chrono::duration<double>(queued - start).count());
        time += 0.016f;
    }
    // Both sums are in seconds over the whole run, so this gives the mean microseconds per frame:
    // 0.5 s over 1,000 iterations shows as 500.
    state.counters["queue_us"] = benchmark::Counter(queueSeconds * 1e6 / static_cast<double>(state.iterations()));
    state.counters["flush_us"] = benchmark::Counter(flushSeconds * 1e6 / static_cast<double>(state.iterations()));
}

// The same draws with bare GL: the scene's own programs and buffers, the same
// uniforms, the joint matrices computed beforehand.
void bareGlFrame(benchmark::State& state) {
    if (!window().ok || !benchModel()->ready()) {
        state.SkipWithError("no OpenGL window or the model did not load");
        return;
    }
    const std::shared_ptr<gfx::Model> model = benchModel();
    const gfx::Model::Impl& m = model->impl();
    const int count = static_cast<int>(state.range(0));
    const gfx::SceneSetup setup = benchSetup();
    // This scene is used for its posing alone. Each drawModel call appends an entry whose node
    // matrices are read back below; endScene is not called, so nothing from it is drawn.
    gfx::Scene poses;
    gfx::beginScene(poses, setup, ImVec2(0.0f, 0.0f), ImVec2(640.0f, 360.0f));
    std::vector<std::vector<glm::mat4>> joints;
    for (int i = 0; i < count; ++i) {
        gfx::drawModel(poses, model, instanceAt(i), {gfx::AnimLayer{model.get(), 0.03f * static_cast<float>(i), 1.0f, false}},
                       glm::vec4(1.0f), glm::vec3(0.0f));
        // The timed loop uploads 100 matrices per model whatever the skin's size, so the array has
        // exactly that many. Slots past the skin's last joint stay identity, and a skin with more
        // than 100 joints would write past the end.
        std::vector<glm::mat4> j(100, glm::mat4(1.0f));
        // The inverse bind matrix takes a vertex from the bind pose into the joint's own space,
        // and the node matrix then carries it to the posed place. The product must keep this
        // order.
        for (size_t k = 0; k < m.skinJoints.size(); ++k)
            j[k] = poses.impl().models.back().nodeMatrices[static_cast<size_t>(m.skinJoints[k])] * m.inverseBindMatrices[k];
        joints.push_back(std::move(j));
    }
    // Must come before shadowMapTexture() is attached to the framebuffer below. The same 2048 is
    // repeated in shadowMatrix and in the shadow pass's viewport, and the three have to agree.
    gfx::createShadowMap(2048);
    glm::mat4 light;
    gfx::shadowMatrix(light, setup, 2048);
    const GLuint program = gfx::sceneProgram(), depth = gfx::shadowProgram();
    // Locations are looked up once, outside the timed loop. GL returns -1 for a name the program
    // does not have and silently ignores uniforms set at -1, so a renamed uniform shows no error
    // here.
    const auto loc = [](GLuint p, const char* name) { return glGetUniformLocation(p, name); };
    const GLint dVP = loc(depth, "uVP"), dJoints = loc(depth, "uJoints"), dModel = loc(depth, "uModel"),
                dSkinned = loc(depth, "uSkinned");
    const GLint uVP = loc(program, "uVP"), uJoints = loc(program, "uJoints"), uModel = loc(program, "uModel"),
                uSkinned = loc(program, "uSkinned"), uAmbient = loc(program, "uAmbient"),
                uLightCount = loc(program, "uLightCount"), uHasShadow = loc(program, "uHasShadow"),
                uLightVP = loc(program, "uLightVP"), uTint = loc(program, "uTint"), uColor = loc(program, "uColor"),
                uHasTex = loc(program, "uHasTex");
    const glm::mat4 vp = setup.projection * setup.view;
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, gfx::shadowMapTexture(), 0);
    // The framebuffer has a depth attachment and no colour, so drawing and reading colour are
    // switched off. This setting belongs to the bound framebuffer, so it has to be made before the
    // default one is bound again.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (auto _ : state) {
        const auto start = Clock::now();
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, 2048, 2048);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_DEPTH_TEST);
        // glClear obeys the depth mask, so writing must be on before the clear or the old shadow
        // depths would remain.
        glDepthMask(GL_TRUE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depth back by 1.8 times the triangle's depth slope plus 4 of the
        // smallest depth steps, which keeps lit surfaces from shadowing themselves through
        // rounding.
        glPolygonOffset(1.8f, 4.0f);
        glClear(GL_DEPTH_BUFFER_BIT);
        glUseProgram(depth);
        glUniformMatrix4fv(dVP, 1, GL_FALSE, glm::value_ptr(light));
        for (int i = 0; i < count; ++i) {
            glUniformMatrix4fv(dJoints, 100, GL_FALSE, glm::value_ptr(joints[static_cast<size_t>(i)][0]));
            glBindVertexArray(m.vertexArray);
            const glm::mat4 world = instanceAt(i);
            glUniformMatrix4fv(dModel, 1, GL_FALSE, glm::value_ptr(world));
            glUniform1i(dSkinned, 1);
            // Draws the first primitive alone, starting at index 0 of the element buffer recorded
            // in the vertex array.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m.primitives[0].indexCount), GL_UNSIGNED_INT, nullptr);
        }
        // Undoes the shadow pass's state. With the colour mask still off the main pass would write
        // no pixels, and the offset would shift its depths. The depth test stays on from above.
        glDisable(GL_POLYGON_OFFSET_FILL);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, 640, 360);
        glClear(GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glUniformMatrix4fv(uVP, 1, GL_FALSE, glm::value_ptr(vp));
        glUniform3f(uAmbient, 0.3f, 0.3f, 0.3f);
        glUniform1i(uLightCount, 1);
        glUniform1i(uHasShadow, 1);
        glUniformMatrix4fv(uLightVP, 1, GL_FALSE, glm::value_ptr(light));
        // The shadow map goes on texture unit 2, then unit 0 is made active again so that later
        // binds do not replace it.
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, gfx::shadowMapTexture());
        glActiveTexture(GL_TEXTURE0);
        for (int i = 0; i < count; ++i) {
            glUniformMatrix4fv(uJoints, 100, GL_FALSE, glm::value_ptr(joints[static_cast<size_t>(i)][0]));
            glUniform4f(uTint, 1.0f, 1.0f, 1.0f, 1.0f);
            glBindVertexArray(m.vertexArray);
            const glm::mat4 world = instanceAt(i);
            glUniformMatrix4fv(uModel, 1, GL_FALSE, glm::value_ptr(world));
            glUniform1i(uSkinned, 1);
            glUniform4f(uColor, 1.0f, 1.0f, 1.0f, 1.0f);
            glUniform1i(uHasTex, 0);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m.primitives[0].indexCount), GL_UNSIGNED_INT, nullptr);
        }
        glBindVertexArray(0);
        // Taken before glFinish, so the sample is the CPU time of issuing both passes, like the
        // scene's flush time.
        const auto drawn = Clock::now();
        glFinish();
        state.SetIterationTime(std::chrono::duration<double>(drawn - start).count());
    }
    glDeleteFramebuffers(1, &framebuffer);
}

// All vertex floats are zero, so the quad has no area; it exists to be uploaded, not seen. The
// primitive refers to picture 0, while the other three are there for their upload cost.
gfx::CpuModel texturedQuad() {
    gfx::CpuModel model;
    model.okFlag = true;
    model.vertices.assign(4 * gfx::kVertexFloats, 0.0f);
    model.indices = {0, 1, 2, 0, 2, 3};
    gfx::Primitive p;
    p.indexCount = 6;
    p.baseTexture = 0;
    model.primitives.push_back(p);
    model.nodes.emplace_back();
    model.nodeNames.emplace_back("Quad");
    model.nodeOrder = {0};
    for (int i = 0; i < 4; ++i) {
        gfx::Image image;
        image.width = image.height = 1024;
        // Every byte of a picture, alpha included, has one value: 30, 70, 110 and 150 for the
        // four. Each takes 1024 * 1024 * 4 = 4,194,304 bytes.
        image.pixels.assign(1024u * 1024u * 4u, static_cast<uint8_t>(40 * i + 30));
        model.images.push_back(std::move(image));
    }
    return model;
}

// Copies exactly the fields texturedQuad fills and leaves the others at their defaults. A field
// newly filled there has to be added here, or the upload will not see it.
gfx::CpuModel copyOf(const gfx::CpuModel& m) {
    gfx::CpuModel c;
    c.okFlag = m.okFlag;
    c.vertices = m.vertices;
    c.indices = m.indices;
    c.primitives = m.primitives;
    c.images = m.images;
    c.nodes = m.nodes;
    c.nodeNames = m.nodeNames;
    c.nodeOrder = m.nodeOrder;
    return c;
}

void uploadModel(benchmark::State& state) {
    if (!window().ok) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    const gfx::CpuModel source = texturedQuad();
    for (auto _ : state) {
        // The upload takes its model by move, so each iteration needs a fresh one. The 16 MiB of
        // pixels are copied before the clock starts.
        gfx::CpuModel copy = copyOf(source);
        auto model = std::make_unique<gfx::Model>("bench");
        const auto start = Clock::now();
        gfx::uploadModel(model->impl(), std::move(copy));
        glFinish();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (model->impl().glTextures.size() != 4 || !model->impl().glTextures[3]) state.SkipWithError("no textures");
        model.reset();  // frees the GL objects
        // Lets the driver finish the deletions outside the timed span, so they do not slow the
        // next upload.
        glFinish();
    }
}

void bareTextureUploads(benchmark::State& state) {
    if (!window().ok) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    const gfx::CpuModel source = texturedQuad();
    for (auto _ : state) {
        GLuint names[4] = {};
        const auto start = Clock::now();
        glGenTextures(4, names);
        for (int i = 0; i < 4; ++i) {
            glBindTexture(GL_TEXTURE_2D, names[i]);
            // Same size and pixels as the model's pictures, stored as sRGB colour with linear
            // alpha. This fills level 0, from which glGenerateMipmap makes the ten smaller levels,
            // 512 down to 1.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, 1024, 1024, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         source.images[static_cast<size_t>(i)].pixels.data());
            glGenerateMipmap(GL_TEXTURE_2D);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glFinish();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        glDeleteTextures(4, names);
        glFinish();
    }
}

}  // namespace

// Second argument: the shadow map on (as the bare loop) or off (as the Vulkan
// scene, which draws none: bench/vulkan/SceneVkBench.cpp).
BENCHMARK(sceneFrame)
    ->ArgsProduct({{10, 25, 50}, {1, 0}})
    ->ArgNames({"models", "shadows"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
// Set this beside the scene's flush_us with shadows on; the scene's reported time also holds the
// queueing, which has no counterpart here.
BENCHMARK(bareGlFrame)->Arg(10)->Arg(25)->Arg(50)->UseManualTime()->Unit(benchmark::kMicrosecond);
// Manual time makes the library report the spans passed to SetIterationTime, which leaves out
// copying the source and freeing the textures.
BENCHMARK(uploadModel)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bareTextureUploads)->UseManualTime()->Unit(benchmark::kMillisecond);
