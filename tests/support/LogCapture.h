#pragma once

#include <string>
#include <vector>

namespace testing_support {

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
    std::string all() const;

private:
    std::string path_;
};

}  // namespace testing_support
