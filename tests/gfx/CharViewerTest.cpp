// The character viewer under OpenGL against the stand-in: loading, drawing,
// switching models and staying down after a failure.
#include "gfx/CharModelViewer.h"
#include "gfx/Model.h"
#include "gfx/Scene.h"
#include "gfx/WorkerPool.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "tests/gfx/HeldWorkers.h"
#include "tests/gfx/SceneFixtures.h"
#include "tests/gfx/SceneTestSupport.h"
#include "tests/standin/StandIn.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace scene_test;
using testing_support::LogCapture;
using testing_support::saveScreenshot;
using testing_support::TempDir;

// Everything a viewer test started, in the order it must stop; the next
// test's window is a new context.
void shutDown(standin::Server& server) {
    charmodel::shutdownGl();
    gfx::shutdown();
    assets::shutdown();
    assets::configure("", "", "");
    server.stop();
    Http::shutdown();
}

class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.gl.ok()) << window.gl.error();
        ASSERT_TRUE(charmodel::loadGl());
        Http::init();
        ASSERT_TRUE(server.start());
        root = local.path().generic_string();
        assets::configure(root, server.baseUrl() + "/public", root);
    }
    void TearDown() override { shutDown(server); }

    std::string path(const std::string& rel) const { return root + "/" + rel; }
    size_t requestsFor(const std::string& rel) const {
        size_t n = 0;
        for (const standin::Request& r : server.requests()) n += r.path == "/public/" + rel ? 1 : 0;
        return n;
    }
    // One frame as the camp draws it: setModel, then draw or the still picture.
    std::vector<uint8_t> frame(charmodel::Viewer& viewer, const std::string& model, ImVec2 min, ImVec2 max) {
        return window.frame([&](ImDrawList* dl) {
            viewer.setModel(model, 1.0f, 1.0f, 1.0f);
            if (viewer.ready()) viewer.draw(dl, min, max);
        });
    }

    SceneWindow window{320, 240};
    TempDir local;
    std::string root;
    standin::Server server{VLM_STANDIN_FIXTURES};
    LogCapture log;
};

TEST_F(Viewer, TheQuadFixtureShowsItsLitColourInTheMiddle) {
    charmodel::Viewer viewer;
    const std::string quad = path(testing_support::kQuadModel);
    const ImVec2 min(60.0f, 20.0f), max(260.0f, 220.0f);
    ASSERT_TRUE(waitFor([&] { return viewer.ready(); }, [&] { frame(viewer, quad, min, max); }));
    const auto shot = frame(viewer, quad, min, max);
    EXPECT_TRUE(saveScreenshot("viewer_quad", shot, window.gl.width(), window.gl.height()));
    // Base (0.8, 0.2, 0.2) facing the camera turned 0.2 rad: d = 0.8018, times (1.2 + 2 d) / pi = 0.8924, then ^(1/2.2).
    const Rgb centre = window.at(shot, 160, 120);
    EXPECT_NEAR(centre.r, 219, 3);
    EXPECT_NEAR(centre.g, 116, 3);
    EXPECT_NEAR(centre.b, 116, 3);
    EXPECT_EQ(window.at(shot, 20, 120).r, 0) << "nothing outside the rectangle";
}

TEST_F(Viewer, TheSamePathEveryFrameNeverReloads) {
    charmodel::Viewer viewer;
    const std::string quad = path(testing_support::kQuadModel);
    ASSERT_TRUE(waitFor([&] { return viewer.ready(); }, [&] { frame(viewer, quad, ImVec2(0, 0), ImVec2(100, 100)); }));
    const unsigned int vertexArray = viewer.impl().vertexArray;
    for (int i = 0; i < 10; ++i) {
        viewer.setModel(quad, 1.0f + 0.1f * static_cast<float>(i), 1.0f, 1.0f);
        EXPECT_TRUE(viewer.ready());
    }
    EXPECT_EQ(viewer.impl().vertexArray, vertexArray);
    EXPECT_FALSE(viewer.impl().loadPending);
    EXPECT_FLOAT_EQ(viewer.impl().scale[0], 1.9f) << "the scale follows every call";
    EXPECT_EQ(requestsFor(testing_support::kQuadModel), 1u);
}

TEST_F(Viewer, AFailureHoldsUntilThePathChanges) {
    charmodel::Viewer viewer;
    const std::string missing = path("assets/models/demo/nobody.glb");
    ASSERT_TRUE(waitFor([&] { return viewer.impl().failed; }, [&] { frame(viewer, missing, ImVec2(0, 0), ImVec2(100, 100)); }));
    for (int i = 0; i < 20; ++i) frame(viewer, missing, ImVec2(0, 0), ImVec2(100, 100));
    EXPECT_FALSE(viewer.ready());
    EXPECT_EQ(log.count("3D-Modell fehlt: " + missing), 1);
    EXPECT_EQ(requestsFor("assets/models/demo/nobody.glb"), 1u);

    const std::string quad = path(testing_support::kQuadModel);
    ASSERT_TRUE(waitFor([&] { return viewer.ready(); }, [&] { frame(viewer, quad, ImVec2(0, 0), ImVec2(100, 100)); }));
    EXPECT_FALSE(viewer.impl().failed);
}

