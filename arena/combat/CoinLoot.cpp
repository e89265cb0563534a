// Coins picked up: the loot booked with the back end under one pickup sequence
// per credit, asked again while the back end has not yet seen the server's
// record, and the grant shown over the player.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/CombatRules.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/JsonReaders.h"
#include "ui/Draw.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

using nlohmann::json;

namespace {

constexpr ImU32 kRefusalColour = 0xFF6688FF;
constexpr ImU32 kGrantColour = 0xFF37AFD4;
constexpr ImU32 kGoldColour = 0xFF00D7FF;
constexpr ImU32 kPlainColour = 0xFFC0C0C0;
constexpr ImU32 kEventItemColour = 0xFF0B86B8;
// Attempts after the first: at most 5 requests for one credit.
constexpr int32_t kLootRetries = 4;

bool isCoinType(const std::string& type) { return type == "silver" || type == "gold" || type == "jackpot"; }

// The pickup sequence's own generator, seeded once per process at first use.
uint32_t nextPickupRandom() {
    static std::mt19937 engine{std::random_device{}()};
    return static_cast<uint32_t>(engine() % 100000u);
}

// A session sum below 0 counts as none: no session can have collected it, and
// the kill bonus on it would work against the player.
const json* sessionSum(const json& reply, const char* key) {
    if (!reply.is_object()) return nullptr;
    auto it = reply.find(key);
    return it != reply.end() && it->is_number() && it->get<double>() >= 0.0 ? &*it : nullptr;
}

}  // namespace

void ArenaScreen::onCoinPickupCredit(const json& event) {
    const int32_t crateId = toInt32(jsonNumber(event, "crate_id", 0.0), 0);
    if (crateId <= 0) return;
    std::string type = jsonString(event, "type", "silver");
    if (!isCoinType(type)) type = "silver";
    const std::string pickupSeq = std::to_string(crateId) + "-" + type + "-" +
                                  std::to_string(toInt64(arenaNow() * 1000.0, 0)) + "-" +
                                  std::to_string(nextPickupRandom());
    const std::string key = std::to_string(crateId) + ":" + type;
    if (bookedCoinKeys.count(key)) return;
    const std::string token = jsonString(event, "event_token", "");
    // A repeated credit without a token is dropped while the coin's request is on its way.
    if (coinsInFlight.count(key) && token.empty()) return;
    fetchCoinLoot(crateId, type, token, jsonString(event, "event_uid", ""), pickupSeq,
                  glm::vec3(playerX, 0.0f, playerZ), 0);
}

void ArenaScreen::fetchCoinLootLater(int32_t crateId, const std::string& type, const std::string& token,
                                     const std::string& uid, const std::string& pickupSeq, glm::vec3 pos,
                                     int32_t attempt, double delay) {
    delayedCalls.push_back({arenaNow() + delay, [this, crateId, type, token, uid, pickupSeq, pos, attempt] {
                                fetchCoinLoot(crateId, type, token, uid, pickupSeq, pos, attempt);
                            }});
}

void ArenaScreen::fetchCoinLoot(int32_t crateId, const std::string& type, const std::string& token,
                                const std::string& uid, const std::string& pickupSeq, glm::vec3 pos, int32_t attempt) {
    const std::string key = std::to_string(crateId) + ":" + type;
    if (bookedCoinKeys.count(key)) return;
    coinsInFlight.insert(key);
    json body = {{"action", "loot_crate"}, {"db_id", crateId}, {"pickup_coin_type", type}, {"pickup_seq", pickupSeq}};
    if (!token.empty()) body["event_token"] = token;
    if (!uid.empty()) body["event_uid"] = uid;
    post("gameloop.php", body,
         [this, key, crateId, type, token, uid, pickupSeq, pos, attempt](const json& reply,
                                                                        const HttpResponse& response) {
             coinsInFlight.erase(key);
             const bool duplicate = jsonBool(reply, "duplicate_loot_ignored");
             double amount = jsonNumber(reply, "amount", 0.0);
             if (!std::isfinite(amount)) amount = 0.0;
             const auto grant = [&] {
                 bookedCoinKeys.insert(key);
                 applyCoinLoot(reply, type, pos);
             };
             // Without any answer the back end may not have seen the loot: ask
             // again under the same sequence, and never show a zero grant.
             if (response.status == 0 || !response.error.empty()) {
                 if (attempt < kLootRetries)
                     fetchCoinLootLater(crateId, type, token, uid, pickupSeq, pos, attempt + 1, 0.4 + 0.35 * attempt);
                 else
                     pushFloatingText(pos, bookingErrorText(""), kRefusalColour, 18.0f, "", false);
                 return;
             }
             if (duplicate) {
                 if (amount > 0.0) {
                     grant();
                 } else if (attempt < kLootRetries) {
                     fetchCoinLootLater(crateId, type, token, uid, pickupSeq, pos, attempt + 1, 0.35 + 0.3 * attempt);
                 } else {
                     pushFloatingText(pos, bookingErrorText(jsonString(reply, "message", "")), kRefusalColour, 18.0f,
                                      "", false);
                 }
                 return;
             }
             if (jsonBool(reply, "success") && amount > 0.0) {
                 grant();
                 return;
             }
             const std::string message = jsonString(reply, "message", "");
             if ((message == "loot_token_required" || message == "loot_already_claimed") && attempt < kLootRetries) {
                 fetchCoinLootLater(crateId, type, token, uid, pickupSeq, pos, attempt + 1, 0.4 + 0.35 * attempt);
                 return;
             }
             applyCoinLoot(reply, type, pos);
         });
}

