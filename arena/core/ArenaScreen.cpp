// Placeholder until the arena is built.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"

#include <imgui.h>

ArenaScreen::ArenaScreen(App& application) : app(application) {}

ArenaScreen::~ArenaScreen() = default;

void ArenaScreen::draw(float) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##arena", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::TextUnformatted("Arena");
    ImGui::TextUnformatted("Die Arena ist noch nicht gebaut.");
    if (ImGui::Button("Zurück")) app.requestScreen(ScreenId::MainFrame);
    ImGui::End();
}
