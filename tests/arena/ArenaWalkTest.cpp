// Walking the arena against the stand-in back end and the stand-in arena
// server, on the test clock: the spawn's log line, W held and a click with the
// state messages they send, a corner, coins and skill pickups, the safe zone
// and the holes into another arena. Keys are GLFW codes written into io.
#include "app/ScreenMachine.h"
#include "arena/core/LoaderScreen.h"
#include "frontend/LoginScreen.h"
#include "frontend/MainFrame.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/standin/ArenaRules.h"
#include "tests/support/LogCapture.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using arena_test::ArenaFixture;
using arena_test::json;
using testing_support::LogCapture;

constexpr float kStep = 1.0f / 60.0f;
// The longest step the App passes on: a slow frame.
constexpr float kSlowStep = 0.1f;
// Seeds the click puffs so that one lies near the outer edge of their ring and drifts outward.
constexpr unsigned kOuterPuffSeed = 1260;
// Arena 60 places the player at (10, -10), facing the origin.
constexpr int32_t kHoleArena = 60;

class ArenaWalk : public ArenaFixture {
protected:
    void SetUp() override {
        ArenaFixture::SetUp();
        rules = std::make_shared<standin::ArenaRules>();
    }
    void TearDown() override {
        releaseInput();
        app.arenaScreen.reset();
        app.pendingArena.reset();
        ArenaFixture::TearDown();
    }

    void useRules() {
        auto shared = rules;
        standin::ArenaServer* server = &arenaServer;
        arenaServer.onText([shared, server](int c, const std::string& t) { return shared->answer(*server, c, t); });
    }

    static void releaseInput() {
        ImGuiIO& io = ImGui::GetIO();
        for (bool& k : io.KeysDown) k = false;
        io.MouseDown[0] = io.MouseDown[1] = false;
    }

    // One frame of the App's current screen with the test clock a frame further.
    void tick(float step = kStep) {
        clock.now += step;
        screens::applyFrameStart(app);
        ui.frame(
            [&] {
                if (app.currentScreen == ScreenId::Arena && app.arenaScreen) app.arenaScreen->draw(step);
            },
            step);
    }
    bool ticksUntil(const std::function<bool()>& done) { return arena_test::waitFor(done, [&] { tick(); }); }
    // Frames in which hardly any time passes: messages are applied while a walk
    // creeps on (just enough per frame not to count as stuck).
    bool stillUntil(const std::function<bool()>& done) {
        constexpr float kCreep = 2e-5f;
        return arena_test::waitFor(done, [&] {
            ui.frame(
                [&] {
                    if (app.arenaScreen) app.arenaScreen->draw(kCreep);
                },
                kCreep);
        });
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) tick();
    }

    // The arena entered through the App and joined; its link.
    int joined(int32_t arena = kHoleArena) {
        arena_test::fillSession(app.session, arena, arena_test::loaderFixture());
        app.enterArena(arena, "wsj-arena-" + std::to_string(arena) + "-1");
        tick();
        const int link = upgradedConnection();
        // The head-up display data in too: applying it can send a state of its own.
        EXPECT_TRUE(ticksUntil([&] {
            return app.arenaScreen && app.arenaScreen->joined && app.arenaScreen->spawned && app.arenaScreen->hudApplied;
        }));
        return link;
    }
    ArenaScreen& s() { return *app.arenaScreen; }

    std::vector<json> sent(int link, const std::string& t) const { return arena_test::sentOfType(connection(link), t); }
    // Every text the client had sent before this call has reached the server.
    void settle(int link) {
        const std::size_t pings = sent(link, "client_ping").size();
        s().socket.send(json{{"t", "client_ping"}});
        ASSERT_TRUE(arenaServer.waitFor(
            [&](const std::vector<standin::ArenaConnection>& all) {
                for (const standin::ArenaConnection& c : all)
                    if (c.id == link) return arena_test::sentOfType(c, "client_ping").size() > pings;
                return false;
            },
            std::chrono::seconds(30)));
    }
    void push(int link, const json& message) { ASSERT_TRUE(arenaServer.push(link, message.dump())); }

    // The screen point showing the ground point (x, z), with this frame's camera.
    ImVec2 screenPoint(float x, float z) {
        const glm::vec4 clip = s().cameraProj * s().cameraView * glm::vec4(x, 0.0f, z, 1.0f);
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        return ImVec2((clip.x / clip.w + 1.0f) * 0.5f * size.x, (1.0f - clip.y / clip.w) * 0.5f * size.y);
    }
    // A click in one frame of the given step.
    void click(float x, float z, float step = kStep) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = screenPoint(x, z);
        io.MouseDown[0] = true;
        tick(step);
        io.MouseDown[0] = false;
    }

    std::shared_ptr<standin::ArenaRules> rules;
};

