// The arena link against the stand-in arena server on loopback, for ws and
// wss, with permessage-deflate on and off; and its capped write queue.

#include "arena/core/ArenaSocket.h"
#include "arena/core/JsonReaders.h"
#include "tests/standin/ArenaCertificates.h"
#include "tests/standin/ArenaRules.h"
#include "tests/standin/ArenaStandIn.h"
#include "tests/support/DeadPort.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using standin::ArenaConnection;
using standin::ArenaFrame;
using standin::ArenaServer;
using testing_support::LogCapture;

// Generous: these hold on a machine busy with other builds.
constexpr auto kWait = 30s;

// Polls about every 2 ms until the check holds or the time is up. The steady clock keeps the limit
// right when the system time is changed.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds timeout = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!check()) {
        // One last look after the deadline: on a busy machine the thread may have slept past it
        // while the condition came true.
        if (std::chrono::steady_clock::now() > deadline) return check();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Fixes the rewriting of a link address into an origin: wss becomes https, ws becomes http, and
// path and query go. The colons inside a bracketed IPv6 host must not be mistaken for the one
// before the port.
TEST(ArenaOrigin, KeepsSchemeHostAndPortOnly) {
    const struct {
        const char* url;
        const char* origin;
    } cases[] = {
        {"wss://arena.example.org:8443/ws/?token=abc&x=1", "https://arena.example.org:8443"},
        {"ws://127.0.0.1:3000/socket.io/", "http://127.0.0.1:3000"},
        {"ws://arena.example.org", "http://arena.example.org"},
        {"http://host:81/path/more", "http://host:81"},   // neither prefix: only cut
        {"host:81/path", "host:81/path"},                 // no "://": taken unchanged
        {"wss://[::1]:9000/a", "https://[::1]:9000"},
    };
    for (const auto& c : cases) EXPECT_EQ(arenaOrigin(c.url), c.origin) << c.url;
}

// One combination of transport and compression; the tests of ArenaLink run once for each of the
// four.
struct Flavour {
    bool tls;
    bool deflate;
};

// Found by gtest through the argument's type, so a failure names the flavour in words instead of
// printing its raw bytes.
void PrintTo(const Flavour& f, std::ostream* out) {
    *out << (f.tls ? "wss" : "ws") << (f.deflate ? " with deflate" : " without deflate");
}

// Becomes the end of the test's name, where gtest wants letters and digits and no duplicates: tls
// without deflate gives "WssPlain".
std::string flavourName(const testing::TestParamInfo<Flavour>& info) {
    return std::string(info.param.tls ? "Wss" : "Ws") + (info.param.deflate ? "Deflate" : "Plain");
}

// A stand-in arena server per test, and links opened against it.
class ArenaServerTest {
protected:
    // A failed ASSERT leaves only this function. That is enough when it is called from SetUp,
    // because gtest skips the test body after a fatal failure there.
    void startServer(bool tls, bool deflate) {
        ArenaServer::Options options;
        options.tls = tls;
        options.deflate = deflate;
        server = std::make_unique<ArenaServer>(options);
        ASSERT_TRUE(server->start());
    }

    // Needs a started server, as the options take over its authority; without that a wss link
    // would not accept the certificate.
    ArenaSocket::Options linkOptions() const {
        ArenaSocket::Options o;
        o.extraCaPem = server->caPem();
        return o;
    }

    // Connects and waits until both ends see the link open; returns the server's connection id.
    int open(ArenaSocket& socket, const std::string& target = "/socket.io/") {
        // Counted before connecting, so that the wait below accepts only a new record: with one
        // earlier connection the list must have grown to two. The id stays 0 if none appears.
        const std::size_t before = server->connections().size();
        socket.connect(server->url(target));
        EXPECT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Open; }))
            << "state " << socket.state.load();
        int id = 0;
        // The client can be open before the server has noted the upgrade, so the server's side is
        // waited for separately.
        EXPECT_TRUE(server->waitFor(
            [&](const std::vector<ArenaConnection>& all) {
                if (all.size() <= before || !all.back().upgraded) return false;
                id = all.back().id;
                return true;
            },
            kWait));
        return id;
    }

    std::unique_ptr<ArenaServer> server;
};

class ArenaLink : public testing::TestWithParam<Flavour>, protected ArenaServerTest {
protected:
    void SetUp() override { startServer(GetParam().tls, GetParam().deflate); }
};

TEST_P(ArenaLink, UpgradeCarriesOriginHostTargetAndOffersDeflate) {
    ArenaSocket socket(linkOptions());
    // The query belongs to the request and must arrive; the part after # must be cut off before
    // sending.
    const int id = open(socket, "/socket.io/?EIO=4&room=7#frag");
    const auto rec = server->connection(id);
    ASSERT_TRUE(rec);
    const std::string port = std::to_string(server->port());
    // Gives a visible placeholder for a missing header, so a failed comparison shows what was
    // absent.
    auto header = [&](const char* name) {
        auto it = rec->headers.find(name);
        return it == rec->headers.end() ? std::string("<none>") : it->second;
    };
    EXPECT_EQ(header("origin"), std::string(GetParam().tls ? "https" : "http") + "://127.0.0.1:" + port);
    EXPECT_EQ(header("host"), "127.0.0.1:" + port);
    EXPECT_EQ(rec->target, "/socket.io/?EIO=4&room=7");
    // Offered whether or not this server takes it; the link works either way.
    EXPECT_NE(header("sec-websocket-extensions").find("permessage-deflate"), std::string::npos);
}

