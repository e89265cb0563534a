// 100,000 state texts of about 350 bytes pushed by the stand-in arena server,
// with and without permessage-deflate, until all of them wait in the inbox:
// through ArenaSocket (io thread, inbox under a mutex), beside a bare Beast
// client reading the same stream into a queue on the calling thread.
#include "arena/core/ArenaSocket.h"
#include "bench/arena/BenchTexts.h"
#include "tests/standin/ArenaStandIn.h"

#include <utility>  // before Asio under C++20

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = net::ip::tcp;

// Serves as the number of texts sent, the inbox limit and the count both loops wait for, so the
// three cannot drift apart.
constexpr int kTexts = 100000;

const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = bench_arena::stateTexts(kTexts, 35);
    return all;
}

// One server per mode, started on first use and kept until the program ends, so both benchmarks
// talk to the same one. A failed start throws.
standin::ArenaServer& server(bool deflate) {
    static std::unique_ptr<standin::ArenaServer> servers[2];
    auto& s = servers[deflate ? 1 : 0];
    if (!s) {
        standin::ArenaServer::Options options;
        options.deflate = deflate;
        s = std::make_unique<standin::ArenaServer>(options);
        if (!s->start()) throw std::runtime_error("arena stand-in did not start");
    }
    return *s;
}

// The id of the newest upgraded connection.
int newestLink(standin::ArenaServer& s, std::size_t before) {
    // Zero means that no link was found. The count in "before" must be taken before the client
    // connects: with 3 known connections this waits for a fourth that has finished its upgrade,
    // and throws if none shows up within 30 seconds.
    int id = 0;
    s.waitFor(
        [&](const std::vector<standin::ArenaConnection>& all) {
            if (all.size() <= before || !all.back().upgraded) return false;
            id = all.back().id;
            return true;
        },
        std::chrono::seconds(30));
    if (id == 0) throw std::runtime_error("no link");
    return id;
}

void BM_ArenaSocketInbox(benchmark::State& state) {
    const bool deflate = state.range(0) != 0;
    standin::ArenaServer& s = server(deflate);
    ArenaSocket::Options options;
    // Nothing drains the inbox during a run, so its limits must hold the whole burst. At about 350
    // bytes a text that is some 35 MB, far below the 1 GiB allowed here.
    options.inboxMaxTexts = kTexts;
    options.inboxMaxBytes = std::size_t{1} << 30;
    for (auto _ : state) {
        state.PauseTiming();
        auto socket = std::make_unique<ArenaSocket>(options);
        const std::size_t before = s.connections().size();
        socket->connect(s.url());
        while (socket->state.load() != ArenaSocket::Open) std::this_thread::yield();
        const int id = newestLink(s, before);
        // pushMany is handed the batch by move, so each iteration needs a fresh copy, made while
        // the timer is paused.
        std::vector<std::string> batch = texts();
        state.ResumeTiming();

        s.pushMany(id, std::move(batch));
        while (socket->pending() < static_cast<std::size_t>(kTexts)) std::this_thread::yield();

        state.PauseTiming();
        // Closing the link and freeing the waiting texts stay out of the measurement.
        socket.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}

void BM_BareBeastInbox(benchmark::State& state) {
    const bool deflate = state.range(0) != 0;
    standin::ArenaServer& s = server(deflate);
    for (auto _ : state) {
        state.PauseTiming();
        // The io_context is never run, since the blocking calls below do their work on this
        // thread.
        net::io_context ioc;
        websocket::stream<tcp::socket> ws(ioc);
        tcp::resolver resolver(ioc);
        const std::size_t before = s.connections().size();
        net::connect(ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(s.port())));
        websocket::permessage_deflate pmd;
        // Only offers compression, and must be set before the handshake. Whether it is used
        // depends on the server, which is why the benchmark argument changes only the server.
        pmd.client_enable = true;
        ws.set_option(pmd);
        ws.handshake("127.0.0.1:" + std::to_string(s.port()), "/socket.io/");
        const int id = newestLink(s, before);
        std::vector<std::string> batch = texts();
        std::deque<std::string> inbox;
        beast::flat_buffer buffer;
        state.ResumeTiming();

        s.pushMany(id, std::move(batch));
        while (inbox.size() < static_cast<std::size_t>(kTexts)) {
            ws.read(buffer);
            inbox.push_back(beast::buffers_to_string(buffer.data()));
            // read() appends to the buffer. Without this, the second entry would hold the first
            // two texts run together.
            buffer.consume(buffer.size());
        }

        state.PauseTiming();
        beast::error_code ec;
        // The error_code overload keeps a failed close from throwing out of the benchmark.
        ws.close(websocket::close_code::normal, ec);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}

// Wall time is needed because much of the work happens on other threads, which the calling
// thread's CPU time would miss.
BENCHMARK(BM_ArenaSocketInbox)->ArgName("deflate")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareBeastInbox)->ArgName("deflate")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
