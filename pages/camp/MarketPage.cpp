// The market page object: the view from a target, the one request slot, page
// and action replies, the buy flow and the confirmation dialog.
#include "pages/camp/MarketPage.h"

#include "app/App.h"
#include "arena/core/JsonReaders.h"
#include "pages/camp/CampRules.h"
#include "pages/camp/MarketDraw.h"
#include "pages/camp/PageQuery.h"
#include "ui/PopupModal.h"
#include "ui/Translate.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <exception>
#include <utility>

using namespace market;

namespace {

// An action is accepted when "ok" is true or a number other than 0 (NaN too).
bool actionAccepted(const nlohmann::json& reply) {
    // A failed parse yields a discarded value, which is not an object either, so broken JSON
    // counts as refused.
    if (!reply.is_object()) return false;
    const auto it = reply.find("ok");
    if (it == reply.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0.0;
    return false;
}

}  // namespace

// ---- Free helpers

std::string starsText(const nlohmann::json& item) {
    // Held to ten: a huge count from the server would build a huge text every frame.
    const int32_t count = std::clamp(pageJsonIntOr(item, "stars", 0), 0, 10);
    // A lit count above the total does no harm, since the loop ends at count: stars 5 with
    // stars_lit 3 gives three filled and two empty, stars 2 with stars_lit 3 gives two filled.
    const int32_t lit = std::clamp(pageJsonIntOr(item, "stars_lit", 0), 0, 10);
    std::string out;
    for (int32_t i = 1; i <= count; ++i) out += i <= lit ? "\xE2\x98\x85" : "\xE2\x98\x86";
    return out;
}

std::string marketPriceText(const nlohmann::json& item) {
    const double price = pageJsonDoubleOr(item, "price", 0.0);
    // Falling back to price makes a missing price_base compare equal, so no discount is shown.
    const double base = pageJsonDoubleOr(item, "price_base", price);
    std::string text = formatNumber(price, 0) + (pageJsonBool(item, "gold") ? translateText(" Gold") : translateText(" Silber"));
    // Both numbers are shown without decimals, so a gap of up to half a unit is not treated as a
    // discount: 100 against 100.4 stays plain, 80 against 100 gets the addition.
    if (base > price + 0.5) text += translateText("  statt ") + formatNumber(base, 0);
    return text;
}

std::string shortAbilityText(const std::string& text) {
    if (text.size() <= 110) return text;
    // Cut before a character that would not end within 107 bytes.
    size_t cut = 107;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // 107 bytes and the three dots make 110, so a shortened text is no longer than the longest one
    // left whole.
    return text.substr(0, cut) + "...";
}

int32_t depotBuyAmount(const std::string& text) {
    const std::optional<int> typed = leadingInteger(text);
    if (!typed) return 1;
    // "0" and "-5" become 1, "25" stays 25 and "99999" becomes 10000.
    return std::clamp(*typed, 1, 10000);
}

int32_t typedBid(const std::string& text) { return leadingInteger(text).value_or(0); }

// ---- Object and requests

MarketPage::MarketPage(App& application) : app(&application) {}

MarketPage::~MarketPage() = default;

// Resets what belongs to the view being left, then asks for the new one. In auction mode the old
// category stays, because pageUrl still sends it. If a request is already in flight, load() does
// nothing here; poll() catches up by comparing requestedView with the current view, or by the
// reload after an action.
void MarketPage::open(const std::string& target) {
    const std::string key = queryParam(target, "page");
    auctionMode = key == "auktionshaus";
    showHistory = false;
    startAuctionOpen = false;
    confirmOpen = false;
    if (!auctionMode) {
        std::string cat = queryParam(target, "cat");
        if (cat.empty() || key == "inventar") cat = "items";
        category = std::move(cat);
    }
    // The index refers to the depot array of the page shown so far and would point at a different
    // item in the next one.
    selectedDepotIndex = -1;
    load();
}

std::string MarketPage::pageUrl() const {
    // The category is encoded: a key a target brought cannot add parameters.
    std::string url = app->config.api_base + "client/markt.php?view=" + (auctionMode ? "auction" : "merchant") +
                      "&cat=" + Http::urlEncode(category);
    if (showHistory) url += "&history=1";
    return url;
}

std::string MarketPage::actionUrl() const { return app->config.api_base + "client/page.php?page=markt&cat=" + Http::urlEncode(category); }

// Records the view and the money ticket before sending, so that poll() can tell whether the reply
// still fits the view and parsePage() whether its amounts are still current.
void MarketPage::load() {
    if (pending) return;
    pendingIsAction = false;
    requestedView = currentView();
    pageMoneyTicket = app->session.moneyOrder.ticket();
    pending.emplace(Http::getAsync(pageUrl()));
}

void MarketPage::postAction(const MarketFields& fields) {
    if (pending) return;
    pendingIsAction = true;
    // Stays set across the reload, until parsePage() accepts a page and turns it into campStale. A
    // failed reload therefore leaves the mark for the next good one.
    actionPosted = true;
    pending.emplace(Http::postFormAsync(actionUrl(), fields));
}

// Runs the reply cycle: an action reply goes to onActionReply(), which reloads, and the page reply
// then goes to parsePage(). Until a future is ready it returns at once.
void MarketPage::poll() {
    if (!isFutureReady(pending)) return;
    HttpResponse response = pending->get();
    // The slot has to be empty before the reply is handled, because the handlers call load(),
    // which returns early while pending is set.
    pending.reset();
    // Copied because a load() during handling resets pendingIsAction.
    const bool wasAction = pendingIsAction;
    if (!response.error.empty()) {
        error = translateText("Verbindung fehlgeschlagen: ") + response.error;
        // The last page stays on show under the error, and no new request is sent from here.
        return;
    }
    try {
        if (wasAction) {
            onActionReply(response);
            return;
        }
        // Exceptions are switched off for the parse, so bad JSON arrives as a discarded value; the
        // catch below serves errors raised while reading the parsed reply.
        nlohmann::json parsed = nlohmann::json::parse(response.body, nullptr, false);
        if (parsed.is_discarded() || jsonDeeperThan(parsed, kMaxReplyDepth)) {
            error = translateText("Marktplatz nicht ladbar (HTTP ") + std::to_string(response.status) + ")";
            return;
        }
        // Looked at in place: a copy of a large reply costs more than its parse.
        const nlohmann::json* inner = pagejson::member(parsed, "json");
        // Worked out before the next line moves parsed away, since inner points into it. The flag
        // is read from the "json" object when there is one, otherwise from the reply itself.
        const bool good = parsed.is_object() && pageJsonBool(inner && inner->is_object() ? *inner : parsed, "ok");
        parsePage(unwrapJsonReply(std::move(parsed)));
        // The reply was for a view left meanwhile: fetch the one now shown.
        if (good && !(requestedView == currentView())) load();
    } catch (const std::exception& e) {
        error = translateText("Marktplatz: ") + std::string(e.what());
    }
}

// Takes over a good page as the new state. A refused one sets error and returns before page is
// touched, so the previous content remains drawable.
void MarketPage::parsePage(nlohmann::json reply) {
    if (!reply.is_object() || !pageJsonBool(reply, "ok")) {
        const std::string message = pageJsonString(reply, "message");
        error = message.empty() ? std::string(translateText("Marktplatz nicht ladbar.")) : message;
        return;
    }
    error.clear();
    page = std::move(reply);
    loaded = true;
    if (actionPosted) {
        campStale = true;
        actionPosted = false;
    }
    const nlohmann::json* silver = pagejson::member(page, "silver");
    const nlohmann::json* gold = pagejson::member(page, "gold");
    const bool hasSilver = silver && silver->is_number(), hasGold = gold && gold->is_number();
    // A reply that waited while the market was not drawn may be older than the amounts shown since.
    if ((hasSilver || hasGold) && app->session.moneyOrder.admit(pageMoneyTicket)) {
        if (hasSilver) app->session.silver = silver->get<double>();
        if (hasGold) app->session.gold = gold->get<double>();
    }
    const std::string message = pageJsonString(page, "message");
    // An empty message leaves status alone, so an error set by onActionReply() survives the reload
    // that follows it.
    if (!message.empty()) {
        status = message;
        statusIsError = pageJsonBool(page, "message_error");
    }
    const nlohmann::json* depot = pagejson::member(page, "depot");
    const int n = depot && depot->is_array() ? static_cast<int>(depot->size()) : 0;
    // The depot may have shrunk: with 3 entries left, a selection of 4 is dropped. A depot that is
    // missing or not an array drops it as well.
    if (!(depot && depot->is_array() && selectedDepotIndex < n)) selectedDepotIndex = -1;
}

// Sets status for refusals and reported errors; a plain success sets nothing here and leaves the
// message to the reloaded page.
void MarketPage::onActionReply(const HttpResponse& response) {
    // Action replies are read as they come: their "json" is the status beside "message".
    const nlohmann::json reply = nlohmann::json::parse(response.body, nullptr, false);
    if (actionAccepted(reply)) {
        const nlohmann::json* inner = pagejson::member(reply, "json");
        // An accepted action can still carry an error in its inner status, so both levels are
        // checked.
        if (inner && inner->is_object() && pageJsonString(*inner, "status") == "error") {
            const std::string message = pageJsonString(*inner, "message");
            status = message.empty() ? std::string(translateText("Nicht möglich.")) : message;
            statusIsError = true;
        }
    } else {
        const std::string message = reply.is_discarded() ? std::string() : pageJsonString(reply, "message");
        status = message.empty() ? std::string(translateText("Aktion fehlgeschlagen.")) : message;
        statusIsError = true;
    }
    // Reloads after refusals too, so the page shows the server's state either way.
    load();
}

bool MarketPage::knownInventoryId(int32_t inventoryId) const {
    if (inventoryId <= 0) return false;
    for (const char* list : {"depot", "belt"})
        for (const nlohmann::json& entry : pageJsonArray(page, list))
            if (pageJsonIntOr(entry, "inv_id", 0) == inventoryId) return true;
    return false;
}

// Posts the purchase at once or parks it in the confirmation dialog, depending on confirmKind.
// "gate" explains why the item cannot be bought, "repurchase" and "gold_drop" ask first, and other
// kinds are posted directly.
void MarketPage::buyItem(int32_t itemId, int32_t amount, const std::string& confirmKind, const std::string& title,
                         const std::string& text) {
    MarketFields fields{{"action", "buy"}, {"item_id", std::to_string(itemId)}, {"amount", std::to_string(amount < 1 ? 1 : amount)}};
    if (confirmKind == "gate") {
        confirmOpen = true;
        confirmIsGate = true;
        confirmTitle = title.empty() ? std::string(translateText("Nicht kaufbar")) : title;
        confirmText = text;
        confirmField.clear();
        // Emptied so that nothing from an earlier question lingers; with confirmIsGate set,
        // drawModal() offers just the closing button.
        confirmFields.clear();
        return;
    }
    if (confirmKind == "repurchase" || confirmKind == "gold_drop") {
        confirmOpen = true;
        confirmIsGate = false;
        confirmTitle = title;
        confirmText = text;
        // The name of the extra field that drawModal() adds with the value "1" once the player
        // agrees.
        confirmField = confirmKind == "gold_drop" ? "confirm_gold_drop" : "confirm_repurchase";
        confirmFields = std::move(fields);
        return;
    }
    postAction(fields);
}

bool MarketPage::takeCampStale() { return std::exchange(campStale, false); }

std::string& MarketPage::bidText(int32_t auctionId, int32_t minBid) {
    auto it = bidTexts.find(auctionId);
    // The default is written just once, so typed text survives later frames even if minBid
    // changes. References into a std::map stay valid when other bids are added.
    if (it == bidTexts.end()) it = bidTexts.emplace(auctionId, std::to_string(minBid)).first;
    return it->second;
}

// ---- Confirmation dialog

void MarketPage::drawModal() {
    if (!confirmOpen) return;
    // Called each frame while confirmOpen is set; that flag, not ImGui's popup state, decides
    // whether the dialog is up.
    ImGui::OpenPopup("##markt-confirm");
    if (!beginPopupModal("##markt-confirm", ImGuiWindowFlags_AlwaysAutoResize)) return;
    {
        FontScope font(13, true);
        textBlock(translateServerText(confirmTitle.empty() ? std::string(translateText("Marktplatz")) : confirmTitle));
    }
    ImGui::Separator();
    // Server texts go through the kit, never through ImGui's formatting.
    serverTextWrapped(translateServerText(confirmText));
    if (!confirmIsGate) {
        // A press during a running request is ignored and the dialog stays open, because
        // postAction() would otherwise drop the fields.
        if (ImGui::Button(translateText("Bestätigen")) && !pending) {
            // With an empty confirmField or "delete" the fields go out as they were stored,
            // without an extra confirmation.
            if (!confirmField.empty() && confirmField != "delete") confirmFields.emplace_back(confirmField, "1");
            confirmOpen = false;
            ImGui::CloseCurrentPopup();
            postAction(confirmFields);
        }
        ImGui::SameLine();
    }
    if (ImGui::Button(confirmIsGate ? translateText("Schließen") : translateText("Abbrechen"))) {
        confirmOpen = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
