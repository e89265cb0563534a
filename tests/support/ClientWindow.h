#pragma once
// Runs the built client program as a player would and talks to its window over
// X11: find it, look at it, ask it to close.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Xlib's own types, without its macros (None, Bool, Status) that clash with GoogleTest.
struct _XDisplay;

namespace testing_support {

using XDisplay = _XDisplay;
using XWindow = unsigned long;

XDisplay* openDisplay();  // the test's own display ($DISPLAY); null without one
void closeDisplay(XDisplay* display);

// Starts the program in the folder (its base folder) with the arguments.
pid_t startProgram(const std::string& exe, const std::string& folder, const std::vector<std::string>& args);

// The top-level window that the process marked with its pid (_NET_WM_PID), or
// 0 when none appeared in time or the process ended first.
XWindow findWindowOf(XDisplay* display, pid_t pid, double timeoutSeconds);

// What a window manager sends when the player clicks the close box: WM_DELETE_WINDOW.
bool sendCloseRequest(XDisplay* display, XWindow window);

// False once the window has been destroyed.
bool windowExists(XDisplay* display, XWindow window);

std::string windowTitle(XDisplay* display, XWindow window);
// "instance/class" of WM_CLASS.
std::string windowClass(XDisplay* display, XWindow window);

// The images of _NET_WM_ICON, each as width, height, then width x height ARGB values.
std::vector<std::vector<unsigned long>> windowIcons(XDisplay* display, XWindow window);

// The part of the window that is on the screen, as RGBA top row first; empty on failure.
std::vector<uint8_t> captureWindow(XDisplay* display, XWindow window, int& width, int& height);

// The exit code, or -1 when the process did not end in time (it is then killed)
// or ended through a signal.
int waitForExit(pid_t pid, double timeoutSeconds);

// Starts the client, waits for its window, asks it to close and returns the
// exit code. A client that ends before it shows a window returns its own code.
int runClientAndCloseWindow(const std::string& exe, const std::string& folder, const std::vector<std::string>& args,
                            double timeoutSeconds = 30.0);

}  // namespace testing_support
