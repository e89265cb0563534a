// The launcher program under the test's X display against the in-process
// stand-in: once in this process with its frames read back, and as the built
// program in a folder of its own, driven over X11 as a player's desktop would
// (its window found, clicked, closed, or the process killed).
#include "launcher/LauncherProgram.h"

#include "launcher/LauncherScreen.h"
#include "launcher/LauncherWidgets.h"
#include "launcher/Patcher.h"
#include "platform/Process.h"
#include "tests/launcher/LauncherHarness.h"
#include "tests/launcher/XPointer.h"
#include "tests/standin/LauncherRoutes.h"
#include "tests/standin/StandIn.h"
#include "services/TextureCache.h"
#include "tests/support/ClientWindow.h"
#include "tests/support/DeadPort.h"
#include "tests/support/GlContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PageHarness.h"
#include "tests/support/TempDir.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace testing_support;
using launcher_testing::spacedRuns;

namespace {

using Clock = std::chrono::steady_clock;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A byte pattern that differs from every other one given.
std::string bytes(size_t size, char seed) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + static_cast<char>(i * 7 % 251));
    return out;
}

// The back end: news and pictures from the stand-in's fixtures, game files from a site of the test's own.
using Files = std::vector<std::pair<std::string, std::string>>;

struct Backend {
    explicit Backend(const Files& files) {
        for (const auto& [path, content] : files) dir.write("site/public/" + path, content);
        server = std::make_unique<standin::Server>(VLM_STANDIN_FIXTURES);
        desk = standin::addLauncherRoutes(*server, (dir.path() / "site" / "public").string());
        server->start();
        launcher = dir.path() / "launcher";
        dir.write("launcher/config/client_settings.json", R"({"api_base":")" + server->baseUrl() + R"(/public/api/","web_base":")" +
                                                              server->baseUrl() + R"(/public/"})");
    }
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;
    ~Backend() {
        // A stalled reply holds its server thread until released.
        desk->releaseStalls();
    }

    // The built program and, when asked, the fake client, in the launcher's folder.
    void install(bool withClient) {
        const fs::path exe = launcher / "VlmOrdelLauncher";
        fs::copy_file(VLM_LAUNCHER_EXE, exe, fs::copy_options::overwrite_existing);
        fs::permissions(exe, fs::perms::owner_all, fs::perm_options::add);
        if (withClient) fs::copy_file(VLM_FAKE_CLIENT, launcher / platform::kClientExecutableName);
    }
    pid_t start() const { return startProgram((launcher / "VlmOrdelLauncher").string(), launcher.string(), {}); }

    std::vector<std::string> log() const { return readLogLines((launcher / "logs" / "launcher.log").string()); }
    bool logged(const std::string& line) const { return findLine(log(), line) >= 0; }
    std::string logText() const { return readFile(launcher / "logs" / "launcher.log"); }

    TempDir dir;
    std::unique_ptr<standin::Server> server;
    std::shared_ptr<standin::PatchDesk> desk;
    fs::path launcher;
};

// Ends a started launcher that a failed assertion left running, so it never outlives its test.
struct ChildGuard {
    explicit ChildGuard(pid_t started) : pid(started) {}
    pid_t pid;
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;
    ~ChildGuard() {
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
};

struct DisplayConnection {
    XDisplay* display = openDisplay();
    ~DisplayConnection() { closeDisplay(display); }
};

// Bounding boxes of what the last frame drew with a texture other than the font atlas.
size_t picturesDrawn() {
    size_t n = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    const ImTextureID font = ImGui::GetIO().Fonts->TexID;
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer) n += !cmd.UserCallback && cmd.TextureId != font && cmd.ElemCount;
    return n;
}

bool near(const uint8_t* px, int r, int g, int b, int tolerance) {
    return std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance && std::abs(px[2] - b) <= tolerance;
}

}  // namespace