TEST_F(ArenaWalk, SpawnLogThenWHeldSendsRationedMovingStatesAlongTheFacingAndOneStandingState) {
    LogCapture log;
    const int link = joined();
    EXPECT_TRUE(log.contains("INFO  Spawn x=10.000")) << log.all();
    EXPECT_TRUE(log.contains(" z=-10.000000 (Kampfzone)")) << log.all();
    const float yaw = s().playerYaw;
    EXPECT_NEAR(yaw, std::atan2(-10.0f, 10.0f), 1e-3f);
    settle(link);
    const std::size_t before = sent(link, "state").size();

    ImGui::GetIO().KeysDown[GLFW_KEY_W] = true;
    ticks(60);  // one second of the test clock
    ImGui::GetIO().KeysDown[GLFW_KEY_W] = false;
    ticks(20);
    settle(link);

    const std::vector<json> states = sent(link, "state");
    std::vector<json> walk(states.begin() + static_cast<std::ptrdiff_t>(before), states.end());
    ASSERT_GE(walk.size(), 2u);
    std::size_t moving = 0;
    while (moving < walk.size() && walk[moving].value("isMoving", false)) ++moving;
    // About every 0.066 s while walking: 15 in the second, never more than 16.
    EXPECT_GE(moving, 13u);
    EXPECT_LE(moving, 16u);
    ASSERT_EQ(walk.size(), moving + 1) << "one standing state after the walk";
    EXPECT_EQ(walk.back().value("isMoving", true), false);
    float lastX = 10.01f;
    for (std::size_t i = 0; i < moving; ++i) {
        const float x = walk[i].value("x", 0.0f);
        const float z = walk[i].value("z", 0.0f);
        // Along the facing: x falls as z rises, on the line through the spawn.
        EXPECT_LT(x, lastX);
        EXPECT_NEAR(x - 10.0f, -(z + 10.0f), 0.01f);
        lastX = x;
    }
    // 8.7 units a second along the facing.
    EXPECT_NEAR(std::hypot(s().playerX - 10.0f, s().playerZ + 10.0f), 8.7f, 0.2f);
    EXPECT_NEAR(walk.back().value("x", 0.0f), s().playerX, 1e-3f);
}

