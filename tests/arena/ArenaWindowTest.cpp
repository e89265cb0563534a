// The arena drawn in a real window: the App logs in against the stand-ins, goes
// from the camp to the loading screen and on into arena 5, whose level and
// script the stand-ins serve; pixels are checked at points projected through
// the arena's own scene. With VLM_SCREENSHOT_DIR set, the frames are written
// as pictures (high and verylow presets, rain, snow, a thunder flash, fog).
#include "app/App.h"
#include "arena/core/ArenaScreen.h"
#include "arena/core/LoaderScreen.h"
#include "frontend/LoginScreen.h"
#include "frontend/MainFrame.h"
#include "gfx/Scene.h"
#include "gfx/SceneImpl.h"
#include "pages/camp/CampPage.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "tests/standin/ArenaRoutes.h"
#include "tests/standin/ArenaScript.h"
#include "tests/standin/ArenaStandIn.h"
#include "tests/standin/LoaderRoutes.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"
#include "ui/Draw.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <glm/ext/matrix_transform.hpp>
#include <imgui.h>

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

class ArenaWindow : public ::testing::Test {
protected:
    void SetUp() override {
        standin::addLoginRoutes(server);
        standin::addLoaderRoutes(server);
        standin::addArenaRoutes(server);
        ASSERT_TRUE(server.start(0));
        arenaServer.onText([](int, const std::string& text) {
            const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
            if (!message.is_object() || message.value("t", nlohmann::json()) != "join") return std::vector<standin::ArenaPush>{};
            std::string why;
            auto script = standin::scriptForJoin(VLM_ARENA_SCRIPTS, VLM_ARENA_SCRIPT, text, why);
            return script ? *script : std::vector<standin::ArenaPush>{};
        });
        ASSERT_TRUE(arenaServer.start());
        if (!Http::initialised()) Http::init();
        root = base.path() / "data/public";
        std::filesystem::create_directories(root);
        assets::configure(root.string(), server.baseUrl() + "/public/", root.string());
    }
    void TearDown() override { assets::shutdown(); }

    ClientConfig config() const {
        ClientConfig c;
        c.api_base = server.baseUrl() + "/public/api/";
        c.web_base = server.baseUrl() + "/public/";
        c.public_root = root.string();
        c.arena_ws_url = arenaServer.url();
        c.window_width = 1920;
        c.window_height = 1080;
        c.vulkan = false;
        c.graphics = "high";
        c.dlss = "off";
        return c;
    }

    testing_support::TempDir base;
    std::filesystem::path root;
    standin::Server server{VLM_STANDIN_FIXTURES};
    standin::ArenaServer arenaServer;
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
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(240)) {
            failure = "gave up in phase " + std::to_string(static_cast<int>(phase));
            glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            return;
        }
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouse;
        switch (phase) {
        case Phase::Login:
            if (app.loginScreen) {
                copyToBuffer(app.loginScreen->username, sizeof(app.loginScreen->username), "marcus");
                copyToBuffer(app.loginScreen->password, sizeof(app.loginScreen->password), "gladius");
                app.loginScreen->submitLogin();
                phase = Phase::Camp;
            }
            break;
        case Phase::Camp:
            if (app.currentScreen == ScreenId::MainFrame && app.mainFrame && app.mainFrame->campPage &&
                app.mainFrame->campPage->dataLoaded) {
                // What the camp's ZUR ARENA does: the loading screen, whose reply names the arena (5).
                app.openLoader(0);
                phase = Phase::Loader;
            }
            break;
        case Phase::Loader:
            if (app.currentScreen == ScreenId::Loader && app.loaderScreen && app.loaderScreen->complete && !loaderEntered) {
                app.loaderScreen->refreshEntryGrant();
                loaderEntered = true;
            }
            if (app.currentScreen == ScreenId::Arena && app.arenaScreen) phase = Phase::Arena;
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
                break;
            }
            if (++settle < 10) break;  // the floor's and the holes' pictures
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
            phase = Phase::Holes;
            break;
        }
        case Phase::Holes:
            if (app.arenaScreen->holesOpen && ++settle > 20) {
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
    // The hole: shut (dark) before hole_open, open (light) after.
    EXPECT_LT(arenaShot.r(holeAt), 90) << "hole at " << holeAt.x << "," << holeAt.y;
    EXPECT_GT(openShot.r(holeAt), 170);
}

