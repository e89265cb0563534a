// The built client end to end: started in an empty folder under the test's X
// display, its window found and closed over X11 as a desktop would; and its
// whole run (clientMain) in this process where a test reaches into the App.
#include "app/App.h"
#include "app/Startup.h"
#include "arena/core/ArenaScreen.h"
#include "tests/standin/ArenaStandIn.h"
#include "tests/support/ClientWindow.h"
#include "tests/support/DeadPort.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/GlContext.h"
#include "tests/support/TempDir.h"
#include "tests/support/TrickleServer.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

using namespace testing_support;

namespace {

std::vector<std::string> logLines(const TempDir& dir) { return readLogLines(dir.file("logs/client.log")); }

int indexOf(const std::vector<std::string>& lines, const std::string& line) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line) return static_cast<int>(i);
    return -1;
}

int countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

struct DisplayConnection {
    XDisplay* display = openDisplay();
    ~DisplayConnection() { closeDisplay(display); }
};

}  // namespace

TEST(ClientProgramWindow, ShowsItsWindowAndEndsWithZeroWhenAskedToClose) {
    TempDir dir;
    DisplayConnection x;
    ASSERT_NE(x.display, nullptr) << "no X display";
    const pid_t pid = startProgram(VLM_CLIENT_EXE, dir.path().string(), {});
    const XWindow window = findWindowOf(x.display, pid, 30.0);
    if (!window) waitForExit(pid, 5.0);
    ASSERT_NE(window, 0u) << dir.read("logs/client.log");
    EXPECT_EQ(windowTitle(x.display, window), "Velmora Ordel");
    EXPECT_EQ(windowClass(x.display, window), "Velmora.Ordel/Velmora.Ordel");

    // A presented frame is never black: the background is the arena's dark red.
    std::vector<uint8_t> shot;
    int width = 0, height = 0;
    bool presented = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!presented && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shot = captureWindow(x.display, window, width, height);
        for (size_t i = 0; i + 3 < shot.size() && !presented; i += 4) presented = shot[i] || shot[i + 1] || shot[i + 2];
    }
    EXPECT_TRUE(presented) << "no frame reached the window";
    EXPECT_TRUE(saveScreenshot("client_first_screen", shot, width, height));

    ASSERT_TRUE(sendCloseRequest(x.display, window));
    EXPECT_EQ(waitForExit(pid, 30.0), 0);

    const auto lines = logLines(dir);
    EXPECT_EQ(countPrefix(lines, "INFO  Renderer: OpenGL"), 1) << dir.read("logs/client.log");
    EXPECT_EQ(countPrefix(lines, "ERROR"), 0) << dir.read("logs/client.log");
}

