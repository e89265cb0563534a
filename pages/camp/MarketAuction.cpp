// The auction house: countdown, leads, running auctions with blind bids, the
// last round, and the own recipe auction.
#include "pages/camp/MarketPage.h"

#include "pages/camp/CampRules.h"
#include "pages/camp/MarketDraw.h"
#include "ui/PopupModal.h"
#include "ui/Translate.h"

#include <imgui_stdlib.h>

#include <algorithm>

using namespace market;

// Rebuilds the whole view from the parsed page on each frame. Clicks only flip flags, reload or
// post an action, and while pending is set the buttons here trigger none of these.
void MarketPage::drawAuction(ImDrawList* dl, ImVec2 origin, float width) {
    const float x0 = origin.x, y0 = origin.y;
    // The default of -1 hides the countdown when the field is absent, while a real 0 is still
    // shown. 3725 seconds read as 1h 2m 5s.
    const int32_t secs = pageJsonTruncatedOr(page, "countdown_sec", -1);
    if (secs >= 0) {
        FontScope font(11, true);
        drawText(dl, origin, rgb(0xf0d9a0),
                 translateText("Restzeit: ") + std::to_string(secs / 3600) + "h " + std::to_string((secs % 3600) / 60) + "m " +
                     std::to_string(secs % 60) + "s");
    }
    // The flag flips before load() is called, so the list below and whatever load() reads from it
    // already follow the new view.
    if (texturedButton("##hist", ImVec2(x0 + width - px(150), y0), ImVec2(px(150), px(24)),
                       showHistory ? translateText("AUKTIONEN") : translateText("LETZTE GEWINNER"), 9, !pending, true,
                       rgb(0x1a1208)) &&
        !pending) {
        showHistory = !showHistory;
        load();
    }
    // The setting is tested first, so without it the button is not even placed. 306 is two widths
    // of 150 plus a gap of 6, which puts it just left of the history button.
    if (pageJsonBool(page, "recipes_enabled") &&
        texturedButton("##start", ImVec2(x0 + width - px(306), y0), ImVec2(px(150), px(24)), translateText("EIGENE AUKTION"), 9,
                       !pending, true, rgb(0x1a1208)) &&
        !pending)
        startAuctionOpen = true;

    float y = y0 + px(30);
    const nlohmann::json& leads = pageJsonArray(page, "leads");
    if (!leads.empty()) {
        std::string line = translateText("Du führst bei: ");
        // get_ref throws on a value of another type, so entries that are not strings are skipped
        // before it is reached.
        for (const nlohmann::json& lead : leads)
            if (lead.is_string()) line += lead.get_ref<const std::string&>() + "  ";
        FontScope font(10, false);
        drawText(dl, ImVec2(x0, y), rgb(0xc8f0c0), line);
        y += px(16);
    }

    ImGui::SetCursorScreenPos(ImVec2(x0, y));
    // Pushed and popped outside the if, because both the colour and EndChild must be balanced even
    // when BeginChild returns false.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    if (ImGui::BeginChild("##auctions", ImVec2(width, px(430)), false, ImGuiWindowFlags_AlwaysVerticalScrollbar)) {
        // The child window has its own draw list, clipped to the scroll area. Rows drawn into dl
        // instead would spill over its edges.
        ImDrawList* list = ImGui::GetWindowDrawList();
        if (!showHistory) {
            const nlohmann::json& auctions = pageJsonArray(page, "auctions");
            if (auctions.empty()) {
                FontScope font(11, false);
                drawText(list, ImGui::GetCursorScreenPos(), rgb(0xe8dcc4), translateText("Keine Auktionen verfügbar."));
                // drawText leaves the layout cursor where it was, so the Dummy reserves the line's
                // height.
                ImGui::Dummy(ImVec2(1.0f, px(24)));
            }
            const FramePicture rowPicture("assets/ordel-reference/item-row.webp"), slotPicture("assets/ordel-reference/item-slot.webp");
            // One pitch for every row: only the rows in view are laid out and drawn.
            const ImVec2 top = ImGui::GetCursorScreenPos();
            // Must equal what drawAuctionRow consumes: 86 for the box, 4 for the gap, then the
            // item spacing that follows its closing Dummy. If they differ, the scroll range and
            // the visible rows drift apart.
            const float pitch = px(90) + ImGui::GetStyle().ItemSpacing.y;
            ImGuiListClipper clipper;
            // With the pitch given, the clipper needs no row to measure. Rows are placed at top +
            // i * pitch, so at a pitch of 94 row 10 starts 940 pixels below the first.
            clipper.Begin(clipperCount(auctions.size()), pitch);
            while (clipper.Step())
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                    drawAuctionRow(list, auctions[static_cast<size_t>(i)], i, ImVec2(top.x, top.y + static_cast<float>(i) * pitch),
                                   rowPicture, slotPicture);
        } else {
            {
                FontScope font(11, true);
                drawText(list, ImGui::GetCursorScreenPos(), rgb(0xf0e0c0), translateText("Letzte Auktionsrunde"));
                ImGui::Dummy(ImVec2(1.0f, px(20)));
            }
            FontScope font(10, false);
            const nlohmann::json& history = pageJsonArray(page, "history");
            if (history.empty())
                drawText(list, ImGui::GetCursorScreenPos(), rgb(0xc9b896), translateText("Keine Daten zur letzten Runde."));
            // Taken after the heading's Dummy, so row 0 begins below the heading.
            const ImVec2 top = ImGui::GetCursorScreenPos();
            // The same agreement as for the auctions: the 16 here has to match the height of the
            // Dummy that closes each history row.
            const float pitch = px(16) + ImGui::GetStyle().ItemSpacing.y;
            ImGuiListClipper clipper;
            clipper.Begin(clipperCount(history.size()), pitch);
            while (clipper.Step())
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                    const nlohmann::json& h = history[static_cast<size_t>(i)];
                    const ImVec2 at(top.x, top.y + static_cast<float>(i) * pitch);
                    drawText(list, at, rgb(0xe8dcc4),
                             pageJsonString(h, "when") + "   " + pageJsonString(h, "who") + "   " + pageJsonString(h, "what"));
                    // Puts the cursor back at the row's start and claims its height, because the
                    // text drawn above is unknown to ImGui's layout.
                    ImGui::SetCursorScreenPos(at);
                    ImGui::Dummy(ImVec2(1.0f, px(16)));
                }
        }
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
    // Called after EndChild and in both views, so the popup belongs to the outer window and stays
    // open when the list scrolls or switches.
    drawStartAuctionDialog();
    // Leaves the cursor below the list at a fixed distance, whatever the number of rows; y already
    // includes the line of leads when there is one.
    ImGui::SetCursorScreenPos(ImVec2(x0, y + px(430)));
}

