// One selection click of the arena editor: the ground point under the mouse
// (MapView::groundAt) and the nearest placed object (pickNearestObject), over
// 500 and 10,000 objects, beside the same walk written as a bare nlohmann find
// and type test with the same arithmetic.
// The targets: within 1.3 times the bare walk, and under 0.1 ms at 500 objects.
#include "pages/profile/EditorMap.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>

namespace {

using nlohmann::json;

// Objects as a loaded arena holds them: numbers, some numeric texts, extra keys.
json arenaObjects(int count) {
    json objects = json::array();
    for (int i = 0; i < count; ++i) {
        const double x = std::fmod(i * 7.31, 150.0) - 75.0, z = std::fmod(i * 3.77, 150.0) - 75.0;
        json o{{"file", "saeule.glb"}, {"scale", 5.0}, {"rotation", 0.5}, {"type", "deco"}};
        if (i % 10 == 0) {
            o["x"] = std::to_string(x);
            o["z"] = std::to_string(z);
        } else {
            o["x"] = x;
            o["z"] = z;
        }
        objects.push_back(std::move(o));
    }
    return objects;
}

const MapView& view() {
    static const MapView v = MapView::make(ImVec2(0.0f, 0.0f), 1920.0f, 1080.0f, 3.0f, -2.0f, 1.3f);
    return v;
}

void BM_EditorSelection(benchmark::State& state) {
    const json objects = arenaObjects(static_cast<int>(state.range(0)));
    float mx = 960.0f;
    for (auto _ : state) {
        mx = mx > 1900.0f ? 10.0f : mx + 13.0f;
        const ImVec2 g = view().groundAt(ImVec2(mx, 540.0f));
        benchmark::DoNotOptimize(pickNearestObject(objects, g.x, g.y));
    }
}
BENCHMARK(BM_EditorSelection)->Arg(500)->Arg(10000)->Unit(benchmark::kMicrosecond);

double bareNumber(const json& o, const char* key) {
    if (!o.is_object()) return 0.0;
    const auto it = o.find(key);
    if (it == o.end()) return 0.0;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) return std::strtod(it->get_ref<const std::string&>().c_str(), nullptr);
    return 0.0;
}

void BM_BareSelection(benchmark::State& state) {
    const json objects = arenaObjects(static_cast<int>(state.range(0)));
    float mx = 960.0f;
    for (auto _ : state) {
        mx = mx > 1900.0f ? 10.0f : mx + 13.0f;
        const MapView& v = view();
        const float gx = ((mx - v.origin.x) / v.width * 2.0f - 1.0f) * v.halfWidth + v.centerX;
        const float gz = v.centerZ - (1.0f - (540.0f - v.origin.y) / v.height * 2.0f) * v.halfDepth;
        int best = -1, index = 0;
        double bestDistance = 4.0;
        for (const json& o : objects) {
            const double d = std::hypot(bareNumber(o, "x") - gx, bareNumber(o, "z") - gz);
            if (d < bestDistance) {
                bestDistance = d;
                best = index;
            }
            ++index;
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_BareSelection)->Arg(500)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
