#pragma once
// A server on 127.0.0.1 that answers every request with the head of a long
// body and then one byte every 50 ms: a download that never ends while it runs.
// Made silent, it reads each request and never answers at all. It notes when
// each connection ends (the client closing it), at once.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class TrickleServer {
public:
    enum class Reply { Trickle, Never };
    explicit TrickleServer(Reply reply = Reply::Trickle);
    ~TrickleServer();  // stops and joins
    TrickleServer(const TrickleServer&) = delete;
    TrickleServer& operator=(const TrickleServer&) = delete;

    bool ok() const { return fd_ >= 0; }
    int port() const { return port_; }
    // "http://127.0.0.1:<port>", without a trailing slash.
    std::string baseUrl() const;
    // Connections taken so far, and those of them not yet ended.
    int connections() const { return connections_; }
    int openConnections() const { return open_; }
    // When the connection that ended last ended; the epoch while none has.
    std::chrono::steady_clock::time_point lastEndedAt() const;
    // The targets of the requests read so far ("/public/api/x.php?a=1"), in arrival order.
    std::vector<std::string> targets() const;

private:
    void serve();
    void serveOne(int client);

    const Reply reply_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> open_{0};
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point lastEndedAt_{};
    std::vector<std::string> targets_;
    std::thread worker_;
};

}  // namespace testing_support
