// The mercenary view of the league page: the form's reconciliation with a new
// reply, and the panel from its header down to the contract history.
//
// [SECTION] Drawing pieces
// [SECTION] Reconciliation
// [SECTION] Panel
// [SECTION] Gladiators and training
// [SECTION] Send-out form
// [SECTION] History
#include "pages/league/LeagueDraw.h"

#include "ui/Draw.h"
#include "ui/Translate.h"

#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace league;

// [SECTION] Drawing pieces

namespace league {

// The canvas is const, so its y stays put: the caller draws its text over the panel and then moves
// c.y itself, by the height plus the gap it wants (48 and then 56 for the locked notice, 32 and 32
// for the empty history).
void drawMercPanel(const LeaguePage::MercCanvas& c, float height) {
    const ImVec2 min(c.x, c.y), max(c.x + c.w, c.y + px(height));
    c.dl->AddRectFilled(min, max, rgbColor(0x312114));
    strokeRect(c.dl, min, max, rgbColor(0x6a4028), 0.0f, 0, px(1));
}

// The caller owns the choice: it passes the selected state in, stores the new value when the
// result is true, and moves c.y once after a whole row of chips. The ids within a row must differ,
// because ImGui tells the hit areas apart by them.
bool mercChip(const LeaguePage::MercCanvas& c, const char* id, const char* label, bool selected, float leftX, bool enabled) {
    const ImVec2 min(leftX, c.y), size(px(88), px(24));
    const ImVec2 max(min.x + size.x, min.y + size.y);
    const bool clicked = invisibleButtonAt(id, min, size, nullptr, enabled);
    if (selected) c.dl->AddRectFilled(min, max, rgbColor(0x5a3018));
    strokeRect(c.dl, min, max, rgbColor(selected ? 0xf0d090 : 0x4a3b2a), 0.0f, 0, 1.0f);
    FontScope font(10, true);
    drawTextCentered(c.dl, min, max, rgbColor(0xf0e0c0), label);
    return clicked;
}

// leftX, top and width are already pixels, while the height of 58 and the insets are layout units.
// The value is given the width less 20 units, ten on each side, and a lower limit 4 units above
// the frame.
void drawMercStat(ImDrawList* dl, float leftX, float top, float width, const std::string& title, const std::string& value) {
    const ImVec2 min(leftX, top), max(leftX + width, top + px(58));
    dl->AddRectFilled(min, max, rgbColor(0x000000, 80));
    strokeRect(dl, min, max, rgbColor(0x6a4028), 0.0f, 0, 1.0f);
    {
        FontScope font(10, true);
        drawText(dl, ImVec2(leftX + px(10), top + px(8)), rgbColor(0xc8b090), toUpperUtf8(title));
    }
    FontScope font(13, true);
    drawWrappedText(dl, ImVec2(leftX + px(10), top + px(26)), width - px(20), max.y - px(4), rgbColor(0xffcc00), value);
}

bool mercButton(const char* id, ImVec2 pos, ImVec2 size, const char* label, bool enabled) {
    bool hovered = false;
    // The hit test comes before the painting because its hover result picks the gradient. The
    // label is drawn last so that it lies on top of the fill.
    const bool clicked = invisibleButtonAt(id, pos, size, &hovered, enabled);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max(pos.x + size.x, pos.y + size.y);
    if (hovered) fillGradientV(dl, pos, max, rgbColor(0x8a3020), rgbColor(0x521408));
    else fillGradientV(dl, pos, max, rgbColor(0x6b2010), rgbColor(0x3d1008));
    strokeRect(dl, pos, max, rgbColor(0x2b1509), 0.0f, 0, px(2));
    FontScope font(10, true);
    drawTextCentered(dl, pos, max, rgbColor(0xf0e6d4), label);
    return clicked;
}

// Formats into a stack buffer first and falls back to a string of the exact size, so the length of
// the result is not limited. The format must take one double; any other conversion would be
// undefined behaviour in snprintf. A formatting error gives an empty string.
std::string formatDouble(const char* format, double value) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n < 0) return {};
    // snprintf returns the length without the terminator, so 63 characters still fit into the 64
    // bytes, while 64 would lose their last one and go to the second pass.
    if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
    // One character more than the text, because snprintf also writes a terminator; the resize
    // below drops it again. With "%.1f" the value 1e300 needs 303 characters, so this buffer gets
    // 304.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, value);
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace league

