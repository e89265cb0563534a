// The camp's consumables: the ammunition modal for a ranged weapon, the alloy
// shop below the columns and the alloy belt in the middle column.
#include "app/App.h"
#include "pages/camp/CampModal.h"
#include "pages/camp/CampPage.h"
#include "pages/camp/CampRules.h"
#include "pages/camp/CampWidgets.h"
#include "ui/Draw.h"
#include "ui/PopupModal.h"
#include "ui/TextWrap.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace {

const char* tr(const char* german) { return translateText(german); }

// Both colours are computed before the call; darkSkin is asked each time, so no colour is cached
// across a change of skin.
ImU32 skin(ImU32 dark, ImU32 gold) { return darkSkin() ? dark : gold; }

// The three alloys, in the order of the shop and the belt. The camp data names
// their stock ice, poison and ruby; purchases and the info use these keys.
struct Alloy {
    // Sent as alloy_type in a purchase and passed to openAlloyInfo. It differs from the stock
    // names: "tin" goes with alloy_ice and "fire" with alloy_ruby.
    const char* key;
    const char* shopImage;
    const char* beltImage;
    const char* name;  // German, through translateText
    // A plain 0xRRGGBB number, which must go through rgbColor before drawing.
    uint32_t beltColour;
    // The bonus and the durability are display text, shown untranslated; nothing here calculates
    // with them.
    const char* bonus;
    const char* durability;
};

// The position is a contract: the same index selects the stock, the price and the entry of
// alloyAmountPreset. Moving a row without changing alloyStock and alloyPrice would show one
// alloy's name beside another's numbers.
constexpr Alloy kAlloys[3] = {
    {"tin", "assets/images/items/alloys/tin2.png", "assets/images/items/alloys/tin2.webp", "Zinn-Legierung", 0x80C8FF, "x 2", "12"},
    {"poison", "assets/images/items/alloys/gift.png", "assets/images/items/alloys/gift.png", "Gift-Legierung", 0x7DFF7D, "x 3", "10"},
    {"fire", "assets/images/items/alloys/fire1.webp", "assets/images/items/alloys/fire1.webp", "Feuer-Legierung", 0xFF6060, "x 4", "10"},
};

// An index other than 0 or 1 falls through to the ruby stock, so callers must stay within 0 to 2.
int alloyStock(const CampData& data, int i) { return i == 0 ? data.alloy_ice : i == 1 ? data.alloy_poison : data.alloy_ruby; }

// Returns a reference into extra, which must outlive its use; the shop keeps a string_view on it
// while drawing a card.
const std::string& alloyPrice(const CampExtraData& extra, int i) {
    return i == 0 ? extra.alloy_price_tin : i == 1 ? extra.alloy_price_poison : extra.alloy_price_fire;
}

}  // namespace

// ---- Ammunition modal

