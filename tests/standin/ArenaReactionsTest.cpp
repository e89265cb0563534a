// The arena stand-in's credits: what a lethal hit on a creature, a crate or a
// player sends the hitter, and the switches for repeated credits, drop proofs,
// persisted rewards and killing the player, in code and from a reactions file.

#include "tests/standin/ArenaReactions.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using standin::ArenaPush;
using standin::ArenaReactions;

// Pushes that do not parse or are not objects are skipped without an exception, and matches keep
// the order in which they were pushed, so callers can index them as first credit, second credit
// and so on.
std::vector<json> pushedOfType(const std::vector<ArenaPush>& pushes, const std::string& t) {
    std::vector<json> out;
    for (const ArenaPush& p : pushes) {
        json m = json::parse(p.text, nullptr, false);
        if (m.is_object() && m.value("t", "") == t) out.push_back(std::move(m));
    }
    return out;
}

// Unlike pushedOfType this parses with exceptions on, so a push that is not JSON makes the test
// fail instead of vanishing from the list. The order is kept, which lets a test pin the whole
// sequence of answers.
std::vector<std::string> typesOf(const std::vector<ArenaPush>& pushes) {
    std::vector<std::string> out;
    for (const ArenaPush& p : pushes) out.push_back(json::parse(p.text).value("t", ""));
    return out;
}

// The builders below put the id under a different key for each kind of target: enemy_id, crate_id
// and target. A crate hit carries no damage, because each hit takes exactly 1 HP.
std::string enemyHit(int id, double dmg) { return json{{"t", "enemy_hit"}, {"enemy_id", id}, {"dmg", dmg}}.dump(); }
std::string crateHit(int id) { return json{{"t", "crate_hit"}, {"crate_id", id}}.dump(); }
std::string playerHit(int64_t id, double dmg) { return json{{"t", "pvp_hit"}, {"target", id}, {"dmg", dmg}}.dump(); }
std::string coinPickup(int crate, const char* type) {
    return json{{"t", "coin_pickup"}, {"crate_id", crate}, {"type", type}}.dump();
}

// One ArenaReactions object serves all three kills, and the proofs are numbered from one shared
// counter. The expected numbers 1, 2 and 3 therefore depend on the order creature, crate, player;
// a lethal hit added in between shifts the ones after it.
TEST(ArenaReactionCredits, OnlyTheLethalHitCreditsTheHitter) {
    ArenaReactions r;
    r.setCreature(11, 40.0);
    r.setCrate(3, 2.0);
    r.setPlayer(77, 50.0);
    r.setCoinPlace(1.5, -2.0);

    // 40 HP less 30 leaves 10, so this hit earns no credit; the same hit again takes the creature
    // to 0.
    EXPECT_TRUE(pushedOfType(r.react(enemyHit(11, 30.0)), "enemy_kill_credit").empty());
    const std::vector<ArenaPush> kill = r.react(enemyHit(11, 30.0));
    EXPECT_EQ(typesOf(kill), (std::vector<std::string>{"enemy_dmg", "object_destroyed", "enemy_kill_credit"}));
    EXPECT_EQ(pushedOfType(kill, "enemy_kill_credit").at(0), (json{{"t", "enemy_kill_credit"},
                                                                   {"enemy_id", 11},
                                                                   {"kill_uid", "kill-uid-1"},
                                                                   {"event_token", "kill-token-1"},
                                                                   {"kill_sig", "kill-sig-1"}}));
    // A dead creature is not killed again.
    EXPECT_TRUE(r.react(enemyHit(11, 30.0)).empty());

    // The crate has 2 HP, so the first hit leaves 1 and the second destroys it. Its proofs carry
    // the number 2 because the creature took 1, and drop_gen stays 0 while drop proofs are off.
    EXPECT_TRUE(pushedOfType(r.react(crateHit(3)), "crate_destroy_credit").empty());
    const std::vector<ArenaPush> crate = r.react(crateHit(3));
    EXPECT_EQ(typesOf(crate), (std::vector<std::string>{"crate_dmg", "crate_destroy", "crate_destroy_credit", "arena_coins"}));
    EXPECT_EQ(pushedOfType(crate, "crate_destroy_credit").at(0), (json{{"t", "crate_destroy_credit"},
                                                                      {"crate_id", 3},
                                                                      {"event_token", "crate-token-2"},
                                                                      {"event_uid", "crate-uid-2"},
                                                                      {"drop_gen", 0}}));
    EXPECT_EQ(pushedOfType(crate, "arena_coins").at(0)["coins"],
              json::parse(R"([{"id":3,"x":1.5,"z":-2.0,"drop_type":"silver"}])"));

    // 50 HP less 20 leaves 30, so the 45 that follows is more than enough. damage_done is expected
    // to be 50, the player's full HP, and not the 65 that the two hits add up to.
    EXPECT_TRUE(pushedOfType(r.react(playerHit(77, 20.0)), "pvp_kill").empty());
    const std::vector<json> pvp = pushedOfType(r.react(playerHit(77, 45.0)), "pvp_kill");
    ASSERT_EQ(pvp.size(), 1u);
    EXPECT_EQ(pvp[0], (json{{"t", "pvp_kill"},
                            {"target_id", 77},
                            {"kill_uid", "pvp-uid-3"},
                            {"killed_at", "1700000000003"},
                            {"damage_done", 50.0},
                            {"target_protection", 0},
                            {"event_token", "pvp-token-3"},
                            {"kill_sig", "pvp-sig-3"}}));
    // Nothing persisted unless switched on.
    EXPECT_TRUE(pushedOfType(r.react(coinPickup(3, "silver")), "reward_persisted").empty());
}

