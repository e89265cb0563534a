// The info modal (an item's or alloy's picture or looping video beside its
// description), the confirm modal, the special ability panel and the curtain
// that hides the gladiator while it is being changed.
#include "app/App.h"
#include "pages/camp/CampPage.h"
#include "pages/camp/CampRules.h"
#include "pages/camp/CampWidgets.h"
#include "services/TextureCache.h"
#include "ui/Draw.h"
#include "ui/PopupModal.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

const char* tr(const char* german) { return translateText(german); }

// Both colours are worked out before the call, and the skin is asked each time, so a change of
// skin shows on the next frame.
ImU32 skin(ImU32 dark, ImU32 gold) { return darkSkin() ? dark : gold; }

}  // namespace

// A modelReady callback, when set, replaces the page's own viewer as the source of the answer.
// drawCurtain uses it to decide how long to stay closed.
bool CampPage::gladiatorModelReady() { return modelReady ? modelReady() : viewer.ready(); }

// ---- Info modal

void CampPage::drawInfoModal() {
    const float cs = contentScale();
    // The request is a flag because ImGui derives popup ids from the id stack: opening has to
    // happen at the same level as the begin call below, not inside the widget that was clicked.
    if (infoModalRequested) {
        ImGui::OpenPopup("##info-modal");
        infoModalRequested = false;
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // At scale 1 the modal is 640 wide, but on a display 600 wide it shrinks to 552.
    const float A = std::min(640 * cs, display.x * 0.92f);
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // Height 0 lets ImGui fit the window to its content, which the Dummy near the end of this
    // method sets to H.
    ImGui::SetNextWindowSize(ImVec2(A, 0.0f));
    // The window's own background, border and padding are switched off because the frame is
    // painted by hand below.
    ImGui::PushStyleColor(ImGuiCol_PopupBg, 0x00000000u);
    ImGui::PushStyleColor(ImGuiCol_Border, 0x00000000u);
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, rgbColor(0x080402, 184));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    const bool open = beginPopupModal("##info-modal",
                                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                                 ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings);
    // The window has taken these values over in the begin call. Popping here, before the early
    // return, keeps the stacks balanced whether the modal is open or not, and keeps the settings
    // away from the content.
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(3);
    if (!open) {
        // A video never plays without its modal.
        if (infoHasVideo) {
            infoVideo.stop();
            infoHasVideo = false;
        }
        // EndPopup may only follow a begin call that returned true, so this path leaves without
        // it.
        return;
    }

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 w = ImGui::GetWindowPos();
    const float b = 2 * cs;
    const ImVec2 p(w.x + b, w.y + b);
    const float Wi = A - 2 * b;
    const float header = 36 * cs, pad = 12 * cs, gap = 12 * cs, maxBox = 260 * cs;
    // The space left for both columns after the padding and the gap. At scale 1 and A = 640, Wi is
    // 636 and C is 600, giving 312 for the media and 288 for the text.
    const float C = Wi - 2 * pad - gap;
    const float mw = 0.52f * C, tw = 0.48f * C;

    // The media box: the picture's or video's own proportions; 4:3 for a picture
    // still on its way, 16:9 for a video that has not reported its size yet.
    float mh = 0.0f;
    std::string picture;
    bool pictureReady = false;
    if (infoHasVideo) {
        // The aspect is used as height over width, so 0.5625 stands for 16:9. A media column of
        // 312 then gives a box 175.5 high.
        const float a = infoVideo.aspect();
        mh = std::min((a > 0.0f ? a : 0.5625f) * mw, maxBox);
    } else if (!infoImage.empty()) {
        picture = assetPath(infoImage);
        // Asked again on each frame, so the box changes from the provisional 4:3 to the true
        // proportions once the texture has arrived. A picture 400 by 800 would need a height of
        // 624 here and is held at 260.
        const UiTexture& texture = loadTexture(picture);
        if (texture.id != nullptr && texture.width > 0) {
            const float r = static_cast<float>(texture.height) / static_cast<float>(texture.width);
            mh = r > 0.0f ? std::min(r * mw, maxBox) : 0.0f;
            pictureReady = true;
        } else {
            mh = std::min(0.75f * mw, maxBox);
        }
    }

    pushUiFont(12, false);
    // fontSize depends on the font pushed at the moment, hence the push and pop around a mere
    // measurement.
    const float lineHeight = fontSize() * 1.45f;
    popFont();
    const std::string shown = infoText.empty() ? std::string() : toUpperUtf8(translateServerText(infoText));
    pushUiFont(12, false);
    // A measuring pass: without a draw list only the returned height matters. It has to come first
    // because the frame is painted before the text and needs the final height.
    const float th = shown.empty() ? 0.0f : drawWrappedLines(nullptr, ImVec2(0, 0), tw, 0, shown, lineHeight);
    popFont();
    const float tb = std::min(th, maxBox);
    // The fixed 65 is made of two borders of 2, the header of 36, its line of 1 and padding of 12
    // above and below. Change it together with y0 and the sizes above, or the painted frame no
    // longer fits its content.
    const float H = 65 * cs + std::max(tb, mh);

    // Shadow, frame and header
    dl->PushClipRect(ImVec2(0, 0), display, false);
    // Six translucent rectangles, reaching 6 to 36 units outward, overlap and so darken toward the
    // window. They lie outside it, which is why the clip rectangle was widened to the whole
    // display without intersecting the old one.
    for (int i = 1; i <= 6; ++i) {
        const float K = static_cast<float>(6 * i) * cs;
        dl->AddRectFilled(ImVec2(w.x - K, w.y - K + 12 * cs), ImVec2(w.x + A + K, w.y + H + K + 12 * cs), rgbColor(0x000000, 22), K);
    }
    dl->PopClipRect();
    dl->AddRectFilled(w, ImVec2(w.x + A, w.y + H), rgbColor(0x312114));
    dl->AddRect(ImVec2(w.x + b * 0.5f, w.y + b * 0.5f), ImVec2(w.x + A - b * 0.5f, w.y + H - b * 0.5f), rgbColor(0x5A3A22), 0.0f, 0, b);
    dl->AddRect(ImVec2(p.x + 0.5f, p.y + 0.5f), ImVec2(w.x + A - b - 0.5f, w.y + H - b - 0.5f), rgbColor(0x2A180C), 0.0f, 0, 1.0f);
    const ImVec2 headerMax(p.x + Wi, p.y + header);
    fillGradientV(dl, p, headerMax, rgbColor(0x7A3A20), rgbColor(0x4A2010));
    drawImage(dl, campAssetPath("panel-header.webp"), p, headerMax, 0xffffffff);
    dl->AddLine(ImVec2(p.x, headerMax.y + 0.5f * cs), ImVec2(headerMax.x, headerMax.y + 0.5f * cs), rgbColor(0x8A5030), 1.0f);

    const ImVec2 closeMin(p.x + Wi - 10 * cs - 24 * cs, p.y + 6 * cs), closeMax(closeMin.x + 24 * cs, closeMin.y + 24 * cs);
    pushUiFont(12, false);
    // A long title is cut 10 units before the close button instead of running beneath it.
    dl->PushClipRect(p, ImVec2(closeMin.x - 10 * cs, headerMax.y), true);
    drawText(dl, ImVec2(p.x + 10 * cs, std::floor(p.y + (header - fontSize()) * 0.5f)), rgbColor(0xF0E0C0),
             toUpperUtf8(translateServerText(infoTitle)));
    dl->PopClipRect();
    popFont();
    bool hovered = false;
    // The result is only remembered here; the popup closes at the end, after the whole frame has
    // been drawn.
    bool close = invisibleButtonAt("##info-close", closeMin, ImVec2(24 * cs, 24 * cs), &hovered, true);
    fillGradientV(dl, closeMin, closeMax, rgbColor(0xD8BC88), rgbColor(0xA07A48));
    drawImage(dl, campAssetPath("button-normal.webp"), closeMin, closeMax);
    dl->AddRect(closeMin, closeMax, rgbColor(hovered ? 0xFFD700 : 0x6A5030), 0.0f, 0, 1.0f);
    pushUiFont(16, false);
    drawTextCentered(dl, closeMin, closeMax, rgbColor(0x1A1208), "\xc3\x97");
    popFont();

    // Media
    const float y0 = headerMax.y + 1 * cs + pad;
    // Without a video or a picture mh stays 0 and no box is drawn, but the description keeps its
    // place in the right-hand column.
    if (mh > 0.0f) {
        const ImVec2 boxMin(p.x + pad, y0), boxMax(p.x + pad + mw, y0 + mh);
        // Inset by one scaled unit so that the media leaves room for the box's border.
        const ImVec2 innerMin(boxMin.x + cs, boxMin.y + cs), innerMax(boxMax.x - cs, boxMax.y - cs);
        dl->AddRectFilled(boxMin, boxMax, rgbColor(0x0D0705));
        if (infoHasVideo) {
            bool boxHovered = false;
            // The click is handled before drawing, so the icon and the control strip below already
            // follow the new state in this frame.
            if (invisibleButtonAt("##info-video", boxMin, ImVec2(mw, mh), &boxHovered, true)) infoVideo.togglePause();
            infoVideo.draw(dl, innerMin, innerMax);
            const bool playing = infoVideo.isPlaying();
            // While playing, the strip appears only under the mouse; while paused, it stays
            // visible.
            if (boxHovered || !playing) {
                fillGradientV(dl, ImVec2(boxMin.x, boxMax.y - 22 * cs), boxMax, rgbColor(0x000000, 0), rgbColor(0x000000, 170));
                const float x0 = innerMin.x + 10 * cs, cy = innerMax.y - 11 * cs;
                const ImU32 icon = rgbColor(0xFFFFFF, 230);
                if (playing) {
                    dl->AddRectFilled(ImVec2(x0, cy - 5 * cs), ImVec2(x0 + 3 * cs, cy + 5 * cs), icon);
                    dl->AddRectFilled(ImVec2(x0 + 6 * cs, cy - 5 * cs), ImVec2(x0 + 9 * cs, cy + 5 * cs), icon);
                } else {
                    dl->AddTriangleFilled(ImVec2(x0, cy - 6 * cs), ImVec2(x0, cy + 6 * cs), ImVec2(x0 + 10 * cs, cy), icon);
                }
                const float trackLeft = x0 + 20 * cs, trackRight = innerMax.x - 10 * cs;
                dl->AddRectFilled(ImVec2(trackLeft, cy - 1.5f * cs), ImVec2(trackRight, cy + 1.5f * cs), rgbColor(0xFFFFFF, 70), 1.5f * cs);
                // Keeps the filled part inside the track whatever progress the video reports.
                const float played = std::clamp(infoVideo.progress(), 0.0f, 1.0f);
                if (played > 0.0f)
                    dl->AddRectFilled(ImVec2(trackLeft, cy - 1.5f * cs), ImVec2(trackLeft + (trackRight - trackLeft) * played, cy + 1.5f * cs),
                                      rgbColor(0xFFFFFF, 220), 1.5f * cs);
            }
        } else if (pictureReady) {
            // Until the texture is ready just the dark box and its border are visible.
            drawImageContain(dl, picture, innerMin, innerMax, 0.5f);
        }
        dl->AddRect(boxMin, boxMax, rgbColor(0x6A5030), 0.0f, 0, 1.0f);
    }

    // Description, scrolled when it is taller than the box
    if (tb > 0.0f) {
        const bool scrolls = th > tb;
        ImGui::SetCursorScreenPos(ImVec2(p.x + pad + mw + gap, y0));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, 0x00000000u);
        ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, 0x00000000u);
        ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 6 * cs);
        if (ImGui::BeginChild("##info-desc", ImVec2(tw, tb), false, scrolls ? 0 : ImGuiWindowFlags_NoScrollbar)) {
            pushUiFont(12, false);
            // The scrollbar is 6 wide, so the text gives up 8 and keeps 2 units of distance. The
            // narrower wrap can add lines, which is why the height is taken from this second pass
            // and not from th.
            const float wrap = scrolls ? tw - 8 * cs : tw;
            const float drawn = drawWrappedLines(ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), wrap, rgbColor(0xF0E4C8), shown,
                                                 lineHeight);
            // Text put straight into a draw list takes no layout space. The Dummy reports its
            // height, from which ImGui works out the scroll range.
            ImGui::Dummy(ImVec2(wrap, drawn));
            popFont();
        }
        // ImGui requires EndChild even when BeginChild returned false, so it stands outside the
        // condition.
        ImGui::EndChild();
        ImGui::PopStyleVar();
        ImGui::PopStyleColor(2);
    }

    // Everything above was placed by absolute coordinates. One item over the full area gives the
    // auto-sized window its height.
    ImGui::SetCursorScreenPos(w);
    ImGui::Dummy(ImVec2(A, H));
    const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    // The appearing frame is excluded because the click that opened the modal lies outside it and
    // could close it at once. Escape works from the first frame.
    if ((!ImGui::IsWindowAppearing() && clickedOutsideWindow()) || escape) close = true;
    if (close) {
        // Clearing the flag along with the stop leaves the closed path at the top of the method
        // nothing more to do.
        infoVideo.stop();
        infoHasVideo = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// ---- Confirm modal

void CampPage::drawConfirmModal() {
    const float cs = contentScale();
    // Opened through a flag for the same reason as the info modal.
    if (confirmModalRequested) {
        ImGui::OpenPopup("##lager-modal");
        confirmModalRequested = false;
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(380 * cs, 0.0f));
    ImGui::PushStyleColor(ImGuiCol_PopupBg, rgbColor(0x1C0F08, 250));
    ImGui::PushStyleColor(ImGuiCol_Border, rgbColor(0xC9A227));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 2 * cs);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14 * cs, 12 * cs));
    if (beginPopupModal("##lager-modal", ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove)) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const float avail = ImGui::GetContentRegionAvail().x;
        const ImVec2 start = ImGui::GetCursorScreenPos();

        pushUiFont(14, true);
        const float titleWidth = textWidth(confirmTitle);
        // A title wider than the window starts at the left edge instead of at a negative offset.
        const ImVec2 titleAt(start.x + std::max((avail - titleWidth) * 0.5f, 0.0f), start.y);
        drawText(dl, titleAt, rgbColor(0xFFD700), confirmTitle);
        ImGui::SetCursorScreenPos(titleAt);
        // Reserves the space of the hand-drawn title, so that the text below starts under it. The
        // width and height are taken while the title's font is still pushed.
        ImGui::Dummy(ImVec2(titleWidth, fontSize()));
        popFont();
        ImGui::SetCursorScreenPos(ImVec2(start.x, ImGui::GetCursorScreenPos().y));
        ImGui::Dummy(ImVec2(1, 6 * cs));
        pushUiFont(11, false);
        const ImVec2 textAt = ImGui::GetCursorScreenPos();
        const float textHeight = drawWrappedTextCentered(dl, textAt, avail, rgbColor(0xE8D5A0), confirmText, false);
        ImGui::Dummy(ImVec2(avail, textHeight));
        popFont();
        ImGui::Dummy(ImVec2(1, 10 * cs));

        const ImVec2 size(110 * cs, 26 * cs);
        const ImVec2 rowStart = ImGui::GetCursorScreenPos();
        const ImU32 ink = rgbColor(0x1A1208);
        // With an action the modal asks yes or no; without one it is a mere notice with a single
        // button.
        if (confirmHasAction) {
            // Two buttons of 110 and a gap of 10 make a row of 230. In the inner width of 352 at
            // scale 1 it starts 61 from the left, and the second button follows 120 further on.
            const float left = rowStart.x + (avail - (2 * size.x + 10 * cs)) * 0.5f;
            // "JA" stays as it is in every language.
            if (texturedButton("##modal-yes", ImVec2(left, rowStart.y), size, "JA", 10, true, true, ink)) {
                // Sends the fields stored with the request for this modal. The popup closes in the
                // same frame, without waiting for the reply.
                postAction(confirmFields, confirmSuccessText);
                ImGui::CloseCurrentPopup();
            }
            if (texturedButton("##modal-no", ImVec2(left + 120 * cs, rowStart.y), size, tr("ABBRECHEN"), 10, true, true, ink))
                ImGui::CloseCurrentPopup();
        } else {
            const float left = rowStart.x + (avail - size.x) * 0.5f;
            if (texturedButton("##modal-ok", ImVec2(left, rowStart.y), size, tr("OK"), 10, true, true, ink)) ImGui::CloseCurrentPopup();
        }
        // Puts the cursor below the buttons, which were placed absolutely, so that the window's
        // height includes their row.
        ImGui::SetCursorScreenPos(ImVec2(rowStart.x, rowStart.y + 26 * cs));
        ImGui::Dummy(ImVec2(1, 2 * cs));
        ImGui::EndPopup();
    }
    // The pushes happen whether or not the modal is open, so the pops stand outside the condition.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
}

