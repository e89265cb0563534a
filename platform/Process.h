#pragma once
// Process-wide settings the program makes once at start.

namespace platform {

// A peer closing a socket must surface as a failed write, not kill the process.
void ignoreBrokenPipeSignal();

}  // namespace platform
