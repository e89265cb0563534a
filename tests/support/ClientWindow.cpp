/*
 * Drives a child program and its X11 window from a test. startProgram forks the child,
 * findWindowOf polls the root window's children for one carrying the child's pid, and the other
 * window helpers query that window or send it a close request. runClientAndCloseWindow chains
 * these steps and finishes in waitForExit. The waits poll against a steady clock, and processEnded
 * only peeks at the child, so its status stays available until waitForExit collects it.
 */
#include "tests/support/ClientWindow.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

bool timedOut(Clock::time_point start, double seconds) {
    return std::chrono::duration<double>(Clock::now() - start).count() > seconds;
}

// A window may vanish between listing and asking: such errors are expected here.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Asks for at most one item. A missing property, another type or another format gives -1, which
// matches no real child's pid.
long cardinalProperty(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) ==
            Success &&
        data && format == 32 && count == 1)
        value = *reinterpret_cast<long*>(data);
    // Xlib can hand back a buffer even for an empty property, so it is freed whether or not the
    // value was accepted.
    if (data) XFree(data);
    return value;
}

// Whether the child has ended, without reaping it (waitForExit still gets its status).
bool processEnded(pid_t pid) {
    // Zeroed first because waitid with WNOHANG also returns 0 while the child is still running;
    // only si_pid tells the two cases apart.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

}  // namespace

Display* openDisplay() { return XOpenDisplay(nullptr); }

void closeDisplay(Display* display) {
    if (display) XCloseDisplay(display);
}

pid_t startProgram(const std::string& exe, const std::string& folder, const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit skips the exit handlers and stdio buffers inherited from the test. Code 120 means
        // the folder could not be entered, 121 that execv failed. As the chdir comes first, a
        // relative exe path is resolved from folder.
        if (chdir(folder.c_str()) != 0) _exit(120);
        // execv takes non-const char pointers, so argv points into these local copies, which must
        // stay alive and unchanged until the call.
        std::vector<std::string> copies = args;
        std::vector<char*> argv;
        std::string program = exe;
        argv.push_back(program.data());
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(121);
    }
    return pid;
}

Window findWindowOf(Display* display, pid_t pid, double timeoutSeconds) {
    // Xlib's default handler ends the program on an error such as BadWindow. The handler is
    // process-wide and stays installed after this function returns.
    XSetErrorHandler(ignoreXError);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Clock::time_point start = Clock::now();
    while (!timedOut(start, timeoutSeconds)) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        // Only direct children of the root are examined; the search does not descend into them.
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; ++i)
                if (cardinalProperty(display, children[i], pidAtom) == pid) found = children[i];
            if (children) XFree(children);
        }
        if (found) return found;
        // Checked after the search, so a child that ended without a window does not use up the
        // whole timeout.
        if (processEnded(pid)) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

bool sendCloseRequest(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes data.l the valid member of the union: l[0] holds the protocol atom, l[1] the
    // timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    // No reply is awaited, so the request must be pushed out of Xlib's buffer here. The result
    // says only that the event could be encoded, not that the window handled it.
    XFlush(display);
    return sent != 0;
}

bool windowExists(Display* display, Window window) {
    XSetErrorHandler(ignoreXError);
    XWindowAttributes attrs{};
    return XGetWindowAttributes(display, window, &attrs) != 0;
}

std::string windowTitle(Display* display, Window window) {
    char* name = nullptr;
    std::string title;
    // A window without a name and one with an empty name both give an empty string.
    if (XFetchName(display, window, &name) && name) title = name;
    if (name) XFree(name);
    return title;
}

