// The bank and the ranking: the CPU time of one headless frame at 1920 x 1080
// (new frame, drawing, Render; no GPU) of BANKING with the gold section chosen
// (5 and 5,000 gold packs, 12 silver packs), BANKING with premium chosen and
// the name colour panel, BALANCE, and the ranking from a 100-row reply (57
// places drawn) with 8 and with 100,000 types, closed and with its type list
// open. Only the pack rows and list entries in view are laid out, so the long
// lists should cost at most 1.5 times the short ones. Each beside a bare Dear ImGui frame that reads
// the same members from the same nlohmann reply every frame and issues the same
// primitives, without the pages' readers, translations and kit calls. Before
// either is timed, both frames are drawn a few times and their draw command and
// vertex counts compared: when they differ the two do not draw the same thing,
// and both benchmarks stop with an error instead of a figure.
// Also both pages' member reads through their readers beside a bare find and
// type test. Target for each pair: at most 1.3 times the bare one. On a shared
// machine run with --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true and compare the "_min" rows.
#include "app/App.h"
#include "bench/pages/PageBench.h"
#include "pages/league/BankJson.h"
#include "pages/league/BankPage.h"
#include "pages/profile/RankingJson.h"
#include "pages/profile/RankingPage.h"
#include "ui/Draw.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using nlohmann::json;
using pagebench::beginScreen;
using pagebench::endScreen;
using pagebench::Face;
using pagebench::faceOf;
using pagebench::fastest;
using pagebench::Picture;
using pagebench::pictureOf;

// Builds made-up bank and ranking replies, gives the same reply to the real page and to a
// hand-written Dear ImGui counterpart, and times a headless frame of each. The bare side draws
// through one shared Bare object, whose faces and pictures are looked up once and whose draw list
// is set anew in each frame. bankDiffers and rankingDiffers draw both sides before any timing, so
// a change in what a page draws has to be repeated in the bare frame or neither benchmark gives a
// figure. The frame benchmarks call setUp before they make a page or a face. A last group leaves
// drawing out and times the member reads alone, over replies built once.
constexpr float kCs = 1.2f;
// Screen pixels, used as they are. The sizes inside the bare frames are in layout units instead
// and go through px(), which multiplies them by kCs.
constexpr float kOriginX = 330, kOriginY = 128, kWidth = 1271;

const char* const kHeaderPicture = "assets/ordel-reference/panel-header.webp";
const char* const kButtonPicture = "assets/ordel-reference/button-normal.webp";
const char* const kSectionPictures[] = {"assets/images/p1.png", "assets/images/p2.png", "assets/images/p3.png"};
// bankReply picks from these by index: 0 for the gold packs, 1 for the silver ones, 2 for the
// packs sold by days.
const char* const kPackPictures[] = {"assets/images/bank/gold.png", "assets/images/bank/silver.png", "assets/images/bank/premium.png"};

// One list for two users: setUp passes it on for the textures, and bare() resolves each path to a
// Picture. A path that a reply names but this list lacks is skipped by containPath, so a new
// picture in a reply belongs here too.
const std::vector<std::string>& texturePaths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> p = {kHeaderPicture, kButtonPicture, "assets/ordel-reference/button-hover.webp"};
        for (const char* s : kSectionPictures) p.emplace_back(s);
        for (const char* s : kPackPictures) p.emplace_back(s);
        return p;
    }();
    return paths;
}

void setUp() { pagebench::setUpHeadless(kCs, texturePaths()); }

// ---- The replies

json packList(int count, const char* picture, bool days, int firstId) {
    // The packs differ by index so that the drawing meets its branches. Where i % 3 is 1 the title
    // is empty, even indexes carry a bonus of 10 * i (which is 0 for the first pack), pack 3 was
    // bought this month and pack 4 cannot be bought. Lists of fewer than five packs miss the later
    // cases.
    json packs = json::array();
    for (int i = 0; i < count; ++i) {
        json pack = {{"id", firstId + i},
                     {"image", picture},
                     {"title", i % 3 == 1 ? "" : "Paket " + std::to_string(i + 1)},
                     {"amount", 100 * (i + 1) * (i + 1)},
                     {"bonus", i % 2 == 0 ? 10 * i : 0},
                     {"eur", 1.99 + 2.5 * i},
                     {"bought_month", i == 3},
                     {"can_buy", i != 4}};
        // 7, 14, 21 and so on. The key is left out of the gold and silver packs, whose lists in
        // kBarePackLists have days unset and do not read it.
        if (days) pack["days"] = 7 * (i + 1);
        packs.push_back(std::move(pack));
    }
    return packs;
}

// Silver ids start after a gap behind the gold ones: at 11 with 5 gold packs, at 5006 with 5,000.
// The doppler and sp lists both start at 41, so a pack id alone does not identify a pack. The
// balance has crafting off and no crafting_days, which gives the readers a missing key to look up.
json bankReply(int goldPacks = 5) {
    return {{"ok", true},
            {"gift", true},
            {"exchange_rate", 100},
            {"exchange_enabled", true},
            {"gold_enabled", true},
            {"silver_enabled", true},
            {"mercenary_enabled", true},
            {"balance",
             {{"gold", 12345},
              {"silver", 9876543},
              {"premium_active", true},
              {"premium_days", 17},
              {"doppler_active", true},
              {"doppler_via_premium", false},
              {"doppler_days", 4},
              {"crafting_active", false},
              {"mercenary_active", true},
              {"mercenary_label", "Söldner bis 31.12."},
              {"can_color", true}}},
            {"gold_packs", packList(goldPacks, kPackPictures[0], false, 1)},
            {"silver_packs", packList(12, kPackPictures[1], false, 1 + goldPacks + 5)},
            {"premium", packList(4, kPackPictures[2], true, 31)},
            {"doppler", packList(3, kPackPictures[2], true, 41)},
            {"sp", packList(3, kPackPictures[2], true, 41)},
            {"mercenary", packList(2, kPackPictures[2], true, 51)}};
}

// The eight usual types, or a long list whose last entry is the type shown ("bester").
json rankingReply(int typeCount = 8) {
    const char* const typeIds[] = {"bester", "clan", "siegpunkte", "kisten", "silber", "kills", "quests", "jackpot_battle"};
    const char* const typeLabels[] = {"Beste Spieler", "Bester Clan",     "Siegpunkte",      "Zerstörte Kisten",
                                      "Ges. Silber",   "Getötete Gegner", "Quests erledigt", "JACKPOT BATTLE"};
    json types = json::array();
    // The long list puts the shown type last, so a search for its label has to walk all of it:
    // with 100,000 types the fillers run from typ0 to typ99998 and "bester" follows.
    if (typeCount <= 8) {
        for (int i = 0; i < typeCount; ++i) types.push_back({{"id", typeIds[i]}, {"label", typeLabels[i]}});
    } else {
        for (int i = 0; i + 1 < typeCount; ++i) types.push_back({{"id", "typ" + std::to_string(i)}, {"label", "Wertung " + std::to_string(i)}});
        types.push_back({{"id", "bester"}, {"label", "Beste Spieler"}});
    }
    json glad = json::array();
    const char* const gladNames[] = {"Murmillo", "Thraex", "Retiarius", "Secutor", "Hoplomachus"};
    for (int i = 0; i < 5; ++i) glad.push_back({{"id", i + 1}, {"name", gladNames[i]}});
    json rows = json::array();
    // A hundred rows although 57 are drawn, so the cut at 57 is exercised. Every ninth name from i
    // == 4 on is a long one, for the clipping in front of the value, and row 7 is marked as the
    // player's own, which changes its font and colour.
    for (int i = 0; i < 100; ++i) {
        json row = {{"rank", i + 1}, {"name", i % 9 == 4 ? "Gladiator mit sehr langem Namen " + std::to_string(i + 1)
                                                         : "Gladiator " + std::to_string(i + 1)}};
        // Values alternate between number and text so that both forms are read: row 0 holds the
        // number 987654, row 1 the string "987333".
        if (i % 2 == 0) row["value"] = 987654 - 321 * i;
        else row["value"] = std::to_string(987654 - 321 * i);
        if (i == 7) row["me"] = true;
        rows.push_back(std::move(row));
    }
    return {{"ok", true},
            {"statistics", "Statistik"},
            {"show_from", "Anzeigen ab"},
            {"update", "Aktualisieren"},
            {"search_ph", "Spieler"},
            {"glad_ph", "Alle Typen"},
            {"header", "Spieler-Rangliste"},
            {"title", "Beste Spieler"},
            {"step", 50},
            {"types", types},
            {"glad_types", glad},
            {"rows", rows}};
}

