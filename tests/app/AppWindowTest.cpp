// The App in a real window (virtual X display, Mesa): start-up, frames read
// back through App::frameHook, renderer fallback, UI scale, logout, failure.
#include "app/App.h"
#include "config/LauncherSettings.h"
#include "resources/WindowIcon.h"
#include "tests/support/ClientWindow.h"
#include "tests/support/DeadPort.h"
#include "tests/support/GlContext.h"
#include "tests/support/LogCapture.h"
#include "tests/standin/StandIn.h"
#include "services/Http.h"
#include "ui/Draw.h"
#include "ui/UiKit.h"
#include "vulkan/VkrTesting.h"

#include <gtest/gtest.h>

#include <glad/gl.h>
#include <GLFW/glfw3.h>
// After GoogleTest: Xlib's macros would break its headers.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using testing_support::LogCapture;

namespace {

// Only a guard against a hang: a loaded machine (llvmpipe, a parallel test run)
// may take seconds per font rebuild, so the limit is far above a normal run.
constexpr auto kGiveUpAfter = std::chrono::seconds(90);

// Size of the GL texture that ImGui draws the fonts from; (0, 0) when it is none.
std::pair<int, int> fontTextureSize() {
    // The ID is pointer-sized but carries a GL name under the OpenGL backend, so it is narrowed
    // back. A value that is no live texture gives (0, 0) instead of a GL error.
    const GLuint name = static_cast<GLuint>(reinterpret_cast<intptr_t>(ImGui::GetIO().Fonts->TexID));
    if (!name || !glIsTexture(name)) return {0, 0};
    // The current binding is saved and put back, so that the measurement does not change the state
    // other drawing relies on. The context must be current.
    GLint previous = 0, w = 0, h = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return {w, h};
}

// The clear colour (0.043, 0.008, 0.008) in 8-bit channels.
constexpr uint8_t kClear[4] = {11, 2, 2, 255};

// The common start for the tests, which then change single fields. At 1080 pixels of height the UI
// scale is expected to be 1.0, which the scale test relies on.
ClientConfig windowConfig() {
    ClientConfig c;
    c.window_width = 1920;
    c.window_height = 1080;
    // Nothing answers there: requests fail fast and stay on this machine.
    const std::string dead = "127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort());
    c.api_base = "http://" + dead + "/api/";
    c.web_base = "http://" + dead + "/";
    c.arena_ws_url = "ws://" + dead + "/socket.io/";
    return c;
}

// Compares exactly, with no tolerance: 0.043 * 255 = 10.97 rounds to 11 and 0.008 * 255 = 2.04 to
// 2. An empty buffer counts 0, so a test that expects 0 must check the picture's size first.
size_t pixelsOtherThanClear(const std::vector<uint8_t>& rgba) {
    size_t n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        n += !(rgba[i] == kClear[0] && rgba[i + 1] == kClear[1] && rgba[i + 2] == kClear[2] && rgba[i + 3] == kClear[3]);
    return n;
}

// Runs the App; the hook gets the frame number (from 1) and returns false to close the window.
int runFrames(App& app, const std::function<bool(int)>& perFrame) {
    // The hook refers to this counter and to perFrame, both gone once this function returns. A
    // later run() of the same App would need a new hook.
    int frame = 0;
    app.frameHook = [&] {
        if (!perFrame(++frame)) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
    };
    // Closing the window sets a flag for the main loop; the result is that of run(), 0 after a
    // normal end.
    return app.run();
}

// Counts lines that begin with the prefix: rfind from position 0 can match there and nowhere else.
// Level and text are both part of a line, as in "INFO  Renderer: OpenGL".
int countLines(const LogCapture& log, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : log.lines()) n += line.rfind(prefix, 0) == 0;
    return n;
}

// Finds the first line equal to the whole text. The index lets tests compare the order of
// messages; -1 for an absent line makes their lower bounds fail.
int lineIndex(const LogCapture& log, const std::string& line) {
    const std::vector<std::string> lines = log.lines();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line) return static_cast<int>(i);
    return -1;
}