namespace {

// The font scope lives for this one call, so size and weight do not carry over to the next text.
void textAt(ImDrawList* dl, float x, float y, float size, bool bold, uint32_t rgb, const std::string& text) {
    FontScope font(size, bold);
    drawText(dl, ImVec2(x, y), rgbColor(rgb), text);
}

// The first arena id of a gladiator, or 0 when it has none.
int32_t firstArena(const nlohmann::json& gladiator) {
    const nlohmann::json& arenas = pageJsonArray(gladiator, "arenas");
    return arenas.empty() ? 0 : pageJsonIntOr(arenas.front(), "id", 0);
}

}  // namespace

// [SECTION] Reconciliation

void LeaguePage::reconcileMercenaries() {
    // Runs after acceptReply has stored the new reply. The order matters: the gladiator is settled
    // first, since the loot receiver falls back to it and the arena is looked up among its arenas.
    const nlohmann::json& chars = pageJsonArray(reply, "chars");

    // A choice that is still in the list is kept, even if that gladiator is now busy. Otherwise
    // the first free gladiator is taken, and if that yields no positive id, the first of the list.
    // With 4 busy and 7 free the choice is 7; with both busy it is 4; with an empty list it is 0,
    // which keeps the send button disabled.
    if (!hasMercChar(reply, charId)) {
        charId = 0;
        for (const nlohmann::json& entry : chars)
            if (!pageJsonBool(entry, "busy")) {
                charId = pageJsonIntOr(entry, "id", 0);
                break;
            }
        if (charId <= 0 && !chars.empty()) charId = pageJsonIntOr(chars.front(), "id", 0);
    }

    // The receiver is independent of the gladiator sent out, so it is replaced only when it has
    // left the list.
    if (!hasMercChar(reply, rewardCharId)) rewardCharId = charId;

    // The chosen arena stays while the gladiator still offers it; otherwise the first with an id.
    int32_t remembered = 0;
    // Turns true at the first positive arena id and freezes the remembered one from then on. With
    // arenas 0, 3 and 5 and a former choice of 9, the result is 3; a former choice of 5 would
    // stay.
    bool rememberedValid = false;
    bool offered = false;
    for (const nlohmann::json& entry : chars) {
        if (!entry.is_object() || pageJsonIntOr(entry, "id", 0) != charId) continue;
        const nlohmann::json* arenas = pagejson::member(entry, "arenas");
        if (!arenas || !arenas->is_array()) continue;
        for (const nlohmann::json& arena : *arenas) {
            const int32_t id = pageJsonIntOr(arena, "id", 0);
            if (!rememberedValid) {
                remembered = id;
                rememberedValid = id > 0;
            }
            if (id == arenaId) offered = true;
        }
    }
    // Without arenas the remembered id is still 0, so an arena of the previous gladiator cannot be
    // sent along with the new one.
    if (!offered) arenaId = remembered;

    // Fills the field only while it is empty, so a duration the player has typed survives the
    // replies that arrive in between. A longest duration of 0.5 gives "0.5"; 1 or more, or no
    // budget at all, gives "1".
    if (hours.empty()) {
        const nlohmann::json* budget = objectMember(reply, "budget");
        const double longest = budget ? pageJsonDoubleOr(*budget, "hours_max", 1.0) : 1.0;
        hours = longest >= 1.0 ? "1" : "0.5";
    }
}

// [SECTION] Panel

