#pragma once
// The stand-in's arena bookings, as the loading screen and the arena screen make them:
//   GET  /public/api/get_level.php?league=N[&_t=...]
//        -> api/get_level.php@league=N.json when the tree has it (the showcase
//           arenas 5, the camp's, and 12, with decor of every kind and creature
//           templates), for 41 to 50 the showcase arena 5 under one weather kind
//           each (rain, storm, thunder, snow, snowstorm, dust, sandstorm,
//           autumn_storm, sunny_storm, fog), else a small level of that arena
//           with a floor texture
//   POST /public/api/arena_client_enter.php {"arena_id":N} -> {"ok":true,"success":true,"arena_id":N}
//   POST /public/api/gameloop.php {"action":A,...}
//        -> by action: refresh_arena_entry_grant and the arena's bookings answer
//           {"success":true} (arena_join_bundle also with 2 skill uses left);
//           switch_weapon answers with the damage figures and durability of
//           the loader fixture's weapon of that inventory_id (unknown ids are
//           refused); spear_stock_use counts a stock per PHPSESSID down from
//           the fixture's spear's durability (at 0 a refusal);
//           any other action goes on to the fixture tree
//           (current_sp answers {"success":true,"current_sp":0})
//   GET or POST /public/api/client/arena_hud.php -> api/client/arena_hud.php.json
//   GET  /public/api/get_arena_list.php?current_arena=N&player_level=L
//        -> api/get_arena_list.php.json: 31 arenas and one with id 0, among
//           them a full one (12), one with a password (14), one for level 50
//           and up (21) and one with only a creator (9)
//   POST /public/api/arena_join_password_verify.php (form: arena_id, password)
//        -> {"success":true} for the password "vesta", else a refusal
// Tests script status, body and delay per gameloop action or per path, for
// good or for the next n requests; every request is in the server's request log.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace standin {

class Server;

class ArenaBackEnd {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::chrono::milliseconds delay{0};
    };

    // Until cleared, every gameloop booking of the action is answered so.
    void scriptAction(const std::string& action, Answer answer);
    // Only the next `times` bookings of the action; later ones get the usual answer.
    void scriptActionTimes(const std::string& action, Answer answer, int times);
    void clearAction(const std::string& action);
    // The same for one of the arena paths above ("/public/api/arena_client_enter.php").
    void scriptPath(const std::string& path, Answer answer);
    void clearPath(const std::string& path);

    // Used by the routes; an answer scripted for n bookings is used up by this call.
    std::optional<Answer> actionAnswer(const std::string& action) const;
    std::optional<Answer> pathAnswer(const std::string& path) const;
    // Takes `amount` spears from the session's stock, which starts at `initial`;
    // false (and the stock unchanged) when fewer are left. `left` is the stock after.
    bool takeSpears(const std::string& session, int initial, int amount, int& left);
    // The reward bookings kill_enemy, pvp_kill, crate_destroyed and loot_crate
    // of one PHPSESSID (ArenaRewardRoutes.cpp): the reply's JSON text, or
    // nothing for any other action.
    std::optional<std::string> rewardReply(const std::string& session, const std::string& action,
                                           const std::string& body);

private:
    struct Scripted {
        Answer answer;
        int remaining = -1;  // -1: until cleared
    };
    mutable std::mutex mutex_;
    mutable std::map<std::string, Scripted> actions_;
    std::map<std::string, Answer> paths_;
    std::map<std::string, int> spearStock_;  // by PHPSESSID
    // One session's reward ledger: proofs seen, running SP, level and coins.
    struct RewardLedger {
        std::set<std::string> killUids;
        std::set<std::string> eventUids;
        std::set<std::string> lootUids;
        double sp = 1240.0;
        int level = 7;
        double silver = 0.0;
        double gold = 0.0;
    };
    std::map<std::string, RewardLedger> rewards_;  // by PHPSESSID
};

// The routes share the returned back end.
std::shared_ptr<ArenaBackEnd> addArenaRoutes(Server& server);

inline constexpr const char* kLevelPath = "/public/api/get_level.php";
inline constexpr const char* kEnterPath = "/public/api/arena_client_enter.php";
inline constexpr const char* kGameloopPath = "/public/api/gameloop.php";
inline constexpr const char* kArenaHudPath = "/public/api/client/arena_hud.php";
inline constexpr const char* kArenaListPath = "/public/api/get_arena_list.php";
inline constexpr const char* kPasswordVerifyPath = "/public/api/arena_join_password_verify.php";
inline constexpr const char* kJoinTokenPath = "/public/api/arena_ws_join_token.php";
// The password of the stand-in's protected arenas.
inline constexpr const char* kArenaPassword = "vesta";
// The showcase arena and the first of its weather copies.
inline constexpr int kShowcaseArena = 5;
inline constexpr int kFirstWeatherArena = 41;

// The level fixture of arena 7, which uses every key of a level description.
inline constexpr int kFullLevelArena = 7;
inline constexpr const char* kWalkBlockOverlay = "/public/assets/images/arena/walk_block.png";

}  // namespace standin
