#pragma once
// The camp's prices and previews, worked out on the client from the extras'
// tables, and the mapping of a gladiator to its model and of the page's
// picture names to the skin's folder. The client only shows these numbers:
// an action carries the player's choice, never a price.

#include "pages/camp/CampData.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// The unrounded cost of the steps from level 1 up to level (clamped to 1..250),
// with a the first step and b the total to level 250.
double upgradeCostSum(double cost_l1, double cost_l250, int level);

// The price of the step that raises one item to level (clamped to 1..250):
// from the cost pair when both halves are there, else level x step_base;
// times the multiplier, rounded up.
double upgradeStepCost(const CampItemCost& cost, double upgradeCostMul, int level);

// Strength of a weapon or defence of an armour piece at level; previous + 5
// where the item has no pair to interpolate. The gold-armour ramp applies to
// gold armour with both pairs from goldArmorRampLevel on (the unclamped level).
double upgradeStatAt(const CampItemCost& cost, bool isWeapon, int goldArmorRampLevel, int level, double previous);

// The item with that id among the armour, else the weapons; null when neither has it.
const CampItem* findCampItem(const CampData& data, int64_t inventoryId);

// The extras' weapon or armour name when it is there and not empty, else the item's own.
std::string campItemDisplayName(const CampExtraData& extra, const CampItem& item, bool isWeapon);

// Server path of the idle model of the camp's 3D preview; empty for an unknown kind.
std::string gladiatorIdleModelPath(const std::string& displayName, int tier);

// Local path of one of the camp skin's pictures ("item-row.webp" and the like).
std::string campAssetPath(const std::string& file);
// Local path of the camp background of the current skin.
std::string campBackgroundPath();

// Easing of the curtain: t clamped to 0..1.
double easeInOutCubic(double t);

// 'A'..'Z' lowered; every other byte as it is.
std::string toLowerAscii(const std::string& text);

// The text without anything from a '<' to the next '>', trimmed of blanks,
// tabs and line breaks at both ends.
std::string stripTagsAndTrim(const std::string& text);

// A typed amount read the way std::stoi reads it, without exceptions: leading
// white space, an optional sign, then the leading digits; anything after them
// is ignored. Nothing when no digit follows or the number leaves int's range.
std::optional<int> leadingInteger(std::string_view text);

// One of the camp's formats with its placeholders filled in order: "%d", "%s"
// and "%.1f" each take the next value as given (callers format numbers with
// formatOneDecimal for "%.1f"); "%%" is a percent sign; a placeholder without a
// value is left out. The result has at most maxBytes - 1 bytes, cut before a
// broken character, as a text printed into a buffer of maxBytes.
std::string fillPlaceholders(std::string_view format, std::initializer_list<std::string_view> values, std::size_t maxBytes);

// printf's "%.1f": one decimal, a point before it.
std::string formatOneDecimal(double value);
