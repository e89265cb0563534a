// The bars around every page: header, navigation bar, market teaser, footer.
#include "frontend/MainFrame.h"

#include "app/App.h"
#include "frontend/Links.h"
#include "frontend/LoginScreen.h"
#include "frontend/WebPage.h"
#include "pages/camp/CampPage.h"
#include "platform/OpenUrl.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr const char* kCopyright = "© 2026 Velmora Ordel";

// key is looked up through translateKey for the label, target is what openPage receives.
// drawNavigation compares the targets for admin and logout literally, so those two strings must
// stay the same in both places.
struct NavEntry {
    const char* key;
    const char* target;
};

// The order here is the order of the tabs from left to right.
constexpr NavEntry kNavEntries[] = {
    {"nav.lager", "page=lager"},      {"nav.markt", "page=markt&cat=items"}, {"nav.liga", "page=liga"},
    {"nav.bank", "page=bank"},        {"nav.kata", "page=katakomben"},       {"nav.rank", "page=rank"},
    {"nav.editor", "page=editor"},    {"nav.admin", "page=admin"},           {"nav.logout", "page=logout"},
};

// Asks for the skin on each call, so colours follow a change of skin without anything being
// stored. The dark value comes first, the gold one second.
ImU32 skinColour(uint32_t dark, uint32_t gold, int alpha = 255) { return rgbColor(darkSkin() ? dark : gold, alpha); }

ImU32 textColour() { return skinColour(0xd8dee8, 0xd8c8a4); }
ImU32 hoverColour() { return skinColour(0xf0f4fa, 0xffd700); }

// A link the browser cannot open is not reported to the player.
void openInBrowser(const std::string& url) { platform::openUrl(url); }

}  // namespace

// Builds the texts apart from the drawing, because drawHeader has to measure them before it can
// size its boxes.
HeaderTexts headerTexts(const SessionState& session, const CampExtraData& extra) {
    HeaderTexts texts;
    // A rank of zero or below means there is none to show, and a dash takes its place.
    const std::string rankText = session.rank > 0 ? std::to_string(session.rank) : "–";
    texts.userLine = std::string(translateKey("hdr.user")) + ": " + session.username + "  |  " +
                     translateKey("hdr.rank") + ": " + rankText;
    texts.silver = formatNumber(session.silver, 2);
    texts.gold = formatNumber(session.gold, 0);
    texts.jackpot = formatNumber(extra.jackpot, 2);
    // Three unread messages give "3" followed by the translated word for new; zero gives the
    // translated word for none, without a number.
    texts.messages = extra.unread_messages > 0
                         ? std::to_string(extra.unread_messages) + " " + translateKey("hdr.new")
                         : std::string(translateKey("hdr.none"));
    return texts;
}

// pageIndex 0 to 6 each belong to one tab, while 7 is the web page, which can show many pages and
// is therefore asked for its current key.
bool MainFrame::isNavItemActive(const std::string& target) const {
    const std::string key = pageFromUrl(target);
    if (key == "lager") return pageIndex == 0;
    if (key == "markt") return pageIndex == 2;
    // The page "soeldner" has no tab of its own, so the liga tab is lit for it.
    if (key == "liga") return pageIndex == 1 || (pageIndex == 7 && webPage->currentPageKey() == "soeldner");
    if (key == "bank") return pageIndex == 3;
    if (key == "katakomben") return pageIndex == 4;
    if (key == "rank") return pageIndex == 5;
    if (key == "editor") return pageIndex == 6;
    // Tabs without an index of their own, such as admin, are lit when the web page shows exactly
    // their key.
    return pageIndex == 7 && webPage->currentPageKey() == key;
}

