// The depot grid, the item info panel and the nine-slot item belt, filled by drag and drop.
#include "pages/camp/MarketPage.h"

#include "pages/camp/MarketDraw.h"
#include "ui/Translate.h"

#include <imgui_stdlib.h>

#include <algorithm>
#include <cstring>

using namespace market;

namespace {

// Draws the depot view and turns drags, drops and clicks into update_slot, purchase and disposal
// requests. drawDepot lays out grid, info panel and belt from the page JSON, calling drawDepotSlot
// for grid slots in view. Both kinds of slot submit an invisible button first, then attach
// dragSource and droppedInventoryId to it, because ImGui ties drag and drop to the last item. A
// drag carries just the inventory id; the slot that receives it decides the target: 0 for the
// depot, 1 to 9 for the belt. Requests start only while pending is false.
constexpr const char* kPayload = "VLM_INV";

// The inventory id of a dropped item on the last item, when exactly four bytes arrived; 0 otherwise.
// The outline is drawn while a drag of ours hovers.
int32_t droppedInventoryId(ImDrawList* dl, ImVec2 min, ImVec2 max, bool outline) {
    int32_t id = 0;
    if (ImGui::BeginDragDropTarget()) {
        // AcceptBeforeDelivery yields the payload during hovering, which is what lets the outline
        // appear before the mouse is released. The second flag turns off ImGui's own target
        // rectangle in favour of this outline.
        if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(kPayload, ImGuiDragDropFlags_AcceptBeforeDelivery |
                                                                               ImGuiDragDropFlags_AcceptNoDrawDefaultRect)) {
            if (outline) strokeRect(dl, min, max, rgb(0xf0d090), 0.0f, 0, px(2));
            // Since the payload is also returned while hovering, IsDelivery singles out the frame
            // of the release; without it a request would start as soon as the drag touched a slot.
            if (p->IsDelivery() && p->DataSize == 4 && p->Data) std::memcpy(&id, p->Data, 4);
        }
        ImGui::EndDragDropTarget();
    }
    return id;
}

// Makes the last submitted item draggable, so it has to follow the slot's button directly. ImGui
// copies the payload bytes, which is why the address of a parameter is enough. The text between
// Begin and End becomes the tooltip at the mouse.
void dragSource(int32_t inventoryId, const std::string& name) {
    if (ImGui::BeginDragDropSource()) {
        ImGui::SetDragDropPayload(kPayload, &inventoryId, sizeof inventoryId);
        textBlock(translateServerText(name));
        ImGui::EndDragDropSource();
    }
}

}  // namespace

