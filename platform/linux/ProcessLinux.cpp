#include "platform/Process.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {

void ignoreBrokenPipeSignal() { std::signal(SIGPIPE, SIG_IGN); }

std::FILE* openFileNotInherited(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) ::close(fd);
    return file;
}

int threadCount() {
    std::error_code ec;
    int n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
    return ec ? 0 : n;
}

namespace {

// Owns the spawn attribute objects so every return path frees them.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    bool actionsReady = false;
    bool attributesReady = false;

    ~SpawnSetup() {
        if (actionsReady) posix_spawn_file_actions_destroy(&actions);
        if (attributesReady) posix_spawnattr_destroy(&attributes);
    }
};

std::atomic<bool> reaperStartFails{false};

// The pid a reaper thread waits for; 0 when nothing was started.
struct ReaperHandoff {
    std::mutex mutex;
    std::condition_variable ready;
    pid_t pid = 0;
    bool given = false;

    void give(pid_t started) {
        {
            std::lock_guard lock(mutex);
            pid = started;
            given = true;
        }
        ready.notify_one();
    }

    void reap() {
        pid_t child = 0;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [this] { return given; });
            child = pid;
        }
        if (child <= 0) return;
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
};

// Hands the reaper its pid on every way out of startProcess.
struct GiveOnExit {
    std::shared_ptr<ReaperHandoff> handoff;
    pid_t pid = 0;
    ~GiveOnExit() { handoff->give(pid); }
};

}  // namespace

void failReaperStartForTesting(bool fail) { reaperStartFails = fail; }

int startProcess(const std::string& program, const std::vector<std::string>& args, const std::string& workingDir) {
    // The reaper runs before the program does: with no thread to spare nothing is
    // started, rather than a started program that nobody reaps or an exception.
    std::shared_ptr<ReaperHandoff> handoff;
    try {
        handoff = std::make_shared<ReaperHandoff>();
        if (reaperStartFails) throw std::system_error(EAGAIN, std::generic_category(), "reaper");
        std::thread([handoff] { handoff->reap(); }).detach();
    } catch (const std::system_error& e) {
        return e.code().value() != 0 ? e.code().value() : EAGAIN;
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    GiveOnExit give{handoff};

    SpawnSetup setup;
    if (int rc = posix_spawn_file_actions_init(&setup.actions); rc != 0) return rc;
    setup.actionsReady = true;
    if (int rc = posix_spawnattr_init(&setup.attributes); rc != 0) return rc;
    setup.attributesReady = true;

    if (int rc = posix_spawn_file_actions_addchdir_np(&setup.actions, workingDir.c_str()); rc != 0) return rc;
    // Log files, sockets and pipes of this process stay here.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3); rc != 0) return rc;

    // This process ignores SIGPIPE; the child must not inherit that, nor a blocked mask.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t noneBlocked;
    sigemptyset(&noneBlocked);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setsigmask(&setup.attributes, &noneBlocked);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> storage;
    storage.reserve(args.size() + 1);
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // glibc reports a failed exec (missing, not executable) as the spawn's result.
    const int rc = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (rc != 0) return rc;
    give.pid = pid;
    return 0;
}

}  // namespace platform
