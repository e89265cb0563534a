// CPU time of one headless frame (new frame, drawing, Render; no GPU) of the
// league page at 1920 wide: the card view with 50 cards, and the mercenary
// view with 12 gladiators and 100 history rows unfolded (on a display tall
// enough to show them all). Each beside a bare Dear ImGui frame issuing the
// same primitives from ready-made strings: the same rectangles, texts, clip
// rectangles, buttons, child region, combo and text field, without the JSON
// reads, translations and kit calls. Targets: under 1 ms, and within 1.5 times
// the bare frame.
#include "app/App.h"
#include "bench/support/HeadlessUi.h"
#include "pages/league/LeaguePage.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_stdlib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cfloat>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Two builders make fixed JSON replies, one with cards and one with mercenaries, and two pairs of
// benchmarks time a frame drawn from each. The page benchmarks parse the reply into a LeaguePage
// and time its draw call; the bare ones first flatten the same reply into plain strings and then
// time hand-placed ImGui calls made through Bare. Each benchmark sets up the context, prepares its
// data, draws two untimed frames and only then enters the timed loop. Content or geometry changed
// on one side has to be matched on the other, or the ratio between the two stops meaning anything.
constexpr float kWidth = 1051.0f;
// Both sides draw from this point: the page gets it as an argument, and the bare functions derive
// their coordinates from it.
const ImVec2 kOrigin(40.0f, 30.0f);

void setUp(float displayHeight) { benchui::bareContext(displayHeight); }

using benchui::frame;

