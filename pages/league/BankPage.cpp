// The bank's state, its requests and replies, and the checkout.
#include "pages/league/BankPage.h"

#include "app/App.h"
#include "pages/league/BankJson.h"
#include "platform/OpenUrl.h"
#include "services/Http.h"
#include "ui/Translate.h"

#include <imgui.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

using namespace bank;

namespace {

// Without an ImGui context the clock reads 0, because ImGui::GetTime() may only be called with
// one. A reply can therefore be applied with no window at all; nextLoadAt then counts from 0.
double imguiNow() { return ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0; }

// Only a secure web address goes to the browser: a checkout that hands out
// anything else (http, file, javascript, a line feed) is treated as refused.
bool isCheckoutAddress(const std::string& url) {
    static constexpr char kScheme[] = "https://";
    // sizeof counts the closing zero byte, so the bound is 8: the bare scheme is refused and at
    // least one character must follow it. This also keeps url[i] below within the text.
    if (url.size() <= sizeof(kScheme) - 1) return false;
    for (size_t i = 0; i + 1 < sizeof(kScheme); ++i) {
        char c = url[i];
        // Schemes are case-insensitive, so capitals are folded before comparing; only A to Z
        // change, whatever the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kScheme[i]) return false;
    }
    return platform::isWebUrl(url);
}

}  // namespace

// The cut keeps the slash before "public": "x/public/api/" is found at 1 and gives "x/".
// startCheckout appends its endpoint straight to this.
std::string checkoutBaseUrl(const std::string& apiBase) {
    const size_t at = apiBase.find("/public/api/");
    return at == std::string::npos ? apiBase : apiBase.substr(0, at + 1);
}

double bankGoldAmount(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtod sets errno on overflow but never clears it, so an ERANGE left by an earlier call
    // would otherwise be mistaken for this one's.
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (end == begin) return 0.0;
    // ERANGE can also mean underflow, whose tiny result is kept; only together with HUGE_VAL is it
    // an overflow.
    if (errno == ERANGE && std::fabs(value) == HUGE_VAL) return 0.0;
    // The texts "inf" and "nan" parse without any error, so they have to be caught here.
    if (!std::isfinite(value)) return 0.0;
    return value;
}

BankPage::BankPage(App& application) : app(application) {}

BankPage::~BankPage() = default;

void BankPage::open() {
    if (loaded || pending) return;
    request({});
}

void BankPage::request(const Fields& fields) {
    if (pending) return;
    checkoutPending = false;
    // Money actions are recognised by their field names. Another action that changes gold or
    // silver must be added here, or onResponse will neither update the header nor mark the camp
    // stale.
    moneyActionPending = std::any_of(fields.begin(), fields.end(), [](const auto& field) {
        return field.first == "exchange_gold_silver" || field.first == "redeem_gift_code";
    });
    // Taken before the request starts, so that onResponse can ask the money order whether this
    // reply's amounts may still be applied.
    moneyTicket = app.session.moneyOrder.ticket();
    const std::string& language = app.config.language;
    const std::string url = app.config.api_base + "client/page.php?page=bank&client_snapshot=1&lang=" +
                            Http::urlEncode(language.empty() ? std::string("de") : language);
    if (fields.empty()) {
        pending.emplace(Http::getAsync(url));
        return;
    }
    Fields form = fields;
    form.emplace_back("client_snapshot", "1");
    pending.emplace(Http::postFormAsync(url, form));
}

bool BankPage::takeCampStale() { return std::exchange(campStale, false); }

// Sets both flags itself instead of going through request(), since the reply has another shape:
// onResponse picks its branch by checkoutPending.
void BankPage::startCheckout(const std::string& endpoint, int32_t packId) {
    if (pending || packId < 1) return;
    checkoutPending = true;
    moneyActionPending = false;
    const Fields form = {{"ajax", "1"}, {"pack_id", std::to_string(packId)}, {"widerruf_verzicht", "1"}};
    pending.emplace(Http::postFormAsync(checkoutBaseUrl(app.config.api_base) + endpoint, form));
}

