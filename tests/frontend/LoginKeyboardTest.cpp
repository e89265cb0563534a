// Keyboard-only use of the forms in a real window: key presses travel as X11
// events through GLFW and the App's own input handling, as a player's do.
// A loaded machine is played by handing several events to one frame and by
// moving the window library's clock on between two frames.
#include "app/App.h"
#include "frontend/LoginScreen.h"
#include "frontend/MainFrame.h"
#include "services/Http.h"
#include "tests/standin/ApplicationRoutes.h"
#include "tests/standin/LoginRoutes.h"
#include "tests/standin/StandIn.h"
#include "tests/standin/SupportRoutes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <GLFW/glfw3.h>
// After GoogleTest: Xlib's macros would break its headers.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/keysym.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::TempDir;

struct KeyEvent {
    KeySym sym;
    bool press;
    bool shift = false;  // typed with Shift held, as capitals and "@" are
};
using Keys = std::vector<KeyEvent>;

Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Keys down(KeySym sym, bool shift = false) { return {{sym, true, shift}}; }
Keys up(KeySym sym, bool shift = false) { return {{sym, false, shift}}; }
Keys tap(KeySym sym) { return down(sym) + up(sym); }

// Each character pressed and released; ASCII letters, digits and marks are their own key symbols.
Keys typed(const std::string& text) {
    Keys out;
    for (char c : text) {
        const bool capital = c >= 'A' && c <= 'Z';
        const bool shift = capital || c == '@';
        const auto sym = static_cast<KeySym>(capital ? c - 'A' + 'a' : c);
        if (shift) out = out + down(XK_Shift_L);
        out = out + down(sym, shift) + up(sym, shift);
        if (shift) out = out + up(XK_Shift_L, true);
    }
    return out;
}

// Every event of the keys in a frame of its own: the pace of an idle machine.
std::vector<Keys> oneByOne(const Keys& keys) {
    std::vector<Keys> out;
    for (const KeyEvent& k : keys) out.push_back({k});
    return out;
}

