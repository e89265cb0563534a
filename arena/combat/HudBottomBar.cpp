// The bottom bar with the mode tabs, the quick slots, the dust button and the
// SP panel, and the alloy window. The bar is drawn even while the HUD is hidden.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/CombatRules.h"
#include "arena/combat/HudWidgets.h"
#include "arena/core/ArenaClock.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr float kPi = 3.14159265358979f;

// Text never falls below 6 pixels: size 8 at a scale of 0.5 would give 4 and is raised to 6.
float barPx(float size, float s) { return std::max(size * s, 6.0f); }

// Each call has to be matched by one popFont, and text must be measured while the font it is drawn
// with is still pushed.
void pushBarFont(bool bold, float size, float s) {
    const UiFonts& fonts = uiFonts();
    pushFontAt(bold ? fonts.verdanaBold : fonts.verdana, barPx(size, s));
}

// The cards and the counters use different orders, so each kind carries its own index into
// dustCounts instead of relying on its position in the table.
struct DustKind {
    const char* type;
    const char* labelKey;
    const char* image;
    int countIndex;  // into dustCounts: tin, fire, poison
};

// In the order of the alloy window's cards.
constexpr std::array<DustKind, 3> kDustKinds{{
    {"tin", "arena.tin", "assets/images/items/alloys/tin.png", 0},
    {"poison", "arena.poison", "assets/images/items/alloys/gift.png", 2},
    {"fire", "arena.fire", "assets/images/items/alloys/fire.png", 1},
}};

// Tab 0 is a long diagonal with a short stroke across it; the other tab is a filled box with an
// arch on top. The minimum line widths keep the strokes visible at small scales.
void drawTabIcon(ImDrawList* dl, int tab, ImVec2 centre, float s, ImU32 colour) {
    const float u = 6.5f * s;
    const float cx = centre.x;
    const float cy = centre.y;
    if (tab == 0) {
        dl->AddLine(ImVec2(cx - 0.7f * u, cy + 0.7f * u), ImVec2(cx + 0.75f * u, cy - 0.75f * u), colour,
                    std::max(0.22f * u, 1.5f));
        dl->AddLine(ImVec2(cx - 0.55f * u, cy + 0.05f * u), ImVec2(cx - 0.05f * u, cy + 0.55f * u), colour,
                    std::max(0.2f * u, 1.5f));
    } else {
        dl->AddRectFilled(ImVec2(cx - 0.65f * u, cy - 0.25f * u), ImVec2(cx + 0.65f * u, cy + 0.75f * u), colour,
                          0.2f * u);
        // The screen's y axis points down, so the angles from pi to two pi trace the upper half of
        // the circle, which forms the handle above the box.
        dl->PathArcTo(ImVec2(cx, cy - 0.25f * u), 0.35f * u, kPi, 2.0f * kPi, 10);
        dl->PathStroke(colour, 0, std::max(0.16f * u, 1.2f));
    }
}

// A server name as a tooltip: measured and drawn by the kit, never a format.
void nameTooltip(const std::string& name, float s) {
    ImGui::BeginTooltip();
    pushBarFont(false, 10.0f, s);
    textBlock(name);
    popFont();
    ImGui::EndTooltip();
}

}  // namespace

