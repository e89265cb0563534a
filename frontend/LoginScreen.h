#pragma once
// Screen 0: the login. Holds what the player types, sends the login request,
// applies its reply to the App's session, keeps the sealed saved credentials
// and switches the language. Main thread only.
//
// Members are public: the screen's drawing, its support form and the tests
// work on the same state.

#include "frontend/Requests.h"
#include "services/PictureJob.h"

#include <cstdint>
#include <string>
#include <vector>

class App;
struct ClientConfig;
struct ImDrawList;
struct ImGuiInputTextCallbackData;
struct UiTexture;

// Animated background pieces; filled by the background animation.
struct BackgroundParticle {
    float x = 0, y = 0, vx = 0, vy = 0, age = 0, life = 0, size = 0;
    int32_t kind = 0;  // 0 dust mote, 1 drop
};

struct WallPiece {
    int32_t index = 0;
    float x = 0, y = 0, vx = 0, vy = 0, angle = 0, spin = 0, crack = 0, scale = 1, alpha = 1;
    bool falling = false, chunk = false, fragment = false;
};

class LoginScreen {
public:
    explicit LoginScreen(App& application);
    ~LoginScreen();
    LoginScreen(const LoginScreen&) = delete;
    LoginScreen& operator=(const LoginScreen&) = delete;

    void draw(float dt);
    void submitLogin();
    void pollLogin();
    void loadSavedCredentials();
    void saveCredentials();
    // The language item: configuration, translation tables and settings file.
    void switchLanguage(const std::string& code);

    // Support form (LoginSupport.cpp).
    void openSupport();
    void requestCaptcha();
    void submitSupport();
    void pollSupport();
    void drawSupportForm();

    // Background animation and blade editor (LoginBackground.cpp).
    void loadBlade();
    void drawBackground(float dt, float W, float H);
    void drawBladeEditor(float W, float H);
    void saveBlade();

    // Background and blade state.
    std::vector<BackgroundParticle> particles;
    std::vector<WallPiece> wallPieces;
    std::vector<int32_t> fallenPieces;
    float pieceTimer = 0.0f;
    float nextPieceDelay = 0.0f;
    int32_t piecesStarted = 0;
    float shakeTime = 0.0f;
    float shakeStrength = 0.0f;
    float shakeX = 0.0f;
    float shakeY = 0.0f;
    int32_t pendingImpactSounds = 0;
    float dustTimer = 0.0f;
    float dropTimer = 0.35f;
    float poolGrowth = 0.0f;
    uint32_t rngState = 1;
    float hiltX = 0.443f, hiltY = 0.498f, tipX = 0.428f, tipY = 0.576f, poolX = 0.428f, poolY = 0.835f;
    bool bladeLoaded = false;
    bool bladeEditorOpen = false;
    int32_t dragPoint = -1;
    double bladeSavedAt = -1.0;

    App& app;
    char username[64] = {};
    char password[128] = {};
    char totpCode[16] = {};
    bool totpRequired = false;
    bool loginPending = false;
    bool focusUser = true;
    // The keyboard goes to the code field in the frame after the server first asks for it.
    bool focusTotp = false;
    bool remember = false;
    std::string status;
    RequestSlot loginRequest;
    // What the pending request carried that must never reach the log (password,
    // code); wiped when its reply is taken.
    std::string sentSecrets[2];

    // Support form state.
    bool supportOpen = false;
    bool supportPending = false;
    bool supportSent = false;
    int32_t supportType = 0;
    char supportUser[64] = {};
    char supportUserId[16] = {};
    char supportEmail[180] = {};
    char supportReason[3001] = {};
    char supportCode[12] = {};
    std::string supportStatus;
    RequestSlot captchaRequest;
    RequestSlot supportRequest;
    // The captcha drawing being rasterised and lettered on a worker.
    PictureSlot captchaPicture;
};

// userDataDir()/Velmora/account.dat; "" when the user has no data folder.
std::string credentialsPath();

// The first `limit` bytes of a reply for the log, every occurrence of a secret
// (as sent, JSON-escaped or percent-encoded) replaced by "***" before the cut.
std::string redactedExcerpt(const std::string& body, const std::string* secrets, std::size_t count, std::size_t limit);

// Copies text into a zero-terminated buffer of size bytes, cut at a UTF-8
// character boundary when it does not fit.
void copyToBuffer(char* buffer, std::size_t size, const std::string& text);

// The site root the legal pages lie under ("http://host:port/" for ".../public/").
std::string siteRootUrl(const std::string& url);
// Appends "?lang=" or "&lang=" and the language ("de" when empty).
std::string withLangParam(const std::string& url, const std::string& language);
// The browser; links that are empty or not http(s) open nothing.
void openUrl(const std::string& url);

// The language a click on the language item selects: de -> en -> es -> tr -> de.
const char* nextLanguage(const std::string& current);

// Input filter of the screen's number fields: decimal digits only (ImGui's decimal flag lets "+-*/." through).
int digitsOnlyFilter(ImGuiInputTextCallbackData* data);

// The screen's own button at the cursor: gradient plate, thin frame, bold label.
bool cardButton(const char* label, float width);
// The local file of a landing picture: the name or its .png/.webp twin under
// assets/images/ or assets/img/landing/ordel/; else where the server would put it.
std::string landingImagePath(const ClientConfig& config, const std::string& name);

// Support form helpers (LoginSupport.cpp).
// Draws the text elements of a captcha SVG into its rasterised RGBA pixels:
// the first kMaxCaptchaLetters letters, each at most twice the captcha's height.
inline constexpr std::size_t kMaxCaptchaLetters = 32;
void renderSvgCaptchaText(const std::string& svg, uint8_t* rgba, int width, int height, std::size_t bufferSize);
// The site's notice text after a marker, up to the next "</p>"; "" when absent.
std::string paragraphAfterMarker(const std::string& html, const std::string& marker);
// A hint line of the support form, wrapped to the form's control column of a panel panelWidth wide.
void drawFormHint(const char* text, float panelWidth);

// A texture as a rotated quad (LoginBackground.cpp).
void drawRotatedImage(ImDrawList* dl, const UiTexture& texture, float centerX, float centerY, float halfWidth,
                      float halfHeight, float angle, float alpha);
