// Placeholder until the page host is built; navigation already switches among the page objects.
#include "frontend/MainFrame.h"

#include "app/App.h"
#include "frontend/WebPage.h"
#include "pages/camp/CampPage.h"
#include "pages/camp/MarketPage.h"
#include "pages/camp/PageQuery.h"
#include "pages/league/BankPage.h"
#include "pages/league/LeaguePage.h"
#include "pages/profile/ArenaEditorPage.h"
#include "pages/profile/CatacombsPage.h"
#include "pages/profile/RankingPage.h"

#include <imgui.h>

#include <utility>

namespace {

struct NavEntry {
    const char* label;
    const char* target;
};

// "ARENA" stands in for the camp's way into the loading screen.
constexpr NavEntry kNavEntries[] = {
    {"LAGERSTÄTTE", "page=lager"},    {"MARKT", "page=markt&cat=items"}, {"KAMPFPLÄTZE", "page=liga"},
    {"BANK", "page=bank"},            {"KATAKOMBEN", "page=katakomben"}, {"RANGLISTE", "page=rank"},
    {"EDITOR", "page=editor"},        {"ARENA", "page=arena"},           {"LOGOUT", "page=logout"},
};

}  // namespace

MainFrame::MainFrame(App& application)
    : app(application),
      campPage(std::make_unique<CampPage>(
          application, [this] { app.openLoader(0); }, [this](const std::string& target) { openPage(target); })),
      marketPage(std::make_unique<MarketPage>(application)),
      leaguePage(std::make_unique<LeaguePage>(application)),
      bankPage(std::make_unique<BankPage>(application)),
      catacombsPage(std::make_unique<CatacombsPage>(application)),
      rankingPage(std::make_unique<RankingPage>(application)),
      arenaEditorPage(std::make_unique<ArenaEditorPage>(
          application, [this](const std::string& target) { navigate(target); })),
      webPage(std::make_unique<WebPage>(application, [this](const std::string& target) { return navigate(target); })) {}

MainFrame::~MainFrame() = default;

void MainFrame::draw(float) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##mainframe", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    bool first = true;
    for (const NavEntry& entry : kNavEntries) {
        if (!first) ImGui::SameLine();
        first = false;
        if (ImGui::Button(entry.label)) openPage(entry.target);
    }
    ImGui::Separator();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    if (pageIndex == 0) campPage->drawGladiatorStrip(origin);
    const float height = drawPageContent(origin.x, origin.y, ImGui::GetContentRegionAvail().x);
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + height));
    ImGui::End();
}

// The page key is read with queryParam here; the page host's own key rules
// come with it.
bool MainFrame::navigate(const std::string& target) {
    const std::string key = queryParam(target, "page");
    if (key == "lager" || key == "schmied") {
        pageIndex = 0;
        campPage->load();
    } else if (key == "liga" || key == "soeldner") {
        pageIndex = 1;
        leaguePage->open(target);
    } else if (key == "markt" || key == "inventar" || key == "auktionshaus") {
        pageIndex = 2;
        marketPage->open(target);
    } else if (key == "bank") {
        pageIndex = 3;
        bankPage->open();
    } else if (key == "katakomben" || key == "profil") {
        pageIndex = 4;
        catacombsPage->open();
    } else if (key == "rank" || key == "rangliste") {
        pageIndex = 5;
        rankingPage->open();
    } else if (key == "editor") {
        pageIndex = 6;
        arenaEditorPage->open();
    } else if (key == "loader" || key == "arena") {
        app.openLoader(0);
    } else if (key == "logout") {
        app.logout();
    } else {
        pageIndex = 7;
        return false;
    }
    return true;
}

void MainFrame::onReturnFromArena() { campPage->load(); }

float MainFrame::drawPageContent(float x, float y, float width) {
    const ImVec2 origin(x, y);
    switch (pageIndex) {
    case 0:
        return campPage->draw(origin, width);
    case 1:
        return leaguePage->draw(origin, width);
    case 2: {
        const float height = marketPage->draw(origin, width);
        if (marketPage->takeCampStale()) campPage->load();
        return height;
    }
    case 3:
        return bankPage->draw(origin, width);
    case 4:
        return catacombsPage->draw(origin, width);
    case 5:
        return rankingPage->draw(origin, width);
    case 6: {
        const float height = arenaEditorPage->draw(origin, width);
        const std::string target = arenaEditorPage->takePendingTarget();
        if (!target.empty()) navigate(target);
        return height;
    }
    default: {
        campPage->update();
        ImGui::SetCursorScreenPos(origin);
        ImGui::BeginGroup();
        webPage->draw(width);
        ImGui::EndGroup();
        if (std::exchange(webPage->dataChanged, false)) campPage->load();
        return ImGui::GetItemRectSize().y;
    }
    }
}

void MainFrame::openPage(const std::string& target) {
    if (!navigate(target)) webPage->navigate(target);
}
