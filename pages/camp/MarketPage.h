#pragma once
// The market: items, inventory and the auction house.
// Placeholder until this page is built: the interface is final, the page only
// shows its title and that it is not there yet.

#include <imgui.h>

#include <string>

class App;

class MarketPage {
public:
    explicit MarketPage(App& application);
    ~MarketPage();
    MarketPage(const MarketPage&) = delete;
    MarketPage& operator=(const MarketPage&) = delete;

    // Mode and category come from the target's query.
    void open(const std::string& target);
    // Draws at origin (screen coordinates) into the current window; returns the height used.
    float draw(ImVec2 origin, float width);
    // Whether a market action changed the camp's data since the last call; clears it.
    bool takeCampStale();

private:
    App& app;
    bool campStale = false;
};
