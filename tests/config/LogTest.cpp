/*
 * Checks the client's log: the form of its lines, where they go, how control characters are
 * written, and that neither other threads nor started programs disturb it. The open log file is
 * shared by the whole process, so a test that reads its file back first opens another one, which
 * closes the first. Captured lines begin with the level, while the file and standard error put the
 * time in front.
 */
#include "config/Log.h"
#include "platform/OpenUrl.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>
#include <vector>

using testing_support::LogCapture;
using testing_support::TempDir;

TEST(Log, LineFormatHasTimeLevelAndMessage) {
    TempDir dir;
    openLogFile(dir.file("client.log"));
    logInfo("eins");
    logWarn("zwei");
    logError("drei");
    openLogFile(dir.file("other.log"));  // closes the first file

    const std::string text = dir.read("client.log");
    const std::regex expected(
        "\\[\\d\\d:\\d\\d:\\d\\d\\] INFO  eins\n"
        "\\[\\d\\d:\\d\\d:\\d\\d\\] WARN  zwei\n"
        "\\[\\d\\d:\\d\\d:\\d\\d\\] ERROR drei\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(Log, OpeningTruncatesAnOlderLog) {
    TempDir dir;
    dir.write("client.log", "old run\n");
    openLogFile(dir.file("client.log"));
    logInfo("new run");
    openLogFile(dir.file("other.log"));
    const std::string text = dir.read("client.log");
    EXPECT_EQ(text.find("old run"), std::string::npos);
    EXPECT_NE(text.find("new run"), std::string::npos);
}

TEST(Log, UnopenableFileLeavesStandardErrorOnly) {
    TempDir dir;
    openLogFile(dir.file("missing-folder/client.log"));
    // Capturing starts after the failed opening, so what is found comes from logWarn alone.
    testing::internal::CaptureStderr();
    logWarn("nur stderr");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARN  nur stderr\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing-folder/client.log")));
}

// Outside text (server paths, messages) must not be able to start a log line of its own.
TEST(Log, ControlCharactersAreWrittenEscaped) {
    static const char kControls[] = "nul\0bell\a esc\x1b del\x7f";
    struct Case {
        std::string message;
        std::string written;
    };
    // The first row would become two lines if CR and LF were written as they are, the second
    // looking like a genuine entry. Tabs and the bytes of UTF-8 letters stay unchanged. The last
    // row already contains a backslash and a zero as text, and backslashes are not escaped again.
    // In the control row, sizeof less one keeps the inner NUL and drops only the terminator.
    const Case cases[] = {
        {"Asset-Download startet: a.png\r\n[12:00:00] INFO  forged",
         "Asset-Download startet: a.png\\r\\n[12:00:00] INFO  forged"},
        {"oben\nunten", "oben\\nunten"},
        {std::string(kControls, sizeof kControls - 1), "nul\\x00bell\\x07 esc\\x1b del\\x7f"},
        {"Tab\tbleibt", "Tab\tbleibt"},
        {"Zugangsdaten f\xc3\xbcr \xe2\x80\x9e\xc3\x84\xe2\x80\x9c", "Zugangsdaten f\xc3\xbcr \xe2\x80\x9e\xc3\x84\xe2\x80\x9c"},
        {"Asset-Pfad abgelehnt: /r/a.png\\0/../secret.png", "Asset-Pfad abgelehnt: /r/a.png\\0/../secret.png"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        testing::internal::CaptureStderr();
        logInfo(c.message);
        const std::string err = testing::internal::GetCapturedStderr();
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << c.written;
        EXPECT_EQ(lines[0], "INFO  " + c.written);
        EXPECT_NE(err.find("] INFO  " + c.written + "\n"), std::string::npos) << err;
    }
}

// Programs the client starts (the browser opener) must not inherit a writable handle on the log.
TEST(Log, ChildProcessesDoNotInheritTheLogFile) {
    TempDir dir;
    const std::string fds = dir.file("fds.txt");
    const std::string script = dir.write(
        "bin/xdg-open", "#!/bin/sh\nls -l /proc/$$/fd > '" + fds + ".part'; mv '" + fds + ".part' '" + fds + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    // Copied, because the setenv below may invalidate the pointer from getenv. PATH is put back
    // before the ASSERT, so a failed start does not leave the changed one to later tests.
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (dir.path().string() + "/bin:" + savedPath).c_str(), 1);

    openLogFile(dir.file("inherit-check.log"));
    logInfo("offen");
    const bool started = platform::openUrl("https://example.invalid/");
    ::setenv("PATH", savedPath.c_str(), 1);
    ASSERT_TRUE(started);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(fds) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    openLogFile(dir.file("missing-folder/closed.log"));

    const std::string listing = dir.read("fds.txt");
    ASSERT_NE(listing.find(" 0 -> "), std::string::npos) << listing;  // the listing is real
    EXPECT_EQ(listing.find("inherit-check.log"), std::string::npos) << listing;
}

TEST(Log, LinesFromManyThreadsNeverInterleave) {
    LogCapture log;
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Each thread has its own letter and length, from 40 times "a" for thread 0 to 110
            // times "h" for thread 7, so a mixed or cut line matches none of them.
            const std::string payload(40 + t * 10, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) logInfo("t" + std::to_string(t) + " " + payload);
        });
    }
    for (auto& th : threads) th.join();

    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    for (const std::string& line : lines) {
        ASSERT_GE(line.size(), 9u);
        // "INFO  " takes six characters and "t" the seventh, so the thread number is at index 7.
        // This reads one digit, so kThreads must not exceed 10. The order of the lines is not
        // checked.
        const int t = line[7] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(line, "INFO  t" + std::to_string(t) + " " + std::string(40 + t * 10, static_cast<char>('a' + t)));
    }
}
