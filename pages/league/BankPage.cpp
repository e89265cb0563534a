// Placeholder until this page is built.
#include "pages/league/BankPage.h"

BankPage::BankPage(App& application) : app(application) {}

BankPage::~BankPage() = default;

void BankPage::open() {}

float BankPage::draw(ImVec2 origin, float) {
    ImGui::SetCursorScreenPos(origin);
    ImGui::BeginGroup();
    ImGui::TextUnformatted("BANK");
    ImGui::TextUnformatted("Diese Seite ist noch nicht gebaut.");
    ImGui::EndGroup();
    return ImGui::GetItemRectSize().y;
}
