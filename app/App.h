#pragma once
// The client's one application object: configuration, session, window,
// renderer choice and all screens; passed by reference to every screen and page.

#include "config/ClientConfig.h"
#include "app/MoneyOrder.h"
#include "arena/combat/ArenaSessionTotals.h"
#include "arena/core/RequestQueue.h"
#include "services/Http.h"

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>

struct GLFWwindow;
class InputQueue;
class LoginScreen;
class MainFrame;
class ArenaScreen;
class LoaderScreen;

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
    MoneyOrder moneyOrder;  // which reply's silver and gold may still be applied
    int32_t rank = 0;
    std::string clan_tag;
    bool is_admin = false;
    std::set<std::string> blockedUsers;
    bool arenaSoundOn = true;
    // The raw text of the loader reply the loading screen accepted last; the arena reads the profile from it.
    std::string loaderReply;
    // What this arena session has earned so far, across arena switches.
    ArenaSessionTotals arenaTotals;
};

class App {
public:
    explicit App(ClientConfig cfg);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The whole interactive life of the client; 0 after a normal end, 1 when
    // the window or renderer cannot be created.
    int run();
    bool init();
    bool createWindow(bool withoutClientApi);

    // Screen changes take effect at the top of the next frame.
    void requestScreen(ScreenId id);
    void openLoader(int32_t arenaId);
    void enterArena(int32_t arenaId, const std::string& wsJoinToken);
    void logout();

    void updateUiScale();
    void loadFonts(float scale);
    // Writes the display settings back to the shared launcher settings file.
    void saveSettings();

    ClientConfig config;
    SessionState session;
    GLFWwindow* window = nullptr;
    bool usingVulkan = false;
    ScreenId currentScreen = ScreenId::Login;
    ScreenId requestedScreen = ScreenId::Login;
    float appliedUiScale = 0.0f;
    // Bookings of arena screens that have gone; declared before the screens,
    // which hand theirs over when destroyed.
    RequestOutbox outbox;
    std::unique_ptr<LoginScreen> loginScreen;
    std::unique_ptr<MainFrame> mainFrame;
    std::unique_ptr<ArenaScreen> arenaScreen;
    std::unique_ptr<ArenaScreen> pendingArena;
    std::unique_ptr<LoaderScreen> loaderScreen;
    std::unique_ptr<LoaderScreen> pendingLoader;
    bool resetSession = false;
    std::optional<std::future<HttpResponse>> logoutReply;

    // Seam for tests and the start-up benchmark: when set, run() calls it once
    // per drawn frame, after the user interface was rendered and (under OpenGL)
    // before the buffers are swapped, so the caller can read the frame back or
    // close the window to end the run. The client never sets it.
    std::function<void()> frameHook;

private:
    void drawCurrentScreen(float dt);
    // Hands the user interface the key events this frame may take (InputQueue.h).
    void feedKeyboard();
    void renderFrame();
    void uploadFontAtlas();

    // What init brought up, so that the destructor undoes exactly that.
    bool glfwUp = false;
    bool imguiContextUp = false;
    bool imguiGlfwUp = false;
    bool imguiOpenGlUp = false;
    bool textureHooksUp = false;
    unsigned int fontTexture = 0;  // the font atlas under OpenGL
    std::unique_ptr<InputQueue> keyboard;  // key and character events not yet handed on
};