// The layout runs from left to right and each part depends on the one before: the tabs settle
// beltMode, the mode sets the number of slots and with it stripRight, stripRight limits how far
// left the dust button may sit, and the button's right edge decides how much room the SP panel
// gets. The passed draw list is not used, because the bar draws into the list of its own window.
void ArenaScreen::drawBottomBar(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    const float W = display.x;
    const float H = display.y;
    const float top = H - 70.0f * s;
    ImDrawList* dl = beginHudWindow("##hud-bottom", ImVec2(0.0f, top), display, false);
    fillGradientV(dl, ImVec2(0.0f, top), ImVec2(W, H), 0xFF0C162A, 0xFF04060C);
    dl->AddLine(ImVec2(0.0f, top), ImVec2(W, top), 0xFF183A5A, 1.5f * s);

    // The two mode tabs.
    for (int i = 0; i < 2; ++i) {
        const ImVec2 pos(4.0f * s + static_cast<float>(i) * 26.0f * s, top + 3.0f * s);
        const ImVec2 size(24.0f * s, 18.0f * s);
        const ImVec2 max(pos.x + size.x, pos.y + size.y);
        const std::string id = "##bartab" + std::to_string(i);
        bool hovered = false;
        // The click is handled before the selection is read, so the highlight and the strip below
        // already follow the new mode in the same frame.
        if (invisibleButtonAt(id.c_str(), pos, size, &hovered)) beltMode = (i == 1);
        const bool selected = beltMode == (i == 1);
        if (selected)
            fillGradientV(dl, pos, max, 0xFF28507A, 0xFF10203A);
        else
            fillGradientV(dl, pos, max, 0xFF18304A, 0xFF081424);
        dl->AddRect(pos, max, selected ? 0xFF50A0C9 : hovered ? 0xFF427A9A : 0xFF224A6A, 0.0f, 0, 1.0f);
        drawTabIcon(dl, i, ImVec2((pos.x + max.x) * 0.5f, (pos.y + max.y) * 0.5f), s,
                    selected ? 0xFFD0E8F0 : 0xFF50A0C9);
    }

    // The slot strip.
    const int slots = beltMode ? 10 : 9;
    const float slotW = 46.0f * s;
    const float slotTop = H - 44.0f * s;
    const float slotBottom = H - 2.0f * s;
    // At scale 1 the strip ends at 2 + 9 * 46 = 416 in weapon mode and at 2 + 10 * 46 = 462 in
    // belt mode.
    const float stripRight = 2.0f * s + static_cast<float>(slots) * slotW;
    dl->AddRectFilled(ImVec2(2.0f * s - 1.0f, slotTop - 1.0f), ImVec2(stripRight + 1.0f, slotBottom + 1.0f),
                      0xFF040810);
    dl->AddRect(ImVec2(2.0f * s - 1.0f, slotTop - 1.0f), ImVec2(stripRight + 1.0f, slotBottom + 1.0f), 0xFF10243A);
    const double now = arenaNow();
    for (int k = 1; k <= slots; ++k) {
        const float left = 2.0f * s + static_cast<float>(k - 1) * slotW;
        const ImVec2 min(left, slotTop);
        const ImVec2 max(left + slotW, slotBottom);
        std::string image;
        std::string name;
        std::string corner;
        // In belt mode this means the item is cooling down, in weapon mode that the slot holds the
        // active weapon.
        bool marked = false;
        if (beltMode) {
            const BeltItem* item = nullptr;
            // The lists are searched by slot number, since an entry's position in the list says
            // nothing about its slot. The first match wins, and a slot without a match stays empty
            // but can still be clicked.
            for (const BeltItem& candidate : beltItems)
                if (candidate.slot == k) {
                    item = &candidate;
                    break;
                }
            if (item != nullptr) {
                image = item->image;
                name = item->name;
                // The corner has room for one value: a quantity of 3 shows "3", a single item at
                // 60 percent shows "60%", and a single item at 0 or 100 percent shows nothing. A
                // running cooldown replaces either of them below.
                if (item->qty >= 2)
                    corner = std::to_string(item->qty);
                else if (item->durability >= 1 && item->durability <= 99)
                    corner = std::to_string(item->durability) + "%";
                // Cooldowns are keyed by inventory id, not by slot, so they stay with the item. An
                // entry whose end time has passed is ignored here and need not be removed first.
                if (const auto cd = itemCooldowns.find(item->inv_id); cd != itemCooldowns.end() && cd->second > now) {
                    corner = combat::wholeSecondsText(cd->second - now) + "s";
                    marked = true;
                }
            }
        } else {
            const WeaponEntry* weapon = nullptr;
            for (const WeaponEntry& candidate : weapons)
                if (candidate.slot == k) {
                    weapon = &candidate;
                    break;
                }
            if (weapon != nullptr) {
                image = weapon->image;
                name = weapon->name;
                // Unlike a belt item, a weapon at 0 still shows its durability, as "0%".
                if (weapon->durability < 100) corner = std::to_string(weapon->durability) + "%";
            }
            marked = k == activeWeaponSlot;
        }

        const std::string id = "##slot" + std::to_string(k);
        bool hovered = false;
        // The button comes first in the condition so that hovered is filled in even while leaving
        // is pending; only the click is dropped then. The image, name and corner are copies, so
        // the rest of the slot draws correctly even if the action changes the lists.
        if (invisibleButtonAt(id.c_str(), min, ImVec2(slotW, slotBottom - slotTop), &hovered) && !leavePending) {
            if (beltMode)
                useBeltItem(k);
            else
                switchWeapon(k);
        }
        // The marked look takes precedence over the hover look, so a marked slot does not change
        // its background under the mouse.
        if (marked) {
            fillGradientV(dl, min, max, 0xFF08105A, 0xFF04042A);
            dl->AddRect(ImVec2(min.x + 1.0f, min.y + 1.0f), ImVec2(max.x - 1.0f, max.y - 1.0f), 0x78283CFF, 0.0f, 0,
                        2.0f * s);
        } else {
            fillGradientV(dl, min, max, hovered ? 0xFF121E2C : 0xFF0A121C, 0xFF06080C);
        }
        if (k < slots) dl->AddLine(ImVec2(max.x, min.y), ImVec2(max.x, max.y), 0xFF0C1A2A);
        // The image sits 3 units above the middle to leave space for the line of text at the
        // bottom.
        const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f - 3.0f * s);
        if (!image.empty())
            drawImageContain(dl, assetPath(image), ImVec2(centre.x - 13.0f * s, centre.y - 13.0f * s),
                             ImVec2(centre.x + 13.0f * s, centre.y + 13.0f * s), 0.5f);
        // The shade goes over the image but under the texts drawn next, so the remaining seconds
        // stay bright on a darkened item.
        if (beltMode && marked) dl->AddRectFilled(min, max, 0x6E000000);
        pushBarFont(true, 8.0f, s);
        // Slots 1 to 9 are labelled T1 to T9; the tenth belt slot shows a dash instead.
        const std::string key = k <= 9 ? "T" + std::to_string(k) : std::string("\xE2\x80\x93");
        const float textY = max.y - 11.0f * s;
        drawShadowText(dl, ImVec2(min.x + 3.0f * s, textY), 0xFFD0E8F0, key);
        if (!corner.empty()) {
            // The black copy one pixel lower and to the right has to be drawn first to act as the
            // shadow.
            drawTextRight(dl, ImVec2(max.x - 3.0f * s + 1.0f, textY + 1.0f), 0xFF000000, corner);
            drawTextRight(dl, ImVec2(max.x - 3.0f * s, textY), 0xFFD8F6FF, corner);
        }
        popFont();
        if (hovered && !name.empty()) nameTooltip(name, s);
    }

    // The dust button.
    const std::string dustLabel = translateKey("arena.dust");
    // The font is pushed before the width is taken, because textWidth measures with the current
    // font.
    pushBarFont(true, 10.0f, s);
    const float buttonW = std::max(28.0f * s + textWidth(dustLabel), 140.0f * s);
    const float buttonH = 24.0f * s;
    // The button is centred unless the strip is in the way. With a width of 140 at scale 1, a
    // display 1000 wide centres it at 430; that clears the weapon strip (416 + 8 = 424) but not
    // the belt strip, which moves it to 470.
    const float buttonX = std::max((W - buttonW) * 0.5f, stripRight + 8.0f * s);
    const ImVec2 buttonMin(buttonX, top + (70.0f * s - buttonH) * 0.5f);
    const ImVec2 buttonMax(buttonX + buttonW, buttonMin.y + buttonH);
    bool dustHovered = false;
    if (invisibleButtonAt("##dustbtn", buttonMin, ImVec2(buttonW, buttonH), &dustHovered)) {
        alloyWindowOpen = !alloyWindowOpen;
        // Opening it refreshes the dust counts, the belt and the vendor.
        if (alloyWindowOpen) fetchHud();
    }
    if (dustHovered)
        fillGradientV(dl, buttonMin, buttonMax, 0xFF142E5A, 0xFF08122E);
    else
        fillGradientV(dl, buttonMin, buttonMax, 0xFF10203D, 0xFF070F1D);
    dl->AddRect(buttonMin, buttonMax, dustHovered ? 0xFF00D7FF : 0xFF1A5E7A, 0.0f, 0, std::max(1.5f * s, 1.0f));
    drawTextCentered(dl, buttonMin, buttonMax, dustHovered ? 0xFFFFFFFF : 0xFF00D7FF, dustLabel);
    popFont();

    // The active alloy under the button.
    if (activeAlloyHits > 0 && !activeAlloyType.empty()) {
        pushBarFont(true, 8.0f, s);
        // The button covers 23 to 47 units below the bar's top edge, so this line starts exactly
        // at its lower edge.
        drawShadowTextCentered(dl, ImVec2(buttonMin.x, top + 47.0f * s), ImVec2(buttonMax.x, top + 59.0f * s),
                               0xFF9FE89F,
                               std::string(alloyLabel(activeAlloyType)) + ": " + std::to_string(activeAlloyHits));
        popFont();
    }

    // The panel takes what is left beside the button, at most 288 units. With the button ending at
    // 610 at scale 1, a display 800 wide leaves 182, while one 720 wide leaves 102 and the panel
    // is dropped, since it needs more than 120.
    const float panelW = std::clamp(W - (buttonMax.x + 8.0f * s), 0.0f, 288.0f * s);
    if (panelW > 120.0f * s) drawSpPanel(dl, ImVec2(W - panelW, top + 1.0f), ImVec2(W, H));
    endHudWindow();
}

