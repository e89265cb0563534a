#pragma once
// The X server's keyboard, typed on as a player would (XTest): each character
// becomes a key press and release, with Shift held for a character on the
// key's shifted level, so the text travels through GLFW's key and character
// callbacks like a player's. Programs using it link X11 and Xtst and run
// alone: keys go to the window that has the focus.

#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "tests/pages/XPointer.h"

#include <string>

namespace page_window {

class XKeyboard {
public:
    explicit XKeyboard(GLFWwindow* window) : display_(XOpenDisplay(nullptr)), window_(glfwGetX11Window(window)) {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        usable_ = display_ && XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor);
    }
    ~XKeyboard() {
        if (display_) XCloseDisplay(display_);
    }
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;
    bool usable() const { return usable_; }

    // Printable ASCII and '\n' (Return); false, with nothing typed from there
    // on, at a character the keyboard map has no key for.
    bool type(const std::string& text) {
        // Without a window manager nothing gives our window the focus.
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        for (const char c : text)
            if (!typeOne(c)) return false;
        XFlush(display_);
        return true;
    }

    // One key held down or let go, for keys the game reads as held: a letter
    // pressed and released within one frame reaches the user interface only
    // as a character, so a test holds it until a frame has seen it down.
    bool key(KeySym sym, bool down) {
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        return fakeKey(display_, sym, down);
    }

private:
    bool typeOne(char c) {
        // Latin-1 key symbols are their characters' codes.
        const KeySym sym = c == '\n' ? XK_Return : static_cast<KeySym>(static_cast<unsigned char>(c));
        const KeyCode code = XKeysymToKeycode(display_, sym);
        if (code == 0) return false;
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != sym;
        const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
        if (shifted) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shifted) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
        return true;
    }

    Display* display_;
    ::Window window_;
    bool usable_ = false;
};

}  // namespace page_window
