#pragma once
// The client's one application object: configuration, session, window and screens.
//
// The window, the frame loop and the screens are not built yet: run() returns 0
// at once. ScreenId and SessionState are final.

#include "app/ClientConfig.h"

#include <cstdint>
#include <set>
#include <string>

enum class ScreenId : int32_t { Login = 0, MainFrame = 1, Loader = 2, Arena = 3 };

// Per-login state; a fresh one replaces it after a successful logout.
struct SessionState {
    bool loggedIn = false;
    int64_t user_id = 0;
    std::string username;
    int64_t character_id = 0;
    std::string character_name;
    std::string player_name;
    int32_t level = 1;
    int32_t training_tier = 1;
    int64_t clan_id = 0;
    int32_t arena_id = 0;
    std::string arena_name;
    double switchLockUntil = 0.0;  // seconds of the window library's clock
    std::string ws_join_token;
    std::string session_id;
    // Placement in the next arena after leaving through a border exit.
    bool exitPending = false;
    std::string exitSide;
    std::string exitSlot;
    float exitAlong = 0.0f;
    float exitX = 0.0f;
    float exitZ = 0.0f;
    // Header values from the camp's reply.
    bool headerLoaded = false;
    double silver = 0.0;
    double gold = 0.0;
    int32_t rank = 0;
    std::string clan_tag;
    bool is_admin = false;
    std::set<std::string> blockedUsers;
    bool arenaSoundOn = true;
};

class App {
public:
    explicit App(ClientConfig cfg);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The whole interactive life of the client; the exit code of the process.
    int run();
    // Writes the display settings back to the shared launcher settings file.
    void saveSettings();

    ClientConfig config;
    SessionState session;
    ScreenId currentScreen = ScreenId::Login;
    ScreenId requestedScreen = ScreenId::Login;

    void requestScreen(ScreenId id) { requestedScreen = id; }
};
