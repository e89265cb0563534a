// The OpenGL scene drawn into a real window and read back: the shading
// model's numbers, shadows, skinning and the effect quads.
#include "gfx/CharModel.h"
#include "gfx/ModelCache.h"
#include "gfx/SceneGl.h"
#include "gfx/SceneImpl.h"
#include "gfx/Texture3d.h"
#include "tests/gfx/SceneFixtures.h"
#include "tests/gfx/SceneTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>

namespace {

using namespace scene_test;
using testing_support::saveScreenshot;
using testing_support::TempDir;

// Single precision is enough here: the pixel checks that use it allow a difference of at least 1
// in 255.
constexpr float kPi = 3.14159265f;

// World (x, y) in [left, right] x [bottom, top] fills the window, seen along -Z.
gfx::SceneSetup flatCamera(float left, float right, float bottom, float top) {
    // The eye sits at z 5 with near 0.1 and far 20, so geometry between z 4.9 and z -15 is kept. A
    // span of 4 units over the 256-pixel window gives 64 pixels per unit.
    gfx::SceneSetup setup;
    setup.view = glm::lookAt(glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    setup.projection = glm::ortho(left, right, bottom, top, 0.1f, 20.0f);
    return setup;
}

// Gives each test its own window, GL context and scene. A test builds a SceneSetup, queues quads
// or models inside draw(), and reads pixels from the RGBA bytes it returns. Models that a test
// draws come through readyModel() first, because loading takes time and a frame drawn too early
// would lack them. SetUp stops the test when there is no usable context, and TearDown calls
// gfx::shutdown() while the window member, and with it the context, still exists.
class SceneRender : public ::testing::Test {
protected:
    void SetUp() override {
        // The context has to exist before loadGl() can fetch functions for it. A fatal failure
        // here makes gtest skip the test body, so no test draws without GL.
        ASSERT_TRUE(window.gl.ok()) << window.gl.error();
        ASSERT_TRUE(gfx::loadGl());
    }
    // The next test's window is a new context: nothing of this one may be kept.
    void TearDown() override { gfx::shutdown(); }

    // Draws one scene over the whole window.
    std::vector<uint8_t> draw(const gfx::SceneSetup& setup, const std::function<void()>& queue, float clear = 0.0f) {
        // The same value clears red, green and blue, so the background is a grey. Its default of 0
        // lets tests treat a pixel of 0 as "nothing was drawn here".
        return window.frame(
            [&](ImDrawList* dl) {
                // The queue callback must run between beginScene and endScene. The two corners
                // make the scene's viewport the full window, so window pixels and scene pixels
                // agree.
                gfx::beginScene(scene, setup, ImVec2(0.0f, 0.0f), window.size());
                queue();
                gfx::endScene(scene, dl);
            },
            clear, clear, clear);
    }

    // Waiting also ends when the load has failed, so a broken file doesn't use up the whole
    // timeout. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value; a test goes on with the model after a failure.
    std::shared_ptr<gfx::Model> readyModel(const std::string& path) {
        std::shared_ptr<gfx::Model> model = gfx::getModel(path);
        EXPECT_TRUE(waitFor([&] { return model->ready() || model->failed(); })) << path;
        EXPECT_TRUE(model->ready()) << path;
        return model;
    }

    // The pixel of a world point under flatCamera(-2, 2, -2, 2) in the 256 x 256 window.
    Rgb atWorld(const std::vector<uint8_t>& rgba, float x, float y) const {
        return window.at(rgba, static_cast<int>((x + 2.0f) / 4.0f * 256.0f), static_cast<int>((2.0f - y) / 4.0f * 256.0f));
    }

    // Members are destroyed in reverse order, so the scene goes before the window. Keep this
    // order, so that the context outlives the scene that was drawn with it.
    SceneWindow window;
    gfx::Scene scene;
};

// Checks the ambient term and the sRGB output alone: no light is set, and the empty name means no
// texture.
TEST_F(SceneRender, AmbientPiOnAQuarterGreyQuadGives137) {
    gfx::SceneSetup setup = flatCamera(-2, 2, -2, 2);
    // The diffuse term divides by pi, so an ambient of pi cancels it and the base colour comes out
    // unchanged before the sRGB step. Later tests use the same trick to make white surfaces reach
    // full brightness.
    setup.ambient = glm::vec3(kPi);
    const auto shot = draw(setup, [&] {
        gfx::drawQuad(scene, "", glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)), glm::vec2(1.0f), glm::vec4(0.25f, 0.25f, 0.25f, 1.0f),
                      false, false);
    });
    // 0.25 * pi / pi, then sRGB: 1.055 * 0.25^(1/2.4) - 0.055 = 0.5371.
    const Rgb p = window.at(shot, 128, 128);
    EXPECT_NEAR(p.r, 137, 1);
    EXPECT_NEAR(p.g, 137, 1);
    EXPECT_NEAR(p.b, 137, 1);
}

