// The arena drawn in a real window: the App logs in against the stand-ins, goes
// from the camp to the loading screen and on into arena 5, whose level and
// script the stand-ins serve; pixels are checked at points projected through
// the arena's own scene. With VLM_SCREENSHOT_DIR set, the frames are written
// as pictures (high and verylow presets, rain, snow, a thunder flash, fog).
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "gfx/Scene.h"
#include "gfx/SceneImpl.h"
#include "gfx/Texture3d.h"
#include "services/AssetFetcher.h"
#include "tests/arena/ArenaStandIns.h"
#include "tests/standin/ArenaStandIn.h"
#include "tests/support/GlContext.h"
#include "tests/support/WayIntoArena.h"
#include "ui/Draw.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <glm/ext/matrix_transform.hpp>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Shot {
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    int r(ImVec2 at) const { return channel(at, 0); }
    int g(ImVec2 at) const { return channel(at, 1); }
    int b(ImVec2 at) const { return channel(at, 2); }
    int channel(ImVec2 at, int c) const {
        const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
        if (x < 0 || y < 0 || x >= width || y >= height) return -1;
        return rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 + static_cast<size_t>(c)];
    }
};

Shot grab(GLFWwindow* window) {
    Shot shot;
    shot.rgba = testing_support::readBackBuffer(window, shot.width, shot.height);
    return shot;
}

// How long a test may take from the login to its last picture: under this
// program's CTest limit (900 s), so that a slow machine gets this test's own
// message. A loaded machine or the sanitizer build makes frames several times slower.
constexpr std::chrono::seconds kGiveUpAfter{840};

class ArenaWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(standIns.start()); }
    void TearDown() override {
        // A test that held the clocks lets them run again.
        gfx::setSceneClock(-1.0);
        setArenaClock({});
        assets::shutdown();
    }

    ClientConfig config() const {
        ClientConfig c = standIns.config();
        c.vulkan = false;
        c.dlss = "off";
        return c;
    }

    arena_test::ArenaStandIns standIns;
};

