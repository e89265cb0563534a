// The scene API's own rules: what each call queues, the blob shadow's place,
// the point-light limit, latching, projection and colours.
#include "gfx/SceneImpl.h"
#include "gfx/Texture3d.h"
#include "tests/gfx/SceneFixtures.h"
#include "tests/gfx/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using namespace scene_test;

// Each channel is decoded from sRGB first and multiplied by the intensity afterwards. 0x80 is 128
// / 255 = 0.50196, which decodes to 0.21586; at intensity 0.5 that gives the 0.10793 in the fifth
// case.
TEST(HexToLinear, DecodesSrgbAndScales) {
    struct Case {
        int rgb;
        float intensity;
        glm::vec3 expected;
    };
    const Case cases[] = {
        {0xFFFFFF, 2.0f, glm::vec3(2.0f)},
        {0x808080, 1.0f, glm::vec3(0.21586f)},
        {0xFF0000, 1.0f, glm::vec3(1.0f, 0.0f, 0.0f)},
        {0x0A0A0A, 1.0f, glm::vec3(10.0f / 255.0f / 12.92f)},  // the straight part of the curve
        {0x00FF80, 0.5f, glm::vec3(0.0f, 0.5f, 0.10793f)},
        {0x123456, 0.0f, glm::vec3(0.0f)},
    };
    for (const Case& c : cases) {
        const glm::vec3 v = gfx::hexToLinear(c.rgb, c.intensity);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.expected[i], 1e-4f) << std::hex << c.rgb << " channel " << i;
    }
}

// Gives each test a window with a working GL context, the 3D renderer and a scene of its own.
class SceneApi : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs, so shutdown is also
    // called when init3d failed or was never reached.
    void SetUp() override {
        ASSERT_TRUE(window.gl.ok()) << window.gl.error();
        ASSERT_TRUE(gfx::init3d());
    }
    void TearDown() override { gfx::shutdown(); }
    // Members are destroyed in reverse order, so the scene goes before the window that holds the
    // context. TearDown has run by then, which means the scene outlives gfx::shutdown.
    SceneWindow window;
    gfx::Scene scene;
};

TEST_F(SceneApi, WorldToScreenProjectsThroughThisFramesSetup) {
    gfx::SceneSetup setup;
    setup.view = glm::lookAt(glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    setup.projection = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 100.0f);
    // The area is 200 by 200 pixels with its middle at (200, 150), where the point the camera
    // looks at has to land.
    gfx::beginScene(scene, setup, ImVec2(100.0f, 50.0f), ImVec2(300.0f, 250.0f));
    ImVec2 out(-1.0f, -1.0f);
    ASSERT_TRUE(gfx::worldToScreen(scene, glm::vec3(0.0f), out));
    EXPECT_FLOAT_EQ(out.x, 200.0f);
    EXPECT_FLOAT_EQ(out.y, 150.0f);
    // The camera is 5 units away with a 90 degree field of view, so half the visible height there
    // is 5 * tan(45) = 5. Up in the world is a smaller y on the screen, hence 50 and not 250. A
    // point right on the border still counts as visible.
    ASSERT_TRUE(gfx::worldToScreen(scene, glm::vec3(5.0f, 5.0f, 0.0f), out));  // 45 degrees up and right: the corner
    EXPECT_NEAR(out.x, 300.0f, 1e-3f);
    EXPECT_NEAR(out.y, 50.0f, 1e-3f);
    // Odd start values show that a rejected point leaves the output untouched.
    out = ImVec2(-7.0f, -8.0f);
    EXPECT_FALSE(gfx::worldToScreen(scene, glm::vec3(0.0f, 0.0f, 9.0f), out)) << "behind the camera";
    EXPECT_EQ(out.x, -7.0f);
    EXPECT_EQ(out.y, -8.0f);
}

