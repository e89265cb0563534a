// Placeholder until the login screen is built.
#include "frontend/LoginScreen.h"

#include "app/App.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <imgui.h>

LoginScreen::LoginScreen(App& application) : app(application) {}

LoginScreen::~LoginScreen() = default;

void LoginScreen::draw(float) {
    setLanguage(app.config.language);
    setUiApp(app);  // the kit's images resolve against the asset root
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##login", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::TextUnformatted("Velmora Ordel");
    ImGui::TextUnformatted("Der Login ist noch nicht gebaut.");
    const float s = uiScale();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (texturedButton("##login-button", at, ImVec2(180.0f * s, 44.0f * s), translateKey("login.login"), 16.0f, true, true,
                       rgbColor(0x2A1608, 255)))
        app.requestScreen(ScreenId::MainFrame);
    ImGui::End();
}