// The limit of poll counts texts taken from the inbox, not objects returned. Two of the 40 texts
// are no JSON objects and must vanish without disturbing the order of the others.
TEST_P(ArenaLink, PollTakesAtMostMaxAndDropsWhatIsNoObject) {
    ArenaSocket socket(linkOptions());
    const int id = open(socket);
    std::vector<std::string> texts;
    for (int i = 0; i < 40; ++i) {
        if (i == 5) texts.push_back("[1,2,3]");
        else if (i == 17) texts.push_back("not json {");
        else texts.push_back(json{{"t", "n"}, {"i", i}}.dump());
    }
    ASSERT_TRUE(server->pushMany(id, texts));
    ASSERT_TRUE(eventually([&] { return socket.pending() == 40; })) << socket.pending();

    const std::vector<json> first = socket.poll(32);
    // 40 - 32 = 8 texts remain. Numbers 5 and 17 were among the 32 taken, so only 30 objects come
    // back.
    EXPECT_EQ(socket.pending(), 8u);
    ASSERT_EQ(first.size(), 30u);
    std::vector<int> order;
    for (const json& m : first) order.push_back(m["i"].get<int>());
    // The second call asks for more than is there and gets the last 8.
    for (const json& m : socket.poll(32)) order.push_back(m["i"].get<int>());
    std::vector<int> expected;
    for (int i = 0; i < 40; ++i)
        if (i != 5 && i != 17) expected.push_back(i);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(socket.pending(), 0u);
}

TEST_P(ArenaLink, PollRefusesTextsNestedTooDeep) {
    ArenaSocket socket(linkOptions());
    const int id = open(socket);
    auto nested = [](int levels) {
        return R"({"t":"chat","n":)" + std::string(static_cast<std::size_t>(levels), '[') + "1" +
               std::string(static_cast<std::size_t>(levels), ']') + "}";
    };
    ASSERT_TRUE(server->pushMany(id, {nested(255), nested(256), nested(5000)}));
    // All three count as pending: depth is judged when poll reads a text, not when it arrives.
    ASSERT_TRUE(eventually([&] { return socket.pending() == 3; }));
    const std::vector<json> kept = socket.poll(32);
    ASSERT_EQ(kept.size(), 1u);  // the object itself is a level: 1 + 255 fit, 1 + 256 do not
    EXPECT_TRUE(jsonDeeperThan(kept.front(), 255));
    EXPECT_FALSE(jsonDeeperThan(kept.front(), 256));
}

// Covers two states in which send must refuse, never connected and failed, and then shows on a
// working link that neither text was put aside.
TEST_P(ArenaLink, SendBeforeOpenIsRefusedAndNothingIsQueued) {
    ArenaSocket socket(linkOptions());
    EXPECT_FALSE(socket.send(json{{"t", "never connected"}}));
    server->refuseUpgrades(403);
    socket.connect(server->url());
    ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Error; }));
    EXPECT_FALSE(socket.send(json{{"t", "after a refusal"}}));
    // Zero turns the refusals off again, so the same socket can now open.
    server->refuseUpgrades(0);
    const int id = open(socket);
    ASSERT_TRUE(socket.send(json{{"t", "late"}}));
    ASSERT_TRUE(server->waitFor(
        [&](const std::vector<ArenaConnection>& all) { return !all.back().texts().empty(); }, kWait));
    // Nothing refused was kept for later.
    for (const ArenaConnection& c : server->connections())
        EXPECT_EQ(c.texts(), c.id == id ? std::vector<std::string>{R"({"t":"late"})"} : std::vector<std::string>{});
}

// Separates the two halves of the upgrade: the request has reached the server, but its answer is
// held back.
TEST_P(ArenaLink, AHeldUpgradeKeepsTheLinkOpeningUntilReleased) {
    ArenaSocket socket(linkOptions());
    server->holdUpgrades(true);
    socket.connect(server->url());
    // A recorded target shows that the server has read the request. Only then does the state tell
    // something about waiting for the answer.
    ASSERT_TRUE(server->waitFor(
        [](const std::vector<ArenaConnection>& all) { return !all.empty() && !all.back().target.empty(); }, kWait));
    EXPECT_EQ(socket.state.load(), ArenaSocket::Connecting);
    EXPECT_FALSE(server->connections().back().upgraded);
    server->holdUpgrades(false);
    ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Open; })) << socket.state.load();
    // The server records the upgrade once its answer is written, which may be after the client read it.
    EXPECT_TRUE(server->waitFor([](const std::vector<ArenaConnection>& all) { return all.back().upgraded; }, kWait));
}

// takeConnected reports an opening once and then resets itself. The second open runs on a link
// that is still open, so a reconnection must raise the report anew.
TEST_P(ArenaLink, ConnectedIsTakenOncePerOpen) {
    ArenaSocket socket(linkOptions());
    open(socket);
    EXPECT_TRUE(socket.takeConnected());
    EXPECT_FALSE(socket.takeConnected());
    EXPECT_FALSE(socket.takeConnected());
    open(socket);
    EXPECT_TRUE(socket.takeConnected());
    EXPECT_FALSE(socket.takeConnected());
}

// Calling connect on an open link replaces it: the old one gets a proper close, and texts not yet
// read are dropped.
TEST_P(ArenaLink, ConnectWhileOpenClosesNormallyAndEmptiesTheInbox) {
    ArenaSocket socket(linkOptions());
    const int first = open(socket);
    ASSERT_TRUE(server->pushMany(first, {R"({"t":"a"})", R"({"t":"b"})"}));
    ASSERT_TRUE(eventually([&] { return socket.pending() == 2; }));

    socket.connect(server->url());
    // Checked without waiting, because the inbox must already be empty when connect returns;
    // otherwise old texts could be taken for those of the new link.
    EXPECT_EQ(socket.pending(), 0u);
    ASSERT_TRUE(server->waitFor(
        [&](const std::vector<ArenaConnection>& all) { return !all.empty() && all.front().closeCode != 0; }, kWait));
    const auto rec = server->connection(first);
    EXPECT_EQ(rec->closeCode, 1000);
    EXPECT_EQ(rec->closeReason, "Normal closure");
    EXPECT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Open; }));
}