// Closing the window cancels every transfer still running at once: the
// server trickles the pictures the login screen asked for, each of which would
// run for 30 s, and sees every one of their connections end soon after the
// window is gone. A cancel that takes seconds is seen as such, not only one
// that never comes.
TEST(ClientProgramWindow, ClosingCancelsTheRunningDownloadsAtOnce) {
    TrickleServer server;
    ASSERT_TRUE(server.ok());
    TempDir dir;
    dir.write("config/client_settings.json", "{\"api_base\": \"" + server.baseUrl() + "/public/api/\", \"web_base\": \"" +
                                                 server.baseUrl() + "/public/\"}");
    DisplayConnection x;
    ASSERT_NE(x.display, nullptr) << "no X display";
    const pid_t pid = startProgram(VLM_CLIENT_EXE, dir.path().string(), {});
    const XWindow window = findWindowOf(x.display, pid, 30.0);
    if (!window) waitForExit(pid, 5.0);
    ASSERT_NE(window, 0u) << dir.read("logs/client.log");
    const auto downloadDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server.openConnections() == 0 && std::chrono::steady_clock::now() < downloadDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GT(server.openConnections(), 0) << "no download running";

    ASSERT_TRUE(sendCloseRequest(x.display, window));
    // The frames up to the close and the teardown of the screens take what a
    // loaded machine gives them; the cancel comes right after the window goes.
    const auto goneDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (windowExists(x.display, window) && std::chrono::steady_clock::now() < goneDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto gone = std::chrono::steady_clock::now();
    ASSERT_FALSE(windowExists(x.display, window)) << "the window stayed";
    EXPECT_EQ(waitForExit(pid, 60.0), 0) << dir.read("logs/client.log");
    EXPECT_EQ(server.openConnections(), 0);
    const auto took = server.lastEndedAt() - gone;
    // From the window's end to the last connection's: the rest of the App's
    // teardown, the cancel and libcurl's next look at it (with every trickled
    // byte). Under 1 s: 18 to 53 ms on eight cores loaded to 37, 46 to 80 ms
    // under ASan+UBSan on two cores shared with four to ten busy loops; a
    // cancel made 2 s late failed here every time (2,053 ms).
    EXPECT_LT(took, std::chrono::milliseconds(1000))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n" << dir.read("logs/client.log");
}

// The same close with an arena link open, run in this process: the link's
// close handshake gets its time (here the arena stand-in never answers it, so
// the client waits for it, then cuts the link), but the transfers still
// running must be cut before that, not once the link is gone.
TEST(ClientProgramWindow, ClosingCancelsTheDownloadsBeforeAnArenaLinkHasClosed) {
    TrickleServer server;
    ASSERT_TRUE(server.ok());
    standin::ArenaServer arena;
    arena.withholdCloseAnswers(true);
    ASSERT_TRUE(arena.start());
    TempDir dir;
    dir.write("config/client_settings.json", "{\"api_base\": \"" + server.baseUrl() + "/public/api/\", \"web_base\": \"" +
                                                 server.baseUrl() + "/public/\", \"arena_ws_url\": \"" + arena.url() + "\"}");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());

    bool entered = false, closing = false;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::future<std::pair<bool, std::chrono::steady_clock::time_point>> linkEnded;
    ClientMainHooks hooks;
    hooks.appMade = [&](App& app) {
        app.frameHook = [&] {
            if (closing) return;
            if (!entered) {
                app.enterArena(5, "token");
                entered = true;
                return;
            }
            // The link open, and the login's pictures or the arena's level still trickling in.
            const bool open = app.arenaScreen && app.arenaScreen->socket.state == ArenaSocket::Open;
            if ((open && server.openConnections() > 0) || std::chrono::steady_clock::now() > giveUp) {
                closing = open;
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            }
        };
    };
    hooks.runEnded = [&] {
        linkEnded = std::async(std::launch::async, [&arena] {
            const bool ended = arena.waitFor(
                [](const std::vector<standin::ArenaConnection>& links) {
                    return !links.empty() && std::all_of(links.begin(), links.end(), [](const auto& l) { return l.ended; });
                },
                std::chrono::seconds(60));
            return std::make_pair(ended, std::chrono::steady_clock::now());
        });
    };
    char program[] = "VlmOrdelClient";
    char* argv[] = {program, nullptr};
    const int code = clientMain(1, argv, hooks);
    std::filesystem::current_path(before);
    ASSERT_TRUE(closing) << "the arena link never opened with a download running\n" << dir.read("logs/client.log");
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(linkEnded.valid());
    const auto [ended, linkEndedAt] = linkEnded.get();
    ASSERT_TRUE(ended) << "the arena link outlived the client's run";
    EXPECT_EQ(server.openConnections(), 0);
    // The client closed its link properly and was left waiting for the answer.
    const std::vector<standin::ArenaConnection> links = arena.connections();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].closeCode, 1000);
    // Cut first, the transfers end within the trickle's next byte; the link
    // ends only when its close has waited for the answer that never comes.
    EXPECT_TRUE(server.lastEndedAt() < linkEndedAt)
        << "the transfers ended "
        << std::chrono::duration_cast<std::chrono::milliseconds>(server.lastEndedAt() - linkEndedAt).count()
        << " ms after the arena link\n" << dir.read("logs/client.log");
}

