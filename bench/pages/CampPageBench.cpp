// The camp page: taking a large camp reply and its extras (200 items, 200 cost
// tables) beside nlohmann's bare parse of the same bytes (target: at most
// 1.5x), and the CPU time of one headless frame at 1920 x 1080 with 20 armour
// and 20 weapon rows and every panel (target: under 2 ms) beside a bare Dear
// ImGui frame that issues the same rectangles, images, buttons and text lines
// with its strings made beforehand (target: at most 1.5x). The same frame once
// more with each modal open in turn (upgrade with ten rows, premium upgrade,
// repair, ammunition, info with a playing video, confirm), each beside the bare
// frame with a bare modal of the same primitives (same targets); the video is
// the same player in both, drawn into a hidden OpenGL window. On a shared
// machine run it with --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true and compare the "_min" rows.
#include "app/App.h"
#include "bench/pages/PageBench.h"
#include "pages/camp/CampPage.h"
#include "services/TextureCache.h"
#include "ui/UiKit.h"

#include <benchmark/benchmark.h>
#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

using pagebench::beginScreen;
using pagebench::endScreen;
using pagebench::fastest;

// ---- The replies

json item(int64_t id, bool weapon, int i) {
    // All values follow from i, so a reply of a given size has the same bytes in each run. For i =
    // 14 the level is 15, the durability 12.5 + 98 % 88 = 22.5, the item is gold (14 % 7 == 0) and
    // not equipped (14 % 5 == 4). The modulo is an integer one and binds before the sum, so the
    // durability stays between 12.5 and 99.5.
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

// Builds the main reply as text, with the given number of armour and weapon rows. Armour ids start
// at 1000, weapon ids at 5000 and belt ids at 9000. extrasReply counts from the same two item
// bases, so an id names the same item in both replies; more than 4000 armour rows would run into
// the weapon ids.
std::string campReply(int armour, int weapons) {
    // nlohmann turns a braced list into an object when each of its elements is a pair that starts
    // with a string, and into an array otherwise. A new entry here has to keep the pair form, or
    // the whole reply becomes an array.
    json d = {{"ok", true},          {"character_id", 4711},       {"character_name", "Versus"},
              {"character_display", "Versus"}, {"char_level", 77}, {"training_tier", 2},
              {"player_title", "Veteran"},      {"league_name", "Goldliga"}, {"siegpunkte", 12345.5},
              {"total_strength", 880},          {"total_defense", 1200.5},   {"total_defense_cur", 970.25},
              {"char_image", "assets/images/chars/versus/char.webp"},       {"premium_active", true},
              {"alloys", {{"ice", 3}, {"poison", 1}, {"ruby", 2}}}};
    json chars = json::array();
    // The argument is built before push_back grows the array, so size() is still the old count and
    // the ids run 1, 2, 3, 4.
    for (const char* name : {"Versus", "Belrok", "Torvan", "Quenari"}) chars.push_back({{"id", chars.size() + 1}, {"name", name}, {"is_owned", true}});
    d["all_chars"] = chars;
    json a = json::array(), w = json::array(), belt = json::array();
    for (int i = 0; i < armour; ++i) a.push_back(item(1000 + i, false, i));
    for (int i = 0; i < weapons; ++i) w.push_back(item(5000 + i, true, i));
    // The belt has ten rows whatever the two arguments say, with quantities 1 to 10.
    for (int i = 0; i < 10; ++i) belt.push_back({{"inventory_id", 9000 + i}, {"quantity", i + 1}, {"name", "Heiltrank"}});
    d["armor_items"] = a;
    d["weapon_items"] = w;
    d["belt_items"] = belt;
    d["frame"] = {{"username", "marcus"}, {"rank", 12}, {"silver", 1234.5}, {"gold", 99999.0}, {"clan_tag", "VLM"},
                  {"is_admin", false}, {"footer_registered", 15230}, {"footer_online", 87}};
    // dump() throws on text that is not valid UTF-8, and the armour names hold an umlaut, so the
    // source and the execution character set have to be UTF-8.
    return d.dump();
}

// Builds the second reply: one cost table per item in a single "items" list, then separate
// "weapons" and "armor" lists with the display values. With 100 of each, "items" holds 200
// entries, which is the count BM_CampTakeReplies checks.
std::string extrasReply(int armour, int weapons) {
    json x = {{"ok", true}, {"jackpot", 98765.4321}, {"unread_messages", 3}, {"clan_name", "Legion von Velmora"},
              {"two_fa", true}, {"spec_name", "Blutrausch"}, {"spec_count", 2},
              {"spec_icon", "assets/images/abilities/blutrausch.webp"},
              {"upgrade_cfg", {{"premium", true}, {"cost_mul", 1.1}, {"gold_armor_ramp_level", 100}}},
              {"repair_cfg", {{"cost_mul", 1.0}, {"armor_pieces", 5}, {"weapon_pieces", 4}}}};
    json items = json::array(), ws = json::array(), as = json::array();
    for (int i = 0; i < armour; ++i) {
        // Armour tables carry the cost and defence at levels 1 and 250, plus the iron values. They
        // have no "is_weapon" and no "currency" key, so taking them also runs the path for absent
        // keys.
        items.push_back({{"inventory_id", 1000 + i}, {"name", "Panzer"}, {"is_gold", i % 7 == 0}, {"cost_l1", 100 + i},
                         {"cost_l250", 150000}, {"def_l1", 10}, {"def_l250", 1000}, {"iron_def_l1", 50}, {"iron_def_l250", 2000},
                         {"dur", 50 + i % 50}, {"desc", "Ein Panzer, der schon manchen Hieb gesehen hat."}});
        as.push_back({{"inventory_id", 1000 + i}, {"display_defense", 20 + i}, {"ui_name", ""}});
    }
    for (int i = 0; i < weapons; ++i) {
        // Weapon tables have other keys than armour: a "step_base" instead of the two cost ends,
        // strength instead of defence, and an explicit currency.
        items.push_back({{"inventory_id", 5000 + i}, {"name", "Schwert"}, {"is_weapon", true}, {"step_base", 500},
                         {"str_l1", 20}, {"str_l250", 900}, {"dur", 90}, {"currency", "gold"}});
        // The key slots cycle through 1 to 9. A weapon is ranged when i % 6 == 3, so 5003, 5009
        // and 5015 are, and each third one has a name of its own. 5003 meets both conditions,
        // which is why openModal picks it for the ammunition modal.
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
    // Built at the first call and kept until the program ends, so the page's benchmark and the
    // bare parse read the very same bytes and the returned reference stays valid.
    static const std::string text = campReply(100, 100);
    return text;
}
const std::string& bigExtras() {
    static const std::string text = extrasReply(100, 100);
    return text;
}

void BM_CampTakeReplies(benchmark::State& state) {
    // The page is made with null for its last two arguments and one page serves all iterations, so
    // the replies are taken again and again over data that is already there.
    App app(ClientConfig{});
    CampPage camp(app, nullptr, nullptr);
    for (auto _ : state) {
        camp.parseData(bigCamp(), 200);
        camp.parseExtraData(bigExtras());
    }
    // 100 armour rows and 100 + 100 cost tables are expected. As the same page took the replies
    // many times, this also shows that a new reply replaces the old rows: appending would give 200
    // armour rows after the second iteration.
    if (camp.data.armor_items.size() != 100 || camp.extra.items.size() != 200) state.SkipWithError("the replies were not taken");
    // The summed length of both replies in bytes, a plain value and not a rate. Dividing it by the
    // time of the row gives the throughput.
    state.counters["bytes"] = static_cast<double>(bigCamp().size() + bigExtras().size());
}
// The added statistic appears as a row with the suffix "_min". Google Benchmark computes
// statistics over repetitions, so the row needs a repetition count above one.
BENCHMARK(BM_CampTakeReplies)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_BareJsonParse(benchmark::State& state) {
    for (auto _ : state) {
        // The parsed tree is a temporary that dies at the end of the statement, so the time
        // includes freeing it as well as building it. DoNotOptimize keeps the compiler from
        // dropping a parse whose result nobody reads.
        benchmark::DoNotOptimize(json::parse(bigCamp()));
        benchmark::DoNotOptimize(json::parse(bigExtras()));
    }
}
BENCHMARK(BM_BareJsonParse)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// ---- One frame

constexpr float kCs = 1.2f;
// The page's area on the 1920 x 1080 screen: it starts at (330, 128) and reaches to x = 330 + 1271
// = 1601. The real page and the bare copy both take these values, so a change here moves both
// alike.
constexpr float kOriginX = 330, kOriginY = 128, kWidth = 1271;

// The order is a contract: bareScene() loads the ids in this order and the bare drawing code picks
// them by number, such as 4 for the button, 9 and 10 for the item pictures, 11 to 13 for the three
// tiers and 20 for the repair picture. Add new paths at the end; inserting or removing one shifts
// all numbers behind it.
const std::vector<std::string>& texturePaths() {
    static const std::vector<std::string> paths = {
        "assets/ordel-reference/lager.webp",        "assets/ordel-reference/item-row.webp",
        "assets/ordel-reference/item-slot.webp",    "assets/ordel-reference/panel-header.webp",
        "assets/ordel-reference/button-normal.webp", "assets/ordel-reference/button-hover.webp",
        "assets/ordel-reference/gladiator-main.webp", "assets/images/chars/versus/full_ordel.webp",
        "assets/images/chars/versus/char.webp",      "assets/images/items/gladius.webp",
        "assets/images/items/helm.webp",             "assets/images/chars/versusstufe1.png",
        "assets/images/chars/versusstufe2.png",      "assets/images/chars/versusstufe3.png",
        // 14: the panels' and modals' pictures
        "assets/ordel-reference/alloy-panel.webp",  "assets/images/items/alloys/tin2.png",
        "assets/images/items/alloys/gift.png",      "assets/images/items/alloys/fire1.webp",
        "assets/images/items/alloys/tin2.webp",     "assets/images/abilities/blutrausch.webp",
        "assets/images/repair/repair2.webp"};
    return paths;
}

// Has to run before a page is drawn and before the first bareScene(), which asks for texture ids.
// It gets the same scale kCs that the bare code multiplies its sizes with, so both sides draw at
// the same size.
void setUp() { pagebench::setUpHeadless(kCs, texturePaths()); }

double commandCount() { return pagebench::commandCount(); }

// Times the real page with 20 armour and 20 weapon rows. The replies are taken once before the
// loop, so parsing is not part of the time; what is measured is one beginScreen, draw and
// endScreen.
void BM_CampFrame(benchmark::State& state) {
    setUp();
    App app(ClientConfig{});
    CampPage camp(app, nullptr, nullptr);
    camp.parseData(campReply(20, 20), 200);
    camp.parseExtraData(extrasReply(20, 20));
    // An error set before the loop makes the range-for below end at once, so a page without its
    // data yields an error row instead of a very fast one.
    if (!camp.dataLoaded || camp.data.weapon_items.size() != 20) state.SkipWithError("the camp was not taken");
    // Three untimed frames let ImGui create its windows and do its first-use work, so that the
    // loop sees the steady state. BM_BareCampFrame runs the same number.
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
    // The draw data belong to the last rendered frame and stay valid until the next one begins, so
    // they can be read after the loop. Comparing this count and the commands with the bare row
    // shows whether the two frames really issue a similar amount of work.
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
    state.counters["commands"] = commandCount();
}
BENCHMARK(BM_CampFrame)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// ---- The same frame with bare calls: one baked font per face sized through
// AddText, textures by id, every string made before the frame.

struct BareRow {
    std::string name, level, stat, statValue, durability, durabilityValue, key;
    // The filled share of the durability bar, from 0 to 1. It comes from the same number as the
    // percentage text, so row 0 has "50%" and 0.5.
    float fill;
};
struct BareScene {
    std::vector<BareRow> rows;
    std::vector<std::string> infoLabels, infoValues, ids;
    // In the order of texturePaths(), so an index means the same picture in both lists.
    std::vector<ImTextureID> tex;
};

// Makes the strings and looks up the textures once, for all bare benchmarks. The first call needs
// setUp() to have run, since it calls loadTexture. The ids are then kept until the program ends,
// so the textures behind them must stay alive for as long.
const BareScene& bareScene() {
    static const BareScene scene = [] {
        BareScene s;
        // Rows 0 to 19 are armour and 20 to 39 weapons; bareCampBody() splits its columns at the
        // same 20.
        for (int i = 0; i < 40; ++i) {
            const bool weapon = i >= 20;
            // The values are in the field order of BareRow. Row 23 becomes "Schwert der Arena 3",
            // "Level 4", "Stärke: ", "63", "Haltbarkeit: ", "73%", "Taste: 6" (23 % 9 + 1) and a
            // fill of 0.73. Armour rows get an empty key text, which the drawing code skips.
            s.rows.push_back({(weapon ? "Schwert der Arena " : "Panzer des Löwen ") + std::to_string(i % 20),
                              "Level " + std::to_string(1 + i % 20), weapon ? "Stärke: " : "Schutz: ", std::to_string(40 + i),
                              "Haltbarkeit: ", std::to_string(50 + i) + "%", weapon ? "Taste: " + std::to_string(1 + i % 9) : "",
                              static_cast<float>(50 + i) / 100.0f});
            s.ids.push_back("##row" + std::to_string(i));
        }
        // Nine labels, matched by position with the nine values below. The drawing loop counts to
        // nine as well, so the two lists and the loop have to change together.
        s.infoLabels = {"Dein Titel:", "Deine Stufe:", "Deine Liga:", "Schutz akt.:", "Schutz max.:",
                        "Siegpunkte:", "Premium:",    "Clan:",       "2FA:"};
        s.infoValues = {"Veteran", "77", "Goldliga", "970,25", "1.200,50", "12.345,50", "Aktiv", "Legion von Velmora", "Aktiv"};
        for (const std::string& path : texturePaths()) s.tex.push_back(loadTexture(path).id);
        return s;
    }();
    return scene;
}

// Passing the end pointer spares ImGui the search for the terminating zero. The position is the
// upper left corner of the text, and the size scales the font for this call only.
void bareText(ImDrawList* dl, ImFont* font, float size, ImVec2 pos, ImU32 colour, const std::string& text) {
    dl->AddText(font, size, pos, colour, text.c_str(), text.c_str() + text.size());
}

// Measures the text and puts half of the free space on each side: a text 60 wide in a box of 100
// starts 20 to the right of the edge. If the text is wider than the box, the offset turns negative
// and it sticks out equally on both sides, which is why the buttons clip around this call. Both
// axes work alike.
void bareCentred(ImDrawList* dl, ImFont* font, float size, ImVec2 a, ImVec2 b, ImU32 colour, const char* text) {
    const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0, text);
    dl->AddText(font, size, ImVec2(a.x + (b.x - a.x - ts.x) / 2, a.y + (b.y - a.y - ts.y) / 2), colour, text);
}

// The small button of an item row, with a label of 7 * 1.2 = 8.4 pixels. The id is the same in all
// rows, so the caller must have pushed the row's number before. The draw list calls take absolute
// positions and do not depend on the cursor; only the invisible button does.
void bareButton(ImDrawList* dl, ImFont* font, const char* id, ImVec2 p, ImVec2 size, const char* label, ImTextureID tex) {
    ImGui::SetCursorScreenPos(p);
    ImGui::InvisibleButton(id, size);
    const ImVec2 q(p.x + size.x, p.y + size.y);
    // ImGui packs colours with red in the lowest byte, so 0xFF88B8D4 is opaque with red D4, green
    // B8 and blue 88. The corners go clockwise from the upper left, so two equal pairs give a
    // gradient from top to bottom.
    dl->AddRectFilledMultiColor(p, q, 0xFF88B8D4, 0xFF88B8D4, 0xFF5880A0, 0xFF5880A0);
    dl->AddImage(tex, p, q);
    dl->AddRect(p, q, 0xFF30506A, 0, 0, 1);
    // With true the new clip area is cut with the current one, so a long label stays inside the
    // button and the button's text stays inside the window. Each push needs its pop, or all later
    // drawing in the list stays clipped.
    dl->PushClipRect(p, q, true);
    bareCentred(dl, font, 7 * kCs, p, q, 0xFF08121A, label);
    dl->PopClipRect();
}

// A bare button: an invisible button, its gradient, picture, outline and centred label.
void bareTexturedButton(ImDrawList* dl, ImFont* font, float size, const char* id, ImVec2 p, ImVec2 wh, const char* label, ImTextureID tex) {
    // Unlike bareButton, the label size is a parameter, and a texture id of 0 leaves out the
    // picture and shows the plain gradient.
    ImGui::SetCursorScreenPos(p);
    ImGui::InvisibleButton(id, wh);
    const ImVec2 q(p.x + wh.x, p.y + wh.y);
    dl->AddRectFilledMultiColor(p, q, 0xFF88B8D4, 0xFF88B8D4, 0xFF5880A0, 0xFF5880A0);
    if (tex) dl->AddImage(tex, p, q);
    dl->AddRect(p, q, 0xFF30506A, 0, 0, 1);
    dl->PushClipRect(p, q, true);
    bareCentred(dl, font, size, p, q, 0xFF08121A, label);
    dl->PopClipRect();
}

// The bottom buttons, alloy belt, special ability and alloy shop, as the page draws them.
void bareCampPanels(ImDrawList* dl, float px, float y, float M, float x0, float shopTop, float W) {
    // px and M are the left edge and width of the middle column, x0 and W those of the whole page.
    // y is a copy that moves down from block to block, while the alloy shop does not follow it: it
    // starts at shopTop, below the page frame.
    const BareScene& s = bareScene();
    const UiFonts& f = uiFonts();
    const float cs = kCs;
    // Bottom buttons
    const float c = 3 * cs, u = (M - 2 * c) / 3.35f, H = 64 * cs;
    for (int i = 0; i < 2; ++i) {
        const float bx = i == 0 ? px : px + u + 2 * c + 1.35f * u;
        // Both repair buttons use the label "##rep-all". The pushed number makes their ids differ;
        // without it ImGui would treat them as one item.
        ImGui::PushID(i);
        ImGui::SetCursorScreenPos(ImVec2(bx, y));
        ImGui::InvisibleButton("##rep-all", ImVec2(u, H));
        ImGui::PopID();
        dl->AddRectFilledMultiColor(ImVec2(bx, y), ImVec2(bx + u, y + H), 0xff70a0c4, 0xff70a0c4, 0xff38608a, 0xff38608a);
        dl->AddImage(s.tex[4], ImVec2(bx, y), ImVec2(bx + u, y + H));
        dl->AddRect(ImVec2(bx, y), ImVec2(bx + u, y + H), 0xff30506a, 0, 0, 1);
        bareCentred(dl, f.bold, 7 * cs, ImVec2(bx, y + 20 * cs), ImVec2(bx + u, y + 29 * cs), 0xff08121a, i == 0 ? "ALLE RUESTUNGEN" : "ALLE WAFFEN");
        bareCentred(dl, f.bold, 7 * cs, ImVec2(bx, y + 31 * cs), ImVec2(bx + u, y + 40 * cs), 0xff204a6a, "REPARIEREN");
    }
    // The middle column is split into a tall arena button and a row of two small ones. In units of
    // cs that is 39 for the arena button, 3 for the gap and 22 for the small row, 64 in total, the
    // height of the outer buttons.
    const float ax = px + u + c, ah = H - 22 * cs - c;
    bareTexturedButton(dl, f.bold, 12 * cs, "##to-arena", ImVec2(ax, y), ImVec2(1.35f * u, ah), "ZUR ARENA", s.tex[4]);
    const float lw = (1.35f * u - c) / 2;
    bareTexturedButton(dl, f.bold, 8 * cs, "##soeldner", ImVec2(ax, y + ah + c), ImVec2(lw, H - ah - c), "SOELDNER", s.tex[4]);
    bareTexturedButton(dl, f.bold, 8 * cs, "##missionen", ImVec2(ax + lw + c, y + ah + c), ImVec2(lw, H - ah - c), "MISSIONEN", s.tex[4]);
    y += H + 4 * cs;

    // Alloy belt
    const char* const names[3] = {"Zinn-Legierung", "Gift-Legierung", "Feuer-Legierung"};
    const char* const stock[3] = {"3", "1", "2"};
    // Three cells and two gaps of 4 * cs fill the width exactly: 3 * a + 8 * cs = M.
    const float a = (M - 8 * cs) / 3, BH = 52 * cs;
    for (int i = 0; i < 3; ++i) {
        const float cl = px + static_cast<float>(i) * (a + 4 * cs);
        dl->AddRectFilled(ImVec2(cl, y), ImVec2(cl + a, y + BH), 0xff18243a);
        dl->AddRect(ImVec2(cl, y), ImVec2(cl + a, y + BH), 0xff30446a, 0, 0, 1);
        dl->AddImage(s.tex[18], ImVec2(cl + 4 * cs, y + 8 * cs), ImVec2(cl + 40 * cs, y + 44 * cs));
        dl->PushClipRect(ImVec2(cl, y), ImVec2(cl + a, y + BH), true);
        bareText(dl, f.bold, 8 * cs, ImVec2(cl + 44 * cs, y + 3 * cs), 0xffffc880, names[i]);
        bareText(dl, f.regular, 8 * cs, ImVec2(cl + 44 * cs, y + 12 * cs), 0xff6080a0, "Bestand: ");
        bareText(dl, f.regular, 8 * cs, ImVec2(cl + 80 * cs, y + 12 * cs), 0xff00d7ff, stock[i]);
        dl->PopClipRect();
        // The two buttons start 44 * cs into the cell and have 2 * cs between them. Taking 50 * cs
        // off the cell width leaves a margin of 4 * cs at the right: 44 + (a - 50) + 2 = a - 4, in
        // units of cs.
        const float bw = (a - 50 * cs) / 2;
        ImGui::PushID(i);
        // The two labels differ within a cell, and the number pushed above keeps the three cells
        // apart, so the six buttons have six ids.
        for (int b = 0; b < 2; ++b) {
            const ImVec2 p(cl + 44 * cs + static_cast<float>(b) * (bw + 2 * cs), y + 23 * cs), q(p.x + bw, p.y + 14 * cs);
            ImGui::SetCursorScreenPos(p);
            ImGui::InvisibleButton(b == 0 ? "##ainfo" : "##akey", ImVec2(bw, 14 * cs));
            dl->AddRectFilledMultiColor(p, q, 0xff10203d, 0xff10203d, 0xff070f1d, 0xff070f1d);
            dl->AddRect(p, q, 0xff15305a, 0, 0, 1);
            bareCentred(dl, f.bold, 8 * cs, p, q, 0xff90b0c0, b == 0 ? "Infos" : "Taste: 0");
        }
        ImGui::PopID();
    }
    y += BH + 4 * cs;

    // Special ability
    const float SH = 48 * cs;
    dl->AddRectFilled(ImVec2(px, y), ImVec2(px + M, y + SH), 0xff18243a);
    dl->AddRect(ImVec2(px, y), ImVec2(px + M, y + SH), 0xff30446a, 0, 0, 1);
    dl->AddImage(s.tex[19], ImVec2(px + 4 * cs, y + 6 * cs), ImVec2(px + 40 * cs, y + 42 * cs));
    dl->PushClipRect(ImVec2(px, y), ImVec2(px + M, y + SH), true);
    const float tx = px + 46 * cs;
    bareText(dl, f.bold, 8 * cs, ImVec2(tx, y + 4 * cs), 0xff00d7ff, "Blutrausch");
    bareText(dl, f.regular, 8 * cs, ImVec2(tx + 50 * cs, y + 4 * cs), 0xff6080a0, "Spezialfaehigkeit");
    // Captions and values alternate, so odd positions get the gold colour and even ones the dull
    // one. They go out as four separate texts, because one text call has one colour.
    const char* const line[4] = {"Kampf: ", "3", " | Depot: ", "2"};
    for (int i = 0; i < 4; ++i)
        bareText(dl, f.regular, 8 * cs, ImVec2(tx + static_cast<float>(i) * 24 * cs, y + 14 * cs), i % 2 ? 0xff00d7ff : 0xff6080a0, line[i]);
    dl->PopClipRect();
    const float ry = y + 26 * cs;
    ImGui::SetCursorScreenPos(ImVec2(tx, ry));
    ImGui::InvisibleButton("##spec-amount", ImVec2(42 * cs, 16 * cs));
    dl->AddRectFilled(ImVec2(tx, ry), ImVec2(tx + 42 * cs, ry + 16 * cs), 0xff05070d);
    dl->AddRect(ImVec2(tx, ry), ImVec2(tx + 42 * cs, ry + 16 * cs), 0xff1a5e7a, 0, 0, 1);
    bareText(dl, f.bold, 8 * cs, ImVec2(tx + 4 * cs, ry + 3 * cs), 0xff00d7ff, "10");
    bareText(dl, f.bold, 8 * cs, ImVec2(tx + 34 * cs, ry + 3 * cs), 0xff27a2c9, "v");
    // The row goes on to the right of the amount box, which is 42 * cs wide: a gap of 3 leads to
    // 45, and 45 + 54 + 3 leads to 102. Changing one width means moving the offsets after it.
    for (int b = 0; b < 2; ++b) {
        const ImVec2 p(tx + (b == 0 ? 45 : 102) * cs, ry), q(p.x + (b == 0 ? 54 : 70) * cs, ry + 16 * cs);
        ImGui::SetCursorScreenPos(p);
        ImGui::InvisibleButton(b == 0 ? "##spec-buy" : "##spec-key", ImVec2(q.x - p.x, 16 * cs));
        dl->AddRectFilledMultiColor(p, q, 0xff1a2a3a, 0xff1a2a3a, 0xff101820, 0xff101820);
        dl->AddRect(p, q, 0xff1a5e7a, 2 * cs, 0, 1);
        bareCentred(dl, f.bold, 8 * cs, p, q, 0xff00d7ff, b == 0 ? "KAUFEN" : "Taste: Space");
    }

    // Alloy shop
    const float hh = 11 * cs + 4 * cs, ph = hh + 148 * cs;
    dl->AddRectFilled(ImVec2(x0, shopTop), ImVec2(x0 + W, shopTop + ph), 0xff6894b8);
    dl->AddImage(s.tex[14], ImVec2(x0, shopTop), ImVec2(x0 + W, shopTop + ph));
    dl->AddRect(ImVec2(x0, shopTop), ImVec2(x0 + W, shopTop + ph), 0xff223a5a, 0, 0, 1);
    bareText(dl, f.bold, 11 * cs, ImVec2(x0 + 8 * cs, shopTop + 6 * cs), 0xff10183a, "HIER ERHAELTST DU LEGIERUNGEN");
    const float top = shopTop + 8 * cs + hh, left = x0 + 4 * cs, col = (W - 8 * cs) / 3;
    // The outline is drawn one pixel outside the columns, since the column gradients that follow
    // would otherwise cover its inner edge.
    dl->AddRect(ImVec2(left - 1, top - 1), ImVec2(left + 3 * col + 1, top + 133 * cs), 0xff224a6b, 0, 0, 2);
    const char* const labels[4] = {"Bestand: ", "Bonus auf Waffen-Staerke: ", "Preis: ", "Haltbarkeit: "};
    const char* const values[4] = {"3", "x 2", "600 Silber", "12"};
    for (int i = 0; i < 3; ++i) {
        const float cl = left + static_cast<float>(i) * col, cr = cl + col;
        dl->AddRectFilledMultiColor(ImVec2(cl, top), ImVec2(cr, top + 132 * cs), 0xc70c1c30, 0xc70c1c30, 0xdb060e18, 0xdb060e18);
        // A dark and a light line side by side form the groove between two columns. The half pixel
        // offsets put each one pixel line on the middle of a pixel column. The last column has no
        // neighbour and gets none.
        if (i < 2) {
            dl->AddLine(ImVec2(cr - 1.5f, top), ImVec2(cr - 1.5f, top + 132 * cs), 0xff08182a, 1);
            dl->AddLine(ImVec2(cr - 0.5f, top), ImVec2(cr - 0.5f, top + 132 * cs), 0xff60a0c4, 1);
        }
        // Pictures 15, 16 and 17 of texturePaths() belong to the three columns in the order of
        // names.
        dl->AddImage(s.tex[15 + static_cast<std::size_t>(i)], ImVec2(cl + 13 * cs, top + 30 * cs), ImVec2(cl + 99 * cs, top + 128 * cs));
        const float ctx = cl + 110 * cs;
        // The text area ends 10 * cs before the column's right edge, so the long lines of the
        // description are cut there instead of running into the next column.
        dl->PushClipRect(ImVec2(ctx, top), ImVec2(cr - 10 * cs, top + 132 * cs), true);
        bareText(dl, f.bold, 12 * cs, ImVec2(ctx, top + 8 * cs), 0xff10188a, names[i]);
        for (int l = 0; l < 4; ++l) {
            const float ly = top + 24 * cs + static_cast<float>(l) * 9 * cs;
            bareText(dl, f.regular, 9 * cs, ImVec2(ctx, ly), 0xff6080a0, labels[l]);
            bareText(dl, f.regular, 9 * cs, ImVec2(ctx + 60 * cs, ly), 0xff00d7ff, values[l]);
        }
        bareText(dl, f.regular, 9 * cs, ImVec2(ctx, top + 62 * cs), 0xff6080a0, "Anwendung: Wende den Staub in der Arena auf die");
        bareText(dl, f.regular, 9 * cs, ImVec2(ctx, top + 71 * cs), 0xff6080a0, "aktive Waffe an.");
        dl->PopClipRect();
        // The three columns reuse the same three button labels, so each column needs its own
        // number on the id stack.
        ImGui::PushID(100 + i);
        const float by = top + 84 * cs;
        for (int b = 0; b < 3; ++b) {
            // Offsets and widths fit together with gaps of 3: 0 + 40 + 3 = 43 and 43 + 42 + 3 =
            // 88, in units of cs.
            const float bx = ctx + (b == 0 ? 0 : b == 1 ? 43 : 88) * cs, bw = (b == 0 ? 40 : b == 1 ? 42 : 50) * cs;
            const ImVec2 p(bx, by), q(bx + bw, by + 16 * cs);
            ImGui::SetCursorScreenPos(p);
            ImGui::InvisibleButton(b == 0 ? "##infos" : b == 1 ? "##amount" : "##buy", ImVec2(bw, 16 * cs));
            dl->AddRectFilledMultiColor(p, q, 0xff1a2a3a, 0xff1a2a3a, 0xff101820, 0xff101820);
            dl->AddRect(p, q, 0xff1a5e7a, 2 * cs, 0, 1);
            bareCentred(dl, f.bold, 8 * cs, p, q, 0xff00d7ff, b == 0 ? "INFOS" : b == 1 ? "10" : "KAUFEN");
        }
        ImGui::PopID();
    }
}

void bareCampBody() {
    // Draws the whole page in its open state into the current window, so it has to be called
    // between beginScreen() and endScreen(). Later calls cover earlier ones in a draw list, so
    // backgrounds come first, then pictures and gradients, then text.
    const BareScene& s = bareScene();
    const UiFonts& f = uiFonts();
    const float cs = kCs, x0 = kOriginX, y0 = kOriginY, W = kWidth;
    // H is the height of an item row, 49 * 1.2 = 58.8. Z is the width of each side column and M
    // that of the middle one. Together 2 * Z + M = W - 32 * cs, and the 32 are the margins and
    // gaps 10 + 6 + 6 + 10. With W = 1271, Z is about 332.8 and M about 567.
    const float H = 4 * cs + 45 * cs, Z = 0.27f * (W - 32 * cs), M = 0.46f * (W - 32 * cs);
    ImDrawList* dl = ImGui::GetWindowDrawList();

    dl->AddRectFilledMultiColor(ImVec2(x0, y0 + 2 * cs), ImVec2(x0 + W, y0 + 30 * cs), 0xff10205a, 0xff10205a, 0xff08123a, 0xff08123a);
    dl->AddRect(ImVec2(x0, y0 + 2 * cs), ImVec2(x0 + W, y0 + 30 * cs), 0xff08102a, 0, 0, 1);
    bareCentred(dl, f.bold, 11 * cs, ImVec2(x0, y0 + 2 * cs), ImVec2(x0 + W, y0 + 30 * cs), 0xffa0d9f0,
                "BEREITE DEINEN GLADIATOR AUF DEN KAMPF VOR:");
    dl->AddCircleFilled(ImVec2(x0 + W - 18 * cs, y0 + 16 * cs), 8 * cs, 0xff27a2c9, 24);
    bareCentred(dl, f.bold, 10 * cs, ImVec2(x0 + W - 26 * cs, y0 + 8 * cs), ImVec2(x0 + W - 10 * cs, y0 + 24 * cs), 0xff080e1a, "?");

    // N is the top of the frame and CT that of its content. The height below N is 20 rows of 51 *
    // cs plus 260 * cs, so 1536 pixels, and bottom is 167.6 + 1536 = 1703.6. That lies below the
    // 1080 pixel screen, yet the calls for the lower rows are still issued.
    const float N = y0 + 33 * cs, CT = N + 8 * cs, bottom = N + 20 * (H + 2 * cs) + 260 * cs;
    dl->AddRectFilled(ImVec2(x0, N), ImVec2(x0 + W, bottom), 0xff080f1c);
    dl->AddImage(s.tex[0], ImVec2(x0, N), ImVec2(x0 + W, bottom));
    dl->AddImage(s.tex[7], ImVec2(x0 + 20 * cs, CT), ImVec2(x0 + 20 * cs + Z, CT + 360 * cs));
    dl->AddRect(ImVec2(x0, N), ImVec2(x0 + W, bottom), 0xff223a5a, 0, 0, 2 * cs);

    for (int i = 0; i < 40; ++i) {
        const BareRow& r = s.rows[static_cast<std::size_t>(i)];
        // Armour fills the left column and weapons the right one, and i % 20 starts the second
        // column at the top again. Rows begin at 465.2 and are 61.2 apart, so from the twelfth row
        // of a column on (465.2 + 11 * 61.2 = 1138.4) they start below the screen.
        const float x = i < 20 ? x0 + 10 * cs : x0 + W - 10 * cs - Z, y = CT + 240 * cs + static_cast<float>(i % 20) * (H + 2 * cs);
        const ImVec2 a(x, y), b(x + Z, y + H);
        dl->AddImage(s.tex[1], a, b);
        // A mostly opaque dark layer over the row picture, so that the light text stays readable.
        // It has to come after the picture and before everything else in the row.
        dl->AddRectFilledMultiColor(a, b, 0x94020408, 0x94020408, 0xad010306, 0xad010306);
        dl->AddRect(a, b, 0xff18243a, 0, 0, 1);
        // The labels "##equip", "##info", "##up" and "##rep" repeat in all 40 rows; the row number
        // makes their ids unique.
        ImGui::PushID(i);
        ImGui::SetCursorScreenPos(a);
        // The area ends 56 * cs before the row's right edge and the button column starts at 53 *
        // cs, so the click areas do not overlap and a hover belongs to one item.
        ImGui::InvisibleButton("##equip", ImVec2(Z - 56 * cs, H));
        dl->AddImage(s.tex[2], ImVec2(x + 3 * cs, y + 2 * cs), ImVec2(x + 39 * cs, y + 42 * cs));
        dl->AddImage(s.tex[i < 20 ? 10 : 9], ImVec2(x + 5 * cs, y + 4 * cs), ImVec2(x + 37 * cs, y + 40 * cs));
        dl->AddRectFilled(ImVec2(x + 3 * cs, y + 43 * cs), ImVec2(x + 39 * cs, y + 46 * cs), 0xff080f1a);
        // The durability bar is 36 * cs wide at full length, so row 0 with a fill of 0.5 gets 18 *
        // cs. It goes over the dark track drawn just before.
        dl->AddRectFilled(ImVec2(x + 3 * cs, y + 43 * cs), ImVec2(x + 3 * cs + 36 * cs * r.fill, y + 46 * cs), 0xff50af4c);
        // The three buttons are 11 * cs high with gaps of 2 * cs, so they start at 4, 17 and 30
        // and end at 41 of the row's 49 * cs.
        const float bx = x + Z - 53 * cs, bh = 7 * cs + 4 * cs;
        bareButton(dl, f.bold, "##info", ImVec2(bx, y + 4 * cs), ImVec2(50 * cs, bh), "Mehr Infos", s.tex[4]);
        bareButton(dl, f.bold, "##up", ImVec2(bx, y + 6 * cs + bh), ImVec2(50 * cs, bh), "Aufleveln", s.tex[4]);
        bareButton(dl, f.bold, "##rep", ImVec2(bx, y + 8 * cs + 2 * bh), ImVec2(50 * cs, bh), "Reparieren", s.tex[4]);
        ImGui::PopID();
        const float tx = x + 42 * cs;
        // Keeps long names between the picture and the button column. The pop at the end of the
        // row must match, or the next row would be clipped to this strip.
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
    // The tint can be given only after the two texture corners, so these are spelled out as the
    // full picture. The alpha of 0x5a lets the panel colour below show through.
    dl->AddImage(s.tex[0], ImVec2(px, py), ImVec2(px + M, py + 320 * cs), ImVec2(0, 0), ImVec2(1, 1), 0x5affffff);
    dl->AddRect(ImVec2(px, py), ImVec2(px + M, py + 320 * cs), 0xff28406a, 0, 0, 1);
    // The two header bands, for the info block and for the training tiers. The nine info lines
    // start at 25 * cs and take 13 * cs each, so they end at 142 * cs, just above the second band
    // at 150 * cs.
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
        // Measured to align the value at the right: its start is the right edge minus its width.
        // This is one extra text measurement per line and frame.
        const float w = f.regular->CalcTextSizeA(10 * cs, FLT_MAX, 0, v.c_str()).x;
        bareText(dl, f.regular, 10 * cs, ImVec2(px + M - 74 * cs - w, top + cs), 0xffa0d5e8, v);
        // The first six lines get a faint rule below them, drawn at 12 of their 13 * cs so that it
        // lies inside the line's clip area.
        if (r < 6) dl->AddLine(ImVec2(px + 6 * cs, top + 12 * cs), ImVec2(px + M - 74 * cs, top + 12 * cs), 0x2627a2c9, 1);
        dl->PopClipRect();
    }
    // Three cards and two gaps of 3 * cs fill the inner width IW.
    const float cw = (IW - 6 * cs) / 3, cy = py + 172 * cs;
    for (int i = 0; i < 3; ++i) {
        const float cx = px + 2 * cs + static_cast<float>(i) * (cw + 3 * cs);
        dl->AddRectFilled(ImVec2(cx, cy), ImVec2(cx + cw, cy + 74 * cs), 0x73060a14);
        dl->AddRect(ImVec2(cx, cy), ImVec2(cx + cw, cy + 74 * cs), 0xff27a2c9, 0, 0, 1);
        bareCentred(dl, f.bold, 8 * cs, ImVec2(cx, cy + 2 * cs), ImVec2(cx + cw, cy + 10 * cs), 0xff00d7ff, "Validus");
        dl->AddCircleFilled(ImVec2(cx + cw / 2, cy + 28 * cs), 16 * cs, 0xff080e1a, 32);
        // Pictures 11 to 13 are the tiers. The square has sides of 32 * cs and so just encloses
        // the dark circle of radius 16 * cs behind it.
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

    // The panel above is 320 * cs high, and 4 * cs are left as a gap. The bar itself takes 17 *
    // cs, so the panels below start another 21 * cs down.
    const float fy = py + 324 * cs;
    ImGui::SetCursorScreenPos(ImVec2(px, fy));
    ImGui::InvisibleButton("##hideinfo", ImVec2(M, 17 * cs));
    dl->AddRectFilledMultiColor(ImVec2(px, fy), ImVec2(px + M, fy + 17 * cs), 0xff1c3d6e, 0xff1c3d6e, 0xff12294a, 0xff12294a);
    dl->AddImage(s.tex[3], ImVec2(px, fy), ImVec2(px + M, fy + 17 * cs));
    dl->AddRect(ImVec2(px, fy), ImVec2(px + M, fy + 17 * cs), 0xff30446a, 0, 0, 1);
    bareCentred(dl, f.bold, 9 * cs, ImVec2(px, fy), ImVec2(px + M, fy + 17 * cs), 0xffc0e0f0, "INFOS AUSBLENDEN");
    bareCampPanels(dl, px, fy + 21 * cs, M, x0, bottom + 4 * cs, W);
}

void bareFrame() {
    beginScreen();
    bareCampBody();
    endScreen();
}

// The counterpart of BM_CampFrame, with the same warm-up and counters, so the two rows can be
// divided by each other.
void BM_BareCampFrame(benchmark::State& state) {
    setUp();
    // Called for its effect only: the strings and texture ids are made here, before the timed
    // loop.
    bareScene();
    for (int i = 0; i < 3; ++i) bareFrame();
    for (auto _ : state) bareFrame();
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
    state.counters["commands"] = commandCount();
}
BENCHMARK(BM_BareCampFrame)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// ---- The frame with a modal open

enum class Modal { Upgrade, Premium, Repair, Ammo, Info, Confirm };

// The names have to equal those the page gives its popups, because modalShown() looks the window
// up by name. Both upgrade variants share one window; openModal() sets which of them it shows. The
// empty string after the switch is there for values outside the enum.
const char* modalWindow(Modal m) {
    switch (m) {
    case Modal::Upgrade:
    case Modal::Premium: return "##upgrade-modal";
    case Modal::Repair: return "##repair-modal";
    case Modal::Ammo: return "##ammo-modal";
    case Modal::Info: return "##info-modal";
    case Modal::Confirm: return "##lager-modal";
    }
    return "";
}

// A hidden OpenGL window whose context takes the video's frames; null without a display.
bool videoContext() {
    // The attempt is made once per process, and a failure is remembered instead of being tried
    // again by the next benchmark.
    static int state = 0;  // 0 untried, 1 ready, 2 failed
    if (state == 0) {
        // Set to failed before the attempt, so that each early way out below leaves the right
        // answer and only full success has to change it.
        state = 2;
        if (glfwInit()) {
            // Hints apply to windows created after them, so they must be set before
            // glfwCreateWindow.
            glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
            glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
            glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
            glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
            if (GLFWwindow* window = glfwCreateWindow(64, 64, "bench", nullptr, nullptr)) {
                // The function loader needs a current context, so this has to come before
                // gladLoadGL. The window is not destroyed and the context stays current on this
                // thread, for the video benchmarks that follow.
                glfwMakeContextCurrent(window);
                if (gladLoadGL(glfwGetProcAddress)) state = 1;
            }
        }
    }
    return state == 1;
}

// Adjacent string literals are joined at compile time, so the macro in front must expand to a
// string literal.
const char* const kClip = VLM_STANDIN_FIXTURES "/public/assets/videos/legierung_eis.mp4";

// Puts the page into the state a modal needs by writing its fields directly, then raises the
// request flag. Nothing opens here: the popup appears through a later draw(). The item ids must
// exist in the replies, so call it after both were taken.
void openModal(CampPage& camp, Modal m) {
    switch (m) {
    case Modal::Upgrade:
    case Modal::Premium:
        // The extras reply says "premium": true, so the plain variant has to be chosen explicitly
        // as well. The caller does this after parseExtraData().
        camp.extra.upgrade_premium = m == Modal::Premium;
        camp.upgradeItemId = 1003;  // level 4: ten rows ahead
        camp.upgradeIsWeapon = false;
        // The bare modal's number field holds the same 40.
        camp.upgradeTargetLevel = 40;
        camp.upgradeStatus = "Panzer des Löwen 3 ist jetzt Level 4.";
        camp.upgradeStatusColour = 0xff00ff00;
        camp.upgradeModalRequested = true;
        break;
    case Modal::Repair:
        // Id 1001 is armour row 1, whose name in the reply is the title given below. The
        // durability of 40 is set by hand; the reply's own value would be 12.5 + 7 = 19.5.
        camp.repairItemId = 1001;
        camp.repairIsWeapon = false;
        camp.repairTitle = "Panzer des Löwen 1";
        camp.repairDurability = 40;
        // The bare copy shows the same state: its fourth preset, 50 %, is highlighted.
        camp.setRepairPercent(50);
        camp.repairStatus = "Bitte Reparatur-Anteil wählen, dann OK.";
        camp.repairModalRequested = true;
        break;
    case Modal::Ammo:
        // Row 3 of the weapons is ranged, costs 25 gold per piece of ammunition and carries this
        // title as its own name in the extras.
        camp.ammoItemId = 5003;
        camp.ammoPriceGold = 25;
        camp.ammoTitle = "Klinge des Marcus";
        camp.ammoModalRequested = true;
        break;
    case Modal::Info:
        camp.infoTitle = "Eis";
        camp.infoText = "Verlangsamt getroffene Gegner.\nWirkt zwölf Treffer lang.";
        camp.infoHasVideo = true;
        // The clip is opened from its full path, so the "video" entry in the extras reply plays no
        // part here.
        camp.infoVideo.open(kClip);
        camp.infoModalRequested = true;
        break;
    case Modal::Confirm:
        camp.confirmTitle = "AUSBILDUNG STARTEN";
        camp.confirmText = "Möchtest du das Training zum Robustus\nfür 320.000 Gold absolvieren?";
        // With an action set, the bare copy to compare with is the one that has two buttons, JA
        // and ABBRECHEN.
        camp.confirmHasAction = true;
        camp.confirmFields = {{"action", "train_char"}, {"target_level", "3"}};
        camp.confirmModalRequested = true;
        break;
    }
}

bool modalShown(const char* window) {
    // BeginPopupModal creates its window under the given name, so it can be found by it. The
    // window is null until its first Begin. Active tells that it was begun in the latest frame,
    // and Hidden that ImGui is still measuring its size without drawing it; a frame in that state
    // would be too cheap to count.
    const ImGuiWindow* w = ImGui::FindWindowByName(window);
    return w != nullptr && w->Active && !w->Hidden;
}

// Times the real page with one modal open over it. m chooses the modal and, for Modal::Info, also
// brings in the video with its context, its restart and its longer warm-up.
void BM_CampFrameWithModal(benchmark::State& state, Modal m) {
    setUp();
    // The video needs a current OpenGL context. Without one the run is reported as an error and
    // left before a page or player is made.
    if (m == Modal::Info && !videoContext()) {
        state.SkipWithError("no OpenGL context for the video");
        return;
    }
    App app(ClientConfig{});
    CampPage camp(app, nullptr, nullptr);
    camp.parseData(campReply(20, 20), 200);
    camp.parseExtraData(extrasReply(20, 20));
    // Enough money to afford what the modals offer, and the amount that the bare upgrade modal
    // prints as "10.000.000 Silber". It is set after parseData(), as the camp reply has a gold and
    // silver balance of its own.
    app.session.gold = app.session.silver = 1e7;
    openModal(camp, m);
    // One complete frame, used for the warm-up as well as for the timed loop, so both do exactly
    // the same. It captures by reference and must not outlive the page.
    const auto frame = [&] {
        beginScreen();
        camp.draw(ImVec2(kOriginX, kOriginY), kWidth);
        endScreen();
        // The clip is short: it starts again, as a player would restart it.
        if (m == Modal::Info && !camp.infoVideo.isPlaying()) camp.infoVideo.togglePause();
    };
    // The warm-up has no fixed number of frames, because the clip's first picture may take a
    // while. The ten seconds keep a modal that never shows or a clip that never delivers from
    // blocking the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // For the video the modal alone is not enough: the loop goes on until the player reports an
    // aspect ratio above zero, so that the timed frames include a picture.
    while ((!modalShown(modalWindow(m)) || (m == Modal::Info && camp.infoVideo.aspect() <= 0.0f)) &&
           std::chrono::steady_clock::now() < deadline)
        frame();
    if (!modalShown(modalWindow(m))) state.SkipWithError("the modal did not open");
    for (auto _ : state) frame();
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
    state.counters["commands"] = commandCount();
    // ImGui keeps its list of open popups apart from the page object, so it is emptied here;
    // otherwise this modal could still count as open in the next benchmark. The false leaves the
    // focus as it is.
    ImGui::ClosePopupToLevel(0, false);
    camp.infoVideo.stop();
}
// The second macro argument becomes the end of the row's name, as in
// "BM_CampFrameWithModal/upgrade". The bare series below uses the same endings, so the rows can be
// matched in pairs.
BENCHMARK_CAPTURE(BM_CampFrameWithModal, upgrade, Modal::Upgrade)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_CampFrameWithModal, premium, Modal::Premium)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_CampFrameWithModal, repair, Modal::Repair)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_CampFrameWithModal, ammo, Modal::Ammo)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_CampFrameWithModal, info_video, Modal::Info)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_CampFrameWithModal, confirm, Modal::Confirm)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// ---- The bare modals: the same window flags and style, rectangles, pictures,
// buttons and texts, every string made before the frame.

