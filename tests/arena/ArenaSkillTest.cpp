// The special skill against both stand-ins on the test clock: the refusals of
// Space, one reservation at a time, the booking's reply, the roll of "Ewige
// Macht", pickups, the skill orb's queries, and the rollback of a reservation
// given up after its time-out.
#include "tests/arena/GearTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace special_skill_test {

using gear_test::Gear;
using gear_test::json;
using standin::ArenaBackEnd;
using standin::ArenaReactions;

class Skill : public Gear {
protected:
    // Clears the texts that joining may have produced, so a test can count those of its own steps.
    // The check is an EXPECT because gtest's ASSERT macros return without a value and cannot stand
    // in a function that returns one.
    ArenaScreen& readyScreen() {
        ArenaScreen& s = joinedScreen();
        EXPECT_TRUE(s.arenaStatusSet);
        s.floatingTexts.clear();
        return s;
    }
};

// A case spoils one condition of an otherwise ready screen, so the outcome can be put down to that
// condition alone.
TEST_F(Skill, SpaceRefusalsInTheirOrder) {
    ArenaScreen& s = readyScreen();
    const struct {
        const char* name;
        std::function<void(ArenaScreen&)> setUp;
        std::optional<std::string> text;  // none: silence
    } cases[] = {
        {"dead", [](ArenaScreen& x) { x.world.localHp = 0.0; }, std::nullopt},
        {"no name", [](ArenaScreen& x) { x.skillName.clear(); },
         "Keine Spezialf\xC3\xA4higkeit bereit (Lager oder Pickup)."},
        {"active", [](ArenaScreen& x) { x.skillActive = true; }, std::nullopt},
        {"cool-down 3.2", [](ArenaScreen& x) { x.skillCooldownLeft = 3.2; }, "Skill-Cooldown: noch 4s"},
        {"cool-down 12.5", [](ArenaScreen& x) { x.skillCooldownLeft = 12.5; }, "Skill-Cooldown: noch 13s"},
        {"no uses", [](ArenaScreen& x) { x.skillUsesLeft = 0; },
         "Keine Spezialf\xC3\xA4higkeit bereit (Lager oder Pickup)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one screen, so the whole ready state is restored before setUp changes
        // it. Otherwise the zero health of the first case would still silence the second.
        s.world.localHp = 1000.0;
        s.skillName = "Akute St\xC3\xA4rke";
        s.skillActive = false;
        s.skillCooldownLeft = 0.0;
        s.skillUsesLeft = 2;
        s.floatingTexts.clear();
        c.setUp(s);
        s.activateSpecialSkill();
        EXPECT_FALSE(s.skillRequestPending);
        // A refusal with a text shows exactly one. The seconds are rounded up: 3.2 left reads 4s
        // and 12.5 reads 13s. A dead player and a skill already running are refused without a
        // word.
        if (c.text) {
            ASSERT_EQ(s.floatingTexts.size(), 1u);
            EXPECT_EQ(s.floatingTexts[0].text, *c.text);
            EXPECT_EQ(s.floatingTexts[0].colour, 0xFF44AAFFu);
        } else {
            EXPECT_TRUE(s.floatingTexts.empty());
        }
    }
    // Looked at once after the loop, because the record of sent messages covers the six cases
    // together: none of them may have reached the server.
    EXPECT_TRUE(sent("skill_try_use").empty());
}

TEST_F(Skill, SpaceTwiceReservesOnceThenBooksAndStarts) {
    ArenaScreen& s = readyScreen();
    ASSERT_EQ(s.skillName, "Akute St\xC3\xA4rke");
    ASSERT_EQ(s.skillUsesLeft, 2);
    // No frame runs between the two calls, so the second one meets the reservation of the first
    // still pending and must leave it alone.
    s.activateSpecialSkill();
    s.activateSpecialSkill();
    EXPECT_TRUE(s.skillRequestPending);
    EXPECT_EQ(s.skillRequestId, "skill_1000000");
    // Frames carry the rest of the way: the server grants the reservation, the grant is booked at
    // the back end, and the booking's reply starts the skill.
    ASSERT_TRUE(framesUntil([&] { return s.skillActive; }));
    const auto tries = sent("skill_try_use");
    ASSERT_EQ(tries.size(), 1u);
    EXPECT_EQ(tries[0], (json{{"t", "skill_try_use"}, {"request_id", "skill_1000000"},
                              {"skill_name", "Akute St\xC3\xA4rke"}}));
    // The booking passes on the server's count after its grant, 3 - 1 = 2, but the screen ends
    // with 1: the count in the back end's reply has the last word.
    const auto bookings = web.bookings("skill_try_use");
    ASSERT_EQ(bookings.size(), 1u);
    EXPECT_EQ(bookings[0].at("go_uses_remaining"), 2) << "the stand-in server had 3 and granted one";
    EXPECT_EQ(s.skillUsesLeft, 1) << "the back end's count";
    EXPECT_FALSE(s.skillRequestPending);
    EXPECT_DOUBLE_EQ(s.skillDamageFactor(), 2.0);
    // Searches the state messages sent so far and runs further frames until one of them reports
    // the skill as active under its name.
    ASSERT_TRUE(framesUntil([&] {
        for (const json& st : arena_test::sentOfType(connection(link), "state"))
            if (st.value("skill_active", false) && st.value("skill_name", "") == "Akute St\xC3\xA4rke") return true;
        return false;
    }));
}

// Hands replies straight to onSkillUseReply, without a server or back end in between. A count of 5
// is cut to 3 and -1 is raised to 0, while the text "1" is ignored and leaves 2. Success may come
// as a number: 1 counts as true and 0 as false.
TEST_F(Skill, BookingRepliesTable) {
    ArenaScreen& s = readyScreen();
    const struct {
        const char* name;
        json reply;
        bool active;
        int32_t uses;
        double cooldownLeft;
        double cooldown;
        const char* text;
        bool rollback;
    } cases[] = {
        {"uses 5", {{"success", true}, {"arena_uses_remaining", 5}}, true, 3, 0.0, 60.0, "Akute St\xC3\xA4rke", false},
        {"uses -1 and a cool-down", {{"success", 1}, {"arena_uses_remaining", -1}, {"skill_cooldown", 90}}, true, 0,
         0.0, 90.0, "Akute St\xC3\xA4rke", false},
        {"uses as text count as absent", {{"success", true}, {"arena_uses_remaining", "1"}}, true, 2, 0.0, 60.0,
         "Akute St\xC3\xA4rke", false},
        {"0 and 12.5 remaining", {{"success", 0}, {"skill_cooldown_remaining", 12.5}}, false, 2, 12.5, 60.0,
         "Skill-Cooldown: noch 13s", true},
        {"false with a message", {{"success", false}, {"message", "Gesperrt"}}, false, 2, 0.0, 60.0, "Gesperrt", true},
        {"failed transfer", json::object(), false, 2, 0.0, 60.0, "Spezialf\xC3\xA4higkeit nicht verf\xC3\xBCgbar.", true},
    };
    // The sent messages pile up over the cases, so the expected number is a running total: 0, 0,
    // 0, 1, 2, 3.
    std::size_t rollbacks = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.skillActive = false;
        s.skillActiveLeft = 0.0;
        s.skillCooldownLeft = 0.0;
        s.skillCooldown = 60.0;
        // Matches the count of 2 passed to onSkillUseReply below, so a reply without a usable
        // count must leave 2.
        s.skillUsesLeft = 2;
        s.skillRequestPending = true;
        s.floatingTexts.clear();
        s.onSkillUseReply(c.reply, 2, "skill_77");
        EXPECT_FALSE(s.skillRequestPending);
        EXPECT_EQ(s.skillActive, c.active);
        EXPECT_EQ(s.skillUsesLeft, c.uses);
        // A started skill has no cool-down running yet: with skill_cooldown 90 only the length
        // changes and the time left stays 0. A refusal with 12.5 remaining does the reverse and
        // keeps the length of 60.
        EXPECT_DOUBLE_EQ(s.skillCooldownLeft, c.cooldownLeft);
        EXPECT_DOUBLE_EQ(s.skillCooldown, c.cooldown);
        if (c.active) {
            EXPECT_DOUBLE_EQ(s.skillActiveLeft, s.skillDuration);
        }
        ASSERT_FALSE(s.floatingTexts.empty());
        EXPECT_EQ(s.floatingTexts.back().text, c.text);
        if (c.rollback) ++rollbacks;
        const auto sentBack = sent("skill_use_rollback");
        // Comparing the total also proves that a successful reply sends no rollback, since the
        // number must then stay as it was.
        ASSERT_EQ(sentBack.size(), rollbacks);
        if (c.rollback) {
            EXPECT_EQ(sentBack.back(), (json{{"t", "skill_use_rollback"}, {"request_id", "skill_77"}}));
        }
    }
}

