// The camp page: taking a large camp reply and its extras (200 items, 200 cost
// tables) beside nlohmann's bare parse of the same bytes (target: at most
// 1.5x), and the CPU time of one headless frame at 1920 x 1080 with 20 armour
// and 20 weapon rows (target: under 2 ms) beside a bare Dear ImGui frame that
// issues the same rectangles, images, buttons and text lines with its strings
// made beforehand (target: at most 1.5x). On a shared machine run it with
// --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true and
// compare the "_min" rows.
#include "app/App.h"
#include "pages/camp/CampPage.h"
#include "services/TextureCache.h"
#include "ui/UiKit.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// On a shared machine the fastest of several repetitions says most about the code.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// ---- The replies

json item(int64_t id, bool weapon, int i) {
    return {{"inventory_id", id},
            {"name", (weapon ? "Schwert der Arena " : "Panzer des Löwen ") + std::to_string(i)},
            {"level", 1 + i % 250},
            {"durability", 12.5 + (i * 7) % 88},
            {"is_equipped", i % 5 == 0},
            {"is_gold_item", i % 7 == 0},
            {"image_path", std::string("assets/images/items/") + (weapon ? "gladius" : "helm") + ".webp"},
            {"base_strength", 10 + i},
            {"base_defense", 5 + i}};
}

std::string campReply(int armour, int weapons) {
    json d = {{"ok", true},          {"character_id", 4711},       {"character_name", "Versus"},
              {"character_display", "Versus"}, {"char_level", 77}, {"training_tier", 2},
              {"player_title", "Veteran"},      {"league_name", "Goldliga"}, {"siegpunkte", 12345.5},
              {"total_strength", 880},          {"total_defense", 1200.5},   {"total_defense_cur", 970.25},
              {"char_image", "assets/images/chars/versus/char.webp"},       {"premium_active", true},
              {"alloys", {{"ice", 3}, {"poison", 1}, {"ruby", 2}}}};
    json chars = json::array();
    for (const char* name : {"Versus", "Belrok", "Torvan", "Quenari"}) chars.push_back({{"id", chars.size() + 1}, {"name", name}, {"is_owned", true}});
    d["all_chars"] = chars;
    json a = json::array(), w = json::array(), belt = json::array();
    for (int i = 0; i < armour; ++i) a.push_back(item(1000 + i, false, i));
    for (int i = 0; i < weapons; ++i) w.push_back(item(5000 + i, true, i));
    for (int i = 0; i < 10; ++i) belt.push_back({{"inventory_id", 9000 + i}, {"quantity", i + 1}, {"name", "Heiltrank"}});
    d["armor_items"] = a;
    d["weapon_items"] = w;
    d["belt_items"] = belt;
    d["frame"] = {{"username", "marcus"}, {"rank", 12}, {"silver", 1234.5}, {"gold", 99999.0}, {"clan_tag", "VLM"},
                  {"is_admin", false}, {"footer_registered", 15230}, {"footer_online", 87}};
    return d.dump();
}

std::string extrasReply(int armour, int weapons) {
    json x = {{"ok", true}, {"jackpot", 98765.4321}, {"unread_messages", 3}, {"clan_name", "Legion von Velmora"},
              {"two_fa", true}, {"spec_name", "Blutrausch"}, {"spec_count", 2},
              {"upgrade_cfg", {{"premium", true}, {"cost_mul", 1.1}, {"gold_armor_ramp_level", 100}}},
              {"repair_cfg", {{"cost_mul", 1.0}, {"armor_pieces", 5}, {"weapon_pieces", 4}}}};
    json items = json::array(), ws = json::array(), as = json::array();
    for (int i = 0; i < armour; ++i) {
        items.push_back({{"inventory_id", 1000 + i}, {"name", "Panzer"}, {"is_gold", i % 7 == 0}, {"cost_l1", 100 + i},
                         {"cost_l250", 150000}, {"def_l1", 10}, {"def_l250", 1000}, {"iron_def_l1", 50}, {"iron_def_l250", 2000},
                         {"dur", 50 + i % 50}, {"desc", "Ein Panzer, der schon manchen Hieb gesehen hat."}});
        as.push_back({{"inventory_id", 1000 + i}, {"display_defense", 20 + i}, {"ui_name", ""}});
    }
    for (int i = 0; i < weapons; ++i) {
        items.push_back({{"inventory_id", 5000 + i}, {"name", "Schwert"}, {"is_weapon", true}, {"step_base", 500},
                         {"str_l1", 20}, {"str_l250", 900}, {"dur", 90}, {"currency", "gold"}});
        ws.push_back({{"inventory_id", 5000 + i}, {"key_slot", 1 + i % 9}, {"display_strength", 40 + i}, {"ranged", i % 6 == 3},
                      {"ammo_gold", 25}, {"ui_name", i % 3 == 0 ? "Klinge des Marcus" : ""}});
    }
    x["items"] = items;
    x["weapons"] = ws;
    x["armor"] = as;
    x["alloy_info"] = {{"ice", {{"title", "Eis"}, {"video", "assets/videos/legierung_eis.mp4"}, {"description", "Kalt."}}}};
    return x.dump();
}

