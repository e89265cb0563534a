#pragma once
// What the arena scene's tests share: a headless arena screen with a real
// OpenGL context behind it, so that models load and the scene queues fill;
// the showcase models served by the stand-in; and waiting for models.

#include "gfx/Model.h"
#include "gfx/SceneImpl.h"
#include "gfx/Texture3d.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/gfx/SceneFixtures.h"
#include "tests/support/GlContext.h"
#include "ui/Draw.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <string>
#include <vector>

namespace arena_test {

class ArenaSceneFixture : public ArenaFixture {
protected:
    void SetUp() override {
        ArenaFixture::SetUp();
        ASSERT_TRUE(gl.ok()) << gl.error();
        ASSERT_TRUE(gfx::init3d());
        enter(5);
    }

    // A model of the stand-in's tree (or of the test's own public root), loaded.
    std::shared_ptr<gfx::Model> loaded(const std::string& path) {
        std::shared_ptr<gfx::Model> model = gfx::getModel(assetPath(path));
        EXPECT_TRUE(waitFor([&] { return model->ready() || model->failed(); }, [] {})) << path;
        EXPECT_TRUE(model->ready()) << path << " did not load";
        return model;
    }

    // Waits until every set slot of the record is ready or failed.
    void settle(const AnimModels& models) {
        for (const std::shared_ptr<gfx::Model>* slot : {&models.mesh, &models.idle, &models.walk, &models.attack, &models.dead})
            if (*slot) {
                const std::shared_ptr<gfx::Model> m = *slot;
                EXPECT_TRUE(waitFor([&] { return m->ready() || m->failed(); }, [] {})) << m->path();
            }
    }

    // Writes a model into the test's own public root under the web path.
    void writeModel(const std::string& path, const testing_support::GltfBuilder& model) {
        const std::string local = web.publicRoot() + "/" + path;
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(local).parent_path(), ignored);
        ASSERT_TRUE(testing_support::writeBytes(local, model.glb()));
    }

    // Writes a small picture into the test's own public root under the web path.
    void writePicture(const std::string& path, int width = 16, int height = 16) {
        const std::string local = web.publicRoot() + "/" + path;
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(local).parent_path(), ignored);
        ASSERT_TRUE(testing_support::writeBytes(
            local, testing_support::encodePng(testing_support::solidRgba(width, height, 200, 100, 50), width, height)));
    }

    // One frame that opens the arena's scene with the camera and runs body inside it.
    void inScene(const std::function<void()>& body, float dt = 1.0f / 60.0f) {
        ui.frame(
            [&] {
                screen->updateCamera(dt, ImGui::GetIO().DisplaySize);
                gfx::SceneSetup setup;
                setup.view = screen->cameraView;
                setup.projection = screen->cameraProj;
                gfx::beginScene(screen->scene, setup, screen->sceneViewportMin, screen->sceneViewportMax);
                body();
            },
            dt);
    }

    // One frame of the camera and the whole scene, as the frame driver runs them.
    void sceneFrame(float dt = 1.0f / 60.0f) {
        ui.frame(
            [&] {
                screen->updateCamera(dt, ImGui::GetIO().DisplaySize);
                screen->drawScene(ImGui::GetBackgroundDrawList(), ImGui::GetIO().DisplaySize);
            },
            dt);
    }

    // What the last drawScene queued (endScene latched it).
    const std::vector<gfx::ModelDraw>& drawnModels() const { return screen->scene.impl().renderModels; }
    const std::vector<gfx::QuadDraw>& drawnQuads() const { return screen->scene.impl().renderQuads; }
    // What the scene opened by inScene holds so far.
    const std::vector<gfx::ModelDraw>& queuedModels() const { return screen->scene.impl().models; }
    const std::vector<gfx::QuadDraw>& queuedQuads() const { return screen->scene.impl().quads; }

    testing_support::GlContext gl{64, 64, false};
};

inline int countModel(const std::vector<gfx::ModelDraw>& draws, const std::string& webPath) {
    int n = 0;
    for (const gfx::ModelDraw& d : draws)
        if (d.model && d.model->path() == assetPath(webPath)) ++n;
    return n;
}

inline const gfx::ModelDraw* findModel(const std::vector<gfx::ModelDraw>& draws, const std::string& webPath) {
    for (const gfx::ModelDraw& d : draws)
        if (d.model && d.model->path() == assetPath(webPath)) return &d;
    return nullptr;
}

inline bool near(const glm::mat4& a, const glm::mat4& b, float eps = 1e-3f) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::fabs(a[c][r] - b[c][r]) > eps) return false;
    return true;
}

}  // namespace arena_test
