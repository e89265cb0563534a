// The local player's step: attack keys, the other keys, keyboard and
// click-to-walk movement with collision, the companions, state messages and
// the pickups of coins and special skills.
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "gfx/Model.h"
#include "gfx/Scene.h"
#include "ui/Draw.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// ImGui 1.86 knows no named keys here: the window backend fills io.KeysDown by
// GLFW key code, and a press inside one frame still counts as down in it.
bool keyDown(int glfwKey) { return ImGui::IsKeyDown(glfwKey); }
// The false argument turns key repeat off, so a key held down flips a window or belt mode once per
// press instead of flickering at the repeat rate.
bool keyPressed(int glfwKey) { return ImGui::IsKeyPressed(glfwKey, false); }

// World units per second, since update multiplies it by dt: at 60 frames a second a plain step is
// 8.7 / 60 = 0.145 units.
constexpr float kWalkSpeed = 8.7f;
// A click walk ends this far from its target. The step length is cut to the same margin, so the
// player halts at the edge of this circle and does not swing back and forth across the point.
constexpr float kTargetReached = 0.12f;
constexpr float kCoinReach = 1.8f;
constexpr float kSkillReach = 1.5f;
// How far the player must have gone from where he stood when a pickup was first seen beneath him
// before that pickup may be taken.
constexpr float kUnderPlayerLeave = 0.55f;
// Seconds before a coin request is repeated. Sending one does not remove the coin from the table,
// so without this pause a request would go out every frame.
constexpr double kCoinResend = 6.0;

// Moves a companion towards a point beside the player and switches it off once its end time is
// reached. The sign of side picks the flank, which keeps the lion (-2) and the bear (2) apart.
void followPlayer(Companion& c, float side, float playerX, float playerZ, float playerYaw, float dt, double now) {
    if (!c.active) return;
    if (now >= c.until) {
        c.active = false;
        return;
    }
    // The offset is at right angles to the facing direction (sin yaw, cos yaw). At yaw 0 a side of
    // -2 gives the point two units along +x, with z unchanged.
    const float px = playerX - side * std::cos(playerYaw);
    const float pz = playerZ + side * std::sin(playerYaw);
    const float dx = px - c.x;
    const float dz = pz - c.z;
    const float dist = std::hypot(dx, dz);
    // Capped at the remaining distance, so a long frame cannot overshoot the point, and a negative
    // dt counts as zero. The rate lies above the plain walk speed of 8.7, which lets a companion
    // catch up.
    const float step = std::min(std::max(dt, 0.0f) * 10.005f, dist);
    // The lower bound keeps the division by dist away from zero. Closer than that, the companion
    // stands still and takes over the player's heading.
    if (dist > 0.05f && step > 0.0f) {
        c.x += dx / dist * step;
        c.z += dz / dist * step;
        c.yaw = std::atan2(dx, dz);
    } else {
        c.yaw = playerYaw;
    }
}

}  // namespace

// Measured in epoch milliseconds, not on the arena clock used by most timers here. A deadline of 0
// reads as not transformed.
bool ArenaScreen::isTransformed() const { return epochMillis() < transformUntilMs; }

// Input can end a transformation only from 250 ms after its start. Without the delay, a movement
// key already held when it began would end it at once.
bool ArenaScreen::canEndTransform() const { return isTransformed() && epochMillis() - transformStartMs > 249; }

// The player's own slow effect takes full precedence, even when it is milder than the one from a
// nearby player. Several such players do not add up: the first one found gives 0.25.
float ArenaScreen::moveSlowFactor() const {
    const double now = arenaNow();
    if (slowUntil > 0.0 && now < slowUntil) return slowFactor;
    for (const auto& [id, p] : world.players) {
        // With maxHp at 0 the hp value is not taken as a death, so such a player still counts
        // here.
        if (!p.hasPosition || (p.maxHp > 0.0 && p.hp <= 0.0)) continue;
        if (!p.skillActive || p.skillName != "Ewige Macht") continue;
        const float dx = p.x - playerX;
        const float dz = p.z - playerZ;
        // Compares squares to spare the root: 144 stands for a radius of 12 units.
        if (dx * dx + dz * dz <= 144.0f) return 0.25f;
    }
    return 1.0f;
}

