// CPU time of the arena's effect pass per frame at a busy moment: 134 birds,
// 50 status effects (poison, nets, whips and dust on the own player and on
// creatures), 200 blood particles, 20 flames, with 60 creatures and 35 other
// players in the world. Beside it a bare loop that queues the same quads with
// gfx::drawQuad from the same records, with the same animation arithmetic but
// without any bookkeeping (no ageing, pruning, HP watch or target look-ups). Target: at
// most 1.3x the bare loop. Needs a display (a hidden OpenGL window):
// xvfb-run -a build/bench/arena/bench_arena_effects
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "gfx/Scene.h"
#include "gfx/SceneImpl.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"

#include <glad/gl.h>
// glad first: it must come before GLFW's header.
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kNow = 500.0;
constexpr float kDt = 1.0f / 60.0f;

struct Bench {
    GLFWwindow* window = nullptr;
    bool ok = false;
    std::unique_ptr<App> app;
    std::unique_ptr<ArenaScreen> screen;
    // The records each frame starts from: the pass ages and removes them.
    std::vector<Bird> birds;
    std::vector<BloodParticle> blood;
    std::vector<StatusEffect> statuses;
    std::vector<Flame> flames;
    gfx::Scene bareScene;
    gfx::SceneSetup setup;
};

Bench& bench() {
    static Bench b;
    static bool made = false;
    if (made) return b;
    made = true;
    if (!glfwInit()) return b;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    b.window = glfwCreateWindow(640, 360, "bench", nullptr, nullptr);
    if (!b.window) return b;
    glfwMakeContextCurrent(b.window);
    if (!gladLoadGL(glfwGetProcAddress) || !gfx::loadGl()) return b;
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = ImVec2(1920, 1080);
    if (!gfx::init3d()) return b;
    setArenaClock([] { return kNow; });

    ClientConfig config;
    // Http is not initialised, so the screen's own requests fail at once; the
    // link is tried against a loopback port nobody answers on.
    config.api_base = "http://127.0.0.1/bench/";
    config.arena_ws_url = "ws://127.0.0.1:1/bench";
    b.app = std::make_unique<App>(config);
    b.app->session.user_id = 4242;
    setUiApp(*b.app);
    b.screen = std::make_unique<ArenaScreen>(*b.app);
    ArenaScreen& s = *b.screen;
    s.requests.clear();
    s.updateCamera(kDt, ImVec2(1920, 1080));

    for (int i = 0; i < 60; ++i) {
        Enemy& e = s.world.enemies[i + 1];
        e.id = i + 1;
        e.x = e.targetX = static_cast<float>(i % 12) * 5.0f - 30.0f;
        e.z = e.targetZ = static_cast<float>(i / 12) * 6.0f - 15.0f;
        e.hp = e.max = 80.0;
    }
    for (int i = 0; i < 35; ++i) {
        RemotePlayer& r = s.world.players[1000 + i];
        r.id = 1000 + i;
        r.hasPosition = true;
        r.x = static_cast<float>(i % 7) * 8.0f - 24.0f;
        r.z = static_cast<float>(i / 7) * 8.0f - 16.0f;
        r.hp = r.maxHp = 100.0;
    }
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
        b.birds.push_back(bird);
    }
    // Blood of fourteen bursts and a half, young enough to live through the frame.
    s.bloodParticles.clear();
    while (s.bloodParticles.size() < 200) s.spawnBloodBurst(static_cast<float>(s.bloodParticles.size() % 9), 1.55f, 2.0f);
    s.bloodParticles.resize(200);
    b.blood = s.bloodParticles;
    for (int i = 0; i < 50; ++i) {
        StatusEffect e;
        e.kind = i % 5 == 3 ? 4 : i % 4;  // poison, net, whip and dust; a few blind
        e.enemyId = i % 2 ? i + 1 : 0;
        e.victimUserId = i % 2 ? 0 : (i % 4 == 0 ? 4242 : 1000 + i % 35);
        e.x = static_cast<float>(i);
        e.startAt = kNow - 1.0 - i * 0.1;
        e.endAt = kNow + 30.0;
        b.statuses.push_back(e);
    }
    for (int i = 0; i < 20; ++i) {
        Flame f;
        f.x = static_cast<float>(i) * 2.0f;
        f.z = -8.0f;
        f.start = kNow - 5.0;
        f.end = kNow + 15.0;
        b.flames.push_back(f);
    }
    b.setup.view = s.cameraView;
    b.setup.projection = s.cameraProj;
    // The pass's first frame makes the built-in textures and the HP maps.
    s.birds = b.birds;
    s.statusEffects = b.statuses;
    s.flames = b.flames;
    gfx::beginScene(s.scene, b.setup, ImVec2(0, 0), ImVec2(1920, 1080));
    s.drawEffectPass(kDt);
    b.ok = true;
    return b;
}

void restore(Bench& b) {
    ArenaScreen& s = *b.screen;
    s.birds = b.birds;
    s.bloodParticles = b.blood;
    s.statusEffects = b.statuses;
    s.flames = b.flames;
}

void screenFrame(Bench& b) {
    gfx::beginScene(b.screen->scene, b.setup, ImVec2(0, 0), ImVec2(1920, 1080));
    b.screen->drawEffectPass(kDt);
}

