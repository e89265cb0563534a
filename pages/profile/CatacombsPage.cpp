// Placeholder until this page is built.
#include "pages/profile/CatacombsPage.h"

CatacombsPage::CatacombsPage(App& application) : app(application) {}

CatacombsPage::~CatacombsPage() = default;

void CatacombsPage::open() {}

float CatacombsPage::draw(ImVec2 origin, float) {
    ImGui::SetCursorScreenPos(origin);
    ImGui::BeginGroup();
    ImGui::TextUnformatted("KATAKOMBEN");
    ImGui::TextUnformatted("Diese Seite ist noch nicht gebaut.");
    ImGui::EndGroup();
    return ImGui::GetItemRectSize().y;
}
