/*
 * Accepts loopback connections on one worker thread and gives each client a thread of its own,
 * which reads the request head, notes its target and then trickles body bytes or stays silent. The
 * stop flag and the two counters are atomics, while the target list and the last end time sit
 * behind the mutex. Waits for input are polls of at most 50 ms, so the destructor's stop flag is
 * noticed soon.
 */
#include "tests/support/TrickleServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace testing_support {

TrickleServer::TrickleServer(Reply reply) : reply_(reply) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port is still zero here, so bind takes a free one from the system and getsockname writes
    // it back into addr.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(addr.sin_port);
    worker_ = std::thread([this] { serve(); });
}

TrickleServer::~TrickleServer() {
    stop_ = true;
    // The worker joins its client threads before it ends, so the listening socket is closed only
    // once nothing polls it.
    if (worker_.joinable()) worker_.join();
    if (fd_ >= 0) ::close(fd_);
}

std::string TrickleServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::chrono::steady_clock::time_point TrickleServer::lastEndedAt() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastEndedAt_;
}

std::vector<std::string> TrickleServer::targets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
}

// Every client is served by a thread of its own, so several downloads trickle at once.
void TrickleServer::serve() {
    std::vector<std::thread> clients;
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) continue;
        ++connections_;
        // Counted before the client's thread starts, so that thread's decrement can't come first
        // and take the count below zero.
        ++open_;
        clients.emplace_back([this, client] { serveOne(client); });
    }
    for (std::thread& t : clients) t.join();
}

void TrickleServer::serveOne(int client) {
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
    }
    // "GET /x HTTP/1.1": the target lies between the first two spaces.
    const size_t from = request.find(' ');
    // Without a first space, npos is passed on and no target is recorded. For "GET /x HTTP/1.1"
    // from is 3 and to is 6, so two characters from index 4 give "/x".
    const size_t to = from == std::string::npos ? from : request.find(' ', from + 1);
    if (to != std::string::npos) {
        std::lock_guard<std::mutex> lock(mutex_);
        targets_.push_back(request.substr(from + 1, to - from - 1));
    }
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000\r\n\r\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error return, where SIGPIPE would
    // end the test process.
    bool open = reply_ == Reply::Never || ::send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
    while (open && !stop_) {
        if (reply_ == Reply::Trickle) open = ::send(client, "x", 1, MSG_NOSIGNAL) == 1;
        // The pause watches the connection: a client that closes it is seen at once.
        pollfd p{client, POLLIN | POLLRDHUP, 0};
        if (open && ::poll(&p, 1, 50) > 0) {
            char rest[256];
            // Zero means the client closed and a negative value an error, and both end the loop;
            // further bytes from the client are dropped.
            open = ::recv(client, rest, sizeof rest, MSG_DONTWAIT) > 0;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lastEndedAt_ = std::chrono::steady_clock::now();
    }
    // The end time is stored before the count falls, so a test that sees openConnections() drop
    // finds lastEndedAt() already set.
    --open_;
    ::close(client);
}

}  // namespace testing_support
