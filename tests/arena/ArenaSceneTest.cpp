// The arena's scene, camera and weather on the test clock, read from the
// scene's queues: floor, decor, crates, coins, pickups, creatures, players,
// the own gladiator and its marks, shadows by preset, weather and its tint.
#include "arena/world/ModelNaming.h"
#include "tests/arena/ArenaSceneSupport.h"
#include "tests/support/LogCapture.h"

#include <glm/ext/matrix_clip_space.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

namespace {

using namespace arena_test;

constexpr float kPi = 3.14159265f;

// Adds counters over the quads latched by the last sceneFrame. They read the finished frame's
// queues, so a test must draw after changing the world and before counting. Quads queued through
// inScene belong to the open scene and are read with queuedQuads instead.
class ArenaScene : public ArenaSceneFixture {
protected:
    // Counts the quads flagged as blobs, the flat shadows under figures, so a preset's shadows can
    // be checked as a number per frame.
    int blobs() const {
        int n = 0;
        for (const gfx::QuadDraw& q : drawnQuads()) n += q.blob ? 1 : 0;
        return n;
    }
    // Counts the quads that carry the given effect number. Blobs are left out even when their
    // effect field matches, so shadows under figures never raise the count.
    int effectQuads(int effect) const {
        int n = 0;
        for (const gfx::QuadDraw& q : drawnQuads()) n += q.effect == effect && !q.blob ? 1 : 0;
        return n;
    }
    // Frames of the whole scene until done holds.
    bool sceneUntil(const std::function<bool()>& done) {
        sceneFrame();  // the queues of an earlier frame never answer
        // Each further check is preceded by a fresh frame, because files load in the background
        // and a finished one only reaches the queues when the scene is drawn again.
        return waitFor(done, [&] { sceneFrame(); });
    }
};

// Checks the camera in four steps on one screen: where it snaps to, how it eases, that it keeps
// snapping before the spawn, and that pickGround undoes the projection. The steps share the
// screen's flags, so each one sets cameraPlaced, spawned or movedThisFrame again where it depends
// on them.
TEST_F(ArenaScene, CameraFramesTheArenaAndPicksTheGround) {
    struct Case {
        const char* what;
        ImVec2 display;
        float playerX, playerZ;
        float viewHeight;
        glm::vec3 eye;
    };
    // The eye stands 50 above and 50 in front (+z) of the point it follows, and that point is held
    // within x 25 and z -35 to 35. A player at z -4 gives eye z 46; one at z -60 is followed only
    // to -35, which gives 15; one at z 70 only to 35, which gives 85.
    const Case cases[] = {
        {"16:9", {1920.0f, 1080.0f}, 0.0f, 0.0f, 45.714287f, {0.0f, 50.0f, 50.0f}},
        {"21:9", {2520.0f, 1080.0f}, 3.0f, -4.0f, 40.0f, {3.0f, 50.0f, 46.0f}},
        {"player beyond x 25", {1920.0f, 1080.0f}, 60.0f, 0.0f, 45.714287f, {25.0f, 50.0f, 50.0f}},
        {"player at z -60", {1920.0f, 1080.0f}, 0.0f, -60.0f, 45.714287f, {0.0f, 50.0f, 15.0f}},
        {"player at z 70", {1920.0f, 1080.0f}, 0.0f, 70.0f, 45.714287f, {0.0f, 50.0f, 85.0f}},
        {"minimised", {1920.0f, 0.0f}, 0.0f, 0.0f, 40.0f, {0.0f, 50.0f, 50.0f}},
    };
    for (const Case& c : cases) {
        // An unplaced camera jumps to its goal in a single update. Without this reset each case
        // would ease away from the eye of the case before, and the exact positions below would not
        // hold.
        screen->cameraPlaced = false;
        screen->spawned = true;
        screen->playerX = c.playerX;
        screen->playerZ = c.playerZ;
        screen->updateCamera(1.0f / 60.0f, c.display);
        // A minimised window has height 0. Taking at least 1 keeps the aspect finite, here 1920 /
        // 1 = 1920, and the view height then stays at 40.
        const float aspect = c.display.x / std::max(c.display.y, 1.0f);
        // In an orthographic matrix the diagonal holds 2 / extent, so 2 / m[1][1] gives back the
        // visible height in world units and 2 / m[0][0] the width. At 16:9 that is 45.714 high and
        // 45.714 * 1.7778 = 81.27 wide.
        EXPECT_NEAR(2.0f / screen->cameraProj[1][1], c.viewHeight, 1e-3f) << c.what;
        EXPECT_NEAR(2.0f / screen->cameraProj[0][0], c.viewHeight * aspect, 1e-2f) << c.what;
        // These two depth terms belong to a near plane of 1 and a far plane of 1000: -2 / (1000 -
        // 1) and -(1000 + 1) / (1000 - 1).
        EXPECT_NEAR(screen->cameraProj[2][2], -2.0f / 999.0f, 1e-6f) << c.what;
        EXPECT_NEAR(screen->cameraProj[3][2], -1001.0f / 999.0f, 1e-5f) << c.what;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(screen->cameraEye[i], c.eye[i], 1e-4f) << c.what << " axis " << i;
        // The sum of a view and a projection entry is finite only if both are, so one check covers
        // the two matrices; infinities of opposite sign would give NaN and fail as well.
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row) EXPECT_TRUE(std::isfinite(screen->cameraView[col][row] + screen->cameraProj[col][row]));
        EXPECT_TRUE(screen->cameraPlaced) << c.what;
    }

    // Standing still after a push, the camera covers 90% of the way in 0.36 s at 60 and at 30 frames a second.
    for (const float rate : {60.0f, 30.0f}) {
        // The first update after this reset snaps the eye to x 0. Only then is the player set to x
        // 20 with movedThisFrame off, as a push would do it, so that the following updates ease
        // instead of snapping.
        screen->cameraPlaced = false;
        screen->playerX = 0.0f;
        screen->playerZ = 0.0f;
        screen->movedThisFrame = false;
        screen->updateCamera(1.0f / rate, ImVec2(1920.0f, 1080.0f));
        screen->playerX = 20.0f;
        // 0.36 s is 21.6 frames at 60 a second, rounded to 22, and 10.8 frames at 30, rounded to
        // 11. One is taken off each, which leaves 21 and 10 easing steps.
        const int frames = static_cast<int>(std::lround(0.36f * rate)) - 1;
        for (int i = 0; i < frames; ++i) screen->updateCamera(1.0f / rate, ImVec2(1920.0f, 1080.0f));
        // What is left of the way shrinks by 0.9 per sixtieth of a second, whatever the frame
        // rate. At 60 frames a second 21 steps leave 0.9^21 = 0.109, so the eye is at 17.81; at 30
        // frames 10 steps count as 20, leaving 0.9^20 = 0.122 and the eye at 17.57.
        EXPECT_NEAR(screen->cameraEye.x, 20.0f * (1.0f - std::pow(0.9f, static_cast<float>(frames) * 60.0f / rate)), 1e-3f);
        EXPECT_GT(screen->cameraEye.x, 17.5f) << rate;
        EXPECT_LT(screen->cameraEye.x, 18.5f) << rate;
        // The player still stands at x 20 while the eye lags about two units behind. With
        // movedThisFrame set, a single update must close that gap completely.
        screen->movedThisFrame = true;
        screen->updateCamera(1.0f / rate, ImVec2(1920.0f, 1080.0f));
        EXPECT_FLOAT_EQ(screen->cameraEye.x, 20.0f) << "a walking player is followed rigidly";
    }
    // Before the spawn the camera keeps snapping.
    screen->spawned = false;
    // With spawned off, an update must leave cameraPlaced false, so the next one snaps again and
    // the camera does not glide in from a place the player never stood.
    screen->cameraPlaced = false;
    screen->movedThisFrame = false;
    screen->updateCamera(0.016f, ImVec2(1920.0f, 1080.0f));
    EXPECT_FALSE(screen->cameraPlaced);

