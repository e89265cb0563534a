#include "gfx/WorkerPool.h"

#include <algorithm>
#include <string>

namespace gfx {

WorkerPool::WorkerPool(unsigned threads) {
    threads_.reserve(threads);
    for (unsigned i = 0; i < std::max(threads, 1u); ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        dropped.swap(jobs_);
    }
    wake_.notify_all();
    idle_.notify_all();
    for (std::thread& t : threads_) t.join();
    // Destroying the packaged tasks breaks their promises outside the lock.
    dropped.clear();
}

void WorkerPool::enqueue(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerPool::waitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return stopping_ || (jobs_.empty() && running_ == 0); });
}

void WorkerPool::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            ++running_;
        }
        job();  // a packaged task keeps its job's exceptions in the future
        // The job and what it captured go before it counts as ended.
        job = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --running_;
        }
        idle_.notify_all();
    }
}

namespace {

std::atomic<void (*)(const std::string&)> parseObserver{nullptr};

}  // namespace

void setParseStartObserver(void (*observer)(const std::string& localPath)) { parseObserver = observer; }

void (*parseStartObserver())(const std::string&) { return parseObserver.load(); }

WorkerPool& workerPool() {
    // Joining at exit would wait for a parse nobody wants any more; the
    // threads and what they lock stay until the process ends.
    static WorkerPool* pool = new WorkerPool(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
    return *pool;
}

}  // namespace gfx
