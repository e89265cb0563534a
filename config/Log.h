#pragma once
// The process-wide log: one line per call, to standard error and to the log
// file once it is open, flushed line by line. Callable from any thread.
// Control characters in a message are written escaped (\n, \r, \xHH), so
// outside text in it cannot start a line of its own.

#include <string>
#include <string_view>

void logInfo(std::string_view message);
void logWarn(std::string_view message);
void logError(std::string_view message);

// level is one of the five-character texts "ERROR", "INFO ", "WARN ".
void writeLogLine(const char* level, std::string_view message);

// Opens (truncating) the log file; on failure lines keep going to standard error only.
void openLogFile(const std::string& path);
