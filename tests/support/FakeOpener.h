#pragma once
// The desktop's opener (xdg-open) replaced, while this lives, by a script on
// PATH that records its arguments, so tests see exactly what the client asked
// the browser to open without a browser starting.

#include "tests/support/TempDir.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

class FakeOpener {
public:
    explicit FakeOpener(const TempDir& dir);
    ~FakeOpener();  // PATH as it was
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    // Each finished call's arguments joined by blanks, in the order they ended,
    // once there are at least count of them or the deadline has passed.
    std::vector<std::string> calls(std::size_t count, std::chrono::seconds deadline = std::chrono::seconds(30)) const;

private:
    std::string log_;
    std::string oldPath_;
};

}  // namespace testing_support
