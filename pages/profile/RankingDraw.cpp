// The ranking drawn: the filter bar, the title bar with paging and the list.
// One colour set serves both skins.
#include "pages/profile/RankingPage.h"

#include "pages/profile/RankingJson.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/FontScope.h"
#include "ui/UiKit.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <string>

using namespace ranking;

namespace {

// Draws the ranking anew each frame and turns input into changes of the query. A finished reply is
// applied before the first shape is drawn, so the filter bar and the panel below it read the same
// snapshot. Picks in the lists, the paging buttons and the wheel go through chooseType,
// chooseGladType and page, which alter the query and end in load; the two text fields only fill
// startText and playerSearch, which wait for a load to read them. While a request is out, lists
// and paging are locked and the former rows stay drawn.
float px(float units) { return units * contentScale(); }

// A list's length as Dear ImGui's list clipper counts (an int, INT_MAX meaning "unknown").
int clipperCount(size_t n) { return static_cast<int>(std::min<size_t>(n, INT_MAX - 1)); }

// The id is what rankingType holds and what the query sends; the label is German source text,
// translated when the entry is drawn.
struct BuiltInType {
    const char* id;
    const char* label;
};
// Offered when the reply has no types of its own. The array size has to grow with the table: too
// many entries do not compile, and too few would leave null pointers from which comboEntry's
// strings are built.
constexpr std::array<BuiltInType, 8> kBuiltInTypes{{
    {"bester", "Beste Spieler"},
    {"clan", "Bester Clan"},
    {"siegpunkte", "Siegpunkte"},
    {"kisten", "Zerstörte Kisten"},
    {"silber", "Ges. Silber"},
    {"kills", "Getötete Gegner"},
    {"quests", "Quests erledigt"},
    {"jackpot_battle", "JACKPOT BATTLE"},
}};

// The reply's text, or the German default translated; then as a server text.
std::string replyText(const nlohmann::json& snapshot, const char* key, const char* fallback) {
    // The raw text is tested for emptiness, so an empty text from the reply counts as none and
    // takes the fallback.
    const std::string text = pageJsonString(snapshot, key);
    return translateServerText(text.empty() ? std::string(translateText(fallback)) : text);
}

// A combo whose faces the kit draws: the closed face here, clipped before the arrow.
void drawComboFace(ImDrawList* dl, ImVec2 min, float width, const std::string& face) {
    // Padding and frame height come from the current style and font, so the face must be drawn
    // while the styles pushed for the combo are still in force.
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const float height = ImGui::GetFrameHeight();
    // Dear ImGui's arrow is a square as wide as the frame is high. A combo 150 wide and 14 high
    // thus leaves the first 136 to the text.
    dl->PushClipRect(min, ImVec2(min.x + width - height, min.y + height), true);
    drawText(dl, ImVec2(min.x + padding.x, min.y + padding.y), ImGui::GetColorU32(ImGuiCol_Text), face);
    dl->PopClipRect();
}

// One entry of an open combo: an empty-id selectable with the kit's text over it.
bool comboEntry(int index, const std::string& label, bool selected) {
    // The index keeps the entries apart, since they all share the label "##entry" and their
    // visible texts may repeat.
    ImGui::PushID(index);
    const bool chosen = ImGui::Selectable("##entry", selected);
    // The rectangle is that of the last item, so it has to be read directly after the selectable.
    // Inside an open combo the window's draw list is the popup's, not the one the bar is drawn
    // with.
    drawText(ImGui::GetWindowDrawList(), ImGui::GetItemRectMin(), ImGui::GetColorU32(ImGuiCol_Text), label);
    ImGui::PopID();
    return chosen;
}

}  // namespace

float RankingPage::draw(ImVec2 origin, float width) {
    // Must come first: a reply replaces snapshot, and the drawing below holds references into its
    // arrays.
    onResponse();
    // Keeps plain widget ids such as "##type" or "##row0" from clashing with equal ones elsewhere
    // in the window.
    ImGui::PushID("rangliste");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float top = origin.y + px(6);
    drawFilterBar(dl, origin.x, top, width);
    drawPanel(dl, origin.x, top + px(34) + px(6), width);
    ImGui::PopID();
    // The parts add up to 6 + 34 + 6 + 420 = 466 units, which leaves 8 free below the panel. A
    // change to one of those heights has to be carried over here.
    return px(474);
}