// Takes 0xRRGGBB and splits it by shifts, because IM_COL32 wants separate channels: 0xffd700 gives
// 255, 215, 0. Alpha is passed apart and is opaque unless given.
ImU32 rgb(uint32_t c, int a = 255) {
    return IM_COL32((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, a);
}

// ---- The replies

json cardsReply() {
    json cards = json::array();
    // Only card 0 is active. Every fourth card (3, 7, up to 47) is not playable, which makes 12
    // locked cards and 38 with a button, so both drawing branches are timed.
    for (int i = 0; i < 50; ++i)
        cards.push_back({{"active", i == 0},
                         {"playable", i % 4 != 3},
                         {"image", "assets/images/liga/card" + std::to_string(i % 7) + ".webp"},
                         {"level_text", "Level " + std::to_string(i) + " - " + std::to_string(i + 10)},
                         {"name", "Arena Nummer " + std::to_string(i)},
                         {"desc", {"Kisten, Kreaturen und andere Gladiatoren.", "Offen bis 22:00.", "Nur für die Mutigen."}},
                         {"footer", std::to_string(i * 3) + " Gladiatoren in der Arena"},
                         {"status", "AB LEVEL 30"},
                         {"enter", i + 1}});
    return {{"ok", true}, {"view", "gladiator"}, {"subheader", "GLADIATOREN-ARENA: Liga 3"}, {"cards", cards}};
}

// The values vary with the index so that the branches of the drawing are reached: train_level runs
// 0, 1, 2 and repeats, with a bonus of 0, 2.5 or 5, and only gladiator 5 is busy. In the arenas
// entry the inner brace pairs become objects and the outer braces an array of two of them.
json mercenaryReply() {
    json chars = json::array();
    for (int i = 0; i < 12; ++i)
        chars.push_back({{"id", 100 + i},
                         {"name", "Gladiator " + std::to_string(i)},
                         {"image", "assets/images/chars/g" + std::to_string(i) + ".webp"},
                         {"level", 5 + i},
                         {"train_level", i % 3},
                         {"train_max", 5},
                         {"train_bonus", 2.5 * (i % 3)},
                         {"train_cost", {{"gold", 3}, {"silver", 1500}, {"platin", 1}, {"stahlerz", 4}}},
                         {"can_train", true},
                         {"busy", i == 5},
                         {"league", "Gladiatoren-Liga 3"},
                         {"arenas", {{{"id", 12}, {"name", "Arena von Ostrum"}}, {{"id", 14}, {"name", "Sandgrube"}}}}});
    json history = json::array();
    // Names repeat after twelve rows, matching the twelve gladiators above. Rows 0, 3, 6 and so on
    // are cancelled, 34 of the 100, so both status colours occur.
    for (int i = 0; i < 100; ++i)
        history.push_back({{"when", "12.03. 18:00 - 19:00"},
                           {"duration", "1 Std."},
                           {"char_name", "Gladiator " + std::to_string(i % 12)},
                           {"reward_name", "Gladiator 0"},
                           {"hunt", "Kisten (Silber)"},
                           {"arena", "Arena von Ostrum"},
                           {"status", i % 3 == 0 ? "Abgebrochen" : "Abgeschlossen"}});
    // The bare panel writes these budget values out as literals, including the 83 percent as a
    // factor of 0.83, so a change here has to be repeated there.
    return {{"ok", true},
            {"view", "soeldner"},
            {"title", "Söldner Anheuern"},
            {"sub", "Wähle einen Söldner, schicke ihn auf die Jagd"},
            {"budget",
             {{"label", "Söldner-Zeit heute"}, {"value", "2,5 Std."}, {"total", " / 3 Std."}, {"pct", 83},
              {"hint", "Die Söldner-Zeit füllt sich jeden Tag um 00:00 wieder auf."}, {"can_start", true}, {"hours_max", 3},
              {"duration_hint", "0,5 bis 3 Stunden"}}},
            {"chars", chars},
            {"history", history}};
}

// ---- Bare drawing: the page's primitives from ready-made strings

struct Bare {
    // Both pointers belong to ImGui. The draw list is that of the window current when the Bare is
    // built, so a child region needs a Bare of its own.
    ImDrawList* dl = nullptr;
    ImFont* font = nullptr;

    void text(float size, ImVec2 pos, ImU32 col, const std::string& s) const {
        dl->AddText(font, size, pos, col, s.data(), s.data() + s.size());
    }
    // Measures the text on one line (no width limit, no wrapping) and halves the space left over.
    // In a box from 0 to 100 a text 40 wide starts at 30; one 140 wide starts at -20 and sticks
    // out on both sides, which is why some callers push a clip rectangle first.
    void centred(float size, ImVec2 min, ImVec2 max, ImU32 col, const std::string& s) const {
        const ImVec2 t = font->CalcTextSizeA(size, FLT_MAX, 0.0f, s.data(), s.data() + s.size());
        text(size, ImVec2(min.x + (max.x - min.x - t.x) * 0.5f, min.y + (max.y - min.y - t.y) * 0.5f), col, s);
    }
    // Here pos.x is the right edge of the text, not its start: the measured width is subtracted
    // before drawing.
    void right(float size, ImVec2 pos, ImU32 col, const std::string& s) const {
        const ImVec2 t = font->CalcTextSizeA(size, FLT_MAX, 0.0f, s.data(), s.data() + s.size());
        text(size, ImVec2(pos.x - t.x, pos.y), col, s);
    }
    // The outline is added after the fill, since later primitives in a draw list cover earlier
    // ones.
    void box(ImVec2 min, ImVec2 max, ImU32 fill, ImU32 frame, float thickness = 1.0f) const {
        dl->AddRectFilled(min, max, fill);
        dl->AddRect(min, max, frame, 0.0f, 0, thickness);
    }
    // The corner colours go clockwise from the top left, so giving top twice and then bottom twice
    // makes a vertical gradient.
    void gradient(ImVec2 min, ImVec2 max, ImU32 top, ImU32 bottom) const {
        dl->AddRectFilledMultiColor(min, max, top, top, bottom, bottom);
    }
    // The invisible button does the hit test and layout, and the look is painted over the same
    // rectangle. The id is separate from the label, so buttons with equal ids must sit under
    // different PushID scopes.
    bool button(const char* id, ImVec2 pos, ImVec2 size, float fontSize, const std::string& label) const {
        ImGui::SetCursorScreenPos(pos);
        const bool clicked = ImGui::InvisibleButton(id, size);
        const ImVec2 max(pos.x + size.x, pos.y + size.y);
        gradient(pos, max, rgb(0x3d2010), rgb(0x1d1007));
        dl->AddRect(pos, max, rgb(0x7a5e1a), 2.0f);  // the kit's buttons have round corners
        centred(fontSize, pos, max, rgb(0xffd700), label);
        return clicked;
    }
    // The page's wrapped cells: ImGui's own wrapping under a clip rectangle.
    void wrapped(float size, ImVec2 pos, float wrap, ImU32 col, const std::string& s, ImVec4 clip) const {
        // The wrap width breaks the lines, while the clip rectangle lets ImGui cut glyphs on the
        // CPU. ImGui reads the rectangle during this call, so pointing at the by-value parameter
        // is enough.
        dl->AddText(font, size, pos, col, s.data(), s.data() + s.size(), wrap, &clip);
    }
};

// The tab loop and the width division both use a literal 5, so they must change together with this
// list.
const char* const kTabs[] = {"GLADIATOREN-LIGEN", "CLAN-LIGEN", "MISSIONEN", "TURNIER", "SÖLDNER"};

// Draws the strip shared by both bare views. Each of the five tabs is 1051 / 5 = 210.2 wide, with
// dividers after the first four only. One tab gets the highlight fill whichever view is drawn. The
// tabs share one button label, so the pushed index is what keeps their ids distinct.
void bareTabsAndHeader(Bare& b, const std::string& subheader) {
    const float x0 = kOrigin.x, y0 = kOrigin.y;
    b.dl->AddRect(kOrigin, ImVec2(x0 + kWidth, y0 + 26), rgb(0x3a2818));
    const float tab = kWidth / 5.0f;
    for (int i = 0; i < 5; ++i) {
        const ImVec2 min(x0 + tab * static_cast<float>(i), y0), max(min.x + tab, y0 + 26);
        if (i == 0) b.dl->AddRectFilled(min, max, rgb(0x462812, 70));
        if (i < 4) b.dl->AddLine(ImVec2(max.x, y0), ImVec2(max.x, y0 + 26), rgb(0x4a3020));
        b.centred(9, min, max, rgb(0x1a1208), kTabs[i]);
        ImGui::PushID(i);
        ImGui::SetCursorScreenPos(min);
        ImGui::InvisibleButton("##liga-tab", ImVec2(tab, 26));
        ImGui::PopID();
    }
    b.gradient(ImVec2(x0, y0 + 30), ImVec2(x0 + kWidth, y0 + 50), rgb(0x5a2010), rgb(0x3a1208));
    b.dl->AddRect(ImVec2(x0, y0 + 30), ImVec2(x0 + kWidth, y0 + 50), rgb(0x2a1008));
    b.centred(10, ImVec2(x0, y0 + 30), ImVec2(x0 + kWidth, y0 + 50), rgb(0xf0d9a0), subheader);
}

// One card with its strings already built, so that the timed frame does no JSON access. The label
// holds either the button text or the lock text, depending on playable.
struct BareCard {
    bool active, playable;
    std::string name, level, footer, label;
    std::vector<std::string> desc;
};

void bareCards(const std::vector<BareCard>& cards) {
    Bare b{ImGui::GetWindowDrawList(), ImGui::GetFont()};
    bareTabsAndHeader(b, "GLADIATOREN-ARENA: Liga 3");
    const float x0 = kOrigin.x, y = kOrigin.y + 56;
    b.box(ImVec2(x0, y), ImVec2(x0 + kWidth, y + 420), rgb(0x312114), rgb(0x6a4028));
    ImGui::SetCursorScreenPos(ImVec2(x0 + 8, y + 8));
    // The child background is made transparent so the panel box drawn just before stays visible.
    // The push is undone after EndChild, outside the if, so the style stack balances on either
    // path.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    if (ImGui::BeginChild("##liga-list", ImVec2(kWidth - 16, 404), false, ImGuiWindowFlags_AlwaysVerticalScrollbar)) {
        // The child window has its own draw list, which carries its clipping and scrolling;
        // drawing through b here would put the cards into the parent's list.
        Bare c{ImGui::GetWindowDrawList(), b.font};
        int index = 0;
        for (const BareCard& card : cards) {
            ImGui::PushID(index++);
            // The cursor position already includes the child's scroll offset, and the available
            // width already leaves out the scrollbar, so the card's rectangle follows from these
            // two alone.
            const ImVec2 c0 = ImGui::GetCursorScreenPos();
            const ImVec2 c1(c0.x + ImGui::GetContentRegionAvail().x, c0.y + 100);
            c.box(c0, c1, rgb(0x0d0805, 235), rgb(card.active ? 0x8b6914 : 0x4a3b2a), card.active ? 2.0f : 1.0f);
            const ImVec2 im0(c0.x + 4, c0.y + 8), im1(im0.x + 118, im0.y + 80);
            c.box(im0, im1, rgb(0x000000), rgb(0x333333));
            c.dl->AddRectFilled(ImVec2(im0.x, im1.y - 16), im1, rgb(0x000000, 184));
            c.centred(9, ImVec2(im0.x, im1.y - 16), im1, rgb(0xf0e6d4), card.level);
            const float tx = im1.x + 8;
            c.text(13, ImVec2(tx, c0.y + 6), rgb(card.active ? 0xffcc00 : 0xd4af37), card.name);
            // Passing true intersects with the child's own clip rectangle; without it, a card
            // scrolled partly out could paint text outside the list. The area is 46 high and the
            // three description lines start at offsets 24, 34 and 44 in the card.
            c.dl->PushClipRect(ImVec2(tx, c0.y + 24), ImVec2(c1.x - 8, c1.y - 30), true);
            float ly = c0.y + 24;
            for (const std::string& line : card.desc) {
                c.text(10, ImVec2(tx, ly), rgb(0xc9b896), line);
                ly += 10;
            }
            c.dl->PopClipRect();
            const ImVec2 bt(c1.x - 118, c1.y - 28);
            // Ends 6 pixels before the button, so a long footer is cut off and does not run under
            // it.
            c.dl->PushClipRect(ImVec2(tx, bt.y), ImVec2(bt.x - 6, bt.y + 22), true);
            c.text(10, ImVec2(tx, bt.y + 4), rgb(0xb85c3a), card.footer);
            c.dl->PopClipRect();
            // Only playable cards submit an item that takes input; a locked card gets a plain box
            // and clipped text in the same place.
            if (card.playable) {
                c.button("##los", bt, ImVec2(110, 24), 9, card.label);
            } else {
                c.box(bt, ImVec2(bt.x + 110, bt.y + 24), rgb(0x1a1410), rgb(0x444444));
                c.dl->PushClipRect(bt, ImVec2(bt.x + 110, bt.y + 24), true);
                c.centred(8, bt, ImVec2(bt.x + 110, bt.y + 24), rgb(0x888888), card.label);
                c.dl->PopClipRect();
            }
            // Puts the next card 106 below this one, 100 for the card and 6 for the gap. The loop
            // issues the calls for all 50 cards, though the region is only 404 high.
            ImGui::SetCursorScreenPos(ImVec2(c0.x, c1.y + 6));
            ImGui::PopID();
        }
    }
    // ImGui requires EndChild whatever BeginChild returned, so it stands outside the if.
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// Parallel arrays: names, levels and busy share the gladiator index, rows and statusColours the
// history index, and each group must keep equal lengths. The hours string is the text field's
// buffer and has to outlive the frame, which is why the drawing function takes this struct by
// non-const reference.
struct BareMercenaries {
    std::vector<std::string> names, levels;
    std::vector<bool> busy;
    std::vector<std::array<std::string, 7>> rows;
    std::vector<ImU32> statusColours;
    std::string hours = "1";
};

void bareMercenaries(BareMercenaries& m) {
    Bare b{ImGui::GetWindowDrawList(), ImGui::GetFont()};
    bareTabsAndHeader(b, "GLADIATOREN-ARENA:");
    const float x = kOrigin.x, w = kWidth;
    // From here y is a running top edge: each block draws relative to it and then advances it by
    // its own height plus a gap, so changing one height means changing the step after it.
    float y = kOrigin.y + 56;
    b.dl->AddRect(ImVec2(x, y), ImVec2(x + w, y + 64), rgb(0x8a5030));
    b.box(ImVec2(x + 10, y + 8), ImVec2(x + 58, y + 56), rgb(0x1a0d00), rgb(0x5e4b35), 2.0f);
    b.text(14, ImVec2(x + 70, y + 12), rgb(0xf0e0c0), "SÖLDNER ANHEUERN");
    b.text(11, ImVec2(x + 70, y + 34), rgb(0xe8dcc4), "Wähle einen Söldner, schicke ihn auf die Jagd");
    y += 70;
    b.box(ImVec2(x, y), ImVec2(x + w, y + 72), rgb(0x312114), rgb(0x6a4028));
    b.text(11, ImVec2(x + 12, y + 8), rgb(0xf0d9a0), "Söldner-Zeit heute");
    b.right(11, ImVec2(x + w - 12, y + 8), rgb(0xffcc00), "2,5 Std. / 3 Std.");
    b.box(ImVec2(x + 12, y + 30), ImVec2(x + w - 12, y + 40), rgb(0x3d2814), rgb(0x2b1509));
    b.gradient(ImVec2(x + 12, y + 30), ImVec2(x + 12 + (w - 24) * 0.83f, y + 40), rgb(0xc9a96a), rgb(0x8b6914));
    b.text(10, ImVec2(x + 12, y + 46), rgb(0xc8b090), "Die Söldner-Zeit füllt sich jeden Tag um 00:00 wieder auf.");
    y += 80;
    b.text(12, ImVec2(x, y), rgb(0xf0d9a0), "Söldner wählen");
    y += 18;
    b.text(10, ImVec2(x, y), rgb(0xc9b896), "Dieser Gladiator geht auf die Mission.");
    y += 18;
    // A tile is 124 wide with a gap of 6. Adding 6 to the width accounts for the last tile needing
    // no gap: (1051 + 6) / 130 gives 8 columns. The minimum of 1 keeps the modulo and divisions
    // below from dividing by zero on a narrow width.
    const int columns = std::max(1, static_cast<int>((w + 6) / 130));
    for (size_t i = 0; i < m.names.size(); ++i) {
        const ImVec2 t0(x + static_cast<float>(static_cast<int>(i) % columns) * 130,
                        y + static_cast<float>(static_cast<int>(i) / columns) * 92);
        const ImVec2 t1(t0.x + 124, t0.y + 86);
        b.box(t0, t1, rgb(0x24160e), rgb(i == 0 ? 0xf0d090 : 0x4a3b2a), i == 0 ? 2.0f : 1.0f);
        b.centred(10, ImVec2(t0.x, t0.y + 54), ImVec2(t1.x, t0.y + 68), rgb(0xf0e0c0), m.names[i]);
        b.centred(9, ImVec2(t0.x, t0.y + 68), t1, rgb(0xc9b896), m.levels[i]);
        // A busy gladiator gets a dark banner, and the continue skips the button, so the tile
        // takes no clicks.
        if (m.busy[i]) {
            b.dl->AddRectFilled(t0, ImVec2(t1.x, t0.y + 16), rgb(0x000000, 160));
            b.centred(8, t0, ImVec2(t1.x, t0.y + 16), rgb(0xffb070), "IM EINSATZ");
            continue;
        }
        ImGui::PushID(static_cast<int>(i));
        ImGui::SetCursorScreenPos(t0);
        ImGui::InvisibleButton("##char", ImVec2(124, 86));
        ImGui::PopID();
    }
    // Division rounded up: 12 tiles in 8 columns give (12 + 7) / 8 = 2 rows, so y moves on by 2 *
    // 92 + 6 = 190.
    const int rows = (static_cast<int>(m.names.size()) + columns - 1) / columns;
    y += static_cast<float>(rows) * 92 + 6;
    b.box(ImVec2(x, y), ImVec2(x + w, y + 52), rgb(0x312114), rgb(0x6a4028));
    b.text(11, ImVec2(x + 10, y + 8), rgb(0xe8dcc4), "Training 0 / 5    Sammelbonus +0.0 %");
    b.text(11, ImVec2(x + 10, y + 26), rgb(0xc9b896), "Nächstes Upgrade: 3 Gold, 1500 Silber, 1 Platin, 4 Stahlerz");
    b.button("##train", ImVec2(x + w - 190, y + 14), ImVec2(176, 24), 9, "TRAINING VERBESSERN");
    y += 60;
    b.text(12, ImVec2(x, y), rgb(0xf0d9a0), "Söldner vorbereiten");
    y += 22;
    const char* chips[] = {"KISTEN", "SP", "SILBER", "GOLD"};
    for (int i = 0; i < 4; ++i) {
        // Lays the four chips out two by two: remainder picks the column, quotient the row, so
        // chip 3 sits at offset 94, 30. Chips 0 and 2 are drawn as selected.
        const ImVec2 c0(x + static_cast<float>(i % 2) * 94, y + static_cast<float>(i / 2) * 30), c1(c0.x + 88, c0.y + 24);
        ImGui::SetCursorScreenPos(c0);
        ImGui::PushID(i);
        ImGui::InvisibleButton("##chip", ImVec2(88, 24));
        ImGui::PopID();
        if (i % 2 == 0) b.dl->AddRectFilled(c0, c1, rgb(0x5a3018));
        b.dl->AddRect(c0, c1, rgb(i % 2 == 0 ? 0xf0d090 : 0x4a3b2a));
        b.centred(10, c0, c1, rgb(0xf0e0c0), chips[i]);
    }
    y += 60;
    b.text(11, ImVec2(x, y), rgb(0xc8b090), "Beute für Gladiator");
    y += 18;
    float cx = x;
    for (size_t i = 0; i < m.names.size(); ++i) {
        // Starts a new line when a 110 wide entry would pass the right edge. Offsets grow by 114,
        // so the ninth entry at 912 still fits below the limit of 941 and the tenth wraps. The
        // first test keeps the first entry of a line from wrapping, however narrow the panel;
        // comparing floats works since cx is set to exactly x.
        if (cx != x && cx > x + w - 110) {
            y += 26;
            cx = x;
        }
        const ImVec2 c0(cx, y), c1(cx + 110, y + 22);
        if (i == 0) b.dl->AddRect(c0, c1, rgb(0xf0d090));
        b.dl->PushClipRect(c0, c1, true);
        b.text(10, ImVec2(cx + 4, y + 3), rgb(i == 0 ? 0xffcc00 : 0xe8dcc4), m.names[i]);
        b.dl->PopClipRect();
        ImGui::SetCursorScreenPos(c0);
        ImGui::PushID(static_cast<int>(100 + i));
        ImGui::InvisibleButton("##rew", ImVec2(110, 22));
        ImGui::PopID();
        cx += 114;
    }
    y += 30;
    b.text(11, ImVec2(x, y), rgb(0xc8b090), "Arena  ·  Gladiatoren-Liga 3");
    y += 18;
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    ImGui::SetNextItemWidth(280);
    // EndCombo may only be called when BeginCombo returned true. The preview is empty because the
    // arena name is drawn over the closed combo just below.
    if (ImGui::BeginCombo("##merc-arena", "")) ImGui::EndCombo();
    b.text(11, ImVec2(x + 4, y + 3), ImGui::GetColorU32(ImGuiCol_Text), "Arena von Ostrum");
    y += 32;
    b.text(11, ImVec2(x, y), rgb(0xc8b090), "Einsatzdauer (Stunden)");
    y += 18;
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    ImGui::SetNextItemWidth(80);
    ImGui::InputText("##merc-hours", &m.hours);
    b.text(10, ImVec2(x + 90, y + 2), rgb(0xc9b896), "0,5 bis 3 Stunden");
    y += 32;
    b.button("##send", ImVec2(x, y), ImVec2(200, 28), 11, "SÖLDNER LOSSCHICKEN");
    y += 44;
    b.gradient(ImVec2(x, y), ImVec2(x + w, y + 28), rgb(0x6b4a2a), rgb(0x4a3018));
    b.dl->AddRect(ImVec2(x, y), ImVec2(x + w, y + 28), rgb(0x2b1509), 0.0f, 0, 2.0f);
    b.text(11, ImVec2(x + 12, y + 6), rgb(0xf0e6c8), "VERLAUF");
    b.right(11, ImVec2(x + w - 12, y + 6), rgb(0xf0e6c8), "-");
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    ImGui::InvisibleButton("##hist", ImVec2(w, 28));
    y += 28;
    // The seven column shares add up to 1.00, so the columns fill the width exactly. Headers and
    // row cells use the same order as this array.
    const float shares[] = {0.20f, 0.10f, 0.13f, 0.13f, 0.18f, 0.14f, 0.12f};
    const char* headers[] = {"ZEITRAUM", "DAUER", "SÖLDNER", "BEUTE FÜR", "JAGD", "ARENA", "STATUS"};
    // Kept for the outline at the end, which can only be drawn once the rows have moved y to the
    // table's bottom.
    const float top = y;
    b.gradient(ImVec2(x, y), ImVec2(x + w, y + 22), rgb(0x6b4a2a), rgb(0x4a3018));
    float left = x;
    for (int c = 0; c < 7; ++c) {
        b.text(9, ImVec2(left + 4, y + 4), rgb(0xf0e6c8), headers[c]);
        left += shares[c] * w;
    }
    y += 22;
    // Submits every row without skipping any that lie off screen. With 100 rows of 36 the table
    // ends at 4472, inside the tall display that the mercenary benchmarks set up.
    for (size_t r = 0; r < m.rows.size(); ++r) {
        b.dl->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + 36), rgb(r % 2 == 0 ? 0x312114 : 0x3a2618));
        b.dl->AddLine(ImVec2(x, y + 35), ImVec2(x + w, y + 35), rgb(0x6a4028));
        left = x;
        for (int c = 0; c < 7; ++c) {
            const float right = left + shares[c] * w;
            // Each cell is inset by 3 at the sides and 2 above and below. The same rectangle goes
            // to the draw list and again to wrapped, so text needing more lines than the row holds
            // is cut at the cell. Only the last column takes the row's status colour.
            b.dl->PushClipRect(ImVec2(left + 3, y + 2), ImVec2(right - 3, y + 34), true);
            b.wrapped(9, ImVec2(left + 4, y + 4), shares[c] * w - 8, c == 6 ? m.statusColours[r] : rgb(0xe8dcc4), m.rows[r][c],
                      ImVec4(left + 3, y + 2, right - 3, y + 34));
            b.dl->PopClipRect();
            left = right;
        }
        y += 36;
    }
    b.dl->AddRect(ImVec2(x, top), ImVec2(x + w, y), rgb(0x6a4028));
}