float LeaguePage::drawMercenaries(ImDrawList* dl, ImVec2 origin, float top, float width) {
    // The canvas is the panel's running cursor: each section draws at c.y and moves it down by its
    // own height. It holds absolute screen positions, so the value returned at the end is a screen
    // y, from which draw() subtracts the page's origin.
    MercCanvas c{dl, origin.x, top, width};
    const float x = c.x, w = c.w;

    // Tested before the loading state and ahead of all other sections, because a locked reply
    // skips the reconciliation and the choices below may be stale. The text is the server's
    // message, which acceptReply has put into info.
    if (pageJsonBool(reply, "locked")) {
        drawMercPanel(c, 48);
        textAt(dl, x + px(10), c.y + px(14), 12, false, 0xe8dcc4,
               info.empty() ? std::string(translateText("Söldner nicht freigeschaltet.")) : info);
        return c.y + px(56);
    }
    // Only a page without an error waits here. After a failed first load the code goes on, so that
    // the message line below can show what went wrong.
    if (!loaded && error.empty()) {
        drawMercPanel(c, 40);
        textAt(dl, x + px(10), c.y + px(12), 12, false, 0xe8dcc4, translateText("Söldner werden geladen …"));
        return c.y + px(48);
    }

    // These pointers lead into the stored reply. They hold for this frame because a reply is
    // replaced in poll(), before drawing begins; a click during drawing merely starts a request.
    const nlohmann::json* budget = objectMember(reply, "budget");
    const nlohmann::json* active = objectMember(reply, "active");
    const nlohmann::json* ready = objectMember(reply, "ready");
    const nlohmann::json& chars = pageJsonArray(reply, "chars");
    // Stays null when no entry carries the chosen id, for example with an empty list, so each use
    // below tests it first.
    const nlohmann::json* chosen = nullptr;
    for (const nlohmann::json& entry : chars)
        if (pageJsonIntOr(entry, "id", 0) == charId) chosen = &entry;

    // Header.
    {
        const ImVec2 min(x, c.y), max(x + w, c.y + px(64));
        drawImageCover(dl, assetPath("assets/ordel-reference/panel-header.webp"), min, max, 0.5f, 0.5f);
        strokeRect(dl, min, max, rgbColor(0x8a5030), 0.0f, 0, 1.0f);
        const ImVec2 badge(x + px(10), c.y + px(8));
        const ImVec2 badgeMax(badge.x + px(48), badge.y + px(48));
        dl->AddRectFilled(badge, badgeMax, rgbColor(0x1a0d00));
        strokeRect(dl, badge, badgeMax, rgbColor(0x5e4b35), 0.0f, 0, px(2));
        drawImageContain(dl, assetPath("assets/images/items/gold.webp"), ImVec2(badge.x + px(8), badge.y + px(6)),
                         ImVec2(badge.x + px(40), badge.y + px(42)), 0.5f);
        const std::string title = pageJsonString(reply, "title");
        textAt(dl, x + px(70), c.y + px(12), 14, true, 0xf0e0c0,
               toUpperUtf8(translateServerText(title.empty() ? std::string(translateText("Söldner Anheuern")) : title)));
        textAt(dl, x + px(70), c.y + px(34), 11, false, 0xe8dcc4, translateServerText(pageJsonString(reply, "sub")));
        c.y += px(70);
    }

    // Message line.
    if (!error.empty() || !info.empty()) {
        // When both texts are set the error wins, for the colours as well as for the words.
        const bool isError = !error.empty();
        const ImVec2 min(x, c.y), max(x + w, c.y + px(28));
        dl->AddRectFilled(min, max, isError ? rgbColor(0x781e1e, 90) : rgbColor(0x286432, 90));
        strokeRect(dl, min, max, rgbColor(isError ? 0xc62828 : 0x2d6b3a), 0.0f, 0, 1.0f);
        textAt(dl, x + px(10), c.y + px(6), 11, false, isError ? 0xff9999 : 0x9fdf9f,
               translateServerText(isError ? error : info));
        c.y += px(34);
    }

    // Budget.
    if (budget) {
        // The flag only changes the look, with a red tint, a red frame and a red value. Whether a
        // new contract may start is decided further down by "can_start".
        const bool used = pageJsonBool(*budget, "empty");
        drawMercPanel(c, 72);
        const ImVec2 min(x, c.y), max(x + w, c.y + px(72));
        if (used) {
            dl->AddRectFilled(min, max, rgbColor(0x781e1e, 64));
            strokeRect(dl, min, max, rgbColor(0xc62828), 0.0f, 0, 1.0f);
        }
        {
            FontScope font(11, true);
            drawText(dl, ImVec2(x + px(12), c.y + px(8)), rgbColor(0xf0d9a0), translateServerText(pageJsonString(*budget, "label")));
            drawTextRight(dl, ImVec2(x + w - px(12), c.y + px(8)), rgbColor(used ? 0xff9999 : 0xffcc00),
                          translateServerText(pageJsonString(*budget, "value")) + pageJsonString(*budget, "total"));
        }
        const ImVec2 barMin(x + px(12), c.y + px(30)), barMax(x + w - px(12), c.y + px(40));
        dl->AddRectFilled(barMin, barMax, rgbColor(0x3d2814));
        strokeRect(dl, barMin, barMax, rgbColor(0x2b1509), 0.0f, 0, 1.0f);
        // Clamped so that a percentage outside the range cannot push the fill past the bar's
        // frame. At 40 the fill covers two fifths of the bar; at 0 it is left out, as it would
        // have no width.
        const int32_t pct = std::clamp(pageJsonIntOr(*budget, "pct", 0), 0, 100);
        if (pct > 0)
            fillGradientV(dl, barMin, ImVec2(barMin.x + (barMax.x - barMin.x) * static_cast<float>(pct) / 100.0f, barMax.y),
                          rgbColor(0xc9a96a), rgbColor(0x8b6914));
        textAt(dl, x + px(12), c.y + px(46), 10, false, 0xc8b090, translateServerText(pageJsonString(*budget, "hint")));
        c.y += px(80);
    }

    // A contract to collect and a running one can both be shown. The choice of gladiator, the
    // training and the form appear only when there is neither.
    if (ready) drawContract(c, translateText("ABHOLBEREIT"), *ready, true);
    if (active) drawContract(c, translateText("UNTERWEGS"), *active, false);
    if (!ready && !active) {
        textAt(dl, x, c.y, 12, true, 0xf0d9a0, translateText("Söldner wählen"));
        c.y += px(18);
        textAt(dl, x, c.y, 10, false, 0xc9b896, translateText("Dieser Gladiator geht auf die Mission."));
        c.y += px(18);
        if (chars.empty()) {
            textAt(dl, x, c.y, 11, false, 0xe8dcc4, translateText("Keine Gladiatoren vorhanden."));
            c.y += px(24);
        } else {
            // The grid takes the chosen pointer by reference and changes it on a click, so
            // training and form already show the new gladiator in the same frame. That is why the
            // grid has to be drawn before them.
            drawGladiatorGrid(c, chars, chosen);
        }
        if (chosen) drawTraining(c, *chosen);
        // The form dereferences both the budget and the gladiator, so both must be present here,
        // besides the server's permission.
        if (budget && pageJsonBool(*budget, "can_start") && chosen) {
            drawSendOutForm(c, chars, *chosen, *budget);
        } else {
            textAt(dl, x, c.y, 11, false, 0xffb070, translateText("Keine Söldner-Zeit mehr für einen neuen Einsatz."));
            c.y += px(22);
        }
    }
    drawHistory(c);
    return c.y;
}

