// The arena's chat (tabs, the log, private messages, blocking by right click),
// the block list window and the name tag.
//
// Names and messages come from the server: they reach the screen only through
// the kit's bounded text functions and never serve as a format string.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/HudWidgets.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Without a background of its own the log lets the chat panel's fill show through.
constexpr ImGuiWindowFlags kChatLogFlags = ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings;

constexpr std::size_t kMaxChatDeque = 100;

// Sizes are scaled but never drop below 6 pixels, so text stays legible at small scales.
float px(float size, float s) { return std::max(size * s, 6.0f); }

// This is the key form of the names in blockedUsers. Inserting and looking up must both use it, or
// a blocked name would not be recognised. Letters outside ASCII are not folded, so names that
// differ only in the case of an umlaut count as different.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string trimmed(const std::string& text) {
    // The cast matters: bytes of UTF-8 letters can be negative as char, and isspace is undefined
    // for such values.
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && space(text[b])) ++b;
    while (e > b && space(text[e - 1])) --e;
    // Text made up only of white space ends with b equal to e and gives an empty string.
    return text.substr(b, e - b);
}

ImU32 scopeColour(const std::string& scope) {
    if (scope == "pn") return 0xFFFF99FF;
    if (scope == "clan") return 0xFFFFDD99;
    return 0xFFCCCCCC;
}

// A close box: gradient, border and a cross of two lines; true on a click.
bool closeBox(const char* id, ImVec2 pos, float side, float borderThickness, float s) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    bool hovered = false;
    // The button is evaluated before painting, because the fill depends on the hover state it
    // reports.
    const bool clicked = invisibleButtonAt(id, pos, ImVec2(side, side), &hovered);
    const ImVec2 max(pos.x + side, pos.y + side);
    fillGradientV(dl, pos, max, hovered ? 0xFF20209A : 0xFF10107A, 0xFF04043A);
    dl->AddRect(pos, max, 0xFF50A0C9, 0.0f, 0, borderThickness);
    const ImVec2 c(pos.x + side * 0.5f, pos.y + side * 0.5f);
    const float arm = 0.22f * side;
    const float t = std::max(1.6f * s, 1.5f);
    dl->AddLine(ImVec2(c.x - arm, c.y - arm), ImVec2(c.x + arm, c.y + arm), 0xFFD8E8F0, t);
    dl->AddLine(ImVec2(c.x - arm, c.y + arm), ImVec2(c.x + arm, c.y - arm), 0xFFD8E8F0, t);
    return clicked;
}

// The block list's add and unblock buttons.
bool blockListButton(const char* id, ImVec2 pos, ImVec2 size, const std::string& label, float s) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    bool hovered = false;
    const bool clicked = invisibleButtonAt(id, pos, size, &hovered);
    const ImVec2 max(pos.x + size.x, pos.y + size.y);
    if (hovered)
        fillGradientV(dl, pos, max, 0xFF142E5A, 0xFF08122E);
    else
        fillGradientV(dl, pos, max, 0xFF10203D, 0xFF070F1D);
    dl->AddRect(pos, max, hovered ? 0xFF00D7FF : 0xFF1A5E7A, 0.0f, 0, std::max(1.5f * s, 1.0f));
    pushFontAt(uiFonts().verdanaBold, px(10.0f, s));
    drawTextCentered(dl, pos, max, hovered ? 0xFFFFFFFF : 0xFF00D7FF, label);
    popFont();
    return clicked;
}

// The text field's look, pushed around an input: 5 colours, 2 style values.
void pushFieldStyle(float s, bool framePadding) {
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0xFF09121B);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0xFF09121B);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0xFF09121B);
    ImGui::PushStyleColor(ImGuiCol_Text, 0xFF9BC8DC);
    ImGui::PushStyleColor(ImGuiCol_Border, 0xFF2A4B6A);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    // Without its own padding the current value is pushed again, so that two style values are on
    // the stack in either case and popFieldStyle can always remove two.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, framePadding ? ImVec2(4.0f * s, 2.0f * s) : ImGui::GetStyle().FramePadding);
}

