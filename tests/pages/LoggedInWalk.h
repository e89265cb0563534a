#pragma once
// A pointer walk through the client's real window after a real login, as the
// App's frame hook: the stand-in's player logs in once the login screen is up;
// once the main frame is in, the display's pointer is opened and the walk
// takes a step after every frame, the recorded texts cleared behind it.

#include "app/App.h"
#include "frontend/LoginScreen.h"
#include "tests/pages/PointerWalk.h"
#include "tests/support/LogIn.h"
#include "tests/support/PageHarness.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace page_window {

// The window closes when the walk is done, after giveUpAfter ("gave up") or on
// a display without XTest; failure says which. beforePointer runs once, in the
// first main frame, before the pointer is opened.
inline std::function<void()> loggedInWalk(App& app, PointerWalk& walk, std::unique_ptr<XPointer>& pointer,
                                          testing_support::TextRecorder& recorder, std::string& failure,
                                          std::chrono::seconds giveUpAfter, std::function<void()> beforePointer = {}) {
    return [&app, &walk, &pointer, &recorder, &failure, giveUpAfter, beforePointer = std::move(beforePointer),
            loggingIn = false, start = std::chrono::steady_clock::now()]() mutable {
        if (std::chrono::steady_clock::now() - start > giveUpAfter) {
            failure = "gave up";
            glfwSetWindowShouldClose(app.window, GLFW_TRUE);
            return;
        }
        if (!loggingIn && app.loginScreen) {
            loggingIn = true;
            testing_support::typeStandInCredentials(*app.loginScreen);
            app.loginScreen->submitLogin();
        }
        if (app.currentScreen != ScreenId::MainFrame || !app.mainFrame) return;
        if (!pointer) {
            if (beforePointer) beforePointer();
            pointer = std::make_unique<XPointer>(app.window);
            if (!pointer->usable()) {
                failure = "no XTest on this display";
                glfwSetWindowShouldClose(app.window, GLFW_TRUE);
                return;
            }
        }
        if (walk.step(*pointer)) glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        recorder.clear();
    };
}

// The App run through such a walk until its window closes; the pointer's
// button is let go after, should the walk have stopped in a press.
inline int runLoggedInWalk(App& app, PointerWalk& walk, testing_support::TextRecorder& recorder, std::string& failure,
                           std::chrono::seconds giveUpAfter, std::function<void()> beforePointer = {}) {
    std::unique_ptr<XPointer> pointer;
    app.frameHook = loggedInWalk(app, walk, pointer, recorder, failure, giveUpAfter, std::move(beforePointer));
    const int result = app.run();
    if (pointer) pointer->button(false);
    return result;
}

}  // namespace page_window
