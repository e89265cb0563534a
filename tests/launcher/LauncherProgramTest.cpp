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
#include "tests/launcher/WindowX11.h"
#include "tests/standin/LauncherRoutes.h"
#include "tests/standin/StandIn.h"
#include "services/TextureCache.h"
#include "tests/support/ClientWindow.h"
#include "tests/support/DeadPort.h"
#include "tests/support/GlContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PageHarness.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TrickleServer.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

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
        desk->releaseHolds();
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

// The built program started from the backend's folder under the test's X
// display, and its window once shown (0 when none came in time; the program
// has then had 5 s more to end).
struct Shown {
    explicit Shown(const Backend& backend) : pid(backend.start()), guard(pid) {
        if (x.display) window = findWindowOf(x.display, pid, 30.0);
        if (!window) waitForExit(pid, 5.0);
    }
    DisplayConnection x;
    const pid_t pid;
    const ChildGuard guard;
    XWindow window = 0;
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
    // The big file stops half way until a frame has shown its row: a quick
    // download could otherwise come and go between two slow frames.
    backend.desk->setBehaviour("assets/data/b.bin", standin::FileBehaviour::Hold);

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
        if (!rows.empty() && rows.back() == "Aktuelle Datei: b.bin" && backend.desk->holdsWaiting() == 1)
            backend.desk->releaseHolds();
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

// MD5 of count zero bytes as 32 lower-case hex digits, summed from memory so the
// test reads nothing of the file it stands for.
std::string md5OfZeros(std::uint64_t count) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    const std::string block(1 << 20, '\0');
    for (std::uint64_t left = count; left > 0;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        EVP_DigestUpdate(context, block.data(), piece);
        left -= piece;
    }
    unsigned char sum[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, sum, &length);
    EVP_MD_CTX_free(context);
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(digits[sum[i] >> 4]);
        hex.push_back(digits[sum[i] & 0xf]);
    }
    return hex;
}

// What the rows tests share. Installed already: a.txt as listed, and big.pak, a
// sparse file that takes no disk space but seconds to sum, listed third. The
// manifest reply waits at a hold, and b.bin, the one file to load, stops half
// way at the next hold. Returns big.pak's path.
constexpr std::uint64_t kBigSize = 1024ull << 20;

fs::path prepareSlowRun(Backend& backend) {
    backend.dir.write("launcher/data/public/assets/data/a.txt", "alpha");
    const fs::path big = backend.launcher / "data/public/assets/data/big.pak";
    { std::ofstream(big, std::ios::binary); }
    fs::resize_file(big, kBigSize);
    nlohmann::json files = nlohmann::json::array();
    for (const standin::PatchFile& f : backend.desk->files()) files.push_back({f.path, f.size, f.md5});
    files.push_back({"assets/data/big.pak", kBigSize, md5OfZeros(kBigSize)});
    backend.desk->setManifest(nlohmann::json{{"files", files}}.dump());
    backend.desk->holdManifest(true);
    backend.desk->setBehaviour("assets/data/b.bin", standin::FileBehaviour::Hold);
    return big;
}

// What the two progress rows of one frame said, and how full their bars were drawn.
struct RowsSeen {
    std::vector<std::string> files;     // the left-hand captions, top row first
    std::vector<std::string> progress;  // the right-hand captions
    std::vector<bool> barFilledAtQuarter;
    std::vector<bool> barEmptyAtNineTenths;
    std::string button;
};

