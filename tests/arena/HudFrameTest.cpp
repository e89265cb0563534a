// The head-up display's own texts in a real 1920x1080 window over the arena:
// a refusal and an SP text rising from the player, the safe-zone banner and
// the transformation's countdown; pixels read back and kept as a screenshot.
#include "arena/core/ArenaClock.h"
#include "gfx/Scene.h"
#include "services/TextureCache.h"
#include "tests/arena/ArenaFrameSupport.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/GameFonts.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using arena_test::blueOf;
using arena_test::greenOf;
using arena_test::redOf;


class HudFrame : public arena_test::ArenaFrameFixture {
protected:
    // The SP icon: a gold coin of the test's own.
    void beforeScreen() override { writeDisc("assets/images/sp_icon.svg", "#30D0FF"); }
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