void BankPage::onResponse() {
    if (!isFutureReady(pending)) return;
    const HttpResponse response = pending->get();
    pending.reset();
    // The flags describe the request that just ended; they are copied and cleared together with
    // the slot so that the next request starts clean.
    const bool checkout = checkoutPending;
    checkoutPending = false;
    const bool moneyAction = std::exchange(moneyActionPending, false);
    const bool wasLoaded = loaded;

    // The lambda lets each refusal return early while the retry bookkeeping after it still runs.
    [&] {
        // With exceptions switched off, a broken body gives a discarded value instead of throwing.
        nlohmann::json parsed = nlohmann::json::parse(response.body, nullptr, false);
        if (parsed.is_discarded()) {
            errorText = translateText("Bank nicht ladbar (HTTP ") + std::to_string(response.status) + ")";
            return;
        }
        if (checkout) {
            const std::string url = pageJsonString(parsed, "checkout_url");
            if (pageJsonBool(parsed, "success") && !url.empty()) {
                // An address that is not https, or an opener that cannot start, is a refusal.
                if (isCheckoutAddress(url) && platform::openUrl(url)) {
                    messageText = translateText("Zahlungsseite wurde geöffnet.");
                    messageOk = true;
                    // Consent covers one opened payment page and must be given again for the next;
                    // a refused checkout leaves it set.
                    consentGiven = false;
                } else {
                    messageText = translateText("Zahlung konnte nicht gestartet werden.");
                    messageOk = false;
                }
                return;
            }
            const std::string message = pageJsonString(parsed, "message");
            messageText = message.empty() ? std::string(translateText("Zahlung konnte nicht gestartet werden.")) : message;
            messageOk = false;
            return;
        }
        parsed = unwrapJsonReply(std::move(parsed));
        if (!parsed.is_object()) {
            errorText = translateText("Bank nicht ladbar.");
            return;
        }
        if (parsed.contains("redirect")) {
            errorText = translateText("Anmeldung nötig.");
            return;
        }
        if (!pageJsonBool(parsed, "ok")) {
            const std::string message = pageJsonString(parsed, "message");
            errorText = message.empty() ? std::string(translateText("Bank nicht ladbar.")) : message;
            return;
        }
        // Only here is the reply accepted. Every return above leaves the previous snapshot in
        // place, so a failed action does not empty the page.
        errorText.clear();
        snapshot = std::move(parsed);
        loaded = true;
        const std::string message = pageJsonString(snapshot, "message");
        if (!message.empty()) {
            messageText = message;
            messageOk = pageJsonBool(snapshot, "success");
        }
        if (moneyAction) {
            // The header's amounts: the reply's where it carries them, else the camp's reload.
            const nlohmann::json* balance = pagejson::member(snapshot, "balance");
            if (balance && app.session.moneyOrder.admit(moneyTicket)) {
                const nlohmann::json* gold = pagejson::member(*balance, "gold");
                if (gold && gold->is_number()) app.session.gold = gold->get<double>();
                const nlohmann::json* silver = pagejson::member(*balance, "silver");
                if (silver && silver->is_number()) app.session.silver = silver->get<double>();
            }
            // Set even if the reply had no balance or its ticket was not admitted, so the camp's
            // reload still brings the amounts.
            campStale = true;
        }
        // Only the default white is replaced by the stored colour, so any other text in the field
        // survives later snapshots.
        if (nameColorText == "#ffffff") {
            const auto balance = snapshot.find("balance");
            if (balance != snapshot.end()) {
                const std::string colour = pageJsonString(*balance, "name_color");
                if (!colour.empty()) nameColorText = colour;
            }
        }
    }();

    // A load that failed is not asked again at once: the back end saw one
    // request per round trip without end otherwise.
    if (!wasLoaded && !checkout) {
        if (loaded) {
            retryDelay = kFirstRetryDelay;
        } else {
            nextLoadAt = imguiNow() + retryDelay;
            retryDelay = std::min(retryDelay * 2.0, kLongestRetryDelay);
        }
    }
}