RowsSeen readRows(const TextRecorder& recorder, const std::vector<uint8_t>& shot, int width, int height) {
    RowsSeen seen;
    std::vector<const RecordedText*> left, right;
    for (const RecordedText& t : recorder.texts()) {
        if (t.text.rfind("Aktuelle Datei: ", 0) == 0) left.push_back(&t);
        if (t.text.rfind("Fortschritt: ", 0) == 0) right.push_back(&t);
    }
    for (const RecordedText* t : left) seen.files.push_back(t->text);
    for (const RecordedText* t : right) seen.progress.push_back(t->text);
    for (const RecordedText& t : spacedRuns(recorder))
        if (t.text == "BITTE WARTEN" || t.text == "SPIELEN" || t.text == "ERNEUT PR\xC3\x9C" "FEN") seen.button = t.text;
    // Each bar lies below its captions, from the left caption's start to the right caption's end.
    const float s = static_cast<float>(width) / 1080.0f;
    for (size_t i = 0; i < std::min(left.size(), right.size()); ++i) {
        const float x0 = left[i]->min.x, x1 = right[i]->max.x;
        const int y = static_cast<int>(right[i]->min.y + right[i]->size + 6 * s + 4.5f * s);
        auto at = [&](float part) {
            const int x = static_cast<int>(x0 + (x1 - x0) * part);
            return &shot[(static_cast<size_t>(std::clamp(y, 0, height - 1)) * static_cast<size_t>(width) +
                          static_cast<size_t>(std::clamp(x, 0, width - 1))) * 4];
        };
        // The empty track is #1A0C08; every fill colour is far brighter in red.
        seen.barFilledAtQuarter.push_back(at(0.25f)[0] >= 0x60);
        seen.barEmptyAtNineTenths.push_back(near(at(0.9f), 0x1A, 0x0C, 0x08, 4));
    }
    return seen;
}

}  // namespace

