// Alloys, the head-up display data and the special skill end to end against
// both stand-in programs, each writing what it received into a log: the
// construction's GET filling the belt, Space through the reservation and the
// booking to a state with the skill running, and alloy hits in one batch.
#include "tests/arena/ArenaTestSupport.h"
#include "tests/arena/StandInPrograms.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace gear_programs_test {

using arena_test::ArenaFixture;
using arena_test::json;

using namespace arena_programs;

class GearPrograms : public ArenaFixture {
protected:
    void TearDown() override {
        ArenaFixture::TearDown();
        programs.stop();
    }

    StandInPrograms programs;
};

TEST_F(GearPrograms, BeltSkillAndAlloyBatchReachBothLogs) {
    testing_support::LogCapture clientLog;
    const std::string backEndLog = web.local.file("backend.log");
    const std::string arenaLog = web.local.file("arena.log");
    ASSERT_TRUE(programs.start(app.config, backEndLog, arenaLog));

    ArenaScreen& s = enter(7);
    ASSERT_TRUE(framesUntil([&] { return s.joined && s.spawned && !s.entryBookingInFlight && s.hudApplied; }));
    EXPECT_TRUE(clientLog.contains("G\xC3\xBCrtel geladen: 1 Items"));
    EXPECT_GE(lineWith(logLines(backEndLog), {"GET /public/api/client/arena_hud.php"}), 0);

    // Space: the reservation, the booking, and a state with the skill running.
    s.world.localHp = s.world.localMaxHp = 1000.0;
    s.activateSpecialSkill();
    ASSERT_TRUE(s.skillRequestPending);
    ASSERT_TRUE(framesUntil([&] { return s.skillActive; }));

    // Eight alloy hits on creatures and crates go out in one batch.
    s.activeAlloyType = "tin";
    s.activeAlloyHits = 12;
    for (int i = 0; i < 8; ++i) s.sendAlloyRefresh(i < 5, 501 + i);
    ASSERT_TRUE(framesUntil([&] { return countWith(logLines(backEndLog), "\"action\":\"alloy_hit_batch\"") >= 1; }));

    s.socket.send({{"t", "test_mark"}});
    ASSERT_TRUE(arena_test::waitFor([&] { return countWith(logLines(arenaLog), "test_mark") == 1; }, [] {}));
    programs.stop();

    const auto ws = logLines(arenaLog);
    const int reserved = lineWith(ws, {R"("t":"skill_try_use")", R"("request_id":"skill_1000000")"});
    ASSERT_GE(reserved, 0);
    EXPECT_GT(lineWith(ws, {R"("t":"state")", R"("skill_active":true)", "Akute St"}, reserved), reserved);
    EXPECT_EQ(countWith(ws, "skill_use_rollback"), 0);

    const auto back = logLines(backEndLog);
    const int booked = lineWith(back, {"POST /public/api/gameloop.php", R"("action":"skill_try_use")",
                                       R"("go_skill_reserved":true)"});
    EXPECT_GE(booked, 0);
    EXPECT_EQ(countWith(back, "\"action\":\"alloy_hit_batch\""), 1);
    const int batch = lineWith(back, {"\"action\":\"alloy_hit_batch\""});
    ASSERT_GE(batch, 0);
    const std::string& b = back[batch];
    int enemies = 0, crates = 0;
    for (std::size_t at = b.find("\"kind\":\"enemy\""); at != std::string::npos; at = b.find("\"kind\":\"enemy\"", at + 1))
        ++enemies;
    for (std::size_t at = b.find("\"kind\":\"crate\""); at != std::string::npos; at = b.find("\"kind\":\"crate\"", at + 1))
        ++crates;
    EXPECT_EQ(enemies, 5);
    EXPECT_EQ(crates, 3);
}

}  // namespace gear_programs_test
