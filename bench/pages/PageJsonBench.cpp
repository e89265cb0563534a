// 1,000,000 member lookups over a reply with mixed members through the league's
// readers (integers, flags, arrays, numbers and the market's text reader),
// beside the same lookups written as a bare nlohmann find and type test.
// The target: the readers within 1.2 times the bare lookups.
#include "pages/league/LeagueDraw.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>

namespace {

using nlohmann::json;

// Parses the reply on the first call and hands out the same object afterwards. Both benchmarks
// fetch it before their timed loops, so parsing stays out of the measured time.
const json& reply() {
    static const json r = json::parse(R"({"ok":true,"view":"soeldner","id":4711,"level":7,"train_level":2,"train_max":5,
      "progress":42.5,"train_bonus":5.0,"busy":false,"can_train":true,"name":"Versus","league":"Gladiatoren-Liga 3",
      "image":"assets/images/chars/versus.webp","remaining_sec":3725,"current":17,"total":40,"missing_one":null,
      "arenas":[{"id":12},{"id":14}],"loot":["12 Silber","3 Kisten"],"budget":{"pct":83},"pct":"83"})");
    return r;
}

// Selects the reader in one benchmark and the type test in the other. A new kind needs a case in
// both switches, or its lookups add nothing to the sum and the two timings no longer compare.
enum class Kind { Int, Flag, Array, Number, Text };
struct Lookup {
    const char* key;
    Kind kind;
};
// Every kind, hits and misses (a wrong type, null, an absent key) alike.
constexpr std::array<Lookup, 16> kLookups{{
    {"id", Kind::Int},          {"busy", Kind::Flag},      {"arenas", Kind::Array},   {"progress", Kind::Number},
    {"name", Kind::Text},       {"level", Kind::Int},      {"can_train", Kind::Flag}, {"loot", Kind::Array},
    {"train_bonus", Kind::Number}, {"league", Kind::Text}, {"remaining_sec", Kind::Int}, {"pct", Kind::Int},
    {"missing_one", Kind::Flag}, {"absent", Kind::Array},  {"total", Kind::Int},      {"image", Kind::Text},
}};
// 1,000,000 is 62,500 full passes over the 16 lookups, so each kind keeps its exact share.
// Changing the table's length can leave a partial last pass.
constexpr int kLookupsPerRun = 1000000;

void BM_LeagueReaders(benchmark::State& state) {
    const json& r = reply();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < kLookupsPerRun; ++i) {
            const Lookup& l = kLookups[static_cast<size_t>(i) % kLookups.size()];
            switch (l.kind) {
            case Kind::Int: sum += league::pageJsonIntOr(r, l.key, 0); break;
            case Kind::Flag: sum += league::pageJsonBool(r, l.key) ? 1 : 0; break;
            case Kind::Array: sum += static_cast<int64_t>(league::pageJsonArray(r, l.key).size()); break;
            // The cast drops the fraction, so "progress" at 42.5 adds 42.
            case Kind::Number: sum += static_cast<int64_t>(league::pageJsonDoubleOr(r, l.key, 0.0)); break;
            case Kind::Text: sum += static_cast<int64_t>(pageJsonString(r, l.key).size()); break;
            }
        }
        // Nothing else uses the sum; without this the compiler could drop the lookups as dead
        // code.
        benchmark::DoNotOptimize(sum);
    }
    // Counts single lookups rather than runs, so the reported item rate is lookups per second.
    state.SetItemsProcessed(state.iterations() * kLookupsPerRun);
}
BENCHMARK(BM_LeagueReaders)->Unit(benchmark::kMillisecond);

// The same lookups as a caller would write them without the readers.
void BM_BareLookups(benchmark::State& state) {
    const json& r = reply();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < kLookupsPerRun; ++i) {
            const Lookup& l = kLookups[static_cast<size_t>(i) % kLookups.size()];
            const auto it = r.find(l.key);
            // Only "absent" ends here. "missing_one" is found as null and then fails the boolean
            // test below.
            if (it == r.end()) continue;
            switch (l.kind) {
            case Kind::Int:
                // The top-level "pct" is the string "83", so it fails this test and adds nothing;
                // find does not descend to the number inside "budget".
                if (it->is_number_integer()) sum += static_cast<int32_t>(it->get<int64_t>());
                break;
            case Kind::Flag:
                if (it->is_boolean()) sum += it->get<bool>() ? 1 : 0;
                break;
            case Kind::Array:
                if (it->is_array()) sum += static_cast<int64_t>(it->size());
                break;
            case Kind::Number:
                if (it->is_number()) sum += static_cast<int64_t>(it->get<double>());
                break;
            case Kind::Text:
                // get<std::string>() builds a copy, so the bare timing includes copying the text,
                // not just reading its length.
                if (it->is_string()) sum += static_cast<int64_t>(it->get<std::string>().size());
                break;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookupsPerRun);
}
BENCHMARK(BM_BareLookups)->Unit(benchmark::kMillisecond);

}  // namespace