// The client's window can go and another come in the same process (a test
// after a test, a renderer after another): the scene's program and quad are
// made again for the new context, not taken over from the one that is gone.
TEST(SceneRestart, AfterAShutdownANewWindowDrawsTheSceneAgain) {
    // The window and the scene are locals of the loop body, so the second pass starts with a new
    // context. GL names kept from the first pass would mean nothing there, and the grey of 137
    // would not appear.
    for (int run = 0; run < 2; ++run) {
        SceneWindow window;
        ASSERT_TRUE(window.gl.ok()) << window.gl.error();
        ASSERT_TRUE(gfx::loadGl());
        gfx::Scene scene;
        gfx::SceneSetup setup = flatCamera(-2, 2, -2, 2);
        setup.ambient = glm::vec3(kPi);
        const auto shot = window.frame([&](ImDrawList* dl) {
            gfx::beginScene(scene, setup, ImVec2(0.0f, 0.0f), window.size());
            gfx::drawQuad(scene, "", glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)), glm::vec2(1.0f),
                          glm::vec4(0.25f, 0.25f, 0.25f, 1.0f), false, false);
            gfx::endScene(scene, dl);
        });
        EXPECT_NEAR(window.at(shot, 128, 128).g, 137, 1) << "window " << run + 1;
        // Must come before the end of the loop body, while this pass's window still holds the
        // context that owns the objects being released.
        gfx::shutdown();
    }
}

// The picture has to be decoded to linear and encoded back exactly once each. With the decode
// alone 128 would come back as about 55, with the encode alone as about 188, so the tolerance of 1
// catches either slip.
TEST_F(SceneRender, UnlitSrgbTextureComesBackUnchanged) {
    TempDir dir;
    const std::string path = dir.file("grey128.png");
    testing_support::writeBytes(path, testing_support::encodePng(testing_support::solidRgba(8, 8, 128, 128, 128), 8, 8));
    // texture3d() is polled until it gives a texture other than 0. Drawing before that would show
    // the quad without its picture.
    ASSERT_TRUE(waitFor([&] { return gfx::texture3d(path) != 0; }));
    const auto shot = draw(flatCamera(-2, 2, -2, 2), [&] {
        gfx::drawQuad(scene, path, glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)), glm::vec2(1.0f), glm::vec4(1.0f), true, false);
    });
    const Rgb p = window.at(shot, 128, 128);
    EXPECT_NEAR(p.r, 128, 1);
    EXPECT_NEAR(p.g, 128, 1);
    EXPECT_NEAR(p.b, 128, 1);
}

TEST_F(SceneRender, OneLightAtSixtyDegreesMatchesTheHandWorkedValue) {
    gfx::SceneSetup setup = flatCamera(-2, 2, -2, 2);
    // The vector is three units long on purpose: the value worked out below uses a unit L and no
    // falloff with distance, so the length must not alter the result.
    setup.lights = {{glm::vec3(std::sin(kPi / 3.0f), 0.0f, std::cos(kPi / 3.0f)) * 3.0f, glm::vec3(2.0f)}};
    const auto shot = draw(setup, [&] {
        gfx::drawQuad(scene, "", glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)), glm::vec2(1.0f), glm::vec4(0.5f, 0.5f, 0.5f, 1.0f),
                      false, false);
    });
    // At the centre n = V = (0, 0, 1), L = (0.866, 0, 0.5): E = 2 * 0.5 = 1, diffuse 0.5 * 1 / pi = 0.159155;
    // H = (0.5, 0, 0.866), specular 2 * 0.866^26 * 0.1 * 0.5 = 0.002374; c = 0.161529,
    // sRGB 1.055 * c^(1/2.4) - 0.055 = 0.438586 -> 111.8.
    const Rgb p = window.at(shot, 128, 128);
    EXPECT_NEAR(p.r, 112, 2);
    EXPECT_NEAR(p.g, 112, 2);
    EXPECT_NEAR(p.b, 112, 2);
}

// The second quad is turned half round, so its normal points away from both the camera and the
// light. Unless the shader flips the normal towards the viewer, the cosine of about 0.94 turns
// negative and the back comes out dark.
TEST_F(SceneRender, BackFacesAreLitLikeFrontFaces) {
    gfx::SceneSetup setup = flatCamera(-2, 2, -2, 2);
    setup.lights = {{glm::vec3(0.3f, 0.2f, 1.0f), glm::vec3(2.5f)}};
    const auto front = draw(setup, [&] {
        gfx::drawQuad(scene, "", glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)), glm::vec2(1.0f), glm::vec4(0.6f, 0.4f, 0.3f, 1.0f),
                      false, false);
    });
    const auto back = draw(setup, [&] {
        const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), kPi, glm::vec3(0.0f, 1.0f, 0.0f));
        gfx::drawQuad(scene, "", glm::scale(turned, glm::vec3(2.0f)), glm::vec2(1.0f), glm::vec4(0.6f, 0.4f, 0.3f, 1.0f), false,
                      false);
    });
    const Rgb f = window.at(front, 128, 128), b = window.at(back, 128, 128);
    // Without this lower bound two black frames would count as equal and the test would pass with
    // no lighting at all.
    EXPECT_GT(f.r, 60) << "lit";
    EXPECT_NEAR(b.r, f.r, 1);
    EXPECT_NEAR(b.g, f.g, 1);
    EXPECT_NEAR(b.b, f.b, 1);
}

