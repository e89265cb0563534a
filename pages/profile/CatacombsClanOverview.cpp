// The clan overview: the left column (information, silver in and out,
// applying, history, messages) and the right one (the own clan with its
// treasury, level and SP donation, or the founding form).
#include "pages/profile/CatacombsPage.h"

#include "pages/profile/CatacombsDraw.h"

#include <imgui_stdlib.h>

#include <algorithm>

using namespace catacombs;

namespace catacombs {

// Share of the level bar that is filled: 50 of 200 gives 0.25, 300 of 200 is held at 1, and a
// negative progress at 0. A cost below 1 gives 0 and so avoids a division by zero. The division is
// done in double because a float cannot hold each int32_t exactly.
float progressFraction(int32_t progress, int32_t cost) {
    if (cost < 1) return 0.0f;
    return std::clamp(static_cast<float>(static_cast<double>(progress) / static_cast<double>(cost)), 0.0f, 1.0f);
}

// Looks for the chosen clan, or the own one without a choice, in the list. If it is not there, a
// member gets the "clan" object of the snapshot, even when another id was chosen; others get null.
// The pointer leads into the snapshot and must not be kept once that is replaced.
const nlohmann::json* shownClan(const nlohmann::json& snapshot, int32_t selectedClanId) {
    const int32_t id = selectedClanId >= 1 ? selectedClanId : pageJsonInt(snapshot, "clan_id");
    const nlohmann::json* found = nullptr;
    for (const nlohmann::json& clan : pageJsonArray(snapshot, "clans"))
        if (pageJsonInt(clan, "id") == id) found = &clan;
    if (found) return found;
    if (pageJsonBool(snapshot, "in_clan")) return objectMember(snapshot, "clan");
    return nullptr;
}

}  // namespace catacombs

namespace {

// Draws a strip 18 high and leaves y alone; the caller has to add that height itself.
void columnHeader(ImDrawList* dl, float x, float y, float w, const char* text) {
    fillGradientV(dl, ImVec2(x, y), ImVec2(x + w, y + px(18)), rgbColor(0x6B2010), rgbColor(0x3D1008));
    FontScope font(10, true);
    drawText(dl, ImVec2(x + px(6), y + px(2)), rgbColor(0xF0E6C8), text);
}

void boldTitle(ImDrawList* dl, float x, float y, const char* text) {
    FontScope font(10, true);
    drawText(dl, ImVec2(x, y), rgbColor(0xF0D9A0), text);
}

// Centres one line between the given edges. The callers give top and bottom as offsets in their
// box, so a line can be left out without moving the ones below it.
void centred(ImDrawList* dl, float left, float right, float top, float bottom, float size, bool bold, uint32_t colour,
             const std::string& text) {
    FontScope font(size, bold);
    drawTextCentered(dl, ImVec2(left, top), ImVec2(right, bottom), rgbColor(colour), text);
}

}  // namespace

// Both columns start at the same c.y, so each counts in a variable of its own and returns where it
// ended. Only then does c.y move, to the lower end: 600 on the left and 420 on the right give 600.
void CatacombsPage::drawOverview(Canvas& c) {
    const float left = drawOverviewLeft(c);
    // Tests the object as well as the flag because drawOwnClan dereferences it without a check of
    // its own.
    const bool ownClan = pageJsonBool(snapshot, "in_clan") && objectMember(snapshot, "clan");
    const float right = ownClan ? drawOwnClan(c) : drawFounding(c);
    c.y = std::max(left, right);
}

