// What the arena core calls of combat, items and the head-up display.
//
// Built: the profile, the head-up display request, wear counting and its
// bookings, floating texts, damage numbers, potion ranges, the slow status,
// the active alloy of a slot, the special skill's request and its booking
// reply with the start of a granted skill, the death booking, the alloy batch,
// and status and sleep effects (appended only: no extension, no texts).
//
// Still to come, as placeholders: the head-up display data, the weapon switch
// and look, attacks, throws, belt items, the transformation's end, credits of
// kills, crates, coins and player kills, skill pickups.
//
// [SECTION] Profile and head-up display data
// [SECTION] Wear
// [SECTION] Texts over the world
// [SECTION] Ranges, slow status and alloys
// [SECTION] Special skill
// [SECTION] Death and batches
// [SECTION] Still to come
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "config/Log.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/JsonReaders.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

using nlohmann::json;

constexpr ImU32 kRefusalColour = 0xFF44AAFF;
// Seconds an armed weapon wear booking waits, so that further wear can join it.
constexpr double kWeaponDecayDelay = 1.2;
constexpr double kSkillRequestTimeout = 1.8;
constexpr std::size_t kLoggedDeathReplyBytes = 280;

// Goes through jsonFloat, which suits small numbers such as slots and levels. A float holds whole
// numbers exactly only up to 16777216, so long ids need another way.
int32_t intOf(const json& object, const char* key, int32_t def) {
    return toInt32(jsonFloat(object, key, static_cast<float>(def)), def);
}

// The comparison is exact, so "Tin" is no alloy; applyAlloyForSlot treats a charge of an unknown
// type like an empty slot.
bool isAlloyType(const std::string& type) {
    return type == "tin" || type == "fire" || type == "poison" || type == "gold";
}