// The rows a player reads while the launcher works, in its real window: the
// manifest reply is held until the window draws, a large installed file keeps
// the check busy while it is summed, and the one download stops half way until
// the frame showing it has been read back.
TEST(LauncherProgram, ItsWindowShowsTheRowsWhileConnectingCheckingAndDownloading) {
    const std::string loaded = bytes(600000, 'd');
    Backend backend(Files{{"assets/data/a.txt", "alpha"}, {"assets/data/b.bin", loaded}});
    const fs::path big = prepareSlowRun(backend);

    enum class Step { Connecting, Checking, Downloading, Finishing, Done };
    Step step = Step::Connecting;
    TextRecorder recorder;
    RowsSeen connecting, checking, downloading;
    const auto deadline = Clock::now() + std::chrono::seconds(120);

    LauncherRun run;
    run.directory = backend.launcher;
    run.frameHook = [&](GLFWwindow* window) {
        int w = 0, h = 0;
        auto rowsNow = [&](const char* name) {
            const std::vector<uint8_t> shot = readBackBuffer(window, w, h);
            EXPECT_TRUE(saveScreenshot(name, shot, w, h));
            return readRows(recorder, shot, w, h);
        };
        switch (step) {
        case Step::Connecting:
            if (backend.desk->holdsWaiting() == 1 && recorder.findContaining("Aktuelle Datei: ")) {
                connecting = rowsNow("launcher_rows_connecting");
                backend.desk->releaseHolds();
                step = Step::Checking;
            }
            break;
        case Step::Checking:
            if (recorder.find("Aktuelle Datei: big.pak")) {
                checking = rowsNow("launcher_rows_checking");
                step = Step::Downloading;
            }
            break;
        case Step::Downloading:
            // Half of b.bin has arrived and the rest is held back.
            if (backend.desk->holdsWaiting() == 1 && recorder.find("Fortschritt: 50%")) {
                downloading = rowsNow("launcher_rows_downloading");
                backend.desk->releaseHolds();
                step = Step::Finishing;
            }
            break;
        case Step::Finishing:
            for (const RecordedText& t : spacedRuns(recorder))
                if (t.text == "SPIELEN") step = Step::Done;
            break;
        case Step::Done: break;
        }
        recorder.clear();
        if (step == Step::Done || Clock::now() > deadline) glfwSetWindowShouldClose(window, GLFW_TRUE);
    };
    ASSERT_EQ(runLauncher(run), 0);
    ASSERT_EQ(step, Step::Done) << "stopped at step " << static_cast<int>(step) << "\n" << backend.logText();

    using Texts = std::vector<std::string>;
    using Flags = std::vector<bool>;
    const std::string wait = "Aktuelle Datei: Verbinde mit Patch-Server \xE2\x80\xA6";
    EXPECT_EQ(connecting.files, (Texts{wait, wait}));
    EXPECT_EQ(connecting.progress, (Texts{"Fortschritt: 0%", "Fortschritt: 0%"}));
    EXPECT_EQ(connecting.barFilledAtQuarter, (Flags{false, false}));
    EXPECT_EQ(connecting.button, "BITTE WARTEN");

    // a.txt and b.bin are checked; the third of three is being summed.
    EXPECT_EQ(checking.files, (Texts{"Aktuelle Datei: big.pak", "Aktuelle Datei: big.pak"}));
    EXPECT_EQ(checking.progress, (Texts{"Fortschritt: 67%", "Fortschritt: 67%"}));
    EXPECT_EQ(checking.barFilledAtQuarter, (Flags{true, true}));
    EXPECT_EQ(checking.barEmptyAtNineTenths, (Flags{true, true}));
    EXPECT_EQ(checking.button, "BITTE WARTEN");

    // One file to load, none finished; half of its bytes are in.
    EXPECT_EQ(downloading.files, (Texts{"Aktuelle Datei: b.bin", "Aktuelle Datei: b.bin"}));
    EXPECT_EQ(downloading.progress, (Texts{"Fortschritt: 0%", "Fortschritt: 50%"}));
    EXPECT_EQ(downloading.barFilledAtQuarter, (Flags{false, true}));
    EXPECT_EQ(downloading.barEmptyAtNineTenths, (Flags{true, true}));
    EXPECT_EQ(downloading.button, "BITTE WARTEN");

    EXPECT_TRUE(backend.logged("INFO  [launcher] Zu laden: 1 Dateien, 600000 Bytes")) << backend.logText();
    EXPECT_EQ(readFile(backend.launcher / "data/public/assets/data/b.bin"), loaded);
    // The installed big file was summed, found current and left alone.
    EXPECT_EQ(fs::file_size(big), kBigSize);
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
    const Shown shown(backend);
    ASSERT_NE(shown.x.display, nullptr) << "no X display";
    ASSERT_NE(shown.window, 0u) << backend.logText();

    EXPECT_EQ(windowTitle(shown.x.display, shown.window), "Velmora");
    EXPECT_EQ(windowClass(shown.x.display, shown.window), "Velmora.Ordel.Launcher/Velmora.Ordel.Launcher");
    EXPECT_TRUE(launcher_testing::asksForNoDecorations(shown.x.display, shown.window));
    // The icons follow the window's creation.
    std::vector<std::vector<unsigned long>> icons;
    EXPECT_TRUE(waitFor([&] { return (icons = windowIcons(shown.x.display, shown.window)).size() == 2; }, std::chrono::seconds(30)));
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0][0], 48u);
    EXPECT_EQ(icons[1][0], 16u);

    // This display has no window manager and no scale: its whole screen is the work area.
    int screenW = 0, screenH = 0;
    launcher_testing::screenSize(shown.x.display, screenW, screenH);
    const WindowPlacement expected = launcherWindowPlacement(MonitorFacts{0, 0, screenW, screenH, 1.0f});
    WindowPlacement actual;
    ASSERT_TRUE(waitFor([&] {
        return launcher_testing::windowGeometry(shown.x.display, shown.window, actual.x, actual.y, actual.width, actual.height) &&
               actual.x == expected.x && actual.y == expected.y;
    }, std::chrono::seconds(30)));
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);

    ASSERT_TRUE(waitFor([&] { return backend.logged("INFO  [launcher] Alles aktuell"); })) << backend.logText();
    std::vector<uint8_t> shot;
    int w = 0, h = 0;
    ASSERT_TRUE(waitFor([&] {
        shot = captureWindow(shown.x.display, shown.window, w, h);
        return !shot.empty() && near(&shot[(2 * static_cast<size_t>(w) + 2) * 4], 32, 12, 5, 3);
    }, std::chrono::seconds(30))) << "the launcher's background never reached the window";
    EXPECT_TRUE(saveScreenshot("launcher_program_window", shot, w, h));

    ASSERT_TRUE(sendCloseRequest(shown.x.display, shown.window));
    EXPECT_EQ(waitForExit(shown.pid, 30.0), 0);
}