struct BareModalTexts {
    std::vector<std::string> rows[3];  // level, stat, cost of the ten table rows
};

const BareModalTexts& bareModalTexts() {
    static const BareModalTexts t = [] {
        BareModalTexts m;
        // The ten levels after level 4, the level of the item that openModal() picks. k = 5 gives
        // "5", "30" and "120 Silber", and k = 14 gives "14", "66" and "1200 Silber".
        for (int k = 5; k <= 14; ++k) {
            m.rows[0].push_back(std::to_string(k));
            m.rows[1].push_back(std::to_string(10 + 4 * k));
            m.rows[2].push_back(std::to_string(120 * (k - 4)) + " Silber");
        }
        return m;
    }();
    return t;
}

// The common frame: position, size, style, the popup and the camp's frame drawing.
bool bareBeginModal(const char* name, float width, bool campStyle) {
    // Shared by the bare modals except the info one. The caller may draw and must end the popup
    // only if the result is true; on false nothing is left to clean up, as the styles are popped
    // in both cases.
    const float cs = kCs;
    // (960, 540) is the middle of the screen, and the pivot of one half puts the window's own
    // middle there, whatever its height turns out to be.
    ImGui::SetNextWindowPos(ImVec2(960, 540), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // A height of 0 tells ImGui to fit the window to its content. It learns that from the frame
    // before, so a new modal needs warm-up frames before it has its final size.
    ImGui::SetNextWindowSize(ImVec2(width * cs, 0));
    // In the camp style ImGui's own background and border are made invisible, since the frame is
    // painted by hand below. Otherwise the plain background and a 2 * cs border are used.
    ImGui::PushStyleColor(ImGuiCol_PopupBg, campStyle ? 0u : 0xfa080f1cu);
    ImGui::PushStyleColor(ImGuiCol_Border, campStyle ? 0u : 0xff27a2c9u);
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, 0xc8000000u);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, campStyle ? 0.0f : 2 * cs);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14 * cs, 12 * cs));
    const bool open = ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                                                ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings);
    // Begin has already taken over the padding and border size for this window, so the styles can
    // go before the content is drawn, which then uses the normal ones. The counts must equal the
    // pushes above.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(3);
    if (open && campStyle) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 p = ImGui::GetWindowPos(), sz = ImGui::GetWindowSize(), q(p.x + sz.x, p.y + sz.y);
        // The outermost line lies 3 * cs outside the window, where the window's own clip area
        // would cut it off. Passing false replaces that area with the whole screen instead of
        // intersecting the two.
        dl->PushClipRect(ImVec2(0, 0), ImVec2(1920, 1080), false);
        dl->AddRect(ImVec2(p.x - 3 * cs, p.y - 3 * cs), ImVec2(q.x + 3 * cs, q.y + 3 * cs), 0xff323f4a, 4 * cs, 0, 3 * cs);
        dl->AddRect(ImVec2(p.x - 1, p.y - 1), ImVec2(q.x + 1, q.y + 1), 0xff070d1a, 4 * cs, 0, 1);
        // Two gradients that meet at 55 % of the height, with the lower colour of the first equal
        // to the upper colour of the second, so no seam shows.
        dl->AddRectFilledMultiColor(p, ImVec2(q.x, p.y + 0.55f * sz.y), 0xff09152b, 0xff09152b, 0xff070d1a, 0xff070d1a);
        dl->AddRectFilledMultiColor(ImVec2(p.x, p.y + 0.55f * sz.y), q, 0xff070d1a, 0xff070d1a, 0xff040812, 0xff040812);
        dl->AddRect(p, q, 0xff1a5e7a, 4 * cs, 0, 2 * cs);
        dl->AddRect(ImVec2(p.x + 3 * cs, p.y + 3 * cs), ImVec2(q.x - 3 * cs, q.y - 3 * cs), 0x731a5e7a, 2 * cs, 0, 1);
        dl->PopClipRect();
    }
    return open;
}