// Changes the letters A to Z only. The bytes of UTF-8 umlauts pass through untouched, whatever the
// locale, so searches in the result must avoid capital umlauts.
std::string lowerCopy(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

// ---- [SECTION] Profile and head-up display data

void ArenaScreen::loadPlayerProfile() {
    const json profile = parseJsonObject(app->session.loaderReply, kMaxReplyDepth);
    // Without a JSON object nothing is changed, and initLocalHp is not called either.
    if (!profile.is_object()) return;
    if (auto glb = profile.find("glb"); glb != profile.end() && glb->is_object()) {
        idleClipFile = jsonText(*glb, "idle");
        walkClipFile = jsonText(*glb, "walk");
        attackClipFile = jsonText(*glb, "attack");
        deadClipFile = jsonText(*glb, "dead");
    }
    // Within a combat record, missing keys take the defaults given here, such as slot 1 and
    // durability 100; without the record the fields keep their values.
    if (auto combat = profile.find("combat"); combat != profile.end() && combat->is_object()) {
        staticBaseDamage = jsonFloat(*combat, "static_base_damage", 0.0f);
        activeWeaponDamage = jsonFloat(*combat, "active_weapon_damage", 0.0f);
        activeWeaponSlot = intOf(*combat, "active_weapon_slot", 1);
        weaponDurability = intOf(*combat, "weapon_durability", 100);
        critChancePct = jsonFloat(*combat, "crit_chance_pct", 0.0f);
    }
    if (auto list = profile.find("weapons"); list != profile.end() && list->is_array()) {
        for (const json& element : *list) {
            WeaponEntry weapon;
            // The default 0 lies outside 1 to 9, so an entry without a slot is not added to the
            // list below.
            weapon.slot = intOf(element, "slot", 0);
            // Read whole, so that no digit of a long inventory id is lost.
            weapon.invId = toInt64(jsonNumber(element, "inv_id", 0.0), 0);
            if (element.is_object())
                if (auto inv = element.find("inv_id"); inv != element.end()) {
                    // The unsigned case must come first, because is_number_integer is true for
                    // unsigned values too. Values above INT64_MAX are capped there instead of
                    // turning negative. Reading the integer directly keeps an id such as
                    // 9007199254740993, which a double would round.
                    if (inv->is_number_unsigned())
                        weapon.invId = static_cast<int64_t>(
                            std::min<uint64_t>(inv->get<uint64_t>(), static_cast<uint64_t>(INT64_MAX)));
                    else if (inv->is_number_integer())
                        weapon.invId = inv->get<int64_t>();
                }
            weapon.name = jsonText(element, "name");
            weapon.image = jsonText(element, "image");
            weapon.damage = intOf(element, "dmg", 0);
            weapon.durability = intOf(element, "durability", 100);
            weapon.level = intOf(element, "level", 1);
            if (weapon.slot >= 1 && weapon.slot <= 9) weapons.push_back(weapon);
            // A later active weapon wins over an earlier one and over the combat record.
            if (jsonFloat(element, "active", 0.0f) != 0.0f)
                activeWeaponSlot = intOf(element, "slot", activeWeaponSlot);
        }
    }
    if (auto protection = profile.find("protection"); protection != profile.end() && protection->is_object()) {
        protectionCur = intOf(*protection, "cur", 0);
        protectionMax = intOf(*protection, "max", 0);
    }
    initLocalHp();
}

void ArenaScreen::fetchHud() {
    queueRequest("client/arena_hud.php", nullptr,
                 [this](const json& reply, const HttpResponse&) { applyHudData(reply); }, 0.0);
}

void ArenaScreen::applyHudData(const json&) {}

void ArenaScreen::pollWeaponSwitch() {}

// ---- [SECTION] Wear

void ArenaScreen::armWeaponDecay() {
    // Four hits in a row only count; the fifth resets the counter and costs one point. Ten hits
    // without a thrown spear on a fifth one take durability from 100 to 98.
    if (++weaponWearHits < 5) return;
    weaponWearHits = 0;
    // A fifth hit made with a thrown spear wears nothing.
    if (spearHit || weaponDurability < 1) return;
    --weaponDurability;
    // The weapon list holds its own copy of the durability, which must keep in step with the
    // active weapon's field.
    for (WeaponEntry& weapon : weapons)
        if (weapon.slot == activeWeaponSlot) weapon.durability = weaponDurability;
    // An armed booking is not moved: it covers every wear until it goes out.
    if (weaponDecayDueAt <= 0.0) weaponDecayDueAt = arenaNow() + kWeaponDecayDelay;
}

// Counts like armWeaponDecay, but posts a booking at once on each fifth call, with no delay and no
// local durability to lower.
void ArenaScreen::noteArmorWear() {
    if (++armorWearHits < 5) return;
    armorWearHits = 0;
    post("gameloop.php", {{"action", "armor_decay"}}, nullptr);
}

// ---- [SECTION] Texts over the world

void ArenaScreen::pushFloatingText(glm::vec3 pos, const std::string& text, ImU32 colour, float size,
                                   const std::string& icon, bool spText) {
    FloatingText entry;
    entry.pos = pos;
    // An empty text becomes "+", so the entry has something to show.
    entry.text = text.empty() ? std::string("+") : text;
    entry.icon = icon;
    entry.colour = colour;
    entry.size = size;
    entry.startTime = arenaNow();
    entry.lifetime = spText ? 1.6f : 1.5f;
    entry.spText = spText;
    // New texts join at the back, so dropping from the front below removes the oldest ones first.
    floatingTexts.push_back(std::move(entry));
    while (floatingTexts.size() > kMaxFloatingTexts) floatingTexts.pop_front();
}

// Rounds to a whole number and puts a dot between groups of three digits, working from the last
// digit: 1234567 becomes "1.234.567".
std::string formatGrouped(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    const std::string digits(buffer);
    std::string out;
    int counted = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        const char c = digits[i];
        out.insert(out.begin(), c);
        if (c == '-') continue;
        // Sets a dot only if another digit follows on the left. For "-123" the third digit is
        // counted at index 1 with the minus before it, so the result stays "-123" and not "-.123".
        if (++counted % 3 == 0 && i > 0 && digits[i - 1] != '-') out.insert(out.begin(), '.');
    }
    return out;
}

