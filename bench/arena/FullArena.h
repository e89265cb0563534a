#pragma once
// The full arena the frame benchmarks share: an arena screen with a hidden
// OpenGL window behind it (so models load and the scene queues fill), the
// fixture models written into a public root of its own, and a busy moment in
// it: high preset, thunder, 35 gladiators with weapons (10 with companions),
// 60 creatures, 300 decor objects (100 solid models, 40 pictures with
// footprints, vegetation, walls, flat pictures), 40 crates, 30 coins, a walk-
// block overlay, 134 birds, 50 status effects, 200 blood particles, 20
// flames. The arena clock stands still at kNow; the frames' dt moves the clips,
// the weather and the effects. Needs a display: run under xvfb-run.

#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "bench/support/HeadlessUi.h"
#include "gfx/Model.h"
#include "gfx/Scene.h"
#include "services/TextureCache.h"
#include "tests/gfx/SceneFixtures.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <glad/gl.h>
// glad first: it must come before GLFW's header.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace bench_arena {

inline constexpr double kNow = 500.0;
inline constexpr float kFrameDt = 1.0f / 60.0f;
inline constexpr int64_t kOwnId = 4242;

struct FullArena {
    GLFWwindow* window = nullptr;
    std::string error;  // empty once the arena stands with every model loaded
    std::unique_ptr<App> app;
    std::unique_ptr<ArenaScreen> screen;
    // The effect records each frame starts from: the effect pass ages and drops them.
    std::vector<Bird> birds;
    std::vector<BloodParticle> blood;
    std::vector<StatusEffect> statuses;
    std::vector<Flame> flames;

    bool ok() const { return error.empty(); }

    void restoreEffects() {
        ArenaScreen& s = *screen;
        s.birds = birds;
        s.bloodParticles = blood;
        s.statusEffects = statuses;
        s.flames = flames;
    }
};

namespace detail {

inline bool writeFixtureTree(const std::string& root) {
    for (const testing_support::FixtureFile& file : testing_support::arenaFixtureFiles()) {
        const std::filesystem::path path = std::filesystem::path(root) / file.path;
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        if (!out) return false;
    }
    return true;
}

inline void fillWorld(FullArena& a) {
    ArenaScreen& s = *a.screen;
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> pos(-60.0f, 60.0f);
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);

    s.weather = "thunder";
    s.spawned = true;
    s.playerX = 0.0f;
    s.playerZ = 0.0f;
    s.world.localHp = s.world.localMaxHp = 100.0;
    // The own weapon, found by its inventory id.
    WeaponEntry own;
    own.slot = s.activeWeaponSlot;
    own.invId = 77;
    own.name = "Schwert";
    s.weapons.push_back(own);
    WeaponVisual visual;
    visual.invId = 77;
    visual.name = "Schwert";
    visual.model = "assets/models/waffen/schwert.glb";
    s.weaponVisuals.push_back(visual);

