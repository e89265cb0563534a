/*
 * Routes navigation targets to page objects and lays out and draws one frame of the stage around
 * the current page. navigate turns a target into a page key, sets pageIndex and starts loading;
 * draw and drawPageContent read pageIndex in the same or next frame to pick what to show. Pages
 * hand targets back through callbacks or a pending target, and report changed data through flags
 * that make the camp page reload. The skin choice is stored locally first and then sent to the web
 * site, one request at a time.
 */
#include "frontend/MainFrame.h"

#include "app/App.h"
#include "config/LauncherSettings.h"
#include "config/SettingsFile.h"
#include "frontend/WebPage.h"
#include "pages/camp/CampPage.h"
#include "pages/camp/MarketPage.h"
#include "pages/league/BankPage.h"
#include "pages/league/LeaguePage.h"
#include "pages/profile/ArenaEditorPage.h"
#include "pages/profile/CatacombsPage.h"
#include "pages/profile/RankingPage.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Design pixels between the stage's edge and its content on each side; the content is thus 1135 -
// 2 x 42 = 1051 wide before scaling.
constexpr float kStageMargin = 42.0f;

}  // namespace

// "page=markt&x=1" gives "markt": the value starts at 5 and ends at the '&' at 10.
// "mypage=a&page=bank" gives "", since the first match follows 'y' and the search stops there. A
// '?' before "page=" is not accepted either, so targets are bare query text.
std::string pageFromUrl(const std::string& target) {
    if (target.size() < 5) return "";
    const size_t at = target.find("page=");
    if (at == std::string::npos) return "";
    if (at != 0 && target[at - 1] != '&') return "";
    const size_t begin = at + 5;
    const size_t end = target.find('&', begin);
    return target.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// A width of 1920 with a 14 pixel scrollbar gives 1906 x 0.72 / 1135, about 1.21. The limits take
// hold below roughly 1261 and above roughly 3153 usable pixels.
float mainFrameContentScale(float displayWidth, float scrollbarSize) {
    return std::clamp((displayWidth - scrollbarSize) * 0.72f / kStageWidth, 0.8f, 2.0f);
}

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
      webPage(std::make_unique<WebPage>(application, [this](const std::string& target) { return navigate(target); })) {
    loadSkin();
}

// Defined here, where the page headers are included: the class header only forward-declares the
// page types, and unique_ptr needs the complete type to delete.
MainFrame::~MainFrame() {
    // Requests still in flight are waited for here, before the pages go.
    skinRequest.reset();
    applicationDataRequest.reset();
    captchaRequest.reset();
    applicationSubmitRequest.reset();
    webPage.reset();
    arenaEditorPage.reset();
    rankingPage.reset();
    catacombsPage.reset();
    bankPage.reset();
    leaguePage.reset();
    marketPage.reset();
    campPage.reset();
}

bool MainFrame::navigate(const std::string& target) {
    const std::string key = pageFromUrl(target);
    if (key == "lager" || key == "schmied") {
        pageIndex = 0;
        campPage->load();
    } else if (key == "markt" || key == "inventar" || key == "auktionshaus") {
        pageIndex = 2;
        // The whole target goes along, not just the key, because several keys share this page.
        marketPage->open(target);
    } else if (key == "liga" || key == "soeldner") {
        pageIndex = 1;
        leaguePage->open(target);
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
        // The loader and logout branches leave pageIndex alone, so the current page stays
        // selected.
        app.openLoader(0);
    } else if (key == "logout") {
        app.logout();
    } else {
        // Also taken when the key is empty. The index changes even though the result is false, so
        // a caller has only to pass the target to webPage.
        pageIndex = 7;
        return false;
    }
    return true;
}

void MainFrame::openPage(const std::string& target) {
    if (!navigate(target)) webPage->navigate(target);
}

void MainFrame::onReturnFromArena() { campPage->load(); }

// ---- Skin

void MainFrame::loadSkin() {
    // Reset first, so every early return below leaves the gold skin.
    useDarkSkin = false;
    const std::string& path = app.config.launcherSettingsPath;
    if (path.empty()) return;
    const SettingsDocument doc = readSettingsFile(path);
    if (doc.state != SettingsRead::Ok || !doc.value.is_object()) return;
    const auto it = doc.value.find("ostrum_skin");
    // A member of another type counts as the gold skin.
    useDarkSkin = it != doc.value.end() && it->is_string() && it->get<std::string>() == "dark";
}

void MainFrame::saveSkin() {
    saveLauncherSkin(app.config.launcherSettingsPath, useDarkSkin);
    // A switch while a notice is in flight is sent when that notice returns.
    if (!skinRequest) sendSkinNotice();
}

void MainFrame::toggleSkin() {
    useDarkSkin = !useDarkSkin;
    saveSkin();
}

void MainFrame::sendSkinNotice() {
    // Remembered so that finishSkinNotice can tell whether the choice changed while the request
    // was under way.
    skinSent = useDarkSkin ? "dark" : "gold";
    skinRequest = Http::getAsync(app.config.web_base + "index.php?page=lager&ostrum_skin=" + skinSent);
}

void MainFrame::finishSkinNotice() {
    if (isFutureReady(skinRequest)) {
        skinRequest.reset();  // the reply says nothing the client needs
        // Switching to dark and back to gold during one request finds "dark" sent but gold chosen,
        // and sends once more. Two further switches end on the skin already sent, and nothing
        // follows.
        if (skinSent != (useDarkSkin ? "dark" : "gold")) sendSkinNotice();
    }
}

// ---- Frame

void MainFrame::draw(float) {
    setLanguage(app.config.language);
    pollApplication();
    // Set once per frame: toggleSkin changes only useDarkSkin, which reaches the drawing code at
    // the next frame's call.
    setDarkSkin(useDarkSkin);

    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float W = display.x;
    const float H = display.y;
    setUiApp(app);
    setContentScale(mainFrameContentScale(W, style.ScrollbarSize));
    const float S = contentScale();
    contentWidth = kStageWidth * S - 2.0f * kStageMargin * S;
    // Centres the content beside the scrollbar, then steps back one margin. With W = 3840, a 14
    // pixel scrollbar and S = 2: contentWidth is 2102, its left edge 862, and stageLeft 862 - 84 =
    // 778.
    stageLeft = std::floor((W - style.ScrollbarSize - contentWidth) * 0.5f) - kStageMargin * S;

    drawStageBackground(display, stageLeft, S);

    // Fixed for the frame. navigate can change pageIndex halfway through, yet the window flags,
    // layout and channels must follow the same choice.
    const bool editor = pageIndex == 6;
    const bool dark = darkSkin();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(display);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, rgbColor(dark ? 0x0c1018 : 0x140306));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, rgbColor(dark ? 0x3a4860 : 0x6a4028));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                             ImGuiWindowFlags_NoBringToFrontOnFocus;
    flags |= editor ? (ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)
                    : ImGuiWindowFlags_AlwaysVerticalScrollbar;
    ImGui::Begin("##ostrum-stage", nullptr, flags);

    const ImVec2 P = ImGui::GetCursorScreenPos();
    const ImVec2 origin(P.x + stageLeft, P.y);
    contentLeft = origin.x + kStageMargin * S;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Channels merge in index order: 0 the stage fill, 1 the content, 2 the curtains and gladiator
    // strip. The fill needs stageHeight, known only after the content is laid out, yet must lie
    // beneath it.
    dl->ChannelsSplit(3);
    dl->ChannelsSetCurrent(1);

    if (editor) {
        arenaEditorPage->draw(ImVec2(0.0f, 0.0f), W);
        // Taken after the editor's draw has returned, so the page is not switched while it is
        // still drawing.
        const std::string target = arenaEditorPage->takePendingTarget();
        if (!target.empty()) navigate(target);
        stageHeight = H;
    } else {
        drawHeader(contentLeft, origin.y, contentWidth);
        const float y1 = origin.y + 72.0f * S;
        drawNavigation(contentLeft, y1, contentWidth);
        const float y2 = y1 + 34.0f * S;
        const float h = drawPageContent(contentLeft, y2, contentWidth);
        const float y3 = y2 + h + 4.0f * S;
        const float t = drawMarketTeaser(contentLeft, y3, contentWidth);
        const float f = drawFooter(contentLeft, y3 + t, contentWidth);
        // Subtracting origin.y removes the scroll offset. With S = 2, origin.y = 0, h = 1000, t =
        // 200 and f = 100, y3 is 1220 and the stage 1536 high; a shorter stage is stretched to the
        // display.
        stageHeight = std::max(H, y3 + t + f + 8.0f * S - origin.y);
        drawStageLogo(dl, origin, contentLeft, contentWidth, S);
    }

    if (!editor) {
        dl->ChannelsSetCurrent(0);
        drawStageFill(dl, origin, stageHeight, S);
        dl->ChannelsSetCurrent(2);
        drawStageCurtains(dl, origin, stageHeight, contentLeft, contentWidth, S);
    } else {
        dl->ChannelsSetCurrent(2);
    }
    if (pageIndex == 0) campPage->drawGladiatorStrip(origin);
    dl->ChannelsMerge();
    drawApplications();

    // The pieces above were placed at absolute positions. One item of the full stage height,
    // starting at the window's first cursor position, gives ImGui the scroll range.
    ImGui::SetCursorScreenPos(P);
    ImGui::Dummy(ImVec2(1.0f, std::max(1.0f, stageHeight)));
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(3);
}

