// The market page: the CPU time of one headless frame at 1920 x 1080 (new
// frame, drawing, Render; no GPU) of each large view: the shop with 200 and
// with 100,000 rows, the auction house with 500 auctions, the depot with 300
// and with 20,000 items (the first one selected), and 40 and 100,000 gladiators
// for sale. The long lists and the gladiator grid lay out only the rows in
// view, so 100,000 shop rows, 20,000 depot items and 100,000 gladiators should
// cost at most 1.5 times 200 rows, 300 items and 40 gladiators. Each beside a bare Dear ImGui frame that
// reads the same members from the same nlohmann reply every frame and issues the
// same primitives, without the page's readers, translations and kit calls.
// Before either is timed, both frames are drawn once and their draw command and
// vertex counts compared: when they differ the two do not draw the same thing,
// and both benchmarks stop with an error instead of a figure.
// Also a 1 MB page reply taken the way a finished request is (parse, depth
// check, unwrap, apply) beside nlohmann's bare parse of the same bytes, and the
// shop frame's member reads through the market's readers beside a bare find and
// type test. Target for each pair: at most 1.3 times the bare one. On a shared
// machine run with --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true and compare the "_min" rows.
#include "app/App.h"
#include "bench/pages/PageBench.h"
#include "pages/camp/MarketDraw.h"
#include "pages/camp/MarketPage.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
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

// Scale from layout units to pixels. It goes to the headless setup and is the factor in Bare::px,
// so px(78) is 93.6 pixels. The bare frame's sizes match the page's only while both use the same
// number.
constexpr float kCs = 1.2f;
// Where the view sits on the screen and how wide it is. Ours::frame hands these to the page and
// the bare functions lay out from them, so a change moves both frames together. The right edge is
// at 330 + 1271 = 1601 pixels.
constexpr float kOriginX = 330, kOriginY = 128, kWidth = 1271;

const char* const kRowPicture = "assets/ordel-reference/item-row.webp";
const char* const kSlotPicture = "assets/ordel-reference/item-slot.webp";
const char* const kHeaderPicture = "assets/ordel-reference/panel-header.webp";
const char* const kButtonPicture = "assets/ordel-reference/button-normal.webp";
const char* const kNavigationPicture = "assets/ordel-reference/navigation-bg.webp";
const char* const kGoldIcon = "assets/images/items/gold.webp";
const char* const kAuctionIcon = "assets/images/items/auktion.webp";
// The replies pick from these by row number modulo 4. A path used in a reply must also be in
// texturePaths(), because Bare::containPath draws nothing for a path it doesn't find.
const char* const kItemPictures[] = {"assets/images/items/gladius.webp", "assets/images/items/helm.webp",
                                     "assets/images/items/heiltrank.webp", "assets/images/items/schild.webp"};
const char* const kCharPictures[] = {"assets/images/chars/versus/char.webp", "assets/images/chars/quenari/char.webp"};

// Built once and kept until the program ends. That lifetime matters: Bare::pictures holds
// string_view keys that point into these strings, so the vector must not be rebuilt or changed
// after bare() has run.
const std::vector<std::string>& texturePaths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> p = {kRowPicture, kSlotPicture, kHeaderPicture, kButtonPicture, "assets/ordel-reference/button-hover.webp",
                                      kNavigationPicture, kGoldIcon, kAuctionIcon};
        for (const char* s : kItemPictures) p.emplace_back(s);
        for (const char* s : kCharPictures) p.emplace_back(s);
        return p;
    }();
    return paths;
}

void setUp() { pagebench::setUpHeadless(kCs, texturePaths()); }

// ---- The replies

const std::string kLongText =
    "Eine Klinge aus dem Süden, geschmiedet in den Feuern von Ostrum und gehärtet im Sand der Arena; leicht, schnell und tödlich.";

// The remainders mix the row states so that the different branches of a row get drawn. Row 3 is
// owned and can be bought again, row 10 is owned only, and row 8 is neither owned nor buyable.
// Strength, range and defense drop to 0 on some rows, which leaves their line out.
json shopItem(int i) {
    const bool gold = i % 5 == 0;
    json item = {{"id", 100 + i},
                 {"name", (gold ? "Goldenes Schwert " : "Kurzschwert ") + std::to_string(i)},
                 {"desc", kLongText},
                 {"image", kItemPictures[i % 4]},
                 {"stars", 1 + i % 5},
                 {"stars_lit", i % 4},
                 {"gold", gold},
                 {"price", 1200 + 37 * i},
                 {"strength", i % 3 == 0 ? 0 : 10 + i},
                 {"range", i % 4 == 0 ? 2 : 0},
                 {"defense", i % 2 == 0 ? 5 + i : 0},
                 {"owned", i % 7 == 3},
                 {"buy_again", i % 14 == 3},
                 {"can_buy", i % 9 != 8}};
    // The key is absent on the other rows, so a reader's fallback is exercised too. Row 1 costs
    // 1237 with a base of 1537 and gets the "statt" part of the price text.
    if (i % 6 == 1) item["price_base"] = 1500 + 37 * i;
    if (i % 11 == 5) item["confirm"] = "gold_drop";
    return item;
}

json shopReply(int rows) {
    json items = json::array();
    for (int i = 0; i < rows; ++i) items.push_back(shopItem(i));
    return {{"ok", true}, {"silver", 300000}, {"gold", 5000}, {"items", items}};
}

// Covers the row shapes: auction 0 has a seller but no time left, auction 7 is the player's own,
// and auction 10 is a player auction with a seller whose gold flag is false. Own and ended
// auctions get no bid field, which makes those rows cheaper to draw.
json auctionReply() {
    json auctions = json::array();
    for (int i = 0; i < 500; ++i)
        auctions.push_back({{"id", 7000 + i},
                            {"name", "Auktion Nummer " + std::to_string(i)},
                            {"image", kItemPictures[i % 4]},
                            {"gold", i % 4 == 0},
                            {"player", i % 10 == 0},
                            {"seller", i % 10 == 0 ? "marcus" : ""},
                            {"seconds_left", i % 25 == 0 ? 0 : 600 + 30 * i},
                            {"amount", 1 + i % 3},
                            {"bidder", i % 3 == 0 ? "Versus" : "-"},
                            {"start", 1500000 + i},
                            {"own", i % 50 == 7},
                            {"min_bid", 100 + 10 * i}});
    return {{"ok", true},
            {"countdown_sec", 5025.7},
            {"leads", {"Kurzschwert 4", "Helm 9"}},
            {"recipes_enabled", true},
            {"auctions", auctions}};
}

// Item 0 has 1 piece in the depot and 2 on the belt, so the info panel, which shows the first
// item, writes both counts. Items such as 4 have a depot count of 0 and are drawn with "--"
// instead of a number.
json depotReply(int items) {
    json depot = json::array(), belt = json::array();
    for (int i = 0; i < items; ++i)
        depot.push_back({{"id", 300 + i},
                         {"inv_id", 9000 + i},
                         {"name", "Heiltrank " + std::to_string(i)},
                         {"desc", kLongText},
                         {"image", kItemPictures[i % 4]},
                         {"depot", i % 13 == 4 ? 0 : 1 + i % 20},
                         {"belt", i % 8 == 0 ? 2 : 0},
                         {"disabled", i % 17 == 9},
                         {"price", 250},
                         {"gold", false}});
    // Slots 2, 5 and 8 carry inv_id 0 and count as empty. The quantity equals the slot number, so
    // slots 0 and 1 are filled but show no number, and slot 3 shows 3.
    for (int k = 0; k < 9; ++k)
        belt.push_back(k % 3 == 2 ? json{{"inv_id", 0}}
                                  : json{{"inv_id", 9000 + k}, {"name", "Heiltrank"}, {"image", kItemPictures[k % 4]}, {"qty", k}});
    return {{"ok", true}, {"depot", depot}, {"belt", belt}};
}

