// The model cache and the named 3D textures against the stand-in back end:
// downloads, parses on the workers, uploads, failures logged once.
#include "gfx/ModelCache.h"
#include "gfx/SceneImpl.h"
#include "gfx/Texture3d.h"
#include "gfx/WorkerPool.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "tests/gfx/HeldWorkers.h"
#include "tests/gfx/SceneFixtures.h"
#include "tests/gfx/SceneTestSupport.h"
#include "tests/standin/ModelRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace scene_test;
using testing_support::LogCapture;
using testing_support::TempDir;

class AgainstStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.gl.ok()) << window.gl.error();
        Http::init();
        ASSERT_TRUE(server.start());
        root = local.path().generic_string();
        assets::configure(root, server.baseUrl() + "/public", root);
    }
    void TearDown() override {
        gfx::shutdown();
        assets::shutdown();
        assets::configure("", "", "");
        server.stop();
        Http::shutdown();
    }

    // Where a game file lands under the asset root.
    std::string path(const std::string& rel) const { return root + "/" + rel; }
    size_t requestsFor(const std::string& rel) const {
        size_t n = 0;
        for (const standin::Request& r : server.requests()) n += r.path == "/public/" + rel ? 1 : 0;
        return n;
    }

    SceneWindow window;
    TempDir local;
    std::string root;
    standin::Server server{VLM_STANDIN_FIXTURES};
    LogCapture log;
};

TEST_F(AgainstStandIn, OnePathGivesOneModelAndABackslashPathAnother) {
    const std::string forward = path(testing_support::kCubeModel);
    std::string backward = forward;
    std::replace(backward.begin() + static_cast<ptrdiff_t>(root.size()) + 1, backward.end(), '/', '\\');
    const std::shared_ptr<gfx::Model> a = gfx::getModel(forward);
    EXPECT_EQ(gfx::getModel(forward), a);
    ASSERT_TRUE(waitFor([&] { return a->ready(); }));
    // Asked for once the file is there (before, the fetcher would refuse the
    // backslashes behind the root): the same file, loaded a second time.
    const std::shared_ptr<gfx::Model> b = gfx::getModel(backward);
    EXPECT_NE(b, a);
    EXPECT_EQ(gfx::getModel(backward), b);
    ASSERT_TRUE(waitFor([&] { return b->ready(); }));
    EXPECT_EQ(a->path(), forward);
    EXPECT_EQ(b->path(), backward);
    EXPECT_NE(a->impl().vertexArray, b->impl().vertexArray);
    EXPECT_EQ(requestsFor(testing_support::kCubeModel), 1u) << "one download serves both";
}

TEST_F(AgainstStandIn, APendingFileIsParsedInTheFrameItArrives) {
    standin::addModelRoutes(server);  // holds the slow strip back for a few seconds
    const std::string file = path(testing_support::kSlowStripModel);
    const std::shared_ptr<gfx::Model> model = gfx::getModel(file);
    int framesWaiting = 0, framesLate = 0;
    ASSERT_TRUE(waitFor([&] { return model->ready(); },
                        [&] {
                            // The file is renamed into place just before its download
                            // counts as finished; a frame between the two cannot parse yet.
                            const bool arrived = std::filesystem::exists(file) && assets::downloadsRunning() == 0;
                            const bool ready = model->ready();
                            const bool parsing = model->impl().loadPending;
                            if (!arrived && !ready) ++framesWaiting;
                            if (arrived && !parsing && !ready) ++framesLate;
                        }));
    EXPECT_GT(framesWaiting, 5) << "the download was held back";
    EXPECT_EQ(framesLate, 0) << "a frame that found the file did not start the parse";
    EXPECT_GT(model->animationLength(), 0.99f);
    EXPECT_FALSE(model->failed());
}