TEST_F(ArenaWalk, AClickWalksToThePointWithOneMarkerOfTwoPuffs) {
    const int link = joined();
    settle(link);
    const std::size_t before = sent(link, "state").size();
    // The click comes in a slow frame, whose effect pass has already moved the
    // puffs on; one of them lies near the outer edge of the ring and drifts out.
    s().worldRng.seed(kOuterPuffSeed);
    click(10.0f, -4.0f, kSlowStep);
    ASSERT_TRUE(s().moveTargetActive) << "the click did not reach the ground";
    EXPECT_NEAR(s().moveTargetX, 10.0f, 0.05f);
    EXPECT_NEAR(s().moveTargetZ, -4.0f, 0.05f);
    ASSERT_EQ(s().clickPuffs.size(), 2u);
    for (const ClickPuff& p : s().clickPuffs) {
        // Placed 1.15 to 2 from the target, then carried over their age (the
        // click's frame) by their speed on the ground and the sway, at most
        // 0.06 along x and 0.05 along z a second.
        EXPECT_FLOAT_EQ(p.age, kSlowStep);
        EXPECT_LE(std::max(std::fabs(p.vx), std::fabs(p.vz)), 0.175f);
        const float drift = p.age * (std::hypot(p.vx, p.vz) + std::hypot(0.06f, 0.05f));
        const float r = std::hypot(p.x - s().moveTargetX, p.z - s().moveTargetZ);
        EXPECT_GE(r, 1.15f - drift - 1e-3f);
        EXPECT_LT(r, 2.0f + drift + 1e-3f);
        EXPECT_GE(p.life, 1.15f);
        EXPECT_LT(p.life, 1.8f);
    }
    EXPECT_NE(s().clickPuffs[0].r, s().clickPuffs[1].r);  // two shades of smoke

    // A second click within 0.1 s moves the target but makes no marker.
    tick();
    click(12.0f, -4.0f);
    EXPECT_NEAR(s().moveTargetX, 12.0f, 0.05f);
    EXPECT_EQ(s().clickPuffs.size(), 2u);

    ASSERT_TRUE(ticksUntil([&] { return !s().moveTargetActive; }));
    EXPECT_NEAR(s().playerX, 12.0f, 0.15f);
    EXPECT_NEAR(s().playerZ, -4.0f, 0.15f);
    ticks(5);
    settle(link);
    const std::vector<json> states = sent(link, "state");
    ASSERT_GT(states.size(), before + 2);
    EXPECT_TRUE(states[before].value("isMoving", false));
    EXPECT_FALSE(states.back().value("isMoving", true));
}

TEST_F(ArenaWalk, IntoACornerTheStateStillSaysMoving) {
    const int link = joined();
    ArenaScreen& a = s();
    a.playerX = a.walkBounds.maxX;
    a.playerZ = a.walkBounds.maxZ;
    a.playerYaw = 0.7853982f;  // straight into the corner
    ticks(3);
    settle(link);
    const std::size_t before = sent(link, "state").size();
    ImGui::GetIO().KeysDown[GLFW_KEY_W] = true;
    ticks(10);
    ImGui::GetIO().KeysDown[GLFW_KEY_W] = false;
    EXPECT_FLOAT_EQ(a.playerX, a.walkBounds.maxX);
    EXPECT_FLOAT_EQ(a.playerZ, a.walkBounds.maxZ);
    settle(link);
    const std::vector<json> states = sent(link, "state");
    ASSERT_GT(states.size(), before);
    EXPECT_TRUE(states[before].value("isMoving", false));
    EXPECT_FLOAT_EQ(states[before].value("x", 0.0f), a.walkBounds.maxX);
}

TEST_F(ArenaWalk, ACoinUnderTheSpawnIsTakenOnceAfterStepping055Away) {
    useRules();
    const int link = joined();
    ArenaScreen& a = s();
    const float x0 = a.playerX;
    const float z0 = a.playerZ;
    push(link, json{{"t", "arena_coins"}, {"coins", json::array({json{{"id", 21}, {"x", x0}, {"z", z0 + 0.3f}, {"drop_type", "gold"}}})}});
    ASSERT_TRUE(ticksUntil([&] { return a.world.coins.count(21) && a.world.coins.at(21).seen; }));
    EXPECT_TRUE(a.world.coins.at(21).spawnedUnderPlayer);
    ticks(30);
    settle(link);
    EXPECT_TRUE(sent(link, "coin_pickup").empty()) << "taken while still standing on it";

    a.playerYaw = 3.14159265f;  // away from the coin, along -z
    ImGui::GetIO().KeysDown[GLFW_KEY_W] = true;
    ASSERT_TRUE(ticksUntil([&] { return std::hypot(a.playerX - x0, a.playerZ - z0) >= 0.7f; }));
    ImGui::GetIO().KeysDown[GLFW_KEY_W] = false;
    // The stand-in credits the pickup and removes the coin for everybody.
    ASSERT_TRUE(ticksUntil([&] { return a.world.coins.count(21) == 0; }));
    ticks(7 * 60);
    settle(link);
    const std::vector<json> pickups = sent(link, "coin_pickup");
    ASSERT_EQ(pickups.size(), 1u);
    EXPECT_EQ(pickups[0], (json{{"t", "coin_pickup"}, {"arena", kHoleArena}, {"crate_id", 21}, {"type", "gold"}}));
}

