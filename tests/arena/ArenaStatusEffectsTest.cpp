// Status effects as the arena server announces them: extension of a running
// effect, the texts of new ones, blinding, sleep and its clearing, the slow of
// the aura and the bound on the lists.
#include "tests/arena/ItemTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace status_effects_test {

using arena_test::json;
using arena_test::kOwnId;
using item_test::beltItem;
using item_test::ItemFixture;

// Adds nothing to ItemFixture. The tests take a screen from quietScreen(), move time by hand
// through clock.now and pass announcements straight to the screen, so end times can be compared
// exactly.
class StatusEffects : public ItemFixture {};

TEST_F(StatusEffects, SecondNetOnTheOwnPlayerExtendsTheFirst) {
    ArenaScreen& s = quietScreen();
    const double first = clock.now;
    s.dispatchEvent({{"t", "net_apply"}, {"victim_id", kOwnId}, {"x", 1}, {"z", 2}, {"duration_sec", 15}});
    clock.now += 4.0;
    s.dispatchEvent({{"t", "net_apply"}, {"victim_id", kOwnId}, {"x", 3}, {"z", 4}, {"duration_sec", 15}});
    ASSERT_EQ(s.statusEffects.size(), 1u);
    // The first net would end at first + 15. The second comes 4 s in and lasts 15 s, so the one
    // entry now ends at 4 + 15 = 19 s and takes the newer position. Its text is not shown a second
    // time.
    EXPECT_DOUBLE_EQ(s.statusEffects[0].endAt, first + 19.0);
    EXPECT_EQ(s.statusEffects[0].x, 3.0f);
    EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{"Im Netz gefangen!"});

    // The belt is held while it runs, free after.
    s.beltItems = {beltItem(1, 1, "Heiltrank")};
    // Emptied so that the text found next can only come from the refused belt item, which shows
    // the same words as the net itself.
    s.floatingTexts.clear();
    s.useBeltItem(1);
    EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{"Im Netz gefangen!"});

    // After it ended a new net is a new entry with its text again.
    clock.now = first + 19.0;
    s.floatingTexts.clear();
    s.dispatchEvent({{"t", "net_apply"}, {"victim_id", kOwnId}, {"duration_sec", 15}});
    // The clock stands exactly on the old end, which already counts as over. Dispatching does not
    // remove the ended entry, so it is still in the list beside the new one.
    EXPECT_EQ(s.statusEffects.size(), 2u);
    EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{"Im Netz gefangen!"});
}

