// The screen's link with the stand-in arena server, on the test clock: the join
// waiting for the level, the forced state, keep-alive, position and wear
// bookings, reconnecting and what ends it, the inbox limit per frame, the
// control messages and the special skill's reservation.
#include "tests/arena/ArenaTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <future>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using arena_test::ArenaFixture;
using arena_test::json;
using testing_support::LogCapture;

using arena_test::kOwnId;
const char* const kLinkLost = "Verbindung zum Arena-Server getrennt \xE2\x80\x94 neuer Versuch ...";

std::string fullLevel() {
    return arena_test::readFile(std::string(VLM_STANDIN_FIXTURES) + "/public/api/get_level.php@league=7.json");
}

class ArenaLink : public ArenaFixture {
protected:
    // Messages of type t that the server has from the connection.
    std::vector<json> sent(int link, const std::string& t) const { return arena_test::sentOfType(connection(link), t); }
    // Waits until the server holds at least n messages of type t from the connection.
    bool serverHas(int link, const std::string& t, std::size_t n) const {
        return arenaServer.waitFor(
            [&](const std::vector<standin::ArenaConnection>& all) {
                for (const standin::ArenaConnection& c : all)
                    if (c.id == link) return arena_test::sentOfType(c, t).size() >= n;
                return false;
            },
            std::chrono::seconds(30));
    }
    // A screen of arena 7 that has joined; its connection's id.
    int joinedScreen() {
        enter(7);
        const int link = upgradedConnection();
        // The entry chain and the head-up display data are answered too, so that
        // neither reply changes what a test set afterwards (both carry skill uses).
        EXPECT_TRUE(framesUntil([&] { return screen->joined && !screen->entryBookingInFlight && screen->hudApplied; }));
        EXPECT_TRUE(serverHas(link, "state", 1));
        return link;
    }
    // Pushes texts, then a marker state of player 999, and draws frames until the marker is in the world.
    void deliver(int link, std::vector<std::string> texts) {
        texts.push_back(json{{"t", "state"}, {"id", 999}, {"x", 1}, {"z", 1}}.dump());
        ASSERT_TRUE(arenaServer.pushMany(link, std::move(texts)));
        ASSERT_TRUE(framesUntil([&] { return screen->world.players.count(999) > 0; }));
        screen->world.players.erase(999);
    }
    // After a text the server sends now has been applied and one more frame
    // drawn, the screen has sent one join and one state on the link.
    void expectOneJoinAndOneState(int link) {
        // The frame after the one that applies the text sees everything of an opening.
        deliver(link, {});
        frame();
        // Whatever those frames sent is on the server once this marker is.
        ASSERT_TRUE(screen->socket.send(json{{"t", "marker"}}));
        ASSERT_TRUE(serverHas(link, "marker", 1));
        EXPECT_EQ(sent(link, "join").size(), 1u);
        EXPECT_EQ(sent(link, "state").size(), 1u);
    }
};

TEST_F(ArenaLink, JoinWaitsForTheLevelThenGoesOutWithAForcedStateInOneFrame) {
    // Head-up display data without weapon looks, so the state carries none.
    web.arena->scriptPath(standin::kArenaHudPath, standin::ArenaBackEnd::Answer{200, R"({"ok":true})"});
    ArenaScreen& s = enter(7);
    std::promise<HttpResponse> level;
    s.levelRequest = level.get_future();
    const int link = upgradedConnection();
    ASSERT_NE(link, 0);
    ASSERT_TRUE(framesUntil([&] { return s.socket.state.load() == ArenaSocket::Open && s.lastPingAt > 0.0; }));
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_FALSE(s.joined);
    EXPECT_FALSE(s.spawned);
    EXPECT_EQ(s.statusText, "Lade Arena 7 ...");

    LogCapture log;
    level.set_value(HttpResponse{200, fullLevel(), "", "application/json"});
    clock.now += 0.5;
    frame();
    EXPECT_TRUE(s.levelLoaded);
    EXPECT_TRUE(s.spawned);
    EXPECT_TRUE(s.joined);
    EXPECT_EQ(s.statusText, "");
    EXPECT_EQ(s.lastStateAt, clock.now);
    EXPECT_TRUE(log.contains("INFO  WS join gesendet (Arena=7)")) << log.all();

    ASSERT_TRUE(serverHas(link, "state", 1));
    const std::vector<std::string> texts = connection(link).texts();
    std::vector<std::string> order;
    for (const std::string& t : texts) order.push_back(json::parse(t).value("t", ""));
    std::erase(order, "client_ping");
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "join");
    EXPECT_EQ(order[1], "state");

    const json join = sent(link, "join").at(0);
    EXPECT_EQ(join, (json{{"t", "join"},
                          {"arena", 7},
                          {"name", "Marcus Aurelius"},
                          {"login_name", "marcus"},
                          {"title", ""},
                          {"user_id", kOwnId},
                          {"character_id", 9001},
                          {"clan_id", 77},
                          {"char", "brutus"},
                          {"level", 7},
                          {"training_tier", 3},
                          {"player_max_hp", 60},
                          {"ws_token", "wsj-arena-7-1"},
                          {"arena_display_name", "Sandgrube"}}));

    // The profile's armour stands in for the HP; the level's fire alloy of slot 1 is
    // the dust; without a look from the HUD data the state says it has no weapon.
    // The player stands where the spawn put it: on one of the level's two long lines.
    EXPECT_EQ(std::fabs(s.playerX), 60.0f);
    EXPECT_LE(std::fabs(s.playerZ), 60.0f);
    const json state = sent(link, "state").at(0);
    EXPECT_EQ(state, (json{{"t", "state"},
                           {"x", static_cast<double>(s.playerX)},
                           {"z", static_cast<double>(s.playerZ)},
                           {"ry", static_cast<double>(s.playerYaw)},
                           {"isMoving", false},
                           {"arena", 7},
                           {"act", "idle"},
                           {"anim", "idle"},
                           {"dust", "fire"},
                           {"skill_name", ""},
                           {"skill_active", false},
                           {"skill_roll", ""},
                           // No fight yet: a spawn outside the fight rectangle counts as safe at once.
                           {"map_safe_active", s.isInSafeZone(s.playerX, s.playerZ)},
                           {"transformed_until", 0},
                           {"hasWeapon", false},
                           {"hp", 40},
                           {"max", 60}}));
}

