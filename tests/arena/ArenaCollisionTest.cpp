// The ground rules of walking, without a link: decor shapes and capsules,
// pushing out, footprints, the overlay, figures in the way, hole slots and
// exits, and the spawn placement with its log line, on a seeded generator.
#include "arena/world/WorldRules.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/gfx/HeldWorkers.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using arena_test::ArenaFixture;
using testing_support::LogCapture;

constexpr float kPiF = 3.14159265358979f;

DecorObject holeAt(float x, float z, float scale = 4.0f) {
    DecorObject d;
    d.x = x;
    d.z = z;
    d.scale = scale;
    d.isImage = true;
    d.isHole = true;
    d.modelPath = "/assets/images/decor/LochOffen.png";
    return d;
}

TEST(DecorShapes, PathsPickTheirCapsuleForm) {
    const struct {
        const char* path;
        DecorShape shape;
    } cases[] = {
        {"assets/models/decor/Steinwand_02.glb", DecorShape::Wall},
        {"assets/models/decor/STEINWAND.GLB", DecorShape::Wall},
        {"assets/models/decor/stone-wall.glb", DecorShape::Wall},
        {"assets/models/decor/stone_wall.glb", DecorShape::Plain},  // "_" is a word character
        {"assets/models/decor/wall.glb", DecorShape::Wall},
        {"assets/models/decor/Mauer.glb", DecorShape::Wall},
        {"assets/models/decor/wallnut.glb", DecorShape::Plain},
        {"assets/models/decor/drywall.glb", DecorShape::Plain},
        {"assets/models/decor/tanne.glb", DecorShape::Tree},
        {"assets/models/decor/grass3.glb", DecorShape::Bush},
        {"assets/models/decor/fels.glb", DecorShape::Plain},
    };
    for (const auto& c : cases) EXPECT_EQ(decorShapeOf(c.path), c.shape) << c.path;
}

TEST(DecorShapes, CrateRadiusOfAModelStillLoading) {
    EXPECT_NEAR(decorRadius(nullptr, 0.72f), 1.19f, 1e-5f);
    EXPECT_NEAR(decorRadius(nullptr, 5.0f), 1.19f, 1e-5f);
}

TEST(DecorShapes, LongThinWallGetsAThinCapsule) {
    DecorObject wall;
    wall.scale = 0.72f;
    // 10 units long, 0.5 deep: big / small = 20.
    const DecorCapsule c =
        buildDecorCapsule(wall, "assets/models/decor/steinwand.glb", glm::vec3(-5.0f, 0.0f, -0.25f), glm::vec3(5.0f, 2.0f, 0.25f));
    EXPECT_EQ(c.alongX, 1);
    EXPECT_NEAR(c.halfExtent, 3.6f, 1e-4f);
    EXPECT_NEAR(c.radiusBase, 0.25f * 0.62f * 0.72f * 0.55f, 1e-5f);
    EXPECT_NEAR(c.halfLength, 3.6f - 0.0614f, 1e-3f);
    EXPECT_NEAR(c.radius, 0.08f + 0.14f / 0.72f, 1e-5f);

    // A bush of the same box replaces both factors; a tree likewise.
    const DecorCapsule bush = buildDecorCapsule(wall, "assets/models/decor/busch.glb", glm::vec3(-5.0f, 0.0f, -0.25f),
                                                glm::vec3(5.0f, 2.0f, 0.25f));
    EXPECT_NEAR(bush.halfExtent, 5.0f * 0.30f, 1e-4f);
    EXPECT_NEAR(bush.radiusBase, 0.25f * 0.26f, 1e-5f);
    const DecorCapsule tree = buildDecorCapsule(wall, "assets/models/decor/baum.glb", glm::vec3(-1.0f, 0.0f, -2.0f),
                                                glm::vec3(1.0f, 2.0f, 2.0f));
    EXPECT_EQ(tree.alongX, 0);
    EXPECT_NEAR(tree.halfExtent, 2.0f * 0.38f, 1e-4f);
    EXPECT_NEAR(tree.radiusBase, 1.0f * 0.32f, 1e-5f);
}

