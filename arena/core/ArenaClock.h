#pragma once
// The arena's one clock: seconds of the window clock, read by every timer of
// the arena screen. Tests put a clock of their own in its place.

#include <cstdint>
#include <functional>

double arenaNow();
// An empty function brings back the window clock.
void setArenaClock(std::function<double()> clock);

// Milliseconds since the Unix epoch from the system clock: the unit in which the
// arena server sends the end of a transformation.
int64_t epochMillis();
// Tests put a wall clock of their own in its place; an empty function brings back the system clock.
void setEpochClock(std::function<int64_t()> clock);
