#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kWindowsEpochOffset = 11644473600LL;

}  // namespace

bool regularFileFacts(const std::string& path, FileFacts& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out.size = static_cast<std::int64_t>(st.st_size);
    const std::int64_t seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec) + kWindowsEpochOffset;
    // Before 1601 or beyond what 64 bits of 100 ns hold: no usable time.
    if (seconds < 0 || seconds > INT64_MAX / 10000000 - 1) {
        out.lastWriteTime = 0;
    } else {
        out.lastWriteTime = seconds * 10000000 + static_cast<std::int64_t>(st.st_mtim.tv_nsec) / 100;
    }
    return true;
}

std::FILE* createFileNoFollow(const std::string& path) {
    // A leftover file or link goes; a folder stays, and the exclusive create refuses it.
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        ::unlink(path.c_str());
    }
    return file;
}

}  // namespace platform
