#pragma once
// Reactions of the arena stand-in to what a client sends, keyed by the received
// message type, each switchable:
//   enemy_hit  lowers the scripted creature's HP by "dmg" and answers
//              {"t":"enemy_dmg","id","dmg","hp","max"}; at 0 also
//              {"t":"object_destroyed","kind":"enemy","id"}
//   crate_hit  lowers the scripted crate's HP by 1 and answers
//              {"t":"crate_dmg","id","hp","max"}; at 0 also {"t":"crate_destroy","id"}
//   pvp_hit    lowers the scripted player's HP by "dmg" and answers
//              {"t":"hp_delta","id","dmg","hp","max"}
//   net_apply, sleep_spawn, player_blind, player_dust, xandira_poison
//              come back as the event of that type with victim_id (the sent
//              target), enemy_id, x, z and duration_sec
//   belrok_whip comes back with caster_id (the user id of the latest join),
//              range_m 3.5 and duration_sec 5
//   chat       echoes the line back in its scope: {"t":"chat","msg_id","id",
//              "name","text","scope","clan_id"}, with "to_name" for a private
//              line; sender id, name and clan are those of the last join
//              (id 1 and "Spieler" before any)
//   get_users  answers {"t":"users_list","players":[{"name","name_color","league_label"}]}
//              with the players set by setUsers (three by default)
//   skill_try_use  answers {"t":"skill_try_use_result","request_id" (echoed),
//              "success","uses_remaining","message"}: granted while uses are
//              left (3 at the start), else refused; switchable to refuse
//              always, to answer after 1.8 s, or to stay silent
// Hits on ids that are not scripted are not answered. The hit that brings a
// creature, crate or player to 0 also credits the hitter, with proofs numbered
// from one counter (n):
//   creature  {"t":"enemy_kill_credit","enemy_id","kill_uid":"kill-uid-n",
//              "event_token":"kill-token-n","kill_sig":"kill-sig-n"}
//   crate     {"t":"crate_destroy_credit","crate_id","event_token":"crate-token-n",
//              "event_uid":"crate-uid-n","drop_gen"} (drop_gen n with drop
//              proofs switched on, else 0), then {"t":"arena_coins"} with one
//              silver coin of the crate's id at the coin place
//   player    {"t":"pvp_kill","target_id","kill_uid":"pvp-uid-n","killed_at",
//              "damage_done","target_protection":0,"event_token":"pvp-token-n",
//              "kill_sig":"pvp-sig-n"}
// Switches: repeated credits (each credit sent twice, the copy 50 ms later);
// drop proofs; rewards persisted (after each credit a {"t":"reward_persisted"}
// with the running kills, crates and the silver and gold of the coins picked
// so far at a set value each; a pickup itself sends none, so the client's own
// loot reply is never raced); killing the player once when
// a given type arrives ({"t":"pvp_hit","to":"self"} with the damage, then
// {"t":"death_reason","reason":"pvp"} and {"t":"pvp_down","id"}).
// Besides, any received type can be given scripted pushes (a pvp_hit to
// "self", another player's attack, flame_throw or flame_spawn), sent each time
// that type arrives. Thread-safe: the server calls react on its own thread.
//
// A reactions file (vlm_arena_standin --reactions FILE) holds
//   {"creatures": {"501": 300}, "crates": {"7": 3}, "players": {"77": 500},
//    "off": ["pvp_hit"], "on": {"attack": [{"at": 0.1, "msg": {...}}]},
//    "users": [{"name": "Anna", "name_color": "#FF4040", "league_label": "Gold"}],
//    "repeat_credits": true, "drop_proofs": true, "coin_at": [0, 2],
//    "persist": {"silver": 25, "gold": 2},
//    "kill_player": {"on": "attack", "id": 4242, "attacker_id": 555, "dmg": 9999}}

#include "tests/standin/ArenaStandIn.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace standin {

class ArenaReactions {
public:
    enum class SkillAnswer { Grant, Refuse, Late, Silent };
    void setSkillAnswer(SkillAnswer answer);
    int skillUsesLeft() const;
    void setCreature(int32_t id, double hp);
    void setCrate(int32_t id, double hp);
    void setPlayer(int64_t id, double hp);
    // Switches the reaction to a received type on or off (all on at the start).
    void enable(const std::string& receivedType, bool on);
    // The players online that get_users lists: a JSON array of player records.
    void setUsers(const std::string& playersJson);
    // Pushes sent each time a message of the type arrives, after its reaction.
    void script(const std::string& receivedType, std::vector<ArenaPush> pushes);
    // Each credit twice: the arena server's repeated delivery.
    void repeatCredits(bool on);
    // Crate credits carry drop_gen n instead of 0.
    void sendDropProofs(bool on);
    // Where the coin of a destroyed crate lies.
    void setCoinPlace(double x, double z);
    // reward_persisted after each credit, a coin picked before worth these.
    void persistRewards(double silverPerCoin, double goldPerCoin);
    // The next message of the type is answered with a lethal pvp_hit, death_reason and pvp_down for ownId.
    void killPlayerOn(const std::string& receivedType, int64_t ownId, int64_t attackerId, double damage);

    // What to send back for one received text.
    std::vector<ArenaPush> react(const std::string& text);

    std::optional<double> creatureHp(int32_t id) const;
    std::optional<double> crateHp(int32_t id) const;
    std::optional<double> playerHp(int64_t id) const;

    // Fills the reactions from a reactions file's text; false with why filled when malformed.
    bool load(const std::string& text, std::string& why);

private:
    struct Health {
        double hp = 0.0;
        double max = 0.0;
    };
    mutable std::mutex mutex_;
    std::map<int32_t, Health> creatures_;
    std::map<int32_t, Health> crates_;
    std::map<int64_t, Health> players_;
    std::set<std::string> off_;
    std::map<std::string, std::vector<ArenaPush>> scripted_;
    int64_t joinedUserId_ = 0;
    // The last join's sender, for chat echoes.
    int64_t chatUserId_ = 1;
    std::string chatName_ = "Spieler";
    int64_t chatClanId_ = 0;
    int chatEchoes_ = 0;
    std::string users_ = R"([{"name":"Anna","name_color":"#FF4040","league_label":"Gold"},)"
                         R"({"name":"Bob","name_color":"#40C0FF","league_label":""},)"
                         R"({"name":"Carla Maria","name_color":"","league_label":"Bronze"}])";
    SkillAnswer skillAnswer_ = SkillAnswer::Grant;
    int skillUses_ = 3;

    struct Persisted {
        double silverPerCoin = 0.0;
        double goldPerCoin = 0.0;
        int32_t kills = 0;
        int32_t crates = 0;
        double silver = 0.0;
        double gold = 0.0;
    };
    struct Kill {
        std::string on;
        int64_t ownId = 0;
        int64_t attackerId = 0;
        double damage = 0.0;
    };
    void credit(std::vector<ArenaPush>& out, const nlohmann::json& message);
    void persist(std::vector<ArenaPush>& out);

    int64_t credits_ = 0;
    bool repeatCredits_ = false;
    bool dropProofs_ = false;
    double coinX_ = 0.0;
    double coinZ_ = 0.0;
    std::optional<Persisted> persisted_;
    std::optional<Kill> kill_;
};

}  // namespace standin
