#pragma once
// Modal popups whose dimming colour is the one pushed around them.
//
// Dear ImGui 1.86 reads ImGuiCol_ModalWindowDimBg when it renders the frame,
// long after a caller has popped the colour it pushed for its modal, so the
// pushed colour would never show. beginPopupModal keeps the colour in effect
// at its call for the rendering of that frame, then restores the style.

#include <imgui.h>

// ImGui::BeginPopupModal without a close box; while it is open, the dimming
// behind it has the ModalWindowDimBg colour in effect now.
bool beginPopupModal(const char* name, ImGuiWindowFlags flags);
// The same with a close box in the title bar, which clears *open.
bool beginPopupModal(const char* name, bool* open, ImGuiWindowFlags flags);
