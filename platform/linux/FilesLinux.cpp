#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace platform {

namespace {

constexpr const char* kTempMark = ".tmp-";

std::atomic<void (*)(std::FILE*)> syncObserver{nullptr};
std::atomic<void (*)(const std::string&)> temporaryObserver{nullptr};

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of symbolic links ends at (relative links read from their
// own folder); the path itself when it is no link. Gives up after 40 links.
std::string linkTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
        target.resize(static_cast<size_t>(n));
        path = target.front() == '/' ? target : folderOf(path) + "/" + target;
    }
    return path;
}

bool writeAll(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Every save holds a lock on its temporary file while it writes; a file nobody
// holds is what a killed save left behind.
void removeStaleTemporaries(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = name + kTempMark;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string found = entry->d_name;
        if (found.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string full = folder + "/" + found;
        const int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        struct stat named {};
        // Only the very file we hold locked: the name may have moved on to another's meanwhile.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(full.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino)
            ::unlink(full.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

std::string temporaryName(const std::string& target) {
    static thread_local std::mt19937_64 random{std::random_device{}() ^ (static_cast<uint64_t>(::getpid()) << 32)};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return target + kTempMark + suffix;
}

}  // namespace

bool existsButUnreadable(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return true;
    ::close(fd);
    return false;
}

ReplaceResult replaceFile(const std::string& path, const std::string& content) {
    const std::string target = linkTarget(path);
    const std::string folder = folderOf(target);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        // A file this process may not write stays as it is, as a plain write would fail on it.
        const int probe = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
        if (probe < 0) return ReplaceResult::NotWritable;
        ::close(probe);
    }
    removeStaleTemporaries(folder, nameOf(target));

    // Between creating the temporary and locking it, another process's save may
    // take it for a killed save's leftover and remove it; its name is then gone
    // once the lock is ours, and the save starts over with a new one.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = temporaryName(target);
        // New files get the usual permissions (umask applies); a replaced file keeps its own.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return ReplaceResult::Failed;
        if (auto* observer = temporaryObserver.load()) observer(temp);
        struct stat mine {};
        struct stat named {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &mine) != 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            return ReplaceResult::Failed;
        }
        if (::lstat(temp.c_str(), &named) != 0 || named.st_dev != mine.st_dev || named.st_ino != mine.st_ino) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) return ReplaceResult::Failed;
    bool ok = writeAll(fd, content);
    if (ok && exists) ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    // On the disk before it takes the file's name: a power cut must not leave an empty settings file.
    if (ok) ok = ::fsync(fd) == 0;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    ::close(fd);
    if (!ok) return ReplaceResult::Failed;
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return ReplaceResult::Written;
}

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

bool syncFile(std::FILE* file) {
    if (!file || std::fflush(file) != 0) return false;
    int rc = 0;
    do {
        rc = ::fsync(::fileno(file));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return false;
    if (auto* observer = syncObserver.load()) observer(file);
    return true;
}

void setSyncFileObserver(void (*observer)(std::FILE* file)) { syncObserver = observer; }

void setTemporaryCreatedObserver(void (*observer)(const std::string& temporary)) { temporaryObserver = observer; }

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
