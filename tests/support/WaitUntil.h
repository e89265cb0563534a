#pragma once
// Waiting in tests: for a state, with a deadline, never for a number of frames
// or a fixed sleep. The deadline is generous (a loaded two-core machine under
// AddressSanitizer is slow); only a broken program reaches it, and the failure
// then names what was awaited.
//
//   ASSERT_TRUE(waitUntil("the reply", [&] { return screen.answered; }, [&] { ui.frame(draw); }));
//   ASSERT_TRUE(drawUntilSettled("the backdrop decoded", frame, picturesIdle));

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace testing_support {

inline constexpr std::chrono::seconds kWaitDeadline{90};

// Calls step (a frame, a poll) until done() holds, a few milliseconds apart.
inline ::testing::AssertionResult waitUntil(const std::string& what, const std::function<bool()>& done,
                                            const std::function<void()>& step = [] {},
                                            std::chrono::seconds deadline = kWaitDeadline) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > deadline)
            return ::testing::AssertionFailure() << "still waiting for " << what << " after " << deadline.count() << " s";
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ::testing::AssertionSuccess();
}

// Draws frames until one whole frame ran in the awaited state: ready() held
// before it began and still holds after it. A picture whose texture is made
// halfway through a frame may have been drawn empty earlier in that frame, so
// a frame that only ends ready is not yet the one to read.
inline ::testing::AssertionResult drawUntilSettled(const std::string& what, const std::function<void()>& frame,
                                                   const std::function<bool()>& ready,
                                                   std::chrono::seconds deadline = kWaitDeadline) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const bool before = ready();
        frame();
        if (before && ready()) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() - start > deadline)
            return ::testing::AssertionFailure() << "frames never settled on " << what << " in " << deadline.count() << " s";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Draws frames until two in a row, each run wholly in the awaited state, drew
// the same (look() fingerprints a finished frame, e.g. drawDataFingerprint):
// layout that follows the frame before, pictures that came in, all of it done.
// Only for screens that hold still: one that animates never settles.
inline ::testing::AssertionResult drawUntilStill(const std::string& what, const std::function<void()>& frame,
                                                 const std::function<bool()>& ready,
                                                 const std::function<uint64_t()>& look,
                                                 std::chrono::seconds deadline = kWaitDeadline) {
    const auto start = std::chrono::steady_clock::now();
    bool haveLast = false;
    uint64_t last = 0;
    for (;;) {
        const bool before = ready();
        frame();
        const uint64_t seen = look();
        const bool whole = before && ready();
        if (whole && haveLast && seen == last) return ::testing::AssertionSuccess();
        haveLast = whole;
        last = seen;
        if (std::chrono::steady_clock::now() - start > deadline)
            return ::testing::AssertionFailure() << "frames never held still on " << what << " in " << deadline.count() << " s";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The same for a program that draws its own frames and calls the test back
// after each (App::frameHook): fed the state after every frame, it answers
// whether the frame just drawn began and ended in it. Nothing but the main
// thread leaves the awaited states, so the state after one frame is the state
// the next one begins with.
class SettledFrame {
public:
    bool operator()(bool readyNow) {
        const bool whole = readyBefore_ && readyNow;
        readyBefore_ = readyNow;
        return whole;
    }
    // The next frame starts afresh (something new was asked for).
    void reset() { readyBefore_ = false; }

private:
    bool readyBefore_ = false;
};

}  // namespace testing_support