// Builds the form in which X11 hands icons back: width, height, then one ARGB value per pixel,
// each in an unsigned long. The RGBA bytes 11 22 33 FF (hexadecimal) become FF112233.
std::vector<unsigned long> expectedIcon(int size) {
    const std::vector<uint8_t> rgba = resources::windowIconPixels(size);
    std::vector<unsigned long> out{static_cast<unsigned long>(size), static_cast<unsigned long>(size)};
    for (size_t i = 0; i < rgba.size(); i += 4)
        out.push_back((static_cast<unsigned long>(rgba[i + 3]) << 24) | (static_cast<unsigned long>(rgba[i]) << 16) |
                      (static_cast<unsigned long>(rgba[i + 1]) << 8) | rgba[i + 2]);
    return out;
}

}  // namespace

TEST(AppWindow, FramesAreClearedToTheArenaRed) {
    // Declared before the App so that start-up messages are captured, and destroyed after it.
    LogCapture log;
    App app(windowConfig());
    app.requestScreen(ScreenId::Arena);  // no arena exists: the frame is only the background
    std::vector<uint8_t> pixels;
    int width = 0, height = 0, frames = 0;
    EXPECT_EQ(runFrames(app,
                        [&](int frame) {
                            frames = frame;
                            if (frame < 3) return true;
                            pixels = testing_support::readBackBuffer(app.window, width, height);
                            return false;
                        }),
              0);
    // Asking to close in frame 3 must end the loop without a fourth call of the hook.
    EXPECT_EQ(frames, 3);
    // These must hold before the pixel check, which an empty picture would pass as well.
    ASSERT_EQ(width, 1920);
    ASSERT_EQ(height, 1080);
    EXPECT_EQ(pixelsOtherThanClear(pixels), 0u);
    EXPECT_EQ(app.currentScreen, ScreenId::Arena);
    EXPECT_FALSE(app.usingVulkan);
    EXPECT_EQ(countLines(log, "INFO  Renderer: OpenGL"), 1) << log.all();
    EXPECT_EQ(countLines(log, "ERROR"), 0) << log.all();
    EXPECT_EQ(countLines(log, "WARN  OpenGL-Funktionen"), 0) << log.all();
}

TEST(AppWindow, WindowIsTitledClassedAndCarriesTheIcon) {
    App app(windowConfig());
    std::string title, windowClass;
    std::vector<std::vector<unsigned long>> icons;
    bool visible = false;
    EXPECT_EQ(runFrames(app,
                        [&](int) {
                            Display* display = glfwGetX11Display();
                            const testing_support::XWindow window = glfwGetX11Window(app.window);
                            title = testing_support::windowTitle(display, window);
                            windowClass = testing_support::windowClass(display, window);
                            icons = testing_support::windowIcons(display, window);
                            visible = glfwGetWindowAttrib(app.window, GLFW_VISIBLE) != 0;
                            return false;
                        }),
              0);
    EXPECT_EQ(title, "Velmora Ordel");
    EXPECT_EQ(windowClass, "Velmora.Ordel/Velmora.Ordel");
    EXPECT_TRUE(visible);
    // Both sizes must be present, the large one first; the indexing below depends on it.
    ASSERT_EQ(icons.size(), 2u);
    // Compared inside EXPECT_TRUE so that a mismatch prints one short message instead of every
    // pixel value of both icons.
    EXPECT_TRUE(icons[0] == expectedIcon(resources::kLargeIconSize)) << "large icon differs";
    EXPECT_TRUE(icons[1] == expectedIcon(resources::kSmallIconSize)) << "small icon differs";
}

TEST(AppWindow, FirstScreenIsTheLogin) {
    LogCapture log;
    App app(windowConfig());
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    EXPECT_EQ(runFrames(app,
                        [&](int frame) {
                            if (frame < 4) return true;  // auto-sized windows settle after a few frames
                            pixels = testing_support::readBackBuffer(app.window, width, height);
                            return false;
                        }),
              0);
    // Saved before the checks, so the picture is there to look at when one of them fails.
    EXPECT_TRUE(testing_support::saveScreenshot("app_first_screen", pixels, width, height));
    EXPECT_EQ(app.currentScreen, ScreenId::Login);
    EXPECT_TRUE(app.loginScreen);
    EXPECT_TRUE(app.mainFrame);
    // Neither another screen nor one waiting to be shown may exist at start-up.
    EXPECT_FALSE(app.arenaScreen || app.loaderScreen || app.pendingArena || app.pendingLoader);
    // The login screen drew something over the background.
    EXPECT_GT(pixelsOtherThanClear(pixels), 1000u);
    EXPECT_EQ(countLines(log, "ERROR"), 0) << log.all();
}