// One slot of the depot grid at the cursor: an item (i below the depot's length) or an empty slot.
void MarketPage::drawDepotSlot(ImDrawList* grid, int i, const FramePicture& slotPicture) {
    const nlohmann::json& depot = pageJsonArray(page, "depot");
    const ImVec2 s = ImGui::GetCursorScreenPos();
    slotPicture.draw(grid, s, ImVec2(s.x + px(48), s.y + px(48)));
    // Null marks an empty slot: with 5 depot items, i = 4 is the last item and i = 5 to 20 are
    // empty. Empty slots still get a button and accept drops.
    const nlohmann::json* item = static_cast<size_t>(i) < depot.size() ? &depot[static_cast<size_t>(i)] : nullptr;
    if (item) {
        const std::string image = pageJsonString(*item, "image");
        if (!image.empty())
            drawImageContain(grid, assetPath(image), ImVec2(s.x + px(4), s.y + px(2)), ImVec2(s.x + px(44), s.y + px(34)), 0.5f);
        if (i == selectedDepotIndex)
            strokeRect(grid, s, ImVec2(s.x + px(48), s.y + px(48)), rgb(0xf0d090), 0.0f, 0, px(2));
        const int32_t qty = pageJsonIntOr(*item, "depot", 0);
        FontScope font(9, true);
        // An item can be listed with no stock in the depot, for instance when all of it lies on
        // the belt; it then shows "--" instead of 0 and cannot be dragged from here.
        drawTextCentered(grid, ImVec2(s.x, s.y + px(36)), ImVec2(s.x + px(48), s.y + px(48)), rgb(0xf0e0c0),
                         qty < 1 ? std::string("--") : std::to_string(qty));
    }
    // The button label is the same in all slots, so the index on the ID stack is what keeps their
    // ImGui ids apart.
    ImGui::PushID(i);
    // The button is 50 units high although the picture is 48. drawDepot builds its row pitch from
    // the same 50, so the two values must change together.
    const bool clicked = invisibleButtonAt("##depot-slot", s, ImVec2(px(48), px(50)));
    ImGui::PopID();
    // Clicking an empty slot keeps the current selection. The outline was drawn above, so a new
    // selection shows from the next frame on.
    if (clicked && item) selectedDepotIndex = i;
    if (item) {
        const int32_t invId = pageJsonIntOr(*item, "inv_id", 0);
        // The id must be positive because droppedInventoryId returns 0 for "nothing dropped".
        if (invId > 0 && pageJsonIntOr(*item, "depot", 0) > 0 && !pageJsonBool(*item, "disabled"))
            dragSource(invId, pageJsonString(*item, "name"));
    }
    const int32_t dropped = droppedInventoryId(grid, s, ImVec2(s.x + px(48), s.y + px(48)), false);
    // Only an item still in the depot or on the belt moves: a drag can outlive the reply that removed it.
    if (dropped > 0 && !pending && knownInventoryId(dropped))
        postAction({{"ajax_action", "update_slot"}, {"inventory_id", std::to_string(dropped)}, {"slot", "0"}});
}