// ---- The bare frame's helpers: nlohmann reads, ImGui items and draw list calls

const json* member(const json& o, const char* key) {
    // nlohmann's find gives end() on a value that is not an object, so a null or an array behaves
    // like an object without the key.
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}
// A missing key or another type gives 0. nlohmann does not count a boolean as a number, so true
// reads as 0 here; flag is the one that takes both.
double number(const json& o, const char* key) {
    const json* v = member(o, key);
    return v && v->is_number() ? v->get<double>() : 0.0;
}
// Goes through double and cuts towards zero, so 1.99 becomes 1. The value has to fit an int.
int integer(const json& o, const char* key) { return static_cast<int>(number(o, key)); }
// A number other than 0 counts as true, a string does not. bareBool below is stricter and accepts
// booleans alone.
bool flag(const json& o, const char* key) {
    const json* v = member(o, key);
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    return v->is_number() && v->get<double>() != 0.0;
}
// Returns a view into the reply without copying, so it lasts only while the reply lives and is
// left unchanged. A missing or non-string member gives an empty view, which drawText and width
// turn away before they use its pointer.
std::string_view text(const json& o, const char* key) {
    const json* v = member(o, key);
    return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}
// The static empty array lets a missing or mistyped member come back as a valid reference, so
// callers can loop or ask for the size without a null test.
const json& list(const json& o, const char* key) {
    static const json empty = json::array();
    const json* v = member(o, key);
    return v && v->is_array() ? *v : empty;
}

// "1.234.567,89"
std::string german(double v, int decimals) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.*f", decimals, std::fabs(v));
    const char* point = std::strchr(digits, '.');
    const size_t whole = point ? static_cast<size_t>(point - digits) : std::strlen(digits);
    // The sign is judged on the rounded digits, not on v: -0.004 with two decimals prints as 0.00
    // and becomes "0,00" rather than "-0,00".
    std::string out = v < 0 && std::strtod(digits, nullptr) != 0.0 ? "-" : "";
    for (size_t i = 0; i < whole; ++i) {
        // Groups of three are counted from the right. For 12345 whole is 5, and at i == 2 three
        // digits remain, so the dot goes in there: 12.345.
        if (i > 0 && (whole - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    if (point) {
        out += ',';
        out += point + 1;
    }
    return out;
}

// Capitalises ASCII letters and the accented ones that UTF-8 writes as 0xC3 and one more byte.
// Other bytes pass through, and the length does not change.
std::string upper(std::string_view s) {
    std::string out(s);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 0x20);
        else if (c == 0xC3 && i + 1 < out.size()) {
            const auto next = static_cast<unsigned char>(out[i + 1]);
            // ä is C3 A4 and becomes C3 84, Ä. B7 is the division sign and not a letter, and the
            // capital of BF, ÿ, lies outside this block, so both stay as they are. The second byte
            // is then skipped, since it has been dealt with.
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7) out[i + 1] = static_cast<char>(next - 0x20);
            ++i;
        }
    }
    return out;
}


