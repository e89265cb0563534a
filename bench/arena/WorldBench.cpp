// One second of a full arena, 35 players sending 15 states a second (525
// texts): taken from the link's inbox with poll(32) and applied to an
// ArenaWorld, beside a bare nlohmann::json::parse of the same texts.
#include "arena/core/ArenaSocket.h"
#include "arena/core/ArenaWorld.h"
#include "bench/arena/BenchTexts.h"
#include "tests/standin/ArenaStandIn.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// The first benchmark measures only the draining of an already filled inbox: sending and receiving
// happen while the timer is paused. The second parses the same cached texts, so both report a rate
// per message over equal input. The world lives across iterations, so after the first one the
// messages meet players it already knows.
constexpr int kPlayers = 35;
constexpr int kPerSecond = kPlayers * 15;

const std::vector<std::string>& texts() {
    static const std::vector<std::string> all = bench_arena::stateTexts(kPerSecond, kPlayers);
    return all;
}

void BM_PollAndApply(benchmark::State& state) {
    // Declared before the socket, so it is destroyed after it and the client side goes first.
    standin::ArenaServer server;
    if (!server.start()) throw std::runtime_error("arena stand-in did not start");
    ArenaSocket socket;
    socket.connect(server.url());
    while (socket.state.load() != ArenaSocket::Open) std::this_thread::yield();
    int id = 0;
    // The server's own id for the connection is needed to push to it, and it is taken only once
    // the upgrade is done.
    server.waitFor(
        [&](const std::vector<standin::ArenaConnection>& all) {
            if (all.empty() || !all.back().upgraded) return false;
            id = all.back().id;
            return true;
        },
        std::chrono::seconds(30));
    ArenaWorld world;
    for (auto _ : state) {
        // Timing resumes only when all 525 texts are pending, so the timed loop never waits for
        // the network.
        state.PauseTiming();
        server.pushMany(id, texts());
        while (socket.pending() < static_cast<std::size_t>(kPerSecond)) std::this_thread::yield();
        state.ResumeTiming();

        while (socket.pending() > 0)
            for (const nlohmann::json& message : socket.poll(32)) world.applyMessage(message, 7);

        state.PauseTiming();
        // Cleared untimed, so the event list does not grow from one iteration to the next.
        world.events.clear();
        state.ResumeTiming();
    }
    if (world.players.size() != kPlayers) state.SkipWithError("players missing");
    state.SetItemsProcessed(state.iterations() * kPerSecond);
}

void BM_BareParse(benchmark::State& state) {
    const std::vector<std::string>& all = texts();
    for (auto _ : state) {
        for (const std::string& text : all) {
            nlohmann::json value = nlohmann::json::parse(text);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPerSecond);
}

BENCHMARK(BM_PollAndApply)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareParse)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
