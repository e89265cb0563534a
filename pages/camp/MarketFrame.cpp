// The market's frame: header with title, introduction and mode tabs, the
// merchant's section bar, the status banner and the category bar; then the view.
#include "pages/camp/MarketPage.h"

#include "pages/camp/MarketDraw.h"
#include "ui/Translate.h"

using namespace market;

// Draws the whole market page from top to bottom and returns the height it used in pixels. After
// poll, y moves down past the header, section bar, banner and category bar, and what remains goes
// to one view chosen by auctionMode and category. Tabs and categories change that state in the
// middle of the frame and call load, so everything below them already follows the new choice. The
// view reports its end through ImGui's cursor, and the modal comes last. Clicks that would switch
// the view are ignored while pending is set.
float MarketPage::draw(ImVec2 origin, float width) {
    poll();
    ImGui::PushID("marktplatz");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float x0 = origin.x, y0 = origin.y;

    dl->AddRectFilled(origin, ImVec2(x0 + width, y0 + px(78)), rgb(0x312114));
    strokeRect(dl, origin, ImVec2(x0 + width, y0 + px(78)), rgb(0x6a4028), 0.0f, 0, 1.0f);

    const ImVec2 plateMin(x0 + px(8), y0 + px(8)), plateMax(x0 + width - px(180), y0 + px(30));
    fillGradientV(dl, plateMin, plateMax, rgb(0x7a3a20), rgb(0x4a2010));
    drawImage(dl, assetPath("assets/ordel-reference/panel-header.webp"), plateMin, plateMax);
    {
        FontScope font(12, true);
        // Centres the title in the 22 high plate: a 12 pixel font at scale 1 starts 8 + (22 - 12)
        // / 2 = 13 below the top.
        drawText(dl, ImVec2(x0 + px(14), y0 + px(8) + (px(22) - fontSize()) / 2.0f), rgb(0xf0e0c0),
                 auctionMode ? translateText("DAS AUKTIONSHAUS") : translateText("WILLKOMMEN AUF DEM MARKTPLATZ"));
    }

    const float tabW = px(76);
    // Measured from the right edge: two tabs of 76, a gap of 4 and a margin of 8. At scale 1 and
    // width 600 the tabs start at x0 + 436 and x0 + 516, and the second ends at x0 + 592.
    const float tabsLeft = x0 + width - px(8) - 2.0f * tabW - px(4);
    const float tabTop = y0 + px(7);
    {
        FontScope font(10, false);
        // The text gets the space left of the tabs, 416 units at width 600. The lower limit of 40
        // keeps the wrap width positive on a very narrow page.
        const float wrap = std::max(tabsLeft - px(10) - (x0 + px(10)), px(40));
        const float maxY = y0 + px(74);
        const float used = drawWrappedText(
            dl, ImVec2(x0 + px(10), y0 + px(32)), wrap, maxY, rgb(0xe8dcc4),
            auctionMode ? translateText("Biete auf seltene Gegenstände. Du siehst nur, wer zuletzt führt – keine Beträge.")
                        : translateText("Hier beim Händler erhältst Du Legierungen, Waffen und Rüstungen zum Festpreis."));
        // The second paragraph starts where the first one ended, and both share maxY, so a long
        // translation cannot run past the fixed header height of 78.
        const ImVec2 second(x0 + px(10), y0 + px(32) + used);
        if (auctionMode)
            drawWrappedText(dl, second, wrap, maxY, rgb(0xffb070),
                            translateText("ACHTUNG: Gebotenes Silber oder Gold wird sofort abgezogen und nicht erstattet!"));
        else
            drawWrappedText(dl, second, wrap, maxY, rgb(0xe8dcc4),
                            translateText("Beim Feilschen kannst Du erlesene Utensilien für Deinen Gladiator ersteigern."));
    }
    // A click here changes auctionMode at once, so the second tab and the parts below use the new
    // mode while title and introduction still show the old one for this frame.
    drawModeTab(dl, tabsLeft, tabTop, "##m-haendler", "assets/images/items/gold.webp", translateText("HÄNDLER"), !auctionMode,
                false);
    drawModeTab(dl, tabsLeft + tabW + px(4), tabTop, "##m-feilschen", "assets/images/items/auktion.webp",
                translateText("FEILSCHEN"), auctionMode, true);

    float y = y0 + px(78) + px(4);
    if (!auctionMode) {
        const ImVec2 barMin(x0, y), barMax(x0 + width, y + px(20));
        fillGradientV(dl, barMin, barMax, rgb(0x5a2010), rgb(0x3a1208));
        strokeRect(dl, barMin, barMax, rgb(0x2a1008), 0.0f, 0, 1.0f);
        FontScope font(10, true);
        drawTextCentered(dl, barMin, barMax, rgb(0xf0d9a0), translateText("DER HÄNDLER HAT DERZEIT FOLGENDE AUSWAHL:"));
        y += px(24);
    }

    // Banner: the error before the status before the page's notice.
    const std::string doppler = error.empty() && status.empty() ? pageJsonString(page, "doppler") : std::string();
    const std::string& banner = !error.empty() ? error : !status.empty() ? status : doppler;
    if (!banner.empty()) {
        FontScope font(11, true);
        const float f = fontSize();
        // An error is always red, a status only when statusIsError is set, and the page's notice
        // never.
        const bool bad = !error.empty() || (error.empty() && !status.empty() && statusIsError);
        dl->AddRectFilled(ImVec2(x0, y), ImVec2(x0 + width, y + f + px(8)), rgb(bad ? 0x4a1810 : 0x1e3a28));
        drawText(dl, ImVec2(x0 + px(8), y + px(4)), rgb(bad ? 0xffc0b0 : 0xc8f0c0), translateServerText(banner));
        // The box is f + 8 high and a gap of 4 follows. Without a banner y stays put and the
        // content moves up.
        y += f + px(12);
    }

    if (!auctionMode) {
        const ImVec2 barMin(x0, y), barMax(x0 + width, y + px(26));
        drawImageCover(dl, assetPath("assets/ordel-reference/navigation-bg.webp"), barMin, barMax, 0.5f, 0.5f);
        strokeRect(dl, barMin, barMax, rgb(0x3a2818), 0.0f, 0, 1.0f);
        FontScope font(9, true);
        // Each category gets an eighth of the width: at width 800 the entry with i = 2 starts at
        // x0 + 200. The separator test i < 7 relies on the same number, so both change with the
        // count of categories.
        const float w = width * 0.125f;
        for (size_t i = 0; i < marketCategories.size(); ++i) {
            const MarketCategory& cat = marketCategories[i];
            const ImVec2 min(x0 + static_cast<float>(i) * w, y), max(min.x + w, y + px(26));
            const bool current = category == cat.key;
            if (current) dl->AddRectFilled(min, max, rgbColor(0x462812, 70));
            if (i < 7) dl->AddLine(ImVec2(max.x, y), ImVec2(max.x, max.y), rgb(0x4a3020), 1.0f);
            drawTextCentered(dl, min, max, rgb(0x1a1208), translateText(cat.label));
            ImGui::PushID(static_cast<int>(i));
            const bool clicked = invisibleButtonAt("##mcat", min, ImVec2(w, px(26)));
            ImGui::PopID();
            // Clicking the current category does not reload it. The selection is a position in the
            // depot list and means nothing once another category is loaded, so it is reset before
            // load.
            if (clicked && !current && !pending) {
                category = cat.key;
                selectedDepotIndex = -1;
                auctionMode = false;
                load();
            }
        }
        y += px(32);
    }

    float bottom = 0.0f;
    // An error also leads to the view, so a failed first load shows the banner with the view below
    // it instead of the loading line.
    if (loaded || !error.empty()) {
        const ImVec2 at(x0, y);
        // The auction mode takes precedence over the category. Any key other than the two named
        // here ends in drawShop.
        if (auctionMode) drawAuction(dl, at, width);
        else if (category == "items") drawDepot(dl, at, width);
        else if (category == "gladiatoren") drawGladiators(dl, at, width);
        else drawShop(dl, at, width);
        // Relies on the view leaving the cursor at its lower edge, as drawDepot does in its last
        // line; otherwise the returned height would be wrong.
        bottom = ImGui::GetCursorScreenPos().y;
    } else {
        FontScope font(12, false);
        drawText(dl, ImVec2(x0 + px(8), y), rgb(0xe8dcc4), translateText("Marktplatz wird geladen …"));
        ImGui::SetCursorScreenPos(ImVec2(x0, y + px(28)));
        bottom = y + px(28);
    }
    // Drawn after bottom has been taken, so the modal cannot change the returned height.
    drawModal();
    ImGui::PopID();
    return bottom - y0 + px(8);
}

