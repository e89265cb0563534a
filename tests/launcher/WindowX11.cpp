/*
 * Sends pointer input to a launcher window through XTest and reads window facts back through Xlib.
 * The functions share no state and work on the caller's display connection. Where a result is
 * bool, false means the step or query failed, or, for the decoration check, that no such request
 * was found.
 */
#include "tests/launcher/WindowX11.h"
#include "tests/pages/XPointer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace launcher_testing {

namespace {
void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(80)); }
}  // namespace

bool clickInWindow(Display* display, Window window, int x, int y) {
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) return false;
    if (!page_window::fakeMotionInto(display, window, x, y)) return false;
    pause();
    page_window::fakeButton(display, 1, true);
    pause();
    page_window::fakeButton(display, 1, false);
    pause();
    return true;
}

bool windowGeometry(Display* display, Window window, int& x, int& y, int& width, int& height) {
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(display, window, &attrs)) return false;
    Window child = 0;
    // The attributes' own x and y are relative to the parent, which may be a window manager's
    // frame, so the window's corner (0, 0) is translated to the root instead.
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) return false;
    width = attrs.width;
    height = attrs.height;
    return true;
}

void screenSize(Display* display, int& width, int& height) {
    width = DisplayWidth(display, DefaultScreen(display));
    height = DisplayHeight(display, DefaultScreen(display));
}

bool asksForNoDecorations(Display* display, Window window) {
    // True asks only for an existing atom: if no client ever interned the name, no window can
    // carry the property.
    const Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", True);
    if (hints == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool none = false;
    if (XGetWindowProperty(display, window, hints, 0, 5, False, AnyPropertyType, &type, &format, &count, &remaining, &data) ==
            Success &&
        data && format == 32 && count >= 3) {
        // Xlib hands out format 32 items as an array of long, even where long has 64 bits, so they
        // must not be read as 32-bit integers.
        const long* fields = reinterpret_cast<const long*>(data);
        // flags, functions, decorations: the decorations field counts and holds nothing.
        none = (fields[0] & 2) != 0 && fields[2] == 0;
    }
    if (data) XFree(data);
    return none;
}

}  // namespace launcher_testing