// close follows directly on two sends, so those texts may still be waiting to be written. They
// must go out first, in order, with the close frame behind them.
TEST_P(ArenaLink, CloseSendsQueuedTextsBeforeTheCloseFrame) {
    ArenaSocket socket(linkOptions());
    const int id = open(socket);
    ASSERT_TRUE(socket.send(json{{"t", "first"}, {"text", "ä ✓"}}));
    ASSERT_TRUE(socket.send(json{{"t", "second"}}));
    socket.close();
    // The caller sees Idle as soon as close returns, although the server may not have read the
    // close frame yet.
    EXPECT_EQ(socket.state.load(), ArenaSocket::Idle);
    ASSERT_TRUE(server->waitFor(
        [&](const std::vector<ArenaConnection>& all) { return all.back().closeCode != 0; }, kWait));
    const auto rec = server->connection(id);
    std::vector<std::string> seen;
    // Texts and the close go into one list in the order of reading, so a text arriving after the
    // close frame would fail the comparison.
    for (const ArenaFrame& f : rec->frames) {
        if (f.kind == ArenaFrame::Kind::Text) seen.push_back(f.text);
        if (f.kind == ArenaFrame::Kind::Close) seen.push_back("close " + std::to_string(f.closeCode) + " " + f.text);
    }
    const std::vector<std::string> expected = {R"({"t":"first","text":"ä ✓"})", R"({"t":"second"})",
                                               "close 1000 Normal closure"};
    EXPECT_EQ(seen, expected);
}

// The server goes away without a close frame. 1006 is the code WebSocket reserves for reporting
// that locally; it is never sent over the link.
TEST_P(ArenaLink, KilledServerLeavesTheLinkClosedWith1006) {
    LogCapture log;
    ArenaSocket socket(linkOptions());
    open(socket);
    server->stop();
    ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Closed; })) << socket.state.load();
    // Waited for separately, since the state may change a moment before the line is logged.
    EXPECT_TRUE(eventually([&] { return log.contains("Arena-WS geschlossen: 1006"); })) << log.all();
}

TEST_P(ArenaLink, WithheldPongsCloseTheLinkWith1011) {
    LogCapture log;
    ArenaSocket::Options options = linkOptions();
    // Short, so that the missing pong is noticed soon; the test would otherwise last as long as
    // the normal interval.
    options.pingIntervalSeconds = 0.2;
    options.closeWaitSeconds = 30.0;  // the server answers the close only once it reads again
    ArenaSocket socket(options);
    server->withholdPongs(true);
    const int id = open(socket);
    ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Closed; })) << socket.state.load();
    EXPECT_TRUE(log.contains("Arena-WS geschlossen: 1011 Ping timeout")) << log.all();

    // Until now the server has read nothing. Once it reads again it finds the pings and the close
    // frame with the reason given.
    server->withholdPongs(false);
    ASSERT_TRUE(server->waitFor(
        [&](const std::vector<ArenaConnection>& all) { return all.back().closeCode != 0; }, kWait));
    const auto rec = server->connection(id);
    EXPECT_EQ(rec->closeCode, 1011);
    EXPECT_EQ(rec->closeReason, "Ping timeout");
    int pings = 0;
    // The comparison yields 0 or 1, so the sum is the number of pings recorded.
    for (const ArenaFrame& f : rec->frames) pings += f.kind == ArenaFrame::Kind::Ping;
    EXPECT_GE(pings, 1);
}

// An HTTP refusal in place of the upgrade is an Error and not Closed, because the link was never
// open.
TEST_P(ArenaLink, RefusedUpgradeIsAnErrorLoggedOnce) {
    LogCapture log;
    server->refuseUpgrades(403);
    ArenaSocket socket(linkOptions());
    socket.connect(server->url());
    ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Error; })) << socket.state.load();
    EXPECT_FALSE(socket.send(json{{"t", "x"}}));
    // Closing a failed link must not report the failure again, which the count below shows.
    socket.close();
    EXPECT_EQ(log.count("Arena-WS Fehler: "), 1) << log.all();
    EXPECT_TRUE(log.contains("Arena-WS verbinde: " + server->url())) << log.all();
}

TEST_P(ArenaLink, ServerPingsAreAnswered) {
    ArenaSocket socket(linkOptions());
    const int id = open(socket);
    // The server's ping needs no help from the test: neither poll nor send is called, and the pong
    // must still come.
    ASSERT_TRUE(server->ping(id));
    EXPECT_TRUE(server->waitFor(
        [&](const std::vector<ArenaConnection>& all) {
            for (const ArenaFrame& f : all.back().frames)
                if (f.kind == ArenaFrame::Kind::Pong) return true;
            return false;
        },
        kWait));
}

// Code and reason come from the server and must appear unchanged in the log, as the screen's only
// trace of why the link ended.
TEST_P(ArenaLink, ServerCloseCodeAndReasonAreReported) {
    LogCapture log;
    ArenaSocket socket(linkOptions());
    const int id = open(socket);
    ASSERT_TRUE(server->closeWith(id, 4001, "Arena wird neu gestartet"));
    ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Closed; }));
    EXPECT_TRUE(eventually([&] { return log.contains("Arena-WS geschlossen: 4001 Arena wird neu gestartet"); }))
        << log.all();
}

TEST_P(ArenaLink, AFloodPastTheInboxCapClosesWith1008Once) {
    LogCapture log;
    ArenaSocket::Options options = linkOptions();
    options.inboxMaxTexts = 100;
    ArenaSocket socket(options);
    const int id = open(socket);
    // 150 texts against a cap of 100: the 101st no longer fits and ends the link.
    std::vector<std::string> flood(150, R"({"t":"state","id":5,"x":1,"z":2})");
    ASSERT_TRUE(server->pushMany(id, flood));
    ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Closed; })) << socket.state.load();
    EXPECT_EQ(socket.pending(), 100u);  // what fitted stays for the screen until it reconnects
    ASSERT_TRUE(server->waitFor(
        [&](const std::vector<ArenaConnection>& all) { return all.back().closeCode != 0; }, kWait));
    EXPECT_EQ(server->connection(id)->closeCode, 1008);
    EXPECT_EQ(server->connection(id)->closeReason, "Inbox overflow");
    // Fifty texts are over the cap, but the warning must not be repeated for them.
    EXPECT_EQ(log.count("WARN  Arena-WS Eingang voll"), 1) << log.all();
}