// Keeps one number per key: a new hit on the same target replaces the text, colour and end time
// and does not add to the former amount. Amounts of 0 or less show nothing and leave a running
// number alone.
void ArenaScreen::showDamageNumber(const std::string& key, int64_t amount, bool critical, bool longDisplay) {
    if (key.empty() || amount <= 0) return;
    DamageNumber& number = damageNumbers[key];
    number.text = "-" + formatGrouped(static_cast<double>(amount));
    number.colour = critical ? 0xFF33DDFF : 0xFFFFFFFF;
    number.endTime = arenaNow() + (longDisplay ? 3.0 : 2.5);
}

// ---- [SECTION] Ranges, slow status and alloys

void ArenaScreen::applyPotionRanges(const json& message) {
    if (!message.is_object()) return;
    // Leaves the range as it is when the key is missing, null or outside 1 to 100. The default -1
    // fails that test, so an unreadable value changes nothing: 0.5 is ignored, 100 is taken.
    const auto readRange = [&message](const char* key, float& range) {
        auto it = message.find(key);
        if (it == message.end() || it->is_null()) return;
        const double v = jsonNumber(message, key, -1.0);
        if (v >= 1.0 && v <= 100.0) range = static_cast<float>(v);
    };
    readRange("range_sleep_apply_m", sleepRange);
    readRange("range_blend_apply_m", blendRange);
    readRange("range_net_throw_m", netRange);
}

void ArenaScreen::applySlowStatus(const json& message) {
    if (!message.is_object()) return;
    // The end of a slow takes effect at once, without waiting for slowUntil.
    if (!jsonBool(message, "slowed")) {
        slowFactor = 1.0f;
        slowUntil = 0.0;
        return;
    }
    float factor = 0.25f;
    if (auto it = message.find("slow_factor"); it != message.end() && it->is_number())
        factor = jsonFloat(message, "slow_factor", 0.25f);
    // Must come before the clamp, which would let NaN through.
    if (!std::isfinite(factor)) factor = 0.25f;
    // A factor of 0 becomes 0.05, so a slow never stops the player entirely, and the upper limit
    // of 1 keeps it from speeding the player up.
    slowFactor = std::clamp(factor, 0.05f, 1.0f);
    double ms = 700.0;
    if (auto it = message.find("expires_in_ms"); it != message.end() && !it->is_null()) {
        const double v = jsonFloat(message, "expires_in_ms", 700.0f);
        // Zero, negative and non-finite times fall back to 700 ms.
        ms = v > 0.0 && std::isfinite(v) ? v : 700.0;
    }
    // The message carries a remaining time, turned here into a point on the local clock. The lower
    // limit is a quarter of a second: 700 ms lasts 0.7 s, but 100 ms lasts 0.25 s.
    slowUntil = arenaNow() + std::max(ms / 1000.0, 0.25);
}

void ArenaScreen::applyAlloyForSlot(int32_t slot) {
    const int32_t s = std::clamp(slot, 1, 9);
    auto it = alloyBySlot.find(s);
    // An entry alone is not enough: it must have hits left and a known type, or the slot counts as
    // having no alloy.
    if (it != alloyBySlot.end() && it->second.hitsLeft > 0 && isAlloyType(it->second.type)) {
        activeAlloyType = it->second.type;
        activeAlloyHits = it->second.hitsLeft;
    } else {
        activeAlloyType.clear();
        activeAlloyHits = 0;
    }
}

// ---- [SECTION] Special skill

