// Thrown weapons, flames and combat sounds: the potion's aim, the spear booked
// from the stock and flown, the potion released, flown and landed as a flame,
// the own flames' damage once a second, and the queued hit and crate sounds.
#include "arena/combat/CombatRules.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "config/ClientConfig.h"
#include "services/AssetFetcher.h"
#include "services/Sfx.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

using nlohmann::json;

namespace {

// Distances are in world units and times in seconds, so a spear that meets nothing covers its 14
// units in about 0.64 seconds.
constexpr float kSpearSpeed = 22.0f;
constexpr float kSpearRange = 14.0f;
constexpr float kSpearArming = 1.2f;  // flown before a spear can hit
constexpr float kSpearRadius = 1.1f;
// A spear is tested at most this far apart, so that a long frame cannot carry
// it through a target.
constexpr float kSpearSubStep = 1.0f;
constexpr float kBirdRadius = 1.4f;
constexpr float kFlameReach = 5.0f;
constexpr double kCreatureSoundGap = 1.48;

// Flight time grows with distance between two limits. A throw of 5 gives 0.58 seconds, throws
// under 0.5 stay at 0.4, and from 19.25 upwards the time stays at 1.15.
float flightTimeFor(float range) { return std::clamp(0.04f * range + 0.38f, 0.4f, 1.15f); }

float distance(float ax, float az, float bx, float bz) {
    const float dx = ax - bx, dz = az - bz;
    return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

// Hands out a reference to one shared function object, so assigning to the result replaces the
// player for every later playPendingSound call.
std::function<void(const std::string&)>& combatSoundPlayer() {
    static std::function<void(const std::string&)> player = [](const std::string& path) { sfx::playSound(path); };
    return player;
}

// Works out where a throw would land and in which direction, measured from the player. The default
// is a point throwRange ahead along the yaw. A picked ground point replaces it, and the result is
// then cut back to the range: with a range of 10, a point 25 away keeps its direction but yields a
// distance of 10.
void ArenaScreen::throwTarget(float& aimX, float& aimZ, float& dirX, float& dirZ, float& dist) {
    const float r = std::clamp(throwRange, 1.0f, 100.0f);
    const float fx = std::sin(playerYaw), fz = std::cos(playerYaw);
    float tx = playerX + fx * r, tz = playerZ + fz * r;
    // GetIO needs a live ImGui context, so that is tested first. While the interface holds the
    // mouse, the facing direction is used instead of the ground under the pointer.
    if (ImGui::GetCurrentContext() && !ImGui::GetIO().WantCaptureMouse) {
        glm::vec3 ground{0.0f};
        if (pickGround(ImGui::GetIO().MousePos, ground)) {
            tx = ground.x;
            tz = ground.z;
        }
    }
    const float dx = tx - playerX, dz = tz - playerZ;
    const float d = std::sqrt(dx * dx + dz * dz);
    // A point almost under the player gives no usable direction, and at zero distance the division
    // below would fail. The throw then goes straight ahead at full range instead of landing at the
    // feet.
    if (d < 0.4f) {
        dirX = fx;
        dirZ = fz;
        dist = r;
    } else {
        dirX = dx / d;
        dirZ = dz / d;
        dist = std::min(r, d);
    }
    aimX = playerX + dirX * dist;
    aimZ = playerZ + dirZ * dist;
}

// Asks the server to take one spear from the stock. Nothing flies yet: onSpearStockReply adds the
// projectile once the booking has succeeded.
void ArenaScreen::launchSpear() {
    if (weaponDurability <= 0) {
        pushFloatingText({playerX, 0.0f, playerZ}, "Vorrat ersch\xC3\xB6pft!", combat::kWarningColour, 18.0f, "",
                         false);
        return;
    }
    // One booking at a time. The flag is cleared at the top of onSpearStockReply, and until then
    // further calls are dropped without a message.
    if (spearRequestPending) return;
    spearRequestPending = true;
    // The direction is fixed when the spear is requested and travels with the callback, so turning
    // while the reply is under way does not bend the throw.
    const float dirX = std::sin(playerYaw), dirZ = std::cos(playerYaw);

    const WeaponEntry* entry = nullptr;
    for (const WeaponEntry& weapon : weapons)
        if (weapon.slot == activeWeaponSlot) entry = &weapon;
    const std::string name = entry ? combat::lowerAscii(entry->name) : std::string();
    std::string text = name;
    if (const WeaponVisual* visual = findWeaponVisual(entry ? entry->invId : 0, name))
        text += " " + combat::lowerAscii(visual->name) + " " + visual->model;
    // The look is chosen from words in the weapon's own name, its visual's name and the model.
    // "cornu" gives kind 1, "cornu" together with "gold", or "cornug", gives kind 2, and "lanze"
    // is looked for when "cornu" is absent.
    int32_t kind = 0;
    bool lanze = false;
    if (text.find("cornu") != std::string::npos)
        kind = text.find("cornug") != std::string::npos || text.find("gold") != std::string::npos ? 2 : 1;
    else
        lanze = text.find("lanze") != std::string::npos;

    post("gameloop.php", {{"action", "spear_stock_use"}, {"amount", 1}},
         [this, dirX, dirZ, kind, lanze](const json& reply, const HttpResponse&) {
             onSpearStockReply(reply, dirX, dirZ, kind, lanze);
         });
}

// Second half of launchSpear: takes over the stock, then either shows why the throw was refused or
// attacks and sets the spear flying. A reply that is no object counts as a refusal and leaves the
// stock at its present count.
void ArenaScreen::onSpearStockReply(const json& reply, float dirX, float dirZ, int32_t kind, bool lanze) {
    spearRequestPending = false;
    int32_t stock = weaponDurability;
    bool success = false;
    std::string message;
    if (reply.is_object()) {
        if (auto it = reply.find("success"); it != reply.end())
            success = (it->is_boolean() && it->get<bool>()) || (it->is_number() && it->get<double>() != 0.0);
        if (auto it = reply.find("new_durability"); it != reply.end() && it->is_number()) {
            // Unsigned and signed integers are read through their own type, because a large
            // unsigned value read as signed would turn negative. Fractions are cut towards zero,
            // so 4.9 becomes 4.
            if (it->is_number_integer())
                stock = it->is_number_unsigned() ? toInt32(static_cast<double>(it->get<uint64_t>()), stock)
                                                 : toInt32(static_cast<double>(it->get<int64_t>()), stock);
            else
                stock = toInt32(std::trunc(it->get<double>()), stock);
        }
        if (auto it = reply.find("message"); it != reply.end() && it->is_string()) message = it->get<std::string>();
    }
    // The stock is taken over before success is looked at, so a refusal that reports 0 also
    // empties the display. The weapon list's entry for the active slot must show the same count.
    weaponDurability = stock < 1 ? 0 : stock;
    for (WeaponEntry& weapon : weapons)
        if (weapon.slot == activeWeaponSlot) weapon.durability = weaponDurability;
    if (!success) {
        pushFloatingText({playerX, 0.0f, playerZ}, message.empty() ? std::string("Vorrat ersch\xC3\xB6pft!") : message,
                         combat::kWarningColour, 18.0f, "", false);
        return;
    }
    sendAttack(false, true);
    Projectile spear;
    spear.fire = false;
    // The start is the player's position when the reply arrives, while the direction is the one
    // from the request.
    spear.startX = playerX;
    spear.startZ = playerZ;
    spear.dirX = dirX;
    spear.dirZ = dirZ;
    spear.range = kSpearRange;
    spear.kind = kind;
    spear.lanze = lanze;
    spear.own = true;
    projectiles.push_back(spear);
}

namespace {

// What a spear point hits, first hit wins: a live creature, else a player,
// else an intact crate. False when nothing is in reach.
bool spearTarget(const ArenaScreen& s, float px, float pz, int32_t& enemyId, int64_t& userId, int32_t& crateId) {
    // All three ids are reset first, since zero means "not hit" to the caller. On a hit exactly
    // one of them is left set.
    enemyId = 0;
    userId = 0;
    crateId = 0;
    float best = std::numeric_limits<float>::max();
    for (const auto& [id, e] : s.world.enemies) {
        if (e.hp <= 0.0) continue;
        const float d = distance(e.x, e.z, px, pz);
        // The nearest creature wins, and at equal distance the lower id, so the outcome does not
        // depend on the map's order. The radius itself is excluded here but included for players
        // and crates.
        if (d < kSpearRadius && (d < best || (d == best && id < enemyId))) {
            best = d;
            enemyId = id;
        }
    }
    if (enemyId > 0) return true;
    enemyId = 0;
    best = std::numeric_limits<float>::max();
    for (const auto& [id, p] : s.world.players) {
        if (!combat::hittablePlayer(s, p)) continue;
        const float d = distance(p.x, p.z, px, pz);
        if (d <= kSpearRadius && (d < best || (d == best && id < userId))) {
            best = d;
            userId = id;
        }
    }
    if (userId > 0) return true;
    userId = 0;
    for (const auto& [id, c] : s.world.crates) {
        // A crate whose maximum is zero or less counts as intact whatever its hp says.
        if (!(c.hp > 0.0 || c.max <= 0.0)) continue;
        // Unlike creatures and players, crates are not ranked by distance: among those in reach
        // the lowest id is taken.
        if (distance(c.x, c.z, px, pz) <= kSpearRadius && (crateId == 0 || id < crateId)) crateId = id;
    }
    return crateId != 0;
}

}  // namespace

// One frame of combat effects. The order matters: a due potion is released before the flight loop
// so that it moves in the same frame, and ended flames are removed before tickFlameDamage so that
// they no longer burn.
void ArenaScreen::updateFireThrow(float dt) {
    const double now = arenaNow();
    const bool open = socket.state.load() == ArenaSocket::Open;

    if (fireReleasePending && now >= fireReleaseAt) {
        fireReleasePending = false;
        // The potion leaves from the hand if its position was found. Direction and distance stay
        // as aimed, so a hand 0.5 to the side of the player moves the landing point by the same
        // 0.5.
        const float sx = handFound ? handPosition.x : playerX;
        const float sz = handFound ? handPosition.z : playerZ;
        Projectile potion;
        potion.fire = true;
        potion.startX = sx;
        potion.startZ = sz;
        potion.dirX = throwDirX;
        potion.dirZ = throwDirZ;
        potion.range = throwDistance;
        potion.age = 0.0f;
        potion.flightTime = flightTimeFor(throwDistance);
        potion.own = true;
        projectiles.push_back(potion);
        if (open)
            socket.send({{"t", "flame_throw"}, {"sx", sx}, {"sz", sz}, {"tx", sx + throwDirX * throwDistance},
                         {"tz", sz + throwDirZ * throwDistance}});
    }

    // A negative frame time counts as zero, so nothing flies backwards.
    const float step = std::max(dt, 0.0f);
    for (std::size_t i = 0; i < projectiles.size(); ++i) {
        // By index: a hit's resolution never adds projectiles, but keep it safe.
        if (!projectiles[i].active) continue;
        if (projectiles[i].fire) {
            Projectile& potion = projectiles[i];
            potion.age += step;
            if (potion.own) {
                // The share of the flight done, from 0 to 1: at an age of 0.29 in a flight of 0.58
                // the potion is halfway along its range. The floor of 0.05 keeps the division
                // valid for a flight time of zero.
                const float p = std::min(potion.age / std::max(potion.flightTime, 0.05f), 1.0f);
                float bx = 0.0f, bz = 0.0f;
                if (findDecorNear(potion.startX + potion.dirX * potion.range * p,
                                  potion.startZ + potion.dirZ * potion.range * p, kBirdRadius, bx, bz))
                    triggerBirdSwarm(bx, bz, true);
            }
            // The landing point is computed from the full range, not from the age, so a long frame
            // cannot overshoot it. A potion of another player just ends here, with no flame
            // spawned and no message sent.
            if (potion.age >= potion.flightTime) {
                potion.active = false;
                if (potion.own) {
                    const float lx = potion.startX + potion.dirX * potion.range;
                    const float lz = potion.startZ + potion.dirZ * potion.range;
                    spawnFlame(lx, lz, app->session.user_id);
                    fireAimShown = false;
                    fireThrowInFlight = false;
                    if (open) socket.send({{"t", "flame_spawn"}, {"x", lx}, {"z", lz}});
                }
            }
            continue;
        }
        // A spear: tested in steps of at most kSpearSubStep; at 60 frames a second one step.
        const float move = step * kSpearSpeed;
        // A frame of 0.1 seconds moves the spear 2.2 units, which makes three steps of about 0.73.
        // At least one step is kept because the move is divided by this count, and a frame time of
        // zero would give none.
        const int steps = std::max(1, static_cast<int>(std::ceil(move / kSpearSubStep)));
        for (int k = 0; k < steps && projectiles[i].active; ++k) {
            Projectile& spear = projectiles[i];
            spear.travelled += move / static_cast<float>(steps);
            const float px = spear.startX + spear.dirX * spear.travelled;
            const float pz = spear.startZ + spear.dirZ * spear.travelled;
            // Birds are looked for once a frame, at the last step, while targets are tested at
            // each armed step.
            if (k + 1 == steps) {
                float bx = 0.0f, bz = 0.0f;
                if (findDecorNear(px, pz, kBirdRadius, bx, bz)) triggerBirdSwarm(bx, bz, true);
            }
            if (spear.travelled >= kSpearArming) {
                int32_t enemyId = 0, crateId = 0;
                int64_t userId = 0;
                if (spearTarget(*this, px, pz, enemyId, userId, crateId)) {
                    spear.active = false;
                    // The flag is raised just for the resolve call and lowered right after it, so
                    // it must not be left set on any path added here.
                    spearHit = true;
                    if (userId > 0)
                        resolvePvpHit(userId);
                    else
                        resolveEnemyHit(enemyId, crateId);
                    spearHit = false;
                    break;
                }
            }
            // Checked after the target test, so the point that reaches or passes the range can
            // still hit.
            if (spear.travelled >= spear.range) spear.active = false;
        }
    }

    // Finished projectiles are removed after the loop, because erasing inside it would shift the
    // indices in use.
    projectiles.erase(std::remove_if(projectiles.begin(), projectiles.end(),
                                     [](const Projectile& p) { return !p.active; }),
                      projectiles.end());
    flames.erase(std::remove_if(flames.begin(), flames.end(), [now](const Flame& f) { return f.end <= now; }),
                 flames.end());
    tickFlameDamage();

    // Forgetting a creature that is gone, dead or no longer attacking lets its next attack sound
    // at once instead of waiting out the gap, and keeps the map from growing.
    for (auto it = enemyAttackSoundAt.begin(); it != enemyAttackSoundAt.end();) {
        auto e = world.enemies.find(it->first);
        const bool attacking = e != world.enemies.end() && e->second.anim == "attack" &&
                               (e->second.max <= 0.0 || e->second.hp > 0.0);
        it = attacking ? std::next(it) : enemyAttackSoundAt.erase(it);
    }
    for (const auto& [id, e] : world.enemies) {
        if (e.anim != "attack" || !(e.max <= 0.0 || e.hp > 0.0)) continue;
        auto seen = enemyAttackSoundAt.find(id);
        if (seen != enemyAttackSoundAt.end() && now - seen->second < kCreatureSoundGap) continue;
        // The time is noted even when the queue is full, so a sound that found no room is skipped
        // and not made up for in the next frame.
        enemyAttackSoundAt[id] = now;
        if (hitSoundsPending < kMaxPendingHitSounds) ++hitSoundsPending;
    }

    playPendingSound(crateSoundsPending, "assets/audio/kiste.mp3");
    playPendingSound(hitSoundsPending, "assets/audio/hit.mp3");
}

// One clock serves all flames, so they tick together. The first tick comes at once because
// lastFlameTickAt is still zero then.
void ArenaScreen::tickFlameDamage() {
    if (flames.empty()) return;
    const double now = arenaNow();
    if (lastFlameTickAt > 0.0 && now - lastFlameTickAt < 1.0) return;
    lastFlameTickAt = now;
    const bool protectedHere = safeZoneActive && isInSafeZone(playerX, playerZ);
    const double maxHp = world.localMaxHp > 1.0 ? world.localMaxHp : 0.0;
    const int64_t maxWhole = toInt64(std::floor(maxHp), 0);
    const int64_t own = app->session.user_id;
    const bool open = socket.state.load() == ArenaSocket::Open;
    for (std::size_t i = 0; i < flames.size(); ++i) {
        // A copy, so the values stay valid whatever the calls below do to the list.
        const Flame flame = flames[i];
        if (flame.owner != own) continue;
        if (open) {
            for (const auto& [id, e] : world.enemies) {
                if (id <= 0 || !(e.max <= 0.0 || e.hp > 0.0)) continue;
                // Everything in reach is hit, not just the nearest, and flames add up: a creature
                // standing in two own flames is reported twice per tick.
                if (distance(e.x, e.z, flame.x, flame.z) > kFlameReach) continue;
                socket.send({{"t", "enemy_hit"}, {"arena", app->session.arena_id}, {"enemy_id", id}, {"dmg", 1},
                             {"source", "flame"}, {"spear", false}, {"x", playerX}, {"z", playerZ},
                             {"player_max_hp", maxWhole}, {"max", maxWhole}});
                noteCombatAction();
            }
            for (const auto& [id, p] : world.players) {
                if (id <= 0 || !combat::hittablePlayer(*this, p)) continue;
                if (distance(p.x, p.z, flame.x, flame.z) > kFlameReach) continue;
                socket.send({{"t", "pvp_hit"}, {"target", id}, {"dmg", 1}, {"source", "flame"}, {"spear", false},
                             {"x", playerX}, {"z", playerZ}, {"player_max_hp", maxWhole}, {"max", maxWhole}});
                noteCombatAction();
            }
        }
        // This skips the player's own burn alone. The hits on others have already been sent by
        // now.
        if (isTransformed() || protectedHere) continue;
        if (!(world.localMaxHp > 0.0 && world.localHp > 0.0)) continue;
        if (distance(playerX, playerZ, flame.x, flame.z) > kFlameReach) continue;
        // The percentage is held between 0 and 100 and the burn rounded down: 5 percent of 250 is
        // 12, while 1 percent of 80 rounds to 0 and does nothing.
        const double burn = std::floor(std::clamp(static_cast<double>(flameDamagePct), 0.0, 100.0) / 100.0 *
                                       world.localMaxHp);
        if (burn < 1.0) continue;
        // Health stops at zero. The check above then passes over later flames while it stays
        // there, so beginDeathBook is not called again for each of them.
        world.localHp = std::max(world.localHp - burn, 0.0);
        if (world.localHp <= 0.0) beginDeathBook();
        if (open) socket.send({{"t", "sync_my_hp"}, {"hp", world.localHp}, {"max", world.localMaxHp}});
    }
}

// Plays a queued sound as often as it was counted. While the file is still being fetched the count
// is kept and the next call tries again; if it cannot be had, the count is dropped so that old
// sounds do not pile up.
void ArenaScreen::playPendingSound(int32_t& counter, const std::string& file) {
    if (counter <= 0) return;
    std::string local;
    const assets::Code code = assets::request(resolvePublicPath(app->config, file), local);
    if (code == assets::Code::Pending) return;
    if (code == assets::Code::Available)
        for (int32_t i = 0; i < counter; ++i) combatSoundPlayer()(local);
    counter = 0;
}
