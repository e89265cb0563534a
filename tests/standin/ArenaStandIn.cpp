// The stand-in arena server on Boost.Beast. All of its Beast and Asio code
// lives in this file, behind the Beast-free ArenaStandIn.h.

#include "tests/standin/ArenaStandIn.h"

#include "tests/standin/ArenaCertificates.h"

// Boost 1.74's Asio needs <utility> first under C++20 with g++ 12.
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace standin {

namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// What the server's records and settings offer the sessions (all on the io thread but the records).
class Hub {
public:
    virtual ~Hub() = default;
    // Runs change on the record of id while the records are locked, so change must not call back
    // into the hub.
    virtual void record(int id, const std::function<void(ArenaConnection&)>& change) = 0;
    virtual std::vector<ArenaPush> handle(int id, const std::string& text) = 0;
    virtual int refuseStatus() const = 0;
    virtual bool holdingUpgrades() const = 0;
    virtual bool withholding() const = 0;
    virtual bool withholdingCloseAnswers() const = 0;
    virtual bool deflate() const = 0;
};

// What the server can ask of a connection, whatever its transport, so plain and TLS sessions fit
// in one map. The calls belong on the io thread, because the sessions behind it keep their state
// without locks.
class Link {
public:
    virtual ~Link() = default;
    virtual void start() = 0;
    virtual void push(std::string text, std::chrono::milliseconds after) = 0;
    virtual void pushInOrder(std::vector<ArenaPush> pushes) = 0;
    virtual void ping() = 0;
    virtual void closeWith(int code, const std::string& reason) = 0;
    virtual void drop() = 0;
    virtual void resumeReading() = 0;
    virtual void releaseUpgrade() = 0;
};

// One client connection, over plain TCP or TLS. Its life is a chain of callbacks: start, the TLS
// handshake if there is one, readRequest, onRequest, answerRequest, then a read loop beside a
// write queue until gone() marks the end. Pending operations hold a shared_ptr to the session, so
// the object outlives their callbacks. Its fields belong to the io thread, and reading_ and
// writing_ keep reads and writes from overlapping, which Beast does not allow.
template <class NextLayer>
class ServerSession : public Link, public std::enable_shared_from_this<ServerSession<NextLayer>> {
public:
    static constexpr bool kTls = !std::is_same_v<NextLayer, beast::tcp_stream>;

    template <class... Args>
    ServerSession(Hub& hub, int id, Args&&... streamArgs) : hub_(hub), id_(id), ws_(std::forward<Args>(streamArgs)...) {}

    void start() override {
        // Covers the handshake and the reading of the request, so a client that connects and stays
        // silent is given up after 30 s.
        beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(30));
        if constexpr (kTls) {
            ws_.next_layer().async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (ec) return self->gone();
                self->readRequest();
            });
        } else {
            readRequest();
        }
    }

    // A text without delay joins outbox_ and starts a write unless one is running; before the
    // upgrade it waits there until async_accept completes. A delayed text comes back through this
    // same method with a delay of zero when its timer fires. The timer is owned by its own
    // callback, which keeps it alive until then.
    void push(std::string text, std::chrono::milliseconds after) override {
        if (after.count() <= 0) {
            outbox_.push_back(std::move(text));
            if (open_ && !writing_) writeNext();
            return;
        }
        auto timer = std::make_shared<net::steady_timer>(ws_.get_executor(), after);
        timer->async_wait([self = this->shared_from_this(), timer, t = std::move(text)](beast::error_code ec) mutable {
            if (!ec) self->push(std::move(t), {});
        });
    }

    // Keeps the order of pushes due at the same moment, which single timers would not.
    void pushInOrder(std::vector<ArenaPush> pushes) override {
        std::stable_sort(pushes.begin(), pushes.end(), [](const ArenaPush& a, const ArenaPush& b) { return a.after < b.after; });
        auto sequence = std::make_shared<std::deque<ArenaPush>>(std::make_move_iterator(pushes.begin()),
                                                               std::make_move_iterator(pushes.end()));
        auto timer = std::make_shared<net::steady_timer>(ws_.get_executor());
        sendDue(sequence, timer, std::chrono::steady_clock::now());
    }

    void ping() override {
        // Beast allows one outstanding ping per stream, so a request made while one is being sent
        // is skipped.
        if (!open_ || ended_ || pinging_) return;
        pinging_ = true;
        ws_.async_ping({}, [self = this->shared_from_this()](beast::error_code) { self->pinging_ = false; });
    }

    void closeWith(int code, const std::string& reason) override {
        if (!open_ || ended_) return;
        if (raw_) return drop();  // Beast's close would read beside the frame reader
        ws_.async_close(websocket::close_reason(static_cast<websocket::close_code>(code), reason),
                        [self = this->shared_from_this()](beast::error_code) { self->gone(); });
    }

    void drop() override {
        beast::error_code ec;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(ws_).close();
        gone();
    }

    void resumeReading() override {
        // reading_ keeps a second read from starting when the loop is still running, as when
        // withholdPongs(false) is called twice.
        if (open_ && !ended_ && !reading_ && !raw_) read();
    }

    void releaseUpgrade() override {
        if (!upgradeHeld_ || ended_) return;
        upgradeHeld_ = false;
        answerRequest();
    }

