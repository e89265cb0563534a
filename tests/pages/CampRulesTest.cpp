// The camp's prices, previews and paths.
#include "pages/camp/CampRules.h"

#include "app/App.h"
#include "pages/camp/CampPage.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

// Sets the flag as well as the value, so a price of 0 made here still counts as given. A default
// CampItemCost, by contrast, has no pair at all, and the cases below rely on that difference.
OptionalNumber num(double v) { return {true, v}; }

// The pair is the price of the first step and the sum of all 249 steps from level 1 to 250, not
// the price of the last step. All other fields keep their defaults.
CampItemCost costPair(double a, double b) {
    CampItemCost c;
    c.cost_l1 = num(a);
    c.cost_l250 = num(b);
    return c;
}

// The sum covers the steps taken to reach a level, so level n has n - 1 steps and level 1 costs
// nothing. Steps grow by a fixed increment d: 249 steps give 249a + (249 x 248 / 2)d = 249a +
// 30876d, which must equal b. Levels under 1 and over 250 give the sums of those limits.
TEST(CampRules, UpgradeCostSumRunsFromNothingToTheWholePair) {
    struct Case {
        double a, b;
        int level;
        double sum;
    };
    const Case cases[] = {
        {100, 10000, 1, 0},         {100, 10000, 2, 100},      {100, 10000, 250, 10000}, {7, 500000, 250, 500000},
        {100, 10000, 300, 10000},   {100, 10000, 0, 0},        {100, 10000, -5, 0},      {0, 0, 250, 0},
        // Two steps: 2a plus the first increment d = (b - 249a) / 30876.
        {100, 30876 + 24900, 3, 201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b) + " level " + std::to_string(c.level));
        EXPECT_NEAR(upgradeCostSum(c.a, c.b, c.level), c.sum, 1e-6);
    }
    // Any step is the difference of two sums.
    const CampItemCost c = costPair(120, 150000);
    // The levels run 2, 33, 64 and so on to exactly 250, so both ends are compared. The tolerance
    // is a whole 1.0 because upgradeStepCost rounds up to full gold while the difference of the
    // sums keeps its fraction.
    for (int level = 2; level <= 250; level += 31)
        EXPECT_NEAR(upgradeCostSum(120, 150000, level) - upgradeCostSum(120, 150000, level - 1),
                    upgradeStepCost(c, 1.0, level), 1.0)
            << level;
}

// The level passed in is the one being reached: level 2 costs a, level 3 costs a + d. Without a
// complete pair the price is the level times step_base, whose default must be 500 for level 7 to
// give 3500.
TEST(CampRules, UpgradeStepCostUsesThePairOrTheStepBase) {
    struct Case {
        const char* name;
        CampItemCost cost;
        double mul;
        int level;
        double price;
    };
    // Only one half of the pair is present, so level 10 must cost 10 x 40 = 400 from step_base and
    // must not use the 100.
    CampItemCost onlyFirst;
    onlyFirst.cost_l1 = num(100);
    onlyFirst.step_base = 40;
    CampItemCost huge;
    huge.step_base = 2000000000;
    // For the pair 100 and 0, d is -24900 / 30876, about -0.806. The step to level 250 would be
    // 100 + 248d = -100, which is why the floor at 0 is needed.
    const Case cases[] = {
        {"first step is a", costPair(100, 10000), 1.0, 2, 100},
        {"first step times the multiplier, rounded up", costPair(100, 10000), 1.5, 2, 150},
        {"level 1 counts as the first step", costPair(33, 10000), 1.0, 1, 33},
        // 100 + (10000 - 24900) / 30876 = 99.517..., rounded up.
        {"a falling pair", costPair(100, 10000), 1.0, 3, 100},
        {"steps never go below 0", costPair(100, 0), 1.0, 250, 0},
        {"without the pair: level x step_base", CampItemCost{}, 1.0, 7, 3500},
        {"without the pair, multiplied", CampItemCost{}, 1.5, 7, 5250},
        {"half a pair is no pair", onlyFirst, 1.0, 10, 400},
        {"levels above 250 count as 250", CampItemCost{}, 1.0, 999, 125000},
        {"a step base past 32 bits", huge, 1.0, 250, 500000000000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(upgradeStepCost(c.cost, c.mul, c.level), c.price);
    }
}

// Values run in a straight line from the level 1 figure to the level 250 figure, with (level - 1)
// / 249 as the fraction of the way. Weapons read the str pair and armour the def pair; gold armour
// also considers the iron_def pair once its level reaches the ramp.
TEST(CampRules, UpgradeStatAtInterpolatesAndRampsGoldArmour) {
    CampItemCost weapon;
    weapon.str_l1 = num(20);
    weapon.str_l250 = num(269);
    CampItemCost gold;
    gold.is_gold = true;
    gold.def_l1 = num(10);
    gold.def_l250 = num(1000);
    gold.iron_def_l1 = num(50);
    gold.iron_def_l250 = num(2000);
    // Copied after gold is filled in, so the two differ in is_gold alone and any difference in
    // their results comes from that flag.
    CampItemCost plainArmour = gold;
    plainArmour.is_gold = false;
    CampItemCost noPair;
    struct Case {
        const char* name;
        const CampItemCost* cost;
        bool isWeapon;
        int level;
        double value;
    };
    // Fractions just below and at the ramp level of 100. At level 99 the defence pair gives about
    // 399.6 although the iron pair would already give about 817.5; at level 100 the larger value
    // wins, about 825.3 against 403.6.
    const double t99 = 98.0 / 249.0, t100 = 99.0 / 249.0;
    const Case cases[] = {
        {"weapon at level 1", &weapon, true, 1, 20},
        {"weapon at level 250", &weapon, true, 250, 269},
        {"weapon past 250", &weapon, true, 400, 269},
        {"weapon at level 125", &weapon, true, 125, 20 + 249 * 124.0 / 249.0},
        {"weapon without its pair", &noPair, true, 50, 12},
        {"armour's pair does not serve a weapon", &gold, true, 50, 12},
        {"gold armour below the ramp: the defence pair", &gold, false, 99, 10 + 990 * t99},
        {"gold armour at the ramp: the larger", &gold, false, 100, 50 + 1950 * t100},
        {"plain armour ignores the iron pair", &plainArmour, false, 200, 10 + 990 * (199.0 / 249.0)},
        {"armour without its pair", &noPair, false, 50, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument is the ramp level and the last is the value used when the needed pair
        // is missing. With 7.0 at level 50 that fallback gives 12, the same for weapons and
        // armour.
        EXPECT_NEAR(upgradeStatAt(*c.cost, c.isWeapon, 100, c.level, 7.0), c.value, 1e-9);
    }
    // The ramp level is compared unclamped: a ramp above 250 is never reached.
    EXPECT_NEAR(upgradeStatAt(gold, false, 300, 250, 0), 1000, 1e-9);
}

class RepairCostTest : public ::testing::Test {
protected:
    // The page is built from app, and members are initialised in declaration order, so app must
    // stay declared before camp.
    RepairCostTest() : app(ClientConfig{}), camp(app, nullptr, nullptr) {}

    // Weapons and armour go into separate lists, and the level stored here is what the price is
    // later worked out from.
    void item(int64_t id, int level, bool weapon) {
        CampItem i;
        i.inventory_id = id;
        i.level = level;
        (weapon ? camp.data.weapon_items : camp.data.armor_items).push_back(i);
    }
    // repairCost takes no arguments and reads the page's current selection, so all four fields are
    // set before each call. The share is written directly, without passing through
    // setRepairPercent and its clamping.
    int cost(int64_t id, bool weapon, double durability, int percent) {
        camp.repairItemId = id;
        camp.repairIsWeapon = weapon;
        camp.repairDurability = durability;
        camp.repairPercent = percent;
        return camp.repairCost();
    }

    App app;
    CampPage camp;
};

// The gain is the smaller of the share asked for and the durability missing. Item 1 at durability
// 40 lacks 60, so a share of 100 costs 10 x 19 x 0.03 x 60 = 342, while a share of 25 costs 142.5,
// rounded up to 143.
TEST_F(RepairCostTest, EachKindOfItemHasItsOwnPrice) {
    item(1, 10, false);
    item(2, 4, true);
    item(3, 3, false);
    item(4, 5, false);
    item(5, 8, false);
    CampItemCost suite;
    suite.armor_suite = true;
    CampItemCost full;
    full.repair_gold_full = 400;
    CampItemCost goldArmour;
    goldArmour.is_gold = true;
    // The keys are the inventory ids of the items added above. Item 1 gets no entry on purpose, so
    // that it takes the plain armour price.
    camp.extra.items[3] = suite;
    camp.extra.items[4] = full;
    camp.extra.items[5] = goldArmour;
    // The piece counts divide the base price: a weapon gain of 50 costs 50 / (4 x 100), an eighth
    // of its base, and a suite gain of 80 costs 80 / (5 x 100), or 0.16 of its base.
    camp.extra.repair_armor_pieces = 5;
    camp.extra.repair_weapon_pieces = 4;
    struct Case {
        const char* name;
        int64_t id;
        bool weapon;
        double durability;
        int percent;
        int gold;
    };
    const Case cases[] = {
        {"armour without a table: L x 19 x 0.03 x gain", 1, false, 40, 100, 342},
        {"a share of 0 costs nothing", 1, false, 40, 0, 0},
        {"an intact item costs nothing at any share", 1, false, 100, 100, 0},
        {"the gain is the smaller of share and damage", 1, false, 40, 25, 143},
        {"an item not found counts level 1", 99, false, 40, 100, 35},
        {"weapon: base x gain / (pieces x 100)", 2, true, 50, 50, 113},
        {"suite armour: gain / (pieces x 100) x base", 3, false, 20, 80, 176},
        {"a full-repair price", 4, false, 10, 90, 360},
        {"gold armour doubles the rate", 5, false, 50, 50, 456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cost(c.id, c.weapon, c.durability, c.percent), c.gold);
    }
    // Both multipliers scale every price.
    camp.extra.repair_cost_mul = 2.0;
    // Together with the factor above, the plain armour price becomes 342 x 2 x 1.5 = 1026. The
    // factors are changed only after the table has run, since its expected prices hold for the
    // default factors.
    camp.extra.repair_gold_player_level_mul = 1.5;
    EXPECT_EQ(cost(1, false, 40, 100), 1026);
    // Tables past reason still give a number an int holds.
    camp.extra.repair_cost_mul = 1e300;
    EXPECT_EQ(cost(1, false, 40, 100), std::numeric_limits<int>::max());
}

// A share of 0 is accepted as it is but does not replace the remembered share, whereas a negative
// one is raised to 1 and remembered. The cases share one page and must keep their order: the last
// 0 expects the 37 set just before it.
TEST_F(RepairCostTest, TheShareIsClampedAndRemembered) {
    struct Case {
        int given, percent, last;
    };
    for (const Case& c : {Case{150, 100, 100}, Case{-5, 1, 1}, Case{0, 0, 1}, Case{37, 37, 37}, Case{0, 0, 37}}) {
        camp.setRepairPercent(c.given);
        EXPECT_EQ(camp.repairPercent, c.percent) << c.given;
        EXPECT_EQ(camp.lastRepairPercent, c.last) << c.given;
    }
}

// The kind is found anywhere in the name after lowering it, and the tier is held between 1 and 3,
// so 0 becomes 1 and 7 becomes 3. Tier 3 of Versus and of Quenari do not follow the usual path
// pattern, so the paths can't all be built from kind and tier. An unknown kind gives an empty
// path.
TEST(CampRules, IdleModelByKindAndTier) {
    struct Case {
        const char* name;
        int tier;
        const char* path;
    };
    const Case cases[] = {
        {"Versus", 1, "assets/models/versus_tier1/versus_tier1_idle.glb"},
        {"Versus", 3, "assets/models/versus_tier3/versus_idle.glb"},
        {"Versus", 0, "assets/models/versus_tier1/versus_tier1_idle.glb"},
        {"Belrok", 7, "assets/models/belrok_tier3/belrok_tier3_idle.glb"},
        {"TORVAN der Zweite", 2, "assets/models/torvan_tier2/torvan_tier2_idle.glb"},
        {"Quenaria", 2, "assets/models/quenari_tier2/quenari_tier2_idle.glb"},
        {"Quenari", 3, "assets/models/neu/neu_idle.glb"},
        // The first kind named wins, in the order belrok, torvan, versus, quenar.
        {"Versus gegen Belrok", 1, "assets/models/belrok_tier1/belrok_tier1_idle.glb"},
        {"Unknown", 2, ""},
        {"", 2, ""},
        // Only ASCII letters are lowered.
        {"VERSÜS", 2, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(gladiatorIdleModelPath(c.name, c.tier), c.path) << c.name << " " << c.tier;
}

// Weapon and armour names live in separate tables, so id 1 finds a name only as a weapon and id 3
// only as armour. A missing or empty entry falls back to the item's own name.
TEST(CampRules, DisplayNamesPreferTheExtrasNonEmptyNames) {
    CampExtraData extra;
    extra.weapons[1].ui_name = "Gladius des Marcus";
    extra.weapons[2].ui_name = "";
    extra.armor_names[3] = "Löwenpanzer";
    extra.armor_names[4] = "";
    struct Case {
        int64_t id;
        bool weapon;
        const char* shown;
    };
    for (const Case& c : {Case{1, true, "Gladius des Marcus"}, Case{2, true, "eigen"}, Case{3, false, "Löwenpanzer"},
                          Case{4, false, "eigen"}, Case{1, false, "eigen"}, Case{3, true, "eigen"}, Case{9, true, "eigen"}}) {
        CampItem item;
        item.inventory_id = c.id;
        item.name = "eigen";
        EXPECT_EQ(campItemDisplayName(extra, item, c.weapon), c.shown) << c.id << " " << c.weapon;
    }
}

TEST(CampRules, FindCampItemLooksAtArmourFirst) {
    CampData data;
    CampItem a, w, both;
    a.inventory_id = 1, a.name = "a";
    w.inventory_id = 2, w.name = "w";
    both.inventory_id = 3, both.name = "armour 3";
    // The list holds copies, so renaming both afterwards changes only the weapon entry. Id 3 then
    // exists in both lists under different names, which shows which list was searched first.
    data.armor_items = {a, both};
    both.name = "weapon 3";
    data.weapon_items = {w, both};
    EXPECT_EQ(findCampItem(data, 1)->name, "a");
    EXPECT_EQ(findCampItem(data, 2)->name, "w");
    EXPECT_EQ(findCampItem(data, 3)->name, "armour 3");
    EXPECT_EQ(findCampItem(data, 4), nullptr);
}

// The first half follows 4t³, so 0.25 gives 0.0625, and the second half mirrors it, so 0.75 gives
// 1 - 0.0625 = 0.9375. Times outside 0 to 1 are held at the ends.
TEST(CampRules, EaseInOutCubic) {
    struct Case {
        double t, eased;
    };
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{0.25, 0.0625}, Case{0.5, 0.5}, Case{0.75, 0.9375}, Case{1, 1},
                          Case{2, 1}})
        EXPECT_NEAR(easeInOutCubic(c.t), c.eased, 1e-12) << c.t;
}

TEST(CampRules, TextHelpers) {
    EXPECT_EQ(toLowerAscii("Versus ÄÖÜ Ab1"), "versus ÄÖÜ ab1");
    struct Case {
        const char* in;
        const char* out;
    };
    // Trimming has to come after the tags are removed, or the blanks inside the empty paragraph
    // would remain. An unclosed < drops the rest of the text, and a lone > is dropped by itself,
    // leaving two spaces in "1  0".
    const Case cases[] = {
        {"<b>Gut</b> ", "Gut"},
        {"  \t\r\nAusgerüstet.\n", "Ausgerüstet."},
        {"a<br/>b", "ab"},
        {"<p>   </p>", ""},
        {"keine < Klammer zu", "keine"},
        {"1 > 0", "1  0"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(stripTagsAndTrim(c.in), c.out) << c.in;
}

TEST(CampRules, PicturesComeFromTheSkinsFolderUnderTheAssetRoot) {
    ClientConfig config;
    config.public_root = "/srv/game/public";
    App app(config);
    setUiApp(app);
    // The skin is a global setting rather than part of app, so the test sets it before the first
    // path and puts it back to light at the end.
    setDarkSkin(false);
    EXPECT_EQ(campAssetPath("item-row.webp"), "/srv/game/public/assets/ordel-reference/item-row.webp");
    EXPECT_EQ(campBackgroundPath(), "/srv/game/public/assets/ordel-reference/lager.webp");
    setDarkSkin(true);
    EXPECT_EQ(campAssetPath("item-row.webp"), "/srv/game/public/assets/ordel-reference/dark/item-row.webp");
    EXPECT_EQ(campBackgroundPath(), "/srv/game/public/assets/ordel-reference/dark/lager.webp");
    setDarkSkin(false);
}

// Leading blanks and one sign are accepted, and reading stops at the first character that is not a
// digit. The optional keeps a typed 0 apart from text without a number.
TEST(CampRules, ATypedAmountIsReadAsStoiReadsIt) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"10000", 10000},
        {"12x", 12},
        {"  \t7 Speere", 7},
        {"+25", 25},
        {"-3", -3},
        {"007", 7},
        {"0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        // Out of int's range counts as no number, as std::stoi would throw.
        {"2147483648", std::nullopt},
        {"99999999999", std::nullopt},
        {"-2147483649", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"+", std::nullopt},
        {"- 5", std::nullopt},
        {"x12", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(leadingInteger(c.text), c.value) << '"' << c.text << '"';
}

// The values arrive as finished text, so %d, %s and %.1f all just take the next one and the
// precision has no effect. %% becomes a single percent sign, and a % that starts no placeholder
// stays as written.
TEST(CampRules, PlaceholdersAreFilledInOrderAndCutLikeAPrintBuffer) {
    EXPECT_EQ(fillPlaceholders("Aktueller Schutz (Level %d) beträgt %s Schutzpunkte.", {"12", "1.234"}, 256),
              "Aktueller Schutz (Level 12) beträgt 1.234 Schutzpunkte.");
    EXPECT_EQ(fillPlaceholders("Haltbarkeit: %.1f%% – Reparaturkosten: %s Gold (+%.1f %%)", {"72.0", "120", "25.0"}, 200),
              "Haltbarkeit: 72.0% – Reparaturkosten: 120 Gold (+25.0 %)");
    EXPECT_EQ(fillPlaceholders("(0%%) %s", {"x"}, 200), "(0%) x");
    // A value is never read as a format, and a placeholder without a value is left out.
    EXPECT_EQ(fillPlaceholders("%s und %s", {"%d %s"}, 64), "%d %s und ");
    EXPECT_EQ(fillPlaceholders("50 % mehr", {}, 64), "50 % mehr");
    // At most maxBytes - 1 bytes, never half a character.
    EXPECT_EQ(fillPlaceholders("abcdef", {}, 4), "abc");
    // The ü takes two bytes in UTF-8. A limit of 3 leaves room for two bytes, enough for the a and
    // half the ü, so the whole ü is dropped; a limit of 4 holds all three bytes.
    EXPECT_EQ(fillPlaceholders("aü", {}, 3), "a") << "the ü would be cut in half";
    EXPECT_EQ(fillPlaceholders("aü", {}, 4), "aü");
    EXPECT_EQ(formatOneDecimal(72.0), "72.0");
    // The value is rounded, not cut off, which would give 24.9.
    EXPECT_EQ(formatOneDecimal(24.96), "25.0");
}

}  // namespace
