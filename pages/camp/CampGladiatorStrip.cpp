// The column of the player's gladiators on the main frame's stage: a click on
// an owned one makes it active (behind the curtain), on one not owned opens
// the market's gladiators.
#include "app/App.h"
#include "pages/camp/CampPage.h"
#include "ui/Draw.h"
#include "ui/Translate.h"
#include "ui/UiKit.h"

#include <string>

void CampPage::drawGladiatorStrip(ImVec2 origin) {
    if (!dataLoaded || data.all_chars.empty()) return;
    const float cs = contentScale();
    const float d = 40 * cs, r = 20 * cs;
    const float cx = origin.x + 39 * cs;
    float top = origin.y + 184 * cs;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 gold = rgbColor(0xFFD700);

    // A click may start a switch, which changes what "pending" means for the rest of the column.
    for (const CampGladiator& gladiator : data.all_chars) {
        const ImVec2 centre(cx, top + r);
        ImGui::PushID(gladiator.id);
        bool hovered = false;
        const bool clicked = invisibleButtonAt("##thumb", ImVec2(cx - r, top), ImVec2(d, d), &hovered, true);
        ImGui::PopID();

        dl->AddCircleFilled(centre, r, rgbColor(0x000000), 32);
        if (!gladiator.image_path.empty()) drawImageCircle(dl, assetPath(gladiator.image_path), centre, r);
        if (gladiator.is_active) dl->AddCircle(centre, r + 2 * cs, gold, 32, 2 * cs);
        dl->AddCircle(centre, r, hovered ? gold : rgbColor(0x7A5E1A), 32, 1.0f);
        if (!gladiator.is_owned) {
            dl->AddCircleFilled(centre, r - 1, rgbColor(0x000000, 140), 32);
            pushUiFont(7, true);
            drawTextCentered(dl, ImVec2(cx - r, centre.y - r), ImVec2(cx + r, centre.y + r), rgbColor(0xE8D5A0), translateText("MARKT"));
            popFont();
        }
        if (hovered) {
            std::string tip = translateServerText(gladiator.name);
            if (!gladiator.is_owned) tip += translateText(" — Im Markt kaufen");
            ImGui::SetTooltip("%s", tip.c_str());
        }

        if (clicked && !gladiator.is_active && !actionRequest) {
            if (!gladiator.is_owned) {
                if (navigateTo) navigateTo("page=markt&cat=gladiatoren");
            } else {
                actionKind = 1;
                actionSuccessText = translateText("Gladiator gewechselt.");
                // Continue from where the curtain stands, should it still be opening.
                curtainPhase = 1;
                curtainPhaseStart = campNow() - static_cast<double>(curtainClosure) * 0.7;
                actionRequest = Http::postJsonAsync(app->config.api_base + "arena_client_lager.php",
                                                    "{\"action\":\"switch_char\",\"char_id\":" + std::to_string(gladiator.id) + "}");
            }
        }
        top += d + 14 * cs;
    }
}
