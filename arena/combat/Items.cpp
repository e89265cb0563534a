// The head-up display data.
//
// Placeholders: applyHudData.
#include "arena/core/ArenaScreen.h"

#include "arena/core/JsonReaders.h"

using nlohmann::json;

void ArenaScreen::fetchHud() {
    queueRequest("client/arena_hud.php", nullptr,
                 [this](const json& reply, const HttpResponse&) { applyHudData(reply); }, 0.0);
}

void ArenaScreen::applyHudData(const json&) {}
