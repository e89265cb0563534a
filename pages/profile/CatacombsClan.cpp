// The clan section's top (clan choice, tabs) and the views "members",
// "manage" and "reinforce".
#include "pages/profile/CatacombsPage.h"

#include "pages/profile/CatacombsDraw.h"

#include <imgui_stdlib.h>

using namespace catacombs;

namespace {

// The key is compared with view, assigned to it on a click and built into the button's id, so it
// must match the names tested in drawClanSection. The label is only drawn.
struct Tab {
    const char* key;
    const char* label;
};
// The order counts: drawTabs adds the number of applications to index 2 and leaves out the last
// entry for players without a clan.
constexpr Tab kTabs[] = {{"overview", "ÜBERSICHT"}, {"members", "MITGLIEDER"}, {"manage", "VERWALTUNG"}, {"reinforce", "VERSTÄRKEN"}};

std::string clanLabel(const nlohmann::json& clan) {
    return "[" + pageJsonString(clan, "tag") + "] " + pageJsonString(clan, "name");
}

// A chosen clan wins; without one the player's own clan is shown. With selected at 0 and a clan_id
// of 7 the result is 7. shownClan in the overview follows the same rule, so change both together.
int32_t shownClanId(const nlohmann::json& snapshot, int32_t selected) {
    return selected >= 1 ? selected : pageJsonInt(snapshot, "clan_id");
}

}  // namespace

namespace catacombs {

// Adds the count only when it is positive: 3 gives "VERWALTUNG 3", 0 gives the plain word.
std::string manageTabLabel(int32_t appCount) {
    return appCount > 0 ? std::string("VERWALTUNG ") + std::to_string(appCount) : std::string("VERWALTUNG");
}

}  // namespace catacombs

void CatacombsPage::drawClanSection(Canvas& c) {
    drawSectionHeader(c, "CLAN");
    drawClanChoice(c);
    drawTabs(c);
    // drawTabs has already run, so a click on a tab shows its view in the same frame. A view name
    // that matches none of the three falls through to the overview.
    if (view == "members") drawMembers(c);
    else if (view == "manage") drawManage(c);
    else if (view == "reinforce") drawReinforceView(c);
    else drawOverview(c);
}

void CatacombsPage::drawClanChoice(Canvas& c) {
    const nlohmann::json& clans = pageJsonArray(snapshot, "clans");
    // Stays as the prompt until the selected id is found in the list, which also covers a
    // selection that a new snapshot no longer contains.
    std::string preview = "Clan wählen";
    for (const nlohmann::json& clan : clans)
        if (pageJsonInt(clan, "id") == selectedClanId) preview = clanLabel(clan);
    FontScope font(11, false);
    // The combo asks for its entries through the callback, which hands over one id and label per
    // clan. Only these entries carry the level; the preview does not.
    textCombo(c.dl, "##clans", ImVec2(c.x, c.y + px(4)), px(280), preview, selectedClanId, [&](auto add) {
        for (const nlohmann::json& clan : clans)
            add(pageJsonInt(clan, "id"), clanLabel(clan) + " (Lv." + std::to_string(pageJsonInt(clan, "level")) + ")");
    });
    c.y += px(32);
}

void CatacombsPage::drawTabs(Canvas& c) {
    const bool inClan = pageJsonBool(snapshot, "in_clan");
    const std::size_t count = inClan ? 4 : 3;
    FontScope font(9, true);
    for (std::size_t i = 0; i < count; ++i) {
        const Tab& tab = kTabs[i];
        // Tabs are 130 wide and repeat every 134, which leaves a gap of 4: the third starts at
        // 268.
        const ImVec2 min(c.x + static_cast<float>(i) * px(134), c.y), max(min.x + px(130), c.y + px(22));
        if (view == tab.key) {
            c.dl->AddRectFilled(min, max, rgbColor(0x5A3018));
            strokeRect(c.dl, min, max, rgbColor(0xF0D090), 0.0f, 0, 1.0f);
        } else {
            strokeRect(c.dl, min, max, rgbColor(0x4A3B2A), 0.0f, 0, 1.0f);
        }
        const std::string label = i == 2 ? manageTabLabel(pageJsonInt(snapshot, "app_count")) : std::string(tab.label);
        drawTextCentered(c.dl, min, max, rgbColor(0xF0E0C0), label);
        const std::string id = std::string("##ct") + tab.key;
        if (invisibleButtonAt(id.c_str(), min, ImVec2(px(130), px(22)), nullptr, true)) {
            view = tab.key;
            // A click loads the data anew even if it is already there, and so is also the way to
            // try again after a failure.
            if (view == "reinforce") loadReinforcements();
        }
    }
    c.y += px(30);
}