private:
    void sendDue(std::shared_ptr<std::deque<ArenaPush>> sequence, std::shared_ptr<net::steady_timer> timer,
                 std::chrono::steady_clock::time_point start) {
        // Due times count from start, not from the previous send, so lateness does not add up.
        // With delays 0, 0 and 100 ms the first two go out in this pass in their order, and the
        // timer is then set to start + 100 ms for the third.
        while (!sequence->empty() && start + sequence->front().after <= std::chrono::steady_clock::now()) {
            push(std::move(sequence->front().text), {});
            sequence->pop_front();
        }
        if (sequence->empty() || ended_) return;
        timer->expires_at(start + sequence->front().after);
        timer->async_wait([self = this->shared_from_this(), sequence, timer, start](beast::error_code ec) {
            if (!ec) self->sendDue(sequence, timer, start);
        });
    }

    void gone() {
        if (ended_) return;
        ended_ = true;
        hub_.record(id_, [](ArenaConnection& c) { c.ended = true; });
    }

    void readRequest() {
        // Reads from the transport below the websocket stream, because the request has to be
        // recorded and perhaps held or refused before Beast accepts the upgrade.
        http::async_read(ws_.next_layer(), buffer_, request_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                             if (ec) return self->gone();
                             self->onRequest();
                         });
    }

    void onRequest() {
        std::multimap<std::string, std::string> headers;
        for (const auto& field : request_) headers.emplace(lower(std::string(field.name_string())), std::string(field.value()));
        // Recorded before the hold is looked at, so a test can wait for a held or refused request
        // to show up.
        hub_.record(id_, [&](ArenaConnection& c) {
            c.target = std::string(request_.target());
            c.headers = headers;
        });
        // Released by releaseUpgrade, posted to this thread after the flag is cleared.
        if (hub_.holdingUpgrades()) {
            upgradeHeld_ = true;
            return;
        }
        answerRequest();
    }

    // Sends the refuse status if one is set, 400 if the request is no websocket upgrade, and else
    // goes on to accept it. With refuse at 503 a valid upgrade gets 503; with 0 a plain GET gets
    // 400. The settings are read here, so a held request follows those in force at its release.
    void answerRequest() {
        const int refuse = hub_.refuseStatus();
        if (refuse > 0 || !websocket::is_upgrade(request_)) {
            auto response = std::make_shared<http::response<http::string_body>>(
                static_cast<http::status>(refuse > 0 ? refuse : 400), request_.version());
            response->set(http::field::content_type, "text/plain");
            response->body() = "refused by the arena stand-in\n";
            response->keep_alive(false);
            response->prepare_payload();
            http::async_write(ws_.next_layer(), *response,
                              [self = this->shared_from_this(), response](beast::error_code, std::size_t) {
                                  beast::error_code ignored;
                                  beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
                                  beast::get_lowest_layer(self->ws_).close();
                                  self->gone();
                              });
            return;
        }
        // The websocket stream has its own timeouts, and the 30 s limit from start() would
        // otherwise cut off a long-lived link.
        beast::get_lowest_layer(ws_).expires_never();
        // Fixed for the life of the link; a later change of the setting reaches later upgrades
        // alone. Compression is turned off with it because takeFrames reads plain frames.
        raw_ = hub_.withholdingCloseAnswers();
        websocket::permessage_deflate deflate;
        deflate.server_enable = hub_.deflate() && !raw_;
        ws_.set_option(deflate);
        websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
        // No idle limit and no automatic pings: a quiet client stays connected, and the pings it
        // gets are those a test asks for.
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws_.set_option(timeouts);
        ws_.read_message_max(64u << 20);
        // Beast calls this from inside its reads, so control frames are noted while the read loop
        // runs. Capturing this is enough, since ws_ holds the callback and is itself a member. The
        // payload of a close has just the reason, hence the code comes from ws_.reason().
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
            ArenaFrame frame;
            frame.at = std::chrono::steady_clock::now();
            if (kind == websocket::frame_type::ping) {
                frame.kind = ArenaFrame::Kind::Ping;
                frame.text = std::string(payload);
            } else if (kind == websocket::frame_type::pong) {
                frame.kind = ArenaFrame::Kind::Pong;
                frame.text = std::string(payload);
            } else {
                frame.kind = ArenaFrame::Kind::Close;
                frame.closeCode = ws_.reason().code;
                frame.text = std::string(ws_.reason().reason.data(), ws_.reason().reason.size());
            }
            hub_.record(id_, [&](ArenaConnection& c) {
                if (frame.kind == ArenaFrame::Kind::Close) {
                    c.closeCode = frame.closeCode;
                    c.closeReason = frame.text;
                }
                c.frames.push_back(frame);
            });
        });
        ws_.async_accept(request_, [self = this->shared_from_this()](beast::error_code ec) {
            if (ec) return self->gone();
            self->open_ = true;
            self->hub_.record(self->id_, [](ArenaConnection& c) { c.upgraded = true; });
            if (self->raw_) {
                // Whatever followed the upgrade request is the first frames' bytes.
                const auto rest = self->buffer_.data();
                net::buffer_copy(self->frameBytes_.prepare(rest.size()), rest);
                self->frameBytes_.commit(rest.size());
                self->buffer_.consume(rest.size());
                self->readFrames();
            } else {
                self->read();
            }
            if (!self->outbox_.empty() && !self->writing_) self->writeNext();
        });
    }

    void read() {
        // Checked between messages. Leaving reading_ false marks the loop as stopped, which is
        // what resumeReading() looks for to start it again.
        if (hub_.withholding()) {
            reading_ = false;
            return;
        }
        reading_ = true;
        ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->reading_ = false;
            if (ec) return self->gone();
            ArenaFrame frame;
            frame.kind = self->ws_.got_text() ? ArenaFrame::Kind::Text : ArenaFrame::Kind::Binary;
            frame.text = beast::buffers_to_string(self->buffer_.data());
            frame.at = std::chrono::steady_clock::now();
            self->buffer_.consume(self->buffer_.size());
            // Recorded before the handler runs, so a handler that looks up its connection finds
            // this text in it.
            self->hub_.record(self->id_, [&](ArenaConnection& c) { c.frames.push_back(frame); });
            if (frame.kind == ArenaFrame::Kind::Text) {
                std::vector<ArenaPush> replies = self->hub_.handle(self->id_, frame.text);
                if (!replies.empty()) self->pushInOrder(std::move(replies));
            }
            self->read();
        });
    }

    // Links that withhold the close answer: frames are parsed here, so Beast
    // never sees the close and never answers it.
    void readFrames() {
        // Unfinished frames stay in frameBytes_ across reads, so a frame may arrive in several
        // pieces. Reading goes around ws_ from here on, which is why drop() and not a websocket
        // close ends such a link.
        ws_.next_layer().async_read_some(frameBytes_.prepare(4096),
                                         [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                                             if (ec) return self->gone();
                                             self->frameBytes_.commit(n);
                                             if (!self->takeFrames()) return self->drop();
                                             self->readFrames();
                                         });
    }

    // Records every whole frame in frameBytes_; false on a frame the stand-in will not read.
    bool takeFrames() {
        for (;;) {
            const auto* p = static_cast<const unsigned char*>(frameBytes_.data().data());
            const std::size_t have = frameBytes_.size();
            // Here and below, returning true for too few bytes consumes nothing: the next call
            // parses the frame from its start once more has come.
            if (have < 2) return true;
            const bool fin = (p[0] & 0x80) != 0;
            const int opcode = p[0] & 0x0f;
            const bool masked = (p[1] & 0x80) != 0;
            std::uint64_t length = p[1] & 0x7fu;
            std::size_t at = 2;
            // Lengths up to 125 sit in the second byte; 126 and 127 announce 2 or 8 more bytes,
            // high byte first. A second byte of 0xFE means masked with marker 126; if 0x01 0x2C
            // follows, the length is 300, the key sits at offset 4, the payload starts at 8, and
            // the frame is whole at 308 bytes.
            if (length >= 126) {
                const std::size_t bytes = length == 126 ? 2 : 8;
                if (have < at + bytes) return true;
                length = 0;
                for (std::size_t i = 0; i < bytes; ++i) length = (length << 8) | p[at + i];
                at += bytes;
            }
            // Comes before the sum below, so a huge 8-byte length is turned away before it can
            // wrap around in at + length.
            if (length > (64u << 20) || (p[0] & 0x70) != 0) return false;  // too large, or compressed
            const std::size_t keyAt = at;
            if (masked) at += 4;
            if (have < at + length) return true;
            std::string payload(reinterpret_cast<const char*>(p + at), static_cast<std::size_t>(length));
            if (masked)
                for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ p[keyAt + i % 4]);
            frameBytes_.consume(at + static_cast<std::size_t>(length));

            ArenaFrame frame;
            frame.at = std::chrono::steady_clock::now();
            // Joins fragments: "Hel" with opcode 1 and no fin, then "lo" with opcode 0 and fin,
            // are recorded as one Text frame "Hello". A continuation has no kind of its own, so
            // messageIsText_ keeps that of the first fragment. Control frames in between leave
            // message_ alone.
            if (opcode == 0x0 || opcode == 0x1 || opcode == 0x2) {
                if (opcode != 0x0) messageIsText_ = opcode == 0x1;
                message_ += payload;
                if (!fin) continue;
                frame.kind = messageIsText_ ? ArenaFrame::Kind::Text : ArenaFrame::Kind::Binary;
                frame.text = std::move(message_);
                message_.clear();
            } else if (opcode == 0x8) {
                frame.kind = ArenaFrame::Kind::Close;
                // The first two bytes are the code, high byte first: 0x03 0xE8 gives 1000. A close
                // without them leaves the code at 0.
                if (payload.size() >= 2) {
                    frame.closeCode = (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
                    frame.text = payload.substr(2);
                }
            } else if (opcode == 0x9 || opcode == 0xA) {
                frame.kind = opcode == 0x9 ? ArenaFrame::Kind::Ping : ArenaFrame::Kind::Pong;
                frame.text = std::move(payload);
            } else {
                return false;
            }
            hub_.record(id_, [&](ArenaConnection& c) {
                if (frame.kind == ArenaFrame::Kind::Close) {
                    c.closeCode = frame.closeCode;
                    c.closeReason = frame.text;
                }
                c.frames.push_back(frame);
            });
            if (frame.kind == ArenaFrame::Kind::Text) {
                std::vector<ArenaPush> replies = hub_.handle(id_, frame.text);
                if (!replies.empty()) pushInOrder(std::move(replies));
            }
        }
    }

    // The text stays at the front of outbox_ until the write completes, because net::buffer does
    // not copy it. push() may append meanwhile, as a deque keeps its elements in place when it
    // grows at the end.
    void writeNext() {
        if (ended_) return;
        writing_ = true;
        ws_.text(true);
        ws_.async_write(net::buffer(outbox_.front()), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->writing_ = false;
            if (ec) return;
            self->outbox_.pop_front();
            if (!self->outbox_.empty()) self->writeNext();
        });
    }

    Hub& hub_;
    int id_;
    websocket::stream<NextLayer> ws_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    std::deque<std::string> outbox_;
    bool open_ = false;
    bool upgradeHeld_ = false;    // read and recorded, answer held
    bool ended_ = false;
    bool writing_ = false;
    bool reading_ = false;
    bool pinging_ = false;
    bool raw_ = false;            // frames are read by readFrames, not by Beast
    beast::flat_buffer frameBytes_;  // raw links: bytes not yet taken as frames
    std::string message_;          // raw links: a fragmented message so far
    bool messageIsText_ = true;
};

}  // namespace

