#pragma once
// The profile and clan hub ("katakomben", "profil").
// Placeholder until this page is built: the interface is final, the page only
// shows its title and that it is not there yet.

#include <imgui.h>

class App;

class CatacombsPage {
public:
    explicit CatacombsPage(App& application);
    ~CatacombsPage();
    CatacombsPage(const CatacombsPage&) = delete;
    CatacombsPage& operator=(const CatacombsPage&) = delete;

    void open();
    // Draws at origin (screen coordinates) into the current window; returns the height used.
    float draw(ImVec2 origin, float width);

private:
    App& app;
};