// ---- Benchmarks

void BM_LeagueCardFrame(benchmark::State& state) {
    setUp(1080.0f);
    // The app is declared before the page built on it, so it is destroyed after the page.
    App app(ClientConfig{});
    LeaguePage page(app);
    page.parseResponse(cardsReply());
    auto draw = [&] { page.draw(kOrigin, kWidth); };
    // Two frames outside the loop absorb first-use work, such as ImGui creating its windows, so
    // that it does not count towards the measured time.
    frame(draw);
    frame(draw);
    for (auto _ : state) frame(draw);
}
BENCHMARK(BM_LeagueCardFrame)->Unit(benchmark::kMicrosecond);

void BM_BareCardFrame(benchmark::State& state) {
    setUp(1080.0f);
    std::vector<BareCard> cards;
    const json reply = cardsReply();
    // The reply is const, so operator[] cannot add a missing key: every key read here must exist
    // in the builder's reply.
    for (const json& c : reply["cards"]) {
        // The label is settled here, before timing, and so is the dash put before each description
        // line.
        BareCard b{c["active"], c["playable"], c["name"], c["level_text"], c["footer"], c["playable"] ? "LOS GEHTS" : "AB LEVEL 30", {}};
        for (const json& line : c["desc"]) b.desc.push_back("- " + line.get<std::string>());
        cards.push_back(std::move(b));
    }
    auto draw = [&] { bareCards(cards); };
    frame(draw);
    frame(draw);
    for (auto _ : state) frame(draw);
}
BENCHMARK(BM_BareCardFrame)->Unit(benchmark::kMicrosecond);

