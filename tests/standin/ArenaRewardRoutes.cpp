// The stand-in's reward bookings, per PHPSESSID: each proof is honoured once,
// SP and coins run on, and a level is crossed at 1600 SP and every 400 after.
#include "tests/standin/ArenaRoutes.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace standin {

namespace {

using nlohmann::json;

constexpr double kKillSp = 120.0;
constexpr double kPvpSp = 60.0;
constexpr double kCrateSp = 15.0;
constexpr double kLootSp = 5.0;

// A missing key and a value that is not a string both give an empty text, so the callers treat a
// malformed proof like an absent one.
std::string text(const json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Level 5 is the lowest result. From 1600 SP on, each full 400 adds one: 1999 gives 8 and 2000
// gives 9.
int levelFor(double sp) {
    if (sp < 900.0) return 5;
    if (sp < 1200.0) return 6;
    if (sp < 1600.0) return 7;
    return 8 + static_cast<int>(std::floor((sp - 1600.0) / 400.0));
}

json drops() {
    return json::array({{{"name", "Runenaxt"}, {"rarity", "rare"}, {"image_path", "/assets/images/arena/drop_runenaxt.png"}},
                        {{"name", "Wolfszahn"}, {"amount", 2}},
                        {{"name", "Schweinenase"}, {"amount", 1}},
                        {{"name", "Lederriemen"}, {"rarity_label", "Normal"}}});
}

}  // namespace

// Returns nullopt only for actions that are not rewards, so the caller can try its other handlers;
// refusals come back as a reply text. The lock is held from the ledger lookup to the end, so the
// duplicate check and the booking are one step.
std::optional<std::string> ArenaBackEnd::rewardReply(const std::string& session, const std::string& action,
                                                     const std::string& bodyText) {
    if (action != "kill_enemy" && action != "pvp_kill" && action != "crate_destroyed" && action != "loot_crate")
        return std::nullopt;
    const json body = json::parse(bodyText, nullptr, false);
    if (!body.is_object()) return json({{"success", false}, {"message", "bad_request"}}).dump();
    std::lock_guard lock(mutex_);
    // The first reward of a session creates its ledger here.
    RewardLedger& ledger = rewards_[session];

    if (action == "loot_crate") {
        // The token is checked before the uid is recorded, so a refused request does not use up
        // its uid.
        if (text(body, "event_token").empty()) return json({{"success", false}, {"message", "loot_token_required"}}).dump();
        const std::string uid = text(body, "event_uid");
        // insert reports false for a uid already booked. Without a uid there is nothing to
        // compare, and the pickup is booked each time.
        if (!uid.empty() && !ledger.lootUids.insert(uid).second)
            return json({{"success", false}, {"duplicate_loot_ignored", true}}).dump();
        const std::string type = text(body, "pickup_coin_type");
        json reply = {{"success", true}, {"type", type}};
        // A jackpot changes neither coin total, and any other type, even a missing one, counts as
        // silver. All of them earn the loot SP.
        if (type == "gold") {
            ledger.gold += 2.0;
            reply["amount"] = 2.0;
        } else if (type == "jackpot") {
            reply["amount"] = 150.0;
            reply["event_items"] = json::array({{{"name", "Goldener Zahn"}}});
        } else {
            ledger.silver += 25.5;
            reply["amount"] = 25.5;
        }
        ledger.sp += kLootSp;
        reply["session_silver"] = ledger.silver;
        reply["session_gold"] = ledger.gold;
        reply["amount_sp"] = kLootSp;
        reply["new_sp"] = ledger.sp;
        return reply.dump();
    }

    if (text(body, "event_token").empty())
        return json({{"success", false}, {"message", "event_token_required"}}).dump();
    const std::string uid = text(body, action == "crate_destroyed" ? "event_uid" : "kill_uid");
    // Creature and player kills share one set, so a kill_uid used for one is a duplicate for the
    // other; crates have their own.
    std::set<std::string>& seen = action == "crate_destroyed" ? ledger.eventUids : ledger.killUids;
    if (!uid.empty() && !seen.insert(uid).second)
        return json({{"success", false}, {action == "pvp_kill" ? "duplicate_kill" : "duplicate_kill_ignored", true}})
            .dump();
    const double amount = action == "kill_enemy" ? kKillSp : action == "pvp_kill" ? kPvpSp : kCrateSp;
    ledger.sp += amount;
    json reply = {{"success", true}, {"amount", amount}, {"new_sp", ledger.sp}};
    // The level fields appear only when the stored level rises. From level 7 at 1590 SP, a
    // creature's 120 makes 1710, hence level 8 with damages 72 and 54.
    if (const int level = levelFor(ledger.sp); level > ledger.level) {
        ledger.level = level;
        reply["new_level"] = level;
        reply["static_base_damage"] = 40 + 4 * level;
        reply["active_weapon_damage"] = 30 + 3 * level;
    }
    if (action == "kill_enemy") reply["amount_paragon"] = 1;
    if (action != "pvp_kill") reply["drops"] = drops();
    return reply.dump();
}

}  // namespace standin
