// The upgrade modal: one weapon or armour piece raised by one or ten levels,
// or (premium) straight to a typed level; the reply updates gold, silver and
// the item's level and blocks further upgrades for 3 seconds.
#include "app/App.h"
#include "pages/camp/CampModal.h"
#include "pages/camp/CampPage.h"
#include "pages/camp/CampRules.h"
#include "pages/camp/CampWidgets.h"
#include "ui/Draw.h"
#include "ui/PopupModal.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

const char* tr(const char* german) { return translateText(german); }

// One line of the preview table shown without premium. cumulative adds up the step prices from the
// level after the current one up to this row's level, so the last row holds the price of the
// ten-level button.
struct UpgradeRow {
    int level;
    double stat;
    double cumulative;
};

// The numbers become part of the buttons' ImGui ids, so they must stay distinct.
enum UpgradeButtonKind { kCancel = 0, kOneLevel = 1, kTenLevels = 2, kTargetLevel = 3 };

// A button waiting to be laid out. The label contains a price and changes with it, so everything
// that has to identify the button goes by kind.
struct UpgradeButton {
    std::string label;
    UpgradeButtonKind kind;
};

// An item's level as the modal reckons with it: 1 to 250, whatever the server
// sent, so that no level sum starts near INT_MIN and no next level passes INT_MAX.
int shownUpgradeLevel(int level) { return std::clamp(level, 1, 250); }

// Right-aligned so that the text ends at x, centred vertically on middle.
void drawRightMiddle(ImDrawList* dl, float x, float middle, ImU32 colour, const std::string& text) {
    // Rounded down to a whole pixel so that the glyphs stay sharp.
    drawTextRight(dl, ImVec2(x, std::floor(middle - fontSize() * 0.5f)), colour, text);
}

}  // namespace

