#pragma once
// Process-wide settings the program makes once at start, files that stay
// with this process, and starting other programs.

#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// A peer closing a socket must surface as a failed write, not kill the process.
void ignoreBrokenPipeSignal();

// Opens path for writing, emptying it first. Programs the client starts (the
// browser opener) do not inherit the handle. nullptr when it cannot be opened.
std::FILE* openFileNotInherited(const std::string& path);

// File name of the game client's executable beside the launcher.
inline constexpr const char* kClientExecutableName = "VlmOrdelClient";

// Starts program (an absolute path) with the arguments program, args...; no
// shell sees them. The new process runs in workingDir with this process's
// environment and default signal handling, and inherits only standard input,
// output and error. It is never waited for (it is reaped in the background).
// Returns 0, or the system's error code when it could not be started (also when
// no thread is left to reap it: then nothing is started).
int startProcess(const std::string& program, const std::vector<std::string>& args, const std::string& workingDir);

// The threads this process runs now; 0 when the system cannot tell. Tests and
// benchmarks watch it to see that work in flight stays bounded.
int threadCount();

// Tests only: the start of the thread that reaps a started program fails, as it
// does when the system has no thread to spare.
void failReaperStartForTesting(bool fail);

}  // namespace platform
