// The arena's chat, block list and name tag, headless on the test clock,
// against the arena stand-in: what a submission sends or refuses, which lines
// each tab shows, blocking by right click and by hand, and the log's bound.
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "arena/core/JsonReaders.h"
#include "tests/arena/ArenaTestSupport.h"
#include "tests/arena/HudTestSupport.h"
#include "tests/standin/ArenaReactions.h"
#include "tests/support/PageHarness.h"
#include "ui/Draw.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::RecordedText;
using testing_support::TextRecorder;
using json = nlohmann::json;

// Drives a real ArenaScreen frame by frame and checks three things: the messages it sends over its
// connection, the lines it keeps in world.chatLines, and the text it draws. Most tests start with
// joinedChat, which leaves a joined screen with an open chat and an empty log. They then submit
// text directly, type it through ImGui, or place lines in the log by hand. Drawing is checked by a
// TextRecorder created before the frame it should record. Blocked names sit in app.session and the
// sent messages pile up per connection, so a test compares counts or sets its own starting state.
ChatLine chatLineOf(const std::string& name, const std::string& text, const std::string& scope, bool system = false) {
    ChatLine line;
    line.name = name;
    line.text = text;
    line.scope = scope;
    line.system = system;
    // Player lines get a sender id that is not zero and system lines get 0, so the two kinds
    // differ in the id as well as in the flag.
    line.senderId = system ? 0 : 11;
    return line;
}

class HudChat : public arena_test::ArenaFixture {
protected:
    // Enters arena 7, waits until the join is complete and then empties the log, so lines that
    // arrived during the join cannot upset a test's counts. The connection number must be stored
    // in link before sentNow is used.
    ArenaScreen& joinedChat() {
        enter(7);
        link = upgradedConnection();
        EXPECT_TRUE(framesUntil([&] { return screen->joined; }));
        screen->world.chatLines.clear();
        screen->chatOpen = true;
        return *screen;
    }

    // Returns everything of this type sent on the link so far, not just what is new since the last
    // call. Callers that submit more than once therefore compare against an earlier count.
    std::vector<json> sentNow(const std::string& type) { return sentBeforeMarker(link, type); }

    // The draw list and the display size are fetched inside the lambda, so they belong to the
    // frame that is being drawn.
    void chatFrame() {
        ui.frame([&] { screen->drawChat(ImGui::GetForegroundDrawList(), ImGui::GetIO().DisplaySize); });
    }
    void blockListFrame() {
        ui.frame([&] { screen->drawBlockList(ImGui::GetForegroundDrawList(), ImGui::GetIO().DisplaySize); });
    }

    std::vector<std::string> shownTexts(const TextRecorder& texts) const {
        std::vector<std::string> out;
        for (const RecordedText& t : texts.texts()) out.emplace_back(t.text);
        return out;
    }

    // Number of the screen's connection on the arena server; it means nothing until joinedChat has
    // set it.
    int link = 0;
};