void ArenaScreen::activateSpecialSkill() {
    const glm::vec3 over{playerX, 0.0f, playerZ};
    // Zero hit points mean death only once the maximum is known; before that, 0 of 0 is just an
    // unset value.
    const bool deadNow = world.localMaxHp > 0.0 && world.localHp <= 0.0;
    if (deadNow || skillRequestPending) return;
    if (!arenaStatusSet) {
        // Carried out once the entry's answer sets the status.
        skillAfterEntry = true;
        // Pressing the skill again while the entry is being booked must not start a second
        // booking.
        if (!entryBookingInFlight) markEntered();
        pushFloatingText(over, "Arena-Status wird gesetzt \xE2\x80\xA6", kRefusalColour, 18.0f, "", false);
        return;
    }
    if (skillName.empty()) {
        pushFloatingText(over, "Keine Spezialf\xC3\xA4higkeit bereit (Lager oder Pickup).", kRefusalColour, 18.0f, "",
                         false);
        return;
    }
    // Ignored without a text, since the skill is already running.
    if (skillActive) return;
    if (skillCooldownLeft > 0.0) {
        // Rounded up, so 0.2 seconds left reads "1s" and never "0s".
        pushFloatingText(over, "Skill-Cooldown: noch " + std::to_string(static_cast<int64_t>(std::ceil(skillCooldownLeft))) + "s",
                         kRefusalColour, 18.0f, "", false);
        return;
    }
    if (skillUsesLeft <= 0) {
        pushFloatingText(over, "Keine Spezialf\xC3\xA4higkeit bereit (Lager oder Pickup).", kRefusalColour, 18.0f, "",
                         false);
        return;
    }
    // Tested before anything is marked pending: without a link the request could not go out, and
    // the pending flag would turn away further presses.
    if (socket.state.load() != ArenaSocket::Open) {
        pushFloatingText(over, "Arena-Server nicht verbunden.", kRefusalColour, 18.0f, "", false);
        return;
    }
    const double now = arenaNow();
    // Blocks further presses until onSkillUseReply clears it.
    skillRequestPending = true;
    // The id is the arena clock in whole milliseconds: at 12.3456 seconds it is "skill_12345". It
    // goes out with the request, and a refusal names the request again by its id.
    skillRequestId = "skill_" + std::to_string(toInt64(std::floor(now * 1000.0), 0));
    skillRequestDeadline = now + kSkillRequestTimeout;
    socket.send({{"t", "skill_try_use"}, {"request_id", skillRequestId}, {"skill_name", skillName}});
}

// Finishes a skill request with the booking's reply: a grant starts the skill, a refusal sends a
// rollback and shows the reason. serverUses is the count to fall back on when the reply names
// none.
void ArenaScreen::onSkillUseReply(const json& reply, int32_t serverUses, const std::string& requestId) {
    skillRequestPending = false;
    const auto success = reply.find("success");
    // Refused when the key is missing, null, false or 0. Other values grant, so true, 1 and a text
    // all count as success.
    const bool granted = success != reply.end() && !(success->is_boolean() && !success->get<bool>()) &&
                         !(success->is_number() && success->get<double>() == 0.0) && !success->is_null();
    if (granted) {
        const auto uses = reply.find("arena_uses_remaining");
        const auto cooldown = reply.find("skill_cooldown");
        // Each number falls back on its own: a reply with a cooldown but no uses takes that
        // cooldown and serverUses.
        applySkillActivation(
            uses != reply.end() && uses->is_number() ? toInt32(uses->get<double>(), serverUses) : serverUses,
            cooldown != reply.end() && cooldown->is_number() ? cooldown->get<double>() : skillCooldown);
        return;
    }
    // Carries the id passed in with this reply, not skillRequestId, which belongs to the latest
    // request.
    if (socket.state.load() == ArenaSocket::Open)
        socket.send({{"t", "skill_use_rollback"}, {"request_id", requestId}});
    const glm::vec3 over{playerX, 0.0f, playerZ};
    const auto remaining = reply.find("skill_cooldown_remaining");
    // A remaining cooldown takes precedence over the reply's message, and the server's value
    // replaces the local countdown. It must be finite, because the rounded value is cast to an
    // integer for the text.
    if (remaining != reply.end() && remaining->is_number() && remaining->get<double>() > 0.0 &&
        std::isfinite(remaining->get<double>())) {
        skillActive = false;
        skillActiveLeft = 0.0;
        skillCooldownLeft = remaining->get<double>();
        pushFloatingText(over, "Skill-Cooldown: noch " + std::to_string(static_cast<int64_t>(std::ceil(skillCooldownLeft))) + "s",
                         kRefusalColour, 18.0f, "", false);
        return;
    }
    const auto message = reply.find("message");
    pushFloatingText(over,
                     message != reply.end() && message->is_string() ? message->get<std::string>()
                                                                     : std::string("Spezialf\xC3\xA4higkeit nicht verf\xC3\xBCgbar."),
                     kRefusalColour, 18.0f, "", false);
}