const std::string& bigCamp() {
    static const std::string text = campReply(100, 100);
    return text;
}
const std::string& bigExtras() {
    static const std::string text = extrasReply(100, 100);
    return text;
}

void BM_CampTakeReplies(benchmark::State& state) {
    App app(ClientConfig{});
    CampPage camp(app, nullptr, nullptr);
    for (auto _ : state) {
        camp.parseData(bigCamp(), 200);
        camp.parseExtraData(bigExtras());
    }
    if (camp.data.armor_items.size() != 100 || camp.extra.items.size() != 200) state.SkipWithError("the replies were not taken");
    state.counters["bytes"] = static_cast<double>(bigCamp().size() + bigExtras().size());
}
BENCHMARK(BM_CampTakeReplies)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_BareJsonParse(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(json::parse(bigCamp()));
        benchmark::DoNotOptimize(json::parse(bigExtras()));
    }
}
BENCHMARK(BM_BareJsonParse)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// ---- One frame

constexpr float kCs = 1.2f;
constexpr float kOriginX = 330, kOriginY = 128, kWidth = 1271;

const std::vector<std::string>& texturePaths() {
    static const std::vector<std::string> paths = {
        "assets/ordel-reference/lager.webp",        "assets/ordel-reference/item-row.webp",
        "assets/ordel-reference/item-slot.webp",    "assets/ordel-reference/panel-header.webp",
        "assets/ordel-reference/button-normal.webp", "assets/ordel-reference/button-hover.webp",
        "assets/ordel-reference/gladiator-main.webp", "assets/images/chars/versus/full_ordel.webp",
        "assets/images/chars/versus/char.webp",      "assets/images/items/gladius.webp",
        "assets/images/items/helm.webp",             "assets/images/chars/versusstufe1.png",
        "assets/images/chars/versusstufe2.png",      "assets/images/chars/versusstufe3.png"};
    return paths;
}

uint64_t nextHandle = 0;
uint64_t fakeCreate(const uint8_t*, int, int, ImTextureID* outId) {
    ++nextHandle;
    *outId = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(nextHandle));
    return nextHandle;
}
void fakeDestroy(uint64_t) {}
const TextureBackend noGpu{fakeCreate, fakeDestroy};

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1920, 1080);
    io.DeltaTime = 1.0f / 60.0f;
    io.MousePos = ImVec2(-1e4f, -1e4f);
    ClientConfig config;
    config.public_root = "/nonexistent";  // the system fonts
    rebuildUiFonts(1.0f, config);
    setContentScale(kCs);
    setDarkSkin(false);
    setTextureBackend(&noGpu);
    std::vector<uint8_t> px(128 * 128 * 4, 200);
    for (const std::string& path : texturePaths()) setNamedTexture(path, px.data(), 128, 128);
}

void beginScreen() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1920, 1080));
    ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
}

void endScreen() {
    ImGui::End();
    ImGui::Render();
}

double commandCount() {
    const ImDrawData* data = ImGui::GetDrawData();
    int n = 0;
    for (int l = 0; l < data->CmdListsCount; ++l) n += data->CmdLists[l]->CmdBuffer.Size;
    return n;
}

