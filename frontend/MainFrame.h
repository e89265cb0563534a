#pragma once
// Screen 1: everything after the login apart from the loading screen and the
// arena. Owns one object of each page class, routes every navigation target
// through one table of page keys, and stacks header, navigation bar, page,
// market teaser and footer on the curtained stage.

#include "frontend/Requests.h"
#include "services/PictureJob.h"

#include <imgui.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class App;
class CampPage;
class MarketPage;
class LeaguePage;
class BankPage;
class CatacombsPage;
class RankingPage;
class ArenaEditorPage;
class WebPage;

// The page key of a navigation target: the value of a "page=" that starts the
// text or follows '&' (only the first "page=" counts); empty otherwise.
std::string pageFromUrl(const std::string& target);

// The stage's width in design pixels; everything on it scales with it.
inline constexpr float kStageWidth = 1135.0f;

// clamp((displayWidth - scrollbarSize) x 0.72 / 1135, 0.8, 2.0)
float mainFrameContentScale(float displayWidth, float scrollbarSize);

// The stage's skin folder for a file: "assets/ordel-reference/dark/" with the
// dark skin, else "assets/ordel-reference/", as a local path.
std::string ordelAssetPath(const std::string& name);

// One column of a curtain image: a 78-pixel slice starting at pixel -sourceOffset
// of an image sourceWidth wide; textures narrower than 400 pixels are drawn whole.
void drawCurtainSlice(ImDrawList* dl, const std::string& path, ImVec2 min, ImVec2 max, float sourceWidth,
                      float sourceOffset);
// The framed box behind the header's texts, in the current skin.
void drawPanelBox(ImDrawList* dl, ImVec2 min, ImVec2 max);

// The stage's pieces (MainFrameStage.cpp); S is the content scale.
void drawStageBackground(ImVec2 display, float stageLeft, float S);
void drawStageFill(ImDrawList* dl, ImVec2 origin, float stageHeight, float S);
void drawStageCurtains(ImDrawList* dl, ImVec2 origin, float stageHeight, float contentLeft, float contentWidth, float S);
void drawStageLogo(ImDrawList* dl, ImVec2 origin, float contentLeft, float contentWidth, float S);

struct SessionState;
struct CampExtraData;

// The texts of the header, from the session and the camp's extras.
struct HeaderTexts {
    std::string userLine;  // "User: name  |  Rang: 12" (translated labels)
    std::string silver;    // German format, 2 decimals
    std::string gold;      // 0 decimals
    std::string jackpot;   // 2 decimals
    std::string messages;  // "3 neue Nachrichten" or "Keine Nachrichten"
};
HeaderTexts headerTexts(const SessionState& session, const CampExtraData& extra);

// One step of the description's greedy wrap: the word joins the current line
// with one blank, unless the line is not empty and would grow wider than
// maxWidth; then the line is finished and the word starts the next one. A word
// wider than maxWidth stands alone. Widths in the current font.
void wrapWord(std::vector<std::string>& lines, std::string& line, const std::string& word, float maxWidth);
// The text split at single blanks and wrapped with wrapWord; no lines for an empty text.
std::vector<std::string> wrapDescription(const std::string& text, float maxWidth);

// Where the applications card lies: cw = min(W - 32 S, 560 S), centred
// horizontally, vertically centred but at least 12 S from the top.
struct ApplicationCard {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};
float applicationCardWidth(float displayWidth, float S);
ApplicationCard applicationCardRect(ImVec2 display, float S, float descriptionHeight, bool withStatus);

class MainFrame {
public:
    explicit MainFrame(App& application);
    ~MainFrame();
    MainFrame(const MainFrame&) = delete;
    MainFrame& operator=(const MainFrame&) = delete;

    void draw(float dt);
    // True when the target was handled (a native page opened, the loading
    // screen requested or the logout started); false leaves page 7 current and
    // the caller hands the target to the WebPage.
    bool navigate(const std::string& target);
    void onReturnFromArena();
    float drawPageContent(float x, float y, float width);