TEST_F(ArenaWalk, ACoinTheServerKeepsIsAskedForAgainAfterSixSeconds) {
    const int link = joined();  // no rules: nothing removes the coin
    ArenaScreen& a = s();
    a.playerYaw = 0.0f;
    push(link, json{{"t", "arena_coins"},
                    {"coins", json::array({json{{"id", 22}, {"x", a.playerX}, {"z", a.playerZ + 2.5f}, {"drop_type", "silver"}}})}});
    ASSERT_TRUE(ticksUntil([&] { return a.world.coins.count(22) > 0; }));
    ImGui::GetIO().KeysDown[GLFW_KEY_W] = true;
    ASSERT_TRUE(ticksUntil([&] { return a.world.coins.at(22).pickupSent; }));
    ImGui::GetIO().KeysDown[GLFW_KEY_W] = false;
    const double first = a.world.coins.at(22).pickupSentAt;
    EXPECT_FALSE(a.world.coins.at(22).spawnedUnderPlayer);
    ASSERT_TRUE(ticksUntil([&] { return clock.now >= first + 5.9; }));
    settle(link);
    EXPECT_EQ(sent(link, "coin_pickup").size(), 1u);
    ASSERT_TRUE(ticksUntil([&] { return a.world.coins.at(22).pickupSentAt > first; }));
    EXPECT_GE(a.world.coins.at(22).pickupSentAt, first + 6.0 - 1e-9);
    settle(link);
    const std::vector<json> pickups = sent(link, "coin_pickup");
    ASSERT_EQ(pickups.size(), 2u);
    EXPECT_EQ(pickups[1], (json{{"t", "coin_pickup"}, {"arena", kHoleArena}, {"crate_id", 22}, {"type", "silver"}}));
}

TEST_F(ArenaWalk, ASkillPickupIsTakenOnceAndLeavesTheWorld) {
    useRules();
    const int link = joined();
    ArenaScreen& a = s();
    a.playerYaw = 0.0f;
    push(link, json{{"t", "crate_destroy"}, {"id", 9}, {"x", a.playerX}, {"z", a.playerZ + 2.5f}, {"drop_type", ""},
                    {"skill_name", "Blitzschlag"}, {"pickup_uid", "pk-9"}});
    ASSERT_TRUE(ticksUntil([&] { return !a.world.skillPickups.empty(); }));
    ImGui::GetIO().KeysDown[GLFW_KEY_W] = true;
    ASSERT_TRUE(ticksUntil([&] { return a.world.skillPickups.empty(); }));
    ticks(60);
    ImGui::GetIO().KeysDown[GLFW_KEY_W] = false;
    settle(link);
    const std::vector<json> taken = sent(link, "skill_taken");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], (json{{"t", "skill_taken"}, {"id", 9}, {"pickup_uid", "pk-9"}, {"name", "Blitzschlag"},
                              {"skill_name", "Blitzschlag"}}));
}

