#pragma once
// The local stand-in for the game's web back end: a small HTTP server on
// 127.0.0.1 that answers from fixture folders and canned routes, keeps a
// PHPSESSID cookie session, and records every request for assertions.
// It runs in-process for tests (ephemeral port) and as the standalone program
// vlm_standin. Fixtures only: it never implements game rules.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct Request {
    std::string method;                         // "GET", "POST"
    std::string path;                           // "/public/api/arena_client_login.php"
    std::string query;                          // raw query text without "?", "" when none
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::string body;
    std::string sessionCookie;                  // the PHPSESSID the request carried, "" when none
    // For route handlers: the session the answer belongs to, the carried one when
    // known, else the one this answer hands out. Empty in requests().
    std::string session;
};

// How a reply sent in pieces reaches the peer: write hands over one piece (false
// once the peer is gone or the server stops), pause waits (false when the server stops).
struct ReplyStream {
    std::function<bool(std::string_view)> write;
    std::function<bool(std::chrono::milliseconds)> pause;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::multimap<std::string, std::string> headers;  // extra headers, e.g. Location
    // When set, this produces the body on the server's thread instead of `body`
    // (slow or stalled transfers). streamLength >= 0 is announced as the length,
    // and a producer that sends less leaves the transfer cut short; else chunked.
    std::function<void(ReplyStream&)> stream{};
    std::int64_t streamLength = -1;
};

// A delay long enough to keep a request pending through any number of test steps;
// the test lowers it again (delay(path, 0ms)) to let the reply go.
inline constexpr std::chrono::milliseconds kHeldUntilReleased = std::chrono::minutes(1);

class Server {
public:
    // fixtureRoot: a folder whose tree mirrors the site: a GET of /public/x/y.webp
    // is answered with <fixtureRoot>/public/x/y.webp; a GET of a .php path with
    // <fixtureRoot>/<path>.json (or <path>@<query>.json when that exists).
    // Missing files answer 404 with an HTML page, as the real web server does.
    explicit Server(std::string fixtureRoot);
    ~Server();  // stops and joins
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds 127.0.0.1 only; port 0 picks a free one. False when the port is taken.
    bool start(int port = 0);
    void stop();
    int port() const;
    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;

    // A canned or computed reply for method + exact path; wins over the fixture files.
    void route(const std::string& method, const std::string& path, Reply reply);
    void route(const std::string& method, const std::string& path, std::function<Reply(const Request&)> handler);
    // The handler routed for method + exact path, empty when none: a route put in
    // its place can hand on what it does not answer itself.
    std::function<Reply(const Request&)> routed(const std::string& method, const std::string& path) const;
    // What the fixture tree alone answers for the request (the 404 page when no
    // file fits), so a route can hand on the requests it does not handle.
    Reply fixtureReply(const Request& request) const;
    // Every reply for this path waits this long first. Lowering it (0 clears it)
    // also lets go of the replies already waiting, so a long delay can hold a
    // request pending until the test releases it.
    void delay(const std::string& path, std::chrono::milliseconds wait);
    // Requests to this path without a known PHPSESSID answer 401.
    void requireSession(const std::string& path);

    // Every request so far, in arrival order.
    std::vector<Request> requests() const;
    void clearRequests();
    // PHPSESSID values the server has handed out.
    std::vector<std::string> sessions() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace standin
