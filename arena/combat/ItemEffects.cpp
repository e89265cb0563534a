// What an accepted belt item does: protection, weapon durability, the
// transformation, the companions, the armed fire potion, each told to the arena
// server; and the transformation's end.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include "arena/core/JsonReaders.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <algorithm>
#include <cmath>
#include <string>

using nlohmann::json;

namespace {

// A transformation or its cool-down of more than a day is taken as a day, so
// that the end in milliseconds stays far from the 64-bit limit.
constexpr double kMaxTransformSec = 86400.0;

// Non-finite values are replaced here because they would survive the sums and std::min calls in
// applyItemEffect and end up in cooldowns, texts and messages. The default itself is not checked.
double numberOr(const json& reply, const char* key, double def) {
    const double v = jsonNumber(reply, key, def);
    return std::isfinite(v) ? v : def;
}

// Whole seconds of a reply value, at least 1 and at most a day.
int32_t transformSeconds(const json& reply, const char* key, double def) {
    // Clamping comes before truncation, so the conversion only sees 1 to 86400: 90.7 gives 90, 0.2
    // gives 1 and 200000 gives 86400.
    const double v = std::clamp(numberOr(reply, key, def), 1.0, kMaxTransformSec);
    return toInt32(std::trunc(v), 1);
}

}  // namespace

// Picks one branch by the effect's name; each branch reads its figures from the reply with a
// default for every missing one. Most branches change local state, show a floating text at the
// player and send the shared "item_used" message with their own fields added. The whip sends its
// own message instead, and the effects that need a target send nothing here but hand over to
// aimBeltItem. An empty effect changes nothing.
void ArenaScreen::applyItemEffect(const std::string& effect, const json& reply, const BeltItem& item,
                                  double potionCooldown) {
    if (effect.empty()) return;
    const glm::vec3 at{playerX, 0.0f, playerZ};
    const double now = arenaNow();
    // Stores an end time on the arenaNow clock under the item's inv_id, replacing any earlier end,
    // even a later one.
    const auto coolDown = [&](double seconds) { itemCooldowns[item.inv_id] = now + seconds; };
    const auto text = [&](const std::string& t, ImU32 colour) { pushFloatingText(at, t, colour, 18.0f, "", false); };
    json used = {{"t", "item_used"}, {"effect", effect}};

    if (effect == "heal") {
        coolDown(potionCooldown);
        const double amount = numberOr(reply, "amount", 0.0);
        // A positive maximum in world means its health figures are in use; until then the integer
        // protection fields serve as current value and maximum, and the result goes back to the
        // same source.
        const bool worldKnows = world.localMaxHp > 0.0;
        const double max = worldKnows ? world.localMaxHp : static_cast<double>(protectionMax);
        const double current = worldKnows ? world.localHp : static_cast<double>(protectionCur);
        // An absolute new_protection wins over adding amount, and both are capped at max: 80 of
        // 100 healed by 30 gives 100, while the text still says +30.
        const double hp = jsonHas(reply, "new_protection") ? std::min(numberOr(reply, "new_protection", current), max)
                                                           : std::min(current + amount, max);
        if (worldKnows)
            world.localHp = hp;
        else
            protectionCur = toInt32(hp, protectionCur);
        text("+" + formatNumber(amount, 0) + " Schutz", 0xFF00FF00u);
        const double cost = numberOr(reply, "heal_gold_cost", 0.0);
        if (cost > 0.0) text("-" + formatNumber(cost, 0) + " Gold", 0xFF00D7FFu);
        // The steps above bound hp only from the top, so the value sent is floored at zero here.
        socket.send({{"t", "sync_my_hp"}, {"hp", std::max(hp, 0.0)}});
        used["amount"] = amount;
        socket.send(used);
    } else if (effect == "repair_weapon") {
        coolDown(20.0);
        if (!jsonHas(reply, "new_durability")) return;
        const int32_t durability =
            toInt32(std::trunc(numberOr(reply, "new_durability", weaponDurability)), weaponDurability);
        weaponDurability = durability;
        // The durability is held twice, in weaponDurability and in the weapon list, so the active
        // slot's entry must change along with it.
        for (WeaponEntry& w : weapons)
            if (w.slot == activeWeaponSlot) w.durability = durability;
        const double amount = numberOr(reply, "amount", 0.0);
        text("+" + formatNumber(amount, 0) + "% Haltbarkeit", 0xFF00AAFFu);
        const double cost = numberOr(reply, "repair_gold_cost", 0.0);
        if (cost > 0.0) text("-" + formatNumber(cost, 0) + " Gold", 0xFF00D7FFu);
        used["amount"] = amount;
        used["new_durability"] = durability;
        // Passed on exactly as the reply gave it; the key is present even without a value, then as
        // null.
        auto cd = reply.find("potion_cooldown_remaining");
        used["cooldown_remaining_sec"] = cd != reply.end() ? *cd : json(nullptr);
        socket.send(used);
    } else if (effect == "exp_ring") {
        // The percentage inside a nested exp_ring object takes precedence over the top-level
        // exp_ring_pct, which takes precedence over 25. It is then truncated once, so text and
        // message agree: 12.9 is shown and sent as 12.
        double pct = numberOr(reply, "exp_ring_pct", 25.0);
        if (auto ring = reply.find("exp_ring"); ring != reply.end() && ring->is_object())
            pct = numberOr(*ring, "pct", pct);
        const int32_t whole = toInt32(std::trunc(pct), 25);
        text("SP +" + std::to_string(whole) + "% (30 Min)", rgbColor(0xC8F08A));
        used["exp_ring_pct"] = whole;
        socket.send(used);
    } else if (effect == "range_boost") {
        coolDown(potionCooldown);
        const double bonus = numberOr(reply, "range_bonus_m", 5.0);
        text("Reichweite +" + formatNumber(bonus, 0) + " m", rgbColor(0x88DDFF));
        used["range_bonus_m"] = bonus;
        used["throws_remaining"] = numberOr(reply, "throws_remaining", 10.0);
        socket.send(used);
    } else if (effect == "belrok_whip") {
        coolDown(std::max(numberOr(reply, "whip_cooldown_sec", 120.0), 1.0));
        socket.send({{"t", "belrok_whip"}});
    } else if (effect == "transform") {
        const int32_t seconds = transformSeconds(reply, "transform_duration_sec", 60.0);
        // The cooldown runs from the start of the transformation, not from its end: with the
        // defaults of 180 and 60 seconds, 120 remain once it is over.
        coolDown(transformSeconds(reply, "transform_cooldown_sec", 180.0));
        // These two times are milliseconds from epochMillis, unlike the cooldowns in arenaNow
        // seconds, so the two must not be compared. endTransform takes zero in both as no
        // transformation.
        transformStartMs = epochMillis();
        transformUntilMs = transformStartMs + int64_t{seconds} * 1000;
        moveTargetActive = false;
        text("Verwandelt (" + std::to_string(seconds) + "s)", rgbColor(0xBCD2FF));
        used["duration_sec"] = seconds;
        socket.send(used);
        sendState(false, true);
    } else if (effect == "activate_companion_lion" || effect == "activate_companion_bear") {
        const bool lion = effect == "activate_companion_lion";
        const double seconds = numberOr(reply, "companion_duration_sec", lion ? 60.0 : 30.0);
        spawnCompanion(lion, seconds);
        text(lion ? "Rufrolle L\xC3\xB6we" : "Rufrolle B\xC3\xA4r", rgbColor(0xFFCC66));
        used["companion_duration_sec"] = seconds;
        socket.send(used);
    } else if (effect == "throw_fire") {
        coolDown(potionCooldown);
        fireThrowArmed = true;
        text("Brandtrank bereit \xE2\x80\x94 Angriff wirft", rgbColor(0xFF6622));
        socket.send(used);
    } else if (effect == "apply_sleep_select" || effect == "apply_blend_select" || effect == "apply_dust_select" ||
               effect == "apply_xandira_select" || effect == "apply_net_select" || effect == "throw_net") {
        // The search range: a clamped reply value or the arena's range, or the reply as it is.
        const auto clamped = [&reply](const char* key, float def) {
            // A value outside 1 to 100 is not pulled to the nearest bound but replaced: 150 gives
            // def, not 100. NaN fails both comparisons and gives def too.
            const double v = jsonNumber(reply, key, def);
            return v >= 1.0 && v <= 100.0 ? static_cast<float>(v) : def;
        };
        const auto raw = [&reply](const char* key) {
            const double v = jsonNumber(reply, key, 17.0);
            return std::isfinite(v) ? static_cast<float>(v) : 17.0f;
        };
        std::string kind;
        float range = 0.0f;
        if (effect == "apply_sleep_select") {
            kind = "sleep";
            range = clamped("sleep_apply_range_m", sleepRange);
        } else if (effect == "apply_blend_select") {
            kind = "blend";
            range = clamped("blend_apply_range_m", blendRange);
        } else if (effect == "apply_dust_select") {
            kind = "dust";
            range = raw("dust_apply_range_m");
        } else if (effect == "apply_xandira_select") {
            kind = "xandira";
            range = raw("xandira_apply_range_m");
        } else {
            kind = "net";
            range = clamped("net_apply_range_m", netRange);
        }
        // Set before aimBeltItem is called. No cooldown starts in this branch. Both net effects
        // share the kind "net" and differ only in the last argument, which is false for throw_net
        // alone.
        itemUsePending = true;
        aimBeltItem(kind, item, item.slot, range, effect != "throw_net");
    } else {
        // An effect unknown here is still reported to the server, and shown under the item's name
        // or, lacking one, its own.
        text(item.name.empty() ? effect : item.name, rgbColor(0xFFE8A0));
        socket.send(used);
    }
}