void CampPage::drawAmmoModal() {
    const float cs = contentScale();
    // A one-shot request: the popup is opened here, at the same level of the ID stack as the begin
    // call below, because ImGui matches popups by their full ID. Clearing the flag keeps the modal
    // from reopening after it is closed.
    if (ammoModalRequested) {
        ImGui::OpenPopup("##ammo-modal");
        ammoModalRequested = false;
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The pivot of 0.5 places the window's centre, not its corner, on the middle of the display.
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // A height of 0 lets ImGui fit the window to its contents, so every drawn part below must also
    // reserve its space.
    ImGui::SetNextWindowSize(ImVec2(420 * cs, 0.0f));
    // Colours and style variables are pushed before the begin call because the popup takes its
    // background, border and padding from them at that point.
    ImGui::PushStyleColor(ImGuiCol_PopupBg, rgbColor(0x1C0F08, 250));
    ImGui::PushStyleColor(ImGuiCol_Border, rgbColor(0xC9A227));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 2 * cs);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14 * cs, 12 * cs));
    if (beginPopupModal("##ammo-modal", ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove)) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const float x = ImGui::GetCursorScreenPos().x, avail = ImGui::GetContentRegionAvail().x;
        // While actionRequest holds a value, the OK buttons are disabled, so no second purchase
        // starts from here; closing stays possible.
        const bool pending = actionRequest.has_value();
        const ImU32 gold = rgbColor(0xFFD700);

        pushUiFont(14, true);
        const char* title = tr("ANZAHL ERHÖHEN");
        // Centres the title: at scale 1, avail is 420 - 28 = 392, so a title 200 wide starts 96
        // in. A title wider than the modal starts at the left edge instead of outside it.
        ImGui::SetCursorScreenPos(ImVec2(x + std::max((avail - textWidth(title)) * 0.5f, 0.0f), ImGui::GetCursorScreenPos().y));
        drawText(dl, ImGui::GetCursorScreenPos(), gold, title);
        // Text put on the draw list does not move ImGui's cursor, so an empty item of the same
        // size reserves the space.
        ImGui::Dummy(ImVec2(textWidth(title), fontSize()));
        popFont();
        ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
        ImGui::Dummy(ImVec2(1, 6 * cs));

        pushUiFont(11, false);
        // Draws at the cursor and then reserves the height the text took. It uses the font in
        // force at the call, so calls belong between the push and the pop.
        auto wrapped = [&](ImU32 colour, const std::string& text) {
            const ImVec2 at = ImGui::GetCursorScreenPos();
            const float h = drawWrappedTextCentered(dl, at, avail, colour, text, false);
            ImGui::Dummy(ImVec2(avail, h));
        };
        wrapped(rgbColor(0xE8D5A0), tr("Fernkampfwaffen sind die stärksten Werkzeuge in der Arena. In den Kampf nimmst du eine bestimmte "
                                       "Menge mit, der Rest bleibt im Lager."));
        // The title goes through translateServerText instead of tr, and an empty one leaves no
        // gap.
        if (!ammoTitle.empty()) wrapped(rgbColor(0xA08060), translateServerText(ammoTitle));
        popFont();
        ImGui::Dummy(ImVec2(1, 8 * cs));

        // Packs of 10, 50 and 100 at the weapon's price per shot
        for (const int amount : {10, 50, 100}) {
            const ImVec2 row = ImGui::GetCursorScreenPos();
            pushUiFont(12, true);
            drawText(dl, ImVec2(row.x, row.y + 4 * cs), rgbColor(0xE8D5A0), std::to_string(amount));
            // Widened before multiplying, so that a large price cannot overflow an int: 100 shots
            // at 30000000 make 3000000000.
            const long long price = static_cast<long long>(amount) * ammoPriceGold;
            drawText(dl, ImVec2(row.x + 48 * cs, row.y + 4 * cs), gold, std::to_string(price) + tr(" Gold"));
            popFont();
            // The buttons all read "OK", so the amount in the id tells them apart.
            const std::string id = "##ammo-" + std::to_string(amount);
            if (texturedButton(id.c_str(), ImVec2(row.x + avail - 70 * cs, row.y), ImVec2(70 * cs, 28 * cs), tr("OK"), 10, !pending, true,
                               rgbColor(0x1A1208)))
                buyAmmo(amount);
            // The button leaves the cursor at its own position. Going back to the row's start and
            // reserving 32 makes the next row begin 4 below the 28 high button, apart from ImGui's
            // item spacing.
            ImGui::SetCursorScreenPos(row);
            ImGui::Dummy(ImVec2(avail, 32 * cs));
        }

        // A typed amount
        ImGui::Dummy(ImVec2(1, 4 * cs));
        const ImVec2 row = ImGui::GetCursorScreenPos();
        const float rowHeight = 26 * cs;
        pushUiFont(11, false);
        const char* amountLabel = tr("Menge");
        const float labelWidth = textWidth(amountLabel);
        drawText(dl, ImVec2(row.x, std::floor(row.y + (rowHeight - fontSize()) * 0.5f)), rgbColor(0xE8D5A0), amountLabel);
        // The field starts after the measured label, so a longer translation pushes the field and
        // its button to the right.
        const float fieldLeft = row.x + labelWidth + ImGui::GetStyle().ItemSpacing.x;
        // Centres the field in the row; if the frame is taller than the row, it starts at the
        // row's top.
        ImGui::SetCursorScreenPos(ImVec2(fieldLeft, row.y + std::max(0.0f, (rowHeight - ImGui::GetFrameHeight()) * 0.5f)));
        ImGui::SetNextItemWidth(90 * cs);
        ImGui::InputText("##ammo-qty", &ammoAmountText);
        popFont();
        const float buttonLeft = fieldLeft + 90 * cs + ImGui::GetStyle().ItemSpacing.x;
        if (texturedButton("##ammo-custom", ImVec2(buttonLeft, row.y), ImVec2(70 * cs, rowHeight), tr("OK"), 10, !pending, true,
                           rgbColor(0x1A1208))) {
            // The text is read only on a click, so a half-typed amount gives no message.
            const std::optional<int> amount = leadingInteger(ammoAmountText);
            const char* refusal = nullptr;
            // The test for a missing number comes first because the comparisons dereference
            // amount. Both limits are accepted: 1 and 10000 are bought, 0 and 10001 are refused.
            if (!amount || *amount < 1) refusal = "Bitte eine gültige Menge (min. 1) eingeben.";
            else if (*amount > 10000) refusal = "Maximal 10000 pro Kauf.";
            if (refusal != nullptr) {
                // A refusal uses the page's action status and sends no request; it is set to
                // expire 7 after the current campNow value.
                actionStatus = tr(refusal);
                actionStatusIsError = true;
                actionStatusUntil = campNow() + 7.0;
            } else {
                buyAmmo(*amount);
            }
        }
        // As in the pack rows, the cursor returns to the row's start so that the whole row is
        // reserved, whatever position the button left.
        ImGui::SetCursorScreenPos(row);
        ImGui::Dummy(ImVec2(avail, rowHeight));

        ImGui::Dummy(ImVec2(1, 8 * cs));
        if (framedButton("##ammo-close", ImGui::GetCursorScreenPos(), ImVec2(110 * cs, 26 * cs), tr("Schließen"), 10, true))
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    // Outside the if, because the pushes happen whether or not the popup is open; the counts must
    // match the two variables and two colours pushed above.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
}