// One card in three gets the long text, which is over the 110 byte limit in bareGladiators and
// takes the shortening path. The other abilities fit and are drawn straight from the reply.
json gladiatorReply(int count) {
    json cards = json::array();
    for (int i = 0; i < count; ++i)
        cards.push_back({{"id", 1 + i},
                         {"name", "Gladiator " + std::to_string(i)},
                         {"image", kCharPictures[i % 2]},
                         {"ability", i % 3 == 0 ? kLongText : "Blutrausch: mehr Schaden bei wenig Leben."},
                         {"owned", i % 5 == 0}});
    return {{"ok", true}, {"gladiator_price", 250000}, {"gladiators", cards}};
}

enum class ViewKind { Shop, Auctions, Depot, Gladiators };

// A view and the length of its list (shop rows, depot items, gladiators; the auctions have theirs).
struct View {
    ViewKind kind;
    int count = 0;
};

json replyFor(View v) {
    switch (v.kind) {
    case ViewKind::Shop: return shopReply(v.count);
    case ViewKind::Auctions: return auctionReply();
    case ViewKind::Depot: return depotReply(v.count);
    case ViewKind::Gladiators: return gladiatorReply(v.count);
    }
    // Reached only if the kind is none of the four enumerators; the cases above return on their
    // own.
    return json::object();
}

// ---- Our frame

struct Ours {
    // The app is declared before the page because members are built in declaration order and the
    // page's initialiser takes the app.
    App app{ClientConfig{}};
    MarketPage page{app};
    explicit Ours(View v) {
        app.session.silver = 300000;
        // Mode and category must agree with what bareFrame passes to bareTop, or the two frames
        // would show different titles, highlighted categories or bars.
        page.auctionMode = v.kind == ViewKind::Auctions;
        page.category = v.kind == ViewKind::Shop         ? "gold_waffen"
                        : v.kind == ViewKind::Gladiators ? "gladiatoren"
                                                         : "items";
        // The reply goes straight into the page, without a request, so frame() has data to draw
        // from its first call.
        page.parsePage(replyFor(v));
        // bareDepot frames slot 0 and describes depot[0], so the page has to have the same item
        // selected.
        if (v.kind == ViewKind::Depot) page.selectedDepotIndex = 0;
    }
    void frame() {
        beginScreen();
        page.draw(ImVec2(kOriginX, kOriginY), kWidth);
        endScreen();
    }
};

// ---- The bare frame: nlohmann reads, ImGui items and draw list calls

const json* member(const json& o, const char* key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}
// Returns a view into the string stored in the reply, with no copy, so the reply must outlive it.
// A missing key or another type gives an empty view, whose data pointer is null.
std::string_view text(const json& o, const char* key) {
    const json* v = member(o, key);
    return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}
// Integers are narrowed to int, fractions are cut toward zero (countdown 5025.7 becomes 5025) and
// booleans become 1 or 0. A missing key gives the fallback, and so does a present value of another
// type such as a string or null.
int num(const json& o, const char* key, int fallback) {
    const json* v = member(o, key);
    if (!v) return fallback;
    if (v->is_number_integer()) return static_cast<int>(v->get<int64_t>());
    if (v->is_number()) return static_cast<int>(v->get<double>());
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    return fallback;
}
bool flag(const json& o, const char* key) { return num(o, key, 0) != 0; }
// Returns a reference in both cases, so callers can loop over the result without testing. The
// empty array is static because a reference to a local one would dangle after the return.
const json& list(const json& o, const char* key) {
    static const json empty = json::array();
    const json* v = member(o, key);
    return v && v->is_array() ? *v : empty;
}

// Puts a dot wherever the number of digits still to come is a multiple of three: 1500000 has 7
// digits, so dots go in before index 1 and index 4, giving 1.500.000. The sign is taken off first
// and put back at the end, so it is not counted as a digit. The callers pass int values, so the
// negation cannot overflow.
std::string thousands(long long v) {
    std::string digits = std::to_string(v < 0 ? -v : v), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return v < 0 ? "-" + out : out;
}


// What the bare frame keeps between frames: faces and pictures looked up once, and the texts of
// its input fields. The reply is not part of it and is read afresh in each frame. The drawing
// helpers go through dl, so bareFrame has to set that before calling them.
struct Bare {
    Face f9b, f10, f10b, f11, f11b, f12b;
    Picture row, slot, header, buttonPicture, navigation, goldIcon, auctionIcon;
    // The keys are views into the strings of texturePaths(). A lookup with a view from the reply
    // compares characters and needs no temporary string.
    std::unordered_map<std::string_view, Picture> pictures;  // by the reply's path
    // Edit buffers for the bid fields, by auction index. ImGui::InputText writes into them, so
    // they must survive from frame to frame; bareAuctions adds the entries that are missing.
    std::vector<std::string> bidTexts;
    std::string amountText = "1";
    // The draw list now being drawn to, owned by ImGui. It is set anew in each bareFrame, and
    // views with a scrolling child window swap it for the child's list and put the old one back.
    ImDrawList* dl = nullptr;

