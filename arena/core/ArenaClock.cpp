/*
 * Gives the arena its seconds and its epoch milliseconds, asking a replacement function first and
 * falling back to the GLFW timer or the system clock when that is empty.
 */
#include "arena/core/ArenaClock.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <utility>

namespace {

// Being static inside a function, it is built on first use, so callers need no initialisation
// order.
std::function<double()>& clockOverride() {
    static std::function<double()> clock;
    return clock;
}

std::function<int64_t()>& epochOverride() {
    static std::function<int64_t()> clock;
    return clock;
}

}  // namespace

double arenaNow() {
    if (clockOverride()) return clockOverride()();
    return glfwGetTime();
}

void setArenaClock(std::function<double()> clock) { clockOverride() = std::move(clock); }

int64_t epochMillis() {
    if (epochOverride()) return epochOverride()();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void setEpochClock(std::function<int64_t()> clock) { epochOverride() = std::move(clock); }
