// One step of the local player at a time, on the test clock with GLFW key
// codes written into io: what each guard lets through, the speed factors,
// the other keys, the attack's facing and the companions.
#include "tests/arena/ArenaTestSupport.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using arena_test::ArenaFixture;

// Facings in these tests are in radians: yaw 0 looks along +z and a positive yaw turns towards +x,
// so a step of length d ends at (sin(yaw) * d, cos(yaw) * d).
constexpr float kMovePi = 3.14159265358979f;
// Seconds passed to each update. With 0.1 a full step is 0.87 and a full turn 0.3, so the expected
// values stand for 8.7 units and 3 radians a second.
constexpr float kMoveDt = 0.1f;

// Steps a screen by writing straight into ImGui's key and mouse arrays. That input is shared state
// outside the screen, so whatever a test holds down has to be let go before the next frame that
// should not see it.
class MoveSteps : public ArenaFixture {
protected:
    // A failed ASSERT leaves a test before its own clean-up, so the held keys and the right button
    // are let go here. GetIO needs a current ImGui context, hence the base class tears down last.
    void TearDown() override {
        ImGuiIO& io = ImGui::GetIO();
        for (bool& k : io.KeysDown) k = false;
        io.MouseDown[1] = false;
        ArenaFixture::TearDown();
    }
    // A screen that never draws: its step is called directly, standing at the origin.
    ArenaScreen& standing() {
        ArenaScreen& s = enter(63);
        // A fixed seed makes whatever the screen draws from this generator the same in each run.
        s.worldRng.seed(3);
        s.spawned = true;
        s.playerX = 0.0f;
        s.playerZ = 0.0f;
        s.playerYaw = 0.0f;
        // The reference is to the screen just entered; tests that loop over rows call this once
        // per row, so no row inherits effects or flags from the one before.
        return s;
    }
    // One step with these keys down (pressed in this frame), then a frame with all of them up.
    void step(ArenaScreen& s, std::initializer_list<int> keys, bool typing = false) {
        ImGuiIO& io = ImGui::GetIO();
        for (int k : keys) io.KeysDown[k] = true;
        // The keys are set before the frame begins, so ImGui sees them go down in the very frame
        // in which update runs.
        ui.frame(
            [&] {
                // Set inside the frame because ImGui works out WantTextInput anew when a frame
                // begins; a value written earlier would be lost.
                if (typing) io.WantTextInput = true;
                s.update(kMoveDt);
            },
            kMoveDt);
        for (int k : keys) io.KeysDown[k] = false;
        // This frame has no update, so the screen does nothing in it. It lets ImGui see the keys
        // released; without it the same key in the next step would count as still held and not as
        // pressed.
        ui.frame([] {}, kMoveDt);
    }
    // Counts what stands in the queue at this moment, started or not. A request that has been
    // finished and removed is no longer counted, so tests compare with a count taken shortly
    // before.
    std::size_t hudRequests(const ArenaScreen& s) const {
        std::size_t n = 0;
        for (const PendingRequest& r : s.requests)
            if (r.url.find("client/arena_hud.php") != std::string::npos) ++n;
        return n;
    }
};