void MarketPage::drawAuctionRow(ImDrawList* dl, const nlohmann::json& a, int index, ImVec2 at, const FramePicture& rowPicture,
                                const FramePicture& slotPicture) {
    // Each row uses the same names "##bid" and "##do-bid"; the index keeps them apart.
    ImGui::PushID(index);
    ImGui::SetCursorScreenPos(at);
    const float x = at.x, ay = at.y;
    // The width is asked for after the cursor has moved to the row's start, so it ends at the
    // content edge and leaves out the scrollbar.
    const float right = x + ImGui::GetContentRegionAvail().x;
    const float bottom = ay + px(86);
    const bool gold = pageJsonBool(a, "gold");
    rowPicture.draw(dl, at, ImVec2(right, bottom));
    strokeRect(dl, at, ImVec2(right, bottom), rgb(gold ? 0xc9a227 : 0x3a2418), 0.0f, 0, 1.0f);
    slotPicture.draw(dl, ImVec2(x + px(6), ay + px(12)), ImVec2(x + px(52), ay + px(64)));
    const std::string image = pageJsonString(a, "image");
    if (!image.empty())
        drawImageContain(dl, assetPath(image), ImVec2(x + px(10), ay + px(16)), ImVec2(x + px(48), ay + px(60)), 0.5f);
    {
        FontScope font(12, true);
        drawText(dl, ImVec2(x + px(60), ay + px(6)), rgb(0xf0e0c0), translateServerText(pageJsonString(a, "name")));
    }
    // A missing value counts as 0, which shows the auction as ended and hides its bid controls.
    const int32_t secondsLeft = pageJsonIntOr(a, "seconds_left", 0);
    {
        FontScope font(10, false);
        // The player flag is tested before gold, so a player's auction keeps its own label even if
        // gold is set too. With neither flag nor a seller the text stays empty and is not drawn.
        std::string kind = pageJsonBool(a, "player") ? std::string(translateText("Spieler-Auktion · Gold"))
                           : gold                    ? std::string(translateText("Gold"))
                                                     : std::string();
        const std::string seller = pageJsonString(a, "seller");
        if (!seller.empty()) {
            if (!kind.empty()) kind += "  ·  ";
            kind += translateText("Anbieter: ") + seller;
        }
        if (!kind.empty()) drawText(dl, ImVec2(x + px(60), ay + px(24)), rgb(0xf1c40f), kind);
        // Whole minutes, rounded down: 150 seconds give 2 min and 59 give 0 min. Zero and negative
        // values take the ended text.
        const std::string timeText =
            secondsLeft < 1 ? std::string(translateText("Beendet")) : std::to_string(secondsLeft / 60) + translateText(" min");
        drawText(dl, ImVec2(x + px(60), ay + px(40)), rgb(0xe8dcc4),
                 translateText("Menge: ") + std::to_string(pageJsonIntOr(a, "amount", 1)) +
                     translateText("    Höchstbietender: ") + pageJsonString(a, "bidder") +
                     translateText("    Ende in ") + timeText);
        if (gold)
            drawText(dl, ImVec2(x + px(60), ay + px(56)), rgb(0xf1c40f),
                     translateText("Start: ") + formatNumber(pageJsonIntOr(a, "start", 0), 0) + translateText(" Gold"));
    }
    // The player's own auctions and ended ones get no input field or button.
    if (!pageJsonBool(a, "own") && secondsLeft > 0) {
        // Held by reference so that InputText edits the stored text itself, and looked up by
        // auction id, not by row, so the typed bid stays with its auction when the rows change
        // order.
        std::string& field = bidText(pageJsonIntOr(a, "id", 0), pageJsonIntOr(a, "min_bid", 0));
        ImGui::SetCursorScreenPos(ImVec2(right - px(230), ay + px(28)));
        ImGui::SetNextItemWidth(px(110));
        ImGui::InputText("##bid", &field);
        // Parsed after the input field has run, so an edit made in this frame already decides
        // whether the button is enabled.
        const int32_t value = typedBid(field);
        // The conditions are checked again after the click, so posting does not depend on how the
        // button treats its disabled state.
        if (texturedButton("##do-bid", ImVec2(right - px(110), ay + px(26)), ImVec2(px(96), px(24)),
                           translateText("BIETEN"), 10, !pending && value >= 1, true, rgb(0x1a1208)) &&
            !pending && value >= 1)
            postAction({{"action", "bid"},
                        {"auction_id", std::to_string(pageJsonIntOr(a, "id", 0))},
                        {"bid_amount", std::to_string(value)},
                        {"return_page", "auktionshaus"}});
    }
    // Ends the row at 86 + 4 from its top. The empty Dummy is needed because moving the cursor
    // alone does not extend the child's content.
    ImGui::SetCursorScreenPos(ImVec2(x, bottom + px(4)));
    ImGui::Dummy(ImVec2(1.0f, 0.0f));
    ImGui::PopID();
}

