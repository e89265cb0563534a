#pragma once
// The arena screen's head-up display state: which windows are open, the belt
// mode, the chat's scope, target and input, the name tag and the HUD-hidden
// flag. Data only: ArenaScreen derives from it so that its methods name these
// members unqualified; the windows live under arena/combat/ (see ArenaScreen.h).
// Every flag starts as a new arena starts: the HUD shown, every window closed.

#include <cstddef>
#include <cstdint>
#include <string>

struct ArenaHudState {
    // ---- Bottom bar and alloy window (HudBottomBar.cpp)
    bool beltMode = false;  // false: the quick slots are the weapons
    bool alloyWindowOpen = false;

    // ---- Chat, block list and name tag (HudChat.cpp)
    bool chatOpen = false;
    std::string chatScope = "world";  // "world", "clan" or "pn"
    std::string pmTarget;             // the private message's addressee
    char chatInput[256] = {};         // the text field's capacity, with its terminating zero
    bool chatTyping = false;          // the field is active: game keys do not fire
    bool chatFocusRequest = false;
    std::size_t chatLinesAtScroll = 0;  // log lines when the log last scrolled to its bottom
    bool blockListOpen = false;
    bool nameTagShown = true;  // its close box hides it for the rest of the visit
    // The block list's add field: one for the whole program, so a half-typed
    // name outlives a change of arena.
    static inline char blockInput[64] = {};

    // ---- Side panel, users window and vendor window (HudSidePanel.cpp)
    bool hudHidden = false;
    bool vendorOpen = false;
    bool usersOpen = false;
    bool onlineUsersReceived = false;  // the players online arrived since the users window opened

    // ---- Settings window (HudSettings.cpp)
    bool settingsOpen = false;
};
