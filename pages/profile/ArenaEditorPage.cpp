// Placeholder until this page is built.
#include "pages/profile/ArenaEditorPage.h"

#include <utility>

ArenaEditorPage::ArenaEditorPage(App& application, OpenPageFn openPage)
    : app(application), onOpenPage(std::move(openPage)) {}

ArenaEditorPage::~ArenaEditorPage() = default;

void ArenaEditorPage::open() {}

float ArenaEditorPage::draw(ImVec2 origin, float) {
    ImGui::SetCursorScreenPos(origin);
    ImGui::BeginGroup();
    ImGui::TextUnformatted("EDITOR");
    ImGui::TextUnformatted("Diese Seite ist noch nicht gebaut.");
    ImGui::EndGroup();
    return ImGui::GetItemRectSize().y;
}

std::string ArenaEditorPage::takePendingTarget() { return std::exchange(pendingTarget, {}); }
