#pragma once
// The arena screen's rewards: credits booked once, SP and levels, the death
// booking. Data only: ArenaScreen derives from it so that its methods name
// these members unqualified; the methods live under arena/combat/ (Bookings,
// CoinLoot, Progress, Drops, Death).

#include "frontend/Requests.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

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
    // The kill and crate keys the accepted session end booked (ArenaLeave.cpp):
    // the totals forget them, so a repeated credit or a late answer that names
    // one must not count it again in the next session.
    std::set<std::string> endedKillKeys;
    std::set<std::string> endedCrateKeys;

    // ---- Coin loot (CoinLoot.cpp)
    std::set<std::string> bookedCoinKeys;  // "crate:type" granted during this visit
    std::set<std::string> coinsInFlight;   // "crate:type" with a loot_crate request on its way
    // A coin asked again later: waits here, not among the timed calls, so that
    // the App's outbox can take it over when the screen goes first.
    struct CoinRetry {
        double dueAt = 0.0;  // arena clock
        int32_t crateId = 0;
        std::string type;
        std::string token;
        std::string uid;
        std::string pickupSeq;
        glm::vec3 pos{0.0f};
        int32_t attempt = 0;
    };
    std::vector<CoinRetry> coinRetries;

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
