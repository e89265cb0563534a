/*
 * Turns the camp's tables and the player's choices into prices, item values, paths and cleaned-up
 * text. The free functions work from their arguments, and the two picture paths also ask for the
 * current skin at each call. The two CampPage methods share the page's repair state:
 * setRepairPercent stores the chosen share, and repairCost reads it together with the durability
 * and the extras' tables. The upgrade functions hold the level to 1..250 before calculating, so
 * sum, step and stat share one scale.
 */
#include "pages/camp/CampRules.h"

#include "pages/camp/CampPage.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// 249 * 248 / 2: the sum of the step indices 0..248, which spreads the cost
// pair's remainder over the steps.
constexpr double kStepSpread = 30876.0;

int clampLevel(int level) { return std::clamp(level, 1, 250); }

bool hasPair(const OptionalNumber& a, const OptionalNumber& b) { return a.present && b.present; }

}  // namespace

double upgradeCostSum(double a, double b, int level) {
    const double e = static_cast<double>(clampLevel(level) - 1);
    if (e <= 0.0) return 0.0;
    // Sum of an arithmetic series: e steps, the first costing a, each later one more by d = (b -
    // 249a) / 30876. With a = 10 and b = 33366, d is 1, so level 3 gives (1 + 20) * 1 = 21, the
    // steps 10 and 11. At level 250 the sum comes out as b.
    return ((b - 249.0 * a) / kStepSpread * (e - 1.0) + 2.0 * a) * (e * 0.5);
}

double upgradeStepCost(const CampItemCost& cost, double upgradeCostMul, int level) {
    const int k = clampLevel(level);
    double step = 0.0;
    if (hasPair(cost.cost_l1, cost.cost_l250)) {
        const double a = cost.cost_l1.value, b = cost.cost_l250.value;
        // The step to level 2 costs a, hence k - 2; level 1 is priced like level 2. If b is below
        // 249a the steps shrink, and the outer max stops them at 0.
        step = std::max(a + static_cast<double>(std::max(k, 2) - 2) * (b - 249.0 * a) / kStepSpread, 0.0);
    } else {
        // In 64 bits: 250 times a large step_base does not fit 32.
        step = static_cast<double>(static_cast<int64_t>(k) * cost.step_base);
    }
    return std::ceil(upgradeCostMul * step);
}

double upgradeStatAt(const CampItemCost& cost, bool isWeapon, int goldArmorRampLevel, int level, double previous) {
    // t runs from 0 at level 1 to 1 at level 250. A pair of 10 and 259 gives 10 + 249 * 99 / 249 =
    // 109 at level 100.
    const double t = static_cast<double>(clampLevel(level) - 1) / 249.0;
    if (isWeapon) {
        if (hasPair(cost.str_l1, cost.str_l250)) return cost.str_l1.value + (cost.str_l250.value - cost.str_l1.value) * t;
        // Without a pair the result builds on previous, so a caller must go up level by level and
        // pass each result into the next call.
        return previous + 5.0;
    }
    if (!hasPair(cost.def_l1, cost.def_l250)) return previous + 5.0;
    const double v = cost.def_l1.value + (cost.def_l250.value - cost.def_l1.value) * t;
    if (cost.is_gold && hasPair(cost.iron_def_l1, cost.iron_def_l250) && level >= goldArmorRampLevel) {
        const double w = cost.iron_def_l1.value + (cost.iron_def_l250.value - cost.iron_def_l1.value) * t;
        // The larger of the two lines wins, so the ramp can raise the defence but not lower it.
        return std::max(v, w);
    }
    return v;
}

// The result points into data's own lists, so it must not be kept once those lists change.
const CampItem* findCampItem(const CampData& data, int64_t inventoryId) {
    for (const CampItem& item : data.armor_items)
        if (item.inventory_id == inventoryId) return &item;
    for (const CampItem& item : data.weapon_items)
        if (item.inventory_id == inventoryId) return &item;
    return nullptr;
}

std::string campItemDisplayName(const CampExtraData& extra, const CampItem& item, bool isWeapon) {
    if (isWeapon) {
        const auto it = extra.weapons.find(item.inventory_id);
        if (it != extra.weapons.end() && !it->second.ui_name.empty()) return it->second.ui_name;
    } else {
        const auto it = extra.armor_names.find(item.inventory_id);
        if (it != extra.armor_names.end() && !it->second.empty()) return it->second;
    }
    return item.name;
}

std::string gladiatorIdleModelPath(const std::string& displayName, int tier) {
    const std::string s = toLowerAscii(displayName);
    // t has no upper limit while tierText stops at 3: tier 5 still picks the tier 3 files,
    // including the two special names below.
    const int t = std::max(tier, 1);
    const std::string tierText = std::to_string(std::min(t, 3));
    const auto contains = [&](const char* kind) { return s.find(kind) != std::string::npos; };
    const auto tiered = [&](const char* kind) {
        return std::string("assets/models/") + kind + "_tier" + tierText + "/" + kind + "_tier" + tierText + "_idle.glb";
    };
    if (contains("belrok")) return tiered("belrok");
    if (contains("torvan")) return tiered("torvan");
    if (contains("versus")) return t < 3 ? tiered("versus") : "assets/models/versus_tier3/versus_idle.glb";
    if (contains("quenar")) return t < 3 ? tiered("quenari") : "assets/models/neu/neu_idle.glb";
    return "";
}

std::string campAssetPath(const std::string& file) {
    return assetPath((darkSkin() ? "assets/ordel-reference/dark/" : "assets/ordel-reference/") + file);
}

