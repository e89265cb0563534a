/*
 * Turns the text of a camp reply into plain records, with a default for every value that is
 * missing or of the wrong JSON type. parseCampReply comes first and yields a root object;
 * readCampData or readCampExtraData then walks that root and returns a filled record by value.
 * Both work through the typed camp readers, which look a key up, check its type and fall back.
 * Lists go through a shared loop that skips elements that are no objects and bounds their number.
 * Nothing is kept between calls, so the two records can be read in either order.
 */
#include "pages/camp/CampData.h"

#include "config/Log.h"
#include "arena/core/JsonReaders.h"
#include "ui/Translate.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <utility>

namespace {

using nlohmann::json;

// More rows than any gladiator owns; a reply with more is cut here so that
// every frame stays cheap to draw.
constexpr std::size_t kMaxListEntries = 1000;

// The result points into the document itself, so it holds only while that document lives
// unchanged. A key with JSON null still gives a non-null pointer; the type checks in the callers
// turn it into the default. Anything but an object ends here, which is why the readers accept any
// JSON value as their first argument.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Has one branch for each way nlohmann::json stores a number: signed, unsigned and floating point.
// A number outside Int goes to the nearest limit; what is no number at all gives def.
template <typename Int>
Int clampedInteger(const json& value, Int def) {
    // is_number_integer is true for unsigned values as well, so they are kept out here: read as
    // int64, one above 2^63 - 1 would turn negative.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto v = value.get<int64_t>();
        if (v < static_cast<int64_t>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
        if (v > static_cast<int64_t>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
        return static_cast<Int>(v);
    }
    // The parser stores whole numbers without a minus sign as unsigned, so ordinary ids and counts
    // take this branch. For int32, 3000000000 becomes 2147483647.
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
        return static_cast<Int>(v);
    }
    if (value.is_number_float()) {
        // Drops the fraction toward zero: 2.9 becomes 2 and -2.9 becomes -2.
        const double d = std::trunc(value.get<double>());
        // NaN is the one value unequal to itself. It would pass both range checks below, and
        // casting it to an integer is undefined.
        if (!(d == d)) return def;
        // The bounds as doubles: int64's maximum is not one, so anything at or past 2^63 clamps.
        if (d <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
        if (d >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
        return static_cast<Int>(d);
    }
    return def;
}

// Calls each(element) for the object elements of an array, or the object
// member values of an object, up to the cap.
template <typename Each>
void forEachObject(const json* list, const char* what, Each each) {
    // A null or mistyped list counts as empty, so callers can hand over a lookup result unchecked.
    // Iterating a json object visits its values in key order, so only an array keeps the order of
    // the reply.
    if (list == nullptr || !(list->is_array() || list->is_object())) return;
    std::size_t taken = 0;
    for (const json& element : *list) {
        if (!element.is_object()) continue;
        // Tested before counting, so exactly 1000 objects pass without a warning and the 1001st
        // triggers it. Skipped elements do not count.
        if (taken == kMaxListEntries) {
            logWarn(std::string("Lager-Antwort: mehr als 1000 Einträge in ") + what + ", der Rest bleibt weg");
            return;
        }
        ++taken;
        each(element);
    }
}

// The defaults repeat the initializers of CampItem; keep the two in step when changing either.
CampItem readItem(const json& e) {
    CampItem item;
    item.inventory_id = campInt64(e, "inventory_id", 0);
    item.name = campString(e, "name", "");
    item.level = campInt32(e, "level", 1);
    item.durability = campDouble(e, "durability", 100.0);
    item.is_equipped = campBool(e, "is_equipped", false);
    item.is_gold_item = campBool(e, "is_gold_item", false);
    item.image_path = campString(e, "image_path", "");
    item.base_strength = campDouble(e, "base_strength", 0.0);
    item.base_defense = campDouble(e, "base_defense", 0.0);
    return item;
}

CampGladiator readGladiator(const json& e) {
    CampGladiator g;
    g.id = campInt32(e, "id", 0);
    g.name = campString(e, "name", "");
    g.image_path = campString(e, "image_path", "");
    g.is_owned = campBool(e, "is_owned", false);
    g.is_active = campBool(e, "is_active", false);
    g.price_silver = campDouble(e, "price_silver", 0.0);
    return g;
}

// The price and value pairs stay optional, so a real 0 in the reply can be told from a missing
// number.
CampItemCost readItemCost(const json& e) {
    CampItemCost c;
    c.name = campString(e, "name", "");
    c.is_weapon = campBool(e, "is_weapon", false);
    c.is_gold = campBool(e, "is_gold", false);
    // Only the exact lower-case text counts as gold; a missing currency or any other text means
    // silver.
    c.currency_gold = campString(e, "currency", "") == "gold";
    c.cost_l1 = campOptionalNumber(e, "cost_l1");
    c.cost_l250 = campOptionalNumber(e, "cost_l250");
    c.step_base = campInt32(e, "step_base", 500);
    c.str_l1 = campOptionalNumber(e, "str_l1");
    c.str_l250 = campOptionalNumber(e, "str_l250");
    c.def_l1 = campOptionalNumber(e, "def_l1");
    c.def_l250 = campOptionalNumber(e, "def_l250");
    c.iron_def_l1 = campOptionalNumber(e, "iron_def_l1");
    c.iron_def_l250 = campOptionalNumber(e, "iron_def_l250");
    c.dur = campDouble(e, "dur", 100.0);
    c.repair_gold_full = campDouble(e, "repair_gold_full", 0.0);
    c.armor_suite = campBool(e, "armor_suite", false);
    c.desc = campString(e, "desc", "");
    return c;
}

CampWeaponInfo readWeaponInfo(const json& e) {
    CampWeaponInfo w;
    w.key_slot = campInt32(e, "key_slot", 0);
    w.display_strength = campDouble(e, "display_strength", 0.0);
    w.ranged = campBool(e, "ranged", false);
    // Zero and negative prices both end as 0, so a stored price is either 0 or at least 1.
    const int32_t gold = campInt32(e, "ammo_gold", 0);
    w.ammo_gold = gold < 1 ? 0 : gold;
    w.ui_name = campString(e, "ui_name", "");
    return w;
}

}  // namespace

// Booleans are converted before the number reader, which would answer them with def.
int32_t campInt32(const json& object, const char* key, int32_t def) {
    const json* v = member(object, key);
    if (v == nullptr) return def;
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    return clampedInteger<int32_t>(*v, def);
}

// Unlike campInt32, a boolean is no number here and gives def.
int64_t campInt64(const json& object, const char* key, int64_t def) {
    const json* v = member(object, key);
    return v == nullptr ? def : clampedInteger<int64_t>(*v, def);
}

// Whole numbers are accepted too, so 5 reads as 5.0, while the string "5" gives def.
double campDouble(const json& object, const char* key, double def) {
    const json* v = member(object, key);
    return v != nullptr && v->is_number() ? v->get<double>() : def;
}

bool campBool(const json& object, const char* key, bool def) {
    const json* v = member(object, key);
    return v != nullptr && v->is_boolean() ? v->get<bool>() : def;
}

std::string campString(const json& object, const char* key, const std::string& def) {
    const json* v = member(object, key);
    return v != nullptr && v->is_string() ? v->get<std::string>() : def;
}

// The empty result has present false and value 0.0, so callers must look at present before using
// value.
OptionalNumber campOptionalNumber(const json& object, const char* key) {
    const json* v = member(object, key);
    if (v == nullptr || !v->is_number()) return {};
    return {true, v->get<double>()};
}

// The pointer leads into the object passed in and must not outlive it.
const json* campObject(const json& object, const char* key) {
    const json* v = member(object, key);
    return v != nullptr && v->is_object() ? v : nullptr;
}

// Adds to whatever the vector already holds; the cap applies per call, not to the vector's total
// size.
void parseCampItem(const json& list, std::vector<CampItem>& items) {
    forEachObject(&list, "einer Gegenstandsliste", [&](const json& e) { items.push_back(readItem(e)); });
}

// Does not look at "ok" itself; the caller has to check it. Keys that are missing leave usable
// defaults, so a partial reply still gives a complete record.
CampData readCampData(const json& root) {
    CampData d;
    d.character_id = campInt64(root, "character_id", 0);
    d.character_display = campString(root, "character_display", "");
    d.char_level = campInt32(root, "char_level", 1);
    d.training_tier = campInt32(root, "training_tier", 1);
    // The fallback is already translated when stored. It applies to a missing title only; an empty
    // string in the reply stays empty.
    d.player_title = campString(root, "player_title", translateToString("Anfänger"));
    d.league_name = campString(root, "league_name", "");
    d.start_arena_id = campInt32(root, "start_arena_id", 0);
    d.siegpunkte = campDouble(root, "siegpunkte", 0.0);
    d.total_strength = campDouble(root, "total_strength", 0.0);
    d.total_defense = campDouble(root, "total_defense", 0.0);
    d.total_defense_cur = campDouble(root, "total_defense_cur", 0.0);
    d.char_image = campString(root, "char_image", "");
    d.armor_needs_repair = campBool(root, "armor_needs_repair", false);
    d.weapon_needs_repair = campBool(root, "weapon_needs_repair", false);
    d.merc_arena_blocked = campBool(root, "merc_arena_blocked", false);
    d.premium_active = campBool(root, "premium_active", false);

    if (const json* alloys = campObject(root, "alloys")) {
        d.alloy_ice = campInt32(*alloys, "ice", 0);
        d.alloy_poison = campInt32(*alloys, "poison", 0);
        d.alloy_ruby = campInt32(*alloys, "ruby", 0);
    }

    forEachObject(member(root, "all_chars"), "all_chars", [&](const json& e) { d.all_chars.push_back(readGladiator(e)); });
    // parseCampItem takes a reference, so the null check has to happen here, unlike the
    // forEachObject call above.
    if (const json* list = member(root, "armor_items")) parseCampItem(*list, d.armor_items);
    if (const json* list = member(root, "weapon_items")) parseCampItem(*list, d.weapon_items);

    // Slot positions follow array positions; what is no object leaves its slot empty.
    if (const json* belt = member(root, "belt_items"); belt != nullptr && belt->is_array()) {
        // Stops at the shorter of the reply and the ten slots. With an object, null and another
        // object in the array, slots 0 and 2 are filled and slot 1 stays empty.
        for (std::size_t i = 0; i < belt->size() && i < d.belt.size(); ++i) {
            const json& e = (*belt)[i];
            if (!e.is_object()) continue;
            CampBeltSlot& slot = d.belt[i];
            // Set for any object, even one without keys, so filled says nothing about a valid id
            // or name.
            slot.filled = true;
            slot.inventory_id = campInt64(e, "inventory_id", 0);
            slot.quantity = campInt32(e, "quantity", 1);
            slot.name = campString(e, "name", "");
            slot.image_path = campString(e, "image_path", "");
        }
    }

    if (const json* frame = campObject(root, "frame")) {
        d.footer_registered = campInt32(*frame, "footer_registered", 0);
        d.footer_online = campInt32(*frame, "footer_online", 0);
    }
    return d;
}

CampExtraData readCampExtraData(const json& root) {
    CampExtraData x;
    x.jackpot = campDouble(root, "jackpot", 0.0);
    x.unread_messages = campInt32(root, "unread_messages", 0);
    x.clan_name = campString(root, "clan_name", "");
    x.two_fa = campBool(root, "two_fa", false);
    x.player_title = campString(root, "player_title", "");
    x.spec_name = campString(root, "spec_name", "");
    x.spec_icon = campString(root, "spec_icon", "");
    x.spec_count = campInt32(root, "spec_count", 0);

    // Each price passes its own current value as the default, so a missing or non-text price keeps
    // the initializer, such as "600 Silber".
    if (const json* prices = campObject(root, "alloy_prices")) {
        x.alloy_price_tin = campString(*prices, "tin", x.alloy_price_tin);
        x.alloy_price_poison = campString(*prices, "poison", x.alloy_price_poison);
        x.alloy_price_fire = campString(*prices, "fire", x.alloy_price_fire);
    }

    // The vector keeps the order that the map, sorted by id, loses. With an id named twice, the
    // later entry replaces the earlier one in the map.
    forEachObject(member(root, "weapons"), "weapons", [&](const json& e) {
        const int64_t id = campInt64(e, "inventory_id", 0);
        x.weapon_order.push_back(id);
        x.weapons[id] = readWeaponInfo(e);
    });
    forEachObject(member(root, "armor"), "armor", [&](const json& e) {
        const int64_t id = campInt64(e, "inventory_id", 0);
        x.armor_defense[id] = campDouble(e, "display_defense", 0.0);
        x.armor_names[id] = campString(e, "ui_name", "");
    });
    forEachObject(member(root, "items"), "items",
                  [&](const json& e) { x.items[campInt64(e, "inventory_id", 0)] = readItemCost(e); });

    if (const json* info = campObject(root, "alloy_info")) {
        std::size_t taken = 0;
        // Written as its own loop because the key names the alloy, and forEachObject passes on
        // values only. The same cap applies, but without a log line.
        for (auto it = info->begin(); it != info->end() && taken < kMaxListEntries; ++it) {
            if (!it->is_object()) continue;
            ++taken;
            x.alloy_info[it.key()] = CampAlloyInfo{campString(*it, "title", ""), campString(*it, "video", ""),
                                                   campString(*it, "description", "")};
        }
    }

    if (const json* cfg = campObject(root, "upgrade_cfg")) {
        x.upgrade_premium = campBool(*cfg, "premium", false);
        x.upgrade_cost_mul = campDouble(*cfg, "cost_mul", 1.0);
        x.gold_armor_ramp_level = campInt32(*cfg, "gold_armor_ramp_level", 100);
    }
    if (const json* cfg = campObject(root, "repair_cfg")) {
        x.repair_cost_mul = campDouble(*cfg, "cost_mul", 1.0);
        x.repair_gold_player_level_mul = campDouble(*cfg, "gold_player_level_mul", 1.0);
        x.repair_armor_base = campInt32(*cfg, "armor_base", 1100);
        const int32_t armorPieces = campInt32(*cfg, "armor_pieces", 1);
        // Keeps the count at 1 or more: 0 and -3 become 1, while 4 stays 4.
        x.repair_armor_pieces = armorPieces < 2 ? 1 : armorPieces;
        x.repair_weapon_base = campInt32(*cfg, "weapon_base", 900);
        const int32_t weaponPieces = campInt32(*cfg, "weapon_pieces", 1);
        x.repair_weapon_pieces = weaponPieces < 2 ? 1 : weaponPieces;
    }
    return x;
}

// root is written on success only, so after false it still holds what the caller had in it.
bool parseCampReply(const std::string& body, json& root) {
    // Deeper than any camp reply; walking or copying such a value could exhaust the stack.
    constexpr std::size_t kMaxReplyDepth = 256;
    // The last argument turns exceptions off; broken JSON comes back as a discarded value instead.
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || jsonDeeperThan(parsed, kMaxReplyDepth)) return false;
    root = std::move(parsed);
    return true;
}
