#pragma once
// The 3D layer's workers: model parses, 3D texture decodes and the character
// viewer's loads run here, several at a time, on a fixed number of threads.
// A job's result comes back through a std::future whose destructor never
// waits, so dropping an unfinished job costs the caller nothing: a job still
// queued is cancelled through its ticket and never runs, and one a worker has
// begun (a damaged file can hold a worker for seconds, a Draco stream libdraco
// for some 23 s) runs to its end with nobody waiting, its result thrown away.
// Nothing waits for such a job, not the shut-down either, so a job owns what
// it reads (captured by value) and touches nothing else but the files it reads
// and the log: it may still run while the process exits, which ends it.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace gfx {

// Shared by a submitted job and whoever submitted it.
class JobTicket {
public:
    // True when the job had not started: it never will (its future reports a
    // broken promise). False once a worker has taken it; its future then
    // gives the result when the job ends.
    bool cancel() {
        int expected = kQueued;
        return state_.compare_exchange_strong(expected, kCancelled);
    }
    bool started() const { return state_.load() == kRunning; }

private:
    friend class WorkerPool;
    enum : int { kQueued, kRunning, kCancelled };
    bool start() {
        int expected = kQueued;
        return state_.compare_exchange_strong(expected, kRunning);
    }
    std::atomic<int> state_{kQueued};
};

class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    // Jobs not started yet are dropped (their futures report a broken
    // promise); running ones finish first.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // ticket, when given, receives the job's ticket.
    template <class F>
    std::future<std::invoke_result_t<F>> submit(F&& job, std::shared_ptr<JobTicket>* ticket = nullptr) {
        using Result = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(job));
        auto own = std::make_shared<JobTicket>();
        std::future<Result> result = task->get_future();
        if (ticket) *ticket = own;
        enqueue([task, own] {
            if (own->start()) (*task)();
        });
        return result;
    }

    unsigned threadCount() const { return static_cast<unsigned>(threads_.size()); }

    // Waits until no job is queued or running (tests: the end of a dropped load).
    void waitIdle();

private:
    void enqueue(std::function<void()> job);
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    unsigned running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Forgets a pending load without its result, never waiting: a parse still
// queued is cancelled and never runs; one a worker has begun ends on its own
// and its result goes with the job.
template <class Record>
void dropLoad(std::future<Record>& load, bool& loadPending, std::shared_ptr<JobTicket>& ticket) {
    if (loadPending && ticket) ticket->cancel();
    load = {};
    loadPending = false;
    ticket.reset();
}

// Tests only: called on the worker with the local path before each model or
// viewer parse (pollAssetLoad), so a test can hold a parse that has begun.
// nullptr removes it.
void setParseStartObserver(void (*observer)(const std::string& localPath));
// The observer in place, or nullptr.
void (*parseStartObserver())(const std::string&);

// The process-wide pool: between two and four threads. Never destroyed: its
// threads are not joined at exit, where one may still be in a parse.
WorkerPool& workerPool();

}  // namespace gfx