TEST(LauncherProgram, RunsInItsWindowFromPleaseWaitToPlayWithNewsAndPictures) {
    Backend backend(Files{{"assets/data/a.txt", "alpha"}, {"assets/data/b.bin", bytes(240000, 'b')}});
    // The big file arrives slowly, so some frames show the download.
    backend.desk->setBehaviour("assets/data/b.bin", standin::FileBehaviour::Trickle);
    backend.desk->setTricklePace(16384, std::chrono::milliseconds(25));

    TextRecorder recorder;
    std::vector<std::string> buttons, rows;
    bool leadSeen = false, ready = false, placed = false;
    WindowPlacement expected, actual;
    std::vector<uint8_t> shot;
    int shotW = 0, shotH = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(90);

    LauncherRun run;
    run.directory = backend.launcher;
    run.frameHook = [&](GLFWwindow* window) {
        if (!placed) {
            placed = true;
            std::optional<MonitorFacts> facts;
            if (GLFWmonitor* primary = glfwGetPrimaryMonitor()) {
                facts = MonitorFacts{};
                float sx = 1, sy = 1;
                glfwGetMonitorContentScale(primary, &sx, &sy);
                facts->contentScaleY = sy;
                glfwGetMonitorWorkarea(primary, &facts->workX, &facts->workY, &facts->workWidth, &facts->workHeight);
            }
            expected = launcherWindowPlacement(facts);
            glfwGetWindowPos(window, &actual.x, &actual.y);
            glfwGetWindowSize(window, &actual.width, &actual.height);
        }
        for (const RecordedText& t : spacedRuns(recorder))
            if ((t.text == "BITTE WARTEN" || t.text == "SPIELEN" || t.text == "ERNEUT PR\xC3\x9C" "FEN") &&
                (buttons.empty() || buttons.back() != t.text))
                buttons.push_back(t.text);
        if (const RecordedText* row = recorder.findContaining("Aktuelle Datei: "); row && (rows.empty() || rows.back() != row->text))
            rows.push_back(row->text);
        leadSeen = leadSeen || recorder.shows("Frische Kunde aus der Arena von Velmora \xE2\x80\x93 f\xC3\xBCr alle K\xC3\xA4mpfer.");
        const bool columns = recorder.shows("Letzte News") && recorder.shows("Die Tore der Nordarena stehen offen.") &&
                             recorder.shows("Schnellere Ladezeiten der Arena.");
        recorder.clear();
        if (!buttons.empty() && buttons.back() == "SPIELEN" && leadSeen && columns && picturesDrawn() >= 2) {
            ready = true;
            shot = readBackBuffer(window, shotW, shotH);
            glfwSetWindowShouldClose(window, GLFW_TRUE);
        }
        if (Clock::now() > deadline) glfwSetWindowShouldClose(window, GLFW_TRUE);
    };
    ASSERT_EQ(runLauncher(run), 0);
    ASSERT_TRUE(ready) << "buttons: " << ::testing::PrintToString(buttons) << "\nrows: " << ::testing::PrintToString(rows);
    EXPECT_TRUE(saveScreenshot("launcher_ready", shot, shotW, shotH));

    // Centred at its size on this display.
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);

    ASSERT_GE(buttons.size(), 2u);
    EXPECT_EQ(buttons.front(), "BITTE WARTEN");
    EXPECT_EQ(buttons.back(), "SPIELEN");
    EXPECT_EQ(std::find(buttons.begin(), buttons.end(), "ERNEUT PR\xC3\x9C" "FEN"), buttons.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Aktuelle Datei: b.bin"), rows.end()) << ::testing::PrintToString(rows);
    EXPECT_EQ(rows.back(), std::string("Aktuelle Datei: ") + platform::kClientExecutableName);

    // The frame as the player saw it: the tinted background in the corner, the logo's gold rim.
    ASSERT_EQ(shotW, expected.width);
    const float s = static_cast<float>(shotW) / 1080.0f;
    EXPECT_TRUE(near(&shot[(2 * static_cast<size_t>(shotW) + 2) * 4], 32, 12, 5, 3));
    const float R = static_cast<float>(shotW) - 22 * s, B = static_cast<float>(shotH) - 16 * s;
    const int rimX = static_cast<int>(R - 424 * s + 180 * s), rimY = static_cast<int>(B - 108 * s + 26.5f * s);
    EXPECT_TRUE(near(&shot[(static_cast<size_t>(rimY) * shotW + rimX) * 4], 210, 170, 60, 30))
        << int(shot[(static_cast<size_t>(rimY) * shotW + rimX) * 4]);

    const auto lines = backend.log();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "INFO  Velmora \xE2\x80\x94 Launcher startet");
    EXPECT_GE(findLine(lines, "INFO  [launcher] Manifest: 2 Dateien"), 0) << backend.logText();
    EXPECT_GE(findLine(lines, "INFO  [launcher] Zu laden: 2 Dateien, 240005 Bytes"), 0) << backend.logText();
    EXPECT_GE(findLine(lines, "INFO  [launcher] Alles aktuell"), 0) << backend.logText();
    EXPECT_EQ(readFile(backend.launcher / "data/public/assets/data/b.bin"), bytes(240000, 'b'));
}