TEST(DecorShapes, CapsuleFollowsTheObjectsRotation) {
    DecorObject wall;
    wall.x = 10.0f;
    wall.z = -4.0f;
    wall.scale = 1.0f;
    wall.rotation = kPiF / 2.0f;  // the long model x axis now runs along world z
    const DecorCapsule c =
        buildDecorCapsule(wall, "assets/models/decor/mauer.glb", glm::vec3(-5.0f, 0.0f, -0.25f), glm::vec3(5.0f, 1.0f, 0.25f));
    EXPECT_TRUE(capsuleContains(c, 10.0f, -4.0f + 3.0f));
    EXPECT_TRUE(capsuleContains(c, 10.0f, -4.0f - 3.0f));
    EXPECT_FALSE(capsuleContains(c, 10.0f + 3.0f, -4.0f));
    EXPECT_FALSE(capsuleContains(c, 10.0f, -4.0f + 4.5f));
}

TEST(HoleSlots, NearestEdgeAndThirds) {
    FightRect rect;  // 65 on every side: thirds at +-21.67
    const struct {
        float x, z;
        const char* slot;
    } cases[] = {
        {0.0f, 62.0f, "top_mid"},       {-21.7f, 62.0f, "top_left"},     {-21.6f, 62.0f, "top_mid"},
        {21.7f, 62.0f, "top_right"},    {0.0f, -62.0f, "bottom_mid"},    {30.0f, -62.0f, "bottom_right"},
        {62.0f, 0.0f, "right_mid"},     {-62.0f, 5.0f, "left_mid"},      {-62.0f, 60.0f, "left_mid"},
        {65.0f, 65.0f, "top_right"},  // a tie keeps the earlier side
        {-65.0f, -65.0f, "bottom_left"},
    };
    for (const auto& c : cases) EXPECT_EQ(holeSlot(c.x, c.z, rect), c.slot) << c.x << ", " << c.z;
}

// A screen that never draws: the tests call its methods and set its members.
class WalkRules : public ArenaFixture {
protected:
    ArenaScreen& bare(int32_t arena = 63) {
        ArenaScreen& s = enter(arena);
        s.worldRng.seed(7);
        return s;
    }
};

TEST_F(WalkRules, StandingOnTheCoreSegmentPushesSideways) {
    ArenaScreen& s = bare();
    DecorObject wall;
    wall.x = 5.0f;
    wall.z = 5.0f;
    wall.scale = 2.0f;
    wall.modelPath = "mauer.glb";
    s.decor = {wall};
    s.decorCapsules = {buildDecorCapsule(wall, "assets/models/objects/mauer.glb", glm::vec3(-3.0f, 0.0f, -0.5f),
                                         glm::vec3(3.0f, 1.0f, 0.5f))};
    s.decorClass = {1};
    s.spawned = true;
    s.playerX = 5.5f;
    s.playerZ = 5.0f;
    s.resolveOverlaps(false);
    const DecorCapsule& c = s.decorCapsules[0];
    EXPECT_NEAR(s.playerX, 5.5f, 1e-4f);
    EXPECT_NEAR(s.playerZ, 5.0f + (c.radius + 0.05f) * 2.0f, 1e-4f);
    EXPECT_FALSE(capsuleContains(c, s.playerX, s.playerZ));
    EXPECT_TRUE(s.isBlocked(5.5f, 5.0f));
    EXPECT_FALSE(s.isBlocked(5.5f, 7.0f));
}

TEST_F(WalkRules, OverlayCellsAroundTheArenasEdge) {
    ArenaScreen& s = bare();
    s.overlayWidth = 150;
    s.overlayHeight = 150;
    s.overlayCells.assign(150u * 150u, 0);
    s.overlayCells[75u * 150u + 0u] = 255;    // column 0 of row 75
    s.overlayCells[75u * 150u + 149u] = 255;  // the last column
    s.overlayCells[10u * 150u + 10u] = 40;    // not above 40: walkable
    const struct {
        float x, z;
        bool blocked;
    } cases[] = {
        {-75.2f, 0.5f, true},   // every probe truncates towards zero into column 0
        {-76.2f, 0.5f, false},  // every probe beyond the first column
        {74.95f, 0.5f, true},
        {75.2f, 0.5f, false},  // at or beyond +75 nothing is read
        {-64.5f, -64.5f, false},
        {0.0f, 0.0f, false},
    };
    for (const auto& c : cases) EXPECT_EQ(s.overlayBlocks(c.x, c.z), c.blocked) << c.x << ", " << c.z;
}