    void drawHeader(float x, float y, float w);
    void drawNavigation(float x, float y, float w);
    float drawMarketTeaser(float x, float y, float w);
    float drawFooter(float x, float y, float w);

    // The skin choice of the shared settings file; gold unless it says "dark".
    void loadSkin();
    // Stores useDarkSkin and tells the web site.
    void saveSkin();
    // The footer's design switch: flips the skin and saves it.
    void toggleSkin();
    // Takes the finished replies of the skin notice and of the applications dialog.
    void pollApplication();

    // ---- Applications dialog (MainFrameApplications.cpp)
    // Opens the card (footer) and asks for fresh data and a fresh captcha.
    void openApplications();
    // Fetches a new captcha unless one is on its way.
    void requestApplicationCaptcha();
    // The card over the whole stage while applicationsOpen.
    void drawApplications();

    // The highlight rule of a navigation entry's target.
    bool isNavItemActive(const std::string& target) const;

    App& app;
    // 0 camp, 1 league, 2 market, 3 bank, 4 catacombs, 5 ranking, 6 editor, 7 WebPage.
    int32_t pageIndex = 0;
    // Built in this order; the member rules destroy them in reverse, webPage first.
    std::unique_ptr<CampPage> campPage;
    std::unique_ptr<MarketPage> marketPage;
    std::unique_ptr<LeaguePage> leaguePage;
    std::unique_ptr<BankPage> bankPage;
    std::unique_ptr<CatacombsPage> catacombsPage;
    std::unique_ptr<RankingPage> rankingPage;
    std::unique_ptr<ArenaEditorPage> arenaEditorPage;
    std::unique_ptr<WebPage> webPage;

    bool useDarkSkin = false;
    RequestSlot skinRequest;
    // Top of the footer's text row in the last frame (screen coordinates).
    float footerRowTop = 0.0f;

    // The applications dialog.
    bool applicationsOpen = false;
    bool applyAsPromoter = false;  // the chosen role: chat moderator unless set
    std::string applicationMessage;
    std::string captchaAnswer;
    std::string applicationStatus;  // empty: no status line
    bool applicationSent = false;   // the last submission was accepted
    std::string applicantName;
    int64_t applicantId = 0;
    std::string applicationCsrf;
    // Texture name of the PNG captcha on show (decoded in memory); empty when none.
    std::string captchaImageName;
    std::string captchaText;  // the characters of an SVG captcha
    RequestSlot applicationDataRequest;
    RequestSlot captchaRequest;
    // The PNG captcha being decoded on a worker.
    PictureSlot captchaPicture;
    RequestSlot applicationSubmitRequest;
    // The card's corners in the last drawn frame (screen coordinates).
    ImVec2 applicationCardMin;
    ImVec2 applicationCardMax;

private:
    // A native page when navigate knows the target, else the WebPage.
    void openPage(const std::string& target);
    void sendSkinNotice();
    void finishSkinNotice();
    // The card's parts; x0 + pad and the running y are the card's cursor.
    void drawFieldLabel(const char* name);
    bool drawRoleOption(const char* id, const char* label, bool selected, float x);
    bool drawDialogButton(const char* id, ImVec2 pos, float width, const char* label, bool enabled);
    void sendApplication();
    void drawHeaderLinkRow(const char* id, float rowY, const char* tag, const std::string& label, const char* target);

    // Layout of the current frame.
    float stageLeft = 0.0f;
    float contentLeft = 0.0f;
    float contentWidth = 0.0f;
    float stageHeight = 0.0f;
    // Header row geometry shared with drawHeaderLinkRow.
    float rowsRight = 0.0f;
    float rowsWidth = 0.0f;
    float rowHeight = 0.0f;
    float rowFont = 0.0f;
    // The skin the last notice told the server; "" before the first.
    std::string skinSent;
    // The card's cursor while it is drawn.
    ImDrawList* cardList = nullptr;
    float cardLeft = 0.0f;
    float cardY = 0.0f;
    // "##page-content" cannot grow with its content in this ImGui: the content
    // height measured in the previous frame sizes it.
    float webContentHeight = 0.0f;
};
