// CPU time of the arena list window, headless at 1920 x 1080 (new frame,
// ArenaScreen::drawArenaList, Render; no GPU), with 2,000 arenas and a search
// text that a quarter of them match. Beside it a bare frame that filters the
// same names the same way and draws the same panel, search field, buttons and
// visible rows with plain ImDrawList calls. Targets: at most 1.5x the bare
// frame and under 0.5 ms.
#include "app/App.h"
#include "arena/core/ArenaScreen.h"
#include "bench/support/HeadlessUi.h"
#include "ui/UiKit.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kArenas = 2000;
const char* const kSearch = "GRUBE";

// The App sits on the heap, so the reference the screen is built with stays good when this record
// is returned. Members are destroyed in reverse order, so the screen goes before the App it was
// built on; keep app declared first.
struct Bench {
    std::unique_ptr<App> app;
    std::unique_ptr<ArenaScreen> screen;
};

Bench& bench() {
    // Built on the first call and shared by both benchmarks. Both call it before their timed loop,
    // so the setup is not measured.
    static Bench b = [] {
        Bench out;
        ClientConfig config;
        // Http is not initialised, so the screen's own requests fail at once; the
        // link is tried against a loopback port nobody answers on.
        config.api_base = "http://127.0.0.1/bench/";
        config.arena_ws_url = "ws://127.0.0.1:1/bench";
        ImGuiIO& io = benchui::createHeadlessContext(config);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Called for its side effect: it builds the font atlas, which ImGui needs for text when no
        // renderer backend has done so. The pixels are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        out.app = std::make_unique<App>(config);
        out.app->session.arena_id = 7;
        out.app->session.level = 12;
        setUiApp(*out.app);
        out.screen = std::make_unique<ArenaScreen>(*out.app);
        ArenaScreen& s = *out.screen;
        s.requests.clear();
        static const char* const words[] = {"Sandgrube", "Nordtor",     "Wolfsklamm", "Eisenhof",
                                            "Glutkessel", "Loewengrube", "Rabenfels",  "Salzmarsch"};
        // The eight words repeat, and two of them hold "grube" (i % 8 of 0 and 5), so 500 of the
        // 2,000 names match. For i = 5 the entry gets id 6 and the name "Loewengrube 6".
        for (int i = 0; i < kArenas; ++i) {
            ArenaListEntry e;
            e.id = i + 1;
            e.name = std::string(words[i % 8]) + " " + std::to_string(i + 1);
            // Every third arena has no author and four in five have no clan, so the bare rows take
            // both the text and the placeholder branch.
            e.author = i % 3 == 0 ? "" : "Baumeister " + std::to_string(i % 17);
            e.clan = i % 5 == 0 ? "LEG" : "";
            e.playerCount = i % 36;
            e.passwordRequired = i % 11 == 0;
            s.arenaList.push_back(e);
        }
        // Copies five letters and the terminator with no length check; a longer kSearch must still
        // fit the screen's buffer.
        std::strcpy(s.arenaListSearch, kSearch);
        s.arenaListSelected = 8;
        s.arenaListOpen = true;
        return out;
    }();
    return b;
}

// ---- The bare frame: the same filter and the same primitives