// A white floor seen from above, lit only by a sun at 45 degrees from +X, with
// and without a cube standing on it.
class ShadowedFloor : public SceneRender {
protected:
    gfx::SceneSetup topView(bool shadows, int mapSize) const {
        gfx::SceneSetup setup;
        // The camera looks straight down, so the up vector cannot be +Y: it would be parallel to
        // the view direction and lookAt would have no sideways axis. With -Z as up, +X runs right
        // and +Z runs down the window.
        setup.view = glm::lookAt(glm::vec3(0.0f, 10.0f, 0.0f), glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
        setup.projection = glm::ortho(-4.0f, 4.0f, -4.0f, 4.0f, 1.0f, 20.0f);
        // The sun's x and y are equal, which gives the 45 degrees: a shadow is as long as its
        // caster is high.
        setup.lights = {{glm::vec3(1.0f, 1.0f, 0.0f), glm::vec3(1.0f)}};
        setup.shadows = shadows;
        setup.shadowExtent = 8.0f;
        setup.shadowMapSize = mapSize;
        return setup;
    }
    void floor() {
        // Turning by -90 degrees about X carries the quad's +Z normal to +Y, so it faces the sun
        // and the camera. The scale is applied before the turn, in the quad's own plane.
        const glm::mat4 flat = glm::rotate(glm::mat4(1.0f), -kPi / 2.0f, glm::vec3(1.0f, 0.0f, 0.0f));
        gfx::drawQuad(scene, "", glm::scale(flat, glm::vec3(8.0f)), glm::vec2(1.0f), glm::vec4(1.0f), false, false);
    }
    // World (x, z) on the floor to a window pixel.
    Rgb atFloor(const std::vector<uint8_t>& rgba, float x, float z) const {
        // z needs no flip, since it already grows downwards in this view. For example (-1, 0)
        // gives x = 3 / 8 * 256 = 96 and y = 128.
        return window.at(rgba, static_cast<int>((x + 4.0f) / 8.0f * 256.0f), static_cast<int>((z + 4.0f) / 8.0f * 256.0f));
    }
};

TEST_F(ShadowedFloor, ShadowIsAFifthOfTheLightWithoutAcne) {
    const std::shared_ptr<gfx::Model> cube = readyModel(fixture(testing_support::kCubeModel));
    const gfx::SceneSetup setup = topView(true, 2048);
    // This reference frame keeps shadows switched on but has no caster, so whatever differs in the
    // next frame comes from the cube.
    const auto lit = draw(setup, [&] { floor(); });
    const auto shadowed = draw(setup, [&] {
        floor();
        gfx::drawModel(scene, cube, glm::mat4(1.0f), {}, glm::vec4(1.0f), glm::vec3(0.0f));
    });
    EXPECT_TRUE(saveScreenshot("scene_shadowed_floor", shadowed, window.gl.width(), window.gl.height()));
    EXPECT_EQ(gfx::shadowMapSide(), 2048);

    // The cube (x and z in -0.5 .. 0.5, 1 high) throws its shadow towards -X, 1 unit long.
    const float litValue = srgbToLinear(atFloor(lit, -1.0f, 0.0f).r);
    // The fifth is a ratio of light, so both bytes are made linear before dividing; the ratio of
    // the sRGB bytes would be a different number. The sample at x -1 is the middle of a shadow
    // reaching from -0.5 to -1.5, well away from its soft or jagged edges.
    const float shadowValue = srgbToLinear(atFloor(shadowed, -1.0f, 0.0f).r);
    // Guards the division below, and also shows that the floor was lit at all.
    ASSERT_GT(litValue, 0.1f);
    EXPECT_NEAR(shadowValue / litValue, 0.20f, 0.02f);

    // The lit floor beside the cube is as bright as the floor alone: no self-shadowing speckles.
    int speckles = 0;
    // The scan stays on the sun's side of the cube, where no shadow can fall. A step of 0.1 is 3.2
    // pixels, and a difference of up to 2 is allowed for rounding.
    for (float x = 1.0f; x < 3.5f; x += 0.1f)
        for (float z = -3.5f; z < 3.5f; z += 0.1f)
            if (std::abs(atFloor(shadowed, x, z).r - atFloor(lit, x, z).r) > 2) ++speckles;
    EXPECT_EQ(speckles, 0);
}

// The blob stands in for a shadow map, so it must appear when the map is missing, whether by size
// 0 or by the switch, and must stay away when a map is drawn, or the ground would be darkened
// twice.
TEST_F(ShadowedFloor, ShadowMapSizeZeroDrawsTheBlobShadowInstead) {
    struct Case {
        bool shadows;
        int mapSize;
        bool blobDrawn;
    };
    // The shadowed frame comes first, so its map still exists when the next frame asks for none.
    for (const Case c : {Case{true, 2048, false}, Case{true, 0, true}, Case{false, 2048, true}}) {
        const auto shot = draw(topView(c.shadows, c.mapSize), [&] {
            floor();
            gfx::drawBlobShadow(scene, glm::vec3(0.0f), 1.0f, 1.0f);
        });
        // The comparison frame uses the same settings without the blob, so a change in the
        // lighting between the cases cannot be mistaken for the blob.
        const auto plain = draw(topView(c.shadows, c.mapSize), [&] { floor(); });
        // The blob lies 0.28 away from the sun, towards -X.
        const int darker = atFloor(plain, -0.28f, 0.0f).r - atFloor(shot, -0.28f, 0.0f).r;
        if (c.blobDrawn) EXPECT_GT(darker, 40) << c.shadows << " " << c.mapSize;
        else EXPECT_EQ(darker, 0) << c.shadows << " " << c.mapSize;
    }
    // A map left from an earlier frame is not sampled when this frame draws none.
    const std::shared_ptr<gfx::Model> cube = readyModel(fixture(testing_support::kCubeModel));
    // The cube is enlarged to 3 units, which leaves a map with a large shadow in it. If the next
    // frame sampled that map, a wide part of the floor would turn dark.
    draw(topView(true, 2048), [&] {
        floor();
        gfx::drawModel(scene, cube, glm::scale(glm::mat4(1.0f), glm::vec3(3.0f)), {}, glm::vec4(1.0f), glm::vec3(0.0f));
    });
    // The check that follows would prove nothing if there were no map left to be sampled by
    // mistake.
    ASSERT_GT(gfx::shadowMapSide(), 0);
    const auto withoutMap = draw(topView(true, 0), [&] { floor(); });
    const auto unshadowed = draw(topView(false, 2048), [&] { floor(); });
    // Whole frames are compared byte for byte: a map size of 0 has to light the floor exactly as
    // switched-off shadows do.
    EXPECT_TRUE(withoutMap == unshadowed);
}

TEST_F(SceneRender, ShadowMapSidesAreClampedAndReused) {
    GLint most = 0;
    // The driver's own limit can lie below 4096, so the expected upper side is computed from it.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    ASSERT_TRUE(gfx::createShadowMap(300));
    // A request of 300 is below the smallest side and is raised to 512.
    EXPECT_EQ(gfx::shadowMapSide(), 512);
    ASSERT_TRUE(gfx::createShadowMap(8192));
    EXPECT_EQ(gfx::shadowMapSide(), std::min(most, 4096));
    const uint32_t texture = gfx::shadowMapTexture();
    // The request is clamped before it is compared with the present map. 8192 arrives at the same
    // side as before, so the texture is kept and not made anew.
    ASSERT_TRUE(gfx::createShadowMap(8192));
    EXPECT_EQ(gfx::shadowMapTexture(), texture) << "the same side keeps the same map";
    ASSERT_TRUE(gfx::createShadowMap(1024));
    EXPECT_EQ(gfx::shadowMapSide(), 1024);
    gfx::destroyShadowMap();
    // A side of 0 is how the absence of a map is reported.
    EXPECT_EQ(gfx::shadowMapSide(), 0);
}

TEST_F(SceneRender, TheSkinnedStripBendsWithItsClip) {
    const std::shared_ptr<gfx::Model> strip = readyModel(fixture(testing_support::kStripModel));
    // The view is moved up to y -0.5 .. 3.5 to hold the strip, but still spans 4 units, so a unit
    // stays 64 pixels.
    gfx::SceneSetup setup = flatCamera(-2, 2, -0.5f, 3.5f);
    setup.ambient = glm::vec3(kPi);
    const auto at = [&](float time) {
        return draw(setup, [&] {
            gfx::drawModel(scene, strip, glm::mat4(1.0f), {gfx::AnimLayer{strip.get(), time, 1.0f, false}}, glm::vec4(1.0f),
                           glm::vec3(0.0f));
        });
    };
    const auto rest = at(0.0f), bent = at(1.0f);
    EXPECT_TRUE(saveScreenshot("scene_strip_bent", bent, window.gl.width(), window.gl.height()));
    // Bone1 (at y 1) turns 45 degrees about +Z: the tip moves from (0, 2) to (-0.707, 1.707).
    const auto pixel = [&](const std::vector<uint8_t>& shot, float x, float y) {
        // The row is measured from the top edge at y 3.5. The point (-0.68, 1.68) becomes column
        // 1.32 * 64 = 84 and row 1.82 * 64 = 116.
        return window.at(shot, static_cast<int>((x + 2.0f) / 4.0f * 256.0f), static_cast<int>((3.5f - y) / 4.0f * 256.0f)).r;
    };
    // The sample lies just inside the turned tip. Both places are checked in both frames, so a
    // strip that was stretched between them, or drawn in both poses, fails too.
    EXPECT_GT(pixel(bent, -0.68f, 1.68f), 200);
    EXPECT_EQ(pixel(rest, -0.68f, 1.68f), 0);
    EXPECT_GT(pixel(rest, 0.0f, 1.9f), 200);
    EXPECT_EQ(pixel(bent, 0.0f, 1.9f), 0);
    EXPECT_GT(pixel(bent, 0.0f, 0.5f), 200) << "the lower half stays";
}

// Four zero weights would add up to a zero matrix and collapse the vertices into a point. Such
// vertices have to stay in their rest pose instead, even at a time when the clip bends the bone.
TEST_F(SceneRender, ZeroWeightsLeaveVerticesAtRest) {
    TempDir dir;
    testing_support::GltfBuilder b = testing_support::skinnedStrip();
    // Every WEIGHTS_0 value 0: the vertices ignore the bent bone.
    const int weights = b.doc["meshes"][0]["primitives"][0]["attributes"]["WEIGHTS_0"];
    // glTF reaches the bytes in steps: the attribute names an accessor, the accessor a buffer
    // view, and the view a range of the binary part.
    const int view = b.doc["accessors"][weights]["bufferView"];
    const size_t offset = b.doc["bufferViews"][view]["byteOffset"], length = b.doc["bufferViews"][view]["byteLength"];
    // The view's full length is cleared, so this relies on the view holding nothing but weights.
    // Zero bytes read as weight 0 in float and in integer formats.
    std::fill(b.bin.begin() + static_cast<ptrdiff_t>(offset), b.bin.begin() + static_cast<ptrdiff_t>(offset + length), 0);
    const std::string path = dir.file("unweighted.glb");
    testing_support::writeBytes(path, b.glb());
    const std::shared_ptr<gfx::Model> strip = readyModel(path);
    gfx::SceneSetup setup = flatCamera(-2, 2, -0.5f, 3.5f);
    setup.ambient = glm::vec3(kPi);
    const auto shot = draw(setup, [&] {
        gfx::drawModel(scene, strip, glm::mat4(1.0f), {gfx::AnimLayer{strip.get(), 1.0f, 1.0f, false}}, glm::vec4(1.0f),
                       glm::vec3(0.0f));
    });
    const auto pixel = [&](float x, float y) {
        return window.at(shot, static_cast<int>((x + 2.0f) / 4.0f * 256.0f), static_cast<int>((3.5f - y) / 4.0f * 256.0f)).r;
    };
    EXPECT_GT(pixel(0.0f, 1.9f), 200);
    EXPECT_EQ(pixel(-0.68f, 1.68f), 0);
}

TEST_F(SceneRender, PastAHundredJointsRowsFollowJointNinetyNine) {
    TempDir dir;
    const std::string path = dir.file("joints150.glb");
    testing_support::writeBytes(path, testing_support::manyJointsStrip(150).glb());
    const std::shared_ptr<gfx::Model> strip = readyModel(path);
    // The skin keeps all 150 joints; the limit applies to the joint indices stored in the
    // vertices.
    ASSERT_EQ(strip->impl().skinJoints.size(), 150u);
    gfx::SceneSetup setup = flatCamera(-2, 2, -0.5f, 3.5f);
    setup.ambient = glm::vec3(kPi);
    // glGetError() hands out one recorded error per call, so it is called until none is left. The
    // check after the draw then reports errors of this draw alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    // At t = 1 bone 99 stands 1 to the right. Rows 0-98 keep their bones; rows
    // 99-149 were bound to bone 99 at load and go with it.
    const auto shot = draw(setup, [&] {
        gfx::drawModel(scene, strip, glm::mat4(1.0f), {gfx::AnimLayer{strip.get(), 1.0f, 1.0f, false}}, glm::vec4(1.0f),
                       glm::vec3(0.0f));
    });
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(saveScreenshot("scene_joints150", shot, window.gl.width(), window.gl.height()));
    const auto pixel = [&](float x, float y) {
        return window.at(shot, static_cast<int>((x + 2.0f) / 4.0f * 256.0f), static_cast<int>((3.5f - y) / 4.0f * 256.0f)).r;
    };
    struct Case {
        float x, y;
        bool lit;
        const char* what;
    };
    // Row r stands at y = 2 * r / 149: row 112 at 1.50 and row 75 at 1.01. Rows 98 and 99 part at
    // about y 1.32, and the samples keep clear of the stretched triangles between them.
    const Case cases[] = {
        {0.0f, 0.3f, true, "row 22 stays"},
        {0.0f, 1.2f, true, "row 90 stays"},
        {0.0f, 1.5f, false, "row 112 left its place"},
        {0.0f, 1.9f, false, "row 142 left its place"},
        {1.0f, 1.5f, true, "row 112 went with bone 99"},
        {1.0f, 1.9f, true, "row 142 went with bone 99"},
        {1.0f, 1.0f, false, "row 75 did not"},
    };
    for (const Case& c : cases) {
        if (c.lit) EXPECT_GT(pixel(c.x, c.y), 200) << c.what;
        else EXPECT_EQ(pixel(c.x, c.y), 0) << c.what;
    }
}

// The rows marked visible matter as much as the others: without them an effect that never draws
// would pass.
TEST_F(SceneRender, EffectsAtTheirInvisibleEndsChangeNothing) {
    const gfx::SceneSetup setup = flatCamera(-2, 2, -2, 2);
    const glm::mat4 big = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.0f, 0.0f)), glm::vec3(3.0f));
    // The background is grey and not black, so an effect that darkens what lies behind it would be
    // noticed as well as one that brightens it.
    const auto empty = draw(setup, [] {}, 0.2f);
    struct Case {
        const char* name;
        float param;
        float alpha;
        bool visible;
    };
    const Case cases[] = {
        {":rain", 0.0f, 0.0f, false},       {":rain", 0.0f, 1.0f, true},
        {":splash", 1.0f, 1.0f, false},     {":splash", 0.0f, 1.0f, true},
        {":click_smoke", 0.0f, 1.0f, false}, {":click_smoke", 1.0f, 1.0f, false}, {":click_smoke", 0.3f, 1.0f, true},
    };
    for (const Case& c : cases) {
        const auto shot = draw(setup, [&] {
            gfx::drawQuad(scene, c.name, big, glm::vec2(c.param, 0.0f), glm::vec4(1.0f, 1.0f, 1.0f, c.alpha), false, false);
        }, 0.2f);
        // Any single differing byte counts as visible, so an invisible end has to leave the frame
        // exactly as it was.
        EXPECT_EQ(shot != empty, c.visible) << c.name << " " << c.param << " " << c.alpha;
    }
}

