#pragma once
// The way from the login screen into the arena as the player goes it, for a
// test that drives a whole App one frame at a time: each step acts once its
// screen is ready and says whether it has, so the test moves on to its next
// phase.

#include "app/App.h"
#include "arena/core/LoaderScreen.h"
#include "frontend/LoginScreen.h"
#include "frontend/MainFrame.h"
#include "pages/camp/CampPage.h"
#include "tests/support/LogIn.h"

namespace testing_support {

// The stand-in's player typed into the login screen and sent, once the screen is up.
inline bool sendLogin(App& app) {
    if (!app.loginScreen) return false;
    typeStandInCredentials(*app.loginScreen);
    app.loginScreen->submitLogin();
    return true;
}

// Once the camp's data is in, what the camp's ZUR ARENA does: the loading
// screen, whose reply names the arena (5).
inline bool openLoaderFromCamp(App& app) {
    if (app.currentScreen != ScreenId::MainFrame || !app.mainFrame || !app.mainFrame->campPage ||
        !app.mainFrame->campPage->dataLoaded)
        return false;
    app.openLoader(0);
    return true;
}

// On the loading screen: the entry asked for once its preload is complete
// (entered remembers that); true once the arena screen is up.
inline bool enterArenaFromLoader(App& app, bool& entered) {
    if (app.currentScreen == ScreenId::Loader && app.loaderScreen && app.loaderScreen->complete && !entered) {
        app.loaderScreen->refreshEntryGrant();
        entered = true;
    }
    return app.currentScreen == ScreenId::Arena && app.arenaScreen;
}

}  // namespace testing_support