void MarketPage::drawDepot(ImDrawList* dl, ImVec2 origin, float width) {
    const float x0 = origin.x, y0 = origin.y;
    // Line heights of the three fonts, measured up front because fontSize depends on the FontScope
    // in force and the layout needs them outside those scopes.
    float f10 = 0.0f, f11 = 0.0f, f12 = 0.0f;
    {
        FontScope a(10, false);
        f10 = fontSize();
    }
    {
        FontScope a(11, false);
        f11 = fontSize();
    }
    {
        FontScope a(12, true);
        f12 = fontSize();
    }
    // The depot takes 62 percent of the width and the info panel the rest after a gap of 8. At
    // scale 1 and width 500, k is 310, the info panel starts at x0 + 318 and w1 is 182.
    const float k = width * 0.62f;
    const float x1 = x0 + k + px(8);
    const float w1 = width - k - px(8);
    // h is where the grid starts below the panel's top, after the title and two lines of hint; n
    // is the shared lower edge of both panels. With f10 = 10 at scale 1, h is 58 and n is y0 +
    // 226, leaving 8 below the 160 high grid.
    const float h = px(30) + 2.0f * f10 + px(8);
    const float n = y0 + h + px(168);

    // Depot panel.
    strokeRect(dl, origin, ImVec2(x0 + k, n), rgb(0x6a4028), 0.0f, 0, 1.0f);
    fillGradientV(dl, ImVec2(x0 + px(6), y0 + px(6)), ImVec2(x0 + k - px(6), y0 + px(24)), rgb(0x7a3a20), rgb(0x4a2010));
    {
        FontScope font(10, true);
        drawText(dl, ImVec2(x0 + px(10), y0 + px(8)), rgb(0xf0e0c0), translateText("MARKTPLATZ-DEPOT:"));
    }
    {
        FontScope font(10, false);
        dl->PushClipRect(ImVec2(x0 + px(6), y0 + px(26)), ImVec2(x0 + k - px(6), y0 + h - px(4)), true);
        drawWrappedText(dl, ImVec2(x0 + px(8), y0 + px(28)), k - px(16), y0 + h - px(4), rgb(0xc9b896),
                        translateText("Klick wählt aus. Ziehe ein Item auf die Item-Leiste oder zurück ins Depot."));
        dl->PopClipRect();
    }
    const FramePicture slotPicture("assets/ordel-reference/item-slot.webp");
    const nlohmann::json& depot = pageJsonArray(page, "depot");
    const int count = clipperCount(depot.size());
    // At least three rows of seven are shown, so an empty depot still offers 21 drop targets. More
    // items extend the grid: 23 items give 23 slots in 4 rows, the last holding min(7, 23 - 21) =
    // 2.
    const int slots = std::max(count, 21);
    ImGui::SetCursorScreenPos(ImVec2(x0 + px(8), y0 + h));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    if (ImGui::BeginChild("##depot-grid", ImVec2(k - px(16), px(160)), false, ImGuiWindowFlags_AlwaysVerticalScrollbar)) {
        // Rows of seven slots, one pitch apart (the slot's button and the line spacing): only the rows in view are laid out.
        const ImVec2 top = ImGui::GetCursorScreenPos();
        const float pitch = px(50) + ImGui::GetStyle().ItemSpacing.y;
        ImGuiListClipper clipper;
        clipper.Begin(slots / 7 + (slots % 7 != 0 ? 1 : 0), pitch);
        while (clipper.Step())
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                // Rows are placed from the fixed top and the row number, not from where the
                // previous row ended, so positions agree with the pitch given to the clipper.
                ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + static_cast<float>(row) * pitch));
                const int first = row * 7, inRow = std::min(7, slots - first);
                for (int column = 0; column < inRow; ++column) {
                    if (column != 0) ImGui::SameLine(0.0f, px(4));
                    // Inside the child this is the child's own draw list, which clips slots to the
                    // scrolling area; dl would paint them over the panel's border.
                    drawDepotSlot(ImGui::GetWindowDrawList(), first + column, slotPicture);
                }
            }
    }
    // ImGui requires EndChild even when BeginChild returned false, hence its place outside the if.
    ImGui::EndChild();
    ImGui::PopStyleColor();

    // Info panel.
    strokeRect(dl, ImVec2(x1, y0), ImVec2(x1 + w1, n), rgb(0x6a4028), 0.0f, 0, 1.0f);
    fillGradientV(dl, ImVec2(x1 + px(6), y0 + px(6)), ImVec2(x1 + w1 - px(6), y0 + px(24)), rgb(0x7a3a20), rgb(0x4a2010));
    {
        FontScope font(10, true);
        drawText(dl, ImVec2(x1 + px(10), y0 + px(8)), rgb(0xf0e0c0), translateText("ITEM-INFO"));
    }
    // The index may outlive the list it was chosen from: after a reply with fewer items it can lie
    // past the end, and the panel then falls back to the hint texts. -1 means nothing is selected.
    const nlohmann::json* selected =
        selectedDepotIndex >= 0 && selectedDepotIndex < count ? &depot[static_cast<size_t>(selectedDepotIndex)] : nullptr;
    const float tx = x1 + px(8), wrap = w1 - px(16);
    float y = y0 + px(32);
    // Keeps long texts inside the panel. Both branches below must pop it exactly once; the item
    // branch does so before its input field and buttons are drawn.
    dl->PushClipRect(ImVec2(x1 + px(4), y0 + px(26)), ImVec2(x1 + w1 - px(4), n - px(4)), true);
    if (selected) {
        const nlohmann::json& item = *selected;
        const int32_t inDepot = pageJsonIntOr(item, "depot", 0);
        const int32_t onBelt = pageJsonIntOr(item, "belt", 0);
        const bool disabled = pageJsonBool(item, "disabled");
        const std::string name = translateServerText(pageJsonString(item, "name"));
        {
            FontScope font(12, true);
            y += drawWrappedText(dl, ImVec2(tx, y), wrap, y + f12 + px(2), rgb(0xf0e0c0), name) + px(4);
        }
        // Set while the texts are laid out and used after the clip rectangle and the font scope
        // have ended, so neither affects the buy controls.
        bool buyRow = false;
        {
            FontScope font(11, false);
            // The description ends after four lines or 120 units above the panel's lower edge,
            // whichever comes first, which reserves room for stock, price and controls. The height
            // used is added to y, so a short text pulls the following lines up.
            y += drawWrappedText(dl, ImVec2(tx, y), wrap, std::min(n - px(120), y + 4.0f * f11), rgb(0xc9b896),
                                 translateServerText(pageJsonString(item, "desc"))) +
                 px(6);
            std::string line;
            if (inDepot > 0) line = translateText("Im Depot: ") + std::to_string(inDepot);
            if (onBelt > 0) {
                if (!line.empty()) line += "  ·  ";
                line += translateText("In Item-Leiste: ") + std::to_string(onBelt);
            }
            if (!line.empty()) y += drawWrappedText(dl, ImVec2(tx, y), wrap, y + 2.0f * f11, rgb(0xc9aa66), line) + px(4);
            y += drawWrappedText(dl, ImVec2(tx, y), wrap, y + 2.0f * f11,
                                 rgb(pageJsonBool(item, "gold") ? 0xf1c40f : 0xd4c4a8),
                                 translateText("Preis pro Stück: ") + marketPriceText(item)) +
                 px(4);
            // Stock that lies on the belt alone blocks buying until it is back in the depot. This
            // case is tested before disabled, so its hint wins when both apply. An item with 0 in
            // both places can be bought unless disabled.
            if (onBelt >= 1 && inDepot <= 0)
                drawWrappedText(dl, ImVec2(tx, y), wrap, n - px(64), rgb(0xff9f43),
                                translateText("Liegt nur in der Leiste. Erst per Doppelklick ins Depot, dann nachkaufen."));
            else if (!disabled)
                buyRow = true;
            else
                drawWrappedText(dl, ImVec2(tx, y), wrap, n - px(64), rgb(0xff9f43), translateText("Derzeit nicht kaufbar."));
        }
        dl->PopClipRect();
        if (buyRow) {
            // The row follows the text but stops at n - 62. Its button then covers n - 64 to n -
            // 40 and stays clear of the disposal button at n - 32.
            const float rowY = std::min(n - px(62), y);
            ImGui::SetCursorScreenPos(ImVec2(x1 + px(8), rowY));
            ImGui::SetNextItemWidth(px(70));
            ImGui::InputText("##amt", &buyAmountText);
            const int32_t amount = depotBuyAmount(buyAmountText);
            if (texturedButton("##buy-item", ImVec2(x1 + px(86), rowY - px(2)), ImVec2(px(100), px(24)), translateText("KAUFEN"), 10,
                               !pending, true, rgb(0x1a1208)) &&
                !pending)
                buyItem(pageJsonIntOr(item, "id", 0), amount, "", "", "");
        }
        const int32_t invId = pageJsonIntOr(item, "inv_id", 0);
        // The button needs a valid inventory id but not depot stock. A click posts nothing: it
        // fills the confirm state with the question and the prepared request fields.
        if (invId >= 1 && texturedButton("##trash", ImVec2(x1 + px(8), n - px(32)), ImVec2(px(120), px(22)),
                                         translateText("ENTSORGEN"), 9, !pending, true, rgb(0x1a1208)) &&
            !pending) {
            confirmOpen = true;
            confirmIsGate = false;
            confirmTitle = translateText("Entsorgen");
            confirmText = name + translateText(" wirklich dauerhaft entsorgen?");
            confirmField = "delete";
            confirmFields = {{"ajax_action", "delete_inventory_item"}, {"inventory_id", std::to_string(invId)}};
        }
    } else {
        FontScope font(11, false);
        y += drawWrappedText(dl, ImVec2(tx, y), wrap, n - px(8), rgb(0xc9b896), translateText("Noch kein Item ausgewählt")) + px(6);
        y += drawWrappedText(dl, ImVec2(tx, y), wrap, n - px(8), rgb(0xc9b896), translateText("Preis pro Stück")) + px(6);
        drawWrappedText(dl, ImVec2(tx, y), wrap, n - px(8), rgb(0xa89880), translateText("Wähle ein Item auf der linken Seite."));
        dl->PopClipRect();
    }

    // Item belt.
    const float b = px(52);
    // Nine boxes of 52 and eight gaps of 8 make 532 units. At scale 1 and width 600 the belt is
    // indented by 34; if the width is smaller than the belt, max keeps it at x0 instead of
    // shifting it left.
    const float t = 9.0f * b + 8.0f * px(8);
    const float bx = x0 + std::max(0.0f, (width - t) / 2.0f);
    const float by = n + px(10);
    fillGradientV(dl, ImVec2(bx, by), ImVec2(bx + px(130), by + px(18)), rgb(0x7a3a20), rgb(0x4a2010));
    {
        FontScope font(10, true);
        drawText(dl, ImVec2(bx + px(6), by + px(2)), rgb(0xf0e0c0), translateText("ITEM-LEISTE:"));
    }
    const float hy = by + px(22);
    {
        FontScope font(10, false);
        dl->PushClipRect(ImVec2(x0, hy), ImVec2(x0 + width, hy + 2.0f * f10), true);
        drawWrappedText(dl, ImVec2(bx, hy), t, hy + 2.0f * f10, rgb(0xc9b896),
                        translateText("Ziehe Items hierher. Doppelklick oder Zurückziehen ins Depot nimmt sie von der Leiste."));
        dl->PopClipRect();
    }
    const float sy = hy + 2.0f * f10 + px(6);
    const nlohmann::json& belt = pageJsonArray(page, "belt");
    for (int slot = 0; slot < 9; ++slot) {
        const float sx = bx + static_cast<float>(slot) * (b + px(8));
        const ImVec2 min(sx, sy), max(sx + b, sy + b);
        slotPicture.draw(dl, min, max);
        const nlohmann::json* entry = static_cast<size_t>(slot) < belt.size() ? &belt[static_cast<size_t>(slot)] : nullptr;
        // A missing entry and an entry without a positive inv_id are treated alike: the box stays
        // empty but still accepts drops.
        const int32_t invId = entry ? pageJsonIntOr(*entry, "inv_id", 0) : 0;
        if (invId > 0) {
            const std::string image = pageJsonString(*entry, "image");
            if (!image.empty())
                drawImageContain(dl, assetPath(image), ImVec2(sx + px(6), sy + px(4)), ImVec2(sx + b - px(6), sy + b - px(14)), 0.5f);
            const int32_t qty = pageJsonIntOr(*entry, "qty", 0);
            if (qty > 1) {
                FontScope font(9, true);
                drawText(dl, ImVec2(sx + px(2), sy + b - px(14)), rgb(0xf0e0c0), std::to_string(qty));
            }
        }
        {
            FontScope font(9, true);
            drawTextCentered(dl, ImVec2(sx, sy + b), ImVec2(sx + b, sy + b + px(14)), rgb(0xf0e0c0), "I" + std::to_string(slot + 1));
        }
        ImGui::PushID(slot + 1);
        bool hovered = false;
        invisibleButtonAt("##belt-slot", min, ImVec2(b, b), &hovered);
        // Refers to the last item, so it is read right after the button and before the drag and
        // drop calls.
        const bool slotHovered = ImGui::IsItemHovered();
        if (invId > 0) dragSource(invId, pageJsonString(*entry, "name"));
        const int32_t dropped = droppedInventoryId(dl, min, max, true);
        ImGui::PopID();
        // Dropping an item on the box it already occupies sends nothing. Box numbers start at 1
        // because 0 stands for the depot, so the third box, slot = 2, sends "3".
        if (dropped > 0 && dropped != invId && !pending && knownInventoryId(dropped))
            postAction({{"ajax_action", "update_slot"}, {"inventory_id", std::to_string(dropped)}, {"slot", std::to_string(slot + 1)}});
        // A double click has the same effect as dragging the item back to the grid: it sends slot
        // "0".
        if (slotHovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && invId > 0 && !pending)
            postAction({{"ajax_action", "update_slot"}, {"inventory_id", std::to_string(invId)}, {"slot", "0"}});
    }
    // MarketPage::draw reads this cursor position to find the end of the view. The 20 units cover
    // the 14 high box labels and a small margin.
    ImGui::SetCursorScreenPos(ImVec2(x0, sy + b + px(20)));
}
