#pragma once
// Screen 0: the login.
// Placeholder until the login screen is built: there is no login yet, only a
// button that goes straight to the main frame.

class App;

class LoginScreen {
public:
    explicit LoginScreen(App& application);
    ~LoginScreen();
    LoginScreen(const LoginScreen&) = delete;
    LoginScreen& operator=(const LoginScreen&) = delete;

    void draw(float dt);

private:
    App& app;
};
