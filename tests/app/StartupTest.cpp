/*
 * Tests the start of the client at two levels. The Startup tests call single steps directly: the
 * graphics summary, the asset folders, the GLFW error callback and the terminate handler. The
 * ClientProgram tests run the real program in a temporary folder, wait for it to end and then read
 * its log file there, which shows how switches, settings files and defaults work together.
 */
#include "config/Log.h"
#include "app/Startup.h"
#include "tests/support/ClientWindow.h"
#include "tests/support/DeadPort.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::findLine;
using testing_support::LogCapture;
using testing_support::TempDir;

namespace {

// Runs the real client in a folder, closes its window once it shows, and returns its exit code.
int runClientIn(const std::string& folder, const std::vector<std::string>& args) {
    return testing_support::runClientAndCloseWindow(VLM_CLIENT_EXE, folder, args);
}

// Reads the log the client writes below its working folder, so call it after runClientIn has
// returned.
std::vector<std::string> logLines(const TempDir& dir) { return testing_support::readLogLines(dir.file("logs/client.log")); }

}  // namespace

TEST(Startup, GraphicsSummaryLine) {
    ClientConfig c;
    EXPECT_EQ(graphicsSummary(c), "Grafik=high FPS=aus DLSS=auto OpenGL");
    c.graphics = "ultra";
    c.show_fps = true;
    c.dlss = "off";
    c.vulkan = true;
    c.fullscreen = true;
    // "Vollbild" is added only in fullscreen; the line for a window above simply ends after the
    // renderer.
    EXPECT_EQ(graphicsSummary(c), "Grafik=ultra FPS=an DLSS=off Vulkan Vollbild");
}

TEST(Startup, RelativeAssetRootIsResolvedAndCreated) {
    TempDir dir;
    const std::string base = dir.path().generic_string();
    struct Case {
        const char* root;
        std::string expected;
    };
    // Dot segments are folded and a slash at the end is dropped, so "./data/../files/./public/"
    // becomes base + "/files/public". Backslashes count as separators too and come out as forward
    // slashes.
    const Case cases[] = {
        {"data/public", base + "/data/public"},
        {"./data/../files/./public/", base + "/files/public"},
        {"data\\win", base + "/data/win"},
        {"data\\old\\..\\new\\.\\public", base + "/data/new/public"},
        {"", base},
    };
    for (const Case& k : cases) {
        // A new config for each case, because prepareAssetDirectories writes the resolved path
        // back into public_root.
        ClientConfig c;
        c.public_root = k.root;
        const std::string store = prepareAssetDirectories(c, base);
        EXPECT_EQ(c.public_root, k.expected) << k.root;
        EXPECT_EQ(store, k.expected) << k.root;
        EXPECT_TRUE(std::filesystem::is_directory(k.expected)) << k.root;
    }
}

TEST(Startup, AbsoluteAssetRootIsKeptAndNotCreated) {
    TempDir dir;
    ClientConfig c;
    c.public_root = dir.file("elsewhere/public");
    const std::string store = prepareAssetDirectories(c, dir.path().generic_string());
    EXPECT_EQ(c.public_root, dir.file("elsewhere/public"));
    // With an absolute root, files are stored in a cache folder below the base instead of in the
    // root itself.
    EXPECT_EQ(store, dir.path().generic_string() + "/cache");
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("cache")));  // main does not create it
}

TEST(Startup, GlfwErrorsAreLogged) {
    LogCapture log;
    onGlfwError(65544, "X11: The DISPLAY environment variable is missing");
    EXPECT_TRUE(log.contains("ERROR GLFW 65544: X11: The DISPLAY environment variable is missing")) << log.all();
}

