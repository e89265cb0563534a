// Placeholder until this page is built.
#include "pages/profile/ArenaEditorPage.h"

#include "pages/PageJson.h"

#include <utility>

namespace {

// The arena editor's readers: numbers may come as numeric texts; every number as "%f" text. Unused until the page is built.
[[maybe_unused]] const nlohmann::json& pageJsonArray(const nlohmann::json& v, const char* k) { return PageJson<kEditorJson>::array(v, k); }
[[maybe_unused]] bool pageJsonBool(const nlohmann::json& v, const char* k) { return PageJson<kEditorJson>::boolean(v, k); }
[[maybe_unused]] int32_t pageJsonIntFromString(const nlohmann::json& v, const char* k) { return PageJson<kEditorJson>::integer(v, k, 0); }
[[maybe_unused]] double pageJsonDouble(const nlohmann::json& v, const char* k) { return PageJson<kEditorJson>::number(v, k, 0.0); }
[[maybe_unused]] std::string pageJsonString(const nlohmann::json& v, const char* k) { return PageJson<kEditorJson>::text(v, k); }

}  // namespace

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