    static float px(float units) { return units * kCs; }
    // Takes 0xRRGGBB and packs it with IM_COL32, which by default puts red in the lowest byte:
    // 0x1a1208 becomes 0xFF08121A. The literals in button() are already in packed order and must
    // not go through here.
    static ImU32 rgb(uint32_t c, int a = 255) { return IM_COL32((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, a); }

    // The end pointer is passed because a view need not be followed by a zero byte. Empty text
    // returns first, since an empty view can have a null data pointer.
    void drawText(const Face& f, ImVec2 pos, ImU32 col, std::string_view s) const {
        if (s.empty()) return;
        dl->AddText(f.font, f.size, pos, col, s.data(), s.data() + s.size());
    }
    // Rounds the width up to a whole pixel as ImGui::CalcTextSize does: 41.3 becomes 42, while
    // 41.0 stays 41. Empty text has no width but keeps the line height, so centring it vertically
    // still works.
    static ImVec2 measure(const Face& f, std::string_view s) {
        if (s.empty()) return ImVec2(0, f.size);
        ImVec2 t = f.font->CalcTextSizeA(f.size, FLT_MAX, 0.0f, s.data(), s.data() + s.size());
        t.x = std::floor(t.x + 0.99999f);
        return t;
    }
    // Positions are floored so that glyphs start on whole pixels. A text 60 wide in a box 100 wide
    // starts 20 in; one wider than its box gets a negative offset and sticks out on both sides.
    void centred(const Face& f, ImVec2 min, ImVec2 max, ImU32 col, std::string_view s) const {
        const ImVec2 t = measure(f, s);
        drawText(f, ImVec2(std::floor(min.x + (max.x - min.x - t.x) * 0.5f), std::floor(min.y + (max.y - min.y - t.y) * 0.5f)), col, s);
    }
    void right(const Face& f, ImVec2 pos, ImU32 col, std::string_view s) const { drawText(f, ImVec2(pos.x - measure(f, s).x, pos.y), col, s); }
    // Draws the text line by line and returns the height it used, which callers add to y to stack
    // the next block. A line is left out when its bottom would pass maxY by more than half a
    // pixel: with a size of 12 and 24 pixels of room, two lines are drawn and 24 is returned.
    // Empty text or a width below 4 returns 0.
    float wrapped(const Face& f, ImVec2 pos, float wrap, float maxY, ImU32 col, std::string_view s) const {
        if (s.empty() || wrap < 4.0f) return 0.0f;
        const char* p = s.data();
        const char* end = p + s.size();
        float y = pos.y;
        while (true) {
            if (y + f.size > maxY + 0.5f) return y - pos.y;
            // The wrap function wants a scale relative to the font's own size, not a size in
            // pixels.
            const char* lineEnd = f.font->CalcWordWrapPositionA(f.size / f.font->FontSize, p, end, wrap);
            // If not even one character fits, the line end equals p. Taking at least one byte
            // keeps the loop moving; otherwise it would not end.
            if (lineEnd <= p) lineEnd = p + 1;
            drawText(f, ImVec2(pos.x, y), col, std::string_view(p, static_cast<size_t>(lineEnd - p)));
            // Continues at the wrap point and then skips blanks and line breaks, so a new line
            // doesn't start with the space it was broken at. Several line breaks in a row
            // therefore act as one.
            p = lineEnd;
            while (p < end && (*p == ' ' || *p == '\n')) ++p;
            if (p >= end) return y + f.size - pos.y;
            y += f.size;
        }
    }
    // ImGui takes the corners clockwise from the upper left, so passing top twice and then bottom
    // twice gives a vertical gradient.
    void gradient(ImVec2 min, ImVec2 max, ImU32 top, ImU32 bottom) const { dl->AddRectFilledMultiColor(min, max, top, top, bottom, bottom); }
    void image(const Picture& p, ImVec2 min, ImVec2 max) const { dl->AddImage(p.id, min, max); }
    // Scales by the smaller of the two ratios so the whole picture fits, and centres what is left
    // over. A 100 x 50 picture in a 32 x 40 box gets the scale 0.32, becomes 32 x 16 and sits 12
    // pixels below the top. The picture's width and height must not be zero.
    void contain(const Picture& p, ImVec2 min, ImVec2 max) const {
        const float W = max.x - min.x, H = max.y - min.y;
        const float s = std::min(W / p.w, H / p.h);
        const ImVec2 a(min.x + (W - p.w * s) * 0.5f, min.y + (H - p.h * s) * 0.5f);
        dl->AddImage(p.id, a, ImVec2(a.x + p.w * s, a.y + p.h * s));
    }
    void containPath(std::string_view path, ImVec2 min, ImVec2 max) const {
        if (path.empty()) return;
        const auto it = pictures.find(path);
        if (it != pictures.end()) contain(it->second, min, max);
    }
    // InvisibleButton appears at the cursor, so the cursor is moved first. The id is relative to
    // ImGui's id stack: callers that use one id in a loop wrap the call in PushID and PopID. The
    // button becomes the last item, which the drag and drop calls after it rely on.
    static bool hit(const char* id, ImVec2 pos, ImVec2 size) {
        ImGui::SetCursorScreenPos(pos);
        const bool clicked = ImGui::InvisibleButton(id, size);
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        return clicked;
    }
    // Paints from back to front: gradient, picture, border, a dark veil if disabled, then the
    // label clipped to the button. The invisible button is submitted in the disabled state as
    // well, and the click is filtered out only in the return value.
    bool button(const char* id, ImVec2 pos, ImVec2 size, const Face& f, std::string_view label, bool enabled) const {
        const bool clicked = hit(id, pos, size);
        const ImVec2 max(pos.x + size.x, pos.y + size.y);
        gradient(pos, max, 0xFF88B8D4, 0xFF5880A0);
        image(buttonPicture, pos, max);
        dl->AddRect(pos, max, 0xFF30506A);
        if (!enabled) dl->AddRectFilled(pos, max, 0x6E0C1826);
        dl->PushClipRect(pos, max, true);
        const float y = pos.y + (size.y - f.size) * 0.5f;
        // For a disabled button the mask clears the alpha byte of the packed colour and 150 is put
        // in its place, so the label has the same colour but is partly transparent.
        centred(f, ImVec2(pos.x, y), ImVec2(max.x, y + f.size), enabled ? rgb(0x1a1208) : (rgb(0x1a1208) & 0x00FFFFFFu) | (150u << 24),
                label);
        dl->PopClipRect();
        return clicked && enabled;
    }
};

// Filled on the first call, which must come after setUp() and outside an open frame, because the
// initialiser opens and closes a screen of its own to fetch the faces. Later calls just return the
// same object.
Bare& bare() {
    static Bare b = [] {
        Bare s;
        beginScreen();
        s.f9b = faceOf(9, true);
        s.f10 = faceOf(10, false);
        s.f10b = faceOf(10, true);
        s.f11 = faceOf(11, false);
        s.f11b = faceOf(11, true);
        s.f12b = faceOf(12, true);
        endScreen();
        s.row = pictureOf(kRowPicture);
        s.slot = pictureOf(kSlotPicture);
        s.header = pictureOf(kHeaderPicture);
        s.buttonPicture = pictureOf(kButtonPicture);
        s.navigation = pictureOf(kNavigationPicture);
        s.goldIcon = pictureOf(kGoldIcon);
        s.auctionIcon = pictureOf(kAuctionIcon);
        for (const std::string& p : texturePaths()) s.pictures.emplace(p, pictureOf(p));
        return s;
    }();
    return b;
}

const char* const kCategoryLabels[] = {"GOLDWAFFEN", "GOLDRÜSTUNGEN", "PLATINWAFFEN", "PLATINRÜSTUNGEN",
                                       "ITEMS",      "SILBERWAFFEN",  "SILBERRÜSTUNGEN", "GLADIATOREN"};
// Runs parallel to kCategoryLabels: the key at an index belongs to the label at the same index.
// bareTop compares these with the current category to decide which cell to darken, so reorder both
// arrays together.
const char* const kCategoryKeys[] = {"gold_waffen", "gold_ruestung", "platin_waffen", "platin_ruestung",
                                     "items",       "silber_waffen", "silber_ruestung", "gladiatoren"};

// The picture goes first, then the border, icon and label over it. The selected tab's border is 2
// units thick and lighter; the other one uses the default thickness.
void bareModeTab(Bare& b, float tx, float ty, const char* id, const Picture& icon, const char* label, bool selected) {
    const ImVec2 min(tx, ty), size(b.px(76), b.px(64)), max(tx + size.x, ty + size.y);
    b.image(b.buttonPicture, min, max);
    if (selected) b.dl->AddRect(min, max, b.rgb(0xf0d090), 0.0f, 0, b.px(2));
    else b.dl->AddRect(min, max, b.rgb(0x6a5030));
    b.contain(icon, ImVec2(tx + b.px(16), ty + b.px(4)), ImVec2(tx + b.px(60), ty + b.px(42)));
    b.centred(b.f9b, ImVec2(tx, ty + b.px(44)), max, b.rgb(0x1a1208), label);
    Bare::hit(id, min, size);
}

// The header, tabs and bars above the view; returns the view's top.
float bareTop(Bare& b, bool auction, const char* category) {
    const float x0 = kOriginX, y0 = kOriginY, width = kWidth;
    const auto px = Bare::px;
    b.dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x0 + width, y0 + px(78)), b.rgb(0x312114));
    b.dl->AddRect(ImVec2(x0, y0), ImVec2(x0 + width, y0 + px(78)), b.rgb(0x6a4028));
    const ImVec2 plateMin(x0 + px(8), y0 + px(8)), plateMax(x0 + width - px(180), y0 + px(30));
    b.gradient(plateMin, plateMax, b.rgb(0x7a3a20), b.rgb(0x4a2010));
    b.image(b.header, plateMin, plateMax);
    b.drawText(b.f12b, ImVec2(x0 + px(14), y0 + px(8) + (px(22) - b.f12b.size) / 2.0f), b.rgb(0xf0e0c0),
               auction ? "DAS AUKTIONSHAUS" : "WILLKOMMEN AUF DEM MARKTPLATZ");
    // The two tabs are placed from the right edge inward: 1601 less the margin, two tab widths and
    // the gap gives 1404.2. The intro text wraps 10 units before that point, with 40 units as the
    // least width.
    const float tabW = px(76), tabsLeft = x0 + width - px(8) - 2.0f * tabW - px(4), tabTop = y0 + px(7);
    const float wrap = std::max(tabsLeft - px(10) - (x0 + px(10)), px(40)), maxY = y0 + px(74);
    const float used = b.wrapped(b.f10, ImVec2(x0 + px(10), y0 + px(32)), wrap, maxY, b.rgb(0xe8dcc4),
                                 auction ? "Biete auf seltene Gegenstände. Du siehst nur, wer zuletzt führt – keine Beträge."
                                         : "Hier beim Händler erhältst Du Legierungen, Waffen und Rüstungen zum Festpreis.");
    // Starts where the first paragraph ended, using the height returned above, but keeps the same
    // maxY. A longer first paragraph thus takes room from the second instead of pushing it out of
    // the header.
    b.wrapped(b.f10, ImVec2(x0 + px(10), y0 + px(32) + used), wrap, maxY, b.rgb(auction ? 0xffb070 : 0xe8dcc4),
              auction ? "ACHTUNG: Gebotenes Silber oder Gold wird sofort abgezogen und nicht erstattet!"
                      : "Beim Feilschen kannst Du erlesene Utensilien für Deinen Gladiator ersteigern.");
    bareModeTab(b, tabsLeft, tabTop, "##m-haendler", b.goldIcon, "HÄNDLER", !auction);
    bareModeTab(b, tabsLeft + tabW + px(4), tabTop, "##m-feilschen", b.auctionIcon, "FEILSCHEN", auction);
    float y = y0 + px(78) + px(4);
    if (!auction) {
        const ImVec2 barMin(x0, y), barMax(x0 + width, y + px(20));
        b.gradient(barMin, barMax, b.rgb(0x5a2010), b.rgb(0x3a1208));
        b.dl->AddRect(barMin, barMax, b.rgb(0x2a1008));
        b.centred(b.f10b, barMin, barMax, b.rgb(0xf0d9a0), "DER HÄNDLER HAT DERZEIT FOLGENDE AUSWAHL:");
        y += px(24);
        const ImVec2 navMin(x0, y), navMax(x0 + width, y + px(26));
        // The navigation picture covers the bar: the middle of the picture, cut to the bar's shape.
        const float W = navMax.x - navMin.x, H = navMax.y - navMin.y;
        // The larger ratio makes the picture cover the bar in both directions; u and v are the
        // parts of it that stay visible. A 400 x 100 picture over the 1271 x 31.2 bar would get
        // the scale 3.18, u = 1 and v of about 0.098, with v running from about 0.451 to 0.549.
        const float s = std::max(W / b.navigation.w, H / b.navigation.h);
        const float u = W / (b.navigation.w * s), v = H / (b.navigation.h * s);
        const ImVec2 uv0((1 - u) * 0.5f, (1 - v) * 0.5f);
        b.dl->AddImage(b.navigation.id, navMin, navMax, uv0, ImVec2(uv0.x + u, uv0.y + v));
        b.dl->AddRect(navMin, navMax, b.rgb(0x3a2818));
        const float w = width * 0.125f;
        for (int i = 0; i < 8; ++i) {
            const ImVec2 min(x0 + static_cast<float>(i) * w, y), max(min.x + w, y + px(26));
            if (std::strcmp(category, kCategoryKeys[i]) == 0) b.dl->AddRectFilled(min, max, b.rgb(0x462812, 70));
            // Separators stand between cells, so the eighth cell gets none on its right.
            if (i < 7) b.dl->AddLine(ImVec2(max.x, y), ImVec2(max.x, max.y), b.rgb(0x4a3020));
            b.centred(b.f9b, min, max, b.rgb(0x1a1208), kCategoryLabels[i]);
            // The eight cells share the id "##mcat"; the pushed index keeps them apart.
            ImGui::PushID(i);
            Bare::hit("##mcat", min, ImVec2(w, px(26)));
            ImGui::PopID();
        }
        y += px(32);
    }
    return y;
}