void RankingPage::drawFilterBar(ImDrawList* dl, float x, float top, float width) {
    const ImVec2 barMin(x, top), barMax(x + width, top + px(34));
    fillGradientV(dl, barMin, barMax, rgbColor(0x7a3a20), rgbColor(0x4a2010));
    drawImageCover(dl, assetPath("assets/ordel-reference/panel-header.webp"), barMin, barMax, 0.5f, 0.5f);
    strokeRect(dl, barMin, barMax, rgbColor(0x8a5030), 0.0f, 0, 1.0f);

    FontScope font(10, true);
    // Centres the 22 unit controls in the 34 unit bar, 6 above and 6 below.
    const float rowY = top + (px(34) - px(22)) / 2;
    // The left edge of the next piece. Each control moves it by its own width plus a gap of 6, so
    // 150 wide becomes a step of 156.
    float cursor = x + px(8);
    auto caption = [&](const char* key, const char* fallback) {
        const std::string text = toUpperUtf8(replyText(snapshot, key, fallback)) + ":";
        drawText(dl, ImVec2(cursor, rowY + px(4)), rgbColor(0xf0e0c0), text);
        cursor += textWidth(text) + px(6);
    };
    // A choice made while a request is out would be sent nowhere, and the reply
    // would set the old query back: the lists wait, like the paging buttons.
    const bool busy = pageRequest.has_value();

    caption("statistics", "Statistik");

    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.769f, 0.647f, 0.455f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_PopupBg, ImVec4(0.769f, 0.647f, 0.455f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.102f, 0.063f, 0.031f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImVec4(0.55f, 0.38f, 0.18f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(px(4), px(2)));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 0.0f);

    // Type list. Open, it lays out only the entries in view.
    {
        // The lookups hold positions, not entries; they fit the array read next because both
        // belong to the current snapshot.
        const ListLookups& found = lookups();
        const nlohmann::json& types = pageJsonArray(snapshot, "types");
        // When no entry of the reply's list has the current id, the id itself becomes the face.
        const std::string face =
            translateServerText(found.typeFace ? pageJsonString(types[*found.typeFace], "label") : rankingType);
        const ImVec2 comboMin(cursor, rowY);
        ImGui::SetCursorScreenPos(comboMin);
        ImGui::SetNextItemWidth(px(150));
        ImGui::BeginDisabled(busy);
        // The pick is only noted inside the loop and applied after the combo is closed. chooseType
        // changes rankingType, which the remaining entries are still compared with.
        std::optional<std::string> chosen;
        // The preview is left empty because drawComboFace puts the text over the frame afterwards.
        if (ImGui::BeginCombo("##type", "")) {
            const bool builtIn = types.empty();
            ImGuiListClipper clipper;
            clipper.Begin(builtIn ? static_cast<int>(kBuiltInTypes.size()) : clipperCount(types.size()));
            while (clipper.Step())
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                    const size_t k = static_cast<size_t>(i);
                    const std::string id = builtIn ? std::string(kBuiltInTypes[k].id) : pageJsonString(types[k], "id");
                    const std::string label = builtIn ? std::string(translateText(kBuiltInTypes[k].label))
                                                      : translateServerText(pageJsonString(types[k], "label"));
                    const bool selected = id == rankingType;
                    // Picking the type already shown is no choice, so it neither resets the start
                    // rank nor sends a request.
                    if (comboEntry(i, label, selected) && !selected) chosen = id;
                }
            ImGui::EndCombo();
        }
        drawComboFace(dl, comboMin, px(150), face);
        ImGui::EndDisabled();
        if (chosen && !busy) chooseType(*chosen);
        cursor += px(156);
    }

    caption("show_from", "Anzeigen ab");
    ImGui::SetCursorScreenPos(ImVec2(cursor, rowY));
    ImGui::SetNextItemWidth(px(52));
    // Typing changes only the text; load turns it into a start rank.
    ImGui::InputText("##start", &startText);
    cursor += px(58);

    // Stays usable while a request is out, because load itself returns then. It is also the
    // control that sends a typed start rank or player name unchanged by any paging.
    if (texturedButton("##upd", ImVec2(cursor, rowY), ImVec2(px(110), px(22)), toUpperUtf8(replyText(snapshot, "update", "Aktualisieren")),
                       10, true, true, rgbColor(0x1a1208)))
        load();
    cursor += px(116);

    // Player search; its hint is a server text, so the kit draws it.
    {
        const ImVec2 fieldMin(cursor, rowY);
        ImGui::SetCursorScreenPos(fieldMin);
        ImGui::SetNextItemWidth(px(110));
        ImGui::InputText("##player", &playerSearch);
        // Asks about the input field just submitted, so no other item may come between. The hint
        // gives way as soon as the field is active, even before a letter is typed.
        if (playerSearch.empty() && !ImGui::IsItemActive()) {
            const ImVec2 padding = ImGui::GetStyle().FramePadding;
            dl->PushClipRect(fieldMin, ImVec2(fieldMin.x + px(110), fieldMin.y + ImGui::GetFrameHeight()), true);
            drawText(dl, ImVec2(fieldMin.x + padding.x, fieldMin.y + padding.y), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                     replyText(snapshot, "search_ph", "Spieler"));
            dl->PopClipRect();
        }
        cursor += px(116);
    }

    // Gladiator list, outside the clan ranking.
    const nlohmann::json& gladTypes = pageJsonArray(snapshot, "glad_types");
    if (rankingType != "clan" && !gladTypes.empty()) {
        const ListLookups& found = lookups();
        const std::string all = replyText(snapshot, "glad_ph", "— alle —");
        // There is no face position when the type is 0 or its id is not in the list; both show the
        // text for all.
        const std::string face = found.gladFace ? translateServerText(pageJsonString(gladTypes[*found.gladFace], "name")) : all;
        const ImVec2 comboMin(cursor, rowY);
        ImGui::SetCursorScreenPos(comboMin);
        ImGui::SetNextItemWidth(px(120));
        ImGui::BeginDisabled(busy);
        // Optional rather than a plain number, since 0 is a real choice here: it lifts the filter.
        std::optional<int> chosen;
        if (ImGui::BeginCombo("##glad", "")) {
            // Entry 0 stands for all types, then the offered ones in reply order.
            ImGuiListClipper clipper;
            clipper.Begin(clipperCount(found.gladOffered.size() + 1));
            while (clipper.Step())
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                    if (i == 0) {
                        if (comboEntry(0, all, gladType == 0)) chosen = 0;
                        continue;
                    }
                    // Entry i maps to offered position i - 1. If the offered positions are 0 and
                    // 2, entry 2 reads gladOffered[1] = 2 and so the third element of the reply's
                    // list.
                    const nlohmann::json& g = gladTypes[found.gladOffered[static_cast<size_t>(i - 1)]];
                    const int id = pageJsonInt(g, "id");
                    // Unlike in the type list, picking the current entry counts as a choice and
                    // loads again from rank 1.
                    if (comboEntry(i, translateServerText(pageJsonString(g, "name")), id == gladType)) chosen = id;
                }
            ImGui::EndCombo();
        }
        drawComboFace(dl, comboMin, px(120), face);
        ImGui::EndDisabled();
        if (chosen && !busy) chooseGladType(*chosen);
        cursor += px(126);
    }

    // These counts must match the three style variables and four colours pushed before the type
    // list. They stay pushed until here because both combos and both text fields use them.
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(4);

    // Header badge at the right end.
    const float w = std::clamp(width - (cursor - x) - px(8), px(90), px(160));
    // Anchored to the right edge. In a bar 800 wide with the cursor 600 in, 192 units remain, the
    // clamp makes that 160, and the badge runs from 632 to 792.
    const ImVec2 badgeMin(x + width - px(8) - w, rowY), badgeMax(x + width - px(8), rowY + px(22));
    dl->AddRectFilled(badgeMin, badgeMax, rgbColor(0xc4a574));
    strokeRect(dl, badgeMin, badgeMax, rgbColor(0x000000), 0.0f, 0, 1.0f);
    FontScope regular(10, false);
    dl->PushClipRect(badgeMin, ImVec2(badgeMax.x - px(4), badgeMax.y), true);
    drawText(dl, ImVec2(badgeMin.x + px(4), rowY + px(3)), rgbColor(0x1a1008), replyText(snapshot, "header", "Spieler-Rangliste"));
    dl->PopClipRect();
}