// [SECTION] Gladiators and training

void LeaguePage::drawGladiatorGrid(MercCanvas& c, const nlohmann::json& chars, const nlohmann::json*& chosen) {
    // Tiles are 124 wide and stand 130 apart; the last one in a row needs no gap, hence the added
    // 6. A width of 384 units gives 390 / 130 = 3 columns, 380 gives 2. The lower bound of 1 keeps
    // the divisions by columns below from dividing by zero on a very narrow panel.
    const int columns = std::max(1, static_cast<int>((c.w + px(6)) / px(130)));
    const float visibleTop = c.dl->GetClipRectMin().y, visibleBottom = c.dl->GetClipRectMax().y;
    int i = 0;
    for (const nlohmann::json& entry : chars) {
        const int32_t id = pageJsonIntOr(entry, "id", 0);
        // The index runs along the rows: with three columns, tile 4 lands in column 1 of row 1,
        // that is 130 to the right and 92 down.
        const ImVec2 min(c.x + static_cast<float>(i % columns) * px(130), c.y + static_cast<float>(i / columns) * px(92));
        const ImVec2 max(min.x + px(124), min.y + px(86));
        // Counted before the visibility test and the busy case leave the loop body, otherwise the
        // following tiles would slide into the wrong place.
        ++i;
        // Tiles out of sight cost nothing but their place.
        if (max.y < visibleTop || min.y > visibleBottom) continue;
        const bool picked = id == charId;
        c.dl->AddRectFilled(min, max, rgbColor(0x24160e));
        strokeRect(c.dl, min, max, rgbColor(picked ? 0xf0d090 : 0x4a3b2a), 0.0f, 0, picked ? px(2) : px(1));
        const std::string image = pageJsonString(entry, "image");
        if (!image.empty())
            drawImageContain(c.dl, assetPath(image), ImVec2(min.x + px(28), min.y + px(4)), ImVec2(max.x - px(28), min.y + px(52)),
                             0.5f);
        {
            FontScope font(10, true);
            drawTextCentered(c.dl, ImVec2(min.x, min.y + px(54)), ImVec2(max.x, min.y + px(68)), rgbColor(0xf0e0c0),
                             pageJsonString(entry, "name"));
        }
        {
            FontScope font(9, false);
            std::string level = translateText("Lvl ") + std::to_string(pageJsonIntOr(entry, "level", 0));
            // The training level is appended only from 1 on: level 12 with training 3 reads "Lvl
            // 12  T3", untrained just "Lvl 12".
            const int32_t trained = pageJsonIntOr(entry, "train_level", 0);
            if (trained >= 1) level += "  T" + std::to_string(trained);
            drawTextCentered(c.dl, ImVec2(min.x, min.y + px(68)), max, rgbColor(0xc9b896), level);
        }
        // A busy gladiator gets its strip and leaves the loop body before the button is made, so
        // it cannot be picked by a click.
        if (pageJsonBool(entry, "busy")) {
            const ImVec2 stripMax(max.x, min.y + px(16));
            c.dl->AddRectFilled(min, stripMax, rgbColor(0x000000, 160));
            FontScope font(8, true);
            drawTextCentered(c.dl, min, stripMax, rgbColor(0xffb070), translateText("IM EINSATZ"));
            continue;
        }
        // All tiles use the same button label; the pushed id is what makes them different widgets
        // for ImGui.
        ImGui::PushID(id);
        const bool clicked = invisibleButtonAt("##char", min, ImVec2(max.x - min.x, max.y - min.y), nullptr, true);
        ImGui::PopID();
        // While a request is under way a click changes nothing, so the choice still matches what
        // was sent when the reply is reconciled.
        if (clicked && !request) {
            charId = id;
            // A receiver already chosen stays when another gladiator is picked; only an unset one
            // follows.
            if (rewardCharId < 1) rewardCharId = id;
            // The arena belongs to the gladiator, so it is set anew with each pick. A gladiator
            // without arenas gives 0, which disables sending.
            arenaId = firstArena(entry);
            chosen = &entry;
        }
    }
    const int count = static_cast<int>(chars.size());
    // Rounds up: seven tiles in three columns make 2 full rows and 1 begun, so 3 rows of 92 units.
    const int rows = count / columns + (count % columns != 0 ? 1 : 0);
    c.y += static_cast<float>(rows) * px(92) + px(6);
}

