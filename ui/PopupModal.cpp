#include "ui/PopupModal.h"

#include <imgui_internal.h>

#include <map>

namespace {

// What one ImGui context is to dim with in the frame it renders next.
struct DimState {
    int frame = -1;      // the frame a modal asked for colour in
    ImVec4 colour;
    ImVec4 saved;        // the style's own, while colour stands in for it
    bool applied = false;
};

std::map<ImGuiContext*, DimState>& states() {
    static std::map<ImGuiContext*, DimState> perContext;
    return perContext;
}

void beforeRender(ImGuiContext* ctx, ImGuiContextHook*) {
    DimState& s = states()[ctx];
    if (s.frame != ctx->FrameCount) return;
    s.saved = ctx->Style.Colors[ImGuiCol_ModalWindowDimBg];
    ctx->Style.Colors[ImGuiCol_ModalWindowDimBg] = s.colour;
    s.applied = true;
}

void afterRender(ImGuiContext* ctx, ImGuiContextHook*) {
    DimState& s = states()[ctx];
    if (!s.applied) return;
    ctx->Style.Colors[ImGuiCol_ModalWindowDimBg] = s.saved;
    s.applied = false;
}

// A context's address may come back for a new one: its state goes with it.
void atShutdown(ImGuiContext* ctx, ImGuiContextHook*) { states().erase(ctx); }

DimState& stateOf(ImGuiContext* ctx) {
    auto it = states().find(ctx);
    if (it != states().end()) return it->second;
    const struct {
        ImGuiContextHookType type;
        ImGuiContextHookCallback callback;
    } hooks[] = {{ImGuiContextHookType_RenderPre, beforeRender},
                 {ImGuiContextHookType_RenderPost, afterRender},
                 {ImGuiContextHookType_Shutdown, atShutdown}};
    for (const auto& h : hooks) {
        ImGuiContextHook hook;
        hook.Type = h.type;
        hook.Callback = h.callback;
        ImGui::AddContextHook(ctx, &hook);
    }
    return states()[ctx];
}

}  // namespace

bool beginPopupModal(const char* name, ImGuiWindowFlags flags) { return beginPopupModal(name, nullptr, flags); }

bool beginPopupModal(const char* name, bool* open, ImGuiWindowFlags flags) {
    const ImVec4 dim = ImGui::GetStyleColorVec4(ImGuiCol_ModalWindowDimBg);
    if (!ImGui::BeginPopupModal(name, open, flags)) return false;
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    DimState& s = stateOf(ctx);
    s.frame = ctx->FrameCount;
    s.colour = dim;
    return true;
}
