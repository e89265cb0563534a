// A full arena in real time: 35 players sending 15 states a second and 5
// events a second, pushed by the stand-in arena server into a joined, headless
// arena screen drawn at 30 and at 60 frames a second for a few seconds. Per
// frame it times handleSocket + dispatchEvents, beside a bare
// nlohmann::json::parse of the texts pushed in that frame, and reports p50 and
// p99 of both and the inbox backlog, which must not grow at 30 frames a second.
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "bench/arena/BenchTexts.h"
#include "services/Http.h"
#include "tests/standin/ArenaRoutes.h"
#include "tests/standin/ArenaStandIn.h"
#include "tests/standin/LoaderRoutes.h"
#include "tests/standin/StandIn.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kPlayers = 35;
constexpr int kStatesPerSecond = kPlayers * 15;
constexpr int kEventsPerSecond = 5;
constexpr int kSeconds = 4;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Events the screen acts on, about the players of the state texts.
std::vector<std::string> eventTexts(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        const int player = 1001 + i % kPlayers;
        switch (i % 5) {
            case 0: out.push_back(json{{"t", "attack"}, {"id", player}}.dump()); break;
            case 1: out.push_back(json{{"t", "enemy_dmg"}, {"id", 40 + i % 9}, {"dmg", 17.5}, {"crit", i % 3 == 0}}.dump()); break;
            case 2:
                out.push_back(json{{"t", "xandira_poison"}, {"victim_id", player}, {"x", 3.5}, {"z", -2.0}, {"duration_sec", 4}}.dump());
                break;
            case 3: out.push_back(json{{"t", "flame_spawn"}, {"id", player}, {"x", 10.0}, {"z", 12.0}}.dump()); break;
            default:
                out.push_back(json{{"t", "users_list"},
                                   {"players", {{{"name", "Tessa"}, {"league_id", 3}}, {{"name", "Brutus"}, {"league_label", "Gold"}}}}}
                                  .dump());
        }
    }
    return out;
}

// Named and kept out of line, so that callgrind can count each side's instructions per frame
// (--toggle-collect='*screenFrame*' --toggle-collect='*bareFrame*').
[[gnu::noinline]] void screenFrame(ArenaScreen& screen) {
    screen.handleSocket();
    screen.dispatchEvents();
}

[[gnu::noinline]] void bareFrame(const std::vector<std::string>& batch) {
    for (const std::string& text : batch) {
        json parsed = json::parse(text);
        benchmark::DoNotOptimize(parsed);
    }
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t i = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return values[i];
}

struct Rig {
    Rig() : web(VLM_STANDIN_FIXTURES) {
        standin::addLoaderRoutes(web);
        standin::addArenaRoutes(web);
        if (!web.start() || !arena.start()) throw std::runtime_error("stand-ins did not start");
        Http::init();
        setArenaClock([] { return seconds(Clock::now().time_since_epoch()); });
    }
    ~Rig() {
        setArenaClock(nullptr);
        web.stop();
        Http::shutdown();
    }
    standin::Server web;
    standin::ArenaServer arena;
};

