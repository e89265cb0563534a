#pragma once
// Process-wide settings the program makes once at start, and files that stay
// with this process.

#include <cstdio>
#include <string>

namespace platform {

// A peer closing a socket must surface as a failed write, not kill the process.
void ignoreBrokenPipeSignal();

// Opens path for writing, emptying it first. Programs the client starts (the
// browser opener) do not inherit the handle. nullptr when it cannot be opened.
std::FILE* openFileNotInherited(const std::string& path);

}  // namespace platform