void popFieldStyle() {
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
}

}  // namespace

// Lines added locally go through here, so that the oldest are dropped once more than 100 are held.
void ArenaScreen::pushChatLine(std::deque<ChatLine>& lines, const ChatLine& line) {
    lines.push_back(line);
    // Local refusal lines never pass the world's limit, so it is kept here too.
    while (lines.size() > kMaxChatDeque) lines.pop_front();
}

// Marking the line as a system line makes it appear in whichever tab is open, so refusals and
// notices are seen from the clan and private tabs too.
void ArenaScreen::addWorldChatLine(const std::string& text) {
    ChatLine line;
    line.text = text;
    line.system = true;
    line.scope = "world";
    pushChatLine(world.chatLines, line);
}

void ArenaScreen::openUsersWindow() {
    usersOpen = true;
    // Cleared before the request goes out, so the flag does not carry over from an earlier list.
    onlineUsersReceived = false;
    socket.send({{"t", "get_users"}});
}

// Handles one submitted text in order: trim it, drop it if empty, run the local command, then
// check what the chosen scope needs and send it. A refusal is answered with a local system line
// and nothing is sent.
void ArenaScreen::submitChat(const std::string& typed) {
    chatFocusRequest = true;  // the field keeps the focus after any submission
    const std::string message = trimmed(typed);
    if (message.empty()) return;
    // The text is trimmed and folded by now, so " /Users " works as well, in any tab.
    if (lowerAscii(message) == "/users") {
        openUsersWindow();
        return;
    }
    // The message starts out with the full text; the private branch below replaces the text where
    // needed and adds the recipient.
    nlohmann::json out = {{"t", "chat"}, {"arena", app->session.arena_id}, {"text", message}, {"scope", chatScope}};
    if (chatScope == "pn") {
        if (message.front() == '@') {
            // For "@Anna hello there" the space is at 5, so the name is the 4 characters "Anna"
            // and the rest is "hello there". Because the name ends at the first space, a name
            // containing spaces cannot be addressed this way.
            const std::size_t space = message.find(' ');
            const std::string name = message.substr(1, space == std::string::npos ? std::string::npos : space - 1);
            const std::string rest = space == std::string::npos ? std::string() : message.substr(space + 1);
            // "@Anna" alone only chooses the recipient for later messages. With a text after the
            // name the message goes to that person and the stored recipient stays as it was.
            if (rest.empty()) {
                pmTarget = name;
                addWorldChatLine(translateKey("arena.pmSet") + name);
                return;
            }
            out["text"] = rest;
            out["to_name"] = name;
        } else if (pmTarget.empty()) {
            // A private message without a recipient is refused here, so one that is sent carries a
            // to_name.
            addWorldChatLine(translateKey("arena.needAt"));
            return;
        } else {
            out["to_name"] = pmTarget;
        }
    } else if (chatScope == "clan" && app->session.clan_id < 1) {
        // A clan id below 1 means the player belongs to no clan.
        addWorldChatLine(translateKey("arena.noClan"));
        return;
    }
    // The input field has been emptied before this point, so after a failed send the notice is the
    // only trace of the message.
    if (!socket.send(out)) addWorldChatLine(translateKey("arena.noConn"));
}

// The order decides: system lines pass before the block list is consulted, and blocked names are
// removed before the tabs are compared. The world tab shows private lines as well and leaves out
// only clan lines, while the clan and private tabs show just their own scope.
bool ArenaScreen::chatLineShown(const ChatLine& line) const {
    if (line.system) return true;
    if (app->session.blockedUsers.count(lowerAscii(line.name)) != 0) return false;
    if (chatScope == "world") return line.scope != "clan";
    return line.scope == chatScope;
}