// Takes 0xRRGGBB and gives ImGui's packed form, which by default keeps red in the lowest byte and
// alpha in the highest. Literals such as 0xFF88B8D4 in the drawing code are packed already and
// read alpha, blue, green, red; passing one through here would swap red and blue.
ImU32 rgb(uint32_t c, int a = 255) { return IM_COL32((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, a); }
float px(float units) { return units * kCs; }

// Dear ImGui's current font at a size of our choice, as 1.86 allows: the font's
// scale set while it is pushed; the size below restored when popped.
void pushFace(const Face& f) {
    const float saved = f.font->Scale;
    // PushFont takes its size from Scale at the moment of the call. A 12-pixel face of a font
    // built at 16 needs 0.75. The font object is shared, so the old scale goes back right after
    // the push and other users of the font are not affected.
    f.font->Scale = f.size / f.font->FontSize;
    ImGui::PushFont(f.font);
    f.font->Scale = saved;
}
void popFace(const Face& below) {
    // PopFont makes the font below current at its own Scale, not at the size it was pushed with,
    // so the size is set a second time through SetCurrentFont, which leaves the font stack alone.
    // The caller names the face below: in these frames it is b.window, since no two pushes are
    // nested.
    ImGui::PopFont();
    const float saved = below.font->Scale;
    below.font->Scale = below.size / below.font->FontSize;
    ImGui::SetCurrentFont(below.font);
    below.font->Scale = saved;
}

// What the bare frames draw with. The methods add straight to dl, which belongs to one frame's
// window, so a frame must set dl after beginScreen and before the first call.
struct Bare {
    Face f9, f10, f10b, f11, f11b, f12, f12b, f14b, f16b, window;
    Picture header, buttonPicture;
    std::vector<std::pair<std::string, Picture>> pictures;  // by the reply's path
    ImDrawList* dl = nullptr;

    void drawText(const Face& f, ImVec2 pos, ImU32 col, std::string_view s) const {
        if (s.empty()) return;
        dl->AddText(f.font, f.size, pos, col, s.data(), s.data() + s.size());
    }
    static float width(const Face& f, std::string_view s) {
        if (s.empty()) return 0.0f;
        // Rounds up to whole pixels as ImGui::CalcTextSize does: 40.2 becomes 41, while 40.0 stays
        // 40. Without it, right-aligned and centred text would sit at other positions than text
        // measured by ImGui.
        return std::floor(f.font->CalcTextSizeA(f.size, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x + 0.99999f);
    }
    // The floors keep the text on whole pixels: 41 pixels of text in a box of 100 start at 29, not
    // 29.5. Text wider than the box starts left of it, and nothing is cut here, so a caller that
    // needs a cut pushes a clip rectangle first, as button does.
    void centred(const Face& f, ImVec2 min, ImVec2 max, ImU32 col, std::string_view s) const {
        drawText(f, ImVec2(std::floor(min.x + (max.x - min.x - width(f, s)) * 0.5f), std::floor(min.y + (max.y - min.y - f.size) * 0.5f)), col,
                 s);
    }
    // pos.x is the right edge that the text ends at, not its start.
    void right(const Face& f, ImVec2 pos, ImU32 col, std::string_view s) const { drawText(f, ImVec2(pos.x - width(f, s), pos.y), col, s); }
    void gradient(ImVec2 min, ImVec2 max, ImU32 top, ImU32 bottom) const { dl->AddRectFilledMultiColor(min, max, top, top, bottom, bottom); }
    // Enlarges or shrinks the picture until it fills the box and trims the excess through the
    // texture coordinates, so the rectangle drawn is the box itself. A 200 x 100 picture in a 100
    // x 100 box gets scale 1 and u 0.5, and shows its middle half, from 0.25 to 0.75. The
    // picture's width and height must not be 0.
    void cover(const Picture& p, ImVec2 min, ImVec2 max) const {
        const float W = max.x - min.x, H = max.y - min.y;
        const float s = std::max(W / p.w, H / p.h);
        const float u = W / (p.w * s), v = H / (p.h * s);
        const ImVec2 uv0((1 - u) * 0.5f, (1 - v) * 0.5f);
        dl->AddImage(p.id, min, max, uv0, ImVec2(uv0.x + u, uv0.y + v));
    }
    // Takes the smaller scale, so the whole picture shows and the spare room is split evenly. The
    // 200 x 100 picture in a 100 x 100 box is drawn 100 x 50, starting 25 pixels down.
    void contain(const Picture& p, ImVec2 min, ImVec2 max) const {
        const float W = max.x - min.x, H = max.y - min.y;
        const float s = std::min(W / p.w, H / p.h);
        const ImVec2 a(min.x + (W - p.w * s) * 0.5f, min.y + (H - p.h * s) * 0.5f);
        dl->AddImage(p.id, a, ImVec2(a.x + p.w * s, a.y + p.h * s));
    }
    // Searches the pictures one by one, comparing whole paths, each time a picture is drawn. An
    // empty or unknown path draws nothing, which would show up as a difference in the counts if
    // the page did draw a picture there.
    void containPath(std::string_view path, ImVec2 min, ImVec2 max) const {
        if (path.empty()) return;
        for (const auto& [p, picture] : pictures)
            if (p == path) {
                contain(picture, min, max);
                return;
            }
    }
    // Adds an invisible item over something drawn by hand and adds no vertices of its own. The id
    // must be unique within the current ID scope and both sizes must be above 0, which ImGui
    // asserts. It moves ImGui's cursor, so what follows has to set its own position.
    static bool hit(const char* id, ImVec2 pos, ImVec2 size, bool* hovered = nullptr) {
        ImGui::SetCursorScreenPos(pos);
        const bool clicked = ImGui::InvisibleButton(id, size);
        const bool hover = ImGui::IsItemHovered();
        if (hover) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (hovered) *hovered = hover;
        return clicked;
    }
    // The textured button: its face in the given font, the text centred and clipped.
    bool button(const char* id, ImVec2 pos, ImVec2 size, const Face& f, std::string_view label, bool enabled) const {
        const bool clicked = hit(id, pos, size);
        const ImVec2 max(pos.x + size.x, pos.y + size.y);
        gradient(pos, max, 0xFF88B8D4, 0xFF5880A0);
        dl->AddImage(buttonPicture.id, pos, max);
        dl->AddRect(pos, max, 0xFF30506A);
        if (!enabled) dl->AddRectFilled(pos, max, 0x6E0C1826);
        // true intersects with the clip already in force, so a long label stays inside the button
        // and a button partly out of view does not draw past the window.
        dl->PushClipRect(pos, max, true);
        const float y = pos.y + (size.y - f.size) * 0.5f;
        const ImU32 col = rgb(0x1a1208);
        // A disabled label keeps its colour but has its alpha set to 150: the mask clears the top
        // byte before the shifted value fills it.
        centred(f, ImVec2(pos.x, y), ImVec2(max.x, y + f.size), enabled ? col : (col & 0x00FFFFFFu) | (150u << 24), label);
        dl->PopClipRect();
        // The item is added for a disabled button as well, hover cursor included; only the click
        // is swallowed.
        return clicked && enabled;
    }
    void panel(ImVec2 min, ImVec2 max) const {
        dl->AddRectFilled(min, max, rgb(0x312114));
        dl->AddRect(min, max, rgb(0x6a4028));
    }
};

// Built on the first call, which runs a frame of its own because the faces are looked up between
// beginScreen and endScreen. That is why bareBankFrame and bareRankingFrame ask for it before they
// begin their own frame; a first call inside an open frame would nest the two. setUp has to come
// earlier still, so that the pictures can be found.
Bare& bare() {
    static Bare b = [] {
        Bare s;
        beginScreen();
        s.window = Face{ImGui::GetFont(), ImGui::GetFontSize()};
        s.f9 = faceOf(9, false);
        s.f10 = faceOf(10, false);
        s.f10b = faceOf(10, true);
        s.f11 = faceOf(11, false);
        s.f11b = faceOf(11, true);
        s.f12 = faceOf(12, false);
        s.f12b = faceOf(12, true);
        s.f14b = faceOf(14, true);
        s.f16b = faceOf(16, true);
        endScreen();
        s.header = pictureOf(kHeaderPicture);
        s.buttonPicture = pictureOf(kButtonPicture);
        for (const std::string& p : texturePaths()) s.pictures.emplace_back(p, pictureOf(p));
        return s;
    }();
    return b;
}

// ---- The bank

enum class BankView { Gold, GoldMany, PremiumColour, Balance };

constexpr int kManyPacks = 5000;

json bankReplyFor(BankView v) { return bankReply(v == BankView::GoldMany ? kManyPacks : 5); }

// The real page with its state filled in directly. The constructor hands app to page, and members
// are built in the order they are declared, so app must stay first.
struct OursBank {
    App app{ClientConfig{}};
    BankPage page{app};
    explicit OursBank(BankView v) {
        page.snapshot = bankReplyFor(v);
        page.loaded = true;
        page.nextLoadAt = 1e12;
        page.goldAmountText = "2,5";
        page.giftCodeText = "ABCD-1234";
        page.showBalance = v == BankView::Balance;
        // Must name the same section that bareBankFrame passes to bareBanking for the view, or the
        // two sides draw different lists.
        page.selectedSection = v == BankView::Gold || v == BankView::GoldMany ? "gold" : v == BankView::PremiumColour ? "premium" : "";
    }
    void frame() {
        beginScreen();
        page.draw(ImVec2(kOriginX, kOriginY), kWidth);
        endScreen();
    }
};

// The text fields edit these strings in place, so they live across frames. The gold amount and
// gift code have to equal those set in OursBank: one character more or less changes the number of
// vertices.
struct BareBankState {
    std::string goldAmount = "2,5", giftCode = "ABCD-1234", colour = "#ffffff";
};

// The hit area is added for its item and hover handling; the click is ignored, since the view is
// fixed by BankView.
void bareTab(Bare& b, const char* id, const char* label, ImVec2 min, bool active) {
    const ImVec2 max(min.x + px(110), min.y + px(24));
    if (active) b.dl->AddRectFilled(min, max, IM_COL32(70, 40, 18, 180));
    b.dl->AddRect(min, max, IM_COL32(58, 40, 24, 255));
    b.centred(b.f10b, min, max, active ? IM_COL32(255, 204, 0, 255) : IM_COL32(26, 18, 8, 255), label);
    Bare::hit(id, min, ImVec2(max.x - min.x, max.y - min.y));
}

// A card that is not lit gets a dark layer over its panel, drawn before the texts so that they are
// not dimmed as well. An empty subLine adds nothing to the draw list.
void bareBalanceCard(Bare& b, ImVec2 min, float width, const char* label, std::string_view value, std::string_view subLine, bool lit) {
    const ImVec2 max(min.x + width, min.y + px(78));
    b.panel(min, max);
    if (!lit) b.dl->AddRectFilled(min, max, IM_COL32(0, 0, 0, 70));
    b.drawText(b.f10b, ImVec2(min.x + px(10), min.y + px(8)), IM_COL32(240, 217, 160, 255), label);
    b.drawText(b.f16b, ImVec2(min.x + px(10), min.y + px(28)), lit ? IM_COL32(255, 204, 0, 255) : IM_COL32(200, 176, 144, 255), value);
    if (!subLine.empty()) b.drawText(b.f10, ImVec2(min.x + px(10), min.y + px(52)), IM_COL32(200, 176, 144, 255), subLine);
}

std::string days(int n) { return "Noch " + std::to_string(n) + " Tage"; }

void bareBalance(Bare& b, const json& bal, float x, float& y, float width) {
    const float C = (width - px(16)) / 3;
    // Rows are 86 units apart, a card of 78 and a gap of 8. The lambda holds y by reference, so it
    // gives the right places only until y is moved on at the end.
    const auto at = [&](int column, int row) { return ImVec2(x + static_cast<float>(column) * (C + px(8)), y + static_cast<float>(row) * px(86)); };
    bareBalanceCard(b, at(0, 0), C, "GOLD", german(number(bal, "gold"), 0), "", true);
    bareBalanceCard(b, at(1, 0), C, "SILBER", german(number(bal, "silver"), 0), "", true);
    const bool premium = flag(bal, "premium_active");
    bareBalanceCard(b, at(2, 0), C, "PREMIUM", premium ? "Aktiv" : "Kein Premium", premium ? days(integer(bal, "premium_days")) : "", premium);
    // The doppler can come with premium. The card is then lit but names no remaining days. In the
    // reply used here it is active on its own with 4 days, so the card reads "Aktiv" and "Noch 4
    // Tage".
    const bool doppler = flag(bal, "doppler_active"), via = flag(bal, "doppler_via_premium");
    bareBalanceCard(b, at(0, 1), C, "DOPPLER", doppler && via ? "Über Premium" : doppler ? "Aktiv" : "Inaktiv",
                    doppler && !via ? days(integer(bal, "doppler_days")) : "", doppler);
    const bool crafting = flag(bal, "crafting_active");
    bareBalanceCard(b, at(1, 1), C, "CRAFTING+", crafting ? "Aktiv" : "Inaktiv", crafting ? days(integer(bal, "crafting_days")) : "",
                    crafting);
    const bool mercenary = flag(bal, "mercenary_active");
    bareBalanceCard(b, at(2, 1), C, "SÖLDNER", mercenary ? "Aktiv" : "Inaktiv", text(bal, "mercenary_label"), mercenary);
    y += px(86) + px(90);
}

// key is compared with the selected section and with BarePackList::section, and it also goes into
// the id of the section's button, so the keys must be unique.
struct BareSection {
    const char* key;
    const char* title;
    const char* picture;
    std::vector<const char*> features;
};
const BareSection kBareSections[] = {
    {"gold", "GOLDTALER UND SILBERTALER", "assets/images/p1.png",
     {"· Einfach und schnell an Goldtaler kommen", "· Kein Stress mehr mit Staub oder Reparatur", "· Tausche Goldtaler gegen Silbertaler"}},
    {"premium", "PREMIUM-MITGLIEDSCHAFT", "assets/images/p2.png",
     {"· Logout schon nach 5 Sek.", "· 10% Rabatt auf Reparaturen", "· 25% Rabatt auf Sofortkauf", "· Eigene Arena"}},
    {"doppler", "VORTEILSPAKETE", "assets/images/p3.png",
     {"· Mehre Deinen Reichtum", "· 25% Rabatt auf jeden Sofortkauf", "· Doppler-Vorteilspaket", "· SP-Verdoppler"}},
    {"mercenary", "SÖLDNER-PAKETE", "assets/images/p1.png", {"· Söldner für feste Tage unbegrenzt", "· Pro Paket nur 1× pro Monat"}},
};

// One list of packs under a section. Several lists may share a section: gold shows the gold packs
// and then the silver ones. key names the array in the reply, and days decides whether a pack's
// second line shows its days or its amount. The bare frame uses endpoint merely to build item ids
// and sends nothing to it.
struct BarePackList {
    const char* section;
    const char* heading;
    const char* key;
    const char* endpoint;
    const char* unit;
    bool days;
};
const BarePackList kBarePackLists[] = {
    {"gold", "GOLD KAUFEN", "gold_packs", "stripe_checkout.php", " Gold", false},
    {"gold", "SILBER KAUFEN", "silver_packs", "stripe_silver_checkout.php", " Silber", false},
    {"premium", "PREMIUM KAUFEN", "premium", "stripe_premium_checkout.php", " Tage", true},
    {"doppler", "DOPPLER", "doppler", "stripe_advantage_checkout.php", " Tage", true},
    {"doppler", "SP-VERDOPPLER", "sp", "stripe_advantage_checkout.php", " Tage", true},
    {"mercenary", "SÖLDNER-PAKETE KAUFEN", "mercenary", "stripe_mercenary_checkout.php", " Tage", true},
};

void barePacks(Bare& b, const json& snapshot, const BarePackList& pl, float x, float& y, float W) {
    const json& packs = list(snapshot, pl.key);
    if (packs.empty()) return;
    size_t perRow = 1;
    // Cards are 220 units wide and start every 228, that is 264 and 273.6 pixels. In 1271 pixels
    // the fourth card ends at 1084.8 and a fifth would need 1358.4, so four fit: 5 packs make 2
    // rows and 5,000 make 1,250. perRow starts at 1, so a narrow page still shows one card a row
    // and the division below is never by 0.
    for (float cx = x + px(228); perRow < packs.size() && !(cx + px(220) > x + W); cx += px(228)) ++perRow;
    const size_t rows = (packs.size() + perRow - 1) / perRow;
    const float top = y, pitch = px(176);
    // The offset is negative when the edge asked about lies above the list. Clamping comes before
    // the cast because converting a negative float to size_t is undefined.
    const auto rowAt = [&](float offset) { return static_cast<size_t>(std::clamp(std::floor(offset / pitch), 0.0f, static_cast<float>(rows))); };
    // The row that holds the lower clip edge is included, hence the + 1: with a pitch of 211.2
    // pixels, an edge 500 below the top falls in row 2 and endRow becomes 3.
    const size_t endRow = std::min(rows, rowAt(b.dl->GetClipRectMax().y - top) + 1);
    // Starts from the upper clip edge less one card height, so a row whose lower part still shows
    // is kept. Rounding down can also let in one row that ends just above the edge.
    for (size_t row = rowAt(b.dl->GetClipRectMin().y - top - px(168)); row < endRow; ++row) {
        y = top + static_cast<float>(row) * pitch;
        float cx = x;
        for (size_t k = row * perRow; k < std::min(packs.size(), (row + 1) * perRow); ++k, cx += px(228)) {
            const json& pack = packs[k];
            b.panel(ImVec2(cx, y), ImVec2(cx + px(220), y + px(168)));
            b.containPath(text(pack, "image"), ImVec2(cx + px(8), y + px(6)), ImVec2(cx + px(212), y + px(52)));
            const std::string amountLine = german(number(pack, "amount"), 0) + pl.unit;
            const std::string_view title = text(pack, "title");
            // A pack without a title shows its amount instead, such as "400 Gold" for the second
            // gold pack. amountLine is a named local because the view taken from it must last
            // through the call.
            b.drawText(b.f11b, ImVec2(cx + px(8), y + px(56)), IM_COL32(240, 224, 192, 255), title.empty() ? std::string_view(amountLine) : title);
            // The third gold pack has an amount of 900 and a bonus of 20, so its line reads "900
            // Gold  +20".
            std::string second = pl.days ? std::to_string(integer(pack, "days")) + " Tage" : amountLine;
            const int bonus = integer(pack, "bonus");
            if (bonus > 0) second += "  +" + std::to_string(bonus);
            b.drawText(b.f11, ImVec2(cx + px(8), y + px(74)), IM_COL32(200, 176, 144, 255), second);
            b.drawText(b.f11, ImVec2(cx + px(8), y + px(90)), IM_COL32(255, 204, 0, 255), "€" + german(number(pack, "eur"), 2));
            const int id = integer(pack, "id");
            if (flag(pack, "bought_month")) {
                b.drawText(b.f10, ImVec2(cx + px(8), y + px(120)), IM_COL32(255, 153, 153, 255), "Diesen Monat bereits gekauft.");
            } else {
                const json* canBuy = member(pack, "can_buy");
                // An absent can_buy counts as allowed. The lookups come before the closing false,
                // so the members are still read although each buy button is drawn in its disabled
                // state.
                const bool enabled = (!canBuy || flag(pack, "can_buy")) && id >= 1 && false;  // no consent given
                char buttonId[96];
                std::snprintf(buttonId, sizeof buttonId, "##buy%d%s", id, pl.endpoint);
                b.button(buttonId, ImVec2(cx + px(8), y + px(134)), ImVec2(px(204), px(26)), b.f10b, "JETZT KAUFEN", enabled);
            }
        }
    }
    // Worked out from the number of rows, not from the last one drawn, so that what follows the
    // list keeps its place however much of the list is in view.
    y = top + static_cast<float>(rows) * pitch;
    const ImVec2 box(x, y), boxMax(x + px(16), y + px(16));
    b.dl->AddRect(box, boxMax, rgb(0x6a4028));
    char consentId[64];
    std::snprintf(consentId, sizeof consentId, "##consent-%s", pl.endpoint);
    Bare::hit(consentId, box, ImVec2(px(16), px(16)));
    b.drawText(b.f9, ImVec2(x + px(22), y), IM_COL32(200, 176, 144, 255),
               "Widerruf: Ausführung vor Fristende, das Widerrufsrecht erlischt mit der Gutschrift.");
    y += px(28);
}

void bareBanking(Bare& b, BareBankState& st, const json& snapshot, const std::string& selected, float x, float& y, float W) {
    const ImU32 light = IM_COL32(232, 220, 196, 255), title = IM_COL32(240, 217, 160, 255), dim = IM_COL32(200, 176, 144, 255);
    {
        const bool gift = flag(snapshot, "gift");
        const float n = gift ? 3.0f : 2.0f;
        // The gaps come off first and the rest is shared: three panels in 1271 pixels lose two
        // gaps of 9.6 and get about 417 each. Without a gift code panel the other two grow to fill
        // the row.
        const float B = (W - (n - 1) * px(8)) / n;
        b.panel(ImVec2(x, y), ImVec2(x + B, y + px(118)));
        const char* info[] = {"Die verbesserten Kontostände als auch die", "Premium-Mitgliedschaft sind über mehrere",
                              "Zahlungsmethoden verfügbar."};
        for (int i = 0; i < 3; ++i) b.drawText(b.f11, ImVec2(x + px(8), y + px(8) + static_cast<float>(i) * px(16)), light, info[i]);
        const float L = x + B + px(8);
        b.panel(ImVec2(L, y), ImVec2(L + B, y + px(118)));
        b.drawText(b.f11b, ImVec2(L + px(8), y + px(6)), title, "GOLD TAUSCHEN");
        int rate = integer(snapshot, "exchange_rate");
        // A missing, zero or negative rate falls back to 1:1.
        if (rate < 2) rate = 1;
        b.drawText(b.f10, ImVec2(L + px(8), y + px(24)), dim, "Tausche Gold in Silber 1:" + std::to_string(rate));
        // The field takes its height and text size from the current font, so the face is pushed
        // around it. The texts drawn through Bare name their font themselves and need no push.
        pushFace(b.f11);
        ImGui::SetCursorScreenPos(ImVec2(L + px(8), y + px(46)));
        ImGui::SetNextItemWidth(px(70));
        ImGui::InputText("##gold-amt", &st.goldAmount);
        popFace(b.window);
        const double amount = bankGoldAmount(st.goldAmount);
        b.drawText(b.f11b, ImVec2(L + px(86), y + px(48)), IM_COL32(255, 204, 0, 255), "= " + german(rate * amount, 0) + " Silber");
        if (flag(snapshot, "exchange_enabled")) {
            b.button("##exchange", ImVec2(L + px(8), y + px(78)), ImVec2(px(70), px(26)), b.f11b, "OK", amount > 0);
        }
        if (gift) {
            const float G = L + B + px(8);
            b.panel(ImVec2(G, y), ImVec2(G + B, y + px(118)));
            b.drawText(b.f11b, ImVec2(G + px(8), y + px(6)), title, "GUTSCHEIN");
            pushFace(b.f11);
            ImGui::SetCursorScreenPos(ImVec2(G + px(8), y + px(32)));
            ImGui::SetNextItemWidth(B - px(16));
            ImGui::InputText("##gift", &st.giftCode);
            popFace(b.window);
            b.button("##redeem", ImVec2(G + px(8), y + px(78)), ImVec2(px(110), px(26)), b.f10, "EINLÖSEN", !st.giftCode.empty());
        }
        y += px(126);
    }
    {
        // Sized for the entries of kBareSections; a fifth section needs a larger array.
        const BareSection* shown[4];
        size_t count = 0;
        for (const BareSection& s : kBareSections) {
            const std::string_view key = s.key;
            // One of the two currencies is enough to show the gold section, while premium and
            // doppler are shown whatever the reply says. So count is at least 2 and the division
            // by n below is never by 0.
            const bool on = key == "gold"        ? flag(snapshot, "gold_enabled") || flag(snapshot, "silver_enabled")
                            : key == "mercenary" ? flag(snapshot, "mercenary_enabled")
                                                 : true;
            if (on) shown[count++] = &s;
        }
        const float n = static_cast<float>(count);
        const float T = (W - (n - 1) * px(8)) / n;
        for (size_t i = 0; i < count; ++i) {
            const BareSection& s = *shown[i];
            const float tx = x + static_cast<float>(i) * (T + px(8));
            const ImVec2 min(tx, y), max(tx + T, y + px(210));
            b.panel(min, max);
            if (selected == s.key) b.dl->AddRect(min, max, rgb(0xf0d090), 0.0f, 0, px(2));
            b.centred(b.f10b, ImVec2(tx + px(4), y + px(6)), ImVec2(max.x - px(4), y + px(36)), title, s.title);
            b.containPath(s.picture, ImVec2(tx + px(16), y + px(38)), ImVec2(max.x - px(16), y + px(110)));
            float line = y + px(114);
            for (const char* feature : s.features) {
                b.drawText(b.f9, ImVec2(tx + px(8), line), dim, feature);
                line += px(14);
            }
            char id[32];
            std::snprintf(id, sizeof id, "##pick%s", s.key);
            b.button(id, ImVec2(tx + px(8), y + px(178)), ImVec2(T - px(16), px(24)), b.f10, "AUSWÄHLEN", true);
        }
        y += px(218);
    }
    if (selected.empty()) return;
    // Lists of the chosen section are drawn one under the other in table order; each barePacks
    // call moves y past its own cards and consent line.
    for (const BarePackList& pl : kBarePackLists) {
        if (selected != pl.section) continue;
        b.drawText(b.f12b, ImVec2(x, y), title, pl.heading);
        y += px(20);
        // The doppler and sp lists share an endpoint and pack ids from 41 on, so their buy buttons
        // and consent boxes would have equal ids without the list's key on the ID stack.
        ImGui::PushID(pl.key);
        barePacks(b, snapshot, pl, x, y, W);
        ImGui::PopID();
    }
    const json* balance = member(snapshot, "balance");
    if (selected == "premium" && balance && balance->is_object() && flag(*balance, "can_color")) {
        y += px(4);
        b.panel(ImVec2(x, y), ImVec2(x + W, y + px(52)));
        b.drawText(b.f11b, ImVec2(x + px(8), y + px(6)), title, "NAMENSFARBE");
        pushFace(b.f11);
        ImGui::SetCursorScreenPos(ImVec2(x + px(8), y + px(26)));
        ImGui::SetNextItemWidth(px(90));
        ImGui::InputText("##color", &st.colour);
        popFace(b.window);
        b.button("##color-save", ImVec2(x + px(110), y + px(22)), ImVec2(px(110), px(24)), b.f10, "SPEICHERN", true);
        b.button("##color-reset", ImVec2(x + px(228), y + px(22)), ImVec2(px(130), px(24)), b.f10, "ZURÜCKSETZEN", true);
        y += px(60);
    }
}

void bareBankFrame(BankView v, const json& snapshot, BareBankState& st) {
    Bare& b = bare();
    beginScreen();
    ImGui::PushID("bank");
    b.dl = ImGui::GetWindowDrawList();
    const float x = kOriginX, W = kWidth;
    float y = kOriginY;
    const bool balanceShown = v == BankView::Balance;
    {
        const ImVec2 min(x, y), max(x + W, y + px(36));
        b.cover(b.header, min, max);
        b.dl->AddRect(min, max, IM_COL32(138, 80, 48, 255));
        b.drawText(b.f12b, ImVec2(x + px(10), y + px(10)), IM_COL32(240, 224, 192, 255), "WILLKOMMEN IM PAYMENT BEREICH");
        bareTab(b, "##bank", "BANKING", ImVec2(x + W - px(232), y + px(6)), !balanceShown);
        bareTab(b, "##bal", "BALANCE", ImVec2(x + W - px(122), y + px(6)), balanceShown);
        y += px(44);
    }
    const json* balance = member(snapshot, "balance");
    // A balance that is not an object is treated as missing, and the BALANCE view then falls back
    // to the banking one.
    if (balance && !balance->is_object()) balance = nullptr;
    if (balanceShown && balance) bareBalance(b, *balance, x, y, W);
    else bareBanking(b, st, snapshot, v == BankView::Gold || v == BankView::GoldMany ? "gold" : v == BankView::PremiumColour ? "premium" : "", x,
                     y, W);
    ImGui::PopID();
    endScreen();
}

// ---- The ranking

struct OursRanking {
    App app{ClientConfig{}};
    RankingPage page{app};
    explicit OursRanking(int typeCount) {
        page.snapshot = rankingReply(typeCount);
        // Comes after the reply is in place, because the page looks up the label of the shown type
        // once per reply and not in each frame.
        page.snapshotChanged();
        page.loaded = true;
    }
    void frame() {
        beginScreen();
        page.draw(ImVec2(kOriginX, kOriginY), kWidth);
        endScreen();
    }
};

struct BareRankingState {
    std::string startText = "1", playerSearch;
    // The closed type list's face, looked up once per reply as the page does.
    std::string_view face;
    // face starts as the type's id and is replaced by its label when the search finds it; without
    // a match the id itself is shown. It is a view into snapshot, so the reply must outlive this
    // state. Building the state walks the whole type list, which for 100,000 types matters, so the
    // benchmark does it before the timing.
    explicit BareRankingState(const json& snapshot) : face("bester") {
        for (const json& t : list(snapshot, "types"))
            if (text(t, "id") == face) {
                face = text(t, "label");
                break;
            }
    }
};

// Moves cursor past the text and a gap of 6 units. The places of the controls after it thus depend
// on the length of the reply's captions.
void bareCaption(Bare& b, const json& snapshot, const char* key, float& cursor, float y) {
    const std::string shown = upper(text(snapshot, key)) + ":";
    b.drawText(b.f10b, ImVec2(cursor, y + px(4)), rgb(0xf0e0c0), shown);
    cursor += Bare::width(b.f10b, shown) + px(6);
}

// The combo itself is opened with an empty preview and its label is drawn here in the chosen face.
// The clip stops one frame height short of the right end, because ImGui's arrow button is a square
// of that size.
void bareComboFace(Bare& b, ImVec2 min, float width, std::string_view face) {
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const float height = ImGui::GetFrameHeight();
    b.dl->PushClipRect(min, ImVec2(min.x + width - height, min.y + height), true);
    b.drawText(b.f10b, ImVec2(min.x + padding.x, min.y + padding.y), ImGui::GetColorU32(ImGuiCol_Text), face);
    b.dl->PopClipRect();
}

// Entries share the item name "##entry", so the index on the ID stack is what tells them apart.
// Labels are not used for it, since a reply may repeat them.
void bareComboEntry(Bare& b, int index, std::string_view label, bool selected) {
    ImGui::PushID(index);
    ImGui::Selectable("##entry", selected);
    b.drawText(b.f10b, ImGui::GetItemRectMin(), ImGui::GetColorU32(ImGuiCol_Text), label);
    ImGui::PopID();
}

void bareRankingFrame(const json& snapshot, BareRankingState& st) {
    Bare& b = bare();
    beginScreen();
    ImGui::PushID("rangliste");
    b.dl = ImGui::GetWindowDrawList();
    const float x = kOriginX, width = kWidth, top = kOriginY + px(6);
    const std::string_view type = "bester";

    // The filter bar.
    {
        const ImVec2 barMin(x, top), barMax(x + width, top + px(34));
        b.gradient(barMin, barMax, rgb(0x7a3a20), rgb(0x4a2010));
        b.cover(b.header, barMin, barMax);
        b.dl->AddRect(barMin, barMax, rgb(0x8a5030));
        pushFace(b.f10b);
        // Centres the controls, 22 units high, in the bar of 34: 6 units above and below.
        const float rowY = top + (px(34) - px(22)) / 2;
        float cursor = x + px(8);
        bareCaption(b, snapshot, "statistics", cursor, rowY);
        // Four colours and three style values are pushed from here on and taken off by count after
        // the gladiator list. Adding or removing a push means changing those counts, or the style
        // stacks no longer balance.
        ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.769f, 0.647f, 0.455f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_PopupBg, ImVec4(0.769f, 0.647f, 0.455f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.102f, 0.063f, 0.031f, 1.0f));
        ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImVec4(0.55f, 0.38f, 0.18f, 1.0f));
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(px(4), px(2)));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 0.0f);
        {
            const json& types = list(snapshot, "types");
            const ImVec2 comboMin(cursor, rowY);
            ImGui::SetCursorScreenPos(comboMin);
            ImGui::SetNextItemWidth(px(150));
            ImGui::BeginDisabled(false);
            // BeginCombo is true only while the list is open, and EndCombo may be called only
            // then. In the closed views the types array is fetched but none of its entries is
            // read.
            if (ImGui::BeginCombo("##type", "")) {
                ImGuiListClipper clipper;
                clipper.Begin(static_cast<int>(types.size()));
                while (clipper.Step())
                    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                        const json& t = types[static_cast<size_t>(i)];
                        bareComboEntry(b, i, text(t, "label"), text(t, "id") == type);
                    }
                ImGui::EndCombo();
            }
            // After BeginCombo, which has by then drawn the frame that the label lies on.
            bareComboFace(b, comboMin, px(150), st.face);
            ImGui::EndDisabled();
            cursor += px(156);
        }
        bareCaption(b, snapshot, "show_from", cursor, rowY);
        ImGui::SetCursorScreenPos(ImVec2(cursor, rowY));
        ImGui::SetNextItemWidth(px(52));
        ImGui::InputText("##start", &st.startText);
        cursor += px(58);
        b.button("##upd", ImVec2(cursor, rowY), ImVec2(px(110), px(22)), b.f10b, upper(text(snapshot, "update")), true);
        cursor += px(116);
        {
            const ImVec2 fieldMin(cursor, rowY);
            ImGui::SetCursorScreenPos(fieldMin);
            ImGui::SetNextItemWidth(px(110));
            ImGui::InputText("##player", &st.playerSearch);
            // The hint is drawn by hand so that it appears in the chosen face. IsItemActive speaks
            // of the last item, so this test has to follow the InputText directly; the hint goes
            // away as soon as the field is being edited, even if it is still empty.
            if (st.playerSearch.empty() && !ImGui::IsItemActive()) {
                const ImVec2 padding = ImGui::GetStyle().FramePadding;
                b.dl->PushClipRect(fieldMin, ImVec2(fieldMin.x + px(110), fieldMin.y + ImGui::GetFrameHeight()), true);
                b.drawText(b.f10b, ImVec2(fieldMin.x + padding.x, fieldMin.y + padding.y), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                           text(snapshot, "search_ph"));
                b.dl->PopClipRect();
            }
            cursor += px(116);
        }
        const json& glad = list(snapshot, "glad_types");
        if (type != "clan" && !glad.empty()) {
            const std::string_view all = text(snapshot, "glad_ph");
            const ImVec2 comboMin(cursor, rowY);
            ImGui::SetCursorScreenPos(comboMin);
            ImGui::SetNextItemWidth(px(120));
            ImGui::BeginDisabled(false);
            if (ImGui::BeginCombo("##glad", "")) {
                // Every gladiator type here has an id above 0: the clipper counts them as they are.
                ImGuiListClipper clipper;
                // One more than the reply holds, for the "all types" entry at index 0. Entry i is
                // therefore glad[i - 1].
                clipper.Begin(static_cast<int>(glad.size()) + 1);
                while (clipper.Step())
                    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                        if (i == 0) bareComboEntry(b, 0, all, true);
                        else bareComboEntry(b, i, text(glad[static_cast<size_t>(i - 1)], "name"), false);
                    }
                ImGui::EndCombo();
            }
            bareComboFace(b, comboMin, px(120), all);
            ImGui::EndDisabled();
            cursor += px(126);
        }
        ImGui::PopStyleVar(3);
        ImGui::PopStyleColor(4);
        // The badge takes what is left of the bar, but no less than 90 units and no more than 160,
        // and is placed from the right edge. Its text is clipped, so a long header does not run
        // over the border.
        const float w = std::clamp(width - (cursor - x) - px(8), px(90), px(160));
        const ImVec2 badgeMin(x + width - px(8) - w, rowY), badgeMax(x + width - px(8), rowY + px(22));
        b.dl->AddRectFilled(badgeMin, badgeMax, rgb(0xc4a574));
        b.dl->AddRect(badgeMin, badgeMax, rgb(0x000000));
        b.dl->PushClipRect(badgeMin, ImVec2(badgeMax.x - px(4), badgeMax.y), true);
        b.drawText(b.f10, ImVec2(badgeMin.x + px(4), rowY + px(3)), rgb(0x1a1008), text(snapshot, "header"));
        b.dl->PopClipRect();
        popFace(b.window);
    }

    // The panel: title bar with paging, then the places.
    const float top2 = top + px(40);
    b.dl->AddRectFilled(ImVec2(x, top2), ImVec2(x + width, top2 + px(420)), rgb(0x312114));
    b.dl->AddRect(ImVec2(x, top2), ImVec2(x + width, top2 + px(420)), rgb(0x6a4028));
    const ImVec2 barMin(x + px(6), top2 + px(6)), barMax(x + width - px(6), top2 + px(34));
    b.gradient(barMin, barMax, rgb(0x5a3d22), rgb(0x3d2814));
    b.dl->AddRect(barMin, barMax, rgb(0x2b1509));
    for (int side = 0; side < 2; ++side) {
        // The right button starts 40 units before the end of the bar, its own 36 and a margin of
        // 4, to mirror the left one.
        const ImVec2 pos(side == 0 ? barMin.x + px(4) : barMax.x - px(4) - px(36), barMin.y + px(3));
        const ImVec2 max(pos.x + px(36), pos.y + px(22));
        Bare::hit(side == 0 ? "##prev" : "##next", pos, ImVec2(px(36), px(22)));
        b.gradient(pos, max, 0xFF10203D, 0xFF070F1D);
        b.dl->AddRect(pos, max, 0xFF1A5E7A, 2.0f * kCs);
        b.centred(b.f12b, pos, max, 0xFF00D7FF, side == 0 ? "<<" : ">>");
    }
    b.centred(b.f14b, ImVec2(barMin.x + px(44), barMin.y), ImVec2(barMax.x - px(44), barMax.y), rgb(0xffcc66), text(snapshot, "title"));
    const ImVec2 boxMin(x + px(6), barMax.y + px(6)), boxMax(x + width - px(6), top2 + px(420) - px(6));
    b.dl->AddRectFilled(boxMin, boxMax, rgb(0x1a1008));
    b.dl->AddRect(boxMin, boxMax, rgb(0x2b1509), 0.0f, 0, px(2));
    Bare::hit("##listwheel", boxMin, ImVec2(boxMax.x - boxMin.x, boxMax.y - boxMin.y));
    // Keeps the wheel for this item while it is hovered, so the window does not scroll too. The
    // next call lets the rows, which are added later on top of it, take the hover. Both act on the
    // last item and so must come right after hit.
    ImGui::SetItemUsingMouseWheel();
    ImGui::SetItemAllowOverlap();

    // Three columns share the box after 4 units at each side and two gaps of 4 between them: about
    // 412 pixels each at this width.
    const float columnWidth = (boxMax.x - boxMin.x - px(8) - px(8)) / 3;
    // The box is 374 units high; less 8 for its margins, 19 lines get a little over 19 units each,
    // or 23.1 pixels. The floor of 16 units would matter only in a lower panel.
    const float lineHeight = std::max((boxMax.y - boxMin.y - px(8)) / 19, px(16));
    const json& rows = list(snapshot, "rows");
    // 57 is 3 columns of 19 lines. A shorter reply leaves the later cells undrawn.
    const size_t shown = std::min<size_t>(rows.size(), 57);
    char id[16];
    // Kept outside the loop so that the string's buffer can be reused from row to row.
    std::string value;
    for (size_t i = 0; i < shown; ++i) {
        const json& row = rows[i];
        // Filled column by column: the twentieth place has i == 19 and comes first in the second
        // column.
        const size_t column = i / 19, line = i % 19;
        const ImVec2 cellMin(boxMin.x + px(4) + static_cast<float>(column) * (columnWidth + px(4)), boxMin.y + px(4) + static_cast<float>(line) * lineHeight);
        // One unit shorter than the line, which leaves a thin gap between neighbouring rows.
        const ImVec2 cellMax(cellMin.x + columnWidth, cellMin.y + lineHeight - px(1));
        std::snprintf(id, sizeof id, "##row%zu", i);
        bool hovered = false;
        Bare::hit(id, cellMin, ImVec2(columnWidth, lineHeight - px(1)), &hovered);
        b.dl->AddRectFilled(cellMin, cellMax, hovered ? rgb(0x5a3c1e, 217) : line % 2 == 1 ? rgb(0x372616, 184) : rgb(0x000000, 107));
        const float textY = cellMin.y + px(1);
        b.right(b.f11, ImVec2(cellMin.x + px(22), textY), rgb(0xc9a962), std::to_string(integer(row, "rank")));
        const json* v = member(row, "value");
        // Text is shown as it came, a number is cut to a whole one, and any other type leaves the
        // value empty.
        if (v && v->is_string()) value = v->get_ref<const std::string&>();
        else value = v && v->is_number() ? std::to_string(static_cast<int>(v->get<double>())) : std::string();
        const float valueLeft = cellMax.x - px(4) - Bare::width(b.f11, value);
        b.drawText(b.f11, ImVec2(valueLeft, textY), rgb(0xf1c40f), value);
        const bool me = flag(row, "me");
        // The name ends 8 units before the value, so a long one is cut instead of running into it.
        // The value is measured first for this reason. The max keeps the clip from turning inside
        // out when a value is wider than the cell.
        b.dl->PushClipRect(cellMin, ImVec2(std::max(cellMin.x, valueLeft - px(8)), cellMax.y), true);
        b.drawText(me ? b.f11b : b.f11, ImVec2(cellMin.x + px(28), textY), rgb(me ? 0xffcc00 : 0xe8d5a0), text(row, "name"));
        b.dl->PopClipRect();
    }
    ImGui::PopID();
    endScreen();
}