namespace {

// Clicks the main button until done() holds (a click while the run still works
// does nothing); the button's centre follows from the window's width.
bool clickPlayUntil(XDisplay* display, XWindow window, const std::function<bool()>& done) {
    int x = 0, y = 0, w = 0, h = 0;
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (Clock::now() > until) return false;
        // The launcher closes its window once it has done what the click asked.
        if (!launcher_testing::windowGeometry(display, window, x, y, w, h)) return done();
        const float s = static_cast<float>(w) / 1080.0f;
        const float column = 58 * s, right = std::min(static_cast<float>(w) - 322 * s, 0.58f * static_cast<float>(w));
        launcher_testing::clickInWindow(display, window, static_cast<int>((column + right) / 2),
                                        static_cast<int>(static_cast<float>(h) - 16 * s - 58 * s + 21 * s));
    }
    return true;
}

}  // namespace

TEST(LauncherProgram, OpensCentredUndecoratedAndNamedForTheDesktop) {
    Backend backend(Files{{"assets/data/a.txt", "alpha"}});
    backend.install(false);
    DisplayConnection x;
    ASSERT_NE(x.display, nullptr) << "no X display";
    const pid_t pid = backend.start();
    const ChildGuard guard{pid};
    const XWindow window = findWindowOf(x.display, pid, 30.0);
    if (!window) waitForExit(pid, 5.0);
    ASSERT_NE(window, 0u) << backend.logText();

    EXPECT_EQ(windowTitle(x.display, window), "Velmora");
    EXPECT_EQ(windowClass(x.display, window), "Velmora.Ordel.Launcher/Velmora.Ordel.Launcher");
    EXPECT_TRUE(launcher_testing::asksForNoDecorations(x.display, window));
    // The icons follow the window's creation.
    std::vector<std::vector<unsigned long>> icons;
    EXPECT_TRUE(waitFor([&] { return (icons = windowIcons(x.display, window)).size() == 2; }, std::chrono::seconds(30)));
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0][0], 48u);
    EXPECT_EQ(icons[1][0], 16u);

    // This display has no window manager and no scale: its whole screen is the work area.
    int screenW = 0, screenH = 0;
    launcher_testing::screenSize(x.display, screenW, screenH);
    const WindowPlacement expected = launcherWindowPlacement(MonitorFacts{0, 0, screenW, screenH, 1.0f});
    WindowPlacement actual;
    ASSERT_TRUE(waitFor([&] {
        return launcher_testing::windowGeometry(x.display, window, actual.x, actual.y, actual.width, actual.height) &&
               actual.x == expected.x && actual.y == expected.y;
    }, std::chrono::seconds(30)));
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);

    ASSERT_TRUE(waitFor([&] { return backend.logged("INFO  [launcher] Alles aktuell"); })) << backend.logText();
    std::vector<uint8_t> shot;
    int w = 0, h = 0;
    ASSERT_TRUE(waitFor([&] {
        shot = captureWindow(x.display, window, w, h);
        return !shot.empty() && near(&shot[(2 * static_cast<size_t>(w) + 2) * 4], 32, 12, 5, 3);
    }, std::chrono::seconds(30))) << "the launcher's background never reached the window";
    EXPECT_TRUE(saveScreenshot("launcher_program_window", shot, w, h));

    ASSERT_TRUE(sendCloseRequest(x.display, window));
    EXPECT_EQ(waitForExit(pid, 30.0), 0);
}

TEST(LauncherProgram, SpielenStartsTheClientBesideItWithItsSwitchesAndEnds) {
    Backend backend(Files{{"assets/data/a.txt", "alpha"}});
    backend.dir.write("launcher/config/launcher_settings.json", R"({"graphics":"low","renderer":"vulkan","language":"es"})");
    backend.install(true);
    DisplayConnection x;
    ASSERT_NE(x.display, nullptr) << "no X display";
    const pid_t pid = backend.start();
    const ChildGuard guard{pid};
    const XWindow window = findWindowOf(x.display, pid, 30.0);
    if (!window) waitForExit(pid, 5.0);
    ASSERT_NE(window, 0u) << backend.logText();
    ASSERT_TRUE(waitFor([&] { return backend.logged("INFO  [launcher] Alles aktuell"); })) << backend.logText();

    const fs::path record = backend.launcher / "client_start.txt";
    // The launcher ends right after starting the client, which writes its record a moment later.
    ASSERT_TRUE(clickPlayUntil(x.display, window, [&] {
        return fs::exists(record) || backend.logged("INFO  [launcher] Client gestartet grafik=low (Vulkan)");
    })) << backend.logText();
    ASSERT_TRUE(waitFor([&] { return fs::exists(record); }, std::chrono::seconds(30))) << backend.logText();
    EXPECT_EQ(waitForExit(pid, 30.0), 0);

    std::vector<std::string> started;
    std::istringstream in(readFile(record));
    for (std::string line; std::getline(in, line);) started.push_back(line);
    const fs::path folder = fs::canonical(backend.launcher);
    EXPECT_EQ(started, (std::vector<std::string>{folder.string(), (folder / platform::kClientExecutableName).string(),
                                                 "--renderer=vulkan", "--gfx=low", "--dlss=auto"}));
    const nlohmann::json settings = nlohmann::json::parse(readFile(backend.launcher / "config/launcher_settings.json"));
    EXPECT_EQ(settings["language"], "es");
    EXPECT_EQ(settings["renderer"], "vulkan");
    EXPECT_EQ(settings["music_volume"], 30);
    EXPECT_GE(findLine(backend.log(), "INFO  [launcher] Client gestartet grafik=low (Vulkan)"), 0) << backend.logText();
    // The Spanish news were asked for.
    bool spanish = false;
    for (const standin::Request& r : backend.server->requests()) spanish = spanish || r.query == "action=news&lang=es";
    EXPECT_TRUE(spanish);
}

