// The camp page's requests and the evaluation of their replies.
#include "pages/camp/CampPage.h"

#include "app/App.h"
#include "config/Log.h"
#include "pages/camp/CampRules.h"
#include "pages/camp/PageQuery.h"
#include "ui/Draw.h"
#include "ui/Translate.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <optional>
#include <utility>

namespace {

using nlohmann::json;

// Shared by postAction and postUpgrade, which append it to web_base; the two load requests go to
// api_base instead.
const char* const kActionPath = "index.php?page=lager";

// The reply's root when it is a JSON object; a body that is no JSON, another
// JSON value or one nested beyond reason counts as no reply at all.
std::optional<json> parseReplyObject(const std::string& body) {
    json root;
    if (!parseCampReply(body, root)) return std::nullopt;
    return root;
}

// The redirect of a form post points to the login page: the session is gone
// and the action did not happen.
bool redirectsToLogin(const HttpResponse& response) {
    // The query is cut out between the question mark and a fragment, so "x?page=login#top" leaves
    // "page=login". Without a fragment, find returns npos, the count becomes huge and substr
    // simply stops at the end of the string. An empty URL or one without a query does not count as
    // the login page.
    const std::string& url = response.redirectUrl;
    const std::size_t question = url.find('?');
    if (question == std::string::npos) return false;
    const std::string query = url.substr(question + 1, url.find('#', question) - question - 1);
    return queryParam(query, "page") == "login";
}

// The text passed in has to end inside an open bracket, since only the number and ")." are added:
// "… (HTTP " with 500 becomes "… (HTTP 500).".
std::string httpStatusText(const char* german, int status) {
    return translateToString(german) + std::to_string(status) + ").";
}

}  // namespace

double campNow() { return ImGui::GetCurrentContext() != nullptr ? ImGui::GetTime() : 0.0; }

CampPage::CampPage(App& application, EnterArenaFn enterArenaFn, NavigateFn navigate)
    : app(&application), enterArena(std::move(enterArenaFn)), navigateTo(std::move(navigate)) {}

CampPage::~CampPage() = default;

// The two slots are handled separately, so one can start at once while the other waits for its
// running request. Several calls during one request set the same flag and lead to a single repeat.
void CampPage::load() {
    if (dataRequest) dataReloadAsked = true;
    else startDataRequest();
    if (extraRequest) extraReloadAsked = true;
    else startExtraRequest();
}

// The ticket is drawn before the request goes out, so parseData can judge the reply's money by
// when it was asked for, not by when it arrived. Clearing loadError also lifts the block that a
// failed load puts on update.
void CampPage::startDataRequest() {
    loadError.clear();
    dataMoneyTicket = app->session.moneyOrder.ticket();
    dataRequest = Http::getAsync(app->config.api_base + "arena_client_lager.php");
}

void CampPage::startExtraRequest() { extraRequest = Http::getAsync(app->config.api_base + "client/lager_extra.php"); }

void CampPage::update() {
    // A non-empty loadError stops this from starting a new request each frame after a failure;
    // another attempt then needs an explicit load.
    if (!dataLoaded && !dataRequest && loadError.empty()) load();
    poll();
}

void CampPage::poll() {
    // A reply whose request predates the last load may show money, belt or
    // gladiators older than a market, bank or upgrade reply has shown since:
    // it is dropped unread and asked for again.
    if (isFutureReady(dataRequest)) {
        const HttpResponse response = dataRequest->get();
        // The slot is emptied before the branch below, because startDataRequest may put the next
        // request into it. The exchange clears the flag at the same time, so a load asked for
        // during the repeat is noted anew.
        dataRequest.reset();
        if (std::exchange(dataReloadAsked, false)) startDataRequest();
        else parseData(response.body, response.status);
    }
    if (isFutureReady(extraRequest)) {
        const HttpResponse response = extraRequest->get();
        extraRequest.reset();
        if (std::exchange(extraReloadAsked, false)) startExtraRequest();
        else parseExtraData(response.body);
    }
    if (isFutureReady(actionRequest)) {
        const HttpResponse response = actionRequest->get();
        // Emptied before the reply is evaluated, so postAction accepts a new action from here on.
        actionRequest.reset();
        takeActionReply(response);
    }
}

