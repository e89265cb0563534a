#pragma once
// What the launcher's program tests ask of the X server beyond the shared
// window helpers: clicks (made with the pages' XTest pointer moves), where a
// window lies and whether it asked to go without decorations.

#include "tests/support/ClientWindow.h"

namespace launcher_testing {

// Raises the window, moves the pointer to (x, y) in it and clicks the left button
// there, pausing between the steps so that the program sees each in a frame of its own.
bool clickInWindow(testing_support::XDisplay* display, testing_support::XWindow window, int x, int y);

// The window's top-left corner on the screen and its size.
bool windowGeometry(testing_support::XDisplay* display, testing_support::XWindow window, int& x, int& y, int& width,
                    int& height);
void screenSize(testing_support::XDisplay* display, int& width, int& height);

// The window's Motif hints ask for no decorations.
bool asksForNoDecorations(testing_support::XDisplay* display, testing_support::XWindow window);

}  // namespace launcher_testing