// Both numbers are held to 0..10. Item 3 has 4 stars with 3 lit, giving three filled and one
// hollow. If more are lit than there are stars, as on item 15 with 1 star and 3 lit, the loop
// still stops at the star count. The escapes are the UTF-8 bytes of the two star characters.
std::string bareStars(const json& item) {
    const int count = std::clamp(num(item, "stars", 0), 0, 10), lit = std::clamp(num(item, "stars_lit", 0), 0, 10);
    std::string out;
    for (int i = 1; i <= count; ++i) out += i <= lit ? "\xE2\x98\x85" : "\xE2\x98\x86";
    return out;
}

// Without a price_base the base equals the price, so the "statt" part is left out. Item 1 gives
// "1.237 Silber  statt 1.537". A base below the price is ignored as well.
std::string barePrice(const json& item) {
    const int price = num(item, "price", 0), base = num(item, "price_base", price);
    std::string t = thousands(price) + (flag(item, "gold") ? " Gold" : " Silber");
    if (base > price) t += "  statt " + thousands(base);
    return t;
}

// Draws a scrolling child window in which the clipper picks the visible rows. Work per frame
// therefore depends on the window's height, not on the number of items; the reply's array is
// indexed directly for the rows shown.
void bareShop(Bare& b, const json& page, float top) {
    const auto px = Bare::px;
    const json& items = list(page, "items");
    ImGui::SetCursorScreenPos(ImVec2(kOriginX, top));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    if (ImGui::BeginChild("##markt-shop", ImVec2(kWidth, px(460)), false, ImGuiWindowFlags_AlwaysVerticalScrollbar)) {
        ImDrawList* outer = b.dl;
        // A child window has its own draw list. Drawing to the outer one would ignore the child's
        // clipping, so dl points to the child's list here and is put back before EndChild.
        b.dl = ImGui::GetWindowDrawList();
        // Taken before the clipper moves the cursor. Rows are placed from this point by index,
        // which keeps them right when the first visible row is not row 0.
        const ImVec2 listTop = ImGui::GetCursorScreenPos();
        // Must equal the distance the cursor really moves per row: 78 units of row plus the 3 unit
        // gap before the Dummy, then the item spacing ImGui adds after an item. If these drift
        // apart, the clipper computes the wrong visible range and scroll height.
        const float pitch = px(81) + ImGui::GetStyle().ItemSpacing.y;
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(items.size()), pitch);
        while (clipper.Step())
            for (int index = clipper.DisplayStart; index < clipper.DisplayEnd; ++index) {
                const json& item = items[static_cast<size_t>(index)];
                ImGui::PushID(index);
                const ImVec2 at(listTop.x, listTop.y + static_cast<float>(index) * pitch);
                ImGui::SetCursorScreenPos(at);
                // The available width leaves out the scrollbar, so texts aligned to the right end
                // before it.
                const float x = at.x, y = at.y, right = x + ImGui::GetContentRegionAvail().x, bottom = y + px(78);
                const bool gold = flag(item, "gold");
                b.image(b.row, at, ImVec2(right, bottom));
                b.dl->AddRect(at, ImVec2(right, bottom), b.rgb(0x3a2418));
                b.image(b.slot, ImVec2(x + px(6), y + px(8)), ImVec2(x + px(46), y + px(56)));
                b.containPath(text(item, "image"), ImVec2(x + px(10), y + px(12)), ImVec2(x + px(42), y + px(52)));
                // Keeps name, stars and description out of the 150 units on the right, where the
                // values and the price are written.
                b.dl->PushClipRect(ImVec2(x + px(52), y + px(2)), ImVec2(right - px(150), bottom - px(2)), true);
                b.drawText(b.f12b, ImVec2(x + px(54), y + px(6)), b.rgb(0xf0e0c0), text(item, "name"));
                b.drawText(b.f11, ImVec2(x + px(54), y + px(22)), b.rgb(gold ? 0xf1c40f : 0xd4c4a8), bareStars(item));
                b.wrapped(b.f10, ImVec2(x + px(54), y + px(40)), std::max(right - px(150) - x - px(58), px(40)), bottom - px(4),
                          b.rgb(0xc9b896), text(item, "desc"));
                b.dl->PopClipRect();
                float ry = y + px(4);
                const char* const keys[] = {"strength", "range", "defense"};
                const char* const labels[] = {"Stärke: ", "Reichweite: ", "Schutz: "};
                for (int s = 0; s < 3; ++s) {
                    const int value = num(item, keys[s], 0);
                    // A value of 0 takes up no line, so the next one moves up. Row 1 has strength
                    // 11 and no range or defense, and its price stands on the second line.
                    if (value <= 0) continue;
                    b.right(b.f10, ImVec2(right - px(8), ry), b.rgb(0xe8dcc4), labels[s] + std::to_string(value));
                    ry += b.f10.size;
                }
                b.right(b.f10, ImVec2(right - px(8), ry), b.rgb(gold ? 0xf1c40f : 0xd4c4a8), "Preis: " + barePrice(item));
                const bool owned = flag(item, "owned"), again = flag(item, "buy_again");
                // Row 3 is owned but can be bought again, so it gets the buy button; row 10 is
                // owned only and gets the "IM BESITZ" text instead.
                if (!owned || again) {
                    // The confirm text is read only when can_buy is false. The replies built here
                    // put no "gate" in it, so can_buy decides: row 8 shows neither button nor
                    // text.
                    if (flag(item, "can_buy") || text(item, "confirm") == "gate") {
                        const float bw = again ? px(110) : px(118);
                        const ImVec2 buyAt(right - px(8) - bw, bottom - px(28));
                        b.button("##buy", buyAt, ImVec2(bw, px(22)), b.f9b, again ? "ERNEUT KAUFEN" : "JETZT ERWERBEN", true);
                        // Haggling is offered for a first purchase only. The button stands 4 units
                        // to the left of the buy button.
                        if (!again) b.button("##haggle", ImVec2(buyAt.x - px(4) - px(168), buyAt.y), ImVec2(px(168), px(22)), b.f9b, "FEILSCHEN", true);
                    }
                } else {
                    b.right(b.f10b, ImVec2(right - px(8), bottom - px(18)), b.rgb(0x8fd48f), "IM BESITZ");
                }
                ImGui::SetCursorScreenPos(ImVec2(x, bottom + px(3)));
                // ImGui counts submitted items, not draw list calls, toward a window's content.
                // This item of no height marks the end of the row, so the cursor ends up at the
                // start of the next one.
                ImGui::Dummy(ImVec2(1.0f, 0.0f));
                ImGui::PopID();
            }
        b.dl = outer;
    }
    // EndChild has to be called even when BeginChild returned false, which is why it stands
    // outside the if.
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

