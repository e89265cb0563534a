#include "frontend/MainFrame.h"

#include "app/App.h"
#include "arena/core/LoaderScreen.h"
#include "frontend/WebPage.h"
#include "tests/support/HeadlessImGui.h"
#include "ui/UiKit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

namespace {

using testing_support::HeadlessImGui;

struct NavCase {
    const char* target;
    // What navigate() returns: false means that the caller still has to hand the target to the
    // WebPage.
    bool handled;
    int32_t pageIndex;
};

class MainFrameNavigateTest : public ::testing::TestWithParam<NavCase> {};

// GoogleTest finds this by argument lookup and prints the target in its messages instead of the
// struct's raw bytes.
void PrintTo(const NavCase& c, std::ostream* os) { *os << '"' << c.target << '"'; }

TEST_P(MainFrameNavigateTest, OpensThePageOfTheKey) {
    const NavCase& c = GetParam();
    App app(ClientConfig{});
    MainFrame frame(app);
    // A new frame starts at page 0, so starting from 3 makes "page=lager" prove a real change.
    frame.pageIndex = 3;
    EXPECT_EQ(frame.navigate(c.target), c.handled);
    // Also checked for targets that are not handled: navigate() returns false for them but has
    // already switched to page 7.
    EXPECT_EQ(frame.pageIndex, c.pageIndex);
    EXPECT_EQ(app.pendingLoader, nullptr);
    EXPECT_FALSE(app.logoutReply.has_value());
}

// Keys are compared with their case, so "Lager" is not "lager". The key may follow another
// parameter, as in "x=1&page=bank", but "page=" must stand at the start or after "&". In
// "mypage=x&page=lager" the first "page=" sits inside "mypage", and the search does not go on to
// the second.
INSTANTIATE_TEST_SUITE_P(
    Keys, MainFrameNavigateTest,
    ::testing::Values(NavCase{"page=lager", true, 0}, NavCase{"page=schmied", true, 0},
                      NavCase{"page=liga", true, 1}, NavCase{"page=soeldner&view=x", true, 1},
                      NavCase{"page=markt&cat=items", true, 2}, NavCase{"page=inventar", true, 2},
                      NavCase{"page=auktionshaus", true, 2}, NavCase{"page=bank", true, 3},
                      NavCase{"page=katakomben", true, 4}, NavCase{"page=profil", true, 4},
                      NavCase{"page=rank", true, 5}, NavCase{"page=rangliste", true, 5},
                      NavCase{"page=editor", true, 6},
                      // everything else is the WebPage's
                      NavCase{"page=admin", false, 7}, NavCase{"page=Lager", false, 7}, NavCase{"", false, 7},
                      NavCase{"view=clan", false, 7}, NavCase{"x=1&page=bank", true, 3},
                      NavCase{"page=nachrichten", false, 7}, NavCase{"?page=lager", false, 7},
                      NavCase{"xpage=lager", false, 7}, NavCase{"page", false, 7},
                      // only the first "page=" counts
                      NavCase{"mypage=x&page=lager", false, 7}),
    [](const ::testing::TestParamInfo<NavCase>& param) {
        // "page=soeldner&view=x" -> "page_soeldner_view_x"; the index keeps names unique
        std::string name = std::to_string(param.index) + "_";
        // Test names allow only letters, digits and underscores. The cast is needed because
        // isalnum is undefined for negative char values. The empty target, the sixteenth case, is
        // named just "15_".
        for (const char* p = param.param.target; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(MainFrameTest, PageKeyOfATarget) {
    struct Case {
        const char* target;
        const char* key;
    };
    // The key ends at the next "&" and the first one wins. Without a value, without "=" or after a
    // "?" the result is the empty string.
    for (const Case& c : {Case{"page=lager", "lager"}, Case{"page=markt&cat=items", "markt"},
                          Case{"view=x&page=liga&y=1", "liga"}, Case{"page=", ""}, Case{"page", ""},
                          Case{"a?page=lager", ""}, Case{"page=a&page=b", "a"}, Case{"cat=1", ""}}) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(pageFromUrl(c.target), c.key);
    }
}

TEST(MainFrameTest, ContentScaleFollowsTheDisplayWidthWithinItsBounds) {
    struct Case {
        float width;
        float scrollbar;
        float scale;
    };
    // The scale is (width - scrollbar) * 0.72 / 1135, held between 0.8 and 2.0. A width of 1280
    // gives 0.803, just above the lower bound; 800 would give 0.499 and is raised to 0.8; 3167
    // would give 2.0001 and is already cut to 2.0.
    for (const Case& c : {Case{1920.0f, 14.0f, (1920.0f - 14.0f) * 0.72f / 1135.0f},
                          Case{1280.0f, 14.0f, (1280.0f - 14.0f) * 0.72f / 1135.0f}, Case{800.0f, 14.0f, 0.8f},
                          Case{5000.0f, 14.0f, 2.0f}, Case{3167.0f, 14.0f, 2.0f}}) {
        SCOPED_TRACE(c.width);
        EXPECT_NEAR(mainFrameContentScale(c.width, c.scrollbar), c.scale, 1e-4f);
    }
    // The scroll bar's width is not part of the stage's share.
    EXPECT_LT(mainFrameContentScale(1920.0f, 40.0f), mainFrameContentScale(1920.0f, 0.0f));

    App app(ClientConfig{});
    MainFrame frame(app);
    HeadlessImGui ui(ImVec2(1920.0f, 1080.0f));
    ui.frame([&] { frame.draw(0.0f); });
    // Drawing stores the scale for the pages, so contentScale() is read only after a frame.
    EXPECT_NEAR(contentScale(), (1920.0f - ImGui::GetStyle().ScrollbarSize) * 0.72f / 1135.0f, 1e-4f);
}

TEST(MainFrameTest, ArenaAndLoaderAskForTheLoadingScreenWithoutChangingPage) {
    for (const char* target : {"page=arena", "page=loader"}) {
        SCOPED_TRACE(target);
        App app(ClientConfig{});
        MainFrame frame(app);
        // Any page but the first will do: a wrong reset to 0 would show.
        frame.pageIndex = 4;
        EXPECT_TRUE(frame.navigate(target));
        EXPECT_EQ(frame.pageIndex, 4);
        EXPECT_NE(app.pendingLoader, nullptr);
        EXPECT_EQ(app.requestedScreen, ScreenId::Loader);
        EXPECT_FALSE(app.logoutReply.has_value());
    }
}

TEST(MainFrameTest, LogoutStartsTheLogoutWithoutChangingPage) {
    App app(ClientConfig{});
    MainFrame frame(app);
    frame.pageIndex = 5;
    EXPECT_TRUE(frame.navigate("page=logout"));
    EXPECT_EQ(frame.pageIndex, 5);
    // The reply is pending as soon as navigate() returns; no frame has to be drawn for it.
    EXPECT_TRUE(app.logoutReply.has_value());
    EXPECT_EQ(app.pendingLoader, nullptr);
}

// Where the navigation bar's tab i lies when n tabs share it: the stage sits
// at the window's top-left, the bar 72 S below it.
ImVec2 tabCentre(int i, int n) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float scrollbar = ImGui::GetStyle().ScrollbarSize;
    const float S = mainFrameContentScale(display.x, scrollbar);
    const float contentWidth = 1051.0f * S;
    // The column is centred in the width without the scroll bar and starts on a whole pixel. For
    // 1280 and a scroll bar of 14 it is 844 wide and starts at 210, so tab 1 of 8 has its centre
    // at about x = 368.
    const float contentLeft = std::floor((display.x - scrollbar - contentWidth) * 0.5f);
    const float tw = contentWidth / static_cast<float>(n);
    return ImVec2(contentLeft + (static_cast<float>(i) + 0.5f) * tw, (72.0f + 17.0f) * S);
}

TEST(MainFrameTest, NavigationTabsSwitchPagesAndActOnTheApp) {
    App app(ClientConfig{});
    MainFrame frame(app);
    HeadlessImGui ui;
    auto draw = [&] { frame.draw(1.0f / 60.0f); };
    // The window must have been drawn once before a click can hit its tabs.
    ui.frame(draw);

    // Not an administrator: eight tabs, the last one logs out.
    struct Click {
        int tab;
        int32_t pageIndex;
    };
    // Tabs and pages are numbered differently: tab 1 opens page 2, the market, and tab 2 opens
    // page 1. The row ends with tab 0, so the return to the camp is checked too.
    for (const Click& click : {Click{1, 2}, Click{2, 1}, Click{3, 3}, Click{4, 4}, Click{5, 5}, Click{0, 0}}) {
        SCOPED_TRACE(click.tab);
        ui.click(tabCentre(click.tab, 8), draw);
        EXPECT_EQ(frame.pageIndex, click.pageIndex);
        // After tab 1 the market's item must be active. After every other tab the camp's item is
        // checked, which may be active only on page 0.
        EXPECT_TRUE(frame.isNavItemActive(click.tab == 1 ? "page=markt&cat=items" : "page=lager") ==
                    (click.pageIndex == (click.tab == 1 ? 2 : 0)));
    }
    // The editor is drawn in the content column once, then fills the stage.
    ui.click(tabCentre(6, 8), draw);
    EXPECT_EQ(frame.pageIndex, 6);
    ui.frame(draw);
    EXPECT_EQ(frame.pageIndex, 6);
    // Leaves by target and not by a tab, because the editor now fills the stage.
    frame.navigate("page=lager");
    ui.frame(draw);
    EXPECT_EQ(app.pendingLoader, nullptr);
    EXPECT_FALSE(app.logoutReply.has_value());

    ui.click(tabCentre(7, 8), draw);
    EXPECT_TRUE(app.logoutReply.has_value()) << "the eighth tab of a player is the logout";
    EXPECT_EQ(frame.pageIndex, 0);
}

TEST(MainFrameTest, OnlyAdministratorsSeeTheAdminTab) {
    App app(ClientConfig{});
    // Set before the first frame, since the number of tabs depends on it.
    app.session.is_admin = true;
    MainFrame frame(app);
    HeadlessImGui ui;
    auto draw = [&] { frame.draw(1.0f / 60.0f); };
    ui.frame(draw);

    // Nine tabs now: the eighth opens the admin document, the ninth logs out.
    ui.click(tabCentre(7, 9), draw);
    EXPECT_EQ(frame.pageIndex, 7);
    EXPECT_EQ(frame.webPage->currentPageKey(), "admin");
    EXPECT_TRUE(frame.isNavItemActive("page=admin"));
    EXPECT_FALSE(frame.isNavItemActive("page=lager"));
    EXPECT_FALSE(app.logoutReply.has_value());
    ui.click(tabCentre(1, 9), draw);
    EXPECT_EQ(frame.pageIndex, 2);
    ui.click(tabCentre(8, 9), draw);
    EXPECT_TRUE(app.logoutReply.has_value());

    // Without the flag the admin tab's place belongs to the editor and the logout.
    App player(ClientConfig{});
    MainFrame playerFrame(player);
    auto drawPlayer = [&] { playerFrame.draw(1.0f / 60.0f); };
    ui.frame(drawPlayer);
    // The point is the eighth of nine tabs, but with eight tabs it falls at 7.5 / 9 * 8 = 6.67,
    // which is tab 6, the editor.
    ui.click(tabCentre(7, 9), drawPlayer);
    EXPECT_EQ(playerFrame.pageIndex, 6);
    EXPECT_NE(playerFrame.webPage->currentPageKey(), "admin");
    EXPECT_FALSE(player.logoutReply.has_value());
}

TEST(MainFrameTest, ServerDocumentsHighlightTheirTab) {
    App app(ClientConfig{});
    MainFrame frame(app);
    frame.pageIndex = 7;
    // On page 7 the active tab follows the document's key, and "soeldner" counts as part of the
    // league, just as it does in navigate().
    frame.webPage->navigate("page=soeldner&id=3");
    EXPECT_TRUE(frame.isNavItemActive("page=liga"));
    EXPECT_FALSE(frame.isNavItemActive("page=admin"));
    frame.webPage->navigate("page=admin");
    EXPECT_TRUE(frame.isNavItemActive("page=admin"));
    EXPECT_FALSE(frame.isNavItemActive("page=liga"));
    // The WebPage still holds "admin", but away from page 7 its key no longer decides which tab is
    // lit.
    frame.pageIndex = 1;
    EXPECT_TRUE(frame.isNavItemActive("page=liga"));
    EXPECT_FALSE(frame.isNavItemActive("page=admin"));
}

TEST(MainFrameTest, DrawsEveryPageIncludingTheWebPage) {
    App app(ClientConfig{});
    MainFrame frame(app);
    HeadlessImGui ui;
    auto draw = [&] { frame.draw(1.0f / 60.0f); };
    for (const char* target : {"page=lager", "page=liga", "page=markt", "page=bank", "page=katakomben", "page=rank",
                               "page=editor"}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(frame.navigate(target));
        const int32_t page = frame.pageIndex;
        // Two frames, because the editor changes its layout after the first one.
        ui.frame(draw);
        ui.frame(draw);
        EXPECT_EQ(frame.pageIndex, page) << "drawing a page does not navigate away";
    }

    // navigate() only switches to page 7 here and does not pass the target on, so the WebPage has
    // to be given it separately.
    ASSERT_FALSE(frame.navigate("page=admin&tab=users"));
    frame.webPage->navigate("page=admin&tab=users");
    ui.frame(draw);
    EXPECT_EQ(frame.pageIndex, 7);
    EXPECT_EQ(frame.webPage->currentPageKey(), "admin");
    EXPECT_FALSE(frame.webPage->dataChanged);
}

}  // namespace
