// The arena list, switching to another arena, leaving and death.
//
// Still to come: every function here is a placeholder that does nothing (or
// answers "no lock"), so the list never loads, no switch starts, the leave
// countdown never runs and a death only books itself (beginDeathBook). The
// head-up display's notice window leads back to the main frame meanwhile.
#include "arena/core/ArenaScreen.h"

void ArenaScreen::loadArenaList() {}

void ArenaScreen::drawArenaList(ImVec2) {}

void ArenaScreen::requestSwitch(const ArenaListEntry&, const std::string&) {}

void ArenaScreen::armSwitchLock() {}

double ArenaScreen::switchLockRemaining() const { return 0.0; }

void ArenaScreen::softSwitchArena(int32_t) {}

void ArenaScreen::applyPasswordReply(const HttpResponse&) {}

void ArenaScreen::requestLeave() {}

void ArenaScreen::cancelLeave() {}

void ArenaScreen::watchLeaveAndDeath() {}

void ArenaScreen::finishLeave() {}

void ArenaScreen::pollLostSp() {}
