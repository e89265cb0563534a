// The scene's effect pass: everything short-lived the arena draws after its
// solid objects (birds, the potion in the hand, thrown spears and potions,
// blood, flames, fire zones, click puffs, sleep signs and status effects).
// It also ages blood and click puffs, drops what has run out, and starts blood
// when a creature's or another player's HP falls.
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "ui/Draw.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

// Texture names, built once: the pass queues hundreds of quads a frame.
const std::string& texBird() { static const std::string s = ":bird_fly"; return s; }
const std::string& texBloodDrop() { static const std::string s = ":blood_drop"; return s; }
const std::string& texBloodHit() { static const std::string s = ":blood_hit"; return s; }
const std::string& texBloodMist() { static const std::string s = ":blood_mist"; return s; }
const std::string& texBloodPool() { static const std::string s = ":blood_pool"; return s; }
const std::string& texGlow() { static const std::string s = ":brand_glow"; return s; }
const std::string& texFire() { static const std::string s = ":fire"; return s; }
const std::string& texSmoke() { static const std::string s = ":click_smoke"; return s; }
const std::string& texPoison() { static const std::string s = ":poison_bubble"; return s; }
const std::string& texWhip() { static const std::string s = ":whip_lash"; return s; }
const std::string& texPlain() { static const std::string s; return s; }

// The lengths of the x and y vectors carry the size, since no separate scale is applied. Callers
// therefore multiply an axis by its width or height before passing it in.
glm::mat4 axes(glm::vec3 x, glm::vec3 y, glm::vec3 z, glm::vec3 centre) {
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(x, 0.0f);
    m[1] = glm::vec4(y, 0.0f);
    m[2] = glm::vec4(z, 0.0f);
    m[3] = glm::vec4(centre, 1.0f);
    return m;
}

// A flat quad on the ground: T(x, y, z)·Ry(yaw)·Rx(-pi/2)·S(sx, sy, 1).
glm::mat4 groundQuad(float x, float y, float z, float yaw, float sx, float sy) {
    // glm multiplies each new step on the right, so a vertex meets them in reverse: scale, lay
    // flat, yaw, move. With yaw 0 and sy 2, the local point (0, 1, 0) becomes (0, 2, 0), then (0,
    // 0, -2), while the quad's local +z ends up pointing straight up.
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z));
    if (yaw != 0.0f) m = glm::rotate(m, yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    m = glm::rotate(m, -kPi * 0.5f, glm::vec3(1.0f, 0.0f, 0.0f));
    return glm::scale(m, glm::vec3(sx, sy, 1.0f));
}

// The rotation that turns unit vector `from` onto `to`; `opposite` when they
// point in opposite directions, identity when parallel.
glm::mat4 turnOnto(glm::vec3 from, glm::vec3 to, const glm::mat4& opposite) {
    // For unit vectors the length of the cross product is the sine of the angle between them, and
    // the dot product is its cosine.
    const glm::vec3 axis = glm::cross(from, to);
    const float length = glm::length(axis);
    // Near-parallel vectors give a cross product too short to serve as an axis, and dividing by
    // its length could produce NaN. A half turn has no single right axis, so the caller supplies
    // the one that suits its model.
    if (length <= 0.0001f) return glm::dot(from, to) < 0.0f ? opposite : glm::mat4(1.0f);
    // atan2 yields the full range 0 to pi. From (0, 1, 0) onto (1, 0, 0) the cross product is (0,
    // 0, -1), the dot 0, so the turn is pi/2 about -z.
    const float angle = std::atan2(length, glm::dot(from, to));
    return glm::rotate(glm::mat4(1.0f), angle, axis / length);
}

}  // namespace