    // The ground pick inverts the scene's own projection.
    screen->spawned = true;
    // The snap now happens inside the first inScene call, which updates the camera itself. The
    // player then stays put, so all three ground points are projected through the same view.
    screen->cameraPlaced = false;
    screen->playerX = 4.0f;
    screen->playerZ = -7.0f;
    for (const glm::vec3 ground : {glm::vec3(4.0f, 0.0f, -7.0f), glm::vec3(-20.0f, 0.0f, 3.0f), glm::vec3(30.0f, 0.0f, -25.0f)}) {
        ImVec2 at;
        // worldToScreen needs a scene that was opened with the camera, hence the call inside
        // inScene. An ASSERT in the callback leaves only the callback, not the test.
        inScene([&] { ASSERT_TRUE(gfx::worldToScreen(screen->scene, ground, at)); });
        // Starts far from all three expected points, so a pick that returned true without writing
        // its result would fail the comparisons.
        glm::vec3 picked(99.0f);
        ASSERT_TRUE(screen->pickGround(at, picked));
        EXPECT_NEAR(picked.x, ground.x, 1e-2f);
        EXPECT_NEAR(picked.y, 0.0f, 1e-4f);
        EXPECT_NEAR(picked.z, ground.z, 1e-2f);
    }
    glm::vec3 untouched(5.0f);
    // A viewport of no size cannot be mapped to a ray. The pick must refuse and leave its output
    // as it was, which the last check of this test reads back as 5.
    screen->sceneViewportMax = screen->sceneViewportMin;
    EXPECT_FALSE(screen->pickGround(ImVec2(10.0f, 10.0f), untouched));
    screen->sceneViewportMax = ImVec2(100.0f, 100.0f);
    // The eye is 5 above the ground and looks level along -z. In an orthographic view the rays
    // share the view's direction, so none of them ever reaches height 0.
    screen->cameraView = glm::lookAt(glm::vec3(0.0f, 5.0f, 0.0f), glm::vec3(0.0f, 5.0f, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    screen->cameraProj = glm::ortho(-10.0f, 10.0f, -10.0f, 10.0f, 1.0f, 100.0f);
    EXPECT_FALSE(screen->pickGround(ImVec2(50.0f, 50.0f), untouched)) << "a ray parallel to the ground";
    EXPECT_EQ(untouched, glm::vec3(5.0f));
}

// Draws one frame with a crate, coin or pickup for each case and reads the counts from the queues,
// then goes through the floor textures one by one.
TEST_F(ArenaScene, FloorCratesCoinsAndPickups) {
    // Loaded before anything is drawn, because the counts below are taken after a single frame; a
    // model still loading would be missing from the queue.
    for (const char* m : {"assets/models/kiste.glb", "assets/models/kiste2.glb", "assets/models/items/gold.glb",
                          "assets/models/schild.glb"})
        loaded(m);
    ArenaWorld& w = screen->world;
    // An id decides the crate's look: odd ids use kiste2.glb, even ones kiste.glb. Crates 8 and 9
    // are both at 0, and only the maximum tells them apart: 0 of 0 is drawn, 0 of 100 is gone.
    w.crates[7] = Crate{7, 1.0f, 2.0f, 50.0, 100.0};
    w.crates[8] = Crate{8, 3.0f, 4.0f, 0.0, 0.0};     // no maximum: drawn
    w.crates[9] = Crate{9, 5.0f, 6.0f, 0.0, 100.0};   // destroyed: not drawn
    Coin gold;
    gold.crateId = 1;
    // Coin kinds are compared with their case: "gold" is the gold coin, while "Gold" below is the
    // silver one.
    gold.kind = "gold";
    w.coins[1] = gold;
    Coin other;
    other.crateId = 2;
    other.kind = "Gold";  // silver; its file is not in the stand-in's tree: a tinted square
    w.coins[2] = other;
    SkillPickup shield;
    shield.name = "Mutige Abwehr";
    w.skillPickups["a"] = shield;
    screen->floorTexture = "";
    // The length of this frame is used by the spin checks: coins and pickups turn by 3 radians a
    // second, so 0.1 s gives 0.3.
    sceneFrame(0.1f);

    EXPECT_EQ(countModel(drawnModels(), "assets/models/kiste2.glb"), 1) << "crate 7 is odd";
    EXPECT_EQ(countModel(drawnModels(), "assets/models/kiste.glb"), 1) << "crate 8 is even; crate 9 is destroyed";
    EXPECT_EQ(countModel(drawnModels(), "assets/models/items/gold.glb"), 1);
    EXPECT_EQ(countModel(drawnModels(), "assets/models/schild.glb"), 1);
    const gfx::ModelDraw* crate = findModel(drawnModels(), "assets/models/kiste2.glb");
    ASSERT_NE(crate, nullptr);
    // Column 3 of the matrix is the position, so [3][1] is the height. The crate's origin is
    // lifted by 0.75 of its scale.
    EXPECT_NEAR(crate->transform[3][1], screen->crateScale * 0.75f, 1e-5f);
    EXPECT_NEAR(w.coins[1].spin, 0.3f, 1e-5f);
    EXPECT_NEAR(w.skillPickups["a"].spin, 0.3f, 1e-5f);

    // The plain floor: the first quad, 150 x 150, lying on the ground, green, opaque and lit.
    ASSERT_FALSE(drawnQuads().empty());
    // A reference into the latched queue, good only until the next frame is drawn; the checks on
    // it are therefore finished before the floor texture loop starts.
    const gfx::QuadDraw& floor = drawnQuads().front();
    EXPECT_EQ(floor.texture, 0u);
    EXPECT_FALSE(floor.blended);
    EXPECT_FALSE(floor.unlit);
    EXPECT_NEAR(floor.colour.g, gfx::hexToLinear(0x3D5C28, 1.0f).g, 1e-5f);
    // The length of a matrix column is the scale along that axis. It survives the rotation that
    // lays the floor down, so it can be compared with 150 directly.
    EXPECT_NEAR(glm::length(glm::vec3(floor.transform[0])), 150.0f, 1e-3f);
    // The silver coin's stand-in square, tinted silver.
    bool silverSquare = false;
    // Queue colours are linear, so the expected silver goes through hexToLinear before the
    // comparison. The red channel is enough to tell this square from the green floor, and texture
    // 0 means it has no picture.
    for (const gfx::QuadDraw& q : drawnQuads())
        if (q.texture == 0 && !q.blob && std::fabs(q.colour.r - gfx::hexToLinear(0xC0C0C0, 1.0f).r) < 1e-5f) silverSquare = true;
    EXPECT_TRUE(silverSquare);

    // Floor textures: lavagestein in any case tiles ten times; a web address falls back to the plain colour.
    struct FloorCase {
        const char* texture;
        bool textured;
        float uv;
    };
    writePicture("assets/textures/LavaGestein.png");
    // The repeat is chosen by the file name without regard to case, so LavaGestein.png gets 10
    // tiles, each 150 / 10 = 15 units wide. The web address contains lavagestein too, yet keeps a
    // repeat of 1, because it is turned down as a texture first.
    const FloorCase floors[] = {{"assets/images/deko/fliesen.png", true, 1.0f},
                                {"assets/textures/LavaGestein.png", true, 10.0f},
                                {"http://example.invalid/lavagestein.png", false, 1.0f},
                                {"//cdn/x.png", false, 1.0f}};
    for (const FloorCase& f : floors) {
        screen->floorTexture = f.texture;
        // A picture on disk arrives some frames later, so the textured rows wait for a handle
        // other than 0. The refused addresses are judged after one frame, since nothing is
        // expected to arrive for them.
        if (f.textured)
            ASSERT_TRUE(sceneUntil([&] { return !drawnQuads().empty() && drawnQuads().front().texture != 0; })) << f.texture;
        else
            sceneFrame();
        EXPECT_EQ(drawnQuads().front().texture != 0, f.textured) << f.texture;
        EXPECT_FLOAT_EQ(drawnQuads().front().uvScale.x, f.uv) << f.texture;
    }
}

// The scene keeps each decor object's model or picture by its index; a level
// that puts another file at the same index must draw the new file, not the old.
// Coin kinds are the server's words: a stream of made-up ones keeps the
// per-kind model table small, and a real kind among them is still drawn.
TEST_F(ArenaScene, MadeUpCoinKindsDoNotGrowTheModelTable) {
    loaded("assets/models/items/gold.glb");
    ArenaWorld& w = screen->world;
    // The real kind sits at id 150, so 150 made-up kinds have smaller ids and 149 larger ones.
    // Gold must still be drawn with that much noise on both sides of it.
    for (int32_t i = 0; i < 300; ++i) {
        Coin c;
        c.crateId = i;
        c.kind = i == 150 ? "gold" : "kind" + std::to_string(i);
        w.coins[i] = c;
    }
    // Repeated because the limit has to hold from frame to frame: the same 300 coins are asked for
    // again each time, and gold must not be pushed out by the others.
    for (int frame = 0; frame < 3; ++frame) {
        sceneFrame(0.1f);
        EXPECT_LE(screen->coinModels.size(), 16u);
        EXPECT_EQ(countModel(drawnModels(), "assets/models/items/gold.glb"), 1);
    }
}

// Puts one decor object at index 0, waits until it is seen, replaces it at the same index and
// waits again. The cases cover the four changes between models and pictures, since each may leave
// something behind from the earlier object.
TEST_F(ArenaScene, DecorReplacedAtTheSameIndexDrawsTheNewFile) {
    const auto model = [](const char* path) {
        DecorObject d;
        d.modelPath = path;
        return d;
    };
    const auto picture = [](const char* path) {
        DecorObject d;
        d.isImage = true;
        d.modelPath = path;
        return d;
    };
    // Tells whether the last frame shows this object: a model by its path, a picture by its
    // texture handle. Paths in the decor start with a slash and lose it before they are turned
    // into asset paths.
    const auto drawn = [&](const DecorObject& d) {
        if (!d.isImage) return countModel(drawnModels(), stripLeadingSlashes(d.modelPath)) == 1;
        const uint64_t texture = gfx::texture3d(assetPath(stripLeadingSlashes(d.modelPath)));
        // A handle of 0 means there is no picture yet. Without that guard an unloaded picture
        // would match plain quads such as an untextured floor.
        for (const gfx::QuadDraw& q : drawnQuads())
            if (texture != 0 && q.texture == texture) return true;
        return false;
    };
    struct Case {
        const char* what;
        DecorObject before, after;
    };
    const Case cases[] = {
        {"a model for another model", model("/assets/models/deko/steinwand.glb"), model("/assets/models/deko/saeule1.glb")},
        {"a model for a picture", model("/assets/models/deko/krug.glb"), picture("/assets/images/deko/banner.png")},
        {"a picture for a model", picture("/assets/images/deko/fliesen.png"), model("/assets/models/deko/stumpf.glb")},
        {"a picture for another picture", picture("/assets/images/deko/banner.png"), picture("/assets/images/deko/fliesen.png")},
    };
    for (const Case& c : cases) {
        screen->decor = {c.before};
        // The old file must really have been drawn first. Otherwise the check that it is gone
        // after the swap would pass without proving anything.
        ASSERT_TRUE(sceneUntil([&] { return drawn(c.before); })) << c.what << ": the first file is never drawn";
        screen->decor = {c.after};
        ASSERT_TRUE(sceneUntil([&] { return drawn(c.after); })) << c.what << ": the new file is never drawn";
        // Reads the same frame in which the new file was found, so the two must never show
        // together even for one frame.
        EXPECT_FALSE(drawn(c.before)) << c.what << ": the old file is still drawn";
    }
}

// Checks where picture decor stands and how large it is, then the two looks of a hole. Sizes are
// read as column lengths of the quad's matrix, positions from its last column.
TEST_F(ArenaScene, ImageDecorAndHoles) {
    // Twice as high as it is wide, so a mix-up of width and height, or a missing aspect, shows in
    // the expected sizes.
    writePicture("assets/images/deko/hoch.png", 512, 1024);
    struct Case {
        const char* what;
        DecorObject decor;
        glm::vec3 centre;
        float width, height;
    };
    DecorObject upright;
    upright.isImage = upright.upright = true;
    upright.modelPath = "/assets/images/deko/hoch.png";
    upright.scale = 2.0f;
    upright.y = -1.0f;
    upright.x = 3.0f;
    upright.z = 4.0f;
    DecorObject high = upright;
    high.y = 50.0f;
    high.stretch = 1.5f;
    DecorObject flat = upright;
    flat.upright = false;
    flat.rotation = 0.0f;
    // At scale 2 the upright picture is 2 wide and 2 * 1024 / 512 = 4 high. Its y of -1 would sink
    // it, so its centre is raised to 4 / 2 = 2. Stretch 1.5 widens it to 3 and leaves the height
    // alone. The flat one ignores the aspect, is 2 x 2, and lies 0.02 above the ground in spite of
    // its y.
    const Case cases[] = {
        {"upright, resting on the ground", upright, {3.0f, 2.0f, 4.0f}, 2.0f, 4.0f},
        {"upright at pos_y 50: at most 40", high, {3.0f, 40.0f, 4.0f}, 3.0f, 4.0f},
        {"flat", flat, {3.0f, 0.02f, 4.0f}, 2.0f, 2.0f},
    };
    for (const Case& c : cases) {
        screen->decor = {c.decor};
        ASSERT_TRUE(sceneUntil([&] {
            for (const gfx::QuadDraw& q : drawnQuads())
                if (q.texture != 0 && q.texture == gfx::texture3d(assetPath("assets/images/deko/hoch.png"))) return true;
            return false;
        })) << c.what;
        const gfx::QuadDraw* quad = nullptr;
        for (const gfx::QuadDraw& q : drawnQuads())
            if (q.texture == gfx::texture3d(assetPath("assets/images/deko/hoch.png"))) quad = &q;
        ASSERT_NE(quad, nullptr);
        // The texture's aspect comes from the user interface's picture of the same file.
        ASSERT_TRUE(sceneUntil([&] {
            const gfx::QuadDraw* q = nullptr;
            for (const gfx::QuadDraw& d : drawnQuads())
                if (d.texture == gfx::texture3d(assetPath("assets/images/deko/hoch.png"))) q = &d;
            // The picture may be drawn before its aspect is known, so being visible is not enough;
            // the wait goes on until the quad has its final height.
            return q && std::fabs(glm::length(glm::vec3(q->transform[1])) - c.height) < 1e-3f;
        })) << c.what;
        // Looks the quad up again, because the wait above has drawn more frames and refilled the
        // queue, and the earlier pointer may no longer lead to a live element.
        for (const gfx::QuadDraw& q : drawnQuads())
            if (q.texture == gfx::texture3d(assetPath("assets/images/deko/hoch.png"))) quad = &q;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(quad->transform[3][i], c.centre[i], 1e-3f) << c.what << " axis " << i;
        EXPECT_NEAR(glm::length(glm::vec3(quad->transform[0])), c.width, 1e-3f) << c.what;
        EXPECT_TRUE(quad->unlit && quad->blended) << c.what;
    }

    // A hole: shut until the holes open, then open; 0.06 up, max(scale, 0.5), whatever rotation and stretch.
    DecorObject hole;
    // Scale, rotation and stretch are set to values a hole must not follow: 0.2 becomes the
    // minimum of 0.5 on both sides, and the stretch of 3 must not widen it.
    hole.isImage = hole.isHole = true;
    hole.modelPath = "assets/images/deko/hoch.png";
    hole.scale = 0.2f;
    hole.rotation = 1.0f;
    hole.stretch = 3.0f;
    hole.x = -5.0f;
    screen->decor = {hole};
    for (const bool open : {false, true}) {
        screen->holesOpen = open;
        // The picture depends on holesOpen alone; the decor's own modelPath is not what is looked
        // for here. The same object is kept for both states, so the flag has to act on decor that
        // is already on screen.
        const std::string picture = assetPath(open ? "assets/textures/lochoffen.svg" : "assets/textures/lochzu.svg");
        ASSERT_TRUE(sceneUntil([&] {
            for (const gfx::QuadDraw& q : drawnQuads())
                if (q.texture != 0 && q.texture == gfx::texture3d(picture)) return true;
            return false;
        })) << picture;
        for (const gfx::QuadDraw& q : drawnQuads())
            if (q.texture == gfx::texture3d(picture)) {
                EXPECT_NEAR(q.transform[3][1], 0.06f, 1e-5f);
                EXPECT_NEAR(glm::length(glm::vec3(q.transform[0])), 0.5f, 1e-4f);
                EXPECT_NEAR(glm::length(glm::vec3(q.transform[1])), 0.5f, 1e-4f);
                EXPECT_NEAR(q.transform[0][1], 0.0f, 1e-5f) << "lies flat, not turned";
            }
    }
}

// Builds one world of two creatures and three players and checks it in stages: shadows by preset,
// which models are drawn, clip choice, and the clean-up of animation states. Later stages rely on
// the values earlier ones leave behind.
TEST_F(ArenaScene, CreaturesPlayersAndShadowsByPreset) {
    loaded("assets/models/elefant/idle.glb");
    loaded("assets/models/wolf/wolf_idle.glb");
    loaded("assets/models/krieger/krieger_idle.glb");
    loaded("assets/modele/objekte/Meshy_AI_fir_tree_0301081633_texture.glb");
    // Waits for the animation records the scene draws from. The checks after the first frame would
    // otherwise depend on how fast the files load.
    settle(screen->animModelsFor("assets/models/elefant"));
    settle(screen->animModelsFor("assets/models/wolf/"));
    settle(screen->gladiatorAnimModels("krieger", 1));
    ArenaWorld& w = screen->world;
    Enemy elefant;
    elefant.id = 1;
    // The type wins over the model path: this creature points at the wolf's folder but must be
    // drawn with the elephant's model.
    elefant.type = "ELEFANT";
    elefant.modelPath = "assets/models/wolf/";
    elefant.hp = elefant.max = 10.0;
    w.enemies[1] = elefant;
    Enemy wolf;
    wolf.id = 2;
    wolf.modelPath = "assets/models/wolf/wolf_idle.glb";  // not a folder creature
    // The scale arrives as text with a decimal comma. Its size applies to the three axes and its
    // minus sign mirrors only x.
    wolf.scaleText = "-1,5";
    wolf.hp = wolf.max = 10.0;
    wolf.x = 10.0f;
    w.enemies[2] = wolf;
    RemotePlayer walker;
    walker.id = 7;
    walker.character = "krieger";
    walker.hasPosition = true;
    walker.x = 4.0f;
    w.players[7] = walker;
    RemotePlayer hidden = walker;
    hidden.id = 8;
    hidden.hasPosition = false;
    // The lion is switched on although the player has no position, to show that a player who is
    // not drawn brings no companion either.
    hidden.lionActive = true;
    hidden.lionUntil = clock.now + 100.0;
    w.players[8] = hidden;
    RemotePlayer tree = walker;
    tree.id = 9;
    tree.x = -6.0f;
    // Two clocks meet here: the transformation ends at a wall clock time in milliseconds, ten
    // minutes ahead, while the lion's end is given in seconds of the test clock.
    tree.transformedUntil = epochMillis() + 600000;
    tree.lionActive = true;
    tree.lionUntil = clock.now + 100.0;
    w.players[9] = tree;

    struct Case {
        const char* preset;
        int blobs;  // elefant, wolf, walker, tree
    };
    for (const Case& c : {Case{"high", 4}, Case{"verylow", 0}}) {
        // The preset is read while drawing, so changing it on the running screen must show in the
        // very next frame. The player without a position is not among the four shadows.
        app.config.graphics = c.preset;
        sceneFrame();
        EXPECT_EQ(blobs(), c.blobs) << c.preset;
    }
    EXPECT_EQ(countModel(drawnModels(), "assets/models/elefant/idle.glb"), 1) << "an elefant type draws the elefant";
    EXPECT_EQ(countModel(drawnModels(), "assets/models/wolf/wolf_idle.glb"), 1);
    EXPECT_EQ(countModel(drawnModels(), "assets/models/krieger/krieger_idle.glb"), 1) << "the player without position is not drawn";
    const gfx::ModelDraw* treeForm = findModel(drawnModels(), "assets/modele/objekte/Meshy_AI_fir_tree_0301081633_texture.glb");
    ASSERT_NE(treeForm, nullptr);
    // The tree form sits 6.3 above the ground at scale 6.5. The first matrix entry equals the
    // whole scale only because the tree is not turned.
    EXPECT_NEAR(treeForm->transform[3][1], 6.3f, 1e-4f);
    EXPECT_NEAR(treeForm->transform[0][0], 6.5f, 1e-4f);
    EXPECT_EQ(countModel(drawnModels(), "assets/models/lionm/lionm_idle.glb"), 0) << "no companion for a tree or a hidden player";
    // The wolf: mirrored across x by -1,5, turned by its quarter turn.
    const gfx::ModelDraw* wolfDraw = findModel(drawnModels(), "assets/models/wolf/wolf_idle.glb");
    ASSERT_NE(wolfDraw, nullptr);
    // Rotations leave a determinant unchanged, so the scale can be read whatever way the wolf
    // faces: -1.5 * 1.5 * 1.5 = -3.375, negative because of the mirrored axis.
    EXPECT_NEAR(glm::determinant(glm::mat3(wolfDraw->transform)), -1.5f * 1.5f * 1.5f, 1e-3f);

    // Clips of creatures by their server animation.
    struct Clip {
        const char* anim;
        float targetOffset;
        double hp;
        const char* clip;
    };
    // No hit points left beats whatever the server says, so "walk" at 0 gives "dead". A word
    // without a clip of its own, such as "prowl", is settled by the distance to the target: 1.0
    // away walks, 0.01 counts as standing. The attack row has to stay last, because the steps
    // after the loop go on from that animation.
    const Clip clips[] = {
        {"run", 0.0f, 10.0, "walk"}, {"", 0.0f, 10.0, "idle"}, {"prowl", 1.0f, 10.0, "walk"},
        {"prowl", 0.01f, 10.0, "idle"}, {"walk", 0.0f, 0.0, "dead"}, {"attack", 0.0f, 10.0, "attack"},
    };
    for (const Clip& c : clips) {
        Enemy& e = w.enemies[2];
        e.anim = c.anim;
        e.hp = c.hp;
        e.targetX = e.x + c.targetOffset;
        e.targetZ = e.z;
        sceneFrame();
        EXPECT_EQ(screen->enemyAnimStates[2].clip, c.clip) << "anim '" << c.anim << "'";
    }
    // A finished attack walks or stands while the server still says attack.
    screen->enemyAnimStates[2].attackDone = true;
    w.enemies[2].targetX = w.enemies[2].x + 1.0f;
    sceneFrame();
    EXPECT_EQ(screen->enemyAnimStates[2].clip, "walk");
    w.enemies[2].anim = "idle";
    sceneFrame();
    EXPECT_FALSE(screen->enemyAnimStates[2].attackDone) << "cleared when the server's animation changed";

    // States of figures gone from the world are dropped at most once a second; a returning id starts afresh.
    screen->enemyAnimStates[2].time = 0.7f;
    w.enemies.erase(2);
    w.players.erase(7);
    // This frame may fall within a second of the last clean-up and drop nothing. After the clock
    // has moved on a full second, the next frame must do it.
    sceneFrame();
    clock.now += 1.0;
    sceneFrame();
    EXPECT_EQ(screen->enemyAnimStates.count(2), 0u);
    EXPECT_EQ(screen->playerAnimStates.count(7), 0u);
    // The elephant is still in the world, so the clean-up must leave its state alone.
    EXPECT_EQ(screen->enemyAnimStates.count(1), 1u);
    w.enemies[2] = wolf;
    sceneFrame();
    EXPECT_LT(screen->enemyAnimStates[2].time, 0.1f);
}

// What a creature's kind, name or model path and a player's weapon say (the
// elephant, the spear's ground mark) is found once per text and kept: a
// change of any of them between two frames is seen in the second.
TEST_F(ArenaScene, RenamedFiguresAreSeenInTheNextFrame) {
    loaded("assets/models/elefant/idle.glb");
    loaded("assets/models/wolf/wolf_idle.glb");
    loaded("assets/models/krieger/krieger_idle.glb");
    // With the models settled, each step below can be judged after exactly one frame, which is the
    // point: a change must not need a second one.
    settle(screen->animModelsFor("assets/models/elefant"));
    settle(screen->animModelsFor("assets/models/wolf/wolf_idle.glb"));
    settle(screen->gladiatorAnimModels("krieger", 1));
    ArenaWorld& w = screen->world;
    Enemy creature;
    creature.id = 3;
    creature.modelPath = "assets/models/wolf/wolf_idle.glb";
    creature.hp = creature.max = 10.0;
    w.enemies[3] = creature;
    RemotePlayer fighter;
    fighter.id = 7;
    fighter.character = "krieger";
    fighter.hasPosition = true;
    fighter.weaponName = "Schwert";
    w.players[7] = fighter;
    // Counts the ground marks of spear and lance by their texture. The check against 0 keeps plain
    // quads out while that texture does not exist.
    const auto spikes = [&] {
        int n = 0;
        for (const gfx::QuadDraw& q : drawnQuads())
            if (q.texture != 0 && q.texture == gfx::texture3d(":ground_spike")) ++n;
        return n;
    };
    const auto elephants = [&] { return countModel(drawnModels(), "assets/models/elefant/idle.glb"); };

    // The steps build on each other and cannot be reordered: each change is undone by the next
    // before another text is tried. In the last one the weapon is still named "Schwert", so only
    // its model path can bring the mark.
    const struct {
        const char* what;
        std::function<void()> change;
        int elephants;
        int spikes;
    } steps[] = {
        {"as sent", [] {}, 0, 0},
        {"a name with Elephas", [&] { w.enemies[3].name = "Elephas maximus"; }, 1, 0},
        {"the name back", [&] { w.enemies[3].name = "Isegrim"; }, 0, 0},
        {"a kind of ELEFANT", [&] { w.enemies[3].type = "ELEFANT"; }, 1, 0},
        {"the kind cleared", [&] { w.enemies[3].type.clear(); }, 0, 0},
        {"a model path of an elephant", [&] { w.enemies[3].modelPath = "assets/models/elephant_alt/"; }, 1, 0},
        {"the wolf's path again", [&] { w.enemies[3].modelPath = "assets/models/wolf/wolf_idle.glb"; }, 0, 0},
        {"a lance by name", [&] { w.players[7].weaponName = "Lanze"; }, 0, 1},
        {"a sword by name", [&] { w.players[7].weaponName = "Schwert"; }, 0, 0},
        {"a spear by model", [&] { w.players[7].weaponModel = "assets/models/waffen/speer.glb"; }, 0, 1},
    };
    for (const auto& step : steps) {
        step.change();
        sceneFrame();
        EXPECT_EQ(elephants(), step.elephants) << step.what;
        EXPECT_EQ(spikes(), step.spikes) << step.what;
    }
}

// A gladiator kind the server names but no model exists for: nothing of it
// is drawn, and each of its files is reported missing once however many
// frames ask for it.
TEST_F(ArenaScene, AKindWithoutModelsDrawsNothingAndLogsEachFileOnce) {
    // Must exist before the models are first asked for, because the failures to load are reported
    // from then on and each has to be counted.
    testing_support::LogCapture log;
    RemotePlayer ghost;
    ghost.id = 31;
    ghost.character = "nirgendwer";
    ghost.hasPosition = true;
    ghost.x = 2.0f;
    screen->world.players[31] = ghost;
    const AnimModels& models = screen->gladiatorAnimModels("nirgendwer", 1);
    // Failed files count as settled, so this returns although none of them can be loaded.
    settle(models);
    std::vector<std::string> files;
    // Several slots may name the same file. Each path is listed once, since the expected count of
    // one message is per file and not per slot.
    for (const std::shared_ptr<gfx::Model>* slot : {&models.mesh, &models.idle, &models.walk, &models.attack, &models.dead})
        if (*slot && std::find(files.begin(), files.end(), (*slot)->path()) == files.end()) files.push_back((*slot)->path());
    ASSERT_FALSE(files.empty()) << "the kind's files were asked for";
    // Enough frames to expose a scene that asks again or reports again each time it draws the
    // player.
    for (int i = 0; i < 30; ++i) sceneFrame();
    for (const std::string& file : files) {
        EXPECT_EQ(log.count("3D-Modell fehlt: " + file), 1) << file;
        for (const gfx::ModelDraw& d : drawnModels()) EXPECT_NE(d.model ? d.model->path() : "", file);
    }
}

// Follows the player's own figure through four states on one screen: weapon with alloy, potion in
// the hand, potion released, and dead. Each state changes only the few fields that lead to the
// next.
TEST_F(ArenaScene, TheOwnGladiatorWithWeaponMarksAndPotion) {
    loaded("assets/models/waffen/schwert.glb");
    loaded("assets/models/waffen/speer.glb");
    screen->idleClipFile = "assets/models/krieger/krieger_idle.glb";
    screen->walkClipFile = "assets/models/krieger/krieger_walk.glb";
    screen->attackClipFile = "";
    screen->deadClipFile = "assets/models/krieger/krieger_dead.glb";
    loaded(screen->idleClipFile);
    loaded(screen->walkClipFile);
    screen->weapons.clear();
    WeaponEntry sword;
    sword.slot = 1;
    sword.invId = 501;
    sword.name = "Schwert";
    screen->weapons.push_back(sword);
    screen->activeWeaponSlot = 1;
    WeaponVisual look;
    // The same inventory id as the sword in slot 1 ties this look to the active weapon.
    look.invId = 501;
    look.name = "Schwert";
    look.model = "assets/models/waffen/schwert.glb";
    screen->weaponVisuals = {look};
    screen->activeAlloyType = "tin";
    screen->activeAlloyHits = 1;
    screen->spawned = true;
    screen->playerX = 2.0f;
    screen->playerZ = 3.0f;
    screen->world.localHp = 50.0;
    screen->world.localMaxHp = 100.0;

    sceneFrame();
    EXPECT_EQ(countModel(drawnModels(), "assets/models/krieger/krieger_idle.glb"), 1);
    const gfx::ModelDraw* weapon = findModel(drawnModels(), "assets/models/waffen/schwert.glb");
    ASSERT_NE(weapon, nullptr);
    // The alloy colours the weapon through its tint: 158 / 255 = 0.6196 in red. With no hits left,
    // the tint has to go back to 1, as checked further down.
    EXPECT_NEAR(weapon->tint.r, 0.6196078f, 1e-5f) << "the active alloy's dust";
    EXPECT_EQ(effectQuads(5), 4);
    bool ring = false;
    for (const gfx::QuadDraw& q : drawnQuads())
        if (q.texture != 0 && q.texture == gfx::texture3d(":ground_ring")) ring = true;
    EXPECT_TRUE(ring);

    // No alloy hits left: no dust. A potion in the hand hides the weapon and finds the hand.
    screen->activeAlloyHits = 0;
    // Arming the throw takes the weapon out of the picture and makes the scene look for the hand
    // that holds the potion.
    screen->fireThrowArmed = true;
    screen->fireAimShown = true;
    screen->fireAimX = -4.0f;
    screen->fireAimZ = 6.0f;
    sceneFrame();
    EXPECT_EQ(findModel(drawnModels(), "assets/models/waffen/schwert.glb"), nullptr);
    EXPECT_TRUE(screen->handFound);
    int aimBars = 0;
    // The aim mark is made of untextured quads centred on the aim point, here x -4 and z 6, so the
    // position alone picks them out of the queue.
    for (const gfx::QuadDraw& q : drawnQuads())
        if (q.texture == 0 && std::fabs(q.transform[3][0] + 4.0f) < 1e-4f && std::fabs(q.transform[3][2] - 6.0f) < 1e-4f) ++aimBars;
    EXPECT_EQ(aimBars, 2);
    screen->fireThrowArmed = false;
    // Between letting go of the aim and the actual release, the throw is no longer armed but the
    // potion is still held. The weapon may return only when both flags are off.
    screen->fireReleasePending = true;
    sceneFrame();
    EXPECT_EQ(findModel(drawnModels(), "assets/models/waffen/schwert.glb"), nullptr) << "still in the hand until released";
    screen->fireReleasePending = false;
    sceneFrame();
    ASSERT_NE(findModel(drawnModels(), "assets/models/waffen/schwert.glb"), nullptr);
    EXPECT_FALSE(screen->handFound);
    EXPECT_NEAR(findModel(drawnModels(), "assets/models/waffen/schwert.glb")->tint.r, 1.0f, 1e-6f);

    // Dead: the dead clip, no weapon, no ground marks.
    screen->world.localHp = 0.0;
    sceneFrame();
    EXPECT_EQ(screen->localAnimState.clip, "dead");
    EXPECT_EQ(findModel(drawnModels(), "assets/models/waffen/schwert.glb"), nullptr);
    for (const gfx::QuadDraw& q : drawnQuads()) EXPECT_NE(q.texture, gfx::texture3d(":ground_ring"));
}

// Runs the same 0.1 s frame three times: with the clock running, held, and running again. Whatever
// moves by frame time must advance, stand still, and then go on from where it stopped.
TEST_F(ArenaScene, AHeldSceneClockStillsPosesAndSpins) {
    loaded("assets/models/items/gold.glb");
    loaded("assets/models/schild.glb");
    loaded("assets/models/krieger/krieger_idle.glb");
    settle(screen->gladiatorAnimModels("krieger", 1));
    screen->idleClipFile = "assets/models/krieger/krieger_idle.glb";
    screen->spawned = true;
    screen->world.localHp = screen->world.localMaxHp = 100.0;
    ArenaWorld& w = screen->world;
    Coin gold;
    gold.kind = "gold";
    w.coins[1] = gold;
    SkillPickup shield;
    shield.name = "Mutige Abwehr";
    w.skillPickups["a"] = shield;
    RemotePlayer walker;
    walker.id = 7;
    walker.character = "krieger";
    walker.hasPosition = true;
    w.players[7] = walker;
    struct Moving {
        float coin, pickup, other, own;
    };
    // Takes a copy of the four values, so the readings of different frames can be compared
    // although the scene changes the originals in place.
    const auto now = [&] {
        return Moving{w.coins[1].spin, w.skillPickups["a"].spin, screen->playerAnimStates[7].time, screen->localAnimState.time};
    };
    // The scene clock is global. Releasing it in a destructor also works when a check ends the
    // test early, so the tests that follow do not run with a held clock.
    struct ClockBack {
        ~ClockBack() { gfx::setSceneClock(-1.0); }
    } clockBack;

    sceneFrame(0.1f);
    const Moving running = now();
    EXPECT_GT(running.coin, 0.0f);
    EXPECT_GT(running.pickup, 0.0f);
    EXPECT_GT(running.other, 0.0f);
    EXPECT_GT(running.own, 0.0f);

    gfx::setSceneClock(1.0);
    sceneFrame(0.1f);
    const Moving held = now();
    // Compared for equality and not within a tolerance: a held clock must add nothing at all, not
    // merely little.
    EXPECT_EQ(held.coin, running.coin);
    EXPECT_EQ(held.pickup, running.pickup);
    EXPECT_EQ(held.other, running.other);
    EXPECT_EQ(held.own, running.own);

    gfx::setSceneClock(-1.0);
    sceneFrame(0.1f);
    // The spin adds 3 * 0.1 = 0.3 and the pose time 0.1 to the values from before the hold, so the
    // held frame is not caught up afterwards.
    EXPECT_NEAR(now().coin, running.coin + 0.3f, 1e-5f);
    EXPECT_NEAR(now().own, running.own + 0.1f, 1e-5f);
}

// Goes through the weather kinds for their particle counts, rain streaks and tint, then looks more
// closely at snow, at landing rain and at the wind.
TEST_F(ArenaScene, WeatherKindsParticlesAndTint) {
    screen->spawned = true;
    struct Case {
        const char* weather;
        std::size_t particles;
        int rainQuads;  // at least this many streaks of the rain effect
        bool tinted;
    };
    const Case cases[] = {
        {"", 0, 0, false},          {"fog", 0, 0, true},         {"rain", 520, 1, false},   {"storm", 700, 1, true},
        {"thunder", 700, 1, true},  {"snow", 140, 0, false},     {"snowstorm", 120, 0, true}, {"dust", 100, 0, false},
        {"sandstorm", 200, 0, true}, {"autumn_storm", 150, 0, true}, {"sunny_storm", 150, 0, false},
    };
    for (const Case& c : cases) {
        screen->weather = c.weather;
        // Particles and splashes of the kind before are removed, so the count after one frame is
        // that of a fresh fill for the new kind.
        screen->weatherParticles.clear();
        screen->rainSplashes.clear();
        sceneFrame();
        EXPECT_EQ(screen->weatherParticles.size(), c.particles) << c.weather;
        // The number of streaks is checked as a lower bound where there is rain, but the other
        // kinds must queue none.
        if (c.rainQuads > 0)
            EXPECT_GE(effectQuads(2), c.rainQuads) << c.weather;
        else
            EXPECT_EQ(effectQuads(2), 0) << c.weather;
        // The tint is a filled rectangle over the viewport after the scene's callback.
        const ImDrawList* list = ImGui::GetDrawData()->CmdLists[0];
        int fills = 0;
        // The 3D scene enters the list as a user callback; commands without one are ordinary
        // filled geometry.
        for (const ImDrawCmd& cmd : list->CmdBuffer) fills += cmd.UserCallback ? 0 : 1;
        bool tintSeen = false;
        for (int i = 0; i < list->VtxBuffer.Size; ++i) {
            const ImU32 col = list->VtxBuffer[i].col;
            // Packed vertex colours with alpha in the top byte, then blue, green and red. There
            // are six for the six tinted kinds. Any one of them counts as a tint, so this tells
            // tinted weather from untinted, not one kind from another.
            if (col == 0x5028384Au || col == 0x2E38302Au || col == 0x2430405Au || col == 0x465A94B8u || col == 0x5A160E0Au ||
                col == 0x28B8A89Au)
                tintSeen = true;
        }
        EXPECT_EQ(tintSeen, c.tinted) << c.weather;
        EXPECT_GT(fills, 0);
    }

    // Snow: around the player, no splashes; a half-second frame moves as if 0.05 s had passed.
    screen->weather = "snow";
    screen->weatherParticles.clear();
    screen->playerX = 30.0f;
    sceneFrame();
    for (const WeatherParticle& p : screen->weatherParticles) EXPECT_LE(std::fabs(p.x - 30.0f), 35.0f);
    // A copy, because the next frame moves the particle in place. Its phase grows with time, which
    // makes it a gauge of how much time the weather took in: 0.05 for a frame of 0.5 s.
    const WeatherParticle before = screen->weatherParticles[0];
    sceneFrame(0.5f);
    EXPECT_NEAR(screen->weatherParticles[0].phase - before.phase, 0.05f, 1e-4f);
    EXPECT_TRUE(screen->rainSplashes.empty());

    // Rain at 70 splashes makes no more, and the landed drop starts anew.
    screen->weather = "rain";
    screen->weatherParticles.clear();
    sceneFrame();
    // Fills the list to its limit, so a drop that lands in the next frame has no room for another
    // splash.
    screen->rainSplashes.assign(70, RainSplash{0.0f, 0.0f, 0.0f, 100.0f, 0.3f});
    // At 10 units a second the drop falls 0.1 in this frame, from 0.16 to 0.06, and so reaches the
    // ground. Being above 0.3 afterwards proves it was started again higher up, even though no
    // splash could be added.
    screen->weatherParticles[0].y = 0.16f;
    screen->weatherParticles[0].vy = -10.0f;
    sceneFrame(0.01f);
    EXPECT_EQ(screen->rainSplashes.size(), 70u);
    EXPECT_GT(screen->weatherParticles[0].y, 0.3f);
    // Wind to the left: the drops drift by -2.2 a second on average for rain, -7.5 for a storm.
    for (const auto& [kind, wind] : std::vector<std::pair<std::string, float>>{{"rain", -2.2f}, {"storm", -7.5f}}) {
        screen->weather = kind;
        screen->windDir = -1;
        screen->weatherParticles.clear();
        sceneFrame();
        float sum = 0.0f;
        for (const WeatherParticle& p : screen->weatherParticles) sum += p.vx;
        // Single drops vary in speed, so the mean over the 520 or 700 drops is compared, with some
        // tolerance. The minus sign comes from windDir.
        EXPECT_NEAR(sum / static_cast<float>(screen->weatherParticles.size()), wind, 0.15f) << kind;
    }
    screen->windDir = 1;
}

// Forces a strike by setting the timers and compares the fire it leaves on decor with the one on
// open ground, then checks the distant bolts and the clean-up on leaving thunder.
TEST_F(ArenaScene, ThunderStrikesDecorOrTheGroundAndFlashes) {
    screen->spawned = true;
    screen->weather = "thunder";
    screen->playerX = 0.0f;
    screen->playerZ = 0.0f;
    struct Case {
        const char* what;
        std::vector<DecorObject> decor;
        float base, width, height, life;
        bool splash;
    };
    DecorObject near;
    near.modelPath = "assets/models/deko/steinwand.glb";
    near.scale = 2.0f;
    near.x = 10.0f;
    // One object nearer than 4 and one farther than 32 frame the allowed range from both sides;
    // with neither eligible, the strike has to choose the ground.
    DecorObject tooClose = near;
    tooClose.x = 2.0f;
    DecorObject tooFar = near;
    tooFar.x = 40.0f;
    const Case cases[] = {
        {"decor of scale 2 at 10", {near}, 1.1f, 1.0f, 1.5f, 6.5f, true},
        {"no decor between 4 and 32", {tooClose, tooFar}, 1.1f, 1.3f, 2.0f, 3.5f, false},
    };
    for (const Case& c : cases) {
        screen->decor = c.decor;
        screen->strikeFires.clear();
        screen->lightningBolts.clear();
        screen->rainSplashes.clear();
        // The list already holds the 700 drops that belong to thunder, and they hang at height 20,
        // so they do not splash in the frame under test.
        screen->weatherParticles.assign(700, WeatherParticle{0.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0.1f});
        screen->strikeTimer = 0.0f;
        // The frame of 0.05 s carries the strike timer from 0 past 0.04, so exactly one strike
        // falls in it.
        screen->nextStrikeAt = 0.04f;
        screen->boltTimer = 0.0f;
        sceneFrame(0.05f);
        ASSERT_EQ(screen->strikeFires.size(), 1u) << c.what;
        const StrikeFire& fire = screen->strikeFires[0];
        EXPECT_NEAR(fire.y, c.base, 1e-4f) << c.what;
        EXPECT_NEAR(fire.width, c.width, 1e-4f) << c.what;
        EXPECT_NEAR(fire.height, c.height, 1e-4f) << c.what;
        EXPECT_FLOAT_EQ(fire.life, c.life) << c.what;
        // With a single object the strike has one possible place, x 10. On open ground the place
        // is random, so only its distance from the player at the origin is checked, between 6 and
        // 20.
        if (c.decor.size() == 1) EXPECT_FLOAT_EQ(fire.x, 10.0f);
        else {
            const float d = std::hypot(fire.x, fire.z);
            EXPECT_GE(d, 6.0f - 1e-3f) << c.what;
            EXPECT_LE(d, 20.0f + 1e-3f) << c.what;
        }
        bool strikeSplash = false;
        // Splashes are told apart by size: 1.6 marks the one thrown up by the strike, which
        // appears on decor but not on the ground.
        for (const RainSplash& s : screen->rainSplashes) strikeSplash = strikeSplash || s.size == 1.6f;
        EXPECT_EQ(strikeSplash, c.splash) << c.what;
        EXPECT_GE(screen->lightningFlash, 0.8f) << c.what;
        EXPECT_GE(effectQuads(4), 2) << c.what;
        EXPECT_FALSE(screen->scene.impl().renderSetup.pointLights.empty()) << "the fire lights its surroundings";
        // While it burns no second strike comes.
        screen->nextStrikeAt = 0.0f;
        sceneFrame(0.05f);
        EXPECT_EQ(screen->strikeFires.size(), 1u);
    }
    // Distant bolts come every boltInterval.
    screen->lightningBolts.clear();
    // The frame of 0.02 s takes the timer from 4.99 to 5.01, just past the interval of 5.
    screen->boltTimer = 4.99f;
    screen->boltInterval = 5.0f;
    sceneFrame(0.02f);
    EXPECT_GE(screen->lightningBolts.size(), 2u);
    EXPECT_LE(screen->lightningBolts.size(), 4u);
    EXPECT_GE(screen->boltInterval, 4.5f);
    // Leaving thunder clears bolts, fires and the flash at once.
    screen->weather = "rain";
    sceneFrame();
    EXPECT_TRUE(screen->lightningBolts.empty());
    EXPECT_TRUE(screen->strikeFires.empty());
    // Exactly 0 after one frame: the flash is switched off with the thunder and does not fade out
    // into the rain.
    EXPECT_EQ(screen->lightningFlash, 0.0f);
}

}  // namespace