// The shadow is pushed away from the first light, using only the horizontal part of its direction.
TEST_F(SceneApi, BlobShadowsLieAwayFromTheSun) {
    struct Case {
        const char* what;
        std::vector<gfx::DirLight> lights;
        glm::vec3 away;  // horizontal unit direction from the sun
    };
    const glm::vec3 fallback = glm::normalize(glm::vec3(0.55f, 0.0f, 0.4f));
    // Without lights a fixed direction takes over. A sun straight above has no horizontal part to
    // normalise, so a set direction must come out instead of NaN. In the last case (3, 1, 0)
    // flattens to +X, and the second light must have no influence.
    const Case cases[] = {
        {"no light", {}, -fallback},
        {"a sun straight above", {{glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(1.0f)}}, glm::vec3(0.0f, 0.0f, -1.0f)},
        {"a sun low in +X", {{glm::vec3(3.0f, 1.0f, 0.0f), glm::vec3(1.0f)}, {glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(1.0f)}},
         glm::vec3(-1.0f, 0.0f, 0.0f)},
    };
    const glm::vec3 feet(2.0f, 0.5f, -1.0f);
    const float size = 1.5f;
    for (const Case& c : cases) {
        gfx::SceneSetup setup;
        setup.lights = c.lights;
        gfx::beginScene(scene, setup, ImVec2(0.0f, 0.0f), ImVec2(10.0f, 10.0f));
        gfx::drawBlobShadow(scene, feet, size, 1.0f);
        // Exactly one quad in each round also shows that beginScene emptied the queue of the round
        // before.
        ASSERT_EQ(scene.impl().quads.size(), 1u) << c.what;
        const gfx::QuadDraw& q = scene.impl().quads[0];
        EXPECT_TRUE(q.blob && q.blended && q.unlit) << c.what;
        EXPECT_EQ(q.texture, 0u);
        const glm::vec3 centre(q.transform[3]);
        // The shift is 0.28 * 1.5 = 0.42 and the lift above the feet 0.025, so the sun in +X puts
        // the centre at (1.58, 0.525, -1).
        const glm::vec3 expected = feet + c.away * (0.28f * size) + glm::vec3(0.0f, 0.025f, 0.0f);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(centre[i], expected[i], 1e-5f) << c.what << " axis " << i;
        // The quad's x edge runs across the light (2.85 size), its y edge along it (1.85 size), facing up.
        const glm::vec3 across(q.transform[0]), along(q.transform[1]), up(q.transform[2]);
        // With size 1.5 the edges are 4.275 and 2.775 long. The columns of the matrix are the
        // quad's scaled axes, so their lengths can be read off directly.
        EXPECT_NEAR(glm::length(across), 2.85f * size, 1e-4f) << c.what;
        EXPECT_NEAR(glm::length(along), 1.85f * size, 1e-4f) << c.what;
        // The absolute value accepts an edge pointing towards the sun as well as away from it;
        // only the line matters.
        EXPECT_NEAR(std::abs(glm::dot(glm::normalize(along), c.away)), 1.0f, 1e-5f) << c.what;
        EXPECT_NEAR(up.y, 1.0f, 1e-5f) << c.what;
    }
}

TEST_F(SceneApi, BlobShadowStrengthBecomesAClampedAlpha) {
    gfx::beginScene(scene, gfx::SceneSetup(), ImVec2(0.0f, 0.0f), ImVec2(10.0f, 10.0f));
    for (const float strength : {1.0f, 0.5f, -1.0f, 0.2f}) gfx::drawBlobShadow(scene, glm::vec3(0.0f), 1.0f, strength);
    const std::vector<gfx::QuadDraw>& q = scene.impl().quads;
    // All four shadows belong to one frame, and the queue keeps them in the order of the calls.
    ASSERT_EQ(q.size(), 4u);
    EXPECT_FLOAT_EQ(q[0].colour.a, 0.72f);
    EXPECT_FLOAT_EQ(q[1].colour.a, 0.575f);
    EXPECT_FLOAT_EQ(q[2].colour.a, 0.0f);
    EXPECT_FLOAT_EQ(q[3].colour.a, 0.23f);
}