// The type list opened as the player does: a click on its face, then the mouse away.
template <class Frame>
void openTypeList(Frame&& frame) {
    ImGuiIO& io = ImGui::GetIO();
    // 23 units below the origin is the middle of the filter bar, which starts at 6 and is 34 high.
    // Across, the point lies 110 units after the start of the first caption and has to fall within
    // the 150-unit combo that follows that caption. A change in the layout of the bar, or a much
    // longer caption, means moving it.
    const ImVec2 face(kOriginX + px(8) + px(110), kOriginY + px(6) + px(17));
    io.MousePos = face;
    // ImGui looks at the mouse once per frame, so arriving, pressing and releasing each need a
    // frame of their own.
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    // With the mouse far away no entry is highlighted. The list stays open, and the two further
    // frames let the popup settle, since ImGui measures a popup that fits its content before it
    // shows it.
    io.MousePos = ImVec2(-1e4f, -1e4f);
    frame();
    frame();
}

// ---- The check and the benchmarks

// Closes whatever popup a previous benchmark left open.
void closePopups() {
    beginScreen();
    // A null window keeps no popup, so the whole stack is closed. Open popups belong to the ImGui
    // context and not to a page, so a new OursRanking would otherwise find the list still open.
    ImGui::ClosePopupsOverWindow(nullptr, false);
    endScreen();
}

