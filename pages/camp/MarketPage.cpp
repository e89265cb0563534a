// Placeholder until this page is built.
#include "pages/camp/MarketPage.h"

#include <utility>

MarketPage::MarketPage(App& application) : app(application) {}

MarketPage::~MarketPage() = default;

void MarketPage::open(const std::string&) {}

float MarketPage::draw(ImVec2 origin, float) {
    ImGui::SetCursorScreenPos(origin);
    ImGui::BeginGroup();
    ImGui::TextUnformatted("MARKT");
    ImGui::TextUnformatted("Diese Seite ist noch nicht gebaut.");
    ImGui::EndGroup();
    return ImGui::GetItemRectSize().y;
}

bool MarketPage::takeCampStale() { return std::exchange(campStale, false); }