// Effect names force unlit and blended even though false is passed. An empty name means a plain
// coloured quad and :net_mesh a built-in texture; both keep the flags of the caller.
TEST_F(SceneApi, QuadNamesChooseWhatIsQueued) {
    struct Case {
        const char* name;
        bool unlit, blended;  // passed
        bool wantUnlit, wantBlended, fire, smoke;
        int effect;
        glm::vec2 uvScale;
        float effectParam;
        bool textured;
    };
    // Two different numbers show where the argument ends up. For :fire and the quads without an
    // effect it is the UV scale; for the other effects its x becomes effectParam, the UV scale is
    // 1 and the 4.0 is dropped.
    const glm::vec2 arg(0.3f, 4.0f);
    // Fire and smoke are told apart by flags of their own, so their effect number stays 0 like
    // that of an ordinary quad.
    const Case cases[] = {
        {":fire", false, false, true, true, true, false, 0, arg, 0.0f, false},
        {":rain", false, false, true, true, false, false, 2, glm::vec2(1.0f), 0.3f, false},
        {":splash", false, false, true, true, false, false, 3, glm::vec2(1.0f), 0.3f, false},
        {":bolt", false, false, true, true, false, false, 4, glm::vec2(1.0f), 0.3f, false},
        {":aura", false, false, true, true, false, false, 5, glm::vec2(1.0f), 0.3f, false},
        {":click_smoke", false, false, true, true, false, true, 0, glm::vec2(1.0f), 0.3f, false},
        {"", false, true, false, true, false, false, 0, arg, 0.0f, false},
        {"", true, false, true, false, false, false, 0, arg, 0.0f, false},
        {":net_mesh", false, false, false, false, false, false, 0, arg, 0.0f, true},
    };
    const glm::vec4 colour(0.1f, 0.2f, 0.3f, 0.4f);
    for (const Case& c : cases) {
        gfx::beginScene(scene, gfx::SceneSetup(), ImVec2(0.0f, 0.0f), ImVec2(10.0f, 10.0f));
        gfx::drawQuad(scene, c.name, glm::mat4(2.0f), arg, colour, c.unlit, c.blended);
        ASSERT_EQ(scene.impl().quads.size(), 1u) << c.name;
        const gfx::QuadDraw& q = scene.impl().quads[0];
        EXPECT_EQ(q.unlit, c.wantUnlit) << c.name;
        EXPECT_EQ(q.blended, c.wantBlended) << c.name;
        EXPECT_EQ(q.fire, c.fire) << c.name;
        EXPECT_EQ(q.smoke, c.smoke) << c.name;
        EXPECT_EQ(q.effect, c.effect) << c.name;
        EXPECT_EQ(q.uvScale, c.uvScale) << c.name;
        EXPECT_FLOAT_EQ(q.effectParam, c.effectParam) << c.name;
        EXPECT_EQ(q.texture != 0, c.textured) << c.name;
        EXPECT_EQ(q.colour, colour) << c.name;
        EXPECT_FALSE(q.blob) << c.name;
        EXPECT_EQ(q.transform, glm::mat4(2.0f)) << c.name;
    }
}

// Unlike the empty name, which queues an untextured quad, a path without a usable texture must not
// leave a blank quad in the scene.
TEST_F(SceneApi, ATextureThatIsNotThereQueuesNothing) {
    gfx::beginScene(scene, gfx::SceneSetup(), ImVec2(0.0f, 0.0f), ImVec2(10.0f, 10.0f));
    gfx::drawQuad(scene, "/nowhere/at/all.png", glm::mat4(1.0f), glm::vec2(1.0f), glm::vec4(1.0f), false, false);
    EXPECT_TRUE(scene.impl().quads.empty());
}