// Three texts of a little over 20 KiB make about 60 KiB and fit into 64 KiB. The fourth would
// bring it to about 80 KiB, so the link closes with three texts kept.
TEST_P(ArenaLink, TheInboxIsCappedInBytesToo) {
    ArenaSocket::Options options = linkOptions();
    options.inboxMaxBytes = 64 * 1024;
    ArenaSocket socket(options);
    const int id = open(socket);
    const std::string big = json{{"t", "chat"}, {"text", std::string(20 * 1024, 'x')}}.dump();
    ASSERT_TRUE(server->pushMany(id, {big, big, big, big}));
    ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Closed; })) << socket.state.load();
    EXPECT_EQ(socket.pending(), 3u);
}

TEST_P(ArenaLink, AMessageAboveTheLimitEndsTheLinkWith1009) {
    ArenaSocket::Options options = linkOptions();
    // The text below is 200 KiB long but one repeated letter, so compressed it is far smaller than
    // this limit. Measuring the compressed size would let it through.
    options.maxMessageBytes = 64 * 1024;
    ArenaSocket socket(options);
    const int id = open(socket);
    // Compressible: with deflate the limit must hold for the inflated size.
    ASSERT_TRUE(server->push(id, json{{"t", "chat"}, {"text", std::string(200 * 1024, 'a')}}.dump()));
    ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Closed; })) << socket.state.load();
    // The oversized text is dropped whole; no part of it reaches the inbox.
    EXPECT_EQ(socket.pending(), 0u);
    ASSERT_TRUE(server->waitFor(
        [&](const std::vector<ArenaConnection>& all) { return all.back().closeCode != 0; }, kWait));
    // 1009 is the WebSocket code for a message too big to process.
    EXPECT_EQ(server->connection(id)->closeCode, 1009);
}

// Texts on their way when close is called must not turn up in the inbox later, nor may a late end
// of the old link change the state.
TEST_P(ArenaLink, AfterCloseNothingArrivesAndTheStateStaysIdle) {
    ArenaSocket socket(linkOptions());
    const int id = open(socket);
    // Still streaming in while the link closes.
    ASSERT_TRUE(server->pushMany(id, std::vector<std::string>(3000, R"({"t":"state","id":9})")));
    ASSERT_TRUE(eventually([&] { return socket.pending() > 0; }));
    socket.close();
    EXPECT_EQ(socket.pending(), 0u);
    EXPECT_EQ(socket.state.load(), ArenaSocket::Idle);
    // Once the server sees the connection ended, nothing more can come over it, so the checks
    // repeated below are final.
    ASSERT_TRUE(server->waitFor([&](const std::vector<ArenaConnection>& all) { return all.back().ended; }, kWait));
    EXPECT_EQ(socket.pending(), 0u);
    EXPECT_EQ(socket.state.load(), ArenaSocket::Idle);
    EXPECT_TRUE(socket.poll(32).empty());
}

// For a caller that still acts on some of them: what the inbox held, in
// order, no more than its cap, and nothing of the link afterwards.
TEST_P(ArenaLink, CloseCanHandBackWhatTheInboxHeld) {
    ArenaSocket::Options options = linkOptions();
    options.inboxMaxTexts = 100;
    ArenaSocket socket(options);
    const int id = open(socket);
    std::vector<std::string> flood;
    for (int i = 0; i < 150; ++i) flood.push_back(json{{"t", "n"}, {"i", i}}.dump());
    ASSERT_TRUE(server->pushMany(id, flood));
    ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Closed; })) << socket.state.load();
    // Holds an entry beforehand to show that close replaces the contents and does not append to
    // them.
    std::vector<std::string> unread{"left from before"};
    socket.close(unread);
    // The link has already closed itself because of the overflow, yet the 100 texts that fitted
    // are still there to be handed over.
    ASSERT_EQ(unread.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(unread[static_cast<std::size_t>(i)], flood[static_cast<std::size_t>(i)]);
    EXPECT_EQ(socket.pending(), 0u);
    EXPECT_EQ(socket.state.load(), ArenaSocket::Idle);

    // Closing an open link that is still streaming: what came before the close, nothing after.
    const int second = open(socket);
    ASSERT_TRUE(server->pushMany(second, std::vector<std::string>(3000, R"({"t":"state","id":9})")));
    ASSERT_TRUE(eventually([&] { return socket.pending() > 0; }));
    socket.close(unread);
    // The vector still held 100 texts from before. If close appended, the number would now be
    // above 100 and the next check would fail.
    EXPECT_FALSE(unread.empty());
    EXPECT_LE(unread.size(), 100u);
    ASSERT_TRUE(server->waitFor([&](const std::vector<ArenaConnection>& all) { return all.back().ended; }, kWait));
    EXPECT_EQ(socket.pending(), 0u);
}

// Texts leave the inbox from the front, oldest first, as many as asked for;
// the rest stay in their order, and the inbox's byte count follows (a new
// text still fits).
TEST_P(ArenaLink, TakesTextsFromTheFrontAndFreesTheirBytes) {
    // The sizes are chosen around the cap of 400 bytes. A small text has 19 bytes, so eight take
    // 152; a big one has 172, so two take 344. Together they would come to 496, more than is
    // allowed.
    ArenaSocket::Options options = linkOptions();
    options.inboxMaxBytes = 400;
    ArenaSocket socket(options);
    const int id = open(socket);
    std::vector<std::string> texts;
    for (int i = 0; i < 8; ++i) texts.push_back(json{{"t", "state"}, {"i", i}}.dump());
    ASSERT_TRUE(server->pushMany(id, texts));
    ASSERT_TRUE(eventually([&] { return socket.pending() == texts.size(); }));
    std::vector<std::string> taken{"left from before"};
    // Takes the three oldest and overwrites what the vector held; the five others keep their order
    // for the next call.
    socket.takeTexts(3, taken);
    EXPECT_EQ(taken, (std::vector<std::string>(texts.begin(), texts.begin() + 3)));
    // A number larger than the inbox means everything that is there.
    socket.takeTexts(std::numeric_limits<std::size_t>::max(), taken);
    EXPECT_EQ(taken, (std::vector<std::string>(texts.begin() + 3, texts.end())));
    EXPECT_EQ(socket.pending(), 0u);

    // Near the byte cap only if what left was not subtracted.
    std::vector<std::string> big(2, json{{"t", "state"}, {"pad", std::string(150, 'x')}}.dump());
    ASSERT_TRUE(server->pushMany(id, big));
    ASSERT_TRUE(eventually([&] { return socket.pending() == 2u; }));
    socket.takeTexts(std::numeric_limits<std::size_t>::max(), taken);
    EXPECT_EQ(taken.size(), 2u);
    // The same pair once more. If the first 344 bytes were still counted, the sum would be 688 and
    // the link would close instead of staying open.
    ASSERT_TRUE(server->pushMany(id, big));
    ASSERT_TRUE(eventually([&] { return socket.pending() == 2u; }));
    EXPECT_EQ(socket.state.load(), ArenaSocket::Open);
    socket.close();
}

