/*
 * Plays the server's side of a fight: it keeps hit points for creatures, crates and players, and
 * answers each received text with the messages that follow from it. The setters, or load from a
 * JSON text, prepare that state; react then parses a text, changes the state and returns the
 * pushes, built-in answers first, then a pending player kill, then scripted messages. Every public
 * call takes the one mutex for itself, so they may come from different threads. credit and persist
 * take no lock and rely on react holding it.
 */
#include "tests/standin/ArenaReactions.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace standin {

using nlohmann::json;

// The value becomes both current and full HP, so setting an id again restores it after a kill.
// With 0 it counts as dead from the start, and hits on it get no answer.
void ArenaReactions::setCreature(int32_t id, double hp) {
    std::lock_guard lock(mutex_);
    creatures_[id] = Health{hp, hp};
}

void ArenaReactions::setCrate(int32_t id, double hp) {
    std::lock_guard lock(mutex_);
    crates_[id] = Health{hp, hp};
}

void ArenaReactions::setPlayer(int64_t id, double hp) {
    std::lock_guard lock(mutex_);
    players_[id] = Health{hp, hp};
}

// Kept as text and parsed at each get_users; text that is not a JSON array is answered there with
// an empty list.
void ArenaReactions::setUsers(const std::string& playersJson) {
    std::lock_guard lock(mutex_);
    users_ = playersJson;
}

// Switching a type off silences its built-in answer, its script and a player kill waiting for it.
// It also stops the bookkeeping: with join off, the user id and chat name are not taken over.
void ArenaReactions::enable(const std::string& receivedType, bool on) {
    std::lock_guard lock(mutex_);
    if (on)
        off_.erase(receivedType);
    else
        off_.insert(receivedType);
}

// Replaces the type's earlier script, so an empty list removes it. The pushes are sent in addition
// to the built-in answer; to have them alone, no single call is enough, as switching the type off
// drops both.
void ArenaReactions::script(const std::string& receivedType, std::vector<ArenaPush> pushes) {
    std::lock_guard lock(mutex_);
    scripted_[receivedType] = std::move(pushes);
}

void ArenaReactions::setSkillAnswer(SkillAnswer answer) {
    std::lock_guard lock(mutex_);
    skillAnswer_ = answer;
}

// Falls by one with each granted skill_try_use; refused requests leave it alone.
int ArenaReactions::skillUsesLeft() const {
    std::lock_guard lock(mutex_);
    return skillUses_;
}

void ArenaReactions::repeatCredits(bool on) {
    std::lock_guard lock(mutex_);
    repeatCredits_ = on;
}

void ArenaReactions::sendDropProofs(bool on) {
    std::lock_guard lock(mutex_);
    dropProofs_ = on;
}

void ArenaReactions::setCoinPlace(double x, double z) {
    std::lock_guard lock(mutex_);
    coinX_ = x;
    coinZ_ = z;
}

// Starts the session's sums afresh. Until this is called no reward_persisted is sent and picked-up
// coins are not counted.
void ArenaReactions::persistRewards(double silverPerCoin, double goldPerCoin) {
    std::lock_guard lock(mutex_);
    persisted_ = Persisted{};
    persisted_->silverPerCoin = silverPerCoin;
    persisted_->goldPerCoin = goldPerCoin;
}

// One kill waits at a time: a second call replaces the first, and the kill is gone once it has
// been played.
void ArenaReactions::killPlayerOn(const std::string& receivedType, int64_t ownId, int64_t attackerId, double damage) {
    std::lock_guard lock(mutex_);
    kill_ = Kill{receivedType, ownId, attackerId, damage};
}

namespace {

constexpr std::chrono::milliseconds kRepeatedCreditAfter{50};

// Accepts numbers and numbers written as strings, so 12 and "12" are the same. A missing key,
// another type or a string that does not begin with a number gives 0.
double numberOf(const json& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end()) return 0.0;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) return std::strtod(it->get<std::string>().c_str(), nullptr);
    return 0.0;
}

