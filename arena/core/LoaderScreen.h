#pragma once
// Screen 2: the loading screen in front of an arena. It fetches the arena's
// loader data and (only for its floor texture) the level, preloads the boot
// assets behind a card whose portcullis rises with the progress, then shows
// the brief panel; its "ZUR ARENA" button refreshes the entry grant, fetches a
// join token and hands both to App::enterArena. Escape returns to the main frame.
//
// The flow lives in LoaderScreen.cpp, the frame with backdrop and embers in
// LoaderDraw.cpp, the loading card in LoaderPanel.cpp, the brief in
// LoaderBrief.cpp; the shared painting helpers in LoaderPaint.h.
//
// Members are public so that tests can look at the flow; only the screen writes them.

#include "frontend/Requests.h"
#include "gfx/Scene.h"

#include <imgui.h>
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

class App;

class LoaderScreen {
public:
    // One rising ember of the backdrop.
    struct Ember {
        float x = 0.0f;   // start, fraction of the screen width
        float y = 0.0f;   // start, fraction of the screen height
        float vx = 0.0f;  // travel over the eased lifetime, unscaled pixels
        float vy = 0.0f;  // negative: upward
        float size = 0.0f;
        float life = 0.0f;
        float age = 0.0f;
        int32_t kind = 0;  // 0 glow, 1 streak, 2 bright glow
    };

    LoaderScreen(App& application, int32_t arena);
    ~LoaderScreen();
    LoaderScreen(const LoaderScreen&) = delete;
    LoaderScreen& operator=(const LoaderScreen&) = delete;

    // dt is the App's frame time, at most 0.1 s.
    void draw(float dt);
    void pollData();
    void pollPreload();
    // The "ZUR ARENA" button: grant, then token, then the arena. Refused while busy.
    void refreshEntryGrant();
    // A parsed loader reply object (body: its text, kept for the arena) and a finished token request.
    void applyLoaderReply(const nlohmann::json& reply, const std::string& body);
    void takeTokenReply(const HttpResponse& reply);

    void drawBackdrop(ImDrawList* dl, ImVec2 screen);
    void drawEmbers(ImDrawList* dl, ImVec2 screen);
    void spawnEmber();
    void updateEmbers(float dt);
    // Returns the height used in pixels.
    float drawLoadingPanel(ImDrawList* dl, ImVec2 topLeft, float width);
    void drawGate(ImDrawList* dl, ImVec2 topLeft, float side);
    void drawBrief(ImDrawList* dl, ImVec2 panelMin, ImVec2 panelMax, float appear);

    // Monotonic seconds, and the wall clock in whole seconds since the epoch.
    // Both can be replaced (tests); an empty function restores the real clock.
    static double nowSeconds();
    static int64_t wallSeconds();
    static void setClocks(std::function<double()> steady, std::function<int64_t()> wall);

    // A uniform float in [0, 1) from rng: its 32-bit output's top 24 bits.
    float random01();

    // The reply's boot assets beyond this many are ignored: each pending one is polled every frame.
    static constexpr std::size_t kMaxBootAssets = 512;
    // Replies nested deeper are treated like replies that did not parse.
    static constexpr std::size_t kMaxReplyDepth = 64;
    // The server's texts are cut (at a character, with "…") to these many bytes
    // when the reply is read: the welcome and lore texts are wrapped, and the
    // status line is upper-cased and drawn glyph by glyph, in every frame.
    static constexpr std::size_t kMaxCardTextBytes = 4096;
    static constexpr std::size_t kMaxStatusTextBytes = 512;

    App& app;
    int32_t arenaId;
    double startTime;
    RequestSlot loaderRequest;
    RequestSlot levelRequest;
    RequestSlot grantRequest;
    RequestSlot tokenRequest;
    std::string loaderReplyText;
    bool loaderDone = false;
    bool levelDone = false;
    std::string errorText;
    std::string idleModel;
    int32_t trainingTier = 1;
    // The gate's model frame: insets in percent of the gate's side.
    float charLeft = 17.0f;
    float charTop = 23.0f;
    float charRight = 19.0f;
    float charBottom = -9.5f;
    float charModelY = -0.8f;
    float charModelZ = 0.38f;
    float charTargetH = -1.0f;  // 0 or less: the training tier decides
    std::string colorInner = "#1a1410";
    std::string colorMid = "#100c09";
    std::string colorOuter = "#0a0806";
    float gradPosX = 50.0f;
    float gradPosY = 42.0f;
    float gradSizeW = 88.0f;
    float gradSizeH = 72.0f;
    float borderR = 42.0f;
    float borderG = 34.0f;
    float borderB = 24.0f;
    float borderA = 0.28f;
    std::string paintUrl;
    std::string crateIcon = "assets/images/items/kiste.webp";
    std::string welcomeText = "Willkommen, Gladiator, in einer Welt voller Arenen,";
    std::string loreText;
    std::string floorTexture;
    std::vector<std::string> bootAssets;
    std::vector<bool> assetDone;
    bool preloadStarted = false;
    double preloadStart = 0.0;
    int32_t doneCount = 0;
    bool complete = false;
    double completeTime = 0.0;
    float progressShown = 0.0f;
    float gateLift = 0.0f;
    std::string statusText = "Starte Ladevorgang... \xE2\x80\x93 Ger\xC3\xA4t: desktop";
    int32_t deviceChoice = 0;  // 0 Auto, 1 Desktop, 2 Tablet; nothing else reads it
    bool briefShown = false;
    double briefStart = 0.0;
    bool enterBusy = false;
    std::vector<Ember> embers;
    float emberTimer = 0.0f;
    std::mt19937 rng;
    gfx::Scene gateScene;
    gfx::Scene briefScene;
    float cardHeight = 900.0f;  // the loading card's last measured height, unscaled

private:
    void completePreload();
    void drawBriefRows(ImDrawList* dl, float left, float right, float& y, float fade);
    void drawAttackRow(ImDrawList* dl, float right, float pictureTop, float fade);
};