// Runs the suite over ws and wss, each with and without deflate, under the names that flavourName
// builds.
INSTANTIATE_TEST_SUITE_P(Flavours, ArenaLink,
                         testing::Values(Flavour{false, true}, Flavour{false, false}, Flavour{true, true},
                                         Flavour{true, false}),
                         flavourName);

// ---------------------------------------------------------------------------
// Closing against a server that never answers the close: the close handshake
// runs on a closer thread, never on the caller's.

class ArenaLinkClosing : public testing::TestWithParam<bool> {
protected:
    // The parameter is the choice of TLS; compression is left at the server's default here.
    void SetUp() override {
        ArenaServer::Options options;
        options.tls = GetParam();
        server = std::make_unique<ArenaServer>(options);
        ASSERT_TRUE(server->start());
    }

    // The tests set the closing time themselves, because it bounds how long a closer waits for an
    // answer that the server withholds.
    ArenaSocket::Options linkOptions(double closeWaitSeconds) const {
        ArenaSocket::Options o;
        o.extraCaPem = server->caPem();
        o.closeWaitSeconds = closeWaitSeconds;
        return o;
    }

    // Connects and waits for both ends; returns the server's connection id.
    int open(ArenaSocket& socket) {
        // As in the other fixture, only a connection beyond those already listed counts, which
        // matters where a second link is opened beside the first.
        const std::size_t before = server->connections().size();
        socket.connect(server->url());
        EXPECT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Open; })) << socket.state.load();
        int id = 0;
        EXPECT_TRUE(server->waitFor(
            [&](const std::vector<ArenaConnection>& all) {
                if (all.size() <= before || !all.back().upgraded) return false;
                id = all.back().id;
                return true;
            },
            kWait));
        return id;
    }

    // Looks the connection up by its id, because the newest one need not be the one that is
    // closing. A close code other than 0 means the server has read the close frame.
    bool closeFrameArrived(int id) {
        return server->waitFor(
            [&](const std::vector<ArenaConnection>& all) {
                for (const ArenaConnection& c : all)
                    if (c.id == id) return c.closeCode != 0;
                return false;
            },
            kWait);
    }

    // Text frames and then the close frame, as the server read them.
    std::vector<std::string> framesRead(int id) {
        // Expects an id returned by open, whose record the server keeps. Other kinds of frames,
        // such as pings, are left out, so only texts and the close are compared.
        std::vector<std::string> seen;
        const auto rec = server->connection(id);
        for (const ArenaFrame& f : rec->frames) {
            if (f.kind == ArenaFrame::Kind::Text) seen.push_back(f.text);
            if (f.kind == ArenaFrame::Kind::Close) seen.push_back("close " + std::to_string(f.closeCode) + " " + f.text);
        }
        return seen;
    }

    std::unique_ptr<ArenaServer> server;
};

TEST_P(ArenaLinkClosing, CloseReturnsAtOnceAndTheHandshakeEndsWithinItsBound) {
    server->withholdCloseAnswers(true);
    // Eight seconds for the closer: long enough to tell a close that waits from one that returns,
    // and short enough for the test to see it give up.
    ArenaSocket socket(linkOptions(8.0));
    const int id = open(socket);
    ASSERT_TRUE(socket.send(json{{"t", "first"}}));
    ASSERT_TRUE(socket.send(json{{"t", "second"}}));

    const auto before = std::chrono::steady_clock::now();
    // Returns while both texts and the close frame may still be unsent; writing them is left to
    // the closer thread.
    socket.close();
    // A close that waited for the peer would take the full 8 s.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 4s);
    EXPECT_EQ(socket.state.load(), ArenaSocket::Idle);
    EXPECT_EQ(socket.pending(), 0u);

    ASSERT_TRUE(closeFrameArrived(id));
    const std::vector<std::string> expected = {R"({"t":"first"})", R"({"t":"second"})", "close 1000 Normal closure"};
    // Handing the link to another thread must not lose or reorder what was queued before.
    EXPECT_EQ(framesRead(id), expected);
    // Unanswered, the closer gives up after its 8 s and drops the link.
    EXPECT_TRUE(server->waitFor(
        [&](const std::vector<ArenaConnection>& all) {
            for (const ArenaConnection& c : all)
                if (c.id == id) return c.ended;
            return false;
        },
        kWait));
}

TEST_P(ArenaLinkClosing, ANewLinkWorksWhileTheOldOneIsStillClosing) {
    server->withholdCloseAnswers(true);
    // Thirty seconds keep the old link in its closing phase while the new one is opened and used.
    ArenaSocket socket(linkOptions(30.0));
    const int old = open(socket);
    ASSERT_TRUE(socket.send(json{{"t", "bye"}}));
    socket.close();
    // The close frame must have been read before the server is told to answer again. Read
    // afterwards, it would be answered and the old link would end too early.
    ASSERT_TRUE(closeFrameArrived(old));

    server->withholdCloseAnswers(false);
    const int next = open(socket);
    ASSERT_NE(next, old);
    EXPECT_TRUE(socket.takeConnected());
    // The old link waits for its answer all the while.
    EXPECT_FALSE(server->connection(old)->ended);

    // What still comes over the old link reaches nobody; the new one delivers.
    ASSERT_TRUE(server->push(old, R"({"t":"stale"})"));
    // Sent after the stale text, so the one text that arrives shows both that the old link is cut
    // off from the inbox and that the new one is connected to it.
    ASSERT_TRUE(server->push(next, R"({"t":"fresh"})"));
    ASSERT_TRUE(eventually([&] { return socket.pending() > 0; }));
    const std::vector<json> got = socket.poll(32);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["t"], "fresh");

    ASSERT_TRUE(socket.send(json{{"t", "hello"}}));
    ASSERT_TRUE(server->waitFor(
        [&](const std::vector<ArenaConnection>& all) {
            for (const ArenaConnection& c : all)
                if (c.id == next) return !c.texts().empty();
            return false;
        },
        kWait));
    // Each side has only its own text, so nothing sent on the new link went out over the old one.
    EXPECT_EQ(server->connection(next)->texts(), std::vector<std::string>{R"({"t":"hello"})"});
    EXPECT_EQ(server->connection(old)->texts(), std::vector<std::string>{R"({"t":"bye"})"});
    EXPECT_EQ(socket.state.load(), ArenaSocket::Open);
    EXPECT_FALSE(server->connection(old)->ended);
}