// Starts a granted skill: sets the uses left and the running time, rolls a concrete skill where
// the name calls for it, and reports the new state.
void ArenaScreen::applySkillActivation(int32_t usesLeft, double cooldownSec) {
    // Keeps the count within 0 and 3, whatever the server reports: 5 becomes 3, -1 becomes 0.
    skillUsesLeft = std::clamp(usesLeft, 0, 3);
    skillActive = true;
    skillActiveLeft = skillDuration;
    // No cooldown counts while the skill is starting; its length is kept apart in skillCooldown,
    // and a zero, negative or non-finite value leaves the former length in place.
    skillCooldownLeft = 0.0;
    if (cooldownSec > 0.0 && std::isfinite(cooldownSec)) skillCooldown = cooldownSec;
    // Emptied first, so that a roll from an earlier activation cannot carry over to a skill that
    // does not roll.
    activeSkillName.clear();
    if (lowerCopy(skillName).find("ewige") != std::string::npos) {
        // Static, so the generator is seeded once and continues its sequence with each activation.
        static std::mt19937 roll{std::random_device{}()};
        static const char* const kRolled[] = {"Akute St\xC3\xA4rke", "Mutige Abwehr", "Intuitive Agilit\xC3\xA4t"};
        activeSkillName = kRolled[std::uniform_int_distribution<int>(0, 2)(roll)];
    }
    pushFloatingText({playerX, 0.0f, playerZ},
                     activeSkillName.empty() ? skillName : skillName + ": " + activeSkillName, 0xFF70E0FF, 18.0f, "",
                     false);
    // Last, so that the state goes out with the fields set above.
    sendState(false, true);
}

// While a skill runs, the rolled name counts first, then the pickup's, then the stored skill's;
// otherwise the name is empty and the factor 1. The search for "agilit" stops before the umlaut,
// so it does not depend on how that is written: "Intuitive Agilität" gives 1.35.
float ArenaScreen::skillMoveSpeedFactor() const {
    const std::string name = lowerCopy(skillActive ? (activeSkillName.empty() ? (pickupSkillName.empty() ? skillName : pickupSkillName) : activeSkillName) : "");
    return name.find("intuitive") != std::string::npos && name.find("agilit") != std::string::npos ? 1.35f : 1.0f;
}

// Derived from the movement factor, so both bonuses start and end together: 1.35 for movement
// gives 1.25 for attacks.
float ArenaScreen::skillAttackSpeedFactor() const { return skillMoveSpeedFactor() > 1.0f ? 1.25f : 1.0f; }

// ---- [SECTION] Death and batches

