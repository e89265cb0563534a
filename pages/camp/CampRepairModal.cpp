// The repair modal (a share of one item's durability, a 3-second countdown
// that can still be cancelled, the request, and a close 3 seconds after it
// worked) and the camp's bottom buttons (repair all, arena, mercenaries,
// missions).
#include "app/App.h"
#include "pages/camp/CampModal.h"
#include "pages/camp/CampPage.h"
#include "pages/camp/CampRules.h"
#include "pages/camp/CampWidgets.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/PopupModal.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

const char* tr(const char* german) { return translateText(german); }

constexpr int kRepairPresets[6] = {1, 10, 25, 50, 75, 100};

}  // namespace

// Has to run each frame, also while the modal is closed, because the reply and the countdown are
// handled before the popup is begun. repairPhase leads through it: 0 idle, 1 countdown, 2 request
// in flight, 3 done and waiting to close. A failure or a cancelled countdown goes back to 0.
void CampPage::drawRepairModal() {
    const double now = campNow();
    const float cs = contentScale();

    // The reply is taken whether the modal is open or not.
    if (isFutureReady(repairRequest)) {
        // poll does not look at this slot, so the reply is picked up here. It comes before the
        // countdown check, which therefore finds the slot free in the same frame.
        const HttpResponse response = repairRequest->get();
        repairRequest.reset();
        nlohmann::json root;
        // With a transport error the body is not parsed at all; root then stays null and is not
        // read, since both lines below test parsed first.
        const bool parsed = response.error.empty() && parseCampReply(response.body, root);
        const bool ok = parsed && campBool(root, "ok", false);
        const std::string message = parsed ? stripTagsAndTrim(campString(root, "message", "")) : std::string();
        if (ok) {
            repairStatus = repairTitle.empty() ? std::string(tr("Repariert")) : translateServerText(repairTitle) + tr(" wurde repariert");
            // Phase 3 keeps the success text visible for three seconds. The load fetches the new
            // durability and money, as the reply itself is used only for its ok and message.
            repairPhase = 3;
            repairPhaseUntil = now + 3.0;
            load();
        } else {
            repairStatus = message.empty() ? std::string(tr("Reparatur fehlgeschlagen.")) : message;
            // Back to idle, so OK can be pressed again with the same share.
            repairPhase = 0;
        }
        // A server message also becomes the page notice, which stays readable after the modal has
        // closed. Without one, an earlier notice is left alone.
        if (!message.empty()) {
            actionStatus = message;
            actionStatusIsError = !ok;
            actionStatusUntil = now + 7.0;
        }
    }

    // The countdown ran out: the request goes, unless one is still in flight.
    if (repairPhase == 1 && now >= repairPhaseUntil) {
        if (repairPercent >= 1 && !repairRequest) {
            repairPhase = 2;
            repairRequest = Http::postFormAsync(app->config.web_base + "index.php?page=lager",
                                                {{"action", repairIsWeapon ? "repair_weapon" : "repair_armor"},
                                                 {"ajax", "1"},
                                                 {"inventory_id", std::to_string(repairItemId)},
                                                 {"repair_percent", std::to_string(repairPercent)}});
        } else {
            repairStatus = tr("Bitte zuerst einen Reparatur-Anteil wählen (z. B. 25 %).");
            repairPhase = 0;
        }
    }

    // A closed popup ends the function here, without EndPopup, which belongs to an open one.
    if (!beginCampModal("##repair-modal", repairModalRequested, 400 * cs)) return;
    // Only noted here and carried out at the end, so the modal is still drawn completely in its
    // last frame.
    const bool autoClose = repairPhase == 3 && now >= repairPhaseUntil;
    drawCampModalFrame();

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float x = start.x, avail = ImGui::GetContentRegionAvail().x;
    float y = start.y;
    const ImU32 gold = rgbColor(0xFFD700);
    const ImU32 muted = rgbColor(0xA08060);
    const ImU32 frame = rgbColor(0x7A5E1A);

    pushUiFont(13, true);
    const float titleHeight = fontSize();
    drawTextCentered(dl, ImVec2(x, y), ImVec2(x + avail, y + titleHeight), gold,
                     tr(repairIsWeapon ? "WAFFE WIRD REPARIERT" : "RÜSTUNG WIRD REPARIERT"));
    popFont();
    // The half pixel puts the one-pixel line on the middle of a pixel row, which keeps it sharp.
    const float rule = std::floor(y + titleHeight + 8 * cs) + 0.5f;
    dl->AddLine(ImVec2(x, rule), ImVec2(x + avail, rule), frame, 1.0f);
    y = rule + 10 * cs;

    // The picture: as wide as the content, at most 200 high; the full box while it is not there yet.
    const std::string picture = assetPath(repairIsWeapon ? "assets/images/repair/repair.webp" : "assets/images/repair/repair2.webp");
    const UiTexture& texture = loadTexture(picture);
    // At cs 1 and a content width of 400, an 800 x 300 picture becomes 150 high, while an 800 x
    // 600 one would need 300 and is capped at 200. The max on the width prevents a division by
    // zero.
    float pictureHeight = 200 * cs;
    if (texture.id != nullptr)
        pictureHeight = std::min(static_cast<float>(texture.height) * avail / static_cast<float>(std::max(texture.width, 1)), 200 * cs);
    const ImVec2 picMin(x, y), picMax(x + avail, y + pictureHeight);
    dl->AddRectFilled(picMin, picMax, rgbColor(0x000000, 90));
    drawImageCover(dl, picture, picMin, picMax, 0.5f, 0.5f);
    dl->AddRect(picMin, picMax, frame, 0.0f, 0, 2.0f);
    y = picMax.y + 10 * cs;

    pushUiFont(12, true);
    const std::string name = repairTitle.empty() ? std::string(tr(repairIsWeapon ? "Unbekannte Waffe" : "Unbekannte Rüstung"))
                                                 : translateServerText(repairTitle);
    y += drawWrappedTextCentered(dl, ImVec2(x, y), avail, gold, name, true);
    popFont();

    // The gain cannot go beyond full durability: a share of 50 at durability 80 adds 20, and an
    // item at 100 gains nothing. The cost line and the bar below both use this value.
    const double gain = repairPercent > 0 ? std::min(static_cast<double>(repairPercent), std::max(100.0 - repairDurability, 0.0)) : 0.0;
    const std::string costText = formatNumber(repairCost(), 0);
    const std::string costLine =
        repairPercent > 0
            ? fillPlaceholders(tr("Haltbarkeit: %.1f%% – Reparaturkosten: %s Gold (+%.1f %%)"),
                               {formatOneDecimal(repairDurability), costText, formatOneDecimal(gain)}, 200)
            : fillPlaceholders(tr("Haltbarkeit: %.1f%% – Reparaturkosten: %s Gold (0%%)"), {formatOneDecimal(repairDurability), costText},
                               200);
    y += 2 * cs;
    pushUiFont(10, false);
    y += drawWrappedTextCentered(dl, ImVec2(x, y), avail, muted, costLine, true);
    popFont();

    y += 8 * cs;
    pushUiFont(10, true);
    const float scopeHeight = fontSize();
    drawTextCentered(dl, ImVec2(x, y), ImVec2(x + avail, y + scopeHeight), rgbColor(0xE8D5A0), tr("REPARATURUMFANG:"));
    popFont();
    y += scopeHeight + 6 * cs;

    // Six presets
    {
        const float gap = 5 * cs;
        // The six buttons share the width but grow no wider than 58cs. At cs 1, a width of 400
        // would allow 62.5 each, so 58 is used and the row of 373 is centred; at 370 they get 57.5
        // and fill the row exactly.
        const float w = std::min((avail - 5 * gap) / 6, 58 * cs);
        const float h = fontPx(9, true) + 10 * cs;
        float bx = std::floor(x + (avail - (6 * w + 5 * gap)) * 0.5f);
        pushUiFont(9, true);
        for (const int value : kRepairPresets) {
            const std::string id = "##rp" + std::to_string(value);
            bool hovered = false;
            const ImVec2 p(bx, y), q(bx + w, y + h);
            // The click is handled before the colours are chosen, so the new preset already
            // appears selected in this frame, and the one selected before loses its highlight if
            // it comes later in the row.
            if (invisibleButtonAt(id.c_str(), p, ImVec2(w, h), &hovered, true)) setRepairPercent(value);
            const bool selected = value == repairPercent;
            if (selected) fillGradientV(dl, p, q, rgbColor(0x7C4224), rgbColor(0x3E1F0E));
            else fillGradientV(dl, p, q, rgbColor(0x5C301A), rgbColor(0x2F170B));
            dl->AddRect(p, q, selected || hovered ? gold : frame, 2 * cs, 0, 1.0f);
            drawTextCentered(dl, p, q, selected ? gold : hovered ? rgbColor(0xFFFFFF) : rgbColor(0xE8D5A0), std::to_string(value) + " %");
            bx += w + gap;
        }
        popFont();
        y += h;
    }

    // The fine row: label, slider over 1..100 and the last share chosen
    {
        y += 4 * cs;
        // The height leaves room for the knob, 14cs across, or for the number if its font is
        // taller.
        const float rowHeight = std::max(14 * cs, fontPx(11, true)) + 8 * cs;
        const float middle = y + rowHeight * 0.5f;
        const char* label = tr("FEINWAHL 1–100 %:");
        pushUiFont(9, false);
        const float labelWidth = textWidth(label), labelHeight = fontSize();
        popFont();
        const std::string number = std::to_string(lastRepairPercent);
        pushUiFont(11, true);
        const float numberWidth = textWidth(number), numberSpaced = textWidth(number + " %"), numberHeight = fontSize();
        popFont();
        const float sliderWidth = 160 * cs;
        // Label, slider and number are measured first so that the whole row can be centred; the
        // number is measured together with its percent sign.
        const float left = std::floor(x + (avail - (labelWidth + 6 * cs + sliderWidth + 6 * cs + numberSpaced)) * 0.5f);
        pushUiFont(9, false);
        drawText(dl, ImVec2(left, std::floor(middle - labelHeight * 0.5f)), muted, label);
        popFont();

        const float sx = left + labelWidth + 6 * cs;
        // The button is twice as high as the visible track, which makes it easier to grab. Its
        // click result is not needed: the item's active state below follows the mouse for as long
        // as the button is held, also beyond the ends of the track.
        invisibleButtonAt("##repair-slider", ImVec2(sx, middle - 8 * cs), ImVec2(sliderWidth, 16 * cs), nullptr, true);
        if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (ImGui::IsItemActive()) {
            const float t = std::clamp((ImGui::GetIO().MousePos.x - sx) / sliderWidth, 0.0f, 1.0f);
            // The 99 steps between 1 and 100 are spread over the track: the left end gives 1, the
            // right end 100, and the middle 49.5, rounded to 50, plus 1 makes 51. The slider
            // therefore cannot choose 0.
            setRepairPercent(static_cast<int>(std::lround(t * 99.0f)) + 1);
        }
        const ImVec2 trackMin(sx, middle - 4 * cs), trackMax(sx + sliderWidth, middle + 4 * cs);
        fillGradientV(dl, trackMin, trackMax, rgbColor(0x1A0D07), rgbColor(0x2B1509));
        dl->AddRect(trackMin, trackMax, frame, 4 * cs, 0, 1.0f);
        // The inverse of the step above: 1 sits at the left end, 100 at the right end. It uses the
        // last share, so the knob keeps its place while repairPercent is 0.
        const float knob = sx + static_cast<float>(lastRepairPercent - 1) * sliderWidth / 99.0f;
        dl->AddCircleFilled(ImVec2(knob, middle), 7 * cs, rgbColor(0x5A4010), 20);
        dl->AddCircleFilled(ImVec2(knob, middle), 5 * cs, gold, 20);
        dl->AddCircleFilled(ImVec2(knob, middle + 2 * cs), 3 * cs, rgbColor(0xC9A227), 16);

        const float numberLeft = sx + sliderWidth + 6 * cs;
        pushUiFont(11, true);
        drawText(dl, ImVec2(numberLeft, std::floor(middle - numberHeight * 0.5f)), gold, number);
        popFont();
        pushUiFont(11, false);
        drawText(dl, ImVec2(numberLeft + numberWidth + 2 * cs, std::floor(middle - fontSize() * 0.5f)), muted, "%");
        popFont();
        y += rowHeight;
    }

    // The durability the item will have
    {
        y += 6 * cs;
        const ImVec2 barMin(x, y), barMax(x + avail, y + 8 * cs);
        dl->AddRectFilled(barMin, barMax, rgbColor(0x000000, 115), 4 * cs);
        // Durability plus gain, so with no share chosen the bar shows the present state. At 70 and
        // a width of 400, the fill is 398 * 0.7 = 278.6 wide, inside the one-pixel border.
        const double after = std::clamp(repairDurability + gain, 0.0, 100.0);
        if (after > 0.0) {
            const float right = barMin.x + 1 + (avail - 2) * static_cast<float>(after / 100.0);
            fillGradientV(dl, ImVec2(barMin.x + 1, barMin.y + 1), ImVec2(right, barMin.y + 4 * cs), rgbColor(0x5CB85C), rgbColor(0x2E7D32));
            fillGradientV(dl, ImVec2(barMin.x + 1, barMin.y + 4 * cs), ImVec2(right, barMax.y - 1), rgbColor(0x2E7D32), rgbColor(0x1B5E20));
        }
        dl->AddRect(barMin, barMax, frame, 4 * cs, 0, 1.0f);
        y = barMax.y;
    }

    // The status line; during the countdown, the seconds left
    {
        y += 6 * cs;
        std::string status = repairStatus;
        if (repairPhase == 1) {
            status = repairTitle.empty() ? std::string(tr("Wird repariert")) : translateServerText(repairTitle) + tr(" wird repariert");
            // Rounded up, so 2.3 seconds left reads as "3s" and the count does not show 0 while
            // time remains.
            status += " " + std::to_string(static_cast<long long>(std::max(std::ceil(repairPhaseUntil - now), 0.0))) + "s";
        }
        pushUiFont(10, false);
        const float height = drawWrappedTextCentered(dl, ImVec2(x, y), avail, muted, status, true);
        // At least one line is reserved even for an empty status, so the buttons keep their place
        // when a one-line text appears.
        y += std::max(height, fontSize()) + 12 * cs;
        popFont();
    }

    // Cancel and OK
    bool close = autoClose;
    {
        const char* cancelLabel = tr("ABBRECHEN");
        const char* okLabel = tr("OK");
        const float h = fontPx(9, true) + 14 * cs;
        const float cancelWidth = campButtonWidth(cancelLabel, 9, 96 * cs), okWidth = campButtonWidth(okLabel, 9, 96 * cs);
        const float left = std::floor(x + (avail - (cancelWidth + 8 * cs + okWidth)) * 0.5f);
        const ImVec2 p(left, y), q(left + cancelWidth, y + h);
        bool hovered = false;
        if (invisibleButtonAt("##rep-cancel", p, ImVec2(cancelWidth, h), &hovered, true)) {
            // Back in phase 0 the countdown check no longer fires, so nothing is sent. In phase 2
            // the request is already out: cancelling merely closes the modal, and the reply is
            // still taken at the top of this function.
            if (repairPhase == 1) repairPhase = 0;
            close = true;
        }
        fillGradientV(dl, p, q, rgbColor(0x5C301A), rgbColor(0x2F170B));
        dl->AddRect(p, q, hovered ? gold : frame, 2 * cs, 0, 1.0f);
        pushUiFont(9, true);
        dl->PushClipRect(p, q, true);
        drawTextCentered(dl, p, q, hovered ? rgbColor(0xFFFFFF) : rgbColor(0xE8D5A0), toUpperUtf8(cancelLabel));
        dl->PopClipRect();
        popFont();
        // Never while a repair is in flight: a second one would take the slot and its reply would be lost.
        const bool okEnabled = repairPercent >= 1 && repairPhase == 0 && !repairRequest;
        if (campColourButton("##rep-ok", ImVec2(q.x + 8 * cs, y), ImVec2(okWidth, h), okLabel, 1, okEnabled, 9)) {
            // OK sends nothing itself. Pressed at 10.0, it lets the first frame at or after 13.0
            // start the request, and until then it can be cancelled.
            repairPhase = 1;
            repairPhaseUntil = now + 3.0;
        }
        y += h;
    }

    ImGui::SetCursorScreenPos(ImVec2(x, y));
    // Drawing into the draw list does not enlarge the window. This item at the lower end tells
    // ImGui how high the content is, which the modal needs because its height follows its content.
    ImGui::Dummy(ImVec2(avail, 1.0f));
    // Has to come before EndPopup, since it closes the popup that is currently being drawn.
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// ---- The bottom buttons

namespace {

// A repair-all button: the skin's picture over a bronze gradient, dimmed while
// nothing needs repairing, the label over "REPARIEREN".
bool repairAllButton(const char* id, ImVec2 pos, ImVec2 size, const char* label, bool needsRepair, bool actionPending) {
    const float cs = contentScale();
    bool hovered = false;
    // A pending action blocks the click but does not dim the button; the dark overlay below
    // depends on needsRepair alone.
    const bool clicked = invisibleButtonAt(id, pos, size, &hovered, needsRepair && !actionPending);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max(pos.x + size.x, pos.y + size.y);
    fillGradientV(dl, pos, max, rgbColor(0xC4A070), rgbColor(0x8A6038));
    drawImage(dl, campAssetPath(hovered ? "button-hover.webp" : "button-normal.webp"), pos, max);
    dl->AddRect(pos, max, rgbColor(0x6A5030), 0.0f, 0, 1.0f);
    if (!needsRepair) dl->AddRectFilled(pos, max, rgbColor(0x26180C, 110));
    pushUiFont(7, true);
    const float m = fontSize();
    // Centres two text lines of height m with a gap of 2cs as one block.
    const float t = pos.y + (size.y - 2 * m - 2 * cs) * 0.5f;
    drawTextCentered(dl, ImVec2(pos.x, t), ImVec2(max.x, t + m), darkSkin() ? rgbColor(0xE8EEF6) : rgbColor(0x1A1208), label);
    drawTextCentered(dl, ImVec2(pos.x, t + m + 2 * cs), ImVec2(max.x, t + 2 * m + 2 * cs), rgbColor(0x6A4A20), tr("REPARIEREN"));
    popFont();
    return clicked;
}

}  // namespace

void CampPage::drawBottomButtons(ImVec2 origin, float width, float height) {
    const float c = 3 * contentScale();
    // Two outer columns of width u, a middle one of 1.35u and two gaps fill the width. At cs 1 and
    // a width of 341, c is 3 and u is 100, giving 100 + 3 + 135 + 3 + 100.
    const float u = (width - 2 * c) / 3.35f;
    const float x = origin.x, y = origin.y;
    const bool pending = actionRequest.has_value();

    if (repairAllButton("##rep-armor", ImVec2(x, y), ImVec2(u, height), tr("◀ ALLE RÜSTUNGEN"), data.armor_needs_repair, pending))
        postAction({{"action", "repair_all_armor"}}, tr("Rüstungen repariert."));
    if (repairAllButton("##rep-weapons", ImVec2(x + u + 2 * c + 1.35f * u, y), ImVec2(u, height), tr("ALLE WAFFEN ▶"),
                        data.weapon_needs_repair, pending))
        postAction({{"action", "repair_all_weapons"}}, tr("Waffen repariert."));

    // Requires some total defence, so a gladiator without armour is not kept out of the arena by
    // this; only armour worn down to zero is.
    const bool armourBroken = data.total_defense > 0.0 && data.total_defense_cur <= 0.0;
    const float arenaWidth = 1.35f * u;
    // Leaves 22cs for the links below, but the arena button keeps at least 32cs. At cs 1, a height
    // of 70 gives 45 and links of 22; a height of 50 gives 32 and links of 15.
    const float arenaHeight = std::max(height - 22 * contentScale() - c, 32 * contentScale());
    const ImVec2 arena(x + u + c, y);
    if (texturedButton("##to-arena", arena, ImVec2(arenaWidth, arenaHeight), tr("ZUR ARENA"), 12, !data.merc_arena_blocked && !armourBroken,
                       true, rgbColor(0x1A1208)) &&
        enterArena)
        enterArena();
    // Refers to the item submitted last, so this has to stay directly behind the arena button and
    // before the two links.
    if (ImGui::IsItemHovered()) {
        // The mercenary's reason wins when both hold.
        if (data.merc_arena_blocked)
            ImGui::SetTooltip("%s", tr("Ein Söldner ist unterwegs - mit keinem Gladiator kann die Arena betreten werden, bis der Einsatz beendet ist."));
        else if (armourBroken)
            ImGui::SetTooltip("%s", tr("Schutz ist 0 — Rüstung zuerst reparieren."));
    }

    const float linkWidth = (arenaWidth - c) / 2;
    const float linkTop = y + arenaHeight + c;
    const ImVec2 linkSize(linkWidth, height - arenaHeight - c);
    if (texturedButton("##soeldner", ImVec2(arena.x, linkTop), linkSize, tr("SÖLDNER"), 8, true, true, rgbColor(0x1A1208)) && navigateTo)
        navigateTo("page=soeldner");
    if (texturedButton("##missionen", ImVec2(arena.x + linkWidth + c, linkTop), linkSize, tr("MISSIONEN"), 8, true, true,
                       rgbColor(0x1A1208)) &&
        navigateTo)
        navigateTo("page=liga&view=missions");
}
