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
#include "services/TextureCache.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <functional>
#include <memory>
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

}  // namespace bench_arena
