#pragma once
// Screen 1: everything after the login apart from the loading screen and the
// arena. Owns one object of each page class, routes every navigation target
// through one table of page keys, and stacks header, navigation bar, page,
// market teaser and footer on the curtained stage.

#include "frontend/Requests.h"

#include <imgui.h>

#include <cstdint>
#include <memory>
#include <string>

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
    // Takes finished requests of the main frame (the skin notice).
    void pollApplication();
    // Placeholder: the applications dialog is not built; the footer item does nothing yet.
    void openApplications();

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

private:
    // A native page when navigate knows the target, else the WebPage.
    void openPage(const std::string& target);
    void sendSkinNotice();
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
    // "##page-content" cannot grow with its content in this ImGui: the content
    // height measured in the previous frame sizes it.
    float webContentHeight = 0.0f;
};