namespace {

// The share of a progress bar drawn filled (row 0 is the upper one), read from
// the window's pixels where the rows lie for its size.
float barFill(const std::vector<uint8_t>& shot, int w, int h, int row) {
    const float s = static_cast<float>(w) / 1080.0f;
    const float x0 = 58 * s, x1 = std::min(static_cast<float>(w) - 322 * s, 0.58f * static_cast<float>(w));
    // Caption 13 units and 6 below it, then the 9-unit bar; the rows are 37 units apart.
    const int y = static_cast<int>(static_cast<float>(h) - 16 * s - 148 * s + 19 * s + static_cast<float>(row) * 37 * s + 4.5f * s);
    int filled = 0, all = 0;
    for (int x = static_cast<int>(std::ceil(x0)); x < static_cast<int>(x1); ++x, ++all)
        filled += shot[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4] >= 0x60;
    return all ? static_cast<float>(filled) / static_cast<float>(all) : 0.0f;
}

}  // namespace

// The built program in a folder of its own, its window captured over X11 while
// the manifest is held, while the check sums big.pak and while b.bin is half in.
TEST(LauncherProgram, TheBuiltProgramsBarsFollowTheCheckAndTheDownload) {
    const std::string loaded = bytes(600000, 'd');
    Backend backend(Files{{"assets/data/a.txt", "alpha"}, {"assets/data/b.bin", loaded}});
    prepareSlowRun(backend);
    backend.install(false);
    const Shown shown(backend);
    ASSERT_NE(shown.x.display, nullptr) << "no X display";
    ASSERT_NE(shown.window, 0u) << backend.logText();

    std::vector<uint8_t> shot;
    int w = 0, h = 0;
    auto captured = [&] {
        shot = captureWindow(shown.x.display, shown.window, w, h);
        return !shot.empty() && w > 0 && h > 0;
    };

    ASSERT_TRUE(waitFor([&] { return backend.desk->holdsWaiting() == 1; })) << backend.logText();
    ASSERT_TRUE(waitFor([&] { return captured() && near(&shot[(2 * static_cast<size_t>(w) + 2) * 4], 32, 12, 5, 3); }))
        << "the launcher's background never reached the window";
    EXPECT_EQ(barFill(shot, w, h, 0), 0.0f);
    EXPECT_EQ(barFill(shot, w, h, 1), 0.0f);
    backend.desk->releaseHolds();

    // Two of three files checked, on both bars, before the check's closing log line.
    auto twoThirds = [](float fill) { return std::abs(fill - 2.0f / 3.0f) < 0.02f; };
    const bool checkingSeen =
        waitFor([&] { return captured() && twoThirds(barFill(shot, w, h, 0)) && twoThirds(barFill(shot, w, h, 1)); });
    const bool checkRunning = !backend.logged("INFO  [launcher] Zu laden: 1 Dateien, 600000 Bytes");
    ASSERT_TRUE(checkingSeen) << barFill(shot, w, h, 0) << " " << barFill(shot, w, h, 1) << "\n" << backend.logText();
    EXPECT_TRUE(checkRunning) << "the bars showed two thirds only after the check had ended";
    EXPECT_TRUE(saveScreenshot("launcher_program_checking", shot, w, h));

    // The one file to load is half in: no file done, half the bytes.
    ASSERT_TRUE(waitFor([&] { return backend.desk->holdsWaiting() == 1; })) << backend.logText();
    ASSERT_TRUE(waitFor([&] { return captured() && std::abs(barFill(shot, w, h, 1) - 0.5f) < 0.02f; }))
        << barFill(shot, w, h, 1);
    EXPECT_EQ(barFill(shot, w, h, 0), 0.0f);
    EXPECT_TRUE(saveScreenshot("launcher_program_downloading", shot, w, h));
    backend.desk->releaseHolds();

    ASSERT_TRUE(waitFor([&] { return backend.logged("INFO  [launcher] Alles aktuell"); })) << backend.logText();
    EXPECT_TRUE(waitFor([&] { return captured() && barFill(shot, w, h, 0) > 0.99f && barFill(shot, w, h, 1) > 0.99f; }));
    ASSERT_TRUE(sendCloseRequest(shown.x.display, shown.window));
    EXPECT_EQ(waitForExit(shown.pid, 30.0), 0);
    EXPECT_EQ(readFile(backend.launcher / "data/public/assets/data/b.bin"), loaded);
}

