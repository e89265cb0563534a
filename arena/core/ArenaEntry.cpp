// The entry bookings of a visit: arena_client_enter.php, then the session bundle,
// whose answer sets the arena status that the special skill waits for.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "config/Log.h"
#include "arena/core/JsonReaders.h"

#include <algorithm>
#include <string>

namespace {

using nlohmann::json;

std::string messageOrStatus(const json& reply, const HttpResponse& response) {
    std::string text = jsonString(reply, "message", "");
    if (text.empty()) text = "HTTP " + std::to_string(response.status);
    return text;
}

}  // namespace

void ArenaScreen::markEntered() {
    if (entryBookingInFlight) return;
    entryBookingInFlight = true;
    // Both requests of the chain carry the arena it was started for.
    const int32_t id = std::max(app->session.arena_id, 1);
    queueRequest(
        "arena_client_enter.php", {{"arena_id", id}},
        [this, id](const json& reply, const HttpResponse& response) {
            if (!jsonBool(reply, "ok") && !jsonBool(reply, "success"))
                logWarn("arena_client_enter: " + messageOrStatus(reply, response));
            // The entry's outcome never stops the bundle.
            post("gameloop.php", {{"action", "arena_join_bundle"}, {"current_arena_id", id}},
                 [this](const json& bundle, const HttpResponse& bundleResponse) {
                     entryBookingInFlight = false;
                     arenaStatusSet = jsonBool(bundle, "success") || jsonBool(bundle, "ok");
                     if (!arenaStatusSet) {
                         // A skill wished for stays wished for, until a later chain succeeds.
                         logWarn("mark_arena_entered fehlgeschlagen: " + messageOrStatus(bundle, bundleResponse));
                         return;
                     }
                     if (jsonHas(bundle, "arena_uses_remaining")) {
                         const double n =
                             jsonNumber(bundle, "arena_uses_remaining", static_cast<double>(skillUsesLeft));
                         skillUsesLeft = std::clamp(toInt32(n, skillUsesLeft), 0, 3);
                     }
                     if (jsonHas(bundle, "skill_cooldown_remaining")) {
                         const double c = jsonNumber(bundle, "skill_cooldown_remaining", 0.0);
                         if (c > 0.0) skillCooldownLeft = c;
                     }
                     logInfo("Arena-Status gesetzt (Nutzungen " + std::to_string(skillUsesLeft) + ")");
                     if (skillAfterEntry) {
                         skillAfterEntry = false;
                         activateSpecialSkill();
                     }
                 });
        },
        0.0);
}
