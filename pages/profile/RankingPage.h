#pragma once
// The ranking.
// Placeholder until this page is built: the interface is final, the page only
// shows its title and that it is not there yet.

#include <imgui.h>

class App;

class RankingPage {
public:
    explicit RankingPage(App& application);
    ~RankingPage();
    RankingPage(const RankingPage&) = delete;
    RankingPage& operator=(const RankingPage&) = delete;

    void open();
    // Draws at origin (screen coordinates) into the current window; returns the height used.
    float draw(ImVec2 origin, float width);

private:
    App& app;
};