TEST_F(SceneRender, SmokeNeverPassesFortyPercentOfItsDye) {
    const auto shot = draw(flatCamera(-2, 2, -2, 2), [&] {
        const glm::mat4 puff = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.0f, 0.0f)), glm::vec3(2.0f));
        gfx::drawQuad(scene, ":click_smoke", puff, glm::vec2(0.3f, 0.0f), glm::vec4(1.0f), false, false);
    });
    EXPECT_TRUE(saveScreenshot("scene_smoke", shot, window.gl.width(), window.gl.height()));
    int brightest = 0, drawn = 0;
    for (size_t i = 0; i < shot.size(); i += 4) {
        // The largest of the three channels counts, so a colour cast in one of them cannot slip
        // past the limit.
        brightest = std::max({brightest, int{shot[i]}, int{shot[i + 1]}, int{shot[i + 2]}});
        if (shot[i] > 0) ++drawn;
    }
    EXPECT_GT(drawn, 100) << "the puff shows";
    // 0.40 * 255 is 102, and one more is left for rounding.
    EXPECT_LE(brightest, 103) << "0.40 of white over black";
}

// A tint of zero has to remove the lit base colour and the material's green glow, while the
// emissive colour given with the instance is added untouched.
TEST_F(SceneRender, TintZeroKeepsTheInstanceEmissiveAndDropsTheMaterials) {
    TempDir dir;
    testing_support::GltfBuilder b = testing_support::quadModel(0.8f, 0.8f, 0.8f);
    b.doc["materials"][0]["emissiveFactor"] = {0.0, 1.0, 0.0};
    const std::string path = dir.file("glowing.glb");
    testing_support::writeBytes(path, b.glb());
    const std::shared_ptr<gfx::Model> quad = readyModel(path);
    // The fixture's quad is centred at y 1, so this view puts it in the middle of the window,
    // where pixel (128, 128) looks.
    gfx::SceneSetup setup = flatCamera(-2, 2, -1, 3);
    // With this ambient the base colour of 0.8 would show plainly in green and blue if the tint
    // left any of it.
    setup.ambient = glm::vec3(1.0f);
    const auto shot = draw(setup, [&] {
        gfx::drawModel(scene, quad, glm::mat4(1.0f), {}, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), glm::vec3(0.5f, 0.0f, 0.0f));
    });
    // Only the instance's 0.5 red is left: sRGB 0.7354 -> 188.
    const Rgb p = window.at(shot, 128, 128);
    EXPECT_NEAR(p.r, 188, 1);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.b, 0);
}