TEST_F(MoveSteps, GuardsAndFactorsOfOneStep) {
    const int64_t own = arena_test::kOwnId;
    // Read once for all rows, so effect times and the wobble rely on the test clock standing
    // still. The row "sleep over" ends exactly at this time and expects a full step: an effect is
    // over at its end time, not just after it.
    const double now = clock.now;
    // The turn of a dusted player in one step: a sine of the clock, at most 2.4 radians a second,
    // which is 0.24 for this step. The expected place in that row follows from this facing.
    const float wobble = std::sin(static_cast<float>(now) * 4.2f) * 2.4f * kMoveDt;
    const struct {
        const char* name;
        std::vector<int> keys;
        bool typing;
        // Changes the screen after the click target is set; nullptr leaves it as it is.
        std::function<void(ArenaScreen&)> setup;
        // Expected place and facing after one step from the origin. A netted step is 0.87 * 0.08 =
        // 0.0696 long, so it still counts as moved.
        float x, z, yaw;
        // Whether the click target is still active afterwards. Walking or turning by key drops it,
        // even when two opposite keys cancel out; a player who is dead, attacking or leaving keeps
        // it although nothing moves.
        bool targetLeft;
    } rows[] = {
        {"W", {GLFW_KEY_W}, false, nullptr, 0.0f, 0.87f, 0.0f, false},
        {"up arrow", {GLFW_KEY_UP}, false, nullptr, 0.0f, 0.87f, 0.0f, false},
        {"S", {GLFW_KEY_S}, false, nullptr, 0.0f, -0.87f, 0.0f, false},
        {"W and S cancel", {GLFW_KEY_W, GLFW_KEY_S}, false, nullptr, 0.0f, 0.0f, 0.0f, false},
        {"A turns", {GLFW_KEY_A}, false, nullptr, 0.0f, 0.0f, 0.3f, false},
        {"right arrow turns", {GLFW_KEY_RIGHT}, false, nullptr, 0.0f, 0.0f, -0.3f, false},
        {"A and D cancel", {GLFW_KEY_A, GLFW_KEY_D}, false, nullptr, 0.0f, 0.0f, 0.0f, false},
        // Typing: no key acts, the click walk goes on (towards (0, -20)).
        {"typing", {GLFW_KEY_W}, true, nullptr, 0.0f, -0.87f, kMovePi, true},
        {"dead", {GLFW_KEY_W}, false,
         [](ArenaScreen& s) {
             s.world.localMaxHp = 100.0;
             s.world.localHp = 0.0;
         },
         0.0f, 0.0f, 0.0f, true},
        {"asleep", {GLFW_KEY_W}, false,
         [&](ArenaScreen& s) { s.sleepEffects.push_back(SleepEffect{0, own, 0.0f, 0.0f, now + 3.0}); }, 0.0f, 0.0f,
         0.0f, false},
        {"sleep over", {GLFW_KEY_W}, false,
         [&](ArenaScreen& s) { s.sleepEffects.push_back(SleepEffect{0, own, 0.0f, 0.0f, now}); }, 0.0f, 0.87f, 0.0f,
         false},
        {"netted", {GLFW_KEY_W}, false,
         [&](ArenaScreen& s) { s.statusEffects.push_back(StatusEffect{1, 0, own, 0.0f, 0.0f, 3.5f, now - 1.0, now + 2.0}); },
         0.0f, 0.87f * 0.08f, 0.0f, false},
        {"someone else netted", {GLFW_KEY_W}, false,
         [&](ArenaScreen& s) { s.statusEffects.push_back(StatusEffect{1, 0, 77, 0.0f, 0.0f, 3.5f, now - 1.0, now + 2.0}); },
         0.0f, 0.87f, 0.0f, false},
        // Dusted: A does nothing, the facing wobbles and the walk follows it, not the target.
        {"dusted", {GLFW_KEY_A}, false,
         [&](ArenaScreen& s) { s.statusEffects.push_back(StatusEffect{4, 0, own, 0.0f, 0.0f, 3.5f, now - 1.0, now + 2.0}); },
         std::sin(wobble) * 0.87f, std::cos(wobble) * 0.87f, wobble, true},
        {"slowed", {GLFW_KEY_W}, false,
         [&](ArenaScreen& s) {
             // Half of the full step: 0.87 * 0.5 = 0.435. The factor counts while slowUntil lies
             // ahead of the clock.
             s.slowFactor = 0.5f;
             s.slowUntil = now + 1.0;
         },
         0.0f, 0.435f, 0.0f, false},
        {"attacking", {GLFW_KEY_W}, false,
         [&](ArenaScreen& s) {
             s.localAttacking = true;
             // Far beyond this one step, so the attack cannot end within it and free the player.
             s.attackEndsAt = now + 5.0;
         },
         0.0f, 0.0f, 0.0f, true},
        {"leaving", {GLFW_KEY_W}, false, [](ArenaScreen& s) { s.leavePending = true; }, 0.0f, 0.0f, 0.0f, true},
    };
    // Each row has a click target behind the player. If a key failed to override the walk, the row
    // would end at z = -0.87 with the facing turned by pi, as the typing row expects on purpose.
    for (const auto& row : rows) {
        ArenaScreen& s = standing();
        s.moveTargetActive = true;
        s.moveTargetX = 0.0f;
        // Much farther than one step of 0.87, so the walk cannot arrive and clear the target by
        // itself.
        s.moveTargetZ = -20.0f;
        if (row.setup) row.setup(s);
        ImGuiIO& io = ImGui::GetIO();
        for (int k : row.keys) io.KeysDown[k] = true;
        ui.frame(
            [&] {
                if (row.typing) io.WantTextInput = true;
                s.update(kMoveDt);
            },
            kMoveDt);
        for (int k : row.keys) io.KeysDown[k] = false;
        EXPECT_NEAR(s.playerX, row.x, 1e-3f) << row.name;
        EXPECT_NEAR(s.playerZ, row.z, 1e-3f) << row.name;
        EXPECT_NEAR(s.playerYaw, row.yaw, 1e-4f) << row.name;
        EXPECT_EQ(s.moveTargetActive, row.targetLeft) << row.name;
        // Turning on the spot is not moving: only a changed place sets the flag, so the rows with
        // A or the right arrow expect false.
        EXPECT_EQ(s.movedThisFrame, row.x != 0.0f || row.z != 0.0f) << row.name;
    }
}

