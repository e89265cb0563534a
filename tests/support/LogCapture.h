#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The lines of a log file with their "[HH:MM:SS] " stamps removed ("INFO  text").
std::vector<std::string> readLogLines(const std::string& path);

// Index of the first line at or after `from` that contains text, or -1.
int findLine(const std::vector<std::string>& lines, const std::string& text, int from = 0);

// Points the process log at a fresh file for the lifetime of the object and
// gives back the lines written meanwhile (time stamps removed: "INFO  text").
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // True when some line contains the text.
    bool contains(const std::string& text) const;
    // How many lines contain the text.
    int count(const std::string& text) const;
    std::string all() const;

private:
    std::string path_;
};

}  // namespace testing_support