TEST(ArenaReactionCredits, RepeatedCreditsAndDropProofs) {
    ArenaReactions r;
    r.setCreature(11, 10.0);
    r.setCrate(3, 1.0);
    r.repeatCredits(true);
    r.sendDropProofs(true);
    const std::vector<ArenaPush> kill = r.react(enemyHit(11, 10.0));
    const std::vector<json> credits = pushedOfType(kill, "enemy_kill_credit");
    ASSERT_EQ(credits.size(), 2u);
    // The copy must equal the first credit down to its uid and token, since a client can only
    // recognise a repeat by the same proof.
    EXPECT_EQ(credits[0], credits[1]);
    // The delays are gathered separately because pushedOfType drops them: the first credit goes
    // out at once and its copy 50 ms later.
    std::vector<std::chrono::milliseconds> after;
    for (const ArenaPush& p : kill)
        if (json::parse(p.text)["t"] == "enemy_kill_credit") after.push_back(p.after);
    EXPECT_EQ(after, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(0), std::chrono::milliseconds(50)}));
    const std::vector<json> crates = pushedOfType(r.react(crateHit(3)), "crate_destroy_credit");
    ASSERT_EQ(crates.size(), 2u);
    // The crate gets number 2 although three credits were sent before or with it: the counter
    // moves once per kill, and a repeated copy does not use up a number.
    EXPECT_EQ(crates[0]["drop_gen"], 2);
    EXPECT_EQ(crates[1], crates[0]);
}

// Each target has 1 HP, so every hit below is lethal and yields exactly one credit. The steps
// share one object and build on each other's totals, so their order matters.
TEST(ArenaReactionCredits, PersistedRewardsComeWithEachCredit) {
    ArenaReactions r;
    r.setCreature(11, 1.0);
    r.setCrate(3, 1.0);
    r.setPlayer(77, 1.0);
    r.persistRewards(25.0, 2.0);
    struct Step {
        std::string text;
        json persisted;
    };
    // Pickups report nothing themselves; the next credit carries their worth
    // (a jackpot coin is worth nothing here).
    const json none;
    // Worked through: the creature makes kills 1 with no coins yet; the pickups add 25 silver and
    // 2 gold silently; the crate's report then shows both sums; the player's death raises
    // session_kills to 2, as creatures and players share that count.
    const std::vector<Step> steps = {
        {enemyHit(11, 5.0), json::parse(R"({"session_kills":1,"session_crates":0,"session_silver":0.0,"session_gold":0.0})")},
        {coinPickup(3, "silver"), none},
        {coinPickup(3, "gold"), none},
        {coinPickup(3, "jackpot"), none},
        {crateHit(3), json::parse(R"({"session_kills":1,"session_crates":1,"session_silver":25.0,"session_gold":2.0})")},
        {playerHit(77, 5.0), json::parse(R"({"session_kills":2,"session_crates":1,"session_silver":25.0,"session_gold":2.0})")},
    };
    for (const Step& step : steps) {
        const std::vector<json> persisted = pushedOfType(r.react(step.text), "reward_persisted");
        // A null expectation marks a step that must not send any reward_persisted.
        if (step.persisted.is_null()) {
            EXPECT_TRUE(persisted.empty()) << step.text;
            continue;
        }
        ASSERT_EQ(persisted.size(), 1u) << step.text;
        // The table leaves out the message type to stay short, so it is added here before the
        // whole object is compared.
        json expected = step.persisted;
        expected["t"] = "reward_persisted";
        EXPECT_EQ(persisted[0], expected) << step.text;
    }
}