TEST_F(WalkRules, AnOverlayWallIsLeftByTheNearestFreeRing) {
    ArenaScreen& s = bare();
    s.overlayWidth = 150;
    s.overlayHeight = 150;
    s.overlayCells.assign(150u * 150u, 0);
    // A wall a column wide at x in [0, 1): cells of column 75.
    for (int row = 0; row < 150; ++row) s.overlayCells[static_cast<std::size_t>(row) * 150u + 75u] = 200;
    s.spawned = true;
    s.playerX = 0.5f;
    s.playerZ = 3.3f;
    s.resolveOverlaps(false);
    EXPECT_FALSE(s.overlayBlocks(s.playerX, s.playerZ));
    EXPECT_LE(std::hypot(s.playerX - 0.5f, s.playerZ - 3.3f), 12 * 0.12f + 1e-4f);
    EXPECT_NEAR(s.playerZ, 3.3f, 1e-4f);  // the first free direction is along +x or -x
    // The move test refuses the wall itself.
    EXPECT_TRUE(s.isMoveBlocked(0.5f, 0.0f));
}

TEST_F(WalkRules, RotatedWalkMaskAndHoles) {
    ArenaScreen& s = bare();
    DecorObject fence;
    fence.isImage = true;
    fence.blocksWalk = true;
    fence.scale = 2.0f;  // 2 x 2 units
    fence.maskWidth = 4;
    fence.maskHeight = 4;
    fence.maskCells.assign(16, 0);
    fence.maskCells[0] = 1;  // row 0, column 0 only
    fence.modelPath = "/assets/images/decor/zaun.png";
    DecorObject hole = fence;
    hole.isHole = true;
    hole.maskCells.assign(16, 1);
    s.decor = {fence, hole};
    const struct {
        float rotation;
        float x, z;
        bool blocked;
    } cases[] = {
        {0.0f, -0.8f, -0.8f, true},
        {0.0f, 0.8f, -0.8f, false},
        {0.0f, -0.8f, 0.8f, false},
        {kPiF / 2.0f, 0.8f, -0.8f, true},
        {kPiF / 2.0f, -0.8f, -0.8f, false},
        {kPiF / 2.0f, 0.0f, 2.0f, false},  // outside the picture
    };
    for (const auto& c : cases) {
        s.decor[0].rotation = c.rotation;
        EXPECT_EQ(s.footprintBlocks(0, c.x, c.z), c.blocked) << c.rotation << " " << c.x << ", " << c.z;
    }
    // A hole has no footprint whatever its mask and blocksWalk say.
    for (float x : {-0.8f, 0.0f, 0.8f}) EXPECT_FALSE(s.footprintBlocks(1, x, 0.0f));
}

TEST_F(WalkRules, AFootprintIsDecodedOnAWorkerThenBlocksWhereThePictureIsOpaque) {
    ArenaScreen& s = bare();
    DecorObject wall;
    wall.isImage = true;
    wall.blocksWalk = true;
    wall.scale = 8.0f;
    wall.modelPath = "/assets/images/arena/walk_block.png";
    s.decor = {wall};
    // Nothing blocks while the picture downloads and decodes.
    EXPECT_FALSE(s.footprintBlocks(0, 0.0f, 0.0f));
    ASSERT_TRUE(arena_test::waitFor([&] { return s.decor[0].maskResolved; },
                                    [&] {
                                        clock.now += 0.3;
                                        s.footprintBlocks(0, 0.0f, 0.0f);
                                    }))
        << "the footprint never resolved";
    const DecorObject& d = s.decor[0];
    ASSERT_EQ(d.maskWidth, 128);
    ASSERT_EQ(d.maskHeight, 128);
    int w = 0;
    int h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_EQ(decodeImageAsset(assetPath("assets/images/arena/walk_block.png"), w, h, rgba), 1);
    int opaque = 0;
    for (int i = 0; i < 128; ++i)
        for (int j = 0; j < 128; ++j) {
            const int row = std::min(i * h / 128, h - 1);
            const int col = std::min(j * w / 128, w - 1);
            const bool solid = rgba[(static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(col)) * 4 + 3] > 19;
            opaque += solid;
            ASSERT_EQ(d.maskCells[static_cast<std::size_t>(i) * 128 + static_cast<std::size_t>(j)] != 0, solid) << i << ", " << j;
        }
    ASSERT_GT(opaque, 0);
    ASSERT_LT(opaque, 128 * 128);
    // The centre of every solid cell, in the world, is blocked (rotation 0: u = x, v = -z).
    int solidCentres = 0;
    for (int i = 0; i < 127; ++i)
        for (int j = 0; j < 127; ++j) {
            if (d.maskCells[static_cast<std::size_t>(i) * 128 + static_cast<std::size_t>(j)] == 0) continue;
            const float u = (static_cast<float>(j) + 0.5f) / 127.0f - 0.5f;
            const float v = 0.5f - (static_cast<float>(i) + 0.5f) / 127.0f;
            ASSERT_TRUE(s.footprintBlocks(0, u * 8.0f, -v * 8.0f)) << i << ", " << j;
            ++solidCentres;
        }
    EXPECT_GT(solidCentres, 0);
    const DecorObject missing = [] {
        DecorObject m;
        m.isImage = true;
        m.blocksWalk = true;
        m.modelPath = "/assets/images/decor/nirgends.png";
        return m;
    }();
    s.decor = {missing};
    ASSERT_TRUE(arena_test::waitFor([&] { return s.decor[0].maskResolved; },
                                    [&] {
                                        clock.now += 0.3;
                                        s.footprintBlocks(0, 0.0f, 0.0f);
                                    }));
    EXPECT_TRUE(s.decor[0].maskCells.empty());
    EXPECT_FALSE(s.footprintBlocks(0, 0.0f, 0.0f));
}

