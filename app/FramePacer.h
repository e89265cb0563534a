#pragma once
// The frame loop's clock: what one pass of App::run does with the time.

#include <algorithm>
#include <optional>

// A frame never moves the world on by more than this, however long it took
// (a stall, a dragged window, a breakpoint).
inline constexpr double kMaxFrameTime = 0.1;
// How long the loop waits for events while the window is iconified.
inline constexpr double kIconifiedWait = 0.1;

class FramePacer {
public:
    explicit FramePacer(double start) : previous_(start) {}

    // The time step of the frame to draw at `now` (seconds of the window
    // library's clock), capped at kMaxFrameTime; none while the window is
    // iconified: no frame is drawn then, and the time spent iconified counts as
    // one capped step when drawing resumes.
    std::optional<float> next(double now, bool iconified) {
        if (iconified) return std::nullopt;
        const double dt = std::min(now - previous_, kMaxFrameTime);
        previous_ = now;
        return static_cast<float>(dt);
    }

    // The user interface's own clock takes the same cap: it times how long a key
    // is held with it, and one slow frame would otherwise repeat a single Tab
    // (the second one wraps back to the first field and selects its text).
    static float capUiDelta(float dt) { return std::min(dt, static_cast<float>(kMaxFrameTime)); }

private:
    double previous_;
};
