// The merchant's shop rows and the gladiators for sale.
#include "pages/camp/MarketPage.h"

#include "app/App.h"
#include "pages/camp/MarketDraw.h"
#include "ui/Translate.h"

using namespace market;

// The rows live in a scrolling child window that has its own draw list, so the caller's list is
// left unused: drawing into it would escape the child's clipping and scrolling.
void MarketPage::drawShop(ImDrawList*, ImVec2 origin, float width) {
    const nlohmann::json& items = pageJsonArray(page, "items");
    ImGui::SetCursorScreenPos(origin);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    if (ImGui::BeginChild("##markt-shop", ImVec2(width, px(460)), false, ImGuiWindowFlags_AlwaysVerticalScrollbar)) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        if (items.empty()) {
            FontScope font(11, false);
            drawText(dl, ImGui::GetCursorScreenPos(), rgb(0xe8dcc4), translateText("Keine Items in dieser Kategorie."));
            // Text drawn through a draw list takes no layout space, so the line's height is
            // reserved by hand.
            ImGui::Dummy(ImVec2(1.0f, px(24)));
        }
        // Created once for the list and lent to the rows by reference, rather than once per row.
        const FramePicture rowPicture("assets/ordel-reference/item-row.webp"), slotPicture("assets/ordel-reference/item-slot.webp");
        // The pitch of 81 units is a row of 78 and a gap of 3; drawShopRow() ends at the same
        // distance.
        clippedRows(items.size(), px(81), [&](int i, ImVec2 at) {
            drawShopRow(dl, items[static_cast<size_t>(i)], i, at, rowPicture, slotPicture);
        });
    }
    // ImGui wants EndChild() even when BeginChild() returned false, so it stands outside the if.
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// Lays out one row: the picture on the left, name, stars and description in a clipped middle,
// figures and buttons on the right. The buttons just start a request or open the dialog; page is
// not replaced here, so item stays valid to the end of the row.
void MarketPage::drawShopRow(ImDrawList* dl, const nlohmann::json& item, int index, ImVec2 at, const market::FramePicture& rowPicture,
                             const market::FramePicture& slotPicture) {
    // Keeps "##buy" and "##haggle" apart between rows, which would otherwise share their ids.
    ImGui::PushID(index);
    ImGui::SetCursorScreenPos(at);
    const float x = at.x, y = at.y;
    // Depends on the cursor having just been set to the row's start, since the available width is
    // measured from there.
    const float right = x + ImGui::GetContentRegionAvail().x;
    const float bottom = y + px(78);
    const bool gold = pageJsonBool(item, "gold");
    rowPicture.draw(dl, at, ImVec2(right, bottom));
    strokeRect(dl, at, ImVec2(right, bottom), rgb(0x3a2418), 0.0f, 0, 1.0f);
    slotPicture.draw(dl, ImVec2(x + px(6), y + px(8)), ImVec2(x + px(46), y + px(56)));
    const std::string image = pageJsonString(item, "image");
    if (!image.empty())
        drawImageContain(dl, assetPath(image), ImVec2(x + px(10), y + px(12)), ImVec2(x + px(42), y + px(52)), 0.5f);

    // Keeps long names and descriptions out of the 150 units on the right that hold the figures.
    dl->PushClipRect(ImVec2(x + px(52), y + px(2)), ImVec2(right - px(150), bottom - px(2)), true);
    {
        FontScope font(12, true);
        drawText(dl, ImVec2(x + px(54), y + px(6)), rgb(0xf0e0c0), translateServerText(pageJsonString(item, "name")));
    }
    const std::string stars = starsText(item);
    if (!stars.empty()) {
        FontScope font(11, false);
        drawText(dl, ImVec2(x + px(54), y + px(22)), rgb(gold ? 0xf1c40f : 0xd4c4a8), stars);
    }
    {
        // One font for the description (clipped) and the figures on the right.
        FontScope font(10, false);
        // The text starts at 54 units and the clip ends 150 before the right edge; taking off 58
        // leaves a gap of 4. In a very narrow row the width is held at 40.
        drawWrappedText(dl, ImVec2(x + px(54), y + px(40)), std::max(right - px(150) - x - px(58), px(40)),
                        bottom - px(4), rgb(0xc9b896), translateServerText(pageJsonString(item, "desc")));
        // Popped before the figures, which lie outside this clip and would be cut away.
        dl->PopClipRect();

        float ry = y + px(4);
        const struct {
            const char* key;
            const char* label;
        } stats[] = {{"strength", "Stärke:"}, {"range", "Reichweite:"}, {"defense", "Schutz:"}};
        for (const auto& stat : stats) {
            const int32_t value = pageJsonIntOr(item, stat.key, 0);
            // Missing, zero and negative values take no line, so the following figures and the
            // price move up.
            if (value <= 0) continue;
            drawTextRight(dl, ImVec2(right - px(8), ry), rgb(0xe8dcc4),
                          std::string(translateText(stat.label)) + " " + std::to_string(value));
            ry += fontSize();
        }
        drawTextRight(dl, ImVec2(right - px(8), ry), rgb(gold ? 0xf1c40f : 0xd4c4a8),
                      translateText("Preis: ") + marketPriceText(item));
    }

    const bool owned = pageJsonBool(item, "owned");
    const bool again = pageJsonBool(item, "buy_again");
    // Owned items keep their button when buy_again is set; other owned items get the ownership
    // label instead.
    if (!owned || again) {
        const std::string confirm = pageJsonString(item, "confirm");
        // A gated item gets its button although can_buy is false, because pressing it makes
        // buyItem() open the explanation instead of buying.
        if (pageJsonBool(item, "can_buy") || confirm == "gate") {
            const float bw = again ? px(110) : px(118);
            const ImVec2 buyAt(right - px(8) - bw, bottom - px(28));
            if (texturedButton("##buy", buyAt, ImVec2(bw, px(22)),
                               again ? translateText("ERNEUT KAUFEN") : translateText("JETZT ERWERBEN"), 9, !pending, true,
                               rgb(0x1a1208)) &&
                !pending)
                buyItem(pageJsonIntOr(item, "id", 0), 1, confirm, pageJsonString(item, "confirm_title"),
                        pageJsonString(item, "confirm_text"));
            // Tested first, so the button is not even drawn for a repeat purchase. It ends 4 units
            // left of the buy button.
            if (!again &&
                texturedButton("##haggle", ImVec2(buyAt.x - px(4) - px(168), buyAt.y), ImVec2(px(168), px(22)),
                               translateText("FEILSCHEN"), 9, !pending, true, rgb(0x1a1208)) &&
                !pending) {
                // The category stays as it is, so the auction house opens on the one being
                // browsed.
                auctionMode = true;
                load();
            }
        }
    } else {
        FontScope font(10, true);
        drawTextRight(dl, ImVec2(right - px(8), bottom - px(18)), rgb(0x8fd48f), translateText("IM BESITZ"));
    }
    // Moves to the end of the pitch and places an empty item there, since moving the cursor alone
    // does not extend the window's content.
    ImGui::SetCursorScreenPos(ImVec2(x, bottom + px(3)));
    ImGui::Dummy(ImVec2(1.0f, 0.0f));
    ImGui::PopID();
}