TEST_F(SceneRender, CommitThenUncommitThenEndDrawsTheSameFrame) {
    gfx::SceneSetup setup = flatCamera(-2, 2, -2, 2);
    setup.ambient = glm::vec3(2.0f);
    const auto queue = [&] {
        // The two quads differ in name, flags and depth, so both a plain one and an effect pass
        // through the commit and back.
        gfx::drawQuad(scene, "", glm::mat4(1.0f), glm::vec2(1.0f), glm::vec4(0.9f, 0.3f, 0.1f, 1.0f), false, false);
        gfx::drawQuad(scene, ":net_mesh", glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, 0.5f)), glm::vec2(1.0f),
                      glm::vec4(1.0f), true, true);
    };
    const auto plain = draw(setup, queue);
    const auto undone = window.frame([&](ImDrawList* dl) {
        gfx::beginScene(scene, setup, ImVec2(0.0f, 0.0f), window.size());
        queue();
        gfx::commitScene(scene);
        gfx::uncommitScene(scene);
        gfx::endScene(scene, dl);
    });
    // Two quads were queued and two must be listed. None would mean the undo lost them, four that
    // the second commit listed them again.
    EXPECT_EQ(scene.impl().renderQuads.size(), 2u);
    EXPECT_TRUE(plain == undone);
}

