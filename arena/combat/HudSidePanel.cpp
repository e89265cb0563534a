// The side panel with the minimap, the side menu and the trophy box; the
// users window and the vendor window.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/HudWidgets.h"
#include "arena/core/ArenaClock.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace {

// In seconds of arenaNow(), counted from the moment the list is opened.
constexpr double kArenaListRefreshPeriod = 15.0;
// The map shows the square -75..75 on both axes.
constexpr float kMapHalfExtent = 75.0f;

// Scaled with a floor of 6 pixels, so small text stays readable at low scales. The caller pops the
// font.
void pushSideFont(bool bold, float designSize) {
    const UiFonts& fonts = uiFonts();
    pushFontAt(bold ? fonts.verdanaBold : fonts.verdana, std::max(designSize * uiScale(), 6.0f));
}

// Works on its own copy of the text. The cast to unsigned char matters because std::tolower is
// undefined for negative values, which a plain char can hold for bytes outside ASCII.
std::string lowerAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// 1.86 has no ellipse primitive: a closed convex path of segments points.
void fillEllipse(ImDrawList* dl, ImVec2 centre, float rx, float ry, ImU32 colour, int segments) {
    dl->PathClear();
    for (int i = 0; i < segments; ++i) {
        // The last point lies one step short of a full turn, so the first is not repeated; with 16
        // segments the points are 22.5 degrees apart and the fill closes the shape.
        const float a = 6.28318530718f * static_cast<float>(i) / static_cast<float>(segments);
        dl->PathLineTo(ImVec2(centre.x + std::cos(a) * rx, centre.y + std::sin(a) * ry));
    }
    dl->PathFillConvex(colour);
}

// A maximum of zero or less means no usable health limit, and the object then counts as present:
// hp 0 of max 0 passes, hp 0 of max 50 does not.
bool aliveOrUnbounded(double hp, double max) { return hp > 0.0 || max <= 0.0; }

}  // namespace