// Returns the height used, from which draw places the teaser and footer.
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
        // The reload's reply is taken while the page is shown: the header follows it.
        campPage->poll();
        return height;
    }
    case 3: {
        const float height = bankPage->draw(origin, width);
        if (bankPage->takeCampStale()) campPage->load();
        campPage->poll();
        return height;
    }
    case 4:
        return catacombsPage->draw(origin, width);
    case 5:
        return rankingPage->draw(origin, width);
    // draw has its own editor branch, so it gets here only if pageIndex became 6 after `editor`
    // was read.
    case 6: {
        const float height = arenaEditorPage->draw(origin, width);
        const std::string target = arenaEditorPage->takePendingTarget();
        if (!target.empty()) navigate(target);
        return height;
    }
    default:
        break;
    }

    campPage->update();
    const float S = contentScale();
    ImGui::SetCursorScreenPos(ImVec2(x, y + 4.0f * S));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, rgbColor(0x1c0f08, 235));
    ImGui::PushStyleColor(ImGuiCol_Border, rgbColor(0x5a3a22));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 2.0f * S);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10.0f * S, 8.0f * S));
    const ImVec2 padding(10.0f * S, 8.0f * S);
    // The content reaches at least 480 S below the child's top edge (its top padding
    // included); otherwise the child is as tall as the content was in the last frame.
    const float childHeight = std::max(480.0f * S - padding.y, webContentHeight) + 2.0f * padding.y;
    // Kept as the result when BeginChild returns false and the content is skipped;
    // webContentHeight then keeps its last measurement too.
    float height = childHeight;
    if (ImGui::BeginChild("##page-content", ImVec2(width, childHeight), true,
                          ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar |
                              ImGuiWindowFlags_NoScrollWithMouse)) {
        const float top = ImGui::GetCursorPosY();
        webPage->draw(ImGui::GetContentRegionAvail().x);
        // Clearing the flag while reading it makes one change cause one reload.
        if (std::exchange(webPage->dataChanged, false)) campPage->load();
        // Measured from the first cursor position, so the top padding is not counted; childHeight
        // adds both paddings back next frame.
        webContentHeight = ImGui::GetCursorPosY() - top;
        height = ImGui::GetWindowHeight();
    }
    // ImGui requires EndChild even when BeginChild returned false.
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    // The child started 4 S below y, so 8 S leaves the same gap beneath it.
    return height + 8.0f * S;
}
