#include "config/Log.h"

#include "platform/Paths.h"
#include "platform/Process.h"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

std::mutex& logMutex() {
    static std::mutex m;
    return m;
}

// Guarded by logMutex(); nullptr while no log file is open.
std::FILE*& logFile() {
    static std::FILE* f = nullptr;
    return f;
}

// Messages carry outside text (server paths and replies); a line break in it must not
// start a line of its own. Tab and UTF-8 bytes stay as they are.
void appendEscaped(std::string& line, std::string_view message) {
    static const char kHex[] = "0123456789abcdef";
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 0x20 && byte != 0x7f) || byte == '\t') {
            line += c;
        } else if (byte == '\n') {
            line += "\\n";
        } else if (byte == '\r') {
            line += "\\r";
        } else {
            line += "\\x";
            line += kHex[byte >> 4];
            line += kHex[byte & 0x0f];
        }
    }
}

}  // namespace

void writeLogLine(const char* level, std::string_view message) {
    // The clock is read before locking, so a line may carry an earlier second than the one above it.
    const auto now = std::chrono::system_clock::now();
    const long long secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const std::string stamp = platform::localTimeOfDay(secs);

    std::string line;
    line.reserve(stamp.size() + message.size() + 12);
    line.append("[").append(stamp).append("] ").append(level).append(" ");
    appendEscaped(line, message);
    line.append("\n");

    std::lock_guard<std::mutex> lock(logMutex());
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    if (std::FILE* f = logFile()) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fflush(f);
    }
}

void logInfo(std::string_view message) { writeLogLine("INFO ", message); }
void logWarn(std::string_view message) { writeLogLine("WARN ", message); }
void logError(std::string_view message) { writeLogLine("ERROR", message); }

void openLogFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(logMutex());
    std::FILE*& f = logFile();
    if (f) std::fclose(f);
    // Not inherited: the browser the client starts must not hold the log open.
    f = platform::openFileNotInherited(path);
}