// Adds two puffs per click, at most once in 0.1 seconds, so rapid clicking does not pile them up.
// A negative lastClickPuffAt means that none has been made yet.
void ArenaScreen::spawnClickPuffs(float x, float z) {
    const double t = ImGui::GetTime();
    if (lastClickPuffAt >= 0.0 && t - lastClickPuffAt < 0.1) return;
    lastClickPuffAt = t;
    auto uniform = [this](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(worldRng); };
    constexpr float kTwoPi = 6.28318530718f;
    const int colours[2] = {0x4A463E, 0x5C564C};
    for (int colour : colours) {
        ClickPuff p;
        // Angle and radius place each puff in a ring 1.15 to 2.0 units around the click, which
        // leaves the clicked point itself clear.
        const float a = uniform(0.0f, kTwoPi);
        const float r = uniform(1.15f, 2.0f);
        p.x = x + std::cos(a) * r;
        p.y = uniform(0.52f, 0.72f);
        p.z = z + std::sin(a) * r;
        p.vx = uniform(-0.175f, 0.175f);
        p.vz = uniform(-0.175f, 0.175f);
        p.vy = uniform(0.22f, 0.38f);
        const glm::vec3 linear = gfx::hexToLinear(colour, 1.0f);
        p.r = linear.r;
        p.g = linear.g;
        p.b = linear.b;
        p.age = 0.0f;
        p.life = uniform(1.15f, 1.8f);
        p.width = uniform(2.9f, 4.0f);
        p.height = uniform(2.3f, 3.2f);
        p.phase = uniform(0.0f, kTwoPi);
        p.alpha = uniform(0.24f, 0.36f);
        clickPuffs.push_back(p);
    }
}

// Picks one kind of attack in a fixed order: an armed potion, then a spear, then a melee blow.
// Inside an active safe zone it returns before touching any state, so an armed potion stays armed.
void ArenaScreen::triggerAttack() {
    if (safeZoneActive && isInSafeZone(playerX, playerZ)) return;
    if (fireThrowArmed) {
        float aimX = 0.0f, aimZ = 0.0f, dirX = 0.0f, dirZ = 0.0f, distance = 0.0f;
        throwTarget(aimX, aimZ, dirX, dirZ, distance);
        // With no direction the heading is kept, because atan2(0, 0) would turn the player to yaw
        // 0.
        if (dirX != 0.0f || dirZ != 0.0f) playerYaw = std::atan2(dirX, dirZ);
        fireAimX = aimX;
        fireAimZ = aimZ;
        throwDirX = dirX;
        throwDirZ = dirZ;
        throwDistance = distance;
        // From here on the aim is frozen: update re-aims only while the potion is armed and not in
        // flight. The attack message leaves now, while the release is set 0.28 seconds ahead.
        fireThrowArmed = false;
        fireReleasePending = true;
        fireAimShown = true;
        fireThrowInFlight = true;
        fireReleaseAt = arenaNow() + 0.28;
        sendAttack(false, false);
        return;
    }
    if (hasSpearEquipped()) {
        launchSpear();
        return;
    }
    const Enemy* enemy = nullptr;
    float enemyDist = 0.0f;
    for (const auto& [id, e] : world.enemies) {
        // Written as a negated comparison so that an hp that is not a number is skipped along with
        // zero and below.
        if (e.streamedOut || !(e.hp > 0.0) || isInSafeZone(e.x, e.z)) continue;
        const float d = std::hypot(e.x - playerX, e.z - playerZ);
        if (d <= 6.0f && (!enemy || d < enemyDist)) {
            enemy = &e;
            enemyDist = d;
        }
    }
    const Crate* crate = nullptr;
    float crateDist = 0.0f;
    for (const auto& [id, c] : world.crates) {
        // A crate without a maximum counts as whole even at hp 0; drawScene uses the same rule, so
        // what is visible can also be aimed at.
        if (!(c.hp > 0.0 || c.max <= 0.0)) continue;
        const float d = std::hypot(c.x - playerX, c.z - playerZ);
        if (d <= 3.0f && (!crate || d < crateDist)) {
            crate = &c;
            crateDist = d;
        }
    }
    float tx = 0.0f, tz = 0.0f;
    bool face = false;
    if (enemy && crate) {
        // The enemy wins unless the crate is at least 2 units nearer. Enemy at 5 and crate at 2.5:
        // the gap is 2.5, so the crate is faced. Enemy at 4 and crate at 2.5: the gap is 1.5, so
        // the enemy is.
        const bool enemyFirst = std::fabs(enemyDist - crateDist) < 2.0f || enemyDist <= crateDist;
        tx = enemyFirst ? enemy->x : crate->x;
        tz = enemyFirst ? enemy->z : crate->z;
        face = true;
    } else if (enemy || crate) {
        tx = enemy ? enemy->x : crate->x;
        tz = enemy ? enemy->z : crate->z;
        face = true;
    }
    // The search only decides where the player looks. The attack is sent without a target too.
    // Taking x before z in atan2 makes yaw 0 face +z, as the movement code expects.
    if (face) playerYaw = std::atan2(tx - playerX, tz - playerZ);
    sendAttack(true, false);
}

