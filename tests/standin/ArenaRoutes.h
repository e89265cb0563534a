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
//           use_item answers by the name of the item of the stand-in belt
//           (kStandInBelt) with that inventory_id: each effect with its keys, a
//           targeted item first with its select effect and range, then, asked
//           again with a <kind>_target_user_id or _enemy_id, <kind>_applied with
//           duration and cool-down; an accepted use takes one piece of the
//           session's stock (consumed, slot_remaining); an unknown id is refused.
//           net_used_on_enemy answers {"success":true}
//   GET or POST /public/api/client/arena_hud.php -> api/client/arena_hud.php.json
//        (with useStandInBelt(true) its "belt" is the stand-in belt)
//           use_alloy spends one dust of the session (tin, fire, poison) and
//           answers the charge and dust_inventory; without dust of the kind a
//           refusal with dust_inventory;
//           arena_vendor_buy sells the fixture's offers (the dust offers raise
//           the session's dust and answer dust_type; "vendor_sold_out" is refused);
//           skill_try_use counts the session's uses down (answering
//           arena_uses_remaining and skill_cooldown); at 0 a refusal with
//           skill_cooldown_remaining;
//   GET or POST /public/api/client/arena_hud.php -> api/client/arena_hud.php.json
//        in the chosen variant, with the session's dust and skill uses
//   GET  /public/api/get_arena_list.php?current_arena=N&player_level=L
//        -> api/get_arena_list.php.json: 31 arenas and one with id 0, among
//           them a full one (12), one with a password (14), one for level 50
//           and up (21) and one with only a creator (9)
//   POST /public/api/arena_join_password_verify.php (form: arena_id, password)
//        -> {"success":true} for the password "vesta", else a refusal
// Tests script status, body and delay per gameloop action or per path, for
// good, for the next n requests or for the first with each value of a body
// key; every request is in the server's request log.

#include <chrono>
#include <cstdint>
#include <functional>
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
    // The head-up display reply: the fixture, or it with levels as an array of
    // objects, with premium, or with premium and switch_cooldown_mult 0.5.
    enum class HudVariant { Fixture, LevelsArray, Premium, SwitchMult };
    // What one session has booked: dust (tin, fire, poison) and skill uses left.
    struct Stock {
        int tin = 0;
        int fire = 0;
        int poison = 0;
        int skillUses = 0;
    };

    // Until cleared, every gameloop booking of the action is answered so.
    void scriptAction(const std::string& action, Answer answer);
    // Only the next `times` bookings of the action; later ones get the usual answer.
    void scriptActionTimes(const std::string& action, Answer answer, int times);
    // The first booking of the action for each value of the body's text `key`
    // (for instance each kill_uid); later ones get what the action gets otherwise.
    void scriptFirstOfEach(const std::string& action, const std::string& key, Answer answer);
    void clearAction(const std::string& action);
    // The same for one of the arena paths above ("/public/api/arena_client_enter.php").
    void scriptPath(const std::string& path, Answer answer);
    void clearPath(const std::string& path);

    // Used by the routes; an answer scripted for n bookings is used up by this
    // call, one for the first of each value is taken for that value.
    std::optional<Answer> actionAnswer(const std::string& action, const std::string& body) const;
    std::optional<Answer> pathAnswer(const std::string& path) const;
    // Takes `amount` spears from the session's stock, which starts at `initial`;
    // false (and the stock unchanged) when fewer are left. `left` is the stock after.
    bool takeSpears(const std::string& session, int initial, int amount, int& left);
    // Takes one piece of an item from the session's stock, which starts at `initial`;
    // the pieces left after (0 when none was left to take).
    int takeItem(const std::string& session, int64_t invId, int initial);
    // The HUD data's belt becomes kStandInBelt (for good, until switched off).
    void useStandInBelt(bool on);
    bool standInBelt() const;

    void setHudVariant(HudVariant variant);
    HudVariant hudVariant() const;
    // Runs change on the session's stock (filled from `initial` the first time) and returns it after.
    Stock updateStock(const std::string& session, const Stock& initial, const std::function<void(Stock&)>& change);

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
    struct FirstOfEach {
        std::string key;
        Answer answer;
        std::set<std::string> seen;
    };
    mutable std::map<std::string, FirstOfEach> firstOfEach_;  // by action
    std::map<std::string, Answer> paths_;
    std::map<std::string, int> spearStock_;  // by PHPSESSID
    std::map<std::pair<std::string, int64_t>, int> itemStock_;  // by PHPSESSID and inventory id
    bool standInBelt_ = false;
    std::map<std::string, Stock> stock_;     // by PHPSESSID
    HudVariant hudVariant_ = HudVariant::Fixture;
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

// The stand-in belt: an item of every effect, the targeted ones included.
struct StandInBeltItem {
    int32_t slot;
    int64_t invId;
    const char* name;
    int32_t qty;
};
inline constexpr StandInBeltItem kStandInBelt[] = {
    {1, 7101, "Heiltrank", 3},          {2, 7102, "Schlaftrank", 2},       {3, 7103, "Waffen-\xC3\xB6l", 2},
    {4, 7104, "Blendtrank", 2},         {5, 7105, "Staub der Wirrnis", 2}, {6, 7106, "Xandira-Gift", 2},
    {7, 7107, "Fangnetz", 2},           {8, 7108, "Wurfnetz", 2},          {9, 7109, "Brandtrank", 2},
    {10, 7110, "Verwandlungsrolle", 1}, {10, 7111, "Rufrolle L\xC3\xB6we", 1}, {10, 7112, "Rufrolle B\xC3\xA4r", 1},
    {10, 7113, "Ring der Erfahrung", 1}, {10, 7114, "Reichweitenamulett", 1}, {10, 7115, "Belroks Peitsche", 1},
    {10, 7116, "Gl\xC3\xBC" "cksklee", 1},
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
