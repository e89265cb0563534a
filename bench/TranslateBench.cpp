// Translation lookups run many times per frame. Our tables are searched in
// place (binary search over the sorted German texts, a linear scan over the
// keys); the bare alternative is a hash map built once over the same rows.
#include "ui/TextTables.h"
#include "ui/Translate.h"

#include <benchmark/benchmark.h>

#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// The pointers lead into the static table rows, so no text is copied and they stay valid for the
// whole run.
std::vector<const char*> germanTexts() {
    std::vector<const char*> out;
    for (const GermanTextRow& row : germanTextTable) out.push_back(row.de);
    return out;
}

std::vector<const char*> uiKeys() {
    std::vector<const char*> out;
    for (const UiTextRow& row : uiTextTable) out.push_back(row.key);
    return out;
}

void BM_TranslateText(benchmark::State& state) {
    // The language is set once, before the timed loop, and put back to "de" afterwards because the
    // setting outlives this benchmark.
    setLanguage("en");
    const auto texts = germanTexts();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(translateText(texts[i]));
        // Wraps to the first text after the last. The table must hold at least one row, or this
        // divides by zero.
        i = (i + 1) % texts.size();
    }
    setLanguage("de");
}
BENCHMARK(BM_TranslateText);

void BM_HashMapByGermanText(benchmark::State& state) {
    std::unordered_map<std::string_view, const char*> map;
    // The keys are views of the row texts, not copies. When two rows share a German text, emplace
    // keeps the first.
    for (const GermanTextRow& row : germanTextTable) map.emplace(row.de, row.en);
    const auto texts = germanTexts();
    size_t i = 0;
    for (auto _ : state) {
        // The result is dereferenced without a test against end(): each probed text comes from the
        // rows the map was built from.
        benchmark::DoNotOptimize(map.find(texts[i])->second);
        i = (i + 1) % texts.size();
    }
}
BENCHMARK(BM_HashMapByGermanText);

void BM_TranslateKey(benchmark::State& state) {
    setLanguage("en");
    const auto keys = uiKeys();
    // Walking through the keys in turn spreads the timing over the scan's short and long searches.
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(translateKey(keys[i]));
        i = (i + 1) % keys.size();
    }
    setLanguage("de");
}
BENCHMARK(BM_TranslateKey);

void BM_HashMapByKey(benchmark::State& state) {
    std::unordered_map<std::string_view, const char*> map;
    for (const UiTextRow& row : uiTextTable) map.emplace(row.key, row.en);
    const auto keys = uiKeys();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(keys[i])->second);
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_HashMapByKey);

void BM_TranslateServerTextWithNumber(benchmark::State& state) {
    setLanguage("es");
    // Built outside the loop, so that constructing the string is not timed.
    const std::string text = "Belohnung: 10 GOLD und 5 SILBER";
    for (auto _ : state) benchmark::DoNotOptimize(translateServerText(text));
    setLanguage("de");
}
BENCHMARK(BM_TranslateServerTextWithNumber);

}  // namespace
