#pragma once
// Addresses of the game's own that more than one screen links to.

// The community's invitation link (the login screen's bar and the main frame's header).
inline constexpr const char* kCommunityInvite = "https://discord.gg/velmora";
