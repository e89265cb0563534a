// Placeholder until this page is built.
#include "pages/camp/CampPage.h"

#include <utility>

CampPage::CampPage(App& application, EnterArenaFn enterArena, OpenPageFn openPage)
    : app(application), onEnterArena(std::move(enterArena)), onOpenPage(std::move(openPage)) {}

CampPage::~CampPage() = default;

float CampPage::draw(ImVec2 origin, float) {
    ImGui::SetCursorScreenPos(origin);
    ImGui::BeginGroup();
    ImGui::TextUnformatted("LAGERSTÄTTE");
    ImGui::TextUnformatted("Diese Seite ist noch nicht gebaut.");
    ImGui::EndGroup();
    return ImGui::GetItemRectSize().y;
}

void CampPage::update() {}

void CampPage::load() {}

void CampPage::drawGladiatorStrip(ImVec2) {}

void CampPage::parseData(const nlohmann::json&) {}