std::string campBackgroundPath() {
    return assetPath(darkSkin() ? "assets/ordel-reference/dark/lager.webp" : "assets/ordel-reference/lager.webp");
}

double easeInOutCubic(double t) {
    t = std::clamp(t, 0.0, 1.0);
    // Both halves meet at 0.5: 4 * 0.125 here, and 1 - 1 / 2 below, where u is 1.
    if (t < 0.5) return 4.0 * t * t * t;
    const double u = 2.0 - 2.0 * t;
    return 1.0 - u * u * u / 2.0;
}

std::string toLowerAscii(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string stripTagsAndTrim(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool skipping = false;
    for (const char c : text) {
        if (c == '<') {
            skipping = true;
        } else if (c == '>') {
            // A '>' is dropped even without a '<' before it, and a '<' that is never closed
            // swallows the rest of the text.
            skipping = false;
        } else if (!skipping) {
            out += c;
        }
    }
    const char* blanks = " \t\r\n";
    const std::size_t first = out.find_first_not_of(blanks);
    // Text of nothing but blanks has to leave here, as substr would throw on npos.
    if (first == std::string::npos) return "";
    return out.substr(first, out.find_last_not_of(blanks) - first + 1);
}

// The first matching case sets the price: weapon, armour suite, a full-repair price from the
// table, then a formula on the item's level. An item that isn't found counts as level 1.
int CampPage::repairCost() const {
    const CampItem* item = findCampItem(data, repairItemId);
    const double levelFactor = item != nullptr ? static_cast<double>(std::max(item->level, 1)) : 1.0;
    // No more than the missing durability is charged: 30 percent chosen at durability 90 gives a
    // gain of 10.
    const double gain = repairPercent <= 0 ? 0.0 : std::min(static_cast<double>(repairPercent), std::max(100.0 - repairDurability, 0.0));
    const double m = extra.repair_cost_mul * extra.repair_gold_player_level_mul;
    const auto costIt = extra.items.find(repairItemId);
    const CampItemCost* cost = costIt == extra.items.end() ? nullptr : &costIt->second;

    double gold = 0.0;
    if (repairIsWeapon) {
        // With base 200, 4 pieces, gain 50 and m = 1 this is 200 * 50 / 400 = 25.
        gold = std::ceil(extra.repair_weapon_base * gain / (extra.repair_weapon_pieces * 100.0) * m);
    } else if (cost != nullptr && cost->armor_suite) {
        gold = std::ceil(gain / (extra.repair_armor_pieces * 100.0) * extra.repair_armor_base * m);
    } else if (cost != nullptr && cost->repair_gold_full > 0.0) {
        gold = std::ceil(gain / 100.0 * cost->repair_gold_full * m);
    } else {
        const double rate = cost != nullptr && cost->is_gold ? 0.06 : 0.03;
        gold = std::ceil(levelFactor * 19.0 * rate * gain * m);
    }
    // Server tables could push the price past what an int holds.
    if (!(gold == gold)) return 0;
    // Only NaN differs from itself, and it has left above, for instance from 0 / 0 with no pieces
    // and no gain. Infinity ends at the int limit here.
    return static_cast<int>(std::clamp(gold, static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

void CampPage::setRepairPercent(int percent) {
    // Zero means no repair and leaves lastRepairPercent as it was. Other values go to 1..100, so
    // -5 becomes 1.
    repairPercent = percent == 0 ? 0 : std::clamp(percent, 1, 100);
    if (repairPercent > 0) lastRepairPercent = repairPercent;
}

std::optional<int> leadingInteger(std::string_view text) {
    std::size_t i = 0;
    // std::isspace in the C locale: blank, tab, line feed, vertical tab, form feed, carriage return.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    // Collected as a negative number, which reaches INT_MIN as well.
    constexpr int64_t kLowest = std::numeric_limits<int>::min();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 - (text[i] - '0');
        // Checked after each digit, so value never grows far enough to overflow 64 bits, however
        // long the number is.
        if (value < kLowest) return std::nullopt;
    }
    if (!negative) {
        // "2147483648" gets through the loop, since its negative fits an int, and is turned away
        // here.
        if (-value > std::numeric_limits<int>::max()) return std::nullopt;
        value = -value;
    }
    return static_cast<int>(value);
}

std::string fillPlaceholders(std::string_view format, std::initializer_list<std::string_view> values, std::size_t maxBytes) {
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        const std::string_view rest = format.substr(i + 1);
        std::size_t length = 0;
        if (rest.rfind('%', 0) == 0) {
            out += '%';
            length = 1;
        } else if (rest.rfind('d', 0) == 0 || rest.rfind('s', 0) == 0) {
            length = 1;
        } else if (rest.rfind(".1f", 0) == 0) {
            length = 3;
        } else {
            // An unknown placeholder, or a '%' at the end, stays in the text and uses up no value.
            out += '%';
            continue;
        }
        if (rest[0] != '%' && next != values.end()) out += *next++;
        i += length;
    }
    // Must come before maxBytes - 1, which would wrap round to a huge number for 0.
    if (maxBytes == 0) return "";
    if (out.size() > maxBytes - 1) {
        // out[cut] is the first byte to go. For "abü" (4 bytes) and maxBytes 4, cut starts at 3 on
        // the second byte of the ü and moves back to 2, leaving "ab".
        std::size_t cut = maxBytes - 1;
        // Back to the start of the character the cut falls into.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

std::string formatOneDecimal(double value) {
    char buffer[64];
    // A huge double has over 300 digits; snprintf then stops after 63 characters and still ends
    // the string.
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}
