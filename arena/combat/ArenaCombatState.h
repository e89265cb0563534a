#pragma once
// The arena screen's combat state. Data only: ArenaScreen derives from it so
// that its methods name these members unqualified; the methods live under
// arena/combat/.

#include "arena/combat/CombatTypes.h"

#include <deque>

struct ArenaCombatState {
    // The fire potion throw: armed (potion in hand, aim shown), the release
    // pending (still in the hand until fireReleaseAt), in flight (the aim is
    // locked until it lands).
    bool fireThrowArmed = false;
    bool fireReleasePending = false;
    double fireReleaseAt = 0.0;  // arena clock
    bool fireThrowInFlight = false;
    bool fireAimShown = false;
    float fireAimX = 0.0f;
    float fireAimZ = 0.0f;
    float throwDirX = 0.0f;
    float throwDirZ = 0.0f;
    float throwDistance = 0.0f;

    // ---- Floating texts (FloatingTexts.cpp)
    std::deque<FloatingText> floatingTexts;  // oldest first, at most kMaxFloatingTexts
};