// Lays out two stacked boxes on the left and three link rows on the right, both centred in a
// height of 70 units. Text is measured under the font it is later drawn with, which is why fonts
// are pushed and popped several times.
void MainFrame::drawHeader(float x, float y, float w) {
    const float S = contentScale();
    const bool dark = darkSkin();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float h = 70.0f * S;
    const float split = y + 0.55f * h;
    // Two gradients meet at 55 % of the height. The second starts with the colour the first ends
    // with, so no edge shows between them.
    fillGradientV(dl, ImVec2(x, y), ImVec2(x + w, split), skinColour(0x3a4254, 0xd0b080), skinColour(0x1a2230, 0xa07848));
    fillGradientV(dl, ImVec2(x, split), ImVec2(x + w, y + h), skinColour(0x1a2230, 0xa07848),
                  skinColour(0x121820, 0x8a6038));
    drawImageCover(dl, ordelAssetPath("header-bg.webp"), ImVec2(x, y), ImVec2(x + w, y + h), 0.5f, 0.5f);
    strokeRect(dl, ImVec2(x, y), ImVec2(x + w, y + h), skinColour(0x0a1018, 0x3a2818), 0.0f, 0, 1.0f);
    if (!dark) dl->AddLine(ImVec2(x + 1.0f, y + 1.0f), ImVec2(x + w - 1.0f, y + 1.0f), rgbColor(0xffe6b4, 89), 1.0f);

    const SessionState& session = app.session;
    const HeaderTexts texts = headerTexts(session, campPage->extra);
    const std::string& userLine = texts.userLine;
    struct Stat {
        const char* icon;
        std::string label;
        std::string value;
    };
    const Stat stats[] = {
        {"assets/images/items/silber.webp", translateKey("hdr.silver"), texts.silver},
        {"assets/images/items/gold.webp", translateKey("hdr.gold"), texts.gold},
        {"assets/images/items/jackpot.webp", "Jackpot", texts.jackpot},
    };

    pushUiFont(9.0f, false);
    const float small = fontSize();
    float statsWidth = 16.0f * S;
    // The 30 units per entry are the gaps used in the drawing loop below: 4 before the icon, 16
    // for the icon, 4 between label and value, 6 after it. A gap changed there must be changed
    // here too, or the box no longer fits its contents.
    for (const Stat& stat : stats) statsWidth += 30.0f * S + textWidth(stat.label) + textWidth(stat.value);
    popFont();
    pushUiFont(11.0f, false);
    const float line = fontSize();
    const float userWidth = textWidth(userLine) + 16.0f * S;

    // The user line may take up to 42 % of the header: with w at 1000 the box ends at 420, however
    // long the name is.
    const float boxWidth = std::min(w * 0.42f, std::max(userWidth, statsWidth));
    const float userHeight = std::max(line + 4.0f * S, 18.0f * S);
    const float statsHeight = std::max(small + 4.0f * S, 18.0f * S);
    const float left = x + 12.0f * S;
    const float top = y + (h - userHeight - statsHeight) * 0.5f;

    drawPanelBox(dl, ImVec2(left, top), ImVec2(left + boxWidth, top + userHeight));
    // Cuts off a user line wider than the capped box, so a long name cannot run across the header.
    dl->PushClipRect(ImVec2(left, top), ImVec2(left + boxWidth, top + userHeight), true);
    drawText(dl, ImVec2(left + 8.0f * S, top + (userHeight - line) * 0.5f), textColour(), userLine);
    dl->PopClipRect();
    popFont();

    const float r = top + userHeight;
    // This box may grow beyond the cap, since its contents are not clipped. It starts one pixel
    // higher so that its border falls on that of the box above instead of doubling it.
    drawPanelBox(dl, ImVec2(left, r - 1.0f), ImVec2(left + std::max(boxWidth, statsWidth), r + statsHeight));
    pushUiFont(9.0f, false);
    float cx = left + 8.0f * S;
    for (const Stat& stat : stats) {
        cx += 4.0f * S;
        const float iconTop = r + (statsHeight - 13.0f * S) * 0.5f;
        drawImageContain(dl, assetPath(stat.icon), ImVec2(cx, iconTop), ImVec2(cx + 13.0f * S, iconTop + 13.0f * S),
                         0.5f);
        const float ty = r + (statsHeight - small) * 0.5f;
        const float lx = cx + 16.0f * S;
        drawText(dl, ImVec2(lx, ty), textColour(), stat.label);
        const float vx = lx + textWidth(stat.label) + 4.0f * S;
        drawText(dl, ImVec2(vx, ty), textColour(), stat.value);
        cx = vx + textWidth(stat.value) + 6.0f * S;
    }
    popFont();

    const std::string& messageText = texts.messages;

    pushUiFont(10.0f, false);
    // rowFont, rowHeight, rowsWidth and rowsRight are members because drawHeaderLinkRow reads
    // them. They must be set before the first row is drawn, and the 10-unit font has to stay
    // pushed until the last.
    rowFont = fontSize();
    rowHeight = std::max(rowFont + 4.0f * S, 18.0f * S);
    // Follows the length of the translated text but stays between 220 and 320 units. At scale 1 a
    // text of 150 would need 174 and gets 220.
    rowsWidth = std::clamp(textWidth(std::string("[S]  ") + translateKey("hdr.write")) + 24.0f * S, 220.0f * S,
                           320.0f * S);
    rowsRight = x + w - 12.0f * S - rowsWidth;
    const float rowsTop = y + (h - 3.0f * rowHeight) * 0.5f;
    drawHeaderLinkRow("##hdr-msg", rowsTop, "[N]", messageText, "page=nachrichten");
    // Each row moves up one pixel to share its border with the row before; the third row below is
    // therefore shifted by two.
    drawHeaderLinkRow("##hdr-write", rowsTop + rowHeight - 1.0f, "[S]", translateKey("hdr.write"), "page=nachrichten");

    const float r3 = rowsTop + 2.0f * rowHeight - 2.0f;
    drawPanelBox(dl, ImVec2(rowsRight, r3), ImVec2(rowsRight + rowsWidth, r3 + rowHeight));
    const float ty = r3 + (rowHeight - rowFont) * 0.5f;
    const std::string help = std::string("[") + translateKey("hdr.help") + "]";
    const float x1 = rowsRight + 6.0f * S;
    bool hovered = false;
    if (invisibleButtonAt("##hdr-help", ImVec2(x1, r3), ImVec2(textWidth(help), rowHeight), &hovered))
        openPage("page=hilfe");
    drawText(dl, ImVec2(x1, ty), hovered ? hoverColour() : textColour(), help);
    const float x2 = x1 + textWidth(help) + 8.0f * S;
    // The variable is used for both links, so it is cleared to keep the hover of the first from
    // colouring the second.
    hovered = false;
    if (invisibleButtonAt("##hdr-discord", ImVec2(x2, r3), ImVec2(textWidth("[Discord]"), rowHeight), &hovered))
        openInBrowser(kCommunityInvite);
    drawText(dl, ImVec2(x2, ty), hovered ? hoverColour() : textColour(), "[Discord]");
    const float x3 = x2 + textWidth("[Discord]") + 8.0f * S;
    drawText(dl, ImVec2(x3, ty), textColour(), "ID:" + std::to_string(session.user_id));
    popFont();
}