// Calls applySkillActivation directly, so the rolls need no reservation. With skillName set to
// "Ewige Macht", the rolled skill appears in activeSkillName.
TEST_F(Skill, EwigeMachtRollsWithAReseedableEngine) {
    ArenaScreen& s = readyScreen();
    s.skillName = "Ewige Macht";
    // The same seed gives the same roll; some seed gives "Akute Stärke".
    std::optional<uint32_t> strengthSeed;
    // Tries seeds 1 to 63 and stops at the first that rolls the wanted skill. No seed is written
    // down for it, so the test does not depend on which number leads to which skill. Rolling twice
    // per seed shows that the seed alone decides.
    for (uint32_t seed = 1; seed < 64 && !strengthSeed; ++seed) {
        s.skillRollEngine.seed(seed);
        s.applySkillActivation(2, 0.0);
        const std::string first = s.activeSkillName;
        s.skillRollEngine.seed(seed);
        s.applySkillActivation(2, 0.0);
        ASSERT_EQ(s.activeSkillName, first);
        ASSERT_TRUE(first == "Akute St\xC3\xA4rke" || first == "Mutige Abwehr" || first == "Intuitive Agilit\xC3\xA4t")
            << first;
        if (first == "Akute St\xC3\xA4rke") strengthSeed = seed;
    }
    ASSERT_TRUE(strengthSeed);
    s.skillRollEngine.seed(*strengthSeed);
    s.floatingTexts.clear();
    s.applySkillActivation(2, 0.0);
    EXPECT_EQ(s.floatingTexts.back().text, "Ewige Macht: Akute St\xC3\xA4rke");
    EXPECT_EQ(s.floatingTexts.back().colour, 0xFF70E0FFu);
    EXPECT_DOUBLE_EQ(s.skillDamageFactor(), 2.0);
    EXPECT_EQ(s.skillIconPath(), "assets/images/icons/strength_ability.png");
    // The newest state message must carry the rolled skill under both keys, although the screen's
    // own skillName is still "Ewige Macht".
    ASSERT_TRUE(framesUntil([&] {
        const auto states = arena_test::sentOfType(connection(link), "state");
        return !states.empty() && states.back().value("skill_roll", "") == "Akute St\xC3\xA4rke" &&
               states.back().value("skill_name", "") == "Akute St\xC3\xA4rke";
    }));

    // Once the skill ends the roll is gone, and the icon is the camp skill's.
    s.checkSkillTimeout(static_cast<float>(s.skillActiveLeft) + 1.0f);
    // The time passed in exceeded what was left by one second, so the skill is over: the factor
    // drops from 2 to 1 and the icon goes by skillName again.
    EXPECT_TRUE(s.activeSkillName.empty());
    EXPECT_EQ(s.skillIconPath(), "assets/images/icons/skill_ewige_macht.png");
    EXPECT_DOUBLE_EQ(s.skillDamageFactor(), 1.0);
}

