#pragma once
// What the belt, item-effect, targeted-item and status-effect tests share: a
// screen without a link (nothing can be sent) or a joined one whose messages
// are read back from the arena stand-in, both on the test clocks.
#include "tests/arena/ArenaTestSupport.h"
#include "tests/standin/ArenaReactions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace item_test {

using arena_test::json;

inline BeltItem beltItem(int32_t slot, int64_t invId, const std::string& name, int32_t qty = 1) {
    BeltItem b;
    b.slot = slot;
    b.inv_id = invId;
    b.name = name;
    b.qty = qty;
    return b;
}

inline WeaponEntry weapon(int32_t slot, int64_t invId, const char* name) {
    WeaponEntry w;
    w.slot = slot;
    w.invId = invId;
    w.name = name;
    return w;
}

inline Enemy creatureAt(int32_t id, float x, float z) {
    Enemy e;
    e.id = id;
    e.x = e.targetX = x;
    e.z = e.targetZ = z;
    e.hp = e.max = 100.0;
    return e;
}

inline RemotePlayer playerAt(int64_t id, float x, float z, int64_t clan = 0) {
    RemotePlayer p;
    p.id = id;
    p.name = "rival" + std::to_string(id);
    p.x = p.targetX = x;
    p.z = p.targetZ = z;
    p.hasPosition = true;
    p.hp = p.maxHp = 100.0;
    p.clanId = clan;
    return p;
}

class ItemFixture : public arena_test::ArenaFixture {
protected:
    void SetUp() override {
        ArenaFixture::SetUp();
        setEpochClock([this] { return epochNow; });
    }
    void TearDown() override {
        setEpochClock(nullptr);
        ArenaFixture::TearDown();
    }

    // A screen whose link can never open, at the origin facing +z, its queue empty.
    ArenaScreen& quietScreen() {
        app.config.arena_ws_url = arena_test::deadWsUrl();
        ArenaScreen& s = enter(7);
        reset(s);
        return s;
    }

    // A joined screen of arena 7 at the origin facing +z, with an empty world.
    ArenaScreen& joinedScreen() {
        arenaServer.onText([this](int, const std::string& text) { return reactions.react(text); });
        enter(7);
        link = upgradedConnection();
        // The head-up display data in too, so it cannot replace a belt a test sets.
        EXPECT_TRUE(framesUntil(
            [&] { return screen->joined && screen->spawned && !screen->entryBookingInFlight && screen->hudApplied; }));
        reset(*screen);
        return *screen;
    }

    void reset(ArenaScreen& s) {
        s.requests.clear();
        s.floatingTexts.clear();
        s.world.enemies.clear();
        s.world.players.clear();
        s.world.crates.clear();
        s.playerX = 0.0f;
        s.playerZ = 0.0f;
        s.playerYaw = 0.0f;
        s.fightRect = FightRect{};
        s.world.localHp = 1000.0;
        s.world.localMaxHp = 1000.0;
    }

    std::vector<json> sent(const std::string& type) { return sentBeforeMarker(link, type); }

    // The bodies of the queued gameloop bookings of an action, not yet started or in flight.
    std::vector<json> queued(const std::string& action) const {
        std::vector<json> out;
        for (const PendingRequest& r : screen->requests) {
            json body = json::parse(r.body, nullptr, false);
            if (body.is_object() && body.value("action", "") == action) out.push_back(std::move(body));
        }
        return out;
    }

    std::size_t hudQueued() const {
        std::size_t n = 0;
        for (const PendingRequest& r : screen->requests) n += r.url.find("client/arena_hud.php") != std::string::npos;
        return n;
    }

    int64_t epochNow = 1'765'000'000'000;
    standin::ArenaReactions reactions;
    int link = 0;
};

}  // namespace item_test
