#pragma once
// The camp ("lager", "schmied"): the player's gladiators and the camp's actions;
// its reply also fills the header values of the session.
// Placeholder until the camp page is built: the interface is final, the page
// only shows its title and that it is not there yet.

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

class App;

class CampPage {
public:
    using EnterArenaFn = std::function<void()>;
    using OpenPageFn = std::function<void(const std::string& target)>;

    // Starts no request; the first load comes from draw, update or load.
    CampPage(App& application, EnterArenaFn enterArena, OpenPageFn openPage);
    ~CampPage();
    CampPage(const CampPage&) = delete;
    CampPage& operator=(const CampPage&) = delete;

    // Draws at origin (screen coordinates) into the current window; returns the height used.
    float draw(ImVec2 origin, float width);
    // The polling of draw without the drawing, for frames in which another page is shown.
    void update();
    void load();
    void drawGladiatorStrip(ImVec2 stageOrigin);
    void parseData(const nlohmann::json& reply);

private:
    App& app;
    EnterArenaFn onEnterArena;
    OpenPageFn onOpenPage;
};
