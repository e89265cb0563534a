// CPU time of one headless frame (new frame, drawing, Render; no GPU) of the
// catacombs page at 1051 wide on a 1920x1080 display, in two states:
//   members: 100 members of the own clan, each with KICK;
//   battles: the report open on 200 rows, with 200 history lines and 50 wall
//            messages in the clan overview below.
// Each beside a bare Dear ImGui frame issuing the same kinds of primitives from
// ready strings (rectangles, texts, invisible buttons, combo, text fields),
// without JSON reads or kit calls; the bare frames draw only what lies inside
// the display, as the page does. Targets: within 1.3 times the bare frame and
// under 1 ms. Also taking a 1 MiB snapshot beside nlohmann's bare parse of the
// same text (target: within 1.5 times).
#include "app/App.h"
#include "bench/support/HeadlessUi.h"
#include "pages/profile/CatacombsPage.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_stdlib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <future>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

constexpr float kWidth = 1051.0f;
// With the width of 1051 the page covers x 40 to 1091, and the bare frames place their content
// from the same corner.
const ImVec2 kOrigin(40.0f, 30.0f);

void setUp() { benchui::bareContext(1080.0f); }

using benchui::frame;

// The four arguments size the members, report, history and wall arrays; all other values are
// fixed, so equal arguments give equal text.
json snapshot(int members, int rows, int history, int wall) {
    json page{{"ok", true}, {"csrf", "t"}, {"in_clan", true}, {"clan_id", 7}};
    page["profile"] = {{"id", 4711}, {"username", "marcus"}, {"rank", 12}, {"fights", 240}, {"wins", 180}, {"losses", 60},
                       {"win_rate", 75}, {"enemies", 511}, {"deaths", 37}, {"silver", 750000.5}, {"text", "Ave!"}};
    page["clan"] = {{"name", "Die Eisernen"}, {"tax", "10"}, {"silver", 125000}, {"gold", 340.5}, {"level", 4},
                    {"sp_cost", 1000}, {"sp_progress", 350}, {"gold_treasury", true}};
    page["perms"] = {{"kick", true}, {"manage", true}, {"owner", true}, {"payout", true}, {"tax", true}};
    page["player"] = {{"silver", 750000}, {"spendable_sp", 900}};
    // The id 7 is the same here, in clan_id and in the member rows, which ties the members to the
    // own clan.
    page["clans"] = json::array({json{{"id", 7}, {"name", "Die Eisernen"}, {"tag", "EIS"}, {"level", 4}, {"members", members}}});
    json m = json::array();
    // Levels repeat every 40 members, so member 45 has level 15. Only member 0 is the owner, and
    // ids from 5000 up stay clear of the profile's id 4711.
    for (int i = 0; i < members; ++i)
        m.push_back({{"clan_id", 7}, {"user_id", 5000 + i}, {"level", 10 + i % 40}, {"username", "Mitglied " + std::to_string(i)},
                     {"char_name", "Versus"}, {"is_owner", i == 0}});
    page["members"] = m;
    json h = json::array();
    for (int i = 0; i < history; ++i) h.push_back({{"when", "14.12. 20:00"}, {"text", "Ereignis " + std::to_string(i)}});
    page["history"] = h;
    json w = json::array();
    for (int i = 0; i < wall; ++i)
        w.push_back({{"id", i}, {"username", "Ilva"}, {"when", "15.12. 09:10"}, {"text", "Nachricht " + std::to_string(i)}, {"can_delete", i % 2 == 0}});
    page["wall"] = w;
    json r = json::array();
    for (int i = 0; i < rows; ++i)
        r.push_back({{"log_type", i % 5 == 1 ? "death" : "kill"}, {"target", "Gegner " + std::to_string(i)}, {"sp", 15 + i},
                     {"weapon", "Gladius"}, {"damage", 120 + i}, {"fight_sec", 30 + i}});
    json sessions = json::array();
    // Only the first of the ten sessions carries the report rows, the others an empty array. A
    // benchmark that wants the long report has to open index 0.
    for (int i = 0; i < 10; ++i)
        sessions.push_back({{"started", "14.12. 10:00"}, {"ended", "14.12. 10:40"}, {"fights", 3}, {"kills", 2}, {"sp", 120.5},
                            {"silver", 15000}, {"silver_bonus", 1350}, {"gold", 12.25}, {"bonus_pct", "12"}, {"rows", i == 0 ? r : json::array()}});
    page["sessions"] = sessions;
    return page;
}