// White text on black through the App's font texture: glyph pixels are white
// with their coverage, never tinted and never solid boxes.
TEST(AppWindow, FontAtlasDrawsWhiteGlyphs) {
    App app(windowConfig());
    // One frame of the App is enough to have its fonts built and uploaded. The test then draws a
    // frame of its own, without the App's loop.
    ASSERT_EQ(runFrames(app, [](int) { return false; }), 0);
    // run() has returned; the window, context and fonts live until the App goes.
    ASSERT_NE(fontTextureSize().first, 0);
    // Both backends start their frame before ImGui does, since NewFrame uses the display size and
    // input they provide.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    const char* text = "Velmora Ordel";
    const ImVec2 at(100, 100), size = ImGui::CalcTextSize(text);
    // The foreground list needs no ImGui window, so no background or border mixes with the glyphs.
    ImGui::GetForegroundDrawList()->AddText(at, IM_COL32_WHITE, text);
    ImGui::Render();
    int width = 0, height = 0;
    glfwGetFramebufferSize(app.window, &width, &height);
    glViewport(0, 0, width, height);
    // On black, white text leaves its coverage as the colour value: half covered is a mid grey,
    // equal in all three channels.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    const std::vector<uint8_t> pixels = testing_support::readBackBuffer(app.window, width, height);

    int white = 0, lit = 0, black = 0, tinted = 0;
    for (int y = static_cast<int>(at.y); y < static_cast<int>(at.y + size.y); ++y) {
        for (int x = static_cast<int>(at.x); x < static_cast<int>(at.x + size.x); ++x) {
            // Four bytes per pixel, rows counted from the top: in a picture 1920 wide, the point
            // (100, 100) starts at byte (100 * 1920 + 100) * 4 = 768400.
            const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            white += p[0] > 240 && p[1] > 240 && p[2] > 240;
            lit += p[0] > 0;
            black += p[0] == 0 && p[1] == 0 && p[2] == 0;
            // A difference of up to 2 between channels is allowed for rounding; more would mean
            // that the text took on a colour.
            tinted += std::abs(p[0] - p[1]) > 2 || std::abs(p[1] - p[2]) > 2;
        }
    }
    EXPECT_GT(white, 5);  // thin serif strokes fully cover only a few pixels
    EXPECT_GT(lit, 150);
    // Solid boxes in place of glyphs would leave hardly any black inside the text's rectangle.
    EXPECT_GT(black, static_cast<int>(size.x * size.y) / 3);
    EXPECT_EQ(tinted, 0);
}

// Asks for Vulkan where its loader cannot be found and expects the same run() to go on with
// OpenGL, draw the background and return 0.
TEST(AppWindow, VulkanWishFallsBackToOpenGLInTheSameRun) {
    // The Vulkan loader is not there, as on a machine without a Vulkan runtime.
    vkr::testing::setLoaderFile("/nonexistent/libvulkan.so.1");
    LogCapture log;
    ClientConfig config = windowConfig();
    config.vulkan = true;
    App app(std::move(config));
    app.requestScreen(ScreenId::Arena);
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
    EXPECT_EQ(runFrames(app,
                        [&](int frame) {
                            if (frame < 2) return true;
                            pixels = testing_support::readBackBuffer(app.window, width, height);
                            return false;
                        }),
              0);
    vkr::testing::setLoaderFile("");
    EXPECT_FALSE(app.usingVulkan);
    // Three lines in a fixed order: the reason, the decision to fall back, then the renderer in
    // use. An absent line has index -1 and fails its comparison, so these checks prove presence as
    // well as order.
    const int missing = lineIndex(log, "WARN  Vulkan: Laufzeit (vulkan-1.dll) nicht gefunden");
    const int warning = lineIndex(log, "WARN  Vulkan nicht verfügbar — OpenGL wird verwendet");
    const int renderer = lineIndex(log, "INFO  Renderer: OpenGL");
    EXPECT_GE(missing, 0) << log.all();
    EXPECT_GT(warning, missing) << log.all();
    EXPECT_GT(renderer, warning) << log.all();
    // The fallback must be decided once, not tried again with each frame.
    EXPECT_EQ(countLines(log, "WARN  Vulkan nicht verfügbar"), 1);
    EXPECT_EQ(countLines(log, "ERROR"), 0) << log.all();
    ASSERT_EQ(height, 1080);
    EXPECT_EQ(pixelsOtherThanClear(pixels), 0u);
}