TEST_F(SceneRender, AViewportOutsideTheClipChangesNoPixelAndNoState) {
    gfx::SceneSetup setup = flatCamera(-2, 2, -2, 2);
    setup.ambient = glm::vec3(3.0f);
    // The draw list is clipped to the first 100 x 100 pixels, and the scene's corners are given by
    // the caller. From 120 on the two do not meet; from 50 on they share the square from 50 to
    // 100.
    const auto frameWith = [&](ImVec2 min, ImVec2 max) {
        return window.frame([&](ImDrawList* dl) {
            dl->PushClipRect(ImVec2(0.0f, 0.0f), ImVec2(100.0f, 100.0f));
            gfx::beginScene(scene, setup, min, max);
            gfx::drawQuad(scene, "", glm::scale(glm::mat4(1.0f), glm::vec3(4.0f)), glm::vec2(1.0f), glm::vec4(1.0f), false, false);
            gfx::endScene(scene, dl);
            dl->PopClipRect();
        });
    };
    const auto none = window.frame([](ImDrawList*) {});
    EXPECT_TRUE(frameWith(ImVec2(120.0f, 120.0f), ImVec2(250.0f, 250.0f)) == none);
    EXPECT_FALSE(frameWith(ImVec2(50.0f, 50.0f), ImVec2(250.0f, 250.0f)) == none) << "overlapping the clip it draws";

    // The flush itself, called with a clip that misses: nothing of the GL state moves.
    window.gl.beginFrame();
    gfx::beginScene(scene, setup, ImVec2(120.0f, 120.0f), ImVec2(250.0f, 250.0f));
    gfx::drawQuad(scene, "", glm::mat4(1.0f), glm::vec2(1.0f), glm::vec4(1.0f), false, false);
    // The scene is committed without endScene because the flush is called by hand below, with a
    // clip the test chooses.
    gfx::commitScene(scene);
    ImGui::Render();
    // Values that a real frame would hardly leave behind, set after the interface has finished its
    // frame, so a flush that touches the viewport, the tests or the program is seen.
    glViewport(1, 2, 30, 40);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(0);
    ImDrawCmd cmd;
    cmd.ClipRect = ImVec4(0.0f, 0.0f, 100.0f, 100.0f);
    gfx::flushScene(scene.impl(), &cmd);
    GLint viewport[4] = {}, program = -1;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[3], 40);
    EXPECT_EQ(program, 0);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    // The clip now reaches 200 and overlaps the viewport from 120 to 200. The program left bound
    // afterwards shows that this flush went ahead.
    cmd.ClipRect = ImVec4(0.0f, 0.0f, 200.0f, 200.0f);
    gfx::flushScene(scene.impl(), &cmd);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(static_cast<uint32_t>(program), gfx::sceneProgram()) << "a clip that overlaps does draw";
}

