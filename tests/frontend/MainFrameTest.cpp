#include "frontend/MainFrame.h"

#include "app/App.h"
#include "arena/core/LoaderScreen.h"
#include "frontend/WebPage.h"
#include "tests/support/HeadlessImGui.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include <string>

namespace {

using testing_support::HeadlessImGui;

struct NavCase {
    const char* target;
    bool handled;
    int32_t pageIndex;
};

class MainFrameNavigateTest : public ::testing::TestWithParam<NavCase> {};

void PrintTo(const NavCase& c, std::ostream* os) { *os << '"' << c.target << '"'; }

TEST_P(MainFrameNavigateTest, OpensThePageOfTheKey) {
    const NavCase& c = GetParam();
    App app(ClientConfig{});
    MainFrame frame(app);
    frame.pageIndex = 3;
    EXPECT_EQ(frame.navigate(c.target), c.handled);
    EXPECT_EQ(frame.pageIndex, c.pageIndex);
    EXPECT_EQ(app.pendingLoader, nullptr);
    EXPECT_FALSE(app.logoutReply.has_value());
}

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
                      NavCase{"view=clan", false, 7}),
    [](const ::testing::TestParamInfo<NavCase>& param) {
        // "page=soeldner&view=x" -> "page_soeldner_view_x"; the index keeps names unique
        std::string name = std::to_string(param.index) + "_";
        for (const char* p = param.param.target; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(MainFrameTest, ArenaAndLoaderAskForTheLoadingScreenWithoutChangingPage) {
    for (const char* target : {"page=arena", "page=loader"}) {
        SCOPED_TRACE(target);
        App app(ClientConfig{});
        MainFrame frame(app);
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
    EXPECT_TRUE(app.logoutReply.has_value());
    EXPECT_EQ(app.pendingLoader, nullptr);
}

TEST(MainFrameTest, ButtonsSwitchPagesAndActOnTheApp) {
    App app(ClientConfig{});
    MainFrame frame(app);
    HeadlessImGui ui;
    auto draw = [&] { frame.draw(1.0f / 60.0f); };

    struct Click {
        const char* label;
        int32_t pageIndex;
    };
    for (const Click& click : {Click{"MARKT", 2}, Click{"KAMPFPLÄTZE", 1}, Click{"BANK", 3}, Click{"KATAKOMBEN", 4},
                               Click{"RANGLISTE", 5}, Click{"EDITOR", 6}, Click{"LAGERSTÄTTE", 0}}) {
        SCOPED_TRACE(click.label);
        ASSERT_TRUE(ui.clickButton("##mainframe", click.label, draw));
        EXPECT_EQ(frame.pageIndex, click.pageIndex);
    }
    EXPECT_EQ(app.pendingLoader, nullptr);
    EXPECT_FALSE(app.logoutReply.has_value());

    ASSERT_TRUE(ui.clickButton("##mainframe", "ARENA", draw));
    EXPECT_NE(app.pendingLoader, nullptr);
    EXPECT_EQ(app.requestedScreen, ScreenId::Loader);

    ASSERT_TRUE(ui.clickButton("##mainframe", "LOGOUT", draw));
    EXPECT_TRUE(app.logoutReply.has_value());
    EXPECT_EQ(frame.pageIndex, 0);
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
        ui.frame(draw);
        ui.frame(draw);
        EXPECT_EQ(frame.pageIndex, page) << "drawing a page does not navigate away";
    }

    ASSERT_FALSE(frame.navigate("page=admin&tab=users"));
    frame.webPage->navigate("page=admin&tab=users");
    ui.frame(draw);
    EXPECT_EQ(frame.pageIndex, 7);
    EXPECT_EQ(frame.webPage->currentPageKey(), "admin");
    EXPECT_FALSE(frame.webPage->dataChanged);
}

}  // namespace
