#pragma once
// Finding and clicking the head-up display's plain ImGui buttons headless: the
// window is swept with the mouse until ImGui reports the button as hovered.

#include "tests/support/HeadlessImGui.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <functional>
#include <optional>
#include <string>

namespace arena_test {

// Where the button of that label (its whole ImGui id text) lies in the window.
inline std::optional<ImVec2> findInWindow(testing_support::HeadlessImGui& ui, const char* window,
                                          const std::string& label, const std::function<void()>& draw) {
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    ui.frame(draw);
    ImGuiWindow* host = ImGui::FindWindowByName(window);
    if (host == nullptr || !host->Active) return std::nullopt;
    const ImGuiID id = host->GetIDNoKeepAlive(label.c_str());
    const ImVec2 min = host->Pos;
    const ImVec2 max(host->Pos.x + host->Size.x, host->Pos.y + host->Size.y);
    std::optional<ImVec2> found;
    for (float y = min.y + 1.0f; y < max.y && !found; y += 3.0f)
        for (float x = min.x + 1.0f; x < max.x && !found; x += 6.0f) {
            ImGui::GetIO().MousePos = ImVec2(x, y);
            ui.frame(draw);
            if (GImGui->HoveredId == id) found = ImVec2(x, y);
        }
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    return found;
}

// False when the button was not found.
inline bool clickInWindow(testing_support::HeadlessImGui& ui, const char* window, const std::string& label,
                          const std::function<void()>& draw) {
    const std::optional<ImVec2> at = findInWindow(ui, window, label, draw);
    if (!at) return false;
    ui.click(*at, draw);
    return true;
}

}  // namespace arena_test
