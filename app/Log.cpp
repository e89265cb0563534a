/*
 * Writes time-stamped lines with a level to stderr and, once openLogFile has opened one, to a log
 * file as well. The level functions all pass through writeLogLine, and one mutex guards both
 * outputs, so lines from several threads do not mix.
 */
#include "app/Log.h"

#include "platform/Paths.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>

namespace {

std::mutex& logMutex() {
    static std::mutex m;
    return m;
}

// Callers hold logMutex while they use the stream.
std::ofstream& logFile() {
    static std::ofstream f;
    return f;
}

}  // namespace

void writeLogLine(const char* level, std::string_view message) {
    // The clock is read before locking, so a line may carry an earlier second than the one above it.
    const auto now = std::chrono::system_clock::now();
    const long long secs = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const std::string stamp = platform::localTimeOfDay(secs);

    std::string line;
    // The 12 covers the brackets, spaces, newline and a five-character level, 10 in all.
    line.reserve(stamp.size() + message.size() + 12);
    line.append("[").append(stamp).append("] ").append(level).append(" ").append(message).append("\n");

    std::lock_guard<std::mutex> lock(logMutex());
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::ofstream& f = logFile();
    // After a failed write the file is skipped until openLogFile clears the error state; stderr
    // still gets each line.
    if (f.is_open() && f.good()) {
        f.write(line.data(), static_cast<std::streamsize>(line.size()));
        f.flush();
    }
}

void logInfo(std::string_view message) { writeLogLine("INFO ", message); }
void logWarn(std::string_view message) { writeLogLine("WARN ", message); }
void logError(std::string_view message) { writeLogLine("ERROR", message); }

void openLogFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(logMutex());
    std::ofstream& f = logFile();
    if (f.is_open()) f.close();
    f.clear();
    f.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
}
