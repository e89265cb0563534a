// Combat end to end against both stand-in programs, each writing what it
// received into a log: a weapon switch, a spear throw answered by the arena
// stand-in, and five landed hits (the spear's and four melee hits) that wear
// the weapon once and book its decay 1.2 s later.
#include "tests/arena/ArenaTestSupport.h"
#include "tests/arena/StandInPrograms.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace combat_programs_test {

using arena_test::ArenaFixture;
using arena_test::json;

using namespace arena_programs;

class CombatPrograms : public ArenaFixture {
protected:
    void TearDown() override {
        ArenaFixture::TearDown();
        programs.stop();
    }

    StandInPrograms programs;
};

TEST_F(CombatPrograms, SwitchThrowAndWearReachBothLogs) {
    const std::string backEndLog = web.local.file("backend.log");
    const std::string arenaLog = web.local.file("arena.log");
    const std::string reactionsFile = web.local.file("reactions.json");
    {
        std::FILE* f = std::fopen(reactionsFile.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(R"({"creatures": {"501": 1000000000}, "crates": {"7": 10}})", f);
        std::fclose(f);
    }
    ASSERT_TRUE(programs.start(app.config, backEndLog, arenaLog, {}, {"--reactions", reactionsFile}));

    ArenaScreen& s = enter(7);
    // The head-up display data in too: its reply would replace the weapon looks set below.
    ASSERT_TRUE(framesUntil([&] { return s.joined && s.spawned && !s.entryBookingInFlight && s.hudApplied; }));
    s.playerX = 0.0f;
    s.playerZ = 0.0f;
    s.playerYaw = 0.0f;
    s.safeZoneActive = false;
    s.fightRect = FightRect{};

    // The switch: one booking with the inventory id, then a forced state. The
    // spear's look stands in for the head-up display data.
    WeaponVisual spearLook;
    spearLook.invId = 9002;
    spearLook.name = "Speer";
    spearLook.model = "assets/models/speer.glb";
    s.weaponVisuals = {spearLook};
    s.switchWeapon(2);
    ASSERT_TRUE(arena_test::waitFor([&] { return s.activeWeaponSlot == 2; }, [&] { s.pollWeaponSwitch(); }));
    EXPECT_EQ(s.weaponDurability, 5);

    // The throw: the stock booking, then the attack and the hit, answered by the arena stand-in.
    s.launchSpear();
    ASSERT_TRUE(framesUntil([&] { return !s.projectiles.empty(); }));
    EXPECT_EQ(s.weaponDurability, 4);
    const auto placeCreature = [&] {
        Enemy e;
        e.id = 501;
        e.x = e.targetX = s.playerX;
        e.z = e.targetZ = s.playerZ + 3.0f;
        e.hp = e.max = 1e9;
        s.world.enemies[501] = e;
    };
    placeCreature();
    for (int i = 0; i < 30 && !s.projectiles.empty(); ++i) {
        clock.now += 1.0 / 60.0;
        s.updateFireThrow(1.0f / 60.0f);
    }
    EXPECT_TRUE(s.projectiles.empty());
    ASSERT_GT(s.lastHitDealtAt, 0.0) << "the spear hit nothing";
    ASSERT_TRUE(framesUntil([&] {
        auto it = s.world.enemies.find(501);
        return it != s.world.enemies.end() && it->second.hp < 1e9;
    })) << "no enemy_dmg came back";

    // Back to the sword. The spear's hit was the first landed hit; four more on
    // a crate make five and wear the sword once.
    s.switchWeapon(1);
    ASSERT_TRUE(arena_test::waitFor([&] { return s.activeWeaponSlot == 1; }, [&] { s.pollWeaponSwitch(); }));
    const int32_t before = s.weaponDurability;
    double wornAt = 0.0;
    for (int i = 0; i < 4; ++i) {
        clock.now += 0.85;
        s.world.enemies.clear();
        Crate c;
        c.id = 7;
        c.x = s.playerX;
        c.z = s.playerZ + 1.0f;
        c.hp = c.max = 10.0;
        s.world.crates[7] = c;
        const double landed = s.lastHitDealtAt;
        s.meleeStrike();
        ASSERT_GT(s.lastHitDealtAt, landed) << "hit " << i + 1 << " did not land";
        if (wornAt == 0.0 && s.weaponDurability < before) wornAt = clock.now;
    }
    EXPECT_EQ(s.weaponDurability, before - 1);
    ASSERT_GT(wornAt, 0.0);
    clock.now = wornAt + 1.19;
    frame();
    EXPECT_GT(s.weaponDecayDueAt, 0.0);
    clock.now = wornAt + 1.2;
    frame();
    EXPECT_EQ(s.weaponDecayDueAt, 0.0);
    ASSERT_TRUE(framesUntil([&] { return countWith(logLines(backEndLog), "\"action\":\"weapon_decay\"") >= 1; }));

    // The logs are read once a marker has reached the arena stand-in.
    s.socket.send({{"t", "test_mark"}});
    ASSERT_TRUE(arena_test::waitFor([&] { return countWith(logLines(arenaLog), "test_mark") == 1; }, [] {}));
    programs.stop();

    const auto back = logLines(backEndLog);
    const int switched = lineWith(back, {"POST /public/api/gameloop.php", R"({"action":"switch_weapon","inventory_id":9002})"});
    ASSERT_GE(switched, 0);
    const int stock = lineWith(back, {"POST /public/api/gameloop.php", R"("action":"spear_stock_use")", R"("amount":1)"});
    EXPECT_GT(stock, switched);
    EXPECT_GT(lineWith(back, {R"({"action":"switch_weapon","inventory_id":9001})"}), stock);
    EXPECT_EQ(countWith(back, "\"action\":\"switch_weapon\""), 2);
    EXPECT_EQ(countWith(back, "\"action\":\"weapon_decay\""), 1);

    const auto ws = logLines(arenaLog);
    const int state = lineWith(ws, {R"("t":"state")", R"("weapon_slot":2)"});
    EXPECT_GE(state, 0) << "no state with the new slot";
    const int attack = lineWith(ws, {R"("t":"attack")", R"("spear":true)", R"("weapon_slot":2)"});
    ASSERT_GE(attack, 0);
    const int hit = lineWith(ws, {R"("t":"enemy_hit")", R"("enemy_id":501)", R"("spear":true)"}, attack);
    EXPECT_GT(hit, attack);
    EXPECT_EQ(countWith(ws, R"("t":"crate_hit")"), 4);
}

}  // namespace combat_programs_test
