// CPU time of one arena frame headless at 1920 x 1080 (no GPU: the scene is
// queued but not rendered) when the arena server sends long texts, beside the
// same arena with short ones, in one run:
// - BM_LongServerTexts: 200 creatures and 35 gladiators whose names are 20 KB
//   each and 100 chat lines of 64 KB, the chat open;
// - BM_ShortServerTexts: the same arena with names of eight letters and chat
//   lines of a few words.
// Both worlds are filled through ArenaWorld::applyMessage, as the link fills
// it, so the texts are kept as the world keeps them. Around them the arena is
// a crowded one (30 crates, the weapons in the bottom bar, 20 damage numbers,
// 40 floating texts, the name tag) with no dialog open. A frame is what
// ArenaScreen::draw draws: the scene window (world smoothing, camera, scene,
// name plates, blind overlay) and then the head-up display.
// Counters per frame: vertices and heap allocations (operator new is replaced
// in this program and counts the main thread's calls).
// Target: the long side at most 1.5x the short side. On a shared machine run
// with --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// and compare the "_min" rows.
#include "arena/core/ArenaScreen.h"
#include "bench/arena/HeadlessArena.h"
#include "bench/support/CountedAllocations.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr double kNow = 1000.0;
constexpr int kCreatures = 200;
constexpr int kGladiators = 35;
constexpr int kChatLines = 100;
constexpr std::size_t kLongName = 20 * 1024;
constexpr std::size_t kLongLine = 64 * 1024;

void picture(const std::string& webPath, int w, int h) {
    const std::vector<uint8_t> rgba(static_cast<std::size_t>(w * h * 4), 0xC0);
    setNamedTexture(assetPath(webPath), rgba.data(), w, h);
}

// What a crowded arena shows besides the names and lines: its crates on the
// minimap, the weapons in the bottom bar, the session's figures in the top
// bar, damage numbers, floating texts, the name tag; no dialog is open.
bench_arena::HeadlessArena& arena() {
    static bench_arena::HeadlessArena made = [] {
        bench_arena::HeadlessArena out = bench_arena::makeHeadlessArena([] { return kNow; },
                                                                        [](App& app) {
                                                                            SessionState& session = app.session;
                                                                            session.level = 10;
                                                                            session.player_name = "Aurelius";
                                                                            session.clan_tag = "LEG";
                                                                            session.arenaSoundOn = true;
                                                                            session.arenaTotals.kills = 12;
                                                                            session.arenaTotals.crates = 7;
                                                                            session.arenaTotals.sp = 1234.5;
                                                                            session.arenaTotals.silver = 842.25;
                                                                        });
        ArenaScreen& s = *out.screen;
        bench_arena::lookDownOnCrowd(s);
        s.spawned = true;
        s.holesOpen = true;
        s.chatOpen = true;
        s.nameTagShown = true;
        s.arenaName = "Sandgrube";
        s.levelLabel = "Stufe 3 - Wolfsrudel";
        s.world.localHp = 80.0;
        s.world.localMaxHp = 100.0;
        const char* const images[3] = {"assets/images/items/gladius.webp", "assets/images/items/axt.webp",
                                       "assets/images/items/speer.webp"};
        for (const char* image : images) picture(image, 64, 64);
        for (int i = 0; i < 9; ++i) {
            WeaponEntry w;
            w.slot = i + 1;
            w.invId = 500 + i;
            w.name = "Gladius " + std::to_string(i + 1);
            w.image = images[i % 3];
            w.durability = i % 2 == 0 ? 100 : 40 + i;
            s.weapons.push_back(w);
        }
        s.activeWeaponSlot = 2;
        s.weaponDurability = 73;
        s.skillUsesLeft = 2;
        s.spTotal = 5400.0;
        s.hudApplied = true;
        return out;
    }();
    return made;
}

// A name of at least `bytes` bytes that starts as the short one does.
std::string padded(std::string name, std::size_t bytes) {
    while (name.size() < bytes) name += " Lupus";
    return name;
}