// Draws three frames of each side so that the layout has settled, and compares the last ones. The
// page's counts must be taken before the bare frames run, because the second drawCounts call is
// meant to give the bare side's.
std::string bankDiffers(BankView v) {
    OursBank ours(v);
    for (int i = 0; i < 3; ++i) ours.frame();
    const benchui::DrawCounts o = benchui::drawCounts();
    const json snapshot = bankReplyFor(v);
    BareBankState st;
    for (int i = 0; i < 3; ++i) bareBankFrame(v, snapshot, st);
    return benchui::countsDiffer(o, benchui::drawCounts());
}

// The check makes a page of its own, and the timing starts with another, warmed up by three frames
// so that first-frame work such as layout settling is not counted.
void BM_BankFrame(benchmark::State& state, BankView v) {
    setUp();
    if (benchui::skippedAsUnlike(state, bankDiffers(v))) return;
    OursBank ours(v);
    for (int i = 0; i < 3; ++i) ours.frame();
    benchui::timeFrames(state, [&] { ours.frame(); });
}

// Runs the same check again, so it can be filtered to run alone and still stops when the two sides
// differ. The reply is built before the timing; reading it is part of each timed frame.
void BM_BareBankFrame(benchmark::State& state, BankView v) {
    setUp();
    if (benchui::skippedAsUnlike(state, bankDiffers(v))) return;
    const json snapshot = bankReplyFor(v);
    BareBankState st;
    for (int i = 0; i < 3; ++i) bareBankFrame(v, snapshot, st);
    benchui::timeFrames(state, [&] { bareBankFrame(v, snapshot, st); });
}

