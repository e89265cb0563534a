// Birds, flames and blood, and the scene's effect pass, on the test clock:
// swarms from vegetation with their cool-down and limit, blood bursts and
// pools with their draws, and what the pass queues and prunes, read from the
// scene's quad queue.
#include "arena/core/JsonReaders.h"
#include "tests/arena/ArenaSceneSupport.h"
#include "tests/standin/ArenaRules.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace effects_test {

using namespace arena_test;

// The arena generator's step, as a second opinion on how many draws were taken.
uint32_t advanced(uint32_t state, int draws) {
    // Unsigned arithmetic wraps modulo 2^32, so state 0 becomes 1013904223 after one step, and
    // zero draws return the state unchanged. With this odd increment and a multiplier one above a
    // multiple of four, states repeat only after 2^32 steps. Comparing a state with
    // advanced(before, n) therefore pins the exact number of draws, not merely that some were
    // taken.
    for (int i = 0; i < draws; ++i) state = state * 1664525u + 1013904223u;
    return state;
}

// The length of a column's x, y, z part is the quad's size along that axis however the quad is
// turned: column 0 gives the width, column 1 the height or depth. A length has no sign, so a
// mirrored quad needs another test.
float axisLength(const glm::mat4& m, int column) { return glm::length(glm::vec3(m[column])); }

json tree(const std::string& path, float x, float z, float scale = 1.0f) {
    return json{{"model_path", path}, {"pos_x", x}, {"pos_z", z}, {"scale", scale}};
}

// Fixture for the tests on a hand-set clock. Tests put entries straight into the screen's lists,
// run updateBirds or pass(), and then read the lists or the quads that were queued.
class ArenaEffects : public ArenaSceneFixture {
protected:
    // The level's decor replaced by these objects, read as a level reply reads them.
    void useDecor(const std::vector<json>& trees) {
        // Emptied first so that no object of an earlier call can win a later search; the snapping
        // test calls this once per case.
        screen->decor.clear();
        screen->applyLevel(json{{"trees", trees}});
    }

    // One effect pass inside an opened scene; the quads it queued.
    const std::vector<gfx::QuadDraw>& pass(float dt = 1.0f / 60.0f) {
        // The same dt goes to the scene and to the effect pass. The result is a reference to the
        // live queue, which a later scene fills anew, whereas quadsOf and fireQuads return copies
        // that outlast the next pass.
        inScene([&] { screen->drawEffectPass(dt); }, dt);
        return queuedQuads();
    }

    std::vector<gfx::QuadDraw> quadsOf(const std::string& texture) const {
        // A handle of 0 means there is no texture yet. The aiming mark is queued with texture 0,
        // so without the test on 0 a picture still loading would seem to match untextured quads.
        const uint64_t handle = gfx::texture3d(texture);
        std::vector<gfx::QuadDraw> out;
        for (const gfx::QuadDraw& q : queuedQuads())
            if (handle != 0 && q.texture == handle) out.push_back(q);
        return out;
    }

    std::vector<gfx::QuadDraw> fireQuads() const {
        std::vector<gfx::QuadDraw> out;
        // Fire quads are told apart by their flag, not by a texture, so flames and fire zones both
        // land here. Tests that expect exactly one therefore empty the other list first.
        for (const gfx::QuadDraw& q : queuedQuads())
            if (q.fire) out.push_back(q);
        return out;
    }

    void addEnemy(int32_t id, float x, float z, double hp) {
        // operator[] creates the creature or reuses the one with this id. Position and target are
        // set alike so that it has nowhere to walk while the passes run.
        Enemy& e = screen->world.enemies[id];
        e.id = id;
        e.x = e.targetX = x;
        e.z = e.targetZ = z;
        e.hp = hp;
        e.max = 80.0;
    }
};

// ---- Birds

TEST_F(ArenaEffects, ATreeStartsOneSwarmThatFliesAwayFromThePlayer) {
    // A cell is twice the coordinate, rounded: x 10 gives 20 and x 11 gives 22, so the two trees
    // cool down separately although they stand 1 unit apart.
    useDecor({tree("assets/models/baum.glb", 10.0f, 10.0f), tree("assets/models/tree_b.glb", 11.0f, 10.0f)});
    screen->playerX = 8.0f;  // 2 units from the first tree, 3 from the second
    screen->playerZ = 10.0f;
    // A step of 0 places the birds without moving them, so the checks below see their starting
    // positions and speeds.
    screen->updateBirds(0.0f);
    ASSERT_GE(screen->birds.size(), 10u);
    ASSERT_LE(screen->birds.size(), 15u);
    for (const Bird& b : screen->birds) {
        EXPECT_LE(std::hypot(b.x - 10.0f, b.z - 10.0f), 1.5f + 1e-4f);
        EXPECT_GE(b.y, 2.5f);
        EXPECT_LE(b.y, 6.0f);
        EXPECT_NEAR(b.height, 0.62f * b.width, 1e-5f);
        // The player stands at x 8 and the tree at x 10, so away from the player is towards +x.
        EXPECT_GT(b.vx, 0.0f) << "the flock scatters away from the player";
        EXPECT_GE(b.vy, 3.0f);
    }
    const std::size_t first = screen->birds.size();

    // Nothing more from that tree for 26 s, even with the player staying.
    clock.now += 25.9;
    // Again a step of 0: the birds do not age or fly off, so a changed count could come only from
    // a new swarm.
    screen->updateBirds(0.0f);
    EXPECT_EQ(screen->birds.size(), first);
    // Now 26.1 s after the first swarm, just past the cool-down.
    clock.now += 0.2;
    screen->updateBirds(0.0f);
    // More than first + 9 means at least ten new birds, the smallest swarm.
    EXPECT_GT(screen->birds.size(), first + 9);

    // A tree in another cell starts its own swarm once the player is near it.
    screen->birds.clear();
    // The player is 1.5 units from the second tree and 2.5 from the first. The first has just
    // started its second swarm and is cooling down, so these birds can come only from the second.
    screen->playerX = 12.5f;
    screen->updateBirds(0.0f);
    EXPECT_GE(screen->birds.size(), 10u);
}

TEST_F(ArenaEffects, TheSwarmLimitIsTestedBeforeTheNewBirds) {
    struct Case {
        std::size_t flying;
        bool starts;
    };
    // The count is compared with 120 before the swarm is added, so 119 flying birds still let a
    // full one start. That makes 119 + 15 = 134 the highest count this route can reach, and 120 is
    // the first count refused.
    const Case cases[] = {{0, true}, {119, true}, {120, false}, {134, false}};
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flying);
        screen->birds.assign(c.flying, Bird{});
        x += 3.0f;  // a fresh cell for every case
        const uint32_t before = screen->rngState;
        EXPECT_EQ(screen->triggerBirdSwarm(x, 0.0f, false), c.starts);
        if (c.starts) {
            const std::size_t added = screen->birds.size() - c.flying;
            EXPECT_GE(added, 10u);
            EXPECT_LE(added, 15u);
            // One draw for the swarm plus nine for each bird: a swarm of 12 takes 1 + 9 * 12 = 109
            // draws.
            EXPECT_EQ(screen->rngState, advanced(before, 1 + 9 * static_cast<int>(added)));
        } else {
            EXPECT_EQ(screen->birds.size(), c.flying);
            // A refusal must come before the first draw, or later random results would shift.
            EXPECT_EQ(screen->rngState, before);
            // The key holds the x cell in the upper 32 bits and the z cell, here 0, in the lower.
            // For x 9 it is 18 shifted left by 32. Going through uint32_t keeps a negative cell
            // from spreading its sign bits over the other half.
            EXPECT_EQ(screen->birdTriggers.count(static_cast<int64_t>(
                          (static_cast<uint64_t>(static_cast<uint32_t>(toInt32(std::round(2.0 * x), 0))) << 32))),
                      0u)
                << "a refused swarm leaves its cell free";
        }
    }
}

TEST_F(ArenaEffects, CellsOfFarAwayPointsClampInsteadOfOverflowing) {
    // Both ends of the float range must land in different cells: a plain
    // conversion gives the same out-of-range value for both.
    struct Case {
        float x;
        bool starts;
    };
    // The order matters, because cells taken by earlier cases stay taken. 1e30 and 2e30 clamp to
    // the same top cell, so the second is refused, and likewise at the negative end. Near zero,
    // 0.2 and 0.1 double to 0.4 and 0.2 and share cell 0, while 0.25 doubles to 0.5, which rounds
    // away from zero to cell 1.
    const Case cases[] = {{1e30f, true}, {2e30f, false}, {-1e30f, true}, {-3e38f, false}, {0.2f, true}, {0.1f, false}, {0.25f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // With no birds in the air the swarm limit cannot interfere, so a refusal here is due to
        // the cell alone.
        screen->birds.clear();
        EXPECT_EQ(screen->triggerBirdSwarm(c.x, 0.0f, false), c.starts);
    }
}

TEST_F(ArenaEffects, BirdsClimbAndLeaveTheArena) {
    Bird climbing;
    climbing.y = 5.0f;
    climbing.vx = 10.0f;
    climbing.vy = 4.0f;
    Bird high = climbing;
    high.y = 19.0f;
    Bird leaving = climbing;
    // At speed 10 a step of 0.1 s takes it to x 83.9, past the edge at 83.
    leaving.x = 82.9f;
    Bird old = climbing;
    // The step brings its age to 20.05 s.
    old.age = 19.95f;
    screen->birds = {climbing, high, leaving, old};
    screen->updateBirds(0.1f);
    ASSERT_EQ(screen->birds.size(), 2u) << "one left past x 83, one grew older than 20 s";
    EXPECT_NEAR(screen->birds[0].x, 1.0f, 1e-5f);
    // The bird moves with its speed from before the step: 5 + 4 * 0.1 = 5.4. Had the speed been
    // raised first, it would be 5.409.
    EXPECT_NEAR(screen->birds[0].y, 5.4f, 1e-5f);
    // Below height 18 the climb gains 0.9 per second, so 0.09 in this step.
    EXPECT_NEAR(screen->birds[0].vy, 4.09f, 1e-5f);
    EXPECT_NEAR(screen->birds[1].y, 19.4f, 1e-5f);
    EXPECT_NEAR(screen->birds[1].vy, 4.0f * 0.88f, 1e-5f) << "the climb slows above 18";
}

// Health 0 with a known maximum counts as dead. The swarm trigger is then skipped, but movement
// still runs: 5 * 0.5 = 2.5 along z.
TEST_F(ArenaEffects, ADeadPlayerStartsNoSwarmButBirdsFlyOn) {
    useDecor({tree("assets/models/busch.glb", 0.0f, 0.0f)});
    screen->world.localMaxHp = 100.0;
    screen->world.localHp = 0.0;
    Bird b;
    b.vz = 5.0f;
    screen->birds = {b};
    screen->updateBirds(0.5f);
    ASSERT_EQ(screen->birds.size(), 1u);
    EXPECT_NEAR(screen->birds[0].z, 2.5f, 1e-5f);
    // The tree's cell must not be marked while the player is dead, or its cool-down would hold
    // back the swarm expected after the revival below.
    EXPECT_TRUE(screen->birdTriggers.empty());
    screen->world.localHp = 1.0;
    screen->updateBirds(0.0f);
    // The bird already flying plus at least ten new ones makes eleven or more.
    EXPECT_GT(screen->birds.size(), 10u);
}

TEST_F(ArenaEffects, TheTriggerMapIsPrunedOnlyPastTwoHundredCells) {
    // All 200 times have already passed, yet the entries stay, because 200 is the largest size
    // left alone.
    for (int i = 0; i < 200; ++i) screen->birdTriggers[i] = clock.now - 1.0;
    screen->updateBirds(0.0f);
    EXPECT_EQ(screen->birdTriggers.size(), 200u);
    screen->birdTriggers[1000] = clock.now + 5.0;
    screen->birdTriggers[1001] = clock.now;  // due now counts as passed
    // With 202 entries the pruning runs and drops those whose time is not after now. The 200 old
    // ones and cell 1001 go, and cell 1000, due in 5 s, stays.
    screen->updateBirds(0.0f);
    ASSERT_EQ(screen->birdTriggers.size(), 1u);
    EXPECT_EQ(screen->birdTriggers.count(1000), 1u);
}

TEST_F(ArenaEffects, SwarmsSnapToTheNearestVegetation) {
    struct Case {
        const char* what;
        std::vector<json> trees;
        float radius;
        bool found;
        float x;
    };
    // The name decides what counts as vegetation: grass followed by digits does, while the grass
    // wall does not, although its name also contains tree and bush. The radius is inclusive, and
    // at equal distance the later object replaces the earlier one, so reordering the list can
    // change the result.
    const Case cases[] = {
        {"grass with digits", {tree("assets/models/grass2.glb", 1.0f, 0.0f)}, 5.5f, true, 1.0f},
        {"grass without digits", {tree("assets/models/grasswall_tree_bush.glb", 1.0f, 0.0f)}, 5.5f, false, 0.0f},
        {"upper case", {tree("assets/models/TANNE.glb", 2.0f, 0.0f)}, 5.5f, true, 2.0f},
        {"rock", {tree("assets/models/felsen.glb", 1.0f, 0.0f)}, 5.5f, false, 0.0f},
        {"at the radius", {tree("assets/models/fir.glb", 1.4f, 0.0f)}, 1.4f, true, 1.4f},
        {"past the radius", {tree("assets/models/fir.glb", 1.5f, 0.0f)}, 1.4f, false, 0.0f},
        {"nearest wins",
         {tree("assets/models/fir.glb", 4.0f, 0.0f), tree("assets/models/fir.glb", 2.0f, 0.0f),
          tree("assets/models/stein.glb", 0.5f, 0.0f)},
         5.5f, true, 2.0f},
        {"a later one at the same distance wins",
         {tree("assets/models/fir.glb", 3.0f, 0.0f), tree("assets/models/fir.glb", -3.0f, 0.0f)}, 5.5f, true, -3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useDecor(c.trees);
        // 99 is a marker no case uses as a position. After a miss it must still be there, which
        // shows that the outputs are written only on success.
        float x = 99.0f;
        float z = 99.0f;
        EXPECT_EQ(screen->findDecorNear(0.0f, 0.0f, c.radius, x, z), c.found);
        EXPECT_FLOAT_EQ(x, c.found ? c.x : 99.0f);
        EXPECT_FLOAT_EQ(z, c.found ? 0.0f : 99.0f);
    }
}

// ---- Flames and blood

TEST_F(ArenaEffects, ANewFlameDropsTheBurntOutOnes) {
    screen->spawnFlame(1.0f, 2.0f, 7);
    clock.now += 10.0;
    screen->spawnFlame(3.0f, 4.0f, 8);
    ASSERT_EQ(screen->flames.size(), 2u);
    EXPECT_DOUBLE_EQ(screen->flames[1].start, clock.now);
    // A flame burns for 20 s from its spawn. At 10 s the first one is still alive, so both remain.
    EXPECT_DOUBLE_EQ(screen->flames[1].end, clock.now + 20.0);
    EXPECT_EQ(screen->flames[1].owner, 8);
    clock.now += 10.0;  // the first one ends now
    // The clock now equals the first flame's end, and that already counts as burnt out. The others
    // keep their order, so owner 8 moves up to the front.
    screen->spawnFlame(5.0f, 6.0f, 9);
    ASSERT_EQ(screen->flames.size(), 2u);
    EXPECT_EQ(screen->flames[0].owner, 8);
    EXPECT_EQ(screen->flames[1].owner, 9);
}

TEST_F(ArenaEffects, BloodBurstsAndPoolsTakeTheirDraws) {
    const uint32_t before = screen->rngState;
    screen->spawnBloodBurst(3.0f, 1.55f, -4.0f);
    // A burst is 14 particles in a fixed order: one hit splash at index 0, seven drops at 1 to 7
    // and six mist puffs at 8 to 13. Together they take 105 draws.
    EXPECT_EQ(screen->rngState, advanced(before, 105));
    ASSERT_EQ(screen->bloodParticles.size(), 14u);
    const BloodParticle& hit = screen->bloodParticles[0];
    EXPECT_EQ(hit.kind, 2);
    EXPECT_FLOAT_EQ(hit.y, 1.55f);
    EXPECT_FLOAT_EQ(hit.vy, 0.0f);
    EXPECT_FLOAT_EQ(hit.life, 0.28f);
    EXPECT_GE(hit.size, 0.95f);
    EXPECT_LE(hit.size, 1.3f);
    for (std::size_t i = 1; i < 14; ++i) {
        const BloodParticle& p = screen->bloodParticles[i];
        SCOPED_TRACE(i);
        const bool drop = i < 8;
        EXPECT_EQ(p.kind, drop ? 1 : 0);
        EXPECT_LE(std::fabs(p.x - 3.0f), drop ? 0.1f : 0.15f);
        EXPECT_GE(p.life, drop ? 0.42f : 0.32f);
        EXPECT_LE(p.life, drop ? 0.70f : 0.54f);
        EXPECT_GE(p.vy, drop ? 1.4f : 0.5f);
        EXPECT_LE(std::hypot(p.vx, p.vz), drop ? 3.9f + 1e-4f : 2.0f + 1e-4f);
    }
    const uint32_t beforePool = screen->rngState;
    screen->addBloodPool(3.0f, -4.0f);
    // A pool takes two draws, whatever values come out, so a pass that lays one moves the
    // generator by a known amount.
    EXPECT_EQ(screen->rngState, advanced(beforePool, 2));
    ASSERT_EQ(screen->bloodPools.size(), 1u);
    EXPECT_GE(screen->bloodPools[0].size, 2.05f);
    EXPECT_LE(screen->bloodPools[0].size, 2.6f);
    EXPECT_FLOAT_EQ(screen->bloodPools[0].life, 9.0f);
}

// ---- The effect pass

TEST_F(ArenaEffects, CreaturesAndPlayersBleedWhenTheirHpFalls) {
    addEnemy(12, 4.0f, 5.0f, 80.0);
    addEnemy(13, -4.0f, 5.0f, 0.0);  // seen first dead: no blood
    // The first pass merely notes each creature's health. Blood needs an earlier value to fall
    // from, so nothing bleeds yet.
    pass();
    EXPECT_TRUE(screen->bloodParticles.empty());

    struct Step {
        const char* what;
        double hp;
        int bursts;  // new bursts in this pass
        std::size_t pools;  // pools laid so far
    };
    const Step steps[] = {
        {"80 to 60", 60.0, 1, 0},
        {"60 to 59.995 is no hit", 59.995, 0, 0},
        {"to 0", 0.0, 1, 1},
        {"still 0", 0.0, 0, 1},
    };
    std::size_t pools = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        screen->world.enemies[12].hp = s.hp;
        const uint32_t before = screen->rngState;
        // The step is tiny so that no particle reaches the end of its life between steps. The
        // counts below can then add up over the passes.
        pass(1e-4f);
        // The pool's two draws are due only in the pass that lays it. In the step to 0 that makes
        // 105 + 2 = 107 draws; while the creature stays at 0 there are none.
        const int poolDraws = s.pools > pools ? 2 : 0;
        pools = s.pools;
        EXPECT_EQ(screen->rngState, advanced(before, 105 * s.bursts + poolDraws));
        // Counts the steps up to and including this one that had a burst, 14 particles each: 14,
        // 14, 28, 28. The loop variable must stay a reference, since &s + 1 is used as an end
        // pointer into the steps array.
        EXPECT_EQ(screen->bloodParticles.size(), 14u * static_cast<std::size_t>(
                                                           std::count_if(steps, &s + 1, [](const Step& x) { return x.bursts > 0; })));
        EXPECT_EQ(screen->bloodPools.size(), s.pools);
        // The mark notes that this creature's pool is laid. It keeps a creature that stays at 0
        // from getting another pool.
        EXPECT_EQ(screen->bloodMarks.count(12), s.pools);
    }
    ASSERT_FALSE(screen->bloodParticles.empty());
    EXPECT_FLOAT_EQ(screen->bloodParticles[0].y, 1.55f) << "the hit splash of a creature";

    // Out of the world and back: the pool is laid again.
    screen->world.enemies.erase(12);
    pass();
    EXPECT_EQ(screen->bloodMarks.count(12), 0u);
    EXPECT_EQ(screen->enemyHpSeen.count(12), 0u);
    // Its health was forgotten along with the mark, so the pass after this sees 30 as a first
    // sight and draws no blood. The later fall to 0 counts as a new death.
    addEnemy(12, 4.0f, 5.0f, 30.0);
    pass();
    screen->world.enemies[12].hp = 0.0;
    pass(1e-4f);
    EXPECT_EQ(screen->bloodPools.size(), 2u);

    // Other players: height 1.7, and never with a maximum of 0.
    RemotePlayer r;
    r.id = 77;
    r.hasPosition = true;
    r.x = 1.0f;
    r.z = 1.0f;
    r.hp = 50.0;
    r.maxHp = 0.0;
    // The map takes a copy, so r can be changed and stored again as player 78.
    screen->world.players[77] = r;
    r.id = 78;
    r.maxHp = 100.0;
    screen->world.players[78] = r;
    pass();
    // Emptied so that the next burst starts at index 0 and the count covers this pass alone.
    screen->bloodParticles.clear();
    screen->world.players[77].hp = 10.0;
    screen->world.players[78].hp = 0.0;
    const std::size_t poolsBefore = screen->bloodPools.size();
    pass(1e-4f);
    ASSERT_EQ(screen->bloodParticles.size(), 14u) << "only the player with a maximum bleeds";
    EXPECT_FLOAT_EQ(screen->bloodParticles[0].y, 1.7f);
    // Player 78 fell to 0 and leaves a pool. Player 77 fell from 50 to 10 but has a maximum of 0
    // and adds nothing.
    EXPECT_EQ(screen->bloodPools.size(), poolsBefore + 1);
    EXPECT_EQ(screen->playerPoolDone.count(78), 1u);
    screen->world.players.erase(78);
    pass();
    // Leaving the world clears both records, as it does for creatures; otherwise they would pile
    // up as players come and go.
    EXPECT_EQ(screen->playerPoolDone.count(78), 0u);
    EXPECT_EQ(screen->playerHpSeen.count(78), 0u);
}

TEST_F(ArenaEffects, BloodFallsAndFadesWhileTheSplashStays) {
    BloodParticle drop;
    drop.kind = 1;
    // The speed is updated before the position: -1 - 9 * 0.05 = -1.45, so the height becomes 0.06
    // - 0.0725, below the floor line of 0.05.
    drop.y = 0.06f;
    drop.vy = -1.0f;
    drop.life = 0.6f;
    drop.size = 0.5f;
    BloodParticle splash = drop;
    splash.kind = 2;
    splash.y = 0.0f;  // below the floor line, yet it stays
    splash.life = 0.28f;
    BloodParticle mist = drop;
    mist.kind = 0;
    mist.y = 3.0f;
    mist.vy = 0.0f;
    screen->bloodParticles = {drop, splash, mist};
    pass(0.05f);
    ASSERT_EQ(screen->bloodParticles.size(), 2u) << "the drop fell below 0.05";
    int kinds = 0;
    // Gathers the surviving kinds as bits, so the check does not depend on the order left after
    // the removal.
    for (const BloodParticle& p : screen->bloodParticles) kinds |= 1 << p.kind;
    EXPECT_EQ(kinds, (1 << 2) | (1 << 0));
    for (const BloodParticle& p : screen->bloodParticles)
        if (p.kind == 2) {
            EXPECT_FLOAT_EQ(p.y, 0.0f);
        } else {
            // Gravity is 9 per second squared: 9 * 0.05 = 0.45. The new speed then moves the mist
            // by 0.45 * 0.05 = 0.0225, unlike the birds, which move with the old speed.
            EXPECT_NEAR(p.vy, -0.45f, 1e-5f);
            EXPECT_NEAR(p.y, 3.0f - 0.0225f, 1e-5f);
        }
    const std::vector<gfx::QuadDraw> hits = quadsOf(":blood_hit");
    ASSERT_EQ(hits.size(), 1u);
    // The share of its life the splash has used, about 0.179. The opacity falls with the square of
    // the rest, to about 0.641, while the width grows with the share, to about 0.409.
    const float t = 0.05f / 0.28f;
    EXPECT_NEAR(hits[0].colour.a, (1.0f - t) * (1.0f - t) * 0.95f, 1e-5f);
    EXPECT_NEAR(axisLength(hits[0].transform, 0), (t * 0.55f + 0.72f) * 0.5f, 1e-4f);
    EXPECT_EQ(quadsOf(":blood_mist").size(), 1u);
    EXPECT_TRUE(quadsOf(":blood_drop").empty());

    // The splash ends with its life; the mist, younger than its own, stays.
    pass(0.25f);
    ASSERT_EQ(screen->bloodParticles.size(), 1u);
    EXPECT_EQ(screen->bloodParticles[0].kind, 0);
}

TEST_F(ArenaEffects, APoolGrowsInAndFades) {
    BloodPool pool;
    pool.size = 2.0f;
    pool.life = 9.0f;
    pool.angle = 0.3f;
    screen->bloodPools = {pool};
    struct Step {
        float dt;
        float width, depth, alpha;
    };
    // The share of life left at an age of 0.55 s, about 0.939. The opacity expected there is its
    // square, about 0.881.
    const float left = 1.0f - 0.55f / 9.0f;
    // The pool starts at 0.78 of its size and is full-sized at 0.55 s; its depth is 0.78 of its
    // width throughout. For size 2 that gives 1.56 by 1.2168 at first and 2 by 1.56 later. The
    // second dt is what is missing to an age of 0.55, since ages add up over the passes.
    const Step steps[] = {
        {1e-5f, 1.56f, 1.2168f, 0.0f},
        {0.55f - 1e-5f, 2.0f, 1.56f, left * left},
    };
    for (const Step& s : steps) {
        pass(s.dt);
        const std::vector<gfx::QuadDraw> quads = quadsOf(":blood_pool");
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_NEAR(axisLength(quads[0].transform, 0), s.width, 1e-3f);
        EXPECT_NEAR(axisLength(quads[0].transform, 1), s.depth, 1e-3f);
        EXPECT_NEAR(quads[0].colour.a, s.alpha, 1e-3f);
        EXPECT_NEAR(quads[0].transform[3].y, 0.04f, 1e-6f);
    }
    // This brings the age to the full 9 s. The pool is removed in the same pass and not drawn a
    // last time.
    pass(8.45f);
    EXPECT_TRUE(screen->bloodPools.empty());
    EXPECT_TRUE(quadsOf(":blood_pool").empty());
}

TEST_F(ArenaEffects, FlamesAndFireZonesBySize) {
    struct Case {
        const char* what;
        double left;
        float glow, fire;
    };
    // The opacity is the time left divided by 20 s, capped at 1, and the glow has 0.4 of it. With
    // 10 s left that is 0.5 and 0.2; 30 s would give 1.5 but is held at 1 and 0.4.
    const Case flames[] = {{"10 s left", 10.0, 0.2f, 0.5f}, {"more than 20 s left", 30.0, 0.4f, 1.0f}};
    for (const Case& c : flames) {
        SCOPED_TRACE(c.what);
        Flame f;
        f.x = 3.0f;
        f.end = clock.now + c.left;
        screen->flames = {f};
        screen->fireZones.clear();
        pass();
        const std::vector<gfx::QuadDraw> glow = quadsOf(":brand_glow");
        const std::vector<gfx::QuadDraw> fire = fireQuads();
        ASSERT_EQ(glow.size(), 1u);
        ASSERT_EQ(fire.size(), 1u);
        EXPECT_NEAR(glow[0].colour.a, c.glow, 1e-5f);
        EXPECT_NEAR(fire[0].colour.a, c.fire, 1e-5f);
        EXPECT_NEAR(axisLength(glow[0].transform, 0), 11.2f, 1e-4f);
        EXPECT_NEAR(axisLength(fire[0].transform, 0), 15.2f, 1e-4f);
        EXPECT_NEAR(fire[0].transform[3].y, 4.5f, 1e-5f);
    }
    EXPECT_EQ(screen->flames.size(), 1u) << "the pass leaves flames to their owner";

    struct Zone {
        float radius;
        float glow, width, height, centre;
    };
    // The sizes do not grow in proportion to the radius: ten times the radius gives 3.75 times the
    // glow and 2.4 times the fire width. The fire's height is 1.75 times its width and its centre
    // lies at 0.42 of that height, as in 1.5, 2.625 and 1.1025.
    const Zone zones[] = {{1.0f, 3.2f, 1.5f, 2.625f, 1.1025f}, {10.0f, 12.0f, 3.6f, 6.3f, 2.646f}};
    screen->flames.clear();
    for (const Zone& z : zones) {
        SCOPED_TRACE(z.radius);
        FireZone zone;
        zone.radius = z.radius;
        screen->fireZones = {zone};
        pass();
        const std::vector<gfx::QuadDraw> glow = quadsOf(":brand_glow");
        const std::vector<gfx::QuadDraw> fire = fireQuads();
        ASSERT_EQ(glow.size(), 1u);
        ASSERT_EQ(fire.size(), 1u);
        EXPECT_NEAR(axisLength(glow[0].transform, 0), z.glow, 1e-4f);
        EXPECT_NEAR(axisLength(fire[0].transform, 0), z.width, 1e-4f);
        EXPECT_NEAR(axisLength(fire[0].transform, 1), z.height, 1e-4f);
        EXPECT_NEAR(fire[0].transform[3].y, z.centre, 1e-4f);
    }
}

TEST_F(ArenaEffects, SleepSignsAndStatusEffectsFollowTheirTargets) {
    writePicture("assets/images/items/zzz.png");
    writePicture("assets/images/items/netz.png");
    const std::string zzzPicture = assetPath("assets/images/items/zzz.png");
    const std::string netPicture = assetPath("assets/images/items/netz.png");
    addEnemy(9, 6.0f, 7.0f, 40.0);  // player 55 is not in the world: it left

    SleepEffect ended;
    ended.enemyId = 9;
    ended.endAt = clock.now;  // ends now, the creature still there
    SleepEffect asleep = ended;
    asleep.endAt = clock.now + 5.0;
    screen->sleepEffects = {ended, asleep};

    // Builds an effect already running for 1 s with 5 s to go. Either enemyId or victimUserId
    // names the target and the other is 0.
    const auto status = [&](int32_t kind, int32_t enemyId, int64_t userId, float x, float z) {
        StatusEffect s;
        s.kind = kind;
        s.enemyId = enemyId;
        s.victimUserId = userId;
        s.x = x;
        s.z = z;
        s.startAt = clock.now - 1.0;
        s.endAt = clock.now + 5.0;
        return s;
    };
    // In order: a whip on the player who left, poison on that same player, a net on creature 9 and
    // dust on the own player. Whip and poison share a missing target on purpose, because the
    // poison must still show at its stored place.
    screen->statusEffects = {status(2, 0, 55, 1.0f, 1.0f), status(0, 0, 55, -2.0f, 3.0f), status(1, 9, 0, 0.0f, 0.0f),
                             status(4, 0, kOwnId, 0.0f, 0.0f)};
    screen->playerX = 12.0f;
    screen->playerZ = -3.0f;
    // Pictures load in the background, so passes are repeated until both have a handle and are
    // drawn. The checks below read the queue of the last pass.
    ASSERT_TRUE(waitFor(
        [&] {
            pass();
            return !quadsOf(zzzPicture).empty() && !quadsOf(netPicture).empty();
        },
        [] {}))
        << "the sign and net pictures never loaded";

    ASSERT_EQ(screen->sleepEffects.size(), 1u) << "an ended sign goes even with its creature there";
    const std::vector<gfx::QuadDraw> zzz = quadsOf(zzzPicture);
    ASSERT_EQ(zzz.size(), 1u);
    EXPECT_NEAR(zzz[0].transform[3].x, 6.0f, 1e-5f);
    EXPECT_NEAR(zzz[0].transform[3].z, 7.0f, 1e-5f);

    EXPECT_TRUE(quadsOf(":whip_lash").empty()) << "no whip on a player who left";
    const std::vector<gfx::QuadDraw> poison = quadsOf(":poison_bubble");
    ASSERT_EQ(poison.size(), 10u);  // the cloud, the ground and eight bubbles
    EXPECT_NEAR(poison[0].transform[3].x, -2.0f, 1e-5f) << "drawn where the effect was stored";
    EXPECT_NEAR(poison[0].transform[3].z, 3.0f, 1e-5f);
    const std::vector<gfx::QuadDraw> net = quadsOf(netPicture);
    ASSERT_EQ(net.size(), 3u);
    EXPECT_NEAR(net[0].transform[3].x, 6.0f, 1e-5f);
    int dust = 0;
    for (const gfx::QuadDraw& q : queuedQuads())
        if (q.smoke && std::fabs(q.colour.r - 0.62f) < 1e-6f) {
            ++dust;
            EXPECT_LE(std::hypot(q.transform[3].x - 12.0f, q.transform[3].z + 3.0f), 1.25f) << "around the own player";
        }
    EXPECT_EQ(dust, 10);

    // The whip on a creature that is there is drawn; once it streams out it is not.
    screen->statusEffects = {status(2, 9, 0, 0.0f, 0.0f)};
    pass();
    EXPECT_EQ(quadsOf(":whip_lash").size(), 1u);
    // The creature is still in the world's map, so being found there is not enough: one that is
    // streamed out counts as absent.
    screen->world.enemies[9].streamedOut = true;
    pass();
    EXPECT_TRUE(quadsOf(":whip_lash").empty());

    // Everything is gone once its end has passed.
    clock.now += 5.0;
    pass();
    EXPECT_TRUE(screen->statusEffects.empty());
    EXPECT_TRUE(screen->sleepEffects.empty());
}

TEST_F(ArenaEffects, ThePotionFloatsBesideThePlayerWithoutAHand) {
    screen->playerX = 2.0f;
    screen->playerZ = 3.0f;
    screen->playerYaw = 0.0f;  // facing +z, the right hand towards +x
    screen->handFound = false;
    screen->fireThrowArmed = true;
    pass();
    const std::vector<gfx::QuadDraw> bottle = quadsOf(":brand_bottle");
    ASSERT_EQ(bottle.size(), 1u);
    // Without a hand the bottle hangs 0.55 to the right of the player and 0.35 ahead, at height
    // 1.65: x 2 + 0.55 and z 3 + 0.35.
    EXPECT_NEAR(bottle[0].transform[3].x, 2.55f, 1e-5f);
    EXPECT_NEAR(bottle[0].transform[3].y, 1.65f, 1e-5f);
    EXPECT_NEAR(bottle[0].transform[3].z, 3.35f, 1e-5f);
    int aim = 0;
    for (const gfx::QuadDraw& q : queuedQuads())
        if (q.texture == 0 && !q.fire && !q.smoke && std::fabs(q.colour.g - 0.4f) < 1e-6f) {
            ++aim;
            EXPECT_NEAR(q.transform[3].z, 5.2f, 1e-5f);
        }
    EXPECT_EQ(aim, 1);

    // Released: the bottle stays in the hand until it leaves, without the aim mark.
    screen->fireThrowArmed = false;
    screen->fireReleasePending = true;
    screen->handFound = true;
    screen->handPosition = glm::vec3(1.0f, 2.0f, 3.0f);
    pass();
    ASSERT_EQ(quadsOf(":brand_bottle").size(), 1u);
    // The height of 2.0 comes from the hand; the place beside the player would give 1.65.
    EXPECT_NEAR(quadsOf(":brand_bottle")[0].transform[3].y, 2.0f, 1e-5f);
}

TEST_F(ArenaEffects, ClickPuffsAgeAndDamageNumbersExpire) {
    ClickPuff puff;
    puff.life = 1.0f;
    puff.width = 1.0f;
    puff.height = 1.0f;
    puff.alpha = 0.7f;
    puff.vy = 1.0f;
    ClickPuff shortLived = puff;
    shortLived.life = 0.0f;  // guarded to 0.05 s
    screen->clickPuffs = {puff, shortLived};
    screen->damageNumbers["e1"].endTime = clock.now;
    screen->damageNumbers["e2"].endTime = clock.now + 1.0;
    pass(0.04f);
    ASSERT_EQ(screen->clickPuffs.size(), 2u);
    int smoke = 0;
    for (const gfx::QuadDraw& q : queuedQuads())
        if (q.smoke) {
            ++smoke;
            // The effect parameter is age divided by life: 0.04 / 1 for the long puff and 0.04 /
            // 0.05 = 0.8 for the one whose life was raised to 0.05.
            EXPECT_TRUE(std::fabs(q.effectParam - 0.04f) < 1e-4f || std::fabs(q.effectParam - 0.8f) < 1e-4f)
                << q.effectParam;
        }
    EXPECT_EQ(smoke, 2);
    // The number ending exactly now is gone, and the one with a second left stays.
    EXPECT_EQ(screen->damageNumbers.count("e1"), 0u);
    EXPECT_EQ(screen->damageNumbers.count("e2"), 1u);
    pass(0.02f);
    // At 0.06 s the short puff is past its 0.05. The other has risen by its speed of 1 for 0.06 s
    // in all.
    ASSERT_EQ(screen->clickPuffs.size(), 1u);
    EXPECT_NEAR(screen->clickPuffs[0].y, 0.06f, 1e-5f);

    // A frame without time skips the pass: nothing ages, nothing is drawn.
    inScene([&] { screen->drawEffectPass(0.0f); });
    EXPECT_TRUE(queuedQuads().empty());
    EXPECT_NEAR(screen->clickPuffs[0].age, 0.06f, 1e-6f);
}

TEST_F(ArenaEffects, BirdsAreDrawnFacingTheirFlight) {
    Bird left;
    left.vx = -2.0f;
    left.width = 1.5f;
    left.height = 0.93f;
    Bird right = left;
    right.vx = 2.0f;
    screen->birds = {left, right};
    pass();
    const std::vector<gfx::QuadDraw> birds = quadsOf(":bird_fly");
    ASSERT_EQ(birds.size(), 2u);
    // The first column of the inverted view matrix is the camera's right axis in world space, the
    // line along which a bird's facing can be read.
    const glm::mat4 cameraWorld = glm::inverse(screen->cameraView);
    const glm::vec3 camRight = glm::normalize(glm::vec3(cameraWorld[0]));
    // A bird is drawn at 0.88 of its size, here 1.5 * 0.88 = 1.32. Flying left flips the sign of
    // the quad's x axis, which mirrors the picture; the dot product keeps that sign where
    // axisLength would lose it.
    EXPECT_NEAR(glm::dot(glm::vec3(birds[0].transform[0]), camRight), -1.5f * 0.88f, 1e-4f);
    EXPECT_NEAR(glm::dot(glm::vec3(birds[1].transform[0]), camRight), 1.5f * 0.88f, 1e-4f);
    EXPECT_NEAR(axisLength(birds[1].transform, 1), 0.93f * 0.88f, 1e-4f);
}

// ---- Against the stand-ins

class ArenaEffectsLive : public ArenaEffects {
protected:
    void SetUp() override {
        ArenaEffects::SetUp();
        // The rules live as long as the server's handler may run.
        auto rules = std::make_shared<standin::ArenaRules>();
        arenaServer.onText([this, rules](int connection, const std::string& text) {
            return rules->answer(arenaServer, connection, text);
        });
        link = waitForConnection();
        ASSERT_NE(link, 0);
        ASSERT_TRUE(framesUntil([&] { return screen->levelLoaded && screen->joined; }));
    }

    // What the screen sent so far is all at the stand-in once a marker sent after it is.
    void flushLink() {
        // Each marker carries a new number, so one from an earlier call cannot satisfy the wait.
        // Messages arrive in the order they were sent, which lets a test claim after this call
        // that nothing more was sent.
        const std::string marker = "marker-" + std::to_string(++markers);
        ASSERT_TRUE(screen->socket.send(json{{"t", "test_marker"}, {"n", marker}}));
        ASSERT_TRUE(arenaServer.waitFor(
            [&](const std::vector<standin::ArenaConnection>& all) {
                // The records as handed in: the server's lock is held here.
                for (const standin::ArenaConnection& c : all)
                    if (c.id == link)
                        for (const json& m : sentOfType(c, "test_marker"))
                            if (m.value("n", "") == marker) return true;
                return false;
            },
            std::chrono::seconds(30)))
            << "the marker never arrived";
    }

    std::size_t swarmsSent() const { return sentOfType(connection(link), "bird_swarm").size(); }

    // A vegetation decor of the level with no other vegetation within `clear` units.
    const DecorObject* lonelyVegetation(float clear, const DecorObject* besides = nullptr) const {
        // Returns the first match as a pointer into the screen's decor, so it holds only while
        // that list is unchanged, or nullptr if none fits. With `besides` given, the result also
        // stands at least twice `clear` away from it: 18 units for 9.
        for (const DecorObject& d : screen->decor) {
            if (!d.vegetation || &d == besides) continue;
            bool alone = true;
            for (const DecorObject& o : screen->decor)
                if (&o != &d && o.vegetation && std::hypot(o.x - d.x, o.z - d.z) < clear) alone = false;
            if (besides && std::hypot(besides->x - d.x, besides->z - d.z) < 2.0f * clear) alone = false;
            if (alone) return &d;
        }
        return nullptr;
    }

    int link = 0;
    int markers = 0;
};

TEST_F(ArenaEffectsLive, OneSwarmAtATreeGoesToTheOthersAndNoneForTwentySixSeconds) {
    // With 9 units of free space, a player 1 unit from the tree is near no other plant. A swarm
    // reported 2 units from the bush likewise has the bush as its nearest plant, the others being
    // at least 7 away.
    const DecorObject* tree = lonelyVegetation(9.0f);
    ASSERT_NE(tree, nullptr) << "the level has no lone tree or bush";
    const DecorObject* bush = lonelyVegetation(9.0f, tree);
    ASSERT_NE(bush, nullptr) << "the level has no second lone tree or bush";

    // Another player on the same arena.
    ArenaSocket other;
    other.connect(arenaServer.url());
    ASSERT_TRUE(waitFor([&] { return other.state.load() == ArenaSocket::Open; }, [] {}));
    ASSERT_TRUE(other.send(json{{"t", "join"}, {"user_id", 777}, {"name", "Livia"}}));
    std::vector<std::string> otherTexts;
    // The second function drains the socket while the first searches everything received so far.
    // Texts are kept, so a message that arrived before the question is still found. Text that is
    // not valid JSON is skipped instead of throwing.
    const auto otherGot = [&](const std::function<bool(const json&)>& match) {
        return waitFor(
            [&] {
                for (const std::string& text : otherTexts) {
                    const json m = json::parse(text, nullptr, false);
                    if (m.is_object() && match(m)) return true;
                }
                return false;
            },
            [&] {
                std::vector<std::string> more;
                other.takeTexts(64, more);
                otherTexts.insert(otherTexts.end(), more.begin(), more.end());
            });
    };

    screen->playerX = tree->x + 1.0f;
    screen->playerZ = tree->z;
    ASSERT_TRUE(framesUntil([&] { return swarmsSent() >= 1; }));
    const json swarm = sentOfType(connection(link), "bird_swarm").front();
    EXPECT_FLOAT_EQ(swarm.value("x", 0.0f), tree->x);
    EXPECT_FLOAT_EQ(swarm.value("z", 0.0f), tree->z);
    EXPECT_GE(screen->birds.size(), 10u);
    EXPECT_TRUE(otherGot([&](const json& m) {
        // The relayed message names the player who set off the swarm, here the screen's own id.
        return m.value("t", "") == "bird_swarm" && m.value("id", int64_t{0}) == kOwnId &&
               std::fabs(m.value("x", 0.0f) - tree->x) < 1e-4f;
    })) << "the other player never heard of the swarm";

    // The player stays by the tree for 25.9 s: nothing more.
    const double start = clock.now;
    while (clock.now < start + 25.9) {
        // The cap makes the last step end exactly at 25.9 s, so adding up steps of 0.1 cannot run
        // past the end of the cool-down.
        clock.now = std::min(clock.now + 0.1, start + 25.9);
        frame(0.1f);
    }
    // Needed before counting: without it, a second swarm message still on its way would go
    // unnoticed.
    flushLink();
    EXPECT_EQ(swarmsSent(), 1u);
    // After 26 s the tree may start a swarm again.
    clock.now = start + 26.05;
    frame(0.1f);
    flushLink();
    EXPECT_EQ(swarmsSent(), 2u);

    // The other player's swarm beside the bush shows at the bush, and nothing goes back.
    screen->birds.clear();
    ASSERT_TRUE(other.send(json{{"t", "bird_swarm"}, {"x", bush->x + 2.0f}, {"z", bush->z}}));
    ASSERT_TRUE(framesUntil([&] { return !screen->birds.empty(); }));
    // The flock's centre, one frame into its flight: at the bush, not 2 units off where the message put it.
    float cx = 0.0f;
    float cz = 0.0f;
    for (const Bird& b : screen->birds) {
        cx += b.x / static_cast<float>(screen->birds.size());
        cz += b.z / static_cast<float>(screen->birds.size());
    }
    // Averaging evens out the random scatter of the birds. A flock left at the reported point
    // would have its centre about 2 units from the bush, well outside this limit.
    EXPECT_LE(std::hypot(cx - bush->x, cz - bush->z), 1.0f);
    flushLink();
    // A swarm received from another player is shown but not sent on; otherwise two screens could
    // pass it back and forth.
    EXPECT_EQ(swarmsSent(), 2u);
    other.close();
}

TEST_F(ArenaEffectsLive, AfterTenScriptedMinutesOnlyLiveEntriesRemain) {
    constexpr int64_t kOther = 777;
    const auto enemyId = [](int cycle) { return 5000 + cycle; };
    // The highest count seen of each kind. Without these, the closing checks would also pass if no
    // entry had ever been made.
    struct Seen {
        std::size_t status = 0, sleep = 0, numbers = 0, marks = 0, pools = 0, playerSeen = 0;
    } most;
    const double start = clock.now;
    // 60 cycles of 20 half-second steps make the 600 s checked below.
    for (int cycle = 0; cycle < 60; ++cycle) {
        std::vector<std::string> batch;
        const auto add = [&](json m) { batch.push_back(m.dump()); };
        const int32_t last = enemyId(cycle - 1);
        // Each creature goes through four cycles: spawned, hit down to 40, killed, removed.
        // Creature 5000 appears in cycle 0, is hurt in 1, dies in 2 and leaves in 3, so creatures
        // at different stages are always present together after the start.
        if (cycle >= 1) {
            add({{"t", "enemy_dmg"}, {"id", last}, {"dmg", 40}, {"hp", 40}, {"max", 80}});
            add({{"t", "net_apply"}, {"enemy_id", last}, {"victim_id", 0}, {"duration_sec", 4}});
            add({{"t", "sleep_spawn"}, {"enemy_id", last}, {"duration_sec", 6}});
        }
        if (cycle >= 2) {
            add({{"t", "enemy_dmg"}, {"id", enemyId(cycle - 2)}, {"dmg", 40}, {"hp", 0}, {"max", 80}});
            if (cycle % 2 == 0) add({{"t", "sleep_clear"}, {"enemy_id", enemyId(cycle - 2)}});
        }
        if (cycle >= 3) add({{"t", "object_destroyed"}, {"kind", "enemy"}, {"id", enemyId(cycle - 3)}});
        add({{"t", "xandira_poison"}, {"victim_id", kOwnId}, {"duration_sec", 3 + cycle % 7}});
        add({{"t", "belrok_whip"}, {"caster_id", kOther}, {"duration_sec", 2}});
        add({{"t", "player_blind"}, {"enemy_id", last}, {"duration_sec", 5}});
        // Dust lasts 12 s and a cycle 10, so one effect is still running when the next arrives.
        add({{"t", "player_dust"}, {"victim_id", kOther}, {"duration_sec", 12}});
        add({{"t", "flame_spawn"}, {"id", kOther}, {"x", cycle % 5}, {"z", -3}});
        // The other player's health goes from 100 to 90, and in the third cycle the player leaves.
        // The records kept for players are thus made and cleared over and over.
        if (cycle % 3 == 2) {
            add({{"t", "player_left"}, {"id", kOther}});
        } else {
            add({{"t", "state"}, {"id", kOther}, {"x", 6}, {"z", -6}, {"hp", 100 - 10 * (cycle % 3)}, {"max", 100}});
        }
        // The spawn comes last in the batch, so once this creature is in the world the messages
        // before it have been received too. The wait below relies on that order.
        add({{"t", "object_spawn"}, {"kind", "enemy"}, {"id", enemyId(cycle)}, {"type", "wolf"}, {"x", cycle % 9},
             {"z", 8}, {"hp", 80}, {"max", 80}});
        ASSERT_TRUE(arenaServer.pushMany(link, batch));
        ASSERT_TRUE(framesUntil([&] { return screen->world.enemies.count(enemyId(cycle)) == 1; })) << cycle;
        for (int step = 0; step < 20; ++step) {
            clock.now += 0.5;
            frame(0.5f);
            // Taken after every frame, because short-lived entries can come and go within one
            // cycle.
            most.status = std::max(most.status, screen->statusEffects.size());
            most.sleep = std::max(most.sleep, screen->sleepEffects.size());
            most.numbers = std::max(most.numbers, screen->damageNumbers.size());
            most.marks = std::max(most.marks, screen->bloodMarks.size());
            most.pools = std::max(most.pools, screen->bloodPools.size());
            most.playerSeen = std::max(most.playerSeen, screen->playerHpSeen.size());
        }
    }
    ASSERT_GE(clock.now - start, 600.0);

    // Every kind of entry came and went.
    EXPECT_GT(most.status, 0u);
    EXPECT_GT(most.sleep, 0u);
    EXPECT_GT(most.numbers, 0u);
    EXPECT_GT(most.marks, 0u);
    EXPECT_GT(most.pools, 0u);
    EXPECT_GT(most.playerSeen, 0u);

    const double now = clock.now;
    // The comparison is strict, since an entry ending exactly now should already be gone.
    for (const StatusEffect& s : screen->statusEffects) EXPECT_GT(s.endAt, now) << "status kind " << s.kind;
    for (const SleepEffect& s : screen->sleepEffects) EXPECT_GT(s.endAt, now);
    for (const auto& [key, number] : screen->damageNumbers) EXPECT_GT(number.endTime, now) << key;
    // The remaining records are tied to presence instead of time: each id must still belong to a
    // creature or player in the world.
    for (int32_t id : screen->bloodMarks) EXPECT_EQ(screen->world.enemies.count(id), 1u) << id;
    for (const auto& [id, hp] : screen->enemyHpSeen) EXPECT_EQ(screen->world.enemies.count(id), 1u) << id;
    for (const auto& [id, hp] : screen->playerHpSeen) EXPECT_EQ(screen->world.players.count(id), 1u) << id;
    for (int64_t id : screen->playerPoolDone) EXPECT_EQ(screen->world.players.count(id), 1u) << id;
    EXPECT_LE(screen->bloodMarks.size(), 3u) << "the dead creatures still in the world";
}

}  // namespace effects_test