// Sits at fixed scaled positions on the left edge, below the 44 units of the top bar. Hiding the
// HUD takes away the map, the trophy box and all buttons but the first, which must stay to bring
// them back.
void ArenaScreen::drawSidePanel(ImDrawList*, ImVec2) {
    const float s = uiScale();
    if (!hudHidden) {
        const ImVec2 mapMin(2.0f * s, 44.0f * s);
        const ImVec2 mapMax(118.0f * s, 160.0f * s);
        ImDrawList* map = beginHudWindow("##hud-map", mapMin, mapMax, false);
        drawMinimap(map, mapMin, mapMax);
        endHudWindow();
    }

    // Copied before the buttons run, because the first one flips hudHidden in the middle of the
    // loop. Row count, window height and trophy box all follow this copy, so a click changes the
    // layout from the next frame.
    const bool shown = !hudHidden;
    // Two units below whatever is above: the map ending at 160, or the top bar ending at 44.
    const float top = (shown ? 162.0f : 46.0f) * s;
    const int rows = shown ? 3 : 1;
    const float box = shown ? 42.0f * s : 0.0f;
    const float left = 2.0f * s;
    const float right = 118.0f * s;
    // At scale 1 the window is 3 * 21 + 42 = 105 high when shown and 21 when hidden.
    ImDrawList* dl = beginHudWindow("##hud-side", ImVec2(left, top),
                                    ImVec2(right, top + static_cast<float>(rows) * 21.0f * s + box), false);
    // The first slot is null because that row takes its key from hudHidden.
    static const char* const kRowKeys[] = {nullptr, "arena.list", "arena.vendor"};
    for (int i = 0; i < rows; ++i) {
        const std::string id = "##side" + std::to_string(i);
        const char* key = i == 0 ? (hudHidden ? "arena.show" : "arena.hide") : kRowKeys[i];
        if (!hudButton(id.c_str(), ImVec2(left, top + 21.0f * s * static_cast<float>(i)), ImVec2(116.0f * s, 19.0f * s),
                       translateKey(key), 1, true))
            continue;
        if (i == 0) {
            hudHidden = !hudHidden;
        } else if (i == 1) {
            // Only opening loads the list and sets the next refresh; opened at 100, it is due at
            // 115. Closing leaves both alone.
            arenaListOpen = !arenaListOpen;
            if (arenaListOpen) {
                loadArenaList();
                arenaListRefreshAt = arenaNow() + kArenaListRefreshPeriod;
            }
        } else {
            vendorOpen = !vendorOpen;
            // Runs on opening and on closing, so the message of an earlier purchase does not greet
            // the next visit.
            vendorStatus.clear();
        }
    }

    if (shown) {
        // The 63 units are the three button rows of 21 above, so this offset has to change along
        // with the row count.
        const float y = top + 63.0f * s;
        dl->AddRectFilled(ImVec2(left, y), ImVec2(right, y + 42.0f * s), 0xD9000050);
        dl->AddRect(ImVec2(left, y), ImVec2(right, y + 42.0f * s), 0xFF20208B, 0.0f, 0, 2.0f * s);
        pushSideFont(true, 9.0f);
        const std::string current = translateKey("arena.current");
        drawText(dl, ImVec2(left + 5.0f * s + 1.0f, y + 3.0f * s + 1.0f), 0xFF000000, current);
        drawText(dl, ImVec2(left + 5.0f * s, y + 3.0f * s), 0xFF99BBEE, current);
        popFont();

        pushSideFont(false, 9.0f);
        const ArenaSessionTotals& totals = app->session.arenaTotals;
        const float cx = left + 10.0f * s;
        const float n = y + 20.0f * s;
        constexpr ImU32 kTooth = 0xFFE6F0F4;
        // A tooth made of plain shapes: a rounded crown and two triangles as roots. The roots
        // start one unit above the crown's lower edge, so no seam shows between them.
        dl->AddRectFilled(ImVec2(cx - 3.5f * s, n - 4.0f * s), ImVec2(cx + 3.5f * s, n + s), kTooth, 2.5f * s);
        dl->AddTriangleFilled(ImVec2(cx - 3.5f * s, n), ImVec2(cx - 0.5f * s, n), ImVec2(cx - 2.2f * s, n + 4.5f * s),
                              kTooth);
        dl->AddTriangleFilled(ImVec2(cx + 0.5f * s, n), ImVec2(cx + 3.5f * s, n), ImVec2(cx + 2.2f * s, n + 4.5f * s),
                              kTooth);
        drawShadowText(dl, ImVec2(left + 19.0f * s, y + 15.0f * s), 0xFFC0E0F0, std::to_string(totals.teeth));

        const ImVec2 nose(left + 10.0f * s, y + 32.0f * s);
        // A snout: a flat ellipse with two dark dots as nostrils, set evenly on either side of its
        // centre.
        fillEllipse(dl, nose, 5.0f * s, 3.8f * s, 0xFFB09BF2, 16);
        dl->AddCircleFilled(ImVec2(nose.x - 1.7f * s, nose.y), 1.1f * s, 0xFF30206A, 8);
        dl->AddCircleFilled(ImVec2(nose.x + 1.7f * s, nose.y), 1.1f * s, 0xFF30206A, 8);
        drawShadowText(dl, ImVec2(left + 19.0f * s, y + 27.0f * s), 0xFFC0E0F0, std::to_string(totals.pigNoses));
        popFont();
    }
    endHudWindow();
}

