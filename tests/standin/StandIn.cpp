#include "tests/standin/StandIn.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

namespace standin {

namespace {

namespace fs = std::filesystem;

const char* const kNotFoundPage =
    "<!DOCTYPE html>\n"
    "<html><head><title>404 Not Found</title></head>\n"
    "<body><h1>Not Found</h1><p>The requested URL was not found on this server.</p></body></html>\n";

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string contentTypeFor(const std::string& file) {
    static const std::map<std::string, std::string> types = {
        {".json", "application/json"}, {".webp", "image/webp"},    {".png", "image/png"},
        {".jpg", "image/jpeg"},        {".svg", "image/svg+xml"},  {".mp3", "audio/mpeg"},
    };
    // The last extension decides, whatever its case: "page.php.json" is JSON, "A.PNG" an image,
    // and an unlisted one such as ".glb" goes out as octet-stream.
    auto it = types.find(lower(fs::path(file).extension().string()));
    return it == types.end() ? "application/octet-stream" : it->second;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The decoded URL path must stay a plain relative walk below the fixture root.
bool safePath(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    // A NUL would end the name early once it reaches the file system calls, so the checked and the
    // opened path would differ.
    if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return false;
    if (path.find("//") != std::string::npos) return false;
    std::size_t start = 1;
    // Whole segments are compared, so "/a/../b" is refused while "/a..b" passes. After a trailing
    // slash start equals the size, and the empty last segment passes too.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == ".." || segment == ".") return false;
        start = end + 1;
    }
    return true;
}

std::optional<std::string> readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Goes through the Cookie headers, cuts them at the semicolons and drops leading spaces, so "a=1;
// PHPSESSID=xyz" gives "xyz". The first match wins, and the split is at the first "=", so a value
// may contain more of them. Without a match the result is empty, which serve() takes as no
// session.
std::string phpSessionFrom(const httplib::Request& req) {
    const std::size_t count = req.get_header_value_count("Cookie");
    for (std::size_t i = 0; i < count; ++i) {
        std::istringstream cookies(req.get_header_value("Cookie", i));
        std::string pair;
        while (std::getline(cookies, pair, ';')) {
            const auto first = pair.find_first_not_of(' ');
            if (first == std::string::npos) continue;
            pair.erase(0, first);
            const auto eq = pair.find('=');
            if (eq != std::string::npos && pair.compare(0, eq, "PHPSESSID") == 0) return pair.substr(eq + 1);
        }
    }
    return {};
}

// Draws two 64-bit numbers and writes each as 16 hex digits, lowest four bits first, for an id of
// 32 characters. The engine is shared by the threads that serve requests, hence the lock.
std::string newSessionId() {
    static std::mutex mutex;
    static std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::lock_guard lock(mutex);
    static const char* digits = "0123456789abcdef";
    std::string id;
    for (int word = 0; word < 2; ++word) {
        std::uint64_t bits = engine();
        for (int i = 0; i < 16; ++i, bits >>= 4) id.push_back(digits[bits & 0xf]);
    }
    return id;
}

// Rebuilds a body from the parsed parts under the boundary the request named. Of a part's headers,
// its name, filename and content type are written, so the result can differ from the bytes sent.
std::string joinMultipart(const std::string& contentType, const std::vector<httplib::MultipartFormData>& parts) {
    std::string boundary;
    if (const auto at = contentType.find("boundary="); at != std::string::npos) {
        boundary = contentType.substr(at + 9);
        boundary = boundary.substr(0, boundary.find(';'));
        if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
            boundary = boundary.substr(1, boundary.size() - 2);
    }
    std::string body;
    for (const auto& part : parts) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
        if (!part.filename.empty()) body += "; filename=\"" + part.filename + "\"";
        body += "\r\n";
        if (!part.content_type.empty()) body += "Content-Type: " + part.content_type + "\r\n";
        body += "\r\n" + part.content + "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

}  // namespace

// State shared by the caller's threads and those serving requests. Routes, delays, sessions and
// the log live here and not in httplib::Server, so they persist through stop() and a new start().
struct Server::Impl {
    explicit Impl(std::string fixtureRoot) : root(std::move(fixtureRoot)) {
        while (root.size() > 1 && root.back() == '/') root.pop_back();
    }

    std::string root;
    std::unique_ptr<httplib::Server> http;
    std::thread listener;
    // Atomic because port() reads it without a lock; 0 until start() has succeeded and again after
    // stop().
    std::atomic<int> boundPort{0};