// Ageing and drawing share the same loops, so a second call in one frame would age blood and click
// puffs twice. Those lists run on dt, while flames, fire zones, sleep signs, status effects and
// damage numbers are timed against arenaNow(). Birds and projectiles are merely read here. The HP
// comparison comes before the blood loops, so blood started by a hit can be drawn in the same
// frame.
void ArenaScreen::drawEffectPass(float dt) {
    // Written as a negation so that a NaN step is turned away too, which dt <= 0 would let through
    // into the positions. A zero step draws nothing at all.
    if (!(dt > 0.0f)) return;
    const double now = arenaNow();
    const int64_t ownId = app->session.user_id;

    // The inverse of the view matrix places the camera in the world, so its first two columns are
    // the camera's right and up directions.
    const glm::mat4 cameraWorld = glm::inverse(cameraView);
    const glm::vec3 camRight = glm::normalize(glm::vec3(cameraWorld[0]));
    const glm::vec3 camUp = glm::normalize(glm::vec3(cameraWorld[1]));
    // Right cross up is the camera's local +z. With a usual right-handed glm view matrix that
    // points back at the viewer, not into the scene.
    const glm::vec3 camForward = glm::normalize(glm::cross(camRight, camUp));
    const glm::vec2 unitUv(1.0f);
    const auto quad = [&](const std::string& texture, const glm::mat4& transform, const glm::vec4& colour) {
        gfx::drawQuad(scene, texture, transform, unitUv, colour, true, true);
    };
    // Width and height go into the axes, so a negative width mirrors the picture. The birds depend
    // on this.
    const auto billboard = [&](const std::string& texture, float x, float y, float z, float w, float h,
                               const glm::vec4& colour) {
        quad(texture, axes(camRight * w, camUp * h, camForward, glm::vec3(x, y, z)), colour);
    };

    // Birds, facing their flight.
    for (const Bird& b : birds) {
        // The factor swings between 0.68 and 1.08 and scales width and height together, which
        // stands in for a wing beat.
        const float flap = std::sin(b.age * 34.0f) * 0.2f + 0.88f;
        const float s = b.vx < 0.0f ? -1.0f : 1.0f;
        billboard(texBird(), b.x, b.y, b.z, s * b.width * flap, flap * b.height, glm::vec4(1.0f));
    }

    // The fire potion in the hand, and its aim mark while armed.
    if ((fireThrowArmed || fireReleasePending) && !isTransformed()) {
        glm::vec3 point = handPosition;
        if (!handFound) {
            // Facing is (sin a, cos a) on the ground and sideways is (cos a, -sin a). Without a
            // hand position the potion sits 0.55 to the side and 0.35 ahead; at yaw 0 that is
            // (playerX + 0.55, 1.65, playerZ + 0.35).
            const float a = playerYaw;
            point = glm::vec3(playerX + std::cos(a) * 0.55f + std::sin(a) * 0.35f, 1.65f,
                              playerZ - std::sin(a) * 0.55f + std::cos(a) * 0.35f);
        }
        drawPotionInHand(point);
        if (fireThrowArmed) {
            const float a = playerYaw;
            // The mark lies 2.2 ahead of the player. Its 0.9 side runs along the facing direction
            // because groundQuad maps local y onto that line.
            quad(texPlain(), groundQuad(playerX + 2.2f * std::sin(a), 0.2f, playerZ + 2.2f * std::cos(a), a, 0.35f, 0.9f),
                 glm::vec4(1.0f, 0.4f, 0.0f, 0.9f));
        }
    }

    // Thrown potions and spears in flight.
    for (const Projectile& o : projectiles) {
        // Inactive entries may still be in the list; this pass skips them and leaves their removal
        // alone.
        if (!o.active) continue;
        if (o.fire) {
            // The floor of 0.05 prevents a division by zero, and the cap at 1 holds a potion at
            // its landing point once its flight time has passed.
            const float t = std::min(o.age / std::max(o.flightTime, 0.05f), 1.0f);
            // Half a sine wave gives the arc: 1.05 at both ends and highest midway. A range of 10
            // adds 3.8 at the middle, so the peak is 4.85; the clamp keeps very short and very
            // long throws between 1 and 5.2 above the base.
            const float height = std::sin(t * kPi) * std::clamp(o.range * 0.38f, 1.0f, 5.2f) + 1.05f;
            drawPotionInHand(glm::vec3(o.startX + o.dirX * o.range * t, height, o.startZ + o.dirZ * o.range * t));
            continue;
        }
        // Unlike potions, spears are placed by the distance already covered, not by age.
        const float px = o.startX + o.dirX * o.travelled;
        const float pz = o.startZ + o.dirZ * o.travelled;
        const glm::vec3 d(o.dirX, 0.0f, o.dirZ);
        if (o.kind != 0) {
            const std::shared_ptr<gfx::Model> model =
                gfx::getModel(assetPath(o.kind == 2 ? "assets/models/cornug.glb" : "assets/models/cornu.glb"));
            if (model && model->ready()) {
                const glm::mat4 flip = glm::rotate(glm::mat4(1.0f), kPi, glm::vec3(1.0f, 0.0f, 0.0f));
                // The model is treated as lying along +y. Since d has no height, the turn is a
                // quarter turn, and a zero direction leaves the model upright.
                glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(px, 1.0f, pz)) *
                              turnOnto(glm::vec3(0.0f, 1.0f, 0.0f), d, flip);
                gfx::drawModel(scene, model, glm::scale(m, glm::vec3(0.55f)), {}, glm::vec4(1.0f), glm::vec3(0.0f));
            }
        } else if (o.lanze) {
            const std::shared_ptr<gfx::Model> model = gfx::getModel(assetPath("assets/models/lanze.glb"));
            if (model && model->ready()) {
                const glm::vec3 lo = model->boundsMin();
                const glm::vec3 hi = model->boundsMax();
                const glm::vec3 ext = hi - lo;
                // The longest side of the bounds is taken as the shaft. Extents of (0.2, 0.2, 4)
                // give axis 2; on a tie y wins over z, and x is chosen when it is strictly the
                // longest.
                int i = 0;
                if (ext.y >= ext.x && ext.y >= ext.z)
                    i = 1;
                else if (ext.z >= ext.x && ext.z >= ext.y)
                    i = 2;
                glm::vec3 along(0.0f);
                along[i] = 1.0f;
                const float dl = glm::length(d);
                // A zero direction is kept as it is, because normalising it would divide by zero.
                const glm::vec3 dn = dl > 0.0f ? d / dl : d;
                // A half turn about y reverses both x and z, so it serves whichever of them is the
                // shaft. A shaft along y cannot be opposite to a horizontal direction.
                const glm::mat4 half = glm::rotate(glm::mat4(1.0f), kPi, glm::vec3(0.0f, 1.0f, 0.0f));
                // Whatever units the model was built in, its longest side ends up 3.15 long: an
                // extent of 6.3 gives a scale of 0.5.
                const float k = 3.15f / std::max(ext[i], 0.001f);
                glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(px, 1.05f, pz)) * turnOnto(along, dn, half);
                // The shift to the bounds' centre is the rightmost factor, so it acts first and in
                // model units. Placed before the scale, it would be off by the factor k.
                m = glm::translate(glm::scale(m, glm::vec3(k)), -(lo + hi) * 0.5f);
                gfx::drawModel(scene, model, m, {}, glm::vec4(1.0f), glm::vec3(0.0f));
            }
        } else {
            const glm::vec4 shaft(gfx::hexToLinear(0x8A7A6A, 1.0f), 1.0f);
            const glm::vec3 centre(px, 1.0f, pz);
            // This is d turned a quarter within the ground plane. The shaft is made of two crossed
            // strips, one flat and one upright, so it does not vanish when one of them is seen
            // edge-on.
            const glm::vec3 s(-o.dirZ, 0.0f, o.dirX);
            quad(texPlain(), axes(s * 0.15f, d * 3.5f, glm::vec3(0.0f, 1.0f, 0.0f), centre), shaft);
            quad(texPlain(), axes(d * 3.5f, glm::vec3(0.0f, 0.15f, 0.0f), s, centre), shaft);
        }
    }

    // Blood from falling HP; the bookkeeping follows the world.
    for (const auto& [id, e] : world.enemies) {
        auto seen = enemyHpSeen.find(id);
        // An id seen for the first time just records its HP, so creatures that arrive already
        // wounded do not bleed. The 0.01 margin ignores rounding noise.
        if (seen != enemyHpSeen.end() && e.hp < seen->second - 0.01) {
            spawnBloodBurst(e.x, 1.55f, e.z);
            // insert reports true for a new id alone, so a dead creature gets one pool while its
            // id stays in bloodMarks, even if further drops follow.
            if (e.hp <= 0.0 && bloodMarks.insert(id).second) addBloodPool(e.x, e.z);
        }
        // The baseline moves with each frame, up as well as down. After healing, the next loss is
        // measured from the healed value, and losses under 0.01 a frame do not add up to a burst.
        enemyHpSeen[id] = e.hp;
    }
    // Every creature of the world is in the map now, so equal sizes mean nothing left.
    if (enemyHpSeen.size() != world.enemies.size())
        for (auto it = enemyHpSeen.begin(); it != enemyHpSeen.end();)
            it = world.enemies.count(it->first) ? std::next(it) : enemyHpSeen.erase(it);
    // bloodMarks holds just the ids that got a pool, so comparing sizes would tell nothing and the
    // set is walked each time.
    for (auto it = bloodMarks.begin(); it != bloodMarks.end();)
        it = world.enemies.count(*it) ? std::next(it) : bloodMarks.erase(it);
    // Players without a position are not entered into playerHpSeen, so they must stay out of the
    // count it is compared with.
    std::size_t playersSeen = 0;
    for (const auto& [id, r] : world.players) {
        if (!r.hasPosition) continue;
        ++playersSeen;
        auto seen = playerHpSeen.find(id);
        if (seen != playerHpSeen.end() && r.maxHp > 0.0 && r.hp < seen->second - 0.01) {
            spawnBloodBurst(r.x, 1.7f, r.z);
            if (r.hp <= 0.0 && playerPoolDone.insert(id).second) addBloodPool(r.x, r.z);
        }
        playerHpSeen[id] = r.hp;
    }
    // Removal goes by presence in the world, not by position. A player who loses their position
    // but stays keeps the recorded HP, so the sizes can differ with nothing to erase.
    if (playerHpSeen.size() != playersSeen)
        for (auto it = playerHpSeen.begin(); it != playerHpSeen.end();)
            it = world.players.count(it->first) ? std::next(it) : playerHpSeen.erase(it);
    for (auto it = playerPoolDone.begin(); it != playerPoolDone.end();)
        it = world.players.count(*it) ? std::next(it) : playerPoolDone.erase(it);

    // Blood particles: drops and mist fall, the hit splash stays.
    for (std::size_t i = 0; i < bloodParticles.size();) {
        BloodParticle& q = bloodParticles[i];
        q.age += dt;
        if (q.kind != 2) {
            // Velocity is updated before position, so gravity already acts on this frame's
            // movement.
            q.vy -= 9.0f * dt;
            q.x += q.vx * dt;
            q.y += q.vy * dt;
            q.z += q.vz * dt;
        }
        const float t = q.age / q.life;
        // The negated test also ends particles whose t is NaN or, with a life of zero, infinite.
        // Drops and mist end on reaching the ground as well.
        if (!(t < 1.0f) || (q.kind != 2 && q.y < 0.05f)) {
            // The last particle takes the freed place and i stays put, so the moved one is handled
            // next. Order in the list is not kept; the pool and puff loops remove entries the same
            // way.
            q = bloodParticles.back();
            bloodParticles.pop_back();
            continue;
        }
        const float alpha = (1.0f - t) * (1.0f - t) * 0.95f;
        if (q.kind == 1) {
            glm::vec3 v(q.vx, q.vy, q.vz);
            // Taking out the part of the velocity along the view axis leaves the streak flat to
            // the screen. A drop flying straight at or away from the camera has nothing left, so
            // the camera's up direction is used instead of normalising a zero vector.
            v -= camForward * glm::dot(v, camForward);
            const glm::vec3 dir = glm::dot(v, v) < 0.0001f ? camUp : glm::normalize(v);
            const glm::vec3 across = glm::cross(camForward, dir);
            const glm::vec3 side = glm::dot(across, across) < 0.0001f ? camRight : glm::normalize(across);
            // The streak lengthens from 2.4 to 3.0 times the particle's size over its life, while
            // its width stays fixed.
            quad(texBloodDrop(),
                 axes(side * 0.42f * q.size, dir * (t * 0.6f + 2.4f) * q.size, camForward, glm::vec3(q.x, q.y, q.z)),
                 glm::vec4(1.0f, 0.92f, 0.9f, alpha));
        } else if (q.kind == 2) {
            const float s = (t * 0.55f + 0.72f) * q.size;
            billboard(texBloodHit(), q.x, q.y, q.z, s, s, glm::vec4(1.0f, 0.9f, 0.88f, alpha));
        } else {
            billboard(texBloodMist(), q.x, q.y, q.z, q.size, q.size, glm::vec4(1.0f, 0.92f, 0.9f, alpha));
        }
        ++i;
    }

    // Blood pools grow in for 0.55 s and fade with their remaining life.
    for (std::size_t i = 0; i < bloodPools.size();) {
        BloodPool& p = bloodPools[i];
        p.age += dt;
        if (p.age >= p.life) {
            p = bloodPools.back();
            bloodPools.pop_back();
            continue;
        }
        const float grow = std::min(p.age / 0.55f, 1.0f);
        // A pool starts at 78% of its size. At age 0.275, grow is 0.5 and the scale 0.89.
        const float s = (grow * 0.22f + 0.78f) * p.size;
        // The fade is squared and multiplied by grow, so a pool starts transparent as well.
        // Halfway through a life of 10 s the alpha is 0.25.
        const float left = 1.0f - p.age / p.life;
        quad(texBloodPool(), groundQuad(p.x, 0.04f, p.z, p.angle, s, 0.78f * s),
             glm::vec4(1.0f, 0.86f, 0.84f, left * left * grow));
        ++i;
    }

    // Flames fade over their last 20 s; their removal is the fire throw's.
    for (const Flame& f : flames) {
        // Full strength until 20 s before the end, then a straight fade: 5 s left gives 0.25. The
        // subtraction is done in double before the cast, so a large clock value does not cost
        // precision.
        const float r = static_cast<float>(std::clamp((f.end - now) / 20.0, 0.0, 1.0));
        if (r <= 0.0f) continue;
        quad(texGlow(), groundQuad(f.x, 0.05f, f.z, 0.0f, 11.2f, 11.2f), glm::vec4(1.0f, 0.55f, 0.16f, r * 0.4f));
        billboard(texFire(), f.x, 4.5f, f.z, 15.2f, 9.0f, glm::vec4(1.0f, 1.0f, 1.0f, r));
    }

    // The level's fire zones.
    for (const FireZone& zone : fireZones) {
        // Brightness moves between 0.64 and 1.0. The zone's x shifts the phase, so zones at
        // different x do not flicker in step.
        const float flicker = static_cast<float>(std::sin(zone.x * 0.7 + now * 6.5)) * 0.18f + 0.82f;
        // Glow and flame follow the radius within separate limits. A radius of 3 gives a glow of
        // 6.3 and a flame width of 1.44, raised to 1.5, with a height of 2.625.
        const float g = std::clamp(zone.radius * 2.1f, 3.2f, 12.0f);
        quad(texGlow(), groundQuad(zone.x, 0.06f, zone.z, 0.0f, g, g), glm::vec4(1.0f, 0.48f, 0.12f, flicker * 0.46f));
        const float w = std::clamp(zone.radius * 0.48f, 1.5f, 3.6f);
        const float h = w * 1.75f;
        billboard(texFire(), zone.x, h * 0.42f, zone.z, w, h, glm::vec4(1.0f, 1.0f, 1.0f, flicker));
    }

    // Click puffs drift, sway and grow; the smoke reads its life from the UV scale.
    const glm::vec3 facing = glm::cross(camRight, camUp);
    for (std::size_t i = 0; i < clickPuffs.size();) {
        ClickPuff& u = clickPuffs[i];
        u.age += dt;
        u.x += u.vx * dt;
        u.y += u.vy * dt;
        u.z += u.vz * dt;
        // The sway is a velocity, not an offset, so dt belongs in it; over time it moves the puff
        // by about 0.06 / 1.4, or 0.043, either way. The phase keeps puffs from swaying together.
        u.x += std::sin(u.age * 1.4f + u.phase) * dt * 0.06f;
        u.z += std::cos(u.age * 1.15f + u.phase) * dt * 0.05f;
        const float t = u.age / std::max(u.life, 0.05f);
        if (!(t < 1.0f)) {
            u = clickPuffs.back();
            clickPuffs.pop_back();
            continue;
        }
        const float grow = t * 0.22f + 1.0f;
        // This goes past the quad helper because that one fixes the UV scale at 1. Alpha is passed
        // on unfaded, with t handed over in the UV scale's x.
        gfx::drawQuad(scene, texSmoke(),
                      axes(camRight * grow * u.width, camUp * grow * u.height, facing, glm::vec3(u.x, u.y, u.z)),
                      glm::vec2(t, 1.0f), glm::vec4(u.r, u.g, u.b, u.alpha), true, true);
        ++i;
    }

    // Where a sleep sign or status effect stands: its target when found, else its own record.
    struct Target {
        float x, z, yaw;
        bool found;
    };
    // An enemy id takes precedence: if that enemy is missing, the user id is not tried and the
    // effect's own record is used. skipStreamedOut treats a streamed-out enemy as missing.
    const auto targetOf = [&](int32_t enemyId, int64_t userId, float x, float z, bool skipStreamedOut) {
        if (enemyId >= 1) {
            auto it = world.enemies.find(enemyId);
            if (it != world.enemies.end() && !(skipStreamedOut && it->second.streamedOut))
                return Target{it->second.x, it->second.z, it->second.ry, true};
        } else if (userId > 0) {
            if (userId == ownId) return Target{playerX, playerZ, playerYaw, true};
            auto it = world.players.find(userId);
            if (it != world.players.end()) {
                const RemotePlayer& r = it->second;
                // A player with no position yet is placed at their target point and still counts
                // as found.
                return r.hasPosition ? Target{r.x, r.z, r.ry, true} : Target{r.targetX, r.targetZ, r.ry, true};
            }
        }
        return Target{x, z, playerYaw, false};
    };

    std::string picture;  // the sleep or net picture, found once per frame when needed
    sleepEffects.erase(std::remove_if(sleepEffects.begin(), sleepEffects.end(),
                                      [now](const SleepEffect& m) { return now >= m.endAt; }),
                       sleepEffects.end());
    if (!sleepEffects.empty()) picture = assetPath("assets/images/items/zzz.png");
    for (const SleepEffect& m : sleepEffects) {
        // Sleep signs pass false and so stay on a creature that is streamed out, whereas status
        // effects pass true and fall back to their recorded place.
        const Target at = targetOf(m.enemyId, m.victimUserId, m.x, m.z, false);
        // Using the target's x as phase keeps signs at different places from bobbing together. The
        // height stays between 5.54 and 5.86.
        const float bob = static_cast<float>(std::sin(now * 2.4 + at.x));
        quad(picture, axes(camRight * 3.4f, camUp * 1.7f, facing, glm::vec3(at.x, bob * 0.16f + 5.7f, at.z)),
             glm::vec4(1.0f));
    }

    statusEffects.erase(std::remove_if(statusEffects.begin(), statusEffects.end(),
                                       [now](const StatusEffect& s) { return now >= s.endAt; }),
                        statusEffects.end());
    std::string netPicture;
    for (const StatusEffect& s : statusEffects) {
        const Target at = targetOf(s.enemyId, s.victimUserId, s.x, s.z, true);
        // Kind 2 needs a live target; the other drawn kinds carry on at the recorded place.
        if (s.kind == 2 && !at.found) continue;
        const float e = static_cast<float>(now - s.startAt);
        const float x = at.x;
        const float z = at.z;
        switch (s.kind) {
        case 0: {
            const float pulse = std::fabs(std::sin(e * 6.25f)) * 0.65f + 0.35f;
            billboard(texPoison(), x, 2.2f, z, 2.6f, 4.4f, glm::vec4(0.22f, 1.0f, 0.38f, pulse * 0.42f));
            quad(texPoison(), groundQuad(x, 0.08f, z, 0.0f, 3.6f, 3.6f), glm::vec4(0.15f, 1.0f, 0.28f, pulse * 0.55f));
            for (int k = 0; k < 8; ++k) {
                const float fk = static_cast<float>(k);
                const float km = static_cast<float>(k % 3);
                // Each bubble climbs and starts over when h reaches 2.2, with fk spreading the
                // starts. At e = 4 the first has h = 2.8 - 2.2 = 0.6, height 2.16 and alpha about
                // 0.69. Alpha nears zero at the top, which hides the jump back down.
                const float h = std::fmod(e * 0.7f + fk * 0.7f, 2.2f);
                const float angle = e * 0.9f + fk * 0.7f;
                const float rho = km * 0.28f + 0.55f;
                const float sigma = km * 0.18f + 0.55f;
                billboard(texPoison(), x + std::cos(angle) * rho, h * 1.6f + 1.2f, z + std::sin(angle) * rho, sigma, sigma,
                          glm::vec4(0.35f, 1.0f, 0.45f, (1.0f - h / 2.2f) * 0.95f));
            }
            break;
        }
        case 1: {
            if (netPicture.empty()) netPicture = assetPath("assets/images/items/netz.png");
            // The strands follow the target's facing, while the large net picture above faces the
            // camera.
            const float theta = at.found ? at.yaw : playerYaw;
            quad(netPicture, axes(camRight * 4.4f, camUp * 5.2f, facing, glm::vec3(x, 2.6f, z)),
                 glm::vec4(1.0f, 1.0f, 1.0f, 0.92f));
            // One strand of the net, swaying with the effect's age.
            const auto strand = [&](float th, float w, float y1, float y2, float d, float side) {
                const float m = d + 0.05f * std::sin(0.9f * e + th);
                const float st = std::sin(th);
                const float ct = std::cos(th);
                // a is the upper end, slightly behind the target, and b the lower end, m in front.
                // For the first strand at angle 0 and e = 0, a is (x + 0.12, 3.6, z - 0.12) and b
                // is (x + 0.47, 0.12, z + 1.6).
                const glm::vec3 a(x - 0.12f * st + side * ct, y1, z - 0.12f * ct - side * st);
                const glm::vec3 b(x + m * st + (side + 0.35f) * ct, y2, z + m * ct - (side + 0.35f) * st);
                const glm::vec3 ax = w * glm::vec3(ct, 0.0f, -st);
                const glm::vec3 ay = a - b;
                const glm::vec3 n = glm::cross(ax, ay);
                // The strand's 0.35 sideways lean means ax and ay are not at right angles, so the
                // cross product needs normalising. Straight up is used if it is too short for
                // that.
                const glm::vec3 az = glm::dot(n, n) < 0.000001f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::normalize(n);
                quad(netPicture, axes(ax, ay, az, (a + b) * 0.5f), glm::vec4(1.0f, 1.0f, 1.0f, 0.96f));
            };
            strand(theta, 3.4f, 3.6f, 0.12f, 1.6f, 0.12f);
            strand(theta + 2.2f, 3.0f, 3.15f, 0.1f, 1.35f, -0.45f);
            break;
        }
        case 2: {
            // Sines at unrelated rates are added so that the lash does not settle into a visible
            // rhythm.
            const float swing = std::sin(8.4f * e) * kPi + std::sin(15.2f * e) * 1.7f + std::sin(23.6f * e) * 1.05f;
            const float phi = swing + std::sin(28.0f * e) * 0.4f;
            // w and v are the camera's right and up turned by phi, so the lash spins flat to the
            // screen. Moving it 1.44 along w makes base, not the quad's own origin, the point it
            // whirls about.
            const glm::vec3 w = camRight * std::cos(phi) + camUp * std::sin(phi);
            const glm::vec3 v = camUp * std::cos(phi) - camRight * std::sin(phi);
            const float n = std::sin(31.0f * e) * 0.22f + std::sin(19.0f * e) * 0.55f;
            const glm::vec3 base(x + std::cos(swing) * 0.42f + std::sin(26.0f * e) * 0.12f, 1.7f + n * 1.15f,
                                 z + std::sin(swing) * 0.42f + std::cos(21.0f * e) * 0.12f);
            quad(texWhip(), axes(w * 4.0f, v * 1.35f, glm::cross(w, v), base + w * 1.44f),
                 glm::vec4(0.85f, 0.7f, 0.45f, 0.95f));
            break;
        }
        case 4:
            for (int k = 0; k < 10; ++k) {
                const float fk = static_cast<float>(k);
                // The same loop as the poison bubbles, with a limit of 2.4: puffs rise from 0.35
                // towards 3.83 and fade out before starting again.
                const float h = std::fmod(e * 0.85f + fk * 0.55f, 2.4f);
                const float angle = e * 0.45f + fk * 1.155f;
                const float rho = static_cast<float>(k % 4) * 0.28f + 0.4f;
                const float sigma = static_cast<float>(k % 3) * 0.4f + 0.85f;
                billboard(texSmoke(), x + std::cos(angle) * rho, h * 1.45f + 0.35f, z + std::sin(angle) * rho, sigma,
                          sigma * 0.75f, glm::vec4(0.62f, 0.48f, 0.32f, (1.0f - h / 2.4f) * 0.78f));
            }
            break;
        default:  // blind: tinted by the scene, not drawn here
            break;
        }
    }

    // Damage numbers past their end, until the name plates take this over.
    for (auto it = damageNumbers.begin(); it != damageNumbers.end();)
        it = now >= it->second.endTime ? damageNumbers.erase(it) : std::next(it);
}