// Only the part right of the dividing line can be clicked; the cell with the tag is plain. A tag
// 14 wide makes that cell 26 at scale 1, and the button takes the rest of rowsWidth.
void MainFrame::drawHeaderLinkRow(const char* id, float rowY, const char* tag, const std::string& label,
                                  const char* target) {
    const float S = contentScale();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    drawPanelBox(dl, ImVec2(rowsRight, rowY), ImVec2(rowsRight + rowsWidth, rowY + rowHeight));
    const float tagCell = textWidth(tag) + 12.0f * S;
    const float d = rowsRight + tagCell;
    dl->AddLine(ImVec2(d, rowY), ImVec2(d, rowY + rowHeight), skinColour(0x4a5568, 0x6b4a22), 1.0f);
    const float ty = rowY + (rowHeight - rowFont) * 0.5f;
    drawText(dl, ImVec2(rowsRight + 6.0f * S, ty), textColour(), tag);
    bool hovered = false;
    if (invisibleButtonAt(id, ImVec2(d, rowY), ImVec2(rowsWidth - tagCell, rowHeight), &hovered)) openPage(target);
    drawText(dl, ImVec2(d + 6.0f * S, ty), hovered ? hoverColour() : textColour(), label);
}

// Divides the whole width evenly among the tabs shown, so they change size with their number.
void MainFrame::drawNavigation(float x, float y, float w) {
    const float S = contentScale();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float h = 34.0f * S;
    const float mid = y + h * 0.5f;
    fillGradientV(dl, ImVec2(x, y), ImVec2(x + w, mid), skinColour(0x3a4254, 0xd8c09a), skinColour(0x2a3040, 0xb89468));
    fillGradientV(dl, ImVec2(x, mid), ImVec2(x + w, y + h), skinColour(0x2a3040, 0xb89468),
                  skinColour(0x1a2230, 0x9a7348));
    drawImageCover(dl, ordelAssetPath("navigation-bg.webp"), ImVec2(x, y), ImVec2(x + w, y + h), 0.5f, 0.5f);
    strokeRect(dl, ImVec2(x, y), ImVec2(x + w, y + h), skinColour(0x0a1018, 0x3a2818), 0.0f, 0, 1.0f);

    std::vector<const NavEntry*> entries;
    // The tab for admin pages is left out unless the session says is_admin. Wrapping the target in
    // std::string compares the characters, where two const char* would compare addresses.
    for (const NavEntry& entry : kNavEntries)
        if (std::string(entry.target) != "page=admin" || app.session.is_admin) entries.push_back(&entry);
    // With w at 900, an admin's nine tabs are 100 wide and the eight of other players 112.5. The
    // list cannot be empty, as only one entry is ever left out.
    const float tw = w / static_cast<float>(entries.size());

    pushUiFont(10.0f, true);
    for (size_t i = 0; i < entries.size(); ++i) {
        const NavEntry& entry = *entries[i];
        const ImVec2 min(x + static_cast<float>(i) * tw, y);
        const ImVec2 max(min.x + tw, y + h);
        // The buttons share the name "##tab", so the index is what gives each its own ImGui id.
        ImGui::PushID(static_cast<int>(i));
        bool hovered = false;
        const bool clicked = invisibleButtonAt("##tab", min, ImVec2(tw, h), &hovered);
        ImGui::PopID();
        // The active tab keeps its own shade even under the mouse. The shade goes over the
        // background but under the label drawn below.
        if (isNavItemActive(entry.target))
            dl->AddRectFilled(min, max, skinColour(0x0a1018, 0x462812, darkSkin() ? 115 : 46));
        else if (hovered)
            dl->AddRectFilled(min, max, skinColour(0x0a1018, 0xffebbe, darkSkin() ? 80 : 56));
        if (i + 1 < entries.size())
            dl->AddLine(ImVec2(max.x - 1.0f, min.y + 1.0f), ImVec2(max.x - 1.0f, max.y - 1.0f),
                        skinColour(0x0a1018, 0x4a3020), 1.0f);
        drawTextCentered(dl, min, max, skinColour(0xe8eef6, 0x1a1208), translateKey(entry.key));
        if (clicked) {
            // Logging out ends the session through app instead of opening a page, although the
            // entry carries a page target like the others.
            if (std::string(entry.target) == "page=logout")
                app.logout();
            else
                openPage(entry.target);
        }
    }
    popFont();
}

