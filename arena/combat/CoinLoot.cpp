// Coins picked up: the loot booked with the back end under one pickup sequence
// per credit, asked again while the back end has not yet seen the server's
// record, and the grant shown over the player.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/CombatRules.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/JsonReaders.h"
#include "arena/core/RequestQueue.h"
#include "ui/Draw.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Books picked-up coins with the back end and turns the replies into session totals and floating
// texts. A credit gets its pickup sequence in onCoinPickupCredit and goes to fetchCoinLoot, whose
// reply either waits in coinRetries for another post or ends in applyCoinLoot or a refusal text.
// The crate id and coin type together form the key under which bookedCoinKeys and coinsInFlight
// hold back repeats. runCoinRetries has to be called regularly for waiting posts to go out, while
// queueCoinRetriesForTheOutbox hands them to the request queue instead.
constexpr ImU32 kRefusalColour = 0xFF6688FF;
constexpr ImU32 kGrantColour = 0xFF37AFD4;
constexpr ImU32 kGoldColour = 0xFF00D7FF;
constexpr ImU32 kPlainColour = 0xFFC0C0C0;
constexpr ImU32 kEventItemColour = 0xFF0B86B8;
bool isCoinType(const std::string& type) { return type == "silver" || type == "gold" || type == "jackpot"; }

std::string coinKey(int32_t crateId, const std::string& type) { return std::to_string(crateId) + ":" + type; }

// Every post for one credit sends the same bytes.
json lootBody(int32_t crateId, const std::string& type, const std::string& token, const std::string& uid,
              const std::string& pickupSeq) {
    json body = {{"action", "loot_crate"}, {"db_id", crateId}, {"pickup_coin_type", type}, {"pickup_seq", pickupSeq}};
    // Token and uid are left out when empty rather than sent as empty strings.
    if (!token.empty()) body["event_token"] = token;
    if (!uid.empty()) body["event_uid"] = uid;
    return body;
}

// The pickup sequence's own generator, seeded once per process at first use.
uint32_t nextPickupRandom() {
    static std::mt19937 engine{std::random_device{}()};
    // The result lies between 0 and 99999 and is not padded, so 42 appears in the sequence as
    // "42".
    return static_cast<uint32_t>(engine() % 100000u);
}

// A session sum below 0 counts as none: no session can have collected it, and
// the kill bonus on it would work against the player.
const json* sessionSum(const json& reply, const char* key) {
    if (!reply.is_object()) return nullptr;
    auto it = reply.find(key);
    // The pointer leads into the reply and is valid only as long as the reply is. Null tells the
    // caller to add the single amount instead.
    return it != reply.end() && it->is_number() && it->get<double>() >= 0.0 ? &*it : nullptr;
}

}  // namespace

void ArenaScreen::onCoinPickupCredit(const json& event) {
    const int32_t crateId = toInt32(jsonNumber(event, "crate_id", 0.0), 0);
    // A missing crate id reads as 0 and ends here too.
    if (crateId <= 0) return;
    std::string type = jsonString(event, "type", "silver");
    // An unknown type is booked as silver, so the key and the post only ever carry one of the
    // three known types.
    if (!isCoinType(type)) type = "silver";
    // Crate 12 with gold at clock 3.5 and random number 42 gives "12-gold-3500-42". The sequence
    // is made once here and handed through every retry, so a repeated post still names the same
    // pickup.
    const std::string pickupSeq = std::to_string(crateId) + "-" + type + "-" +
                                  std::to_string(toInt64(arenaNow() * 1000.0, 0)) + "-" +
                                  std::to_string(nextPickupRandom());
    const std::string key = coinKey(crateId, type);
    // A booked coin stays booked even for a credit that brings a token.
    if (bookedCoinKeys.count(key)) return;
    const std::string token = jsonString(event, "event_token", "");
    // A repeated credit without a token is dropped while the coin's request is on its way.
    if (coinsInFlight.count(key) && token.empty()) return;
    // The position is taken now because the player may have walked on by the time the reply shows
    // its text.
    fetchCoinLoot(crateId, type, token, jsonString(event, "event_uid", ""), pickupSeq,
                  glm::vec3(playerX, 0.0f, playerZ), 0);
}