// The mask a footprint must get from a picture file: alpha above 19, sampled 128 x 128.
std::vector<uint8_t> expectedFootprint(const std::string& file) {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> rgba;
    if (!decodeImageFile(file, w, h, rgba)) return {};
    std::vector<uint8_t> mask(128 * 128, 0);
    for (int i = 0; i < 128; ++i)
        for (int j = 0; j < 128; ++j) {
            const int row = std::min(i * h / 128, h - 1);
            const int col = std::min(j * w / 128, w - 1);
            mask[static_cast<std::size_t>(i) * 128 + static_cast<std::size_t>(j)] =
                rgba[(static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(col)) * 4 + 3] > 19;
        }
    return mask;
}

DecorObject walkBlockingPicture(const std::string& path) {
    DecorObject d;
    d.isImage = true;
    d.blocksWalk = true;
    d.scale = 8.0f;
    d.modelPath = path;
    return d;
}

// The frame thread asks the fetcher for the footprint's file; its job gets
// only the local path. So a job that waits behind busy workers decodes that
// file whatever the fetcher does meanwhile (here it is pointed at roots where
// the picture is missing), and never calls the fetcher from its worker.
TEST_F(WalkRules, AFootprintJobDecodesTheFileItWasGivenWhateverTheFetcherDoesMeanwhile) {
    ArenaScreen& s = bare();
    const std::string picture = assetPath("assets/images/arena/walk_block.png");
    // Downloaded into the store first: the file lies outside the local root.
    std::string local;
    ASSERT_TRUE(arena_test::waitFor([&] { return assets::request(picture, local) == assets::Code::Available; }, [] {}));
    const std::vector<uint8_t> expected = expectedFootprint(local);
    ASSERT_EQ(expected.size(), 128u * 128u);
    s.decor = {walkBlockingPicture("/assets/images/arena/walk_block.png")};
    testing_support::TempDir elsewhere;
    {
        scene_test::HeldPool held(std::chrono::seconds(30));
        ASSERT_TRUE(held.holdAll());
        EXPECT_FALSE(s.footprintBlocks(0, 0.0f, 0.0f));
        assets::configure(elsewhere.file("public"), web.server.baseUrl() + "/public", elsewhere.file("store"));
        held.release();
        EXPECT_FALSE(held.expired());
    }
    ASSERT_TRUE(arena_test::waitFor([&] { return s.decor[0].maskResolved; },
                                    [&] {
                                        clock.now += 0.3;
                                        s.footprintBlocks(0, 0.0f, 0.0f);
                                    }))
        << "the footprint never resolved";
    EXPECT_EQ(s.decor[0].maskWidth, 128);
    EXPECT_EQ(s.decor[0].maskHeight, 128);
    EXPECT_TRUE(s.decor[0].maskCells == expected) << "the footprint is not the picture's ("
                                                  << s.decor[0].maskCells.size() << " cells)";
}