// Paints into the caller's window. Later markers cover earlier ones, in the order holes, crates,
// enemies, other players and the own position.
void ArenaScreen::drawMinimap(ImDrawList* dl, ImVec2 min, ImVec2 max) {
    const float s = uiScale();
    dl->AddRectFilled(min, max, 0xEB000814);
    const ImVec2 a0(min.x + 2.0f * s, min.y + 2.0f * s);
    const ImVec2 a1(max.x - 2.0f * s, max.y - 2.0f * s);
    const float w = a1.x - a0.x;
    const float h = a1.y - a0.y;
    // Seven lines each way give eight cells, each 150 / 8 = 18.75 world units wide. The outer
    // edges are left to the frame.
    for (int i = 1; i <= 7; ++i) {
        const float f = static_cast<float>(i) / 8.0f;
        dl->AddLine(ImVec2(a0.x + w * f, a0.y), ImVec2(a0.x + w * f, a1.y), 0x46153B5E, 1.0f);
        dl->AddLine(ImVec2(a0.x, a0.y + h * f), ImVec2(a1.x, a0.y + h * f), 0x46153B5E, 1.0f);
    }
    // The projection below does not clamp, so this clip is what cuts off markers beyond the map's
    // edge. It must be popped before the frame, which lies outside the clipped area.
    dl->PushClipRect(a0, a1, true);
    // World x runs to the right and z runs down. At scale 1 the inner map is 112 pixels wide, so x
    // = 37.5 gives 112.5 / 150 = 0.75 and lands 84 pixels from the left; x = 0 is the middle.
    const auto at = [&](float x, float z) {
        return ImVec2(a0.x + (x + kMapHalfExtent) / (2.0f * kMapHalfExtent) * w,
                      a0.y + (z + kMapHalfExtent) / (2.0f * kMapHalfExtent) * h);
    };
    for (const DecorObject& d : decor)
        if (d.isHole) dl->AddCircleFilled(at(d.x, d.z), 3.0f * s, holesOpen ? 0xFF55DD33 : 0xFF777777);
    for (const auto& [id, crate] : world.crates) {
        // Leaves out crates that have a health limit and nothing left of it.
        if (!aliveOrUnbounded(crate.hp, crate.max)) continue;
        const ImVec2 p = at(crate.x, crate.z);
        dl->AddRectFilled(ImVec2(p.x - 1.5f * s, p.y - 1.5f * s), ImVec2(p.x + 1.5f * s, p.y + 1.5f * s), 0xFF3A7AB0);
    }
    for (const auto& [id, enemy] : world.enemies)
        if (!enemy.streamedOut && aliveOrUnbounded(enemy.hp, enemy.max))
            dl->AddCircleFilled(at(enemy.x, enemy.z), 1.8f * s, 0xFF3030FF);
    for (const auto& [id, player] : world.players)
        if (player.hasPosition) dl->AddCircleFilled(at(player.x, player.z), 2.0f * s, 0xFFFFAA55);
    // Drawn last, larger than the others and ringed in white, so a crowd cannot cover it.
    if (spawned) {
        const ImVec2 p = at(playerX, playerZ);
        dl->AddCircleFilled(p, 3.2f * s, 0xFF55DD33, 16);
        dl->AddCircle(p, 3.6f * s, 0xDCFFFFFF, 16, 1.2f * s);
    }
    dl->PopClipRect();
    dl->AddRect(min, max, 0xFF153B5E, 0.0f, 0, 2.0f * s);
}

