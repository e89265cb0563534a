// Placeholder until the login screen is built.
#include "frontend/LoginScreen.h"

#include "app/App.h"

#include <imgui.h>

LoginScreen::LoginScreen(App& application) : app(application) {}

LoginScreen::~LoginScreen() = default;

void LoginScreen::draw(float) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##login", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::TextUnformatted("Velmora Ordel");
    ImGui::TextUnformatted("Der Login ist noch nicht gebaut.");
    if (ImGui::Button("Login")) app.requestScreen(ScreenId::MainFrame);
    ImGui::End();
}