TEST(LauncherProgram, SpielenStartsTheClientBesideItWithItsSwitchesAndEnds) {
    Backend backend(Files{{"assets/data/a.txt", "alpha"}});
    backend.dir.write("launcher/config/launcher_settings.json", R"({"graphics":"low","renderer":"vulkan","language":"es"})");
    backend.install(true);
    const Shown shown(backend);
    ASSERT_NE(shown.x.display, nullptr) << "no X display";
    ASSERT_NE(shown.window, 0u) << backend.logText();
    ASSERT_TRUE(waitFor([&] { return backend.logged("INFO  [launcher] Alles aktuell"); })) << backend.logText();

    const fs::path record = backend.launcher / "client_start.txt";
    // The launcher ends right after starting the client, which writes its record a moment later.
    ASSERT_TRUE(clickPlayUntil(shown.x.display, shown.window, [&] {
        return fs::exists(record) || backend.logged("INFO  [launcher] Client gestartet grafik=low (Vulkan)");
    })) << backend.logText();
    ASSERT_TRUE(waitFor([&] { return fs::exists(record); }, std::chrono::seconds(30))) << backend.logText();
    EXPECT_EQ(waitForExit(shown.pid, 30.0), 0);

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
    const Shown shown(backend);
    ASSERT_NE(shown.x.display, nullptr) << "no X display";
    ASSERT_NE(shown.window, 0u) << backend.logText();
    ASSERT_TRUE(waitFor([&] { return backend.logged("INFO  [launcher] Alles aktuell"); })) << backend.logText();

    const std::string warning = std::string("WARN  [launcher] ") + platform::kClientExecutableName + " nicht gefunden.";
    ASSERT_TRUE(clickPlayUntil(shown.x.display, shown.window, [&] { return backend.logged(warning); })) << backend.logText();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int w = 0, h = 0;
    const std::vector<uint8_t> shot = captureWindow(shown.x.display, shown.window, w, h);
    EXPECT_FALSE(shot.empty()) << "the window is gone";
    EXPECT_TRUE(saveScreenshot("launcher_client_missing", shot, w, h));
    EXPECT_TRUE(fs::exists(backend.launcher / "config/launcher_settings.json"));

    ASSERT_TRUE(sendCloseRequest(shown.x.display, shown.window));
    EXPECT_EQ(waitForExit(shown.pid, 30.0), 0);
}