// Draws the grid straight into the page's window, without a child of its own, and leaves the
// cursor below it. One price from the page holds for the whole grid.
void MarketPage::drawGladiators(ImDrawList* dl, ImVec2 origin, float width) {
    const nlohmann::json& cards = pageJsonArray(page, "gladiators");
    const int32_t price = pageJsonTruncatedOr(page, "gladiator_price", 250000);
    const std::string priceText = formatNumber(price, 0) + translateText(" Silber");
    float height = 0.0f;
    if (cards.empty()) {
        FontScope font(11, false);
        drawText(dl, origin, rgb(0xe8dcc4), translateText("Keine Gladiatoren verfügbar."));
        height = px(28);
    } else {
        // Four cards and three gaps of 6 fill the width: at scale 1 a width of 818 gives cards of
        // 200.
        const float c = (width - px(18)) * 0.25f;
        // The small tolerance keeps a rounding error in the stored silver from blocking a purchase
        // at exactly the price.
        const bool affordable = static_cast<double>(price) <= app->session.silver + 0.001;
        // Rounds up, so 9 cards give 12 / 4 = 3 rows.
        const size_t rows = (cards.size() + 3) / 4;
        const float pitch = px(280) + px(8);
        // Rows of four cards, as the other long lists: only those in view are laid out and drawn.
        ImGui::SetCursorScreenPos(origin);
        clippedRowsAtPitch(rows, pitch, [&](int row, ImVec2 at) {
            const size_t first = static_cast<size_t>(row) * 4;
            for (size_t i = first; i < std::min(first + 4, cards.size()); ++i)
                drawGladiatorCard(dl, cards[i], i, ImVec2(origin.x + (c + px(6)) * static_cast<float>(i % 4), at.y), c, priceText,
                                  affordable);
        });
        // Counted over all rows, drawn or not, so the height does not change while scrolling.
        height = static_cast<float>(rows) * pitch;
    }
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + height));
}