void CatacombsPage::drawMembers(Canvas& c) {
    const DrawnCache& cache = drawnCache();
    const int32_t shown = shownClanId(snapshot, selectedClanId);
    const nlohmann::json* perms = objectMember(snapshot, "perms");
    // Kicking needs the right and the own clan on display; while another clan is shown, its
    // members get no button.
    const bool mayKick = perms && pageJsonBool(*perms, "kick") && shown == pageJsonInt(snapshot, "clan_id");
    const float clipTop = c.dl->GetClipRectMin().y, clipBottom = c.dl->GetClipRectMax().y;
    FontScope font(11, false);
    for (const DrawnCache::MemberRow& m : cache.members) {
        if (m.clanId != shown) continue;
        // Rows outside the clip keep their fixed height and are not drawn.
        if (c.y + px(24) < clipTop || c.y > clipBottom) {
            // Has to equal the step at the end of the loop (a row of 24 plus a gap of 2). If the
            // two differed, the list's height would change with the scroll position.
            c.y += px(26);
            continue;
        }
        const ImVec2 min(c.x, c.y), max(c.x + c.w, c.y + px(24));
        c.dl->AddRectFilled(min, max, rgbColor(0x312114));
        strokeRect(c.dl, min, max, rgbColor(0x6A4028), 0.0f, 0, 1.0f);
        drawText(c.dl, ImVec2(c.x + px(8), c.y + px(4)), rgbColor(0xE8DCC4), m.text);
        if (mayKick && !m.owner) {
            const std::string id = "##kick" + std::to_string(m.userId);
            // The font is pushed by hand, so the click is kept in a variable and acted on after
            // the pop. The owner's row never gets this far.
            pushUiFont(9, true);
            const bool clicked = texturedButtonInFont(id.c_str(), ImVec2(c.x + c.w - px(90), c.y + px(2)), ImVec2(px(80), px(20)), "KICK",
                                                      !pageRequest, rgbColor(kButtonText));
            popFont();
            if (clicked) postAction({{"action", "kick_member"}, {"kick_user_id", std::to_string(m.userId)}});
        }
        c.y += px(26);
    }
}