TEST_F(AgainstStandIn, AMissingModelFailsWithOneWarning) {
    const std::string file = path("assets/models/demo/nowhere.glb");
    const std::shared_ptr<gfx::Model> model = gfx::getModel(file);
    ASSERT_TRUE(waitFor([&] { return model->failed(); }, [&] { model->ready(); }));
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(model->ready());
    EXPECT_EQ(log.count("3D-Modell fehlt: " + file), 1);
    EXPECT_EQ(requestsFor("assets/models/demo/nowhere.glb"), 1u);
    EXPECT_EQ(model->boundsMax(), glm::vec3(0.0f));
    EXPECT_TRUE(model->nodeNames().empty());
}

TEST_F(AgainstStandIn, AnAnimationOnlyFileIsReadyWithoutBuffers) {
    const std::shared_ptr<gfx::Model> clip = gfx::getModel(path(testing_support::kAnimationOnlyModel));
    ASSERT_TRUE(waitFor([&] { return clip->ready() || clip->failed(); }));
    ASSERT_TRUE(clip->ready());
    EXPECT_EQ(clip->impl().vertexArray, 0u);
    EXPECT_TRUE(clip->impl().primitives.empty());
    EXPECT_TRUE(clip->hasAnimations());
    EXPECT_FLOAT_EQ(clip->animationLength(), 2.0f);
    EXPECT_EQ(clip->nodeNames(), (std::vector<std::string>{"Armature", "Bone0"}));

    // Queued like any model, it draws nothing.
    gfx::Scene scene;
    const auto empty = window.frame([](ImDrawList*) {});
    const auto shot = window.frame([&](ImDrawList* dl) {
        gfx::SceneSetup setup;
        setup.ambient = glm::vec3(3.0f);
        gfx::beginScene(scene, setup, ImVec2(0.0f, 0.0f), window.size());
        gfx::drawModel(scene, clip, glm::mat4(1.0f), {}, glm::vec4(1.0f), glm::vec3(0.0f));
        EXPECT_EQ(scene.impl().models.size(), 1u);
        gfx::endScene(scene, dl);
    });
    EXPECT_TRUE(shot == empty);
}

// A parse nobody wants any more is left to its worker at shutdown, as the
// client's close leaves a Draco stream that keeps libdraco busy for 23 s: it
// ends there on its own, and nothing takes its result.
TEST_F(AgainstStandIn, ShutdownDuringAParseLeavesItToItsWorker) {
    // A grid whose last triangle names a vertex that is not there: the parse
    // reads everything, then finds nothing to keep and says so.
    testing_support::GltfBuilder grid = testing_support::gridModel(10'000, "");
    const int indices = grid.doc["meshes"][0]["primitives"][0]["indices"];
    const int view = grid.doc["accessors"][indices]["bufferView"];
    const size_t end = static_cast<size_t>(grid.doc["bufferViews"][view]["byteOffset"]) +
                       static_cast<size_t>(grid.doc["bufferViews"][view]["byteLength"]);
    const uint32_t beyond = 0xFFFFFFF0u;
    std::memcpy(&grid.bin[end - 4], &beyond, 4);
    const std::string file = path("grid.glb");
    ASSERT_TRUE(testing_support::writeBytes(file, grid.glb()));
    const std::string ended = "3D-Modell ohne Inhalt: " + file;

    std::weak_ptr<gfx::Model> watched;
    {
        // Held until released, or 20 s: a shutdown that waits for the parse waits that long.
        HeldParse held(file, std::chrono::seconds(20));
        {
            const std::shared_ptr<gfx::Model> model = gfx::getModel(file);
            ASSERT_TRUE(model->impl().loadPending) << "a local file starts its parse at the first request";
            ASSERT_TRUE(held.begun()) << "the parse never began";
            watched = model;
        }
        gfx::shutdown();
        EXPECT_FALSE(held.expired()) << "shutdown waited for the parse";
        EXPECT_TRUE(watched.expired());
        EXPECT_EQ(log.count(ended), 0) << "the parse ended before shutdown returned";
    }
    // Released, the parse runs to its end on its worker.
    gfx::workerPool().waitIdle();
    EXPECT_EQ(log.count(ended), 1) << log.all();
}

// A picture's decode still queued at shutdown, every worker busy as with long
// parses, is dropped with the cache rather than waited for.
TEST_F(AgainstStandIn, ShutdownDropsAPictureDecodeStillQueued) {
    const std::string name = path(testing_support::kSandTexture);
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::filesystem::copy_file(fixture(testing_support::kSandTexture), name);
    {
        // Held until released, or 20 s: a shutdown that waits for the decode waits that long.
        HeldPool held(std::chrono::seconds(20));
        ASSERT_TRUE(held.holdAll()) << "the workers were never all held";
        EXPECT_EQ(gfx::texture3d(name), 0u) << "the decode of a local picture is queued at the first request";
        gfx::shutdown();
        EXPECT_FALSE(held.expired()) << "shutdown waited for the queued decode";
    }
    // A later start decodes the picture again.
    uint64_t handle = 0;
    ASSERT_TRUE(waitFor([&] { return (handle = gfx::texture3d(name)) != 0; }));
    EXPECT_TRUE(glIsTexture(static_cast<GLuint>(handle)));
}

TEST_F(AgainstStandIn, ABuiltInTextureIsMadeOnce) {
    const uint64_t first = gfx::texture3d(":net_mesh");
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(glIsTexture(static_cast<GLuint>(first)));
    EXPECT_EQ(gfx::texture3d(":net_mesh"), first);
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(first));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width, 256);
}