// The page takes the reply as from a finished request.
void take(CatacombsPage& page, const std::string& body) {
    // The promise is fulfilled before its future is handed over, so the result is ready when
    // onResponse runs and no network is involved. The copy of the body belongs to the call, so
    // BM_CatacombsTakeSnapshot times it too.
    std::promise<HttpResponse> p;
    HttpResponse response;
    response.status = 200;
    response.body = body;
    p.set_value(std::move(response));
    page.pageRequest.emplace(p.get_future());
    page.onResponse();
}

// Repacks 0xRRGGBB in Dear ImGui's channel order: 0xE8DCC4 becomes red 232, green 220, blue 196,
// opaque unless a says otherwise.
ImU32 rgb(uint32_t c, int a = 255) { return IM_COL32((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, a); }

// ---- Bare drawing from ready strings

struct Bare {
    // Both pointers belong to Dear ImGui. A Bare is made anew inside each frame, where a current
    // window exists to take the draw list from.
    ImDrawList* dl = nullptr;
    ImFont* font = nullptr;
    void text(ImVec2 pos, const std::string& s) const { dl->AddText(font, 13.0f, pos, rgb(0xE8DCC4), s.data(), s.data() + s.size()); }
    void box(ImVec2 min, ImVec2 max) const {
        dl->AddRectFilled(min, max, rgb(0x312114));
        dl->AddRect(min, max, rgb(0x6A4028));
    }
    // The id has to be unique in the current ID scope, so callers in loops push an index or vary
    // the id. The label is measured on each call and centred by half the space left: a 30 wide
    // label on an 80 wide button starts 25 in.
    bool button(const char* id, ImVec2 pos, ImVec2 size, const std::string& label) const {
        ImGui::SetCursorScreenPos(pos);
        const bool clicked = ImGui::InvisibleButton(id, size);
        const ImVec2 max(pos.x + size.x, pos.y + size.y);
        dl->AddRectFilledMultiColor(pos, max, rgb(0x3d2010), rgb(0x3d2010), rgb(0x1d1007), rgb(0x1d1007));
        dl->AddRect(pos, max, rgb(0x7a5e1a));
        const ImVec2 t = font->CalcTextSizeA(12.0f, FLT_MAX, 0.0f, label.data(), label.data() + label.size());
        dl->AddText(font, 12.0f, ImVec2(pos.x + (size.x - t.x) / 2, pos.y + (size.y - t.y) / 2), rgb(0x1A1208), label.data(),
                    label.data() + label.size());
        return clicked;
    }
};

struct BareTexts {
    // Filled before the timed loop, so building these lists costs the frames nothing. bareTop
    // reads the first 8 history lines and the battles frame the first 8 stats, so neither list may
    // become shorter than that.
    std::vector<std::string> members, history, wall, report, stats;
    std::string buffer;
    explicit BareTexts(int rows) {
        for (int i = 0; i < 100; ++i) members.push_back("Mitglied " + std::to_string(i) + "   Lvl 20   Versus");
        for (int i = 0; i < 200; ++i) history.push_back("14.12. 20:00  Ereignis " + std::to_string(i));
        for (int i = 0; i < 50; ++i) wall.push_back("15.12. 09:10  Ilva");
        for (int i = 0; i < rows; ++i) report.push_back("Name des Gegners: Gegner " + std::to_string(i));
        for (int i = 0; i < 9; ++i) stats.push_back("Statistik " + std::to_string(i));
    }
};

// The frame's top as the page has it: search bar, header, profile panel, clan header, combo, tabs.
float bareTop(const Bare& b, BareTexts& t) {
    // y starts at 30 and passes 56, 76, 314 and 334 to reach the tabs at 366; the caller gets 396
    // as the top of its own content. Changing a step here also changes how many rows below still
    // fit on the display.
    float y = kOrigin.y;
    b.box(ImVec2(kOrigin.x, y), ImVec2(kOrigin.x + kWidth, y + 22));
    b.text(ImVec2(kOrigin.x + 8, y + 4), "Profilsuche A–Z");
    ImGui::SetCursorScreenPos(ImVec2(kOrigin.x + 118, y + 2));
    ImGui::SetNextItemWidth(42);
    // EndCombo may follow only a BeginCombo that returned true, which happens while the popup is
    // open.
    if (ImGui::BeginCombo("##az", "-")) ImGui::EndCombo();
    ImGui::SetCursorScreenPos(ImVec2(kOrigin.x + 214, y + 2));
    ImGui::SetNextItemWidth(160);
    ImGui::InputText("##search", &t.buffer);
    y += 26;
    b.box(ImVec2(kOrigin.x, y), ImVec2(kOrigin.x + kWidth, y + 20));
    b.text(ImVec2(kOrigin.x + 8, y + 3), "PROFIL: marcus");
    y += 20;
    b.box(ImVec2(kOrigin.x, y), ImVec2(kOrigin.x + kWidth, y + 230));
    for (int i = 0; i < 3; ++i) b.button(i == 0 ? "##v0" : i == 1 ? "##v1" : "##v2", ImVec2(kOrigin.x + 8, y + 140 + 22.0f * static_cast<float>(i)), ImVec2(124, 20), "KÄMPFE");
    for (size_t i = 0; i < t.stats.size(); ++i) b.text(ImVec2(kOrigin.x + 900, y + 12 + 15.0f * static_cast<float>(i)), t.stats[i]);
    for (int i = 0; i < 8; ++i) b.text(ImVec2(kOrigin.x + 150, y + 40 + 16.0f * static_cast<float>(i)), t.history[static_cast<size_t>(i)]);
    y += 238;
    b.box(ImVec2(kOrigin.x, y), ImVec2(kOrigin.x + kWidth, y + 20));
    y += 20;
    ImGui::SetCursorScreenPos(ImVec2(kOrigin.x, y + 4));
    ImGui::SetNextItemWidth(280);
    if (ImGui::BeginCombo("##clans", "Clan wählen")) ImGui::EndCombo();
    y += 32;
    for (int i = 0; i < 4; ++i) {
        const ImVec2 min(kOrigin.x + 134.0f * static_cast<float>(i), y);
        b.box(min, ImVec2(min.x + 130, y + 22));
        b.text(ImVec2(min.x + 30, y + 4), "MITGLIEDER");
        ImGui::SetCursorScreenPos(min);
        // The four tabs share one label, so the pushed index is what keeps their ids apart.
        ImGui::PushID(i);
        ImGui::InvisibleButton("##tab", ImVec2(130, 22));
        ImGui::PopID();
    }
    return y + 30;
}

void BM_CatacombsMembersFrame(benchmark::State& state) {
    setUp();
    App app(ClientConfig{});
    CatacombsPage page(app);
    // The reply is taken before the loop, so parsing it is not part of the frame time. No report
    // rows are needed for the members view.
    take(page, snapshot(100, 0, 12, 5).dump());
    page.view = "members";
    for (auto _ : state) frame([&] { page.draw(kOrigin, kWidth); });
}
BENCHMARK(BM_CatacombsMembersFrame)->Unit(benchmark::kMicrosecond);

void BM_BareMembersFrame(benchmark::State& state) {
    setUp();
    BareTexts t(0);
    for (auto _ : state)
        frame([&] {
            Bare b{ImGui::GetWindowDrawList(), ImGui::GetFont()};
            float y = bareTop(b, t);
            for (size_t i = 0; i < t.members.size(); ++i, y += 26) {
                // Rows start at 396 and are 26 apart, so 27 of the 100 are drawn, the last at
                // 1072. The step sits in the loop header, so y still advances for a skipped row.
                if (y > 1080) continue;
                b.box(ImVec2(kOrigin.x, y), ImVec2(kOrigin.x + kWidth, y + 24));
                b.text(ImVec2(kOrigin.x + 8, y + 4), t.members[i]);
                ImGui::PushID(static_cast<int>(i));
                b.button("##kick", ImVec2(kOrigin.x + kWidth - 90, y + 2), ImVec2(80, 20), "KICK");
                ImGui::PopID();
            }
        });
}
BENCHMARK(BM_BareMembersFrame)->Unit(benchmark::kMicrosecond);

void BM_CatacombsBattlesFrame(benchmark::State& state) {
    setUp();
    App app(ClientConfig{});
    CatacombsPage page(app);
    take(page, snapshot(6, 200, 200, 50).dump());
    page.view = "battles";
    // Session 0 is the one snapshot gives the 200 rows, so this index makes the report long.
    page.openBattle = 0;
    for (auto _ : state) frame([&] { page.draw(kOrigin, kWidth); });
}
BENCHMARK(BM_CatacombsBattlesFrame)->Unit(benchmark::kMicrosecond);

void BM_BareBattlesFrame(benchmark::State& state) {
    setUp();
    BareTexts t(200);
    for (auto _ : state)
        frame([&] {
            Bare b{ImGui::GetWindowDrawList(), ImGui::GetFont()};
            float y = bareTop(b, t);
            // Left column: info, silver boxes, applying, history, wall; right column: the own clan.
            for (int i = 0; i < 4; ++i, y += 58) {
                b.box(ImVec2(kOrigin.x, y), ImVec2(kOrigin.x + 600, y + 52));
                // Field and button ids repeat in the four boxes; the index scopes them. The fields
                // also share one buffer, which is enough as nothing is typed.
                ImGui::PushID(i);
                ImGui::SetCursorScreenPos(ImVec2(kOrigin.x + 8, y + 22));
                ImGui::SetNextItemWidth(80);
                ImGui::InputText("##f", &t.buffer);
                b.button("##b", ImVec2(kOrigin.x + 96, y + 20), ImVec2(110, 24), "EINZAHLEN");
                ImGui::PopID();
            }
            for (const std::string& h : t.history) {
                // The boxes end at 628, so 33 lines from there fit above 1080. Undrawn lines still
                // move y on, which puts the wall at 628 + 200 * 14 = 3428, where the check in its
                // loop skips every message.
                if (y <= 1080) b.text(ImVec2(kOrigin.x + 4, y), h);
                y += 14;
            }
            for (size_t i = 0; i < t.wall.size(); ++i, y += 30) {
                if (y > 1080) continue;
                b.text(ImVec2(kOrigin.x + 4, y), t.wall[i]);
                b.text(ImVec2(kOrigin.x + 8, y + 14), t.wall[i]);
            }
            for (int i = 0; i < 8; ++i) b.text(ImVec2(kOrigin.x + 700, 500 + 16.0f * static_cast<float>(i)), t.stats[static_cast<size_t>(i)]);
            // The report on the foreground list, its rows up to the stop line, and its window.
            ImDrawList* fg = ImGui::GetForegroundDrawList();
            fg->AddRectFilled(ImVec2(0, 0), ImVec2(1920, 1080), IM_COL32(0, 0, 0, 150));
            fg->AddRectFilled(ImVec2(700, 330), ImVec2(1220, 750), rgb(0xC4A574));
            fg->AddRectFilled(ImVec2(710, 340), ImVec2(1210, 740), rgb(0x3D2B1F));
            Bare f{fg, ImGui::GetFont()};
            float ly = 400;
            // The stop line is tested between entries, not between lines. Entries are 114 high and
            // start at 400, 514 and 628; the third runs past 650 to its end, and the next start at
            // 742 ends the loop.
            for (size_t i = 0; i < t.report.size() && ly <= 650; ++i) {
                for (int k = 0; k < 6; ++k, ly += 18) f.text(ImVec2(712, ly), t.report[i]);
                ly += 6;
            }
            for (int k = 0; k < 4; ++k, ly += 18) f.text(ImVec2(712, ly), t.report[0]);
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1920, 1080));
            ImGui::Begin("##report", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
            // The OK button comes before the catch-all because, of two overlapping items, Dear
            // ImGui gives the mouse to the one submitted first. In the other order the catch-all
            // would take the button's clicks.
            ImGui::SetCursorScreenPos(ImVec2(885, 704));
            ImGui::InvisibleButton("##ok", ImVec2(150, 26));
            ImGui::SetCursorScreenPos(ImVec2(0, 0));
            ImGui::InvisibleButton("##catch", ImVec2(1920, 1080));
            ImGui::End();
        });
}
BENCHMARK(BM_BareBattlesFrame)->Unit(benchmark::kMicrosecond);

std::string bigSnapshot() {
    // Each retry rebuilds the reply with 200 more members, first 2200, then 2400, until it reaches
    // 1,048,576 bytes. The result is the same on each call, so both benchmarks that use it read
    // identical text.
    std::string body = snapshot(2000, 200, 3000, 1000).dump();
    // About one MiB.
    int extra = 0;
    while (body.size() < 1024 * 1024) body = snapshot(2000 + 200 * ++extra, 200, 3000, 1000).dump();
    return body;
}

void BM_CatacombsTakeSnapshot(benchmark::State& state) {
    setUp();
    const std::string body = bigSnapshot();
    App app(ClientConfig{});
    CatacombsPage page(app);
    // The same page takes the reply each time, so from the second iteration on the time includes
    // replacing the earlier state.
    for (auto _ : state) take(page, body);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_CatacombsTakeSnapshot)->Unit(benchmark::kMillisecond);

void BM_BareParse(benchmark::State& state) {
    const std::string body = bigSnapshot();
    for (auto _ : state) {
        // Without a callback and with exceptions off, bad text would give a discarded value
        // instead of a throw. The parsed value is also destroyed inside the loop, so freeing it
        // counts.
        json parsed = json::parse(body, nullptr, false);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);

}  // namespace
