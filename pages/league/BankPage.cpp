// Placeholder until this page is built.
#include "pages/league/BankPage.h"

#include "pages/PageJson.h"

namespace {

// The bank's readers: every number as "%f" text, integers through double. Unused until the page is built.
[[maybe_unused]] const nlohmann::json& pageJsonArray(const nlohmann::json& v, const char* k) { return PageJson<kBankJson>::array(v, k); }
[[maybe_unused]] bool pageJsonBool(const nlohmann::json& v, const char* k) { return PageJson<kBankJson>::boolean(v, k); }
[[maybe_unused]] int32_t pageJsonInt(const nlohmann::json& v, const char* k) { return PageJson<kBankJson>::integer(v, k, 0); }
[[maybe_unused]] double pageJsonDouble(const nlohmann::json& v, const char* k) { return PageJson<kBankJson>::number(v, k, 0.0); }
[[maybe_unused]] std::string pageJsonString(const nlohmann::json& v, const char* k) { return PageJson<kBankJson>::text(v, k); }

}  // namespace

BankPage::BankPage(App& application) : app(application) {}

BankPage::~BankPage() = default;

void BankPage::open() {}

float BankPage::draw(ImVec2 origin, float) {
    ImGui::SetCursorScreenPos(origin);
    ImGui::BeginGroup();
    ImGui::TextUnformatted("BANK");
    ImGui::TextUnformatted("Diese Seite ist noch nicht gebaut.");
    ImGui::EndGroup();
    return ImGui::GetItemRectSize().y;
}
