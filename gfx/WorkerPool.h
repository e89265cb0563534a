#pragma once
// The 3D layer's workers: model parses, 3D texture decodes and the character
// viewer's loads run here, several at a time, on a fixed number of threads.
// A job's result comes back through a std::future whose destructor never
// waits, so dropping an unfinished job costs the caller nothing; whoever must
// wait (a model's destructor, a viewer switching models) waits on purpose.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace gfx {

class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    // Jobs not started yet are dropped (their futures report a broken
    // promise); running ones finish first.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    template <class F>
    std::future<std::invoke_result_t<F>> submit(F&& job) {
        using Result = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(job));
        std::future<Result> result = task->get_future();
        enqueue([task] { (*task)(); });
        return result;
    }

    unsigned threadCount() const { return static_cast<unsigned>(threads_.size()); }

private:
    void enqueue(std::function<void()> job);
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The process-wide pool: between two and four threads.
WorkerPool& workerPool();

}  // namespace gfx