// Returns the height used plus a gap of 8 units, so the caller can place what follows directly
// below.
float MainFrame::drawMarketTeaser(float x, float y, float w) {
    const float S = contentScale();
    const bool dark = darkSkin();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const char* buttonLabel = "ZUM MARKTPLATZ";

    pushUiFont(10.0f, false);
    const float small = fontSize();
    popFont();
    pushUiFont(11.0f, true);
    // Measured under the same bold 11-unit font the label is drawn with. The height is needed
    // early because the panel's own height depends on it.
    const float btnH = fontSize() + 12.0f * S;
    const float btnW = textWidth(buttonLabel) + 24.0f * S;
    popFont();

    // 26 is the sum of 10 above the first line, 6 between it and the button row, and 10 below.
    // With a line of 10 and a button of 23 that makes 59 at scale 1, above the minimum of 56.
    const float h = std::max(26.0f * S + small + btnH, 56.0f * S);
    const ImVec2 min(x, y);
    const ImVec2 max(x + w, y + h);
    fillGradientV(dl, min, max, skinColour(0x2a3040, 0xd0b080), skinColour(0x1a2230, 0xa07848));
    drawImage(dl, ordelAssetPath("market-panel.webp"), min, max);
    strokeRect(dl, min, max, skinColour(0x3a4860, 0x5a3a22), 0.0f, 0, 1.0f);

    pushUiFont(10.0f, false);
    drawText(dl, ImVec2(x + 14.0f * S, y + 10.0f * S), skinColour(0xc8d0dc, 0x6a1410),
             "WAFFEN UND RÜSTUNGEN FINDEST DU AUF DEM MARKTPLATZ");
    popFont();
    const float r = y + 10.0f * S + small + 6.0f * S;
    pushUiFont(13.0f, true);
    // The headline is centred on the height of the button, so both sit on one row.
    drawText(dl, ImVec2(x + 14.0f * S, r + (btnH - fontSize()) * 0.5f), skinColour(0xc8d0dc, 0x8a1810),
             "MEHR AUSRÜSTUNGEN GIBT ES IM MARKTPLATZ");
    popFont();

    const ImVec2 bmin(x + w - 14.0f * S - btnW, r);
    const ImVec2 bmax(bmin.x + btnW, r + btnH);
    bool clicked = false;
    if (dark) {
        bool hovered = false;
        // Placed before the painting because gradient and picture depend on the hover state it
        // reports.
        clicked = invisibleButtonAt("##to-market", bmin, ImVec2(btnW, btnH), &hovered);
        fillGradientV(dl, bmin, bmax, rgbColor(hovered ? 0x6a7388 : 0x4a5568), rgbColor(hovered ? 0x3a4254 : 0x2a3040));
        drawImage(dl, ordelAssetPath(hovered ? "button-hover.webp" : "button-normal.webp"), bmin, bmax);
        strokeRect(dl, bmin, bmax, rgbColor(0x1a2230), 0.0f, 0, 1.0f);
        pushUiFont(11.0f, true);
        drawTextCentered(dl, bmin, bmax, rgbColor(0xf0f4fa), buttonLabel);
        popFont();
    } else {
        clicked = texturedButton("##to-market", bmin, ImVec2(btnW, btnH), buttonLabel, 11.0f, true, true,
                                 rgbColor(0x1a1208));
    }
    if (clicked) openPage("page=markt&cat=items");
    return h + 8.0f * S;
}

