// The clan reinforcements panel: header, one card per reinforcement with its
// cost, materials and donation fields, and the donation history.
#include "pages/profile/CatacombsPage.h"

#include "pages/profile/CatacombsDraw.h"

#include <imgui_stdlib.h>

using namespace catacombs;

namespace {

// The history loop stops after this many rows, so a long donation list cannot stretch the panel
// without limit.
constexpr std::size_t kHistoryShown = 8;
// Stands in for the material list when an entry has no upgrade_cost, so the card code can test and
// loop over mats without a null check.
const nlohmann::json kNoMaterials = nlohmann::json::array();

}  // namespace

// Draws and handles clicks in one pass: without a usable list it shows a notice and perhaps a
// reload button, otherwise the totals, the cards and the history from top to bottom. Here y is the
// running cursor, and its final value tells the caller where to go on.
float CatacombsPage::drawReinforcements(ImDrawList* dl, float x, float y, float width) {
    const ImU32 light = rgbColor(0xE8DCC4);
    if (!reinforcements.is_object() || !reinforcements.contains("reinforcements")) {
        {
            FontScope font(12, false);
            drawText(dl, ImVec2(x, y), light, reinforceRequest ? "Verstärkungen werden geladen …" : "Verstärken nicht ladbar.");
        }
        // Offered only while the slot is free, as loadReinforcements sends nothing during a
        // running request. Emptying the stored reply keeps the next frame in this branch until a
        // new list arrives.
        if (!reinforceRequest &&
            texturedButton("##cr-reload", ImVec2(x, y + px(28)), ImVec2(px(140), px(24)), "NEU LADEN", 10, true, true, rgbColor(kButtonText))) {
            reinforcements = nlohmann::json::object();
            loadReinforcements();
        }
        // The 58 units cover the button's offset of 28, its height of 24 and a gap of 6. They are
        // returned without the button too, so content below does not jump when it appears.
        return y + px(58);
    }
    const nlohmann::json& list = pageJsonArray(reinforcements, "reinforcements");
    // A first pass creates the input buffers for the keys. try_emplace leaves an existing buffer
    // alone, so amounts already typed survive a reloaded list.
    for (const nlohmann::json& r : list) {
        const std::string key = pageJsonString(r, "reinforce_key");
        if (key.empty()) continue;
        reinforceGold.try_emplace(key);
        reinforceSp.try_emplace(key);
    }
    {
        FontScope font(11, false);
        drawText(dl, ImVec2(x, y), light,
                 "Dein Gold: " + formatNumber(pageJsonDouble(reinforcements, "user_gold"), 2) + "    Spendbare SP: " +
                     std::to_string(pageJsonInt(reinforcements, "spendable_sp")) + "    Max. Mitglieder: " +
                     std::to_string(pageJsonInt(reinforcements, "max_members")));
    }
    y += px(22);

    for (const nlohmann::json& r : list) {
        const std::string key = pageJsonString(r, "reinforce_key");
        // An entry without a key gets no card: its fields would have no ID of their own, and
        // donateReinforcement sends nothing for an empty key.
        if (key.empty()) continue;
        const bool locked = pageJsonBool(r, "locked_by_clan_level");
        // The clan level lock wins over can_donate, so a locked entry gets the short card even if
        // the reply allows donating.
        const bool donatable = pageJsonBool(r, "can_donate") && !locked;
        const nlohmann::json* cost = objectMember(r, "upgrade_cost");
        const nlohmann::json* progress = objectMember(r, "progress");
        const nlohmann::json& mats = cost ? pageJsonArray(*cost, "mats") : kNoMaterials;
        // The height must follow the layout below. Fields start at 64, or at 80 after a material
        // line, and the button is 22 high: 86 of 108 or 102 of 124, so 22 units stay free below it
        // either way.
        const float h = !donatable ? px(58) : (!mats.empty() ? px(124) : px(108));
        dl->AddRectFilled(ImVec2(x, y), ImVec2(x + width, y + h), rgbColor(0x1A1008));
        strokeRect(dl, ImVec2(x, y), ImVec2(x + width, y + h), rgbColor(0x6A4028), 0.0f, 0, 1.0f);
        const int32_t level = pageJsonInt(r, "level"), maxLevel = pageJsonInt(r, "max_level");
        {
            FontScope font(12, true);
            drawText(dl, ImVec2(x + px(8), y + px(6)), rgbColor(0xF0D9A0), pageJsonString(r, "label"));
            drawText(dl, ImVec2(x + width - px(90), y + px(6)), rgbColor(0xFFCC00),
                     "Stufe " + std::to_string(level) + "/" + std::to_string(maxLevel));
        }
        {
            std::string effect;
            const std::string lockMessage = pageJsonString(r, "lock_message");
            // A lock without a message falls through to the current effect, so the line still
            // tells something.
            if (locked && !lockMessage.empty()) {
                effect = lockMessage;
            } else {
                effect = pageJsonString(r, "current_effect");
                // Without the test for maxLevel above 0, an entry at level 0 of 0 would count as
                // fully upgraded.
                if (!donatable && maxLevel > 0 && level >= maxLevel)
                    effect = effect.empty() ? std::string("Maximale Stufe erreicht") : effect + "   ·   Maximale Stufe erreicht";
            }
            FontScope font(11, false);
            drawText(dl, ImVec2(x + px(8), y + px(26)), light, effect);
        }
        // Both pointers are dereferenced in this block, so an entry lacking either object shows
        // just its title and effect.
        if (donatable && cost && progress) {
            float y2 = y + px(64);
            {
                FontScope font(10, false);
                drawText(dl, ImVec2(x + px(8), y + px(46)), rgbColor(0xD4A574),
                         "Gold " + formatNumber(pageJsonDouble(*progress, "gold_progress"), 2) + " / " +
                             formatNumber(pageJsonDouble(*cost, "gold_cost"), 2) + "    SP " +
                             std::to_string(pageJsonInt(*progress, "sp_progress")) + " / " + std::to_string(pageJsonInt(*cost, "sp_cost")));
                if (!mats.empty()) {
                    std::string line;
                    for (const nlohmann::json& m : mats) {
                        if (!line.empty()) line += "   ";
                        line += pageJsonString(m, "item_name") + " " + std::to_string(pageJsonInt(m, "progress")) + "/" +
                                std::to_string(pageJsonInt(m, "amount"));
                    }
                    drawText(dl, ImVec2(x + px(8), y2), rgbColor(0xD4A574), line);
                    y2 += px(16);
                }
            }
            // Server keys go under their own ID, never into a format or a label.
            ImGui::PushID(key.c_str());
            ImGui::SetCursorScreenPos(ImVec2(x + px(8), y2));
            ImGui::SetNextItemWidth(px(90));
            // Edits the map's string in place, so the typed text outlives the frame and
            // donateReinforcement can find it by key.
            ImGui::InputText("##crg", &reinforceGold[key]);
            ImGui::SetCursorScreenPos(ImVec2(x + px(106), y2));
            ImGui::SetNextItemWidth(px(70));
            ImGui::InputText("##crs", &reinforceSp[key]);
            // The click is only noted here and acted on after PopID, so the ID stack is balanced
            // again before the request code runs.
            const bool donate = texturedButton("##crd", ImVec2(x + px(186), y2), ImVec2(px(100), px(22)), "SPENDEN", 9, !reinforceRequest,
                                               true, rgbColor(kButtonText));
            ImGui::PopID();
            if (donate) donateReinforcement(key);
        }
        y += h + px(6);
    }

    const nlohmann::json& history = pageJsonArray(reinforcements, "donation_history");
    if (!history.empty()) {
        {
            FontScope font(10, true);
            drawText(dl, ImVec2(x, y), rgbColor(0xF0D9A0), "SPENDEN-HISTORY");
        }
        y += px(18);
        FontScope font(10, false);
        std::size_t n = 0;
        for (const nlohmann::json& d : history) {
            // Counts before comparing: rows 0 to 7 are drawn in the order of the reply, and the
            // ninth ends the loop.
            if (n++ >= kHistoryShown) break;
            drawText(dl, ImVec2(x + px(8), y), light,
                     pageJsonString(d, "username") + "   " + pageJsonString(d, "reinforce_label") + "   Gold " +
                         formatNumber(pageJsonDouble(d, "gold_amount"), 2) + "   SP " + std::to_string(pageJsonInt(d, "sp_amount")));
            y += px(16);
        }
    }
    return y;
}
