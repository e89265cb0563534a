// The arena list window and the arena password dialog, drawn over the arena.
// Every decision a click starts belongs to ArenaLeave.cpp; this file draws and
// hands the player's choices on.
//
// [SECTION] Layout
// [SECTION] The list window
// [SECTION] The password dialog
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/HudWidgets.h"
#include "arena/core/ArenaList.h"
#include "arena/core/JsonReaders.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---- [SECTION] Layout

constexpr ImU32 kLabelColour = 0xFF9BC8DC;
constexpr ImU32 kNameColour = 0xFFD8E8F0;
constexpr ImU32 kStatusColour = 0xFF6688FF;
constexpr ImU32 kFullColour = 0xFF6677FF;
constexpr ImU32 kPasswordColour = 0xFF66CCFF;
constexpr ImU32 kOpenColour = 0xFF9FE89F;
// Shown in the author and clan cells when the entry has no text for them.
const char* const kDash = "\xE2\x80\x94";

// Column starts in a row 640 wide: picture, name, author, clan, players, access.
constexpr float kColumns[] = {0.0f, 46.0f, 236.0f, 346.0f, 436.0f, 520.0f};

ImVec2 at(ImVec2 origin, float dx, float dy) { return ImVec2(origin.x + dx, origin.y + dy); }

// Each call needs a matching popFont(). The floor of 6 pixels keeps text from shrinking away at a
// small UI scale.
void pushVerdana(bool bold, float px) {
    const UiFonts& fonts = uiFonts();
    pushFontAt(bold ? fonts.verdanaBold : fonts.verdana, std::max(px, 6.0f));
}

// The array reference fixes the size at 64, so sizeof gives the whole buffer and strnlen cannot
// run past it. The view is no copy: it follows the buffer's contents.
std::string_view searchText(const char (&buffer)[64]) { return std::string_view(buffer, strnlen(buffer, sizeof buffer)); }

// The window's texts in the current language, looked up again only when the
// language changes: a key lookup walks the whole text table.
struct ListTexts {
    // The language the pointers below were looked up for. A code has to fit in 7 characters plus
    // the terminator, or the comparison in listTexts() would not match it again.
    char language[8] = {};
    const char* list = nullptr;
    const char* search = nullptr;
    const char* refresh = nullptr;
    const char* headers[5] = {};
    const char* loading = nullptr;
    const char* here = nullptr;
    const char* password = nullptr;
    const char* open = nullptr;
    const char* enter = nullptr;
    const char* minLevel = nullptr;
    const char* minLevel2 = nullptr;
    const char* pwTitle = nullptr;
    const char* pwFor = nullptr;
    const char* checking = nullptr;
    const char* cancel = nullptr;
};

// One table is shared by all calls. It keeps pointers and no copies, so it relies on the texts
// from translateKey() staying valid for as long as the language is unchanged.
const ListTexts& listTexts() {
    static ListTexts t;
    const char* language = languageCode();
    if (std::strncmp(t.language, language, sizeof t.language) == 0) return t;
    std::snprintf(t.language, sizeof t.language, "%s", language);
    t.list = translateKey("arena.list");
    t.search = translateKey("arena.search");
    t.refresh = translateKey("arena.refresh");
    // In column order; the window draws header i over column i + 1, because the picture column has
    // no title.
    const char* const headers[] = {"arena.colName", "arena.colAuthor", "arena.colClan", "arena.colPlayers",
                                   "arena.colAccess"};
    for (int i = 0; i < 5; ++i) t.headers[i] = translateKey(headers[i]);
    t.loading = translateKey("arena.loading");
    t.here = translateKey("arena.here");
    t.password = translateKey("arena.pw");
    t.open = translateKey("arena.open");
    t.enter = translateKey("arena.enter");
    t.minLevel = translateKey("arena.minLevel");
    t.minLevel2 = translateKey("arena.minLevel2");
    t.pwTitle = translateKey("arena.pwTitle");
    t.pwFor = translateKey("arena.pwFor");
    t.checking = translateKey("arena.checking");
    t.cancel = translateKey("arena.cancel");
    return t;
}

