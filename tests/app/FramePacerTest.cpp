// The frame loop's clock: the cap on a frame's time step and no frame while iconified.
#include "app/FramePacer.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Pass {
    double now;
    bool iconified;
    std::optional<float> step;  // none: no frame drawn
};

TEST(FramePacer, StepsAreCappedAndNoFrameIsDrawnWhileIconified) {
    const Pass passes[] = {
        {10.016, false, 0.016f},  // an ordinary frame
        {10.032, false, 0.016f},
        {10.532, false, 0.1f},    // half a second stalled: a tenth of a second
        {10.632, false, 0.1f},    // exactly the cap
        {11.0, true, std::nullopt},
        {14.0, true, std::nullopt},
        {15.0, false, 0.1f},      // back from the task bar: one capped step, not 4.4 s
        {15.02, false, 0.02f},
        {15.02, false, 0.0f},     // two passes at one clock reading
    };
    FramePacer pacer(10.0);
    for (const Pass& p : passes) {
        SCOPED_TRACE(p.now);
        const std::optional<float> step = pacer.next(p.now, p.iconified);
        ASSERT_EQ(step.has_value(), p.step.has_value());
        if (step) {
            EXPECT_NEAR(*step, *p.step, 1e-6f);
        }
    }
}

TEST(FramePacer, TheUserInterfaceClockTakesTheSameCap) {
    EXPECT_FLOAT_EQ(FramePacer::capUiDelta(0.5f), 0.1f);
    EXPECT_FLOAT_EQ(FramePacer::capUiDelta(0.1f), 0.1f);
    EXPECT_FLOAT_EQ(FramePacer::capUiDelta(1.0f / 60.0f), 1.0f / 60.0f);
}

}  // namespace