void bareAuctions(Bare& b, const json& page, float top) {
    const auto px = Bare::px;
    const float x0 = kOriginX, width = kWidth;
    // A missing countdown gives -1 and hides the line. The reply's 5025.7 is cut to 5025 and shown
    // as 1h 23m 45s.
    const int secs = num(page, "countdown_sec", -1);
    if (secs >= 0)
        b.drawText(b.f11b, ImVec2(x0, top), b.rgb(0xf0d9a0),
                   "Restzeit: " + std::to_string(secs / 3600) + "h " + std::to_string((secs % 3600) / 60) + "m " + std::to_string(secs % 60) + "s");
    b.button("##hist", ImVec2(x0 + width - px(150), top), ImVec2(px(150), px(24)), b.f9b, "LETZTE GEWINNER", true);
    if (flag(page, "recipes_enabled")) b.button("##start", ImVec2(x0 + width - px(306), top), ImVec2(px(150), px(24)), b.f9b, "EIGENE AUKTION", true);
    float y = top + px(30);
    const json& leads = list(page, "leads");
    // The list below moves down 16 units only when there are leads to show. Entries that are not
    // strings are passed over.
    if (!leads.empty()) {
        std::string line = "Du führst bei: ";
        for (const json& lead : leads)
            if (lead.is_string()) line += lead.get_ref<const std::string&>() + "  ";
        b.drawText(b.f10, ImVec2(x0, y), b.rgb(0xc8f0c0), line);
        y += px(16);
    }
    ImGui::SetCursorScreenPos(ImVec2(x0, y));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    if (ImGui::BeginChild("##auctions", ImVec2(width, px(430)), false, ImGuiWindowFlags_AlwaysVerticalScrollbar)) {
        ImDrawList* outer = b.dl;
        b.dl = ImGui::GetWindowDrawList();
        const json& auctions = list(page, "auctions");
        // Adds a text for auctions that have none yet, starting with the minimum bid. Existing
        // texts are kept, since they hold what the field last contained; after the first frame
        // this comes down to a size comparison.
        if (b.bidTexts.size() < auctions.size())
            for (size_t i = b.bidTexts.size(); i < auctions.size(); ++i) b.bidTexts.push_back(std::to_string(num(auctions[i], "min_bid", 0)));
        const ImVec2 listTop = ImGui::GetCursorScreenPos();
        // 86 units of row and the 4 unit gap before the Dummy, plus ImGui's item spacing. Change
        // this together with the row's bottom and the cursor position at its end.
        const float pitch = px(90) + ImGui::GetStyle().ItemSpacing.y;
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(auctions.size()), pitch);
        while (clipper.Step())
            for (int index = clipper.DisplayStart; index < clipper.DisplayEnd; ++index) {
                const json& a = auctions[static_cast<size_t>(index)];
                ImGui::PushID(index);
                const ImVec2 at(listTop.x, listTop.y + static_cast<float>(index) * pitch);
                ImGui::SetCursorScreenPos(at);
                const float x = at.x, ay = at.y, right = x + ImGui::GetContentRegionAvail().x, bottom = ay + px(86);
                const bool gold = flag(a, "gold");
                b.image(b.row, at, ImVec2(right, bottom));
                b.dl->AddRect(at, ImVec2(right, bottom), b.rgb(gold ? 0xc9a227 : 0x3a2418));
                b.image(b.slot, ImVec2(x + px(6), ay + px(12)), ImVec2(x + px(52), ay + px(64)));
                b.containPath(text(a, "image"), ImVec2(x + px(10), ay + px(16)), ImVec2(x + px(48), ay + px(60)));
                b.drawText(b.f12b, ImVec2(x + px(60), ay + px(6)), b.rgb(0xf0e0c0), text(a, "name"));
                const int secondsLeft = num(a, "seconds_left", 0);
                // A player auction takes precedence over the gold flag: auction 10 is labelled as
                // one although its gold flag is false. With neither flag and no seller the text
                // stays empty and drawText emits nothing.
                std::string kind = flag(a, "player") ? "Spieler-Auktion · Gold" : gold ? "Gold" : "";
                const std::string_view seller = text(a, "seller");
                if (!seller.empty()) {
                    if (!kind.empty()) kind += "  ·  ";
                    kind += "Anbieter: ";
                    kind += seller;
                }
                b.drawText(b.f10, ImVec2(x + px(60), ay + px(24)), b.rgb(0xf1c40f), kind);
                std::string line = "Menge: " + std::to_string(num(a, "amount", 1)) + "    Höchstbietender: ";
                line += text(a, "bidder");
                line += "    Ende in ";
                // Whole minutes, rounded down: auction 1 has 630 seconds left and shows 10 min.
                line += secondsLeft < 1 ? std::string("Beendet") : std::to_string(secondsLeft / 60) + " min";
                b.drawText(b.f10, ImVec2(x + px(60), ay + px(40)), b.rgb(0xe8dcc4), line);
                if (gold) b.drawText(b.f10, ImVec2(x + px(60), ay + px(56)), b.rgb(0xf1c40f), "Start: " + thousands(num(a, "start", 0)) + " Gold");
                if (!flag(a, "own") && secondsLeft > 0) {
                    std::string& field = b.bidTexts[static_cast<size_t>(index)];
                    ImGui::SetCursorScreenPos(ImVec2(right - px(230), ay + px(28)));
                    ImGui::SetNextItemWidth(px(110));
                    ImGui::InputText("##bid", &field);
                    // atoi gives 0 for an empty field or text without a leading number, so the
                    // button is then drawn disabled. The field is submitted first, so the button
                    // reflects an edit made in this very frame.
                    b.button("##do-bid", ImVec2(right - px(110), ay + px(26)), ImVec2(px(96), px(24)), b.f10b, "BIETEN", std::atoi(field.c_str()) >= 1);
                }
                ImGui::SetCursorScreenPos(ImVec2(x, bottom + px(4)));
                ImGui::Dummy(ImVec2(1.0f, 0.0f));
                ImGui::PopID();
            }
        b.dl = outer;
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::SetCursorScreenPos(ImVec2(x0, y + px(430)));
}

