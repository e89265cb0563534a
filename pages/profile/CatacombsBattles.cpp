// The profile panel's battle logs and the battle report. The report covers the
// whole display above the stage: it is drawn on the foreground list, its own
// window takes every click, and only BESTÄTIGEN acts.
#include "pages/profile/CatacombsPage.h"

#include "pages/profile/CatacombsDraw.h"

#include <algorithm>

using namespace catacombs;

namespace {

// Shares of the list width for the five columns. They add up to 1.00, so a change to one has to be
// balanced in another or the last column leaves the panel.
constexpr float kColumns[] = {0.28f, 0.28f, 0.14f, 0.14f, 0.16f};
constexpr int kListedSessions = 8;

// Prefers the ready-made text of the session and formats the raw number only if that text is
// empty. The list and the report's totals both go through here, so they show the same value.
std::string sessionSp(const nlohmann::json& session) {
    std::string label = pageJsonString(session, "sp_label");
    return label.empty() ? formatNumber(pageJsonDouble(session, "sp"), 3) : label;
}

}  // namespace

void CatacombsPage::drawBattleList(Canvas& c, float panelTop, float panelHeight) {
    {
        FontScope font(10, true);
        drawText(c.dl, ImVec2(c.cx, c.cy), rgbColor(0x6D4A1A), "Kampflogs:");
    }
    c.cy += px(16);
    // Turns the shares into left edges by summing them up: with a width of 100 the columns start
    // at 0, 28, 56, 70 and 84. Header and rows both use these edges.
    float left[5];
    float at = c.cx;
    for (int i = 0; i < 5; ++i) {
        left[i] = at;
        at += kColumns[i] * c.cw;
    }
    c.dl->AddRectFilled(ImVec2(c.cx, c.cy), ImVec2(c.cx + c.cw, c.cy + px(16)), rgbColor(0x332211));
    {
        FontScope font(9, true);
        const char* heads[] = {"Beginn", "Ende", "Kämpfe", "Kills", "SP"};
        for (int i = 0; i < 5; ++i) drawText(c.dl, ImVec2(left[i] + px(3), c.cy + px(2)), rgbColor(0x6D4A1A), heads[i]);
    }
    c.cy += px(16);

    const nlohmann::json& sessions = pageJsonArray(snapshot, "sessions");
    // An empty list has two meanings: while a request runs the data may still arrive, otherwise
    // there is nothing to show.
    if (sessions.empty()) {
        FontScope font(10, false);
        drawText(c.dl, ImVec2(c.cx, c.cy + px(6)), rgbColor(0x888888),
                 pageRequest ? "Kampflogs werden geladen …" : "Noch keine Arena-Sessions vorhanden.");
    } else {
        FontScope font(9, false);
        // Caps the list at the first eight sessions; the rows are not scrolled, and later entries
        // cannot be opened from here.
        const int shown = std::min(static_cast<int>(sessions.size()), kListedSessions);
        for (int i = 0; i < shown; ++i) {
            const nlohmann::json& s = sessions[static_cast<size_t>(i)];
            const float top = c.cy;
            // The highlight goes in first because the draw list paints in call order; after the
            // texts it would cover them. openBattle is an index into the sessions array, the same
            // one the report uses.
            if (i == openBattle) c.dl->AddRectFilled(ImVec2(c.cx, top), ImVec2(c.cx + c.cw, top + px(16)), rgbColor(0x3A2A18));
            c.dl->AddLine(ImVec2(c.cx, top + px(16)), ImVec2(c.cx + c.cw, top + px(16)), rgbColor(0x443322), 1.0f);
            drawText(c.dl, ImVec2(left[0] + px(3), top + px(1)), rgbColor(0x6D5E50), pageJsonString(s, "started"));
            drawText(c.dl, ImVec2(left[1] + px(3), top + px(1)), rgbColor(0x6A5A48), pageJsonString(s, "ended"));
            drawText(c.dl, ImVec2(left[2] + px(3), top + px(1)), rgbColor(0x7A5A24), std::to_string(pageJsonInt(s, "fights")));
            drawText(c.dl, ImVec2(left[3] + px(3), top + px(1)), rgbColor(0x6A5A48), std::to_string(pageJsonInt(s, "kills")));
            drawText(c.dl, ImVec2(left[4] + px(3), top + px(1)), rgbColor(0x3F6A3F), sessionSp(s));
            // The rows share the label "##sess", so the pushed index is what gives each row its
            // own ImGui id.
            ImGui::PushID(i);
            if (invisibleButtonAt("##sess", ImVec2(c.cx, top), ImVec2(c.cw, px(16)), nullptr, true)) openBattle = i;
            ImGui::PopID();
            c.cy += px(16);
        }
    }
    // Placed from the panel's bottom edge and not from c.cy, so the button keeps its place however
    // many rows stand above it.
    if (pageButton("##back-prof", ImVec2(c.cx + (c.cw - px(90)) / 2.0f, panelTop + panelHeight - px(26)), ImVec2(px(90), px(18)),
                   "ZURÜCK", 8, !pageRequest)) {
        view = "overview";
        // Without this reset the old report would open again as soon as the view returns to
        // "battles".
        openBattle = -1;
    }
}