TEST_F(StatusEffects, EventsMakeEntriesWithTheirTextsAndDefaults) {
    struct Case {
        const char* name;
        json event;
        // Whether the own player is transformed when the event arrives. Blinding, net and sleep
        // then leave no trace on the own player, while dust still makes its entry.
        bool transformed;
        std::size_t entries;      // status entries afterwards
        std::size_t sleeps;       // sleep entries afterwards
        std::vector<std::string> texts;
        double length;            // of the one entry, when there is one
        float radius;             // of the status entry, when there is one
        double blindUntil;        // -1: unchanged (0)
    };
    // Events without duration or range show the defaults. Given values have lower bounds: a poison
    // of 0.3 s lasts 1 s, and a whip of 0.1 m gets the radius 3.5 while one of 6 m keeps its 6. A
    // caster id of 0 means nobody, so that whip makes no entry.
    const std::vector<Case> cases = {
        {"blind on another player", {{"t", "player_blind"}, {"victim_id", 99}, {"x", 5}, {"z", 6}}, false, 1, 0,
         {"Geblendet!"}, 12.0, 3.5f, -1.0},
        {"blind on the own player", {{"t", "player_blind"}, {"victim_id", kOwnId}}, false, 1, 0, {"Geblendet!"}, 12.0,
         3.5f, 12.0},
        {"blind on the own transformed player", {{"t", "player_blind"}, {"victim_id", kOwnId}}, true, 0, 0, {}, 0.0,
         0.0f, -1.0},
        {"net on the own transformed player", {{"t", "net_apply"}, {"victim_id", kOwnId}}, true, 0, 0, {}, 0.0, 0.0f,
         -1.0},
        {"net on a creature", {{"t", "net_apply"}, {"enemy_id", 5}}, false, 1, 0, {}, 15.0, 3.5f, -1.0},
        {"poison lasting 0.3 s", {{"t", "xandira_poison"}, {"enemy_id", 5}, {"duration_sec", 0.3}}, false, 1, 0,
         {"Gift!"}, 1.0, 3.5f, -1.0},
        {"dust", {{"t", "player_dust"}, {"victim_id", kOwnId}}, true, 1, 0, {}, 5.0, 3.5f, -1.0},
        {"whip of 0.1 m", {{"t", "belrok_whip"}, {"caster_id", 99}, {"range_m", 0.1}}, false, 1, 0, {}, 5.0, 3.5f, -1.0},
        {"whip of 6 m", {{"t", "belrok_whip"}, {"caster_id", 99}, {"range_m", 6}}, false, 1, 0, {}, 5.0, 6.0f, -1.0},
        {"whip without a caster", {{"t", "belrok_whip"}, {"caster_id", 0}}, false, 0, 0, {}, 0.0, 0.0f, -1.0},
        {"sleep at the victim", {{"t", "sleep_spawn"}, {"victim_id", 99}, {"victim_x", 1}, {"victim_z", 2}}, false, 0,
         1, {"Schlaf!"}, 8.0, 0.0f, -1.0},
        {"sleep on the own transformed player", {{"t", "sleep_spawn"}, {"victim_id", kOwnId}}, true, 0, 0, {}, 0.0,
         0.0f, -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected counts are absolute, so each case relies on quietScreen() giving a screen
        // without entries, texts or blinding from the case before.
        ArenaScreen& s = quietScreen();
        if (c.transformed) {
            s.transformStartMs = epochNow;
            s.transformUntilMs = epochNow + 10000;
        }
        s.dispatchEvent(c.event);
        EXPECT_EQ(s.statusEffects.size(), c.entries);
        EXPECT_EQ(s.sleepEffects.size(), c.sleeps);
        EXPECT_EQ(floatingTextsShown(), c.texts);
        if (c.entries == 1) {
            EXPECT_DOUBLE_EQ(s.statusEffects[0].endAt - clock.now, c.length);
            EXPECT_FLOAT_EQ(s.statusEffects[0].radius, c.radius);
        }
        if (c.sleeps == 1) {
            EXPECT_DOUBLE_EQ(s.sleepEffects[0].endAt - clock.now, c.length);
            // The sleep event carries only victim_x and victim_z, so the entry has to take its
            // place from those.
            EXPECT_EQ(s.sleepEffects[0].x, 1.0f);
        }
        // Only blinding of the own player darkens the screen; the same event for player 99 makes
        // an entry and a text but leaves blindUntil at 0.
        if (c.blindUntil < 0.0)
            EXPECT_EQ(s.blindUntil, 0.0);
        else
            EXPECT_DOUBLE_EQ(s.blindUntil, clock.now + c.blindUntil);
    }
}

TEST_F(StatusEffects, RepeatedBlindOnTheOwnPlayerMovesTheDarknessOn) {
    ArenaScreen& s = quietScreen();
    const double first = clock.now;
    s.dispatchEvent({{"t", "player_blind"}, {"victim_id", kOwnId}, {"duration_sec", 10}});
    clock.now += 3.0;
    s.dispatchEvent({{"t", "player_blind"}, {"victim_id", kOwnId}, {"duration_sec", 2}});
    // Three seconds in, a repeat of 2 s would end at first + 5, before the running end at first +
    // 10, so it changes nothing. The repeat of 12 s ends at 3 + 12 = 15 and moves the end on.
    EXPECT_DOUBLE_EQ(s.blindUntil, first + 10.0) << "a shorter repeat keeps the later end";
    s.dispatchEvent({{"t", "player_blind"}, {"victim_id", kOwnId}, {"duration_sec", 12}});
    EXPECT_DOUBLE_EQ(s.blindUntil, first + 15.0);
    EXPECT_EQ(s.statusEffects.size(), 1u);
    EXPECT_EQ(floatingTextsShown(), std::vector<std::string>{"Geblendet!"});
}

TEST_F(StatusEffects, SleepIsExtendedAndClearedByPlayerOrCreature) {
    ArenaScreen& s = quietScreen();
    s.dispatchEvent({{"t", "sleep_spawn"}, {"victim_id", 7}, {"duration_sec", 8}});
    s.dispatchEvent({{"t", "sleep_spawn"}, {"enemy_id", 7}, {"duration_sec", 8}});
    s.dispatchEvent({{"t", "sleep_spawn"}, {"victim_id", 8}, {"duration_sec", 8}});
    clock.now += 2.0;
    s.dispatchEvent({{"t", "sleep_spawn"}, {"victim_id", 7}, {"x", 4}, {"duration_sec", 8}});
    // Player 7 and creature 7 share a number but are different sleepers, so four messages make
    // three entries. The fourth only renews the first entry's end and place, without another text.
    ASSERT_EQ(s.sleepEffects.size(), 3u);
    EXPECT_EQ(floatingTextsShown().size(), 3u);
    EXPECT_DOUBLE_EQ(s.sleepEffects[0].endAt, clock.now + 8.0);
    EXPECT_EQ(s.sleepEffects[0].x, 4.0f);

    // An id of 0 names nobody. Only the entry of player 7 goes; creature 7 stays and moves to the
    // front, as the order of the rest is kept.
    s.dispatchEvent({{"t", "sleep_clear"}, {"victim_id", 7}, {"enemy_id", 0}});
    ASSERT_EQ(s.sleepEffects.size(), 2u);
    EXPECT_EQ(s.sleepEffects[0].enemyId, 7);
    EXPECT_EQ(s.sleepEffects[1].victimUserId, 8);
}

TEST_F(StatusEffects, SlowFollowsTheAuraMessage) {
    struct Case {
        const char* name;
        json message;
        float factor;
        double seconds;  // 0: not slowed
    };
    // Without usable values the slow is 0.25 for 0.7 s, which also holds for an expiry of 0. Given
    // values are raised to at least 0.05 and 0.25 s: a factor of 0.01 with 100 ms becomes 0.05 for
    // 0.25 s.
    const std::vector<Case> cases = {
        {"text true", {{"slowed", "true"}}, 0.25f, 0.7},
        {"text 1 with a factor", {{"slowed", "1"}, {"slow_factor", 0.5}, {"expires_in_ms", 2000}}, 0.5f, 2.0},
        {"clamped, at least 0.25 s", {{"slowed", 1}, {"slow_factor", 0.01}, {"expires_in_ms", 100}}, 0.05f, 0.25},
        {"factor as text is ignored", {{"slowed", true}, {"slow_factor", "0.5"}, {"expires_in_ms", 0}}, 0.25f, 0.7},
        {"false", {{"slowed", false}}, 1.0f, 0.0},
        {"missing", json::object(), 1.0f, 0.0},
        {"yes", {{"slowed", "yes"}}, 1.0f, 0.0},
    };
    ArenaScreen& s = quietScreen();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from a running slow, so a message that does not slow has to reset both
        // values to 1 and 0 and cannot pass by leaving them alone.
        s.slowFactor = 0.7f;
        s.slowUntil = clock.now + 99.0;
        s.applySlowStatus(c.message);
        EXPECT_FLOAT_EQ(s.slowFactor, c.factor);
        if (c.seconds == 0.0)
            EXPECT_EQ(s.slowUntil, 0.0);
        else
            EXPECT_DOUBLE_EQ(s.slowUntil, clock.now + c.seconds);
    }
    s.slowFactor = 0.4f;
    s.applySlowStatus(json::array({1}));
    EXPECT_FLOAT_EQ(s.slowFactor, 0.4f) << "anything but an object is ignored";
}