// Draws one centred row of texts, some of them clickable, and returns its height with the margins.
// The item list is built anew on each call, so the counts and the design label are current.
float MainFrame::drawFooter(float x, float y, float w) {
    const float S = contentScale();
    const bool dark = darkSkin();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Says what a click does. Plain items get no button at all and so never report one.
    enum class Kind { Plain, Link, Applications, Design };
    struct Item {
        std::string text;
        Kind kind;
        std::string url;
    };
    const std::string root = siteRootUrl(app.config.web_base);
    const std::vector<Item> items = {
        {kCopyright, Kind::Plain, ""},
        {"IMPRESSUM", Kind::Link, root + "impressum.php"},
        {"AGB", Kind::Link, root + "agb.php"},
        {"DATENSCHUTZ", Kind::Link, root + "datenschutz.php"},
        {"WIDERRUFSBELEHRUNG", Kind::Link, root + "widerruf.php"},
        {"BEWERBUNGEN", Kind::Applications, ""},
        {useDarkSkin ? "DESIGN: GOLD" : "DESIGN: DUNKEL", Kind::Design, ""},
        {"REGISTRIERT: " + std::to_string(campPage->data.footer_registered), Kind::Plain, ""},
        {"ONLINE: " + std::to_string(campPage->data.footer_online), Kind::Plain, ""},
    };

    pushUiFont(10.0f, false);
    const float fh = fontSize();
    const char* separator = "  |  ";
    const float sw = textWidth(separator);
    // One separator fewer than items: nine items need eight. The subtraction relies on the list
    // not being empty, since size() is unsigned.
    float total = sw * static_cast<float>(items.size() - 1);
    for (const Item& item : items) total += textWidth(item.text);
    // With w at 1000 and a row of 700 it starts 150 in. A row wider than w starts at x and runs
    // out on the right, not on both sides.
    float cx = x + std::max(0.0f, (w - total) * 0.5f);
    const float ry = y + 4.0f * S;
    footerRowTop = ry;

    for (size_t j = 0; j < items.size(); ++j) {
        const Item& item = items[j];
        const float iw = textWidth(item.text);
        bool hovered = false;
        bool clicked = false;
        if (item.kind != Kind::Plain) {
            // As with the tabs, the index tells apart buttons that share one name.
            ImGui::PushID(static_cast<int>(j));
            clicked = invisibleButtonAt("##flink", ImVec2(cx, ry), ImVec2(iw, fh), &hovered);
            ImGui::PopID();
        }
        ImU32 colour = 0;
        if (hovered)
            colour = rgbColor(0xffd700);
        else if (item.kind != Kind::Plain)
            colour = rgbColor(dark ? 0xd8dee8 : 0xe8d5a0);
        else
            colour = rgbColor(dark ? 0x9aa8bc : 0xc4a574);
        drawText(dl, ImVec2(cx, ry), colour, item.text);
        cx += iw;
        if (j + 1 < items.size()) {
            drawText(dl, ImVec2(cx, ry), rgbColor(dark ? 0x9aa8bc : 0xc9a227, 140), separator);
            cx += sw;
        }
        // Comes after the drawing and after cx has moved on, so skipping the rest here cannot
        // disturb the layout of the row.
        if (!clicked) continue;
        switch (item.kind) {
        case Kind::Link:
            openInBrowser(item.url);
            break;
        case Kind::Applications:
            // Only sets up the dialog's state and requests; drawApplications shows the card.
            openApplications();
            break;
        case Kind::Design:
            // The local dark was read at the top, so the remaining items of this frame keep their
            // text colours and the row does not change halfway.
            toggleSkin();
            break;
        case Kind::Plain:
            break;
        }
    }
    popFont();
    // Made of the 4 units above the text, the text itself and 4 below.
    return fh + 8.0f * S;
}
