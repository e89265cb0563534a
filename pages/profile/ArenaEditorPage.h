#pragma once
// The editor of the player's own arena; while it is the current page it fills
// the whole stage.
// Placeholder until the editor is built: the interface is final, the page only
// shows its title and that it is not there yet.

#include <imgui.h>

#include <functional>
#include <string>

class App;

class ArenaEditorPage {
public:
    using OpenPageFn = std::function<void(const std::string& target)>;

    ArenaEditorPage(App& application, OpenPageFn openPage);
    ~ArenaEditorPage();
    ArenaEditorPage(const ArenaEditorPage&) = delete;
    ArenaEditorPage& operator=(const ArenaEditorPage&) = delete;

    void open();
    // Draws at origin (screen coordinates) into the current window; returns the height used.
    float draw(ImVec2 origin, float width);
    // The navigation target set during draw, moved out; empty when none.
    std::string takePendingTarget();

private:
    App& app;
    OpenPageFn onOpenPage;
    std::string pendingTarget;
};
