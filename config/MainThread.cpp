#include "config/MainThread.h"

#include "config/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace mainthread {

namespace {

// Set by the first call, which the initialiser below makes while the program
// starts (or another initialiser made earlier): single-threaded, on main's thread.
std::thread::id mainId() {
    static const std::thread::id id = std::this_thread::get_id();
    return id;
}

[[maybe_unused]] const std::thread::id takenAtStart = mainId();

std::atomic<bool> fatal{false};

}  // namespace

bool isCurrent() { return std::this_thread::get_id() == mainId(); }

bool check(const char* function) {
    if (isCurrent()) return true;
    const std::string message = std::string(function) + " gehört dem Hauptthread, aufgerufen von einem anderen Thread";
    if (fatal.load()) {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::fflush(stderr);
        std::abort();
    }
    // Once per function: a mistake in a per-frame path would fill the log.
    // Never destroyed: a worker the pool does not join may get here after main returned.
    static auto* mutex = new std::mutex;
    static auto* logged = new std::set<std::string>;
    {
        std::lock_guard<std::mutex> lock(*mutex);
        if (!logged->insert(function).second) return false;
    }
    logError(message);
    return false;
}

void setMistakesFatal(bool on) { fatal.store(on); }

}  // namespace mainthread