float CatacombsPage::drawOverviewLeft(Canvas& c) {
    // The share of 0.58 is repeated in drawOwnClan and drawFounding, which begin 8 to the right of
    // this column. Change the three together, or the columns overlap or drift apart.
    const float x = c.x, lw = 0.58f * c.w;
    float ly = c.y;
    const bool idle = !pageRequest;
    const bool inClan = pageJsonBool(snapshot, "in_clan");
    const nlohmann::json* perms = objectMember(snapshot, "perms");
    const nlohmann::json* player = objectMember(snapshot, "player");

    columnHeader(c.dl, x, ly, lw, "CLAN INFORMATIONEN");
    ly += px(18);
    drawFramedBox(c, x, ly, lw, px(72), 0x6A4028);
    // Built as one text with line breaks: name, description, website, number of members. Empty
    // parts are left out together with their break, so no blank line appears. The prompt remains
    // if no clan is found.
    std::string info = "Wähle einen Clan.";
    if (const nlohmann::json* clan = shownClan(snapshot, selectedClanId)) {
        info = pageJsonString(*clan, "name");
        const std::string description = pageJsonString(*clan, "description");
        if (!description.empty()) info += "\n" + description;
        const std::string website = pageJsonString(*clan, "website");
        if (!website.empty()) info += "\n" + website;
        const int32_t members = pageJsonInt(*clan, "members");
        if (members > 0) info += "\nMitglieder: " + std::to_string(members);
    }
    {
        FontScope font(11, false);
        drawTextBlock(c.dl, ImVec2(x + px(8), ly + px(6)), rgbColor(0xE8DCC4), info, 0.0f);
    }
    // The box height of 72 plus a gap of 6; the boxes of 52 below step by 58 in the same way.
    ly += px(78);

    // The player object is needed for the balance shown beside the button, so without it the
    // payout box is left out too.
    if (inClan && player) {
        drawFramedBox(c, x, ly, lw, px(52), 0x6A4028);
        boldTitle(c.dl, x + px(8), ly + px(4), "SILBER EINZAHLEN");
        ImGui::SetCursorScreenPos(ImVec2(x + px(8), ly + px(22)));
        ImGui::SetNextItemWidth(px(80));
        ImGui::InputText("##dep", &silverDonation);
        if (pageButton("##dep-btn", ImVec2(x + px(96), ly + px(20)), ImVec2(px(110), px(24)), "EINZAHLEN", 9, idle))
            postAction({{"action", "donate_silver"}, {"amount", silverDonation}});
        {
            FontScope font(9, false);
            drawText(c.dl, ImVec2(x + px(220), ly + px(24)), rgbColor(0xC8B090),
                     "Dein Silber: " + formatNumber(pageJsonDouble(*player, "silver"), 0));
        }
        ly += px(58);
        if (perms && pageJsonBool(*perms, "payout")) {
            drawFramedBox(c, x, ly, lw, px(52), 0x6A4028);
            boldTitle(c.dl, x + px(8), ly + px(4), "SILBER AUSZAHLEN");
            const int32_t ownClanId = pageJsonInt(snapshot, "clan_id");
            // The member list can hold several clans, so both the preview and the entries compare
            // the clan id. If payoutUserId is not in the own clan, the prompt stays.
            std::string preview = "Mitglied";
            for (const nlohmann::json& m : pageJsonArray(snapshot, "members"))
                if (pageJsonInt(m, "clan_id") == ownClanId && pageJsonInt(m, "user_id") == payoutUserId)
                    preview = pageJsonString(m, "username");
            textCombo(c.dl, "##paywho", ImVec2(x + px(8), ly + px(22)), px(140), preview, payoutUserId, [&](auto add) {
                for (const nlohmann::json& m : pageJsonArray(snapshot, "members"))
                    if (pageJsonInt(m, "clan_id") == ownClanId) add(pageJsonInt(m, "user_id"), pageJsonString(m, "username"));
            });
            // Continues on the line of the combo, so the amount field depends on the combo being
            // the last ImGui item before it.
            ImGui::SameLine();
            ImGui::SetNextItemWidth(px(70));
            ImGui::InputText("##payamt", &payoutAmount);
            // Needs a chosen recipient: an id below 1 means that nobody has been picked yet.
            if (pageButton("##pay", ImVec2(x + lw - px(110), ly + px(20)), ImVec2(px(100), px(24)), "AUSZAHLEN", 9,
                           idle && payoutUserId >= 1))
                postAction({{"action", "payout_silver"}, {"target_user_id", std::to_string(payoutUserId)}, {"amount", payoutAmount}});
            ly += px(58);
        }
    }

    drawFramedBox(c, x, ly, lw, px(36), 0x6A4028);
    ImGui::SetCursorScreenPos(ImVec2(x + px(6), ly + px(6)));
    ImGui::SetNextItemWidth(lw - px(130));
    ImGui::InputText("##apply", &applicationText);
    // Only an explicit choice counts here. The own clan, which the information box falls back to,
    // does not enable the button.
    if (pageButton("##apply-btn", ImVec2(x + lw - px(118), ly + px(4)), ImVec2(px(110), px(26)), "BEWERBEN", 9,
                   idle && selectedClanId >= 1))
        postAction({{"action", "apply_to_clan"}, {"clan_id", std::to_string(selectedClanId)}, {"application_text", applicationText}});

    // The history and the wall come from the cache, so their texts are not put together again on
    // each frame.
    const DrawnCache& cache = drawnCache();
    boldTitle(c.dl, x, ly + px(42), "CLAN-HISTORY");
    float hy = ly + px(58);
    const float clipTop = c.dl->GetClipRectMin().y, clipBottom = c.dl->GetClipRectMax().y;
    {
        FontScope font(9, false);
        for (const std::string& line : cache.history) {
            // Lines outside the clip are not drawn but still add their 14, so the column's height
            // does not depend on the scroll position.
            if (hy + px(14) >= clipTop && hy <= clipBottom) drawText(c.dl, ImVec2(x + px(4), hy), rgbColor(0xC8B090), line);
            hy += px(14);
        }
    }
    ly = hy + px(6);

    if (inClan) {
        boldTitle(c.dl, x, ly, "CLAN-NACHRICHTEN");
        ly += px(16);
        ImGui::SetCursorScreenPos(ImVec2(x, ly));
        ImGui::SetNextItemWidth(lw - px(110));
        ImGui::InputText("##wall", &clanInfoText);
        // An empty message cannot be sent, since the button also depends on the text.
        if (pageButton("##wall-btn", ImVec2(x + lw - px(100), ly), ImVec2(px(96), px(22)), "SCHREIBEN", 9, idle && !clanInfoText.empty()))
            postAction({{"action", "post_clan_info"}, {"clan_info_text", clanInfoText}});
        ly += px(28);
        for (const DrawnCache::WallEntry& m : cache.wall) {
            // An entry takes 30 in total: the head at 0 and the text at 14. A skipped entry has to
            // move ly by the same amount as a drawn one.
            if (ly + px(30) < clipTop || ly > clipBottom) {
                ly += px(30);
                continue;
            }
            {
                FontScope font(9, false);
                drawText(c.dl, ImVec2(x + px(4), ly), rgbColor(0xFFCC00), m.head);
            }
            if (m.canDelete) {
                const std::string id = "##del" + std::to_string(m.id);
                // The button comes first in the condition, so it is submitted even while a request
                // runs; the click then has no effect. The visible word is drawn separately over
                // its area.
                if (invisibleButtonAt(id.c_str(), ImVec2(x + lw - px(60), ly), ImVec2(px(54), px(14)), nullptr, true) && idle)
                    postAction({{"action", "delete_clan_info"}, {"msg_id", std::to_string(m.id)}});
                FontScope font(8, false);
                drawText(c.dl, ImVec2(x + lw - px(58), ly), rgbColor(0xFF9999), "Löschen");
            }
            {
                FontScope font(10, false);
                drawText(c.dl, ImVec2(x + px(8), ly + px(14)), rgbColor(0xE8DCC4), m.text);
            }
            ly += px(30);
        }
    }
    // The lower end of the column, after the history and, for members, the wall. drawOverview
    // compares it with the right column.
    return ly;
}