// The upper part shows the SP gained within the current level and the SP the level takes, with a
// bar for their ratio; the lower row shows the visit's totals. It draws into the window that
// drawBottomBar has open and must be called between its begin and end.
void ArenaScreen::drawSpPanel(ImDrawList* dl, ImVec2 min, ImVec2 max) {
    const float s = uiScale();
    dl->AddRectFilled(min, max, 0xFF020C1F);
    fillGradientV(dl, min, max, 0xFF020C1F, 0xFF040812);
    dl->AddLine(min, ImVec2(max.x, min.y), 0xFF153B5E);
    dl->AddLine(min, ImVec2(min.x, max.y), 0xFF153B5E);

    const int32_t level = app->session.level;
    const double base = std::max(levelEntry(), 0.0);
    const double next = nextLevelSp();
    // The top is reached when there is no next threshold, reported as a negative value, or when a
    // known maximum level has been met. A maxLevel of 0 or less does not count as a limit.
    const bool atTop = next < 0.0 || (maxLevel > 0 && level >= maxLevel);
    const double gained = std::max(spTotal - base, 0.0);
    // With a level running from 1000 to 1500 and a total of 1200, gained is 200 and needed is 500,
    // which fills the bar to 0.4. At the top there is no span to measure, so needed follows gained
    // and is at least 1.
    const double needed = atTop ? std::max(gained, 1.0) : std::max(next - base, 0.0);

    const ImVec2 inner(min.x + 2.0f * s, min.y + 2.0f * s);
    const ImVec2 innerMax(max.x - 2.0f * s, max.y - 2.0f * s);
    const float boxW = (innerMax.x - inner.x - 2.0f * s) * 0.5f;
    const float boxBottom = max.y - 25.0f * s;
    pushBarFont(true, 9.0f, s);
    const std::string boxTexts[2] = {
        translateKey("arena.nowSp") + formatDecimalTrim(gained, 1, 2) + " SP",
        translateKey(atTop ? "arena.needMax" : "arena.needSp") + formatDecimalTrim(std::round(needed), 1, 2) + " SP",
    };
    for (int i = 0; i < 2; ++i) {
        const ImVec2 boxMin(inner.x + static_cast<float>(i) * (boxW + 2.0f * s), inner.y);
        const ImVec2 boxMax(boxMin.x + boxW, boxBottom);
        fillGradientV(dl, boxMin, boxMax, 0xFF08086A, 0xFF000032);
        dl->AddRect(boxMin, boxMax, 0xFF13458B);
        // The text is cut to the box width less 5 units on each side, so large numbers cannot run
        // into the neighbouring box.
        const std::string text = ellipsizeText(boxTexts[i], boxW - 10.0f * s);
        const float textH = fontSize();
        drawShadowText(dl, ImVec2(boxMin.x + 5.0f * s, boxMin.y + (boxMax.y - boxMin.y - textH) * 0.5f), 0xFFD8E8F0,
                       text);
    }
    popFont();

    // Progress towards the next level.
    const float barTop = boxBottom + 2.0f * s;
    const ImVec2 barMin(inner.x + s, barTop);
    const ImVec2 barMax(innerMax.x - s, barTop + 4.0f * s);
    dl->AddRectFilled(barMin, barMax, 0xFF040812);
    // The top level shows a full bar. A level without any span shows an empty one, and testing for
    // it first avoids a division by zero.
    const double fraction = atTop ? 1.0 : needed <= 0.0 ? 0.0 : std::clamp(gained / needed, 0.0, 1.0);
    if (fraction > 0.0)
        dl->AddRectFilledMultiColor(barMin,
                                    ImVec2(barMin.x + (barMax.x - barMin.x) * static_cast<float>(fraction), barMax.y),
                                    0xFF4488FF, 0xFF0011CC, 0xFF0011CC, 0xFF4488FF);
    dl->AddRect(barMin, barMax, 0xFF13458B);

    // The visit's jackpot, defeated enemies and gold.
    const float rowTop = max.y - 18.0f * s;
    dl->AddLine(ImVec2(min.x, rowTop), ImVec2(max.x, rowTop), 0xFF10203A);
    const ArenaSessionTotals& totals = app->session.arenaTotals;
    const std::string cells[3] = {
        translateKey("arena.jackpot") + formatNumber(totals.jackpot, 2),
        translateKey("arena.enemies") + std::to_string(totals.kills),
        translateKey("arena.gold") + formatNumber(totals.gold, 2),
    };
    const float cellW = (innerMax.x - inner.x) / 3.0f;
    pushBarFont(true, 9.0f, s);
    for (int i = 0; i < 3; ++i) {
        const ImVec2 cellMin(inner.x + static_cast<float>(i) * cellW, rowTop);
        const ImVec2 cellMax(cellMin.x + cellW, max.y);
        fillGradientV(dl, cellMin, cellMax, 0xFF08182A, 0xFF040A12);
        if (i > 0) dl->AddLine(cellMin, ImVec2(cellMin.x, cellMax.y), 0xFF10203A);
        const std::string text = ellipsizeText(cells[i], cellW - 10.0f * s);
        // Rounding down puts the text on a whole pixel row, which keeps small letters sharp.
        drawText(dl, ImVec2(cellMin.x + 5.0f * s, std::floor(cellMin.y + (18.0f * s - fontSize()) * 0.5f)),
                 0xFF50A0C9, text);
    }
    popFont();
}

