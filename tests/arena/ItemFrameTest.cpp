// Texts of status effects in a real 1920x1080 window over the arena: a poison,
// a blinding and a sleep where they were announced, and the net on the own
// player above him; pixels read back and kept as a screenshot.
#include "arena/core/ArenaClock.h"
#include "gfx/Scene.h"
#include "services/TextureCache.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/GameFonts.h"
#include "tests/support/GlContext.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using testing_support::GlContext;

int redOf(uint32_t p) { return static_cast<int>(p >> 24); }
int greenOf(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int blueOf(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }

class ItemFrame : public ::testing::Test {
protected:
    void SetUp() override {
        setTextureBackend(nullptr);
        ASSERT_TRUE(gl.ok()) << gl.error();
        ASSERT_TRUE(web.started);
        ClientConfig c;
        c.api_base = web.server.baseUrl() + "/public/api/";
        c.web_base = web.server.baseUrl() + "/public/";
        c.public_root = web.publicRoot();
        c.arena_ws_url = arena_test::deadWsUrl();
        app.config = c;
        setUiApp(app);
        testing_support::useGameFonts(app.config);
        setEpochClock([] { return int64_t{1'700'000'000'000}; });
        arena_test::fillSession(app.session, 7, arena_test::loaderFixture());
        screen = std::make_unique<ArenaScreen>(app);
    }
    void TearDown() override {
        screen.reset();
        setEpochClock(nullptr);
        clearUiApp(app);
    }

    void draw() {
        gl.beginFrame(1.0f / 60.0f);
        screen->draw(1.0f / 60.0f);
        gl.endFrame();
    }
    std::vector<uint8_t> shot() {
        screen->statusText.clear();
        EXPECT_TRUE(testing_support::drawUntilSettled("the arena's pictures", [&] { draw(); }, testing_support::picturesIdle));
        draw();
        return gl.readPixels();
    }
    // Pixels for which pick holds in the 24 pixels above a world point's text
    // position, 70 pixels to either side.
    int countAbove(const std::vector<uint8_t>& pixels, glm::vec3 world, const std::function<bool(uint32_t)>& pick) {
        ImVec2 at;
        EXPECT_TRUE(gfx::worldToScreen(screen->scene, world + glm::vec3(0.0f, 2.5f, 0.0f), at));
        int n = 0;
        for (int y = std::max(static_cast<int>(at.y) - 24, 0); y < std::min(static_cast<int>(at.y) + 2, gl.height()); ++y)
            for (int x = std::max(static_cast<int>(at.x) - 70, 0); x < std::min(static_cast<int>(at.x) + 70, gl.width()); ++x)
                n += pick(gl.pixel(pixels, x, y));
        return n;
    }

    GlContext gl{1920, 1080};
    const testing_support::TextureCacheGuard textures;
    arena_test::TestClock clock;
    arena_test::WebBackEnd web;
    App app{ClientConfig{}};
    std::unique_ptr<ArenaScreen> screen;
};

TEST_F(ItemFrame, EffectTextsAndTheNetOnTheOwnPlayer) {
    ArenaScreen& s = *screen;
    ASSERT_TRUE(arena_test::waitFor([&] { return s.levelLoaded; }, [&] { draw(); }));
    s.spawned = true;
    s.playerX = 0.0f;
    s.playerZ = 0.0f;
    const glm::vec3 poisonAt{-6.0f, 0.0f, 0.0f};
    const glm::vec3 blindAt{6.0f, 0.0f, 0.0f};
    const glm::vec3 sleepAt{0.0f, 0.0f, -6.0f};
    // The clock stands still, so every text stays at the start of its life.
    s.dispatchEvent({{"t", "xandira_poison"}, {"enemy_id", 3}, {"x", poisonAt.x}, {"z", poisonAt.z}});
    s.dispatchEvent({{"t", "player_blind"}, {"victim_id", 99}, {"x", blindAt.x}, {"z", blindAt.z}});
    s.dispatchEvent({{"t", "sleep_spawn"}, {"enemy_id", 4}, {"x", sleepAt.x}, {"z", sleepAt.z}});
    s.dispatchEvent({{"t", "net_apply"}, {"victim_id", arena_test::kOwnId}, {"x", 0}, {"z", 0}});
    ASSERT_EQ(s.floatingTexts.size(), 4u);
    const std::vector<uint8_t> pixels = shot();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_effect_texts", pixels, gl.width(), gl.height()));

    // "Gift!" in (0x39, 0xFF, 0x6A).
    EXPECT_GT(countAbove(pixels, poisonAt, [](uint32_t p) { return greenOf(p) > 220 && redOf(p) < 100 && blueOf(p) > 60 && blueOf(p) < 150; }), 15);
    // "Geblendet!" in (0xFF, 0xEE, 0x66).
    EXPECT_GT(countAbove(pixels, blindAt, [](uint32_t p) { return redOf(p) > 230 && greenOf(p) > 200 && blueOf(p) < 150; }), 15);
    // "Schlaf!" in (0x7C, 0xFF, 0x6B).
    EXPECT_GT(countAbove(pixels, sleepAt, [](uint32_t p) { return greenOf(p) > 220 && redOf(p) > 90 && redOf(p) < 170 && blueOf(p) < 150; }), 15);
    // "Im Netz gefangen!" in (0x66, 0xB3, 0xFF) over the player.
    EXPECT_GT(countAbove(pixels, {s.playerX, 0.0f, s.playerZ}, [](uint32_t p) { return blueOf(p) > 230 && greenOf(p) > 150 && greenOf(p) < 215 && redOf(p) < 140; }), 15);
}

}  // namespace