// What is drawn through the draw list does not count as content for ImGui. An item of one pixel
// height at the final y tells it how far the content reaches, and the window takes that height in
// the next frame. It also ends the popup, so it is called only after a successful
// bareBeginModal().
void bareEndModal(ImVec2 start, float avail, float y) {
    ImGui::SetCursorScreenPos(ImVec2(start.x, y));
    ImGui::Dummy(ImVec2(avail, 1));
    ImGui::EndPopup();
}

// A colour button: an invisible button, its gradient, rounded outline and clipped label.
void bareColourButton(ImDrawList* dl, const char* id, ImVec2 p, ImVec2 wh, const char* label, float size) {
    // The gradient and the text colour are fixed, so this serves the green buttons; one in another
    // colour has to issue the calls itself, as the cancel button in bareRepair() does.
    ImGui::SetCursorScreenPos(p);
    ImGui::InvisibleButton(id, wh);
    const ImVec2 q(p.x + wh.x, p.y + wh.y);
    dl->AddRectFilledMultiColor(p, q, 0xff3d8a40, 0xff3d8a40, 0xff1b5e20, 0xff1b5e20);
    dl->AddRect(p, q, 0xff2e7d32, 2 * kCs, 0, 1);
    dl->PushClipRect(p, q, true);
    bareCentred(dl, uiFonts().bold, size, p, q, 0xffe8ffe8, label);
    dl->PopClipRect();
}