// A footprint job still queued when its screen goes is cancelled, as model
// loads are: the pool never joins its workers, and a job left behind would
// run into the client's shutdown. A picture that does not decode tells by its
// warning whether its job ran; with the screen kept it does.
TEST_F(WalkRules, AFootprintJobStillQueuedWhenTheScreenGoesNeverRuns) {
    std::filesystem::create_directories(web.publicRoot() + "/assets/images/decor");
    std::ofstream(web.publicRoot() + "/assets/images/decor/kaputt.png", std::ios::binary) << "kein Bild";
    for (const bool screenStays : {true, false}) {
        ArenaScreen& s = bare();
        s.decor = {walkBlockingPicture("/assets/images/decor/kaputt.png")};
        LogCapture log;
        scene_test::HeldPool held(std::chrono::seconds(30));
        ASSERT_TRUE(held.holdAll());
        EXPECT_FALSE(s.footprintBlocks(0, 0.0f, 0.0f));
        if (!screenStays) screen.reset();
        held.release();
        EXPECT_FALSE(held.expired());
        gfx::workerPool().waitIdle();
        EXPECT_EQ(log.contains("Bild-Decode fehlgeschlagen: "), screenStays) << (screenStays ? "kept" : "closed");
        if (screenStays) {
            ASSERT_TRUE(arena_test::waitFor([&] { return s.decor[0].maskResolved; },
                                            [&] {
                                                clock.now += 0.3;
                                                s.footprintBlocks(0, 0.0f, 0.0f);
                                            }));
            EXPECT_TRUE(s.decor[0].maskCells.empty());
        }
    }
}

TEST_F(WalkRules, FiguresBlockOnlyWhileApproaching) {
    ArenaScreen& s = bare();
    Enemy wolf;
    wolf.id = 11;
    wolf.x = 0.0f;
    wolf.z = 3.0f;
    wolf.hp = 10.0;
    wolf.max = 10.0;
    s.world.enemies[11] = wolf;
    RemotePlayer other;
    other.x = 10.0f;
    other.z = 0.0f;
    other.hasPosition = true;
    s.world.players[501] = other;
    const struct {
        float fromX, fromZ, toX, toZ;
        bool blocked;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 1.6f, true},    // into the creature's 1.5
        {0.0f, 2.0f, 0.0f, 1.2f, false},   // already inside, walking out
        {0.0f, 2.0f, 0.0f, 2.2f, true},    // inside, walking further in
        {0.0f, 0.0f, 0.0f, 1.4f, false},   // still outside the 1.5
        {8.0f, 0.0f, 9.1f, 0.0f, true},    // another player's 1.0
        {9.5f, 0.0f, 9.2f, 0.0f, false},
    };
    for (const auto& c : cases) {
        s.playerX = c.fromX;
        s.playerZ = c.fromZ;
        EXPECT_EQ(s.isMoveBlocked(c.toX, c.toZ), c.blocked) << c.toX << ", " << c.toZ;
    }
    // Dead or streamed out: never in the way.
    s.world.enemies[11].hp = 0.0;
    s.playerX = 0.0f;
    s.playerZ = 0.0f;
    EXPECT_FALSE(s.isMoveBlocked(0.0f, 1.6f));
    s.world.enemies[11].hp = 10.0;
    s.world.enemies[11].streamedOut = true;
    EXPECT_FALSE(s.isMoveBlocked(0.0f, 1.6f));
    // The walk bounds.
    EXPECT_TRUE(s.isMoveBlocked(s.walkBounds.maxX + 0.01f, 0.0f));
}

// After a step the player stands clear of live figures: 0.02 past a creature's 1.5
// (only when it moved) and another player's 1.0; a figure on the very spot pushes nowhere.
TEST_F(WalkRules, OverlapsWithFiguresArePushedOut) {
    ArenaScreen& s = bare();
    s.spawned = true;
    Enemy wolf;
    wolf.id = 11;
    wolf.x = 0.0f;
    wolf.z = 0.0f;
    wolf.hp = 10.0;
    wolf.max = 10.0;
    s.world.enemies[11] = wolf;
    RemotePlayer other;
    other.x = 20.0f;
    other.z = 0.0f;
    other.hasPosition = true;
    s.world.players[501] = other;
    const struct {
        const char* name;
        float x, z;
        bool moved;
        float wantX, wantZ;
    } cases[] = {
        {"inside the creature, moved", 0.0f, 1.0f, true, 0.0f, 1.52f},
        {"inside the creature, standing", 0.0f, 1.0f, false, 0.0f, 1.0f},
        {"just outside the creature", 0.0f, 1.5f, true, 0.0f, 1.5f},
        {"on the creature's spot", 0.0f, 0.0f, true, 0.0f, 0.0f},
        {"inside another player", 20.5f, 0.0f, false, 21.02f, 0.0f},
        {"beside another player", 18.9f, 0.0f, false, 18.9f, 0.0f},
    };
    for (const auto& c : cases) {
        s.playerX = c.x;
        s.playerZ = c.z;
        s.resolveOverlaps(c.moved);
        EXPECT_NEAR(s.playerX, c.wantX, 1e-4f) << c.name;
        EXPECT_NEAR(s.playerZ, c.wantZ, 1e-4f) << c.name;
    }
    // A dead creature is no obstacle.
    s.world.enemies[11].hp = 0.0;
    s.playerX = 0.0f;
    s.playerZ = 1.0f;
    s.resolveOverlaps(true);
    EXPECT_NEAR(s.playerZ, 1.0f, 1e-4f);
}

