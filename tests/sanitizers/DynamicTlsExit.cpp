// GCC 12's LeakSanitizer records a thread's block of a dlopen'ed library's
// thread-local data when the thread first reads it. A block that starts 16
// bytes past a page boundary it takes for the layout of a glibc older than
// ours: it reads the block's bounds from the 16 bytes in front of it, which
// are the allocator's own chunk header, and at the exit's leak check it scans
// from a nonsense address and crashes ("Tracer caught signal 11"). The process
// then fails though nothing in it is wrong; a Mesa driver's block can land
// that way in any test that draws. This program puts such a block on a thread
// that is still alive at its exit, so it ends with 0 only where the run's
// options keep the runtime from that guess (tools/dev sanitize).
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <future>
#include <thread>

#include <unistd.h>

namespace {

using BlockOfThisThread = char* (*)();

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    const auto blockOfThisThread = reinterpret_cast<BlockOfThisThread>(dlsym(library, "vlmBlockOfThisThread"));
    if (!blockOfThisThread) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    constexpr int kAttempts = 1000;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        std::promise<bool> placed;
        std::future<bool> answer = placed.get_future();
        // The promise goes with the thread: a thread that stays must not
        // answer through one that main's return is destroying.
        std::thread thread([placed = std::move(placed), blockOfThisThread]() mutable {
            char* block = blockOfThisThread();
            block[0] = 1;
            const bool atPageStart = reinterpret_cast<std::uintptr_t>(block) % 4096 == 16;
            placed.set_value(atPageStart);
            // Alive at the exit, so that the leak check scans this thread's blocks.
            if (atPageStart)
                for (;;) pause();
        });
        if (answer.get()) {
            thread.detach();
            std::printf("thread %d's block starts 16 bytes past a page boundary\n", attempt);
            std::fflush(stdout);
            return 0;
        }
        thread.join();
    }
    // Without such a block the run shows nothing: fail rather than pass unseen.
    std::fprintf(stderr, "no thread's block started 16 bytes past a page boundary in %d threads\n", kAttempts);
    return 3;
}
