#pragma once
// Screen 2: the loading screen in front of an arena; it hands the App the
// arena id and the join token once it holds the token.
// Placeholder until the loading screen is built: the interface is final, the
// screen only shows a title and a way back to the main frame.

#include <cstdint>

class App;

class LoaderScreen {
public:
    LoaderScreen(App& application, int32_t arena);
    ~LoaderScreen();
    LoaderScreen(const LoaderScreen&) = delete;
    LoaderScreen& operator=(const LoaderScreen&) = delete;

    void draw(float dt);

private:
    App& app;
    int32_t arenaId;
};