// ---- Alloy shop

float CampPage::drawAlloyShop(ImVec2 origin, float W) {
    const float cs = contentScale();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float x = origin.x, y = origin.y;
    const float hh = fontPx(11, true) + 4 * cs;
    const float cardHeight = 132 * cs;
    // The cards begin hh + 8 below the panel's top and are 132 high, so hh + 148 leaves 8 free
    // under them.
    const float panelHeight = std::max(hh + 148 * cs, 110 * cs);
    const ImVec2 panelMin(x, y), panelMax(x + W, y + panelHeight);
    const bool dark = darkSkin();
    if (dark) fillGradientV(dl, panelMin, panelMax, rgbColor(0x1A2230), rgbColor(0x0C1018));
    else dl->AddRectFilled(panelMin, panelMax, rgbColor(0xB89468));
    drawImage(dl, campAssetPath("alloy-panel.webp"), panelMin, panelMax);
    dl->AddRect(panelMin, panelMax, skin(rgbColor(0x3A4860), rgbColor(0x5A3A22)), 0.0f, 0, 1.0f);
    pushUiFont(11, true);
    drawText(dl, ImVec2(x + 8 * cs, y + 6 * cs), skin(rgbColor(0xE8EEF6), rgbColor(0x3A1810)), tr("HIER ERHÄLTST DU LEGIERUNGEN"));
    popFont();

    const float top = y + 4 * cs + hh + 4 * cs;
    const float left = x + 4 * cs, right = x + W - 4 * cs;
    const float column = (right - left) / 3;
    dl->AddRect(ImVec2(left - 1, top - 1), ImVec2(right + 1, top + cardHeight + 1), skin(rgbColor(0x3A4860), rgbColor(0x6B4A22)), 0.0f, 0,
                2.0f);
    const ImU32 label = skin(rgbColor(0xD8DEE8), rgbColor(0xA08060));
    const ImU32 value = skin(rgbColor(0x8AB4E8), rgbColor(0xFFD700));
    const bool pending = actionRequest.has_value();

    // What the three cards share, laid out once: the labels with their widths
    // and the application note's lines (the columns are equally wide).
    const float textLeftInset = 10 * cs + 92 * cs + 8 * cs;
    // The inset of 110 covers the picture and its margins. With W = 728 at scale 1, a column is
    // 240 wide and the text gets 240 - 110 - 10 = 120. The lower bound keeps the wrap width
    // positive in a very narrow panel.
    const float columnWidth = std::max(column - textLeftInset - 10 * cs, 1.0f);
    // Widths and heights are measured in the font the cards use for these lines; changing one of
    // the two pushes alone would shift the values and the buttons.
    pushUiFont(9, false);
    const float lineHeight = fontSize();
    const char* const labels[4] = {tr("Bestand: "), tr("Bonus auf Waffen-Stärke: "), tr("Preis: "), tr("Haltbarkeit: ")};
    float labelWidths[4];
    for (int l = 0; l < 4; ++l) labelWidths[l] = textWidth(labels[l]);
    const std::string_view note = tr("Anwendung: Wende den Staub in der Arena auf die aktive Waffe an.");
    const float noteHeight = wrappedTextHeight(note, columnWidth);
    popFont();

    for (int i = 0; i < 3; ++i) {
        const Alloy& alloy = kAlloys[i];
        const float cl = left + static_cast<float>(i) * column, cr = cl + column;
        const ImVec2 cardMin(cl, top), cardMax(cr, top + cardHeight);
        if (dark) dl->AddRectFilled(cardMin, cardMax, rgbColor(0x121820));
        else fillGradientV(dl, cardMin, cardMax, rgbColor(0x301C0C, 199), rgbColor(0x180E06, 219));
        // A dark and a light line side by side form the divider, and the last card needs none.
        if (i < 2) {
            dl->AddLine(ImVec2(cr - 1.5f, top), ImVec2(cr - 1.5f, cardMax.y), skin(rgbColor(0x0C1018), rgbColor(0x2A1808)), 1.0f);
            dl->AddLine(ImVec2(cr - 0.5f, top), ImVec2(cr - 0.5f, cardMax.y), skin(rgbColor(0x6A7A90), rgbColor(0xC4A060)), 1.0f);
        }
        drawImageContain(dl, assetPath(alloy.shopImage), ImVec2(cl + 13 * cs, top + 10 * cs), ImVec2(cl + 99 * cs, top + 128 * cs), 1.0f);

        const float tx = cl + textLeftInset, textRight = cr - 10 * cs;
        const char* name = tr(alloy.name);
        // Clips long names and values to the card's text column. The max keeps the rectangle from
        // turning inside out when the card is narrower than the insets.
        dl->PushClipRect(ImVec2(tx, top), ImVec2(std::max(tx, textRight), cardMax.y), true);
        pushUiFont(12, true);
        float ty = top + 8 * cs;
        drawText(dl, ImVec2(tx, ty), skin(rgbColor(0xE8EEF6), rgbColor(0x8A1810)), toUpperUtf8(name));
        ty += fontSize() + 2 * cs;
        popFont();
        pushUiFont(9, false);
        // Kept in a named string because values holds only views; a view of the temporary would
        // dangle before it is drawn.
        const std::string stock = std::to_string(alloyStock(data, i));
        // The order must match labels, since both are read with the same index.
        const std::string_view values[4] = {stock, alloy.bonus, alloyPrice(extra, i), alloy.durability};
        for (int l = 0; l < 4; ++l) {
            drawText(dl, ImVec2(tx, ty), label, labels[l]);
            drawText(dl, ImVec2(tx + labelWidths[l], ty), value, values[l]);
            ty += lineHeight;
        }
        drawWrappedTextCentered(dl, ImVec2(tx, ty), columnWidth, label, note, false);
        ty += noteHeight;
        popFont();
        dl->PopClipRect();

        // The buttons follow the note but start no lower than 24 above the card's bottom: with a
        // card 132 high, at most 108 down, so they end 8 above the edge.
        const float by = std::min(ty + 4 * cs, cardMax.y - 8 * cs - 16 * cs);
        // The card index separates the repeated button ids, and the offset of 100 keeps them clear
        // of the belt, which pushes 0 to 2 on its own.
        ImGui::PushID(100 + i);
        const ImVec2 infoPos(tx, by), infoSize(40 * cs, 16 * cs);
        const ImVec2 amountPos(tx + 43 * cs, by), amountSize(42 * cs, 16 * cs);
        const ImVec2 buyPos(amountPos.x + 45 * cs, by), buySize(50 * cs, 16 * cs);
        const bool infos = dark ? campImageButton("##infos", infoPos, infoSize, tr("INFOS"), 8, true)
                                : framedButton("##infos", infoPos, infoSize, tr("INFOS"), 8, true);
        if (infos) openAlloyInfo(alloy.key, name);
        // Each card has its own entry in the member array, so the chosen amount outlasts the
        // frame. It is read again after the selector for the purchase.
        int& preset = alloyAmountPreset[i];
        amountPresetSelector("##amount", amountPos, amountSize, preset);
        const bool buy = dark ? campImageButton("##buy", buyPos, buySize, tr("KAUFEN"), 8, !pending)
                              : framedButton("##buy", buyPos, buySize, tr("KAUFEN"), 8, !pending);
        // The amount is sent as text, converted from the preset by amountPresetValue. The message
        // is built from the translated name, for example "Zinn-Legierung gekauft." when the German
        // texts are used.
        if (buy)
            postAction({{"action", "buy_alloy"}, {"alloy_type", alloy.key}, {"amount", std::to_string(amountPresetValue(preset))}},
                       std::string(name) + tr(" gekauft."));
        ImGui::PopID();
    }
    // The height depends on the font and the scale, so the caller gets the space used from here
    // instead of assuming it.
    return panelHeight;
}