// Callers pass the outer box edge as left; the indent of 12 puts the text 2 inside the inner
// frame, which starts at 10. lineY moves on by 18, so calls in sequence stack up.
void CatacombsPage::drawReportLine(ImDrawList* dl, float left, float& lineY, const std::string& text, uint32_t colour) {
    drawText(dl, ImVec2(left + px(12), lineY), rgbColor(colour), text);
    lineY += px(18);
}

void CatacombsPage::drawBattleReport() {
    const nlohmann::json& sessions = pageJsonArray(snapshot, "sessions");
    // Draws nothing unless a battle is chosen, the battle view is active and the index still fits.
    // The last test matters after a new snapshot: with openBattle at 5 and only three sessions
    // left, the access below would run past the end.
    if (openBattle < 0 || view != "battles" || openBattle >= static_cast<int>(sessions.size())) return;
    const DrawnCache& cache = drawnCache();

    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    fg->AddRectFilled(ImVec2(0, 0), display, IM_COL32(0, 0, 0, 150));
    // Keeps a margin of 20 on each side on small displays and stops growing at 520 by 420: a width
    // of 500 gives a box of 460, a width of 1920 gives 520 (at a px scale of 1).
    const float bw = std::min(display.x - px(40), px(520)), bh = std::min(display.y - px(40), px(420));
    const ImVec2 boxMin((display.x - bw) / 2.0f, (display.y - bh) / 2.0f), boxMax(boxMin.x + bw, boxMin.y + bh);
    fg->AddRectFilled(boxMin, boxMax, rgbColor(0xC4A574));
    strokeRect(fg, boxMin, boxMax, rgbColor(0x5A4028), 0.0f, 0, 2.0f);
    const ImVec2 inMin(boxMin.x + px(10), boxMin.y + px(10)), inMax(boxMax.x - px(10), boxMax.y - px(10));
    fg->AddRectFilled(inMin, inMax, rgbColor(0x3D2B1F));
    strokeRect(fg, inMin, inMax, rgbColor(0xC9A227), 0.0f, 0, 1.0f);
    {
        FontScope font(14, true);
        drawTextCentered(fg, ImVec2(inMin.x, inMin.y + px(6)), ImVec2(inMax.x, inMin.y + px(26)), rgbColor(0xC48656), "Kampfbericht");
    }
    {
        FontScope font(12, false);
        float lineY = inMin.y + px(34);
        const nlohmann::json& session = sessions[static_cast<size_t>(openBattle)];
        drawReportLine(fg, boxMin.x, lineY, "Kills gesamt: " + std::to_string(pageJsonInt(session, "kills")), 0xFFCC00);
        lineY += px(8);
        // Limit for starting another fight, kept above the bottom so that the totals and the
        // button have room.
        const float stopBelow = inMax.y - px(90);
        for (const ReportLine& line : cache.report) {
            drawReportLine(fg, boxMin.x, lineY, line.text, line.colour);
            // The limit is tested only after the last line of a fight, so a fight is either listed
            // whole or left out. The totals follow in both cases.
            if (!line.rowEnd) continue;
            lineY += px(6);
            if (lineY > stopBelow) break;
        }
        for (const std::string& total : cache.totals) drawReportLine(fg, boxMin.x, lineY, total, 0xFFCC00);
    }

    // The window that takes the clicks: the button first, so it keeps the hover, then a catch-all.
    const ImVec2 okPos((boxMin.x + boxMax.x) / 2.0f - px(75), inMax.y - px(36)), okSize(px(150), px(26));
    // Position, size and focus apply to the next Begin, so they have to stand before it. Asking
    // for focus on each frame keeps this window in front of the others, which would otherwise take
    // the clicks under the report. It paints nothing itself; the picture is on the foreground
    // list.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(display);
    ImGui::SetNextWindowFocus();
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin("##kata-report", nullptr, flags);
    bool hovered = false;
    const bool ok = invisibleButtonAt("##br-ok", okPos, okSize, &hovered, true);
    // The result is ignored on purpose: a click beside the button is swallowed here and changes
    // nothing.
    invisibleButtonAt("##br-catch", ImVec2(0, 0), display, nullptr, true);
    ImGui::End();
    const ImVec2 okMax(okPos.x + okSize.x, okPos.y + okSize.y);
    // The button is painted after its hit test because the colours depend on hovered, which is
    // known only then. The foreground list does not belong to the window, so drawing after End is
    // fine.
    fillGradientV(fg, okPos, okMax, rgbColor(hovered ? 0x6A4A2A : 0x4A3220), rgbColor(hovered ? 0x3A2614 : 0x2A1A0E));
    strokeRect(fg, okPos, okMax, rgbColor(hovered ? 0xF0D090 : 0xC9A227), 0.0f, 0, 1.0f);
    {
        FontScope font(11, true);
        drawTextCentered(fg, okPos, okMax, rgbColor(0xF0E0C0), "BESTÄTIGEN");
    }
    // Closing comes last, so the session and the cached lines used above still match openBattle
    // for the whole frame.
    if (ok) openBattle = -1;
}

