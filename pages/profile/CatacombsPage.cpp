// Placeholder until this page is built.
#include "pages/profile/CatacombsPage.h"

#include "pages/PageJson.h"

namespace {

// The catacombs' readers (also its views and the reinforcements panel): integers exact, integers as decimal text. Unused until the page is built.
[[maybe_unused]] const nlohmann::json& pageJsonArray(const nlohmann::json& v, const char* k) { return PageJson<kCatacombsJson>::array(v, k); }
[[maybe_unused]] bool pageJsonBool(const nlohmann::json& v, const char* k) { return PageJson<kCatacombsJson>::boolean(v, k); }
[[maybe_unused]] int32_t pageJsonInt(const nlohmann::json& v, const char* k) { return PageJson<kCatacombsJson>::integer(v, k, 0); }
[[maybe_unused]] double pageJsonDouble(const nlohmann::json& v, const char* k) { return PageJson<kCatacombsJson>::number(v, k, 0.0); }
[[maybe_unused]] std::string pageJsonString(const nlohmann::json& v, const char* k) { return PageJson<kCatacombsJson>::text(v, k); }

}  // namespace

CatacombsPage::CatacombsPage(App& application) : app(application) {}

CatacombsPage::~CatacombsPage() = default;

void CatacombsPage::open() {}

float CatacombsPage::draw(ImVec2 origin, float) {
    ImGui::SetCursorScreenPos(origin);
    ImGui::BeginGroup();
    ImGui::TextUnformatted("KATAKOMBEN");
    ImGui::TextUnformatted("Diese Seite ist noch nicht gebaut.");
    ImGui::EndGroup();
    return ImGui::GetItemRectSize().y;
}