// On failure the earlier record and dataLoaded stay as they are and loadError gets a text. On
// success the record is replaced first and the session fields are then filled from it.
void CampPage::parseData(const std::string& body, int status) {
    const std::optional<json> root = parseReplyObject(body);
    if (!root) {
        loadError = translateToString("Lagerstätte nicht ladbar (HTTP ") + std::to_string(status) + ")";
        logWarn("Lagerstätte: Antwort ist kein JSON-Objekt (HTTP " + std::to_string(status) + ")");
        return;
    }
    if (!campBool(*root, "ok", false)) {
        // An empty message would read as "not failed" and start the load again every frame.
        loadError = campString(*root, "message", "");
        if (loadError.empty()) loadError = translateToString("Lagerstätte nicht ladbar.");
        logWarn("Lagerstätte: Antwort ohne ok (HTTP " + std::to_string(status) + ")");
        return;
    }

    CampData fresh = readCampData(*root);
    SessionState& session = app->session;
    // Without a frame object the header values of the session stay untouched. With one, a missing
    // username keeps the current name, while the other missing fields fall back to zero, empty or
    // false.
    if (const json* frame = campObject(*root, "frame")) {
        session.headerLoaded = true;
        session.username = campString(*frame, "username", session.username);
        session.rank = campInt32(*frame, "rank", 0);
        // Silver and gold are taken over only if the money order admits the ticket of this
        // request; the record and the other session fields do not depend on it.
        if (session.moneyOrder.admit(dataMoneyTicket)) {
            session.silver = campDouble(*frame, "silver", 0.0);
            session.gold = campDouble(*frame, "gold", 0.0);
        }
        session.clan_tag = campString(*frame, "clan_tag", "");
        session.is_admin = campBool(*frame, "is_admin", false);
    }
    data = std::move(fresh);
    dataLoaded = true;

    // Read from data, since fresh has been moved from by now.
    session.character_id = data.character_id;
    session.character_name = campString(*root, "character_name", session.character_name);
    session.level = data.char_level;
    session.training_tier = data.training_tier;
}

void CampPage::parseExtraData(const std::string& body) {
    const std::optional<json> root = parseReplyObject(body);
    if (!root || !campBool(*root, "ok", false)) return;
    extra = readCampExtraData(*root);
}

// Turns the reply into the page notice and then loads again, whatever the outcome: after a broken
// connection, the reply alone cannot tell whether the server carried out the action.
void CampPage::takeActionReply(const HttpResponse& response) {
    const int32_t kind = actionKind;
    actionKind = 0;
    actionStatusIsError = false;
    const std::string failed = translateToString("Fehlgeschlagen.");

    if (!response.error.empty()) {
        actionStatus = translateToString("Verbindung fehlgeschlagen: ") + response.error;
        actionStatusIsError = true;
    } else if (kind == 3) {
        const std::optional<json> root = parseReplyObject(response.body);
        // A form action may be answered with JSON or with a redirect, and the "ok" key tells them
        // apart. A reply that has neither, such as an HTML page with status 200, ends as an error
        // in the last branch.
        if (root && root->contains("ok")) {
            const bool ok = campBool(*root, "ok", false);
            actionStatusIsError = !ok;
            actionStatus = stripTagsAndTrim(campString(*root, "message", ok ? actionSuccessText : failed));
            if (actionStatus.empty()) actionStatus = ok ? actionSuccessText : failed;
        } else if (response.status >= 300 && response.status <= 399 && !redirectsToLogin(response)) {
            // The form client does not follow redirects: one back to the camp means it worked.
            if (lastEquipWasWeapon) {
                actionStatus = translateToString("Waffen werden in der Arena über die Tasten 1–9 ausgerüstet.");
                actionStatusIsError = true;
            } else {
                actionStatus = actionSuccessText;
            }
        } else {
            actionStatus = httpStatusText("Aktion nicht ausgeführt (HTTP ", response.status);
            actionStatusIsError = true;
        }
        lastEquipWasWeapon = false;
    } else {
        // Here a JSON object is required, and one without "ok" counts as a refusal.
        const std::optional<json> root = parseReplyObject(response.body);
        if (!root) {
            actionStatus = httpStatusText("Unerwartete Antwort (HTTP ", response.status);
            actionStatusIsError = true;
        } else {
            const bool ok = campBool(*root, "ok", false);
            actionStatusIsError = !ok;
            actionStatus = stripTagsAndTrim(campString(*root, "message", ok ? actionSuccessText : failed));
            // A refusal never reads as the success text, also when its message is empty.
            if (actionStatus.empty()) actionStatus = ok ? actionSuccessText : failed;
        }
    }
    if (actionStatusIsError) logWarn("Lager-Aktion fehlgeschlagen (HTTP " + std::to_string(response.status) + ")");
    actionStatusUntil = campNow() + 7.0;
    load();
}

