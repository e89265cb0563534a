/*
 * Checks the log functions by their results: the text in the log file, the text on standard error
 * and, through LogCapture, the lines without their time stamp. Opening a log closes the one before
 * it, so the file tests open a second log to finish the first before they read it back. The last
 * test writes from several threads at once and rebuilds each line it expects from the thread
 * number in it.
 */
#include "app/Log.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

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
    // regex_match has to cover the whole text, so a missing, extra or reordered line fails. INFO
    // and WARN are padded to the width of ERROR.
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
    testing::internal::CaptureStderr();
    logWarn("nur stderr");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WARN  nur stderr\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing-folder/client.log")));
}

TEST(Log, EmbeddedLineFeedSplitsTheLine) {
    LogCapture log;
    logInfo("oben\nunten");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "INFO  oben");
    // The rest after the line feed gets no level of its own.
    EXPECT_EQ(lines[1], "unten");
}

TEST(Log, LinesFromManyThreadsNeverInterleave) {
    LogCapture log;
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Length and letter both depend on t: thread 3 writes 70 times 'd', so a mixed line
            // cannot match.
            const std::string payload(40 + t * 10, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) logInfo("t" + std::to_string(t) + " " + payload);
        });
    }
    for (auto& th : threads) th.join();

    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    for (const std::string& line : lines) {
        // "INFO  t0 " is 9 characters with the thread digit at index 7, so this check keeps the
        // access below in range.
        ASSERT_GE(line.size(), 9u);
        const int t = line[7] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(line, "INFO  t" + std::to_string(t) + " " + std::string(40 + t * 10, static_cast<char>('a' + t)));
    }
}
