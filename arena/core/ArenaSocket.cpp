// The arena link on Boost.Beast. All of the client's Beast and Asio code lives
// in this file: it is slow to compile, and nothing else needs it.
//
// Index: URL and origin / the session template (connect, read, ping, write,
// close) / TLS contexts and the wss link / Connection (io thread, hand-over to
// ArenaSocket) / ArenaSocket.

#include "arena/core/ArenaSocket.h"

#include "config/Log.h"
#include "arena/core/JsonReaders.h"
#include "platform/Process.h"
#include "platform/TrustStore.h"

// Boost 1.74's Asio needs <utility> first under C++20 with g++ 12.
#include <utility>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdlib>
#include <system_error>
#include <optional>
#include <thread>

namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

constexpr std::size_t kMaxDepth = 256;
constexpr std::size_t kReadPiece = 64 * 1024;

// ----------------------------------------------------------------------------
// [SECTION] URL
// ----------------------------------------------------------------------------

struct Url {
    bool tls = false;
    std::string host;        // as resolved: no brackets around an IPv6 literal
    std::string port;        // digits
    std::string hostHeader;  // host, with ":port" when it is not the scheme's default
    std::string target;      // path and query, at least "/"
    std::string origin;      // from the URL as given
};

bool startsWithNoCase(const std::string& s, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

std::optional<Url> parseUrl(const std::string& url, std::string& why) {
    Url out;
    out.origin = arenaOrigin(url);
    std::size_t at = 0;
    if (startsWithNoCase(url, "wss://")) {
        out.tls = true;
        at = 6;
    } else if (startsWithNoCase(url, "ws://")) {
        at = 5;
    } else {
        why = "unsupported URL (ws:// or wss:// expected): " + url;
        return std::nullopt;
    }
    const std::size_t authorityEnd = url.find_first_of("/?#", at);
    const std::string authority = url.substr(at, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - at);
    std::string rest = authorityEnd == std::string::npos ? std::string() : url.substr(authorityEnd);
    if (const auto hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);
    out.target = rest.empty() || rest[0] != '/' ? "/" + rest : rest;

    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) {
            why = "malformed host in URL: " + url;
            return std::nullopt;
        }
        out.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') {
                why = "malformed host in URL: " + url;
                return std::nullopt;
            }
            portText = authority.substr(close + 2);
        }
    } else {
        const auto colon = authority.rfind(':');
        out.host = authority.substr(0, colon);
        if (colon != std::string::npos) portText = authority.substr(colon + 1);
    }
    if (out.host.empty() || out.host.find_first_of("@ \t\r\n") != std::string::npos) {
        why = "malformed host in URL: " + url;
        return std::nullopt;
    }
    const char* defaultPort = out.tls ? "443" : "80";
    if (portText.empty()) portText = defaultPort;
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(portText) < 1 || std::stoi(portText) > 65535) {
        why = "malformed port in URL: " + url;
        return std::nullopt;
    }
    out.port = std::to_string(std::stoi(portText));
    const bool ipv6 = out.host.find(':') != std::string::npos;
    out.hostHeader = ipv6 ? "[" + out.host + "]" : out.host;
    if (out.port != defaultPort) out.hostHeader += ":" + out.port;
    return out;
}

double seconds(double s) { return s > 0.0 ? s : 0.0; }

std::chrono::steady_clock::duration after(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds(s)));
}

// ----------------------------------------------------------------------------
// [SECTION] Session: one connection's stream, on the io thread only
// ----------------------------------------------------------------------------

// What a session hands back to the ArenaSocket that owns it.
class LinkOwner {
public:
    virtual void opened() = 0;
    // False when the inbox is full.
    virtual bool received(std::string&& text) = 0;
    virtual void ended(int32_t state) = 0;  // 3 closed or 4 error; at most once
    virtual void closeFinished() = 0;

protected:
    ~LinkOwner() = default;
};

class Link {
public:
    virtual ~Link() = default;
    virtual void start() = 0;
    virtual void send(std::string text) = 0;
    virtual void requestClose() = 0;
};