std::vector<std::string> ArenaConnection::texts() const {
    std::vector<std::string> out;
    for (const ArenaFrame& f : frames)
        if (f.kind == ArenaFrame::Kind::Text) out.push_back(f.text);
    return out;
}

// The server's state, shared between the callers' threads and the io thread. records, links,
// handler and lastId are guarded by mutex; the switches set by tests are atomics, so sessions read
// them without it; options stay unchanged after construction. Calls on a session are posted to the
// io_context, and what a session learns comes back through record() and handle().
struct ArenaServer::Impl final : Hub {
    explicit Impl(Options o) : options(std::move(o)), tls(ssl::context::tls_server) {
        if (options.tls) {
            certificates = makeArenaCertificates(options.certificateNames);
            beast::error_code ec;
            tls.use_certificate_chain(net::buffer(certificates.serverCertPem), ec);
            tls.use_private_key(net::buffer(certificates.serverKeyPem), ssl::context::pem, ec);
        }
    }

    void record(int id, const std::function<void(ArenaConnection&)>& change) override {
        std::lock_guard lock(mutex);
        auto it = records.find(id);
        if (it == records.end()) return;
        change(it->second);
        changed.notify_all();
    }

    std::vector<ArenaPush> handle(int id, const std::string& text) override {
        Handler h;
        {
            // The handler is copied out and called unlocked, so it may itself use the server, for
            // example push(), which takes the same mutex.
            std::lock_guard lock(mutex);
            h = handler;
        }
        return h ? h(id, text) : std::vector<ArenaPush>{};
    }

