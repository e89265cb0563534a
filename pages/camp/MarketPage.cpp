// Placeholder until this page is built.
#include "pages/camp/MarketPage.h"

#include "pages/PageJson.h"

#include <utility>

namespace {

// The market's readers; its text reader, shared with the league, is in PageText. Unused until the page is built.
[[maybe_unused]] const nlohmann::json& pageJsonArray(const nlohmann::json& v, const char* k) { return PageJson<kMarketJson>::array(v, k); }
[[maybe_unused]] bool pageJsonBool(const nlohmann::json& v, const char* k) { return PageJson<kMarketJson>::boolean(v, k); }
[[maybe_unused]] int32_t pageJsonIntOr(const nlohmann::json& v, const char* k, int32_t fallback) { return PageJson<kMarketJson>::integer(v, k, fallback); }
[[maybe_unused]] double pageJsonDoubleOr(const nlohmann::json& v, const char* k, double fallback) { return PageJson<kMarketJson>::number(v, k, fallback); }

}  // namespace

MarketPage::MarketPage(App& application) : app(application) {}

MarketPage::~MarketPage() = default;

void MarketPage::open(const std::string&) {}

float MarketPage::draw(ImVec2 origin, float) {
    ImGui::SetCursorScreenPos(origin);
    ImGui::BeginGroup();
    ImGui::TextUnformatted("MARKT");
    ImGui::TextUnformatted("Diese Seite ist noch nicht gebaut.");
    ImGui::EndGroup();
    return ImGui::GetItemRectSize().y;
}

bool MarketPage::takeCampStale() { return std::exchange(campStale, false); }