// A pickup starts without a reservation, even during a cool-down, and takes none of the camp
// skill's uses.
TEST_F(Skill, PickupRunsAtOnceAndLeavesNoCooldown) {
    ArenaScreen& s = readyScreen();
    s.skillCooldownLeft = 30.0;
    s.skillDuration = 0.5;  // below one second: a pickup runs 21 s
    const int32_t uses = s.skillUsesLeft;
    // With an empty name the general word "Spezialfähigkeit" serves as the skill's name, both in
    // currentSkillName and in the text.
    s.applySkillPickup("");
    EXPECT_TRUE(s.skillActive);
    EXPECT_DOUBLE_EQ(s.skillActiveLeft, 21.0);
    EXPECT_EQ(s.skillCooldownLeft, 0.0);
    EXPECT_EQ(s.skillUsesLeft, uses);
    EXPECT_EQ(s.currentSkillName(), "Spezialf\xC3\xA4higkeit");
    ASSERT_EQ(s.floatingTexts.size(), 1u);
    EXPECT_EQ(s.floatingTexts[0].text,
              "Spezialf\xC3\xA4higkeit (Pickup): sofort aktiv (21s). Lager-Spezialf\xC3\xA4higkeit: Leertaste.");
    EXPECT_EQ(s.floatingTexts[0].colour, 0xFF88FF00u);
    // The argument is the time passed since the last check: 21 - 20.9 leaves 0.1, so the skill
    // still runs, and the next 0.2 ends it.
    s.checkSkillTimeout(20.9f);
    EXPECT_TRUE(s.skillActive);
    s.checkSkillTimeout(0.2f);
    EXPECT_FALSE(s.skillActive);
    EXPECT_EQ(s.skillCooldownLeft, 0.0) << "a pickup leaves no cool-down";
    EXPECT_TRUE(s.pickupSkillName.empty());
    // Neither running nor cooling down, so there is nothing to show.
    EXPECT_FALSE(s.skillProgress().has_value());

    // A named "Ewige Macht" pickup rolls from its own engine.
    s.skillDuration = 30.0;
    s.pickupRollEngine.seed(5);
    // Only pickupRollEngine is seeded here. Seeding it with 5 again further down must give the
    // same skill, which would not hold if the roll came from skillRollEngine.
    s.applySkillPickup("Ewige Macht");
    const std::string rolled = s.activeSkillName;
    EXPECT_FALSE(rolled.empty());
    EXPECT_EQ(s.currentSkillName(), rolled);
    EXPECT_NE(s.floatingTexts.back().text.find("(30s)"), std::string::npos);
    s.checkSkillTimeout(31.0f);
    s.pickupRollEngine.seed(5);
    s.applySkillPickup("Ewige Macht");
    EXPECT_EQ(s.activeSkillName, rolled);
}

