// Texts of status effects in a real 1920x1080 window over the arena: a poison,
// a blinding and a sleep where they were announced, and the net on the own
// player above him; pixels read back and kept as a screenshot.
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

#include <functional>
#include <string>
#include <vector>

namespace {

using arena_test::blueOf;
using arena_test::greenOf;
using arena_test::redOf;


class ItemFrame : public arena_test::ArenaFrameFixture {
protected:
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