// finishClosing is for ending early: it gives the closers a short time and then cuts off the links
// that still wait.
TEST_P(ArenaLinkClosing, FinishingCutsOffALinkStillWaitingForItsAnswer) {
    server->withholdCloseAnswers(true);
    ArenaSocket socket(linkOptions(30.0));
    const int id = open(socket);
    socket.close();
    ASSERT_TRUE(closeFrameArrived(id));
    // The count is shared by all sockets of the process, so closers left by earlier tests may be
    // in it; hence at least one and not exactly one.
    EXPECT_GE(ArenaSocket::closingLinks(), 1u);

    const auto before = std::chrono::steady_clock::now();
    ArenaSocket::finishClosing(0.2);
    // Waiting for the closer instead would take its full 30 s.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 15s);
    // No closer may be left, including those of other sockets.
    EXPECT_EQ(ArenaSocket::closingLinks(), 0u);
    EXPECT_TRUE(server->waitFor(
        [&](const std::vector<ArenaConnection>& all) {
            for (const ArenaConnection& c : all)
                if (c.id == id) return c.ended;
            return false;
        },
        kWait));

    // Closing goes on working afterwards.
    open(socket);
    const auto again = std::chrono::steady_clock::now();
    // The server still withholds its answer, so this close needs a working closer thread again,
    // after the earlier ones were finished.
    socket.close();
    EXPECT_LT(std::chrono::steady_clock::now() - again, 10s);
}

// The same closing tests over ws and wss; the lambda turns the flag into the last part of the
// name.
INSTANTIATE_TEST_SUITE_P(Schemes, ArenaLinkClosing, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& scheme) { return std::string(scheme.param ? "Wss" : "Ws"); });

// ---------------------------------------------------------------------------
// Certificates, dead ends and hanging peers.

TEST(ArenaLinkTls, AnUntrustedCertificateIsAnError) {
    LogCapture log;
    ArenaServer::Options options;
    options.tls = true;
    ArenaServer server(options);
    ASSERT_TRUE(server.start());
    ArenaSocket socket;  // only the system's authorities
    socket.connect(server.url());
    // The certificate cannot be traced to an authority the link knows, so the failure comes during
    // the handshake and shows as Error, not Closed.
    ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Error; })) << socket.state.load();
    EXPECT_TRUE(log.contains("Arena-WS Fehler: TLS")) << log.all();
    EXPECT_FALSE(server.connections().empty() && server.connections().front().upgraded);
}

TEST(ArenaLinkTls, ACertificateForAnotherHostIsAnError) {
    ArenaServer::Options options;
    options.tls = true;
    // The address points to loopback, which this name does not cover. The authority is trusted
    // below, so the name alone is left as the reason to fail.
    options.certificateNames = {"arena.other.test"};
    ArenaServer server(options);
    ASSERT_TRUE(server.start());
    ArenaSocket::Options linkOptions;
    linkOptions.extraCaPem = server.caPem();
    ArenaSocket socket(linkOptions);
    socket.connect(server.url());
    ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Error; })) << socket.state.load();
    // The link must have been given up before the WebSocket upgrade; a list without connections
    // passes as well.
    for (const ArenaConnection& c : server.connections()) EXPECT_FALSE(c.upgraded);
}

// The TLS set-up belongs to wss links alone, is made once per set of trusted
// authorities and never on the thread that calls connect (the frame thread).

TEST(ArenaLinkTls, APlainLinkDoesNoTlsWork) {
    ArenaServer server(ArenaServer::Options{});
    ASSERT_TRUE(server.start());
    ArenaSocket::Options options;
    // An authority no link has trusted yet: a plain link that set up TLS would load the store for it.
    options.extraCaPem = standin::makeArenaCertificates({"127.0.0.1"}).caPem;
    ASSERT_FALSE(options.extraCaPem.empty());
    // The counter belongs to the class and other tests raise it too, so only the difference from
    // this value tells anything.
    const std::size_t before = ArenaSocket::trustStoreLoads().count;
    ArenaSocket socket(options);
    // The second pass connects a link that is already open, which covers the way through a
    // reconnection.
    for (int attempt = 0; attempt < 2; ++attempt) {  // connecting and reconnecting
        socket.connect(server.url());
        ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Open; })) << socket.state.load();
    }
    EXPECT_EQ(ArenaSocket::trustStoreLoads().count, before);
}

TEST(ArenaLinkTls, TheTrustStoreIsLoadedOnceAndNotByTheCaller) {
    ArenaServer::Options serverOptions;
    serverOptions.tls = true;
    ArenaServer server(serverOptions);
    ASSERT_TRUE(server.start());
    ArenaSocket::Options options;
    options.extraCaPem = server.caPem();  // made for this server: no link has trusted it yet
    const std::size_t before = ArenaSocket::trustStoreLoads().count;
    ArenaSocket first(options);
    ArenaSocket second(options);
    // Both links start before either is open, so they need the same authorities at about the same
    // time and still may cause one load only.
    first.connect(server.url());
    second.connect(server.url());
    ASSERT_TRUE(eventually([&] { return first.state.load() == ArenaSocket::Open; })) << first.state.load();
    ASSERT_TRUE(eventually([&] { return second.state.load() == ArenaSocket::Open; })) << second.state.load();
    first.connect(server.url());  // a reconnection
    ASSERT_TRUE(eventually([&] { return first.state.load() == ArenaSocket::Open; })) << first.state.load();
    const ArenaSocket::TrustStoreLoads after = ArenaSocket::trustStoreLoads();
    // Three connections in total, one load.
    EXPECT_EQ(after.count, before + 1);
    // connect runs on this test's thread, so a different thread id proves the loading was not done
    // inside the call.
    EXPECT_NE(after.lastThread, std::this_thread::get_id());
}