// Tall enough for the whole panel with its 100 rows, so every row is drawn.
constexpr float kTallDisplay = 5200.0f;

void BM_LeagueMercenaryFrame(benchmark::State& state) {
    setUp(kTallDisplay);
    App app(ClientConfig{});
    LeaguePage page(app);
    // Selects the same view the reply names, before the reply is parsed.
    page.view = "soeldner";
    page.parseResponse(mercenaryReply());
    // Unfolds the history, so that its 100 rows are part of the timed frame as they are in the
    // bare one.
    page.historyOpen = true;
    auto draw = [&] { page.draw(kOrigin, kWidth); };
    frame(draw);
    frame(draw);
    for (auto _ : state) frame(draw);
}
BENCHMARK(BM_LeagueMercenaryFrame)->Unit(benchmark::kMicrosecond);

void BM_BareMercenaryFrame(benchmark::State& state) {
    setUp(kTallDisplay);
    BareMercenaries m;
    const json reply = mercenaryReply();
    for (const json& c : reply["chars"]) {
        m.names.push_back(c["name"]);
        // Adds the training level only from 1 upwards: gladiator 0 becomes "Lvl 5" and gladiator 1
        // becomes "Lvl 6  T1".
        m.levels.push_back("Lvl " + std::to_string(c["level"].get<int>()) +
                           (c["train_level"].get<int>() >= 1 ? "  T" + std::to_string(c["train_level"].get<int>()) : ""));
        m.busy.push_back(c["busy"]);
    }
    for (const json& h : reply["history"]) {
        // The field order must follow the column headers in bareMercenaries, since cells are
        // matched by position only.
        m.rows.push_back({h["when"], h["duration"], h["char_name"], h["reward_name"], h["hunt"], h["arena"], h["status"]});
        // Pushed once per row, in step with rows, and resolved to a colour now so the frame
        // compares no strings.
        m.statusColours.push_back(h["status"] == "Abgebrochen" ? rgb(0xff9999) : rgb(0xc8b090));
    }
    auto draw = [&] { bareMercenaries(m); };
    frame(draw);
    frame(draw);
    for (auto _ : state) frame(draw);
}
BENCHMARK(BM_BareMercenaryFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