// Draws the panel from top to bottom: title, buttons, tabs, log, text field. The order matters for
// input, since a tab click changes chatScope before the log is filtered and the hint is chosen,
// and a click on a name changes the scope before the hint is built.
void ArenaScreen::drawChat(ImDrawList*, ImVec2 display) {
    if (hudHidden) return;
    const float s = uiScale();
    const ImVec2 min(display.x - 282.0f * s, 44.0f * s);
    const ImVec2 max(display.x - 2.0f * s, 244.0f * s);
    ImDrawList* dl = beginHudWindow("##hud-chat", min, max, false);
    dl->AddRectFilled(min, max, 0xE0000A28);
    dl->AddRect(min, max, 0xFF153B5E, 0.0f, 0, 2.0f * s);
    fillGradientV(dl, ImVec2(min.x + 2.0f * s, min.y + 2.0f * s), ImVec2(max.x - 2.0f * s, min.y + 20.0f * s), 0xFF000055,
                  0xFF000022);
    pushFontAt(uiFonts().verdanaBold, px(10.0f, s));
    drawShadowText(dl, ImVec2(min.x + 8.0f * s, min.y + 5.0f * s), 0xFF99BBEE, translateKey("arena.chat"));
    popFont();

    if (hudButton("##chatusers", ImVec2(max.x - 114.0f * s, min.y + 4.0f * s), ImVec2(60.0f * s, 14.0f * s),
                  translateKey("arena.players"), 3, true))
        openUsersWindow();
    if (hudButton("##chatblock", ImVec2(max.x - 52.0f * s, min.y + 4.0f * s), ImVec2(48.0f * s, 14.0f * s),
                  translateKey("arena.block"), 3, true))
        blockListOpen = true;

    // Tabs.
    dl->AddRectFilled(ImVec2(min.x + 2.0f * s, min.y + 22.0f * s), ImVec2(max.x - 2.0f * s, min.y + 39.0f * s),
                      0xB2000612);
    static const char* const kScopes[3] = {"world", "clan", "pn"};
    static const char* const kTabKeys[3] = {"arena.tabWorld", "arena.tabClan", "arena.tabPn"};
    for (int i = 0; i < 3; ++i) {
        const ImVec2 pos(min.x + 4.0f * s + static_cast<float>(i) * 53.0f * s, min.y + 23.0f * s);
        const ImVec2 end(pos.x + 50.0f * s, pos.y + 15.0f * s);
        const std::string id = std::string("##chattab") + kScopes[i];
        bool hovered = false;
        if (invisibleButtonAt(id.c_str(), pos, ImVec2(50.0f * s, 15.0f * s), &hovered)) chatScope = kScopes[i];
        const bool selected = chatScope == kScopes[i];
        if (selected)
            fillGradientV(dl, pos, end, 0xFF28507A, 0xFF10203A);
        else
            fillGradientV(dl, pos, end, 0xFF18304A, 0xFF081424);
        dl->AddRect(pos, end, selected ? 0xFF50A0C9 : 0xFF224A6A);
        pushFontAt(uiFonts().verdanaBold, px(9.0f, s));
        drawShadowTextCentered(dl, pos, end, hovered || selected ? 0xFFD0E8F0 : 0xFF9BC8DC, translateKey(kTabKeys[i]));
        popFont();
    }

    // The log.
    ImGui::SetCursorScreenPos(ImVec2(min.x + 4.0f * s, min.y + 43.0f * s));
    // These values are pushed before the child window opens so that its scroll bar uses them, and
    // they are popped only after it has ended.
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 6.0f * s);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3.0f * s, s));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, 0x3C000000);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, 0xFF2A4B6A);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, 0xFF2A4B6A);
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, 0xFF2A4B6A);
    // The panel is 280 by 200 units; less the side margins, the 43 units above and the 24 below
    // for the text field, the log gets 272 by 133.
    const ImVec2 logSize(max.x - min.x - 8.0f * s, max.y - min.y - 24.0f * s - 43.0f * s);
    ImGui::BeginChild("##chatlog", logSize, false, kChatLogFlags);
    pushFontAt(uiFonts().verdana, px(10.0f, s));
    // Collects names blocked during the loop, because the notice about them must not be added
    // while the lines are being walked.
    std::vector<std::string> blockedNow;
    const std::string systemName = std::string(translateKey("arena.system")) + ":";
    int row = 0;
    for (const ChatLine& line : world.chatLines) {
        if (!chatLineShown(line)) continue;
        // The number keeps the rows apart for ImGui even when the same person has written several
        // of them.
        ImGui::PushID(row++);
        const ImU32 nameColour = line.system ? 0xFF66CCFF : parseHexColor(line.nameColor, 0xFF99BBEE);
        ImGui::PushStyleColor(ImGuiCol_Text, nameColour);
        textBlock(line.system ? systemName : line.name + ":");
        ImGui::PopStyleColor();
        // The hover test refers to the item drawn last, the name, so it has to come before the
        // message text. System lines have no sender to write to or block.
        if (!line.system && ImGui::IsItemHovered()) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            ImGui::BeginTooltip();
            // The name is an argument here, never part of a format.
            textBlock("Links: PN an " + line.name + "  \xC2\xB7  Rechts: blockieren");
            ImGui::EndTooltip();
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
                pmTarget = line.name;
                chatScope = "pn";
            } else if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
                // Later lines of this sender are left out within this same frame; those already
                // drawn above disappear with the next one.
                app->session.blockedUsers.insert(lowerAscii(line.name));
                blockedNow.push_back(line.name);
            }
        }
        ImGui::SameLine();
        // The content edge is relative to the window, so the window position is added before the
        // cursor's screen position is taken off. The lower limit of 1 keeps the wrap width
        // positive when a long name has used up the row.
        const float wrap = std::max(ImGui::GetContentRegionMax().x + ImGui::GetWindowPos().x - ImGui::GetCursorScreenPos().x, 1.0f);
        ImGui::PushStyleColor(ImGuiCol_Text, scopeColour(line.scope));
        wrappedTextBlock(line.text, wrap, line.rows);
        ImGui::PopStyleColor();
        ImGui::PopID();
    }
    popFont();
    // Appended after the loop: the deque is not changed while it is walked.
    for (const std::string& name : blockedNow) addWorldChatLine(name + " wurde blockiert.");
    if (world.chatLines.size() != chatLinesAtScroll) {
        chatLinesAtScroll = world.chatLines.size();
        // Placed after the last line and before the child ends, this scrolls so that the end of
        // the log sits at the bottom edge.
        ImGui::SetScrollHereY(1.0f);
    }
    ImGui::EndChild();
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);

    // The text field.
    std::string hint;
    if (chatScope == "pn")
        hint = pmTarget.empty() ? translateKey("arena.msgAt") : "@" + pmTarget + " " + translateKey("arena.msg");
    else if (chatScope == "clan")
        hint = translateKey("arena.msgClan");
    else
        hint = translateKey("arena.msg");
    // The hint may contain a player's name that came from the server, so its length is bounded
    // before it is handed to ImGui.
    hint = shownText(hint, 512);
    ImGui::SetCursorScreenPos(ImVec2(min.x + 4.0f * s, max.y - 21.0f * s));
    pushFontAt(uiFonts().verdana, px(10.0f, s));
    pushFieldStyle(s, true);
    ImGui::SetNextItemWidth(max.x - min.x - 8.0f * s);
    // The focus call applies to the next widget, so it must stand directly before the input. The
    // flag is cleared so that the focus is taken once and not held in every frame.
    if (chatFocusRequest) {
        ImGui::SetKeyboardFocusHere();
        chatFocusRequest = false;
    }
    const bool entered = ImGui::InputTextWithHint("##chatin", hint.c_str(), chatInput, sizeof chatInput,
                                                  ImGuiInputTextFlags_EnterReturnsTrue);
    // Refers to the item drawn last, so no other widget may come between the input and this line.
    const bool active = ImGui::IsItemActive();
    chatTyping = active;
    popFieldStyle();
    popFont();
    const ImGuiIO& io = ImGui::GetIO();
    const bool enterPressed = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                              ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
    // Enter opens the chat from the game, but not while another text field is being typed into.
    // The frame in which a message was entered is left out, since submitChat asks for the focus
    // itself.
    if (!active && !entered && !io.WantTextInput && enterPressed) chatFocusRequest = true;
    if (entered) {
        // The text is copied before the buffer is emptied, because submitChat needs it afterwards.
        const std::string typed = chatInput;
        chatInput[0] = '\0';
        submitChat(typed);
    }
    endHudWindow();
}