// A flood of announcements keeps both lists at 512; the entry ending first goes.
TEST_F(StatusEffects, ListsStayBoundedAndTheEarliestEndGivesWay) {
    ArenaScreen& s = quietScreen();
    for (int i = 0; i < 600; ++i) {
        const double length = i == 0 ? 100.0 : 50.0 + (i % 7);
        // Each round uses a new creature id; a repeated one would extend its entry instead of
        // adding to the list.
        s.addStatusEffect(0, 1000 + i, 0, 0.0f, 0.0f, length, 0.0f);
        s.addSleepEffect(1000 + i, 0, 0.0f, 0.0f, length);
    }
    EXPECT_EQ(s.statusEffects.size(), ArenaScreen::kMaxStatusEffects);
    EXPECT_EQ(s.sleepEffects.size(), ArenaScreen::kMaxStatusEffects);
    EXPECT_EQ(s.statusEffects.front().enemyId, 1000) << "the longest-lived first entry stays";
    EXPECT_EQ(s.statusEffects.back().enemyId, 1599);
    EXPECT_EQ(s.sleepEffects.back().enemyId, 1599);
    // Entry 0 lasts 100 s, the others 50 to 56 s. Of 600 entries 88 must go: the 85 with 50 s (i =
    // 7, 14 up to 595) and then three with 51 s. Nothing shorter than 51 s is left.
    for (const StatusEffect& e : s.statusEffects) EXPECT_GE(e.endAt - clock.now, 51.0);
    // A newcomer always gets in, also into a full list.
    s.addStatusEffect(1, 0, kOwnId, 0.0f, 0.0f, 300.0, 0.0f);
    EXPECT_EQ(s.statusEffects.size(), ArenaScreen::kMaxStatusEffects);
    EXPECT_TRUE(s.ownNetRuns());
}

}  // namespace status_effects_test
