#pragma once
// What the catacombs page's files share: the page's JSON readers (integers
// keep their low 32 bits, integers become decimal text, other numbers "%f"),
// layout units and the font scope.

#include "pages/PageJson.h"
#include "ui/Draw.h"
#include "ui/FontScope.h"
#include "ui/UiKit.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace catacombs {

inline const nlohmann::json& pageJsonArray(const nlohmann::json& v, const char* k) { return PageJson<kCatacombsJson>::array(v, k); }
inline bool pageJsonBool(const nlohmann::json& v, const char* k) { return PageJson<kCatacombsJson>::boolean(v, k); }
inline int32_t pageJsonInt(const nlohmann::json& v, const char* k) { return PageJson<kCatacombsJson>::integer(v, k, 0); }
inline double pageJsonDouble(const nlohmann::json& v, const char* k) { return PageJson<kCatacombsJson>::number(v, k, 0.0); }
inline std::string pageJsonString(const nlohmann::json& v, const char* k) { return PageJson<kCatacombsJson>::text(v, k); }

// The member when it is an object, else null (an absent profile, clan, perms or player).
inline const nlohmann::json* objectMember(const nlohmann::json& v, const char* k) {
    const nlohmann::json* m = pagejson::member(v, k);
    return m && m->is_object() ? m : nullptr;
}

// Layout units to pixels.
inline float px(float units) { return units * contentScale(); }

inline constexpr uint32_t kButtonText = 0x1A1208;

// The page's button: textured, bold, dark label.
inline bool pageButton(const char* id, ImVec2 pos, ImVec2 size, const std::string& label, float fontSize, bool enabled) {
    return texturedButton(id, pos, size, label, fontSize, enabled, true, rgbColor(kButtonText));
}

// A combo drawn at min whose preview and choices are in the kit's text, not
// Dear ImGui's font. eachChoice(add) calls add(id, label) per choice; picking
// one sets selected to its id.
template <class EachChoice>
void textCombo(ImDrawList* dl, const char* id, ImVec2 min, float width, const std::string& preview, int32_t& selected,
               EachChoice eachChoice) {
    ImGui::SetCursorScreenPos(min);
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo(id, "")) {
        int index = 0;
        eachChoice([&](int32_t choice, const std::string& label) {
            ImGui::PushID(index++);
            if (ImGui::Selectable("##choice", choice == selected)) selected = choice;
            drawText(ImGui::GetWindowDrawList(), ImGui::GetItemRectMin(), ImGui::GetColorU32(ImGuiCol_Text), label);
            ImGui::PopID();
        });
        ImGui::EndCombo();
    }
    const ImVec2 comboMax = ImGui::GetItemRectMax();
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    dl->PushClipRect(min, ImVec2(comboMax.x - ImGui::GetFrameHeight(), comboMax.y), true);
    drawText(dl, ImVec2(min.x + padding.x, min.y + padding.y), ImGui::GetColorU32(ImGuiCol_Text), preview);
    dl->PopClipRect();
}

// Shown when positive: how high the profile panel is for a view.
float profilePanelHeight(const std::string& view, bool renameOpen);
// The middle width of the profile panel for a page width (units).
float profileMiddleWidth(float width);
// The fraction of the level bar filled.
float progressFraction(int32_t progress, int32_t cost);
// The label of the management tab.
std::string manageTabLabel(int32_t appCount);
// The clan whose data the overview shows: the last entry of clans with the shown id, else own clan when in one.
const nlohmann::json* shownClan(const nlohmann::json& snapshot, int32_t selectedClanId);

}  // namespace catacombs