// ---- Special ability panel

void CampPage::drawSpecialAbility(ImVec2 origin, float W, float H) {
    const float cs = contentScale();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float x = origin.x, y = origin.y;
    campPanelBackground(dl, origin, ImVec2(x + W, y + H));
    if (!extra.spec_icon.empty())
        drawImageContain(dl, assetPath(extra.spec_icon), ImVec2(x + 4 * cs, y + (H - 36 * cs) * 0.5f),
                         ImVec2(x + 40 * cs, y + (H + 36 * cs) * 0.5f), 0.5f);

    const float tx = x + 46 * cs;
    const char* word = tr("Spezialfähigkeit");
    const ImU32 labelColour = skin(rgbColor(0x9AA8BC), rgbColor(0xA08060));
    const ImU32 valueColour = skin(rgbColor(0x8AB4E8), rgbColor(0xFFD700));
    dl->PushClipRect(origin, ImVec2(x + W, y + H), true);
    pushUiFont(8, true);
    // Kept for the second line, whose position is worked out after the bold font has been popped.
    const float boldSize = fontSize();
    const std::string name = extra.spec_name.empty() ? std::string(word) : extra.spec_name;
    drawText(dl, ImVec2(tx, y + 4 * cs), skin(rgbColor(0xD8DEE8), rgbColor(0xFFD700)), name);
    const float nameEnd = tx + textWidth(name);
    popFont();
    pushUiFont(8, false);
    drawText(dl, ImVec2(nameEnd + 6 * cs, y + 4 * cs), labelColour, word);
    const float line2 = y + 4 * cs + boldSize + 1 * cs;
    const std::string count = std::to_string(extra.spec_count);
    const char* fight = tr("Kampf: ");
    const char* depot = tr(" | Depot: ");
    // Works as a pen: each piece moves it on by its own width, so differently coloured parts join
    // into one line in any language.
    float px = tx;
    drawText(dl, ImVec2(px, line2), labelColour, fight);
    px += textWidth(fight);
    drawText(dl, ImVec2(px, line2), valueColour, "3");
    px += textWidth("3");
    drawText(dl, ImVec2(px, line2), labelColour, depot);
    px += textWidth(depot);
    drawText(dl, ImVec2(px, line2), valueColour, count);
    const float rowTop = line2 + fontSize() + 3 * cs;
    popFont();
    dl->PopClipRect();

    // In a low panel the controls become flatter instead of reaching past its lower edge; 16 is
    // their full height.
    const float h = std::min(y + H - rowTop - 3 * cs, 16 * cs);
    // A reference, so the selector changes the page's own member. The choice survives the frame
    // and is read again when buying.
    int& preset = abilityAmountPreset;
    amountPresetSelector("##spec-amount", ImVec2(tx, rowTop), ImVec2(42 * cs, h), preset);
    const ImVec2 buyPos(tx + 45 * cs, rowTop), buySize(54 * cs, h);
    const ImVec2 keyPos(buyPos.x + 57 * cs, rowTop), keySize(70 * cs, h);
    const bool dark = darkSkin();
    // One action at a time: the purchase stays disabled until the running request has been
    // cleared.
    const bool enabled = !actionRequest.has_value();
    // Both skins use the same id and rectangle, so only the look differs.
    const bool buy = dark ? campImageButton("##spec-buy", buyPos, buySize, tr("KAUFEN"), 8, enabled)
                          : framedButton("##spec-buy", buyPos, buySize, tr("KAUFEN"), 8, enabled);
    if (buy)
        postAction({{"action", "buy_ability"}, {"amount", std::to_string(amountPresetValue(preset))}}, tr("Spezialfähigkeit gekauft."));
    // Only tells which arena key uses the ability.
    if (dark) campImageButton("##spec-key", keyPos, keySize, tr("Taste: Space"), 8, true);
    else framedButton("##spec-key", keyPos, keySize, tr("Taste: Space"), 8, true);
}

