/*
 * Draws the arena screen without a window, clicks its "Zurück" button and checks that the app is
 * then asked for the main frame.
 */
#include "app/App.h"
#include "arena/core/ArenaScreen.h"
#include "tests/support/HeadlessImGui.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testing_support::HeadlessImGui;

struct ScreenCase {
    const char* name;
    const char* window;
    std::function<std::function<void()>(App&)> make;  // builds the screen, returns its draw
};

TEST(ArenaScreensTest, BackButtonRequestsTheMainFrame) {
    const ScreenCase screens[] = {
        {"arena", "##arena",
         [](App& app) -> std::function<void()> {
             // The returned lambda shares ownership of the screen, which would otherwise end with
             // this builder. The screen is destroyed with draw, before ui and app.
             auto screen = std::make_shared<ArenaScreen>(app);
             return [screen] { screen->draw(0.1f); };
         }},
    };
    for (const ScreenCase& c : screens) {
        SCOPED_TRACE(c.name);
        App app(ClientConfig{});
        app.requestedScreen = ScreenId::Arena;
        HeadlessImGui ui;
        const std::function<void()> draw = c.make(app);
        ui.frame(draw);
        // Drawing alone must not request a screen change, or the check after the click would prove
        // nothing.
        EXPECT_EQ(app.requestedScreen, ScreenId::Arena);
        ASSERT_TRUE(ui.clickButton(c.window, "Zurück", draw));
        EXPECT_EQ(app.requestedScreen, ScreenId::MainFrame);
    }
}

}  // namespace