TEST_F(WalkRules, CratesBlockAndPushByTheirRadius) {
    ArenaScreen& s = bare();
    Crate crate;
    crate.id = 4;
    crate.x = 20.0f;
    crate.z = 0.0f;
    crate.hp = 3.0;
    crate.max = 3.0;
    s.world.crates[4] = crate;
    const float r = decorRadius(s.crateModelEven ? s.crateModelEven : gfx::getModel(assetPath("assets/models/kiste.glb")),
                                s.crateScale);
    EXPECT_TRUE(s.isBlocked(20.0f + r - 0.05f, 0.0f));
    EXPECT_FALSE(s.isBlocked(20.0f + r + 0.05f, 0.0f));
    s.spawned = true;
    s.playerX = 20.0f;
    s.playerZ = 0.0f;
    s.resolveOverlaps(false);
    EXPECT_NEAR(s.playerX, 20.0f, 1e-5f);
    EXPECT_NEAR(s.playerZ, r + 0.04f, 1e-4f);
    // A broken crate is gone.
    s.world.crates[4].hp = 0.0;
    EXPECT_FALSE(s.isBlocked(20.0f, 0.0f));
}

// ---- Spawn

TEST_F(WalkRules, WithoutUsableLinesTheSpawnIsOnAnEdgeOutsideTheRectangle) {
    ArenaScreen& s = bare();
    s.fightRect = FightRect{20.0f, 20.0f, 20.0f, 20.0f};
    const std::vector<std::vector<SpawnLine>> levels = {{}, {{{3.0f, 4.0f}, {3.0f, 4.0f}}}, {{{1.0f, 1.0f}}}};
    std::set<int> sides;
    for (const auto& lines : levels) {
        for (uint32_t seed = 1; seed <= 24; ++seed) {
            s.spawnLines = lines;
            s.spawned = false;
            s.worldRng.seed(seed);
            LogCapture log;
            s.spawnLocalPlayer();
            ASSERT_TRUE(s.spawned);
            const float x = s.playerX;
            const float z = s.playerZ;
            int side = -1;
            if (z == -22.0f) side = 0;
            if (z == 22.0f) side = 1;
            if (x == -22.0f) side = 2;
            if (x == 22.0f) side = 3;
            ASSERT_NE(side, -1) << x << ", " << z;
            sides.insert(side);
            const float along = side < 2 ? x : z;
            // Spread over 120 units although the rectangle is 40 wide.
            EXPECT_LE(std::fabs(along), 60.0f);
            const float yaw[4] = {0.0f, kPiF, -kPiF / 2.0f, kPiF / 2.0f};
            EXPECT_FLOAT_EQ(s.playerYaw, yaw[side]);
            EXPECT_TRUE(s.isInSafeZone(x, z));
            EXPECT_TRUE(s.safeZoneActive);
            ASSERT_EQ(log.count("Spawn x="), 1) << log.all();
            EXPECT_TRUE(log.contains(" (Safezone)")) << log.all();
        }
    }
    EXPECT_EQ(sides.size(), 4u);
    bool wide = false;
    for (uint32_t seed = 1; seed <= 60 && !wide; ++seed) {
        s.spawnLines.clear();
        s.worldRng.seed(seed);
        s.spawnLocalPlayer();
        wide = std::fabs(s.playerZ == 22.0f || s.playerZ == -22.0f ? s.playerX : s.playerZ) > 22.0f;
    }
    EXPECT_TRUE(wide) << "edge points only ever within the rectangle's own width";
}