ArenaPush now(const json& m) { return ArenaPush{std::chrono::milliseconds(0), m.dump()}; }

}  // namespace

// The repeat is the same text, uid and token included, 50 ms later, so a client can tell it from a
// second kill. It does not raise the kill or crate count.
void ArenaReactions::credit(std::vector<ArenaPush>& out, const json& message) {
    out.push_back(now(message));
    if (repeatCredits_) out.push_back(ArenaPush{kRepeatedCreditAfter, message.dump()});
}

// Sends running totals, not the latest gain. Callers raise their count first, so the message
// already includes the kill or crate it follows.
void ArenaReactions::persist(std::vector<ArenaPush>& out) {
    if (!persisted_) return;
    out.push_back(now({{"t", "reward_persisted"},
                       {"session_kills", persisted_->kills},
                       {"session_crates", persisted_->crates},
                       {"session_silver", persisted_->silver},
                       {"session_gold", persisted_->gold}}));
}

std::vector<ArenaPush> ArenaReactions::react(const std::string& text) {
    const json m = json::parse(text, nullptr, false);
    // m is const, and operator[] on a const object needs the key to exist, so contains has to come
    // first.
    if (!m.is_object() || !m.contains("t") || !m["t"].is_string()) return {};
    const std::string type = m["t"].get<std::string>();
    std::lock_guard lock(mutex_);
    std::vector<ArenaPush> out;
    if (!off_.count(type)) {
        if (type == "enemy_hit") {
            const auto id = static_cast<int32_t>(numberOf(m, "enemy_id"));
            // The check for HP above zero makes death happen once: later hits on a dead creature
            // get no answer and no second credit. Unknown ids are ignored as well.
            if (auto it = creatures_.find(id); it != creatures_.end() && it->second.hp > 0.0) {
                // Negative damage counts as 0, so a hit cannot heal. The answer names the damage
                // asked for, not the HP lost: 40 HP hit twice for 25 goes to 15, then to 0, and
                // both answers say 25.
                const double dmg = std::max(numberOf(m, "dmg"), 0.0);
                it->second.hp = std::max(it->second.hp - dmg, 0.0);
                out.push_back(now({{"t", "enemy_dmg"}, {"id", id}, {"dmg", dmg}, {"hp", it->second.hp},
                                   {"max", it->second.max}}));
                if (it->second.hp <= 0.0) {
                    out.push_back(now({{"t", "object_destroyed"}, {"kind", "enemy"}, {"id", id}}));
                    // Creatures, crates and players share this counter, so no number is used
                    // twice: after kill-uid-1 a broken crate gets crate-uid-2.
                    const std::string n = std::to_string(++credits_);
                    credit(out, {{"t", "enemy_kill_credit"},
                                 {"enemy_id", id},
                                 {"kill_uid", "kill-uid-" + n},
                                 {"event_token", "kill-token-" + n},
                                 {"kill_sig", "kill-sig-" + n}});
                    if (persisted_) ++persisted_->kills;
                    persist(out);
                }
            }
        } else if (type == "crate_hit") {
            const auto id = static_cast<int32_t>(numberOf(m, "crate_id"));
            if (auto it = crates_.find(id); it != crates_.end() && it->second.hp > 0.0) {
                // A crate loses one point a hit, whatever the message says, so 3 HP take three
                // hits.
                it->second.hp = std::max(it->second.hp - 1.0, 0.0);
                out.push_back(now({{"t", "crate_dmg"}, {"id", id}, {"hp", it->second.hp}, {"max", it->second.max}}));
                if (it->second.hp <= 0.0) {
                    out.push_back(now({{"t", "crate_destroy"}, {"id", id}}));
                    // The number also serves as drop_gen when drop proofs are on; otherwise
                    // drop_gen is 0.
                    const int64_t serial = ++credits_;
                    const std::string n = std::to_string(serial);
                    credit(out, {{"t", "crate_destroy_credit"},
                                 {"crate_id", id},
                                 {"event_token", "crate-token-" + n},
                                 {"event_uid", "crate-uid-" + n},
                                 {"drop_gen", dropProofs_ ? serial : 0}});
                    // The coin takes over the crate's id but lies at the place given to
                    // setCoinPlace, as crates have no position here. It is sent once, even when
                    // credits are repeated.
                    out.push_back(now({{"t", "arena_coins"},
                                       {"coins", json::array({{{"id", id}, {"x", coinX_}, {"z", coinZ_}, {"drop_type", "silver"}}})}}));
                    if (persisted_) ++persisted_->crates;
                    persist(out);
                }
            }
        } else if (type == "join") {
            // Ids pass through a double, which is exact up to 2 to the power of 53. The id stays 0
            // for a join without one, while chat then speaks as user 1.
            joinedUserId_ = static_cast<int64_t>(numberOf(m, "user_id"));
            chatUserId_ = joinedUserId_ != 0 ? joinedUserId_ : 1;
            // A join without a name keeps the earlier one; a missing clan_id, by contrast, sets
            // the clan to 0.
            if (m.contains("name") && m["name"].is_string()) chatName_ = m["name"].get<std::string>();
            chatClanId_ = static_cast<int64_t>(numberOf(m, "clan_id"));
        } else if (type == "net_apply" || type == "sleep_spawn" || type == "player_blind" || type == "player_dust" ||
                   type == "xandira_poison") {
            // The effect comes back as the event every client gets, its victim named.
            json event = {{"t", type},
                          {"victim_id", static_cast<int64_t>(numberOf(m, "target"))},
                          {"enemy_id", static_cast<int32_t>(numberOf(m, "enemy_id"))},
                          {"x", numberOf(m, "x")},
                          {"z", numberOf(m, "z")}};
            // Passed on only when the request had it, so a missing duration stays missing instead
            // of turning into 0.
            if (m.contains("duration_sec")) event["duration_sec"] = numberOf(m, "duration_sec");
            out.push_back(now(event));
        } else if (type == "belrok_whip") {
            // Nothing is read from the request: the caster is the user of the latest join, and
            // range and duration are fixed.
            out.push_back(now({{"t", "belrok_whip"}, {"caster_id", joinedUserId_}, {"range_m", 3.5}, {"duration_sec", 5}}));
        } else if (type == "chat") {
            // m is const: operator[] on a key it lacks would read past the object.
            const auto said = m.find("text");
            // The sender's id, name and clan come from the join, not from the chat text. Counting
            // the echoes gives equal lines different msg_ids, echo-1 and echo-2.
            json line = {{"t", "chat"},          {"msg_id", "echo-" + std::to_string(++chatEchoes_)},
                         {"id", chatUserId_},    {"name", chatName_},
                         {"text", said != m.end() && said->is_string() ? *said : json("")},
                         {"scope", m.value("scope", json("world"))}, {"clan_id", chatClanId_}};
            // Copied as received, whatever its type, and left out when the request has none.
            if (const auto to = m.find("to_name"); to != m.end()) line["to_name"] = *to;
            out.push_back(now(line));
        } else if (type == "get_users") {
            json players = json::parse(users_, nullptr, false);
            if (!players.is_array()) players = json::array();
            out.push_back(now({{"t", "users_list"}, {"players", players}}));
        } else if (type == "skill_try_use" && skillAnswer_ != SkillAnswer::Silent) {
            // Echoed with its own JSON type, so a number stays a number and the client can match
            // the answer to its request.
            const json id = m.contains("request_id") ? m["request_id"] : json("");
            // A grant needs a use left, and with Refuse none is spent. uses_remaining is read
            // after the deduction: with one use left the answer is success and 0, the next one a
            // refusal and 0.
            const bool grant = skillAnswer_ != SkillAnswer::Refuse && skillUses_ > 0;
            if (grant) --skillUses_;
            json result = {{"t", "skill_try_use_result"}, {"request_id", id}, {"success", grant},
                           {"uses_remaining", skillUses_}};
            if (!grant) result["message"] = "Keine Nutzung frei.";
            ArenaPush push = now(result);
            // Only the sending is late. The use is already spent when the request arrives, so
            // skillUsesLeft falls before the client hears of it.
            if (skillAnswer_ == SkillAnswer::Late) push.after = std::chrono::milliseconds(1800);
            out.push_back(std::move(push));
        } else if (type == "pvp_hit") {
            const auto id = static_cast<int64_t>(numberOf(m, "target"));
            if (auto it = players_.find(id); it != players_.end() && it->second.hp > 0.0) {
                const double dmg = std::max(numberOf(m, "dmg"), 0.0);
                it->second.hp = std::max(it->second.hp - dmg, 0.0);
                out.push_back(now({{"t", "hp_delta"}, {"id", id}, {"dmg", dmg}, {"hp", it->second.hp},
                                   {"max", it->second.max}}));
                if (it->second.hp <= 0.0) {
                    // The serial goes into killed_at too, so later kills have later times.
                    // damage_done is the player's full HP, not the damage of the last hit.
                    const int64_t serial = ++credits_;
                    const std::string n = std::to_string(serial);
                    credit(out, {{"t", "pvp_kill"},
                                 {"target_id", id},
                                 {"kill_uid", "pvp-uid-" + n},
                                 {"killed_at", std::to_string(1700000000000 + serial)},
                                 {"damage_done", it->second.max},
                                 {"target_protection", 0},
                                 {"event_token", "pvp-token-" + n},
                                 {"kill_sig", "pvp-sig-" + n}});
                    if (persisted_) ++persisted_->kills;
                    persist(out);
                }
            }
        } else if (type == "coin_pickup" && persisted_) {
            // A pickup without a type counts as silver, and other kinds add nothing. There is no
            // answer here; the sum goes out with the next kill or broken crate.
            const json kind = m.value("type", json("silver"));
            if (kind == "gold") persisted_->gold += persisted_->goldPerCoin;
            else if (kind == "silver") persisted_->silver += persisted_->silverPerCoin;
        }
        // Comes after the built-in answer to the same text and in a fixed order: the hit, the
        // reason, then the player going down. The reset makes it happen once.
        if (kill_ && kill_->on == type) {
            out.push_back(now({{"t", "pvp_hit"}, {"to", "self"}, {"dmg", kill_->damage}, {"attacker_id", kill_->attackerId}}));
            out.push_back(now({{"t", "death_reason"}, {"reason", "pvp"}}));
            out.push_back(now({{"t", "pvp_down"}, {"id", kill_->ownId}}));
            kill_.reset();
        }
    }
    // Stands outside the block above, so the switched-off types are checked again. The pushes are
    // copied and the script kept, so every text of this type gets them.
    if (auto it = scripted_.find(type); it != scripted_.end() && !off_.count(type))
        out.insert(out.end(), it->second.begin(), it->second.end());
    return out;
}

