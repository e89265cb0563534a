// The demo's screen drawn in a real window: still pictures first, then the
// whole show once everything has loaded.
#include "gfx/SceneImpl.h"
#include "services/AssetFetcher.h"
#include "services/TextureCache.h"
#include "tests/gfx/SceneDemo.h"
#include "tests/gfx/SceneFixtures.h"
#include "tests/gfx/SceneTestSupport.h"
#include "tests/support/GameFonts.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using namespace scene_test;
using testing_support::saveScreenshot;

int brightness(const Rgb& p) { return p.r + p.g + p.b; }

TEST(SceneDemo, ShowsEverySceneFeatureAndBothViewers) {
    SceneWindow window(1280, 720);
    ASSERT_TRUE(window.gl.ok()) << window.gl.error();
    const testing_support::TextureCacheGuard textures;
    ASSERT_TRUE(gfx::loadGl());
    ASSERT_TRUE(charmodel::loadGl());
    testing_support::LogCapture log;
    assets::configure(publicRoot(), "", publicRoot());
    demo::SceneDemo demo(publicRoot());
    const double time = 0.75;

    // The still picture is decoded before the first frame that asks for a model.
    const std::string still = fixture(testing_support::kViewerStill);
    ASSERT_TRUE(waitFor([&] { return loadTexture(still).id != nullptr; }, [&] { window.frame([](ImDrawList*) {}); }));
    const auto loading = window.frame([&](ImDrawList* dl) { demo.draw(dl, window.size(), time); });
    EXPECT_TRUE(saveScreenshot("scene_demo_loading", loading, 1280, 720));
    const auto centre = [](ImVec2 a, ImVec2 b) { return ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f); };
    const ImVec2 viewerMid = centre(demo.viewerMin, demo.viewerMax), missingMid = centre(demo.missingMin, demo.missingMax);
    const Rgb stillBefore = window.at(loading, static_cast<int>(viewerMid.x), static_cast<int>(viewerMid.y));
    EXPECT_GT(stillBefore.r, 150) << "the still picture's body while the model loads";

    ASSERT_TRUE(waitFor([&] { return demo.settled(); },
                        [&] { window.frame([&](ImDrawList* dl) { demo.draw(dl, window.size(), time); }); }));
    window.frame([&](ImDrawList* dl) { demo.draw(dl, window.size(), time); });
    const auto shot = window.frame([&](ImDrawList* dl) { demo.draw(dl, window.size(), time); });
    EXPECT_TRUE(saveScreenshot("scene_demo", shot, 1280, 720));

    // The character viewer replaced its still picture; the missing model keeps its own.
    EXPECT_NE(brightness(window.at(shot, static_cast<int>(viewerMid.x), static_cast<int>(viewerMid.y))), brightness(stillBefore));
    const Rgb missing = window.at(shot, static_cast<int>(missingMid.x), static_cast<int>(missingMid.y));
    EXPECT_EQ(brightness(missing), brightness(window.at(loading, static_cast<int>(missingMid.x), static_cast<int>(missingMid.y))));
    EXPECT_TRUE(log.contains("3D-Modell fehlt: " + publicRoot() + "/assets/models/demo/no_such_gladiator.glb"));

    // Every quad of the lit scene was queued: floor, blood, six effects, four signs.
    EXPECT_EQ(demo.lit.impl().renderQuads.size(), 12u);
    EXPECT_EQ(demo.lit.impl().renderModels.size(), 3u);
    EXPECT_EQ(demo.blobs.impl().renderModels.size(), 3u);
    EXPECT_EQ(demo.blobs.impl().renderQuads.size(), 3u);

    // The sun (from -X, +Z) throws the cube's shadow towards +X behind it; the
    // blob scene's shadow darkens the floor beside the gladiator's feet.
    ImVec2 inShadow, inLight;
    ASSERT_TRUE(gfx::worldToScreen(demo.lit, glm::vec3(-1.5f, 0.0f, 0.0f), inShadow));
    ASSERT_TRUE(gfx::worldToScreen(demo.lit, glm::vec3(-1.5f, 0.0f, 2.6f), inLight));
    EXPECT_LT(brightness(window.at(shot, static_cast<int>(inShadow.x), static_cast<int>(inShadow.y))),
              brightness(window.at(shot, static_cast<int>(inLight.x), static_cast<int>(inLight.y))) - 60);
    ImVec2 blob, floor;
    ASSERT_TRUE(gfx::worldToScreen(demo.blobs, glm::vec3(1.2f - 0.6f * 0.28f * 0.88f, 0.0f, 0.2f + 0.6f * 0.28f * 0.47f + 0.3f), blob));
    ASSERT_TRUE(gfx::worldToScreen(demo.blobs, glm::vec3(2.8f, 0.0f, 1.5f), floor));
    EXPECT_LT(brightness(window.at(shot, static_cast<int>(blob.x), static_cast<int>(blob.y))),
              brightness(window.at(shot, static_cast<int>(floor.x), static_cast<int>(floor.y))) - 30);
    assets::configure("", "", "");
}

}  // namespace