// Draws the training state of the chosen gladiator and posts the upgrade for charId. The entry
// passed in must therefore be the one with that id, as the panel and the grid ensure.
void LeaguePage::drawTraining(MercCanvas& c, const nlohmann::json& chosen) {
    drawMercPanel(c, 52);
    {
        FontScope font(11, false);
        const std::string line = translateText("Training ") + std::to_string(pageJsonIntOr(chosen, "train_level", 0)) + " / " +
                                 std::to_string(pageJsonIntOr(chosen, "train_max", 0)) + translateText("    Sammelbonus +") +
                                 formatDouble("%.1f", pageJsonDoubleOr(chosen, "train_bonus", 0.0)) + " %";
        drawText(c.dl, ImVec2(c.x + px(10), c.y + px(8)), rgbColor(0xe8dcc4), line);
        const bool canTrain = pageJsonBool(chosen, "can_train");
        // The price needs both a cost object and the permission to train. The button below needs
        // the permission alone, so it also appears when the reply names no cost.
        if (const nlohmann::json* cost = objectMember(chosen, "train_cost"); cost && canTrain) {
            const std::string price = translateText("Nächstes Upgrade: ") + std::to_string(pageJsonIntOr(*cost, "gold", 0)) +
                                      translateText(" Gold, ") + std::to_string(pageJsonIntOr(*cost, "silver", 0)) +
                                      translateText(" Silber, ") + std::to_string(pageJsonIntOr(*cost, "platin", 0)) +
                                      translateText(" Platin, ") + std::to_string(pageJsonIntOr(*cost, "stahlerz", 0)) +
                                      translateText(" Stahlerz");
            drawText(c.dl, ImVec2(c.x + px(10), c.y + px(26)), rgbColor(0xc9b896), price);
        }
    }
    // Starts 190 units from the right edge and is 176 wide, which leaves a margin of 14. It is
    // disabled during a request, since postAction would drop the click.
    if (pageJsonBool(chosen, "can_train") &&
        framedButton("##train", ImVec2(c.x + c.w - px(190), c.y + px(14)), ImVec2(px(176), px(24)),
                     translateText("TRAINING VERBESSERN"), 9, !request))
        postAction({{"merc_action", "train_upgrade"}, {"character_id", std::to_string(charId)}});
    c.y += px(60);
}

// [SECTION] Send-out form