template <class NextLayer>
class Session : public Link, public std::enable_shared_from_this<Session<NextLayer>> {
public:
    static constexpr bool kTls = !std::is_same_v<NextLayer, beast::tcp_stream>;

    // keep: what the stream refers to (the TLS context), held until the stream is gone.
    template <class... StreamArgs>
    Session(LinkOwner& owner, Url url, const ArenaSocket::Options& options, net::io_context& ioc,
            std::shared_ptr<void> keep, StreamArgs&&... streamArgs)
        : owner_(owner),
          url_(std::move(url)),
          options_(options),
          resolver_(ioc),
          keep_(std::move(keep)),
          ws_(std::forward<StreamArgs>(streamArgs)...),
          connectTimer_(ioc),
          pingTimer_(ioc) {}

    void start() override {
        connectTimer_.expires_after(after(options_.connectTimeoutSeconds));
        connectTimer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (ec || self->open_ || self->ended_) return;
            // Whatever step hangs fails with operation_aborted and reports this.
            self->timedOut_ = true;
            self->resolver_.cancel();
            beast::get_lowest_layer(self->ws_).close();
        });
        resolver_.async_resolve(url_.host, url_.port,
                                [self = this->shared_from_this()](beast::error_code ec, tcp::resolver::results_type r) {
                                    self->onResolve(ec, std::move(r));
                                });
    }

    void send(std::string text) override {
        if (ended_ || closeStarted_) return;
        // A peer that stops reading would let the queue grow without end.
        if (outbox_.size() >= options_.outboxMaxTexts || outboxBytes_ + text.size() > options_.outboxMaxBytes) {
            logWarn("Arena-WS Ausgang voll: Verbindung wird getrennt");
            if (open_) startClose(websocket::close_code::policy_error, "Outbox overflow");
            return;
        }
        outboxBytes_ += text.size();
        outbox_.push_back(std::move(text));
        if (open_ && !writing_) writeNext();
    }

    void requestClose() override {
        closeRequested_ = true;
        if (ended_ || !open_) {
            owner_.closeFinished();
            return;
        }
        // Queued frames go out first; the write chain closes when it runs dry.
        if (!writing_ && outbox_.empty()) startClose(websocket::close_code::normal, "Normal closure");
    }