// Sends key events to the window through the X server on a connection of the
// test's own and waits until the server has taken them, so the App's next
// poll finds all of them at once.
class XKeyboard {
public:
    explicit XKeyboard(Window target) : display_(XOpenDisplay(nullptr)), window_(target) {}
    ~XKeyboard() {
        if (display_) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

    void send(const Keys& events) {
        for (const KeyEvent& k : events) {
            XKeyEvent e{};
            e.type = k.press ? KeyPress : KeyRelease;
            e.display = display_;
            e.window = window_;
            e.root = DefaultRootWindow(display_);
            // Distinct times: GLFW reads a release and a press with one time as auto-repeat.
            e.time = ++time_;
            e.x = e.y = e.x_root = e.y_root = 1;
            e.same_screen = True;
            e.keycode = XKeysymToKeycode(display_, k.sym);
            e.state = k.shift ? ShiftMask : 0;
            XSendEvent(display_, window_, True, k.press ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
        }
        XSync(display_, False);
    }

private:
    Display* display_;
    Window window_;
    Time time_ = 1000;
};

// One step of a script, taken after a drawn frame: first wait until `ready`
// holds (when given), then run `action`, send `keys`, and make the next frame
// seem `slowFrame` seconds long.
struct Step {
    Keys keys;
    double slowFrame = 0.0;
    std::function<bool(App&)> ready;
    std::function<void(App&)> action;
};

Step keys(Keys k) { return Step{std::move(k), 0.0, {}, {}}; }
Step slow(Keys k, double seconds) { return Step{std::move(k), seconds, {}, {}}; }
Step when(std::function<bool(App&)> ready) { return Step{{}, 0.0, std::move(ready), {}}; }
Step run(std::function<void(App&)> action) { return Step{{}, 0.0, {}, std::move(action)}; }

std::vector<Step> steps(const std::vector<Keys>& groups) {
    std::vector<Step> out;
    for (const Keys& g : groups) out.push_back(keys(g));
    return out;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A virtual X server of the test's own. Windows of tests running beside these
// would take the keyboard focus now and then, and a window that loses it
// rightly forgets the keys held down.
class PrivateDisplay {
public:
    PrivateDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", "-noreset",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes its display number once it takes connections.
        char buffer[16] = {};
        size_t got = 0;
        while (pid_ > 0 && got < sizeof buffer - 1) {
            const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
            if (buffer[got - 1] == '\n') break;
        }
        close(fds[0]);
        if (got > 0 && buffer[0] >= '0' && buffer[0] <= '9') name_ = ":" + std::string(buffer, std::strcspn(buffer, "\n"));
    }
    ~PrivateDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    // ":N", or "" when the server did not start.
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

class KeyboardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (const char* old = std::getenv("DISPLAY")) savedDisplay = old;
        display = new PrivateDisplay;
        if (!display->name().empty()) ::setenv("DISPLAY", display->name().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete display;
        display = nullptr;
        if (savedDisplay.empty()) ::unsetenv("DISPLAY");
        else ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    }

    void SetUp() override {
        ASSERT_FALSE(display->name().empty()) << "no virtual X server of the test's own";
        if (const char* old = std::getenv("XDG_DATA_HOME")) savedXdg = old;
        ::setenv("XDG_DATA_HOME", (base.path() / "data").c_str(), 1);
        if (!Http::initialised()) Http::init();
        standin::addLoginRoutes(server);
        standin::addSupportRoutes(server);
        applications = standin::addApplicationRoutes(server);
        ASSERT_TRUE(server.start(0));
        config.api_base = server.baseUrl() + "/public/api/";
        config.web_base = server.baseUrl() + "/public/";
        config.public_root = (base.path() / "public").string();
        config.window_width = 1280;
        config.window_height = 720;
    }
    void TearDown() override {
        if (savedXdg.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    }

    // Runs the App through the script, then draws on until `finished` holds
    // (a deadline that only a broken client reaches ends it too).
    void play(App& app, const std::vector<Step>& script, const std::function<bool(App&)>& finished) {
        std::unique_ptr<XKeyboard> keyboard;
        size_t next = 0;
        int frame = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        app.frameHook = [&] {
            if (!keyboard) {
                keyboard = std::make_unique<XKeyboard>(glfwGetX11Window(app.window));
                if (!keyboard->ok()) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            }
            // A few frames first: the login card takes the focus it asks for.
            if (++frame < 4) return;
            if (std::chrono::steady_clock::now() > giveUp) {
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                return;
            }
            if (next < script.size()) {
                const Step& step = script[next];
                if (step.ready && !step.ready(app)) return;
                if (step.action) step.action(app);
                keyboard->send(step.keys);
                if (step.slowFrame > 0.0) glfwSetTime(glfwGetTime() + step.slowFrame);
                ++next;
                return;
            }
            if (finished(app)) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        };
        ASSERT_EQ(app.run(), 0);
        ASSERT_EQ(next, script.size()) << "the script did not get to its end";
    }

    // User name and password of every login request the stand-in got.
    std::vector<std::pair<std::string, std::string>> logins() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const standin::Request& r : server.requests()) {
            if (r.path != "/public/api/arena_client_login.php") continue;
            const nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
            out.emplace_back(body.value("username", ""), body.value("password", ""));
        }
        return out;
    }

    static bool loginAnswered(App& app) {
        return app.requestedScreen != ScreenId::Login || (!app.loginScreen->loginPending && !app.loginScreen->status.empty());
    }

    static inline PrivateDisplay* display = nullptr;
    static inline std::string savedDisplay;
    TempDir base;
    std::string savedXdg;
    std::shared_ptr<standin::ApplicationBackEnd> applications;
    standin::Server server{VLM_STANDIN_FIXTURES};
    ClientConfig config;
};

using Logins = std::vector<std::pair<std::string, std::string>>;

TEST_F(KeyboardTest, NameTabPasswordEnterLogsInHoweverTheKeysFallIntoFrames) {
    struct Pacing {
        const char* name;
        std::vector<Step> script;
    };
    const Keys name = typed("marcus"), password = typed("gladius");
    const std::vector<Pacing> pacings = {
        {"each key event in a frame of its own", steps(oneByOne(name + tap(XK_Tab) + password + tap(XK_Return)))},
        {"each keystroke within one frame", steps({name, tap(XK_Tab), password, tap(XK_Return)})},
        {"everything within one frame", steps({name + tap(XK_Tab) + password + tap(XK_Return)})},
        {"Tab and the password within one frame", steps({name, tap(XK_Tab) + password, tap(XK_Return)})},
        {"Tab held down over a slow frame",
         std::vector<Step>{keys(name), keys(down(XK_Tab)), slow({}, 0.4), keys(up(XK_Tab))} +
             steps(oneByOne(password + tap(XK_Return)))},
        {"Tab let go with the password's letters",
         std::vector<Step>{keys(name), keys(down(XK_Tab)), keys(up(XK_Tab) + password)} + steps(oneByOne(tap(XK_Return)))},
        {"Tab pressed with the name's last letter",
         std::vector<Step>{keys(typed("marcu")), keys(typed("s") + down(XK_Tab)), keys(up(XK_Tab) + password)} +
             steps(oneByOne(tap(XK_Return)))},
    };
    for (const Pacing& p : pacings) {
        SCOPED_TRACE(p.name);
        server.clearRequests();
        App app(config);
        play(app, p.script, loginAnswered);
        ASSERT_TRUE(app.loginScreen);
        EXPECT_EQ(logins(), (Logins{{"marcus", "gladius"}}));
        EXPECT_EQ(app.requestedScreen, ScreenId::MainFrame) << "name field: \"" << app.loginScreen->username << "\"";
    }
}

TEST_F(KeyboardTest, TheCodeFieldFollowsThePasswordAndTakesTheCodeWhenItAppears) {
    App app(config);
    const auto codeShown = [](App& a) { return a.loginScreen->totpRequired && !a.loginScreen->loginPending; };
    play(app,
         steps({typed("twofa"), tap(XK_Tab), typed("gladius"), tap(XK_Return)}) + std::vector<Step>{when(codeShown)} +
             steps({typed("123456"), tap(XK_Return)}),
         [](App& a) { return a.requestedScreen == ScreenId::MainFrame || !a.loginScreen->loginPending; });
    EXPECT_EQ(app.requestedScreen, ScreenId::MainFrame) << "status: " << app.loginScreen->status;
    EXPECT_STREQ(app.loginScreen->totpCode, "123456");
    EXPECT_EQ(logins(), (Logins{{"twofa", "gladius"}, {"twofa", "gladius"}}));
}

TEST_F(KeyboardTest, TabWalksTheSupportFormFromFieldToField) {
    App app(config);
    const auto open = [](App& a) { a.loginScreen->openSupport(); };
    // Tab takes the keyboard into the form's first field and on through the rest.
    const Keys filled = tap(XK_Tab) + typed("anna") + tap(XK_Tab) + typed("42") + tap(XK_Tab) + typed("anna@example.org") + tap(XK_Tab) +
                        typed("Hilfe bitte") + tap(XK_Tab) + typed("QX7") ;
    play(app, std::vector<Step>{run(open)} + steps({filled}),
         [](App& a) { return std::string(a.loginScreen->supportCode) == "QX7"; });
    LoginScreen& s = *app.loginScreen;
    EXPECT_STREQ(s.supportUser, "anna");
    EXPECT_STREQ(s.supportUserId, "42");
    EXPECT_STREQ(s.supportEmail, "anna@example.org");
    EXPECT_STREQ(s.supportReason, "Hilfe bitte");
    EXPECT_STREQ(s.supportCode, "QX7");
}

TEST_F(KeyboardTest, TabLeadsThroughTheApplicationsCard) {
    App app(config);
    const auto enterMainFrame = [](App& a) {
        a.session.loggedIn = true;
        a.session.username = "marcus";
        a.session.user_id = 4711;
        a.requestScreen(ScreenId::MainFrame);
    };
    const auto mainFrameShown = [](App& a) { return a.currentScreen == ScreenId::MainFrame; };
    const auto open = [](App& a) { a.mainFrame->openApplications(); };
    play(app,
         std::vector<Step>{run(enterMainFrame), when(mainFrameShown), run(open)} +
             // The name and the id (the server's, not to be typed over) come first.
             steps({tap(XK_Tab) + tap(XK_Tab) + tap(XK_Tab) + typed("Ich moderiere gern") + tap(XK_Tab) + typed("K4W9P")}),
         [](App& a) { return a.mainFrame->captchaAnswer == "K4W9P"; });
    EXPECT_EQ(app.mainFrame->applicationMessage, "Ich moderiere gern");
    EXPECT_EQ(app.mainFrame->captchaAnswer, "K4W9P");
}

}  // namespace