TEST_F(Skill, ProgressAndIcons) {
    ArenaScreen& s = readyScreen();
    s.skillActive = false;
    s.skillCooldownLeft = 0.0;
    EXPECT_FALSE(s.skillProgress().has_value());
    EXPECT_FALSE(s.skillOnCooldown());
    s.skillDuration = 20.0;
    s.skillActive = true;
    s.skillActiveLeft = 5.0;
    // While the skill runs, the progress is the share still left: 5 of 20 is 0.25.
    EXPECT_DOUBLE_EQ(*s.skillProgress(), 0.25);
    s.skillActive = false;
    s.skillActiveLeft = 0.0;
    s.skillCooldown = 60.0;
    s.skillCooldownLeft = 15.0;
    EXPECT_TRUE(s.skillOnCooldown());
    // During the cool-down it is the share already served, (60 - 15) / 60 = 0.75, so the value
    // falls while the skill runs and rises afterwards.
    EXPECT_DOUBLE_EQ(*s.skillProgress(), 0.75);

    // Upper and lower case do not matter, and the strength skill is known with an umlaut, with
    // "ae" and as "Stark". "Akute" alone is not enough and gives an empty path.
    const struct {
        const char* name;
        const char* icon;
    } icons[] = {
        {"MUTIGE Abwehr", "assets/images/icons/shield_ability.png"},
        {"Akute St\xC3\xA4rke", "assets/images/icons/strength_ability.png"},
        {"akute staerke", "assets/images/icons/strength_ability.png"},
        {"Akute Stark", "assets/images/icons/strength_ability.png"},
        {"Intuitive Agilit\xC3\xA4t", "assets/images/icons/speed_ability.png"},
        {"Ewige Macht", "assets/images/icons/skill_ewige_macht.png"},
        {"Akute", ""},
        {"", ""},
    };
    for (const auto& c : icons) EXPECT_EQ(abilityIconPath(c.name), c.icon) << c.name;

    // For a name without an icon of its own the screen takes the path in skillIcon, and when that
    // is empty too, the strength icon.
    s.skillName = "Unbekannt";
    s.skillIcon = "assets/x.png";
    EXPECT_EQ(s.skillIconPath(), "assets/x.png");
    s.skillIcon.clear();
    EXPECT_EQ(s.skillIconPath(), "assets/images/icons/strength_ability.png");
    s.skillName = "Mutige Abwehr";
    EXPECT_EQ(s.skillIconPath(), "assets/images/icons/shield_ability.png");
}