// Both variants share the title, picture and introduction, then split into the table of ten levels
// or the box with a number field. y runs downwards through the blocks and fixes the window's
// height at the end. Returns 0 while the popup is closed, otherwise the last y.
float bareUpgrade(bool premium, std::string& target) {
    const BareScene& s = bareScene();
    const BareModalTexts& t = bareModalTexts();
    const UiFonts& f = uiFonts();
    const float cs = kCs;
    if (!bareBeginModal(premium ? "##bare-premium" : "##bare-upgrade", 392, true)) return 0;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float x = start.x, avail = ImGui::GetContentRegionAvail().x;
    float y = start.y;
    const ImVec2 wp = ImGui::GetWindowPos();
    // Placed from the window's corner and not from the content: 32 - 22 leaves 10 * cs to the
    // right edge, so the button reaches into the padding.
    const ImVec2 cp(wp.x + ImGui::GetWindowSize().x - 32 * cs, wp.y + 8 * cs), cq(cp.x + 22 * cs, cp.y + 22 * cs);
    ImGui::SetCursorScreenPos(cp);
    ImGui::InvisibleButton("##up-close", ImVec2(22 * cs, 22 * cs));
    dl->AddRectFilledMultiColor(cp, cq, 0xffabc4d1, 0xffabc4d1, 0xff8aa8b8, 0xff8aa8b8);
    dl->AddRect(cp, cq, 0xff1a5e7a, 2 * cs, 0, 1);
    bareCentred(dl, f.bold, 15 * cs, cp, cq, 0xff1a1a1a, "x");
    bareCentred(dl, f.bold, 13 * cs, ImVec2(x, y), ImVec2(x + avail, y + 17 * cs), 0xffa0d5e8, "SCHUTZ ERHOEHEN");
    dl->AddLine(ImVec2(x, y + 28 * cs), ImVec2(x + avail, y + 28 * cs), 0xff1a5e7a, 1);
    y += 40 * cs;
    dl->AddRectFilled(ImVec2(x + 4 * cs, y), ImVec2(x + 96 * cs, y + 78 * cs), 0x5a000000);
    dl->AddImage(s.tex[10], ImVec2(x + 7 * cs, y + 3 * cs), ImVec2(x + 93 * cs, y + 75 * cs));
    dl->AddRect(ImVec2(x + 4 * cs, y), ImVec2(x + 96 * cs, y + 78 * cs), 0xff1a5e7a, 0, 0, 1);
    bareText(dl, f.bold, 12 * cs, ImVec2(x + 106 * cs, y), 0xffa0d5e8, "Ruestung");
    const char* const intro[4] = {"Hier erhoehst du die Staerke deiner Ausruestung.", "Verstaerke deine Waffen und Ruestungen mit Silber",
                                  "oder Gold. Erkaempfe Reichtum in der Arena.", ""};
    for (int i = 0; i < 3; ++i) bareText(dl, f.regular, 11 * cs, ImVec2(x + 106 * cs, y + (16 + 11 * static_cast<float>(i)) * cs), 0xff9bc8dc, intro[i]);
    y += 88 * cs;
    if (premium) {
        bareText(dl, f.regular, 11 * cs, ImVec2(x + 4 * cs, y), 0xff9bc8dc, "Als Premium-Mitglied kannst du das gewuenschte Level selbst festlegen");
        bareText(dl, f.regular, 11 * cs, ImVec2(x + 4 * cs, y + 11 * cs), 0xff9bc8dc, "(bis zum Maximallevel).");
        y += 32 * cs;
    }
    bareText(dl, f.regular, 11 * cs, ImVec2(x + 4 * cs, y), 0xff9bc8dc, "Aktueller Schutz (Level 4) betraegt 9 Schutzpunkte.");
    y += 21 * cs;
    if (!premium) {
        // The table is the header, ten rows and 2 * cs of border above and below: 4 + 19 + 200 =
        // 223 * cs. The rows start at top + 2 * cs + hh, so a change of the header height moves
        // both.
        const float top = y + 8 * cs, rh = 20 * cs, hh = 19 * cs, bottom = top + 4 * cs + hh + 10 * rh;
        const float c1 = x + 46 * cs, c2 = c1 + 0.42f * (avail - 48 * cs);
        dl->AddRectFilled(ImVec2(x, top), ImVec2(x + avail, bottom), 0x5a000000);
        dl->AddRectFilledMultiColor(ImVec2(x + 2 * cs, top + 2 * cs), ImVec2(x + avail - 2 * cs, top + 2 * cs + hh), 0xff122b5c, 0xff122b5c, 0xff091b3e, 0xff091b3e);
        bareText(dl, f.bold, 9 * cs, ImVec2(x + 10 * cs, top + 7 * cs), 0xff00d7ff, "LVL");
        bareText(dl, f.bold, 9 * cs, ImVec2(c1 + 8 * cs, top + 7 * cs), 0xff00d7ff, "SCHUTZ");
        bareText(dl, f.bold, 9 * cs, ImVec2(c2 + 8 * cs, top + 7 * cs), 0xff00d7ff, "KOSTEN (KUM.)");
        for (int r = 0; r < 10; ++r) {
            const float ry = top + 2 * cs + hh + static_cast<float>(r) * rh;
            if (r % 2) dl->AddRectFilled(ImVec2(x + 2 * cs, ry), ImVec2(x + avail - 2 * cs, ry + rh), 0x0a00d7ff);
            // Pointers to the prepared strings, so that no text is copied in the frame.
            const std::string* cells[3] = {&t.rows[0][static_cast<std::size_t>(r)], &t.rows[1][static_cast<std::size_t>(r)], &t.rows[2][static_cast<std::size_t>(r)]};
            // The numbers are aligned at the right, so these are the right edges of the three
            // columns, and the measured width is subtracted for each cell.
            const float rights[3] = {c1 - 8 * cs, c2 - 8 * cs, x + avail - 10 * cs};
            for (int c = 0; c < 3; ++c) {
                const float w = f.regular->CalcTextSizeA(10 * cs, FLT_MAX, 0, cells[c]->c_str()).x;
                bareText(dl, f.regular, 10 * cs, ImVec2(rights[c] - w, ry + 5 * cs), c == 2 ? 0xff00d7ff : 0xffa0d5e8, *cells[c]);
            }
            dl->AddLine(ImVec2(x + 2 * cs, ry + rh - 1), ImVec2(x + avail - 2 * cs, ry + rh - 1), 0x5a1a5e7a, 1);
        }
        dl->AddRect(ImVec2(x, top), ImVec2(x + avail, bottom), 0xff1a5e7a, 3 * cs, 0, 2 * cs);
        y = bottom + 8 * cs;
        bareText(dl, f.regular, 10 * cs, ImVec2(x + 100 * cs, y), 0xff6080a0, "Dein Vorrat: ");
        bareText(dl, f.bold, 10 * cs, ImVec2(x + 170 * cs, y), 0xff00d7ff, "10.000.000 Silber");
        bareCentred(dl, f.bold, 10 * cs, ImVec2(x, y + 12 * cs), ImVec2(x + avail, y + 24 * cs), 0xff00ff00, "Panzer des Loewen 3 ist jetzt Level 4.");
        y += 36 * cs;
        const char* const labels[3] = {"ABBRECHEN", "1x UPGRADE (600 SILBER)", "10x UPGRADE (6.600 SILBER)"};
        const char* const ids[3] = {"##up-btn0", "##up-btn1", "##up-btn2"};
        for (int b = 0; b < 3; ++b) {
            // The first two buttons stand side by side, at 20 and at 20 + 100 + 8 = 128. The third
            // is centred below them, 25 + 8 = 33 * cs further down. With its own 25 that makes the
            // 58 * cs added after the loop.
            const float bw = b == 0 ? 100 * cs : 160 * cs;
            const float bx = b == 2 ? x + (avail - bw) / 2 : x + (b == 0 ? 20 : 128) * cs;
            const float by = b == 2 ? y + 33 * cs : y;
            bareColourButton(dl, ids[b], ImVec2(bx, by), ImVec2(bw, 25 * cs), labels[b], 9 * cs);
        }
        y += 58 * cs;
    } else {
        const ImVec2 pp(x + 2 * cs, y), pq(x + avail - 2 * cs, y + 67 * cs);
        dl->AddRectFilledMultiColor(pp, pq, 0xff101c4a, 0xff101c4a, 0xff08102c, 0xff08102c);
        dl->AddRect(pp, pq, 0xff142a5a, 0, 0, 1);
        // The left edges of the level, value and price columns. The captions here and the shadowed
        // values further down both use them.
        const float lc = pp.x + 10 * cs, sc = lc + 156 * cs, cc = x + avail - 100 * cs;
        bareText(dl, f.bold, 11 * cs, ImVec2(lc, y + 8 * cs), 0xff70a8c4, "Lvl");
        bareText(dl, f.bold, 11 * cs, ImVec2(sc, y + 8 * cs), 0xff70a8c4, "Schutz");
        bareText(dl, f.bold, 11 * cs, ImVec2(cc, y + 8 * cs), 0xff70a8c4, "Silber");
        const float row = y + 28 * cs;
        ImGui::PushFont(f.bold);
        ImGui::PushStyleColor(ImGuiCol_FrameBg, 0xff070d1au);
        ImGui::PushStyleColor(ImGuiCol_Text, 0xff4ab8e0u);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6 * cs, 6 * cs));
        // A real ImGui input field and not a drawn one, as editing state and text layout are part
        // of the cost. Its font, colours and padding are pushed around this one widget and popped
        // right after it.
        ImGui::SetCursorScreenPos(ImVec2(lc, row));
        ImGui::SetNextItemWidth(56 * cs);
        // The field edits this variable in place, so it has to survive from frame to frame. Steps
        // of 0 in the next call switch off ImGui's own plus and minus buttons.
        static int level = 40;
        ImGui::InputInt("##up-target", &level, 0, 0);
        ImGui::PopStyleVar();
        ImGui::PopStyleColor(2);
        ImGui::PopFont();
        // The strip for the two hand-made arrows: the field takes 56 * cs, the arrows another 16,
        // and the outline runs around all 72.
        dl->AddRectFilled(ImVec2(lc + 56 * cs, row), ImVec2(lc + 72 * cs, row + 30 * cs), 0xff09152b);
        dl->AddRect(ImVec2(lc, row), ImVec2(lc + 72 * cs, row + 30 * cs), 0xff286a8a, 2 * cs, 0, 1);
        dl->AddLine(ImVec2(lc + 56 * cs, row + 15 * cs), ImVec2(lc + 72 * cs, row + 15 * cs), 0xff286a8a, 1);
        for (int b = 0; b < 2; ++b) {
            // Two halves of 15 * cs each, one above the other, fill the field's height of 30 * cs.
            ImGui::SetCursorScreenPos(ImVec2(lc + 56 * cs, row + static_cast<float>(b) * 15 * cs));
            ImGui::InvisibleButton(b == 0 ? "##up-spin-up" : "##up-spin-dn", ImVec2(16 * cs, 15 * cs));
            bareCentred(dl, f.bold, 8 * cs, ImVec2(lc + 56 * cs, row + static_cast<float>(b) * 15 * cs),
                        ImVec2(lc + 72 * cs, row + static_cast<float>(b + 1) * 15 * cs), 0xff4ab8e0, b == 0 ? "^" : "v");
        }
        const ImVec2 op(lc + 78 * cs, row), oq(lc + 120 * cs, row + 30 * cs);
        ImGui::SetCursorScreenPos(op);
        ImGui::InvisibleButton("##up-target-ok", ImVec2(42 * cs, 30 * cs));
        dl->AddRectFilledMultiColor(op, oq, 0xff14243a, 0xff14243a, 0xff08101c, 0xff08101c);
        dl->AddRect(op, oq, 0xff286a8a, 2 * cs, 0, 1);
        bareCentred(dl, f.bold, 11 * cs, op, oq, 0xffa0d5e8, "OK");
        // The string belongs to the caller and is written in this variant only; the plain one
        // leaves it untouched.
        target = "122";
        for (int v = 0; v < 2; ++v) {
            const float vx = v == 0 ? sc : cc;
            // The black copy, one pixel lower and to the right, is the shadow. It must be drawn
            // first, or it would cover the coloured text.
            bareText(dl, f.bold, 12 * cs, ImVec2(vx + 1, row + 9 * cs + 1), 0xff000000, v == 0 ? target : std::string("4.680"));
            bareText(dl, f.bold, 12 * cs, ImVec2(vx, row + 9 * cs), 0xff4ab8e0, v == 0 ? target : std::string("4.680"));
        }
        y = pq.y + 10 * cs;
        bareCentred(dl, f.bold, 10 * cs, ImVec2(x, y), ImVec2(x + avail, y + 12 * cs), 0xff00ff00, "Panzer des Loewen 3 ist jetzt Level 4.");
        y += 20 * cs;
        bareColourButton(dl, "##up-btn3", ImVec2(x + (avail - 160 * cs) / 2, y), ImVec2(160 * cs, 29 * cs), "JETZT UPGRADEN", 11 * cs);
        y += 29 * cs;
    }
    bareEndModal(start, avail, y);
    return y;
}