TEST_F(SceneRender, ASkinnedPrimitiveOfAModelWithoutJointsStandsWhereItsNodePutsIt) {
    TempDir dir;
    testing_support::GltfBuilder b = testing_support::skinnedStrip();
    b.doc["nodes"][3]["translation"] = {1.0, 0.0, 0.0};  // the mesh's node, which skinning ignores
    const std::string path = dir.file("moved_strip.glb");
    testing_support::writeBytes(path, b.glb());
    const std::shared_ptr<gfx::Model> strip = readyModel(path);
    // Makes sure that the mesh really is marked as skinned; otherwise the node's matrix would
    // apply from the start and the two frames could not differ.
    ASSERT_TRUE(strip->impl().primitives.at(0).skinned);
    gfx::SceneSetup setup = flatCamera(-2, 2, -0.5f, 3.5f);
    setup.ambient = glm::vec3(kPi);
    const auto pixel = [&](const std::vector<uint8_t>& shot, float x, float y) {
        return window.at(shot, static_cast<int>((x + 2.0f) / 4.0f * 256.0f), static_cast<int>((3.5f - y) / 4.0f * 256.0f)).r;
    };
    const auto queue = [&] { gfx::drawModel(scene, strip, glm::mat4(1.0f), {}, glm::vec4(1.0f), glm::vec3(0.0f)); };
    const auto skinned = draw(setup, queue);
    EXPECT_GT(pixel(skinned, 0.0f, 0.5f), 200) << "skinned: at the instance's place";
    // A file whose skin lost its joints: the primitive is drawn by its node's matrix.
    strip->impl().skinJoints.clear();
    // The same lambda draws the same model, so the emptied joint list is the sole change. The
    // primitive is still marked as skinned, so the choice has to depend on the joints at drawing
    // time, and the node moves the strip 1 to the right.
    const auto unskinned = draw(setup, queue);
    EXPECT_EQ(pixel(unskinned, 0.0f, 0.5f), 0);
    EXPECT_GT(pixel(unskinned, 1.0f, 0.5f), 200);
}