// Runs all cases on one screen, so every field a case may change is set again before each
// submission. The chat and get_users counts cannot be reset and are compared with their values
// from just before.
TEST_F(HudChat, ASubmissionSendsOrRefusesByScopeTargetAndClan) {
    struct Case {
        const char* name;
        const char* scope;
        // The private message target before the submission; together with targetAfter it shows
        // whether the typed text changed it.
        const char* targetBefore;
        // Zero stands for a player without a clan, which turns a clan message into a local
        // refusal.
        int64_t clanId;
        const char* typed;
        std::optional<json> chat;  // the chat message sent, if any
        bool users;                // get_users sent and the users window opened
        const char* localLine;     // the local system line added, or null
        const char* targetAfter;
    };
    // The pairs around "@Bob" show the rule for private messages. With text after the name, "hi
    // there" goes to Bob and the stored target stays Anna. With the name alone nothing is sent and
    // Bob becomes the target. Plain text uses the stored target and is refused when there is none.
    // The users command works in any case of letters, with spaces around it, and in the private
    // tab too.
    const std::vector<Case> cases = {
        {"world", "world", "", 77, "hallo", json{{"t", "chat"}, {"arena", 7}, {"text", "hallo"}, {"scope", "world"}}, false,
         nullptr, ""},
        {"trimmed", "world", "", 77, "  hallo \t", json{{"t", "chat"}, {"arena", 7}, {"text", "hallo"}, {"scope", "world"}},
         false, nullptr, ""},
        {"empty", "world", "", 77, "   ", std::nullopt, false, nullptr, ""},
        {"users in capitals", "world", "", 77, "/USERS", std::nullopt, true, nullptr, ""},
        {"users in the pn tab", "pn", "Anna", 77, " /Users ", std::nullopt, true, nullptr, "Anna"},
        {"at name and greeting", "pn", "Anna", 77, "@Bob hi there",
         json{{"t", "chat"}, {"arena", 7}, {"text", "hi there"}, {"scope", "pn"}, {"to_name", "Bob"}}, false, nullptr,
         "Anna"},
        {"at name alone", "pn", "Anna", 77, "@Bob", std::nullopt, false, "Empf\xC3\xA4nger gesetzt: @Bob", "Bob"},
        {"needs an at", "pn", "", 77, "hi", std::nullopt, false, "Bitte mit @Name beginnen", ""},
        {"to the target", "pn", "Anna", 77, "hi",
         json{{"t", "chat"}, {"arena", 7}, {"text", "hi"}, {"scope", "pn"}, {"to_name", "Anna"}}, false, nullptr, "Anna"},
        {"no clan", "clan", "", 0, "hi clan", std::nullopt, false, "Du bist in keinem Clan", ""},
        {"clan", "clan", "", 77, "hi clan", json{{"t", "chat"}, {"arena", 7}, {"text", "hi clan"}, {"scope", "clan"}},
         false, nullptr, ""},
    };
    ArenaScreen& s = joinedChat();
    for (const Case& c : cases) {
        const std::size_t chatsBefore = sentNow("chat").size();
        const std::size_t usersBefore = sentNow("get_users").size();
        s.world.chatLines.clear();
        s.chatScope = c.scope;
        s.pmTarget = c.targetBefore;
        s.usersOpen = false;
        // Starts as true so that the check below can see the users command clear it, which marks
        // the old list as outdated until a new one arrives.
        s.onlineUsersReceived = true;
        // Cleared first, so a true value afterwards can only come from this submission.
        s.chatFocusRequest = false;
        app.session.clan_id = c.clanId;
        s.submitChat(c.typed);
        const std::vector<json> chats = sentNow("chat");
        if (c.chat) {
            // Stops here if nothing was sent, because back() on an empty list would be undefined.
            ASSERT_EQ(chats.size(), chatsBefore + 1) << c.name;
            // Compares the whole object, so an extra key such as a to_name on a world message
            // fails as well.
            EXPECT_EQ(chats.back(), *c.chat) << c.name;
        } else {
            EXPECT_EQ(chats.size(), chatsBefore) << c.name;
        }
        EXPECT_EQ(sentNow("get_users").size(), usersBefore + (c.users ? 1 : 0)) << c.name;
        EXPECT_EQ(s.usersOpen, c.users) << c.name;
        if (c.users) {
            EXPECT_FALSE(s.onlineUsersReceived) << c.name;
        }
        if (c.localLine != nullptr) {
            ASSERT_EQ(s.world.chatLines.size(), 1u) << c.name;
            EXPECT_EQ(s.world.chatLines.back().text, c.localLine) << c.name;
            EXPECT_TRUE(s.world.chatLines.back().system) << c.name;
            // Local refusals carry the world scope even when the text was submitted in the private
            // or clan tab. They still show there, because a system line appears in every tab.
            EXPECT_EQ(s.world.chatLines.back().scope, "world") << c.name;
        } else {
            EXPECT_TRUE(s.world.chatLines.empty()) << c.name;
        }
        EXPECT_EQ(s.pmTarget, c.targetAfter) << c.name;
        // Holds for refused and blank submissions too, so a player can go on typing after any of
        // them.
        EXPECT_TRUE(s.chatFocusRequest) << c.name << ": the field keeps the focus";
    }
}

// With the socket closed the text is not dropped silently: the log gets exactly one system line
// instead of the message.
TEST_F(HudChat, WithoutALinkASubmissionSaysSo) {
    ArenaScreen& s = joinedChat();
    s.socket.close();
    s.submitChat("hallo");
    ASSERT_EQ(s.world.chatLines.size(), 1u);
    EXPECT_EQ(s.world.chatLines.back().text, "Keine Verbindung zum Server.");
    EXPECT_TRUE(s.world.chatLines.back().system);
}

