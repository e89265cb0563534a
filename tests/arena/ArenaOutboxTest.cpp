// The link's queue of frames waiting to be written, against a stand-in arena
// server that stops reading: the queue is capped like the inbox.

#include "arena/core/ArenaSocket.h"
#include "tests/standin/ArenaStandIn.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using standin::ArenaConnection;
using standin::ArenaServer;
using testing_support::LogCapture;

// Generous: these hold on a machine busy with other builds.
constexpr auto kWait = 60s;

bool eventually(const std::function<bool()>& check, std::chrono::milliseconds timeout = kWait) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline) return check();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

int countLines(const LogCapture& log, const std::string& text) {
    int n = 0;
    for (const std::string& line : log.lines())
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

struct OutboxCase {
    const char* name;
    std::size_t maxTexts;
    std::size_t maxBytes;
};

void PrintTo(const OutboxCase& c, std::ostream* out) { *out << c.name; }

class ArenaOutbox : public testing::TestWithParam<OutboxCase> {};

// Without deflate, so that what is sent is what fills the kernel's buffers.
TEST_P(ArenaOutbox, APeerThatStopsReadingClosesTheLinkWith1008Once) {
    ArenaServer::Options serverOptions;
    serverOptions.deflate = false;
    ArenaServer server(serverOptions);
    ASSERT_TRUE(server.start());
    LogCapture log;
    ArenaSocket::Options options;
    options.outboxMaxTexts = GetParam().maxTexts;
    options.outboxMaxBytes = GetParam().maxBytes;
    ArenaSocket socket(options);
    socket.connect(server.url());
    ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Open; })) << socket.state.load();
    int id = 0;
    ASSERT_TRUE(server.waitFor(
        [&](const std::vector<ArenaConnection>& all) {
            if (all.empty() || !all.back().upgraded) return false;
            id = all.back().id;
            return true;
        },
        kWait));

    // From here on the server reads nothing: once the loopback's buffers are
    // full (some tens of MiB at most), every further text waits in the queue.
    server.withholdPongs(true);
    const json message = {{"t", "chat"}, {"text", std::string(64 * 1024, 'x')}};
    const std::size_t size = message.dump().size();
    constexpr std::size_t kBudget = std::size_t{160} << 20;
    std::size_t sent = 0;
    while (socket.state.load() == ArenaSocket::Open && sent < kBudget) {
        if (!socket.send(message)) break;
        sent += size;
        // Lets the io thread keep up, so the close comes soon after the cap.
        if (sent % (std::size_t{4} << 20) < size) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(eventually([&] { return socket.state.load() == ArenaSocket::Closed; }))
        << "state " << socket.state.load() << " after " << (sent >> 20) << " MiB";
    EXPECT_EQ(countLines(log, "WARN  Arena-WS Ausgang voll"), 1) << log.all();
    EXPECT_TRUE(log.contains("Arena-WS geschlossen: 1008 Outbox overflow")) << log.all();
    EXPECT_FALSE(socket.send(json{{"t", "after"}}));

    // Once the server reads again it finds the close frame behind what was written.
    server.withholdPongs(false);
    ASSERT_TRUE(server.waitFor(
        [&](const std::vector<ArenaConnection>& all) {
            for (const ArenaConnection& c : all)
                if (c.id == id) return c.closeCode != 0;
            return false;
        },
        kWait));
    EXPECT_EQ(server.connection(id)->closeCode, 1008);
    EXPECT_EQ(server.connection(id)->closeReason, "Outbox overflow");
}

INSTANTIATE_TEST_SUITE_P(Caps, ArenaOutbox,
                         testing::Values(OutboxCase{"Texts", 32, std::size_t{1} << 30},
                                         OutboxCase{"Bytes", 1u << 20, std::size_t{2} << 20}),
                         [](const testing::TestParamInfo<OutboxCase>& c) { return std::string(c.param.name); });

}  // namespace