TEST_F(ArenaWalk, LeavingTheFightRectangleTenSecondsAfterAHitCountsAsSafeFiveSecondsLater) {
    const int link = joined();
    ArenaScreen& a = s();
    a.lastFightHitAt = clock.now;
    ASSERT_TRUE(ticksUntil([&] { return clock.now >= a.lastFightHitAt + 10.0; }));
    settle(link);
    const std::size_t before = sent(link, "state").size();
    a.playerX = 66.5f;  // outside the 65 of the fight rectangle, inside the walk bounds
    const double left = clock.now;
    ASSERT_TRUE(ticksUntil([&] { return clock.now >= left + 4.9; }));
    EXPECT_FALSE(a.safeZoneActive);
    ASSERT_TRUE(ticksUntil([&] { return a.safeZoneActive; }));
    EXPECT_NEAR(clock.now, a.lastFightHitAt + 15.0, 2.0 * kStep);
    ticks(30);
    settle(link);
    std::vector<json> states = sent(link, "state");
    ASSERT_EQ(states.size(), before + 1) << "one forced state";
    EXPECT_EQ(states.back().value("map_safe_active", false), true);
    EXPECT_EQ(states.back().value("isMoving", true), false);

    // Back inside: cleared at once, again with one state.
    a.playerX = 60.0f;
    tick();
    EXPECT_FALSE(a.safeZoneActive);
    ticks(30);
    settle(link);
    states = sent(link, "state");
    ASSERT_EQ(states.size(), before + 2);
    EXPECT_EQ(states.back().value("map_safe_active", true), false);
}

class ArenaHoles : public ArenaWalk {
protected:
    // Joined in arena 60, holes open, standing 5 below its top hole at (0, 62), with a click on it.
    int clickedTopHole() {
        const int link = joined();
        ArenaScreen& a = s();
        push(link, json{{"t", "hole_teleport"}, {"dest", 61}});
        push(link, json{{"t", "hole_open"}});
        EXPECT_TRUE(ticksUntil([&] { return a.holesOpen && a.holeTeleportDest == 61; }));
        a.playerX = 0.0f;
        a.playerZ = 57.0f;
        ticks(90);  // the camera eases over to the player
        click(0.3f, 61.5f);
        EXPECT_TRUE(a.holeClicked) << "the click missed the hole";
        EXPECT_FLOAT_EQ(a.moveTargetX, 0.0f);
        EXPECT_FLOAT_EQ(a.moveTargetZ, 62.0f);
        return link;
    }
};

TEST_F(ArenaHoles, AClickedOpenHoleMovesThePlayerBesideTheMatchingHoleOfTheNextArena) {
    LogCapture log;
    const int link = clickedTopHole();
    ArenaScreen* old = app.arenaScreen.get();
    ASSERT_TRUE(ticksUntil([&] { return old->holeTransferStarted; }));
    EXPECT_EQ(app.session.exitSlot, "top_mid");
    ASSERT_TRUE(linkEnded(link));
    std::vector<std::string> tail;
    for (const standin::ArenaFrame& f : connection(link).frames) {
        if (f.kind == standin::ArenaFrame::Kind::Close) tail.push_back("close " + std::to_string(f.closeCode));
        if (f.kind == standin::ArenaFrame::Kind::Text) tail.push_back(json::parse(f.text).value("t", ""));
    }
    std::erase(tail, "client_ping");
    std::erase(tail, "state");
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(tail.end() - 3, tail.end()),
              (std::vector<std::string>{"arena_switch", "leave", "close 1000"}));

    ASSERT_TRUE(ticksUntil([&] { return app.arenaScreen.get() != old && app.arenaScreen && app.arenaScreen->spawned; }));
    const std::vector<json> bundles = web.bookings("arena_switch_bundle");
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_EQ(bundles[0].value("current_arena_id", 0), 61);
    EXPECT_EQ(web.requestsTo(standin::kJoinTokenPath).size(), 1u);
    EXPECT_EQ(app.session.arena_id, 61);
    const int next = upgradedConnection(link);
    ASSERT_NE(next, 0);
    ASSERT_TRUE(ticksUntil([&] { return s().joined; }));
    // Arena 61 has its top middle hole at (5, 60): out 2.5 beyond it, facing into the arena.
    EXPECT_TRUE(log.contains("INFO  Loch-Austritt x=5.000000 z=62.500000")) << log.all();
    EXPECT_FALSE(log.contains("Spawn x=-10")) << log.all();
    EXPECT_FLOAT_EQ(s().playerYaw, 3.14159265f);
    EXPECT_FALSE(app.session.exitPending);
    settle(next);
    EXPECT_EQ(sent(next, "join").size(), 1u);
}

