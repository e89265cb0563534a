#pragma once
// Reads a window's own picture over X11, whatever other windows cover it on
// the test display (tests run in parallel there, and windows open at the same
// place). The X server keeps the window's picture apart through the Composite
// extension for as long as this object lives, on a connection of its own.

#include <cstdint>
#include <vector>

struct _XDisplay;

namespace testing_support {

class WindowCapture {
public:
    explicit WindowCapture(unsigned long window);
    ~WindowCapture();
    WindowCapture(const WindowCapture&) = delete;
    WindowCapture& operator=(const WindowCapture&) = delete;

    // False without a display or without the Composite extension.
    bool ok() const { return ok_; }
    // RGBA, top row first; empty on failure.
    std::vector<uint8_t> capture(int& width, int& height) const;

private:
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    bool ok_ = false;
};

}  // namespace testing_support
