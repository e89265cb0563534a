#pragma once
// The arena's websocket link (ws:// or wss://) to the arena server. It knows
// nothing of the message types: it opens and closes the link, reports its
// state, keeps received texts in an inbox that the main thread drains once per
// frame, and sends JSON objects as single text frames.
//
// Each connection runs every stream operation on one io thread of its own; the
// main thread only posts to it. A closed connection finishes its close
// handshake on a closer thread, so a peer that never answers holds no frame.
// The websocket library stays inside ArenaSocket.cpp, so including this header
// costs nothing of it.

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class ArenaSocket {
public:
    enum State : int32_t { Idle = 0, Connecting = 1, Open = 2, Closed = 3, Error = 4 };

    struct Options {
        double pingIntervalSeconds = 25.0;
        // Resolve, connect, TLS and upgrade together.
        double connectTimeoutSeconds = 60.0;
        // How long a closing link is given for queued frames and the close handshake.
        double closeWaitSeconds = 2.0;
        // Past either cap the link is closed with 1008 and the screen reconnects.
        std::size_t inboxMaxTexts = 8192;
        std::size_t inboxMaxBytes = std::size_t{8} << 20;
        // Past either cap of the frames waiting to be written the link is
        // closed with 1008 as well: the peer has stopped reading.
        std::size_t outboxMaxTexts = 8192;
        std::size_t outboxMaxBytes = std::size_t{8} << 20;
        // A larger message ends the link with 1009.
        std::size_t maxMessageBytes = std::size_t{4} << 20;
        // PEM of a certificate authority trusted besides the system's (tests).
        std::string extraCaPem;
        // Runs on the io thread when a link opens, after the connected flag is
        // set and before the state reads open (tests hold the link there).
        std::function<void()> whileOpening;
        // Runs on the caller's thread at the end of takeConnected (tests let a
        // link open between the screen's read of the state and of the flag).
        std::function<void()> afterTakeConnected;
    };

    // The loads of the system's trust store so far, and the thread of the last.
    struct TrustStoreLoads {
        std::size_t count = 0;
        std::thread::id lastThread;
    };

    ArenaSocket();
    explicit ArenaSocket(Options options);
    ~ArenaSocket();
    ArenaSocket(const ArenaSocket&) = delete;
    ArenaSocket& operator=(const ArenaSocket&) = delete;

    // Options for the links opened from now on.
    void configure(Options next) { options = std::move(next); }
    // Closes any current link and makes one attempt to open url; the outcome
    // shows in state (2 open, 4 failed) and in the log.
    void connect(const std::string& url);
    // Returns at once and leaves the rest to a closer thread: it sends what was
    // queued, closes with 1000 "Normal closure" (waiting at most
    // closeWaitSeconds for the peer) and ends the connection's io thread.
    // Afterwards nothing of the old connection reaches this object, the inbox
    // is empty and the state is idle; connect may follow at once.
    void close();
    // close, handing the texts the link had received and nobody had taken yet
    // (the inbox: at most its caps) to unread, oldest first, instead of
    // dropping them.
    void close(std::vector<std::string>& unread);
    // True once per opened connection.
    bool takeConnected();
    // At most max texts from the front of the inbox, those that are JSON
    // objects no deeper than 256 levels; the others are dropped.
    std::vector<nlohmann::json> poll(std::size_t max);
    // poll in two steps, for a caller that applies each message before it
    // parses the next: takeTexts moves at most max texts from the front of the
    // inbox into texts (emptied first, its storage kept), and parseMessage turns
    // one into its JSON object, or null for a text that poll would drop.
    void takeTexts(std::size_t max, std::vector<std::string>& texts);
    static nlohmann::json parseMessage(std::string_view text);
    // Queues msg as one compact text frame; true when the link is open.
    bool send(const nlohmann::json& msg);
    // Texts waiting in the inbox.
    std::size_t pending() const;

    // For the end of the process: waits at most boundSeconds for the links
    // still closing, then cuts the rest off and joins their threads. It runs
    // again on exit; from then on close works in place (bounded by
    // closeWaitSeconds), so no thread outlives the process's static objects.
    static void finishClosing(double boundSeconds);
    // Links whose close is still running on a closer thread.
    static std::size_t closingLinks();
    // wss links share one TLS context per extra authority, made on the io
    // thread of the first link that needs it: loading the trust store takes
    // tens of milliseconds, which the caller of connect never waits for.
    static TrustStoreLoads trustStoreLoads();

    // Read by the screen; 2 is open.
    std::atomic<int32_t> state{Idle};

private:
    struct Connection;
    friend class ArenaSocketClosers;

    // Ends the current connection; from then on nothing reaches the inbox.
    void endConnection();

    std::unique_ptr<Connection> ws;
    std::atomic<bool> connected{false};
    mutable std::mutex inboxMutex;
    std::deque<std::string> inbox;
    std::size_t inboxBytes = 0;  // guarded by inboxMutex
    Options options;
};

// The Origin header sent with the upgrade: ws:// becomes http://, wss://
// becomes https://, and everything from the first '/' after "://" is cut.
std::string arenaOrigin(const std::string& url);
