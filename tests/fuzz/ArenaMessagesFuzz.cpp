// Any bytes as arena server texts, one per line, through the same gate as the
// link's poll, into the world of a headless arena screen and on to the
// screen's own control messages and its event dispatch, as a frame takes them.
// The world and the screen must stay within their bounds.
#include "app/App.h"
#include "arena/core/ArenaScreen.h"
#include "arena/core/ArenaWorld.h"
#include "arena/core/JsonReaders.h"
#include "services/Http.h"

#include <imgui.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr int64_t kOwn = 7;

void check(bool holds) {
    if (!holds) std::abort();
}

void checkWorld(const ArenaWorld& world, int64_t own) {
    check(world.chatLines.size() <= ArenaWorld::kMaxChatLines);
    check(world.killFeed.size() <= ArenaWorld::kMaxKillFeed);
    check(world.seenChatIds.size() <= ArenaWorld::kMaxSeenChatIds);
    for (const auto& [id, p] : world.players) {
        check(id > 0 && id != own && p.id == id);
        check(p.trainingTier >= 1 && p.trainingTier <= 3);
        check(std::isfinite(p.x) && std::isfinite(p.z) && std::isfinite(p.ry) && std::isfinite(p.hp) &&
              std::isfinite(p.maxHp));
    }
    for (const auto& [id, e] : world.enemies) {
        check(id > 0 && e.id == id && e.level >= 1);
        check(std::isfinite(e.x) && std::isfinite(e.z) && std::isfinite(e.hp) && std::isfinite(e.max));
    }
    for (const auto& [id, c] : world.coins) check(id > 0 && c.crateId == id && isCoinKind(c.kind));
    for (const auto& [key, s] : world.skillPickups) check(s.scale >= 0.6f && !key.empty());
    for (const auto& [id, c] : world.crates) check(id > 0);
    for (const nlohmann::json& e : world.events) check(e.is_object() && !jsonDeeperThan(e, 256));
}

void checkScreen(const ArenaScreen& screen) {
    check(screen.world.events.empty());
    check(std::isfinite(screen.playerX) && std::isfinite(screen.playerZ));
    check(screen.skillUsesLeft >= 0 && screen.skillUsesLeft <= 3);
    check(screen.hitSoundsPending >= 0 && screen.hitSoundsPending <= ArenaScreen::kMaxPendingHitSounds);
    check(screen.floatingTexts.size() <= ArenaScreen::kMaxFloatingTexts);
}

App& app() {
    static App* application = [] {
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ClientConfig config;
        config.api_base = "http://127.0.0.1:9/public/api/";  // Http is never started: requests fail at once
        config.arena_ws_url = "";                            // no link: the connect fails at once
        auto* made = new App(config);
        made->session.loggedIn = true;
        made->session.user_id = kOwn;
        made->session.arena_id = 3;
        return made;
    }();
    return *application;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The workers of the screen's requests (which fail at once) are joined at the
    // end, so that none is still ending while the fuzzer looks for leaks.
    struct JoinRequests {
        ~JoinRequests() { Http::shutdown(); }
    } joinRequests;
    ArenaScreen screen(app());
    screen.world.localMaxHp = 60.0;
    screen.world.localHp = 60.0;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const nlohmann::json message = parseJsonObject(line, 256);
        if (!message.is_object()) continue;
        screen.world.applyMessage(message, kOwn);
        checkWorld(screen.world, kOwn);
        screen.applyControlMessage(message);
        screen.dispatchEvents();
        screen.world.update(1.0f / 60.0f);
    }
    checkWorld(screen.world, kOwn);
    checkScreen(screen);
    return 0;
}