TEST_F(MoveSteps, TheOtherKeys) {
    // One screen serves the whole test, and each key starts from the state the keys before it
    // left. Moving a block changes what the later ones begin with.
    ArenaScreen& s = standing();
    EXPECT_FALSE(s.chatOpen);
    step(s, {GLFW_KEY_C});
    EXPECT_TRUE(s.chatOpen);
    // The chat is already open here, so a key that wrongly closed it would show.
    step(s, {GLFW_KEY_C, GLFW_KEY_LEFT_CONTROL});  // Ctrl+C is no chat key
    EXPECT_TRUE(s.chatOpen);
    step(s, {GLFW_KEY_C}, true);  // typing
    EXPECT_TRUE(s.chatOpen);

    step(s, {GLFW_KEY_LEFT_SHIFT});
    EXPECT_TRUE(s.beltMode);
    // Either shift key switches the same mode: the left one turned it on, the right one turns it
    // off again.
    step(s, {GLFW_KEY_RIGHT_SHIFT});
    EXPECT_FALSE(s.beltMode);

    // A message left from an earlier visit; opening the window has to clear it.
    s.vendorStatus = "Ausverkauft";
    step(s, {GLFW_KEY_H});
    EXPECT_TRUE(s.vendorOpen);
    EXPECT_TRUE(s.vendorStatus.empty());
    step(s, {GLFW_KEY_H});
    EXPECT_FALSE(s.vendorOpen);

    // Key 0 asks for the display data when it opens the alloy window only.
    const std::size_t hud = hudRequests(s);
    step(s, {GLFW_KEY_0});
    EXPECT_TRUE(s.alloyWindowOpen);
    EXPECT_EQ(hudRequests(s), hud + 1);
    // The keypad's 0 closes what the 0 of the main row opened, and the request count stays where
    // the opening left it.
    step(s, {GLFW_KEY_KP_0});
    EXPECT_FALSE(s.alloyWindowOpen);
    EXPECT_EQ(hudRequests(s), hud + 1);

    // Cleared by hand so that a true value afterwards can only come from the key. The same is done
    // before closing, where the flag has to stay false.
    s.arenaListLoading = false;
    step(s, {GLFW_KEY_T});
    EXPECT_TRUE(s.arenaListOpen);
    EXPECT_TRUE(s.arenaListLoading);
    s.arenaListLoading = false;
    step(s, {GLFW_KEY_T});
    EXPECT_FALSE(s.arenaListOpen);
    EXPECT_FALSE(s.arenaListLoading);

    // Held, a key acts once: in the frame it goes down and in none after,
    // also past ImGui's key repeat delay (0.275 s).
    ImGuiIO& io = ImGui::GetIO();
    ASSERT_FALSE(s.vendorOpen);
    io.KeysDown[GLFW_KEY_H] = true;
    // Six frames of 0.1 s hold the key for 0.6 s, well past the repeat delay. A repeated press
    // would close the window again, which the check after each frame would catch.
    for (int i = 0; i < 6; ++i) {
        ui.frame([&] { s.update(kMoveDt); }, kMoveDt);
        EXPECT_TRUE(s.vendorOpen) << "after frame " << i + 1 << " of the key held";
    }
    io.KeysDown[GLFW_KEY_H] = false;

    // Dead: no key acts.
    s.world.localMaxHp = 100.0;
    s.world.localHp = 0.0;
    step(s, {GLFW_KEY_H, GLFW_KEY_LEFT_SHIFT});
    EXPECT_TRUE(s.vendorOpen);
    EXPECT_FALSE(s.beltMode);
}

