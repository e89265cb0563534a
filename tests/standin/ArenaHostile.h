#pragma once
// A hostile arena server, for checking that the client stays whole against
// one: what the arena stand-in program plays with --hostile. Fixtures only.
//
// Until a client asks for the hostile sequence, every join gets a plain
// crowded arena within two seconds: 200 gladiators and 200 creatures named
// with eight letters and 100 short chat lines. The text {"t":"stand_in_hostile"}
// starts the sequence on its link, whose world stays:
//   that link: numbers out of range (coordinates of 1e30, durations, HP and
//        levels of 1e300), a text nested 100,000 deep, 500 kill credits at
//        once, 2,000 made-up creature models, gladiator kinds and weapon
//        models (100 figures of each kind every 0.75 s), and last a text of
//        50 MB, more than a client reads: it closes with 1009;
//   the next join: 10,000 texts at once, more than a client's inbox holds:
//        it closes with 1008;
//   every later join: the arena again with names, kinds, colours and
//        difficulties of 20 KB and chat lines of 64 KB, over half a minute.
// A part left out is not sent. Without the 50 MB text the burst comes on the
// first link, without either the long arena does; without the names part the
// later joins get the plain arena.

#include "tests/standin/ArenaStandIn.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace standin {

struct HostileParts {
    bool names = true;
    bool numbers = true;
    bool models = true;
    bool deep = true;
    bool kills = true;
    bool hugeText = true;
    bool burst = true;

    // "all", "none", or a comma list of names, numbers, models, deep, kills,
    // huge, burst; nullopt for any other word.
    static std::optional<HostileParts> parse(const std::string& list);
};

inline constexpr int kHostileGladiators = 200;
inline constexpr int kHostileCreatures = 200;
inline constexpr int kHostileChatLines = 100;
inline constexpr int kHostileMadeUpNames = 2000;
inline constexpr int kHostileKills = 500;
inline constexpr int kHostileBurst = 10000;
inline constexpr int kHostileDepth = 100000;
inline constexpr std::size_t kHostileNameBytes = 20 * 1024;
inline constexpr std::size_t kHostileLineBytes = 64 * 1024;
inline constexpr std::size_t kHostileHugeTextBytes = std::size_t{50} << 20;
// The first gladiator's and the first creature's ids; the others follow.
inline constexpr int64_t kHostileFirstGladiator = 600001;
inline constexpr int32_t kHostileFirstCreature = 1001;
// The text that starts the sequence.
inline constexpr const char* kHostileStart = R"({"t":"stand_in_hostile"})";

class HostileArena {
public:
    explicit HostileArena(HostileParts parts = {});

    // What answers a received text: the arena or a part of the sequence for a
    // join, the first part for the start; nothing for any other text. Any thread.
    std::vector<ArenaPush> answer(const std::string& text);
    // Joins answered since the start; 0 before it.
    int hostileJoins() const;

private:
    // serial: the how-many-th arena served, which keeps its chat lines' ids apart.
    std::vector<ArenaPush> arena(bool hostileNames, int serial) const;
    std::vector<ArenaPush> firstPart(int serial);
    std::vector<ArenaPush> burst() const;

    HostileParts parts_;
    mutable std::mutex mutex_;
    bool started_ = false;
    bool burstSent_ = false;
    int joinsSinceStart_ = 0;
    int served_ = 0;
};

}  // namespace standin