// A Draco stream of 316 bytes keeps libdraco busy for some 23 s (45 s under
// the sanitizers) on a worker. Closed meanwhile, the client ends at once:
// nobody takes the decode's result any more, and neither the shutdown nor the
// process's exit waits for it. The program is the client's run closing its
// window once the parse has begun (CloseDuringParseMain.cpp).
TEST(ClientProgramWindow, ClosingWhileAModelDecodesEndsWithoutWaitingForIt) {
    TempDir dir;
    dir.write("config/client_settings.json", "{\"api_base\": \"" + deadBaseUrl() + "/public/api/\", \"web_base\": \"" +
                                                 deadBaseUrl() + "/public/\"}");
    std::filesystem::create_directories(dir.path() / "data/public/assets/models");
    std::filesystem::copy_file(VLM_SLOW_DRACO_MODEL, dir.path() / "data/public/assets/models/slow.glb");
    const pid_t pid = startProgram(VLM_CLOSE_DURING_PARSE, dir.path().string(), {"assets/models/slow.glb"});
    const auto markDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(dir.path() / "closing.txt") && std::chrono::steady_clock::now() < markDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto asked = std::chrono::steady_clock::now();
    if (!std::filesystem::exists(dir.path() / "closing.txt")) waitForExit(pid, 5.0);
    ASSERT_TRUE(std::filesystem::exists(dir.path() / "closing.txt")) << "no parse began\n" << dir.read("logs/client.log");

    EXPECT_EQ(waitForExit(pid, 90.0), 0) << "-1: still running, or ended by a signal\n" << dir.read("logs/client.log");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    std::printf("closing during a model decode: exit after %.3f s\n", seconds);
    // The teardown has nothing to wait for here but the window and its own
    // services: 4 s leaves a loaded machine far more than that and stays below
    // the decode (23 s said the fuzzer's machine; a close waiting for it took
    // 8.5 to 10.7 s here). Under the sanitizers the exit also scans the whole
    // heap for leaks: up to 6.2 s in all on eight cores loaded to 30, where
    // the decode takes about twice as long.
    EXPECT_LT(seconds, kAddressSanitizer ? 10.0 : 4.0) << dir.read("logs/client.log");
    // The decode had not ended: the process ended without it.
    EXPECT_EQ(countPrefix(logLines(dir), "WARN  3D-Modell (Draco) nicht dekodierbar"), 0) << dir.read("logs/client.log");
}

TEST(ClientProgramWindow, VulkanSwitchWithoutUsableDriverFallsBackToOpenGLAndStillCloses) {
    TempDir dir;
    // The system's Vulkan loader finds no driver at all (its own variable, read by the loader).
    const std::string noDrivers = dir.write("no-drivers/none.json", "{}");
    setenv("VK_ICD_FILENAMES", noDrivers.c_str(), 1);
    const int code = runClientAndCloseWindow(VLM_CLIENT_EXE, dir.path().string(), {"--renderer=vulkan"});
    unsetenv("VK_ICD_FILENAMES");
    EXPECT_EQ(code, 0);
    const auto lines = logLines(dir);
    const int chosen = indexOf(lines, "INFO  Grafik=high FPS=aus DLSS=auto Vulkan");
    const int warning = indexOf(lines, "WARN  Vulkan nicht verfügbar — OpenGL wird verwendet");
    const int renderer = indexOf(lines, "INFO  Renderer: OpenGL");
    EXPECT_GE(chosen, 0) << dir.read("logs/client.log");
    EXPECT_GT(warning, chosen) << dir.read("logs/client.log");
    EXPECT_GT(renderer, warning) << dir.read("logs/client.log");
    EXPECT_EQ(countPrefix(lines, "ERROR"), 0) << dir.read("logs/client.log");
}

TEST(ClientProgramWindow, WithoutADisplayTheClientEndsWithOne) {
    TempDir dir;
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    const pid_t pid = startProgram(VLM_CLIENT_EXE, dir.path().string(), {});
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(waitForExit(pid, 30.0), 1);
    const auto lines = logLines(dir);
    EXPECT_GE(indexOf(lines, "ERROR Fenster/OpenGL konnte nicht initialisiert werden."), 0) << dir.read("logs/client.log");
}
