#pragma once
// What the camp's modal windows share: the pixel height of a font and the
// opening of a centred modal in the camp's style.

#include "pages/camp/CampWidgets.h"
#include "ui/PopupModal.h"
#include "ui/UiKit.h"

#include <imgui.h>

// The height in pixels of the UI font at a design size, bold or not.
inline float fontPx(float size, bool bold) {
    pushUiFont(size, bold);
    const float px = fontSize();
    popFont();
    return px;
}

// Opens the popup id when asked (the request is cleared), centred on the
// display, width wide and as high as its content. True while it is open: the
// caller draws it and ends it with ImGui::EndPopup.
inline bool beginCampModal(const char* id, bool& requested, float width) {
    if (requested) {
        ImGui::OpenPopup(id);
        requested = false;
    }
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width, 0.0f));
    pushCampModalStyle();
    const bool open = beginPopupModal(id, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                              ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(3);
    return open;
}