// ---- Curtain

void CampPage::drawCurtain(ImVec2 origin, float W, float H) {
    // curtainPhase runs 0 open, 1 closing, 2 closed and waiting, 3 opening. The checks are
    // separate ifs in that order, so a finished phase hands over to the next within the same
    // frame; t is reset each time because the next block measures from its own start.
    const double now = campNow();
    double t = now - curtainPhaseStart;
    if (curtainPhase == 1) {
        // Closing takes 0.7 seconds. drawGladiatorStrip sets the start back by the present closure
        // times 0.7: from a half-closed curtain, 0.35 seconds already count as elapsed.
        curtainClosure = static_cast<float>(easeInOutCubic(t / 0.7));
        if (t >= 0.7) {
            curtainPhase = 2;
            curtainPhaseStart = now;
            t = 0.0;
        }
    }
    if (curtainPhase == 2) {
        curtainClosure = 1.0f;
        // The switch itself and the reloads of both records keep the curtain closed, so that no
        // half-updated gladiator is seen.
        const bool requests = actionRequest.has_value() || dataRequest.has_value() || extraRequest.has_value();
        // The model is waited for at most 3 seconds, while running requests can hold the curtain
        // longer.
        const bool busy = requests || (!gladiatorModelReady() && t < 3.0);
        // Stays closed for at least 0.25 seconds, to avoid a flicker, and at most 8, so that a
        // hanging request cannot hide the stage for good. If the requests end after 1 second but
        // the model never gets ready, it opens at 3.
        if (t >= 8.0 || (t >= 0.25 && !busy)) {
            curtainPhase = 3;
            curtainPhaseStart = now;
            t = 0.0;
        }
    }
    if (curtainPhase == 3) {
        curtainClosure = static_cast<float>(1.0 - easeInOutCubic(t / 0.9));
        if (t >= 0.9) curtainPhase = 0;
    }
    // The resting state leaves here without drawing. A phase outside 0 to 3 is reset as well, and
    // the closure of 0 lets the next switch start from fully open.
    if (curtainPhase == 0 || curtainPhase > 3 || curtainPhase < 0) {
        curtainPhase = 0;
        curtainClosure = 0.0f;
        return;
    }

    const float cs = contentScale();
    const float c = curtainClosure;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float x = origin.x, y = origin.y;
    dl->PushClipRect(origin, ImVec2(x + W, y + H), true);
    dl->AddRectFilled(origin, ImVec2(x + W, y + H), rgbColor(0x000000, static_cast<int>(c * 110.0f)));
    // Each half is 10 units wider than half the stage. For W = 400 at scale 1, hb is 210: fully
    // open, the edges stand 10 outside the stage; fully closed, both meet at 200, the middle.
    const float hb = W * 0.5f + 10 * cs;
    const float lx = x - 10 * cs + hb * c;
    const float rx = x + W + 10 * cs - hb * c;
    const ImU32 shadow = rgbColor(0x000000, static_cast<int>(c * 150.0f)), clear = rgbColor(0x000000, 0);
    // Soft shadows 26 wide, fading from each panel's edge into the gap. They are drawn before the
    // panels, which cover them once the curtain is closed.
    dl->AddRectFilledMultiColor(ImVec2(lx, y), ImVec2(lx + 26 * cs, y + H), shadow, clear, clear, shadow);
    dl->AddRectFilledMultiColor(ImVec2(rx - 26 * cs, y), ImVec2(rx, y + H), clear, shadow, shadow, clear);
    const std::string panel = campAssetPath("lager-curtain-panel.webp");
    // The panels keep their width and slide in from outside instead of being stretched; the clip
    // rectangle hides the part beyond the stage.
    drawImage(dl, panel, ImVec2(lx - hb, y), ImVec2(lx, y + H));
    drawImage(dl, panel, ImVec2(rx, y), ImVec2(rx + hb, y + H), IM_COL32_WHITE, true);
    // Appears after 0.6 seconds of waiting, so a quick change shows no text.
    if (curtainPhase == 2 && t > 0.6) {
        const float ty = y + 0.42f * H;
        const char* text = tr("GLADIATOR WIRD VORBEREITET ...");
        pushUiFont(12, true);
        // The same text in translucent black, one unit down and to the right, serves as a shadow
        // and keeps the light text readable on the panel.
        drawTextCentered(dl, ImVec2(x + cs, ty + cs), ImVec2(x + W + cs, ty + 24 * cs + cs), rgbColor(0x000000, 200), text);
        drawTextCentered(dl, ImVec2(x, ty), ImVec2(x + W, ty + 24 * cs), rgbColor(0xF0D9A0), text);
        popFont();
    }
    dl->PopClipRect();
}