TEST_F(ArenaLink, JoinFallsBackOnLoginNameAndDefaultKind) {
    arena_test::fillSession(app.session, 5, "");
    app.session.player_name.clear();
    app.session.character_name.clear();
    app.session.training_tier = 0;
    app.session.ws_join_token.clear();
    screen = std::make_unique<ArenaScreen>(app);
    const json join = screen->buildJoin();
    EXPECT_EQ(join["name"], "marcus");
    EXPECT_EQ(join["char"], "versus");
    EXPECT_EQ(join["training_tier"], 1);
    // No profile: 100 HP of 100.
    EXPECT_EQ(join["player_max_hp"], 100);
    EXPECT_FALSE(join.contains("ws_token"));
    EXPECT_FALSE(join.contains("arena_display_name"));
}

TEST_F(ArenaLink, KeepAlivePositionAndWearWhileRunning) {
    const int link = joinedScreen();
    ArenaScreen& s = *screen;

    // Keep-alive: more than 5 s after the last one.
    const double pingedAt = s.lastPingAt;
    const std::size_t pings = sent(link, "client_ping").size();
    ASSERT_GE(pings, 1u);
    clock.now = pingedAt + 5.0;
    frame();
    EXPECT_EQ(s.lastPingAt, pingedAt);
    clock.now = pingedAt + 5.01;
    frame();
    EXPECT_EQ(s.lastPingAt, clock.now);
    EXPECT_TRUE(serverHas(link, "client_ping", pings + 1));

    // Position: booked in the first frame after spawning, then every 15 s.
    ASSERT_TRUE(framesUntil([&] { return web.bookings("update_arena_position").size() == 1; }));
    const json position = web.bookings("update_arena_position")[0];
    EXPECT_EQ(position, (json{{"action", "update_arena_position"},
                              {"pos_x", static_cast<double>(s.playerX)},
                              {"pos_z", static_cast<double>(s.playerZ)},
                              {"rotation_y", static_cast<double>(s.playerYaw)},
                              {"arena_id", 7},
                              {"in_safezone", s.isInSafeZone(s.playerX, s.playerZ)}}));
    const double bookedAt = s.lastPositionPostAt;
    s.playerX = 70.0f;
    s.playerZ = -3.5f;
    clock.now = bookedAt + 14.99;
    frame();
    EXPECT_EQ(s.lastPositionPostAt, bookedAt);
    clock.now = bookedAt + 15.0;
    frame();
    ASSERT_TRUE(framesUntil([&] { return web.bookings("update_arena_position").size() == 2; }));
    const json moved = web.bookings("update_arena_position")[1];
    EXPECT_EQ(moved["pos_x"], 70.0);
    EXPECT_EQ(moved["pos_z"], -3.5);
    EXPECT_EQ(moved["in_safezone"], true);

    // Wear: ten landed hits at one moment arm the booking twice; one weapon_decay goes out 1.2 s later.
    const double hitAt = clock.now;
    for (int i = 0; i < 10; ++i) s.armWeaponDecay();
    EXPECT_EQ(s.weaponDurability, 86);
    EXPECT_EQ(s.weapons.at(0).durability, 86);
    EXPECT_DOUBLE_EQ(s.weaponDecayDueAt, hitAt + 1.2);
    clock.now = hitAt + 1.19;
    frame();
    EXPECT_GT(s.weaponDecayDueAt, 0.0);
    clock.now = hitAt + 1.2;
    frame();
    EXPECT_EQ(s.weaponDecayDueAt, 0.0);
    ASSERT_TRUE(framesUntil([&] { return !web.bookings("weapon_decay").empty(); }));
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(web.bookings("weapon_decay").size(), 1u);
    EXPECT_EQ(web.bookings("weapon_decay")[0], (json{{"action", "weapon_decay"}}));
}

TEST_F(ArenaLink, NoPositionBookingBeforeSpawning) {
    ArenaScreen& s = enter(7);
    std::promise<HttpResponse> level;
    s.levelRequest = level.get_future();
    ASSERT_TRUE(framesUntil([&] { return web.bookings("arena_join_bundle").size() == 1 && !s.entryBookingInFlight; }));
    for (int i = 0; i < 3; ++i) {
        clock.now += 20.0;
        frame();
    }
    EXPECT_FALSE(s.spawned);
    EXPECT_EQ(s.lastPositionPostAt, 0.0);
    EXPECT_TRUE(web.bookings("update_arena_position").empty());
}

TEST_F(ArenaLink, DroppedLinkReconnectsThreeSecondsLaterKeepingTheOwnHp) {
    const int first = joinedScreen();
    ArenaScreen& s = *screen;
    s.world.localHp = 25.0;
    s.world.players[31].id = 31;
    ASSERT_TRUE(arenaServer.drop(first));
    ASSERT_TRUE(framesUntil([&] { return s.reconnectAt > 0.0; }));
    EXPECT_EQ(s.statusText, kLinkLost);
    EXPECT_DOUBLE_EQ(s.reconnectAt, clock.now + 3.0);
    // The last world stays drawn while the link is down.
    EXPECT_EQ(s.world.players.count(31), 1u);

    clock.now += 2.99;
    frame();
    EXPECT_GT(s.reconnectAt, 0.0);
    clock.now += 0.01;
    frame();
    EXPECT_EQ(s.reconnectAt, 0.0);
    const int second = upgradedConnection(first);
    ASSERT_NE(second, 0);
    ASSERT_TRUE(framesUntil([&] { return s.joined; }));
    EXPECT_EQ(s.statusText, "");
    EXPECT_TRUE(s.world.players.empty());
    EXPECT_DOUBLE_EQ(s.world.localHp, 25.0);
    EXPECT_DOUBLE_EQ(s.world.localMaxHp, 60.0);
    EXPECT_DOUBLE_EQ(s.lastKnownHp, 25.0);
    ASSERT_TRUE(serverHas(second, "state", 1));
    const json join = sent(second, "join").at(0);
    EXPECT_EQ(join["ws_token"], "wsj-arena-7-1");
    EXPECT_EQ(join["player_max_hp"], 60);
    EXPECT_EQ(sent(second, "state").at(0)["hp"], 25);
}

TEST_F(ArenaLink, RefusedConnectionIsTriedAgainEveryThreeSeconds) {
    app.config.arena_ws_url = arena_test::deadWsUrl();
    ArenaScreen& s = enter(3);
    ASSERT_TRUE(framesUntil([&] { return s.reconnectAt > 0.0; }));
    EXPECT_EQ(s.statusText, kLinkLost);
    for (int round = 0; round < 3; ++round) {
        clock.now = s.reconnectAt;
        frame();
        EXPECT_EQ(s.reconnectAt, 0.0);
        ASSERT_TRUE(framesUntil([&] { return s.reconnectAt > 0.0; }));
    }
}