// A hole's radius is half the side of its picture: a scale not above 0 draws
// it 1 x 1, so clicks and the entry reach 0.5 from its centre, not further.
TEST_F(ArenaHoles, AHoleOfScaleZeroOrBelowReachesAsFarAsItsPicture) {
    const int link = joined();
    ArenaScreen& a = s();
    push(link, json{{"t", "hole_teleport"}, {"dest", 61}});
    push(link, json{{"t", "hole_open"}});
    ASSERT_TRUE(ticksUntil([&] { return a.holesOpen && a.holeTeleportDest == 61; }));
    DecorObject hole;
    hole.x = 0.0f;
    hole.z = 36.0f;
    hole.isImage = true;
    hole.isHole = true;
    hole.modelPath = "assets/textures/lochoffen.svg";
    a.decor.push_back(hole);
    a.playerX = 0.0f;
    a.playerZ = 30.0f;
    ticks(90);  // the camera eases over to the player

    const struct {
        float scale;
        float offset;  // of the click from the centre, along x
        bool hits;
    } clicks[] = {{0.0f, 0.8f, false}, {0.0f, 0.35f, true},  {-2.0f, 0.8f, false},
                  {-2.0f, 0.35f, true}, {3.0f, 1.3f, true}, {3.0f, 1.7f, false}};
    for (const auto& c : clicks) {
        SCOPED_TRACE("scale " + std::to_string(c.scale) + ", " + std::to_string(c.offset) + " from the centre");
        a.decor.back().scale = c.scale;
        a.playerX = 0.0f;
        a.playerZ = 30.0f;
        tick();  // the button up again, so the next press is a click
        click(c.offset, 36.0f);
        ASSERT_TRUE(a.moveTargetActive) << "the click did not reach the ground";
        EXPECT_EQ(a.holeClicked, c.hits);
        EXPECT_NEAR(a.moveTargetX, c.hits ? 0.0f : c.offset, 0.05f);
        a.moveTargetActive = false;
        a.holeClicked = false;
    }

    // Standing 0.7 from the centre of a clicked hole of scale 0 is not standing in it; 0.3 is.
    a.decor.back().scale = 0.0f;
    a.holeClicked = true;
    a.playerX = 0.7f;
    a.playerZ = 36.0f;
    tick();
    EXPECT_FALSE(a.holeTransferStarted);
    ASSERT_TRUE(a.holeClicked);
    a.playerX = 0.3f;
    tick();
    EXPECT_TRUE(a.holeTransferStarted);
    ArenaScreen* old = &a;
    ASSERT_TRUE(ticksUntil([&] { return app.arenaScreen.get() != old && app.arenaScreen && app.arenaScreen->joined; }));
    EXPECT_EQ(app.session.arena_id, 61);
}

TEST_F(ArenaHoles, HolesLockedWhileWalkingToOneStopTheTransfer) {
    const int link = clickedTopHole();
    ArenaScreen& a = s();
    push(link, json{{"t", "hole_locked"}});
    ASSERT_TRUE(stillUntil([&] { return !a.holesOpen; }));
    EXPECT_FALSE(a.holeClicked);
    ASSERT_TRUE(ticksUntil([&] { return !a.moveTargetActive; }));
    EXPECT_NEAR(a.playerZ, 62.0f, 0.15f) << "the walk itself goes on";
    ticks(30);
    EXPECT_FALSE(a.holeTransferStarted);
    EXPECT_FALSE(a.switching);
    EXPECT_FALSE(app.session.exitPending);
    settle(link);
    EXPECT_TRUE(sent(link, "arena_switch").empty());
}

}  // namespace