// Draws one mode tab and switches the mode when it is clicked. selected affects just the border;
// auction is the mode this tab stands for, and comparing it with auctionMode makes a click on the
// active tab do nothing.
void MarketPage::drawModeTab(ImDrawList* dl, float tx, float ty, const char* id, const char* icon, const char* label,
                             bool selected, bool auction) {
    const ImVec2 min(tx, ty), size(px(76), px(64)), max(tx + size.x, ty + size.y);
    drawImage(dl, assetPath("assets/ordel-reference/button-normal.webp"), min, max);
    if (selected) strokeRect(dl, min, max, rgb(0xf0d090), 0.0f, 0, px(2));
    else strokeRect(dl, min, max, rgb(0x6a5030), 0.0f, 0, 1.0f);
    drawImageContain(dl, assetPath(icon), ImVec2(tx + px(16), ty + px(4)), ImVec2(tx + px(60), ty + px(42)), 0.5f);
    {
        FontScope font(9, true);
        drawTextCentered(dl, ImVec2(tx, ty + px(44)), max, rgb(0x1a1208), label);
    }
    // The button comes first in the condition so that it is submitted in every frame, even while a
    // request is pending and the click is discarded.
    if (invisibleButtonAt(id, min, size) && !pending && auctionMode != auction) {
        auctionMode = auction;
        showHistory = false;
        load();
    }
}
