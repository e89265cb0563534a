#pragma once
// The client's copy of what the arena server reports: other players,
// creatures, crates, coins, skill pickups, chat, kill feed, the notices that
// refuse or end a session, and the own HP. Main thread only; filled by
// applyMessage (ArenaMessages.cpp), smoothed by update, read by the screen.

#include "ui/TextRows.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

struct RemotePlayer {
    int64_t id = 0;
    std::string name;
    std::string title;
    std::string character;  // message key "char": chooses the gladiator model
    std::string nameColor;
    int32_t level = 0;
    int32_t trainingTier = 1;  // always 1..3
    int64_t clanId = 0;
    float targetX = 0.0f;
    float targetZ = 0.0f;
    float ry = 0.0f;
    float x = 0.0f;  // displayed, moved toward the target by ArenaWorld::update
    float z = 0.0f;
    bool hasPosition = false;
    bool isMoving = false;
    bool mapSafeActive = false;
    std::string anim = "idle";
    double hp = 100.0;
    double maxHp = 100.0;
    std::string weaponModel;  // from "assets/" on when the server sent a longer path
    std::string weaponName;
    std::string weaponBone;
    std::string dust;  // "", "tin", "fire", "poison" or "gold"
    float weaponX = 0.0f;
    float weaponY = 0.08f;
    float weaponZ = 0.02f;
    float weaponRx = 1.57f;
    float weaponRy = 0.0f;
    float weaponRz = 0.0f;
    float weaponScale = 1.0f;
    bool hasWeaponTransform = false;
    bool hpKnown = false;
    int64_t transformedUntil = 0;  // milliseconds since the Unix epoch, 0 for none
    bool departed = false;         // left while dead: kept only as a corpse
    // Screen state: the world never writes these.
    double deadSince = 0.0;
    bool lionActive = false;
    bool bearActive = false;
    double lionUntil = 0.0;
    double bearUntil = 0.0;
    std::string skillName;
    bool skillActive = false;
};

struct Enemy {
    int32_t id = 0;
    std::string type;
    std::string name;
    float targetX = 0.0f;
    float targetZ = 0.0f;
    float ry = 0.0f;
    float x = 0.0f;
    float z = 0.0f;
    double hp = 0.0;
    double max = 0.0;  // hp <= 0 with max > 0 is a dead creature
    std::string anim = "idle";
    bool streamedOut = false;
    std::string modelPath;
    std::string scaleText;  // as sent; a number arrives with six decimals
    bool redTint = false;
    bool elefantNewFile = false;
    bool loeweNewFile = false;
    bool hasYawOffset = false;
    float yawOffset = 0.0f;  // degrees
    int32_t level = 1;       // never below 1
    std::string difficulty;
};

struct Crate {
    int32_t id = 0;
    float x = 0.0f;
    float z = 0.0f;
    double hp = 0.0;
    double max = 0.0;  // hp <= 0 with max > 0 is broken and not drawn
};

struct Coin {
    int32_t crateId = 0;  // also the coin's id toward the server
    float x = 0.0f;
    float z = 0.0f;
    std::string kind = "silver";  // "gold", "silver" or "jackpot"
    // Screen state.
    float spin = 0.0f;
    bool pickupSent = false;
    double pickupSentAt = 0.0;
    bool seen = false;
    bool spawnedUnderPlayer = false;
    float spawnPlayerX = 0.0f;
    float spawnPlayerZ = 0.0f;
};

struct SkillPickup {
    int32_t crateId = 0;
    std::string uid;
    float x = 0.0f;
    float z = 0.0f;
    std::string name = "Spezialfähigkeit";
    float scale = 1.85f;  // never below 0.6
    // Screen state.
    float spin = 0.0f;
    bool seen = false;
    bool spawnedUnderPlayer = false;
    float spawnPlayerX = 0.0f;
    float spawnPlayerZ = 0.0f;
    bool taken = false;
};

struct ChatLine {
    std::string name;
    std::string text;
    std::string nameColor;
    bool system = false;  // notices and lines whose sender id is 0
    std::string scope = "world";  // "world", "clan" or "pn"
    int64_t senderId = 0;
    int64_t clanId = 0;
    bool bold = false;
    // Screen state: the text's rows as the chat wrapped them, made again only
    // when its width or font changes.
    mutable TextRows rows;
};

class ArenaWorld {
public:
    static constexpr std::size_t kMaxChatLines = 100;
    static constexpr std::size_t kMaxKillFeed = 6;
    static constexpr std::size_t kMaxSeenChatIds = 400;

    // Empties the session's content at a fresh connection. Chat lines and the
    // chat ids already taken stay, so a repeated chat message is still dropped.
    void reset();
    // Moves displayed positions of players and creatures toward their targets.
    void update(float dt);

    // One server message; unknown types change nothing. Never throws.
    void applyMessage(const nlohmann::json& message, int64_t ownUserId);
    void applyPlayer(const nlohmann::json& record, int64_t ownUserId);
    void applyEnemy(const nlohmann::json& record, bool snap);

    void addChatLine(ChatLine line);
    void spawnSkillPickup(int32_t crateId, const std::string& uid, float x, float z, const std::string& name,
                          float scale);
    void removeCratePickups(int32_t crateId);

    std::unordered_map<int64_t, RemotePlayer> players;
    std::unordered_map<int32_t, Enemy> enemies;
    std::unordered_map<int32_t, Crate> crates;
    std::unordered_map<int32_t, Coin> coins;  // keyed by the crate the coin dropped from
    // Keyed by uid, or "id:" and the crate id when the pickup has none.
    std::unordered_map<std::string, SkillPickup> skillPickups;
    std::deque<ChatLine> chatLines;
    std::deque<std::string> killFeed;
    std::deque<nlohmann::json> events;  // for the screen's event dispatch, in arrival order
    double localHp = -1.0;     // -1: not known yet
    double localMaxHp = -1.0;  // -1: not known yet
    std::string joinDeniedText;
    std::string sessionEndText;
    bool forceLogout = false;
    int32_t currentArenaId = 0;
    int32_t nextArenaHint = 0;
    int32_t expectedTotalEnemies = 0;
    int32_t expectedTotalCrates = 0;
    std::deque<std::string> seenChatIds;

private:
    void queueEvent(const nlohmann::json& message);
};

// Updates the weapon look of a player from a message.
void parseWeaponVisual(RemotePlayer& player, const nlohmann::json& message);
// The path from its first "assets/" on (a full URL or an absolute server path
// becomes a path under the asset root); other paths unchanged.
std::string assetsRelative(const std::string& path);
// True for exactly "gold", "silver" and "jackpot".
bool isCoinKind(const std::string& kind);
