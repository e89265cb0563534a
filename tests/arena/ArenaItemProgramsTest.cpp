// Belt items end to end against both stand-in programs, each writing what it
// received into a log: a heal booked, told to the arena server and followed by
// a fresh head-up display request; a sleeping potion booked twice, the second
// time with its creature, whose sleep_spawn comes back and puts the creature
// to sleep; and a net the arena server puts on the own player, which holds the belt.
#include "tests/arena/ItemTestSupport.h"
#include "tests/arena/StandInPrograms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace item_programs_test {

using arena_test::json;
using arena_test::kOwnId;

using namespace arena_programs;

class ItemPrograms : public item_test::ItemFixture {
protected:
    void TearDown() override {
        ItemFixture::TearDown();
        programs.stop();
    }
    StandInPrograms programs;
};

TEST_F(ItemPrograms, HealSleepAndNetReachBothLogs) {
    const std::string backEndLog = web.local.file("backend.log");
    const std::string arenaLog = web.local.file("arena.log");
    const std::string reactionsFile = web.local.file("reactions.json");
    {
        std::FILE* f = std::fopen(reactionsFile.c_str(), "w");
        ASSERT_NE(f, nullptr);
        const json script = {
            {"on", {{"test_net", json::array({{{"at", 0}, {"msg", {{"t", "net_apply"}, {"victim_id", kOwnId}, {"duration_sec", 15}}}}})}}}};
        std::fputs(script.dump().c_str(), f);
        std::fclose(f);
    }
    ASSERT_TRUE(programs.start(app.config, backEndLog, arenaLog, {"--stand-in-belt"}, {"--reactions", reactionsFile}));

    ArenaScreen& s = enter(7);
    // The belt comes with the head-up display data.
    ASSERT_TRUE(framesUntil([&] { return s.joined && s.spawned && !s.entryBookingInFlight && s.hudApplied; }));
    reset(s);
    ASSERT_EQ(s.beltItems.size(), std::size(standin::kStandInBelt));
    s.world.localHp = 90.0;
    s.world.localMaxHp = 100.0;

    // The heal.
    const std::size_t hudBefore = linesWith(logLines(backEndLog), {"GET /public/api/client/arena_hud.php"}).size();
    s.useBeltItem(1);
    ASSERT_TRUE(framesUntil([&] { return !s.itemUsePending; }));
    EXPECT_EQ(s.world.localHp, 100.0);
    ASSERT_TRUE(framesUntil([&] {
        return linesWith(logLines(backEndLog), {"GET /public/api/client/arena_hud.php"}).size() > hudBefore;
    })) << "the head-up display data was not fetched again";

    // The sleeping potion on a creature ahead.
    s.world.enemies[501] = item_test::creatureAt(501, 1.0f, 6.0f);
    s.useBeltItem(2);
    ASSERT_TRUE(framesUntil([&] {
        for (const SleepEffect& e : s.sleepEffects)
            if (e.enemyId == 501 && e.endAt > clock.now) return true;
        return false;
    })) << "the sleep never came back";

    // The server's net on the own player holds the belt.
    s.socket.send({{"t", "test_net"}});
    ASSERT_TRUE(framesUntil([&] { return s.ownNetRuns(); }));
    s.floatingTexts.clear();
    s.useBeltItem(1);
    EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{"Im Netz gefangen!"});
    EXPECT_FALSE(s.itemUsePending);

    s.socket.send({{"t", "test_mark"}});
    ASSERT_TRUE(arena_test::waitFor([&] { return !linesWith(logLines(arenaLog), {"test_mark"}).empty(); }, [] {}));
    programs.stop();

    const auto back = logLines(backEndLog);
    const auto uses = linesWith(back, {"POST /public/api/gameloop.php", R"("action":"use_item")"});
    ASSERT_EQ(uses.size(), 3u) << "the heal and the potion's two bookings, nothing while netted";
    EXPECT_NE(uses[0].find(R"("inventory_id":7101)"), std::string::npos) << uses[0];
    EXPECT_EQ(uses[1].find("sleep_target_enemy_id"), std::string::npos) << uses[1];
    EXPECT_NE(uses[2].find(R"("sleep_target_enemy_id":501)"), std::string::npos) << uses[2];

    const auto ws = logLines(arenaLog);
    EXPECT_EQ(linesWith(ws, {R"("t":"sync_my_hp")", R"("hp":100)"}).size(), 1u);
    EXPECT_EQ(linesWith(ws, {R"("t":"item_used")", R"("effect":"heal")"}).size(), 1u);
    EXPECT_EQ(linesWith(ws, {R"("t":"sleep_spawn")", R"("enemy_id":501)"}).size(), 1u);
    EXPECT_EQ(linesWith(ws, {R"("t":"belt_update")"}).size(), 2u);
}

}  // namespace item_programs_test