// Goes through the keyboard path that submitChat alone skips: the first Enter focuses the field,
// the typed letters land in chatInput, and the second Enter submits and empties it.
TEST_F(HudChat, TypedAndEnteredInTheFieldTheMessageGoesOut) {
    ArenaScreen& s = joinedChat();
    // Enter with nothing active focuses the field.
    ui.pressKey(ImGuiKey_Enter, [&] { screen->drawChat(nullptr, ImGui::GetIO().DisplaySize); });
    // Two more frames give the focus request time to turn into an active field before chatTyping
    // is read.
    chatFrame();
    chatFrame();
    EXPECT_TRUE(s.chatTyping) << "Enter should have focused the chat's field";
    ui.type("hallo", [&] { screen->drawChat(nullptr, ImGui::GetIO().DisplaySize); });
    EXPECT_STREQ(s.chatInput, "hallo");
    ui.pressKey(ImGuiKey_Enter, [&] { screen->drawChat(nullptr, ImGui::GetIO().DisplaySize); });
    EXPECT_STREQ(s.chatInput, "");
    // Exactly one message may exist here; the Enter that only focused the field must not have sent
    // one.
    const std::vector<json> chats = sentNow("chat");
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0]["text"], "hallo");
    EXPECT_EQ(chats[0]["scope"], "world");
    chatFrame();
    chatFrame();
    EXPECT_TRUE(s.chatTyping) << "the field keeps the focus after sending";
}

// Private lines also show in the world tab, while clan lines show only in their own. System lines
// show in all three, whoever's name they carry.
TEST_F(HudChat, EachTabShowsItsLinesAndBlockedPlayersNowhere) {
    ArenaScreen& s = joinedChat();
    // Blocked names are stored in lower case. The lines below spell the name as TROLL, Troll and
    // troll, so a comparison that respects case would let some of them through.
    app.session.blockedUsers = {"troll"};
    s.world.chatLines = {chatLineOf("Ann", "world-line", "world"), chatLineOf("Cid", "clan-line", "clan"),
                         chatLineOf("Pia", "pn-line", "pn"), chatLineOf("TROLL", "troll-line", "world"),
                         chatLineOf("Troll", "troll-clan-line", "clan"), chatLineOf("troll", "troll-pn-line", "pn"),
                         chatLineOf("Troll", "system-line", "clan", true)};
    struct Case {
        const char* scope;
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
    };
    const std::vector<Case> cases = {
        {"world", {"world-line", "pn-line", "system-line"}, {"clan-line", "troll-line", "troll-clan-line", "troll-pn-line"}},
        {"clan", {"clan-line", "system-line"}, {"world-line", "pn-line", "troll-line", "troll-clan-line", "troll-pn-line"}},
        {"pn", {"pn-line", "system-line"}, {"world-line", "clan-line", "troll-line", "troll-clan-line", "troll-pn-line"}},
    };
    for (const Case& c : cases) {
        s.chatScope = c.scope;
        // A fresh recorder for each tab, so text drawn for the previous tab cannot satisfy this
        // one's checks.
        TextRecorder texts;
        chatFrame();
        for (const std::string& line : c.shown) EXPECT_TRUE(texts.shows(line)) << c.scope << " hides " << line;
        for (const std::string& line : c.hidden) EXPECT_EQ(texts.find(line), nullptr) << c.scope << " shows " << line;
        // The system line was given the name Troll, yet it is drawn under the label System, which
        // is why the block does not touch it.
        EXPECT_TRUE(texts.shows("System:")) << c.scope;
    }

    // A new arena keeps the blocked names: they live in the session.
    enter(8);
    // Read again from the fixture's pointer, since s refers to the screen from before the second
    // enter.
    ArenaScreen& next = *screen;
    next.world.chatLines = {chatLineOf("Troll", "troll-again", "world"), chatLineOf("Ann", "ann-again", "world")};
    TextRecorder texts;
    chatFrame();
    EXPECT_EQ(texts.find("troll-again"), nullptr);
    EXPECT_TRUE(texts.shows("ann-again"));
}

