#pragma once
// Screen 1: everything after the login apart from the loading screen and the
// arena. Owns one object of each page class and routes every navigation target.
// Placeholder until the page host is built: a row of plain buttons above the
// current page instead of the stage, header, navigation bar and footer.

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

private:
    // A native page when navigate knows the target, else the WebPage.
    void openPage(const std::string& target);
};
