#pragma once
// A real login against the stand-in's login route, as the player does it: the
// login screen with the stand-in's player typed in, submitted and polled until
// the client asks for the main frame. The session cookie it leaves is the one
// every later request carries.

#include "app/App.h"
#include "frontend/LoginScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace testing_support {

inline void typeStandInCredentials(LoginScreen& login) {
    std::strcpy(login.username, "marcus");
    std::strcpy(login.password, "gladius");
}

// Succeeds once the app requests the main frame; fails with the login's status line.
inline ::testing::AssertionResult logIn(App& app, std::chrono::seconds deadline = std::chrono::seconds(60)) {
    LoginScreen login(app);
    typeStandInCredentials(login);
    login.submitLogin();
    const auto start = std::chrono::steady_clock::now();
    while (app.requestedScreen != ScreenId::MainFrame && std::chrono::steady_clock::now() - start < deadline) {
        login.pollLogin();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (app.requestedScreen != ScreenId::MainFrame) return ::testing::AssertionFailure() << "no login: " << login.status;
    return ::testing::AssertionSuccess();
}

}  // namespace testing_support
