// Placeholder until this page is built.
#include "pages/profile/RankingPage.h"

RankingPage::RankingPage(App& application) : app(application) {}

RankingPage::~RankingPage() = default;

void RankingPage::open() {}

float RankingPage::draw(ImVec2 origin, float) {
    ImGui::SetCursorScreenPos(origin);
    ImGui::BeginGroup();
    ImGui::TextUnformatted("RANGLISTE");
    ImGui::TextUnformatted("Diese Seite ist noch nicht gebaut.");
    ImGui::EndGroup();
    return ImGui::GetItemRectSize().y;
}