// Rounded up, so a wait that is still running never reads as zero: 0.2 gives "1s" and 2.1 gives
// "3s".
std::string seconds(double remaining) { return std::to_string(toInt64(std::ceil(remaining), 0)) + "s"; }

// A text cut to end `room` pixels after its start, drawn vertically centred in the row.
void cell(ImDrawList* dl, float x, float rowTop, float rowHeight, float room, ImU32 colour, std::string_view text) {
    // fontSize() refers to the font in force, so the caller pushes its font before calling. The
    // floor puts the text on a whole pixel row.
    const ImVec2 at(x, std::floor(rowTop + (rowHeight - fontSize()) * 0.5f));
    // Most texts fit: those are drawn as they are, without a shortened copy.
    if (textWidth(text) <= room) drawText(dl, at, colour, text);
    else drawText(dl, at, colour, ellipsizeText(std::string(text), room));
}

}  // namespace

// Draws and handles input in one pass: a click changes the state at once, and whatever was drawn
// before it shows the change on the next pass. The list and the password dialog have separate open
// flags, so either can appear without the other.
void ArenaScreen::drawArenaList(ImVec2 displaySize) {
    const float u = uiScale();
    const ListTexts& texts = listTexts();
    const float W = displaySize.x;
    const float H = displaySize.y;
    const int32_t currentArena = app->session.arena_id;

    // ---- [SECTION] The list window
    if (arenaListOpen) {
        // At scale 1 a display 1280 wide gives the full 680, while one 600 wide gives 580, which
        // leaves 10 on each side.
        const float width = std::min(W - 20.0f * u, 680.0f * u);
        const float height = std::min(H - 140.0f * u, 440.0f * u);
        const ImVec2 min((W - width) * 0.5f, (H - height) * 0.5f);
        const ImVec2 max(min.x + width, min.y + height);
        ImDrawList* dl = beginHudWindow("##arenalist", min, max, !passwordDialogOpen);
        const ImVec2 content = drawHudPanel(dl, min, max, texts.list, 24.0f * u);

        // Only the flag is cleared. The rest of the window is still drawn in this pass, so the
        // begin and end calls stay paired.
        if (hudButton("##listx", ImVec2(max.x - 34.0f * u, min.y + 10.0f * u), ImVec2(20.0f * u, 20.0f * u), "", 4, true))
            arenaListOpen = false;

        ImGui::SetCursorScreenPos(at(content, 8.0f * u, 8.0f * u));
        ImGui::SetNextItemWidth(220.0f * u);
        ImGui::PushStyleColor(ImGuiCol_FrameBg, 0xFF09121B);
        ImGui::PushStyleColor(ImGuiCol_Text, kLabelColour);
        // True when the text was edited. The old page number belonged to the previous matches, so
        // the new ones start from the first page.
        if (ImGui::InputTextWithHint("##listsearch", texts.search, arenaListSearch,
                                     sizeof arenaListSearch))
            arenaListPage = 0;
        ImGui::PopStyleColor(2);

        if (hudButton("##listreload", at(content, 236.0f * u, 8.0f * u), ImVec2(110.0f * u, 18.0f * u),
                      texts.refresh, 3, true))
            loadArenaList();

        // The UI scale is in the inner width already, so the columns scale once with it.
        const float rowLeft = content.x + 8.0f * u;
        const float rowRight = max.x - 14.0f * u;
        // Equals rowRight - rowLeft: 8 units off on the left and 14 on the right.
        const float innerWidth = max.x - content.x - 22.0f * u;
        const float s = innerWidth / 640.0f;
        // kColumns is laid out for a width of 640 and stretched by s. At UI scale 1 an inner width
        // of 960 gives s = 1.5, so the name column starts 4 + 1.5 * 46 = 73 pixels after rowLeft.
        const auto columnX = [&](int column) { return rowLeft + 4.0f * u + s * kColumns[column]; };

        const float bandTop = content.y + 34.0f * u;
        fillGradientV(dl, ImVec2(rowLeft, bandTop), ImVec2(rowRight, bandTop + 16.0f * u), 0xFF10106A, 0xFF04043A);
        pushVerdana(true, 9.0f * u);
        for (int i = 0; i < 5; ++i)
            drawText(dl, ImVec2(columnX(i + 1), bandTop + 2.0f * u), kLabelColour, texts.headers[i]);
        popFont();
        const float rowsTop = bandTop + 18.0f * u;

        // Rebuilt every frame into one buffer, so that drawing the window allocates nothing.
        static thread_local std::vector<int32_t> filtered;
        // The result holds positions in arenaList, not entries. Because it is rebuilt here before
        // the rows are drawn, those positions fit the list as it is now, even after a reload.
        filterArenaList(arenaList, searchText(arenaListSearch), filtered);
        // Rows are 30 units apart, and the lowest 62 units of the window are kept for the bar.
        // With 310 units left at scale 1, 10 rows fit; a very low window still gets one.
        const int32_t rows = std::max(
            static_cast<int32_t>(std::floor((max.y - 62.0f * u - rowsTop) / (30.0f * u))), 1);
        const ArenaListPaging paging = pageArenaList(filtered.size(), rows, arenaListPage);
        // The clamped page is stored back, so a list or filter result that has shrunk cannot leave
        // the window on a page that no longer exists.
        arenaListPage = paging.page;

        // Shown only while there is nothing to list; during a refresh the entries already held
        // stay visible.
        if (arenaListLoading && arenaList.empty()) {
            pushVerdana(false, 10.0f * u);
            drawText(dl, ImVec2(rowLeft + 6.0f * u, rowsTop + 6.0f * u), kLabelColour, texts.loading);
            popFont();
        }

        // Two units less than the row spacing, which leaves a gap between rows.
        const float rowHeight = 28.0f * u;
        const std::size_t first = static_cast<std::size_t>(paging.page) * static_cast<std::size_t>(rows);
        // Stops at the end of the page or of the matches, whichever comes first. With 25 matches
        // and 10 rows, page 2 starts at 20 and draws 5 rows.
        for (std::size_t k = 0; k < static_cast<std::size_t>(rows) && first + k < filtered.size(); ++k) {
            const int32_t index = filtered[first + k];
            const ArenaListEntry& entry = arenaList[static_cast<std::size_t>(index)];
            const bool here = entry.id == currentArena;
            const float top = rowsTop + static_cast<float>(k) * 30.0f * u;
            const ImVec2 rowMin(rowLeft, top);
            const ImVec2 rowMax(rowRight, top + rowHeight);

            char id[32];
            // The widget id is built from the position in arenaList, not from the row on screen,
            // so it stays with its entry when paging or filtering moves the row.
            std::snprintf(id, sizeof id, "##lrow%d", static_cast<int>(index));
            bool hovered = false;
            // The selection is also a position in arenaList, so it survives a change of page or
            // filter, even while its row is out of sight. It is set before the colours are chosen,
            // so a click shows at once.
            if (invisibleButtonAt(id, rowMin, ImVec2(rowMax.x - rowMin.x, rowHeight), &hovered)) arenaListSelected = index;
            const bool selected = index == arenaListSelected;
            // Selected wins over hovered.
            dl->AddRectFilled(rowMin, rowMax, selected ? 0xC80A1E78 : hovered ? 0xB4061446 : 0x9602061E);
            dl->AddRect(rowMin, rowMax, selected ? 0xFF50A0C9 : 0xFF102A5A, 0.0f, 0, 1.0f);
            // The picture ends at 42 of the 46 units its column has, clear of the name.
            if (!entry.imagePath.empty())
                drawImageCover(dl, assetPath(entry.imagePath), ImVec2(rowLeft + 2.0f * u, top + 2.0f * u),
                               ImVec2(rowLeft + s * 42.0f, rowMax.y - 2.0f * u));

            pushVerdana(here, 10.0f * u);
            const float gap = 6.0f * u;
            // This only colours the player count; neither the double click nor the join button
            // below tests it.
            const bool full = entry.playerCount >= entry.maxPlayers;
            // The joined string is a temporary that lives until cell() returns, long enough for
            // the view it is passed as.
            if (here)
                cell(dl, columnX(1), top, rowHeight, columnX(2) - gap - columnX(1), kNameColour, entry.name + texts.here);
            else
                cell(dl, columnX(1), top, rowHeight, columnX(2) - gap - columnX(1), kNameColour, entry.name);
            // The room of a cell ends 6 units before the next column starts, so a long text is
            // shortened and does not run into its neighbour.
            cell(dl, columnX(2), top, rowHeight, columnX(3) - gap - columnX(2), kLabelColour,
                 entry.author.empty() ? std::string_view(kDash) : std::string_view(entry.author));
            cell(dl, columnX(3), top, rowHeight, columnX(4) - gap - columnX(3), kLabelColour,
                 entry.clan.empty() ? std::string_view(kDash) : std::string_view(entry.clan));
            char players[32];
            // Two 32-bit numbers of up to 11 characters, the separator and the terminator need 26
            // bytes, so 32 are enough.
            std::snprintf(players, sizeof players, "%d / %d", static_cast<int>(entry.playerCount),
                          static_cast<int>(entry.maxPlayers));
            cell(dl, columnX(4), top, rowHeight, columnX(5) - gap - columnX(4), full ? kFullColour : kLabelColour,
                 players);
            cell(dl, columnX(5), top, rowHeight, rowRight - gap - columnX(5),
                 entry.passwordRequired ? kPasswordColour : kOpenColour,
                 entry.passwordRequired ? texts.password : texts.open);
            popFont();

            // This path skips the minimum level; the join button checks it.
            if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && !here) {
                // entry is a reference into arenaList; the copy keeps the target independent of
                // that storage while requestSwitch() runs.
                const ArenaListEntry target = entry;
                requestSwitch(target, "");
            }
        }

        const float barY = max.y - 40.0f * u;
        const ImVec2 barButton(30.0f * u, 22.0f * u);
        // The rows above are drawn already, so the new page appears on the next pass.
        if (hudButton("##lprev", ImVec2(content.x + 8.0f * u, barY), barButton, "<", 3, paging.page > 0))
            arenaListPage = paging.page - 1;
        pushVerdana(false, 10.0f * u);
        // Pages count from 0 inside and from 1 on screen.
        drawTextCentered(dl, ImVec2(content.x + 40.0f * u, barY), ImVec2(content.x + 100.0f * u, barY + 22.0f * u),
                         kLabelColour, std::to_string(paging.page + 1) + " / " + std::to_string(paging.pages));
        popFont();
        if (hudButton("##lnext", ImVec2(content.x + 102.0f * u, barY), barButton, ">", 3, paging.page + 1 < paging.pages))
            arenaListPage = paging.page + 1;

        // A selection left beyond a shortened list selects nothing.
        const bool valid = arenaListSelected >= 0 && static_cast<std::size_t>(arenaListSelected) < arenaList.size();
        // Seconds left before another switch is allowed; while above zero, the join button is
        // disabled and shows the countdown as its label.
        const double remaining = switchLockRemaining();
        const bool enabled =
            valid && arenaList[static_cast<std::size_t>(arenaListSelected)].id != currentArena && !switching &&
            !leavePending && !leaveFinishing && !dead && remaining <= 0.0;
        if (hudButton("##ljoin", ImVec2(max.x - 150.0f * u, barY), ImVec2(130.0f * u, 22.0f * u),
                      remaining > 0.0 ? seconds(remaining) : std::string(texts.enter), 3, enabled)) {
            // Indexing without a new check relies on hudButton() reporting no click while enabled
            // is false, since enabled includes valid.
            const ArenaListEntry target = arenaList[static_cast<std::size_t>(arenaListSelected)];
            // The minimum itself is enough: with a minimum of 5, level 5 goes on and level 4 only
            // gets the status text.
            if (app->session.level < target.minLevel)
                arenaListStatus = std::string(texts.minLevel) + std::to_string(target.minLevel) + texts.minLevel2;
            else
                requestSwitch(target, "");
        }

        if (!arenaListStatus.empty()) {
            pushVerdana(false, 10.0f * u);
            // The status sits between the pager and the join button. That space is 300 units less
            // than the distance from content.x to max.x, and the text is cut 10 units shorter
            // still.
            drawTextCentered(dl, ImVec2(content.x + 140.0f * u, barY), ImVec2(max.x - 160.0f * u, barY + 22.0f * u),
                             kStatusColour, ellipsizeText(arenaListStatus, max.x - content.x - 310.0f * u));
            popFont();
        }
        endHudWindow();
    }

    // ---- [SECTION] The password dialog
    if (!passwordDialogOpen) return;
    // The shade is a window of its own over the whole display, ended before the dialog's window
    // begins.
    ImDrawList* dim = beginHudWindow("##pwdim", ImVec2(0.0f, 0.0f), ImVec2(W, H), true);
    dim->AddRectFilled(ImVec2(0.0f, 0.0f), ImVec2(W, H), 0x6E000000);
    endHudWindow();

    const float width = std::min(W - 20.0f * u, 360.0f * u);
    const float height = 150.0f * u;
    const ImVec2 min((W - width) * 0.5f, (H - height) * 0.5f);
    const ImVec2 max(min.x + width, min.y + height);
    ImDrawList* dl = beginHudWindow("##pw", min, max, true);
    const ImVec2 content = drawHudPanel(dl, min, max, texts.pwTitle, 24.0f * u);

    pushVerdana(false, 10.0f * u);
    // An arena without a name is shown by its id.
    const std::string name = passwordTarget.name.empty() ? std::to_string(passwordTarget.id) : passwordTarget.name;
    drawText(dl, at(content, 12.0f * u, 8.0f * u), kLabelColour,
             ellipsizeText(texts.pwFor + name + ":", width - 40.0f * u));
    popFont();

    ImGui::SetCursorScreenPos(at(content, 12.0f * u, 26.0f * u));
    ImGui::SetNextItemWidth(width - 48.0f * u);
    // The focus call applies to the next widget, so it must stand before the input field. It runs
    // only in the frame the window appears; repeated every frame, it would keep pulling the focus
    // back to the field.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    // With this flag the result is true when Enter is pressed, not on each edit.
    const bool entered = ImGui::InputText("##pwin", passwordInput, sizeof passwordInput,
                                          ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);

    if (!passwordError.empty()) {
        pushVerdana(false, 10.0f * u);
        drawText(dl, at(content, 12.0f * u, 50.0f * u), kStatusColour, ellipsizeText(passwordError, width - 24.0f * u));
        popFont();
    }

    // A value here means a password check is under way; until it is gone, neither the button nor
    // Enter starts another.
    const bool checking = passwordCheck.has_value();
    const bool typed = passwordInput[0] != '\0';
    const ImVec2 buttonSize(100.0f * u, 22.0f * u);
    const bool ok = hudButton("##pwok", ImVec2(max.x - 230.0f * u, max.y - 38.0f * u), buttonSize,
                              checking ? texts.checking : texts.enter, 3, !checking && typed);
    // Enter does not pass through the button's enabled state, so the same two conditions are
    // tested again for it.
    if (ok || (entered && typed && !checking)) {
        // The message of the previous attempt goes before the new one starts. The dialog stays
        // open here; in this function only the cancel button closes it.
        passwordError.clear();
        requestSwitch(passwordTarget, std::string(passwordInput));
    }
    if (hudButton("##pwcancel", ImVec2(max.x - 122.0f * u, max.y - 38.0f * u), buttonSize, texts.cancel, 3,
                  true)) {
        passwordDialogOpen = false;
        // Wipes the whole buffer, so the typed password does not reappear when the dialog opens
        // again.
        std::memset(passwordInput, 0, sizeof passwordInput);
        // The check's answer belongs to the dialog: dropped with it (dropping never waits).
        passwordCheck.reset();
        passwordCheckArenaId = 0;
        // Two kinds of cancel: if the player only wanted to switch to another arena, closing the
        // dialog is all, and the current visit goes on. If the password was needed for entry
        // itself, the connection is closed and the main screen requested.
        if (entryPasswordRequired) {
            // The arena itself asked: without its password there is no visit, and nothing to book.
            entryPasswordRequired = false;
            socket.close();
            app->requestScreen(ScreenId::MainFrame);
        }
    }
    // Reached after a cancel as well, since that only changes flags, so the window begun above is
    // always ended.
    endHudWindow();
}