// Expects the "clan" object to exist; drawOverview calls this only after testing for it. c.y is
// left as it is, and the return value tells where the column ended.
float CatacombsPage::drawOwnClan(Canvas& c) {
    const float lw = 0.58f * c.w;
    // The right column gets what the left one and the gap of 8 leave: with a width of 1000 it
    // starts at 588 and is 412 wide (at a px scale of 1).
    const float rx = c.x + lw + px(8), rw = c.w - lw - px(8);
    float ry = c.y;
    const nlohmann::json& clan = *objectMember(snapshot, "clan");
    const nlohmann::json* player = objectMember(snapshot, "player");
    const nlohmann::json* perms = objectMember(snapshot, "perms");
    const bool idle = !pageRequest;

    columnHeader(c.dl, rx, ry, rw, "DEIN CLAN");
    centred(c.dl, rx, rx + rw, ry + px(22), ry + px(40), 13, true, 0xF0E0C0, pageJsonString(clan, "name"));
    // Top of the treasury box. The lines in it use fixed offsets from v, so without gold or
    // without the level bar their places stay empty and the rest does not move up.
    float v = ry + px(42);
    drawFramedBox(c, rx, v, rw, px(150), 0x6A4028);
    centred(c.dl, rx, rx + rw, v + px(6), v + px(20), 10, false, 0xC8B090, "CLANKASSE");
    centred(c.dl, rx, rx + rw, v + px(22), v + px(40), 14, true, 0xFFCC00, formatNumber(pageJsonDouble(clan, "silver"), 2) + " Silber");
    if (pageJsonBool(clan, "gold_treasury"))
        centred(c.dl, rx, rx + rw, v + px(42), v + px(58), 12, true, 0xE8C9A0, formatNumber(pageJsonDouble(clan, "gold"), 2) + " Gold");
    centred(c.dl, rx, rx + rw, v + px(62), v + px(78), 11, true, 0xFFCC00, "Level " + std::to_string(pageJsonInt(clan, "level")) + " / 20");
    // At the highest level both the bar and the donation row below are left out.
    const bool atMax = pageJsonBool(clan, "at_max");
    if (!atMax) {
        const int32_t progress = pageJsonInt(clan, "sp_progress"), cost = pageJsonInt(clan, "sp_cost");
        const ImVec2 barMin(rx + px(10), v + px(82)), barMax(rx + rw - px(10), v + px(90));
        c.dl->AddRectFilled(barMin, barMax, rgbColor(0x1A1008));
        const float f = progressFraction(progress, cost);
        // The filled part is the bar's width times f: 0.25 of a bar 392 wide is 98. At 0 nothing
        // is drawn over the dark ground.
        if (f > 0.0f)
            fillGradientV(c.dl, barMin, ImVec2(barMin.x + (barMax.x - barMin.x) * f, barMax.y), rgbColor(0xC9A96A), rgbColor(0x6B5020));
        centred(c.dl, rx, rx + rw, v + px(92), v + px(106), 9, false, 0xC8B090,
                std::to_string(progress) + " / " + std::to_string(cost) + " SP");
    }
    // Without a player object the line shows 0 instead of reading through null.
    centred(c.dl, rx, rx + rw, v + px(108), v + px(122), 10, false, 0x7ECF8A,
            "Spendbare SP: " + std::to_string(player ? pageJsonInt(*player, "spendable_sp") : 0));
    centred(c.dl, rx, rx + rw, v + px(124), v + px(140), 10, false, 0xD4A574, "Clansteuer: " + pageJsonString(clan, "tax") + "%");
    v += px(156);

    if (!atMax) {
        ImGui::SetCursorScreenPos(ImVec2(rx, v));
        ImGui::SetNextItemWidth(px(70));
        ImGui::InputText("##sp", &spDonation);
        // The typed text is turned into a number first and handed to donateSp, while the silver
        // amounts go into their requests as text.
        if (pageButton("##sp-btn", ImVec2(rx + px(78), v), ImVec2(px(110), px(22)), "SP SPENDEN", 9, idle))
            donateSp(pagejson::leadingInt(spDonation));
        v += px(28);
    }
    // The tax row needs the right to set it and a clan whose tax is not locked.
    if (perms && pageJsonBool(*perms, "tax") && !pageJsonBool(clan, "tax_locked")) {
        ImGui::SetCursorScreenPos(ImVec2(rx, v));
        ImGui::SetNextItemWidth(px(70));
        ImGui::InputText("##tax", &clanTax);
        if (pageButton("##tax-btn", ImVec2(rx + px(78), v), ImVec2(px(110), px(22)), "STEUER", 9, idle))
            postAction({{"action", "set_clan_tax"}, {"clan_tax_percent", clanTax}});
        v += px(28);
    }
    // Both rows above add their height only when shown, so v already ends below the last one
    // drawn.
    return v;
}

