#pragma once
// The local stand-in for the arena server: a websocket server on 127.0.0.1
// (ws:// or wss:// with a certificate made in-process, permessage-deflate on
// or off) that records what clients send and does what a test scripts: push
// texts, answer received texts from a handler, close with a code, drop the TCP
// link, refuse the upgrade, withhold pongs or the answer to a close. It runs in-process for tests and as
// the program vlm_arena_standin. Fixtures only: it plays no game.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standin {

struct ArenaFrame {
    enum class Kind { Text, Binary, Ping, Pong, Close };
    Kind kind = Kind::Text;
    std::string text;   // payload; the reason of a close frame
    int closeCode = 0;  // close frames only
    std::chrono::steady_clock::time_point at;
};

struct ArenaConnection {
    int id = 0;
    std::string target;                               // "/socket.io/?a=1"
    std::multimap<std::string, std::string> headers;  // of the upgrade request, names lower-cased
    bool upgraded = false;                            // false when refused or before the handshake ended
    std::vector<ArenaFrame> frames;                   // received, in arrival order
    int closeCode = 0;                                // of the client's close frame; 0 when none came
    std::string closeReason;
    bool ended = false;  // the TCP link is gone

    // The received text frames, in order.
    std::vector<std::string> texts() const;
};

// A text the server sends after a delay.
struct ArenaPush {
    std::chrono::milliseconds after{0};
    std::string text;
};

class ArenaServer {
public:
    struct Options {
        bool tls = false;
        bool deflate = true;
        // What the server certificate is valid for.
        std::vector<std::string> certificateNames{"localhost", "127.0.0.1"};
    };

    ArenaServer();
    explicit ArenaServer(Options options);
    ~ArenaServer();  // drops every link and joins
    ArenaServer(const ArenaServer&) = delete;
    ArenaServer& operator=(const ArenaServer&) = delete;

    // Binds 127.0.0.1 only; port 0 picks a free one. False when the port is taken.
    bool start(int port = 0);
    // Drops every link without a close frame, as a killed server would.
    void stop();
    int port() const;
    // "ws://127.0.0.1:<port>" or "wss://…" followed by target.
    std::string url(const std::string& target = "/socket.io/") const;
    // The certificate authority a wss client must trust; empty for ws.
    std::string caPem() const;

    // Called on the server's thread for every received text; what it returns is sent back.
    using Handler = std::function<std::vector<ArenaPush>(int connection, const std::string& text)>;
    void onText(Handler handler);
    // Upgrade requests are answered with this HTTP status; 0 accepts them again.
    void refuseUpgrades(int httpStatus);
    // While set, upgrade requests are read and recorded but not answered;
    // clearing it answers those waiting.
    void holdUpgrades(bool hold);
    // While set, the server reads nothing, so client pings go unanswered;
    // clearing it reads what has piled up.
    void withholdPongs(bool withhold);
    // Links upgraded while set read the client's frames one by one and record
    // them, but never answer a close (nor a ping), so the client's close
    // handshake waits until it gives up and drops the link. They take no
    // permessage-deflate and, instead of closing with a code, drop.
    void withholdCloseAnswers(bool withhold);

    // False when the connection is unknown or gone.
    bool push(int connection, std::string text, std::chrono::milliseconds after = {});
    bool pushMany(int connection, std::vector<std::string> texts);
    bool ping(int connection);
    bool closeWith(int connection, int code, const std::string& reason);
    // Closes the TCP link without a close frame.
    bool drop(int connection);

    std::vector<ArenaConnection> connections() const;
    std::optional<ArenaConnection> connection(int id) const;
    // Waits until check holds for the records, at most timeout; true when it held.
    bool waitFor(const std::function<bool(const std::vector<ArenaConnection>&)>& check,
                 std::chrono::milliseconds timeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace standin