// A later start (another window, or the other renderer) must not be handed
// the names of a context that is gone.
TEST_F(AgainstStandIn, ShutdownFreesTheNamedTexturesAndALaterStartMakesThemAgain) {
    const uint64_t first = gfx::texture3d(":net_mesh");
    ASSERT_NE(first, 0u);
    gfx::shutdown();
    EXPECT_FALSE(glIsTexture(static_cast<GLuint>(first))) << "the texture outlived the scene";
    const uint64_t again = gfx::texture3d(":net_mesh");
    ASSERT_NE(again, 0u);
    EXPECT_TRUE(glIsTexture(static_cast<GLuint>(again)));
}

TEST_F(AgainstStandIn, DownloadedPicturesAreZeroUntilDecodedThenAHandle) {
    struct Case {
        const char* rel;
        int width;
    };
    // The SVG starts with a byte-order mark and blank lines; it is drawn at 1024 on its longer side.
    for (const Case c : {Case{testing_support::kSandTexture, 64}, Case{testing_support::kCheckerTexture, 64},
                         Case{testing_support::kEmblemTexture, 1024}}) {
        const std::string name = path(c.rel);
        EXPECT_EQ(gfx::texture3d(name), 0u) << c.rel;
        uint64_t handle = 0;
        ASSERT_TRUE(waitFor([&] { return (handle = gfx::texture3d(name)) != 0; })) << c.rel;
        GLint width = 0;
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(handle));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(width, c.width) << c.rel;
        EXPECT_EQ(gfx::texture3d(name), handle);
    }
}

TEST_F(AgainstStandIn, UnknownBuiltInNamesAndUnreadableFilesFailOnce) {
    struct Case {
        std::string name;
        std::string warning;
    };
    const Case cases[] = {
        {":not_builtin", "3D-Textur fehlt: :not_builtin"},
        {path("assets/textures/demo/absent.png"), "3D-Textur fehlt: " + path("assets/textures/demo/absent.png")},
        {path(testing_support::kBrokenTexture), "3D-Textur nicht lesbar: " + path(testing_support::kBrokenTexture)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(waitFor([&] { return log.count(c.warning) > 0; }, [&] { EXPECT_EQ(gfx::texture3d(c.name), 0u); }))
            << c.name;
        for (int i = 0; i < 20; ++i) EXPECT_EQ(gfx::texture3d(c.name), 0u);
        EXPECT_EQ(log.count(c.warning), 1) << c.name;
    }
    EXPECT_EQ(requestsFor(testing_support::kBrokenTexture), 1u) << "never fetched again";
}

}  // namespace