// Registers a view's two benchmarks next to each other, each with a "min" row that fastest works
// out over the repetitions. The last statement has no semicolon; the line that uses the macro
// supplies it.
#define BANK_FRAME(name, view)                                                                                                    \
    BENCHMARK_CAPTURE(BM_BankFrame, name, view)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);             \
    BENCHMARK_CAPTURE(BM_BareBankFrame, name, view)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest)
BANK_FRAME(banking_gold, BankView::Gold);
BANK_FRAME(banking_gold_5000, BankView::GoldMany);
BANK_FRAME(banking_premium_colour, BankView::PremiumColour);
BANK_FRAME(balance, BankView::Balance);

// A ranking view: the number of types in the reply, and whether the type list is open.
struct RankingView {
    int types;
    bool open;
};

// closePopups runs before each side so that both start from a closed list, and once more at the
// end so that the benchmark does too. For the open view the counts are taken after openTypeList,
// while the list is still up.
std::string rankingDiffers(RankingView v) {
    OursRanking ours(v.types);
    closePopups();
    for (int i = 0; i < 3; ++i) ours.frame();
    if (v.open) openTypeList([&] { ours.frame(); });
    const benchui::DrawCounts o = benchui::drawCounts();
    const json snapshot = rankingReply(v.types);
    BareRankingState st(snapshot);
    closePopups();
    for (int i = 0; i < 3; ++i) bareRankingFrame(snapshot, st);
    if (v.open) openTypeList([&] { bareRankingFrame(snapshot, st); });
    const benchui::DrawCounts b = benchui::drawCounts();
    closePopups();
    return benchui::countsDiffer(o, b);
}