TEST_F(SceneRender, APictureTheDriverRefusesGivesNoTextureAndDrawsUntextured) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    gfx::Image wide;
    // One pixel wider than the driver allows but a single row high, so the picture breaks the
    // limit without taking much memory.
    wide.width = most + 1;
    wide.height = 1;
    wide.pixels.assign(static_cast<size_t>(wide.width) * 4, 255);
    EXPECT_EQ(gfx::uploadGlTexture(wide), 0u);
    gfx::Image empty;
    EXPECT_EQ(gfx::uploadGlTexture(empty), 0u);
    gfx::Image shortRows;
    // A 4 x 4 RGBA picture needs 64 bytes and gets 10. It has to be turned down before GL reads
    // beyond the end of the buffer.
    shortRows.width = shortRows.height = 4;
    shortRows.pixels.assign(10, 255);
    EXPECT_EQ(gfx::uploadGlTexture(shortRows), 0u);

    // A model whose only picture is refused: its quad shows the base colour alone.
    gfx::CpuModel cpu;
    cpu.okFlag = true;
    const float corners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    for (const auto& c : corners) {
        // Position, a normal along +Z and a texture coordinate in the middle of the picture; the
        // remaining floats of the vertex are set to zero by the initialiser.
        float v[gfx::kVertexFloats] = {c[0], c[1], c[2], 0, 0, 1, 0.5f, 0.5f};
        cpu.vertices.insert(cpu.vertices.end(), v, v + gfx::kVertexFloats);
    }
    cpu.indices = {0, 1, 2, 0, 2, 3};
    gfx::Primitive p;
    p.indexCount = 6;
    p.baseTexture = 0;
    p.baseColor = glm::vec4(0.25f, 0.25f, 0.25f, 1.0f);
    cpu.primitives.push_back(p);
    // Nodes, names and drawing order belong together: one node, one name, and index 0 in the
    // order.
    cpu.nodes.emplace_back();
    cpu.nodeNames.emplace_back("Quad");
    cpu.nodeOrder = {0};
    wide.pixels.assign(wide.pixels.size(), 0);  // black: it would darken the quad if it were drawn
    cpu.images.push_back(wide);
    auto model = std::make_shared<gfx::Model>("refused");
    // The model is filled directly, without a file or the loader, so the refused picture reaches
    // the upload unchanged.
    gfx::uploadModel(model->impl(), std::move(cpu));
    // A refused picture keeps its slot with texture 0. The primitive's index 0 therefore still
    // points at an entry, and further pictures would not shift.
    ASSERT_EQ(model->impl().glTextures.size(), 1u);
    EXPECT_EQ(model->impl().glTextures[0], 0u);
    gfx::SceneSetup setup = flatCamera(-2, 2, -2, 2);
    setup.ambient = glm::vec3(kPi);
    const auto shot = draw(setup, [&] { gfx::drawModel(scene, model, glm::mat4(1.0f), {}, glm::vec4(1.0f), glm::vec3(0.0f)); });
    // 137 is the 0.25 grey without a picture, as in the ambient test; the black picture would have
    // given 0.
    EXPECT_NEAR(window.at(shot, 128, 128).r, 137, 1);
}

TEST_F(SceneRender, AShaderErrorIsLoggedOncePerRun) {
    // Has to exist before the first compile, or the one line that is logged would be missed.
    testing_support::LogCapture log;
    const char* broken = "#version 330 core\nvoid main() { undefinedThing = 1.0; }\n";
    EXPECT_EQ(charmodel::compileShader(GL_FRAGMENT_SHADER, broken), 0u);
    // The same error again: the result is still 0, so the caller learns of the failure, but no
    // second line may reach the log.
    EXPECT_EQ(charmodel::compileShader(GL_FRAGMENT_SHADER, broken), 0u);
    int lines = 0;
    for (const std::string& line : log.lines()) lines += line.find("3D-Shader-Fehler: ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1);
}

TEST_F(SceneRender, JointsBeyondAModelsSkinAreIdentityNotThePreviousInstances) {
    const std::shared_ptr<gfx::Model> bent = readyModel(fixture(testing_support::kStripModel));
    // The same strip whose skin lists Bone0 only: its upper vertices name joint 1, which it does not have.
    TempDir dir;
    testing_support::GltfBuilder b = testing_support::skinnedStrip();
    b.doc["skins"][0]["joints"] = {1};
    const std::string path = dir.file("one_joint.glb");
    testing_support::writeBytes(path, b.glb());
    const std::shared_ptr<gfx::Model> short_ = readyModel(path);
    ASSERT_EQ(short_->impl().skinJoints.size(), 1u);
    gfx::SceneSetup setup = flatCamera(-2, 2, -0.5f, 3.5f);
    setup.ambient = glm::vec3(kPi);
    const auto shot = draw(setup, [&] {
        // The bending strip is drawn first on purpose, so that its turned joint 1 is the last
        // value set when the second strip, which has no joint 1, is drawn.
        gfx::drawModel(scene, bent, glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, 0.0f, 0.0f)),
                       {gfx::AnimLayer{bent.get(), 1.0f, 1.0f, false}}, glm::vec4(1.0f), glm::vec3(0.0f));
        // The clip comes from the first model and is played on the second at the same time, so the
        // missing joint is the reason it stays straight, not a missing animation.
        gfx::drawModel(scene, short_, glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 0.0f, 0.0f)),
                       {gfx::AnimLayer{bent.get(), 1.0f, 1.0f, false}}, glm::vec4(1.0f), glm::vec3(0.0f));
    });
    const auto pixel = [&](float x, float y) {
        return window.at(shot, static_cast<int>((x + 2.0f) / 4.0f * 256.0f), static_cast<int>((3.5f - y) / 4.0f * 256.0f)).r;
    };
    EXPECT_GT(pixel(-1.68f, 1.68f), 200) << "the first strip bends";
    EXPECT_GT(pixel(1.0f, 1.9f), 200) << "the second stands straight";
    // 1 - 0.68 = 0.32 is where the second strip's tip would stand if it had taken over the first
    // one's bend.
    EXPECT_EQ(pixel(0.32f, 1.68f), 0);
}

}  // namespace