    mutable std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::function<Reply(const Request&)>> routes;
    std::map<std::string, std::chrono::milliseconds> delays;
    std::set<std::string> guarded;
    std::vector<Request> log;
    // Ids in the order they were made; known holds the same ids for lookup, and serve() adds to
    // both together.
    std::vector<std::string> issued;
    std::set<std::string> known;

    // Lets stop() cut short replies that are still waiting out a delay.
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopping = false;

    void serve(const httplib::Request& raw, std::string body, httplib::Response& res);
    void serveStream(Reply reply, httplib::Response& res);
    // Holds a reply while now - start is below the path's current delay, or until stop().
    void holdReply(const std::string& path, std::chrono::steady_clock::time_point start);
    // Waits, cut short by stop(); false when the server is stopping.
    bool pause(std::chrono::milliseconds wait);
    Reply fromFixtures(const Request& request) const;
    std::optional<std::string> fixtureFile(const Request& request) const;
};

// Finds the file for a request: "/x.php" with query "a=1" tries "/x.php@a=1.json", then
// "/x.php.json" below the root, while other paths name the file itself. An unfit path, a missing
// root or no match gives nullopt, which becomes a 404.
std::optional<std::string> Server::Impl::fixtureFile(const Request& request) const {
    std::string path = request.path;
    if (!safePath(path)) return std::nullopt;
    if (path.back() == '/') path += "index.php";

    std::vector<std::string> candidates;
    if (endsWith(lower(path), ".php")) {
        // The query becomes part of a file name, so one with a separator or NUL is not used, and
        // the file without a query answers.
        const bool plainQuery = !request.query.empty() && request.query.find_first_of("/\\") == std::string::npos &&
                                request.query.find('\0') == std::string::npos;
        if (plainQuery) candidates.push_back(root + path + "@" + request.query + ".json");
        candidates.push_back(root + path + ".json");
    } else {
        candidates.push_back(root + path);
    }

    std::error_code ec;
    const fs::path base = fs::canonical(root, ec);
    if (ec) return std::nullopt;
    for (const auto& candidate : candidates) {
        if (!fs::is_regular_file(candidate, ec)) continue;
        // A symlink inside the tree must not lead out of it either.
        const fs::path real = fs::canonical(candidate, ec);
        if (ec) continue;
        // Both paths are canonical here, so a target outside the root starts with "..": /g/a
        // relative to /f is ../g/a.
        const auto rel = real.lexically_relative(base);
        if (rel.empty() || *rel.begin() == "..") continue;
        return candidate;
    }
    return std::nullopt;
}

Reply Server::Impl::fromFixtures(const Request& request) const {
    if (auto file = fixtureFile(request)) {
        if (auto data = readFile(*file)) {
            Reply reply;
            reply.body = std::move(*data);
            reply.contentType = contentTypeFor(*file);
            return reply;
        }
    }
    Reply missing;
    missing.status = 404;
    missing.body = kNotFoundPage;
    missing.contentType = "text/html; charset=UTF-8";
    return missing;
}

// Carries one request from the log through delay, session check and handler to the response.
// Several can run at once on library threads, so shared state is touched under the mutex and
// copied out.
void Server::Impl::serve(const httplib::Request& raw, std::string body, httplib::Response& res) {
    Request request;
    request.method = raw.method;
    request.path = raw.path;
    if (const auto q = raw.target.find('?'); q != std::string::npos) request.query = raw.target.substr(q + 1);
    for (const auto& [name, value] : raw.headers) {
        // The library files the peer's addresses among the headers; they never came over the wire.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
        request.headers.emplace(lower(name), value);
    }
    request.body = std::move(body);
    request.sessionCookie = phpSessionFrom(raw);

    std::function<Reply(const Request&)> handler;
    std::chrono::milliseconds wait{0};
    bool needsSession = false;
    bool hasSession = false;
    {
        std::lock_guard lock(mutex);
        // Logged before the delay, so a test sees a request whose reply is still held. This copy
        // has sessionCookie, but session is filled in later.
        log.push_back(request);
        auto route = routes.find({request.method, request.path});
        if (route == routes.end() && request.method == "HEAD") route = routes.find({"GET", request.path});
        // Copied out so that the handler runs without the mutex; one that calls back into the
        // server, as with delay(), would otherwise lock it twice.
        if (route != routes.end()) handler = route->second;
        if (auto d = delays.find(request.path); d != delays.end()) wait = d->second;
        needsSession = guarded.count(request.path) > 0;
        hasSession = !request.sessionCookie.empty() && known.count(request.sessionCookie) > 0;
    }

    if (wait.count() > 0) holdReply(request.path, std::chrono::steady_clock::now());

    Reply reply;
    if (needsSession && !hasSession) {
        // No cookie on this answer: a session has to come from somewhere else first.
        reply.status = 401;
        reply.body = R"({"ok":false,"error":"unauthorized"})";
    } else {
        // A new session is made before the handler runs, so that it can keep state under it.
        if (!hasSession) {
            // A cookie with an id not issued here ends up in this branch too: it gets a new
            // session, and the id it brought is not adopted.
            const std::string id = newSessionId();
            {
                std::lock_guard lock(mutex);
                issued.push_back(id);
                known.insert(id);
            }
            res.set_header("Set-Cookie", "PHPSESSID=" + id + "; path=/; HttpOnly");
            request.session = id;
        } else {
            request.session = request.sessionCookie;
        }
        reply = handler ? handler(request) : fromFixtures(request);
    }

    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name.c_str(), value);
    if (reply.stream) {
        serveStream(std::move(reply), res);
        return;
    }
    if (reply.contentType.empty()) {
        res.body = std::move(reply.body);
    } else {
        res.set_content(std::move(reply.body), reply.contentType.c_str());
    }
}

void Server::Impl::holdReply(const std::string& path, std::chrono::steady_clock::time_point start) {
    // The path's delay is read afresh on every wake, so a test that lowers it lets go
    // of the replies already held. Order: stopMutex, then mutex; delay() never holds both.
    std::unique_lock lock(stopMutex);
    while (!stopping) {
        std::chrono::milliseconds held{0};
        {
            std::lock_guard state(mutex);
            if (auto d = delays.find(path); d != delays.end()) held = d->second;
        }
        // Counted from the original start, not from the wake-up: a delay of 3000 ms cut to 500
        // after one second ends at once, and a longer one extends the wait.
        const auto until = start + held;
        if (std::chrono::steady_clock::now() >= until) return;
        stopSignal.wait_until(lock, until);
    }
}

bool Server::Impl::pause(std::chrono::milliseconds wait) {
    std::unique_lock lock(stopMutex);
    // wait_for returns the predicate's value, so a full wait gives true and a stop gives false. A
    // notify from delay() leaves stopping false, and the wait goes on.
    return !stopSignal.wait_for(lock, wait, [this] { return stopping; });
}

void Server::Impl::serveStream(Reply reply, httplib::Response& res) {
    // The provider runs after this returns, on the same server thread, possibly more than once.
    auto producer = std::make_shared<std::function<void(ReplyStream&)>>(std::move(reply.stream));
    // Shared, as std::function may copy the lambda, and each copy must see that the producer has
    // already run.
    auto started = std::make_shared<bool>(false);
    auto produce = [this, producer, started](httplib::DataSink& sink) {
        if (*started) return false;  // called again: the producer sent less than announced
        *started = true;
        ReplyStream stream;
        stream.write = [&sink](std::string_view piece) { return sink.write(piece.data(), piece.size()); };
        stream.pause = [this](std::chrono::milliseconds wait) { return pause(wait); };
        (*producer)(stream);
        return true;
    };
    const std::string type = reply.contentType.empty() ? "application/octet-stream" : reply.contentType;
    // A length of zero or more is announced up front, so the producer must write exactly that many
    // bytes. A negative one means unknown: the body goes out in chunks, and done() marks its end.
    if (reply.streamLength >= 0) {
        res.set_content_provider(static_cast<std::size_t>(reply.streamLength), type.c_str(),
                                 [produce](std::size_t, std::size_t, httplib::DataSink& sink) { return produce(sink); });
    } else {
        res.set_chunked_content_provider(type.c_str(), [produce](std::size_t, httplib::DataSink& sink) {
            if (!produce(sink)) return false;
            sink.done();
            return true;
        });
    }
}

Server::Server(std::string fixtureRoot) : impl_(std::make_unique<Impl>(std::move(fixtureRoot))) {}

Server::~Server() { stop(); }

// Binds first, then starts the listen loop on its own thread and waits until it runs. A server
// already running is stopped beforehand. False means the port could not be bound or the loop did
// not start in time.
bool Server::start(int port) {
    stop();
    auto http = std::make_unique<httplib::Server>();
    // The library's default is SO_REUSEPORT, which would let a second server share a taken port.
    http->set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // The handlers keep this plain pointer; it stays valid because the destructor calls stop(),
    // which joins the listener before impl_ goes.
    Impl* impl = impl_.get();
    // Any path, including ones with odd decoded characters.
    const std::string any = R"([\s\S]*)";
    auto plain = [impl](const httplib::Request& req, httplib::Response& res) { impl->serve(req, req.body, res); };
    auto withBody = [impl](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        std::string body;
        if (req.is_multipart_form_data()) {
            // The library only hands out multipart bodies part by part, so they are put back together.
            std::vector<httplib::MultipartFormData> parts;
            reader(
                [&parts](const httplib::MultipartFormData& part) {
                    // The library calls this with a part's headers, then the other callback with
                    // its data, so back() is the part being filled.
                    parts.push_back(part);
                    return true;
                },
                [&parts](const char* data, std::size_t size) {
                    parts.back().content.append(data, size);
                    return true;
                });
            body = joinMultipart(req.get_header_value("Content-Type"), parts);
        } else {
            reader([&body](const char* data, std::size_t size) {
                body.append(data, size);
                return true;
            });
        }
        impl->serve(req, std::move(body), res);
    };
    http->Get(any, plain);
    http->Options(any, plain);
    http->Delete(any, plain);
    http->Post(any, httplib::Server::HandlerWithContentReader(withBody));
    http->Put(any, httplib::Server::HandlerWithContentReader(withBody));
    http->Patch(any, httplib::Server::HandlerWithContentReader(withBody));
    http->Delete(any, httplib::Server::HandlerWithContentReader(withBody));

    int bound = 0;
    if (port == 0) {
        bound = http->bind_to_any_port("127.0.0.1");
        if (bound <= 0) return false;
    } else {
        if (!http->bind_to_port("127.0.0.1", port)) return false;
        bound = port;
    }

    {
        std::lock_guard lock(impl_->stopMutex);
        // Left true by an earlier stop(), this flag would make delays and pauses end at once.
        impl_->stopping = false;
    }
    httplib::Server* raw = http.get();
    impl_->http = std::move(http);
    impl_->listener = std::thread([raw] { raw->listen_after_bind(); });
    // The socket already accepts connections; waiting here keeps stop() from racing the listen loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!raw->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!raw->is_running()) {
        stop();
        return false;
    }
    impl_->boundPort = bound;
    return true;
}