TEST(LauncherProgram, KilledDuringAStalledDownloadKeepsTheOldFileAndTheNextStartCompletes) {
    const std::string fresh = bytes(200000, 'n');
    const std::string old = bytes(150000, 'o');
    Backend backend(Files{{"assets/data/a.txt", "alpha"}, {"assets/data/map.bin", fresh}});
    backend.dir.write("launcher/data/public/assets/data/map.bin", old);
    backend.desk->setBehaviour("assets/data/map.bin", standin::FileBehaviour::Stall);
    backend.install(false);

    const pid_t pid = backend.start();
    const ChildGuard guard{pid};
    ASSERT_TRUE(waitFor([&] { return backend.desk->stallsHolding() >= 1; })) << backend.logText();
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    EXPECT_EQ(waitForExit(pid, 30.0), -1) << "ended by the signal";

    EXPECT_EQ(readFile(backend.launcher / "data/public/assets/data/map.bin"), old);
    const nlohmann::json index = nlohmann::json::parse(readFile(backend.launcher / "data/patch_index.json"), nullptr, false);
    EXPECT_TRUE(index.is_object()) << readFile(backend.launcher / "data/patch_index.json");

    backend.desk->setBehaviour("assets/data/map.bin", standin::FileBehaviour::Normal);
    backend.desk->releaseStalls();
    const Shown shown(backend);
    ASSERT_NE(shown.x.display, nullptr) << "no X display";
    ASSERT_NE(shown.window, 0u) << backend.logText();
    ASSERT_TRUE(waitFor([&] { return backend.logged("INFO  [launcher] Alles aktuell"); })) << backend.logText();
    EXPECT_EQ(readFile(backend.launcher / "data/public/assets/data/map.bin"), fresh);
    EXPECT_FALSE(fs::exists(backend.launcher / "data/public/assets/data/map.bin.lpart"));
    ASSERT_TRUE(sendCloseRequest(shown.x.display, shown.window));
    EXPECT_EQ(waitForExit(shown.pid, 30.0), 0);
}