TEST_F(ArenaWindow, LoginCampLoaderAndTheDrawnArena) {
    App app(config());
    enum class Phase { Login, Camp, Loader, Arena, Holes, Presets, Done } phase = Phase::Login;
    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    Shot arenaShot, openShot;
    ImVec2 floorAt, crateAt, besideCrate, holeAt;
    ImVec2 walkerLow(0.0f, 0.0f), walkerHigh(0.0f, 0.0f);
    glm::vec3 walkerAt(0.0f);
    bool loaderEntered = false;
    int weatherStep = 0;
    int settle = 0;
    bool centred = false;
    const char* weathers[] = {"rain", "snow", "thunder", "fog"};
    const auto project = [&](glm::vec3 p, ImVec2& out) { return gfx::worldToScreen(app.arenaScreen->scene, p, out); };

    app.frameHook = [&] {
        if (std::chrono::steady_clock::now() - start > kGiveUpAfter) {
            failure = "gave up in phase " + std::to_string(static_cast<int>(phase));
            glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            return;
        }
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouse;
        switch (phase) {
        case Phase::Login:
            if (testing_support::sendLogin(app)) phase = Phase::Camp;
            break;
        case Phase::Camp:
            if (testing_support::openLoaderFromCamp(app)) phase = Phase::Loader;
            break;
        case Phase::Loader:
            if (testing_support::enterArenaFromLoader(app, loaderEntered)) phase = Phase::Arena;
            break;
        case Phase::Arena: {
            ArenaScreen& s = *app.arenaScreen;
            const auto crate = s.world.crates.find(12);
            const auto walker = s.world.players.find(616);  // a belrok in red armour
            const bool modelsIn = crate != s.world.crates.end() && walker != s.world.players.end() &&
                                  s.gladiatorAnimModels(walker->second.character, walker->second.trainingTier).mesh->ready() &&
                                  gfx::getModel(assetPath("assets/models/kiste.glb"))->ready();
            if (!s.levelLoaded || !s.spawned || !modelsIn) break;
            if (!centred) {
                // The spawn point is drawn at random: the checked points lie around the
                // middle, so the player stands there and the camera jumps with it.
                s.playerX = 0.0f;
                s.playerZ = 0.0f;
                s.cameraPlaced = false;
                centred = true;
                // The checked hole lies at the right edge, under the minimap.
                s.hudHidden = true;
                // The figures' poses stand still from here.
                gfx::setSceneClock(1.0);
                break;
            }
            // The floor's and the shut holes' pictures decoded and drawn in a
            // frame before this one, with the camera on the player.
            const bool cameraOn = std::fabs(s.cameraEye.x - std::clamp(s.playerX, -25.0f, 25.0f)) < 0.001f &&
                                  std::fabs(s.cameraEye.z - std::clamp(s.playerZ + 50.0f, 15.0f, 85.0f)) < 0.001f;
            const bool plainFloor = s.floorTexture.empty() || s.floorTexture.rfind("http", 0) == 0 || s.floorTexture.rfind("//", 0) == 0;
            const bool pictures = (plainFloor || gfx::texture3d(assetPath(s.floorTexture)) != 0) &&
                                  gfx::texture3d(assetPath("assets/textures/lochzu.svg")) != 0;
            if (!cameraOn || !pictures) {
                settle = 0;
                break;
            }
            if (++settle < 2) break;
            arenaShot = grab(app.window);
            testing_support::saveScreenshot("arena5_high", arenaShot.rgba, arenaShot.width, arenaShot.height);
            project(glm::vec3(-3.0f, 0.0f, -5.0f), floorAt);
            project(glm::vec3(crate->second.x, s.crateScale * 1.1f, crate->second.z), crateAt);
            project(glm::vec3(crate->second.x + 1.6f, 0.0f, crate->second.z), besideCrate);
            // The walker's chest, where this frame's pose put it (the walk clip moves its root).
            walkerAt = glm::vec3(walker->second.x, 0.0f, walker->second.z);
            // Around the walker: from its feet to above its head, with room for the walk clip's root motion.
            project(walkerAt + glm::vec3(-1.5f, 0.0f, 1.5f), walkerLow);
            project(walkerAt + glm::vec3(1.5f, 4.8f, -1.5f), walkerHigh);
            project(glm::vec3(36.0f, 0.06f, -12.0f), holeAt);
            settle = 0;
            phase = Phase::Holes;
            break;
        }
        case Phase::Holes:
            // The open holes' picture decoded, then drawn in the next frame.
            if (!app.arenaScreen->holesOpen || gfx::texture3d(assetPath("assets/textures/lochoffen.svg")) == 0) {
                settle = 0;
                break;
            }
            if (++settle >= 2) {
                openShot = grab(app.window);
                testing_support::saveScreenshot("arena5_holes_open", openShot.rgba, openShot.width, openShot.height);
                app.config.graphics = "verylow";
                settle = 0;
                phase = Phase::Presets;
            }
            break;
        case Phase::Presets: {
            ArenaScreen& s = *app.arenaScreen;
            if (++settle < 3) break;
            const Shot shot = grab(app.window);
            if (weatherStep == 0) {
                testing_support::saveScreenshot("arena5_verylow", shot.rgba, shot.width, shot.height);
                app.config.graphics = "high";
            } else {
                testing_support::saveScreenshot(std::string("arena5_") + weathers[weatherStep - 1], shot.rgba, shot.width, shot.height);
            }
            if (weatherStep == 4) {
                phase = Phase::Done;
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                break;
            }
            s.weather = weathers[weatherStep];
            if (s.weather == "thunder") {
                // A strike in the next frame: its flash is in the picture.
                s.strikeTimer = s.nextStrikeAt;
            }
            ++weatherStep;
            settle = s.weather == "thunder" ? 2 : 0;
            break;
        }
        case Phase::Done: break;
        }
    };
    EXPECT_EQ(app.run(), 0);
    ASSERT_EQ(phase, Phase::Done) << failure;

    // The sand floor, not the background behind the scene.
    ASSERT_GE(arenaShot.r(floorAt), 0);
    EXPECT_GT(arenaShot.r(floorAt) + arenaShot.g(floorAt) + arenaShot.b(floorAt), 250) << "floor at " << floorAt.x << "," << floorAt.y;
    EXPECT_GT(arenaShot.r(floorAt), arenaShot.b(floorAt));
    // A crate: brown, and unlike the sand beside it.
    EXPECT_GT(arenaShot.r(crateAt), arenaShot.b(crateAt) + 20) << "crate at " << crateAt.x << "," << crateAt.y;
    // Its shaded sides within a few pixels of its centre differ from the sand beside it.
    int crateContrast = 0;
    for (int dy = -12; dy <= 12; ++dy)
        for (int dx = -12; dx <= 12; ++dx) {
            const ImVec2 at(crateAt.x + static_cast<float>(dx), crateAt.y + static_cast<float>(dy));
            const int d = std::abs(arenaShot.r(at) - arenaShot.r(besideCrate)) + std::abs(arenaShot.g(at) - arenaShot.g(besideCrate)) +
                          std::abs(arenaShot.b(at) - arenaShot.b(besideCrate));
            if (d > 80) ++crateContrast;
        }
    EXPECT_GT(crateContrast, 20) << "crate at " << crateAt.x << "," << crateAt.y << " against the sand beside it";
    // A walking gladiator: its red armour within the box around it (sand, crates and shadows are not this red).
    int red = 0;
    for (int y = static_cast<int>(walkerHigh.y); y <= static_cast<int>(walkerLow.y); ++y)
        for (int x = static_cast<int>(walkerLow.x); x <= static_cast<int>(walkerHigh.x); ++x) {
            const ImVec2 at(static_cast<float>(x), static_cast<float>(y));
            if (arenaShot.r(at) > arenaShot.g(at) + 80 && arenaShot.r(at) > arenaShot.b(at) + 80) ++red;
        }
    EXPECT_GT(red, 30) << "the walker at " << walkerAt.x << "," << walkerAt.z << ", box " << walkerLow.x << "," << walkerHigh.y
                       << " to " << walkerHigh.x << "," << walkerLow.y;
    // The hole: shut (dark) before hole_open, open (light) after. Its middle
    // carries the padlock of a locked hole, so the area around it is counted.
    int shutDark = 0, openLight = 0, area = 0;
    for (int dy = -20; dy <= 20; ++dy)
        for (int dx = -30; dx <= 30; ++dx) {
            const ImVec2 at(holeAt.x + static_cast<float>(dx), holeAt.y + static_cast<float>(dy));
            ++area;
            shutDark += arenaShot.r(at) < 90 ? 1 : 0;
            openLight += openShot.r(at) > 170 ? 1 : 0;
        }
    EXPECT_GT(shutDark, area * 4 / 10) << "hole at " << holeAt.x << "," << holeAt.y;
    EXPECT_GT(openLight, area * 4 / 10) << "hole at " << holeAt.x << "," << holeAt.y;
}