    int refuseStatus() const override { return refuse.load(); }
    bool holdingUpgrades() const override { return holdUpgrade.load(); }
    bool withholding() const override { return withhold.load(); }
    bool withholdingCloseAnswers() const override { return withholdClose.load(); }
    bool deflate() const override { return options.deflate; }

    // Takes one connection, then waits for the next. Record and link are entered before start(),
    // so the session's callbacks find their record. start() is called with the lock held, which
    // works because it just begins asynchronous work and does not call record() itself.
    void accept() {
        acceptor.async_accept(ioc, [this](beast::error_code ec, tcp::socket socket) {
            if (ec) return;  // the acceptor was closed
            std::shared_ptr<Link> link;
            std::lock_guard lock(mutex);
            const int id = ++lastId;
            records[id].id = id;
            if (options.tls)
                link = std::make_shared<ServerSession<beast::ssl_stream<beast::tcp_stream>>>(*this, id, std::move(socket), tls);
            else
                link = std::make_shared<ServerSession<beast::tcp_stream>>(*this, id, std::move(socket));
            links[id] = link;
            link->start();
            accept();
        });
    }

    // Runs fn on the io thread with the connection's link; false when there is none.
    bool withLink(int id, std::function<void(Link&)> fn) {
        // This shared_ptr keeps the session alive until fn has run. A result of true means that fn
        // was queued, not that it took effect: the link can still end before the io thread gets to
        // it.
        std::shared_ptr<Link> link;
        {
            std::lock_guard lock(mutex);
            auto it = links.find(id);
            auto rec = records.find(id);
            if (it == links.end() || rec == records.end() || rec->second.ended) return false;
            link = it->second;
        }
        net::post(ioc, [link, fn = std::move(fn)] { fn(*link); });
        return true;
    }