void LeaguePage::drawSendOutForm(MercCanvas& c, const nlohmann::json& chars, const nlohmann::json& chosen,
                                 const nlohmann::json& budget) {
    const float x = c.x, w = c.w;
    ImDrawList* dl = c.dl;
    textAt(dl, x, c.y, 12, true, 0xf0d9a0, translateText("Söldner vorbereiten"));
    c.y += px(22);

    // A click is stored at once, so the loot row below appears or vanishes in the same frame. The
    // stored words are sent unchanged as the contract type. The second chip starts at 94: a chip's
    // 88 units and a gap of 6.
    if (mercChip(c, "##t-crates", translateText("KISTEN"), contractType == "crates", x, !request)) contractType = "crates";
    if (mercChip(c, "##t-sp", "SP", contractType == "sp", x + px(94), !request)) contractType = "sp";
    c.y += px(30);
    // The loot kind can be chosen for crates only, but its last value is kept and posted with the
    // other contract type too.
    if (contractType == "crates") {
        if (mercChip(c, "##l-silber", translateText("SILBER"), lootType == "silver", x, !request)) lootType = "silver";
        if (mercChip(c, "##l-gold", translateText("GOLD"), lootType == "gold", x + px(94), !request)) lootType = "gold";
        c.y += px(30);
    }

    // Who gets the loot; busy gladiators may receive it too.
    textAt(dl, x, c.y, 11, false, 0xc8b090, translateText("Beute für Gladiator"));
    c.y += px(18);
    {
        FontScope font(10, false);
        const float visibleTop = dl->GetClipRectMin().y, visibleBottom = dl->GetClipRectMax().y;
        float chipX = x;
        for (const nlohmann::json& entry : chars) {
            // Breaks the row when a chip of 110 would pass the right edge. On 340 units the chips
            // start at 0, 114 and 228, and the next at 342 wraps, since 230 is the last start that
            // fits. The first test keeps a panel narrower than one chip from opening an empty row.
            if (chipX != x && chipX > x + w - px(110)) {
                c.y += px(26);
                chipX = x;
            }
            const ImVec2 min(chipX, c.y), size(px(110), px(22));
            const ImVec2 max(min.x + size.x, min.y + size.y);
            if (max.y < visibleTop || min.y > visibleBottom) {  // out of sight: only its place
                chipX += px(114);
                continue;
            }
            const int32_t id = pageJsonIntOr(entry, "id", 0);
            const bool picked = id == rewardCharId;
            if (picked) strokeRect(dl, min, max, rgbColor(0xf0d090), 0.0f, 0, 1.0f);
            // Cuts a long name at its chip, so that it cannot run into the neighbour.
            dl->PushClipRect(min, max, true);
            drawText(dl, ImVec2(min.x + px(4), min.y + px(3)), rgbColor(picked ? 0xffcc00 : 0xe8dcc4), pageJsonString(entry, "name"));
            dl->PopClipRect();
            const std::string chipId = "##rew" + std::to_string(id);
            // The area stays enabled during a request, so the request is tested here before the
            // receiver may change.
            if (invisibleButtonAt(chipId.c_str(), min, size, nullptr, true) && !request) rewardCharId = id;
            chipX += px(114);
        }
    }
    c.y += px(30);

    textAt(dl, x, c.y, 11, false, 0xc8b090, translateText("Arena  ·  ") + translateServerText(pageJsonString(chosen, "league")));
    c.y += px(18);

    // The arena choice. Server names are drawn by the kit over the combo, never read as ImGui labels.
    {
        const nlohmann::json& arenas = pageJsonArray(chosen, "arenas");
        // Shown when the chosen id is not among the gladiator's arenas, for instance 0. The text
        // is settled before the list opens, so a new pick is shown from the next frame on.
        std::string preview = translateText("Arena wählen");
        for (const nlohmann::json& arena : arenas)
            if (pageJsonIntOr(arena, "id", 0) == arenaId) {
                preview = translateServerText(pageJsonString(arena, "name"));
                break;
            }
        FontScope font(11, false);
        const ImVec2 comboMin(x, c.y);
        const ImVec2 comboMax(x + px(280), c.y + ImGui::GetFrameHeight());
        ImGui::SetCursorScreenPos(comboMin);
        ImGui::SetNextItemWidth(px(280));
        // The combo gets an empty preview and its entries a label of nothing but an id, because
        // ImGui cuts a visible label at "##" and derives the widget's id from it. EndCombo may be
        // called only when BeginCombo returned true.
        if (ImGui::BeginCombo("##merc-arena", "")) {
            int index = 0;
            for (const nlohmann::json& arena : arenas) {
                const int32_t id = pageJsonIntOr(arena, "id", 0);
                // The position serves as the id, not the arena's own id, so entries with equal or
                // unreadable ids remain separate widgets.
                ImGui::PushID(index++);
                if (ImGui::Selectable("##arena", id == arenaId)) arenaId = id;
                drawText(ImGui::GetWindowDrawList(), ImGui::GetItemRectMin(), ImGui::GetColorU32(ImGuiCol_Text),
                         translateServerText(pageJsonString(arena, "name")));
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        // The clip ends one frame height before the right edge, where ImGui draws the square arrow
        // button, so a long arena name does not cover it.
        dl->PushClipRect(comboMin, ImVec2(comboMax.x - ImGui::GetFrameHeight(), comboMax.y), true);
        drawText(dl, ImVec2(comboMin.x + padding.x, comboMin.y + padding.y), ImGui::GetColorU32(ImGuiCol_Text), preview);
        dl->PopClipRect();
    }
    c.y += px(32);

    // Duration as typed: the server judges it.
    textAt(dl, x, c.y, 11, false, 0xc8b090, translateText("Einsatzdauer (Stunden)"));
    c.y += px(18);
    {
        FontScope font(11, false);
        ImGui::SetCursorScreenPos(ImVec2(x, c.y));
        ImGui::SetNextItemWidth(px(80));
        // This overload from imgui_stdlib grows the string while the player types, so there is no
        // fixed buffer length to observe.
        ImGui::InputText("##merc-hours", &hours);
    }
    textAt(dl, x + px(90), c.y + px(2), 10, false, 0xc9b896, translateServerText(pageJsonString(budget, "duration_hint")));
    c.y += px(32);

    // Needs a free request slot, an arena and a gladiator. If no receiver is set, the loot goes to
    // the gladiator being sent.
    if (framedButton("##send", ImVec2(x, c.y), ImVec2(px(200), px(28)), translateText("SÖLDNER LOSSCHICKEN"), 11,
                     !request && arenaId >= 1 && charId >= 1))
        postAction({{"merc_action", "start"},
                    {"character_id", std::to_string(charId)},
                    {"reward_character_id", std::to_string(rewardCharId > 0 ? rewardCharId : charId)},
                    {"arena_id", std::to_string(arenaId)},
                    {"contract_type", contractType},
                    {"crate_loot_type", lootType},
                    {"duration_hours", hours},
                    {"sp_reward_enabled", "1"}});
    c.y += px(40);
}

// [SECTION] History

namespace {

struct HistoryColumn {
    const char* key;
    const char* label;
    float share;         // of the panel's width
    bool translated;     // the cell passes through translateServerText
};
// The shares add up to 1, so the columns fill the panel exactly. The status has to stay last,
// because both the row cache and the drawing colour the final column by it. A cell is stored under
// its column's position, so a new column also needs room in HistoryRow::cells.
constexpr std::array<HistoryColumn, 7> kHistoryColumns{{
    {"when", "ZEITRAUM", 0.20f, false},
    {"duration", "DAUER", 0.10f, true},
    {"char_name", "SÖLDNER", 0.13f, false},
    {"reward_name", "BEUTE FÜR", 0.13f, false},
    {"hunt", "JAGD", 0.18f, true},
    {"arena", "ARENA", 0.14f, true},
    {"status", "STATUS", 0.12f, true},
}};

// Coloured by the server's German value, whatever the translation.
uint32_t statusColour(const std::string& status) {
    if (status == "Unterwegs") return 0xffcc00;
    if (status == "Abholbereit") return 0x9fdf9f;
    if (status == "Abgebrochen") return 0xff9999;
    // Any other status, an empty one included, gets the neutral tone.
    return 0xc8b090;
}

}  // namespace

// Reading and translating the cells is done once per reply and language; other frames get the
// stored rows. The returned reference is good until the next rebuild, which clears the vector.
const std::vector<LeaguePage::HistoryRow>& LeaguePage::historyRows() {
    const char* language = languageCode();
    if (historyCacheGeneration == replyGeneration && historyCacheLanguage == language) return historyCache;
    historyCache.clear();
    for (const nlohmann::json& entry : pageJsonArray(reply, "history")) {
        HistoryRow& row = historyCache.emplace_back();
        for (size_t i = 0; i < kHistoryColumns.size(); ++i) {
            const std::string raw = pageJsonString(entry, kHistoryColumns[i].key);
            row.cells[i] = kHistoryColumns[i].translated ? translateServerText(raw) : raw;
            if (i + 1 == kHistoryColumns.size()) row.statusColour = statusColour(raw);
        }
    }
    // Noted after the rows are complete, so these marks describe a finished cache.
    historyCacheGeneration = replyGeneration;
    historyCacheLanguage = language;
    return historyCache;
}

void LeaguePage::drawHistory(MercCanvas& c) {
    ImDrawList* dl = c.dl;
    const float x = c.x, w = c.w;
    c.y += px(4);
    const ImVec2 barMin(x, c.y), barMax(x + w, c.y + px(28));
    fillGradientV(dl, barMin, barMax, rgbColor(0x6b4a2a), rgbColor(0x4a3018));
    strokeRect(dl, barMin, barMax, rgbColor(0x2b1509), 0.0f, 0, px(2));
    {
        FontScope font(11, true);
        drawText(dl, ImVec2(x + px(12), c.y + px(6)), rgbColor(0xf0e6c8), translateText("VERLAUF"));
        drawTextRight(dl, ImVec2(x + w - px(12), c.y + px(6)), rgbColor(0xf0e6c8), historyOpen ? "\xE2\x88\x92" : "+");
    }
    // The click is handled after the sign is drawn: the table opens or closes in this frame, the
    // sign follows in the next.
    if (invisibleButtonAt("##hist", barMin, ImVec2(w, px(28)), nullptr, true)) historyOpen = !historyOpen;
    c.y += px(28);
    // While closed, the rows are not even built, and c.y stands right below the bar.
    if (!historyOpen) return;

    // Remembered because the frame around heading and rows can be drawn only once the last row has
    // fixed the lower edge.
    const float tableTop = c.y;
    fillGradientV(dl, ImVec2(x, c.y), ImVec2(x + w, c.y + px(22)), rgbColor(0x6b4a2a), rgbColor(0x4a3018));
    {
        FontScope font(9, true);
        float left = x;
        for (const HistoryColumn& column : kHistoryColumns) {
            drawText(dl, ImVec2(left + px(4), c.y + px(4)), rgbColor(0xf0e6c8), translateText(column.label));
            left += column.share * w;
        }
    }
    c.y += px(22);

    const std::vector<HistoryRow>& rows = historyRows();
    if (rows.empty()) {
        drawMercPanel(c, 32);
        textAt(dl, x + px(10), c.y + px(8), 11, false, 0xe8dcc4, translateText("Noch keine Verträge."));
        c.y += px(32);
        return;
    }

    FontScope font(9, false);
    const float visibleTop = dl->GetClipRectMin().y, visibleBottom = dl->GetClipRectMax().y;
    // Converted once before the loop, since these lengths are the same for each row and cell.
    const float rowHeight = px(36), inset = px(2), textInset = px(4), cellInset = px(3), padding = px(8);
    int index = 0;
    for (const HistoryRow& row : rows) {
        const float top = c.y, bottom = c.y + rowHeight;
        c.y = bottom;
        // True for the first, third and fifth row. Hidden rows are counted as well, so a row keeps
        // its shade while the page scrolls.
        const bool odd = index++ % 2 == 0;
        // Rows out of sight cost nothing but their place.
        if (bottom < visibleTop || top > visibleBottom) continue;
        dl->AddRectFilled(ImVec2(x, top), ImVec2(x + w, bottom), rgbColor(odd ? 0x312114 : 0x3a2618));
        dl->AddLine(ImVec2(x, bottom - 1.0f), ImVec2(x + w, bottom - 1.0f), rgbColor(0x6a4028));
        float left = x;
        for (size_t i = 0; i < kHistoryColumns.size(); ++i) {
            const float right = left + kHistoryColumns[i].share * w;
            const ImU32 colour = rgbColor(i + 1 == kHistoryColumns.size() ? row.statusColour : 0xe8dcc4);
            // Each cell is cut to its own column, so a long word cannot spill into the next. At
            // scale 1 and a width of 1000, the duration column is 100 wide: clipped to 94, with
            // its text wrapped at 92.
            dl->PushClipRect(ImVec2(left + cellInset, top + inset), ImVec2(right - cellInset, bottom - inset), true);
            drawWrappedText(dl, ImVec2(left + textInset, top + textInset), kHistoryColumns[i].share * w - padding, bottom - inset,
                            colour, row.cells[i]);
            dl->PopClipRect();
            left = right;
        }
    }
    strokeRect(dl, ImVec2(x, tableTop), ImVec2(x + w, c.y), rgbColor(0x6a4028), 0.0f, 0, 1.0f);
}