void ArenaScreen::fetchCoinLootLater(int32_t crateId, const std::string& type, const std::string& token,
                                     const std::string& uid, const std::string& pickupSeq, glm::vec3 pos,
                                     int32_t attempt, double delay) {
    // The due time is absolute on the arena clock, so runCoinRetries only has to compare it with
    // the present.
    coinRetries.push_back({arenaNow() + delay, crateId, type, token, uid, pickupSeq, pos, attempt});
}

void ArenaScreen::runCoinRetries() {
    const double now = arenaNow();
    std::vector<CoinRetry> due;
    // Due entries are moved out first and posted afterwards: a reply handler may append to
    // coinRetries, which must not change while erase_if walks it.
    std::erase_if(coinRetries, [&](CoinRetry& retry) {
        if (retry.dueAt > now) return false;
        due.push_back(std::move(retry));
        return true;
    });
    for (const CoinRetry& r : due) fetchCoinLoot(r.crateId, r.type, r.token, r.uid, r.pickupSeq, r.pos, r.attempt);
}

void ArenaScreen::queueCoinRetriesForTheOutbox() {
    for (const CoinRetry& r : coinRetries) {
        // Another credit may have booked the same coin while this retry waited.
        if (bookedCoinKeys.count(coinKey(r.crateId, r.type))) continue;
        // The rest of the wait is kept: due at 10.0 with the clock at 7.5 leaves 2.5 seconds, and
        // an overdue entry gets 0. No reply handler is passed, so this screen shows nothing for
        // these posts.
        queueRequest("gameloop.php", lootBody(r.crateId, r.type, r.token, r.uid, r.pickupSeq), nullptr,
                     std::max(r.dueAt - arenaNow(), 0.0))
            .retry = BookingRetry{BookingRetry::Kind::Coin, r.attempt};
    }
    // Emptied so that runCoinRetries cannot post the same entries a second time.
    coinRetries.clear();
}

void ArenaScreen::fetchCoinLoot(int32_t crateId, const std::string& type, const std::string& token,
                                const std::string& uid, const std::string& pickupSeq, glm::vec3 pos, int32_t attempt) {
    const std::string key = coinKey(crateId, type);
    // Checked again for retries, since the coin may have been booked after they were scheduled.
    if (bookedCoinKeys.count(key)) return;
    coinsInFlight.insert(key);
    // The post carries its rule: should the screen go first, the App's outbox asks again.
    const BookingRetry retry{BookingRetry::Kind::Coin, attempt};
    post("gameloop.php", lootBody(crateId, type, token, uid, pickupSeq),
         [this, key, crateId, type, token, uid, pickupSeq, pos, retry](const json& reply,
                                                                      const HttpResponse& response) {
             coinsInFlight.erase(key);
             // The captured retry is const inside the handler, so retryBooking works on a copy,
             // which then supplies the attempt count and delay of the next post.
             if (BookingRetry next = retry; retryBooking(next, reply, response)) {
                 fetchCoinLootLater(crateId, type, token, uid, pickupSeq, pos, next.attempts, next.delay);
                 return;
             }
             double amount = jsonNumber(reply, "amount", 0.0);
             // An infinite amount would otherwise pass the test for a positive grant and mark the
             // coin as booked.
             if (!std::isfinite(amount)) amount = 0.0;
             // Still no answer after the last post: never show a zero grant.
             if (response.status == 0 || !response.error.empty()) {
                 // The key is not marked as booked here, so a later credit for the coin can still
                 // be posted.
                 pushFloatingText(pos, bookingErrorText(""), kRefusalColour, 18.0f, "", false);
                 return;
             }
             const bool duplicate = jsonBool(reply, "duplicate_loot_ignored");
             // A duplicate that names an amount counts as booked and shows its grant, but
             // applyCoinLoot changes the totals only if success is set too.
             if (amount > 0.0 && (duplicate || jsonBool(reply, "success"))) {
                 bookedCoinKeys.insert(key);
                 applyCoinLoot(reply, type, pos);
             } else if (duplicate) {
                 pushFloatingText(pos, bookingErrorText(jsonString(reply, "message", "")), kRefusalColour, 18.0f, "",
                                  false);
             } else {
                 // What arrives here is not marked as booked, such as a refusal or a success with
                 // amount 0; applyCoinLoot tells them apart.
                 applyCoinLoot(reply, type, pos);
             }
         })
        .retry = retry;
}