// There is one companion of each kind, so calling it again moves it back beside the player and
// restarts its time instead of adding a second.
void ArenaScreen::spawnCompanion(bool lion, double seconds) {
    Companion& c = lion ? lionCompanion : bearCompanion;
    const float k = lion ? -2.0f : 2.0f;
    c.active = true;
    // The finite check must come first, as std::max would return a NaN given as its first
    // argument.
    c.until = arenaNow() + std::max(std::isfinite(seconds) ? seconds : 1.0, 1.0);
    // The sign of k puts the two on opposite sides, 2 units from the player: at yaw 0 the lion
    // stands at playerX + 2 and the bear at playerX - 2.
    c.x = playerX - std::cos(playerYaw) * k;
    c.z = playerZ + std::sin(playerYaw) * k;
    c.yaw = playerYaw;
    c.anim = AnimState{};
}

void ArenaScreen::endTransform(bool notify) {
    // Makes a repeated call harmless: once both times are zero, no second message or text follows.
    if (transformUntilMs <= 0 && transformStartMs <= 0) return;
    transformStartMs = 0;
    transformUntilMs = 0;
    // notify governs this message alone; the floating text and the state update go out either way.
    if (notify) socket.send({{"t", "transform_end"}});
    pushFloatingText({playerX, 0.0f, playerZ}, "Verwandlung beendet", 0xFFFFD2BCu, 18.0f, "", false);
    sendState(false, true);
}