// Shows one card for each kind of dust, the state of the active alloy and the checkbox for
// permanent use. A click on a card goes to useAlloy, and the cards are locked while an earlier use
// is still in flight.
void ArenaScreen::drawAlloyWindow(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    const float width = std::min(display.x - 20.0f * s, 520.0f * s);
    const float height = 196.0f * s;
    // The lower edge lies 72 units above the bottom of the display, which leaves 2 units between
    // the window and the 70 unit high bar.
    const ImVec2 min((display.x - width) * 0.5f, display.y - 72.0f * s - height);
    const ImVec2 max(min.x + width, min.y + height);
    ImDrawList* dl = beginHudWindow("##alloy", min, max, true);
    dl->AddRectFilled(min, max, 0xF5050A14);
    dl->AddRect(min, max, 0xFF4B738C, 0.0f, 0, 2.0f * s);

    fillGradientV(dl, ImVec2(min.x + 2.0f * s, min.y + 2.0f * s), ImVec2(max.x - 2.0f * s, min.y + 26.0f * s),
                  0xFF000055, 0xFF000022);
    pushBarFont(true, 11.0f, s);
    drawShadowText(dl, ImVec2(min.x + 12.0f * s, min.y + 8.0f * s), 0xFF99BBEE, translateKey("arena.dust"));
    popFont();
    // Closing only clears the flag; the rest of this frame is still drawn, so the pushes and pops
    // and the window's end stay paired.
    if (hudButton("##alloyx", ImVec2(max.x - 2.0f * s - 22.0f * s, min.y + 4.0f * s), ImVec2(20.0f * s, 20.0f * s), "",
                  4, true))
        alloyWindowOpen = false;

    const float cardW = 110.0f * s;
    const float gap = 8.0f * s;
    // The three cards and two gaps take 346 units and are centred as a block, which leaves 87 on
    // either side of a window 520 wide.
    const float cardsLeft = min.x + (width - (3.0f * cardW + 2.0f * gap)) * 0.5f;
    const float cardTop = min.y + 38.0f * s;
    const float cardBottom = max.y - 34.0f * s;
    // Asked once before the loop, so the same answer applies to the three cards in this frame.
    const bool held = alloyUseInFlight();
    for (std::size_t i = 0; i < kDustKinds.size(); ++i) {
        const DustKind& kind = kDustKinds[i];
        // The second card, poison, reads dustCounts[2] and the third, fire, reads dustCounts[1].
        const int32_t count = dustCounts[static_cast<std::size_t>(kind.countIndex)];
        const ImVec2 cardMin(cardsLeft + static_cast<float>(i) * (cardW + gap), cardTop);
        const ImVec2 cardMax(cardMin.x + cardW, cardBottom);
        const std::string id = std::string("##alloy") + kind.type;
        bool hovered = false;
        if (invisibleButtonAt(id.c_str(), cardMin, ImVec2(cardW, cardBottom - cardTop), &hovered,
                              count > 0 && !held))
            useAlloy(kind.type, false);
        // Both conditions are needed, because a type may still be set when no hits are left. A
        // type that has no card highlights none.
        const bool active = activeAlloyHits >= 1 && activeAlloyType == kind.type;
        fillGradientV(dl, cardMin, cardMax, hovered ? 0xFF12243A : 0xFF0A182A, 0xFF040812);
        if (active)
            dl->AddRect(cardMin, cardMax, 0xFF00D7FF, 0.0f, 0, 2.0f * s);
        else
            dl->AddRect(cardMin, cardMax, hovered ? 0xFF50A0C9 : 0xFF153B5E, 0.0f, 0, 1.0f);
        drawImageContain(dl, assetPath(kind.image), ImVec2(cardMin.x + 30.0f * s, cardMin.y + 8.0f * s),
                         ImVec2(cardMax.x - 30.0f * s, cardMin.y + 58.0f * s), 0.5f);
        pushBarFont(true, 10.0f, s);
        drawTextCentered(dl, ImVec2(cardMin.x, cardMin.y + 62.0f * s), ImVec2(cardMax.x, cardMin.y + 76.0f * s),
                         count < 1 ? 0xFF687A8A : 0xFFD8E8F0, translateKey(kind.labelKey));
        popFont();
        pushBarFont(false, 9.0f, s);
        drawTextCentered(dl, ImVec2(cardMin.x, cardMin.y + 78.0f * s), ImVec2(cardMax.x, cardMin.y + 92.0f * s),
                         0xFF00CCFF, translateKey("arena.available") + std::to_string(count));
        popFont();
    }

    pushBarFont(false, 9.0f, s);
    const bool alloyActive = activeAlloyHits > 0 && !activeAlloyType.empty();
    const std::string status = alloyActive ? std::string(translateKey("arena.active")) + alloyLabel(activeAlloyType) +
                                                 " \xE2\x80\x94 " + std::to_string(activeAlloyHits) +
                                                 translateKey("arena.hits")
                                           : translateKey("arena.noDust");
    const ImVec2 statusSize = textBlockSize(status, 0.0f);
    drawText(dl,
             ImVec2(std::floor(min.x + (width - statusSize.x) * 0.5f),
                    std::floor(max.y - 30.0f * s + (14.0f * s - statusSize.y) * 0.5f)),
             0xFF9BC8DC, status);

    // The checkbox in the window's own colours and a frame padding of one pixel.
    ImGui::SetCursorScreenPos(ImVec2(min.x + 12.0f * s, max.y - 16.0f * s));
    ImGui::PushStyleColor(ImGuiCol_Text, 0xFF9BC8DC);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0xFF09121B);
    ImGui::PushStyleColor(ImGuiCol_CheckMark, 0xFF00D7FF);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(1.0f, 1.0f));
    // ImGui shows only the part before the two hash signs; the rest serves to identify the widget.
    const std::string checkLabel = std::string(translateKey("arena.dustPerm")) + "##dustperm";
    // ImGui writes the new state straight into the member, so no separate step is needed on a
    // change.
    ImGui::Checkbox(checkLabel.c_str(), &dustPermanent);
    ImGui::PopStyleVar();
    // The number must match the three colours pushed above, or the style would leak into whatever
    // is drawn afterwards.
    ImGui::PopStyleColor(3);
    // Ends the font pushed for the status line, which the checkbox label shares.
    popFont();
    endHudWindow();
}
