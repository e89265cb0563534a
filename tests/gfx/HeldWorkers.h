#pragma once
// The shared pool's workers held by the scene tests that drop loads or shut
// down around jobs that run or wait in the queue.

#include "gfx/WorkerPool.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace scene_test {

// Every worker of the shared pool held by a job of its own, as long-running
// parses of damaged files hold them. The holders give up at a deadline, so a
// caller that waits for a queued job ends the test rather than hanging it,
// and expired() tells that it waited.
class HeldPool {
public:
    explicit HeldPool(std::chrono::seconds limit) : until_(std::chrono::steady_clock::now() + limit) {
        for (unsigned i = 0; i < gfx::workerPool().threadCount(); ++i)
            holders_.push_back(gfx::workerPool().submit([this] {
                std::unique_lock<std::mutex> lock(mutex_);
                ++holding_;
                changed_.notify_all();
                if (!changed_.wait_until(lock, until_, [this] { return released_; })) expired_ = true;
            }));
    }
    ~HeldPool() { release(); }
    // True once every worker is held.
    bool holdAll() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_until(lock, until_, [this] { return holding_ == holders_.size(); });
    }
    bool expired() {
        std::lock_guard<std::mutex> lock(mutex_);
        return expired_;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        for (std::future<void>& holder : holders_) holder.wait();
    }

private:
    const std::chrono::steady_clock::time_point until_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t holding_ = 0;
    bool released_ = false, expired_ = false;
    std::vector<std::future<void>> holders_;
};

// One parse held on its worker once it has begun, as a damaged file holds one
// for seconds. The hold gives up at a deadline, so a caller that waits for
// the parse ends the test rather than hanging it, and expired() tells that it
// waited.
class HeldParse {
public:
    HeldParse(std::string path, std::chrono::seconds limit) {
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            State& s = state();
            s.path = std::move(path);
            s.until = std::chrono::steady_clock::now() + limit;
            s.holding = s.released = s.expired = false;
        }
        gfx::setParseStartObserver(&observe);
    }
    ~HeldParse() {
        release();
        gfx::setParseStartObserver(nullptr);
    }
    // True once the parse of the path has begun and is held.
    bool begun() {
        std::unique_lock<std::mutex> lock(state().mutex);
        return state().changed.wait_until(lock, state().until, [] { return state().holding; });
    }
    bool expired() {
        std::lock_guard<std::mutex> lock(state().mutex);
        return state().expired;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            state().released = true;
        }
        state().changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::string path;
        std::chrono::steady_clock::time_point until;
        bool holding = false, released = false, expired = false;
    };
    static State& state() {
        static State s;
        return s;
    }
    static void observe(const std::string& localPath) {
        State& s = state();
        std::unique_lock<std::mutex> lock(s.mutex);
        if (localPath != s.path) return;
        s.holding = true;
        s.changed.notify_all();
        if (!s.changed.wait_until(lock, s.until, [&s] { return s.released; })) s.expired = true;
    }
};

}  // namespace scene_test
