// Credits of kills, crates, coins and player kills, SP and levels.
//
// Placeholders: onKillCredit, onCrateCredit, onCoinPickupCredit, onPvpKill.
#include "arena/core/ArenaScreen.h"

using nlohmann::json;

void ArenaScreen::onKillCredit(const json&) {}

void ArenaScreen::onCrateCredit(const json&) {}

void ArenaScreen::onCoinPickupCredit(const json&) {}

void ArenaScreen::onPvpKill(const json&) {}
