// The arena screen's construction and its frame driver.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "config/ClientConfig.h"
#include "arena/core/ArenaClock.h"
#include "services/AssetFetcher.h"
#include "services/Sfx.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace {

constexpr double kPositionBookingPeriod = 15.0;
constexpr double kArenaListRefreshPeriod = 15.0;

}  // namespace

ArenaScreen::ArenaScreen(App& application) : app(&application) {
    const SessionState& session = app->session;
    // A lock armed in the previous arena still holds here.
    switchLockUntil = session.switchLockUntil;
    if (!session.arena_name.empty()) arenaName = session.arena_name;
    levelRequest = Http::getAsync(app->config.api_base + "get_level.php?league=" + std::to_string(session.arena_id));
    statusText = "Lade Arena " + std::to_string(session.arena_id) + " ...";
    world.reset();
    loadPlayerProfile();
    fetchHud();
    markEntered();
    // The join waits for the open link and the applied level (handleSocket).
    socket.connect(app->config.arena_ws_url);
}

ArenaScreen::~ArenaScreen() {
    dropFootprintJobs();
    sfx::stopMusic();
    socket.close();
    if (pumped) {
        queueCoinRetriesForTheOutbox();
        app->outbox.adopt(requests);
    }
}

void ArenaScreen::draw(float dt) {
    const double now = arenaNow();

    // One booking covers all weapon wear of that moment.
    bookWeaponDecay();

    // lastPositionPostAt 0 means never booked: the first goes out right after spawning.
    if (spawned && (lastPositionPostAt <= 0.0 || now - lastPositionPostAt >= kPositionBookingPeriod)) {
        lastPositionPostAt = now;
        // Sent on after a switch it would place the player back in the arena
        // left, behind the next one's entry.
        post("gameloop.php",
             {{"action", "update_arena_position"},
              {"pos_x", playerX},
              {"pos_z", playerZ},
              {"rotation_y", playerYaw},
              {"arena_id", app->session.arena_id},
              {"in_safezone", isInSafeZone(playerX, playerZ)}},
             nullptr)
            .diesWithScreen = true;
    }

    if (arenaListOpen && !arenaListLoading && arenaListRefreshAt > 0.0 && now >= arenaListRefreshAt) {
        arenaListRefreshAt = now + kArenaListRefreshPeriod;
        loadArenaList();
    }

    pollLevelLoad();

    if (levelLoaded) {
        sfx::setMuted(!app->session.arenaSoundOn);
        // Exactly lower-case "thunder": the server's casing decides.
        const bool thunder = weather == "thunder";
        const std::string wanted = thunder ? "assets/sound/donner.mp3" : "assets/sound/sound.mp3";
        if (wanted != musicPath) {
            std::string local;
            const assets::Code code = assets::request(resolvePublicPath(app->config, wanted), local);
            if (code == assets::Code::Available) {
                sfx::playMusic(local, app->config.music_volume);
                musicPath = wanted;
                musicStarted = true;
            } else if (code == assets::Code::Missing) {
                // Asked for once: a missing track stays silent.
                musicPath = wanted;
                musicStarted = true;
            }
        }
        if (thunder) {
            std::string ignored;
            assets::request(resolvePublicPath(app->config, "assets/sound/blitz.mp3"), ignored);
        }
    }

    pollWeaponSwitch();
    pumpRequests();
    pollWalkOverlay();
    handleSocket();
    dispatchEvents();
    checkSkillTimeout(dt);
    updateSafeZoneState();
    watchLeaveAndDeath();

    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(display);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##arena-scene", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavInputs |
                     ImGuiWindowFlags_NoNavFocus);
    ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    update(dt);
    world.update(dt);
    updateCamera(dt, display);
    drawScene(drawList, display);
    drawNameplates(drawList);
    drawBlindOverlay(drawList, display);
    ImGui::End();
    ImGui::PopStyleVar(2);

    drawHud();
}