// Shows the received list in a scrolling child and lets each name be blocked or unblocked. The
// blocked names live in the session, not in this screen.
void ArenaScreen::drawUsers(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    const ImVec2 size(std::min(display.x - 20.0f * s, 340.0f * s), std::min(display.y - 140.0f * s, 380.0f * s));
    const ImVec2 min((display.x - size.x) * 0.5f, (display.y - size.y) * 0.5f);
    const ImVec2 max(min.x + size.x, min.y + size.y);
    ImDrawList* dl = beginHudWindow("##users", min, max, true);
    const ImVec2 content = drawHudPanel(dl, min, max, translateKey("arena.online"), 24.0f * s);
    if (hudButton("##usersx", ImVec2(max.x - 34.0f * s, min.y + 10.0f * s), ImVec2(20.0f * s, 20.0f * s), "", 4, true))
        usersOpen = false;

    ImGui::SetCursorScreenPos(ImVec2(content.x + 8.0f * s, content.y + 6.0f * s));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, 0x00000000);
    const ImVec2 childSize(max.x - content.x - 22.0f * s, max.y - content.y - 22.0f * s);
    ImGui::BeginChild("##userlist", childSize, false);
    pushSideFont(false, 10.0f);
    // One line serves two cases: loading until a list has been received, no players once an empty
    // one has. With no entries the clipper below yields no rows.
    if (!onlineUsersReceived || onlineUsers.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, 0xFF9BC8DC);
        textBlock(translateKey(onlineUsersReceived ? "arena.noPlayers" : "arena.loading"));
        ImGui::PopStyleColor();
    }
    // A reference to the very set the buttons change, so a change made in one row is visible to
    // the rows after it.
    const std::set<std::string>& blocked = app->session.blockedUsers;
    // Rows are a fixed pitch: the row itself and the spacing after its layout item.
    const float rowPitch = 19.0f * s + ImGui::GetStyle().ItemSpacing.y;
    ImGuiListClipper clipper;
    // Only rows in view are built; the rest are skipped as multiples of rowPitch. Each row must
    // therefore advance by exactly that much, or the scroll range and the rows drift apart.
    clipper.Begin(static_cast<int>(onlineUsers.size()), rowPitch);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const OnlineUser& user = onlineUsers[static_cast<std::size_t>(i)];
            // Scopes ids to the row, which lets every button use the same "##ub".
            ImGui::PushID(i);
            // The row's top edge, kept before any text moves the cursor. The button and the end of
            // the row are both placed from it, whatever height the text takes.
            const float y = ImGui::GetCursorScreenPos().y;
            ImGui::PushStyleColor(ImGuiCol_Text, parseHexColor(user.nameColor, 0xFFD8E8F0));
            textBlock(user.name);
            ImGui::PopStyleColor();
            if (!user.leagueLabel.empty()) {
                ImGui::SameLine();
                ImGui::PushStyleColor(ImGuiCol_Text, 0xFF6080A0);
                textBlock("(" + user.leagueLabel + ")");
                ImGui::PopStyleColor();
            }
            // The set holds lower-case names, so lookup, insert and erase must all use this form:
            // "Anna" is stored as "anna".
            const std::string lowered = lowerAscii(user.name);
            const bool isBlocked = blocked.count(lowered) != 0;
            if (hudButton("##ub", ImVec2(content.x + childSize.x - 80.0f * s, y), ImVec2(72.0f * s, 16.0f * s),
                          translateKey(isBlocked ? "arena.unblock" : "arena.block"), 3, true)) {
                // isBlocked was read before the click, so the button keeps its old label until the
                // next frame.
                if (isBlocked) app->session.blockedUsers.erase(lowered);
                else app->session.blockedUsers.insert(lowered);
            }
            // Moving the cursor alone adds nothing to the layout. The Dummy of zero height
            // registers the new position and brings the item spacing with it: at scale 1 with a
            // spacing of 4 the row advances 19 + 4 = 23, the rowPitch given to the clipper.
            ImGui::SetCursorScreenPos(ImVec2(content.x + 8.0f * s, y + 19.0f * s));
            ImGui::Dummy(ImVec2(1.0f, 0.0f));
            ImGui::PopID();
        }
    }
    popFont();
    ImGui::EndChild();
    // The child background was pushed before BeginChild and so is popped after EndChild, while the
    // font pushed inside the child is popped inside it.
    ImGui::PopStyleColor();
    endHudWindow();
}

