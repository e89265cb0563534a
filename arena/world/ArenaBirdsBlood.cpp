// Birds that rise from trees and bushes, the ground flames of fire potions, and
// blood bursts and pools. Spawning and the birds' flight live here; the effect
// pass draws all of them and ages the blood.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "arena/core/JsonReaders.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.28318531f;
// Measured from the world origin on x and z separately; updateBirds drops a bird as soon as either
// coordinate passes it.
constexpr float kBirdLimit = 83.0f;
constexpr float kBirdMaxAge = 20.0f;
// Seconds a ground cell stays quiet after a swarm. Longer than kBirdMaxAge, so the birds of one
// swarm have normally aged out before the same cell can raise the next.
constexpr double kBirdCellCooldown = 26.0;
// Tested before a swarm is added, not after: with 119 birds in the air a whole swarm still starts,
// so the list can grow somewhat past this number.
constexpr std::size_t kBirdsBeforeRefusal = 120;
constexpr std::size_t kTriggerPruneSize = 201;
constexpr double kFlameLife = 20.0;

// The 0.5-unit ground cell of a point. The coordinates come from other
// players' messages too, so an absurd but finite x clamps instead of
// overflowing the conversion.
int64_t birdCellKey(float x, float z) {
    // Doubling before rounding makes the cells 0.5 wide and centred on multiples of 0.5: x = 3.2
    // gives 6.4 and cell 6, x = 3.3 gives 6.6 and cell 7.
    const int32_t cx = toInt32(std::round(2.0 * static_cast<double>(x)), 0);
    const int32_t cz = toInt32(std::round(2.0 * static_cast<double>(z)), 0);
    // cx fills the upper 32 bits and cz the lower. Going through uint32_t keeps a negative cz from
    // being sign-extended over the upper half, which would give different x cells the same key.
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cz));
}

}  // namespace

// Raises swarms around the local player first, then moves every bird one step, so a new swarm
// already flies in the frame it appears.
void ArenaScreen::updateBirds(float dt) {
    // A maximum of 0 does not count as dead, so birds also react while no health value has been
    // set.
    const bool localDead = world.localMaxHp > 0.0 && world.localHp <= 0.0;
    if (!localDead) {
        for (const DecorObject& d : decor) {
            if (!d.vegetation) continue;
            // Larger plants are noticed from further away: scale 1 gives 2.2, raised to 2.4; scale
            // 3 gives 3.3; from a scale of about 5.2 the cap of 4.5 holds.
            const float r = std::clamp(std::max(d.scale - 1.0f, 0.0f) * 0.55f + 2.2f, 2.4f, 4.5f);
            const float dx = playerX - d.x;
            const float dz = playerZ - d.z;
            // True in each frame the player stays near the plant; the cell cooldown in
            // triggerBirdSwarm is what keeps this from raising a swarm per frame.
            if (dx * dx + dz * dz <= r * r) triggerBirdSwarm(d.x, d.z, true);
        }
    }

    // Survivors are moved down over the dropped birds in place, which keeps their order and needs
    // no second list.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < birds.size(); ++i) {
        Bird& b = birds[i];
        b.age += dt;
        b.x += b.vx * dt;
        b.z += b.vz * dt;
        b.y += b.vy * dt;
        // Below 18 the climb speeds up, above it the climb fades out. The lower bound of 0.2 keeps
        // a long frame from reversing it: dt = 1 would give a factor of -0.2.
        if (b.y < 18.0f)
            b.vy += 0.9f * dt;
        else
            b.vy *= std::max(1.0f - 1.2f * dt, 0.2f);
        if (std::fabs(b.x) > kBirdLimit || std::fabs(b.z) > kBirdLimit || b.age > kBirdMaxAge) continue;
        if (kept != i) birds[kept] = b;
        ++kept;
    }
    birds.resize(kept);

    // An expired entry no longer refuses anything, so removing it changes no result; the size test
    // spares most frames the walk over the map.
    if (birdTriggers.size() >= kTriggerPruneSize) {
        const double now = arenaNow();
        for (auto it = birdTriggers.begin(); it != birdTriggers.end();)
            it = it->second <= now ? birdTriggers.erase(it) : std::next(it);
    }
}

// Returns false, with nothing changed or sent, when too many birds fly or the cell is still
// cooling down. With send false the swarm stays local.
bool ArenaScreen::triggerBirdSwarm(float x, float z, bool send) {
    if (birds.size() >= kBirdsBeforeRefusal) return false;
    const double now = arenaNow();
    const int64_t key = birdCellKey(x, z);
    if (auto it = birdTriggers.find(key); it != birdTriggers.end() && it->second > now) return false;
    birdTriggers[key] = now + kBirdCellCooldown;

    float dx = x - playerX;
    float dz = z - playerZ;
    const float length = std::sqrt(dx * dx + dz * dz);
    // On top of the player, or with an overflowing distance, there is no usable direction away
    // from the player, so the swarm flies towards +x instead of dividing by zero.
    if (length < 0.001f || !std::isfinite(length)) {
        dx = 1.0f;
        dz = 0.0f;
    } else {
        dx /= length;
        dz /= length;
    }

    const int count = 10 + static_cast<int>(6.0f * nextRandom());
    for (int i = 0; i < count; ++i) {
        const float a = nextRandom() * kTwoPi;
        const float r = nextRandom() * 1.2f + 0.3f;
        const float y = nextRandom() * 3.5f + 2.5f;
        const float w = nextRandom() * 0.55f + 1.2f;
        // An angle in radians, at most 0.9 to either side, by which this bird's course is turned
        // from the shared direction away from the player.
        const float s = (nextRandom() - 0.5f) * 1.8f;
        const float v = nextRandom() * 7.0f + 9.0f;
        const float jx = (nextRandom() - 0.5f) * 3.0f;
        const float vy = nextRandom() * 4.0f + 3.0f;
        const float jz = (nextRandom() - 0.5f) * 3.0f;
        Bird b;
        b.x = x + std::cos(a) * r;
        b.y = y;
        b.z = z + std::sin(a) * r;
        // The unit direction rotated by s and scaled by the speed v of 9 to 16; the jitter then
        // adds up to 1.5 on each axis.
        b.vx = (std::cos(s) * dx - std::sin(s) * dz) * v + jx;
        b.vz = (std::cos(s) * dz + std::sin(s) * dx) * v + jz;
        b.vy = vy;
        b.age = 0.0f;
        b.width = w;
        b.height = 0.62f * w;
        birds.push_back(b);
    }

    // Only the spot is sent, not the single birds, whose random values are drawn locally.
    if (send && socket.state.load() == ArenaSocket::Open)
        socket.send(nlohmann::json{{"t", "bird_swarm"}, {"x", x}, {"z", z}});
    return true;
}

// Finds the nearest vegetation within the radius, edge included. Without a match outX and outZ
// keep what the caller had in them.
bool ArenaScreen::findDecorNear(float x, float z, float radius, float& outX, float& outZ) const {
    const float limit = radius * radius;
    const DecorObject* best = nullptr;
    float bestDistance = 0.0f;
    for (const DecorObject& d : decor) {
        if (!d.vegetation) continue;
        const float dx = d.x - x;
        const float dz = d.z - z;
        const float distance = dx * dx + dz * dz;
        if (distance > limit) continue;
        if (!best || distance <= bestDistance) {
            best = &d;
            bestDistance = distance;
        }
    }
    if (!best) return false;
    outX = best->x;
    outZ = best->z;
    return true;
}

void ArenaScreen::spawnFlame(float x, float z, int64_t owner) {
    const double now = arenaNow();
    // Burnt-out flames go first, so that other players' flames stay bounded
    // even where nothing else removes them.
    flames.erase(std::remove_if(flames.begin(), flames.end(), [now](const Flame& f) { return f.end <= now; }),
                 flames.end());
    Flame flame;
    flame.x = x;
    flame.z = z;
    flame.start = now;
    flame.end = now + kFlameLife;
    flame.owner = owner;
    flames.push_back(flame);
}

void ArenaScreen::spawnBloodBurst(float x, float y, float z) {
    BloodParticle hit;
    hit.x = x;
    hit.y = y;
    hit.z = z;
    hit.life = 0.28f;
    hit.size = nextRandom() * 0.35f + 0.95f;
    hit.kind = 2;
    bloodParticles.push_back(hit);

    struct Spread {
        int count;
        int kind;
        float speed, speedBase, offset, yOffset, rise, riseBase, life, lifeBase, size, sizeBase;
    };
    // Each pair is a random span and its base: drops fly sideways at 1.1 to 3.9 and live 0.42 to
    // 0.70, mist is slower and shorter-lived.
    static constexpr Spread kSpreads[] = {
        {7, 1, 2.8f, 1.1f, 0.2f, 0.35f, 2.6f, 1.4f, 0.28f, 0.42f, 0.38f, 0.42f},  // drops
        {6, 0, 1.6f, 0.4f, 0.3f, 0.2f, 1.8f, 0.5f, 0.22f, 0.32f, 0.28f, 0.28f},   // mist
    };
    for (const Spread& spread : kSpreads) {
        const float scale = spread.kind == 1 ? 0.25f : 0.3f;
        for (int i = 0; i < spread.count; ++i) {
            const float a = nextRandom() * kTwoPi;
            const float o = nextRandom() * spread.speed + spread.speedBase;
            BloodParticle p;
            p.x = x + (nextRandom() - 0.5f) * spread.offset;
            // yOffset shifts the random height around the hit: a drop starts between 0.0875 below
            // and 0.1625 above y.
            p.y = y + (nextRandom() - spread.yOffset) * scale;
            p.z = z + (nextRandom() - 0.5f) * spread.offset;
            p.vx = std::cos(a) * o;
            p.vy = nextRandom() * spread.rise + spread.riseBase;
            p.vz = std::sin(a) * o;
            p.life = nextRandom() * spread.life + spread.lifeBase;
            p.size = nextRandom() * spread.size + spread.sizeBase;
            p.kind = spread.kind;
            bloodParticles.push_back(p);
        }
    }
}

void ArenaScreen::addBloodPool(float x, float z) {
    BloodPool pool;
    pool.x = x;
    pool.z = z;
    pool.size = nextRandom() * 0.55f + 2.05f;
    pool.angle = nextRandom() * kTwoPi;
    pool.life = 9.0f;
    bloodPools.push_back(pool);
}