TEST(StartupDeathTest, TerminateLogsTheEscapingException) {
    struct Case {
        void (*raise)();
        const char* line;
    };
    // Lambdas without captures convert to the plain function pointer in Case. The cases cover a
    // standard exception with a text, a thrown int that has none, and a terminate with no
    // exception at all.
    const Case cases[] = {
        {[] { throw std::runtime_error("kaputt"); }, "ERROR Absturz: kaputt"},
        {[] { throw 42; }, "ERROR Absturz: unbekannte Exception"},
        {[] { std::terminate(); }, "ERROR Absturz: std::terminate ohne Exception"},
    };
    for (const Case& k : cases) {
        TempDir dir;
        const std::string path = dir.file("crash.log");
        // The block runs in a child process that dies, so its memory is lost to the test. The log
        // file is what carries the message back to the check below.
        EXPECT_DEATH(
            {
                openLogFile(path);
                std::set_terminate(onTerminate);
                try {
                    // The first two cases throw and reach the catch block, where the exception is
                    // still current for the handler. The third ends the process right here.
                    k.raise();
                } catch (...) {
                    std::terminate();  // terminate with the exception in flight
                }
            },
            "");
        EXPECT_NE(dir.read("crash.log").find(k.line), std::string::npos) << dir.read("crash.log");
    }
}

TEST(ClientProgram, StartsInEmptyFolderWithSwitches) {
    TempDir dir;
    // The values are normalised on the way: "ULTRA" appears in the log as ultra and "aus" as off.
    ASSERT_EQ(runClientIn(dir.path().string(), {"--gfx=ULTRA", "--dlss=aus", "--fps", "--fullscreen"}), 0);

    const auto lines = logLines(dir);
    const std::string base = dir.path().generic_string();
    // With no settings files, both warnings are expected and the addresses and the asset folder
    // come from the defaults; only the graphics line reflects the switches.
    const std::string expected[] = {
        "INFO  Velmora Ordel",
        "WARN  Config nicht gefunden: ",
        "WARN  Launcher-Einstellungen fehlen: " + base + "/config/launcher_settings.json",
        "INFO  API: http://127.0.0.1:8080/public/api/  WS: ws://127.0.0.1:3000/socket.io/",
        "INFO  Grafik=ultra FPS=an DLSS=off OpenGL Vollbild",
        "INFO  Dateien: " + base + "/data/public",
    };
    int at = 0;
    for (const std::string& want : expected) {
        // Each search starts after the line found before it, so the lines must come in this order,
        // though others may stand between them. A result of -1 means not found.
        const int found = findLine(lines, want, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << want << "\n" << dir.read("logs/client.log");
        at = found + 1;
    }
    EXPECT_EQ(lines[0].rfind("INFO  Velmora Ordel", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("data/public")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("cache")));
    EXPECT_EQ(findLine(lines, "Steamworks"), -1);  // no app id: Steam is not tried
}

TEST(ClientProgram, SettingsFilesFeedTheStartAndTheLogIsTruncated) {
    TempDir dir;
    dir.write("logs/client.log", "previous run\n");
    const std::string dead = "127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort());
    // The raw string is closed and reopened around each address to insert the port. The comment
    // inside the JSON belongs to the test: the settings must still load with it.
    dir.write("config/client_settings.json", R"({
        "api_base": "http://)" + dead + R"(/api/", "arena_ws_url": "ws://)" + dead + R"(/ws/",
        "public_root": "game/files" // relative to the base folder
    })");
    // No --gfx or --dlss switch is passed below, so low and dlaa in the log can only come from
    // this file.
    dir.write("config/launcher_settings.json", R"({"graphics": "low", "dlss": "dlaa", "renderer": "opengl"})");
    ASSERT_EQ(runClientIn(dir.path().string(), {"--renderer=opengl"}), 0);

    const auto lines = logLines(dir);
    EXPECT_EQ(findLine(lines, "previous run"), -1);
    EXPECT_GE(findLine(lines, "INFO  API: http://" + dead + "/api/  WS: ws://" + dead + "/ws/"), 0);
    EXPECT_GE(findLine(lines, "INFO  Grafik=low FPS=aus DLSS=dlaa OpenGL"), 0);
    EXPECT_GE(findLine(lines, "INFO  Dateien: " + dir.path().generic_string() + "/game/files"), 0);
    EXPECT_EQ(findLine(lines, "Config nicht gefunden"), -1);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("game/files")));
}
