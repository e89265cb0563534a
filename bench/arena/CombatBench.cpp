// CPU time of one combat frame on a full arena (200 creatures, 35 players, 30
// crates): a melee strike that lands on a creature and a player, three spears
// in flight that hit nothing, and four own flames ticking, through the arena
// screen (meleeStrike + updateFireThrow) into its open link to the stand-in
// arena server, which records every text. Beside it a bare loop doing the same
// distance and cone tests and building and serialising the same messages with
// nlohmann. Target: the screen's frame at most 1.3x the bare one.
#include "app/App.h"
#include "arena/combat/CombatRules.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "bench/support/HeadlessUi.h"
#include "tests/standin/ArenaStandIn.h"
#include "ui/UiKit.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;

constexpr int kCreatures = 200;
constexpr int kPlayers = 35;
constexpr int kCrates = 30;
constexpr int64_t kOwnId = 4242;

double benchClock = 5000.0;

struct Bench {
    std::unique_ptr<standin::ArenaServer> server;
    std::unique_ptr<App> app;
    std::unique_ptr<ArenaScreen> screen;
    std::size_t sent = 0;  // markers sent
    // The newest marker the stand-in received, told by its text handler: its
    // record of every text only grows, and reading it copies it whole.
    std::mutex markMutex;
    std::condition_variable markArrived;
    std::string lastMark;
};

// The arena's layout: creatures on a ring grid, players and crates around.
void fill(ArenaScreen& s) {
    for (int i = 0; i < kCreatures; ++i) {
        Enemy e;
        e.id = i + 1;
        e.x = e.targetX = static_cast<float>((i % 20) * 3 - 30);
        e.z = e.targetZ = static_cast<float>((i / 20) * 3 + 2);
        e.hp = e.max = 1e9;
        s.world.enemies[e.id] = e;
    }
    for (int i = 0; i < kPlayers; ++i) {
        RemotePlayer p;
        p.id = 1000 + i;
        p.x = p.targetX = static_cast<float>((i % 7) * 4 - 12) + 0.5f;
        p.z = p.targetZ = static_cast<float>((i / 7) * 4 + 1);
        p.hasPosition = true;
        p.hp = p.maxHp = 1e9;
        s.world.players[p.id] = p;
    }
    for (int i = 0; i < kCrates; ++i) {
        Crate c;
        c.id = 5000 + i;
        c.x = static_cast<float>(i * 2 - 30);
        c.z = -20.0f;
        c.hp = c.max = 50.0;
        s.world.crates[c.id] = c;
    }
}

Bench& bench() {
    static Bench b;
    static const bool made = [] {
        Bench& out = b;
        out.server = std::make_unique<standin::ArenaServer>();
        out.server->onText([&out](int, const std::string& text) {
            const std::size_t at = text.find("bench-mark-");
            if (at != std::string::npos) {
                std::lock_guard lock(out.markMutex);
                out.lastMark = text.substr(at, text.find('"', at) - at);
                out.markArrived.notify_all();
            }
            return std::vector<standin::ArenaPush>{};
        });
        if (!out.server->start()) std::fprintf(stderr, "the arena stand-in did not start\n");
        ClientConfig config;
        config.api_base = "http://127.0.0.1:1/bench/";
        config.arena_ws_url = out.server->url();
        benchui::createHeadlessContext(config);
        setArenaClock([] { return benchClock; });
        out.app = std::make_unique<App>(config);
        out.app->session.user_id = kOwnId;
        out.app->session.arena_id = 7;
        out.app->session.level = 120;
        out.app->session.clan_id = 0;
        setUiApp(*out.app);
        out.screen = std::make_unique<ArenaScreen>(*out.app);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (out.screen->socket.state.load() != ArenaSocket::Open && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ArenaScreen& s = *out.screen;
        s.requests.clear();
        fill(s);
        s.world.localHp = s.world.localMaxHp = 1e12;
        s.flameDamagePct = 0.0f;  // the own burn is tested, but burns nothing
        combatSoundPlayer() = [](const std::string&) {};
        combatRandom().seed(5);
        return true;
    }();
    (void)made;
    return b;
}

// The flames sit among the creatures: each tick reaches a few of them and some players.
const float kFlames[4][2] = {{-27.0f, 3.0f}, {-9.0f, 9.0f}, {3.0f, 15.0f}, {15.0f, 21.0f}};

void prepareFrame(ArenaScreen& s) {
    benchClock += 1.0;  // past the cool-down and the flame tick
    s.weaponDurability = 100;  // wear would blunt the weapon after 500 frames
    s.weaponDecayDueAt = 0.0;
    s.playerX = 0.0f;
    s.playerZ = 0.0f;
    s.playerYaw = 0.0f;
    s.projectiles.clear();
    for (int k = 0; k < 3; ++k) {
        Projectile spear;
        spear.startX = -40.0f + static_cast<float>(k);
        spear.startZ = -40.0f;  // flies through the empty south-west corner
        spear.dirX = 0.0f;
        spear.dirZ = -1.0f;
        spear.travelled = 2.0f;
        s.projectiles.push_back(spear);
    }
    s.flames.clear();
    for (const auto& f : kFlames) s.flames.push_back(Flame{f[0], f[1], benchClock, benchClock + 20.0, kOwnId});
}

// Waits, outside the timing, until the stand-in has every text sent so far:
// a marker sent last has arrived.
void drain(Bench& b) {
    const std::string mark = "bench-mark-" + std::to_string(++b.sent);
    b.screen->socket.send({{"t", "bench_mark"}, {"id", mark}});
    std::unique_lock lock(b.markMutex);
    // Texts arrive in order, so the marker's arrival means every text before it arrived.
    if (!b.markArrived.wait_for(lock, std::chrono::seconds(30), [&] { return b.lastMark == mark; }))
        std::fprintf(stderr, "the stand-in did not receive %s\n", mark.c_str());
}

void screenFrame(ArenaScreen& s) {
    s.meleeStrike();
    s.updateFireThrow(1.0f / 60.0f);
}

void BM_CombatFrameScreen(benchmark::State& state) {
    Bench& b = bench();
    ArenaScreen& s = *b.screen;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepareFrame(s);
        state.ResumeTiming();
        screenFrame(s);
        state.PauseTiming();
        if (++frames % 20 == 0) drain(b);  // well below the link's cap of queued frames
        state.ResumeTiming();
    }
    if (s.socket.state.load() != ArenaSocket::Open) state.SkipWithError("the link closed during the run");
}