private:
    void fail(const std::string& step, beast::error_code ec) {
        if (ended_) return;
        const std::string why = timedOut_ ? "connect timed out after " + std::to_string(
                                                static_cast<int>(options_.connectTimeoutSeconds)) + " s"
                                          : step + ": " + ec.message();
        // Logged first, so the line is there by the time the state shows the failure.
        logWarn("Arena-WS Fehler: " + why);
        end(ArenaSocket::Error);
        beast::get_lowest_layer(ws_).close();
        if (closeRequested_) owner_.closeFinished();
    }

    void end(int32_t state) {
        ended_ = true;
        connectTimer_.cancel();
        pingTimer_.cancel();
        owner_.ended(state);
    }

    void closedWith(int code, const std::string& reason) {
        if (ended_) return;
        logInfo("Arena-WS geschlossen: " + std::to_string(code) + " " + reason);
        end(ArenaSocket::Closed);
    }

    void onResolve(beast::error_code ec, tcp::resolver::results_type results) {
        if (ec) return fail("resolve " + url_.host, ec);
        beast::get_lowest_layer(ws_).async_connect(
            results, [self = this->shared_from_this()](beast::error_code e, const tcp::endpoint&) {
                self->onConnect(e);
            });
    }

    void onConnect(beast::error_code ec) {
        if (ec) return fail("connect " + url_.host + ":" + url_.port, ec);
        beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ec);
        if constexpr (kTls) {
            SSL* ssl = ws_.next_layer().native_handle();
            beast::error_code addressError;
            net::ip::make_address(url_.host, addressError);
            const bool isAddress = !addressError;
            // The certificate must name the host we asked for: by name, or by address for a literal.
            if (isAddress) {
                X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), url_.host.c_str());
            } else {
                SSL_set_tlsext_host_name(ssl, url_.host.c_str());
                SSL_set1_host(ssl, url_.host.c_str());
            }
            ws_.next_layer().async_handshake(ssl::stream_base::client,
                                             [self = this->shared_from_this()](beast::error_code e) {
                                                 if (e) return self->fail("TLS", e);
                                                 self->upgrade();
                                             });
        } else {
            upgrade();
        }
    }

    void upgrade() {
        // The stream's own timeouts replace the connect deadline from here on;
        // the connect timer still bounds the upgrade.
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = after(options_.connectTimeoutSeconds);
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws_.set_option(timeouts);
        websocket::permessage_deflate deflate;
        deflate.client_enable = true;
        ws_.set_option(deflate);
        // The size is checked in onRead instead: Beast's own check drops the
        // link at once, and its teardown reads one chunk before closing, so a
        // peer still sending gets a reset in place of the 1009.
        ws_.read_message_max(0);
        ws_.set_option(websocket::stream_base::decorator([origin = url_.origin](websocket::request_type& req) {
            req.set(beast::http::field::origin, origin);
            req.set(beast::http::field::user_agent, "VelmoraOrdel");
        }));
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::pong) awaitingPong_ = false;
        });
        ws_.async_handshake(url_.hostHeader, url_.target, [self = this->shared_from_this()](beast::error_code ec) {
            self->onUpgrade(ec);
        });
    }

    void onUpgrade(beast::error_code ec) {
        if (ec) return fail("upgrade", ec);
        if (ended_) return;
        open_ = true;
        connectTimer_.cancel();
        // From now on a close handshake gets as long as the owner waits for it.
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = after(options_.closeWaitSeconds);
        timeouts.idle_timeout = websocket::stream_base::none();
        timeouts.keep_alive_pings = false;
        ws_.set_option(timeouts);
        logInfo("Arena-WS verbunden");
        owner_.opened();
        if (closeRequested_) {
            requestClose();
            return;
        }
        read();
        schedulePing();
        if (!outbox_.empty()) writeNext();
    }

    // A message is read in pieces, so that one above the limit is never held whole.
    void read() {
        ws_.async_read_some(buffer_, kReadPiece, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->onRead(ec);
        });
    }

    void onRead(beast::error_code ec) {
        if (ec) {
            // Our own close reports its outcome when it completes.
            if (closeStarted_ || ended_) return;
            if (ec == websocket::error::closed) {
                const websocket::close_reason& why = ws_.reason();
                return closedWith(why.code, std::string(why.reason.data(), why.reason.size()));
            }
            return closedWith(websocket::close_code::abnormal, "Abnormal closure");
        }
        if (buffer_.size() > options_.maxMessageBytes) {
            // Closed with the handshake: the rest of the message is read and
            // dropped while the peer's answer is awaited (at most closeWaitSeconds).
            buffer_.consume(buffer_.size());
            startClose(websocket::close_code::too_big, "Message too big");
            return;
        }
        if (!ws_.is_message_done()) return read();
        if (ws_.got_text()) {
            std::string text = beast::buffers_to_string(buffer_.data());
            buffer_.consume(buffer_.size());
            if (!owner_.received(std::move(text))) {
                logWarn("Arena-WS Eingang voll: Verbindung wird getrennt");
                startClose(websocket::close_code::policy_error, "Inbox overflow");
                return;
            }
        } else {
            buffer_.consume(buffer_.size());  // binary frames are not part of the protocol
        }
        read();
    }

    void schedulePing() {
        pingTimer_.expires_after(after(options_.pingIntervalSeconds));
        pingTimer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (ec || self->ended_ || self->closeStarted_) return;
            if (self->awaitingPong_) {
                self->startClose(websocket::close_code::internal_error, "Ping timeout");
                return;
            }
            self->awaitingPong_ = true;
            self->ws_.async_ping({}, [](beast::error_code) {});
            self->schedulePing();
        });
    }

    void writeNext() {
        writing_ = true;
        ws_.text(true);
        ws_.async_write(net::buffer(outbox_.front()), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->writing_ = false;
            if (ec) return;  // the read side reports the end of the link
            self->outboxBytes_ -= self->outbox_.front().size();
            self->outbox_.pop_front();
            if (self->closeStarted_ || self->ended_) return;
            if (!self->outbox_.empty()) return self->writeNext();
            if (self->closeRequested_) self->startClose(websocket::close_code::normal, "Normal closure");
        });
    }

    // Reports the link closed at once; the close handshake finishes in the background.
    void startClose(websocket::close_code code, const char* reason) {
        if (closeStarted_) return;
        closeStarted_ = true;
        closedWith(code, reason);
        ws_.async_close(websocket::close_reason(code, reason), [self = this->shared_from_this()](beast::error_code) {
            beast::get_lowest_layer(self->ws_).close();
            if (self->closeRequested_) self->owner_.closeFinished();
        });
    }

    LinkOwner& owner_;
    Url url_;
    ArenaSocket::Options options_;
    tcp::resolver resolver_;
    std::shared_ptr<void> keep_;  // declared before the stream, so it outlives it
    websocket::stream<NextLayer> ws_;
    net::steady_timer connectTimer_;
    net::steady_timer pingTimer_;
    beast::flat_buffer buffer_;
    std::deque<std::string> outbox_;
    std::size_t outboxBytes_ = 0;
    bool writing_ = false;
    bool open_ = false;
    bool ended_ = false;           // state 3 or 4 reported
    bool timedOut_ = false;        // the connect deadline passed
    bool awaitingPong_ = false;    // a ping went out and no pong came back yet
    bool closeRequested_ = false;  // the owner is closing
    bool closeStarted_ = false;    // our close frame is on its way
};