TEST_F(Viewer, ZeroHeightAndEmptyPathsDrawNothing) {
    charmodel::Viewer viewer;
    const std::string quad = path(testing_support::kQuadModel);
    ASSERT_TRUE(waitFor([&] { return viewer.ready(); }, [&] { frame(viewer, quad, ImVec2(0, 0), ImVec2(100, 100)); }));
    const auto empty = window.frame([](ImDrawList*) {});
    while (glGetError() != GL_NO_ERROR) {
    }
    EXPECT_TRUE(frame(viewer, quad, ImVec2(50.0f, 100.0f), ImVec2(250.0f, 100.0f)) == empty);
    EXPECT_TRUE(frame(viewer, quad, ImVec2(50.0f, 120.0f), ImVec2(250.0f, 90.0f)) == empty);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // A zero-height rectangle gives the projection the aspect of a 1-pixel one, not a division by zero.
    const glm::mat4 p = charmodel::viewerProjection(ImVec2(0.0f, 5.0f), ImVec2(200.0f, 5.0f));
    EXPECT_TRUE(std::isfinite(p[0][0]));
    EXPECT_NEAR(p[0][0] * 200.0f, p[1][1], 1e-3f);

    viewer.setModel("", 1.0f, 1.0f, 1.0f);
    EXPECT_FALSE(viewer.ready());
    EXPECT_TRUE(frame(viewer, "", ImVec2(0, 0), ImVec2(100, 100)) == empty);
}

TEST_F(Viewer, TheAnimationFollowsTheWallClock) {
    charmodel::Viewer viewer;
    const std::string strip = path(testing_support::kStripModel);
    const ImVec2 min(60.0f, 20.0f), max(260.0f, 220.0f);
    ASSERT_TRUE(waitFor([&] { return viewer.ready(); }, [&] { frame(viewer, strip, min, max); }));
    // The clip lasts one second. The scene clock is held at a point of it, so a
    // loaded machine that stalls between frames still draws the pose asked for.
    const auto frameAt = [&](double at) {
        gfx::setSceneClock(at);
        std::vector<uint8_t> shot = frame(viewer, strip, min, max);
        gfx::setSceneClock(-1.0);
        return shot;
    };
    const auto rest = frameAt(0.05);
    const auto bent = frameAt(0.8);
    EXPECT_TRUE(saveScreenshot("viewer_strip_bent", bent, window.gl.width(), window.gl.height()));
    EXPECT_FALSE(rest == bent);
    // The strip's tip leans to the left at the end of the clip (seen turned by 0.2 rad).
    int restLeft = 0, bentLeft = 0;
    for (int y = 20; y < 120; ++y)
        for (int x = 60; x < 150; ++x) {
            restLeft += window.at(rest, x, y).r > 0 ? 1 : 0;
            bentLeft += window.at(bent, x, y).r > 0 ? 1 : 0;
        }
    EXPECT_EQ(restLeft, 0);
    EXPECT_GT(bentLeft, 50);
}

// The client's window can go and a new one come in the same process: the
// viewer's program is made again for the new context.
TEST(ViewerRestart, ANewWindowAfterAShutdownStillBendsTheStrip) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("window " + std::to_string(run + 1));
        SceneWindow window{320, 240};
        ASSERT_TRUE(window.gl.ok()) << window.gl.error();
        ASSERT_TRUE(charmodel::loadGl());
        TempDir local;
        standin::Server server{VLM_STANDIN_FIXTURES};
        Http::init();
        struct Down {
            standin::Server& server;
            ~Down() { shutDown(server); }
        } down{server};
        ASSERT_TRUE(server.start());
        const std::string root = local.path().generic_string();
        assets::configure(root, server.baseUrl() + "/public", root);

        charmodel::Viewer viewer;
        const std::string strip = root + "/" + testing_support::kStripModel;
        const ImVec2 min(60.0f, 20.0f), max(260.0f, 220.0f);
        auto frame = [&] {
            return window.frame([&](ImDrawList* dl) {
                viewer.setModel(strip, 1.0f, 1.0f, 1.0f);
                if (viewer.ready()) viewer.draw(dl, min, max);
            });
        };
        ASSERT_TRUE(waitFor([&] { return viewer.ready(); }, [&] { frame(); }));
        gfx::setSceneClock(0.8);
        const std::vector<uint8_t> bent = frame();
        gfx::setSceneClock(-1.0);
        int bentLeft = 0;
        for (int y = 20; y < 120; ++y)
            for (int x = 60; x < 150; ++x) bentLeft += window.at(bent, x, y).r > 0 ? 1 : 0;
        EXPECT_GT(bentLeft, 50);
    }
}

// Waits until every job queued so far has been taken by a worker: one job
// per worker, all running at once.
bool drainPool() {
    HeldPool all(std::chrono::seconds(60));
    return all.holdAll();
}

