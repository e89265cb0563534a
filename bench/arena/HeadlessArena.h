#pragma once
// An arena screen for the benchmarks that draw or feed it without a window,
// a GPU or a server: a headless Dear ImGui context with its font atlas built
// and textures as numbered handles, the arena clock set by the caller, and a
// screen of arena 7 whose construction requests are dropped. Http is not
// initialised, so any request of its own fails at once; the link is tried
// against a loopback port nobody answers on.

#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "bench/support/HeadlessUi.h"
#include "gfx/Scene.h"
#include "services/TextureCache.h"
#include "ui/UiKit.h"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <imgui.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace bench_arena {

struct HeadlessArena {
    std::unique_ptr<App> app;
    std::unique_ptr<ArenaScreen> screen;
};

// beforeScreen sets what the screen reads as it is made (session fields).
inline HeadlessArena makeHeadlessArena(std::function<double()> now, const std::function<void(App&)>& beforeScreen = {}) {
    ClientConfig config;
    config.api_base = "http://127.0.0.1/bench/";
    config.arena_ws_url = "ws://127.0.0.1:1/bench";
    setTextureBackend(&benchui::noGpu);
    ImGuiIO& io = benchui::createHeadlessContext(config);
    // As the client's renderers: a draw list past 65,536 vertices is drawn in parts.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    setArenaClock(std::move(now));
    HeadlessArena out;
    out.app = std::make_unique<App>(config);
    out.app->session.arena_id = 7;
    if (beforeScreen) beforeScreen(*out.app);
    setUiApp(*out.app);
    out.screen = std::make_unique<ArenaScreen>(*out.app);
    out.screen->requests.clear();
    return out;
}

// ---- A crowded arena, as the benchmarks of what is drawn over the scene fill it

// The camera high over the middle at a slant, the whole 1920 x 1080 display its viewport.
inline void lookDownOnCrowd(ArenaScreen& s) {
    gfx::SceneSetup setup;
    setup.view = glm::lookAt(glm::vec3(0.0f, 90.0f, 60.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    setup.projection = glm::perspective(glm::radians(60.0f), 1920.0f / 1080.0f, 0.1f, 500.0f);
    gfx::beginScene(s.scene, setup, ImVec2(0, 0), ImVec2(1920, 1080));
}

// Creatures 1001 on, "Wolf 1" on, in rows of 20, hurt, of levels 1 to 30.
inline void addWolves(ArenaScreen& s, int count) {
    for (int i = 0; i < count; ++i) {
        Enemy& e = s.world.enemies[1001 + i];
        e.id = 1001 + i;
        e.name = "Wolf " + std::to_string(i + 1);
        e.x = static_cast<float>(i % 20) * 6.0f - 57.0f;
        e.z = static_cast<float>(i / 20) * 8.0f - 40.0f;
        e.hp = 30.0;
        e.max = 40.0;
        e.level = 1 + (i * 7) % 30;
    }
}

// Other gladiators 2001 on, "Gladiator 1" on, in rows of 7, each with a place and a name colour.
inline void addGladiators(ArenaScreen& s, int count) {
    for (int i = 0; i < count; ++i) {
        RemotePlayer& p = s.world.players[2001 + i];
        p.id = 2001 + i;
        p.name = "Gladiator " + std::to_string(i + 1);
        p.nameColor = "#FFCC00";
        p.level = 1 + i;
        p.hasPosition = true;
        p.x = static_cast<float>(i % 7) * 8.0f - 24.0f;
        p.z = static_cast<float>(i / 7) * 8.0f - 16.0f;
    }
}

// Floating texts in rows of 8, SP gains and sleep notices in turn, part way
// through their lives at now: rising, not yet fading.
inline void addFloatingTexts(ArenaScreen& s, int count, double now) {
    for (int i = 0; i < count; ++i) {
        const bool sp = i % 2 == 0;
        const glm::vec3 at(static_cast<float>(i % 8) * 3.0f - 12.0f, 0.0f, static_cast<float>(i / 8) * 3.0f - 6.0f);
        if (sp) s.pushFloatingText(at, "+" + std::to_string(100 + i) + " SP", 0xFF37AFD4, 14.0f, "", true);
        else s.pushFloatingText(at, "Du schl\xC3\xA4" "fst.", 0xFF44AAFF, 18.0f, "", false);
        s.floatingTexts.back().startTime = now - 0.4;
    }
}

}  // namespace bench_arena
