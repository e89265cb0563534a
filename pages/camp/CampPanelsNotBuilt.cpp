// Placeholders for the camp's panels, modals and gladiator strip until they
// are built: the panels keep their place in the layout as empty panels of the
// heights the page gives them; the modals and the strip draw nothing and leave
// the page's open requests as they are.
#include "pages/camp/CampPage.h"
#include "pages/camp/CampWidgets.h"
#include "ui/UiKit.h"

#include <algorithm>

namespace {

void emptyPanel(ImVec2 origin, float width, float height) {
    campPanelBackground(ImGui::GetWindowDrawList(), origin, ImVec2(origin.x + width, origin.y + height));
}

}  // namespace

void CampPage::drawBottomButtons(ImVec2 origin, float width, float height) { emptyPanel(origin, width, height); }

void CampPage::drawAlloyBelt(ImVec2 origin, float width, float height) { emptyPanel(origin, width, height); }

void CampPage::drawSpecialAbility(ImVec2 origin, float width, float height) { emptyPanel(origin, width, height); }

float CampPage::drawAlloyShop(ImVec2 origin, float width) {
    // The shop's own height: its header line and a row of cards.
    pushUiFont(11, true);
    const float height = std::max(fontSize() + 4 + 148, 110.0f);
    popFont();
    emptyPanel(origin, width, height);
    return height;
}

void CampPage::drawCurtain(ImVec2, float, float) {}

void CampPage::drawConfirmModal() {}

void CampPage::drawAmmoModal() {}

void CampPage::drawUpgradeModal() {}

void CampPage::drawRepairModal() {}

void CampPage::drawInfoModal() {}

void CampPage::drawGladiatorStrip(ImVec2) {}
