// The death booking: player_died once per death, once more after reading the
// camp page when the back end refused it.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/core/JsonReaders.h"
#include "config/Log.h"

#include <string>

using nlohmann::json;

namespace {

constexpr std::size_t kLoggedDeathReplyBytes = 280;

}  // namespace

void ArenaScreen::beginDeathBook() {
    if (deathBooked || deathBookInFlight || deathLockRead) return;
    protectionCur = 0;
    deathBookInFlight = true;
    json body = {{"action", "player_died"}};
    if (pvpDeath) body["pvp_death"] = 1;
    const bool pvp = pvpDeath;
    queueWayOut("gameloop.php", body, [this, pvp](const json& reply, const HttpResponse& response) {
        const bool ok = response.error.empty() && response.status >= 200 && response.status <= 299 &&
                        jsonBool(reply, "success");
        const bool duplicate = jsonBool(reply, "duplicate_death_ignored");
        logInfo(std::string("player_died ") + (pvp ? "pvp " : "gegner ") + "HTTP " + std::to_string(response.status) +
                " " + reply.dump(-1, ' ', false, json::error_handler_t::replace).substr(0, kLoggedDeathReplyBytes));
        deathBookInFlight = false;
        if (ok && !duplicate) {
            deathBooked = true;
            return;
        }
        // A death is posted at most twice: once more after reading the camp page.
        if (deathLockReadStarted) {
            deathBooked = true;
            return;
        }
        deathLockReadStarted = true;
        deathLockRead = Http::getAsync(app->config.web_base + "index.php?page=lager&left_arena=1");
    }, 0.0);
}