TEST(ArenaLinkFailures, NothingListeningAndBadUrlsAreErrors) {
    // Four ways to fail: a port with no listener, a scheme that is neither ws nor wss, a port
    // above 65535 and a missing host.
    for (const std::string& url : {"ws://127.0.0.1:" + std::to_string(testing_support::unusedLoopbackPort()) + "/",
                                  std::string("http://127.0.0.1:3000/"), std::string("ws://127.0.0.1:99999/"),
                                  std::string("ws:///nohost")}) {
        // New for each address, so the count below covers one attempt.
        LogCapture log;
        ArenaSocket socket;
        socket.connect(url);
        EXPECT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Error; })) << url;
        socket.close();
        // Exactly one error line must remain even though the failed link is closed afterwards.
        EXPECT_EQ(log.count("Arena-WS Fehler: "), 1) << url << "\n" << log.all();
    }
}

// A peer that takes the TCP connection and never answers the upgrade.
class SilentListener {
public:
    // The port is left at 0, so the kernel picks a free one and getsockname reads it back. The
    // class never calls accept: the kernel completes TCP connections for a listening socket by
    // itself, and the client then waits for an answer that does not come. If a step fails, port()
    // stays 0, which the tests check first.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port_ = ntohs(addr.sin_port);
    }
    // Closing the listener also ends connections still waiting to be accepted.
    ~SilentListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(ArenaLinkFailures, AHangingUpgradeTimesOut) {
    SilentListener peer;
    ASSERT_GT(peer.port(), 0);
    LogCapture log;
    ArenaSocket::Options options;
    // Replaces the long default, so the attempt against the silent peer fails after 0.3 s.
    options.connectTimeoutSeconds = 0.3;
    ArenaSocket socket(options);
    socket.connect("ws://127.0.0.1:" + std::to_string(peer.port()) + "/");
    ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Error; })) << socket.state.load();
    EXPECT_TRUE(log.contains("Arena-WS Fehler: connect timed out")) << log.all();
}

TEST(ArenaLinkFailures, CloseCancelsAHangingConnect) {
    SilentListener peer;
    ASSERT_GT(peer.port(), 0);
    ArenaSocket socket;  // the full 60 s connect deadline
    socket.connect("ws://127.0.0.1:" + std::to_string(peer.port()) + "/");
    EXPECT_EQ(socket.state.load(), ArenaSocket::Connecting);
    // A link that is still connecting refuses texts just as one that was never connected.
    EXPECT_FALSE(socket.send(json{{"t", "while connecting"}}));
    const auto before = std::chrono::steady_clock::now();
    // Must break off the attempt instead of waiting for its deadline, and leaves Idle rather than
    // Error because the caller ended it.
    socket.close();
    // Far below the connect deadline, however busy the machine is.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
    EXPECT_EQ(socket.state.load(), ArenaSocket::Idle);
}

// ---- The queue of frames waiting to be written, against a server that stops
// reading: the queue is capped like the inbox.

struct OutboxCase {
    // Used as the end of the test's name, so it may contain only letters and digits.
    const char* name;
    std::size_t maxTexts;
    std::size_t maxBytes;
};

// Lets gtest print the case by its name.
void PrintTo(const OutboxCase& c, std::ostream* out) { *out << c.name; }

// Without deflate, so that what is sent is what fills the kernel's buffers.
class ArenaOutbox : public testing::TestWithParam<OutboxCase>, protected ArenaServerTest {
protected:
    void SetUp() override { startServer(false, false); }
};

// Sends until the kernel's buffers and then the queue are full. The link must end itself with one
// warning, and the peer must still find the reason once it reads again.
TEST_P(ArenaOutbox, APeerThatStopsReadingClosesTheLinkWith1008Once) {
    LogCapture log;
    ArenaSocket::Options options = linkOptions();
    options.outboxMaxTexts = GetParam().maxTexts;
    options.outboxMaxBytes = GetParam().maxBytes;
    ArenaSocket socket(options);
    const int id = open(socket);
    // open reports its problems with EXPECT, which does not stop the test; this line does.
    ASSERT_FALSE(HasFailure());

    // From here on the server reads nothing: once the loopback's buffers are
    // full (some tens of MiB at most), every further text waits in the queue.
    server->withholdPongs(true);
    const json message = {{"t", "chat"}, {"text", std::string(64 * 1024, 'x')}};
    const std::size_t size = message.dump().size();
    // A stop at 160 MiB for the case that the cap does not work. It lies well above the buffers
    // plus a queue of about 2 MiB, so a working cap is reached first.
    constexpr std::size_t kBudget = std::size_t{160} << 20;
    std::size_t sent = 0;
    while (socket.state.load() == ArenaSocket::Open && sent < kBudget) {
        // send may refuse before the loop sees the new state, as the link can close between the
        // two checks.
        if (!socket.send(message)) break;
        // Only accepted texts are counted. With this sum the line below pauses about once for
        // every 4 MiB sent.
        sent += size;
        // Lets the io thread keep up, so the close comes soon after the cap.
        if (sent % (std::size_t{4} << 20) < size) std::this_thread::sleep_for(1ms);
    }
    // Twice the usual wait, since the link may still have much to do after many MiB.
    ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Closed; }, 2 * kWait))
        << "state " << socket.state.load() << " after " << (sent >> 20) << " MiB";
    EXPECT_EQ(log.count("WARN  Arena-WS Ausgang voll"), 1) << log.all();
    EXPECT_TRUE(log.contains("Arena-WS geschlossen: 1008 Outbox overflow")) << log.all();
    EXPECT_FALSE(socket.send(json{{"t", "after"}}));

    // Once the server reads again it finds the close frame behind what was written.
    server->withholdPongs(false);
    // The close frame lies behind the texts already written, so the server has to read through
    // those before it gets there.
    ASSERT_TRUE(server->waitFor(
        [&](const std::vector<ArenaConnection>& all) {
            for (const ArenaConnection& c : all)
                if (c.id == id) return c.closeCode != 0;
            return false;
        },
        2 * kWait));
    EXPECT_EQ(server->connection(id)->closeCode, 1008);
    EXPECT_EQ(server->connection(id)->closeReason, "Outbox overflow");
}