// Takes the right column's place for a player without a clan, with the same edges as drawOwnClan.
// It also leaves c.y alone and returns its lower end.
float CatacombsPage::drawFounding(Canvas& c) {
    const float lw = 0.58f * c.w;
    const float rx = c.x + lw + px(8), rw = c.w - lw - px(8);
    const float ry = c.y;
    columnHeader(c.dl, rx, ry, rw, "EIGENEN CLAN GRÜNDEN");
    {
        FontScope font(10, false);
        drawText(c.dl, ImVec2(rx, ry + px(22)), rgbColor(0xFFCC00), "Kostet 200.000 Silber.");
    }
    float v = ry + px(40);
    ImGui::SetCursorScreenPos(ImVec2(rx, v));
    ImGui::SetNextItemWidth(rw);
    ImGui::InputText("##cname", &newClanName);
    v += px(26);
    ImGui::SetCursorScreenPos(ImVec2(rx, v));
    ImGui::SetNextItemWidth(px(70));
    ImGui::InputText("##ctag", &newClanTag);
    v += px(26);
    ImGui::SetCursorScreenPos(ImVec2(rx, v));
    ImGui::SetNextItemWidth(rw);
    // Shares clanWebsite with the owner's form in the manage view, so text typed in one shows up
    // in the other.
    ImGui::InputText("##cweb2", &clanWebsite);
    v += px(28);
    // Name and tag must be filled in; the website may stay empty. The button spans the column.
    if (pageButton("##create", ImVec2(rx, v), ImVec2(rw, px(26)), "GRÜNDEN", 10, !pageRequest && !newClanName.empty() && !newClanTag.empty()))
        postAction({{"action", "create_clan"}, {"clan_name", newClanName}, {"clan_tag", newClanTag}, {"clan_web", clanWebsite}, {"clan_text", ""}});
    // The button's height of 26 plus a margin of 8.
    return v + px(34);
}