// The same quads from the same records, each transform built directly.
void bareFrame(Bench& b) {
    static const std::string bird = ":bird_fly", drop = ":blood_drop", hit = ":blood_hit", mist = ":blood_mist",
                             glow = ":brand_glow", fire = ":fire", poison = ":poison_bubble", whip = ":whip_lash",
                             smoke = ":click_smoke";
    static const std::string net = assetPath("assets/images/items/netz.png");
    gfx::Scene& scene = b.bareScene;
    gfx::beginScene(scene, b.setup, ImVec2(0, 0), ImVec2(1920, 1080));
    const glm::mat4 world = glm::inverse(b.setup.view);
    const glm::vec3 right = glm::normalize(glm::vec3(world[0]));
    const glm::vec3 up = glm::normalize(glm::vec3(world[1]));
    const glm::vec3 forward = glm::cross(right, up);
    const auto board = [&](const std::string& name, glm::vec3 at, float w, float h, glm::vec4 colour) {
        glm::mat4 m(1.0f);
        m[0] = glm::vec4(right * w, 0.0f);
        m[1] = glm::vec4(up * h, 0.0f);
        m[2] = glm::vec4(forward, 0.0f);
        m[3] = glm::vec4(at, 1.0f);
        gfx::drawQuad(scene, name, m, glm::vec2(1.0f), colour, true, true);
    };
    for (const Bird& x : b.birds) {
        const float flap = std::sin(x.age * 34.0f) * 0.2f + 0.88f;
        board(bird, glm::vec3(x.x, x.y, x.z), (x.vx < 0 ? -x.width : x.width) * flap, x.height * flap, glm::vec4(1.0f));
    }
    for (const BloodParticle& p : b.blood) {
        const float t = (p.age + kDt) / p.life;
        const float alpha = (1.0f - t) * (1.0f - t) * 0.95f;
        board(p.kind == 1 ? drop : p.kind == 2 ? hit : mist, glm::vec3(p.x, p.y, p.z), p.size, p.size,
              glm::vec4(1.0f, 0.9f, 0.9f, alpha));
    }
    for (const Flame& f : b.flames) {
        const float r = static_cast<float>(std::clamp((f.end - kNow) / 20.0, 0.0, 1.0));
        board(glow, glm::vec3(f.x, 0.05f, f.z), 11.2f, 11.2f, glm::vec4(1.0f, 0.55f, 0.16f, r * 0.4f));
        board(fire, glm::vec3(f.x, 4.5f, f.z), 15.2f, 9.0f, glm::vec4(r));
    }
    // The status effects' animation, as the pass computes it, at their stored places.
    for (const StatusEffect& e : b.statuses) {
        const float t = static_cast<float>(kNow - e.startAt);
        switch (e.kind) {
        case 0: {
            const float pulse = std::fabs(std::sin(t * 6.25f)) * 0.65f + 0.35f;
            board(poison, glm::vec3(e.x, 2.2f, e.z), 2.6f, 4.4f, glm::vec4(0.22f, 1.0f, 0.38f, pulse * 0.42f));
            board(poison, glm::vec3(e.x, 0.08f, e.z), 3.6f, 3.6f, glm::vec4(0.15f, 1.0f, 0.28f, pulse * 0.55f));
            for (int k = 0; k < 8; ++k) {
                const float fk = static_cast<float>(k);
                const float h = std::fmod(t * 0.7f + fk * 0.7f, 2.2f);
                const float angle = t * 0.9f + fk * 0.7f;
                board(poison, glm::vec3(e.x + std::cos(angle) * 0.6f, h * 1.6f + 1.2f, e.z + std::sin(angle) * 0.6f), 0.6f,
                      0.6f, glm::vec4(0.35f, 1.0f, 0.45f, (1.0f - h / 2.2f) * 0.95f));
            }
            break;
        }
        case 1:
            for (int k = 0; k < 3; ++k) board(net, glm::vec3(e.x, 2.6f, e.z), 4.4f, 5.2f, glm::vec4(0.92f));
            break;
        case 2: {
            const float swing = std::sin(8.4f * t) * 3.14159f + std::sin(15.2f * t) * 1.7f + std::sin(23.6f * t) * 1.05f;
            const float phi = swing + std::sin(28.0f * t) * 0.4f;
            const float n = std::sin(31.0f * t) * 0.22f + std::sin(19.0f * t) * 0.55f;
            board(whip,
                  glm::vec3(e.x + std::cos(swing) * 0.42f + std::sin(26.0f * t) * 0.12f, 1.7f + n * 1.15f,
                            e.z + std::sin(swing) * 0.42f + std::cos(21.0f * t) * 0.12f),
                  4.0f * std::cos(phi), 1.35f * std::sin(phi), glm::vec4(0.85f, 0.7f, 0.45f, 0.95f));
            break;
        }
        case 4:
            for (int k = 0; k < 10; ++k) {
                const float fk = static_cast<float>(k);
                const float h = std::fmod(t * 0.85f + fk * 0.55f, 2.4f);
                const float angle = t * 0.45f + fk * 1.155f;
                board(smoke, glm::vec3(e.x + std::cos(angle) * 0.5f, h * 1.45f + 0.35f, e.z + std::sin(angle) * 0.5f), 1.0f,
                      0.75f, glm::vec4(0.62f, 0.48f, 0.32f, (1.0f - h / 2.4f) * 0.78f));
            }
            break;
        default:
            break;
        }
    }
}

void BM_EffectPass(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ok) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    std::size_t quads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        restore(b);
        state.ResumeTiming();
        screenFrame(b);
        quads = b.screen->scene.impl().quads.size();
    }
    state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_EffectPass)->Unit(benchmark::kMicrosecond);

void BM_BareQuads(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ok) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    std::size_t quads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        restore(b);
        state.ResumeTiming();
        bareFrame(b);
        quads = b.bareScene.impl().quads.size();
    }
    state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_BareQuads)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