// Tells an unknown creature, nullopt, from a dead one, which stays in the map with 0.
std::optional<double> ArenaReactions::creatureHp(int32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = creatures_.find(id);
    return it == creatures_.end() ? std::nullopt : std::optional<double>(it->second.hp);
}

std::optional<double> ArenaReactions::crateHp(int32_t id) const {
    std::lock_guard lock(mutex_);
    auto it = crates_.find(id);
    return it == crates_.end() ? std::nullopt : std::optional<double>(it->second.hp);
}

std::optional<double> ArenaReactions::playerHp(int64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = players_.find(id);
    return it == players_.end() ? std::nullopt : std::optional<double>(it->second.hp);
}

// Sections are applied as they are read, in the order of the code, so after a false the earlier
// ones remain in force. Unknown keys are ignored, and `why` is written only on failure.
bool ArenaReactions::load(const std::string& text, std::string& why) {
    const json file = json::parse(text, nullptr, false);
    if (!file.is_object()) {
        why = "not a JSON object";
        return false;
    }
    // A missing section is fine; a value that is not a number ends the reading, with the entries
    // before it already set. Keys are read as decimal numbers, and one that does not start with a
    // number becomes id 0.
    const auto healths = [&](const char* key, auto set) {
        if (!file.contains(key)) return true;
        if (!file[key].is_object()) return false;
        for (const auto& [id, hp] : file[key].items()) {
            if (!hp.is_number()) return false;
            set(std::strtoll(id.c_str(), nullptr, 10), hp.template get<double>());
        }
        return true;
    };
    if (!healths("creatures", [this](long long id, double hp) { setCreature(static_cast<int32_t>(id), hp); }) ||
        !healths("crates", [this](long long id, double hp) { setCrate(static_cast<int32_t>(id), hp); }) ||
        !healths("players", [this](long long id, double hp) { setPlayer(static_cast<int64_t>(id), hp); })) {
        why = "creatures, crates and players map ids to numbers";
        return false;
    }
    // Only a literal true counts. False, another type or a missing key changes nothing, so a file
    // cannot switch off what was on before.
    const auto flag = [&](const char* key) { return file.contains(key) && file[key].is_boolean() && file[key].get<bool>(); };
    if (flag("repeat_credits")) repeatCredits(true);
    if (flag("drop_proofs")) sendDropProofs(true);
    if (file.contains("coin_at")) {
        const json& at = file["coin_at"];
        if (!at.is_array() || at.size() != 2 || !at[0].is_number() || !at[1].is_number()) {
            why = "coin_at is [x, z]";
            return false;
        }
        setCoinPlace(at[0].get<double>(), at[1].get<double>());
    }
    if (file.contains("persist")) {
        const json& values = file["persist"];
        if (!values.is_object()) {
            why = "persist maps silver and gold to a coin's worth";
            return false;
        }
        // A metal left out is worth 0, and even an empty object turns the reward messages on. With
        // {"silver": 2} three silver coins add up to 6.
        persistRewards(values.value("silver", 0.0), values.value("gold", 0.0));
    }
    if (file.contains("kill_player")) {
        const json& kill = file["kill_player"];
        if (!kill.is_object() || !kill.contains("on") || !kill["on"].is_string()) {
            why = "kill_player needs on, the type that triggers it";
            return false;
        }
        // Only `on` is required; ids left out become 0 and the damage 9999.
        killPlayerOn(kill["on"].get<std::string>(), kill.value("id", int64_t{0}), kill.value("attacker_id", int64_t{0}),
                     kill.value("dmg", 9999.0));
    }
    if (file.contains("off")) {
        if (!file["off"].is_array()) {
            why = "off is a list of types";
            return false;
        }
        // Entries that are not strings are skipped without an error.
        for (const json& type : file["off"])
            if (type.is_string()) enable(type.get<std::string>(), false);
    }
    if (file.contains("on")) {
        if (!file["on"].is_object()) {
            why = "on maps types to lists of timed messages";
            return false;
        }
        for (const auto& [type, list] : file["on"].items()) {
            if (!list.is_array()) {
                why = "on." + type + " is not a list";
                return false;
            }
            // Collected per type and stored only when the whole list is good, so a bad entry
            // leaves this type's earlier script in place.
            std::vector<ArenaPush> pushes;
            for (const json& entry : list) {
                if (!entry.is_object() || !entry.contains("msg")) {
                    why = "on." + type + " entries need msg";
                    return false;
                }
                // Given in seconds: 1.5 becomes 1500 ms. A missing, negative or non-numeric time
                // means at once.
                const double at = entry.contains("at") && entry["at"].is_number() ? entry["at"].get<double>() : 0.0;
                pushes.push_back(ArenaPush{std::chrono::milliseconds(static_cast<int64_t>(std::max(at, 0.0) * 1000.0)),
                                           entry["msg"].dump()});
            }
            script(type, std::move(pushes));
        }
    }
    if (file.contains("users")) {
        if (!file["users"].is_array()) {
            why = "users is a list of players";
            return false;
        }
        setUsers(file["users"].dump());
    }
    return true;
}

}  // namespace standin