// Draws a card 280 units high. An owned card gets a green border and a label where the others have
// their buy button.
void MarketPage::drawGladiatorCard(ImDrawList* dl, const nlohmann::json& card, size_t i, ImVec2 at, float c,
                                   const std::string& priceText, bool affordable) {
    const float x = at.x;
    const float y = at.y;
    const float bottom = y + px(280);
    const bool owned = pageJsonBool(card, "owned");
    dl->AddRectFilled(ImVec2(x, y), ImVec2(x + c, bottom), rgb(0x24160e));
    strokeRect(dl, ImVec2(x, y), ImVec2(x + c, bottom), rgb(owned ? 0x8fd48f : 0x6a4028), 0.0f, 0, 1.0f);
    {
        FontScope font(12, true);
        drawTextCentered(dl, ImVec2(x, y), ImVec2(x + c, y + px(22)), rgb(0xf0e0c0),
                         translateServerText(pageJsonString(card, "name")));
    }
    const std::string image = pageJsonString(card, "image");
    if (!image.empty())
        drawImageContain(dl, assetPath(image), ImVec2(x + px(16), y + px(26)), ImVec2(x + c - px(16), y + px(160)), 0.5f);
    {
        FontScope font(10, false);
        drawText(dl, ImVec2(x + px(8), y + px(168)), rgb(0xc9b896), shortAbilityText(pageJsonString(card, "ability")));
        drawTextCentered(dl, ImVec2(x, y + px(214)), ImVec2(x + c, y + px(232)), rgb(0xd4c4a8), priceText);
    }
    if (owned) {
        FontScope font(11, true);
        drawTextCentered(dl, ImVec2(x, bottom - px(36)), ImVec2(x + c, bottom), rgb(0x8fd48f), translateText("IM BESITZ"));
    } else {
        // The index counts through the whole grid, so the id is unique without an id scope per
        // card.
        const std::string id = "##g" + std::to_string(i);
        // The conditions serve twice: they set the button's look and guard the press, so no
        // purchase is posted during a request or without enough silver.
        if (texturedButton(id.c_str(), ImVec2(x + px(16), bottom - px(36)), ImVec2(c - px(32), px(26)),
                           translateText("KAUFEN"), 11, !pending && affordable, true, rgb(0x1a1208)) &&
            !pending && affordable)
            postAction({{"action", "buy_gladiator"}, {"char_id", std::to_string(pageJsonIntOr(card, "id", 0))}});
    }
}