void ArenaScreen::applyCoinLoot(const json& reply, const std::string& requestedType, glm::vec3 pos) {
    const bool hasSuccess = reply.is_object() && reply.contains("success");
    const bool success = hasSuccess && jsonBool(reply, "success");
    // Only an explicit false is a refusal. A reply without the success field goes on to the texts
    // but leaves the totals alone.
    if (hasSuccess && !success && !jsonBool(reply, "duplicate_loot_ignored")) {
        pushFloatingText(pos, bookingErrorText(jsonString(reply, "message", "")), kRefusalColour, 18.0f, "", false);
        return;
    }
    std::string type = jsonString(reply, "type", "");
    // The type in the reply wins if it is a known one, otherwise the requested type decides which
    // total and label are used.
    if (!isCoinType(type)) type = requestedType;
    double amount = jsonNumber(reply, "amount", 0.0);
    if (!std::isfinite(amount)) amount = 0.0;

    ArenaSessionTotals& totals = app->session.arenaTotals;
    if (success) {
        if (type == "jackpot") {
            combat::addToTotal(totals.jackpot, amount);
        } else if (type == "gold") {
            // The server's session sum replaces the local total, so earlier differences do not add
            // up; the amount is added only when that sum is missing or unusable.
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
        // A positive amount_sp is taken as it stands. Otherwise the gain is the rise over spTotal:
        // new_sp 120.5 against 118 gives 2.5, and a lower new_sp gives 0. This has to be worked
        // out before applySpTotal is called with the new total.
        if (hasAmountSp && jsonNumber(reply, "amount_sp", 0.0) > 0.0)
            gained = jsonNumber(reply, "amount_sp", 0.0);
        else if (hasNewSp)
            gained = std::max(jsonNumber(reply, "new_sp", 0.0) - spTotal, 0.0);
        if (std::isfinite(gained) && gained > 0.0) {
            combat::addToTotal(totals.sp, gained);
            // The -1.0 tells applySpTotal that the reply held no new total.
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
        // A text from the reply replaces the one built above, but only when no positive amount was
        // granted.
        if (jsonHas(reply, "text")) text = jsonString(reply, "text", "");
        pushFloatingText(pos, text, type == "gold" ? kGoldColour : kPlainColour, 18.0f, "", false);
    }

    if (auto items = reply.is_object() ? reply.find("event_items") : reply.end();
        reply.is_object() && items != reply.end() && items->is_array()) {
        const double now = arenaNow();
        std::size_t i = 0;
        for (const json& item : *items) {
            // The loop stops after kMaxAnnouncedItems, yet countTrophyDrops below still gets the
            // full list.
            if (i == combat::kMaxAnnouncedItems) break;
            std::string text = "\xF0\x9F\x93\xA6 " + jsonString(item, "name", "Item");
            const glm::vec3 at = pos + glm::vec3(0.0f, 0.8f * static_cast<float>(i + 1), 0.0f);
            // Texts are staggered in height and time: the first item appears 0.8 up after 0.4
            // seconds, the third 2.4 up after 1.0. The call owns its text and position because it
            // runs after the reply is gone.
            delayedCalls.push_back({now + 0.4 + 0.3 * static_cast<double>(i), [this, at, text = std::move(text)] {
                                        pushFloatingText(at, text, kEventItemColour, 18.0f, "", false);
                                    }});
            ++i;
        }
        countTrophyDrops(*items);
    }
}