// The world as the server's messages leave it: long or short names and lines.
void fill(ArenaScreen& s, bool longTexts) {
    ArenaWorld& world = s.world;
    world.enemies.clear();
    world.players.clear();
    world.chatLines.clear();
    world.seenChatIds.clear();
    const int64_t own = 4242;
    // A whole object_sync of 20 KB names would pass the link's 4 MB message
    // bound, so the creatures come in messages of 20, as a server spreads them.
    world.applyMessage(json{{"t", "object_sync"}, {"enemies", json::array()}, {"crates", json::array()}}, own);
    for (int first = 0; first < kCreatures; first += 20) {
        json list = json::array();
        for (int i = first; i < first + 20; ++i) {
            const std::string name = "Wolf " + std::to_string(100 + i);
            list.push_back({{"id", 1001 + i},
                            {"type", "wolf"},
                            {"name", longTexts ? padded(name, kLongName) : name},
                            {"model_path", "assets/models/wolf/"},
                            {"x", static_cast<double>(i % 20) * 6.0 - 57.0},
                            {"z", static_cast<double>(i / 20) * 8.0 - 40.0},
                            {"hp", 30},
                            {"max", 40},
                            {"anim", "idle"},
                            {"enemy_level", 1 + (i * 7) % 30}});
        }
        world.applyMessage(json{{"t", "enemy_state"}, {"list", list}}, own);
    }
    for (int i = 0; i < kGladiators; ++i) {
        const std::string name = "Glad " + std::to_string(100 + i);
        world.applyMessage(json{{"t", "state"},
                                {"id", 2001 + i},
                                {"name", longTexts ? padded(name, kLongName) : name},
                                {"char", "quenari"},
                                {"name_color", "#FFCC00"},
                                {"level", 1 + i},
                                {"x", static_cast<double>(i % 7) * 8.0 - 24.0},
                                {"z", static_cast<double>(i / 7) * 8.0 - 16.0},
                                {"hp", 80},
                                {"max", 100}},
                           own);
    }
    for (int i = 0; i < kChatLines; ++i) {
        std::string text = "Wer kommt mit zur Grube im Norden? Dort stehen noch drei Kisten.";
        if (longTexts)
            while (text.size() < kLongLine)
                text += " Und dahinter wartet noch ein Wolf " + std::to_string(text.size()) + ".";
        world.applyMessage(json{{"t", "chat"},
                                {"msg_id", "m" + std::to_string(i)},
                                {"id", 2001 + i % kGladiators},
                                {"name", "Glad " + std::to_string(100 + i % kGladiators)},
                                {"text", text},
                                {"scope", "world"}},
                           own);
    }
    world.crates.clear();
    for (int i = 0; i < 30; ++i) {
        const int32_t id = 3001 + i;
        world.applyMessage(json{{"t", "crate_respawn"},
                                {"id", id},
                                {"x", (i % 6) * 20.0 - 50.0},
                                {"z", (i / 6) * 25.0 - 60.0},
                                {"hp", 10},
                                {"max", 10}},
                           own);
    }
    s.damageNumbers.clear();
    for (int i = 0; i < 20; ++i)
        s.damageNumbers[i < 15 ? "e" + std::to_string(1001 + i * 13) : "p" + std::to_string(2001 + i)] =
            DamageNumber{std::to_string(12 + i * 7), 0xFF3344FF, kNow + 0.5};
    s.floatingTexts.clear();
    bench_arena::addFloatingTexts(s, 40, kNow);
    s.chatLinesAtScroll = 0;
}

void beginSceneWindow() {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##arena-scene", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavInputs |
                     ImGuiWindowFlags_NoNavFocus);
    ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
}

// What ArenaScreen::draw draws after its bookings, link and events.
void arenaFrame(ArenaScreen& s) {
    const float dt = 1.0f / 60.0f;
    ImGui::GetIO().DeltaTime = dt;
    ImGui::NewFrame();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    beginSceneWindow();
    ImDrawList* list = ImGui::GetWindowDrawList();
    s.world.update(dt);
    s.updateCamera(dt, display);
    s.drawScene(list, display);
    s.drawNameplates(list);
    s.drawBlindOverlay(list, display);
    ImGui::End();
    ImGui::PopStyleVar(2);
    s.drawHud();
    ImGui::Render();
}

void runFrames(benchmark::State& state, bool longTexts) {
    ArenaScreen& s = *arena().screen;
    fill(s, longTexts);
    // The chat scrolls to its end and wraps its lines in the first frames.
    for (int i = 0; i < 3; ++i) arenaFrame(s);
    const unsigned long long before = tlAllocations;
    for (auto _ : state) arenaFrame(s);
    const double frames = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["allocs_per_frame"] = static_cast<double>(tlAllocations - before) / frames;
    state.counters["vertices"] = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;
    std::size_t kept = 0;
    for (const auto& [id, e] : s.world.enemies) kept += e.name.size();
    for (const ChatLine& line : s.world.chatLines) kept += line.text.size();
    state.counters["text_bytes_kept"] = static_cast<double>(kept);
}

double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void BM_LongServerTexts(benchmark::State& state) { runFrames(state, true); }
BENCHMARK(BM_LongServerTexts)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

void BM_ShortServerTexts(benchmark::State& state) { runFrames(state, false); }
BENCHMARK(BM_ShortServerTexts)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