// The kind and the success text are kept beside the slot for takeActionReply. Returning early
// while a request is pending keeps them from being overwritten with those of another action.
void CampPage::postAction(const FormFields& fields, const std::string& successText) {
    if (actionRequest) return;
    actionKind = 3;
    actionSuccessText = successText;
    actionRequest = Http::postFormAsync(app->config.web_base + kActionPath, fields);
}

void CampPage::postUpgrade(const FormFields& fields) {
    if (upgradeRequest || nextUpgradeAt > campNow()) return;
    // The reply belongs to the item posted, whichever item is open when it comes.
    upgradePostedItemId = upgradeItemId;
    // The id counts only if the whole value is a number: "42" gives 42, while "42x" or an empty
    // value leaves upgradeItemId in place.
    for (const auto& [name, value] : fields) {
        int64_t id = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), id);
        if (name == "inventory_id" && error == std::errc() && end == value.data() + value.size()) upgradePostedItemId = id;
    }
    upgradeMoneyTicket = app->session.moneyOrder.ticket();
    upgradeRequest = Http::postFormAsync(app->config.web_base + kActionPath, fields);
}

void CampPage::buyAmmo(int amount) {
    // The pending action is checked here as well, because postAction would drop the purchase
    // silently and the popup would still close below.
    if (amount < 1 || amount > 10000 || actionRequest) return;
    postAction({{"action", "buy_speer"},
                {"inventory_id", std::to_string(ammoItemId)},
                {"amount", std::to_string(amount)},
                {"client_snapshot", "1"}},
               translateToString("Munition gekauft."));
    if (ImGui::GetCurrentContext() != nullptr) ImGui::CloseCurrentPopup();
}

void CampPage::openAlloyInfo(const std::string& key, const std::string& fallbackTitle) {
    // Video and picture of the previous info are dropped first, since both kinds of info share one
    // modal. An unknown key still opens it, with the fallback title and no text.
    infoVideo.stop();
    infoImage.clear();
    const auto it = extra.alloy_info.find(key);
    if (it == extra.alloy_info.end()) {
        infoTitle = fallbackTitle;
        infoText.clear();
        infoHasVideo = false;
    } else {
        const CampAlloyInfo& info = it->second;
        infoTitle = info.title.empty() ? fallbackTitle : info.title;
        infoText = info.description;
        infoHasVideo = !info.video.empty();
        if (infoHasVideo) infoVideo.open(assetPath(info.video));
    }
    infoModalRequested = true;
}

void CampPage::openItemInfo(const CampItem& item, const std::string& title) {
    infoVideo.stop();
    infoHasVideo = false;
    infoTitle = title;
    const auto it = extra.items.find(item.inventory_id);
    infoText = it == extra.items.end() ? std::string() : it->second.desc;
    infoImage = item.image_path;
    infoModalRequested = true;
}