// Three parts: the item grid on the left, the info on the first item on the right, and the belt
// below both. It needs at least one depot item, because the info panel reads depot[0] without a
// test.
void bareDepot(Bare& b, const json& page, float top) {
    const auto px = Bare::px;
    const float x0 = kOriginX, y0 = top, width = kWidth;
    // The grid panel takes 62 percent of the width, 788.02 pixels; the info panel gets what
    // remains after a gap of 8 units, 473.38 pixels. n is the shared bottom edge of both, measured
    // from the top of the screen.
    const float k = width * 0.62f, x1 = x0 + k + px(8), w1 = width - k - px(8);
    const float h = px(30) + 2.0f * b.f10.size + px(8), n = y0 + h + px(168);
    b.dl->AddRect(ImVec2(x0, y0), ImVec2(x0 + k, n), b.rgb(0x6a4028));
    b.gradient(ImVec2(x0 + px(6), y0 + px(6)), ImVec2(x0 + k - px(6), y0 + px(24)), b.rgb(0x7a3a20), b.rgb(0x4a2010));
    b.drawText(b.f10b, ImVec2(x0 + px(10), y0 + px(8)), b.rgb(0xf0e0c0), "MARKTPLATZ-DEPOT:");
    b.dl->PushClipRect(ImVec2(x0 + px(6), y0 + px(26)), ImVec2(x0 + k - px(6), y0 + h - px(4)), true);
    b.wrapped(b.f10, ImVec2(x0 + px(8), y0 + px(28)), k - px(16), y0 + h - px(4), b.rgb(0xc9b896),
              "Klick wählt aus. Ziehe ein Item auf die Item-Leiste oder zurück ins Depot.");
    b.dl->PopClipRect();
    const json& depot = list(page, "depot");
    // At least 21 slots, three rows of seven, are drawn even when the depot holds fewer items.
    const int count = static_cast<int>(depot.size()), slots = std::max(count, 21);
    ImGui::SetCursorScreenPos(ImVec2(x0 + px(8), y0 + h));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    if (ImGui::BeginChild("##depot-grid", ImVec2(k - px(16), px(160)), false, ImGuiWindowFlags_AlwaysVerticalScrollbar)) {
        ImDrawList* outer = b.dl;
        b.dl = ImGui::GetWindowDrawList();
        const ImVec2 gridTop = ImGui::GetCursorScreenPos();
        const float pitch = px(50) + ImGui::GetStyle().ItemSpacing.y;
        ImGuiListClipper clipper;
        // Rows are rounded up: 300 slots give 306 / 7 = 43 rows. The last row then holds only 6
        // slots, which is why the loop below also stops at slots.
        clipper.Begin((slots + 6) / 7, pitch);
        while (clipper.Step())
            for (int i = clipper.DisplayStart * 7; i < std::min(clipper.DisplayEnd * 7, slots); ++i) {
                // Within a row, SameLine continues beside the previous slot's hit area. The first
                // slot of a row is placed from the grid's top by row number, so it doesn't depend
                // on where the clipper left the cursor.
                if (i % 7 != 0) ImGui::SameLine(0.0f, px(4));
                else ImGui::SetCursorScreenPos(ImVec2(gridTop.x, gridTop.y + static_cast<float>(i / 7) * pitch));
                const ImVec2 s = ImGui::GetCursorScreenPos();
                b.image(b.slot, s, ImVec2(s.x + px(48), s.y + px(48)));
                // Null for the filler slots after the last item. These still get a picture, a hit
                // area and a drop target.
                const json* item = i < count ? &depot[static_cast<size_t>(i)] : nullptr;
                if (item) {
                    b.containPath(text(*item, "image"), ImVec2(s.x + px(4), s.y + px(2)), ImVec2(s.x + px(44), s.y + px(34)));
                    // Slot 0 stands for the selected item, matching the selectedDepotIndex set in
                    // Ours.
                    if (i == 0) b.dl->AddRect(s, ImVec2(s.x + px(48), s.y + px(48)), b.rgb(0xf0d090), 0.0f, 0, px(2));
                    const int qty = num(*item, "depot", 0);
                    b.centred(b.f9b, ImVec2(s.x, s.y + px(36)), ImVec2(s.x + px(48), s.y + px(48)), b.rgb(0xf0e0c0),
                              qty < 1 ? std::string("--") : std::to_string(qty));
                }
                ImGui::PushID(i);
                Bare::hit("##depot-slot", s, ImVec2(px(48), px(50)));
                ImGui::PopID();
                // Drag source and drop target refer to the last submitted item, so nothing may be
                // submitted between the hit area and these calls. The source is tested only for an
                // item that is in stock and not disabled: item 4 with a count of 0 and item 9,
                // which is disabled, are left out. The End calls are made only after a Begin that
                // returned true.
                if (item && num(*item, "inv_id", 0) > 0 && num(*item, "depot", 0) > 0 && !flag(*item, "disabled") &&
                    ImGui::BeginDragDropSource())
                    ImGui::EndDragDropSource();
                if (ImGui::BeginDragDropTarget()) ImGui::EndDragDropTarget();
            }
        b.dl = outer;
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();

    b.dl->AddRect(ImVec2(x1, y0), ImVec2(x1 + w1, n), b.rgb(0x6a4028));
    b.gradient(ImVec2(x1 + px(6), y0 + px(6)), ImVec2(x1 + w1 - px(6), y0 + px(24)), b.rgb(0x7a3a20), b.rgb(0x4a2010));
    b.drawText(b.f10b, ImVec2(x1 + px(10), y0 + px(8)), b.rgb(0xf0e0c0), "ITEM-INFO");
    const json& item = depot[0];
    const float tx = x1 + px(8), wrap = w1 - px(16);
    float y = y0 + px(32);
    b.dl->PushClipRect(ImVec2(x1 + px(4), y0 + px(26)), ImVec2(x1 + w1 - px(4), n - px(4)), true);
    const int inDepot = num(item, "depot", 0), onBelt = num(item, "belt", 0);
    // The limit leaves room for one line, so a long name is cut instead of pushing the rest down.
    // The height returned, plus 4 units, becomes the top of the description.
    y += b.wrapped(b.f12b, ImVec2(tx, y), wrap, y + b.f12b.size + px(2), b.rgb(0xf0e0c0), text(item, "name")) + px(4);
    // At most four lines, and fewer if they would come within 120 units of the panel's bottom,
    // which keeps room for the counts, the price and the buttons.
    y += b.wrapped(b.f11, ImVec2(tx, y), wrap, std::min(n - px(120), y + 4.0f * b.f11.size), b.rgb(0xc9b896), text(item, "desc")) + px(6);
    // The separator is added only when both counts are present. Item 0 gives "Im Depot: 1  ·  In
    // Item-Leiste: 2"; with neither count the line and its spacing are left out.
    std::string line;
    if (inDepot > 0) line = "Im Depot: " + std::to_string(inDepot);
    if (onBelt > 0) {
        if (!line.empty()) line += "  ·  ";
        line += "In Item-Leiste: " + std::to_string(onBelt);
    }
    if (!line.empty()) y += b.wrapped(b.f11, ImVec2(tx, y), wrap, y + 2.0f * b.f11.size, b.rgb(0xc9aa66), line) + px(4);
    y += b.wrapped(b.f11, ImVec2(tx, y), wrap, y + 2.0f * b.f11.size, b.rgb(flag(item, "gold") ? 0xf1c40f : 0xd4c4a8),
                   "Preis pro Stück: " + barePrice(item)) + px(4);
    b.dl->PopClipRect();
    // The amount row follows the text but starts no lower than 62 units above the bottom. The buy
    // button then ends 40 units above it, clear of the dispose button, which begins at 32.
    const float rowY = std::min(n - px(62), y);
    ImGui::SetCursorScreenPos(ImVec2(x1 + px(8), rowY));
    ImGui::SetNextItemWidth(px(70));
    ImGui::InputText("##amt", &b.amountText);
    b.button("##buy-item", ImVec2(x1 + px(86), rowY - px(2)), ImVec2(px(100), px(24)), b.f10b, "KAUFEN", true);
    b.button("##trash", ImVec2(x1 + px(8), n - px(32)), ImVec2(px(120), px(22)), b.f9b, "ENTSORGEN", true);

    // Nine slots of 52 units and eight gaps of 8 make 638.4 pixels, so the belt starts at 330 +
    // (1271 - 638.4) / 2 = 646.3. The max keeps it from starting left of the view when the width
    // is too small.
    const float bs = px(52), t = 9.0f * bs + 8.0f * px(8), bx = x0 + std::max(0.0f, (width - t) / 2.0f), by = n + px(10);
    b.gradient(ImVec2(bx, by), ImVec2(bx + px(130), by + px(18)), b.rgb(0x7a3a20), b.rgb(0x4a2010));
    b.drawText(b.f10b, ImVec2(bx + px(6), by + px(2)), b.rgb(0xf0e0c0), "ITEM-LEISTE:");
    const float hy = by + px(22);
    b.dl->PushClipRect(ImVec2(x0, hy), ImVec2(x0 + width, hy + 2.0f * b.f10.size), true);
    b.wrapped(b.f10, ImVec2(bx, hy), t, hy + 2.0f * b.f10.size, b.rgb(0xc9b896),
              "Ziehe Items hierher. Doppelklick oder Zurückziehen ins Depot nimmt sie von der Leiste.");
    b.dl->PopClipRect();
    const float sy = hy + 2.0f * b.f10.size + px(6);
    const json& belt = list(page, "belt");
    static const char* const kSlotLabels[] = {"I1", "I2", "I3", "I4", "I5", "I6", "I7", "I8", "I9"};
    for (int slot = 0; slot < 9; ++slot) {
        const float sx = bx + static_cast<float>(slot) * (bs + px(8));
        const ImVec2 min(sx, sy), max(sx + bs, sy + bs);
        b.image(b.slot, min, max);
        // A belt with fewer than nine entries gives null here, and the slot is treated like one
        // with inv_id 0: background, label and drop target, but no picture and no drag source.
        const json* entry = static_cast<size_t>(slot) < belt.size() ? &belt[static_cast<size_t>(slot)] : nullptr;
        const int invId = entry ? num(*entry, "inv_id", 0) : 0;
        if (invId > 0) {
            b.containPath(text(*entry, "image"), ImVec2(sx + px(6), sy + px(4)), ImVec2(sx + bs - px(6), sy + bs - px(14)));
            const int qty = num(*entry, "qty", 0);
            if (qty > 1) b.drawText(b.f9b, ImVec2(sx + px(2), sy + bs - px(14)), b.rgb(0xf0e0c0), std::to_string(qty));
        }
        b.centred(b.f9b, ImVec2(sx, sy + bs), ImVec2(sx + bs, sy + bs + px(14)), b.rgb(0xf0e0c0), kSlotLabels[slot]);
        ImGui::PushID(slot + 1);
        Bare::hit("##belt-slot", min, ImVec2(bs, bs));
        if (invId > 0 && ImGui::BeginDragDropSource()) ImGui::EndDragDropSource();
        if (ImGui::BeginDragDropTarget()) ImGui::EndDragDropTarget();
        ImGui::PopID();
    }
    ImGui::SetCursorScreenPos(ImVec2(x0, sy + bs + px(20)));
}

// Unlike the other lists, the grid has no child window. The clipper works against the surrounding
// window, and cards are placed by computing x and y from the index instead of from the cursor.
void bareGladiators(Bare& b, const json& page, float top) {
    const auto px = Bare::px;
    const json& cards = list(page, "gladiators");
    const std::string priceText = thousands(num(page, "gladiator_price", 250000)) + " Silber";
    // Four columns with three gaps of 6 units between them: (1271 - 21.6) / 4 = 312.35 pixels.
    const float c = (kWidth - px(18)) * 0.25f;
    // Rounded up to whole rows, so 40 cards make 10 rows and 41 would make 11. The inner loop
    // stops at the card count when the last row is not full.
    const size_t rows = (cards.size() + 3) / 4;
    const float pitch = px(280) + px(8);
    ImGui::SetCursorScreenPos(ImVec2(kOriginX, top));
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows), pitch);
    while (clipper.Step())
        for (size_t i = static_cast<size_t>(clipper.DisplayStart) * 4; i < std::min(cards.size(), static_cast<size_t>(clipper.DisplayEnd) * 4);
             ++i) {
            const json& card = cards[i];
            const float x = kOriginX + (c + px(6)) * static_cast<float>(i % 4), y = top + pitch * static_cast<float>(i / 4);
            const float bottom = y + px(280);
            const bool owned = flag(card, "owned");
            b.dl->AddRectFilled(ImVec2(x, y), ImVec2(x + c, bottom), b.rgb(0x24160e));
            b.dl->AddRect(ImVec2(x, y), ImVec2(x + c, bottom), b.rgb(owned ? 0x8fd48f : 0x6a4028));
            b.centred(b.f12b, ImVec2(x, y), ImVec2(x + c, y + px(22)), b.rgb(0xf0e0c0), text(card, "name"));
            b.containPath(text(card, "image"), ImVec2(x + px(16), y + px(26)), ImVec2(x + c - px(16), y + px(160)));
            std::string_view ability = text(card, "ability");
            std::string shortened;
            if (ability.size() > 110) {
                // The limit is in bytes, and the loop below steps back while the cut would fall
                // inside a UTF-8 character. The long text has 127 bytes and byte 107 begins a
                // character, so 107 bytes are kept and the dots make 110.
                size_t cut = 107;
                while (cut > 0 && (static_cast<unsigned char>(ability[cut]) & 0xC0) == 0x80) --cut;
                // The view is pointed at this string afterwards, so it is declared outside the if
                // to live until the text has been drawn.
                shortened = std::string(ability.substr(0, cut)) + "...";
                ability = shortened;
            }
            b.drawText(b.f10, ImVec2(x + px(8), y + px(168)), b.rgb(0xc9b896), ability);
            b.centred(b.f10, ImVec2(x, y + px(214)), ImVec2(x + c, y + px(232)), b.rgb(0xd4c4a8), priceText);
            if (owned) {
                b.centred(b.f11b, ImVec2(x, bottom - px(36)), ImVec2(x + c, bottom), b.rgb(0x8fd48f), "IM BESITZ");
            } else {
                // The card number is part of the id, so no PushID is needed. The largest list ends
                // with "##g99999", which fits the buffer.
                char id[16];
                std::snprintf(id, sizeof id, "##g%zu", i);
                b.button(id, ImVec2(x + px(16), bottom - px(36)), ImVec2(c - px(32), px(26)), b.f11b, "KAUFEN", true);
            }
        }
    // Moves the cursor below the whole grid, counting the rows that were not laid out.
    ImGui::SetCursorScreenPos(ImVec2(kOriginX, top + static_cast<float>(rows) * pitch));
}