// Lays out its blocks with absolute positions, moving y by the height of each block plus a gap.
// Returns 0 while the popup is closed, otherwise the y below the last button.
float bareRepair() {
    const BareScene& s = bareScene();
    const UiFonts& f = uiFonts();
    const float cs = kCs;
    if (!bareBeginModal("##bare-repair", 400, true)) return 0;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float x = start.x, avail = ImGui::GetContentRegionAvail().x;
    float y = start.y;
    bareCentred(dl, f.bold, 13 * cs, ImVec2(x, y), ImVec2(x + avail, y + 16 * cs), 0xff00d7ff, "RUESTUNG WIRD REPARIERT");
    dl->AddLine(ImVec2(x, y + 24 * cs), ImVec2(x + avail, y + 24 * cs), 0xff1a5e7a, 1);
    y += 34 * cs;
    dl->AddRectFilled(ImVec2(x, y), ImVec2(x + avail, y + 184 * cs), 0x5a000000);
    // The texture coordinates cut off 4 % of the picture at the top and at the bottom; the width
    // is used in full.
    dl->AddImage(s.tex[20], ImVec2(x, y), ImVec2(x + avail, y + 184 * cs), ImVec2(0, 0.04f), ImVec2(1, 0.96f));
    dl->AddRect(ImVec2(x, y), ImVec2(x + avail, y + 184 * cs), 0xff1a5e7a, 0, 0, 2);
    y += 194 * cs;
    bareCentred(dl, f.bold, 12 * cs, ImVec2(x, y), ImVec2(x + avail, y + 14 * cs), 0xff00d7ff, "Panzer des Loewen 1");
    bareCentred(dl, f.regular, 10 * cs, ImVec2(x, y + 16 * cs), ImVec2(x + avail, y + 28 * cs), 0xff6080a0,
                "Haltbarkeit: 40.0% - Reparaturkosten: 54 Gold (+50.0 %)");
    bareCentred(dl, f.bold, 10 * cs, ImVec2(x, y + 36 * cs), ImVec2(x + avail, y + 48 * cs), 0xffa0d5e8, "REPARATURUMFANG:");
    y += 54 * cs;
    const char* const presets[6] = {"1 %", "10 %", "25 %", "50 %", "75 %", "100 %"};
    const char* const ids[6] = {"##rp1", "##rp10", "##rp25", "##rp50", "##rp75", "##rp100"};
    // Six buttons and five gaps of 5 * cs fill the width. The content is 400 - 28 = 372 * cs wide,
    // so each button gets 347 / 6, about 57.8 * cs.
    const float bw = (avail - 25 * cs) / 6;
    for (int i = 0; i < 6; ++i) {
        const ImVec2 p(x + static_cast<float>(i) * (bw + 5 * cs), y), q(p.x + bw, y + 20 * cs);
        ImGui::SetCursorScreenPos(p);
        ImGui::InvisibleButton(ids[i], ImVec2(bw, 20 * cs));
        dl->AddRectFilledMultiColor(p, q, 0xff1a305c, 0xff1a305c, 0xff0b172f, 0xff0b172f);
        dl->AddRect(p, q, i == 3 ? 0xff00d7ff : 0xff1a5e7a, 2 * cs, 0, 1);
        bareCentred(dl, f.bold, 9 * cs, p, q, i == 3 ? 0xff00d7ff : 0xffa0d5e8, presets[i]);
    }
    y += 24 * cs;
    // mid is the vertical middle of the slider, from which track, knob and texts are placed. The
    // click area is 16 * cs high, twice the track, so that it also covers the knob.
    const float mid = y + 11 * cs, sx = x + 110 * cs;
    bareText(dl, f.regular, 9 * cs, ImVec2(x + 14 * cs, mid - 5 * cs), 0xff6080a0, "FEINWAHL 1-100 %:");
    ImGui::SetCursorScreenPos(ImVec2(sx, mid - 8 * cs));
    ImGui::InvisibleButton("##repair-slider", ImVec2(160 * cs, 16 * cs));
    dl->AddRectFilledMultiColor(ImVec2(sx, mid - 4 * cs), ImVec2(sx + 160 * cs, mid + 4 * cs), 0xff070d1a, 0xff070d1a, 0xff09152b, 0xff09152b);
    dl->AddRect(ImVec2(sx, mid - 4 * cs), ImVec2(sx + 160 * cs, mid + 4 * cs), 0xff1a5e7a, 4 * cs, 0, 1);
    // The knob for 50 on a scale from 1 to 100: 49 / 99 of the 160 * cs track is about 79 * cs.
    // The three circles are its rim, its face and a darker spot, drawn from back to front.
    dl->AddCircleFilled(ImVec2(sx + 79 * cs, mid), 7 * cs, 0xff10405a, 20);
    dl->AddCircleFilled(ImVec2(sx + 79 * cs, mid), 5 * cs, 0xff00d7ff, 20);
    dl->AddCircleFilled(ImVec2(sx + 79 * cs, mid + 2 * cs), 3 * cs, 0xff27a2c9, 16);
    bareText(dl, f.bold, 11 * cs, ImVec2(sx + 166 * cs, mid - 6 * cs), 0xff00d7ff, "50");
    bareText(dl, f.regular, 11 * cs, ImVec2(sx + 182 * cs, mid - 6 * cs), 0xff6080a0, "%");
    y += 28 * cs;
    dl->AddRectFilled(ImVec2(x, y), ImVec2(x + avail, y + 8 * cs), 0x73000000, 4 * cs);
    // The bar is filled to 90 %: the durability of 40 plus the 50 that the repair adds. Two
    // stacked gradients with a shared middle colour give three shades over the bar's height.
    dl->AddRectFilledMultiColor(ImVec2(x + 1, y + 1), ImVec2(x + avail * 0.9f, y + 4 * cs), 0xff5cb85c, 0xff5cb85c, 0xff327d2e, 0xff327d2e);
    dl->AddRectFilledMultiColor(ImVec2(x + 1, y + 4 * cs), ImVec2(x + avail * 0.9f, y + 7 * cs), 0xff327d2e, 0xff327d2e, 0xff205e1b, 0xff205e1b);
    dl->AddRect(ImVec2(x, y), ImVec2(x + avail, y + 8 * cs), 0xff1a5e7a, 4 * cs, 0, 1);
    y += 14 * cs;
    bareCentred(dl, f.regular, 10 * cs, ImVec2(x, y), ImVec2(x + avail, y + 12 * cs), 0xff6080a0, "Bitte Reparatur-Anteil waehlen, dann OK.");
    y += 24 * cs;
    for (int b = 0; b < 2; ++b) {
        const ImVec2 p(x + (b == 0 ? 90 : 194) * cs, y);
        // Issues the same calls as bareColourButton(), whose colours are fixed, with the colours
        // of the cancel button.
        if (b == 0) {
            ImGui::SetCursorScreenPos(p);
            ImGui::InvisibleButton("##rep-cancel", ImVec2(96 * cs, 25 * cs));
            dl->AddRectFilledMultiColor(p, ImVec2(p.x + 96 * cs, y + 25 * cs), 0xff1a305c, 0xff1a305c, 0xff0b172f, 0xff0b172f);
            dl->AddRect(p, ImVec2(p.x + 96 * cs, y + 25 * cs), 0xff1a5e7a, 2 * cs, 0, 1);
            dl->PushClipRect(p, ImVec2(p.x + 96 * cs, y + 25 * cs), true);
            bareCentred(dl, f.bold, 9 * cs, p, ImVec2(p.x + 96 * cs, y + 25 * cs), 0xffa0d5e8, "ABBRECHEN");
            dl->PopClipRect();
        } else {
            bareColourButton(dl, "##rep-ok", p, ImVec2(96 * cs, 25 * cs), "OK", 9 * cs);
        }
    }
    y += 25 * cs;
    bareEndModal(start, avail, y);
    return y;
}