void ArenaScreen::beginDeathBook() {
    // Does nothing once the death is booked, while a booking is under way, or while the camp page
    // read is still held in deathLockRead.
    if (deathBooked || deathBookInFlight || deathLockRead) return;
    // Cleared locally at once, without waiting for the booking's answer.
    protectionCur = 0;
    deathBookInFlight = true;
    json body = {{"action", "player_died"}};
    if (pvpDeath) body["pvp_death"] = 1;
    // Copied for the log line, since pvpDeath may have changed when the reply arrives.
    const bool pvp = pvpDeath;
    post("gameloop.php", body, [this, pvp](const json& reply, const HttpResponse& response) {
        // All three must hold: no transport error, a 2xx status and success in the body. A page
        // answered with 200 but no success is not a booking.
        const bool ok = response.error.empty() && response.status >= 200 && response.status <= 299 &&
                        jsonBool(reply, "success");
        const bool duplicate = jsonBool(reply, "duplicate_death_ignored");
        // The replace handler matters: by default dump throws on invalid UTF-8, which would leave
        // deathBookInFlight set. The text is cut to keep the log line short.
        logInfo(std::string("player_died ") + (pvp ? "pvp " : "gegner ") + "HTTP " + std::to_string(response.status) +
                " " + reply.dump(-1, ' ', false, json::error_handler_t::replace).substr(0, kLoggedDeathReplyBytes));
        deathBookInFlight = false;
        // An ignored duplicate does not count as booked, even with success; it takes the same path
        // as a failure.
        if (ok && !duplicate) {
            deathBooked = true;
            return;
        }
        // A death is posted at most twice: once more after reading the camp page.
        if (deathLockReadStarted) {
            // The camp page was already read, so this was the last try; marking the death as
            // booked makes beginDeathBook refuse further ones.
            deathBooked = true;
            return;
        }
        // Remembered apart from the request itself, so that the reply to the second post ends the
        // attempts above.
        deathLockReadStarted = true;
        deathLockRead = Http::getAsync(app->config.web_base + "index.php?page=lager&left_arena=1");
    });
}

void ArenaScreen::flushAlloyHits() {
    if (alloyHitBatch.empty()) return;
    json hits = json::array();
    // The hits are moved out, which leaves empty values behind, so the batch must be cleared
    // before it is used again.
    for (json& hit : alloyHitBatch) hits.push_back(std::move(hit));
    alloyHitBatch.clear();
    post("gameloop.php", {{"action", "alloy_hit_batch"}, {"hits", std::move(hits)}}, nullptr);
}

// Appends a new entry on each call, even for a target that already has one; existing entries are
// neither extended nor replaced.
void ArenaScreen::addStatusEffect(int32_t kind, int32_t enemyId, int64_t victimUserId, float x, float z,
                                  double durationSec, float radius) {
    const double now = arenaNow();
    StatusEffect effect;
    effect.kind = kind;
    effect.enemyId = enemyId;
    effect.victimUserId = victimUserId;
    effect.x = x;
    effect.z = z;
    // A radius of 0.2 or less counts as not given: 0 becomes 3.5, while 0.5 is kept.
    effect.radius = radius > 0.2f ? radius : 3.5f;
    effect.startAt = now;
    // Lasts at least one second, so a missing or tiny duration still gives a visible effect.
    effect.endAt = now + std::max(durationSec, 1.0);
    statusEffects.push_back(effect);
}

// Like addStatusEffect, it only appends and keeps the effect for at least a second: a duration of
// 0.3 ends at now plus 1.
void ArenaScreen::addSleepEffect(int32_t enemyId, int64_t victimUserId, float x, float z, double durationSec) {
    SleepEffect sleep;
    sleep.enemyId = enemyId;
    sleep.victimUserId = victimUserId;
    sleep.x = x;
    sleep.z = z;
    sleep.endAt = arenaNow() + std::max(durationSec, 1.0);
    sleepEffects.push_back(sleep);
}

// ---- [SECTION] Still to come

void ArenaScreen::appendWeaponVisual(json&) const {}

void ArenaScreen::applySkillPickup(const std::string&) {}

void ArenaScreen::sendAttack(bool, bool) {}

void ArenaScreen::noteCombatAction() {}

void ArenaScreen::meleeStrike() {}

void ArenaScreen::launchSpear() {}

bool ArenaScreen::hasSpearEquipped() const { return false; }

// Leaves its five reference arguments as they were, so a caller must give them values before the
// call.
void ArenaScreen::throwTarget(float&, float&, float&, float&, float&) {}

void ArenaScreen::updateFireThrow(float) {}

void ArenaScreen::useBeltItem(int32_t) {}

void ArenaScreen::switchWeapon(int32_t) {}

void ArenaScreen::endTransform(bool) {}

void ArenaScreen::onKillCredit(const json&) {}

void ArenaScreen::onCrateCredit(const json&) {}

void ArenaScreen::onCoinPickupCredit(const json&) {}

void ArenaScreen::onPvpKill(const json&) {}