std::string windowClass(Display* display, Window window) {
    XClassHint hint{};
    std::string out;
    // Without the property the result is empty rather than "/". Xlib allocates the two strings
    // separately, so each is freed.
    if (XGetClassHint(display, window, &hint)) {
        out = std::string(hint.res_name ? hint.res_name : "") + "/" + (hint.res_class ? hint.res_class : "");
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return out;
}

std::vector<std::vector<unsigned long>> windowIcons(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<std::vector<unsigned long>> icons;
    // The length counts 32-bit units, so at most 4 MiB is read. Anything beyond that is cut off,
    // and the loop below drops the incomplete image.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL, &type,
                           &format, &count, &remaining, &data) == Success &&
        data && format == 32) {
        // Format 32 comes back as longs, sign-extended from 32 bits.
        std::vector<unsigned long> v(count);
        // With 64-bit longs an opaque black pixel arrives as 0xffffffffff000000; the mask brings
        // it back to 0xff000000.
        for (size_t i = 0; i < count; ++i) v[i] = reinterpret_cast<const unsigned long*>(data)[i] & 0xffffffffUL;
        for (size_t i = 0; i + 2 <= count;) {
            // Two size values plus the pixels: a 16 x 16 icon takes 258 entries, so the next one
            // starts at i + 258.
            const size_t n = v[i] * v[i + 1] + 2;
            if (i + n > count) break;
            icons.emplace_back(v.begin() + static_cast<ptrdiff_t>(i), v.begin() + static_cast<ptrdiff_t>(i + n));
            i += n;
        }
    }
    if (data) XFree(data);
    return icons;
}

std::vector<uint8_t> captureWindow(Display* display, Window window, int& width, int& height) {
    width = height = 0;
    XWindowAttributes attrs{};
    // XGetImage on a window that is not viewable raises an X error, so that case returns early
    // with both sizes left at 0.
    if (!XGetWindowAttributes(display, window, &attrs) || attrs.map_state != IsViewable) return {};
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    // XGetImage wants the rectangle on the screen.
    const int screenW = DisplayWidth(display, DefaultScreen(display));
    const int screenH = DisplayHeight(display, DefaultScreen(display));
    // Cuts off what lies past the right or bottom edge: a 640 wide window at x = 1000 on a 1280
    // wide screen gives w = 280.
    const int w = std::min(attrs.width, screenW - x);
    const int h = std::min(attrs.height, screenH - y);
    if (w <= 0 || h <= 0) return {};
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            const unsigned long p = XGetPixel(image, px, py);
            uint8_t* o = &rgba[(static_cast<size_t>(py) * w + px) * 4];
            // The masks give the channel positions: with red_mask 0xff0000 the shift is 16, so
            // pixel 0x336699 gives red 0x33.
            o[0] = static_cast<uint8_t>((p & image->red_mask) >> __builtin_ctzl(image->red_mask));
            o[1] = static_cast<uint8_t>((p & image->green_mask) >> __builtin_ctzl(image->green_mask));
            o[2] = static_cast<uint8_t>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
            o[3] = 255;
        }
    }
    XDestroyImage(image);
    width = w;
    height = h;
    return rgba;
}

int waitForExit(pid_t pid, double timeoutSeconds) {
    const Clock::time_point start = Clock::now();
    int status = 0;
    while (true) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // There is no such child to wait for, for example because it was already reaped.
        if (done < 0) return -1;
        if (timedOut(start, timeoutSeconds)) {
            // SIGKILL cannot be caught, so the blocking waitpid that follows can collect the child
            // and leave no zombie.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int runClientAndCloseWindow(const std::string& exe, const std::string& folder, const std::vector<std::string>& args,
                            double timeoutSeconds) {
    Display* display = XOpenDisplay(nullptr);
    const pid_t pid = startProgram(exe, folder, args);
    // The child is already running, so even without a display it has to be waited for and reaped.
    if (!display) return waitForExit(pid, timeoutSeconds);
    // A window can go away before it reads the request (the Vulkan attempt's
    // window is replaced by the OpenGL one), so ask again until the client ends.
    const Clock::time_point start = Clock::now();
    // The timeout applies separately to this loop, to each findWindowOf call and to the final
    // waitForExit, so 30 seconds can add up to roughly 90.
    while (!processEnded(pid) && !timedOut(start, timeoutSeconds)) {
        const Window window = findWindowOf(display, pid, timeoutSeconds);
        if (!window) break;
        sendCloseRequest(display, window);
        // Gives the client about one second (100 x 10 ms) to react before the window is looked up
        // and asked again.
        for (int i = 0; i < 100 && !processEnded(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(display);
    return waitForExit(pid, timeoutSeconds);
}

}  // namespace testing_support