void MarketPage::drawStartAuctionDialog() {
    // Runs on each frame while the flag is set, so both buttons that close the dialog must also
    // clear the flag, or the popup would open again on the next frame.
    if (startAuctionOpen) ImGui::OpenPopup("##start-auction");
    // A closed popup returns here without EndPopup; from this point on, each path has to reach the
    // EndPopup at the end.
    if (!beginPopupModal("##start-auction", &startAuctionOpen, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextUnformatted(translateText("Rezept-Auktion starten"));
    textBlock(translateText("Startpreis mindestens 1.500.000 Gold. Beim Start wird 1 Schriftrolle entfernt."), px(380));
    const nlohmann::json& recipes = pageJsonArray(page, "recipes");
    const int32_t minGold = pageJsonTruncatedOr(page, "recipe_min_gold", 1500000);
    if (recipes.empty()) {
        ImGui::TextUnformatted(translateText("Kein Rezept zum Versteigern."));
    } else {
        // Filled only while empty, so a price the player typed survives from frame to frame.
        if (auctionStartPrice.empty()) auctionStartPrice = std::to_string(minGold);
        const int count = clipperCount(recipes.size());
        // The chosen index may exceed a list that has since become shorter: 7 with three recipes
        // shows entry 2. The clamp needs count to be at least 1, which the empty check above
        // ensures.
        const int shown = std::clamp(recipeIndex, 0, count - 1);
        auto entryText = [&](const nlohmann::json& r) {
            return translateServerText(pageJsonString(r, "name")) + " (" + std::to_string(pageJsonIntOr(r, "qty", 0)) + "x)";
        };
        // The combo's texts come from the server: the kit draws them, ImGui gets empty labels.
        const ImVec2 comboMin = ImGui::GetCursorScreenPos();
        ImGui::SetNextItemWidth(px(300));
        if (ImGui::BeginCombo("##recipe", "")) {
            ImGuiListClipper clipper;
            clipper.Begin(count);
            while (clipper.Step())
                for (int j = clipper.DisplayStart; j < clipper.DisplayEnd; ++j) {
                    ImGui::PushID(j);
                    // shown was worked out before this, so a new choice reaches the box and the
                    // start button on the next frame.
                    if (ImGui::Selectable("##entry", j == recipeIndex)) recipeIndex = j;
                    // Drawn after the Selectable, at the corner of its rectangle, so the text lies
                    // on top of the highlight.
                    drawText(ImGui::GetWindowDrawList(), ImGui::GetItemRectMin(), ImGui::GetColorU32(ImGuiCol_Text),
                             entryText(recipes[static_cast<size_t>(j)]));
                    ImGui::PopID();
                }
            ImGui::EndCombo();
        }
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        // The clip stops one frame height short of the right edge, where the combo has its square
        // arrow: at 300 wide and 20 high, a long name is cut at 280.
        dl->PushClipRect(comboMin, ImVec2(comboMin.x + px(300) - ImGui::GetFrameHeight(), comboMin.y + ImGui::GetFrameHeight()), true);
        drawText(dl, ImVec2(comboMin.x + padding.x, comboMin.y + padding.y), ImGui::GetColorU32(ImGuiCol_Text),
                 translateServerText(pageJsonString(recipes[static_cast<size_t>(shown)], "name")));
        dl->PopClipRect();
        // Still refers to the combo, since the name drawn over it is not a layout item.
        ImGui::SameLine();
        ImGui::TextUnformatted(translateText("Rezept"));
        ImGui::SetNextItemWidth(px(300));
        ImGui::InputText(translateText("Startpreis (Gold)"), &auctionStartPrice);
        if (ImGui::Button(translateText("Auktion starten")) && !pending) {
            // Text that yields no number falls back to the minimum price.
            const int32_t price = leadingInteger(auctionStartPrice).value_or(minGold);
            const int32_t invId = pageJsonIntOr(recipes[static_cast<size_t>(shown)], "inv_id", 0);
            startAuctionOpen = false;
            ImGui::CloseCurrentPopup();
            postAction({{"action", "start_player_auction"},
                        {"player_auction_inv_id", std::to_string(invId)},
                        {"player_auction_start_price", std::to_string(price)},
                        {"return_page", "auktionshaus"}});
        }
    }
    // Stands outside the recipe branch, so the dialog can also be closed when there is nothing to
    // auction.
    if (ImGui::Button(translateText("Schließen"))) {
        startAuctionOpen = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
