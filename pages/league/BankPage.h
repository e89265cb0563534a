#pragma once
// The bank.
// Placeholder until this page is built: the interface is final, the page only
// shows its title and that it is not there yet.

#include <imgui.h>

class App;

class BankPage {
public:
    explicit BankPage(App& application);
    ~BankPage();
    BankPage(const BankPage&) = delete;
    BankPage& operator=(const BankPage&) = delete;

    void open();
    // Draws at origin (screen coordinates) into the current window; returns the height used.
    float draw(ImVec2 origin, float width);

private:
    App& app;
};
