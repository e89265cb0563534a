// The built client with a fake DLSS framework beside its executable: a copy
// of the program in a folder of its own gets the fake (or none), starts with
// the Vulkan or the OpenGL switch and tells in its log what the framework did.
#include "platform/DynamicLibrary.h"
#include "tests/support/ClientWindow.h"
#include "tests/support/DeadPort.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/VulkanValidation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace client_dlss_test {

using testing_support::TempDir;

// Gives the index of the first line containing the text anywhere in it, or -1. The index rather
// than a bool lets the test compare positions as well as presence.
int lineWith(const std::vector<std::string>& lines, const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

// One start of the program: what lies beside it, which renderer it is told to use, and what its
// log must and must not hold.
struct Case {
    const char* name;
    const char* fake;  // nullptr: no library beside the program
    const char* renderer;
    // Must not be empty: the test polls for the last entry before it closes the window.
    std::vector<std::string> expected;  // log lines, in this order
    std::vector<std::string> absent;
};

TEST(ClientProgramDlss, TheFrameworkBesideTheProgramIsStartedAndAttached) {
    ASSERT_TRUE(testing_support::enableVulkanValidation());
    // Drops messages left from earlier, so that the check at the end speaks only for the programs
    // started here.
    testing_support::takeValidationMessages();
    // The OpenGL case expects the framework to report ready but never available: it waits for a
    // Vulkan device that this run doesn't create.
    const Case cases[] = {
        {"ok under Vulkan", "ok", "vulkan",
         {"INFO  DLSS: Streamline bereit (warte auf Vulkan)", "INFO  Vulkan aktiv: ", "INFO  DLSS: verfügbar (RTX)"},
         {"WARN  DLSS"}},
        {"refused under Vulkan", "refuse", "vulkan",
         {"INFO  DLSS: Streamline bereit (warte auf Vulkan)", "INFO  DLSS: Feature nicht unterstützt code=32"},
         {"DLSS: verfügbar"}},
        {"ok under OpenGL", "ok", "opengl", {"INFO  DLSS: Streamline bereit (warte auf Vulkan)"}, {"DLSS: verfügbar"}},
        {"none under Vulkan", nullptr, "vulkan", {"INFO  Vulkan aktiv: "}, {"DLSS: Streamline bereit", "DLSS: verfügbar"}},
    };
    testing_support::XDisplay* display = testing_support::openDisplay();
    ASSERT_NE(display, nullptr);
    const std::filesystem::path client(VLM_CLIENT_EXE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case: no library, settings or log carries over, and copy_file
        // would fail on a file already there.
        TempDir dir;
        // The program and what its folder holds, then the fake.
        const std::filesystem::path bin = dir.path() / "bin";
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(client, bin / client.filename());
        for (const auto& entry : std::filesystem::directory_iterator(client.parent_path()))
            if (entry.path().extension() == ".so") std::filesystem::copy_file(entry.path(), bin / entry.path().filename());
        const std::string library = platform::nativeLibraryFileName("sl.interposer");
        if (c.fake)
            std::filesystem::copy_file(std::string(VLM_FAKE_DLSS_DIR) + "/" + c.fake + "/" + library, bin / library);
        const std::string dead = testing_support::deadBaseUrl();
        dir.write("config/client_settings.json",
                  "{\"api_base\": \"" + dead + "/public/api/\", \"web_base\": \"" + dead + "/public/\"}");

        const pid_t pid = testing_support::startProgram((bin / client.filename()).string(), dir.path().string(),
                                                        {std::string("--renderer=") + c.renderer, "--gfx=high",
                                                         "--dlss=quality"});
        const testing_support::XWindow window = testing_support::findWindowOf(display, pid, 60.0);
        // Without a window the program gets up to five seconds to end before its log goes into the
        // failure message.
        if (!window) testing_support::waitForExit(pid, 5.0);
        ASSERT_NE(window, 0u) << dir.read("logs/client.log");
        // The start-up lines are written before the window shows frames; wait for the last one expected.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::vector<std::string> lines;
        // Running out of time is no failure here; the order check below then names the missing
        // line.
        while (std::chrono::steady_clock::now() < until) {
            lines = testing_support::readLogLines(dir.file("logs/client.log"));
            if (lineWith(lines, c.expected.back()) >= 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(testing_support::sendCloseRequest(display, window));
        EXPECT_EQ(testing_support::waitForExit(pid, 60.0), 0);
        // Read again after the exit, so that the checks for absent texts and errors cover the
        // shutdown too.
        lines = testing_support::readLogLines(dir.file("logs/client.log"));
        // Starting at -1 lets a match at index 0 pass, while a missing text, also -1, is never
        // greater and fails. Matches at 3, -1 and 9 fail only the second: max keeps 3, and 9 is
        // still judged against it.
        int previous = -1;
        for (const std::string& text : c.expected) {
            const int at = lineWith(lines, text);
            EXPECT_GT(at, previous) << text << "\n" << dir.read("logs/client.log");
            previous = std::max(previous, at);
        }
        for (const std::string& text : c.absent) EXPECT_EQ(lineWith(lines, text), -1) << text;
        EXPECT_EQ(lineWith(lines, "ERROR"), -1) << dir.read("logs/client.log");
    }
    testing_support::closeDisplay(display);
    // Taken once after the loop, so a message from any of the cases fails the test here, outside
    // the trace that names the case.
    const std::string messages = testing_support::takeValidationMessages();
    EXPECT_TRUE(messages.empty()) << messages;
}

}  // namespace client_dlss_test