// Enlarges the window while the App runs. The new size arrives through the window system after an
// unknown number of frames, so the hook watches for the scale instead of counting on a fixed
// frame.
TEST(AppWindow, UiScaleFollowsTheWindowAndFontsAreRebuiltOnChangeOnly) {
    LogCapture log;
    App app(windowConfig());
    float scaleAtStart = 0.0f;
    int grownAt = 0, frames = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runFrames(app,
                        [&](int frame) {
                            frames = frame;
                            if (frame == 1) {
                                scaleAtStart = app.appliedUiScale;
                                glfwSetWindowSize(app.window, 2560, 1440);
                            }
                            // Comparing floats exactly works here because 1.25 has an exact binary
                            // form. The expected scale is not the plain height ratio, 1440 / 1080
                            // = 1.33.
                            if (!grownAt && app.appliedUiScale == 1.25f) grownAt = frame;
                            // On giving up, grownAt is still 0 if the scale never changed, and the
                            // assertion after the run reports it.
                            if (std::chrono::steady_clock::now() - start > kGiveUpAfter) return false;
                            return grownAt == 0 || frame < grownAt + 5;  // a few more frames at the new size
                        }),
              0);
    EXPECT_EQ(scaleAtStart, 1.0f);
    ASSERT_GT(grownAt, 1) << "the framebuffer never reached 1440 pixels";
    // If the scale changes in frame 7, frames 7 to 11 go on and frame 12 closes the window, which
    // is grownAt + 5.
    EXPECT_EQ(frames, grownAt + 5);
    EXPECT_EQ(uiScale(), 1.25f);
    // One line for the fonts at start and one for the change. The extra frames at the new size
    // would show a rebuild that repeats.
    EXPECT_EQ(countLines(log, "INFO  Ordel-Schrift: "), 2) << log.all();
    // The rebuilt atlas is the texture ImGui draws with.
    EXPECT_EQ(fontTextureSize(), std::make_pair(ImGui::GetIO().Fonts->TexWidth, ImGui::GetIO().Fonts->TexHeight));
    EXPECT_EQ(countLines(log, "ERROR"), 0) << log.all();
}

// Both logout calls go to an address where nothing answers. The failure must be reported once,
// leave the session as it was and keep the window open.
TEST(AppWindow, FailedLogoutWarnsOnceAndKeepsThePlayerIn) {
    LogCapture log;
    App app(windowConfig());
    int warnedAt = 0, frames = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(runFrames(app,
                        [&](int frame) {
                            frames = frame;
                            if (frame == 1) {
                                app.session.loggedIn = true;
                                app.session.username = "marcus";
                                app.logout();
                                // The second call comes while the first is still unanswered and
                                // must not lead to a second warning.
                                app.logout();
                            }
                            // The failure arrives some frames later, so the frame of the first
                            // warning is noted and three more are run; a repeated warning or a
                            // closing window would show in them.
                            if (!warnedAt && countLines(log, "WARN  Logout fehlgeschlagen: ") > 0) warnedAt = frame;
                            if (std::chrono::steady_clock::now() - start > kGiveUpAfter) return false;
                            return warnedAt == 0 || frame < warnedAt + 3;
                        }),
              0);
    ASSERT_GT(warnedAt, 0) << log.all();
    EXPECT_EQ(frames, warnedAt + 3) << "a failed logout must not close the window";
    EXPECT_EQ(countLines(log, "WARN  Logout fehlgeschlagen: "), 1) << log.all();
    // The reply must have been taken and cleared, so that later frames do not handle it again.
    EXPECT_FALSE(app.logoutReply.has_value());
    EXPECT_TRUE(app.session.loggedIn);
    EXPECT_EQ(app.session.username, "marcus");
}

