#pragma once
// What the tests of alloys, the vendor, the head-up display data and the
// special skill share: a joined screen of arena 7 whose first head-up display
// reply is in, the stand-in arena server's reactions, and what the screen sent
// read after a marker sent last has arrived (so "nothing sent" is observed).
#include "tests/arena/ArenaTestSupport.h"
#include "tests/standin/ArenaReactions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace gear_test {

using arena_test::json;

class Gear : public arena_test::ArenaFixture {
protected:
    // Arena 7, joined, the entry answered and the first head-up display reply applied;
    // the player at the origin with an empty world.
    ArenaScreen& joinedScreen() {
        arenaServer.onText([this](int, const std::string& text) { return reactions.react(text); });
        enter(7);
        link = upgradedConnection();
        EXPECT_TRUE(framesUntil([&] {
            return screen->joined && screen->spawned && !screen->entryBookingInFlight && screen->hudApplied &&
                   screen->requests.empty();
        }));
        ArenaScreen& s = *screen;
        s.world.enemies.clear();
        s.world.players.clear();
        s.world.crates.clear();
        s.playerX = 0.0f;
        s.playerZ = 0.0f;
        s.world.localHp = 1000.0;
        s.world.localMaxHp = 1000.0;
        return s;
    }

    std::vector<json> sent(const std::string& type) { return sentBeforeMarker(link, type); }

    // Waits (drawing frames) until the stand-in holds at least n texts of the type.
    bool serverHas(const std::string& type, std::size_t n) {
        return framesUntil([&] { return arena_test::sentOfType(connection(link), type).size() >= n; });
    }

    // Pushes texts to the screen and draws frames until a marker state after them is applied.
    void deliver(std::vector<std::string> texts) {
        texts.push_back(json{{"t", "state"}, {"id", 999}, {"x", 1}, {"z", 1}}.dump());
        ASSERT_TRUE(arenaServer.pushMany(link, std::move(texts)));
        ASSERT_TRUE(framesUntil([&] { return screen->world.players.count(999) > 0; }));
        screen->world.players.erase(999);
    }

    standin::ArenaReactions reactions;
    int link = 0;
};

}  // namespace gear_test