void BM_CampFrame(benchmark::State& state) {
    setUp();
    App app(ClientConfig{});
    CampPage camp(app, nullptr, nullptr);
    camp.parseData(campReply(20, 20), 200);
    camp.parseExtraData(extrasReply(20, 20));
    if (!camp.dataLoaded || camp.data.weapon_items.size() != 20) state.SkipWithError("the camp was not taken");
    for (int i = 0; i < 3; ++i) {
        beginScreen();
        camp.draw(ImVec2(kOriginX, kOriginY), kWidth);
        endScreen();
    }
    for (auto _ : state) {
        beginScreen();
        camp.draw(ImVec2(kOriginX, kOriginY), kWidth);
        endScreen();
    }
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
    state.counters["commands"] = commandCount();
}
BENCHMARK(BM_CampFrame)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// ---- The same frame with bare calls: one baked font per face sized through
// AddText, textures by id, every string made before the frame.

struct BareRow {
    std::string name, level, stat, statValue, durability, durabilityValue, key;
    float fill;
};
struct BareScene {
    std::vector<BareRow> rows;
    std::vector<std::string> infoLabels, infoValues, ids;
    std::vector<ImTextureID> tex;
};

const BareScene& bareScene() {
    static const BareScene scene = [] {
        BareScene s;
        for (int i = 0; i < 40; ++i) {
            const bool weapon = i >= 20;
            s.rows.push_back({(weapon ? "Schwert der Arena " : "Panzer des Löwen ") + std::to_string(i % 20),
                              "Level " + std::to_string(1 + i % 20), weapon ? "Stärke: " : "Schutz: ", std::to_string(40 + i),
                              "Haltbarkeit: ", std::to_string(50 + i) + "%", weapon ? "Taste: " + std::to_string(1 + i % 9) : "",
                              static_cast<float>(50 + i) / 100.0f});
            s.ids.push_back("##row" + std::to_string(i));
        }
        s.infoLabels = {"Dein Titel:", "Deine Stufe:", "Deine Liga:", "Schutz akt.:", "Schutz max.:",
                        "Siegpunkte:", "Premium:",    "Clan:",       "2FA:"};
        s.infoValues = {"Veteran", "77", "Goldliga", "970,25", "1.200,50", "12.345,50", "Aktiv", "Legion von Velmora", "Aktiv"};
        for (const std::string& path : texturePaths()) s.tex.push_back(loadTexture(path).id);
        return s;
    }();
    return scene;
}

void bareText(ImDrawList* dl, ImFont* font, float size, ImVec2 pos, ImU32 colour, const std::string& text) {
    dl->AddText(font, size, pos, colour, text.c_str(), text.c_str() + text.size());
}

void bareCentred(ImDrawList* dl, ImFont* font, float size, ImVec2 a, ImVec2 b, ImU32 colour, const char* text) {
    const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0, text);
    dl->AddText(font, size, ImVec2(a.x + (b.x - a.x - ts.x) / 2, a.y + (b.y - a.y - ts.y) / 2), colour, text);
}

void bareButton(ImDrawList* dl, ImFont* font, const char* id, ImVec2 p, ImVec2 size, const char* label, ImTextureID tex) {
    ImGui::SetCursorScreenPos(p);
    ImGui::InvisibleButton(id, size);
    const ImVec2 q(p.x + size.x, p.y + size.y);
    dl->AddRectFilledMultiColor(p, q, 0xFF88B8D4, 0xFF88B8D4, 0xFF5880A0, 0xFF5880A0);
    dl->AddImage(tex, p, q);
    dl->AddRect(p, q, 0xFF30506A, 0, 0, 1);
    dl->PushClipRect(p, q, true);
    bareCentred(dl, font, 7 * kCs, p, q, 0xFF08121A, label);
    dl->PopClipRect();
}

