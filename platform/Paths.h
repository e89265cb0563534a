#pragma once
// Where the program and the player's files live. One implementation per OS.

#include <filesystem>
#include <string>

namespace platform {

// Absolute folder of the running executable, without a trailing slash; "" when
// it cannot be told. Native plug-ins (Steam, DLSS) are loaded only from here,
// never from the working directory, so with "" none is loaded.
std::string executableDir();

// Per-user folder for the program's private data (XDG data home on Linux,
// the local application-data folder on Windows). Not created here.
std::string userDataDir();

// A UTF-8 path as this OS's path type, and back (unchanged on Linux).
std::filesystem::path pathFromUtf8(const std::string& text);
std::string pathToUtf8(const std::filesystem::path& path);

// Local wall-clock time of day for log lines, "%H:%M:%S". Thread-safe.
std::string localTimeOfDay(long long secondsSinceEpoch);

}  // namespace platform