// Unlike the upgrade and repair modals, this one lets ImGui's cursor run down the window. Texts go
// to the draw list, which does not move the cursor, so a Dummy of the same height follows to
// reserve the space. That also gives ImGui the content height, so EndPopup() is enough at the end.
float bareAmmo() {
    const BareScene& s = bareScene();
    const UiFonts& f = uiFonts();
    const float cs = kCs;
    if (!bareBeginModal("##bare-ammo", 420, false)) return 0;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float x = ImGui::GetCursorScreenPos().x, avail = ImGui::GetContentRegionAvail().x;
    ImVec2 at = ImGui::GetCursorScreenPos();
    bareCentred(dl, f.bold, 14 * cs, at, ImVec2(at.x + avail, at.y + 17 * cs), 0xff00d7ff, "ANZAHL ERHOEHEN");
    ImGui::Dummy(ImVec2(avail, 17 * cs));
    ImGui::Dummy(ImVec2(1, 6 * cs));
    at = ImGui::GetCursorScreenPos();
    bareText(dl, f.regular, 11 * cs, at, 0xffa0d5e8, "Fernkampfwaffen sind die staerksten Werkzeuge in der Arena. In den Kampf");
    bareText(dl, f.regular, 11 * cs, ImVec2(at.x, at.y + 11 * cs), 0xffa0d5e8, "nimmst du eine bestimmte Menge mit, der Rest bleibt im Lager.");
    ImGui::Dummy(ImVec2(avail, 22 * cs));
    at = ImGui::GetCursorScreenPos();
    bareText(dl, f.regular, 11 * cs, at, 0xff6080a0, "Klinge des Marcus");
    ImGui::Dummy(ImVec2(avail, 11 * cs));
    ImGui::Dummy(ImVec2(1, 8 * cs));
    const char* const amounts[3] = {"10", "50", "100"};
    const char* const prices[3] = {"250 Gold", "1250 Gold", "2500 Gold"};
    const char* const ids[3] = {"##ammo-10", "##ammo-50", "##ammo-100"};
    for (int i = 0; i < 3; ++i) {
        at = ImGui::GetCursorScreenPos();
        bareText(dl, f.bold, 12 * cs, ImVec2(at.x, at.y + 4 * cs), 0xffa0d5e8, amounts[i]);
        bareText(dl, f.bold, 12 * cs, ImVec2(at.x + 48 * cs, at.y + 4 * cs), 0xff00d7ff, prices[i]);
        bareTexturedButton(dl, f.bold, 10 * cs, ids[i], ImVec2(at.x + avail - 70 * cs, at.y), ImVec2(70 * cs, 28 * cs), "OK", s.tex[4]);
        // The button has moved the cursor to the right end of the row. It is put back to the
        // start, and the Dummy then takes the whole row of 32 * cs, 4 more than the button's
        // height.
        ImGui::SetCursorScreenPos(at);
        ImGui::Dummy(ImVec2(avail, 32 * cs));
    }
    ImGui::Dummy(ImVec2(1, 4 * cs));
    at = ImGui::GetCursorScreenPos();
    bareText(dl, f.regular, 11 * cs, ImVec2(at.x, at.y + 7 * cs), 0xffa0d5e8, "Menge");
    ImGui::SetCursorScreenPos(ImVec2(at.x + 40 * cs, at.y));
    ImGui::SetNextItemWidth(90 * cs);
    // The edited text has to outlive the frame. This overload of InputText comes from imgui_stdlib
    // and grows the string by itself when more is typed.
    static std::string amount = "10";
    ImGui::InputText("##ammo-qty", &amount);
    bareTexturedButton(dl, f.bold, 10 * cs, "##ammo-custom", ImVec2(at.x + 140 * cs, at.y), ImVec2(70 * cs, 26 * cs), "OK", s.tex[4]);
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(avail, 26 * cs));
    ImGui::Dummy(ImVec2(1, 8 * cs));
    at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(at);
    ImGui::InvisibleButton("##ammo-close", ImVec2(110 * cs, 26 * cs));
    dl->AddRectFilledMultiColor(at, ImVec2(at.x + 110 * cs, at.y + 26 * cs), 0xff1a2a3a, 0xff1a2a3a, 0xff101820, 0xff101820);
    dl->AddRect(at, ImVec2(at.x + 110 * cs, at.y + 26 * cs), 0xff1a5e7a, 2 * cs, 0, 1);
    bareCentred(dl, f.bold, 10 * cs, at, ImVec2(at.x + 110 * cs, at.y + 26 * cs), 0xff00d7ff, "Schliessen");
    ImGui::EndPopup();
    return x;
}