void ArenaScreen::applyCoinLoot(const json& reply, const std::string& requestedType, glm::vec3 pos) {
    const bool hasSuccess = reply.is_object() && reply.contains("success");
    const bool success = hasSuccess && jsonBool(reply, "success");
    if (hasSuccess && !success && !jsonBool(reply, "duplicate_loot_ignored")) {
        pushFloatingText(pos, bookingErrorText(jsonString(reply, "message", "")), kRefusalColour, 18.0f, "", false);
        return;
    }
    std::string type = jsonString(reply, "type", "");
    if (!isCoinType(type)) type = requestedType;
    double amount = jsonNumber(reply, "amount", 0.0);
    if (!std::isfinite(amount)) amount = 0.0;

    ArenaSessionTotals& totals = app->session.arenaTotals;
    if (success) {
        if (type == "jackpot") {
            combat::addToTotal(totals.jackpot, amount);
        } else if (type == "gold") {
            if (const json* sum = sessionSum(reply, "session_gold")) totals.gold = sum->get<double>();
            else combat::addToTotal(totals.gold, amount);
        } else {
            if (const json* sum = sessionSum(reply, "session_silver")) totals.silver = sum->get<double>();
            else combat::addToTotal(totals.silver, amount);
        }
    }

    const bool hasNewSp = jsonHas(reply, "new_sp");
    const bool hasAmountSp = jsonHas(reply, "amount_sp");
    if (success && (hasNewSp || hasAmountSp)) {
        double gained = 0.0;
        if (hasAmountSp && jsonNumber(reply, "amount_sp", 0.0) > 0.0)
            gained = jsonNumber(reply, "amount_sp", 0.0);
        else if (hasNewSp)
            gained = std::max(jsonNumber(reply, "new_sp", 0.0) - spTotal, 0.0);
        if (std::isfinite(gained) && gained > 0.0) {
            combat::addToTotal(totals.sp, gained);
            applySpTotal(hasNewSp ? jsonNumber(reply, "new_sp", -1.0) : -1.0, gained);
            pushFloatingText(pos + glm::vec3(0.0f, 1.2f, 0.0f), formatNumber(gained, 1) + " Siegespunkte erhalten",
                             kGrantColour, 14.0f, "", true);
        }
    }

    if (amount > 0.0) {
        const char* label = type == "jackpot" ? "Jackpot erhalten !" : type == "gold" ? "Gold erhalten !" : "Silber erhalten !";
        pushFloatingText(pos, formatNumber(amount, 2) + " " + label, kGrantColour, 14.0f, "", false);
    } else {
        std::string text = "+" + formatNumber(amount, 2) + " " +
                           (type == "jackpot" ? "Jackpot" : type == "gold" ? "Gold" : "Silber");
        if (jsonHas(reply, "text")) text = jsonString(reply, "text", "");
        pushFloatingText(pos, text, type == "gold" ? kGoldColour : kPlainColour, 18.0f, "", false);
    }

    if (auto items = reply.is_object() ? reply.find("event_items") : reply.end();
        reply.is_object() && items != reply.end() && items->is_array()) {
        const double now = arenaNow();
        std::size_t i = 0;
        for (const json& item : *items) {
            if (i == combat::kMaxAnnouncedItems) break;
            std::string text = "\xF0\x9F\x93\xA6 " + jsonString(item, "name", "Item");
            const glm::vec3 at = pos + glm::vec3(0.0f, 0.8f * static_cast<float>(i + 1), 0.0f);
            delayedCalls.push_back({now + 0.4 + 0.3 * static_cast<double>(i), [this, at, text = std::move(text)] {
                                        pushFloatingText(at, text, kEventItemColour, 18.0f, "", false);
                                    }});
            ++i;
        }
        countTrophyDrops(*items);
    }
}