TEST_F(HudChat, ANameClickedLeftAddressesItRightBlocksIt) {
    ArenaScreen& s = joinedChat();
    s.world.chatLines = {chatLineOf("Bob", "hello", "world"), chatLineOf("Eve", "hey", "world")};
    // Draws a frame to learn where the name stands and returns a point three pixels inside its
    // text. If the name is not drawn, the check fails and the point returned is the one ImGui
    // takes for no mouse at all, so the click hits nothing.
    const auto nameAt = [&](const std::string& name) {
        TextRecorder texts;
        chatFrame();
        const RecordedText* t = texts.find(name + ":");
        EXPECT_NE(t, nullptr) << name;
        return t == nullptr ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(t->min.x + 3.0f, t->min.y + 3.0f);
    };
    ui.click(nameAt("Bob"), [&] { screen->drawChat(nullptr, ImGui::GetIO().DisplaySize); });
    EXPECT_EQ(s.pmTarget, "Bob");
    EXPECT_EQ(s.chatScope, "pn");

    // The left click has just switched to the private tab, where Eve's world line is not drawn and
    // could not be clicked.
    s.chatScope = "world";
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = nameAt("Eve");
    // Index 1 is ImGui's right button. It is held for one drawn frame and released in the next, so
    // the screen sees a full click.
    io.MouseDown[1] = true;
    chatFrame();
    io.MouseDown[1] = false;
    chatFrame();
    // The stored name is in lower case, while the notice below keeps the spelling of the chat
    // line.
    EXPECT_EQ(app.session.blockedUsers, (std::set<std::string>{"eve"}));
    ASSERT_FALSE(s.world.chatLines.empty());
    EXPECT_EQ(s.world.chatLines.back().text, "Eve wurde blockiert.");
    EXPECT_TRUE(s.world.chatLines.back().system);
    // Takes the mouse away before the last frame, so no hover tooltip mixes with the text being
    // checked.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    TextRecorder texts;
    chatFrame();
    EXPECT_EQ(texts.find("hey"), nullptr);
    EXPECT_TRUE(texts.shows("Eve wurde blockiert."));
}