// Does its own Begin, because the real modal it copies uses no padding and no item spacing and
// paints its entire frame. The player belongs to the caller and must be open. Returns 0 while the
// popup is closed, otherwise the height H.
float bareInfo(VideoPlayer& video) {
    const UiFonts& f = uiFonts();
    const float cs = kCs, A = 640 * cs;
    ImGui::SetNextWindowPos(ImVec2(960, 540), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(A, 0));
    ImGui::PushStyleColor(ImGuiCol_PopupBg, 0u);
    ImGui::PushStyleColor(ImGuiCol_Border, 0u);
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, 0xb8020408u);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    const bool open = ImGui::BeginPopupModal("##bare-info", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                                                         ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(3);
    if (!open) return 0;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 w = ImGui::GetWindowPos();
    // The video gets 52 % of the inner 600 * cs, so 374.4 pixels, and with a height of 9/16 of
    // that 210.6. The full window is then 768 wide and 78 + 210.6 = 288.6 high.
    const float mw = 0.52f * (A - 40 * cs), mh = mw * 0.5625f, H = 65 * cs + mh;
    dl->PushClipRect(ImVec2(0, 0), ImVec2(1920, 1080), false);
    // A soft shadow from six faint rectangles, reaching from 6 to 36 * cs beyond the window and
    // shifted down by 12. They overlap most near the window, so it is darkest there. K is also the
    // corner radius. The shadow lies outside the window, hence the wider clip area, and the opaque
    // body drawn next covers its middle.
    for (int i = 1; i <= 6; ++i) {
        const float K = static_cast<float>(6 * i) * cs;
        dl->AddRectFilled(ImVec2(w.x - K, w.y - K + 12 * cs), ImVec2(w.x + A + K, w.y + H + K + 12 * cs), 0x16000000, K);
    }
    dl->PopClipRect();
    dl->AddRectFilled(w, ImVec2(w.x + A, w.y + H), 0xff142131);
    dl->AddRect(ImVec2(w.x + cs, w.y + cs), ImVec2(w.x + A - cs, w.y + H - cs), 0xff223a5a, 0, 0, 2 * cs);
    dl->AddRect(ImVec2(w.x + 2 * cs, w.y + 2 * cs), ImVec2(w.x + A - 2 * cs, w.y + H - 2 * cs), 0xff0c182a, 0, 0, 1);
    const ImVec2 p(w.x + 2 * cs, w.y + 2 * cs), hq(p.x + A - 4 * cs, p.y + 36 * cs);
    dl->AddRectFilledMultiColor(p, hq, 0xff203a7a, 0xff203a7a, 0xff10204a, 0xff10204a);
    dl->AddImage(bareScene().tex[3], p, hq);
    dl->AddLine(ImVec2(p.x, hq.y), ImVec2(hq.x, hq.y), 0xff30508a, 1);
    dl->PushClipRect(p, ImVec2(hq.x - 44 * cs, hq.y), true);
    bareText(dl, f.regular, 12 * cs, ImVec2(p.x + 10 * cs, p.y + 12 * cs), 0xffc0e0f0, "EIS");
    dl->PopClipRect();
    const ImVec2 cp(hq.x - 34 * cs, p.y + 6 * cs), cq(cp.x + 24 * cs, cp.y + 24 * cs);
    ImGui::SetCursorScreenPos(cp);
    ImGui::InvisibleButton("##info-close", ImVec2(24 * cs, 24 * cs));
    dl->AddRectFilledMultiColor(cp, cq, 0xff88bcd8, 0xff88bcd8, 0xff487aa0, 0xff487aa0);
    dl->AddImage(bareScene().tex[4], cp, cq);
    dl->AddRect(cp, cq, 0xff30506a, 0, 0, 1);
    bareCentred(dl, f.regular, 16 * cs, cp, cq, 0xff08121a, "x");
    const ImVec2 bp(p.x + 12 * cs, hq.y + 13 * cs), bq(bp.x + mw, bp.y + mh);
    dl->AddRectFilled(bp, bq, 0xff05070d);
    ImGui::SetCursorScreenPos(bp);
    ImGui::InvisibleButton("##info-video", ImVec2(mw, mh));
    // Draws the current picture into this window's draw list, inset by one cs so that the outline
    // drawn afterwards does not cover it.
    video.draw(dl, ImVec2(bp.x + cs, bp.y + cs), ImVec2(bq.x - cs, bq.y - cs));
    dl->AddRect(bp, bq, 0xff30506a, 0, 0, 1);
    ImGui::SetCursorScreenPos(ImVec2(bq.x + 12 * cs, bp.y));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, 0u);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, 0u);
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 6 * cs);
    // Video and text take 52 % and 48 % of the inner width, with 12 * cs between them and at each
    // side. The height is that of two lines of 17.4 * cs.
    if (ImGui::BeginChild("##info-desc", ImVec2(0.48f * (A - 40 * cs), 2 * 17.4f * cs), false, ImGuiWindowFlags_NoScrollbar)) {
        // A child window has a draw list of its own, and its clip area applies only there, so the
        // texts must go to this one and not to dl.
        ImDrawList* cl = ImGui::GetWindowDrawList();
        const ImVec2 c = ImGui::GetCursorScreenPos();
        bareText(cl, f.regular, 12 * cs, ImVec2(c.x, c.y + 2.7f * cs), 0xffc8e4f0, "VERLANGSAMT GETROFFENE GEGNER.");
        bareText(cl, f.regular, 12 * cs, ImVec2(c.x, c.y + 20.1f * cs), 0xffc8e4f0, "WIRKT ZWOELF TREFFER LANG.");
        ImGui::Dummy(ImVec2(200 * cs, 34.8f * cs));
    }
    // EndChild() has to be called even if BeginChild() returned false, so it stands outside the
    // if.
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    // One item over the whole window, from its corner, gives ImGui the size A x H. With a padding
    // of 0 that is exactly the size of the painted frame.
    ImGui::SetCursorScreenPos(w);
    ImGui::Dummy(ImVec2(A, H));
    ImGui::EndPopup();
    return H;
}

