#include "platform/Process.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

void ignoreBrokenPipeSignal() { std::signal(SIGPIPE, SIG_IGN); }

std::FILE* openFileNotInherited(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) ::close(fd);
    return file;
}

}  // namespace platform