TEST(LauncherProgram, ClosingTheWindowDuringAStalledDownloadEndsTheLauncher) {
    const std::string old = bytes(150000, 'o');
    Backend backend(Files{{"assets/data/map.bin", bytes(200000, 'n')}});
    backend.dir.write("launcher/data/public/assets/data/map.bin", old);
    backend.desk->setBehaviour("assets/data/map.bin", standin::FileBehaviour::Stall);
    backend.install(false);
    const Shown shown(backend);
    ASSERT_NE(shown.x.display, nullptr) << "no X display";
    ASSERT_NE(shown.window, 0u) << backend.logText();
    ASSERT_TRUE(waitFor([&] { return backend.desk->stallsHolding() >= 1; })) << backend.logText();

    const auto asked = Clock::now();
    ASSERT_TRUE(sendCloseRequest(shown.x.display, shown.window));
    // The stall is never released: the launcher has to cut its own transfer. Left
    // to libcurl, the transfer would end only at its 30 s low-speed limit.
    EXPECT_EQ(waitForExit(shown.pid, 90.0), 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
    RecordProperty("seconds_from_close_to_exit", std::to_string(seconds));
    std::printf("closing during a stalled download: exit after %.3f s\n", seconds);
    // Asked of it: 2 s. Allowed here: 10 s, room for a loaded two-core machine
    // under AddressSanitizer, and still far below the 30 s of a transfer nobody cut.
    EXPECT_LT(seconds, 10.0) << "the launcher waited for its stalled transfer";
    EXPECT_FALSE(backend.desk->released());
    EXPECT_EQ(readFile(backend.launcher / "data/public/assets/data/map.bin"), old);
    EXPECT_FALSE(fs::exists(backend.launcher / "data/public/assets/data/map.bin.lpart"));
}

// The news, the manifest and the pictures hang on servers that take each
// request and never answer: left to libcurl, each would end only at its 30 s
// limit, one picture after another. Neither a close nor a started client may
// keep the launcher alive for them.
TEST(LauncherProgram, EndsAtOnceWhileItsRequestsHangOnAStalledServer) {
    struct Case {
        const char* what;
        bool apiStalls;  // the news and the manifest at the silent server too, else at the stand-in
        bool play;       // ended by SPIELEN, which needs the manifest answered; else by a close request
    };
    for (const Case& c : {Case{"closed", true, false}, Case{"client started", false, true}}) {
        SCOPED_TRACE(c.what);
        TrickleServer silent(TrickleServer::Reply::Never);
        ASSERT_TRUE(silent.ok());
        Backend backend(Files{{"assets/data/a.txt", "alpha"}});
        // Installed and current: the patch run loads nothing from the silent web base.
        backend.dir.write("launcher/data/public/assets/data/a.txt", "alpha");
        // At the stand-in the news reply sends its head and then nothing.
        backend.desk->delayNews("de", std::chrono::minutes(10));
        const std::string api = (c.apiStalls ? silent.baseUrl() : backend.server->baseUrl()) + "/public/api/";
        backend.dir.write("launcher/config/client_settings.json",
                          R"({"api_base":")" + api + R"(","web_base":")" + silent.baseUrl() + R"(/public/"})");
        backend.install(c.play);
        const Shown shown(backend);
        ASSERT_NE(shown.x.display, nullptr) << "no X display";
        ASSERT_NE(shown.window, 0u) << backend.logText();

        auto asked = [&](const std::string& text) {
            for (const std::string& target : silent.targets())
                if (target.find(text) != std::string::npos) return true;
            return false;
        };
        auto newsAsked = [&] {
            if (c.apiStalls) return asked("action=news");
            for (const standin::Request& r : backend.server->requests())
                if (r.query == "action=news&lang=de") return true;
            return false;
        };
        ASSERT_TRUE(waitFor([&] { return newsAsked() && asked("/public/assets/"); }))
            << ::testing::PrintToString(silent.targets()) << "\n" << backend.logText();

        Clock::time_point from;
        if (c.play) {
            ASSERT_TRUE(waitFor([&] { return backend.logged("INFO  [launcher] Alles aktuell"); })) << backend.logText();
            const fs::path record = backend.launcher / "client_start.txt";
            ASSERT_TRUE(clickPlayUntil(shown.x.display, shown.window, [&] {
                return fs::exists(record) || backend.logged("INFO  [launcher] Client gestartet grafik=high");
            })) << backend.logText();
            from = Clock::now();
        } else {
            from = Clock::now();
            ASSERT_TRUE(sendCloseRequest(shown.x.display, shown.window));
        }
        EXPECT_EQ(waitForExit(shown.pid, 60.0), 0) << "-1: still running after a minute\n" << backend.logText();
        const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
        std::printf("%s with requests hanging: exit after %.3f s\n", c.what, seconds);
        // What the launcher waits for here is its own choice: a transfer it cut ends
        // within libcurl's next look (a second at most), far below the 30 s limit.
        // Under the sanitizers the exit also scans the heap for leaks.
        EXPECT_LT(seconds, kAddressSanitizer ? 10.0 : 4.0) << backend.logText();
        EXPECT_EQ(backend.desk->delayedNewsSent(), 0) << "the news went out after all";
    }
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

// Where its executable lies cannot always be told (no /proc in a sandbox): the
// launcher then says so on its error output and ends, with nothing written to
// the working directory, rather than make that folder its own.
TEST(LauncherProgram, WithoutItsOwnFolderItSaysSoAndEndsWithOne) {
    // The sanitizers' runtime reads its options from /proc/self/environ and
    // stops the threads for the leak check through /proc: without /proc the
    // child writes its warnings and a fatal leak-check error to its error
    // output, and no option can turn that off.
    if (testing_support::kAddressSanitizer) GTEST_SKIP() << "a sanitized program needs /proc";
    TempDir dir;
    const fs::path exe = dir.path() / "launcher" / "VlmOrdelLauncher";
    fs::create_directories(exe.parent_path());
    fs::copy_file(VLM_LAUNCHER_EXE, exe);
    const fs::path work = dir.path() / "work";
    fs::create_directories(work);
    const fs::path errors = dir.path() / "stderr.txt";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A /proc of its own, empty: no /proc/self/exe to read.
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
            _exit(77);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || dup2(err, STDERR_FILENO) < 0 || chdir(work.c_str()) != 0) _exit(78);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(79);
    }
    const ChildGuard guard{pid};
    const int code = waitForExit(pid, 60.0);
    if (code == 77) GTEST_SKIP() << "this machine gives no private mount namespace";
    EXPECT_EQ(code, 1) << "78, 79: the test's own set-up failed; -1: still running at the deadline";
    EXPECT_EQ(readFile(errors), "Velmora-Launcher: eigener Ordner unbekannt\n");
    EXPECT_TRUE(fs::is_empty(work)) << "the working directory stood in for the launcher's folder";
}
