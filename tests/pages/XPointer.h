#pragma once
// The X server's pointer, moved and pressed as a mouse would be (XTest), so
// clicks, drags and double clicks travel through GLFW and the platform backend
// like a player's. Programs using it link X11 and Xtst and run alone: a window
// opened on top would take the input. A test of another program's window
// moves and presses with the free functions on a display of its own.

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <imgui.h>

namespace page_window {

// The pointer moved to a point in the window's own pixels; false when X cannot
// place the window on the screen.
inline bool fakeMotionInto(Display* display, ::Window window, int x, int y) {
    // Other tests' windows may lie on top: without a window manager nothing else raises ours.
    XRaiseWindow(display, window);
    ::Window child = 0;
    int rootX = 0, rootY = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child)) return false;
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XFlush(display);
    return true;
}

// A pointer button (1 left, 3 right, 4 and 5 the wheel) pressed or let go.
inline void fakeButton(Display* display, unsigned int which, bool down) {
    XTestFakeButtonEvent(display, which, down ? True : False, CurrentTime);
    XFlush(display);
}

// One key by its X keysym, pressed or let go; false when the keyboard map has no key for it.
inline bool fakeKey(Display* display, unsigned long keysym, bool down) {
    const KeyCode code = XKeysymToKeycode(display, static_cast<KeySym>(keysym));
    if (code == 0) return false;
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XFlush(display);
    return true;
}

class XPointer {
public:
    explicit XPointer(::Window window) : display_(XOpenDisplay(nullptr)), window_(window) {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        usable_ = display_ && XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor);
    }
    explicit XPointer(GLFWwindow* window) : XPointer(glfwGetX11Window(window)) {}
    ~XPointer() {
        if (display_) XCloseDisplay(display_);
    }
    XPointer(const XPointer&) = delete;
    XPointer& operator=(const XPointer&) = delete;
    bool usable() const { return usable_; }
    // A point in the window's own pixels.
    void moveTo(ImVec2 at) { fakeMotionInto(display_, window_, static_cast<int>(at.x), static_cast<int>(at.y)); }
    void button(bool down) { press(1, down); }
    // A key by its X keysym (XK_...), pressed or let go as on a keyboard; the
    // X server gives it to the window under the pointer.
    void key(unsigned long keysym, bool down) { fakeKey(display_, keysym, down); }
    void rightButton(bool down) { press(3, down); }
    // One notch of the wheel: X reports it as a click of button 4 (up) or 5 (down).
    void wheel(bool down) {
        press(down ? 5 : 4, true);
        press(down ? 5 : 4, false);
    }

private:
    void press(unsigned int which, bool down) { fakeButton(display_, which, down); }
    Display* display_;
    ::Window window_;
    bool usable_ = false;
};

}  // namespace page_window