// ----------------------------------------------------------------------------
// [SECTION] TLS contexts: one per extra authority, shared by every wss link
// ----------------------------------------------------------------------------

class TlsContexts {
public:
    static TlsContexts& get() {
        // Never destroyed: io threads still closing at exit may hold contexts.
        static TlsContexts* contexts = new TlsContexts;
        return *contexts;
    }

    // The context for links that trust the system's authorities and extraCaPem.
    // Made on first use, which loads the trust store: only ever called on an io
    // thread. Throws what OpenSSL's set-up throws.
    std::shared_ptr<ssl::context> context(const std::string& extraCaPem) {
        std::lock_guard lock(mutex_);
        for (auto it = made_.begin(); it != made_.end(); ++it) {
            if (it->first != extraCaPem) continue;
            // The most recent use last, so the cap drops the longest unused.
            std::rotate(it, it + 1, made_.end());
            return made_.back().second;
        }
        auto made = std::make_shared<ssl::context>(ssl::context::tls_client);
        made->set_verify_mode(ssl::verify_peer);
        SSL_CTX_set_min_proto_version(made->native_handle(), TLS1_2_VERSION);
        if (!platform::useSystemTrustStore(made->native_handle())) logWarn("Arena-WS: System-Zertifikate nicht lesbar");
        ++loads_.count;
        loads_.lastThread = std::this_thread::get_id();
        if (!extraCaPem.empty()) {
            beast::error_code ec;
            made->add_certificate_authority(net::buffer(extraCaPem), ec);
            if (ec) logWarn("Arena-WS: Zusätzliche Zertifizierungsstelle ungültig: " + ec.message());
        }
        // Links that still use a dropped context keep it alive themselves.
        if (made_.size() >= kMaxContexts) made_.erase(made_.begin());
        made_.emplace_back(extraCaPem, made);
        return made;
    }

    ArenaSocket::TrustStoreLoads loads() const {
        std::lock_guard lock(mutex_);
        return loads_;
    }

private:
    // The client has one; tests make one per stand-in authority.
    static constexpr std::size_t kMaxContexts = 8;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::shared_ptr<ssl::context>>> made_;
    ArenaSocket::TrustStoreLoads loads_;
};