void bareFrame(View v, const json& page) {
    // Must come before beginScreen(): the first call opens a frame of its own, and frames cannot
    // be nested.
    Bare& b = bare();
    beginScreen();
    ImGui::PushID("marktplatz");
    // Fetched in each frame after the screen is open, since it belongs to the window current at
    // that moment. bareTop and the views draw into it until they swap in a child's list.
    b.dl = ImGui::GetWindowDrawList();
    const char* category = v.kind == ViewKind::Shop ? "gold_waffen" : v.kind == ViewKind::Gladiators ? "gladiatoren" : "items";
    const float top = bareTop(b, v.kind == ViewKind::Auctions, category);
    switch (v.kind) {
    case ViewKind::Shop: bareShop(b, page, top); break;
    case ViewKind::Auctions: bareAuctions(b, page, top); break;
    case ViewKind::Depot: bareDepot(b, page, top); break;
    case ViewKind::Gladiators: bareGladiators(b, page, top); break;
    }
    ImGui::PopID();
    endScreen();
}

// ---- The check and the benchmarks

// Both frames drawn a few times (child windows and fonts settle), then their counts.
std::string countsDiffer(View v) {
    Ours ours(v);
    for (int i = 0; i < 3; ++i) ours.frame();
    const benchui::DrawCounts o = benchui::drawCounts();
    const json page = replyFor(v);
    for (int i = 0; i < 3; ++i) bareFrame(v, page);
    return benchui::countsDiffer(o, benchui::drawCounts());
}