TEST_F(WalkRules, SpawnOnTheLinesFacesTheOriginOrAlongTheSegment) {
    ArenaScreen& s = bare();
    const struct {
        SpawnLine line;
        float yaw;
        const char* logStart;
        const char* zone;
    } cases[] = {
        {{{12.5f, -3.0f}, {12.5f, -3.0002f}}, std::atan2(-12.5f, 3.0f), "Spawn x=12.500000 z=-3.000", " (Kampfzone)"},
        {{{-0.005f, 0.0f}, {0.005f, 0.0f}}, kPiF / 2.0f, "Spawn x=", " (Kampfzone)"},  // at the origin
        {{{70.0f, 10.0f}, {70.0f, 10.0005f}}, std::atan2(-70.0f, -10.0f), "Spawn x=70.000000 z=10.000", " (Safezone)"},
    };
    for (const auto& c : cases) {
        s.spawnLines = {c.line};
        s.spawned = false;
        LogCapture log;
        s.spawnLocalPlayer();
        EXPECT_NEAR(s.playerYaw, c.yaw, 2e-3f) << c.logStart;
        EXPECT_TRUE(log.contains(c.logStart)) << log.all();
        EXPECT_TRUE(log.contains(c.zone)) << log.all();
        const float minX = std::min(c.line[0].first, c.line[1].first);
        const float maxX = std::max(c.line[0].first, c.line[1].first);
        EXPECT_GE(s.playerX, minX - 1e-5f);
        EXPECT_LE(s.playerX, maxX + 1e-5f);
    }
}

TEST_F(WalkRules, SpawnPointsFollowTheLinesLength) {
    ArenaScreen& s = bare();
    // A short and a long segment in one line, a second line beyond: every
    // point lies on one of them, and the long ones get nearly all.
    s.spawnLines = {{{0.0f, 30.0f}, {1.0f, 30.0f}, {1.0f, 50.0f}}, {{-40.0f, -10.0f}, {-40.0f, 10.0f}}};
    int onShort = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        s.worldRng.seed(seed);
        s.spawned = false;
        s.spawnLocalPlayer();
        const bool shortSeg = s.playerZ == 30.0f && s.playerX >= 0.0f && s.playerX <= 1.0f;
        const bool longSeg = s.playerX == 1.0f && s.playerZ >= 30.0f && s.playerZ <= 50.0f;
        const bool second = s.playerX == -40.0f && s.playerZ >= -10.0f && s.playerZ <= 10.0f;
        ASSERT_TRUE(shortSeg || longSeg || second) << s.playerX << ", " << s.playerZ;
        if (shortSeg) ++onShort;
    }
    // 1 of 41 units: about 5 of 200; far fewer than a per-segment choice (67) would give.
    EXPECT_LT(onShort, 25);
}

TEST_F(WalkRules, HoleExitsBesideTheMatchingHoleOrAtAFixedPoint) {
    ArenaScreen& s = bare();
    const struct {
        const char* slot;
        std::vector<DecorObject> holes;
        FightRect rect;
        float x, z, yaw;
    } cases[] = {
        {"top_mid", {holeAt(5.0f, 60.0f), holeAt(-62.0f, 3.0f)}, FightRect{}, 5.0f, 62.5f, kPiF},
        {"top_mid", {holeAt(-40.0f, 62.0f), holeAt(40.0f, 62.0f), holeAt(30.0f, 62.0f)}, FightRect{}, 30.0f, 64.5f, kPiF},
        {"top_mid", {holeAt(0.0f, 66.0f)}, FightRect{}, 0.0f, 67.0f, kPiF},  // not beyond the exit line
        {"left_mid", {holeAt(-62.0f, 3.0f)}, FightRect{}, -64.5f, 3.0f, -kPiF / 2.0f},
        {"right_mid", {holeAt(66.0f, -4.0f)}, FightRect{}, 67.0f, -4.0f, kPiF / 2.0f},
        {"bottom_right", {holeAt(30.0f, -62.0f)}, FightRect{}, 30.0f, -64.5f, 0.0f},
        {"top_left", {}, FightRect{}, -130.0f / 3.0f, 67.0f, kPiF},
        {"bottom_right", {holeAt(0.0f, 62.0f)}, FightRect{}, 130.0f / 3.0f, -67.0f, 0.0f},  // no hole on that side
        {"right_mid", {}, FightRect{}, 67.0f, 0.0f, kPiF / 2.0f},
        {"top_right", {}, FightRect{20.0f, 20.0f, 20.0f, 20.0f}, 40.0f, 22.0f, kPiF},  // at least 120 wide
    };
    for (const auto& c : cases) {
        s.decor = c.holes;
        s.fightRect = c.rect;
        app.session.exitPending = true;
        app.session.exitSlot = c.slot;
        ASSERT_TRUE(s.placeAtHoleExit());
        EXPECT_FALSE(app.session.exitPending);
        EXPECT_NEAR(s.playerX, c.x, 1e-3f) << c.slot;
        EXPECT_NEAR(s.playerZ, c.z, 1e-3f) << c.slot;
        EXPECT_FLOAT_EQ(s.playerYaw, c.yaw) << c.slot;
    }
    EXPECT_FALSE(s.placeAtHoleExit());
}