TEST(ArenaReactionCredits, KillingThePlayerHappensOnce) {
    ArenaReactions r;
    r.killPlayerOn("attack", 4242, 555, 9999.0);
    // A message of another type must neither trigger the kill nor use it up.
    EXPECT_TRUE(r.react(json{{"t", "state"}}.dump()).empty());
    const std::vector<ArenaPush> lethal = r.react(json{{"t", "attack"}}.dump());
    EXPECT_EQ(typesOf(lethal), (std::vector<std::string>{"pvp_hit", "death_reason", "pvp_down"}));
    EXPECT_EQ(pushedOfType(lethal, "pvp_hit").at(0),
              (json{{"t", "pvp_hit"}, {"to", "self"}, {"dmg", 9999.0}, {"attacker_id", 555}}));
    EXPECT_EQ(pushedOfType(lethal, "death_reason").at(0), (json{{"t", "death_reason"}, {"reason", "pvp"}}));
    EXPECT_EQ(pushedOfType(lethal, "pvp_down").at(0), (json{{"t", "pvp_down"}, {"id", 4242}}));
    // The armed kill is spent by the first attack, so the second one gets no answer at all.
    EXPECT_TRUE(r.react(json{{"t", "attack"}}.dump()).empty());
}

TEST(ArenaReactionCredits, ReactionsFileSetsTheSwitches) {
    ArenaReactions r;
    std::string why;
    // persist names only silver here, which shows that gold may be left out of the file.
    ASSERT_TRUE(r.load(R"({"crates": {"3": 1}, "repeat_credits": true, "drop_proofs": true, "coin_at": [4, 5],
                          "persist": {"silver": 10}, "kill_player": {"on": "chat", "id": 9, "attacker_id": 8, "dmg": 100}})",
                       why))
        << why;
    const std::vector<ArenaPush> crate = r.react(crateHit(3));
    const std::vector<json> credits = pushedOfType(crate, "crate_destroy_credit");
    ASSERT_EQ(credits.size(), 2u);
    // A fresh object starts its counter anew, so the first credit is number 1, and both copies
    // carry it.
    EXPECT_EQ(credits[0]["drop_gen"], 1);
    EXPECT_EQ(pushedOfType(crate, "arena_coins").at(0)["coins"][0]["x"], 4.0);
    EXPECT_EQ(pushedOfType(crate, "reward_persisted").at(0)["session_crates"], 1);
    // A chat line is also echoed, so the test looks for pvp_down by type instead of comparing the
    // full list of answers.
    EXPECT_EQ(pushedOfType(r.react(json{{"t", "chat"}}.dump()), "pvp_down").at(0)["id"], 9);

    struct Bad {
        const char* text;
        const char* why;
    };
    // Every malformed file is loaded into its own fresh object, and the reason is compared word
    // for word, so rewording a message in load breaks this test.
    for (const Bad& bad : {Bad{R"({"coin_at": [1]})", "coin_at is [x, z]"},
                           Bad{R"({"persist": 3})", "persist maps silver and gold to a coin's worth"},
                           Bad{R"({"kill_player": {"id": 1}})", "kill_player needs on, the type that triggers it"}}) {
        ArenaReactions other;
        std::string reason;
        EXPECT_FALSE(other.load(bad.text, reason)) << bad.text;
        EXPECT_EQ(reason, bad.why);
    }
}

}  // namespace