TEST(LauncherProgram, WithoutAClientItWarnsAndStaysOpen) {
    Backend backend(Files{{"assets/data/a.txt", "alpha"}});
    backend.install(false);
    DisplayConnection x;
    ASSERT_NE(x.display, nullptr) << "no X display";
    const pid_t pid = backend.start();
    const ChildGuard guard{pid};
    const XWindow window = findWindowOf(x.display, pid, 30.0);
    if (!window) waitForExit(pid, 5.0);
    ASSERT_NE(window, 0u) << backend.logText();
    ASSERT_TRUE(waitFor([&] { return backend.logged("INFO  [launcher] Alles aktuell"); })) << backend.logText();

    const std::string warning = std::string("WARN  [launcher] ") + platform::kClientExecutableName + " nicht gefunden.";
    ASSERT_TRUE(clickPlayUntil(x.display, window, [&] { return backend.logged(warning); })) << backend.logText();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int w = 0, h = 0;
    const std::vector<uint8_t> shot = captureWindow(x.display, window, w, h);
    EXPECT_FALSE(shot.empty()) << "the window is gone";
    EXPECT_TRUE(saveScreenshot("launcher_client_missing", shot, w, h));
    EXPECT_TRUE(fs::exists(backend.launcher / "config/launcher_settings.json"));

    ASSERT_TRUE(sendCloseRequest(x.display, window));
    EXPECT_EQ(waitForExit(pid, 30.0), 0);
}

TEST(LauncherProgram, KilledDuringAStalledDownloadKeepsTheOldFileAndTheNextStartCompletes) {
    const std::string fresh = bytes(200000, 'n');
    const std::string old = bytes(150000, 'o');
    Backend backend(Files{{"assets/data/a.txt", "alpha"}, {"assets/data/map.bin", fresh}});
    backend.dir.write("launcher/data/public/assets/data/map.bin", old);
    backend.desk->setBehaviour("assets/data/map.bin", standin::FileBehaviour::Stall);
    backend.install(false);

    pid_t pid = backend.start();
    const ChildGuard firstGuard{pid};
    ASSERT_TRUE(waitFor([&] { return backend.desk->stallsHolding() >= 1; })) << backend.logText();
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_EQ(waitForExit(pid, 30.0), -1) << "ended by the signal";

    EXPECT_EQ(readFile(backend.launcher / "data/public/assets/data/map.bin"), old);
    const nlohmann::json index = nlohmann::json::parse(readFile(backend.launcher / "data/patch_index.json"), nullptr, false);
    EXPECT_TRUE(index.is_object()) << readFile(backend.launcher / "data/patch_index.json");

    backend.desk->setBehaviour("assets/data/map.bin", standin::FileBehaviour::Normal);
    backend.desk->releaseStalls();
    DisplayConnection x;
    ASSERT_NE(x.display, nullptr) << "no X display";
    pid = backend.start();
    const ChildGuard secondGuard{pid};
    const XWindow window = findWindowOf(x.display, pid, 30.0);
    if (!window) waitForExit(pid, 5.0);
    ASSERT_NE(window, 0u) << backend.logText();
    ASSERT_TRUE(waitFor([&] { return backend.logged("INFO  [launcher] Alles aktuell"); })) << backend.logText();
    EXPECT_EQ(readFile(backend.launcher / "data/public/assets/data/map.bin"), fresh);
    EXPECT_FALSE(fs::exists(backend.launcher / "data/public/assets/data/map.bin.lpart"));
    ASSERT_TRUE(sendCloseRequest(x.display, window));
    EXPECT_EQ(waitForExit(pid, 30.0), 0);
}

