// The head-up display data: one GET of client/arena_hud.php, applied field by
// field. The level, SP and the holes' first opening are taken from the first
// reply of a visit only; every later reply refreshes the rest.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/CombatRules.h"
#include "arena/core/JsonReaders.h"
#include "config/Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

using nlohmann::json;

namespace {

// Lists of one reply are cut here; a reply this long is no real HUD.
constexpr std::size_t kMaxHudListEntries = 1000;
// The level table is capped by entries read, not by levels stored, so skipped and repeated entries
// use up the allowance too.
constexpr std::size_t kMaxHudLevels = 10000;

// The pointer leads into the reply itself and must not outlive it. A key that is present with a
// JSON null still gives a non-null pointer, so callers check the type as well.
const json* memberOf(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A number of the reply, or def when it is missing, no number or not finite.
double hudNumber(const json& reply, const char* key, double def) {
    // JSON text cannot hold NaN, but the callers clamp and convert the result, and std::clamp does
    // not bound a NaN. The check is repeated here so that they need not care.
    const double v = jsonNumber(reply, key, def);
    return std::isfinite(v) ? v : def;
}

// "/img/a.png" becomes "img/a.png"; a path of slashes alone becomes empty, which the weapon list
// below treats as no model.
std::string withoutLeadingSlashes(std::string path) {
    const std::size_t first = path.find_first_not_of('/');
    path.erase(0, first == std::string::npos ? path.size() : first);
    return path;
}

// A level number written as a whole decimal number, nothing else.
bool parseLevelName(const std::string& name, int32_t& out) {
    if (name.empty()) return false;
    const char* end = name.data() + name.size();
    // from_chars skips no blanks and takes no plus sign, and the ptr check refuses trailing text:
    // "12" passes, while "12a", " 12" and "+12" fail. A number too large for int32_t fails through
    // ec.
    const auto [ptr, ec] = std::from_chars(name.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// The fallback for a reply without a skill name. The word may stand anywhere in the character's
// name, the first match in table order wins, and no match gives an empty string.
std::string derivedSkillName(const std::string& characterName) {
    const std::string lowered = combat::lowerAscii(characterName);
    static const std::pair<const char*, const char*> kByName[] = {
        {"belrok", "Mutige Abwehr"},
        {"torvan", "Akute St\xC3\xA4rke"},
        {"versus", "Intuitive Agilit\xC3\xA4t"},
        {"quenar", "Ewige Macht"},
    };
    for (const auto& [word, skill] : kByName)
        if (lowered.find(word) != std::string::npos) return skill;
    return {};
}

}  // namespace

void ArenaScreen::fetchHud() {
    // The callback holds this, so the screen has to be alive whenever it runs.
    queueRequest("client/arena_hud.php", nullptr,
                 [this](const json& reply, const HttpResponse& response) { onHudReply(reply, response); }, 0.0);
}

void ArenaScreen::onHudReply(const json& reply, const HttpResponse& response) {
    // A refused reply changes no HUD field and leaves hudApplied alone, so the next accepted one
    // can still count as the first.
    if (jsonBool(reply, "ok")) {
        applyHudData(reply);
        return;
    }
    const std::string message = jsonText(reply, "message");
    logWarn("arena_hud.php: " + (message.empty() ? "HTTP " + std::to_string(response.status) : message));
}

void ArenaScreen::applyHudData(const json& reply) {
    if (!reply.is_object()) return;
    // Read once up front, because hudApplied is set at the end while the last step still needs the
    // old answer.
    const bool firstReply = !hudApplied;
    bool cut = false;

    if (firstReply) {
        if (jsonHas(reply, "level")) {
            // A missing or unusable level turns into 0 and fails the test below, which keeps the
            // session's level.
            const int32_t level = toInt32(hudNumber(reply, "level", 0.0), 0);
            if (level > 0) app->session.level = level;
        }
        // An SP total that is already known is not overwritten, even by the first reply.
        if (!spKnown && jsonHas(reply, "current_sp")) {
            spTotal = hudNumber(reply, "current_sp", 0.0);
            spKnown = true;
        }
        // A point in time on the arenaNow clock, not a duration. Setting it again on later replies
        // would keep pushing the opening back; those only refresh holeOpenSec. A value of 2 is
        // raised to 5 s, and a missing one gives 35 s.
        holeOpenAt = arenaNow() + std::clamp(hudNumber(reply, "hole_open_sec", 35.0), 5.0, 3600.0);
    }

    // Two shapes are read: an object such as {"12": 3400}, or an array of entries with level and
    // min_siegpunkte. Without the key the old table stays.
    if (const json* levels = memberOf(reply, "levels")) {
        levelTable.clear();
        std::size_t seen = 0;
        if (levels->is_object()) {
            for (auto it = levels->begin(); it != levels->end(); ++it) {
                // The test comes before the increment, so exactly 10000 entries pass uncut and the
                // 10001st ends the loop.
                if (seen++ == kMaxHudLevels) {
                    cut = true;
                    break;
                }
                int32_t level = 0;
                // NaN as the default tells a missing number from a real 0, which is a valid
                // threshold.
                const double minSp = jsonNumberAt(&it.value(), std::numeric_limits<double>::quiet_NaN());
                if (parseLevelName(it.key(), level) && std::isfinite(minSp)) levelTable[level] = minSp;
            }
        } else if (levels->is_array()) {
            for (const json& entry : *levels) {
                if (seen++ == kMaxHudLevels) {
                    cut = true;
                    break;
                }
                if (!entry.is_object()) continue;
                levelTable[toInt32(hudNumber(entry, "level", 0.0), 0)] = hudNumber(entry, "min_siegpunkte", 0.0);
            }
        }
    }

    // Here and in the next lines the current value is the default, so a field the reply leaves out
    // keeps what it had.
    maxLevel = toInt32(hudNumber(reply, "max_level", maxLevel), maxLevel);
    exitDelay = std::max(hudNumber(reply, "exit_delay_seconds", exitDelay), 1.0);
    killSilverBonusPct = std::clamp(hudNumber(reply, "kill_silver_bonus_pct", killSilverBonusPct), 0.0, 100.0);
    holeOpenSec = std::clamp(hudNumber(reply, "hole_open_sec", holeOpenSec), 5.0, 3600.0);

    const bool premium = jsonBool(reply, "premium");
    const bool hasMult = jsonHas(reply, "switch_cooldown_mult");
    // Example: premium with a multiplier of 0.5 and no explicit seconds gives 15 * 0.5 = 7.5 s in
    // a fight and 20 * 0.5 = 10 s in the safe zone. Without a multiplier the fight delay is the
    // plain 15 or 25 s.
    const double mult = hasMult ? std::clamp(hudNumber(reply, "switch_cooldown_mult", 1.0), 0.25, 1.0) : 1.0;
    const double base = premium ? 15.0 : 25.0;
    switchDelayFight = hasMult ? std::clamp(hudNumber(reply, "switch_over_list_sec", base * mult), 0.0, 3600.0) : base;
    switchDelaySafe = jsonHas(reply, "switch_safezone_sec")
                          ? std::clamp(hudNumber(reply, "switch_safezone_sec", 20.0 * mult), 0.0, 3600.0)
                          : 20.0 * mult;

    if (jsonHas(reply, "range_brand_throw_m"))
        throwRange = std::clamp(static_cast<float>(hudNumber(reply, "range_brand_throw_m", throwRange)), 1.0f, 100.0f);
    applyPotionRanges(reply);

    alloyHitsMax = std::max(toInt32(hudNumber(reply, "alloy_hits_max", alloyHitsMax), alloyHitsMax), 1);

    // A name in the reply wins. The derived one fills in only while skillName is empty, so it
    // never replaces a name received earlier.
    if (const json* name = memberOf(reply, "skill_name"); name && name->is_string()) skillName = name->get<std::string>();
    if (skillName.empty()) skillName = derivedSkillName(app->session.character_name);
    if (jsonHas(reply, "skill_icon")) skillIcon = withoutLeadingSlashes(jsonString(reply, "skill_icon", ""));
    if (jsonHas(reply, "skill_uses_remaining"))
        skillUsesLeft =
            std::clamp(toInt32(hudNumber(reply, "skill_uses_remaining", skillUsesLeft), skillUsesLeft), 0, 3);
    // A duration in the reply goes before the premium value of 42 s; with neither, the old one
    // stays.
    if (jsonHas(reply, "skill_duration"))
        skillDuration = std::clamp(hudNumber(reply, "skill_duration", skillDuration), 1.0, 180.0);
    else if (premium)
        skillDuration = 42.0;
    if (jsonHas(reply, "skill_cooldown"))
        skillCooldown = std::clamp(hudNumber(reply, "skill_cooldown", skillCooldown), 1.0, 3600.0);

    if (const json* dust = memberOf(reply, "dust"); dust && dust->is_object()) {
        // A kind missing from the reply keeps its count. Reordering these names would put the
        // counts in the wrong places.
        static const char* const kKinds[] = {"tin", "fire", "poison"};  // the order of dustCounts
        for (std::size_t i = 0; i < 3; ++i)
            dustCounts[i] = toInt32(hudNumber(*dust, kKinds[i], dustCounts[i]), dustCounts[i]);
    }

    // The belt is replaced as a whole: an empty array empties it, while a missing or wrongly typed
    // field keeps the old items.
    if (const json* belt = memberOf(reply, "belt"); belt && belt->is_array()) {
        beltItems.clear();
        for (const json& entry : *belt) {
            // Unlike the level table, this cap counts stored items, so skipped entries do not use
            // it up.
            if (beltItems.size() == kMaxHudListEntries) {
                cut = true;
                break;
            }
            BeltItem item;
            item.slot = toInt32(hudNumber(entry, "slot", 0.0), 0);
            item.inv_id = toInt64(hudNumber(entry, "inv_id", 0.0), 0);
            // Missing numbers were read as 0, so an entry without a slot or an inventory id drops
            // out here too.
            if (item.slot < 1 || item.slot > 10 || item.inv_id <= 0) continue;
            item.name = jsonString(entry, "name", "");
            item.type = jsonString(entry, "type", "");
            item.image = withoutLeadingSlashes(jsonString(entry, "image", ""));
            item.qty = std::max(toInt32(hudNumber(entry, "qty", 1.0), 1), 1);
            item.durability = toInt32(hudNumber(entry, "durability", 100.0), 100);
            beltItems.push_back(std::move(item));
        }
        logInfo("G\xC3\xBCrtel geladen: " + std::to_string(beltItems.size()) + " Items");
    }

    if (const json* looks = memberOf(reply, "weapons"); looks && looks->is_array()) {
        weaponVisuals.clear();
        for (const json& entry : *looks) {
            if (weaponVisuals.size() == kMaxHudListEntries) {
                cut = true;
                break;
            }
            WeaponVisual visual;
            visual.model = withoutLeadingSlashes(jsonString(entry, "model", ""));
            if (visual.model.empty()) continue;
            visual.invId = toInt64(hudNumber(entry, "inv_id", 0.0), 0);
            visual.name = jsonString(entry, "name", "");
            // Without a transform, or for a field missing in it, the visual keeps the defaults of
            // WeaponVisual.
            if (const json* t = entry.is_object() ? memberOf(entry, "transform") : nullptr; t && t->is_object()) {
                visual.bone = jsonString(*t, "bone", "");
                visual.x = jsonFloat(*t, "x", visual.x);
                visual.y = jsonFloat(*t, "y", visual.y);
                visual.z = jsonFloat(*t, "z", visual.z);
                visual.rx = jsonFloat(*t, "rx", visual.rx);
                visual.ry = jsonFloat(*t, "ry", visual.ry);
                visual.rz = jsonFloat(*t, "rz", visual.rz);
                visual.scale = jsonFloat(*t, "scale", visual.scale);
            }
            weaponVisuals.push_back(std::move(visual));
        }
    }

    if (const json* vendor = memberOf(reply, "vendor"); vendor && vendor->is_array()) {
        vendorOffers.clear();
        for (const json& entry : *vendor) {
            if (vendorOffers.size() == kMaxHudListEntries) {
                cut = true;
                break;
            }
            VendorOffer offer;
            offer.offer = jsonString(entry, "offer", "");
            // The offer key is the one required field; the other texts may stay empty.
            if (offer.offer.empty()) continue;
            offer.label = jsonString(entry, "label", "");
            offer.qty_label = jsonString(entry, "qty_label", "");
            offer.icon = withoutLeadingSlashes(jsonString(entry, "icon", ""));
            offer.price_label = jsonString(entry, "price_label", "");
            offer.currency = jsonString(entry, "currency", "");
            vendorOffers.push_back(std::move(offer));
        }
    }

    // One flag serves all lists, so the warning is logged once however many lists or later replies
    // are cut.
    if (cut && !hudListCapWarned) {
        hudListCapWarned = true;
        // The literal is split after \xB6 because a hex escape takes every hex digit that follows,
        // and the c of "chstens" is one.
        logWarn("arena_hud.php: Liste gek\xC3\xBCrzt (h\xC3\xB6" "chstens 1000 Eintr\xC3\xA4ge, 10000 Stufen)");
    }

    hudApplied = true;
    // Has to follow the weapons block above, so that weaponVisuals is already filled from this
    // reply.
    if (firstReply) refreshWeaponVisual();
}