struct EndCase {
    const char* name;
    const char* message;  // pushed before the drop; "" for none
    std::function<void(ArenaScreen&)> prepare;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class LinkEnds : public ArenaLink, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LinkEnds, ForGood) {
    const int link = joinedScreen();
    ArenaScreen& s = *screen;
    if (*GetParam().message) deliver(link, {GetParam().message});
    if (GetParam().prepare) GetParam().prepare(s);
    ASSERT_TRUE(arenaServer.drop(link));
    ASSERT_TRUE(framesUntil([&] { return s.socket.state.load() >= ArenaSocket::Closed; }));
    for (int i = 0; i < 5; ++i) {
        clock.now += 4.0;
        frame();
    }
    EXPECT_EQ(s.reconnectAt, 0.0);
    EXPECT_NE(s.statusText, kLinkLost);
    EXPECT_EQ(arenaServer.connections().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkEnds,
    ::testing::Values(EndCase{"JoinDenied", R"({"t":"join_denied","message":"Arena voll"})", nullptr},
                      EndCase{"SessionEnded", R"({"t":"arena_session_end"})", nullptr},
                      EndCase{"ForcedLogout", R"({"t":"force_logout"})", nullptr},
                      EndCase{"LeaveStarted", "", [](ArenaScreen& s) { s.leaveFinishing = true; }},
                      EndCase{"Switching", "", [](ArenaScreen& s) { s.switching = true; }}),
    [](const auto& param) { return std::string(param.param.name); });

// The io thread of the next link stops between the two steps of its opening
// (the opened flag and the open state) until the test lets it go on.
class HeldOpening {
public:
    ArenaSocket::Options options() {
        ArenaSocket::Options o;
        o.whileOpening = [this] {
            std::unique_lock lock(mutex_);
            held_ = true;
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::seconds(120), [this] { return released_; });
        };
        return o;
    }
    bool waitUntilHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    ~HeldOpening() { release(); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

// Held between setting its opened flag and its open state, the link guards
// its own order of writes: the other order would join in the frame that saw
// it open and again in the next.
TEST_F(ArenaLink, ALinkOpeningBetweenTwoFramesJoinsOnce) {
    const int first = joinedScreen();
    ArenaScreen& s = *screen;
    HeldOpening opening;
    s.socket.configure(opening.options());
    ASSERT_TRUE(arenaServer.drop(first));
    ASSERT_TRUE(framesUntil([&] { return s.reconnectAt > 0.0; }));
    clock.now = s.reconnectAt;
    frame();
    const int second = upgradedConnection(first);
    ASSERT_NE(second, 0);
    ASSERT_TRUE(opening.waitUntilHeld());
    // The link stays where it is while this frame runs: half opened.
    frame();
    opening.release();
    ASSERT_TRUE(framesUntil([&] { return s.joined && s.socket.state.load() == ArenaSocket::Open; }));
    // A text the server sends now is read after the opening has finished.
    expectOneJoinAndOneState(second);
    EXPECT_EQ(sent(first, "join").size(), 1u);
}

// The link opens completely between the screen's read of its state and its
// read of the opened flag. Read in this order, the frame sees the link still
// connecting and the next frame joins; read the other way round, the frame
// would join on the state and the next one again on the flag.
TEST_F(ArenaLink, ALinkOpeningBetweenTheScreensTwoReadsJoinsOnce) {
    const int first = joinedScreen();
    ArenaScreen& s = *screen;
    bool armed = false;
    bool openedInBetween = false;
    ArenaSocket::Options options;
    options.afterTakeConnected = [&] {
        if (!armed) return;
        armed = false;
        arenaServer.holdUpgrades(false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (s.socket.state.load() != ArenaSocket::Open && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        openedInBetween = s.socket.state.load() == ArenaSocket::Open;
    };
    s.socket.configure(options);
    arenaServer.holdUpgrades(true);
    ASSERT_TRUE(arenaServer.drop(first));
    ASSERT_TRUE(framesUntil([&] { return s.reconnectAt > 0.0; }));
    clock.now = s.reconnectAt;
    frame();
    int second = 0;
    ASSERT_TRUE(arenaServer.waitFor(
        [&](const std::vector<standin::ArenaConnection>& all) {
            for (const standin::ArenaConnection& c : all)
                if (c.id > first && !c.target.empty()) second = c.id;
            return second != 0;
        },
        std::chrono::seconds(30)));
    ASSERT_EQ(s.socket.state.load(), ArenaSocket::Connecting);
    armed = true;
    frame();
    ASSERT_TRUE(openedInBetween);
    ASSERT_TRUE(framesUntil([&] { return s.joined; }));
    expectOneJoinAndOneState(second);
}

class RefusalWithTheClose : public ArenaLink, public ::testing::WithParamInterface<const char*> {};

// The refusal and the close arrive together: the frame that sees the link
// closed also reads the refusal.
TEST_P(RefusalWithTheClose, LeavesNoReconnectionBehind) {
    const int link = joinedScreen();
    ArenaScreen& s = *screen;
    ASSERT_TRUE(arenaServer.push(link, GetParam()));
    ASSERT_TRUE(arenaServer.closeWith(link, 4000, "Sitzung beendet"));
    ASSERT_TRUE(arena_test::waitFor(
        [&] { return s.socket.state.load() == ArenaSocket::Closed && s.socket.pending() >= 1; }, [] {}));
    frame();
    const bool refused = !s.world.joinDeniedText.empty() || !s.world.sessionEndText.empty() || s.world.forceLogout;
    ASSERT_TRUE(refused) << "the refusal was not applied in that frame";
    EXPECT_EQ(s.reconnectAt, 0.0);
    EXPECT_NE(s.statusText, kLinkLost);
    for (int i = 0; i < 3; ++i) {
        clock.now += 4.0;
        frame();
        EXPECT_EQ(s.reconnectAt, 0.0);
        EXPECT_NE(s.statusText, kLinkLost);
    }
    EXPECT_EQ(arenaServer.connections().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalWithTheClose,
                         ::testing::Values(R"({"t":"join_denied","message":"Arena voll"})",
                                           R"({"t":"arena_session_end","message":"Sitzung beendet"})",
                                           R"({"t":"force_logout"})"),
                         [](const auto& param) {
                             const std::string text = param.param;
                             const auto start = text.find(":\"") + 2;
                             std::string name = text.substr(start, text.find('"', start) - start);
                             std::erase(name, '_');
                             return name;
                         });

TEST_F(ArenaLink, AtMostThirtyTwoMessagesAFrame) {
    const int link = joinedScreen();
    ArenaScreen& s = *screen;
    std::vector<std::string> states;
    for (int i = 0; i < 33; ++i) states.push_back(json{{"t", "state"}, {"id", 100 + i}, {"x", i}, {"z", 0}}.dump());
    ASSERT_TRUE(arenaServer.pushMany(link, states));
    ASSERT_TRUE(arena_test::waitFor([&] { return s.socket.pending() >= 33; }, [] {}));
    frame();
    EXPECT_EQ(s.world.players.size(), 32u);
    EXPECT_EQ(s.socket.pending(), 1u);
    frame();
    EXPECT_EQ(s.world.players.size(), 33u);
}

struct ControlCase {
    const char* name;
    json message;
    std::function<void(ArenaScreen&)> prepare;
    std::function<void(ArenaScreen&)> check;
};

void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

class ControlMessages : public ArenaLink, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlMessages, Apply) {
    const int link = joinedScreen();
    ArenaScreen& s = *screen;
    s.playerX = 3.0f;
    s.playerZ = 4.0f;
    if (GetParam().prepare) GetParam().prepare(s);
    clock.now += 1.0;
    deliver(link, {GetParam().message.dump()});
    GetParam().check(s);
}

const auto kAt = [](float x, float z) {
    return [x, z](ArenaScreen& s) {
        EXPECT_FLOAT_EQ(s.playerX, x);
        EXPECT_FLOAT_EQ(s.playerZ, z);
    };
};

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlMessages,
    ::testing::Values(
        ControlCase{"LingerWhileDead", {{"t", "linger_restore"}, {"dead", true}, {"have_pos", 1}, {"x", 10}, {"z", 11}}, nullptr,
                    kAt(3, 4)},
        ControlCase{"LingerWithoutHp", {{"t", "linger_restore"}, {"hp", 0}, {"have_pos", 1}, {"x", 10}, {"z", 11}}, nullptr,
                    kAt(3, 4)},
        ControlCase{"LingerPlaces", {{"t", "linger_restore"}, {"hp", 30}, {"have_pos", 1}, {"x", 10}, {"z", 11}}, nullptr,
                    kAt(10, 11)},
        ControlCase{"LingerWithoutPosition", {{"t", "linger_restore"}, {"x", 10}, {"z", 11}}, nullptr, kAt(3, 4)},
        ControlCase{"LingerNotFinite", {{"t", "linger_restore"}, {"have_pos", 1}, {"x", "inf"}, {"z", 11}}, nullptr, kAt(3, 4)},
        // The walk's own states (the safe zone left at (3, 4)) may go out in the same
        // frame, so the position is what shows the teleport was ignored.
        ControlCase{"TeleportNotFinite", {{"t", "admin_teleport"}, {"x", 5}, {"z", "nan"}}, nullptr, kAt(3, 4)},
        ControlCase{"Teleport", {{"t", "admin_teleport"}, {"x", 5}, {"z", -6}},
                    nullptr,
                    [](ArenaScreen& s) {
                        EXPECT_FLOAT_EQ(s.playerX, 5.0f);
                        EXPECT_FLOAT_EQ(s.playerZ, -6.0f);
                        // The forced state went out at once.
                        EXPECT_EQ(s.lastStateAt, arenaNow());
                    }},
        ControlCase{"SkillUsesOnlyFall", {{"t", "skill_use_state"}, {"id", kOwnId}, {"uses_remaining", 5}},
                    [](ArenaScreen& s) { s.skillUsesLeft = 2; },
                    [](ArenaScreen& s) { EXPECT_EQ(s.skillUsesLeft, 2); }},
        ControlCase{"SkillUsesFall", {{"t", "skill_use_state"}, {"id", kOwnId}, {"uses_remaining", 1}},
                    [](ArenaScreen& s) { s.skillUsesLeft = 2; },
                    [](ArenaScreen& s) { EXPECT_EQ(s.skillUsesLeft, 1); }},
        ControlCase{"SkillUsesOfAnother", {{"t", "skill_use_state"}, {"id", 5}, {"uses_remaining", 0}},
                    [](ArenaScreen& s) { s.skillUsesLeft = 2; },
                    [](ArenaScreen& s) { EXPECT_EQ(s.skillUsesLeft, 2); }},
        ControlCase{"PotionRanges", {{"t", "potion_ranges"}, {"range_net_throw_m", 30}, {"range_sleep_apply_m", nullptr}},
                    nullptr,
                    [](ArenaScreen& s) {
                        EXPECT_FLOAT_EQ(s.netRange, 30.0f);
                        EXPECT_FLOAT_EQ(s.sleepRange, 20.0f);
                    }},
        ControlCase{"CurrentArena", {{"t", "arena_current"}, {"arena", 7}, {"range_blend_apply_m", 0.5}},
                    nullptr, [](ArenaScreen& s) { EXPECT_FLOAT_EQ(s.blendRange, 15.0f); }},
        ControlCase{"SlowedByEternalMight", {{"t", "ewige_macht_state"}, {"slowed", "1"}, {"slow_factor", 0.01}, {"expires_in_ms", 100}},
                    nullptr,
                    [](ArenaScreen& s) {
                        EXPECT_FLOAT_EQ(s.slowFactor, 0.05f);
                        EXPECT_DOUBLE_EQ(s.slowUntil, arenaNow() + 0.25);
                    }},
        ControlCase{"SlowEnds", {{"t", "ewige_macht_state"}, {"slowed", false}},
                    [](ArenaScreen& s) {
                        s.slowFactor = 0.5f;
                        s.slowUntil = 5000.0;
                    },
                    [](ArenaScreen& s) {
                        EXPECT_FLOAT_EQ(s.slowFactor, 1.0f);
                        EXPECT_EQ(s.slowUntil, 0.0);
                    }}),
    [](const auto& param) { return std::string(param.param.name); });

// ---- The special skill's reservation

class SkillReservation : public ArenaLink {
protected:
    int ready() {
        const int link = joinedScreen();
        EXPECT_TRUE(framesUntil([&] { return screen->arenaStatusSet; }));
        screen->skillName = "Akute St\xC3\xA4rke";
        screen->skillUsesLeft = 2;
        screen->activateSpecialSkill();
        EXPECT_TRUE(screen->skillRequestPending);
        EXPECT_TRUE(serverHas(link, "skill_try_use", 1));
        return link;
    }
};

TEST_F(SkillReservation, GrantedUseIsBookedAndStartsTheSkill) {
    const int link = ready();
    ArenaScreen& s = *screen;
    const std::string id = s.skillRequestId;
    deliver(link, {json{{"t", "skill_try_use_result"}, {"request_id", id}, {"success", 1}, {"uses_remaining", 5}}.dump()});
    EXPECT_EQ(s.skillRequestId, "");
    EXPECT_EQ(s.skillRequestDeadline, 0.0);
    ASSERT_TRUE(framesUntil([&] { return s.skillActive; }));
    ASSERT_EQ(web.bookings("skill_try_use").size(), 1u);
    EXPECT_EQ(web.bookings("skill_try_use")[0], (json{{"action", "skill_try_use"},
                                                      {"skill_name", "Akute St\xC3\xA4rke"},
                                                      {"go_skill_reserved", true},
                                                      {"go_uses_remaining", 3}}));
    EXPECT_FALSE(s.skillRequestPending);
    EXPECT_EQ(s.skillUsesLeft, 1) << "the back end's count (its session had 2) wins over the server's";
    // Frames drawn since the start have counted it down a little.
    EXPECT_NEAR(s.skillActiveLeft, 21.0, 0.5);
    EXPECT_EQ(s.floatingTexts.back().text, "Akute St\xC3\xA4rke");
    ASSERT_TRUE(arenaServer.waitFor(
        [&](const std::vector<standin::ArenaConnection>& all) {
            for (const auto& c : all)
                if (c.id == link)
                    for (const json& st : arena_test::sentOfType(c, "state"))
                        if (st.value("skill_active", false) && st.value("skill_name", "") == "Akute St\xC3\xA4rke") return true;
            return false;
        },
        std::chrono::seconds(30)));

    // The skill runs out by frame time and its cool-down starts; the others learn it at once.
    const double stateBefore = s.lastStateAt;
    clock.now += 1.0;
    s.checkSkillTimeout(static_cast<float>(s.skillActiveLeft) - 0.1f);
    EXPECT_TRUE(s.skillActive);
    s.checkSkillTimeout(0.2f);
    EXPECT_FALSE(s.skillActive);
    EXPECT_DOUBLE_EQ(s.skillCooldownLeft, 60.0);
    EXPECT_GT(s.lastStateAt, stateBefore);
    s.checkSkillTimeout(70.0f);
    EXPECT_EQ(s.skillCooldownLeft, 0.0);
}

TEST_F(SkillReservation, RefusalShowsTheServersText) {
    const int link = ready();
    ArenaScreen& s = *screen;
    deliver(link, {json{{"t", "skill_try_use_result"}, {"request_id", "skill_1"}, {"success", false}}.dump()});
    EXPECT_TRUE(s.skillRequestPending);
    deliver(link, {json{{"t", "skill_try_use_result"}, {"request_id", s.skillRequestId}, {"success", "0"},
                        {"message", "Schon verbraucht"}}
                       .dump()});
    EXPECT_FALSE(s.skillRequestPending);
    EXPECT_EQ(s.floatingTexts.back().text, "Schon verbraucht");
    EXPECT_EQ(s.floatingTexts.back().colour, 0xFF44AAFFu);
    EXPECT_TRUE(web.bookings("skill_try_use").empty());
}

TEST_F(SkillReservation, UnansweredRequestFailsAfterOnePointEightSeconds) {
    const int link = ready();
    ArenaScreen& s = *screen;
    const std::string id = s.skillRequestId;
    clock.now = s.skillRequestDeadline - 0.01;
    frame();
    EXPECT_TRUE(s.skillRequestPending);
    clock.now += 0.01;
    frame();
    EXPECT_FALSE(s.skillRequestPending);
    EXPECT_EQ(s.skillRequestId, "");
    EXPECT_EQ(s.floatingTexts.back().text, "Arena-Server antwortet nicht.");
    // The use the server may hold is given back at once, and its late grant too.
    ASSERT_TRUE(serverHas(link, "skill_use_rollback", 1));
    deliver(link, {json{{"t", "skill_try_use_result"}, {"request_id", id}, {"success", true}}.dump()});
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_TRUE(web.bookings("skill_try_use").empty());
    EXPECT_FALSE(s.skillActive);
    ASSERT_TRUE(serverHas(link, "skill_use_rollback", 2));
    for (const json& rollback : sent(link, "skill_use_rollback"))
        EXPECT_EQ(rollback, (json{{"t", "skill_use_rollback"}, {"request_id", id}}));
}

TEST_F(SkillReservation, RefusedBookingRollsTheUseBack) {
    web.arena->scriptAction("skill_try_use",
                            standin::ArenaBackEnd::Answer{200, R"({"success":0,"skill_cooldown_remaining":12.5})"});
    const int link = ready();
    ArenaScreen& s = *screen;
    const std::string id = s.skillRequestId;
    deliver(link, {json{{"t", "skill_try_use_result"}, {"request_id", id}, {"success", true}, {"uses_remaining", 1}}.dump()});
    ASSERT_TRUE(framesUntil([&] { return !s.skillRequestPending; }));
    EXPECT_FALSE(s.skillActive);
    EXPECT_EQ(s.floatingTexts.back().text, "Skill-Cooldown: noch 13s");
    EXPECT_NEAR(s.skillCooldownLeft, 12.5, 0.5);
    ASSERT_TRUE(serverHas(link, "skill_use_rollback", 1));
    EXPECT_EQ(sent(link, "skill_use_rollback")[0], (json{{"t", "skill_use_rollback"}, {"request_id", id}}));
}

// ---- State messages

TEST_F(ArenaLink, StatesAreRationedUnlessForced) {
    const int link = joinedScreen();
    ArenaScreen& s = *screen;
    const struct {
        double advance;
        bool moving;
        bool force;
        bool sends;
    } steps[] = {
        {1.0, false, false, false},  // standing still after a standing state sends nothing
        {0.001, true, false, true},   {0.05, true, false, false}, {0.02, true, false, true},
        {0.01, false, false, true},  // one standing state after a run of moving ones
        {0.01, false, false, false},  {0.001, false, true, true}, {0.001, true, true, true},
    };
    std::size_t expected = 1;  // the forced state of the join
    int i = 0;
    for (const auto& step : steps) {
        clock.now += step.advance;
        s.sendState(step.moving, step.force);
        EXPECT_EQ(s.lastStateAt == clock.now, step.sends) << "step " << i++;
        if (step.sends) ++expected;
    }
    // A ping behind them: once it is there, every state sent before it is too.
    const std::size_t pings = sent(link, "client_ping").size();
    s.socket.send(json{{"t", "client_ping"}});
    ASSERT_TRUE(serverHas(link, "client_ping", pings + 1));
    const std::vector<json> states = sent(link, "state");
    ASSERT_EQ(states.size(), expected);
    EXPECT_EQ(states[1]["isMoving"], true);
    EXPECT_EQ(states[1]["act"], "walk");
    EXPECT_EQ(states[3]["isMoving"], false);
    EXPECT_EQ(states[3]["anim"], "idle");
}

TEST_F(ArenaLink, NothingIsSentBeforeTheJoinOrTheSpawn) {
    ArenaScreen& s = enter(7);
    std::promise<HttpResponse> level;
    s.levelRequest = level.get_future();
    ASSERT_TRUE(framesUntil([&] { return s.socket.state.load() == ArenaSocket::Open; }));
    s.sendState(true, true);
    EXPECT_EQ(s.lastStateAt, 0.0);
}

TEST_F(ArenaLink, SkillTimersCountByFrameTime) {
    ArenaScreen& s = enter(3);
    s.skillCooldownLeft = 1.0;
    s.checkSkillTimeout(0.4f);
    EXPECT_NEAR(s.skillCooldownLeft, 0.6, 1e-6);
    s.checkSkillTimeout(1.0f);
    EXPECT_EQ(s.skillCooldownLeft, 0.0);

    s.skillActive = true;
    s.pickupSkillActive = true;
    s.pickupSkillName = "Fund";
    s.activeSkillName = "Mutige Abwehr";
    s.skillActiveLeft = 0.5;
    s.skillCooldownLeft = 0.0;
    s.checkSkillTimeout(0.5f);
    EXPECT_FALSE(s.skillActive);
    EXPECT_FALSE(s.pickupSkillActive);
    EXPECT_EQ(s.pickupSkillName, "");
    EXPECT_EQ(s.activeSkillName, "");
    // A pickup skill leaves no cool-down.
    EXPECT_EQ(s.skillCooldownLeft, 0.0);
}

// Credits the server sent before a way out, still in the link's inbox when the
// way out begins (no frame has read them, or only the frame's 32), are booked
// as a frame would have booked them, once each: the server counted them. They
// are read in their order: the second life of a creature credited without a
// kill_uid, credited behind its respawn, is booked too.
enum class LinkEnd { Leave, DeathByAPlayer, Switch, Reconnection };

struct CreditsCase {
    const char* name;
    LinkEnd end;
};

void PrintTo(const CreditsCase& c, std::ostream* out) { *out << c.name; }

class CreditsInTheInbox : public ArenaLink, public ::testing::WithParamInterface<CreditsCase> {};

TEST_P(CreditsInTheInbox, AreBookedWhenTheLinkCloses) {
    web.arena->scriptAction("kill_enemy", standin::ArenaBackEnd::Answer{200, R"({"success":true})"});
    const int link = joinedScreen();
    ArenaScreen& s = *screen;
    s.world.localMaxHp = 60.0;
    s.world.localHp = 40.0;
    // A creature's first life, read by a frame and booked: keyed by its id.
    const json lifeWithoutUid = {{"t", "enemy_kill_credit"}, {"enemy_id", 300}, {"event_token", "life-tok"}};
    s.dispatchEvent(lifeWithoutUid);
    ASSERT_TRUE(pumpUntil([&] { return s.bookedKillKeys.count("enemy_db:300") > 0; }));
    // More than a frame reads: a reconnection's frame leaves some behind.
    constexpr int kKills = 60;
    std::vector<std::string> credits;
    for (int i = 0; i < kKills; ++i)
        credits.push_back(json{{"t", "enemy_kill_credit"},
                               {"enemy_id", 100 + i},
                               {"kill_uid", "inbox-" + std::to_string(i)},
                               {"event_token", "tok-" + std::to_string(i)},
                               {"kill_sig", "sig-" + std::to_string(i)}}
                              .dump());
    credits.push_back(json{{"t", "crate_destroy_credit"}, {"crate_id", 77}, {"event_token", "crate-tok"}}.dump());
    credits.push_back(
        json{{"t", "pvp_kill"}, {"target_id", 31}, {"kill_uid", "inbox-pvp"}, {"event_token", "pvp-tok"}}.dump());
    // Its second life.
    credits.push_back(json{{"t", "object_spawn"}, {"kind", "enemy"}, {"id", 300}, {"x", 2}, {"z", 3}}.dump());
    credits.push_back(lifeWithoutUid.dump());
    const std::size_t texts = credits.size();
    ASSERT_TRUE(arenaServer.pushMany(link, std::move(credits)));
    ASSERT_TRUE(arena_test::waitFor([&] { return s.socket.pending() >= texts; }, [] {}));

    // The way out's own steps, without the frames that would read the inbox.
    const auto leaveFor = [&](const std::function<void()> start) {
        start();
        ASSERT_TRUE(arena_test::waitFor([&] { return app.requestedScreen == ScreenId::MainFrame; }, [&] {
            clock.now += 0.05;
            s.watchLeaveAndDeath();
            s.pumpRequests();
        }));
    };
    switch (GetParam().end) {
    case LinkEnd::Leave:
        leaveFor([&] { s.requestLeave(); });
        break;
    case LinkEnd::DeathByAPlayer:
        leaveFor([&] { s.dispatchEvent({{"t", "death_reason"}, {"reason", "pvp"}}); });
        break;
    case LinkEnd::Switch:
        s.softSwitchArena(2);
        break;
    case LinkEnd::Reconnection:
        ASSERT_TRUE(arenaServer.drop(link));
        ASSERT_TRUE(arena_test::waitFor([&] { return s.socket.state.load() == ArenaSocket::Closed; }, [] {}));
        // The frame that sees the link down reads its 32; the reconnection comes 3 s later.
        frame();
        ASSERT_GT(s.reconnectAt, 0.0);
        clock.now = s.reconnectAt;
        frame();
        ASSERT_EQ(s.reconnectAt, 0.0);
        break;
    }
    EXPECT_EQ(s.socket.pending(), 0u);

    // Every booking to its end (the stand-in books each at once), then the
    // posts of each credit: a credit read twice would be posted twice.
    ASSERT_TRUE(arena_test::waitFor([&] { return s.requests.empty(); }, [&] {
        for (const PendingRequest& r : s.requests)
            if (!r.started && r.dueAt > clock.now) clock.now = r.dueAt;
        s.pumpRequests();
    }));
    const auto postsOf = [&](const std::string& action, const std::string& key) {
        std::map<std::string, int> posts;
        for (const json& b : web.bookings(action)) ++posts[b.contains(key) ? b.at(key).dump() : ""];
        return posts;
    };
    std::map<std::string, int> kills = postsOf("kill_enemy", "kill_uid");
    EXPECT_EQ(kills.size(), static_cast<std::size_t>(kKills + 1));
    for (int i = 0; i < kKills; ++i) EXPECT_EQ(kills[json("inbox-" + std::to_string(i)).dump()], 1) << i;
    EXPECT_EQ(postsOf("kill_enemy", "db_id")["300"], 2) << "both lives";
    EXPECT_EQ(postsOf("crate_destroyed", "db_id"), (std::map<std::string, int>{{"77", 1}}));
    EXPECT_EQ(postsOf("pvp_kill", "kill_uid"), (std::map<std::string, int>{{R"("inbox-pvp")", 1}}));
    // Counted once each: the kills, the creature's key (once in a session) and
    // the player kill, in the session end's sums where the way out ends the
    // session, else in the totals kept.
    if (GetParam().end == LinkEnd::Leave || GetParam().end == LinkEnd::DeathByAPlayer) {
        const std::vector<json> ends = web.bookings("finish_arena_session");
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0]["kills"], kKills + 2);
    } else {
        EXPECT_EQ(app.session.arenaTotals.kills, kKills + 2);
        EXPECT_EQ(app.session.arenaTotals.killKeys.size(), static_cast<std::size_t>(kKills + 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CreditsInTheInbox,
                         ::testing::Values(CreditsCase{"Leave", LinkEnd::Leave},
                                           CreditsCase{"DeathByAPlayer", LinkEnd::DeathByAPlayer},
                                           CreditsCase{"Switch", LinkEnd::Switch},
                                           CreditsCase{"Reconnection", LinkEnd::Reconnection}),
                         [](const auto& param) { return std::string(param.param.name); });

// A leave or a death ends the session with a sum of what the visit earned:
// each credit counted once, those still unread in the link's inbox when the
// way out begins too; a kill credited again while its first post is on the
// wire (posted twice, counted once) is not counted again, whether the repeat
// comes before the session end or after the back end accepted it, and neither
// is a crate credited again after the end. The unread texts are read in their
// order: a creature's second life, credited behind its respawn (which frees
// the kill key of a creature credited without a kill_uid), is posted. The
// totals the next visit starts from hold none of them, but for a creature's
// second life credited after the accepted end, behind its respawn: that one
// counts for the next visit.
enum class SessionEnding { Leave, DeathByAPlayer };
enum class Unread {
    Credits,
    RepeatOfAKillInFlight,
    RepeatAfterTheEnd,
    SecondLifeBehindItsRespawn,
    RepeatOfACrateAfterTheEnd,
    SecondLifeAfterTheEnd
};

struct SessionEndCase {
    const char* name;
    SessionEnding ending;
    Unread unread;
};

void PrintTo(const SessionEndCase& c, std::ostream* out) { *out << c.name; }

class SessionEndCounts : public ArenaLink, public ::testing::WithParamInterface<SessionEndCase> {};

TEST_P(SessionEndCounts, EachCreditOnceInItsOwnVisit) {
    const SessionEndCase& c = GetParam();
    const json booked = {{"success", true}};
    if (c.unread == Unread::RepeatOfAKillInFlight || c.unread == Unread::RepeatAfterTheEnd) {
        // Long enough that the first post of the kill in flight is still on the
        // wire when the session end has been accepted.
        web.arena->scriptAction("kill_enemy", standin::ArenaBackEnd::Answer{200, booked.dump(), std::chrono::seconds(4)});
    } else {
        web.arena->scriptAction("kill_enemy", standin::ArenaBackEnd::Answer{200, booked.dump()});
    }
    const bool crateRepeat = c.unread == Unread::RepeatOfACrateAfterTheEnd;
    if (crateRepeat) {
        // The screen stays through two more saves: the repeat is read and answered meanwhile.
        web.arena->scriptActionTimes("save_protection", standin::ArenaBackEnd::Answer{200, R"({"success":false})"}, 2);
    }
    const int link = joinedScreen();
    ArenaScreen& s = *screen;
    s.applyHudData({{"exit_delay_seconds", 1}});
    s.world.localMaxHp = 60.0;
    s.world.localHp = 40.0;
    const auto kill = [](const std::string& uid) {
        return json{{"t", "enemy_kill_credit"}, {"enemy_id", 300}, {"kill_uid", uid}, {"event_token", "t-" + uid},
                    {"kill_sig", "s-" + uid}};
    };
    // A creature credited without a kill_uid: keyed by its id.
    const json lifeWithoutUid = {{"t", "enemy_kill_credit"}, {"enemy_id", 300}, {"event_token", "t-life"},
                                 {"kill_sig", "s-life"}};
    const json crate = {{"t", "crate_destroy_credit"}, {"crate_id", 77}, {"event_token", "crate-tok"}};
    const auto unread = [&](std::vector<std::string> texts) {
        const std::size_t before = s.socket.pending();
        const std::size_t n = texts.size();
        ASSERT_TRUE(arenaServer.pushMany(link, std::move(texts)));
        ASSERT_TRUE(arena_test::waitFor([&] { return s.socket.pending() >= before + n; }, [] {}));
    };
    const auto postsFor300 = [&] {
        std::size_t n = 0;
        for (const json& b : web.bookings("kill_enemy")) n += b.value("db_id", 0) == 300 ? 1 : 0;
        return n;
    };

    int expectedKills = 0;
    int expectedCrates = 0;
    std::size_t expectedPostsFor300 = 0;
    int expectedNextKills = 0;
    std::set<std::string> expectedNextKillKeys;
    switch (c.unread) {
    case Unread::Credits: {
        std::vector<std::string> credits;
        for (int i = 0; i < 10; ++i) credits.push_back(kill("unread-" + std::to_string(i)).dump());
        credits.push_back(
            json{{"t", "pvp_kill"}, {"target_id", 31}, {"kill_uid", "unread-pvp"}, {"event_token", "pvp-tok"}}.dump());
        unread(std::move(credits));
        expectedKills = 11;
        expectedPostsFor300 = 10;
        break;
    }
    case Unread::RepeatOfAKillInFlight:
    case Unread::RepeatAfterTheEnd:
        // Read by a frame and posted; the back end holds the post.
        s.dispatchEvent(kill("in-flight"));
        ASSERT_TRUE(pumpUntil([&] { return !web.bookings("kill_enemy").empty(); }));
        if (c.unread == Unread::RepeatOfAKillInFlight) unread({kill("in-flight").dump()});
        expectedKills = 1;
        break;
    case Unread::SecondLifeBehindItsRespawn:
        // The first life read by a frame and booked; its respawn and the second
        // life's credit, unread. The key is counted once in a session.
        s.dispatchEvent(lifeWithoutUid);
        ASSERT_TRUE(pumpUntil([&] { return s.bookedKillKeys.count("enemy_db:300") > 0; }));
        unread({json{{"t", "object_spawn"}, {"kind", "enemy"}, {"id", 300}, {"x", 2}, {"z", 3}, {"hp", 50}, {"max", 50}}
                    .dump(),
                lifeWithoutUid.dump()});
        expectedKills = 1;
        expectedPostsFor300 = 2;
        break;
    case Unread::SecondLifeAfterTheEnd:
        // The first life read by a frame and booked; the second comes after the end.
        s.dispatchEvent(lifeWithoutUid);
        ASSERT_TRUE(pumpUntil([&] { return s.bookedKillKeys.count("enemy_db:300") > 0; }));
        expectedKills = 1;
        expectedPostsFor300 = 2;
        expectedNextKills = 1;
        expectedNextKillKeys = {"enemy_db:300"};
        break;
    case Unread::RepeatOfACrateAfterTheEnd:
        // Read by a frame, booked and counted.
        s.dispatchEvent(crate);
        ASSERT_TRUE(pumpUntil([&] { return app.session.arenaTotals.crates == 1; }));
        // The repeat's post: no answer the client can read.
        web.arena->scriptAction("crate_destroyed", standin::ArenaBackEnd::Answer{500, ""});
        expectedCrates = 1;
        break;
    }

    // The way out's own steps, without the frames that would read the inbox,
    // but for the crate's repeat, which frames read once the end is accepted.
    if (c.ending == SessionEnding::Leave) s.requestLeave();
    else s.dispatchEvent({{"t", "death_reason"}, {"reason", "pvp"}});
    const bool afterTheEnd =
        c.unread == Unread::RepeatAfterTheEnd || crateRepeat || c.unread == Unread::SecondLifeAfterTheEnd;
    bool repeated = false;
    const auto cratePostOnItsWay = [&] {
        return std::any_of(s.requests.begin(), s.requests.end(), [](const PendingRequest& r) {
            return r.body.find("crate_destroyed") != std::string::npos;
        });
    };
    ASSERT_TRUE(arena_test::waitFor([&] { return app.requestedScreen == ScreenId::MainFrame; }, [&] {
        // The repeat's answer comes while the test clock stands.
        if (!(crateRepeat && repeated && cratePostOnItsWay())) clock.now += 0.05;
        if (crateRepeat && repeated) {
            s.handleSocket();
            s.dispatchEvents();
        }
        s.watchLeaveAndDeath();
        s.pumpRequests();
        // Once the back end has accepted the session end, before the link closes.
        if (afterTheEnd && !repeated && s.leaveFinishing && !web.bookings("finish_arena_session").empty() &&
            s.leaveStatusText.empty() && app.session.arenaTotals.killKeys.empty() &&
            app.session.arenaTotals.crateKeys.empty()) {
            repeated = true;
            if (c.unread == Unread::SecondLifeAfterTheEnd)
                unread({json{{"t", "object_spawn"}, {"kind", "enemy"}, {"id", 300}, {"x", 2}, {"z", 3}}.dump(),
                        lifeWithoutUid.dump()});
            else
                unread({crateRepeat ? crate.dump() : kill("in-flight").dump()});
        }
    }));
    EXPECT_EQ(repeated, afterTheEnd);
    if (crateRepeat) {
        EXPECT_EQ(web.bookings("crate_destroyed").size(), 2u);
        // Its answer was read by the screen, not left to the outbox: else the row proves nothing.
        EXPECT_FALSE(cratePostOnItsWay());
    }
    if (expectedPostsFor300 > 0) {
        EXPECT_TRUE(pumpUntil([&] { return postsFor300() >= expectedPostsFor300; }));
        EXPECT_EQ(postsFor300(), expectedPostsFor300);
    }

    const std::vector<json> ends = web.bookings("finish_arena_session");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["kills"], expectedKills);
    EXPECT_EQ(ends[0]["crates"], expectedCrates);
    // What the next visit starts from, once this screen has gone.
    screen.reset();
    const ArenaSessionTotals& next = app.session.arenaTotals;
    EXPECT_EQ(next.kills, expectedNextKills);
    EXPECT_EQ(next.killKeys, expectedNextKillKeys);
    EXPECT_EQ(next.crates, 0);
    EXPECT_TRUE(next.crateKeys.empty()) << *next.crateKeys.begin();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionEndCounts,
    ::testing::Values(
        SessionEndCase{"LeaveWithCreditsUnread", SessionEnding::Leave, Unread::Credits},
        SessionEndCase{"DeathWithCreditsUnread", SessionEnding::DeathByAPlayer, Unread::Credits},
        SessionEndCase{"LeaveWithARepeatOfAKillInFlight", SessionEnding::Leave, Unread::RepeatOfAKillInFlight},
        SessionEndCase{"DeathWithARepeatOfAKillInFlight", SessionEnding::DeathByAPlayer, Unread::RepeatOfAKillInFlight},
        SessionEndCase{"LeaveWithARepeatAfterTheEnd", SessionEnding::Leave, Unread::RepeatAfterTheEnd},
        SessionEndCase{"DeathWithARepeatAfterTheEnd", SessionEnding::DeathByAPlayer, Unread::RepeatAfterTheEnd},
        SessionEndCase{"LeaveWithASecondLifeBehindItsRespawn", SessionEnding::Leave, Unread::SecondLifeBehindItsRespawn},
        SessionEndCase{"DeathWithASecondLifeBehindItsRespawn", SessionEnding::DeathByAPlayer,
                       Unread::SecondLifeBehindItsRespawn},
        SessionEndCase{"LeaveWithARepeatOfACrateAfterTheEnd", SessionEnding::Leave, Unread::RepeatOfACrateAfterTheEnd},
        SessionEndCase{"DeathWithARepeatOfACrateAfterTheEnd", SessionEnding::DeathByAPlayer,
                       Unread::RepeatOfACrateAfterTheEnd},
        SessionEndCase{"LeaveWithASecondLifeAfterTheEnd", SessionEnding::Leave, Unread::SecondLifeAfterTheEnd},
        SessionEndCase{"DeathWithASecondLifeAfterTheEnd", SessionEnding::DeathByAPlayer,
                       Unread::SecondLifeAfterTheEnd}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
