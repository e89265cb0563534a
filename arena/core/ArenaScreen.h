#pragma once
// Screen 3: the arena itself.
// Placeholder until the arena is built: the interface is final, the screen only
// shows a title and a way back to the main frame.

class App;

class ArenaScreen {
public:
    explicit ArenaScreen(App& application);
    ~ArenaScreen();
    ArenaScreen(const ArenaScreen&) = delete;
    ArenaScreen& operator=(const ArenaScreen&) = delete;

    // dt is at most 0.1 s.
    void draw(float dt);

private:
    App& app;
};