// The number, function, minus and space keys and the right button, each in
// one step: what it uses, switches or starts. Typing into the chat's field,
// none of them acts.
TEST_F(MoveSteps, BeltWeaponSkillAndAttackKeys) {
    // The two escaped bytes are the UTF-8 form of the umlaut a. The h after them is no hex digit,
    // so the second escape ends where it should.
    const char* const noSkill = "Keine Spezialf\xC3\xA4higkeit bereit (Lager oder Pickup).";
    const struct {
        const char* name;
        std::vector<int> keys;
        bool rightButton;
        bool overAWindow;  // the mouse is ImGui's
        bool beltMode;
        bool typing;
        // The belt is empty in each row, so using a slot ends in a text that names it. That makes
        // the texts the record of which slots were tried: F1 to F5 stand for slots 6 to 10, and
        // several keys in one step go by rising slot, not by the order listed.
        std::vector<std::string> texts;  // floating texts shown, in order
        int32_t switchTo;                // the weapon slot asked for; 0: none
        bool attacks;
    } rows[] = {
        {"1 switches to weapon 1", {GLFW_KEY_1}, false, false, false, false, {}, 1, false},
        {"9 switches to weapon 9", {GLFW_KEY_9}, false, false, false, false, {}, 9, false},
        {"in belt mode 4 uses slot 4", {GLFW_KEY_4}, false, false, true, false, {"Kein Item in Slot 4"}, 0, false},
        {"in belt mode 9 and 1 use both, in rising order", {GLFW_KEY_9, GLFW_KEY_1}, false, false, true, false,
         {"Kein Item in Slot 1", "Kein Item in Slot 9"}, 0, false},
        {"F1 uses slot 6 in weapon mode", {GLFW_KEY_F1}, false, false, false, false, {"Kein Item in Slot 6"}, 0, false},
        {"F5 uses slot 10 in belt mode", {GLFW_KEY_F5}, false, false, true, false, {"Kein Item in Slot 10"}, 0, false},
        {"F4 and F2 use both", {GLFW_KEY_F4, GLFW_KEY_F2}, false, false, false, false,
         {"Kein Item in Slot 7", "Kein Item in Slot 9"}, 0, false},
        {"Minus in belt mode uses slot 10", {GLFW_KEY_MINUS}, false, false, true, false, {"Kein Item in Slot 10"}, 0,
         false},
        {"keypad minus in belt mode uses slot 10", {GLFW_KEY_KP_SUBTRACT}, false, false, true, false,
         {"Kein Item in Slot 10"}, 0, false},
        {"both minus keys use slot 10 once", {GLFW_KEY_MINUS, GLFW_KEY_KP_SUBTRACT}, false, false, true, false,
         {"Kein Item in Slot 10"}, 0, false},
        {"Minus in weapon mode does nothing", {GLFW_KEY_MINUS, GLFW_KEY_KP_SUBTRACT}, false, false, false, false, {}, 0,
         false},
        {"Space asks for the special skill", {GLFW_KEY_SPACE}, false, false, false, false, {noSkill}, 0, false},
        {"the right button attacks", {}, true, false, false, false, {}, 0, true},
        {"the right button over a window does not", {}, true, true, false, false, {}, 0, false},
        {"typing, in weapon mode", {GLFW_KEY_1, GLFW_KEY_F1, GLFW_KEY_SPACE}, true, false, false, true, {}, 0, false},
        {"typing, in belt mode", {GLFW_KEY_3, GLFW_KEY_F5, GLFW_KEY_MINUS, GLFW_KEY_KP_SUBTRACT}, true, false, true, true,
         {}, 0, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ArenaScreen& s = standing();
        s.weapons.clear();
        // A weapon in each of the slots 1 to 9, so that a number key in weapon mode always finds
        // one to switch to.
        for (int32_t n = 1; n <= 9; ++n) {
            WeaponEntry w;
            w.slot = n;
            w.invId = 700 + n;
            w.name = "Waffe " + std::to_string(n);
            s.weapons.push_back(w);
        }
        // No listed weapon has slot 0, so none of the switches asks for the weapon already in
        // hand.
        s.activeWeaponSlot = 0;
        s.beltItems.clear();
        s.beltMode = row.beltMode;
        s.arenaStatusSet = true;
        // Without a skill name the space key answers with the text in noSkill, which shows that it
        // was handled.
        s.skillName.clear();
        const auto chat = [&] { s.drawChat(ImGui::GetForegroundDrawList(), ImGui::GetIO().DisplaySize); };
        if (row.typing) {
            // Enter puts the focus into the open chat's field.
            s.chatOpen = true;
            ui.pressKey(ImGuiKey_Enter, chat);
            // The focus may take several frames to arrive, so frames are drawn until both the
            // screen and ImGui report typing. The limit is in real time, not on the test clock.
            ASSERT_TRUE(ui.frameUntil(chat, [&] { return s.chatTyping && ImGui::GetIO().WantTextInput; },
                                      std::chrono::seconds(30)));
        }
        // Drops whatever the preparation floated up, so the comparison below sees this step's
        // texts alone.
        s.floatingTexts.clear();

        ImGuiIO& io = ImGui::GetIO();
        for (int k : row.keys) io.KeysDown[k] = true;
        io.MouseDown[1] = row.rightButton;
        bool typingSeen = false;
        ui.frame(
            [&] {
                // ImGui works out WantCaptureMouse at the start of a frame too, so it is
                // overridden inside the frame, before update reads it.
                if (row.overAWindow) io.WantCaptureMouse = true;
                // Taken before update and compared below. Without it a typing row could pass
                // because the field had lost its focus and the keys failed for some other reason.
                typingSeen = io.WantTextInput;
                s.update(kMoveDt);
                // The field has to be drawn in this frame as well to keep its focus.
                if (row.typing) chat();
            },
            kMoveDt);
        for (int k : row.keys) io.KeysDown[k] = false;
        io.MouseDown[1] = false;
        EXPECT_EQ(typingSeen, row.typing);
        EXPECT_EQ(floatingTextsShown(), row.texts);
        EXPECT_EQ(s.pendingSwitchSlot, row.switchTo);
        // The wanted slot and the request belong together: both are set by a switch, and neither
        // is without one.
        EXPECT_EQ(s.switchRequest.has_value(), row.switchTo != 0);
        EXPECT_EQ(s.localAttacking, row.attacks);
        // A frame without the chat lets its field go before the next row.
        ui.frame([] {}, kMoveDt);
    }
}

TEST_F(MoveSteps, CtrlFacesTheTargetOfTheAttack) {
    // The facing is the angle from the player to the target, atan2(dx, dz): (3, 3) gives pi / 4
    // and (0, -2) gives pi. An enemy 4 away is taken before a crate at 2.5, but a crate at 2
    // before an enemy at 5.5.
    const struct {
        const char* name;
        std::vector<std::pair<float, float>> enemies;
        std::vector<std::pair<float, float>> crates;
        std::function<void(ArenaScreen&)> setup;
        float yaw;
    } rows[] = {
        {"enemy only", {{3.0f, 3.0f}}, {}, nullptr, kMovePi / 4.0f},
        {"crate only", {}, {{0.0f, -2.0f}}, nullptr, kMovePi},
        {"close distances: the enemy", {{4.0f, 0.0f}}, {{0.0f, -2.5f}}, nullptr, kMovePi / 2.0f},
        {"crate much nearer", {{5.5f, 0.0f}}, {{0.0f, -2.0f}}, nullptr, kMovePi},
        {"too far for both", {{6.5f, 0.0f}}, {{0.0f, -3.5f}}, nullptr, 0.25f},
        {"enemy outside the fight rectangle", {{0.0f, 0.0f}}, {}, [](ArenaScreen& s) {
             // Only 3 units lie between the two, well within reach, so it is the enemy's place at
             // x = 67 that keeps the player from turning.
             s.playerX = 64.0f;
             s.world.enemies.begin()->second.x = 67.0f;
         }, 0.25f},
        {"safe zone: no attack", {{3.0f, 3.0f}}, {}, [](ArenaScreen& s) {
             // The enemy is about 3.6 away, near enough to be faced if the safe zone did not
             // forbid the attack.
             s.playerX = 66.0f;
             s.world.enemies.begin()->second.x = 64.0f;
             s.safeZoneActive = true;
         }, 0.25f},
        {"transformed: no attack", {{3.0f, 3.0f}}, {}, [](ArenaScreen& s) {
             // Transformations are timed by epochMillis and not by the test clock, so the end is
             // set a minute ahead of it.
             s.transformUntilMs = epochMillis() + 60000;
             s.transformStartMs = epochMillis();
         }, 0.25f},
    };
    for (const auto& row : rows) {
        ArenaScreen& s = standing();
        // A facing that none of the targets would give, so an unchanged 0.25 proves that the
        // player did not turn.
        s.playerYaw = 0.25f;
        // Enemies and crates share one running number, so no id appears in both maps.
        int32_t id = 1;
        for (const auto& [x, z] : row.enemies) {
            Enemy e;
            e.id = id;
            e.x = x;
            e.z = z;
            e.hp = 10.0;
            e.max = 10.0;
            s.world.enemies[id++] = e;
        }
        for (const auto& [x, z] : row.crates) {
            Crate c;
            c.id = id;
            c.x = x;
            c.z = z;
            c.hp = 3.0;
            c.max = 3.0;
            s.world.crates[id++] = c;
        }
        // Runs after the enemies are in the world, since some setups change the first of them and
        // need the map to hold one.
        if (row.setup) row.setup(s);
        step(s, {GLFW_KEY_RIGHT_CONTROL});
        EXPECT_NEAR(s.playerYaw, row.yaw, 1e-4f) << row.name;
    }
}

TEST_F(MoveSteps, CtrlWithAPotionInHandThrowsIt) {
    ArenaScreen& s = standing();
    // With a throw armed, Ctrl releases it in place of an attack. The armed flag is used up at
    // once while the release itself is set for 0.28 s later.
    s.fireThrowArmed = true;
    step(s, {GLFW_KEY_LEFT_CONTROL});
    EXPECT_FALSE(s.fireThrowArmed);
    EXPECT_TRUE(s.fireReleasePending);
    EXPECT_TRUE(s.fireThrowInFlight);
    EXPECT_TRUE(s.fireAimShown);
    EXPECT_DOUBLE_EQ(s.fireReleaseAt, clock.now + 0.28);
}

TEST_F(MoveSteps, CompanionsFollowOnTheirSidesAndLeaveWhenTheirTimeIsUp) {
    ArenaScreen& s = standing();
    s.lionCompanion.active = true;
    s.lionCompanion.until = clock.now + 10.0;
    s.bearCompanion.active = true;
    s.bearCompanion.until = clock.now + 10.0;
    // No key is down and the player stands still, so the companions alone move.
    step(s, {});
    // Facing +z, the lion keeps to +x and the bear to -x, each at 10 units a second.
    EXPECT_NEAR(s.lionCompanion.x, 1.0005f, 1e-4f);
    EXPECT_NEAR(s.lionCompanion.yaw, kMovePi / 2.0f, 1e-4f);
    EXPECT_NEAR(s.bearCompanion.x, -1.0005f, 1e-4f);
    step(s, {});
    // The remaining way is shorter than a full step of 1, so the lion stops at its place 2 units
    // to the side and does not overshoot to 2.0005.
    EXPECT_NEAR(s.lionCompanion.x, 2.0f, 1e-4f);
    EXPECT_NEAR(s.lionCompanion.yaw, kMovePi / 2.0f, 1e-4f);
    step(s, {});  // there: it only takes the player's facing
    EXPECT_NEAR(s.lionCompanion.x, 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(s.lionCompanion.yaw, 0.0f);
    EXPECT_FLOAT_EQ(s.bearCompanion.yaw, 0.0f);
    // Brings the clock exactly to both end times, which is already enough to end them.
    clock.now += 10.0;
    step(s, {});
    EXPECT_FALSE(s.lionCompanion.active);
    EXPECT_FALSE(s.bearCompanion.active);
}

TEST_F(MoveSteps, SlowFromAnEternalMightNearby) {
    ArenaScreen& s = standing();
    RemotePlayer caster;
    caster.hasPosition = true;
    // The player stands at the origin, so the distance is sqrt(11 * 11 + 4 * 4) = 11.7. With z = 5
    // it is 12.08, and the slowing stops between the two.
    caster.x = 11.0f;
    caster.z = 4.0f;  // 11.7 away
    caster.skillActive = true;
    caster.skillName = "Ewige Macht";
    s.world.players[501] = caster;
    EXPECT_FLOAT_EQ(s.moveSlowFactor(), 0.25f);
    s.world.players[501].z = 5.0f;  // 12.08 away
    EXPECT_FLOAT_EQ(s.moveSlowFactor(), 1.0f);
    s.world.players[501].z = 4.0f;
    // The name has to match exactly: one space at its end and the skill slows nobody.
    s.world.players[501].skillName = "Ewige Macht ";
    EXPECT_FLOAT_EQ(s.moveSlowFactor(), 1.0f);
    s.world.players[501].skillName = "Ewige Macht";
    // A caster without health no longer slows, although the skill is still marked active and the
    // distance is back in range.
    s.world.players[501].hp = 0.0;
    EXPECT_FLOAT_EQ(s.moveSlowFactor(), 1.0f);
    // The caster stays dead here, so the factor comes from the player's own timed slow alone.
    s.slowFactor = 0.4f;
    s.slowUntil = clock.now + 0.5;
    EXPECT_FLOAT_EQ(s.moveSlowFactor(), 0.4f);
}

}  // namespace