// The search lowered once, each name byte lowered through a table while it is compared.
struct BareLower {
    unsigned char to[256];
    BareLower() {
        // Only A to Z change: 'G' is 71 and becomes 71 - 65 + 97 = 103, 'g'. Bytes above 127, as
        // in UTF-8 umlauts, map to themselves.
        for (int c = 0; c < 256; ++c) to[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
};
const BareLower bareLower;

// The needle must already be in lower case and hold at least one byte, since needle[0] is read
// without a test; the caller deals with an empty search itself.
bool bareMatch(const std::string& name, const unsigned char* needle, std::size_t length) {
    if (length > name.size()) return false;
    const auto* h = reinterpret_cast<const unsigned char*>(name.data());
    // The bound is written as a sum, so it cannot wrap below zero. "Sandgrube 1" has 11 bytes, so
    // a needle of 5 is tried at starts 0 to 6 and found at 4.
    for (std::size_t i = 0; i + length <= name.size(); ++i) {
        // The first byte rejects most starts cheaply, and the inner loop therefore begins at the
        // second byte.
        if (bareLower.to[h[i]] != needle[0]) continue;
        std::size_t k = 1;
        while (k < length && bareLower.to[h[i + k]] == needle[k]) ++k;
        if (k == length) return true;
    }
    return false;
}

void bareText(ImDrawList* dl, ImFont* font, float size, ImVec2 pos, ImU32 colour, const char* text) {
    dl->AddText(font, size, pos, colour, text);
}

// The invisible button makes the frame pay for a real ImGui item, with its id and hover test,
// before the plain drawing. The label is also the id, so two buttons in this window must not share
// one.
void bareButton(ImDrawList* dl, ImFont* font, ImVec2 pos, ImVec2 size, const char* label) {
    const ImVec2 max(pos.x + size.x, pos.y + size.y);
    ImGui::SetCursorScreenPos(pos);
    ImGui::InvisibleButton(label, size);
    // With ImGui's default packing the colours read alpha, blue, green, red from the high byte
    // down: the label's 0xFF00D7FF is red FF, green D7, blue 00.
    dl->AddRectFilledMultiColor(pos, max, 0xFF10203D, 0xFF10203D, 0xFF070F1D, 0xFF070F1D);
    dl->AddRect(pos, max, 0xFF1A5E7A, 0.0f, 0, 1.5f);
    const ImVec2 t = font->CalcTextSizeA(10.0f, FLT_MAX, 0.0f, label);
    // Centres the label by half the space left over: a text 30 wide in a button 110 wide starts 40
    // from its left edge.
    bareText(dl, font, 10.0f, ImVec2(pos.x + (size.x - t.x) * 0.5f, pos.y + (size.y - t.y) * 0.5f), 0xFF00D7FF, label);
}

void bareFrame(const ArenaScreen& s) {
    // Static, so the capacity of the first frame is kept and later frames filter without
    // allocating.
    static std::vector<int> filtered;
    // The input field edits this buffer, so it lives across frames. Its text has to match kSearch,
    // or the two benchmarks would filter different rows. It holds at most 63 bytes and a
    // terminator, which fits the needle below.
    static char search[64] = "GRUBE";
    ImGui::NewFrame();
    // A panel of 680 x 440 in the middle of 1920 x 1080: (1920 - 680) / 2 = 620 and (1080 - 440) /
    // 2 = 320.
    const ImVec2 min(620, 320), max(1300, 760);
    ImGui::SetNextWindowPos(min);
    ImGui::SetNextWindowSize(ImVec2(max.x - min.x, max.y - min.y));
    ImGui::Begin("##bare", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImFont* font = ImGui::GetFont();
    dl->AddRectFilledMultiColor(min, max, 0xFF68B0D4, 0xFF50A0C9, 0xFF14698B, 0xFF2878A0);
    dl->AddRect(min, max, 0xFF103A5A);
    dl->AddRectFilled(ImVec2(626, 326), ImVec2(1294, 754), 0xFF08084A);
    dl->AddRect(ImVec2(626, 326), ImVec2(1294, 754), 0xFF02022A, 0.0f, 0, 2.0f);
    dl->AddRectFilledMultiColor(ImVec2(628, 328), ImVec2(1292, 352), 0xFF10106A, 0xFF10106A, 0xFF04043A, 0xFF04043A);
    bareText(dl, font, 14.0f, ImVec2(643, 334), 0xFF000000, "Arena-Auswahl");
    bareText(dl, font, 14.0f, ImVec2(642, 333), 0xFF9BC8DC, "Arena-Auswahl");
    bareButton(dl, font, ImVec2(1266, 330), ImVec2(20, 20), "##listx");
    ImGui::SetCursorScreenPos(ImVec2(636, 360));
    ImGui::SetNextItemWidth(220);
    ImGui::InputTextWithHint("##listsearch", "Arena suchen ...", search, sizeof search);
    bareButton(dl, font, ImVec2(864, 360), ImVec2(110, 18), "AKTUALISIEREN");
    dl->AddRectFilledMultiColor(ImVec2(636, 386), ImVec2(1286, 402), 0xFF10106A, 0xFF10106A, 0xFF04043A, 0xFF04043A);
    static const char* const headers[] = {"Name", "Ersteller", "Clan", "Spieler", "Zugang"};
    static const float columns[] = {46, 236, 346, 436, 520};
    for (int i = 0; i < 5; ++i) bareText(dl, font, 9.0f, ImVec2(640 + columns[i], 388), 0xFF9BC8DC, headers[i]);

    filtered.clear();
    const std::size_t length = std::strlen(search);
    unsigned char needle[64];
    // The cast matters where char is signed: a byte above 127 would otherwise be a negative index.
    for (std::size_t i = 0; i < length; ++i) needle[i] = bareLower.to[static_cast<unsigned char>(search[i])];
    for (std::size_t i = 0; i < s.arenaList.size(); ++i)
        if (length == 0 || bareMatch(s.arenaList[i].name, needle, length)) filtered.push_back(static_cast<int>(i));
    char buffer[64];
    // Draws the first page only, at most nine rows. The ninth starts at 404 + 8 * 30 = 644 and
    // ends at 672, above the buttons at 720.
    for (int k = 0; k < 9 && k < static_cast<int>(filtered.size()); ++k) {
        const ArenaListEntry& e = s.arenaList[static_cast<std::size_t>(filtered[static_cast<std::size_t>(k)])];
        const float top = 404.0f + 30.0f * static_cast<float>(k);
        // The id is made from the arena's index, not from the row's place, so it is unique in the
        // window and stays with the arena. The button uses it at once, which leaves the buffer
        // free for the player count.
        std::snprintf(buffer, sizeof buffer, "##lrow%d", filtered[static_cast<std::size_t>(k)]);
        ImGui::SetCursorScreenPos(ImVec2(636, top));
        ImGui::InvisibleButton(buffer, ImVec2(650, 28));
        dl->AddRectFilled(ImVec2(636, top), ImVec2(1286, top + 28), 0x9602061E);
        dl->AddRect(ImVec2(636, top), ImVec2(1286, top + 28), 0xFF102A5A);
        const float y = top + 9;
        bareText(dl, font, 10.0f, ImVec2(686, y), 0xFFD8E8F0, e.name.c_str());
        bareText(dl, font, 10.0f, ImVec2(876, y), 0xFF9BC8DC, e.author.empty() ? "\xE2\x80\x94" : e.author.c_str());
        bareText(dl, font, 10.0f, ImVec2(986, y), 0xFF9BC8DC, e.clan.empty() ? "\xE2\x80\x94" : e.clan.c_str());
        std::snprintf(buffer, sizeof buffer, "%d / %d", e.playerCount, e.maxPlayers);
        bareText(dl, font, 10.0f, ImVec2(1076, y), 0xFF9BC8DC, buffer);
        bareText(dl, font, 10.0f, ImVec2(1160, y), e.passwordRequired ? 0xFF66CCFF : 0xFF9FE89F,
                 e.passwordRequired ? "Passwort" : "Offen");
    }
    bareButton(dl, font, ImVec2(636, 720), ImVec2(30, 22), "<");
    // Adding 8 before dividing by 9 rounds the page count up: 500 matches give 508 / 9 = 56 pages.
    std::snprintf(buffer, sizeof buffer, "%d / %d", 1, static_cast<int>((filtered.size() + 8) / 9));
    bareText(dl, font, 10.0f, ImVec2(680, 725), 0xFF9BC8DC, buffer);
    bareButton(dl, font, ImVec2(730, 720), ImVec2(30, 22), ">");
    bareButton(dl, font, ImVec2(1150, 720), ImVec2(130, 22), "BETRETEN");
    ImGui::End();
    ImGui::Render();
}

void BM_ArenaListWindow(benchmark::State& state) {
    ArenaScreen& s = *bench().screen;
    for (auto _ : state) {
        ImGui::NewFrame();
        s.drawArenaList(ImVec2(1920, 1080));
        ImGui::Render();
    }
    // Counted after the loop and so not timed. The search here is case-sensitive, which is enough
    // because both matching words hold "grube" in lower case; the report should show 500.
    state.counters["matches"] = 0;
    for (const ArenaListEntry& e : s.arenaList)
        if (e.name.find("grube") != std::string::npos) state.counters["matches"] += 1;
}
BENCHMARK(BM_ArenaListWindow)->Unit(benchmark::kMicrosecond);

void BM_BareArenaList(benchmark::State& state) {
    const ArenaScreen& s = *bench().screen;
    // Only the arena list is read from the screen, so both benchmarks filter the same names.
    for (auto _ : state) bareFrame(s);
}
BENCHMARK(BM_BareArenaList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