void RankingPage::drawPanel(ImDrawList* dl, float x, float top2, float width) {
    const ImVec2 panelMin(x, top2), panelMax(x + width, top2 + px(420));
    dl->AddRectFilled(panelMin, panelMax, rgbColor(0x312114));
    strokeRect(dl, panelMin, panelMax, rgbColor(0x6a4028), 0.0f, 0, 1.0f);

    // Inside the 420 units the title bar takes 6 to 34 and the list box 40 to 414, which gives the
    // rows a box 374 high.
    const ImVec2 barMin(x + px(6), top2 + px(6)), barMax(x + width - px(6), top2 + px(34));
    fillGradientV(dl, barMin, barMax, rgbColor(0x5a3d22), rgbColor(0x3d2814));
    strokeRect(dl, barMin, barMax, rgbColor(0x2b1509), 0.0f, 0, 1.0f);

    // Read once for the whole panel, before a click below can start a request.
    const bool idle = !pageRequest.has_value();
    const ImVec2 buttonSize(px(36), px(22));
    // A page turn only changes the query and sends it; the rows of the old reply are still drawn
    // in this frame and until the next one arrives.
    if (framedButton("##prev", ImVec2(barMin.x + px(4), barMin.y + px(3)), buttonSize, "<<", 12, idle) && idle) page(-1);
    if (framedButton("##next", ImVec2(barMax.x - px(4) - px(36), barMin.y + px(3)), buttonSize, ">>", 12, idle) && idle) page(1);
    {
        FontScope font(14, true);
        // The inset of 44 on both sides is a button's 36 plus a gap of 4 before and after it.
        drawTextCentered(dl, ImVec2(barMin.x + px(44), barMin.y), ImVec2(barMax.x - px(44), barMax.y), rgbColor(0xffcc66),
                         replyText(snapshot, "title", "Rangliste"));
    }

    const ImVec2 boxMin(x + px(6), barMax.y + px(6)), boxMax(x + width - px(6), top2 + px(420) - px(6));
    dl->AddRectFilled(boxMin, boxMax, rgbColor(0x1a1008));
    strokeRect(dl, boxMin, boxMax, rgbColor(0x2b1509), 0.0f, 0, px(2));

    // The wheel over the list pages it; the list claims it, so the stage behind does not scroll too.
    bool wheelHover = false;
    // Submitted before the rows, and the two calls after it act on the last item, so they must
    // stay directly behind it.
    invisibleButtonAt("##listwheel", boxMin, ImVec2(boxMax.x - boxMin.x, boxMax.y - boxMin.y), &wheelHover, true);
    ImGui::SetItemUsingMouseWheel();
    ImGui::SetItemAllowOverlap();  // the rows over it still report hovering
    // A notch pages the list only when Dear ImGui left the stage alone, which it
    // does when the list (or a place) held the wheel in the frame before. A notch
    // over the stage scrolls it in this frame, and the list it brings under the
    // pointer must not page as well.
    const float wheel = ImGui::GetIO().MouseWheel;
    const bool listHeldTheWheel = ImGui::GetCurrentContext()->HoveredIdPreviousFrameUsingMouseWheel;
    // Only the sign of the wheel counts: -3 in one frame turns one page forward, not three.
    if (wheelHover && listHeldTheWheel && idle && wheel != 0.0f) page(wheel < 0.0f ? 1 : -1);

    // Tested before the errors, so after open neither an old error nor old rows show until a reply
    // has come.
    if (!loaded) {
        FontScope font(12, true);
        drawTextCentered(dl, boxMin, boxMax, rgbColor(0xe8d5a0), translateText("Rangliste wird geladen …"));
        return;
    }
    // Two sources of failure: errorText is set when a reply was refused, while "error" can stand
    // in a reply that was accepted. The former wins, and either one replaces the rows.
    const std::string replyError = pageJsonString(snapshot, "error");
    if (!errorText.empty() || !replyError.empty()) {
        FontScope font(12, true);
        drawTextCentered(dl, boxMin, boxMax, rgbColor(0xff6060), translateServerText(!errorText.empty() ? errorText : replyError));
        return;
    }
    drawRows(dl, boxMin, boxMax);
}

