// Placeholder until this page is built.
#include "pages/profile/RankingPage.h"

#include "pages/PageJson.h"

namespace {

// The ranking's readers: every number through double, as truncated integer text. Unused until the page is built.
[[maybe_unused]] const nlohmann::json& pageJsonArray(const nlohmann::json& v, const char* k) { return PageJson<kRankingJson>::array(v, k); }
[[maybe_unused]] bool pageJsonBool(const nlohmann::json& v, const char* k) { return PageJson<kRankingJson>::boolean(v, k); }
[[maybe_unused]] int32_t pageJsonInt(const nlohmann::json& v, const char* k) { return PageJson<kRankingJson>::integer(v, k, 0); }
[[maybe_unused]] std::string pageJsonString(const nlohmann::json& v, const char* k) { return PageJson<kRankingJson>::text(v, k); }

}  // namespace

RankingPage::RankingPage(App& application) : app(application) {}

RankingPage::~RankingPage() = default;

void RankingPage::open() {}

float RankingPage::draw(ImVec2 origin, float) {
    ImGui::SetCursorScreenPos(origin);
    ImGui::BeginGroup();
    ImGui::TextUnformatted("RANGLISTE");
    ImGui::TextUnformatted("Diese Seite ist noch nicht gebaut.");
    ImGui::EndGroup();
    return ImGui::GetItemRectSize().y;
}