TEST_F(WalkRules, HoleClicksAndEntry) {
    ArenaScreen& s = bare();
    s.decor = {holeAt(0.0f, -62.0f), holeAt(62.0f, 0.0f)};
    s.spawned = true;
    s.playerX = 0.0f;
    s.playerZ = -50.0f;

    // Closed holes take no click.
    s.markHoleTarget(glm::vec3(0.5f, 0.0f, -62.5f));
    EXPECT_FALSE(s.holeClicked);
    s.holesOpen = true;
    s.markHoleTarget(glm::vec3(2.5f, 0.0f, -62.0f));  // radius 2 for scale 4
    EXPECT_FALSE(s.holeClicked);
    s.markHoleTarget(glm::vec3(1.5f, 0.0f, -62.5f));
    EXPECT_TRUE(s.holeClicked);
    EXPECT_TRUE(s.moveTargetActive);
    EXPECT_FLOAT_EQ(s.moveTargetX, 0.0f);
    EXPECT_FLOAT_EQ(s.moveTargetZ, -62.0f);

    // Not standing in it yet: nothing.
    s.holeTeleportDest = 61;
    s.checkHoleEntry();
    EXPECT_FALSE(s.holeTransferStarted);

    // Standing in a hole without the click: nothing either.
    s.playerZ = -61.0f;
    s.holeClicked = false;
    s.checkHoleEntry();
    EXPECT_FALSE(s.holeTransferStarted);
    EXPECT_FALSE(s.switching);

    // Clicked and standing in it: the teleport's destination first.
    s.holeClicked = true;
    s.checkHoleEntry();
    EXPECT_TRUE(s.holeTransferStarted);
    EXPECT_TRUE(s.switching);
    EXPECT_TRUE(app.session.exitPending);
    EXPECT_EQ(app.session.exitSlot, "bottom_mid");
}

TEST_F(WalkRules, HoleDestinationComesFromTheListThenTheHint) {
    const struct {
        int32_t teleport;
        std::vector<int32_t> listed;
        int32_t hint;
        std::set<int32_t> allowed;  // empty: no transfer, the list is asked for
    } cases[] = {
        {0, {2, 3, 4}, 9, {2, 3, 4}},
        {63, {2}, 9, {2}},  // a teleport into this very arena counts for nothing
        {0, {}, 9, {9}},
        {0, {0}, 9, {9}},  // a listed 0 is no destination
        {0, {}, 63, {}},
        {0, {}, 0, {}},
    };
    for (const auto& c : cases) {
        ArenaScreen& s = bare(63);
        s.decor = {holeAt(0.0f, -62.0f)};
        s.spawned = true;
        s.playerX = 0.0f;
        s.playerZ = -62.0f;
        s.holesOpen = true;
        s.holeClicked = true;
        s.holeTeleportDest = c.teleport;
        s.holeArenaIds = c.listed;
        s.world.nextArenaHint = c.hint;
        s.arenaListAnswered = false;
        s.arenaListLoading = false;
        s.checkHoleEntry();
        if (c.allowed.empty()) {
            EXPECT_FALSE(s.holeTransferStarted);
            EXPECT_TRUE(s.arenaListLoading) << "the list is asked for";
            continue;
        }
        ASSERT_TRUE(s.holeTransferStarted);
        // The switch books the destination as the new arena.
        ASSERT_TRUE(arena_test::waitFor([&] { return !web.bookings("arena_switch_bundle").empty(); },
                                        [&] { frame(); }));
        const int32_t dest = web.bookings("arena_switch_bundle").back().value("current_arena_id", -1);
        EXPECT_TRUE(c.allowed.count(dest)) << dest;
        web.server.clearRequests();
    }
}

}  // namespace