    Options options;
    ssl::context tls;
    ArenaCertificates certificates;
    // A single thread runs it, so session callbacks do not overlap. It is declared ahead of
    // acceptor and links, which are built on it and so are destroyed before it.
    net::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    int boundPort = 0;
    std::atomic<int> refuse{0};
    std::atomic<bool> holdUpgrade{false};
    std::atomic<bool> withhold{false};
    std::atomic<bool> withholdClose{false};

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // Entries stay after a connection ends, so its frames and close code can still be examined.
    std::map<int, ArenaConnection> records;
    std::map<int, std::shared_ptr<Link>> links;
    Handler handler;
    int lastId = 0;
};

ArenaServer::ArenaServer() : ArenaServer(Options{}) {}

ArenaServer::ArenaServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

ArenaServer::~ArenaServer() { stop(); }

bool ArenaServer::start(int port) {
    if (impl_->thread.joinable()) return false;
    beast::error_code ec;
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    impl_->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl_->acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) impl_->acceptor.bind(endpoint, ec);
    if (!ec) impl_->acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        impl_->acceptor.close(ec);
        return false;
    }
    impl_->boundPort = impl_->acceptor.local_endpoint().port();
    // The first accept must be queued before the thread starts, since run() returns at once when
    // there is no work.
    impl_->accept();
    impl_->thread = std::thread([impl = impl_.get()] {
        // run() lets an exception from a callback through and can simply be called again, so the
        // other connections go on; a normal return ends the thread.
        for (;;) {
            try {
                impl->ioc.run();
                return;
            } catch (...) {
                // A stand-in keeps serving; a failing handler only loses its own connection.
            }
        }
    });
    return true;
}

