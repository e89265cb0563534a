// CPU time of applying one head-up display reply (1,000 levels, 10 belt items,
// 50 weapon looks, 30 vendor offers and every other key) with
// ArenaScreen::applyHudData, beside a bare loop that fills the same level
// table and vectors straight from nlohmann::json. Target: at most 1.3x the
// bare loop.
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "bench/arena/HeadlessArena.h"
#include "bench/support/HeadlessUi.h"
#include "services/TextureCache.h"
#include "ui/UiKit.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Keeps the app, the screen and the reply together so both benchmarks work on the same data.
// Members are destroyed in reverse order, so the screen, which is constructed from a reference to
// the app, goes first; swapping the two fields would reverse that.
struct Bench {
    std::unique_ptr<App> app;
    std::unique_ptr<ArenaScreen> screen;
    json reply;
};

// Returns a JSON value already in memory, so no text parsing enters the timing. The list lengths
// set here decide how much work both appliers have to do.
json hudReply() {
    json reply = {{"ok", true},
                  {"level", 12},
                  {"current_sp", 5400},
                  {"max_level", 1000},
                  {"hole_open_sec", 35},
                  {"exit_delay_seconds", 10},
                  {"kill_silver_bonus_pct", 0.9},
                  {"premium", true},
                  {"switch_cooldown_mult", 0.5},
                  {"range_brand_throw_m", 25},
                  {"range_sleep_apply_m", 17},
                  {"alloy_hits_max", 12},
                  {"skill_name", "Ewige Macht"},
                  {"skill_icon", "/assets/images/icons/skill_ewige_macht.png"},
                  {"skill_uses_remaining", 3},
                  {"skill_duration", 21},
                  {"skill_cooldown", 60},
                  {"dust", {{"tin", 3}, {"poison", 1}, {"fire", 0}}}};
    // JSON object keys are strings: level 12 is stored under "12" with the value 12 * 150 = 1800.
    // nlohmann's default object sorts keys as text, so "10" comes before "2" and a reader meets
    // the levels out of numeric order.
    json levels = json::object();
    for (int i = 1; i <= 1000; ++i) levels[std::to_string(i)] = i * 150;
    reply["levels"] = levels;
    json belt = json::array();
    for (int i = 0; i < 10; ++i)
        belt.push_back({{"slot", i + 1}, {"inv_id", 5000 + i}, {"name", "Heiltrank " + std::to_string(i)},
                        {"type", "potion"}, {"image", "/assets/images/items/heiltrank.webp"}, {"qty", 2},
                        {"durability", 100}});
    reply["belt"] = belt;
    json weapons = json::array();
    for (int i = 0; i < 50; ++i)
        weapons.push_back({{"inv_id", 9000 + i}, {"name", "Waffe " + std::to_string(i)},
                           {"model", "/assets/models/weapons/gladius.glb"},
                           {"transform", {{"x", 0.01}, {"y", 0.08}, {"z", 0.02}, {"rx", 1.57}, {"ry", 0}, {"rz", 0},
                                          {"scale", 1}, {"bone", "hand_r"}}}});
    reply["weapons"] = weapons;
    json vendor = json::array();
    for (int i = 0; i < 30; ++i)
        vendor.push_back({{"offer", "offer_" + std::to_string(i)}, {"label", "Zinnstaub"}, {"qty_label", "1x"},
                          {"icon", "/assets/images/items/dust_tin.webp"}, {"price_label", "120"},
                          {"currency", "Silber"}});
    reply["vendor"] = vendor;
    return reply;
}

// Built on the first call and shared afterwards, so neither benchmark times the set-up. The clock
// handed over returns 1000.0 on each call.
Bench& bench() {
    static Bench b = [] {
        Bench out;
        bench_arena::HeadlessArena made = bench_arena::makeHeadlessArena([] { return 1000.0; });
        out.app = std::move(made.app);
        out.screen = std::move(made.screen);
        out.reply = hudReply();
        out.screen->applyHudData(out.reply);  // the first reply's one-off work is not timed
        return out;
    }();
    return b;
}

// The bare loop: the same lists filled straight from the JSON.
struct BareHud {
    std::map<int32_t, double> levels;
    std::vector<BeltItem> belt;
    std::vector<WeaponVisual> looks;
    std::vector<VendorOffer> offers;
};

// Fills the containers without checking for missing keys. The const operator[] of nlohmann::json
// requires the key to exist, so this works just for replies shaped like the one from hudReply.
// Clearing a vector keeps its capacity, while the map frees its nodes and allocates them again on
// the next pass.
void bareApply(const json& reply, BareHud& out) {
    out.levels.clear();
    // Turns the text keys back into numbers and the integer values into doubles: "12" with 1800
    // becomes levels[12] = 1800.0.
    for (auto it = reply["levels"].begin(); it != reply["levels"].end(); ++it)
        out.levels[std::stoi(it.key())] = it.value().get<double>();
    out.belt.clear();
    for (const json& e : reply["belt"]) {
        BeltItem item;
        item.slot = e["slot"].get<int32_t>();
        item.inv_id = e["inv_id"].get<int64_t>();
        item.name = e["name"].get<std::string>();
        item.type = e["type"].get<std::string>();
        // Drops the leading slash, so "/assets/images/items/heiltrank.webp" becomes
        // "assets/images/items/heiltrank.webp". An empty path would make substr(1) throw
        // std::out_of_range.
        item.image = e["image"].get<std::string>().substr(1);
        item.qty = e["qty"].get<int32_t>();
        item.durability = e["durability"].get<int32_t>();
        out.belt.push_back(std::move(item));
    }
    out.looks.clear();
    for (const json& e : reply["weapons"]) {
        WeaponVisual v;
        v.invId = e["inv_id"].get<int64_t>();
        v.name = e["name"].get<std::string>();
        v.model = e["model"].get<std::string>().substr(1);
        const json& t = e["transform"];
        v.bone = t["bone"].get<std::string>();
        // The reply mixes integers and fractions here (ry, rz and scale are integers); get<float>
        // converts both kinds.
        v.x = t["x"].get<float>();
        v.y = t["y"].get<float>();
        v.z = t["z"].get<float>();
        v.rx = t["rx"].get<float>();
        v.ry = t["ry"].get<float>();
        v.rz = t["rz"].get<float>();
        v.scale = t["scale"].get<float>();
        out.looks.push_back(std::move(v));
    }
    out.offers.clear();
    for (const json& e : reply["vendor"]) {
        VendorOffer o;
        o.offer = e["offer"].get<std::string>();
        o.label = e["label"].get<std::string>();
        o.qty_label = e["qty_label"].get<std::string>();
        o.icon = e["icon"].get<std::string>().substr(1);
        o.price_label = e["price_label"].get<std::string>();
        o.currency = e["currency"].get<std::string>();
        out.offers.push_back(std::move(o));
    }
}

void BM_ApplyHudData(benchmark::State& state) {
    Bench& b = bench();
    for (auto _ : state) {
        b.screen->applyHudData(b.reply);
        // Reads a result of the call so that the compiler has to treat the work as used.
        benchmark::DoNotOptimize(b.screen->levelTable.size());
    }
}
BENCHMARK(BM_ApplyHudData)->Unit(benchmark::kMicrosecond);

void BM_BareHudLoop(benchmark::State& state) {
    Bench& b = bench();
    // Made outside the loop, so from the second pass on the vectors are refilled within capacity
    // they already have.
    BareHud bare;
    for (auto _ : state) {
        bareApply(b.reply, bare);
        benchmark::DoNotOptimize(bare.levels.size());
    }
}
BENCHMARK(BM_BareHudLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