void BM_ScreenFrames(benchmark::State& state) {
    const int fps = static_cast<int>(state.range(0));
    Rig rig;
    ClientConfig config;
    config.api_base = rig.web.baseUrl() + "/public/api/";
    config.web_base = rig.web.baseUrl() + "/public/";
    config.arena_ws_url = rig.arena.url();
    App app(config);
    app.session.user_id = 4242;
    app.session.username = "marcus";
    app.session.arena_id = 3;
    auto screen = std::make_unique<ArenaScreen>(app);

    // Joined first: the level applied, the link open, the join sent.
    const auto joinBy = Clock::now() + std::chrono::seconds(30);
    while (!screen->joined) {
        if (Clock::now() > joinBy) throw std::runtime_error("the screen did not join");
        screen->pollLevelLoad();
        screen->pumpRequests();
        screen->handleSocket();
        screen->dispatchEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int link = 0;
    rig.arena.waitFor(
        [&](const std::vector<standin::ArenaConnection>& all) {
            for (const auto& c : all)
                if (c.upgraded && !c.ended) link = c.id;
            return link != 0;
        },
        std::chrono::seconds(30));

    const std::vector<std::string> states = bench_arena::stateTexts(kStatesPerSecond * kSeconds, kPlayers);
    const std::vector<std::string> events = eventTexts(kEventsPerSecond * kSeconds);
    const int frames = fps * kSeconds;

    std::vector<double> screenTimes;
    std::vector<double> bareTimes;
    std::size_t backlogMid = 0;
    std::size_t backlogEnd = 0;
    std::size_t backlogMax = 0;
    for (auto _ : state) {
        std::size_t nextState = 0;
        std::size_t nextEvent = 0;
        const auto start = Clock::now();
        for (int f = 0; f < frames; ++f) {
            const auto frameStart = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                                static_cast<double>(f) / fps));
            std::this_thread::sleep_until(frameStart);
            // What the arena server sent since the last frame.
            const std::size_t stateUntil = states.size() * static_cast<std::size_t>(f + 1) / static_cast<std::size_t>(frames);
            const std::size_t eventUntil = events.size() * static_cast<std::size_t>(f + 1) / static_cast<std::size_t>(frames);
            std::vector<std::string> batch(states.begin() + static_cast<std::ptrdiff_t>(nextState),
                                           states.begin() + static_cast<std::ptrdiff_t>(stateUntil));
            batch.insert(batch.end(), events.begin() + static_cast<std::ptrdiff_t>(nextEvent),
                         events.begin() + static_cast<std::ptrdiff_t>(eventUntil));
            nextState = stateUntil;
            nextEvent = eventUntil;
            rig.arena.pushMany(link, batch);
            // Both sides get the same texts: the frame waits until this frame's texts are in the inbox.
            const auto arrivedBy = Clock::now() + std::chrono::seconds(10);
            while (screen->socket.pending() < batch.size() && Clock::now() < arrivedBy) std::this_thread::yield();

            // The two take turns at going first, so that neither always finds the caches cold.
            const auto screenPart = [&] {
                const auto t0 = Clock::now();
                screenFrame(*screen);
                screenTimes.push_back(seconds(Clock::now() - t0) * 1e6);
            };
            const auto barePart = [&] {
                const auto t0 = Clock::now();
                bareFrame(batch);
                bareTimes.push_back(seconds(Clock::now() - t0) * 1e6);
            };
            if (f % 2 == 0) {
                screenPart();
                barePart();
            } else {
                barePart();
                screenPart();
            }
            screen->pumpRequests();

            const std::size_t backlog = screen->socket.pending();
            backlogMax = std::max(backlogMax, backlog);
            if (f == frames / 2) backlogMid = backlog;
            backlogEnd = backlog;
        }
        state.SetIterationTime(seconds(Clock::now() - start));
    }
    state.counters["p50_us"] = percentile(screenTimes, 0.50);
    state.counters["p99_us"] = percentile(screenTimes, 0.99);
    state.counters["bare_p50_us"] = percentile(bareTimes, 0.50);
    state.counters["bare_p99_us"] = percentile(bareTimes, 0.99);
    const double bareP50 = percentile(bareTimes, 0.50);
    state.counters["ratio_p50"] = bareP50 > 0.0 ? percentile(screenTimes, 0.50) / bareP50 : 0.0;
    state.counters["backlog_mid"] = static_cast<double>(backlogMid);
    state.counters["backlog_end"] = static_cast<double>(backlogEnd);
    state.counters["backlog_max"] = static_cast<double>(backlogMax);
    state.counters["players"] = static_cast<double>(screen->world.players.size());
    if (screen->world.players.size() != kPlayers) state.SkipWithError("players missing");
    // At 30 frames a second 32 texts a frame are far more than arrive: the inbox must stay short.
    if (fps == 30 && backlogEnd > 64) state.SkipWithError("the inbox backlog grows at 30 frames a second");
}

BENCHMARK(BM_ScreenFrames)->Arg(30)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