// ---- Alloy belt

void CampPage::drawAlloyBelt(ImVec2 origin, float W, float H) {
    const float cs = contentScale();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float gap = 4 * cs;
    // Three cards and two gaps fill W exactly: 308 at scale 1 gives cards 100 wide.
    const float a = (W - 2 * gap) / 3;
    // Taken without pushing a font, since both heights are needed to stack the rows: the bold one
    // for the name, the regular one for the stock.
    const float fb8 = fontPx(8, true), f8 = fontPx(8, false);
    for (int i = 0; i < 3; ++i) {
        const Alloy& alloy = kAlloys[i];
        const float cl = origin.x + static_cast<float>(i) * (a + gap), cr = cl + a;
        const ImVec2 cardMin(cl, origin.y), cardMax(cr, origin.y + H);
        campPanelBackground(dl, cardMin, cardMax);
        // A 36 x 36 area centred vertically: with H = 50 at scale 1, it runs from 7 to 43.
        drawImageContain(dl, assetPath(alloy.beltImage), ImVec2(cl + 4 * cs, origin.y + (H - 36 * cs) * 0.5f),
                         ImVec2(cl + 40 * cs, origin.y + (H + 36 * cs) * 0.5f), 0.5f);
        const float tx = cl + 44 * cs;
        const std::string name = tr(alloy.name);
        // Keeps long names inside their own card; it is popped before the buttons, which are sized
        // to fit instead.
        dl->PushClipRect(cardMin, cardMax, true);
        pushUiFont(8, true);
        drawText(dl, ImVec2(tx, origin.y + 3 * cs), rgbColor(alloy.beltColour), name);
        popFont();
        pushUiFont(8, false);
        const char* stock = tr("Bestand: ");
        const float stockTop = origin.y + 3 * cs + fb8;
        drawText(dl, ImVec2(tx, stockTop), skin(rgbColor(0x9AA8BC), rgbColor(0xA08060)), stock);
        drawText(dl, ImVec2(tx + textWidth(stock), stockTop), skin(rgbColor(0x8AB4E8), rgbColor(0xFFD700)),
                 std::to_string(alloyStock(data, i)));
        popFont();
        dl->PopClipRect();

        const float rowTop = origin.y + 3 * cs + fb8 + f8 + 2 * cs;
        // What remains right of the picture, less a margin of 4 and a gap of 2, is split in two: a
        // card 100 wide gives (100 - 44 - 4 - 2) / 2 = 25 per button.
        const float bw = (cr - tx - 4 * cs - 2 * cs) / 2;
        // Normally 14 high; in a low card the buttons shrink to keep 3 free at the bottom.
        const float bh = std::min(cardMax.y - rowTop - 3 * cs, 14 * cs);
        ImGui::PushID(i);
        if (campBeltButton("##ainfo", ImVec2(tx, rowTop), ImVec2(bw, bh), tr("Infos"), false)) openAlloyInfo(alloy.key, name);
        // Only tells which arena key uses alloys.
        campBeltButton("##akey", ImVec2(tx + bw + 2 * cs, rowTop), ImVec2(bw, bh), tr("Taste: 0"), true);
        ImGui::PopID();
    }
}