// A wss link: its session is made when it starts on the io thread, so the TLS
// context is fetched (and at its first use made) there, never by the caller of
// connect. Every call reaches it on the io thread, in the order posted.
class TlsLink final : public Link {
public:
    TlsLink(LinkOwner& owner, Url url, const ArenaSocket::Options& options, net::io_context& ioc)
        : owner_(owner), url_(std::move(url)), options_(options), ioc_(ioc) {}

    void start() override {
        std::shared_ptr<ssl::context> context;
        try {
            context = TlsContexts::get().context(options_.extraCaPem);
        } catch (const std::exception& e) {
            logWarn(std::string("Arena-WS Fehler: TLS: ") + e.what());
            owner_.ended(ArenaSocket::Error);
            return;
        }
        ssl::context& tls = *context;
        session_ = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(owner_, std::move(url_), options_,
                                                                                   ioc_, std::move(context), ioc_, tls);
        session_->start();
    }

    void send(std::string text) override {
        if (session_) session_->send(std::move(text));
    }

    void requestClose() override {
        if (session_)
            session_->requestClose();
        else
            owner_.closeFinished();
    }

private:
    LinkOwner& owner_;
    Url url_;
    ArenaSocket::Options options_;
    net::io_context& ioc_;
    std::shared_ptr<Link> session_;
};

}  // namespace

// ----------------------------------------------------------------------------
// [SECTION] Connection: the io thread and the hand-over to ArenaSocket
// ----------------------------------------------------------------------------

struct ArenaSocket::Connection final : LinkOwner {
    // No TLS work here: this runs on the caller of connect, the frame thread.
    Connection(ArenaSocket& socket, const Options& options)
        : owner(&socket), whileOpening(options.whileOpening), closeDeadline(ioc) {}

    void start(const std::string& url, const Options& linkOptions) {
        std::string why;
        const std::optional<Url> parsed = parseUrl(url, why);
        if (!parsed) {
            logWarn("Arena-WS Fehler: " + why);
            ended(ArenaSocket::Error);
            threadDone = true;
            return;
        }
        if (parsed->tls)
            link = std::make_shared<TlsLink>(*this, *parsed, linkOptions, ioc);
        else
            link = std::make_shared<Session<beast::tcp_stream>>(*this, *parsed, linkOptions, ioc, nullptr, ioc);
        // Posted before the thread runs, so it comes before any send or close.
        net::post(ioc, [l = link] { l->start(); });
        thread = std::thread([this] { run(); });
    }

    void run();

    bool send(std::string text) {
        if (!link) return false;
        net::post(ioc, [l = link, t = std::move(text)]() mutable { l->send(std::move(t)); });
        return true;
    }

    // Cuts the connection off from its ArenaSocket: once this returns, no
    // callback touches the socket's state or inbox.
    void detach() {
        std::lock_guard lock(ownerMutex);
        owner = nullptr;
    }

    // Sends what is queued and the close frame; the io thread ends when the
    // close completes or waitSeconds have passed, whichever comes first.
    void beginClose(double waitSeconds) {
        if (!thread.joinable()) return;
        net::post(ioc, [this, l = link, waitSeconds] {
            // Cancels whatever still waits: a hanging connect, a stuck write or an unanswered close.
            closeDeadline.expires_after(after(waitSeconds));
            closeDeadline.async_wait([this](beast::error_code ec) {
                if (!ec) ioc.stop();
            });
            l->requestClose();
        });
    }

    // Any thread; the io thread ends promptly.
    void cutOff() { ioc.stop(); }

    bool finished() const { return threadDone.load() || !thread.joinable(); }

    void join() {
        if (thread.joinable()) thread.join();
    }

    // LinkOwner, called on the io thread.
    void opened() override {
        {
            std::lock_guard lock(ownerMutex);
            if (!owner) return;
            // The flag before the state: the screen reads the state first and
            // the flag after it, so a frame that sees the link open also sees
            // its opening, and one opening gives one join.
            owner->connected.exchange(true);
        }
        if (whileOpening) whileOpening();
        std::lock_guard lock(ownerMutex);
        if (owner) owner->state.exchange(ArenaSocket::Open);
    }