// Runs a logout against a local server that answers. Here the client has to close its own window:
// the hook asks for that only when the time limit is reached.
TEST(AppWindow, SuccessfulLogoutEndsTheClientWithAFreshSession) {
    standin::Server backEnd(VLM_STANDIN_FIXTURES);
    ASSERT_TRUE(backEnd.start());
    // Prepared before the App sends its request, and shut down after run() has returned.
    Http::init();
    LogCapture log;
    ClientConfig config = windowConfig();
    config.web_base = backEnd.baseUrl() + "/public";  // the missing "/" is added for the logout
    App app(std::move(config));
    int frames = 0;
    const auto start = std::chrono::steady_clock::now();
    const int result = runFrames(app, [&](int frame) {
        frames = frame;
        if (frame == 1) {
            app.session.loggedIn = true;
            app.session.username = "marcus";
            app.logout();
        }
        // Stays true until the limit, so an earlier end of run() comes from the logout and not
        // from the test.
        return std::chrono::steady_clock::now() - start < kGiveUpAfter;
    });
    Http::shutdown();

    EXPECT_EQ(result, 0);
    // Tells a real end from the hook's giving up, since run() would return 0 in both cases.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kGiveUpAfter) << "the logout did not close the window";
    EXPECT_FALSE(app.session.loggedIn);
    EXPECT_TRUE(app.session.username.empty());
    EXPECT_EQ(countLines(log, "WARN  Logout fehlgeschlagen"), 0) << log.all();
    const std::vector<standin::Request> seen = backEnd.requests();
    // Exactly one request: neither start-up nor the closing client may ask the server for anything
    // else. The size must hold before seen[0] is read.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/public/index.php");
    EXPECT_EQ(seen[0].query, "page=logout");
    // The client has to get past the frame that asked for the logout, so its end comes in a later
    // one.
    EXPECT_GT(frames, 1);
}

// A loading screen built in a frame that then asks for another screen (Escape
// on the loading screen shown) is drawn in the very next frame.
TEST(AppWindow, ALoaderBuiltInTheFrameOfEscapeIsDrawnInTheNextFrame) {
    // Starting from a loading screen is the harder case: a "##loader" window already exists there,
    // so finding one does not prove that the new screen was drawn.
    for (const ScreenId from : {ScreenId::MainFrame, ScreenId::Loader}) {
        SCOPED_TRACE(from == ScreenId::Loader ? "from a loading screen" : "from the main frame");
        App app(windowConfig());
        const void* built = nullptr;
        bool drawn = false;
        ScreenId next = ScreenId::Login;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(runFrames(app,
                            [&](int frame) {
                                if (std::chrono::steady_clock::now() - start > kGiveUpAfter) return false;
                                if (frame == 1) {
                                    app.session.loggedIn = true;
                                    if (from == ScreenId::Loader) app.openLoader(3);
                                    else app.requestScreen(ScreenId::MainFrame);
                                    return true;
                                }
                                // Waits until the starting screen is really shown, then makes both
                                // requests within one frame. Returning true lets exactly one more
                                // frame run before the checks below.
                                if (!built) {
                                    if (app.currentScreen != from) return true;
                                    // One frame: a loading screen is built, then Escape asks for the main frame.
                                    app.openLoader(7);
                                    // The address is kept to recognise the object. The same
                                    // pointer later in loaderScreen shows that this very screen
                                    // was moved there and not built anew.
                                    built = app.pendingLoader.get();
                                    app.requestScreen(ScreenId::MainFrame);
                                    return true;
                                }
                                // Reached one frame after the two requests; the values are stored
                                // and checked after the run.
                                next = app.currentScreen;
                                const ImGuiWindow* window = ImGui::FindWindowByName("##loader");
                                // A window whose LastFrameActive equals the current frame count
                                // was submitted in this frame; one that merely still exists from
                                // earlier has a lower number.
                                drawn = app.loaderScreen.get() == built && window &&
                                        window->LastFrameActive == ImGui::GetFrameCount();
                                return false;
                            }),
                  0);
        // Without this, a run that gave up while waiting would be reported as a drawing failure.
        ASSERT_NE(built, nullptr) << "the first screen never came";
        EXPECT_EQ(next, ScreenId::Loader);
        EXPECT_TRUE(drawn) << "the new loading screen was not drawn in the frame after it was built";
    }
}