// Runs one step in an order that matters: timers and status first, then attack, keys, movement,
// collision, and last the state message and pickups, which therefore work with the final position
// of the frame.
void ArenaScreen::update(float dt) {
    if (!spawned) return;
    ImGuiIO& io = ImGui::GetIO();
    const bool typing = io.WantTextInput;
    // The position before any movement, kept for the check further down that notices a walk making
    // no headway.
    const float x0 = playerX;
    const float z0 = playerZ;
    const double now = arenaNow();
    const int64_t ownId = app->session.user_id;

    // Melee hit at the time the attack scheduled it.
    if (meleePending && now >= meleeImpactAt) meleeStrike();

    // End of an attack: the clip played out, or its deadline passed.
    if (localAttacking) {
        // Stands in until the attack clip is loaded and reports its own length.
        float length = 0.6f;
        if (!attackClipFile.empty()) {
            const std::shared_ptr<gfx::Model> model = gfx::getModel(assetPath(attackClipFile));
            if (model && model->ready() && model->animationLength() > 0.0f) length = model->animationLength();
        }
        // The small tolerance catches a clip whose time stops just short of its end. The deadline
        // ends the attack even if the clip time does not advance at all.
        if (localAnimState.time >= length - 0.02f || now >= attackEndsAt) {
            localAttacking = false;
            localAnimState.speed = 1.0f;
            // Stays set until the state message below has reported the end of the attack.
            localAnimState.attackDone = true;
        }
    }

    const bool deadNow = world.localMaxHp > 0.0 && world.localHp <= 0.0;
    bool asleep = false;
    for (const SleepEffect& s : sleepEffects)
        if (s.victimUserId == ownId && s.endAt > now) asleep = true;
    bool netted = false;
    bool dusted = false;
    for (const StatusEffect& s : statusEffects) {
        if (s.victimUserId != ownId || !(now < s.endAt)) continue;
        if (s.kind == 1) netted = true;
        if (s.kind == 4) dusted = true;
    }
    const bool busy = leavePending || switching;
    // Dropping the target here means the player does not resume an old walk on waking.
    if (asleep) moveTargetActive = false;

    // Keys; the attack row first, then the rows in their order.
    if (!typing && !deadNow) {
        const bool ctrl = keyDown(GLFW_KEY_LEFT_CONTROL) || keyDown(GLFW_KEY_RIGHT_CONTROL);
        const bool rightMouse = ImGui::IsMouseDown(1) && !io.WantCaptureMouse;
        // Tests for held input, not a fresh press, so holding Ctrl or the right button attacks
        // again as soon as localAttacking has cleared.
        if ((ctrl || rightMouse) && !localAttacking && !busy && !asleep && !isTransformed()) triggerAttack();
        if (keyPressed(GLFW_KEY_0) || keyPressed(GLFW_KEY_KP_0)) {
            alloyWindowOpen = !alloyWindowOpen;
            if (alloyWindowOpen) fetchHud();
        }
        for (int n = 1; n <= 9; ++n) {
            // GLFW numbers the digit keys consecutively, so adding n to the zero key gives the key
            // for n.
            if (!keyPressed(GLFW_KEY_0 + n)) continue;
            if (beltMode)
                useBeltItem(n);
            else
                switchWeapon(n);
        }
        // F1 to F5 reach belt places 6 to 10 whatever the belt mode: F1 gives 6, F5 gives 10.
        for (int n = 0; n < 5; ++n)
            if (keyPressed(GLFW_KEY_F1 + n)) useBeltItem(6 + n);
        if (beltMode && (keyPressed(GLFW_KEY_MINUS) || keyPressed(GLFW_KEY_KP_SUBTRACT))) useBeltItem(10);
        if (keyPressed(GLFW_KEY_SPACE)) activateSpecialSkill();
        if (keyPressed(GLFW_KEY_LEFT_SHIFT) || keyPressed(GLFW_KEY_RIGHT_SHIFT)) beltMode = !beltMode;
        // Ctrl is an attack key, so C pressed while it is held leaves the chat alone.
        if (keyPressed(GLFW_KEY_C) && !ctrl) chatOpen = !chatOpen;
        if (keyPressed(GLFW_KEY_H)) {
            vendorOpen = !vendorOpen;
            vendorStatus.clear();
        }
        if (keyPressed(GLFW_KEY_T)) {
            arenaListOpen = !arenaListOpen;
            if (arenaListOpen) loadArenaList();
        }
    }

    // A transformation that has run out ends whatever else holds.
    if (transformUntilMs > 0 && !isTransformed()) endTransform(true);

    // Both companions follow the position from before this frame's movement, so they trail the
    // player by one step.
    followPlayer(lionCompanion, -2.0f, playerX, playerZ, playerYaw, dt, now);
    followPlayer(bearCompanion, 2.0f, playerX, playerZ, playerYaw, dt, now);

    updateFireThrow(dt);

    // The factors multiply. Netted and slowed to 0.25, with no skill bonus, the speed is 8.7 *
    // 0.25 * 0.08 = 0.174 units per second.
    const float speed = kWalkSpeed * skillMoveSpeedFactor() * moveSlowFactor() * (netted ? 0.08f : 1.0f);
    // One move with sliding: both axes, else x only, else z only; false when all three are blocked.
    auto tryMove = [this](float nx, float nz) {
        if (!isMoveBlocked(nx, nz)) {
            playerX = nx;
            playerZ = nz;
            return true;
        }
        // As x is tried first, a slide goes along x wherever either axis alone would be free.
        if (!isMoveBlocked(nx, playerZ)) {
            playerX = nx;
            return true;
        }
        if (!isMoveBlocked(playerX, nz)) {
            playerZ = nz;
            return true;
        }
        return false;
    };

    bool moved = false;
    bool keysMoved = false;
    if (!typing && !localAttacking && !busy && !deadNow && !asleep) {
        const bool forward = keyDown(GLFW_KEY_W) || keyDown(GLFW_KEY_UP);
        const bool back = keyDown(GLFW_KEY_S) || keyDown(GLFW_KEY_DOWN);
        const bool left = keyDown(GLFW_KEY_A) || keyDown(GLFW_KEY_LEFT);
        const bool right = keyDown(GLFW_KEY_D) || keyDown(GLFW_KEY_RIGHT);
        if (canEndTransform() && (forward || back || left || right)) endTransform(true);
        if (!dusted) {
            if (left) {
                playerYaw += 3.0f * dt;
                moveTargetActive = false;
            }
            if (right) {
                playerYaw -= 3.0f * dt;
                moveTargetActive = false;
            }
        } else {
            // While dusted the turning keys have no effect and the heading sways by itself, with a
            // period of 2 pi / 4.2, about 1.5 seconds.
            playerYaw += std::sin(static_cast<float>(now) * 4.2f) * 2.4f * dt;
        }
        float m = 0.0f;
        if (forward) {
            m += speed * dt;
            moveTargetActive = false;
        }
        if (back) {
            m -= speed * dt;
            moveTargetActive = false;
        }
        // Forward and back held together cancel to exactly zero, so there is no step, yet both
        // have already dropped the click target.
        if (m != 0.0f) {
            tryMove(playerX + std::sin(playerYaw) * m, playerZ + std::cos(playerYaw) * m);
            // Records that the keys asked for a step, whether or not tryMove found room for it.
            moved = true;
            keysMoved = true;
        }
    }

    // The potion's aim follows the mouse until the throw is under way.
    if (fireThrowArmed && !fireThrowInFlight) {
        fireAimShown = true;
        float dirX = 0.0f, dirZ = 0.0f, distance = 0.0f;
        // Only the aim point is kept here; triggerAttack works out direction and distance afresh
        // at the moment of the throw.
        throwTarget(fireAimX, fireAimZ, dirX, dirZ, distance);
    }

    // A running attack is not tested, so a click during one is stored and the walk begins when the
    // attack ends.
    if (!io.WantCaptureMouse && !busy && !deadNow && !asleep && ImGui::IsMouseClicked(0)) {
        if (canEndTransform()) endTransform(true);
        glm::vec3 hit{0.0f};
        if (pickGround(io.MousePos, hit)) {
            // Clamped to the same bounds as the player; a target beyond them could never be
            // reached. The hole test gets the raw hit instead.
            moveTargetX = std::clamp(hit.x, walkBounds.minX, walkBounds.maxX);
            moveTargetZ = std::clamp(hit.z, walkBounds.minZ, walkBounds.maxZ);
            moveTargetActive = true;
            markHoleTarget(hit);
            spawnClickPuffs(moveTargetX, moveTargetZ);
        }
    }

    if (moveTargetActive && !keysMoved && !localAttacking && !busy && !deadNow && !asleep) {
        const float dist = std::hypot(moveTargetX - playerX, moveTargetZ - playerZ);
        if (dist <= kTargetReached) {
            moveTargetActive = false;
        } else {
            // A dusted player is not turned towards the target, so the step below follows his
            // swaying heading.
            if (!dusted) playerYaw = std::atan2(moveTargetX - playerX, moveTargetZ - playerZ);
            // At a distance of 0.2 the step is at most 0.08, which ends on the edge of the reached
            // circle.
            const float step = std::min(dist - kTargetReached, speed * dt);
            if (!tryMove(playerX + std::sin(playerYaw) * step, playerZ + std::cos(playerYaw) * step))
                moveTargetActive = false;
            moved = true;
        }
    }

    playerX = std::clamp(playerX, walkBounds.minX, walkBounds.maxX);
    playerZ = std::clamp(playerZ, walkBounds.minZ, walkBounds.maxZ);

    resolveOverlaps(moved);
    checkHoleEntry();

    // Catches a click walk that pushes against something or is undone by resolveOverlaps: with
    // practically no gain since the start of the step, the target and the walk clip are dropped.
    if (moved && moveTargetActive && std::hypot(playerX - x0, playerZ - z0) < 0.0001f) {
        moveTargetActive = false;
        moved = false;
    }

    const bool turnHeld = !typing && (keyDown(GLFW_KEY_A) || keyDown(GLFW_KEY_D) || keyDown(GLFW_KEY_LEFT) ||
                                      keyDown(GLFW_KEY_RIGHT));
    // One message at most per frame, in order of weight: the end of an attack, walking, turning on
    // the spot, and lastly coming to a halt.
    if (localAnimState.attackDone && !localAttacking) {
        localAnimState.attackDone = false;
        sendState(moved, true);
    } else if (moved) {
        sendState(true, false);
    } else if (turnHeld) {
        sendState(false, false);
    } else if (movedThisFrame || lastStateMoving) {
        sendState(false, true);
    }
    // Must come after the branches above, which still need the previous frame's value to notice a
    // halt. drawScene chooses the walk clip from it.
    movedThisFrame = moved;

    // Without an open connection nothing is marked as seen, requested or taken, so the pickups
    // remain available for later.
    if (socket.state.load() == ArenaSocket::Open) {
        const int32_t arenaId = app->session.arena_id;
        for (auto& [key, coin] : world.coins) {
            // A coin already within reach when first seen is held back until the player has moved
            // 0.55 from that spot. After 0.3 units it is still skipped; after 0.6 it is requested,
            // if still within 1.8.
            if (!coin.seen) {
                coin.seen = true;
                if (std::hypot(coin.x - playerX, coin.z - playerZ) < kCoinReach) {
                    coin.spawnedUnderPlayer = true;
                    coin.spawnPlayerX = playerX;
                    coin.spawnPlayerZ = playerZ;
                }
            }
            if (coin.pickupSent && now - coin.pickupSentAt < kCoinResend) continue;
            if (!(std::hypot(coin.x - playerX, coin.z - playerZ) < kCoinReach)) continue;
            if (coin.spawnedUnderPlayer) {
                if (std::hypot(playerX - coin.spawnPlayerX, playerZ - coin.spawnPlayerZ) < kUnderPlayerLeave) continue;
                coin.spawnedUnderPlayer = false;
            }
            socket.send(nlohmann::json{{"t", "coin_pickup"}, {"arena", arenaId}, {"crate_id", coin.crateId}, {"type", coin.kind}});
            coin.pickupSent = true;
            coin.pickupSentAt = now;
        }
        // Keys are gathered first and erased after the loop, because erasing the current entry
        // would invalidate the loop's iterator.
        std::vector<std::string> takenKeys;
        for (auto& [key, pickup] : world.skillPickups) {
            if (pickup.taken) continue;
            if (!pickup.seen) {
                pickup.seen = true;
                if (std::hypot(pickup.x - playerX, pickup.z - playerZ) < kSkillReach) {
                    pickup.spawnedUnderPlayer = true;
                    pickup.spawnPlayerX = playerX;
                    pickup.spawnPlayerZ = playerZ;
                }
            }
            if (!(std::hypot(pickup.x - playerX, pickup.z - playerZ) < kSkillReach)) continue;
            if (pickup.spawnedUnderPlayer) {
                if (std::hypot(playerX - pickup.spawnPlayerX, playerZ - pickup.spawnPlayerZ) < kUnderPlayerLeave)
                    continue;
                pickup.spawnedUnderPlayer = false;
            }
            // Unlike a coin, a skill takes effect at once, without waiting for an answer, and its
            // entry is removed in this same step.
            pickup.taken = true;
            socket.send(nlohmann::json{{"t", "skill_taken"},
                                       {"id", pickup.crateId},
                                       {"pickup_uid", pickup.uid},
                                       {"name", pickup.name},
                                       {"skill_name", pickup.name}});
            applySkillPickup(pickup.name);
            takenKeys.push_back(key);
        }
        for (const std::string& key : takenKeys) world.skillPickups.erase(key);
    }

    // The flocks of birds run last in the step.
    updateBirds(dt);
}
