/*
 * Sends the process log to a uniquely named temporary file and reads it back from disk on each
 * query, so results reflect what has reached the file by then. lines() and count() work on
 * stamp-free lines from readLogLines(), while all() and contains() see the raw bytes, stamps
 * included.
 */
#include "tests/support/LogCapture.h"

#include "config/Log.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace testing_support {

LogCapture::LogCapture() {
    std::random_device rd;
    path_ = (std::filesystem::temp_directory_path() / ("vlm-log-" + std::to_string(rd()) + ".log")).string();
    openLogFile(path_);
}

LogCapture::~LogCapture() {
    // Redirected before the delete, so the log no longer targets the file when its name goes.
    openLogFile("/nonexistent-folder/closed.log");  // leaves the log on standard error only
    std::remove(path_.c_str());
}

std::string LogCapture::all() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> readLogLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        // "[HH:MM:SS] " is 11 bytes; continuation lines of multi-line messages have no stamp.
        if (line.size() >= 11 && line[0] == '[' && line[9] == ']') line.erase(0, 11);
        out.push_back(line);
    }
    return out;
}

int findLine(const std::vector<std::string>& lines, const std::string& text, int from) {
    for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i)
        if (lines[static_cast<size_t>(i)].find(text) != std::string::npos) return i;
    return -1;
}

std::vector<std::string> LogCapture::lines() const { return readLogLines(path_); }

bool LogCapture::contains(const std::string& text) const { return all().find(text) != std::string::npos; }

int LogCapture::count(const std::string& text) const {
    int n = 0;
    // Counts lines, not occurrences: a line holding the text twice adds one.
    for (const std::string& line : lines())
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace testing_support