TEST_F(Skill, TimedOutReservationIsRolledBackAndSoIsItsLateGrant) {
    // Chosen before the skill is used, so that the answer to this very request is the late one.
    reactions.setSkillAnswer(ArenaReactions::SkillAnswer::Late);
    ArenaScreen& s = readyScreen();
    s.activateSpecialSkill();
    const std::string id = s.skillRequestId;
    ASSERT_FALSE(id.empty());
    // Just before the deadline the reservation must still stand; the remaining hundredth then
    // makes the next frame give it up.
    clock.now = s.skillRequestDeadline - 0.01;
    frame();
    EXPECT_TRUE(s.skillRequestPending);
    clock.now += 0.01;
    frame();
    EXPECT_FALSE(s.skillRequestPending);
    EXPECT_EQ(s.floatingTexts.back().text, "Arena-Server antwortet nicht.");
    // This first rollback belongs to the time-out; the late grant causes the second one, with the
    // same id.
    ASSERT_TRUE(serverHas("skill_use_rollback", 1));
    EXPECT_EQ(sent("skill_use_rollback")[0], (json{{"t", "skill_use_rollback"}, {"request_id", id}}));

    // The stand-in's grant arrives after all: given back at once, never booked.
    ASSERT_TRUE(serverHas("skill_use_rollback", 2));
    const auto rollbacks = sent("skill_use_rollback");
    ASSERT_EQ(rollbacks.size(), 2u);
    EXPECT_EQ(rollbacks[1], (json{{"t", "skill_use_rollback"}, {"request_id", id}}));
    EXPECT_TRUE(web.bookings("skill_try_use").empty());
    EXPECT_FALSE(s.skillActive);
    // The late answer settles the id, so it does not stay on the list of given-up requests.
    EXPECT_TRUE(s.abandonedSkillRequests.empty());
}

TEST_F(Skill, LateRefusalAndUnknownIdsSendNothing) {
    reactions.setSkillAnswer(ArenaReactions::SkillAnswer::Silent);
    ArenaScreen& s = readyScreen();
    s.activateSpecialSkill();
    const std::string id = s.skillRequestId;
    clock.now = s.skillRequestDeadline;
    frame();
    ASSERT_TRUE(serverHas("skill_use_rollback", 1));
    // Two answers that must stay without effect: a refusal for the id given up, which holds
    // nothing to return, and a grant for an id this screen did not ask for.
    deliver({json{{"t", "skill_try_use_result"}, {"request_id", id}, {"success", false}}.dump(),
             json{{"t", "skill_try_use_result"}, {"request_id", "skill_5"}, {"success", true}}.dump()});
    EXPECT_EQ(sent("skill_use_rollback").size(), 1u);
    EXPECT_TRUE(s.abandonedSkillRequests.empty()) << "the refusal settled the abandoned id";
}

TEST_F(Skill, StandInRefusalsReachThePlayer) {
    reactions.setSkillAnswer(ArenaReactions::SkillAnswer::Refuse);
    ArenaScreen& s = readyScreen();
    s.activateSpecialSkill();
    // Waits for the end of the reservation and not for an active skill, since a refusal never
    // starts one.
    ASSERT_TRUE(framesUntil([&] { return !s.skillRequestPending; }));
    EXPECT_EQ(s.floatingTexts.back().text, "Keine Nutzung frei.");
    // Without a grant from the arena server the request must not get as far as the back end.
    EXPECT_TRUE(web.bookings("skill_try_use").empty());

    // The back end's uses run out: its refusal carries the remaining cool-down.
    reactions.setSkillAnswer(ArenaReactions::SkillAnswer::Grant);
    for (int use = 0; use < 3; ++use) {
        SCOPED_TRACE(use);
        // The local state is made ready again before a use, so the screen itself has no reason to
        // refuse. The first two uses start the skill and the third is turned down by the back end.
        s.skillActive = false;
        s.skillCooldownLeft = 0.0;
        s.skillUsesLeft = 1;
        s.activateSpecialSkill();
        ASSERT_TRUE(framesUntil([&] { return !s.skillRequestPending; }));
        EXPECT_EQ(s.skillActive, use < 2);
    }
    // Rounded up again: a remainder above 42 and up to 43 reads 43s.
    EXPECT_EQ(s.floatingTexts.back().text, "Skill-Cooldown: noch 43s");
    EXPECT_NEAR(s.skillCooldownLeft, 42.5, 0.5) << "frames drawn since have counted it down a little";
}

}  // namespace special_skill_test
