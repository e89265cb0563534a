#pragma once
// The arena screen's rewards: credits booked once, SP and levels, the death
// booking. Data only: ArenaScreen derives from it so that its methods name
// these members unqualified; the methods live under arena/combat/ (Bookings,
// CoinLoot, Progress, Drops, Death).

#include "frontend/Requests.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

struct ArenaRewardState {
    // ---- Kill and crate credits (Bookings.cpp)
    std::set<std::string> bookedKillKeys;  // confirmed by the back end during this visit
    // Creature kills keyed by id ("enemy_db:") with a booking on its way: a
    // respawn of the creature meanwhile must outlast that booking's reply.
    struct CreatureKillBookings {
        int32_t inFlight = 0;
        uint32_t respawns = 0;  // object_spawn messages of the id while any of them is on its way
    };
    std::map<std::string, CreatureKillBookings> creatureKillBookings;

    // ---- Coin loot (CoinLoot.cpp)
    std::set<std::string> bookedCoinKeys;  // "crate:type" granted during this visit
    std::set<std::string> coinsInFlight;   // "crate:type" with a loot_crate request on its way

    // ---- SP, levels and session totals (Progress.cpp)
    std::map<int32_t, double> levelTable;  // level -> least SP total
    int32_t maxLevel = 0;
    double spTotal = 0.0;
    bool spKnown = false;
    double levelUpAt = -100.0;

    // ---- Death booking (Death.cpp)
    bool deathBookInFlight = false;
    bool deathBooked = false;
    bool deathLockReadStarted = false;
    RequestSlot deathLockRead;  // the camp page read after a refused death booking
};