// Rebuilds the display texts only when their source has changed. History, wall, members and stats
// depend on snapshotGeneration alone, report and totals also on openBattle. Code that replaces the
// snapshot must therefore change the generation too, or old texts stay on screen. The reference
// points to cache_, so a later call with another key rewrites what an earlier caller still holds.
const CatacombsPage::DrawnCache& CatacombsPage::drawnCache() {
    if (cache_.generation == snapshotGeneration && cache_.openBattle == openBattle) return cache_;
    // Opening another battle skips this block and renews only the report.
    if (cache_.generation != snapshotGeneration) {
        cache_.history.clear();
        for (const nlohmann::json& h : pageJsonArray(snapshot, "history"))
            cache_.history.push_back(pageJsonString(h, "when") + "  " + pageJsonString(h, "text"));
        cache_.wall.clear();
        for (const nlohmann::json& m : pageJsonArray(snapshot, "wall"))
            cache_.wall.push_back({pageJsonString(m, "when") + "  " + pageJsonString(m, "username"), pageJsonString(m, "text"),
                                   pageJsonInt(m, "id"), pageJsonBool(m, "can_delete")});
        cache_.members.clear();
        // Holds the members of whatever clans the snapshot lists; drawMembers picks the shown clan
        // by the stored clan id.
        for (const nlohmann::json& m : pageJsonArray(snapshot, "members")) {
            std::string text = pageJsonString(m, "username") + "   Lvl " + std::to_string(pageJsonInt(m, "level")) + "   " +
                               pageJsonString(m, "char_name");
            const bool owner = pageJsonBool(m, "is_owner");
            if (owner) text += "   Gründer";
            cache_.members.push_back({std::move(text), pageJsonInt(m, "clan_id"), pageJsonInt(m, "user_id"), owner});
        }
        const nlohmann::json* profile = objectMember(snapshot, "profile");
        // If there is no profile object, the same keys are read from the snapshot itself.
        const nlohmann::json& p = profile ? *profile : snapshot;
        const int32_t rank = pageJsonInt(p, "rank");
        cache_.stats = {{"User-ID ", std::to_string(pageJsonInt(p, "id"))},
                        {"Rang ", rank < 1 ? std::string("–") : std::to_string(rank)},
                        {"Duelle ", std::to_string(pageJsonInt(p, "fights"))},
                        {"Siege ", std::to_string(pageJsonInt(p, "wins"))},
                        {"Niederlagen ", std::to_string(pageJsonInt(p, "losses"))},
                        {"Siegquote ", std::to_string(pageJsonInt(p, "win_rate")) + "%"},
                        {"Besiegte Gegner ", std::to_string(pageJsonInt(p, "enemies"))},
                        {"Tode in der Arena ", std::to_string(pageJsonInt(p, "deaths"))},
                        {"Silber ", formatNumber(pageJsonDouble(p, "silver"), 2) + " Silber"}};
    }
    // Both keys are stored only after the generation was compared above, and before the early
    // return below. That way the state without an open battle is cached as well and is not rebuilt
    // on each frame.
    cache_.generation = snapshotGeneration;
    cache_.openBattle = openBattle;
    cache_.report.clear();
    cache_.totals.clear();
    const nlohmann::json& sessions = pageJsonArray(snapshot, "sessions");
    if (openBattle < 0 || openBattle >= static_cast<int>(sessions.size())) return cache_;
    const nlohmann::json& session = sessions[static_cast<size_t>(openBattle)];
    // Rows may be missing or of another type; the report then consists of the totals only.
    const nlohmann::json* rows = pagejson::member(session, "rows");
    if (rows && rows->is_array()) {
        for (const nlohmann::json& row : *rows) {
            const bool death = pageJsonString(row, "log_type") == "death";
            // The headline is added for each row without a condition, the lines below only if
            // their field has text. A death with a target and nothing else gives two lines.
            cache_.report.push_back({death ? "Du wurdest getötet." : "Gegner getötet.", 0xD2A679, 0, false});
            const std::string target = pageJsonString(row, "target");
            if (!target.empty()) cache_.report.push_back({"Name des Gegners: " + target, 0xFFCC00, 0, false});
            const std::string sp = pageJsonString(row, "sp");
            if (!death && !sp.empty()) cache_.report.push_back({"Erhaltene Punkte: " + sp, 0xFFCC00, 0, false});
            const std::string weapon = pageJsonString(row, "weapon");
            if (!weapon.empty()) cache_.report.push_back({"Waffe: " + weapon, 0xFFCC00, 0, false});
            const std::string damage = pageJsonString(row, "damage");
            if (!damage.empty()) cache_.report.push_back({"Schaden: " + damage, 0xFFCC00, 0, false});
            const std::string seconds = pageJsonString(row, "fight_sec");
            if (!seconds.empty()) cache_.report.push_back({"Kampfdauer: " + seconds + " Sek.", 0xFFCC00, 0, false});
            // Marks the last line of this fight, whichever field that was. The headline guarantees
            // that back() exists. drawBattleReport uses the mark for the gap between fights and
            // for its stop test.
            cache_.report.back().rowEnd = true;
        }
    }
    std::string bonus = pageJsonString(session, "bonus_pct");
    // A session without a percentage is shown with 9, in both lines that name the bonus.
    if (bonus.empty()) bonus = "9";
    cache_.totals.push_back("Silber gesamt (inkl. +" + bonus + "% Bonus): " + formatNumber(pageJsonDouble(session, "silver"), 0));
    cache_.totals.push_back("davon +" + bonus + "% Bonus: " + formatNumber(pageJsonDouble(session, "silver_bonus"), 0));
    cache_.totals.push_back("Gold gesammelt: " + formatNumber(pageJsonDouble(session, "gold"), 2));
    cache_.totals.push_back("SP gesamt: " + sessionSp(session));
    return cache_;
}