void BM_MarketFrame(benchmark::State& state, View v) {
    setUp();
    // The check uses a page of its own, so the one timed below starts fresh and gets three frames
    // to settle. Building the reply and parsing it happen before timeFrames and are not in the
    // figure.
    if (benchui::skippedAsUnlike(state, countsDiffer(v))) return;
    Ours ours(v);
    for (int i = 0; i < 3; ++i) ours.frame();
    benchui::timeFrames(state, [&] { ours.frame(); });
}

void BM_BareMarketFrame(benchmark::State& state, View v) {
    setUp();
    if (benchui::skippedAsUnlike(state, countsDiffer(v))) return;
    // Built once, outside the timed part. The timed frames still look up the members in it again
    // each time, as the comparison requires.
    const json page = replyFor(v);
    for (int i = 0; i < 3; ++i) bareFrame(v, page);
    benchui::timeFrames(state, [&] { bareFrame(v, page); });
}

// Registers both benchmarks for a view under the same name, so their rows can be paired. The view
// must be passed in parentheses, because the commas inside its braces would otherwise split the
// macro's arguments. "min" adds a row computed by fastest over the repetitions.
#define MARKET_FRAME(name, view)                                                                                                  \
    BENCHMARK_CAPTURE(BM_MarketFrame, name, view)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);           \
    BENCHMARK_CAPTURE(BM_BareMarketFrame, name, view)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest)
MARKET_FRAME(shop_200, (View{ViewKind::Shop, 200}));
MARKET_FRAME(shop_100000, (View{ViewKind::Shop, 100000}));
MARKET_FRAME(auctions_500, (View{ViewKind::Auctions}));
MARKET_FRAME(depot_300, (View{ViewKind::Depot, 300}));
MARKET_FRAME(depot_20000, (View{ViewKind::Depot, 20000}));
MARKET_FRAME(gladiators_40, (View{ViewKind::Gladiators, 40}));
MARKET_FRAME(gladiators_100000, (View{ViewKind::Gladiators, 100000}));

// ---- A 1 MB reply

const std::string& bigReply() {
    static const std::string body = [] {
        int rows = 1000;
        std::string text = shopReply(rows).dump();
        while (text.size() < (1u << 20)) text = shopReply(rows += 500).dump();
        return text;
    }();
    return body;
}

// As a finished page load reaches the page: through the request slot's poll.
void BM_MarketTakeReply(benchmark::State& state) {
    App app(ClientConfig{});
    MarketPage page(app);
    // The view asked for and the view shown are the same (both the defaults), so no further load follows.
    page.category.clear();
    for (auto _ : state) {
        std::promise<HttpResponse> reply;
        // The promise is fulfilled before the page sees the future, so poll() finds a finished
        // request and no waiting is timed. The body is copied into the response in each round,
        // matched by the string copy in BM_BareReplyParse.
        reply.set_value(HttpResponse{200, bigReply(), "", "application/json"});
        page.pending.emplace(reply.get_future());
        // Marks the request as a page load and not an action. Both fields have to be set before
        // poll().
        page.pendingIsAction = false;
        page.poll();
    }
    // Guards against timing a poll that did nothing: the page must be loaded, no request may be
    // left pending, and the items must have arrived. It runs after the loop, outside the timing.
    if (!page.loaded || page.pending || list(page.page, "items").size() < 1000) state.SkipWithError("the reply was not taken");
    state.counters["bytes"] = static_cast<double>(bigReply().size());
}
BENCHMARK(BM_MarketTakeReply)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_BareReplyParse(benchmark::State& state) {
    for (auto _ : state) {
        std::string body = bigReply();  // the reply's bytes are a fresh string there too
        // DoNotOptimize keeps the parsed value from being discarded as unused. Its destruction is
        // part of the timed round.
        benchmark::DoNotOptimize(json::parse(body));
    }
}
BENCHMARK(BM_BareReplyParse)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// ---- The shop frame's member reads

const json& shopPage() {
    static const json page = shopReply(200);
    return page;
}

// The order and kind of these reads must stay in step with BM_BareReads, or the ratio between the
// two means nothing. Each read goes into the sum, which is handed to DoNotOptimize so that the
// calls cannot be dropped.
void BM_MarketReaders(benchmark::State& state) {
    const json& page = shopPage();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const json& item : market::pageJsonArray(page, "items")) {
            sum += market::pageJsonBool(item, "gold");
            sum += static_cast<int64_t>(pageJsonString(item, "image").size() + pageJsonString(item, "name").size());
            sum += market::pageJsonIntOr(item, "stars", 0) + market::pageJsonIntOr(item, "stars_lit", 0);
            sum += static_cast<int64_t>(pageJsonString(item, "desc").size());
            for (const char* k : {"strength", "range", "defense"}) sum += market::pageJsonIntOr(item, k, 0);
            // price_base is missing on most rows and then adds 0.0, so the lookup of an absent key
            // is timed too. Row 1 adds 1237 + 1537 = 2774.
            sum += static_cast<int64_t>(market::pageJsonDoubleOr(item, "price", 0.0) + market::pageJsonDoubleOr(item, "price_base", 0.0));
            sum += market::pageJsonBool(item, "owned") + market::pageJsonBool(item, "buy_again") + market::pageJsonBool(item, "can_buy");
            sum += static_cast<int64_t>(pageJsonString(item, "confirm").size());
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_MarketReaders)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// The same reads as a find and a type test, the texts copied as the readers give them.
void BM_BareReads(benchmark::State& state) {
    const json& page = shopPage();
    auto b = [](const json& o, const char* k) {
        const auto it = o.find(k);
        return it != o.end() && it->is_boolean() && it->get<bool>();
    };
    // Goes through int32_t so that the value is narrowed to 32 bits before it is summed as 64.
    // Missing keys and other types give 0.
    auto i = [](const json& o, const char* k) {
        const auto it = o.find(k);
        return it != o.end() && it->is_number_integer() ? static_cast<int64_t>(static_cast<int32_t>(it->get<int64_t>())) : 0;
    };
    auto d = [](const json& o, const char* k) {
        const auto it = o.find(k);
        return it != o.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    // Returns a string, not a view, so the copying is part of the bare figure. The text() helper
    // above would avoid that and make the comparison unequal.
    auto s = [](const json& o, const char* k) {
        const auto it = o.find(k);
        return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    for (auto _ : state) {
        int64_t sum = 0;
        const auto it = page.find("items");
        if (it != page.end() && it->is_array())
            for (const json& item : *it) {
                sum += b(item, "gold");
                sum += static_cast<int64_t>(s(item, "image").size() + s(item, "name").size());
                sum += i(item, "stars") + i(item, "stars_lit");
                sum += static_cast<int64_t>(s(item, "desc").size());
                for (const char* k : {"strength", "range", "defense"}) sum += i(item, k);
                sum += static_cast<int64_t>(d(item, "price") + d(item, "price_base"));
                sum += b(item, "owned") + b(item, "buy_again") + b(item, "can_buy");
                sum += static_cast<int64_t>(s(item, "confirm").size());
            }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BareReads)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace
