#include "frontend/LoginScreen.h"

#include "app/App.h"
#include "tests/support/HeadlessImGui.h"

#include <gtest/gtest.h>

namespace {

using testing_support::HeadlessImGui;

TEST(LoginScreenTest, LoginButtonRequestsTheMainFrame) {
    App app(ClientConfig{});
    LoginScreen screen(app);
    HeadlessImGui ui;
    auto draw = [&] { screen.draw(1.0f / 60.0f); };

    ui.frame(draw);
    EXPECT_EQ(app.requestedScreen, ScreenId::Login) << "drawing alone changes no screen";

    // The kit's textured button: its tan gradient runs from 0xFF88B8D4 at the top to 0xFF5880A0.
    ASSERT_TRUE(ui.clickButton("##login", "##login-button", draw, 0xFF88B8D4u, 0xFF5880A0u));
    EXPECT_EQ(app.requestedScreen, ScreenId::MainFrame);
    EXPECT_EQ(app.currentScreen, ScreenId::Login) << "the change is the App's, at its next frame";
}

}  // namespace