// Screen rectangles of the head-up display's windows drawn in this frame (all but
// the scene and the effects layer), whose pixels say nothing of the scene.
std::vector<ImRect> hudRects() {
    std::vector<ImRect> rects;
    for (ImGuiWindow* w : GImGui->Windows) {
        if (!w->Active || w->Hidden) continue;
        const std::string name = w->Name;
        if (name == "##arena-scene" || name == "##arena-fx" || name.rfind("Debug##", 0) == 0) continue;
        rects.push_back(w->Rect());
    }
    return rects;
}

bool coveredBy(const std::vector<ImRect>& rects, ImVec2 p) {
    return std::any_of(rects.begin(), rects.end(), [p](const ImRect& r) { return r.Contains(p); });
}

// Whether at most 3 % of the pixels in a square around a point differ between two shots.
bool almostSame(const Shot& a, const Shot& b, ImVec2 at, int radius) {
    int differ = 0, all = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const ImVec2 p(at.x + static_cast<float>(dx), at.y + static_cast<float>(dy));
            ++all;
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.channel(p, c) - b.channel(p, c)) > 8) {
                    ++differ;
                    break;
                }
        }
    return differ * 100 <= all * 3;
}

// A creature dies beside statuses on the own gladiator and on creatures: the
// death's blood pool is red on the sand, the poison cloud green around the player.
// The scene's and the arena's clocks are held while the pictures are taken, the
// picture before the effects is one in which nothing around the checked points
// moves any more, and the head-up display's windows are left out of the compare.
TEST_F(ArenaWindow, BloodAtADeathAndTheStatusVisuals) {
    App app(config());
    enum class Phase { Login, Camp, Loader, Arena, Settle, Effects, Done } phase = Phase::Login;
    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    Shot before, after, previous;
    std::vector<ImRect> hud;
    ImVec2 poolAt, poisonAt;
    bool loaderEntered = false;
    int stillFrames = 0;
    int frames = 0;
    int link = 0;
    constexpr int32_t kVictim = 103;
    constexpr int kPoolRadius = 30, kPoisonRadius = 20;
    float placedX = 0.0f, placedZ = 0.0f;
    double heldNow = 0.0, pulseAt = 0.0;
    const auto project = [&](glm::vec3 p, ImVec2& out) { return gfx::worldToScreen(app.arenaScreen->scene, p, out); };
    const auto push = [&](const nlohmann::json& m) { return standIns.arenaServer.push(link, m.dump()); };

    app.frameHook = [&] {
        ++frames;
        if (std::chrono::steady_clock::now() - start > kGiveUpAfter) {
            failure = "gave up in phase " + std::to_string(static_cast<int>(phase)) + " after " + std::to_string(frames) +
                      " frames, frames still: " + std::to_string(stillFrames);
            glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            return;
        }
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouse;
        switch (phase) {
        case Phase::Login:
            if (testing_support::sendLogin(app)) phase = Phase::Camp;
            break;
        case Phase::Camp:
            if (testing_support::openLoaderFromCamp(app)) phase = Phase::Loader;
            break;
        case Phase::Loader:
            if (testing_support::enterArenaFromLoader(app, loaderEntered)) phase = Phase::Arena;
            break;
        case Phase::Arena: {
            ArenaScreen& s = *app.arenaScreen;
            const auto victim = s.world.enemies.find(kVictim);
            if (!s.levelLoaded || !s.spawned || victim == s.world.enemies.end()) break;
            for (const standin::ArenaConnection& c : standIns.arenaServer.connections())
                if (c.upgraded && !c.ended) link = c.id;
            if (link == 0) break;
            // The player stands a few steps from the creature, so both fit one
            // picture, and the camera jumps there; the figures' poses stand still.
            gfx::setSceneClock(1.0);
            placedX = victim->second.x + 6.0f;
            placedZ = victim->second.z - 4.0f;
            s.playerX = placedX;
            s.playerZ = placedZ;
            s.cameraPlaced = false;
            phase = Phase::Settle;
            break;
        }
        case Phase::Settle: {
            // The picture before the effects: the player where it was put, the
            // camera on it, and the pixels around both checked points the same
            // as in the last frames (models and pictures in, the creature still).
            ArenaScreen& s = *app.arenaScreen;
            const auto victim = s.world.enemies.find(kVictim);
            if (victim == s.world.enemies.end()) {
                failure = "the creature left before its death";
                phase = Phase::Done;
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                break;
            }
            if (s.playerX != placedX || s.playerZ != placedZ) {
                // Pushed out of something, or walked: start over from where it stands.
                placedX = s.playerX;
                placedZ = s.playerZ;
                stillFrames = 0;
                break;
            }
            const bool cameraOn = std::fabs(s.cameraEye.x - std::clamp(s.playerX, -25.0f, 25.0f)) < 0.001f &&
                                  std::fabs(s.cameraEye.z - std::clamp(s.playerZ + 50.0f, 15.0f, 85.0f)) < 0.001f;
            if (!cameraOn) {
                stillFrames = 0;
                break;
            }
            ImVec2 pool, poison;
            project(glm::vec3(victim->second.x, 0.04f, victim->second.z), pool);
            project(glm::vec3(s.playerX, 0.08f, s.playerZ + 1.2f), poison);
            Shot shot = grab(app.window);
            // The figures stand with the scene clock; a picture or model coming
            // in changes many pixels.
            const bool same = !previous.rgba.empty() && pool.x == poolAt.x && pool.y == poolAt.y && poison.x == poisonAt.x &&
                              poison.y == poisonAt.y && almostSame(shot, previous, pool, kPoolRadius) &&
                              almostSame(shot, previous, poison, kPoisonRadius);
            stillFrames = same ? stillFrames + 1 : 0;
            poolAt = pool;
            poisonAt = poison;
            previous = std::move(shot);
            if (stillFrames < 3) break;
            before = std::move(previous);
            hud = hudRects();
            // From here the arena's clock stands; the poison pulses at its fullest at 0.2513 s.
            heldNow = arenaNow();
            pulseAt = heldNow + 0.2513;
            setArenaClock([&heldNow] { return heldNow; });
            const int64_t own = app.session.user_id;
            push({{"t", "xandira_poison"}, {"victim_id", own}, {"duration_sec", 60}});
            push({{"t", "net_apply"}, {"enemy_id", 104}, {"victim_id", 0}, {"duration_sec", 60}});
            push({{"t", "belrok_whip"}, {"caster_id", 616}, {"duration_sec", 60}});
            push({{"t", "sleep_spawn"}, {"enemy_id", 105}, {"duration_sec", 60}});
            push({{"t", "player_dust"}, {"enemy_id", 101}, {"victim_id", 0}, {"duration_sec", 60}});
            push({{"t", "enemy_dmg"}, {"id", kVictim}, {"dmg", 40}, {"hp", 0}, {"max", 40}});
            phase = Phase::Effects;
            break;
        }
        case Phase::Effects: {
            ArenaScreen& s = *app.arenaScreen;
            const bool poisoned = std::any_of(s.statusEffects.begin(), s.statusEffects.end(), [&](const StatusEffect& e) {
                return e.kind == 0 && e.victimUserId == app.session.user_id;
            });
            if (s.bloodPools.empty() || !poisoned) break;
            if (heldNow != pulseAt) {
                heldNow = pulseAt;
                break;
            }
            // The pool grows in for 0.55 s of frame time.
            const bool grown = std::all_of(s.bloodPools.begin(), s.bloodPools.end(), [](const BloodPool& p) { return p.age >= 0.55f; });
            if (!grown) break;
            after = grab(app.window);
            testing_support::saveScreenshot("arena5_blood_and_statuses", after.rgba, after.width, after.height);
            const std::vector<ImRect> now = hudRects();
            hud.insert(hud.end(), now.begin(), now.end());
            project(glm::vec3(s.bloodPools.front().x, 0.04f, s.bloodPools.front().z), poolAt);
            project(glm::vec3(s.playerX, 0.08f, s.playerZ + 1.2f), poisonAt);
            phase = Phase::Done;
            glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            break;
        }
        case Phase::Done: break;
        }
    };
    EXPECT_EQ(app.run(), 0);
    ASSERT_EQ(phase, Phase::Done) << failure;
    ASSERT_TRUE(failure.empty()) << failure;

    // Pixels of the scene (no window of the head-up display over them) near a point.
    int seen = 0;
    const auto count = [&](ImVec2 at, int radius, const auto& turned) {
        int n = 0;
        seen = 0;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const ImVec2 p(at.x + static_cast<float>(dx), at.y + static_cast<float>(dy));
                if (after.channel(p, 0) < 0 || coveredBy(hud, p)) continue;
                ++seen;
                if (turned(p)) ++n;
            }
        return n;
    };
    // The pool darkens the sand and turns it redder.
    const int pool = count(poolAt, kPoolRadius, [&](ImVec2 p) {
        return after.g(p) < before.g(p) - 30 && after.r(p) - after.g(p) > before.r(p) - before.g(p) + 15;
    });
    EXPECT_GT(seen, 1000) << "pool at " << poolAt.x << "," << poolAt.y << " lies under the head-up display";
    EXPECT_GT(pool, 60) << "pool at " << poolAt.x << "," << poolAt.y;
    // The poison cloud turns the ground around the player greener.
    const int green = count(poisonAt, kPoisonRadius, [&](ImVec2 p) { return after.g(p) - after.r(p) > before.g(p) - before.r(p) + 25; });
    EXPECT_GT(seen, 500) << "poison at " << poisonAt.x << "," << poisonAt.y << " lies under the head-up display";
    EXPECT_GT(green, 100) << "poison at " << poisonAt.x << "," << poisonAt.y;
}

}  // namespace