// For the open view the list is opened once, before the timing, and stays open through the timed
// frames because nothing clicks elsewhere. It is closed at the end for the sake of the next
// benchmark; the early return needs no such call, since rankingDiffers closes the list itself.
void BM_RankingFrame(benchmark::State& state, RankingView v) {
    setUp();
    if (benchui::skippedAsUnlike(state, rankingDiffers(v))) return;
    OursRanking ours(v.types);
    for (int i = 0; i < 3; ++i) ours.frame();
    if (v.open) openTypeList([&] { ours.frame(); });
    benchui::timeFrames(state, [&] { ours.frame(); });
    closePopups();
}

// st holds a view into snapshot, so it is declared after it and destroyed before it. Looking up
// the type's label happens in its constructor and stays out of the timing.
void BM_BareRankingFrame(benchmark::State& state, RankingView v) {
    setUp();
    if (benchui::skippedAsUnlike(state, rankingDiffers(v))) return;
    const json snapshot = rankingReply(v.types);
    BareRankingState st(snapshot);
    for (int i = 0; i < 3; ++i) bareRankingFrame(snapshot, st);
    if (v.open) openTypeList([&] { bareRankingFrame(snapshot, st); });
    benchui::timeFrames(state, [&] { bareRankingFrame(snapshot, st); });
    closePopups();
}

