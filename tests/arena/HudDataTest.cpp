// The head-up display data: the construction's GET applied with a true ok,
// the switch delays, clamps, both forms of the level table, what only the
// first reply sets, the derived skill name and the caps on the reply's lists.
#include "tests/arena/GearTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hud_data_test {

using gear_test::Gear;
using gear_test::json;
using standin::ArenaBackEnd;

// Feeds replies to an ArenaScreen and compares its fields afterwards. Replies come in by two ways:
// fetchHud sends a request to the scripted web back end, and its answer is applied in a later
// frame, so tests wait with framesUntil; applyHudData takes a JSON object and works at once. When
// joinedScreen returns, the back end's standard reply has already been applied, so whatever a test
// applies next is no longer the first reply. State carries over from one reply to the next on the
// same screen, and several tests rely on that.
class HudData : public Gear {};

TEST_F(HudData, ConstructionFetchesAndAppliesTheReplyWithTheSessionsStock) {
    // Must exist before the screen does, because the belt line checked further down is logged
    // while the construction's reply is applied.
    testing_support::LogCapture log;
    ArenaScreen& s = joinedScreen();
    const auto gets = web.requestsTo(standin::kArenaHudPath);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].method, "GET");
    EXPECT_EQ(app.session.level, 7);
    EXPECT_DOUBLE_EQ(s.spTotal, 1240.0);
    EXPECT_TRUE(s.spKnown);
    EXPECT_EQ(s.maxLevel, 40);
    EXPECT_EQ(s.levelTable, (std::map<int32_t, double>{{6, 900.0}, {7, 1200.0}, {8, 1600.0}}));
    // The test clock stands at 1000 when the first reply is applied, and the holes open one period
    // of 35 s later.
    EXPECT_DOUBLE_EQ(s.holeOpenAt, 1000.0 + 35.0) << "the first reply opens the holes 35 s on";
    EXPECT_EQ(s.skillName, "Akute St\xC3\xA4rke");
    EXPECT_EQ(s.skillIcon, "assets/images/icons/strength_ability.png");
    EXPECT_EQ(s.skillUsesLeft, 2);
    EXPECT_EQ(s.dustCounts, (std::array<int32_t, 3>{3, 0, 1}));
    ASSERT_EQ(s.beltItems.size(), 1u);
    EXPECT_EQ(s.beltItems[0].image, "assets/images/items/heiltrank.webp");
    EXPECT_EQ(s.beltItems[0].qty, 2);
    ASSERT_EQ(s.weaponVisuals.size(), 2u);
    EXPECT_EQ(s.weaponVisuals[0].invId, 9001);
    EXPECT_EQ(s.weaponVisuals[0].model, "assets/models/waffen/schwert.glb");
    EXPECT_EQ(s.weaponVisuals[0].bone, "hand_r");
    EXPECT_FLOAT_EQ(s.weaponVisuals[0].rx, 1.57f);
    EXPECT_FLOAT_EQ(s.weaponVisuals[1].scale, 0.2f);
    ASSERT_EQ(s.vendorOffers.size(), 5u) << "the offer without an id is dropped";
    EXPECT_EQ(s.vendorOffers[0].offer, "vendor_dust_tin");
    EXPECT_EQ(s.vendorOffers[0].icon, "assets/images/items/dust_tin.webp");
    EXPECT_EQ(s.vendorOffers[3].currency, "Gold");
    EXPECT_TRUE(log.contains("G\xC3\xBCrtel geladen: 1 Items"));

    // A reply without a true ok changes nothing and warns.
    for (const auto& [answer, line] : std::vector<std::pair<ArenaBackEnd::Answer, std::string>>{
             {{200, R"({"success":true,"exit_delay_seconds":99})"}, "arena_hud.php: HTTP 200"},
             {{500, "<html>weg</html>"}, "arena_hud.php: HTTP 500"},
             {{200, R"({"ok":false,"message":"Sitzung abgelaufen","exit_delay_seconds":99})"},
              "arena_hud.php: Sitzung abgelaufen"}}) {
        SCOPED_TRACE(line);
        web.arena->scriptPath(standin::kArenaHudPath, answer);
        s.fetchHud();
        // The warning marks the moment the answer has been handled; checking the delay earlier
        // would pass without proving anything.
        ASSERT_TRUE(framesUntil([&] { return log.contains(line); }));
        EXPECT_DOUBLE_EQ(s.exitDelay, 10.0);
    }
}

// The base is 25 s for the fight delay, or 15 s with premium, and 20 s for the safe one, which
// premium does not change. The multiplier scales both: with premium and 0.5 they become 7.5 and
// 10. Explicit seconds count only when the reply also has a multiplier.
TEST_F(HudData, SwitchDelaysFollowPremiumAndTheMultiplier) {
    ArenaScreen& s = joinedScreen();
    const struct {
        const char* name;
        json reply;
        double list;
        double safe;
    } cases[] = {
        {"defaults", {{"ok", true}}, 25.0, 20.0},
        {"premium", {{"ok", true}, {"premium", true}}, 15.0, 20.0},
        {"half with premium", {{"ok", true}, {"premium", true}, {"switch_cooldown_mult", 0.5}}, 7.5, 10.0},
        {"list seconds need the multiplier", {{"ok", true}, {"switch_over_list_sec", 5}}, 25.0, 20.0},
        {"list seconds need the multiplier, premium", {{"ok", true}, {"premium", true}, {"switch_over_list_sec", 5}},
         15.0, 20.0},
        {"with the multiplier the seconds count",
         {{"ok", true}, {"switch_cooldown_mult", 1}, {"switch_over_list_sec", 5}, {"switch_safezone_sec", 3}}, 5.0, 3.0},
        {"multiplier clamped low", {{"ok", true}, {"switch_cooldown_mult", 0.01}}, 6.25, 5.0},
        {"multiplier clamped high", {{"ok", true}, {"switch_cooldown_mult", 9}}, 25.0, 20.0},
        {"seconds clamped", {{"ok", true}, {"switch_cooldown_mult", 1}, {"switch_over_list_sec", 9999},
                             {"switch_safezone_sec", -4}}, 3600.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the base values again, although the same screen is used: premium
        // or a multiplier from the case before leaves no trace.
        s.applyHudData(c.reply);
        EXPECT_DOUBLE_EQ(s.switchDelayFight, c.list);
        EXPECT_DOUBLE_EQ(s.switchDelaySafe, c.safe);
    }
}

// Each case sends one key beyond its limits, or in an unusual form, and reads the field it feeds.
// The cases share a screen, so their order matters where a later check expects an earlier value.
TEST_F(HudData, ValuesAreClamped) {
    ArenaScreen& s = joinedScreen();
    const struct {
        const char* name;
        json reply;
        std::function<void(const ArenaScreen&)> check;
    } cases[] = {
        {"uses 7", {{"skill_uses_remaining", 7}}, [](const ArenaScreen& x) { EXPECT_EQ(x.skillUsesLeft, 3); }},
        {"uses -2", {{"skill_uses_remaining", -2}}, [](const ArenaScreen& x) { EXPECT_EQ(x.skillUsesLeft, 0); }},
        {"duration 500", {{"skill_duration", 500}}, [](const ArenaScreen& x) { EXPECT_EQ(x.skillDuration, 180.0); }},
        {"premium duration", {{"premium", true}}, [](const ArenaScreen& x) { EXPECT_EQ(x.skillDuration, 42.0); }},
        {"cool-down 0", {{"skill_cooldown", 0}}, [](const ArenaScreen& x) { EXPECT_EQ(x.skillCooldown, 1.0); }},
        {"charge 0", {{"alloy_hits_max", 0}}, [](const ArenaScreen& x) { EXPECT_EQ(x.alloyHitsMax, 1); }},
        {"charge 1e30", {{"alloy_hits_max", 1e30}}, [](const ArenaScreen& x) { EXPECT_EQ(x.alloyHitsMax, INT32_MAX); }},
        {"hole 2", {{"hole_open_sec", 2}}, [](const ArenaScreen& x) { EXPECT_EQ(x.holeOpenSec, 5.0); }},
        {"exit 0", {{"exit_delay_seconds", 0}}, [](const ArenaScreen& x) { EXPECT_EQ(x.exitDelay, 1.0); }},
        {"bonus 250", {{"kill_silver_bonus_pct", 250}}, [](const ArenaScreen& x) { EXPECT_EQ(x.killSilverBonusPct, 100.0); }},
        {"throw 0.2", {{"range_brand_throw_m", 0.2}}, [](const ArenaScreen& x) { EXPECT_EQ(x.throwRange, 1.0f); }},
        {"icon slashes", {{"skill_icon", "//a/b.png"}}, [](const ArenaScreen& x) { EXPECT_EQ(x.skillIcon, "a/b.png"); }},
        {"dust text", {{"dust", {{"fire", "4"}}}},
         [](const ArenaScreen& x) { EXPECT_EQ(x.dustCounts, (std::array<int32_t, 3>{3, 4, 1})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json reply = c.reply;
        // Added here for all cases, since a reply without a true ok would be ignored.
        reply["ok"] = true;
        s.applyHudData(reply);
        c.check(s);
    }
    // Wrong types keep what is there.
    s.applyHudData({{"ok", true}, {"skill_name", 5}, {"dust", 3}, {"belt", "x"}, {"weapons", {}}, {"vendor", 1}});
    EXPECT_EQ(s.skillName, "Akute St\xC3\xA4rke");
    EXPECT_EQ(s.dustCounts, (std::array<int32_t, 3>{3, 4, 1}));
    EXPECT_EQ(s.beltItems.size(), 1u);
    EXPECT_EQ(s.weaponVisuals.size(), 2u);
    EXPECT_EQ(s.vendorOffers.size(), 5u);
}

// The object form uses the level as key and the points as value; the array form has both as fields
// of an entry. Unusable entries are skipped one by one without spoiling the rest of the table.
TEST_F(HudData, BothLevelFormsFillTheSameTable) {
    ArenaScreen& s = joinedScreen();
    // Level 3 is given as the text "250" in the object form and as a number in the array form, and
    // both must give 250.
    const std::map<int32_t, double> expected{{2, 100.0}, {3, 250.0}};
    const struct {
        const char* name;
        json levels;
        std::map<int32_t, double> table;
    } cases[] = {
        {"object", {{"2", 100}, {"3", "250"}}, expected},
        {"array", json::array({{{"level", 2}, {"min_siegpunkte", 100}}, {{"level", 3}, {"min_siegpunkte", 250}}}),
         expected},
        {"names that are no whole numbers are skipped",
         {{"2", 100}, {"3", "250"}, {"2.5", 180}, {"x", 1}, {"4", "viel"}, {"", 3}, {"99999999999", 5}}, expected},
        {"a later entry wins",
         json::array({{{"level", 2}, {"min_siegpunkte", 7}}, {{"level", 3}, {"min_siegpunkte", 250}},
                      {{"level", 2}, {"min_siegpunkte", 100}}, "kein Objekt"}),
         expected},
        {"a number empties it", 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Level 40 is in none of the replies. If it is gone afterwards, the table was replaced and
        // not merged.
        s.levelTable = {{40, 1.0}};
        s.applyHudData({{"ok", true}, {"levels", c.levels}});
        EXPECT_EQ(s.levelTable, c.table);
    }
    // Same marker, opposite result: without a levels key the table stays untouched, whereas a
    // levels key of the wrong type empties it.
    s.levelTable = {{40, 1.0}};
    s.applyHudData({{"ok", true}});
    EXPECT_EQ(s.levelTable, (std::map<int32_t, double>{{40, 1.0}})) << "an absent key keeps the table";

    // The stand-in's array variant fills what its object form filled.
    web.arena->setHudVariant(ArenaBackEnd::HudVariant::LevelsArray);
    // Emptied first, so that the wait below can only end when the new reply has filled it.
    s.levelTable.clear();
    s.fetchHud();
    ASSERT_TRUE(framesUntil([&] { return !s.levelTable.empty(); }));
    EXPECT_EQ(s.levelTable, (std::map<int32_t, double>{{6, 900.0}, {7, 1200.0}, {8, 1600.0}}));
}

TEST_F(HudData, OnlyTheFirstReplySetsLevelSpAndTheHoles) {
    ArenaScreen& s = joinedScreen();
    const double holes = s.holeOpenAt;
    // Moves the clock on, so a newly computed opening time would be 1050 plus 100 and could not be
    // mistaken for the old 1035.
    clock.now += 50.0;
    s.applyHudData({{"ok", true}, {"level", 30}, {"current_sp", 99999}, {"hole_open_sec", 100}});
    EXPECT_EQ(app.session.level, 7);
    EXPECT_DOUBLE_EQ(s.spTotal, 1240.0);
    EXPECT_DOUBLE_EQ(s.holeOpenAt, holes);
    // The new period is stored, but it does not move the opening time that is already set.
    EXPECT_DOUBLE_EQ(s.holeOpenSec, 100.0) << "the period is refreshed";
}

TEST_F(HudData, FirstReplyOnItsOwn) {
    // The construction's reply is held back until the test hands it one of its own.
    web.arena->scriptPath(standin::kArenaHudPath, ArenaBackEnd::Answer{404, "{}"});
    ArenaScreen& s = enter(7);
    // Waits for the request to be made and also to be finished; a request still under way could
    // otherwise be answered in the middle of the test.
    ASSERT_TRUE(framesUntil([&] { return !web.requestsTo(standin::kArenaHudPath).empty() && s.requests.empty(); }));
    ASSERT_FALSE(s.hudApplied);
    // Set before the reply, because a reply without a skill name has the name worked out from the
    // character at that moment.
    app.session.character_name = "Belrok der Zweite";
    clock.now = 2000.0;
    s.applyHudData({{"ok", true}});
    EXPECT_TRUE(s.hudApplied);
    // No period was sent, so the default of 35 s is added to the clock's 2000.
    EXPECT_DOUBLE_EQ(s.holeOpenAt, 2035.0);
    // The reply had no points, so they stay marked as unknown instead of passing for a real zero.
    EXPECT_FALSE(s.spKnown);
    EXPECT_EQ(app.session.level, 7);
    EXPECT_EQ(s.skillName, "Mutige Abwehr") << "derived from the character";
    EXPECT_DOUBLE_EQ(s.exitDelay, 10.0);
    EXPECT_DOUBLE_EQ(s.switchDelayFight, 25.0);

    testing_support::LogCapture log;
    // A name in the reply replaces the derived one, and an empty belt array empties the belt,
    // unlike a missing key.
    s.applyHudData({{"ok", true}, {"skill_name", "Ewige Macht"}, {"belt", json::array()}});
    EXPECT_EQ(s.skillName, "Ewige Macht");
    EXPECT_TRUE(s.beltItems.empty());
    EXPECT_TRUE(log.contains("G\xC3\xBCrtel geladen: 0 Items"));
}

TEST_F(HudData, ListsKeepTheirFirstThousandAndLevelsTenThousand) {
    ArenaScreen& s = joinedScreen();
    testing_support::LogCapture log;
    json reply = {{"ok", true}, {"belt", json::array()}, {"weapons", json::array()}, {"vendor", json::array()},
                  {"levels", json::array()}};
    // One entry more than the cap of 1000. Slots run from 1 to 10 and ids start at 1, because a
    // slot or id of 0 would be dropped and the cap would not be reached.
    for (int i = 0; i < 1001; ++i) {
        reply["belt"].push_back({{"slot", 1 + i % 10}, {"inv_id", 1 + i}});
        reply["weapons"].push_back({{"model", "m" + std::to_string(i) + ".glb"}});
        reply["vendor"].push_back({{"offer", "o" + std::to_string(i)}});
    }
    // Levels run from 0 to 10000, which is one more than the cap, so level 10000 is the one left
    // out.
    for (int i = 0; i < 10001; ++i) reply["levels"].push_back({{"level", i}, {"min_siegpunkte", i}});
    s.applyHudData(reply);
    EXPECT_EQ(s.beltItems.size(), 1000u);
    EXPECT_EQ(s.weaponVisuals.size(), 1000u);
    EXPECT_EQ(s.vendorOffers.size(), 1000u);
    EXPECT_EQ(s.vendorOffers.back().offer, "o999");
    EXPECT_EQ(s.levelTable.size(), 10000u);
    EXPECT_FALSE(s.levelTable.count(10000));
    // Four lists are too long in each of two replies, yet the log holds a single warning.
    s.applyHudData(reply);
    EXPECT_EQ(log.count("arena_hud.php: Liste gek\xC3\xBCrzt"), 1) << "warned once";

    // Dropped entries do not count toward the cap.
    json mixed = {{"ok", true}, {"belt", json::array()}};
    // Every second entry has the invalid slot 11, which leaves 1000 valid ones of 2000. If dropped
    // entries counted, the cap would be reached halfway and only 500 would be kept.
    for (int i = 0; i < 2000; ++i) mixed["belt"].push_back({{"slot", i % 2 == 0 ? 11 : 1}, {"inv_id", 1 + i}});
    s.applyHudData(mixed);
    EXPECT_EQ(s.beltItems.size(), 1000u);
}

TEST_F(HudData, BeltWeaponAndOfferEntriesAreFilteredAndDefaulted) {
    ArenaScreen& s = joinedScreen();
    // Only belt slots 1 to 10 with an id other than 0 pass, so the first three entries go. The
    // fourth tests conversion: its slot is text, its quantity of 0 is raised to 1, and its
    // durability of 1e20 stops at the 32-bit maximum. The fifth leaves out quantity and durability
    // and gets 1 and 100.
    s.applyHudData({{"ok", true},
                    {"belt", json::array({{{"slot", 0}, {"inv_id", 1}},
                                          {{"slot", 11}, {"inv_id", 1}},
                                          {{"slot", 3}, {"inv_id", 0}},
                                          {{"slot", "4"}, {"inv_id", 8e15}, {"qty", 0}, {"durability", 1e20}},
                                          {{"slot", 10}, {"inv_id", 5}, {"name", "Netz"}}})},
                    {"weapons", json::array({{{"name", "ohne Modell"}},
                                             {{"model", "/w.glb"}, {"transform", 4}},
                                             {{"model", "v.glb"}, {"transform", {{"x", "0.5"}}}}})},
                    {"vendor", json::array({{{"offer", ""}}, {{"offer", "a"}, {"icon", "/i.webp"}}})}});
    ASSERT_EQ(s.beltItems.size(), 2u);
    EXPECT_EQ(s.beltItems[0].slot, 4);
    // Larger than a 32-bit integer can hold, so this also proves that the id is kept in a wider
    // type.
    EXPECT_EQ(s.beltItems[0].inv_id, 8000000000000000);
    EXPECT_EQ(s.beltItems[0].qty, 1);
    EXPECT_EQ(s.beltItems[0].durability, INT32_MAX);
    EXPECT_EQ(s.beltItems[1].name, "Netz");
    EXPECT_EQ(s.beltItems[1].qty, 1);
    EXPECT_EQ(s.beltItems[1].durability, 100);
    ASSERT_EQ(s.weaponVisuals.size(), 2u);
    // The leading slash is removed from the model path, as it is from the offer's icon below.
    EXPECT_EQ(s.weaponVisuals[0].model, "w.glb");
    // A transform that is no object leaves all defaults in place; the next entry sets only x and
    // keeps the default for z.
    EXPECT_FLOAT_EQ(s.weaponVisuals[0].y, 0.08f);
    EXPECT_FLOAT_EQ(s.weaponVisuals[1].x, 0.5f);
    EXPECT_FLOAT_EQ(s.weaponVisuals[1].z, 0.02f);
    // The offer with an empty id is dropped just like one without any.
    ASSERT_EQ(s.vendorOffers.size(), 1u);
    EXPECT_EQ(s.vendorOffers[0].icon, "i.webp");
}

TEST_F(HudData, StandInVariantsForPremium) {
    // Chosen before the screen exists, so the construction's own request already gets this
    // variant.
    web.arena->setHudVariant(ArenaBackEnd::HudVariant::SwitchMult);
    ArenaScreen& s = joinedScreen();
    EXPECT_DOUBLE_EQ(s.switchDelayFight, 7.5);
    EXPECT_DOUBLE_EQ(s.switchDelaySafe, 10.0);
    web.arena->setHudVariant(ArenaBackEnd::HudVariant::Premium);
    // A value no reply here gives, so the wait for 42 ends only once the second reply has been
    // applied.
    s.skillDuration = 1.0;
    s.fetchHud();
    ASSERT_TRUE(framesUntil([&] { return s.skillDuration == 42.0; }));
    // The multiplier from the first variant is gone: the delays are back at the plain premium
    // values and not still halved.
    EXPECT_DOUBLE_EQ(s.switchDelayFight, 15.0);
    EXPECT_DOUBLE_EQ(s.switchDelaySafe, 20.0);
}

}  // namespace hud_data_test