// The limit covers the setup's lights and the added ones together, but the smallest radius is
// applied only to the added ones.
TEST_F(SceneApi, AtMostEightPointLightsWithARadiusOfAtLeastAHalf) {
    gfx::SceneSetup setup;
    setup.pointLights = {{glm::vec3(9.0f), 3.0f, glm::vec3(1.0f)}, {glm::vec3(8.0f), 0.1f, glm::vec3(1.0f)}};
    gfx::beginScene(scene, setup, ImVec2(0.0f, 0.0f), ImVec2(10.0f, 10.0f));
    // Two lights are there already, so six of these nine fit, at places 2 to 7. The last to get in
    // is number 5, which is why lights[7] sits at (5, 5, 5); numbers 6 to 8 are dropped.
    for (int i = 0; i < 9; ++i) gfx::addPointLight(scene, glm::vec3(static_cast<float>(i)), i == 0 ? 0.2f : 2.0f, glm::vec3(1.0f));
    const std::vector<gfx::PointLight>& lights = scene.impl().setup.pointLights;
    ASSERT_EQ(lights.size(), 8u) << "the setup's two count";
    EXPECT_FLOAT_EQ(lights[1].radius, 0.1f) << "the setup's own lights are kept as they are";
    EXPECT_FLOAT_EQ(lights[2].radius, 0.5f);
    EXPECT_EQ(lights[7].position, glm::vec3(5.0f));

    gfx::beginScene(scene, gfx::SceneSetup(), ImVec2(0.0f, 0.0f), ImVec2(10.0f, 10.0f));
    // NaN compares false with everything, so the order of arguments decides: std::max(NaN, 0.5f)
    // gives NaN, while std::max(0.5f, NaN) gives the 0.5 wanted here.
    gfx::addPointLight(scene, glm::vec3(0.0f), std::nanf(""), glm::vec3(1.0f));
    EXPECT_FLOAT_EQ(scene.impl().setup.pointLights.at(0).radius, 0.5f);
}

// Follows one model through two frames, from the queue that is being filled to the copy that is
// rendered, and watches by its reference count when the scene lets go of it.
TEST_F(SceneApi, LatchingSwapsTheQueuesAndBeginDropsTheModels) {
    const std::shared_ptr<gfx::Model> cube = gfx::getModel(fixture(testing_support::kCubeModel));
    // Loading may still be going on when getModel returns, and a model that is not ready would not
    // be queued.
    ASSERT_TRUE(waitFor([&] { return cube->ready(); }));
    gfx::SceneSetup setup;
    setup.exposure = 2.0f;
    gfx::beginScene(scene, setup, ImVec2(1.0f, 2.0f), ImVec2(3.0f, 4.0f));
    gfx::drawModel(scene, cube, glm::mat4(1.0f), {}, glm::vec4(1.0f), glm::vec3(0.0f));
    gfx::drawQuad(scene, "", glm::mat4(1.0f), glm::vec2(1.0f), glm::vec4(1.0f), false, false);
    // Taken while the queue holds its reference. Only differences from this count are compared, as
    // others may own the model too.
    const long held = cube.use_count();
    gfx::commitScene(scene);
    const gfx::Scene::Impl& s = scene.impl();
    EXPECT_TRUE(s.models.empty());
    EXPECT_EQ(s.renderModels.size(), 1u);
    EXPECT_EQ(s.renderQuads.size(), 1u);
    EXPECT_FLOAT_EQ(s.renderSetup.exposure, 2.0f);
    EXPECT_EQ(s.renderMax.y, 4.0f);
    // One matrix per node is needed even though the model was drawn without any animation layer.
    ASSERT_EQ(s.renderModels[0].nodeMatrices.size(), cube->impl().nodes.size());

    // The next frame's begin empties the front; the render copy keeps its reference until the one after.
    gfx::beginScene(scene, gfx::SceneSetup(), ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f));
    EXPECT_EQ(cube.use_count(), held);
    // Nothing was drawn in this frame, so the render side now gets an empty queue. The count is
    // read only after the next begin, because swapped queues leave the old entries in front until
    // that clears them.
    gfx::commitScene(scene);
    gfx::beginScene(scene, gfx::SceneSetup(), ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f));
    EXPECT_EQ(cube.use_count(), held - 1);
}

// Neither a model whose file is missing nor a null pointer may reach the queue. There is no wait
// before failed() is asked, so a missing file has to be known by then.
TEST_F(SceneApi, AModelIsQueuedOnlyOnceReady) {
    const std::shared_ptr<gfx::Model> missing = gfx::getModel("/no/such/model.glb");
    gfx::beginScene(scene, gfx::SceneSetup(), ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f));
    gfx::drawModel(scene, missing, glm::mat4(1.0f), {}, glm::vec4(1.0f), glm::vec3(0.0f));
    gfx::drawModel(scene, nullptr, glm::mat4(1.0f), {}, glm::vec4(1.0f), glm::vec3(0.0f));
    EXPECT_TRUE(scene.impl().models.empty());
    EXPECT_TRUE(missing->failed());
}

}  // namespace
