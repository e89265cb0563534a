// One second of status announcements at 500 a second (nets, blinds, sleeps and
// their clears on 35 players, some repeated while they run) through
// ArenaScreen::dispatchEvent, with the ended entries dropped as the scene does
// each frame. Beside it a bare loop doing the same search-and-append on plain
// vectors from the same prebuilt JSON objects. Target: at most 1.3x the bare
// loop, both lists bounded.
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "arena/core/JsonReaders.h"
#include "bench/arena/HeadlessArena.h"
#include "bench/support/HeadlessUi.h"
#include "services/TextureCache.h"
#include "ui/UiKit.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Both benchmarks replay the same prebuilt list of events, spread over 60 simulated frames per
// iteration, and differ only in who keeps the effect lists: the arena screen or two local vectors.
// The events and the screen live in one static object built on first use, so building them is a
// one-time cost. Time is the shared variable benchNow, which the screen reads through the clock
// function handed to it and which each frame moves on by a sixtieth of a second. It never goes
// back, so entries can outlive an iteration and the lists reach a steady size only after several
// simulated seconds.
constexpr int kEventsPerSecond = 500;
constexpr int kPlayers = 35;
constexpr int kFrames = 60;
double benchNow = 1000.0;

struct Bench {
    std::unique_ptr<App> app;
    std::unique_ptr<ArenaScreen> screen;
    std::vector<json> events;  // one second of them
};

Bench& bench() {
    // The function-local static makes both benchmarks see the same events. The clock lambda needs
    // no capture because benchNow is a namespace variable, so the screen sees each later change to
    // it.
    static Bench b = [] {
        Bench out;
        bench_arena::HeadlessArena made = bench_arena::makeHeadlessArena([] { return benchNow; }, [](App& app) {
            app.session.user_id = 1;
        });
        out.app = std::move(made.app);
        out.screen = std::move(made.screen);
        static const char* const kTypes[] = {"net_apply", "player_blind", "sleep_spawn", "player_blind", "net_apply",
                                             "sleep_clear"};
        for (int i = 0; i < kEventsPerSecond; ++i) {
            // 11 and 35 share no factor, so any 35 events in a row name 35 different players, 100
            // to 134. For example i = 4 gives 44 % 35 = 9, player 109.
            const int64_t victim = 100 + (i * 11) % kPlayers;
            // Types repeat every 6 events and durations every 13, running from 2 to 14 seconds.
            // All of them are longer than the one second an iteration covers.
            out.events.push_back({{"t", kTypes[i % 6]},
                                  {"victim_id", victim},
                                  {"enemy_id", 0},
                                  {"x", static_cast<double>(i % 40)},
                                  {"z", static_cast<double>(i % 30)},
                                  {"duration_sec", 2 + i % 13}});
        }
        return out;
    }();
    return b;
}

struct BareEffect {
    int32_t kind;
    int32_t enemyId;
    int64_t victim;
    float x, z;
    double endAt;
};

// A sleep gets -1 too, which does no harm to the search because sleeps are kept in a list of their
// own where all kinds are equal.
int32_t bareKind(const std::string& t) {
    if (t == "net_apply") return 1;
    if (t == "player_blind") return 3;
    return -1;
}

void BM_DispatchStatusEvents(benchmark::State& state) {
    Bench& b = bench();
    ArenaScreen& s = *b.screen;
    std::size_t most = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            benchNow += 1.0 / kFrames;
            // Multiplying before dividing spreads the remainder: 500 events over 60 frames give
            // the ranges 0 to 8, 8 to 16, 16 to 25 and so on. Each range starts where the last one
            // ended and the final one ends at 500, so no event is lost or sent twice.
            const std::size_t from = b.events.size() * frame / kFrames;
            const std::size_t to = b.events.size() * (frame + 1) / kFrames;
            for (std::size_t i = from; i < to; ++i) s.dispatchEvent(b.events[i]);
            std::erase_if(s.statusEffects, [](const StatusEffect& e) { return e.endAt <= benchNow; });
            std::erase_if(s.sleepEffects, [](const SleepEffect& e) { return e.endAt <= benchNow; });
        }
        // Emptied once per simulated second so that texts cannot pile up over the iterations.
        s.floatingTexts.clear();
        // Sampled at the end of an iteration, after ended entries were dropped, so it is the
        // largest of these samples and not a peak within a second.
        most = std::max(most, s.statusEffects.size() + s.sleepEffects.size());
    }
    state.counters["entries_most"] = static_cast<double>(most);
}
BENCHMARK(BM_DispatchStatusEvents)->Unit(benchmark::kMicrosecond);

void BM_BareStatusEvents(benchmark::State& state) {
    Bench& b = bench();
    std::vector<BareEffect> effects;
    std::vector<BareEffect> sleeps;
    std::vector<std::string> texts;
    std::size_t most = 0;
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            benchNow += 1.0 / kFrames;
            const std::size_t from = b.events.size() * frame / kFrames;
            const std::size_t to = b.events.size() * (frame + 1) / kFrames;
            for (std::size_t i = from; i < to; ++i) {
                const json& e = b.events[i];
                const std::string t = e.value("t", "");
                const int64_t victim = toInt64(jsonNumber(e, "victim_id", 0.0), 0);
                const int32_t enemy = toInt32(jsonNumber(e, "enemy_id", 0.0), 0);
                const float x = static_cast<float>(jsonNumber(e, "x", 0.0));
                const float z = static_cast<float>(jsonNumber(e, "z", 0.0));
                const double end = benchNow + std::max(jsonNumber(e, "duration_sec", 5.0), 1.0);
                // A clear removes the victim's sleeps whatever their end time, and leaves before
                // the search so that it adds no entry or text.
                if (t == "sleep_clear") {
                    std::erase_if(sleeps, [&](const BareEffect& s) { return s.victim == victim; });
                    continue;
                }
                std::vector<BareEffect>& list = t == "sleep_spawn" ? sleeps : effects;
                const int32_t kind = bareKind(t);
                // The end time is part of the match because ended entries are dropped only after
                // the frame's events: one that ran out since the last frame is still in the list
                // and must not be revived.
                auto found = std::find_if(list.begin(), list.end(), [&](const BareEffect& s) {
                    return s.kind == kind && s.enemyId == enemy && s.victim == victim && s.endAt > benchNow;
                });
                if (found != list.end()) {
                    // A repeat can extend an effect but not shorten it. If an entry ends at 1010
                    // and a 2 second repeat arrives at 1003, the larger of 1010 and 1005 is kept,
                    // while the position is always taken from the repeat.
                    found->endAt = std::max(found->endAt, end);
                    found->x = x;
                    found->z = z;
                } else {
                    list.push_back({kind, enemy, victim, x, z, end});
                    texts.push_back(kind == 3 ? "Geblendet!" : "Schlaf!");
                }
            }
            std::erase_if(effects, [](const BareEffect& s) { return s.endAt <= benchNow; });
            std::erase_if(sleeps, [](const BareEffect& s) { return s.endAt <= benchNow; });
        }
        texts.clear();
        most = std::max(most, effects.size() + sleeps.size());
    }
    benchmark::DoNotOptimize(effects.data());
    state.counters["entries_most"] = static_cast<double>(most);
}
BENCHMARK(BM_BareStatusEvents)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