void RankingPage::drawRows(ImDrawList* dl, ImVec2 boxMin, ImVec2 boxMax) {
    FontScope font(11, false);
    // The two subtracted 8s are the outer margins and the two gaps of 4 between columns. A box 616
    // wide gives columns of 200 starting at 4, 208 and 412.
    const float columnWidth = (boxMax.x - boxMin.x - px(8) - px(8)) / 3;
    // With a box 374 high this is 366 / 19, about 19.3 units; the lower bound of 16 applies only
    // to a flatter box.
    const float lineHeight = std::max((boxMax.y - boxMin.y - px(8)) / 19, px(16));
    const nlohmann::json& rows = pageJsonArray(snapshot, "rows");
    // Three columns of 19 lines. Further rows in the reply are not drawn, whatever the paging step
    // is.
    const size_t shown = std::min<size_t>(rows.size(), 57);
    for (size_t i = 0; i < shown; ++i) {
        const nlohmann::json& row = rows[i];
        const size_t column = i / 19, line = i % 19;
        const ImVec2 cellMin(boxMin.x + px(4) + static_cast<float>(column) * (columnWidth + px(4)),
                             boxMin.y + px(4) + static_cast<float>(line) * lineHeight);
        const ImVec2 cellMax(cellMin.x + columnWidth, cellMin.y + lineHeight - px(1));
        bool hovered = false;
        // Built from the position, because ranks and names may occur twice.
        const std::string id = "##row" + std::to_string(i);
        invisibleButtonAt(id.c_str(), cellMin, ImVec2(columnWidth, lineHeight - px(1)), &hovered, true);
        if (hovered) ImGui::SetItemUsingMouseWheel();  // hovering a row still pages the list
        dl->AddRectFilled(cellMin, cellMax,
                          hovered ? rgbColor(0x5a3c1e, 217) : line % 2 == 1 ? rgbColor(0x372616, 184) : rgbColor(0x000000, 107));

        const float textY = cellMin.y + px(1);
        drawTextRight(dl, ImVec2(cellMin.x + px(22), textY), rgbColor(0xc9a962), std::to_string(pageJsonInt(row, "rank")));
        const std::string value = pageJsonString(row, "value");
        const float valueRight = cellMax.x - px(4);
        const float valueLeft = valueRight - textWidth(value);  // measured once: it also bounds the name
        // Drawn before the bold font may be opened, so the value keeps the font it was measured
        // in.
        drawText(dl, ImVec2(valueLeft, textY), rgbColor(0xf1c40f), value);
        const bool me = pageJsonBool(row, "me");
        // Opened only for the player's own row, and closed at the end of each pass so the next row
        // is regular again.
        std::optional<FontScope> bold;
        if (me) bold.emplace(11, true);
        // The name ends 8 units before the value. The maximum keeps the clip rectangle from
        // turning inside out when the value is wider than the cell.
        dl->PushClipRect(ImVec2(cellMin.x, cellMin.y), ImVec2(std::max(cellMin.x, valueLeft - px(8)), cellMax.y), true);
        drawText(dl, ImVec2(cellMin.x + px(28), textY), rgbColor(me ? 0xffcc00 : 0xe8d5a0), pageJsonString(row, "name"));
        dl->PopClipRect();
    }
}
