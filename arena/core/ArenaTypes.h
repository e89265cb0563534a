#pragma once
// Records of the arena core: queued bookings, the level's contents, the arena
// list and the online players.

#include "services/Http.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

// Called once on the main thread when a booking has finished, failed or not: the
// reply body as a JSON object (empty when it was none) and the whole response.
using RequestCallback = std::function<void(const nlohmann::json& reply, const HttpResponse& response)>;

// Where a credit's booking stands in its posts: the request carries it, so
// that the App's outbox posts it again by the same rule (retryBooking,
// RequestQueue.h) once the screen that queued it is gone.
struct BookingRetry {
    enum class Kind : uint8_t { None, Creature, Player, Crate, Coin };
    Kind kind = Kind::None;
    int32_t attempts = 0;  // posts after the first so far
    double delay = 0.0;    // seconds from the last answer to the next post
};

struct PendingRequest {
    std::future<HttpResponse> future;
    RequestCallback callback;
    double dueAt = 0.0;  // arena clock
    std::string url;
    std::string body;  // compact JSON; empty for a GET
    bool started = false;
    // A booking of the player's way out of this arena: started when due even
    // while ArenaScreen::kMaxRequestsInFlight others run.
    bool wayOut = false;
    // Dropped, not handed to the outbox, when its screen goes: a read whose
    // answer only that screen wanted (every GET), or a position in the arena
    // the player has left.
    bool diesWithScreen = false;
    BookingRetry retry;
};

struct FireZone {
    float x = 0.0f;
    float z = 0.0f;
    float radius = 4.0f;  // at least 1
};

// One object of the level's "trees" list.
struct DecorObject {
    float x = 0.0f;
    float z = 0.0f;
    float scale = 1.0f;
    float rotation = 0.0f;  // yaw, radians
    float stretch = 1.0f;   // across the width, 0.1..20
    float y = -1.0f;
    std::string modelPath;
    bool isImage = false;
    bool upright = false;
    bool blocksWalk = false;
    bool isHole = false;
    bool vegetation = false;  // a tree or bush that birds rise from; read once with the level
    // Row-major, maskWidth cells per row; a non-zero cell blocks walking.
    int32_t maskWidth = 0;
    int32_t maskHeight = 0;
    std::vector<uint8_t> maskCells;
    bool maskResolved = false;
};

// A creature template of the level, filling what the server's record leaves open.
struct LevelEnemy {
    std::string modelPath;
    std::string scale;  // the text as sent
    std::string type;
    std::string name;
    std::string difficulty;
    bool elefantNewFile = false;
    bool loeweNewFile = false;
    bool hasYawOffset = false;
    float yawOffset = 0.0f;
    int32_t level = 1;  // at least 1
};

// At least two ground points (x, z).
using SpawnLine = std::vector<std::pair<float, float>>;

struct WalkBounds {
    float minX = -75.0f;
    float maxX = 75.0f;
    float minZ = -75.0f;
    float maxZ = 75.0f;
};

// Distances from the origin: the fight area is x in [-left, right], z in [-bottom, top].
struct FightRect {
    float left = 65.0f;
    float right = 65.0f;
    float top = 65.0f;
    float bottom = 65.0f;
};

struct ArenaListEntry {
    int32_t id = 0;
    std::string name;
    std::string author;
    std::string clan;
    std::string imagePath;
    int32_t playerCount = 0;
    int32_t maxPlayers = 35;
    int32_t minLevel = 1;
    bool passwordRequired = false;
};

struct OnlineUser {
    std::string name;
    std::string nameColor;  // as the server sends it
    std::string leagueLabel;
};

// A call the combat code schedules for a later frame.
struct DelayedCall {
    double dueAt = 0.0;  // arena clock
    std::function<void()> call;
};

// The walk-block overlay as a worker decodes it: one alpha byte per pixel.
struct OverlayPicture {
    bool ok = false;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> cells;  // width x height, row-major
};

// The overlay from a local picture file, on a worker: not ok when the file does
// not decode or a side is over maxSide (refused by its header before decoding).
OverlayPicture decodeWalkOverlay(const std::string& file, int32_t maxSide);