TEST(LauncherProgram, ClosingTheWindowDuringAStalledDownloadEndsTheLauncher) {
    const std::string old = bytes(150000, 'o');
    Backend backend(Files{{"assets/data/map.bin", bytes(200000, 'n')}});
    backend.dir.write("launcher/data/public/assets/data/map.bin", old);
    backend.desk->setBehaviour("assets/data/map.bin", standin::FileBehaviour::Stall);
    backend.install(false);
    DisplayConnection x;
    ASSERT_NE(x.display, nullptr) << "no X display";
    const pid_t pid = backend.start();
    const ChildGuard guard{pid};
    const XWindow window = findWindowOf(x.display, pid, 30.0);
    if (!window) waitForExit(pid, 5.0);
    ASSERT_NE(window, 0u) << backend.logText();
    ASSERT_TRUE(waitFor([&] { return backend.desk->stallsHolding() >= 1; })) << backend.logText();

    const auto asked = Clock::now();
    ASSERT_TRUE(sendCloseRequest(x.display, window));
    // The stall is never released: the launcher has to cut its own transfer.
    EXPECT_EQ(waitForExit(pid, 30.0), 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
    RecordProperty("seconds_from_close_to_exit", std::to_string(seconds));
    std::printf("closing during a stalled download: exit after %.3f s\n", seconds);
    EXPECT_FALSE(backend.desk->released());
    EXPECT_EQ(readFile(backend.launcher / "data/public/assets/data/map.bin"), old);
    EXPECT_FALSE(fs::exists(backend.launcher / "data/public/assets/data/map.bin.lpart"));
}

TEST(LauncherProgram, OverlaysInARealFrame) {
    GlContext gl(1080, 640);
    ASSERT_TRUE(gl.ok()) << gl.error();
    TempDir dir;
    dir.write("config/client_settings.json", R"({"api_base":")" + deadBaseUrl() + R"(/public/api/","web_base":")" + deadBaseUrl() +
                                                 R"(/public/"})");
    dir.write("config/launcher_settings.json", R"({"graphics":"ultra","dlss":"dlaa","show_fps":true,"music_volume":55})");
    LauncherState state = makeLauncherState(dir.path());
    loadLauncherFonts(1.0f);
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    state.board = parseNewsBoard(R"({"news":[{"title":"Eine Meldung","date":"01.01.2025","body":"Text."}]})");
    state.languageMenuOpen = true;
    state.settingsOpen = true;
    std::vector<uint8_t> shot;
    for (int i = 0; i < 3; ++i) {
        gl.beginFrame();
        drawLauncherFrame(state, LauncherWindowOps{});
        gl.endFrame(0.07f, 0.03f, 0.016f);
        shot = gl.readPixels();
    }
    EXPECT_TRUE(saveScreenshot("launcher_overlays", shot, gl.width(), gl.height()));
    auto at = [&](int px, int py) { return &shot[(static_cast<size_t>(py) * gl.width() + px) * 4]; };
    // The launcher darkened to a third outside the box, the dialog's red body inside it.
    EXPECT_TRUE(near(at(5, 600), 11, 4, 2, 3)) << int(at(5, 600)[0]) << " " << int(at(5, 600)[1]);
    EXPECT_TRUE(near(at(400, 500), 0x4A, 0x08, 0x08, 2));
    // The music slider's gold fill reaches 55 % of its 384-pixel track (x 348..), not further.
    EXPECT_TRUE(near(at(348 + 200, 374), 0xC9, 0xA9, 0x62, 2));
    EXPECT_TRUE(near(at(348 + 230, 374), 0x1A, 0x10, 0x08, 2));
    stopLauncherWork(state);
    clearTextureCache();
}

TEST(LauncherProgram, WithoutADisplayItEndsWithOneAndLogsOnlyItsStart) {
    Backend backend(Files{{"assets/data/a.txt", "alpha"}});
    backend.install(false);
    // GLFW finds no X server: the started program inherits this environment.
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    const pid_t pid = backend.start();
    if (display) setenv("DISPLAY", saved.c_str(), 1);
    const ChildGuard guard{pid};
    EXPECT_EQ(waitForExit(pid, 60.0), 1);
    EXPECT_EQ(backend.log(), (std::vector<std::string>{"INFO  Velmora \xE2\x80\x94 Launcher startet"})) << backend.logText();
    EXPECT_FALSE(fs::exists(backend.launcher / "config/launcher_settings.json"));
}