    bool received(std::string&& text) override {
        std::lock_guard lock(ownerMutex);
        if (!owner) return true;  // closing: what still comes in is dropped
        std::lock_guard inboxLock(owner->inboxMutex);
        if (owner->inbox.size() >= owner->options.inboxMaxTexts ||
            owner->inboxBytes + text.size() > owner->options.inboxMaxBytes)
            return false;
        owner->inboxBytes += text.size();
        owner->inbox.push_back(std::move(text));
        return true;
    }

    void ended(int32_t endState) override {
        std::lock_guard lock(ownerMutex);
        if (owner) owner->state.exchange(endState);
    }

    void closeFinished() override { ioc.stop(); }

    std::mutex ownerMutex;
    ArenaSocket* owner;  // guarded by ownerMutex; null once closing
    std::function<void()> whileOpening;
    net::io_context ioc{1};
    net::steady_timer closeDeadline;
    std::shared_ptr<Link> link;
    std::thread thread;
    std::atomic<bool> threadDone{false};
};

// Connections on their way out. Their io threads finish the close handshake on
// their own; one closer thread joins and frees them as they end, so neither
// the wait nor the join falls on the thread that called close.
class ArenaSocketClosers {
public:
    static ArenaSocketClosers& get() {
        // Never destroyed: sockets destroyed with the process's static objects still find it.
        static ArenaSocketClosers* closers = [] {
            auto* made = new ArenaSocketClosers;
            std::atexit([] { get().finish(ArenaSocket::Options{}.closeWaitSeconds, true); });
            return made;
        }();
        return *closers;
    }

