#pragma once
// A server on 127.0.0.1 that answers every request with the head of a long
// body and then one byte every 50 ms: a download that never ends while it runs.
// It notes when each connection ends (the client closing it), at once.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

class TrickleServer {
public:
    TrickleServer();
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

private:
    void serve();
    void serveOne(int client);

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> open_{0};
    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point lastEndedAt_{};
    std::thread worker_;
};

}  // namespace testing_support
