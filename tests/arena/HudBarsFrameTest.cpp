// The bottom bar, the alloy window, the top bar with its logo, the skill orb
// and the level-up in a real 1920x1080 window over the arena, with the stand-in's
// pictures: pixels read back and kept as a screenshot.
#include "arena/core/ArenaClock.h"
#include "services/TextureCache.h"
#include "tests/arena/ArenaFrameSupport.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/GameFonts.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using arena_test::blueOf;
using arena_test::greenOf;
using arena_test::redOf;

int barsRed(uint32_t p) { return static_cast<int>(p >> 24); }
int barsGreen(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int barsBlue(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }

class HudBarsFrame : public arena_test::ArenaFrameFixture {};

TEST_F(HudBarsFrame, BottomBarAlloyWindowTopBarOrbAndLevelUp) {
    ArenaScreen& s = *screen;
    // The head-up display data in first, so it does not replace the belt and dust set below.
    ASSERT_TRUE(arena_test::waitFor([&] { return s.levelLoaded && s.hudApplied; }, [&] { draw(); }));
    for (const char* picture : {"assets/images/items/alloys/tin.png", "assets/images/items/alloys/gift.png",
                                "assets/images/items/alloys/fire.png", "assets/ordel-reference/logo.png",
                                "assets/images/items/belt/heiltrank.png", "assets/images/icons/strength_ability.png"})
        ASSERT_NE(testing_support::waitForTexture(assetPath(picture)).id, nullptr) << picture;
    app.session.player_name = "Maximus";
    app.session.clan_tag = "ABC";
    app.session.level = 12;
    app.config.show_fps = true;
    s.beltMode = true;
    s.beltItems = {BeltItem{1, 11, "Heiltrank", "potion", "assets/images/items/belt/heiltrank.png", 3, 100},
                   BeltItem{2, 12, "Netz", "net", "assets/images/items/belt/netz.png", 1, 40}};
    s.itemCooldowns[12] = clock.now + 7.5;
    s.alloyWindowOpen = true;
    s.dustCounts = {4, 2, 0};
    s.activeAlloyType = "fire";
    s.activeAlloyHits = 6;
    s.alloyHitsMax = 12;
    s.skillActive = true;
    s.skillDuration = 20.0;
    s.skillActiveLeft = 14.0;
    s.skillUsesLeft = 2;
    s.levelTable = {{12, 1000.0}, {13, 2000.0}};
    s.spTotal = 1400.0;
    app.session.arenaTotals.jackpot = 250.0;
    app.session.arenaTotals.kills = 9;
    app.session.arenaTotals.gold = 3.5;
    // One second into the level-up: full size, fully opaque.
    s.levelUpAt = clock.now - 1.0;
    screen->statusText.clear();
    ASSERT_TRUE(testing_support::drawUntilSettled("the HUD's pictures", [&] { draw(); }, testing_support::picturesIdle));
    draw();
    const std::vector<uint8_t> pixels = gl.readPixels();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_hud_bars", pixels, gl.width(), gl.height()));

    // The alloy window's cards from the left: tin (light grey), poison (green), fire (orange).
    const int cardsLeft = 700 + (520 - 346) / 2;
    const auto picture = [&](int card, const std::function<bool(uint32_t)>& pick) {
        const int x0 = cardsLeft + card * 118 + 30;
        return count(pixels, x0, 812 + 46, x0 + 50, 812 + 96, pick);
    };
    EXPECT_GT(picture(0, [](uint32_t p) { return barsRed(p) > 150 && barsGreen(p) > 150 && barsBlue(p) > 160; }), 40);
    EXPECT_GT(picture(1, [](uint32_t p) { return barsGreen(p) > 100 && barsGreen(p) > barsRed(p) + 40 && barsGreen(p) > barsBlue(p) + 40; }), 40);
    EXPECT_GT(picture(2, [](uint32_t p) { return barsRed(p) > 200 && barsGreen(p) > 90 && barsBlue(p) < 80; }), 40);
    // The logo's gold letters below the top bar.
    EXPECT_GT(count(pixels, 830, 16, 1090, 134,
                    [](uint32_t p) { return barsRed(p) > 230 && barsGreen(p) > 190 && barsBlue(p) < 60; }),
              100);
    // The level-up's gold text around 38 % of the height.
    EXPECT_GT(count(pixels, 760, 380, 1160, 440,
                    [](uint32_t p) { return barsRed(p) > 230 && barsGreen(p) > 190 && barsBlue(p) < 60; }),
              150);
    // The potion's red in the first belt slot.
    EXPECT_GT(count(pixels, 2, 1036, 48, 1078,
                    [](uint32_t p) { return barsRed(p) > 170 && barsGreen(p) < 80 && barsBlue(p) < 90; }),
              30);
    // The skill ring's cyan arc around the orb (active: 0xFFD2E02E, red 0x2E, green 0xE0, blue 0xD2).
    EXPECT_GT(count(pixels, 1920 - 124, 48, 1920 - 6, 48 + 120,
                    [](uint32_t p) { return barsRed(p) < 90 && barsGreen(p) > 190 && barsBlue(p) > 170; }),
              100);
}

}  // namespace