    // Takes over a connection whose close has begun; false when it must be
    // closed in place (the process is ending, or no thread could be started).
    bool adopt(std::unique_ptr<ArenaSocket::Connection>& connection) {
        std::lock_guard lock(mutex_);
        if (exiting_) return false;
        if (!closer_.joinable()) {
            stopping_ = false;
            try {
                closer_ = std::thread([this] { reap(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        closing_.push_back(std::move(connection));
        changed_.notify_all();
        return true;
    }

    // From an io thread that has just ended.
    void threadEnded() {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }

    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return closing_.size() + freeing_;
    }

    // Waits at most boundSeconds for the closing links, cuts off the rest and
    // joins every thread, the closer's too.
    void finish(double boundSeconds, bool exiting) {
        std::unique_lock lock(mutex_);
        if (exiting) exiting_ = true;
        if (!closer_.joinable()) return;
        changed_.wait_for(lock, after(boundSeconds), [this] { return closing_.empty() && freeing_ == 0; });
        for (auto& connection : closing_) connection->cutOff();
        stopping_ = true;
        changed_.notify_all();
        std::thread closer = std::move(closer_);
        lock.unlock();
        closer.join();
    }

private:
    void reap() {
        std::unique_lock lock(mutex_);
        for (;;) {
            std::vector<std::unique_ptr<ArenaSocket::Connection>> ended;
            for (auto it = closing_.begin(); it != closing_.end();) {
                if ((*it)->finished()) {
                    ended.push_back(std::move(*it));
                    it = closing_.erase(it);
                } else {
                    ++it;
                }
            }
            if (!ended.empty()) {
                const std::size_t taken = ended.size();
                freeing_ += taken;
                lock.unlock();
                for (auto& connection : ended) connection->join();
                ended.clear();
                lock.lock();
                freeing_ -= taken;
                changed_.notify_all();
                continue;
            }
            if (stopping_ && closing_.empty()) return;
            changed_.wait(lock);
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<ArenaSocket::Connection>> closing_;
    std::size_t freeing_ = 0;  // taken out of closing_, being joined and freed
    std::thread closer_;
    bool stopping_ = false;
    bool exiting_ = false;
};

void ArenaSocket::Connection::run() {
    for (;;) {
        try {
            ioc.run();
            break;
        } catch (const std::exception& e) {
            logWarn(std::string("Arena-WS: Fehler im Netz-Thread: ") + e.what());
        } catch (...) {
            logWarn("Arena-WS: Fehler im Netz-Thread");
        }
    }
    threadDone = true;
    ArenaSocketClosers::get().threadEnded();
}

// ----------------------------------------------------------------------------
// [SECTION] ArenaSocket
// ----------------------------------------------------------------------------

std::string arenaOrigin(const std::string& url) {
    std::string origin = url;
    if (origin.rfind("wss://", 0) == 0) origin = "https://" + origin.substr(6);
    else if (origin.rfind("ws://", 0) == 0) origin = "http://" + origin.substr(5);
    if (const auto scheme = origin.find("://"); scheme != std::string::npos) {
        if (const auto slash = origin.find('/', scheme + 3); slash != std::string::npos) origin.erase(slash);
    }
    return origin;
}

ArenaSocket::ArenaSocket() : ArenaSocket(Options{}) {}

ArenaSocket::ArenaSocket(Options opts) : options(std::move(opts)) {
    // The process-wide network set-up, once: a peer that goes away must show
    // as a failed write, not end the client.
    static std::once_flag networkReady;
    std::call_once(networkReady, platform::ignoreBrokenPipeSignal);
}

ArenaSocket::~ArenaSocket() { close(); }

void ArenaSocket::connect(const std::string& url) {
    close();
    auto connection = std::make_unique<Connection>(*this, options);
    state.exchange(Connecting);
    logInfo("Arena-WS verbinde: " + url);
    connection->start(url, options);
    ws = std::move(connection);
}

void ArenaSocket::endConnection() {
    if (ws) {
        ws->detach();
        ws->beginClose(options.closeWaitSeconds);
        // In place only when the link has ended already or the process is ending;
        // the close deadline bounds the join.
        if (ws->finished() || !ArenaSocketClosers::get().adopt(ws)) ws->join();
        ws.reset();
    }
    state.exchange(Idle);
}

void ArenaSocket::close() {
    endConnection();
    std::lock_guard lock(inboxMutex);
    inbox.clear();
    inboxBytes = 0;
}

void ArenaSocket::close(std::vector<std::string>& unread) {
    endConnection();
    unread.clear();
    std::lock_guard lock(inboxMutex);
    unread.reserve(inbox.size());
    for (std::string& text : inbox) unread.push_back(std::move(text));
    inbox.clear();
    inboxBytes = 0;
}

bool ArenaSocket::takeConnected() {
    const bool taken = connected.exchange(false);
    if (options.afterTakeConnected) options.afterTakeConnected();
    return taken;
}

void ArenaSocket::takeTexts(std::size_t max, std::vector<std::string>& texts) {
    texts.clear();
    std::lock_guard lock(inboxMutex);
    const std::size_t take = std::min(max, inbox.size());
    for (std::size_t i = 0; i < take; ++i) {
        inboxBytes -= inbox.front().size();
        texts.push_back(std::move(inbox.front()));
        inbox.pop_front();
    }
}

nlohmann::json ArenaSocket::parseMessage(std::string_view text) { return parseJsonObject(text, kMaxDepth); }

std::vector<nlohmann::json> ArenaSocket::poll(std::size_t max) {
    std::vector<std::string> texts;
    takeTexts(max, texts);
    std::vector<nlohmann::json> out;
    out.reserve(texts.size());
    for (const std::string& text : texts) {
        nlohmann::json value = parseMessage(text);
        if (value.is_object()) out.push_back(std::move(value));
    }
    return out;
}

bool ArenaSocket::send(const nlohmann::json& msg) {
    if (!ws || state.load() != Open) return false;
    // Invalid UTF-8 in a text is replaced rather than thrown over.
    return ws->send(msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::size_t ArenaSocket::pending() const {
    std::lock_guard lock(inboxMutex);
    return inbox.size();
}

void ArenaSocket::finishClosing(double boundSeconds) { ArenaSocketClosers::get().finish(boundSeconds, false); }

std::size_t ArenaSocket::closingLinks() { return ArenaSocketClosers::get().count(); }

ArenaSocket::TrustStoreLoads ArenaSocket::trustStoreLoads() { return TlsContexts::get().loads(); }
