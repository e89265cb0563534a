// The arena editor's 3D preview in the whole client at 1920x1080 against the
// editor's stand-in, under OpenGL and under Vulkan with validation, on a
// frozen scene clock: the preview's rectangle agrees pixel for pixel within 2.
#include "app/App.h"
#include "frontend/MainFrame.h"
#include "gfx/Scene.h"
#include "gfx/SceneImpl.h"
#include "gfx/Texture3d.h"
#include "pages/profile/ArenaEditorPage.h"
#include "services/TextureCache.h"
#include "tests/pages/PageWindow.h"
#include "tests/standin/EditorRoutes.h"
#include "tests/support/StandInBackEnd.h"
#include "tests/support/StillPictures.h"
#include "tests/support/VulkanValidation.h"
#include "ui/Draw.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

// After everything else: Xlib's macros clash with other headers.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace {

using testing_support::Box;
using testing_support::Seen;

constexpr auto kPreviewGiveUp = std::chrono::seconds(300);

struct Preview {
    Seen seen;
    Box box;
    size_t models = 0;
    bool done = false;
    int previewFrames = 0;
    std::string stage = "the editor never opened";  // how far a run came
};

// Opens the editor as a logged-in player, switches to the preview once the
// arena and its models are in, and keeps the first picture that stands still.
Preview runPreview(bool vulkan) {
    testing_support::StandInBackEnd<standin::EditorBackEnd> server(
        [](standin::Server& s) { return standin::addEditorRoutes(s); });
    Preview out;
    EXPECT_TRUE(server.started);
    if (!server.started) return out;
    page_window::Window window(server.config(), server.server.baseUrl());
    window.config.vulkan = vulkan;
    window.config.graphics = "high";
    window.config.dlss = "off";
    testing_support::collectValidationMessages();
    App app(window.config);
    // A picture of the page outside the preview was once seen decoding for
    // minutes: the watch waits for the preview's own pictures instead (its
    // floor texture and the models) and for the screen to stand still.
    testing_support::StillnessWatch watch(false);
    bool entered = false, preview = false;
    const auto start = std::chrono::steady_clock::now();
    app.frameHook = [&] {
        if (std::chrono::steady_clock::now() - start > kPreviewGiveUp) {
            out.seen = watch.seen();  // the last pictures, to look at
            out.stage += ", " + std::to_string(textureDecodesInFlight()) + " picture decodes under way";
            glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            return;
        }
        // Hovering would move the map's highlight: kept out of both pictures.
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouse;
        if (!entered) {
            entered = page_window::enterPage(app, "page=editor");
            return;
        }
        ArenaEditorPage& page = *app.mainFrame->arenaEditorPage;
        if (!preview) {
            out.stage = "the arena or its models never came in";
            if (page.loaded && !page.request && page.modelReady("saeule.glb") && page.modelReady("stein.glb") &&
                (page.floorTexture.empty() || gfx::texture3d(assetPath(page.floorTexture)) != 0)) {
                page.previewMode = true;
                preview = true;
                out.stage = "the preview never stood still";
                watch.reset();
            }
            return;
        }
        ++out.previewFrames;
        if (!watch.onFrame(glfwGetX11Window(app.window))) return;
        out.seen = watch.seen();
        const gfx::Scene::Impl& scene = page.scene.impl();
        out.box = Box{static_cast<int>(scene.renderMin.x), static_cast<int>(scene.renderMin.y),
                      static_cast<int>(scene.renderMax.x), static_cast<int>(scene.renderMax.y)};
        out.models = scene.renderModels.size();
        out.done = true;
        glfwSetWindowShouldClose(app.window, GLFW_TRUE);
    };
    EXPECT_EQ(app.run(), 0);
    testing_support::collectValidationMessages();
    window.finish();
    return out;
}

class EditorPreviewVulkan : public testing_support::ValidatedVulkanTest {
protected:
    void SetUp() override {
        ValidatedVulkanTest::SetUp();
        gfx::setSceneClock(1.25);
    }
    void TearDown() override {
        gfx::setSceneClock(-1.0);
        ValidatedVulkanTest::TearDown();
    }
};

TEST_F(EditorPreviewVulkan, ThePreviewLooksAsUnderOpenGL) {
    const Preview gl = runPreview(false);
    testing_support::saveScreenshot("compare_editor_preview_opengl", gl.seen.last.rgba, gl.seen.last.width,
                                    gl.seen.last.height);
    ASSERT_TRUE(gl.done) << "OpenGL: " << gl.stage << " (" << gl.previewFrames << " frames of the preview)";
    const Preview vk = runPreview(true);
    testing_support::saveScreenshot("compare_editor_preview_vulkan", vk.seen.last.rgba, vk.seen.last.width,
                                    vk.seen.last.height);
    ASSERT_TRUE(vk.done) << "Vulkan: " << vk.stage << " (" << vk.previewFrames << " frames of the preview)";
    ASSERT_EQ(gl.seen.last.width, 1920);
    ASSERT_EQ(vk.seen.last.width, 1920);
    // One layout: the same rectangle, the arena's models in it under both.
    EXPECT_EQ(gl.box.x0, vk.box.x0);
    EXPECT_EQ(gl.box.y0, vk.box.y0);
    EXPECT_EQ(gl.box.x1, vk.box.x1);
    EXPECT_EQ(gl.box.y1, vk.box.y1);
    ASSERT_GT(gl.box.x1 - gl.box.x0, 100);
    ASSERT_GT(gl.box.y1 - gl.box.y0, 100);
    EXPECT_GT(gl.models, 0u);
    EXPECT_EQ(vk.models, gl.models);
    EXPECT_GT(testing_support::unlikeCorner(gl.seen.last, gl.box), 0.02) << "no model in the OpenGL preview";
    EXPECT_GT(testing_support::unlikeCorner(vk.seen.last, vk.box), 0.02) << "no model in the Vulkan preview";
    std::vector<uint8_t> diff;
    const testing_support::BoxMatch match = testing_support::matchingInBox(
        gl.seen.last, vk.seen.last, gl.box, 2, [](int, int) { return false; }, &diff);
    testing_support::saveScreenshot("compare_editor_preview_diff", diff, gl.seen.last.width, gl.seen.last.height);
    EXPECT_GE(match.matching, 0.99);
    EXPECT_LT(match.edges, 0.2) << "too much of the preview is edges to compare it";
    std::printf("editor preview: %.4f%% of the pixels off edges within 2, %.4f%% left out as edges\n",
                100.0 * match.matching, 100.0 * match.edges);
}

}  // namespace