void ArenaScreen::drawVendor(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    const float width = std::min(display.x - 20.0f * s, 460.0f * s);
    const std::size_t offers = vendorOffers.size();
    // 34 units for each offer plus 84 for the frame, title and status line. An empty list still
    // reserves one row for its message: at scale 1 no offers give 118, three give 186.
    const float height = 34.0f * s * static_cast<float>(std::max<std::size_t>(offers, 1)) + 84.0f * s;
    // Centred, but with the top no higher than 50 units, which keeps the title and close button
    // clear of the top bar. A long list grows downwards from there.
    const ImVec2 min((display.x - width) * 0.5f, std::max((display.y - height) * 0.5f, 50.0f * s));
    const ImVec2 max(min.x + width, min.y + height);
    ImDrawList* dl = beginHudWindow("##vendor", min, max, true);
    const ImVec2 content = drawHudPanel(dl, min, max, translateKey("arena.vendor"), 24.0f * s);
    if (hudButton("##vendorx", ImVec2(max.x - 34.0f * s, min.y + 10.0f * s), ImVec2(20.0f * s, 20.0f * s), "", 4,
                  true))
        vendorOpen = false;

    // hudApplied tells the two empty cases apart: loading before it is set, no offers afterwards.
    if (offers == 0) {
        pushSideFont(false, 10.0f);
        drawShadowText(dl, ImVec2(content.x + 10.0f * s, content.y + 16.0f * s), 0xFF9BC8DC,
                       translateKey(hudApplied ? "arena.noOffers" : "arena.loading"));
        popFont();
    }
    // The buy may run a callback that replaces the offers: the row keeps a copy.
    for (std::size_t i = 0; i < vendorOffers.size(); ++i) {
        // The loop condition reads the size anew on each pass, so a list that shrinks during a buy
        // ends the loop instead of being indexed past its end. The window height keeps the count
        // taken at the top.
        const VendorOffer offer = vendorOffers[i];
        const float y = content.y + 8.0f * s + 34.0f * s * static_cast<float>(i);
        const ImVec2 rowMin(content.x + 6.0f * s, y);
        const ImVec2 rowMax(max.x - 14.0f * s, y + 30.0f * s);
        dl->AddRectFilled(rowMin, rowMax, 0xA0020614);
        dl->AddRect(rowMin, rowMax, 0xFF1A3A6A, 0.0f, 0, 1.0f);
        if (!offer.icon.empty())
            drawImageContain(dl, assetPath(offer.icon), ImVec2(rowMin.x + 4.0f * s, y + 2.0f * s),
                             ImVec2(rowMin.x + 30.0f * s, rowMax.y - 2.0f * s));
        pushSideFont(true, 10.0f);
        // The quantity is joined on with two spaces, and only when there is one, so a plain label
        // gets no trailing blanks.
        const std::string title = offer.qty_label.empty() ? offer.label : offer.label + "  " + offer.qty_label;
        drawShadowText(dl, ImVec2(rowMin.x + 36.0f * s, y + 3.0f * s), 0xFFD8E8F0, title);
        popFont();
        pushSideFont(false, 9.0f);
        drawShadowText(dl, ImVec2(rowMin.x + 36.0f * s, y + 16.0f * s),
                       offer.currency == "gold" ? 0xFF00D7FF : 0xFFD0D0D0, offer.price_label);
        popFont();
        const std::string id = "##vbuy" + std::to_string(i);
        // The in-flight state is asked for each row, not once for the window. The button is 22
        // units high in a row of 30, leaving 4 above and below.
        if (hudButton(id.c_str(), ImVec2(rowMax.x - 76.0f * s, y + 4.0f * s), ImVec2(70.0f * s, 30.0f * s - 8.0f * s),
                      translateKey("arena.buy"), 3, !vendorBuyInFlight()))
            vendorBuy(offer);
    }
    // Anchored to the bottom edge, in the part of the height that does not depend on the number of
    // offers.
    if (!vendorStatus.empty()) {
        pushSideFont(true, 10.0f);
        drawShadowTextCentered(dl, ImVec2(min.x, max.y - 28.0f * s), ImVec2(max.x, max.y - 10.0f * s),
                               vendorStatusColour, vendorStatus);
        popFont();
    }
    endHudWindow();
}