// A creature dies beside statuses on the own gladiator and on creatures: the
// death's blood pool is red on the sand, the poison cloud green around the player.
TEST_F(ArenaWindow, BloodAtADeathAndTheStatusVisuals) {
    App app(config());
    enum class Phase { Login, Camp, Loader, Arena, Effects, Done } phase = Phase::Login;
    const auto start = std::chrono::steady_clock::now();
    std::string failure;
    Shot before, after;
    ImVec2 poolAt, poisonAt;
    bool loaderEntered = false;
    int settle = 0;
    int link = 0;
    constexpr int32_t kVictim = 103;
    glm::vec3 victimAt(0.0f);
    const auto project = [&](glm::vec3 p, ImVec2& out) { return gfx::worldToScreen(app.arenaScreen->scene, p, out); };
    const auto push = [&](const nlohmann::json& m) { return arenaServer.push(link, m.dump()); };

    app.frameHook = [&] {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(240)) {
            failure = "gave up in phase " + std::to_string(static_cast<int>(phase));
            glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            return;
        }
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NoMouse;
        switch (phase) {
        case Phase::Login:
            if (app.loginScreen) {
                copyToBuffer(app.loginScreen->username, sizeof(app.loginScreen->username), "marcus");
                copyToBuffer(app.loginScreen->password, sizeof(app.loginScreen->password), "gladius");
                app.loginScreen->submitLogin();
                phase = Phase::Camp;
            }
            break;
        case Phase::Camp:
            if (app.currentScreen == ScreenId::MainFrame && app.mainFrame && app.mainFrame->campPage &&
                app.mainFrame->campPage->dataLoaded) {
                app.openLoader(0);
                phase = Phase::Loader;
            }
            break;
        case Phase::Loader:
            if (app.currentScreen == ScreenId::Loader && app.loaderScreen && app.loaderScreen->complete && !loaderEntered) {
                app.loaderScreen->refreshEntryGrant();
                loaderEntered = true;
            }
            if (app.currentScreen == ScreenId::Arena && app.arenaScreen) phase = Phase::Arena;
            break;
        case Phase::Arena: {
            ArenaScreen& s = *app.arenaScreen;
            const auto victim = s.world.enemies.find(kVictim);
            if (!s.levelLoaded || !s.spawned || victim == s.world.enemies.end()) break;
            if (++settle < 10) break;
            for (const standin::ArenaConnection& c : arenaServer.connections())
                if (c.upgraded && !c.ended) link = c.id;
            // The player stands a few steps from the creature, so both fit one picture;
            // the camera settles on it before the picture without effects is taken.
            if (settle == 10) {
                s.playerX = victim->second.x + 6.0f;
                s.playerZ = victim->second.z - 4.0f;
                break;
            }
            if (settle < 40) break;
            victimAt = glm::vec3(victim->second.x, 0.04f, victim->second.z);
            before = grab(app.window);
            const int64_t own = app.session.user_id;
            push({{"t", "xandira_poison"}, {"victim_id", own}, {"duration_sec", 60}});
            push({{"t", "net_apply"}, {"enemy_id", 104}, {"victim_id", 0}, {"duration_sec", 60}});
            push({{"t", "belrok_whip"}, {"caster_id", 616}, {"duration_sec", 60}});
            push({{"t", "sleep_spawn"}, {"enemy_id", 105}, {"duration_sec", 60}});
            push({{"t", "player_dust"}, {"enemy_id", 101}, {"victim_id", 0}, {"duration_sec", 60}});
            push({{"t", "enemy_dmg"}, {"id", kVictim}, {"dmg", 40}, {"hp", 0}, {"max", 40}});
            settle = 0;
            phase = Phase::Effects;
            break;
        }
        case Phase::Effects: {
            ArenaScreen& s = *app.arenaScreen;
            if (s.bloodPools.empty() || s.statusEffects.empty()) break;
            if (++settle < 12) break;  // the pool grows in for 0.55 s
            after = grab(app.window);
            testing_support::saveScreenshot("arena5_blood_and_statuses", after.rgba, after.width, after.height);
            project(victimAt, poolAt);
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

    // Pixels that turned redder (the pool) or greener (the poison) than in the picture before.
    const auto turned = [&](ImVec2 at, int radius, int c1, int c2, int by) {
        int n = 0;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const ImVec2 p(at.x + static_cast<float>(dx), at.y + static_cast<float>(dy));
                if (after.channel(p, c1) - after.channel(p, c2) > before.channel(p, c1) - before.channel(p, c2) + by) ++n;
            }
        return n;
    };
    // The pool darkens the sand and turns it redder.
    int pool = 0;
    for (int dy = -30; dy <= 30; ++dy)
        for (int dx = -30; dx <= 30; ++dx) {
            const ImVec2 p(poolAt.x + static_cast<float>(dx), poolAt.y + static_cast<float>(dy));
            if (after.g(p) < before.g(p) - 30 && after.r(p) - after.g(p) > before.r(p) - before.g(p) + 15) ++pool;
        }
    EXPECT_GT(pool, 60) << "pool at " << poolAt.x << "," << poolAt.y;
    const int green = turned(poisonAt, 20, 1, 0, 25);
    EXPECT_GT(green, 100) << "poison at " << poisonAt.x << "," << poisonAt.y;
}

}  // namespace