// Each case puts the other limit out of reach. 32 texts of 64 KiB are about 2 MiB, far below 1
// GiB; and 2 MiB are full after some 32 texts, far below the 1,048,576 allowed.
INSTANTIATE_TEST_SUITE_P(Caps, ArenaOutbox,
                         testing::Values(OutboxCase{"Texts", 32, std::size_t{1} << 30},
                                         OutboxCase{"Bytes", 1u << 20, std::size_t{2} << 20}),
                         [](const testing::TestParamInfo<OutboxCase>& c) { return std::string(c.param.name); });

// The stand-in's answers to what players send: a coin pickup is broadcast and
// credited to its sender only; a taken skill pickup and a bird swarm go to the
// others, the swarm with the sender's user id.
TEST(ArenaStandInRules, PickupsAndSwarmsReachTheRightLinks) {
    ArenaServer server;
    auto rules = std::make_shared<standin::ArenaRules>();
    // Set before the server starts, so no text can arrive without an answer. The callback shares
    // ownership of the rules but only refers to the server, which calls it.
    server.onText([rules, &server](int c, const std::string& t) { return rules->answer(server, c, t); });
    ASSERT_TRUE(server.start());
    ArenaSocket first;
    ArenaSocket second;
    first.connect(server.url());
    second.connect(server.url());
    ASSERT_TRUE(eventually([&] {
        return first.state.load() == ArenaSocket::Open && second.state.load() == ArenaSocket::Open;
    }));
    first.send(json{{"t", "join"}, {"user_id", 4242}});
    second.send(json{{"t", "join"}, {"user_id", 77}});
    // Waits for both joins before anything else is sent: the swarm below is expected to carry the
    // user id from its sender's join.
    ASSERT_TRUE(server.waitFor(
        [](const std::vector<ArenaConnection>& all) {
            int joins = 0;
            for (const ArenaConnection& c : all)
                for (const std::string& t : c.texts()) joins += t.find("\"join\"") != std::string::npos;
            return joins == 2;
        },
        kWait));

    // The sender gives an arena and a type, but the broadcast is expected with the crate's id
    // alone; the type comes back only in the credit.
    first.send(json{{"t", "coin_pickup"}, {"arena", 60}, {"crate_id", 21}, {"type", "gold"}});
    first.send(json{{"t", "skill_taken"}, {"id", 9}, {"pickup_uid", "pk-9"}});
    first.send(json{{"t", "bird_swarm"}, {"x", 3.5}, {"z", -2.0}});
    // A marker last: what arrives before it at the other link is all it gets.
    first.send(json{{"t", "coin_pickup"}, {"arena", 60}, {"crate_id", 99}, {"type", "silver"}});

    std::vector<json> atFirst;
    std::vector<json> atSecond;
    // Tells whether a list already has the broadcast for a given crate.
    auto has = [](const std::vector<json>& list, int crate) {
        for (const json& m : list)
            if (m.value("t", "") == "coin_pickup" && m.value("crate_id", 0) == crate) return true;
        return false;
    };
    // Picks the messages of one type and keeps their order, so the first entry is the earliest.
    auto ofType = [](const std::vector<json>& list, const std::string& t) {
        std::vector<json> out;
        for (const json& m : list)
            if (m.value("t", "") == t) out.push_back(m);
        return out;
    };
    // The marker's credit to its sender may come after its broadcast.
    ASSERT_TRUE(eventually([&] {
        // poll removes what it returns, so the texts are gathered over the rounds; looking at a
        // single call could miss one that came earlier.
        for (json& m : first.poll(32)) atFirst.push_back(std::move(m));
        for (json& m : second.poll(32)) atSecond.push_back(std::move(m));
        return has(atFirst, 99) && has(atSecond, 99) && ofType(atFirst, "coin_pickup_credit").size() >= 2;
    }));
    const std::vector<json> credits = ofType(atFirst, "coin_pickup_credit");
    // One credit for crate 21 and one for the marker 99, in the order of sending.
    ASSERT_EQ(credits.size(), 2u);
    EXPECT_EQ(credits[0].value("crate_id", 0), 21);
    EXPECT_EQ(credits[0].value("type", ""), "gold");
    EXPECT_FALSE(credits[0].value("event_token", "").empty());
    EXPECT_TRUE(ofType(atSecond, "coin_pickup_credit").empty());
    // The whole object is compared, so an extra field such as the type would fail here.
    EXPECT_EQ(ofType(atSecond, "coin_pickup").at(0), (json{{"t", "coin_pickup"}, {"crate_id", 21}}));
    EXPECT_EQ(ofType(atFirst, "coin_pickup").at(0), (json{{"t", "coin_pickup"}, {"crate_id", 21}}));

    // The sender already knows what it took, so its own message must not come back to it.
    EXPECT_TRUE(ofType(atFirst, "skill_taken").empty());
    ASSERT_EQ(ofType(atSecond, "skill_taken").size(), 1u);
    EXPECT_EQ(ofType(atSecond, "skill_taken")[0].value("pickup_uid", ""), "pk-9");

    EXPECT_TRUE(ofType(atFirst, "bird_swarm").empty());
    const std::vector<json> swarms = ofType(atSecond, "bird_swarm");
    ASSERT_EQ(swarms.size(), 1u);
    EXPECT_EQ(swarms[0].value("id", 0.0), 4242.0);
    EXPECT_EQ(swarms[0].value("x", 0.0), 3.5);
    first.close();
    second.close();
}

}  // namespace