void CatacombsPage::drawManage(Canvas& c) {
    // The tab is offered without a clan too, so the view has to answer that case itself.
    if (!pageJsonBool(snapshot, "in_clan")) {
        FontScope font(11, false);
        drawText(c.dl, ImVec2(c.x, c.y), rgbColor(0xFFB070), "Nur für Clan-Mitglieder.");
        c.y += px(22);
        return;
    }
    const bool idle = !pageRequest;
    const nlohmann::json* perms = objectMember(snapshot, "perms");
    const bool manage = perms && pageJsonBool(*perms, "manage");
    for (const nlohmann::json& application : pageJsonArray(snapshot, "apps")) {
        drawFramedBox(c, c.x, c.y, c.w, px(40), 0x6A4028);
        {
            FontScope font(11, false);
            drawText(c.dl, ImVec2(c.x + px(8), c.y + px(4)), rgbColor(0xFFCC00),
                     pageJsonString(application, "username") + "  " + pageJsonString(application, "when"));
            drawText(c.dl, ImVec2(c.x + px(8), c.y + px(20)), rgbColor(0xE8DCC4), pageJsonString(application, "text"));
        }
        // Applications are listed for members without the right as well, but only "manage" brings
        // the two buttons.
        if (manage) {
            // One text serves three uses: it makes both button ids unique per application and goes
            // into the request as app_id.
            const std::string id = std::to_string(pageJsonInt(application, "id"));
            pushUiFont(9, true);
            const bool accept = texturedButtonInFont(("##ok" + id).c_str(), ImVec2(c.x + c.w - px(200), c.y + px(8)), ImVec2(px(90), px(22)),
                                                     "ANNEHMEN", idle, rgbColor(kButtonText));
            const bool reject = texturedButtonInFont(("##no" + id).c_str(), ImVec2(c.x + c.w - px(100), c.y + px(8)), ImVec2(px(90), px(22)),
                                                     "ABLEHNEN", idle, rgbColor(kButtonText));
            popFont();
            if (accept) postAction({{"action", "accept_app"}, {"app_id", id}});
            if (reject) postAction({{"action", "reject_app"}, {"app_id", id}});
        }
        c.y += px(44);
    }
    if (perms && pageJsonBool(*perms, "owner")) {
        {
            FontScope font(10, true);
            drawText(c.dl, ImVec2(c.x, c.y), rgbColor(0xF0D9A0), "BESCHREIBUNG");
        }
        c.y += px(16);
        // ImGui places its inputs at its own cursor, while the rest of the view is drawn at
        // absolute positions. The cursor therefore has to be set before each input, and c.y moved
        // by hand after it.
        ImGui::SetCursorScreenPos(ImVec2(c.x, c.y));
        ImGui::InputTextMultiline("##cdesc", &clanDescription, ImVec2(c.w, px(60)));
        c.y += px(64);
        if (pageButton("##desc", ImVec2(c.x, c.y), ImVec2(px(140), px(24)), "SPEICHERN", 10, idle))
            postAction({{"action", "update_clan_description"}, {"clan_description", clanDescription}});
        c.y += px(30);
        {
            FontScope font(10, true);
            drawText(c.dl, ImVec2(c.x, c.y), rgbColor(0xF0D9A0), "WEBSEITE");
        }
        c.y += px(16);
        ImGui::SetCursorScreenPos(ImVec2(c.x, c.y));
        ImGui::SetNextItemWidth(px(280));
        // Edits clanWebsite directly, the same member that the founding form fills.
        ImGui::InputText("##cweb", &clanWebsite);
        if (pageButton("##web", ImVec2(c.x + px(290), c.y), ImVec2(px(120), px(24)), "SPEICHERN", 10, idle))
            postAction({{"action", "update_clan_website"}, {"clan_website", clanWebsite}});
        c.y += px(32);
    }
    // Leaving takes two clicks. The first only sets leaveConfirm; because of the else, the second
    // button with its own id appears on the next frame at the earliest. The flag is not cleared
    // here.
    if (!leaveConfirm) {
        if (framedButton("##leave", ImVec2(c.x, c.y), ImVec2(px(160), px(24)), "CLAN VERLASSEN", 10, idle)) leaveConfirm = true;
    } else if (framedButton("##leave-yes", ImVec2(c.x, c.y), ImVec2(px(180), px(24)), "WIRKLICH VERLASSEN", 10, idle)) {
        postAction({{"action", "leave_clan"}});
    }
    c.y += px(32);
}

void CatacombsPage::drawReinforceView(Canvas& c) {
    if (!pageJsonBool(snapshot, "in_clan")) {
        FontScope font(11, false);
        drawText(c.dl, ImVec2(c.x, c.y), rgbColor(0xFFB070), "Nur für Clan-Mitglieder.");
        c.y += px(22);
        return;
    }
    // This runs on each frame, so it loads only if no request is on its way, no data is there and
    // the last attempt is not marked as failed. Without the last test a failure would start a new
    // request at once, again and again.
    if (!reinforceRequest && !reinforcements.contains("reinforcements") && !pageJsonBool(reinforcements, "failed"))
        loadReinforcements();
    // The list's height depends on its content, so the function returns the new y instead of a
    // fixed step being added here.
    c.y = drawReinforcements(c.dl, c.x, c.y, c.w);
}