TEST_F(Viewer, ALoadStillQueuedIsDroppedWithoutWaiting) {
    // A file without triangles: both loaders log its path when they parse it.
    testing_support::GltfBuilder lines;
    const int position = lines.floats({0, 0, 0, 1, 0, 0}, "VEC3");
    nlohmann::json line = testing_support::GltfBuilder::triangles(position);
    line["mode"] = 1;
    lines.add("meshes", {{"primitives", nlohmann::json::array({line})}});
    lines.add("nodes", {{"mesh", 0}});
    const std::string queued = path("queued.glb");
    ASSERT_TRUE(testing_support::writeBytes(queued, lines.glb()));
    const std::string quad = path(testing_support::kQuadModel);

    struct Case {
        const char* what;
        std::function<void()> start;  // leaves a load queued
        std::function<void()> drop;   // what must not wait for it
        std::function<bool()> dropped;
    };
    charmodel::Viewer switching;
    std::unique_ptr<charmodel::Viewer> destroyed;
    std::shared_ptr<gfx::Model> model;
    const Case cases[] = {
        {"a viewer switching models",
         [&] {
             switching.setModel(queued, 1.0f, 1.0f, 1.0f);
             switching.ready();
         },
         [&] { switching.setModel(quad, 1.0f, 1.0f, 1.0f); },
         [&] { return !switching.impl().loadPending && switching.impl().path == quad; }},
        {"a viewer destroyed",
         [&] {
             destroyed = std::make_unique<charmodel::Viewer>();
             destroyed->setModel(queued, 1.0f, 1.0f, 1.0f);
             destroyed->ready();
         },
         [&] { destroyed.reset(); }, [&] { return destroyed == nullptr; }},
        {"a model destroyed",
         [&] {
             model = std::make_shared<gfx::Model>(queued);
             model->ready();
         },
         [&] { model.reset(); }, [&] { return model == nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldPool held(std::chrono::seconds(20));
        ASSERT_TRUE(held.holdAll()) << "the workers were never all held";
        c.start();
        c.drop();
        EXPECT_FALSE(held.expired()) << "the main thread waited for a load that had not started";
        EXPECT_TRUE(c.dropped());
        held.release();
        ASSERT_TRUE(drainPool());
        EXPECT_FALSE(log.contains(queued)) << "the dropped load ran:\n" << log.all();
    }
    // The viewer that switched loads its new model.
    ASSERT_TRUE(waitFor([&] { return switching.ready(); }, [&] { frame(switching, quad, ImVec2(0, 0), ImVec2(100, 100)); }));
}

TEST_F(Viewer, ALoadAWorkerHasBegunIsDroppedWithoutWaiting) {
    // A file without triangles: both loaders log its path when they have parsed it.
    testing_support::GltfBuilder lines;
    const int position = lines.floats({0, 0, 0, 1, 0, 0}, "VEC3");
    nlohmann::json line = testing_support::GltfBuilder::triangles(position);
    line["mode"] = 1;
    lines.add("meshes", {{"primitives", nlohmann::json::array({line})}});
    lines.add("nodes", {{"mesh", 0}});
    const std::string running = path("running.glb");
    ASSERT_TRUE(testing_support::writeBytes(running, lines.glb()));
    const std::string quad = path(testing_support::kQuadModel);

    struct Case {
        const char* what;
        std::function<void()> start;  // starts the load that is then held
        std::function<void()> drop;   // what must not wait for it
        std::function<bool()> dropped;
    };
    charmodel::Viewer switching;
    std::unique_ptr<charmodel::Viewer> destroyed;
    std::shared_ptr<gfx::Model> model;
    const Case cases[] = {
        {"a viewer switching models",
         [&] {
             switching.setModel(running, 1.0f, 1.0f, 1.0f);
             switching.ready();
         },
         [&] { frame(switching, quad, ImVec2(0, 0), ImVec2(100, 100)); },
         [&] { return switching.impl().path == quad && !switching.impl().failed; }},
        {"a viewer destroyed",
         [&] {
             destroyed = std::make_unique<charmodel::Viewer>();
             destroyed->setModel(running, 1.0f, 1.0f, 1.0f);
             destroyed->ready();
         },
         [&] { destroyed.reset(); }, [&] { return destroyed == nullptr; }},
        {"a model destroyed",
         [&] {
             model = std::make_shared<gfx::Model>(running);
             model->ready();
         },
         [&] { model.reset(); }, [&] { return model == nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = log.count(running);
        {
            HeldParse held(running, std::chrono::seconds(20));
            c.start();
            ASSERT_TRUE(held.begun()) << "the parse never began";
            c.drop();
            EXPECT_FALSE(held.expired()) << "the main thread waited for a load a worker had begun";
            EXPECT_TRUE(c.dropped());
        }
        // Released, the parse runs to its end on its worker, and nothing takes its result.
        gfx::workerPool().waitIdle();
        EXPECT_EQ(log.count(running), before + 1) << log.all();
    }
    // The viewer that switched loads its new model, not the one it dropped.
    ASSERT_TRUE(waitFor([&] { return switching.ready(); }, [&] { frame(switching, quad, ImVec2(0, 0), ImVec2(100, 100)); }));
    EXPECT_FALSE(switching.impl().failed);
}

}  // namespace
