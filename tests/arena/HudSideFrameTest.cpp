// The side panel with its minimap, the users, vendor and settings windows in a
// real 1920x1080 window over the arena; pixels read back and kept as
// screenshots.
#include "arena/core/ArenaClock.h"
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
#include <functional>
#include <string>
#include <vector>

namespace side_frame_test {

using arena_test::blueOf;
using arena_test::greenOf;
using arena_test::redOf;

int red(uint32_t p) { return static_cast<int>(p >> 24); }
int green(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int blue(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }

class SideFrame : public arena_test::ArenaFrameFixture {
protected:
    // The vendor's offer icon: a green gem of the test's own.
    void beforeScreen() override { writeDisc("assets/images/test_gem.svg", "#30FF40"); }
    void closeAll() {
        ArenaScreen& s = *screen;
        s.usersOpen = s.vendorOpen = s.settingsOpen = false;
    }
};

TEST_F(SideFrame, SidePanelUsersVendorAndSettings) {
    ArenaScreen& s = *screen;
    ASSERT_TRUE(arena_test::waitFor([&] { return s.levelLoaded; }, [&] { draw(); }));
    s.spawned = true;
    s.playerX = 0.0f;
    s.playerZ = 0.0f;
    app.session.arenaTotals.teeth = 3;
    app.session.arenaTotals.pigNoses = 12;
    for (int i = 0; i < 12; ++i) {
        Enemy e;
        e.id = 900 + i;
        e.x = -60.0f + 10.0f * static_cast<float>(i);
        e.z = 40.0f;
        e.targetX = e.x;  // the world moves shown positions toward their targets
        e.targetZ = e.z;
        e.hp = e.max = 10.0;
        s.world.enemies[e.id] = e;
    }

    // The side panel alone: the map's dark field with the red creature row, the trophy box.
    closeAll();
    std::vector<uint8_t> pixels = shot();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_side_panel", pixels, gl.width(), gl.height()));
    // Creatures at z 40 lie at (40 + 75) / 150 of the map's height: y of about 46 + 0.77 * 112.
    EXPECT_GT(count(pixels, 4, 126, 116, 136, [](uint32_t p) { return red(p) > 200 && green(p) < 80 && blue(p) < 80; }),
              12);
    // The trophy box's dark red fill (0x500000 at 85 % over the sand) below the three menu rows (y 225..267).
    EXPECT_GT(count(pixels, 40, 230, 116, 265,
                    [](uint32_t p) { return red(p) > 60 && red(p) < 150 && green(p) < 60 && blue(p) < 60; }),
              1000);
    // The pig's nose in pink around (12, 257).
    EXPECT_GT(count(pixels, 6, 252, 18, 262, [](uint32_t p) { return red(p) > 200 && green(p) > 130 && blue(p) > 150; }),
              10);

    // The users window with a held list, a colour and a league label.
    closeAll();
    s.usersOpen = true;
    s.onlineUsersReceived = true;
    s.onlineUsers = {{"Anna", "#FF4040", "Gold"}, {"Bob", "#40C0FF", ""}, {"Carla Maria", "", "Bronze"}};
    app.session.blockedUsers = {"bob"};
    pixels = shot();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_users_window", pixels, gl.width(), gl.height()));
    // Anna's red letters, blended into the dark red field, in the first row of the centred window (790..1130 x 350..730).
    EXPECT_GT(count(pixels, 798, 384, 900, 404, [](uint32_t p) { return red(p) > 150 && green(p) < 110 && blue(p) < 110; }),
              10);
    // Bob's light blue (#40C0FF) in the second row.
    EXPECT_GT(count(pixels, 798, 404, 900, 424, [](uint32_t p) { return blue(p) > 150 && green(p) > 100 && red(p) < 120; }),
              10);

    // The vendor with two offers, an icon and a status line.
    closeAll();
    s.vendorOpen = true;
    s.vendorOffers = {{"a", "Zinn-Staub", "x3", "assets/images/test_gem.svg", "120 Gold", "gold"},
                      {"b", "Heiltrank", "", "", "5 Silber", "silver"}};
    s.vendorStatus = "Gekauft.";
    s.vendorStatusColour = 0xFF9FE89F;
    ASSERT_NE(testing_support::waitForTexture(assetPath("assets/images/test_gem.svg")).id, nullptr);
    pixels = shot();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_vendor_window", pixels, gl.width(), gl.height()));
    EXPECT_GT(count(pixels, 730, 440, 1190, 640, [](uint32_t p) { return green(p) > 220 && red(p) < 90 && blue(p) < 110; }),
              100)
        << "the offer's green icon";

    // The settings window.
    closeAll();
    s.settingsOpen = true;
    app.config.graphics = "medium";
    app.config.dlss = "quality";
    pixels = shot();
    EXPECT_TRUE(testing_support::saveScreenshot("arena_settings_window", pixels, gl.width(), gl.height()));
    // The panel's blue-red inner field fills the centred 460 x 440 window.
    EXPECT_GT(count(pixels, 740, 340, 1180, 760, [](uint32_t p) { return red(p) > 60 && red(p) < 90 && green(p) < 20 && blue(p) < 20; }),
              20000);
}

}  // namespace side_frame_test
