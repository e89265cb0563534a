/*
 * Redirects a window into its own off-screen buffer and reads that buffer back as RGBA bytes. The
 * constructor sets ok_ only after every setup step has passed, and both capture and the unredirect
 * in the destructor depend on it. The connection is closed whenever it was opened, even if the
 * setup stopped early.
 */
#include "tests/support/WindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace testing_support {

namespace {
// A window may go away before this object does: such errors are expected here.
int ignoreXError(Display*, XErrorEvent*) { return 0; }
}  // namespace

WindowCapture::WindowCapture(unsigned long window) : window_(window) {
    display_ = XOpenDisplay(nullptr);
    if (!display_ || !window) return;
    int event = 0, error = 0, major = 0, minor = 2;
    if (!XCompositeQueryExtension(display_, &event, &error) || !XCompositeQueryVersion(display_, &major, &minor)) return;
    // Xlib has one error handler for the whole process, and its default one ends the program, so a
    // window that is already gone would take the test down.
    XSetErrorHandler(ignoreXError);
    // Automatic: the window still shows on the screen, and its picture is kept
    // in a buffer of its own, which is what GetImage reads.
    XCompositeRedirectWindow(display_, window_, CompositeRedirectAutomatic);
    // Waits until the server has handled the redirect, so that errors from it have arrived too.
    XSync(display_, False);
    ok_ = true;
}

WindowCapture::~WindowCapture() {
    if (!display_) return;
    if (ok_) XCompositeUnredirectWindow(display_, window_, CompositeRedirectAutomatic);
    XCloseDisplay(display_);
}

std::vector<uint8_t> WindowCapture::capture(int& width, int& height) const {
    width = height = 0;
    if (!ok_) return {};
    XWindowAttributes attrs{};
    // XGetImage fails on a window that is not viewable; the sizes stay 0 on this path.
    if (!XGetWindowAttributes(display_, window_, &attrs) || attrs.map_state != IsViewable) return {};
    XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(attrs.width), static_cast<unsigned>(attrs.height),
                              AllPlanes, ZPixmap);
    if (!image) return {};
    const int w = attrs.width, h = attrs.height;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // The shift is the mask's count of trailing zeros: red_mask 0xFF0000 gives 16, so pixel
    // 0x123456 has red 0x12.
    const int rs = __builtin_ctzl(image->red_mask), gs = __builtin_ctzl(image->green_mask), bs = __builtin_ctzl(image->blue_mask);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* o = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
            o[0] = static_cast<uint8_t>((p & image->red_mask) >> rs);
            o[1] = static_cast<uint8_t>((p & image->green_mask) >> gs);
            o[2] = static_cast<uint8_t>((p & image->blue_mask) >> bs);
            o[3] = 255;
        }
    }
    XDestroyImage(image);
    width = w;
    height = h;
    return rgba;
}

}  // namespace testing_support
