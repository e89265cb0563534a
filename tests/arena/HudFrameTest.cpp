// The head-up display's own texts in a real 1920x1080 window over the arena:
// a refusal and an SP text rising from the player, the safe-zone banner and
// the transformation's countdown; pixels read back and kept as a screenshot.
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

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testing_support::GlContext;

int redOf(uint32_t p) { return static_cast<int>(p >> 24); }
int greenOf(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int blueOf(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }

class HudFrame : public ::testing::Test {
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
        // The SP icon: a gold coin of the test's own.
        const std::filesystem::path icon = std::filesystem::path(web.publicRoot()) / "assets/images/sp_icon.svg";
        std::filesystem::create_directories(icon.parent_path());
        std::ofstream(icon) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\">"
                               "<circle cx=\"16\" cy=\"16\" r=\"15\" fill=\"#30D0FF\"/></svg>";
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
    // Pixels in the rectangle for which pick holds.
    int count(const std::vector<uint8_t>& pixels, int x0, int y0, int x1, int y1,
              const std::function<bool(uint32_t)>& pick) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, gl.height()); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, gl.width()); ++x) n += pick(gl.pixel(pixels, x, y));
        return n;
    }

    GlContext gl{1920, 1080};
    const testing_support::TextureCacheGuard textures;
    arena_test::TestClock clock;
    arena_test::WebBackEnd web;
    App app{ClientConfig{}};
    std::unique_ptr<ArenaScreen> screen;
};

TEST_F(HudFrame, RefusalSpTextBannerAndCountdown) {
    ArenaScreen& s = *screen;
    ASSERT_TRUE(arena_test::waitFor([&] { return s.levelLoaded; }, [&] { draw(); }));
    ASSERT_NE(testing_support::waitForTexture(assetPath("assets/images/sp_icon.svg")).id, nullptr);
    s.spawned = true;
    // Outside the fight rectangle, so the safe zone's own upkeep keeps it on.
    s.playerX = s.fightRect.right + 3.0f;
    s.playerZ = 0.0f;
    s.safeZoneActive = true;
    s.transformUntilMs = 1'700'000'000'000 + 4200;  // 4.2 s: the countdown reads 5 s
    // The clock stands still, so both texts stay at the start of their life.
    s.pushFloatingText(glm::vec3(s.playerX - 3.0f, 0.0f, s.playerZ), "Du schl\xC3\xA4" "fst.", 0xFF44AAFF, 18.0f, "", false);
    s.pushFloatingText(glm::vec3(s.playerX + 3.0f, 0.0f, s.playerZ), "+120 SP", 0xFF37AFD4, 14.0f, "", true);
    const std::vector<uint8_t> pixels = shot();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_hud_texts", pixels, gl.width(), gl.height()));

    ImVec2 refusal, sp;
    ASSERT_TRUE(gfx::worldToScreen(s.scene, glm::vec3(s.playerX - 3.0f, 2.5f, s.playerZ), refusal));
    ASSERT_TRUE(gfx::worldToScreen(s.scene, glm::vec3(s.playerX + 3.0f, 2.5f, s.playerZ), sp));
    // The refusal's orange (0xFF, 0xAA, 0x44) in the 18 pixels above its point.
    const int orange = count(pixels, static_cast<int>(refusal.x) - 60, static_cast<int>(refusal.y) - 24,
                             static_cast<int>(refusal.x) + 60, static_cast<int>(refusal.y) + 2, [](uint32_t p) {
                                 return redOf(p) > 220 && greenOf(p) > 140 && greenOf(p) < 200 && blueOf(p) < 110;
                             });
    EXPECT_GT(orange, 20);
    // The SP text's gold (0xD4, 0xAF, 0x37), and the icon's blue left of it.
    const int gold = count(pixels, static_cast<int>(sp.x) - 50, static_cast<int>(sp.y) - 20, static_cast<int>(sp.x) + 50,
                           static_cast<int>(sp.y) + 2, [](uint32_t p) {
                               return redOf(p) > 180 && greenOf(p) > 140 && greenOf(p) < 200 && blueOf(p) < 100;
                           });
    EXPECT_GT(gold, 15);
    const int icon = count(pixels, static_cast<int>(sp.x) - 80, static_cast<int>(sp.y) - 20, static_cast<int>(sp.x),
                           static_cast<int>(sp.y) + 2,
                           [](uint32_t p) { return blueOf(p) > 200 && greenOf(p) > 170 && redOf(p) < 90; });
    EXPECT_GT(icon, 20);
    // The banner from 0.6 of the width at y 10: its green border and dark green box.
    EXPECT_GT(count(pixels, 1150, 8, 1160, 40, [](uint32_t p) { return greenOf(p) > 200 && redOf(p) < 60 && blueOf(p) < 60; }), 10);
    // The box lies over the top bar: its dark green between the letters, the glow below it is redder.
    EXPECT_GT(count(pixels, 1160, 14, 1180, 28, [](uint32_t p) { return greenOf(p) > 40 && greenOf(p) < 60 && redOf(p) < 15; }), 30);
    // White letters in the banner, and the countdown's light blue letters at y 78 around the middle.
    EXPECT_GT(count(pixels, 1160, 12, 1400, 30, [](uint32_t p) { return redOf(p) > 230 && greenOf(p) > 230 && blueOf(p) > 230; }), 30);
    EXPECT_GT(count(pixels, 860, 78, 1060, 96, [](uint32_t p) { return blueOf(p) > 230 && greenOf(p) > 190 && redOf(p) > 170; }), 30);
}

}  // namespace