// The same work without the screen: the cone and distance tests, and the
// messages built with nlohmann and serialised.
struct Bare {
    std::vector<Enemy> creatures;
    std::vector<RemotePlayer> players;
    std::vector<Crate> crates;
    std::vector<std::string> out;
};

Bare& bare() {
    static Bare b = [] {
        Bare out;
        ArenaScreen& s = *bench().screen;
        for (const auto& [id, e] : s.world.enemies) out.creatures.push_back(e);
        for (const auto& [id, p] : s.world.players) out.players.push_back(p);
        for (const auto& [id, c] : s.world.crates) out.crates.push_back(c);
        return out;
    }();
    return b;
}

json hitCommon(double px, double pz) {
    return {{"static_base_damage", 0.0}, {"active_weapon_damage", 0.0}, {"player_max_hp", 1000000000000LL},
            {"max", 1000000000000LL}, {"league_id", 7}, {"crit_chance_pct", 0.0}, {"weapon_slot", 1},
            {"alloy_hits_left_before", 0}, {"dust", nullptr}, {"skill_name", ""}, {"skill_active", false},
            {"skill_attack_mult", 1.0}, {"x", px}, {"z", pz}};
}

void bareFrame(Bare& b) {
    const float sx = 0.0f, sz = 1.0f;
    const auto cone = [&](float dx, float dz, float& d) {
        d = std::sqrt(dx * dx + dz * dz);
        return d < 5.0f && d >= 0.0001f && (dx * sx + dz * sz) / d > 0.5f;
    };
    const Enemy* best = nullptr;
    float bestD = std::numeric_limits<float>::max();
    for (const Enemy& e : b.creatures) {
        float d = 0.0f;
        if (e.hp > 0.0 && cone(e.x, e.z, d) && d < bestD) {
            bestD = d;
            best = &e;
        }
    }
    if (best) {
        json m = {{"t", "enemy_hit"}, {"arena", 7}, {"enemy_id", best->id}, {"dmg", 123456}, {"durability", 100},
                  {"spear", false}};
        m.update(hitCommon(0.0, 0.0));
        m["enemy_scale_source"] = "";
        m["enemy_scale_hp_pct"] = 0;
        m["enemy_scale_damage_pct"] = 0;
        b.out.push_back(m.dump());
    }
    const RemotePlayer* target = nullptr;
    bestD = std::numeric_limits<float>::max();
    for (const RemotePlayer& p : b.players) {
        float d = 0.0f;
        if (p.hasPosition && cone(p.x, p.z, d) && d < bestD) {
            bestD = d;
            target = &p;
        }
    }
    if (target) {
        json m = {{"t", "pvp_hit"}, {"target", target->id}, {"dmg", 123456}, {"durability", 100}, {"spear", false}};
        m.update(hitCommon(0.0, 0.0));
        b.out.push_back(m.dump());
    }
    // Three spears, one point each, against every creature, player and crate.
    for (int k = 0; k < 3; ++k) {
        const float px = -40.0f + static_cast<float>(k), pz = -42.37f;
        bool hit = false;
        for (const Enemy& e : b.creatures) hit |= std::hypot(e.x - px, e.z - pz) < 1.1f;
        for (const RemotePlayer& p : b.players) hit |= std::hypot(p.x - px, p.z - pz) <= 1.1f;
        for (const Crate& c : b.crates) hit |= std::hypot(c.x - px, c.z - pz) <= 1.1f;
        benchmark::DoNotOptimize(hit);
    }
    for (const auto& f : kFlames) {
        for (const Enemy& e : b.creatures)
            if (std::hypot(e.x - f[0], e.z - f[1]) <= 5.0f)
                b.out.push_back(json({{"t", "enemy_hit"}, {"arena", 7}, {"enemy_id", e.id}, {"dmg", 1},
                                      {"source", "flame"}, {"spear", false}, {"x", 0.0}, {"z", 0.0},
                                      {"player_max_hp", 1000000000000LL}, {"max", 1000000000000LL}})
                                    .dump());
        for (const RemotePlayer& p : b.players)
            if (std::hypot(p.x - f[0], p.z - f[1]) <= 5.0f)
                b.out.push_back(json({{"t", "pvp_hit"}, {"target", p.id}, {"dmg", 1}, {"source", "flame"},
                                      {"spear", false}, {"x", 0.0}, {"z", 0.0}, {"player_max_hp", 1000000000000LL},
                                      {"max", 1000000000000LL}})
                                    .dump());
    }
}

void BM_CombatFrameBare(benchmark::State& state) {
    Bare& b = bare();
    for (auto _ : state) {
        bareFrame(b);
        state.PauseTiming();
        b.out.clear();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_CombatFrameScreen)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CombatFrameBare)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