// Acceptor and links are closed on the io thread, where the sessions live, and the caller waits at
// most 30 s for that. The io_context is stopped before the join, which would otherwise wait for
// work still pending. The posted callback refers to locals of this method, and they last past the
// join.
void ArenaServer::stop() {
    if (!impl_->thread.joinable()) return;
    std::vector<std::shared_ptr<Link>> links;
    {
        std::lock_guard lock(impl_->mutex);
        // Copied out so that the lock is free while drop() runs, which takes it again through
        // record().
        for (auto& [id, link] : impl_->links) links.push_back(link);
    }
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    net::post(impl_->ioc, [&] {
        beast::error_code ec;
        impl_->acceptor.close(ec);
        for (auto& link : links) link->drop();
        std::lock_guard lock(doneMutex);
        done = true;
        doneChanged.notify_all();
    });
    {
        std::unique_lock lock(doneMutex);
        doneChanged.wait_for(lock, std::chrono::seconds(30), [&] { return done; });
    }
    impl_->ioc.stop();
    impl_->thread.join();
    std::lock_guard lock(impl_->mutex);
    impl_->links.clear();
    // With the thread gone no session can mark its record any more, so it is done here, and
    // waiters are woken to see it.
    for (auto& [id, rec] : impl_->records) rec.ended = true;
    impl_->changed.notify_all();
}

int ArenaServer::port() const { return impl_->boundPort; }

std::string ArenaServer::url(const std::string& target) const {
    return std::string(impl_->options.tls ? "wss://" : "ws://") + "127.0.0.1:" + std::to_string(impl_->boundPort) + target;
}

std::string ArenaServer::caPem() const { return impl_->certificates.caPem; }

void ArenaServer::onText(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handler = std::move(handler);
}

void ArenaServer::refuseUpgrades(int httpStatus) { impl_->refuse.store(httpStatus); }

// The flag is cleared before the releases are posted. A request that still saw it set was marked
// as held in a callback that runs before its release; one read later finds it clear and is
// answered directly.
void ArenaServer::holdUpgrades(bool hold) {
    impl_->holdUpgrade.store(hold);
    if (hold) return;
    std::lock_guard lock(impl_->mutex);
    for (auto& [id, link] : impl_->links) net::post(impl_->ioc, [l = link] { l->releaseUpgrade(); });
}

// The flag is cleared first here too, or the resumed loop would stop again at once.
void ArenaServer::withholdPongs(bool withhold) {
    impl_->withhold.store(withhold);
    if (withhold) return;
    std::lock_guard lock(impl_->mutex);
    for (auto& [id, link] : impl_->links) net::post(impl_->ioc, [l = link] { l->resumeReading(); });
}

void ArenaServer::withholdCloseAnswers(bool withhold) { impl_->withholdClose.store(withhold); }

bool ArenaServer::push(int connection, std::string text, std::chrono::milliseconds after) {
    return impl_->withLink(connection, [t = std::move(text), after](Link& l) mutable { l.push(std::move(t), after); });
}

// The texts go in with one posted call, so they enter the outbox together, in order and with
// nothing in between.
bool ArenaServer::pushMany(int connection, std::vector<std::string> texts) {
    return impl_->withLink(connection, [ts = std::move(texts)](Link& l) mutable {
        for (std::string& t : ts) l.push(std::move(t), {});
    });
}

bool ArenaServer::ping(int connection) {
    return impl_->withLink(connection, [](Link& l) { l.ping(); });
}

bool ArenaServer::closeWith(int connection, int code, const std::string& reason) {
    return impl_->withLink(connection, [code, reason](Link& l) { l.closeWith(code, reason); });
}

bool ArenaServer::drop(int connection) {
    return impl_->withLink(connection, [](Link& l) { l.drop(); });
}

std::vector<ArenaConnection> ArenaServer::connections() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<ArenaConnection> out;
    for (const auto& [id, rec] : impl_->records) out.push_back(rec);
    return out;
}

std::optional<ArenaConnection> ArenaServer::connection(int id) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->records.find(id);
    if (it == impl_->records.end()) return std::nullopt;
    return it->second;
}

// Tests before the first wait, so a condition that already holds returns true even with a zero
// timeout. check runs with the mutex held, so it must look at the snapshot it gets and not call
// methods such as connections(), which would lock it again.
bool ArenaServer::waitFor(const std::function<bool(const std::vector<ArenaConnection>&)>& check,
                          std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(impl_->mutex);
    for (;;) {
        std::vector<ArenaConnection> snapshot;
        for (const auto& [id, rec] : impl_->records) snapshot.push_back(rec);
        if (check(snapshot)) return true;
        if (impl_->changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            // A last look with a new snapshot: a record may have changed between the previous test
            // and the timeout.
            snapshot.clear();
            for (const auto& [id, rec] : impl_->records) snapshot.push_back(rec);
            return check(snapshot);
        }
    }
}

}  // namespace standin
