// Placeholder until the loading screen is built.
#include "arena/core/LoaderScreen.h"

#include "app/App.h"

#include <imgui.h>

LoaderScreen::LoaderScreen(App& application, int32_t arena) : app(application), arenaId(arena) {}

LoaderScreen::~LoaderScreen() = default;

void LoaderScreen::draw(float) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##loader", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::TextUnformatted("Velmora Ordel");
    ImGui::Text("Der Ladebildschirm (Arena %d) ist noch nicht gebaut.", static_cast<int>(arenaId));
    if (ImGui::Button("Zurück")) app.requestScreen(ScreenId::MainFrame);
    ImGui::End();
}