    // Gladiators of the mapped kinds, every weapon and dust, a third walking.
    const char* kinds[] = {"quenari", "belrok", "torvan", "versus", "krieger", "neu"};
    const char* weaponModels[] = {"assets/models/waffen/schwert.glb", "assets/models/waffen/1axt.glb",
                                  "assets/models/waffen/speer.glb"};
    const char* weaponNames[] = {"Schwert", "Axt", "Speer"};
    const char* dusts[] = {"", "tin", "fire", "poison", "gold"};
    for (int i = 0; i < 35; ++i) {
        RemotePlayer& r = s.world.players[1000 + i];
        r.id = 1000 + i;
        r.hasPosition = true;
        r.character = kinds[i % 6];
        r.trainingTier = 1 + i % 3;
        r.x = r.targetX = pos(rng);
        r.z = r.targetZ = pos(rng);
        r.ry = turn(rng);
        r.isMoving = i % 3 == 0;
        r.anim = i % 3 == 0 ? "walk" : "idle";
        r.hp = r.maxHp = 100.0;
        r.weaponModel = weaponModels[i % 3];
        r.weaponName = weaponNames[i % 3];
        r.dust = dusts[i % 5];
        r.hasWeaponTransform = i % 2 == 0;
        if (i < 10) {
            r.lionActive = i % 2 == 0;
            r.bearActive = i % 2 == 1;
            r.lionUntil = r.bearUntil = kNow + 1000.0;
        }
    }
    // Creatures of every model kind.
    const char* creatureModels[] = {"assets/models/wolf/", "assets/models/loewe/", "assets/models/lionm/",
                                    "assets/models/bear/", "assets/models/elefant", "assets/models/17/"};
    for (int i = 0; i < 60; ++i) {
        Enemy& e = s.world.enemies[i + 1];
        e.id = i + 1;
        e.modelPath = creatureModels[i % 6];
        e.scaleText = i % 4 == 0 ? "1,500000" : "2.300000";
        e.x = e.targetX = pos(rng);
        e.z = e.targetZ = pos(rng);
        if (i % 3 == 0) e.targetX += 3.0f;
        e.ry = turn(rng);
        e.anim = i % 3 == 0 ? "walk" : "idle";
        e.hp = e.max = 80.0;
    }
    // Decor: 100 solid models, 40 pictures with footprints (half upright), 80
    // bushes and grass, 40 flat pictures, 40 more models that are trees.
    const char* solids[] = {"/assets/models/deko/steinwand.glb", "/assets/models/deko/saeule1.glb",
                            "/assets/models/deko/brunnen.glb", "/assets/models/deko/krug.glb",
                            "/assets/models/deko/stumpf.glb"};
    const char* plants[] = {"/assets/models/deko/busch.glb", "/assets/models/deko/grass3.glb"};
    for (int i = 0; i < 300; ++i) {
        DecorObject d;
        d.x = pos(rng);
        d.z = pos(rng);
        d.rotation = turn(rng);
        d.scale = 1.2f;
        if (i < 100) {
            d.modelPath = solids[i % 5];
        } else if (i < 140) {
            d.isImage = true;
            d.blocksWalk = true;
            d.upright = i % 2 == 0;
            d.scale = 3.0f;
            d.modelPath = d.upright ? "/assets/images/deko/banner.png" : "/assets/images/deko/fliesen.png";
        } else if (i < 220) {
            d.modelPath = plants[i % 2];
            d.vegetation = true;
        } else if (i < 260) {
            d.isImage = true;
            d.modelPath = "/assets/images/deko/fliesen.png";
        } else {
            d.modelPath = "/assets/models/deko/baum.glb";
            d.vegetation = true;
        }
        s.decor.push_back(d);
    }
    for (int i = 0; i < 40; ++i) {
        Crate& c = s.world.crates[i + 1];
        c.id = i + 1;
        c.x = pos(rng);
        c.z = pos(rng);
        c.hp = c.max = 3.0;
    }
    const char* coinKinds[] = {"gold", "silver", "jackpot"};
    for (int i = 0; i < 30; ++i) {
        Coin& k = s.world.coins[500 + i];
        k.crateId = 500 + i;
        k.x = pos(rng);
        k.z = pos(rng);
        k.kind = coinKinds[i % 3];
    }
    // The walk-block overlay: a line of wall every 97 rows.
    s.overlayWidth = s.overlayHeight = 1024;
    s.overlayCells.assign(1024u * 1024u, 0);
    for (int r = 0; r < 1024; r += 97)
        for (int c = 0; c < 1024; ++c) s.overlayCells[static_cast<std::size_t>(r) * 1024 + c] = 200;