// A name comes from other players and may hold percent signs. Passed as the format of a
// printf-style call, this one would read arguments that do not exist; passed as plain data, it
// appears letter for letter.
TEST_F(HudChat, ANameNeverActsAsAFormatInItsTooltip) {
    ArenaScreen& s = joinedChat();
    const std::string name = "%s%n%d%%";
    s.world.chatLines = {chatLineOf(name, "hello", "world")};
    TextRecorder first;
    chatFrame();
    const RecordedText* at = first.find(name + ":");
    ASSERT_NE(at, nullptr);
    // The first frame only finds the name's position; the tooltip can appear in the next one, once
    // the mouse rests on it.
    ImGui::GetIO().MousePos = ImVec2(at->min.x + 3.0f, at->min.y + 3.0f);
    TextRecorder texts;
    chatFrame();
    EXPECT_TRUE(texts.find("Links: PN an " + name + "  \xC2\xB7  Rechts: blockieren") != nullptr);
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

// The oldest lines go first: of 150 lines numbered from 0, the first 50 are dropped, which leaves
// 50 to 149.
TEST_F(HudChat, LocalLinesKeepTheLogAtAHundred) {
    ArenaScreen& s = joinedChat();
    for (int i = 0; i < 150; ++i) s.addWorldChatLine("refusal " + std::to_string(i));
    ASSERT_EQ(s.world.chatLines.size(), 100u);
    EXPECT_EQ(s.world.chatLines.front().text, "refusal 50");
    EXPECT_EQ(s.world.chatLines.back().text, "refusal 149");
}

// A server line of 64 KB is kept at the chat's bound and wrapped once: the
// frames after the first draw the rows the first one made, within the log.
TEST_F(HudChat, ALongServerLineIsKeptShortAndWrappedOnce) {
    ArenaScreen& s = joinedChat();
    std::string text;
    // Each word starts with "wort" and a wrap falls between words, so every drawn row can be
    // recognised by that beginning.
    for (int i = 0; text.size() < 64 * 1024; ++i) text += "wort" + std::to_string(i) + " ";
    // Handed straight to the world, as a message from the server would be, without waiting for the
    // socket.
    s.world.applyMessage(json{{"t", "chat"}, {"id", 11}, {"name", "Brutus"}, {"text", text}}, app.session.user_id);
    ASSERT_EQ(s.world.chatLines.size(), 1u);
    // Stays valid through the frames below because no line is added to the log after this.
    const ChatLine& line = s.world.chatLines.front();
    // The kept text may pass the bound by three bytes at most. The next check stops eight bytes
    // before the bound, so it compares only text well clear of the cut.
    EXPECT_LE(line.text.size(), kMaxLineBytes + 3);
    EXPECT_TRUE(text.starts_with(line.text.substr(0, kMaxLineBytes - 8)));

    TextRecorder first;
    chatFrame();
    const ImGuiWindow* log = ImGui::FindWindowByName("##hud-chat");
    ASSERT_NE(log, nullptr);
    std::size_t rowsDrawn = 0;
    for (const RecordedText& t : first.texts())
        if (t.text.starts_with("wort")) {
            ++rowsDrawn;
            EXPECT_LE(t.max.x, log->Pos.x + log->Size.x) << t.text;
        }
    ASSERT_GT(rowsDrawn, 1u) << "wrapped into rows";
    ASSERT_GT(line.rows.rows.size(), rowsDrawn) << "the rows below the log's bottom are not drawn";

    // The kept rows are what later frames draw: every row made the first one, every row drawn shows it.
    chatFrame();
    // The rows can be written through a const line because they are a cache filled while drawing,
    // not part of the message itself.
    std::vector<std::pair<uint32_t, uint32_t>>& rows = line.rows.rows;
    // Falsifies the cache on purpose. A frame that uses it draws the first row again and again; a
    // frame that wraps anew would bring back the differing rows.
    std::fill(rows.begin(), rows.end(), rows.front());
    // A row is a pair of byte offsets, start and end, into the line's text; it holds no copy of
    // the words.
    const std::string firstRow = line.text.substr(rows.front().first, rows.front().second - rows.front().first);
    TextRecorder later;
    chatFrame();
    std::size_t rowsLater = 0;
    for (const RecordedText& t : later.texts())
        if (t.text.starts_with("wort")) {
            ++rowsLater;
            EXPECT_EQ(t.text, firstRow) << "the line was wrapped again in a later frame";
        }
    EXPECT_GT(rowsLater, 1u);
}

// Covers the list by hand from empty to overfull: add a name, unblock it, then fill in more names
// than the window can hold.
TEST_F(HudChat, TheBlockListKeepsTypedSpacesUnblocksAndShowsOnlyRowsThatFit) {
    ArenaScreen& s = joinedChat();
    app.session.blockedUsers.clear();
    s.blockListOpen = true;
    {
        TextRecorder texts;
        blockListFrame();
        EXPECT_TRUE(texts.shows("Niemand blockiert."));
    }
    const auto draw = [&] { screen->drawBlockList(nullptr, ImGui::GetIO().DisplaySize); };
    ASSERT_TRUE(arena_test::clickInWindow(ui, "##blocklist", "##blockadd", draw));
    ui.type("  Evil Guy ", draw);
    ui.pressKey(ImGuiKey_Enter, draw);
    // The name is put in lower case, but its two leading spaces and the trailing one stay, unlike
    // a chat submission, which is trimmed.
    EXPECT_EQ(app.session.blockedUsers, (std::set<std::string>{"  evil guy "}));
    // The buffer is a static member, shared by all screens, so text left in it would show up again
    // in the next one.
    EXPECT_STREQ(ArenaHudState::blockInput, "");

    ASSERT_TRUE(ui.clickButton("##blocklist", "##unb0", draw, 0xFF10203D, 0xFF070F1D));
    EXPECT_TRUE(app.session.blockedUsers.empty());

    // Numbers from 100 to 139 all have three digits, so the set's alphabetical order is also the
    // numerical one and name100 comes first.
    for (int i = 0; i < 40; ++i) app.session.blockedUsers.insert("name" + std::to_string(100 + i));
    TextRecorder texts;
    blockListFrame();
    const ImGuiWindow* w = ImGui::FindWindowByName("##blocklist");
    ASSERT_NE(w, nullptr);
    const float bottom = w->Pos.y + w->Size.y;
    // Each row's name lies one pixel below the row's top, in its own colour.
    std::vector<float> rows;
    for (const RecordedText& t : texts.texts())
        if (t.colour == 0xFFD8E8F0 && t.text.starts_with("name")) rows.push_back(t.min.y - 1.0f);
    // At least two rows are needed to measure their distance, and fewer than forty prove that some
    // were left out.
    ASSERT_GE(rows.size(), 2u);
    ASSERT_LT(rows.size(), 40u);
    EXPECT_FLOAT_EQ(rows[1] - rows[0], 20.0f);
    // Together with the next line this pins the last row: its top is within the limit 30 pixels
    // above the window's bottom, and one more row of 20 would pass it. With a bottom at 500, the
    // last top lies above 450 and at most at 470.
    EXPECT_LE(rows.back(), bottom - 30.0f);
    EXPECT_GT(rows.back() + 20.0f, bottom - 30.0f);
    EXPECT_TRUE(texts.shows("name100"));
    EXPECT_EQ(texts.find("name139"), nullptr);
}

TEST_F(HudChat, TheNameTagShortensLongNamesAndItsCloseBoxHidesItForGood) {
    ArenaScreen& s = joinedChat();
    // Far wider than the tag may become, so the width must stop at its limit of 0.4 times the 1920
    // pixel display, which is 768.
    s.arenaName = std::string(300, 'W');
    s.levelLabel = "Stufe 3";
    const auto draw = [&] { screen->drawNameTag(nullptr, ImGui::GetIO().DisplaySize); };
    TextRecorder texts;
    ui.frame(draw);
    const ImGuiWindow* w = ImGui::FindWindowByName("##hud-name");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, 0.4f * 1920.0f);
    EXPECT_FLOAT_EQ(w->Size.y, 62.0f);
    const RecordedText* name = texts.findContaining("WWW...");
    ASSERT_NE(name, nullptr);
    EXPECT_LT(name->text.size(), 300u);
    EXPECT_TRUE(texts.shows("Stufe 3"));
    ASSERT_TRUE(ui.clickButton("##hud-name", "##namex", draw, 0xFF10107A, 0xFF04043A));
    // The close box clears the flag on the screen itself, not just the window of this frame.
    EXPECT_FALSE(s.nameTagShown);
}