// Edits the session's block list directly: names typed here and names blocked from the chat log
// share one set, and chatLineShown reads it for each line.
void ArenaScreen::drawBlockList(ImDrawList*, ImVec2 display) {
    const float s = uiScale();
    const ImVec2 size(std::min(display.x - 20.0f * s, 320.0f * s), std::min(display.y - 140.0f * s, 340.0f * s));
    const ImVec2 min((display.x - size.x) * 0.5f, (display.y - size.y) * 0.5f);
    const ImVec2 max(min.x + size.x, min.y + size.y);
    ImDrawList* dl = beginHudWindow("##blocklist", min, max, true);
    const ImVec2 origin = drawHudPanel(dl, min, max, translateKey("arena.blockList"), 24.0f * s);
    if (closeBox("##blockx", ImVec2(max.x - 34.0f * s, min.y + 10.0f * s), 20.0f * s, 1.0f, s)) blockListOpen = false;

    // The set is sorted and holds a name once, so blocking someone twice changes nothing and the
    // rows appear in byte order, not in the order of blocking.
    std::set<std::string>& blocked = app->session.blockedUsers;
    ImGui::SetCursorScreenPos(ImVec2(origin.x + 8.0f * s, origin.y + 8.0f * s));
    pushFontAt(uiFonts().verdana, px(10.0f, s));
    // The field keeps ImGui's current padding here, unlike the chat's text field.
    pushFieldStyle(s, false);
    ImGui::SetNextItemWidth(size.x - 120.0f * s);
    const std::string hint = translateKey("arena.namePh");
    const bool entered = ImGui::InputTextWithHint("##blockadd", hint.c_str(), blockInput, sizeof blockInput,
                                                  ImGuiInputTextFlags_EnterReturnsTrue);
    popFieldStyle();
    popFont();
    const bool add = blockListButton("##blockaddbtn", ImVec2(max.x - 100.0f * s, origin.y + 8.0f * s),
                                     ImVec2(80.0f * s, 18.0f * s), translateKey("arena.block"), s);
    // The button and the Enter key do the same, and an empty field is ignored.
    if ((add || entered) && blockInput[0] != '\0') {
        // Typed names are kept as typed, spaces and all; only the letter case goes.
        blocked.insert(lowerAscii(blockInput));
        blockInput[0] = '\0';
    }

    pushFontAt(uiFonts().verdana, px(10.0f, s));
    if (blocked.empty()) {
        drawText(dl, ImVec2(origin.x + 10.0f * s, origin.y + 34.0f * s), 0xFF6080A0, translateKey("arena.nobody"));
    } else {
        // The name is copied and erased only after the loop. Erasing inside it would invalidate
        // the iterator and the reference the loop is still using.
        std::string unblock;
        bool unblockClicked = false;
        int index = 0;
        for (const std::string& name : blocked) {
            const float y = origin.y + 34.0f * s + static_cast<float>(index) * 20.0f * s;
            // Rows are 20 units apart, and the list ends before a row would start within the last
            // 30 units of the window.
            if (y > max.y - 30.0f * s) break;
            drawShadowText(dl, ImVec2(origin.x + 10.0f * s, y + s), 0xFFD8E8F0, name);
            const std::string id = "##unb" + std::to_string(index);
            if (blockListButton(id.c_str(), ImVec2(max.x - 100.0f * s, y), ImVec2(80.0f * s, 16.0f * s),
                                translateKey("arena.unblock"), s)) {
                unblock = name;
                unblockClicked = true;
            }
            ++index;
        }
        if (unblockClicked) blocked.erase(unblock);
    }
    popFont();
    endHudWindow();
}

