#pragma once
// Figures of this test process as a test records them while the client runs in
// it: a thread's and the whole process's CPU time, a thread's time on and
// waiting for a CPU, its resident memory and the heap it has in use (its
// threads: platform::threadCount).

#include <malloc.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VLM_PROCESS_FIGURES_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VLM_PROCESS_FIGURES_ASAN 1
#endif
#endif

#ifdef VLM_PROCESS_FIGURES_ASAN
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace testing_support {

// CPU seconds of one of the system's CPU-time clocks; 0 when it cannot tell.
inline double cpuSecondsOf(clockid_t clock) {
    timespec t{};
    if (::clock_gettime(clock, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU seconds the calling thread has run; 0 when the system cannot tell. Of
// the frame loop's thread, what a frame's own work cost, whatever else the
// machine ran meanwhile.
inline double threadCpuSeconds() { return cpuSecondsOf(CLOCK_THREAD_CPUTIME_ID); }

// CPU seconds all threads of this process have run; 0 when the system cannot
// tell. Over a frame it holds, beside the frame loop's own work, the work the
// frame waits for on other threads: llvmpipe's rasteriser threads drawing it,
// a thread it joins or a lock's holder.
inline double processCpuSeconds() { return cpuSecondsOf(CLOCK_PROCESS_CPUTIME_ID); }

// What the scheduler counted for one thread: seconds on a CPU and seconds
// runnable but waiting for one. Over a stretch of wall time, what is left of
// it beside these two the thread spent blocked (sleeping, waiting on a lock, a
// join, a reply or another thread's work), whatever else the machine ran.
struct SchedSeconds {
    double onCpu = 0.0;
    double runQueue = 0.0;
};

// The figures of one thread of this process (/proc/self/task/<tid>/schedstat);
// none when the system keeps none or the thread has ended.
inline std::optional<SchedSeconds> threadSchedSeconds(long tid) {
    std::ifstream schedstat("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    unsigned long long onCpuNs = 0, runQueueNs = 0;
    if (!(schedstat >> onCpuNs >> runQueueNs)) return std::nullopt;
    return SchedSeconds{static_cast<double>(onCpuNs) * 1e-9, static_cast<double>(runQueueNs) * 1e-9};
}

// ... of the calling thread.
inline std::optional<SchedSeconds> threadSchedSeconds() { return threadSchedSeconds(::syscall(SYS_gettid)); }

// The ids of this process's threads whose name starts with prefix.
inline std::vector<long> threadsNamed(const std::string& prefix) {
    std::vector<long> out;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name.rfind(prefix, 0) != 0) continue;
        out.push_back(std::stol(task.path().filename().string()));
    }
    return out;
}

// Resident pages times the page size (/proc/self/statm); 0 when it cannot be read.
inline std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Bytes handed out by the allocator and not yet freed. Unlike the resident
// memory this leaves out what the allocator keeps for later (and, under
// AddressSanitizer, its quarantine of freed blocks, up to 256 MB).
inline std::size_t heapBytesInUse() {
#ifdef VLM_PROCESS_FIGURES_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

}  // namespace testing_support