    // Ten swarms of 13 to 14 birds.
    for (int i = 0; i < 134; ++i) {
        Bird bird;
        bird.x = static_cast<float>(i % 10) * 6.0f - 30.0f;
        bird.y = 4.0f + static_cast<float>(i % 7);
        bird.z = static_cast<float>(i / 10) * 2.0f - 10.0f;
        bird.vx = i % 2 ? 9.0f : -9.0f;
        bird.vy = 3.0f;
        bird.width = 1.4f;
        bird.height = 0.62f * 1.4f;
        bird.age = static_cast<float>(i % 20) * 0.3f;
        a.birds.push_back(bird);
    }
    s.bloodParticles.clear();
    while (s.bloodParticles.size() < 200) s.spawnBloodBurst(static_cast<float>(s.bloodParticles.size() % 9), 1.55f, 2.0f);
    s.bloodParticles.resize(200);
    a.blood = s.bloodParticles;
    for (int i = 0; i < 50; ++i) {
        StatusEffect e;
        e.kind = i % 5 == 3 ? 4 : i % 4;  // poison, net, whip and dust; a few blind
        e.enemyId = i % 2 ? i + 1 : 0;
        // The own player only carries poison: a net or dust would change its walk.
        e.victimUserId = i % 2 ? 0 : (i % 4 == 0 && e.kind == 0 ? kOwnId : 1000 + i % 35);
        e.x = static_cast<float>(i);
        e.startAt = kNow - 1.0 - i * 0.1;
        e.endAt = kNow + 30.0;
        a.statuses.push_back(e);
    }
    for (int i = 0; i < 20; ++i) {
        Flame f;
        f.x = static_cast<float>(i) * 2.0f;
        f.z = -8.0f;
        f.start = kNow - 5.0;
        f.end = kNow + 15.0;
        a.flames.push_back(f);
    }
    a.restoreEffects();
}

// Every model file the arena names, loaded (or failed), within the deadline.
inline std::string waitForModels() {
    std::vector<std::string> paths;
    for (const testing_support::FixtureFile& file : testing_support::arenaFixtureFiles())
        if (file.path.size() > 4 && file.path.compare(file.path.size() - 4, 4, ".glb") == 0) paths.push_back(file.path);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (const std::string& path : paths) {
        const std::shared_ptr<gfx::Model> model = gfx::getModel(assetPath(path));
        while (!model->ready() && !model->failed()) {
            if (std::chrono::steady_clock::now() > deadline) return "model not loaded within 120 s: " + path;
            glfwPollEvents();
        }
        if (model->failed()) return "model failed to load: " + path;
    }
    return {};
}

}  // namespace detail

// Made on the first call; publicRoot is a folder the fixture models are written into.
inline FullArena& fullArena(const std::string& publicRoot) {
    static FullArena a;
    static bool made = false;
    if (made) return a;
    made = true;
    a.error = "no OpenGL window";
    if (!glfwInit()) return a;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    a.window = glfwCreateWindow(640, 360, "bench", nullptr, nullptr);
    if (!a.window) return a;
    glfwMakeContextCurrent(a.window);
    if (!gladLoadGL(glfwGetProcAddress) || !gfx::loadGl()) return a;
    if (!detail::writeFixtureTree(publicRoot)) {
        a.error = "cannot write the fixture models into " + publicRoot;
        return a;
    }

    ClientConfig config;
    // Http is not initialised, so the screen's own requests fail at once; the
    // link is tried against a loopback port nobody answers on.
    config.api_base = "http://127.0.0.1/bench/";
    config.arena_ws_url = "ws://127.0.0.1:1/bench";
    config.public_root = publicRoot;
    config.graphics = "high";
    setTextureBackend(&benchui::noGpu);
    ImGuiIO& io = benchui::createHeadlessContext(config);
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    a.error = "the 3D pipeline did not start";
    if (!gfx::init3d()) return a;
    setArenaClock([] { return kNow; });

    a.app = std::make_unique<App>(config);
    a.app->session.user_id = kOwnId;
    a.app->session.arena_id = 7;
    a.app->session.character_name = "versus";
    setUiApp(*a.app);
    a.screen = std::make_unique<ArenaScreen>(*a.app);
    a.screen->requests.clear();
    a.screen->updateCamera(kFrameDt, ImVec2(1920, 1080));
    detail::fillWorld(a);
    a.error = detail::waitForModels();
    return a;
}

}  // namespace bench_arena
