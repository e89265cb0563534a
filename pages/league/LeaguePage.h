#pragma once
// The leagues with their views (gladiator, clan, missions, tournament, mercenaries).
// Placeholder until this page is built: the interface is final, the page only
// shows its title and that it is not there yet.

#include <imgui.h>

#include <string>

class App;

class LeaguePage {
public:
    explicit LeaguePage(App& application);
    ~LeaguePage();
    LeaguePage(const LeaguePage&) = delete;
    LeaguePage& operator=(const LeaguePage&) = delete;

    // The view comes from the target's page key and its "view" value.
    void open(const std::string& target);
    // Draws at origin (screen coordinates) into the current window; returns the height used.
    float draw(ImVec2 origin, float width);

private:
    App& app;
};