void bareFrame() {
    const BareScene& s = bareScene();
    const UiFonts& f = uiFonts();
    const float cs = kCs, x0 = kOriginX, y0 = kOriginY, W = kWidth;
    const float H = 4 * cs + 45 * cs, Z = 0.27f * (W - 32 * cs), M = 0.46f * (W - 32 * cs);
    beginScreen();
    ImDrawList* dl = ImGui::GetWindowDrawList();

    dl->AddRectFilledMultiColor(ImVec2(x0, y0 + 2 * cs), ImVec2(x0 + W, y0 + 30 * cs), 0xff10205a, 0xff10205a, 0xff08123a, 0xff08123a);
    dl->AddRect(ImVec2(x0, y0 + 2 * cs), ImVec2(x0 + W, y0 + 30 * cs), 0xff08102a, 0, 0, 1);
    bareCentred(dl, f.bold, 11 * cs, ImVec2(x0, y0 + 2 * cs), ImVec2(x0 + W, y0 + 30 * cs), 0xffa0d9f0,
                "BEREITE DEINEN GLADIATOR AUF DEN KAMPF VOR:");
    dl->AddCircleFilled(ImVec2(x0 + W - 18 * cs, y0 + 16 * cs), 8 * cs, 0xff27a2c9, 24);
    bareCentred(dl, f.bold, 10 * cs, ImVec2(x0 + W - 26 * cs, y0 + 8 * cs), ImVec2(x0 + W - 10 * cs, y0 + 24 * cs), 0xff080e1a, "?");

    const float N = y0 + 33 * cs, CT = N + 8 * cs, bottom = N + 20 * (H + 2 * cs) + 260 * cs;
    dl->AddRectFilled(ImVec2(x0, N), ImVec2(x0 + W, bottom), 0xff080f1c);
    dl->AddImage(s.tex[0], ImVec2(x0, N), ImVec2(x0 + W, bottom));
    dl->AddImage(s.tex[7], ImVec2(x0 + 20 * cs, CT), ImVec2(x0 + 20 * cs + Z, CT + 360 * cs));
    dl->AddRect(ImVec2(x0, N), ImVec2(x0 + W, bottom), 0xff223a5a, 0, 0, 2 * cs);

    for (int i = 0; i < 40; ++i) {
        const BareRow& r = s.rows[static_cast<std::size_t>(i)];
        const float x = i < 20 ? x0 + 10 * cs : x0 + W - 10 * cs - Z, y = CT + 240 * cs + static_cast<float>(i % 20) * (H + 2 * cs);
        const ImVec2 a(x, y), b(x + Z, y + H);
        dl->AddImage(s.tex[1], a, b);
        dl->AddRectFilledMultiColor(a, b, 0x94020408, 0x94020408, 0xad010306, 0xad010306);
        dl->AddRect(a, b, 0xff18243a, 0, 0, 1);
        ImGui::PushID(i);
        ImGui::SetCursorScreenPos(a);
        ImGui::InvisibleButton("##equip", ImVec2(Z - 56 * cs, H));
        dl->AddImage(s.tex[2], ImVec2(x + 3 * cs, y + 2 * cs), ImVec2(x + 39 * cs, y + 42 * cs));
        dl->AddImage(s.tex[i < 20 ? 10 : 9], ImVec2(x + 5 * cs, y + 4 * cs), ImVec2(x + 37 * cs, y + 40 * cs));
        dl->AddRectFilled(ImVec2(x + 3 * cs, y + 43 * cs), ImVec2(x + 39 * cs, y + 46 * cs), 0xff080f1a);
        dl->AddRectFilled(ImVec2(x + 3 * cs, y + 43 * cs), ImVec2(x + 3 * cs + 36 * cs * r.fill, y + 46 * cs), 0xff50af4c);
        const float bx = x + Z - 53 * cs, bh = 7 * cs + 4 * cs;
        bareButton(dl, f.bold, "##info", ImVec2(bx, y + 4 * cs), ImVec2(50 * cs, bh), "Mehr Infos", s.tex[4]);
        bareButton(dl, f.bold, "##up", ImVec2(bx, y + 6 * cs + bh), ImVec2(50 * cs, bh), "Aufleveln", s.tex[4]);
        bareButton(dl, f.bold, "##rep", ImVec2(bx, y + 8 * cs + 2 * bh), ImVec2(50 * cs, bh), "Reparieren", s.tex[4]);
        ImGui::PopID();
        const float tx = x + 42 * cs;
        dl->PushClipRect(ImVec2(tx, y), ImVec2(bx - 2 * cs, y + H), true);
        bareText(dl, f.bold, 9 * cs, ImVec2(tx, y + 2 * cs), 0xffc8e4f0, r.name);
        bareText(dl, f.regular, 8 * cs, ImVec2(tx, y + 13 * cs), 0xffa0c4d4, r.level);
        bareText(dl, f.regular, 8 * cs, ImVec2(tx, y + 21 * cs), 0xffa0c4d4, r.stat);
        bareText(dl, f.regular, 8 * cs, ImVec2(tx + 30 * cs, y + 21 * cs), 0xffffffff, r.statValue);
        bareText(dl, f.regular, 8 * cs, ImVec2(tx, y + 29 * cs), 0xffa0c4d4, r.durability);
        bareText(dl, f.regular, 8 * cs, ImVec2(tx + 50 * cs, y + 29 * cs), 0xff00ff00, r.durabilityValue);
        if (!r.key.empty()) bareText(dl, f.regular, 8 * cs, ImVec2(tx, y + 37 * cs), 0xff00d7ff, r.key);
        dl->PopClipRect();
    }

    const float px = x0 + 16 * cs + Z, py = CT, IW = M - 4 * cs;
    dl->AddRectFilled(ImVec2(px, py), ImVec2(px + M, py + 320 * cs), 0xff18243a);
    dl->AddImage(s.tex[0], ImVec2(px, py), ImVec2(px + M, py + 320 * cs), ImVec2(0, 0), ImVec2(1, 1), 0x5affffff);
    dl->AddRect(ImVec2(px, py), ImVec2(px + M, py + 320 * cs), 0xff28406a, 0, 0, 1);
    for (const float ty : {py + 2 * cs, py + 150 * cs}) {
        dl->AddRectFilledMultiColor(ImVec2(px + 2 * cs, ty), ImVec2(px + 2 * cs + IW, ty + 18 * cs), 0xff1c3d6e, 0xff1c3d6e, 0xff12294a, 0xff12294a);
        dl->AddImage(s.tex[3], ImVec2(px + 2 * cs, ty), ImVec2(px + 2 * cs + IW, ty + 18 * cs));
        bareCentred(dl, f.bold, 10 * cs, ImVec2(px, ty), ImVec2(px + M, ty + 18 * cs), 0xffc0e0f0, "GLADIATOREN-INFOS: VERSUS");
    }
    dl->AddRectFilled(ImVec2(px + M - 68 * cs, py + 25 * cs), ImVec2(px + M - 4 * cs, py + 117 * cs), 0x6e000000);
    dl->AddImage(s.tex[8], ImVec2(px + M - 68 * cs, py + 25 * cs), ImVec2(px + M - 4 * cs, py + 117 * cs));
    dl->AddRect(ImVec2(px + M - 68 * cs, py + 25 * cs), ImVec2(px + M - 4 * cs, py + 117 * cs), 0xff30506a, 0, 0, 1);
    for (int r = 0; r < 9; ++r) {
        const float top = py + 25 * cs + static_cast<float>(r) * 13 * cs;
        dl->PushClipRect(ImVec2(px + 6 * cs, top), ImVec2(px + M - 74 * cs, top + 13 * cs), true);
        bareText(dl, f.regular, 10 * cs, ImVec2(px + 6 * cs, top + cs), 0xff6080a0, s.infoLabels[static_cast<std::size_t>(r)]);
        const std::string& v = s.infoValues[static_cast<std::size_t>(r)];
        const float w = f.regular->CalcTextSizeA(10 * cs, FLT_MAX, 0, v.c_str()).x;
        bareText(dl, f.regular, 10 * cs, ImVec2(px + M - 74 * cs - w, top + cs), 0xffa0d5e8, v);
        if (r < 6) dl->AddLine(ImVec2(px + 6 * cs, top + 12 * cs), ImVec2(px + M - 74 * cs, top + 12 * cs), 0x2627a2c9, 1);
        dl->PopClipRect();
    }
    const float cw = (IW - 6 * cs) / 3, cy = py + 172 * cs;
    for (int i = 0; i < 3; ++i) {
        const float cx = px + 2 * cs + static_cast<float>(i) * (cw + 3 * cs);
        dl->AddRectFilled(ImVec2(cx, cy), ImVec2(cx + cw, cy + 74 * cs), 0x73060a14);
        dl->AddRect(ImVec2(cx, cy), ImVec2(cx + cw, cy + 74 * cs), 0xff27a2c9, 0, 0, 1);
        bareCentred(dl, f.bold, 8 * cs, ImVec2(cx, cy + 2 * cs), ImVec2(cx + cw, cy + 10 * cs), 0xff00d7ff, "Validus");
        dl->AddCircleFilled(ImVec2(cx + cw / 2, cy + 28 * cs), 16 * cs, 0xff080e1a, 32);
        dl->AddImage(s.tex[11 + static_cast<std::size_t>(i)], ImVec2(cx + cw / 2 - 16 * cs, cy + 12 * cs), ImVec2(cx + cw / 2 + 16 * cs, cy + 44 * cs));
        bareCentred(dl, f.regular, 8 * cs, ImVec2(cx, cy + 46 * cs), ImVec2(cx + cw, cy + 54 * cs), 0xff6080a0, "x2 Werte");
        ImGui::PushID(i);
        ImGui::SetCursorScreenPos(ImVec2(cx + 2 * cs, cy + 56 * cs));
        ImGui::InvisibleButton("##tier", ImVec2(cw - 4 * cs, 16 * cs));
        ImGui::PopID();
        dl->AddRectFilledMultiColor(ImVec2(cx + 2 * cs, cy + 56 * cs), ImVec2(cx + cw - 2 * cs, cy + 72 * cs), 0xff1a3e5a, 0xff1a3e5a, 0xff071b2f, 0xff071b2f);
        dl->AddRect(ImVec2(cx + 2 * cs, cy + 56 * cs), ImVec2(cx + cw - 2 * cs, cy + 72 * cs), 0xff27a2c9, 0, 0, 1);
        bareCentred(dl, f.bold, 8 * cs, ImVec2(cx, cy + 56 * cs), ImVec2(cx + cw, cy + 72 * cs), 0xff00d7ff, "TRAINIERT");
    }
    bareText(dl, f.bold, 10 * cs, ImVec2(px + 100 * cs, cy + 80 * cs), 0xffa0d5e8, "Jackpot-Battle: ");
    bareText(dl, f.bold, 10 * cs, ImVec2(px + 200 * cs, cy + 80 * cs), 0xff4040ff, "nicht angemeldet");

    const float fy = py + 324 * cs;
    ImGui::SetCursorScreenPos(ImVec2(px, fy));
    ImGui::InvisibleButton("##hideinfo", ImVec2(M, 17 * cs));
    dl->AddRectFilledMultiColor(ImVec2(px, fy), ImVec2(px + M, fy + 17 * cs), 0xff1c3d6e, 0xff1c3d6e, 0xff12294a, 0xff12294a);
    dl->AddImage(s.tex[3], ImVec2(px, fy), ImVec2(px + M, fy + 17 * cs));
    dl->AddRect(ImVec2(px, fy), ImVec2(px + M, fy + 17 * cs), 0xff30446a, 0, 0, 1);
    bareCentred(dl, f.bold, 9 * cs, ImVec2(px, fy), ImVec2(px + M, fy + 17 * cs), 0xffc0e0f0, "INFOS AUSBLENDEN");
    float y = fy + 21 * cs;
    for (const float h : {64 * cs, 52 * cs, 48 * cs}) {
        dl->AddRectFilled(ImVec2(px, y), ImVec2(px + M, y + h), 0xff18243a);
        dl->AddRect(ImVec2(px, y), ImVec2(px + M, y + h), 0xff30446a, 0, 0, 1);
        y += h + 4 * cs;
    }
    dl->AddRectFilled(ImVec2(x0, bottom + 4 * cs), ImVec2(x0 + W, bottom + 170 * cs), 0xff18243a);
    dl->AddRect(ImVec2(x0, bottom + 4 * cs), ImVec2(x0 + W, bottom + 170 * cs), 0xff30446a, 0, 0, 1);
    endScreen();
}

void BM_BareCampFrame(benchmark::State& state) {
    setUp();
    bareScene();
    for (int i = 0; i < 3; ++i) bareFrame();
    for (auto _ : state) bareFrame();
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
    state.counters["commands"] = commandCount();
}
BENCHMARK(BM_BareCampFrame)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace
