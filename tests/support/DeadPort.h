#pragma once

#include <string>

namespace testing_support {

// A loopback TCP port that was free a moment ago and has no listener: connecting to it is
// refused. Asked from the system each time, so nothing else on the machine can be answering there.
int unusedLoopbackPort();

// "http://127.0.0.1:<unusedLoopbackPort()>", without a trailing slash.
std::string deadBaseUrl();

}  // namespace testing_support
