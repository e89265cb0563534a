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
// Hits on ids that are not scripted are not answered. Besides, any received
// type can be given scripted pushes (a pvp_hit to "self", another player's
// attack, flame_throw or flame_spawn), sent each time that type arrives.
// Thread-safe: the server calls react on its own thread.
//
// A reactions file (vlm_arena_standin --reactions FILE) holds
//   {"creatures": {"501": 300}, "crates": {"7": 3}, "players": {"77": 500},
//    "off": ["pvp_hit"], "on": {"attack": [{"at": 0.1, "msg": {...}}]},
//    "users": [{"name": "Anna", "name_color": "#FF4040", "league_label": "Gold"}]}

#include "tests/standin/ArenaStandIn.h"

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
};

}  // namespace standin
