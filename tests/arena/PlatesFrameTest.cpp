// Name plates, padlocks, the chat and the blind overlay in a real 1920x1080
// window over the crowded arena; pixels read back and kept as screenshots.
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "gfx/Scene.h"
#include "services/TextureCache.h"
#include "tests/arena/ArenaFrameSupport.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/standin/ArenaScript.h"
#include "tests/support/GameFonts.h"
#include "tests/support/Textures.h"
#include "tests/support/WaitUntil.h"

#include <imgui.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using arena_test::blueOf;
using arena_test::greenOf;
using arena_test::redOf;

int plateRed(uint32_t p) { return static_cast<int>(p >> 24); }
int plateGreen(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int plateBlue(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }

class PlatesFrame : public arena_test::ArenaFrameFixture {
protected:
    // The crowded arena's script applied at once, the gladiators where their walks end.
    void crowd() {
        std::string why;
        const auto pushes = standin::loadArenaScript(std::string(VLM_ARENA_SCRIPTS) + "/crowded.json", why);
        ASSERT_TRUE(pushes) << why;
        ArenaScreen& s = *screen;
        for (const standin::ArenaPush& push : *pushes)
            s.world.applyMessage(nlohmann::json::parse(push.text), app.session.user_id);
        s.dispatchEvents();
        for (auto& [id, p] : s.world.players) {
            p.x = p.targetX = p.targetX * 0.3f;
            p.z = p.targetZ = p.targetZ * 0.3f;
        }
    }
};

TEST_F(PlatesFrame, CrowdedPlatesWithNumbersPadlocksAndTheChat) {
    ArenaScreen& s = *screen;
    ASSERT_TRUE(arena_test::waitFor([&] { return s.levelLoaded; }, [&] { draw(); }));
    crowd();
    s.spawned = true;
    s.playerX = 0.0f;
    s.playerZ = 0.0f;
    s.world.localHp = 60.0;
    s.world.localMaxHp = 100.0;
    s.holesOpen = false;
    DecorObject hole;
    hole.isHole = true;
    hole.x = 4.0f;
    hole.z = 3.0f;
    hole.scale = 2.0f;
    s.decor.push_back(hole);
    s.showDamageNumber("self", 42, true, true);
    s.chatOpen = true;
    s.world.chatLines.clear();
    for (int i = 0; i < 12; ++i) {
        ChatLine line;
        line.name = "Gladiator " + std::to_string(i + 1);
        line.nameColor = i % 2 ? "#FFCC00" : "#66CCFF";
        line.text = "Zeile " + std::to_string(i + 1) + ": Ave, Gladiatoren! Heute kaempfen wir im Sand.";
        line.senderId = 2001 + i;
        line.scope = i % 4 == 3 ? "pn" : "world";
        s.world.chatLines.push_back(line);
    }
    s.addWorldChatLine("Willkommen in der vollen Arena.");
    const std::vector<uint8_t> pixels = shot();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_plates_chat", pixels, gl.width(), gl.height()));

    // Green bars all over the field.
    EXPECT_GT(count(pixels, 0, 0, 1920, 1080,
                    [](uint32_t p) { return plateGreen(p) > 190 && plateGreen(p) < 215 && plateRed(p) < 20 && plateBlue(p) < 20; }),
              2000);
    // The padlock's white body over the hole.
    ImVec2 at;
    ASSERT_TRUE(gfx::worldToScreen(s.scene, glm::vec3(4.0f, 0.07f, 3.0f), at));
    EXPECT_GT(count(pixels, static_cast<int>(at.x) - 6, static_cast<int>(at.y), static_cast<int>(at.x) + 6,
                    static_cast<int>(at.y) + 6, [](uint32_t p) { return plateRed(p) > 220 && plateGreen(p) > 220 && plateBlue(p) > 220; }),
              10);
    // The chat's dark field (0x28, 0x0A, 0x00 nearly opaque) in the top right corner, with the sand gone.
    EXPECT_GT(count(pixels, 1650, 100, 1900, 200,
                    [](uint32_t p) { return plateRed(p) < 90 && plateGreen(p) < 60 && plateBlue(p) < 45; }),
              10000);
}

TEST_F(PlatesFrame, TheBlindOverlayDarkensAllButACircleAroundThePlayer) {
    ArenaScreen& s = *screen;
    ASSERT_TRUE(arena_test::waitFor([&] { return s.levelLoaded; }, [&] { draw(); }));
    crowd();
    s.spawned = true;
    s.playerX = 0.0f;
    s.playerZ = 0.0f;
    s.blindUntil = clock.now + 60.0;
    const std::vector<uint8_t> pixels = shot();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_blind", pixels, gl.width(), gl.height()));
    ImVec2 at;
    ASSERT_TRUE(gfx::worldToScreen(s.scene, glm::vec3(0.0f, 1.2f, 0.0f), at));
    const auto black = [](uint32_t p) { return plateRed(p) < 3 && plateGreen(p) < 3 && plateBlue(p) < 3; };
    // Past 440 pixels from the player every pixel is black (the HUD lies over it at the edges).
    EXPECT_EQ(count(pixels, 0, 300, 60, 1000, black), 60 * 700);
    // Within 150 pixels the floor shows.
    const int x = static_cast<int>(at.x);
    const int y = static_cast<int>(at.y);
    EXPECT_LT(count(pixels, x - 100, y - 100, x + 100, y + 100, black), 4000);
}

}  // namespace