// Runs once per frame in a fixed order: take a finished reply, leave if the modal is closed, then
// draw from top to bottom with y as the running lower edge. A click on an upgrade button only
// starts a request; its outcome is picked up at the top of a later frame. Upgrade state sits in
// members, as the locals are rebuilt each time.
void CampPage::drawUpgradeModal() {
    const double now = campNow();
    const float cs = contentScale();

    // The reply is taken whether the modal is open or not.
    if (isFutureReady(upgradeRequest)) {
        const HttpResponse response = upgradeRequest->get();
        // Emptying the request also ends the first half of the busy test below, which keeps the
        // upgrade buttons off while a reply is due.
        upgradeRequest.reset();
        // Failure is assumed first. A transport error, an unreadable body or a refusal without a
        // message leaves this text and the red colour in place.
        upgradeStatus = tr("Fehler beim Upgrade.");
        upgradeStatusColour = rgbColor(0xFF0000);
        nlohmann::json root;
        if (response.error.empty() && parseCampReply(response.body, root)) {
            const std::string message = stripTagsAndTrim(campString(root, "message", ""));
            if (campBool(root, "ok", false)) {
                SessionState& session = app->session;
                // Gold and silver are taken over only if moneyOrder admits this ticket. The item's
                // level below is written either way.
                if (session.moneyOrder.admit(upgradeMoneyTicket)) {
                    // The present amount is the fallback, so a reply without the field changes
                    // nothing.
                    session.gold = campDouble(root, "gold", session.gold);
                    session.silver = campDouble(root, "silver", session.silver);
                }
                // The reply is matched by id alone, so both lists are searched instead of relying
                // on upgradeIsWeapon, which describes the open item.
                for (std::vector<CampItem>* list : {&data.armor_items, &data.weapon_items}) {
                    for (CampItem& item : *list) {
                        if (item.inventory_id != upgradePostedItemId) continue;
                        item.level = campInt32(root, "level", item.level);
                        // The target belongs to the open item: another one may be open by now.
                        if (upgradeItemId == upgradePostedItemId) upgradeTargetLevel = std::min(shownUpgradeLevel(item.level) + 1, 250);
                    }
                }
                upgradeStatus = message;
                upgradeStatusColour = rgbColor(0x00FF00);
                // Only a successful upgrade starts the block; after a refusal the player can try
                // again at once.
                nextUpgradeAt = now + 3.0;
                load();
            } else if (!message.empty()) {
                // A refusal shows the server's own words but keeps the red set above.
                upgradeStatus = message;
            }
        }
    }

    // Nothing has been opened when this returns false, so no EndPopup is due. From here on every
    // way out has to call it.
    if (!beginCampModal("##upgrade-modal", upgradeModalRequested, 392 * cs)) return;

    // Looked up after the reply block, which may just have changed the item's level.
    const CampItem* item = findCampItem(data, upgradeItemId);
    const auto costIt = extra.items.find(upgradeItemId);
    if (item == nullptr || costIt == extra.items.end()) {
        // Without the item or its cost entry there is nothing to price, so the modal shuts itself.
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    const CampItemCost& cost = costIt->second;
    const bool weapon = upgradeIsWeapon;
    const bool premium = extra.upgrade_premium;

    // In the frame the modal appears, the click that opened it would still count as a click
    // outside and close it again. The flag is acted on only at the very end, so the frame is drawn
    // in full.
    bool close = !ImGui::IsWindowAppearing() && clickedOutsideWindow();
    drawCampModalFrame();

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float x = start.x, avail = ImGui::GetContentRegionAvail().x;
    float y = start.y;
    const ImVec2 winPos = ImGui::GetWindowPos();
    const float winRight = winPos.x + ImGui::GetWindowSize().x;

    const std::string currency = tr(cost.currency_gold ? "Gold" : "Silber");
    // Compared with the prices further down, so it has to be in the same currency as the label
    // above.
    const double balance = cost.currency_gold ? app->session.gold : app->session.silver;
    // The extras' value goes first, and the item's base value stands in when there is none. It is
    // also the starting point for the levels to come, where items without a stat pair add 5 per
    // level.
    double current = 0.0;
    if (weapon) {
        const auto it = extra.weapons.find(upgradeItemId);
        current = it != extra.weapons.end() ? it->second.display_strength : item->base_strength;
    } else {
        const auto it = extra.armor_defense.find(upgradeItemId);
        current = it != extra.armor_defense.end() ? it->second : item->base_defense;
    }
    // The same test upgradeStepCost makes. If it holds, a range of levels can be priced with
    // upgradeCostSum instead of step by step.
    const bool costTable = cost.cost_l1.present && cost.cost_l250.present;
    const bool cooling = now < nextUpgradeAt;
    // Covers both the wait for a reply and the 3 seconds after a success; cooling alone also
    // drives the countdown at the bottom.
    const bool busy = upgradeRequest.has_value() || cooling;
    // Levels from a reply are held to the range an item has, so nothing below counts from INT_MIN or past INT_MAX.
    const int L = shownUpgradeLevel(item->level);
    // Short forms with the item's tables bound in, so the table and the premium panel price and
    // rate a level in the same way.
    auto stepCost = [&](int k) { return upgradeStepCost(cost, extra.upgrade_cost_mul, k); };
    auto statAt = [&](int k, double previous) { return upgradeStatAt(cost, weapon, extra.gold_armor_ramp_level, k, previous); };

    // Close button
    {
        const ImVec2 p(winRight - 10 * cs - 22 * cs, winPos.y + 8 * cs), q(p.x + 22 * cs, p.y + 22 * cs);
        bool hovered = false;
        // The button itself draws nothing. It comes first because the colours below need its hover
        // state.
        if (invisibleButtonAt("##up-close", p, ImVec2(22 * cs, 22 * cs), &hovered, true)) close = true;
        fillGradientV(dl, p, q, rgbColor(0xD1C4AB), rgbColor(0xB8A88A));
        dl->AddRect(p, q, rgbColor(hovered ? 0xC9A962 : 0x7A5E1A), 2 * cs, 0, 1.0f);
        pushUiFont(15, true);
        drawTextCentered(dl, p, q, hovered ? rgbColor(0x000000) : rgbColor(0x1A1A1A), "\xc3\x97");
        popFont();
    }

    // Title and rule
    pushUiFont(13, true);
    const float titleHeight = fontSize();
    drawTextCentered(dl, ImVec2(x + 8 * cs, y + 2 * cs), ImVec2(x + avail - 28 * cs, y + 2 * cs + titleHeight),
                     rgbColor(0xE8D5A0), tr(weapon ? "STÄRKE ERHÖHEN" : "SCHUTZ ERHÖHEN"));
    popFont();
    const float rule = std::floor(y + 2 * cs + titleHeight + 10 * cs) + 0.5f;
    dl->AddLine(ImVec2(x, rule), ImVec2(x + avail, rule), rgbColor(0x7A5E1A), 1.0f);
    y = rule + 12 * cs;

    // The item's picture with the introduction beside it
    {
        const ImVec2 boxMin(x + 4 * cs, y), boxMax(x + 96 * cs, y + 78 * cs);
        dl->AddRectFilled(boxMin, boxMax, rgbColor(0x000000, 90));
        if (!item->image_path.empty())
            drawImageContain(dl, assetPath(item->image_path), ImVec2(boxMin.x + 3 * cs, boxMin.y + 3 * cs),
                             ImVec2(boxMax.x - 3 * cs, boxMax.y - 3 * cs), 0.5f);
        dl->AddRect(boxMin, boxMax, rgbColor(0x7A5E1A), 0.0f, 0, 1.0f);
        const float textLeft = boxMax.x + 10 * cs, textWidthAvail = x + avail - 4 * cs - textLeft;
        pushUiFont(12, true);
        drawText(dl, ImVec2(textLeft, y), rgbColor(0xE8D5A0), tr(weapon ? "Waffe" : "Rüstung"));
        float textBottom = y + fontSize();
        popFont();
        pushUiFont(11, false);
        const std::string intro =
            std::string(tr("Hier erhöhst du die Stärke deiner Ausrüstung. Verstärke deine Waffen und Rüstungen mit Silber oder Gold. ")) +
            tr("Erkämpfe Reichtum in der Arena.");
        textBottom += 4 * cs;
        // drawWrappedTextCentered hands back a height, which is how y and textBottom move on past
        // text whose line count depends on the translation.
        textBottom += drawWrappedTextCentered(dl, ImVec2(textLeft, textBottom), textWidthAvail, rgbColor(0xDCC89B), intro, false);
        popFont();
        // Continues below the picture or the text, whichever reaches further down.
        y = std::max(boxMax.y, textBottom) + 10 * cs;
    }

    // What the item holds now
    pushUiFont(11, false);
    if (premium) {
        y += drawWrappedTextCentered(dl, ImVec2(x + 4 * cs, y), avail - 8 * cs, rgbColor(0xDCC89B),
                                     tr("Als Premium-Mitglied kannst du das gewünschte Level selbst festlegen (bis zum Maximallevel)."),
                                     false);
        y += 10 * cs;
    }
    // Kept in named strings because fillPlaceholders takes views. Values go in by position, so a
    // translation must keep the level before the points.
    const std::string level = std::to_string(L);
    const std::string currentText = formatNumber(std::round(current), 0);
    const std::string nowLine =
        fillPlaceholders(tr(weapon ? "Aktuelle Angriffsstärke (Level %d) beträgt %s Angriffspunkte."
                                   : "Aktueller Schutz (Level %d) beträgt %s Schutzpunkte."),
                         {level, currentText}, 256);
    y += drawWrappedTextCentered(dl, ImVec2(x + 4 * cs, y), avail - 8 * cs, rgbColor(0xDCC89B), nowLine, false);
    y += 10 * cs;
    popFont();

    const double nextCost = stepCost(L + 1);
    std::vector<UpgradeButton> buttons;
    // Each mode fills in only its own price; the other stays 0 and belongs to a button that isn't
    // created.
    double tenCost = 0.0;
    double targetCost = 0.0;

    if (!premium) {
        std::vector<UpgradeRow> rows;
        double total = 0.0, stat = current;
        // Stops at 250: from level 245 there are five rows, from 250 none.
        for (int k = L + 1; k <= std::min(L + 10, 250); ++k) {
            total += stepCost(k);
            // Each stat is fed into the next call, which the fallback without a pair depends on.
            // From 100 it gives 105, 110, 115.
            stat = statAt(k, stat);
            rows.push_back({k, stat, total});
        }
        tenCost = rows.empty() ? 0.0 : rows.back().cumulative;

        const float headerHeight = fontPx(9, true) + 10 * cs;
        const float rowHeight = fontPx(10, false) + 10 * cs;
        const float top = y + 8 * cs;
        const float left = x + 2 * cs, right = x + avail - 2 * cs;
        // The height is worked out from the row count before any row is drawn, because the draw
        // list paints in call order and the background has to lie underneath.
        const float tableBottom = top + 2 * cs + headerHeight + static_cast<float>(rows.size()) * rowHeight + 2 * cs;
        dl->AddRectFilled(ImVec2(x, top), ImVec2(x + avail, tableBottom), rgbColor(0x000000, 90));
        fillGradientV(dl, ImVec2(left, top + 2 * cs), ImVec2(right, top + 2 * cs + headerHeight), rgbColor(0x5C2B12),
                      rgbColor(0x3E1B09));
        const float column1 = left + 44 * cs;
        // What is left after the level column is split 42 to 58 between stat and cost.
        const float column2 = column1 + 0.42f * (right - column1);
        pushUiFont(9, true);
        const float headerText = std::floor(top + 2 * cs + (headerHeight - fontSize()) * 0.5f);
        drawText(dl, ImVec2(left + 8 * cs, headerText), rgbColor(0xFFD700), tr("LVL"));
        drawText(dl, ImVec2(column1 + 8 * cs, headerText), rgbColor(0xFFD700), tr(weapon ? "STÄRKE" : "SCHUTZ"));
        drawText(dl, ImVec2(column2 + 8 * cs, headerText), rgbColor(0xFFD700), tr("KOSTEN (KUM.)"));
        popFont();
        pushUiFont(10, false);
        float rowTop = top + 2 * cs + headerHeight;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const UpgradeRow& row = rows[r];
            // Tints every second row, starting with the second.
            if (r % 2 == 1) dl->AddRectFilled(ImVec2(left, rowTop), ImVec2(right, rowTop + rowHeight), rgbColor(0xFFD700, 10));
            const float middle = rowTop + rowHeight * 0.5f;
            drawRightMiddle(dl, column1 - 8 * cs, middle, rgbColor(0xE8D5A0), std::to_string(row.level));
            drawRightMiddle(dl, column2 - 8 * cs, middle, rgbColor(0xE8D5A0), formatNumber(std::round(row.stat), 0));
            drawRightMiddle(dl, right - 8 * cs, middle, rgbColor(0xFFD700), formatNumber(row.cumulative, 0) + " " + currency);
            const float line = std::floor(rowTop + rowHeight - 1.0f) + 0.5f;
            dl->AddLine(ImVec2(left, line), ImVec2(right, line), rgbColor(0x7A5E1A, 90), 1.0f);
            rowTop += rowHeight;
        }
        popFont();
        // Drawn after the rows so that the frame lies on top of their edges.
        dl->AddRect(ImVec2(x, top), ImVec2(x + avail, tableBottom), rgbColor(0x7A5E1A), 3 * cs, 0, 2 * cs);
        y = tableBottom + 8 * cs;

        // The balance line, centred as one piece
        const char* stockLabel = tr("Dein Vorrat: ");
        const std::string stock = formatNumber(balance, 0) + " " + currency;
        pushUiFont(10, false);
        // textWidth measures in the font that is active, so label and amount are each measured
        // under their own. Both widths must be known before either text can be placed.
        const float labelWidth = textWidth(stockLabel), labelHeight = fontSize();
        popFont();
        pushUiFont(10, true);
        const float stockWidth = textWidth(stock), lineHeight = std::max(labelHeight, fontSize());
        const float stockLeft = std::floor(x + (avail - labelWidth - stockWidth) * 0.5f);
        drawText(dl, ImVec2(stockLeft + labelWidth, y), rgbColor(0xFFD700), stock);
        popFont();
        pushUiFont(10, false);
        drawText(dl, ImVec2(stockLeft, y), rgbColor(0xA08060), stockLabel);
        popFont();
        y += lineHeight;
        if (!upgradeStatus.empty()) {
            pushUiFont(10, true);
            y += drawWrappedTextCentered(dl, ImVec2(x, y), avail, upgradeStatusColour, upgradeStatus, true);
            popFont();
        }
        y += 8 * cs;

        // The order here is the order on screen, from left to right and on into further rows.
        buttons.push_back({tr("ABBRECHEN"), kCancel});
        buttons.push_back({std::string(tr("1× UPGRADE (")) + formatNumber(nextCost, 0) + " " + currency + ")", kOneLevel});
        // A dash replaces the price when there is no level left to buy, which is when tenCost is
        // 0.
        buttons.push_back({std::string(tr("10× UPGRADE (")) + (tenCost > 0.0 ? formatNumber(tenCost, 0) : "\xe2\x80\x94") + " " +
                               currency + ")",
                           kTenLevels});
    } else {
        const int minimum = std::min(L + 1, 250);
        // Only the upper end is corrected here. A target that is too low stays in the field, since
        // someone typing 120 passes through 1 and 12 first.
        if (upgradeTargetLevel > 250) upgradeTargetLevel = 250;
        // Preview and price use this raised value, so a half-typed number never asks for a level
        // at or below the current one.
        const int effective = std::max(upgradeTargetLevel, minimum);
        double stat = current;
        for (int k = L + 1; k <= effective; ++k) stat = statAt(k, stat);
        if (costTable) {
            const double a = cost.cost_l1.value, b = cost.cost_l250.value;
            // The difference of two sums prices any range without a loop. With a = 10 and b =
            // 33366, going from level 2 to 4 costs 33 - 10 = 23, the steps 11 and 12. It is
            // rounded up once, while the table rounds each step: steps of 10, 11, 12 and 13 at a
            // multiplier of 0.5 make 23 here and 24 there.
            targetCost = std::ceil(std::max(upgradeCostSum(a, b, effective) - upgradeCostSum(a, b, L), 0.0) * extra.upgrade_cost_mul);
        } else {
            // No pair means no closed formula, so the steps are added up one by one, each already
            // rounded.
            for (int k = L + 1; k <= effective; ++k) targetCost += stepCost(k);
        }

        const float headerFont = fontPx(11, true);
        // The height repeats the offsets used below: 8 above the header, its font, 6 to the row,
        // 30 for the row and 8 underneath. Change them together.
        const ImVec2 panelMin(x + 2 * cs, y), panelMax(x + avail - 2 * cs, y + headerFont + 8 * cs + 6 * cs + 30 * cs + 8 * cs);
        fillGradientV(dl, panelMin, panelMax, rgbColor(0x4A1C10), rgbColor(0x2C1008));
        dl->AddRect(panelMin, panelMax, rgbColor(0x5A2A14), 0.0f, 0, 1.0f);
        const float labelColumn = panelMin.x + 10 * cs;
        const float statColumn = labelColumn + 148 * cs + 8 * cs;
        const float costColumn = x + avail - 2 * cs - 8 * cs - 90 * cs;
        const float headerTop = y + 8 * cs;
        pushUiFont(11, true);
        drawText(dl, ImVec2(labelColumn, headerTop), rgbColor(0xC4A870), tr("Lvl"));
        drawText(dl, ImVec2(statColumn, headerTop), rgbColor(0xC4A870), tr(weapon ? "Stärke" : "Schutz"));
        drawText(dl, ImVec2(costColumn, headerTop), rgbColor(0xC4A870), currency);
        popFont();
        const float rowTop = headerTop + headerFont + 6 * cs, rowHeight = 30 * cs;

        // The level field: an integer input without step buttons, then our own spin column.
        bool changed = false;
        pushUiFont(13, true);
        ImGui::PushStyleColor(ImGuiCol_FrameBg, rgbColor(0x1A0D07));
        ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, rgbColor(0x24120A));
        ImGui::PushStyleColor(ImGuiCol_FrameBgActive, rgbColor(0x2B1509));
        ImGui::PushStyleColor(ImGuiCol_Text, rgbColor(0xE0B84A));
        ImGui::PushStyleColor(ImGuiCol_Border, rgbColor(0x8A6A28));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 2 * cs);
        // ImGui makes a frame as tall as its font plus twice this padding, so the field fills the
        // row: with a row of 30 and a font of 13, 8.5 on each side.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6 * cs, std::max(0.0f, (rowHeight - fontSize()) * 0.5f)));
        ImGui::SetCursorScreenPos(ImVec2(labelColumn, rowTop));
        ImGui::SetNextItemWidth(56 * cs);
        ImGui::InputInt("##up-target", &upgradeTargetLevel, 0, 0);
        // True once, when the field is left after an edit, so the range is enforced only when
        // typing is over.
        if (ImGui::IsItemDeactivatedAfterEdit()) changed = true;
        // The counts must match the three style values and five colours pushed above.
        ImGui::PopStyleVar(3);
        ImGui::PopStyleColor(5);
        popFont();

        const float spinLeft = labelColumn + 56 * cs, fieldRight = labelColumn + 72 * cs;
        dl->AddRectFilled(ImVec2(spinLeft, rowTop), ImVec2(fieldRight, rowTop + rowHeight), rgbColor(0x2B1509));
        dl->AddRect(ImVec2(labelColumn, rowTop), ImVec2(fieldRight, rowTop + rowHeight), rgbColor(0x8A6A28), 2 * cs, 0, 1.0f);
        const float half = std::floor(rowTop + rowHeight * 0.5f) + 0.5f;
        dl->AddLine(ImVec2(spinLeft, half), ImVec2(fieldRight, half), rgbColor(0x8A6A28), 1.0f);
        pushUiFont(8, true);
        bool hovered = false;
        // Each of these buttons overwrites hovered, so its symbol has to be drawn before the next
        // button is asked.
        if (invisibleButtonAt("##up-spin-up", ImVec2(spinLeft, rowTop), ImVec2(16 * cs, 15 * cs), &hovered, true)) {
            // Starts from at least the current level: with a minimum of 41, a typed 3 goes to
            // max(3, 40) + 1 = 41. A step past 250 is caught by the clamp below.
            upgradeTargetLevel = std::max(upgradeTargetLevel, minimum - 1) + 1;
            changed = true;
        }
        drawTextCentered(dl, ImVec2(spinLeft, rowTop), ImVec2(fieldRight, rowTop + 15 * cs),
                         rgbColor(hovered ? 0xFFD700 : 0xE0B84A), "\xe2\x96\xb2");
        if (invisibleButtonAt("##up-spin-dn", ImVec2(spinLeft, rowTop + 15 * cs), ImVec2(16 * cs, 15 * cs), &hovered, true)) {
            // May drop below the minimum for a moment; the clamp below brings it back.
            --upgradeTargetLevel;
            changed = true;
        }
        drawTextCentered(dl, ImVec2(spinLeft, rowTop + 15 * cs), ImVec2(fieldRight, rowTop + 30 * cs),
                         rgbColor(hovered ? 0xFFD700 : 0xE0B84A), "\xe2\x96\xbc");
        popFont();

        const ImVec2 okMin(fieldRight + 6 * cs, rowTop), okMax(okMin.x + 42 * cs, rowTop + rowHeight);
        // Only confirms the typed level. The request is sent by the large button underneath.
        if (invisibleButtonAt("##up-target-ok", okMin, ImVec2(42 * cs, rowHeight), &hovered, true)) changed = true;
        fillGradientV(dl, okMin, okMax, rgbColor(0x3A2414), rgbColor(0x1C1008));
        dl->AddRect(okMin, okMax, rgbColor(hovered ? 0xC9A962 : 0x8A6A28), 2 * cs, 0, 1.0f);
        pushUiFont(11, true);
        drawTextCentered(dl, okMin, okMax, hovered ? rgbColor(0xFFFFFF) : rgbColor(0xE8D5A0), tr("OK"));
        popFont();
        // Gathers the field, both arrows and OK in one place. minimum never exceeds 250, as
        // std::clamp requires.
        if (changed) upgradeTargetLevel = std::clamp(upgradeTargetLevel, minimum, 250);

        pushUiFont(12, true);
        const float valueTop = std::floor(rowTop + (rowHeight - fontSize()) * 0.5f);
        // Both values were worked out before the field was handled, so a new target shows up in
        // them one frame later.
        const std::string statText = formatNumber(std::round(stat), 0), costText = formatNumber(targetCost, 0);
        // A black copy one pixel down and to the right, drawn first, serves as the shadow.
        drawText(dl, ImVec2(statColumn + 1, valueTop + 1), rgbColor(0x000000), statText);
        drawText(dl, ImVec2(statColumn, valueTop), rgbColor(0xE0B84A), statText);
        drawText(dl, ImVec2(costColumn + 1, valueTop + 1), rgbColor(0x000000), costText);
        drawText(dl, ImVec2(costColumn, valueTop), rgbColor(0xE0B84A), costText);
        popFont();

        y = panelMax.y + 10 * cs;
        if (!upgradeStatus.empty()) {
            pushUiFont(10, true);
            y += drawWrappedTextCentered(dl, ImVec2(x, y), avail, upgradeStatusColour, upgradeStatus, true);
            popFont();
            y += 4 * cs;
        }
        buttons.push_back({tr("Jetzt upgraden"), kTargetLevel});
    }

    // Buttons, in rows centred on the content width
    y += 4 * cs;
    const float buttonFont = premium ? 11.0f : 9.0f;
    const float buttonHeight = fontPx(buttonFont, true) + (premium ? 16 : 14) * cs;
    const float minimumWidth = (premium ? 160 : 100) * cs;
    const float gap = 8 * cs;
    std::vector<float> widths;
    for (const UpgradeButton& b : buttons) widths.push_back(campButtonWidth(b.label, buttonFont, minimumWidth));
    // Worked out again after the field, because a number still being typed may lie outside the
    // range. The request therefore carries a level from L + 1 to 250, or 250 itself at the top.
    const int target = std::clamp(upgradeTargetLevel, std::min(L + 1, 250), 250);
    std::size_t first = 0;
    float rowTop = y;
    // Fills each row with as many buttons as fit. The first one is taken whatever its width, so
    // the loop always moves on. With avail 380, a gap of 8 and widths 100, 140 and 150, two take
    // up 248 and the third would make 406, so it starts a new row.
    while (first < buttons.size()) {
        std::size_t last = first + 1;
        float rowWidth = widths[first];
        while (last < buttons.size() && rowWidth + gap + widths[last] <= avail) rowWidth += gap + widths[last++];
        float bx = std::floor(x + (avail - rowWidth) * 0.5f);
        for (std::size_t i = first; i < last; ++i) {
            const UpgradeButton& b = buttons[i];
            const int style = b.kind == kCancel ? 0 : b.kind == kTargetLevel ? 2 : 1;
            // Cancel stays usable at all times. The others need no running request or block, and a
            // balance that covers their own price.
            bool enabled = true;
            if (b.kind == kOneLevel) enabled = !busy && balance >= nextCost;
            if (b.kind == kTenLevels) enabled = !busy && tenCost > 0.0 && balance >= tenCost;
            if (b.kind == kTargetLevel) enabled = !busy && balance >= targetCost;
            // Built from the kind, so the id stays the same while the price in the label changes.
            const std::string id = "##up-btn" + std::to_string(static_cast<int>(b.kind));
            if (campColourButton(id.c_str(), ImVec2(bx, rowTop), ImVec2(widths[i], buttonHeight), b.label, style, enabled, buttonFont)) {
                const std::string itemId = std::to_string(upgradeItemId);
                switch (b.kind) {
                case kCancel:
                    close = true;
                    break;
                case kOneLevel:
                    postUpgrade({{"action", "upgrade_item"}, {"inventory_id", itemId}, {"upgrade_amount", "1"}, {"ajax", "1"}});
                    break;
                case kTenLevels:
                    // The amount is 10 even when fewer levels remain; the price shown then covers
                    // just the remaining ones.
                    postUpgrade({{"action", "upgrade_item"}, {"inventory_id", itemId}, {"upgrade_amount", "10"}, {"ajax", "1"}});
                    break;
                case kTargetLevel:
                    // Sends the level to reach, not a number of steps as the other two do.
                    postUpgrade({{"action", "upgrade_item"},
                                 {"inventory_id", itemId},
                                 {"upgrade_target_level", std::to_string(target)},
                                 {"ajax", "1"}});
                    break;
                }
            }
            bx += widths[i] + gap;
        }
        // y stops at the bottom of this row, without the gap that only a following row would need.
        y = rowTop + buttonHeight;
        rowTop += buttonHeight + gap;
        first = last;
    }

    // While the 3-second block runs: what is being improved and for how long still
    if (cooling) {
        y += 8 * cs;
        const std::string name = campItemDisplayName(extra, *item, weapon);
        std::string line = name.empty() ? std::string(tr("Wird verbessert"))
                                         : translateServerText(name) + tr(" wird verbessert");
        // Rounded up, so 2.4 seconds left reads 3s, and 0s can't appear while the block lasts.
        line += " " + std::to_string(static_cast<long long>(std::ceil(nextUpgradeAt - now))) + "s";
        pushUiFont(11, true);
        y += drawWrappedTextCentered(dl, ImVec2(x, y), avail, rgbColor(0xFFCC00), line, true);
        popFont();
    }

    // Drawing through the draw list doesn't move ImGui's layout. This empty item at the final y
    // tells the window how tall its content is.
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    ImGui::Dummy(ImVec2(avail, 1.0f));
    // Has to come before EndPopup, since it acts on the popup that is currently open.
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
