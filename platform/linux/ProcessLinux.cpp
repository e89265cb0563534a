#include "platform/Process.h"

#include <csignal>

namespace platform {

void ignoreBrokenPipeSignal() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