// Shows the player's name, with the level below it if there is one, in a frame sized to fit the
// text. The texts are therefore measured before the window is opened and drawn in a second pass
// with the same fonts.
void ArenaScreen::drawNameTag(ImDrawList*, ImVec2 display) {
    if (!nameTagShown || arenaName.empty() || hudHidden) return;
    const float s = uiScale();
    pushFontAt(uiFonts().verdanaBold, px(11.0f, s));
    const float nameWidth = textWidth(arenaName);
    const float nameHeight = fontSize();
    popFont();
    float labelWidth = 0.0f;
    if (!levelLabel.empty()) {
        pushFontAt(uiFonts().verdana, px(10.0f, s));
        labelWidth = textWidth(levelLabel);
        popFont();
    }
    // The 46 units added to the wider text cover the frame, the margins and the close box. At
    // scale 1 a text of 100 gives a width of 146 and a text of 60 is raised to 130. The limit of
    // 40 percent of the display is applied last and wins over that minimum.
    const float width = std::min(std::max(std::max(nameWidth, labelWidth) + 46.0f * s, 130.0f * s), 0.4f * display.x);
    const float height = (levelLabel.empty() ? 50.0f : 62.0f) * s;
    const ImVec2 min(124.0f * s, 78.0f * s);
    const ImVec2 max(min.x + width, min.y + height);
    ImDrawList* dl = beginHudWindow("##hud-name", min, max, false);
    dl->AddRectFilledMultiColor(min, max, 0xFF68B0D4, 0xFF50A0C9, 0xFF14698B, 0xFF2878A0);
    const ImVec2 innerMin(min.x + 3.0f * s, min.y + 3.0f * s);
    const ImVec2 innerMax(max.x - 3.0f * s, max.y - 3.0f * s);
    dl->AddRectFilled(innerMin, innerMax, 0xFF08084A);
    // Keeps 34 units free on the right for the close box; text beyond that is shortened.
    const float textRoom = innerMax.x - innerMin.x - 34.0f * s;

    pushFontAt(uiFonts().verdanaBold, px(11.0f, s));
    // With a level label the name moves up to a fixed offset to make room for the second line;
    // alone it is centred vertically.
    const float nameY =
        levelLabel.empty() ? innerMin.y + (innerMax.y - innerMin.y - nameHeight) * 0.5f : innerMin.y + 6.0f * s;
    drawShadowText(dl, ImVec2(innerMin.x + 6.0f * s, nameY), 0xFFD8E8F0, ellipsizeText(arenaName, textRoom));
    popFont();
    if (!levelLabel.empty()) {
        pushFontAt(uiFonts().verdana, px(10.0f, s));
        drawText(dl, ImVec2(innerMin.x + 6.0f * s, nameY + nameHeight + 2.0f * s), 0xFF9BC8DC,
                 ellipsizeText(levelLabel, textRoom));
        popFont();
    }
    const float box = 22.0f * s;
    // Closing clears only the flag tested at the top, so the name and the level label are kept.
    if (closeBox("##namex", ImVec2(innerMax.x - 26.0f * s, innerMin.y + (innerMax.y - innerMin.y - box) * 0.5f), box, 1.0f,
                 s))
        nameTagShown = false;
    endHudWindow();
}