#define RANKING_FRAME(name, view)                                                                                                 \
    BENCHMARK_CAPTURE(BM_RankingFrame, name, view)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);          \
    BENCHMARK_CAPTURE(BM_BareRankingFrame, name, view)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest)
// The parentheses around the braces keep the comma inside from being taken as a separator of macro
// arguments.
RANKING_FRAME(rows_57, (RankingView{8, false}));
RANKING_FRAME(types_100000, (RankingView{100000, false}));
RANKING_FRAME(type_list_open, (RankingView{8, true}));

// ---- The member reads

const json& bankSnapshot() {
    // Built on the first call and then shared by the reader benchmark and its bare partner, so
    // both read the very same object and building it stays out of the loops.
    static const json snapshot = bankReply();
    return snapshot;
}
const json& rankingSnapshot() {
    static const json snapshot = rankingReply();
    return snapshot;
}

// What the gold view reads of each pack, and the balance.
void BM_BankReaders(benchmark::State& state) {
    const json& s = bankSnapshot();
    for (auto _ : state) {
        // Takes in each value read, texts by their length, and is handed to DoNotOptimize at the
        // end so that the compiler cannot drop the reads as unused.
        double sum = 0;
        for (const char* key : {"gold_packs", "silver_packs"})
            for (const json& pack : bank::pageJsonArray(s, key)) {
                sum += static_cast<double>(bank::pageJsonString(pack, "image").size() + bank::pageJsonString(pack, "title").size());
                sum += bank::pageJsonDouble(pack, "amount") + bank::pageJsonDouble(pack, "eur");
                sum += bank::pageJsonInt(pack, "bonus") + bank::pageJsonInt(pack, "id");
                sum += bank::pageJsonBool(pack, "bought_month") + bank::pageJsonBool(pack, "can_buy");
            }
        // operator[] on a const json needs the key to exist; bankReply always sets balance.
        const json& balance = s["balance"];
        sum += bank::pageJsonDouble(balance, "gold") + bank::pageJsonDouble(balance, "silver");
        for (const char* k : {"premium_active", "doppler_active", "doppler_via_premium", "crafting_active", "mercenary_active"})
            sum += bank::pageJsonBool(balance, k);
        // crafting_days is not in the reply, so one of these three lookups measures a miss.
        for (const char* k : {"premium_days", "doppler_days", "crafting_days"}) sum += bank::pageJsonInt(balance, k);
        sum += static_cast<double>(bank::pageJsonString(balance, "mercenary_label").size());
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BankReaders)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// The same reads as a find and a type test, the texts copied as the readers give them.
bool bareBool(const json& o, const char* k) {
    // Accepts booleans alone; a number gives false, unlike in flag.
    const auto it = o.find(k);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}
double bareDouble(const json& o, const char* k) {
    const auto it = o.find(k);
    return it != o.end() && it->is_number() ? it->get<double>() : 0.0;
}
int bareInt(const json& o, const char* k) {
    const auto it = o.find(k);
    return it != o.end() && it->is_number() ? static_cast<int>(it->get<double>()) : 0;
}
// Copies the text, where text() gives a view, so that the cost of the copy is on both sides of
// this comparison.
std::string bareString(const json& o, const char* k) {
    const auto it = o.find(k);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Has to read the same members as BM_BankReaders, the same number of times. A read added to one
// and not to the other would shift the ratio between them without any check noticing, since only
// the drawn frames are compared.
void BM_BareBankReads(benchmark::State& state) {
    const json& s = bankSnapshot();
    for (auto _ : state) {
        double sum = 0;
        for (const char* key : {"gold_packs", "silver_packs"}) {
            const auto list = s.find(key);
            if (list == s.end() || !list->is_array()) continue;
            for (const json& pack : *list) {
                sum += static_cast<double>(bareString(pack, "image").size() + bareString(pack, "title").size());
                sum += bareDouble(pack, "amount") + bareDouble(pack, "eur");
                sum += bareInt(pack, "bonus") + bareInt(pack, "id");
                sum += bareBool(pack, "bought_month") + bareBool(pack, "can_buy");
            }
        }
        const json& balance = s["balance"];
        sum += bareDouble(balance, "gold") + bareDouble(balance, "silver");
        for (const char* k : {"premium_active", "doppler_active", "doppler_via_premium", "crafting_active", "mercenary_active"})
            sum += bareBool(balance, k);
        for (const char* k : {"premium_days", "doppler_days", "crafting_days"}) sum += bareInt(balance, k);
        sum += static_cast<double>(bareString(balance, "mercenary_label").size());
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BareBankReads)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// What the ranking frame reads of the 57 places.
void BM_RankingReaders(benchmark::State& state) {
    const json& s = rankingSnapshot();
    for (auto _ : state) {
        int64_t sum = 0;
        // Bound by reference, so the array is looked up once per pass and its rows are read in
        // place.
        const json& rows = ranking::pageJsonArray(s, "rows");
        for (size_t i = 0; i < std::min<size_t>(rows.size(), 57); ++i) {
            const json& row = rows[i];
            // Of the 57 rows read, only row 7 has "me"; the others measure the cost of a key that
            // is not there.
            sum += ranking::pageJsonInt(row, "rank") + ranking::pageJsonBool(row, "me");
            sum += static_cast<int64_t>(ranking::pageJsonString(row, "value").size() + ranking::pageJsonString(row, "name").size());
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RankingReaders)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

void BM_BareRankingReads(benchmark::State& state) {
    const json& s = rankingSnapshot();
    for (auto _ : state) {
        int64_t sum = 0;
        const auto rows = s.find("rows");
        if (rows != s.end() && rows->is_array())
            for (size_t i = 0; i < std::min<size_t>(rows->size(), 57); ++i) {
                const json& row = (*rows)[i];
                sum += bareInt(row, "rank") + bareBool(row, "me");
                const auto v = row.find("value");
                // Half the rows hold a number, which is turned into text here because the sum
                // counts the length of the value: 987654 adds 6, just as a string of six digits
                // does.
                const std::string value = v == row.end()        ? std::string()
                                          : v->is_string()      ? v->get<std::string>()
                                          : v->is_number()      ? std::to_string(static_cast<int>(v->get<double>()))
                                                                : std::string();
                sum += static_cast<int64_t>(value.size() + bareString(row, "name").size());
            }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BareRankingReads)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace
