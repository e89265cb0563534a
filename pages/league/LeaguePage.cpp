// Placeholder until this page is built.
#include "pages/league/LeaguePage.h"

LeaguePage::LeaguePage(App& application) : app(application) {}

LeaguePage::~LeaguePage() = default;

void LeaguePage::open(const std::string&) {}

float LeaguePage::draw(ImVec2 origin, float) {
    ImGui::SetCursorScreenPos(origin);
    ImGui::BeginGroup();
    ImGui::TextUnformatted("KAMPFPLÄTZE");
    ImGui::TextUnformatted("Diese Seite ist noch nicht gebaut.");
    ImGui::EndGroup();
    return ImGui::GetItemRectSize().y;
}