// The preset asks for its sample count; the driver may round a request up
// (llvmpipe offers 4 samples only), but never multisamples a request for none.
TEST(AppWindow, GraphicsPresetChoosesTheSampleCount) {
    struct Case {
        const char* preset;
        int samples;
    };
    // Each preset needs an App of its own, because the sample count is fixed when the window is
    // created.
    for (const Case& k : {Case{"medium", 2}, Case{"low", 0}, Case{"verylow", 0}, Case{"high", 4}}) {
        SCOPED_TRACE(k.preset);
        ClientConfig config = windowConfig();
        config.graphics = k.preset;
        // Checks the mapping from preset to number first, so a failure further down concerns the
        // window. It has to come before config is moved away.
        ASSERT_EQ(presetMsaaSamples(config), k.samples);
        App app(std::move(config));
        // Starts at -1, so that a hook that never ran fails in either branch below.
        int samples = -1;
        EXPECT_EQ(runFrames(app,
                            [&](int) {
                                glGetIntegerv(GL_SAMPLES, &samples);
                                return false;
                            }),
                  0);
        // No multisampling is checked exactly, a request as a lower bound: "medium" asks for 2,
        // and a driver that gives 4 still passes.
        if (k.samples == 0) {
            EXPECT_EQ(samples, 0);
        } else {
            EXPECT_GE(samples, k.samples);
        }
    }
}

// The kit maps asset paths through the registered App, and forgets it with the App.
TEST(AppWindow, TheKitMapsPathsThroughTheRegisteredAppUntilItIsGone) {
    {
        ClientConfig config = windowConfig();
        config.public_root = "/games/velmora/public";
        App app(std::move(config));
        // No window is opened; registering the App is enough for assetPath to put public_root in
        // front.
        setUiApp(app);
        EXPECT_EQ(assetPath("assets/images/a.png"), "/games/velmora/public/assets/images/a.png");
    }
    // The block above has destroyed the App. The kit must hold no pointer to it, and paths come
    // back unchanged.
    EXPECT_EQ(uiApp(), nullptr);
    EXPECT_EQ(assetPath("assets/images/a.png"), "assets/images/a.png");
}

TEST(AppWindow, FullscreenTakesThePrimaryMonitorsMode) {
    ClientConfig config = windowConfig();
    config.fullscreen = true;
    // A configured size unlike the screen's: the mode's size must win.
    config.window_width = 1280;
    config.window_height = 720;
    App app(std::move(config));
    bool onMonitor = false;
    // The mode starts at -1 and the window at 0, so a monitor or mode that could not be read fails
    // the comparison instead of passing as equal.
    int width = 0, height = 0, modeWidth = -1, modeHeight = -1;
    EXPECT_EQ(runFrames(app,
                        [&](int) {
                            GLFWmonitor* primary = glfwGetPrimaryMonitor();
                            // A windowed window has no monitor, so a match with the primary one
                            // shows real fullscreen and not just a window of the same size.
                            onMonitor = primary && glfwGetWindowMonitor(app.window) == primary;
                            if (const GLFWvidmode* mode = primary ? glfwGetVideoMode(primary) : nullptr) {
                                modeWidth = mode->width;
                                modeHeight = mode->height;
                            }
                            glfwGetWindowSize(app.window, &width, &height);
                            return false;
                        }),
              0);
    EXPECT_TRUE(onMonitor);
    EXPECT_EQ(width, modeWidth);
    EXPECT_EQ(height, modeHeight);
}

// Without an X display GLFW cannot start, so run() must give 1 and leave no window behind.
TEST(AppWindow, WithoutADisplayRunFailsWithOne) {
    // Copied into a string at once, because the pointer from getenv may become invalid when the
    // environment changes.
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    LogCapture log;
    int result = 0;
    {
        // The block ends the App while DISPLAY is still unset, so that its clean-up after a failed
        // start is exercised under the same condition.
        App app(windowConfig());
        result = app.run();
        EXPECT_EQ(app.window, nullptr);
    }
    // The environment belongs to the whole process: later tests need the display again. Where none
    // was set, none is invented.
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(result, 1);
    // The error callback is in place before GLFW starts, so its reason is logged first.
    const int glfwLine = lineIndex(log, "ERROR GLFW 65544: X11: The DISPLAY environment variable is missing");
    const int failure = lineIndex(log, "ERROR Fenster/OpenGL konnte nicht initialisiert werden.");
    // The library's own reason must be there and come before the App's general message; an absent
    // line has index -1 and fails here too.
    EXPECT_GE(glfwLine, 0) << log.all();
    EXPECT_GT(failure, glfwLine) << log.all();
}