TEST_F(HudChat, TheStandInEchoesALineIntoItsScopeAndTheTabShowsIt) {
    // Shared with the server's handler: the screen's last texts reach it in the
    // tear-down, after this body's locals are gone.
    auto reactions = std::make_shared<standin::ArenaReactions>();
    // Set before joinedChat, so the handler is in place before the screen connects.
    arenaServer.onText([reactions](int, const std::string& text) { return reactions->react(text); });
    ArenaScreen& s = joinedChat();
    s.submitChat("hallo");
    s.chatScope = "pn";
    s.submitChat("@Anna hi");
    // Searches the log anew on each call, because a pointer kept across frames could dangle once
    // another line is added.
    const auto echoed = [&](const std::string& text) -> const ChatLine* {
        for (const ChatLine& line : s.world.chatLines)
            if (line.text == text) return &line;
        return nullptr;
    };
    ASSERT_TRUE(framesUntil([&] { return echoed("hallo") != nullptr && echoed("hi") != nullptr; }));
    EXPECT_EQ(echoed("hallo")->scope, "world");
    EXPECT_EQ(echoed("hallo")->name, "Marcus Aurelius");
    EXPECT_FALSE(echoed("hallo")->system);
    EXPECT_EQ(echoed("hi")->scope, "pn");
    // Both submissions were sent in order, so index 0 is the world message and index 1 the private
    // one.
    const std::vector<json> pn = sentNow("chat");
    ASSERT_EQ(pn.size(), 2u);
    EXPECT_EQ(pn[1]["to_name"], "Anna");
    TextRecorder texts;
    chatFrame();
    EXPECT_TRUE(texts.shows("hi"));
    EXPECT_EQ(texts.find("hallo"), nullptr) << "the PN tab shows no world line";
}

// Draws the whole display instead of the chat alone, since the flag has to be cleared in a frame
// where the chat is closed. Left set, it would claim that the player is still typing.
TEST_F(HudChat, AChatClosedWhileTypingLeavesNoTypingBehind) {
    ArenaScreen& s = joinedChat();
    s.chatTyping = true;
    s.chatOpen = false;
    ui.frame([&] { screen->drawHud(); });
    EXPECT_FALSE(s.chatTyping);
}

}  // namespace