// Does nothing when no server runs, so start() and the destructor can call it regardless. Waiting
// replies are released first, because the join would otherwise last until their delays ran out.
// The server object goes after the join, since the listen loop still uses it.
void Server::stop() {
    if (!impl_->http) return;
    {
        std::lock_guard lock(impl_->stopMutex);
        // Set under the lock, so a waiter cannot test the flag and then miss the notify.
        impl_->stopping = true;
    }
    impl_->stopSignal.notify_all();
    impl_->http->stop();
    if (impl_->listener.joinable()) impl_->listener.join();
    impl_->http.reset();
    impl_->boundPort = 0;
}

int Server::port() const { return impl_->boundPort; }

std::string Server::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port()); }

void Server::route(const std::string& method, const std::string& path, Reply reply) {
    route(method, path, [reply = std::move(reply)](const Request&) { return reply; });
}

void Server::route(const std::string& method, const std::string& path, std::function<Reply(const Request&)> handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{method, path}] = std::move(handler);
}

// Gives a copy of the handler, or an empty function when there is none, so a new handler can pass
// requests to the one it replaces. Later route() calls do not change the copy.
std::function<Reply(const Request&)> Server::routed(const std::string& method, const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    const auto it = impl_->routes.find({method, path});
    return it == impl_->routes.end() ? nullptr : it->second;
}

Reply Server::fixtureReply(const Request& request) const { return impl_->fromFixtures(request); }

void Server::delay(const std::string& path, std::chrono::milliseconds wait) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->delays[path] = wait;
    }
    // Taking stopMutex before the notify means a held reply is either already waiting
    // or has yet to read the new delay, so the wake-up cannot slip between the two.
    { std::lock_guard lock(impl_->stopMutex); }
    impl_->stopSignal.notify_all();
}

// Requests to the path without a known session get a 401 from serve() before a handler runs.
void Server::requireSession(const std::string& path) {
    std::lock_guard lock(impl_->mutex);
    impl_->guarded.insert(path);
}

std::vector<Request> Server::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

// Empties the log alone; issued sessions stay known, so cookies keep working.
void Server::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

std::vector<std::string> Server::sessions() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->issued;
}

}  // namespace standin