// Uses the running cursor with Dummy items, like bareAmmo(), and the plain popup style. Returns 0
// while the popup is closed, otherwise the top of the button row.
float bareConfirm() {
    const UiFonts& f = uiFonts();
    const float cs = kCs;
    if (!bareBeginModal("##bare-confirm", 380, false)) return 0;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float avail = ImGui::GetContentRegionAvail().x;
    ImVec2 at = ImGui::GetCursorScreenPos();
    bareCentred(dl, f.bold, 14 * cs, at, ImVec2(at.x + avail, at.y + 17 * cs), 0xff00d7ff, "AUSBILDUNG STARTEN");
    ImGui::Dummy(ImVec2(avail, 17 * cs));
    ImGui::Dummy(ImVec2(1, 6 * cs));
    at = ImGui::GetCursorScreenPos();
    bareText(dl, f.regular, 11 * cs, at, 0xffa0d5e8, "Moechtest du das Training zum Robustus");
    bareText(dl, f.regular, 11 * cs, ImVec2(at.x, at.y + 11 * cs), 0xffa0d5e8, "fuer 320.000 Gold absolvieren?");
    ImGui::Dummy(ImVec2(avail, 22 * cs));
    ImGui::Dummy(ImVec2(1, 10 * cs));
    at = ImGui::GetCursorScreenPos();
    // Two buttons of 110 and a gap of 10 make 230 * cs, which are centred: with 380 - 28 = 352 *
    // cs of content, 61 remain on each side.
    const float left = at.x + (avail - 230 * cs) / 2;
    bareTexturedButton(dl, f.bold, 10 * cs, "##modal-yes", ImVec2(left, at.y), ImVec2(110 * cs, 26 * cs), "JA", bareScene().tex[4]);
    bareTexturedButton(dl, f.bold, 10 * cs, "##modal-no", ImVec2(left + 120 * cs, at.y), ImVec2(110 * cs, 26 * cs), "ABBRECHEN", bareScene().tex[4]);
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + 26 * cs));
    ImGui::Dummy(ImVec2(1, 2 * cs));
    ImGui::EndPopup();
    return at.y;
}

// The bare partner of BM_CampFrameWithModal: the bare page, then the bare copy of the modal m in
// the same frame. It shares the condition for the video, the restart of the clip and the counters,
// so that the two rows differ in the drawing code.
void BM_BareCampFrameWithModal(benchmark::State& state, Modal m) {
    setUp();
    if (m == Modal::Info && !videoContext()) {
        state.SkipWithError("no OpenGL context for the video");
        return;
    }
    bareScene();
    VideoPlayer video;
    if (m == Modal::Info) video.open(kClip);
    // Indexed with the enum's value, so the names must stay in the order Upgrade, Premium, Repair,
    // Ammo, Info, Confirm, and each must equal the name used in its drawing function.
    const char* const names[6] = {"##bare-upgrade", "##bare-premium", "##bare-repair", "##bare-ammo", "##bare-info", "##bare-confirm"};
    bool first = true;
    std::string target;
    const auto frame = [&] {
        beginScreen();
        bareCampBody();
        // ImGui derives the popup's id from the window and its id stack, so opening and beginning
        // must happen at the same level. This works because bareCampBody() pops all the ids it
        // pushed. It is needed in the first frame only; the popup then stays open.
        if (first) ImGui::OpenPopup(names[static_cast<int>(m)]);
        first = false;
        switch (m) {
        case Modal::Upgrade: bareUpgrade(false, target); break;
        case Modal::Premium: bareUpgrade(true, target); break;
        case Modal::Repair: bareRepair(); break;
        case Modal::Ammo: bareAmmo(); break;
        case Modal::Info: bareInfo(video); break;
        case Modal::Confirm: bareConfirm(); break;
        }
        endScreen();
        if (m == Modal::Info && !video.isPlaying()) video.togglePause();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Four frames at least, so that the popup can open, be measured and be shown at its final
    // size. For the video it goes on until the player reports an aspect ratio above zero or the
    // ten seconds are over.
    for (int i = 0; i < 4 || (m == Modal::Info && video.aspect() <= 0.0f && std::chrono::steady_clock::now() < deadline); ++i) frame();
    if (!modalShown(names[static_cast<int>(m)])) state.SkipWithError("the bare modal did not open");
    for (auto _ : state) frame();
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
    state.counters["commands"] = commandCount();
    // Empties ImGui's list of open popups, so that the next benchmark does not start with this
    // modal still open.
    ImGui::ClosePopupToLevel(0, false);
}
BENCHMARK_CAPTURE(BM_BareCampFrameWithModal, upgrade, Modal::Upgrade)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_BareCampFrameWithModal, premium, Modal::Premium)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_BareCampFrameWithModal, repair, Modal::Repair)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_BareCampFrameWithModal, ammo, Modal::Ammo)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_BareCampFrameWithModal, info_video, Modal::Info)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(BM_BareCampFrameWithModal, confirm, Modal::Confirm)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace
