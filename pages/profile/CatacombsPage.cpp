// The catacombs page: its address, the two request slots, the replies of the
// snapshot, the form actions, the SP donation and the reinforcements.
#include "pages/profile/CatacombsPage.h"

#include "app/App.h"
#include "arena/core/JsonReaders.h"
#include "pages/profile/CatacombsDraw.h"
#include "services/Http.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

using namespace catacombs;

namespace {

// Two independent slots each hold at most one running request, and the methods that start one
// return without effect while theirs is taken. Draw polls onResponse and onReinforceResponse,
// which empty their slot before they act on the reply. Loads, form actions and SP donations share
// the page slot, so two pending flags record what its reply answers. An accepted reply replaces
// the whole snapshot and refills the input fields, while a failed one leaves the old snapshot in
// place. Without a Dear ImGui context the clock stands at 0.
double uiClock() { return ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0; }

// The body as JSON; a text that is no JSON or nests too deep gives the discarded value.
nlohmann::json parseReply(const std::string& body) {
    // Checked on the raw text first, so a body nested too deep is never built into a value.
    if (jsonTextDeeperThan(body, CatacombsPage::kMaxReplyDepth)) return nlohmann::json(nlohmann::json::value_t::discarded);
    // The false turns a syntax error into the discarded value instead of an exception.
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (!parsed.is_discarded() && jsonDeeperThan(parsed, CatacombsPage::kMaxReplyDepth))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return parsed;
}

// An empty slot or a future without a state is skipped, since waiting on the latter is not
// allowed.
void waitFor(RequestSlot& slot) {
    if (slot && slot->valid()) slot->wait();
}

}  // namespace

// Drops everything but digits, minus and point, and turns a comma into a point: "12,50 Gold"
// becomes "12.50" and gives 12.5. Text without a number, such as "" or "-", and values out of
// range give 0.
double parseAmount(const std::string& text) {
    std::string kept;
    kept.reserve(text.size());
    for (const char ch : text) {
        if ((ch >= '0' && ch <= '9') || ch == '-' || ch == '.') kept.push_back(ch);
        else if (ch == ',') kept.push_back('.');
    }
    if (kept.empty()) return 0.0;
    const char* begin = kept.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE) return 0.0;
    return v;
}

CatacombsPage::CatacombsPage(App& application) : app(&application) {}

// Blocks until both running requests have finished.
CatacombsPage::~CatacombsPage() {
    waitFor(pageRequest);
    waitFor(reinforceRequest);
}

// Loads and form actions share this address, so the reply to an action keeps the current view and
// search.
std::string CatacombsPage::pageUrl() const {
    std::string url = app->config.api_base + "client/page.php?page=katakomben&client_snapshot=1";
    if (view == "battles") url += "&view=battles";
    if (!searchLetter.empty()) url += "&search_letter=" + Http::urlEncode(searchLetter);
    if (!searchName.empty()) url += "&search_name=" + Http::urlEncode(searchName);
    return url;
}

// Only for the first load; load itself also refreshes a page that is already there.
void CatacombsPage::open() {
    if (loaded || pageRequest) return;
    load();
}

void CatacombsPage::load() {
    if (pageRequest) return;
    actionPending = false;
    pageRequest.emplace(Http::getAsync(pageUrl()));
}

// The token comes from the latest snapshot, and the field is left out when there is none. A call
// during a running page request is dropped, not queued.
void CatacombsPage::postAction(const std::vector<std::pair<std::string, std::string>>& fields) {
    if (pageRequest) return;
    actionPending = true;
    std::vector<std::pair<std::string, std::string>> form = fields;
    form.emplace_back("client_snapshot", "1");
    std::string csrf = pageJsonString(snapshot, "csrf");
    if (!csrf.empty()) form.emplace_back("_csrf", std::move(csrf));
    pageRequest.emplace(Http::postFormAsync(pageUrl(), form));
}

void CatacombsPage::donateSp(int32_t amount) {
    if (pageRequest || amount < 1) return;
    spDonationPending = true;
    nlohmann::json body = nlohmann::json::object();
    body["action"] = "donate";
    body["sp"] = amount;
    pageRequest.emplace(Http::postJsonAsync(app->config.api_base + "clan_level.php", body.dump()));
}

void CatacombsPage::onResponse() {
    if (!isFutureReady(pageRequest)) return;
    HttpResponse response = pageRequest->get();
    // Emptied before the reply is handled, because the load after a donation would otherwise find
    // the slot taken and return.
    pageRequest.reset();
    // Read and cleared in one step, so a flag can't carry over to the next reply.
    const bool answersAction = std::exchange(actionPending, false);
    const bool answersDonation = std::exchange(spDonationPending, false);

    nlohmann::json parsed = parseReply(response.body);
    if (answersDonation) {
        // Never unwrapped; the snapshot comes with the load that follows.
        if (parsed.is_object()) {
            statusText = pageJsonString(parsed, "message");
            statusOk = pageJsonBool(parsed, "ok");
        } else {
            statusText = "SP-Spende fehlgeschlagen.";
            statusOk = false;
        }
        // Reloads after success and failure alike. The donation's message survives, since a plain
        // load doesn't touch statusText.
        load();
        return;
    }
    if (parsed.is_discarded()) {
        errorText = "Katakomben nicht ladbar (HTTP " + std::to_string(response.status) + ")";
        noteFailedLoad(answersAction);
        return;
    }
    parsed = unwrapJsonReply(std::move(parsed));
    // A reply holding a profile is accepted even when ok is false, so a refused action can still
    // bring a fresh snapshot.
    if (parsed.is_object() && (pageJsonBool(parsed, "ok") || parsed.contains("profile"))) {
        applyAccepted(std::move(parsed), answersAction);
        return;
    }
    const std::string message = pageJsonString(parsed, "message");
    errorText = message.empty() ? std::string("Katakomben nicht ladbar.") : message;
    noteFailedLoad(answersAction);
}

// Delays the automatic retry only while no snapshot has been loaded. The current wait is used
// first and then doubled: a wait of w is followed by 2w and 4w, up to kMaxRetryWait.
void CatacombsPage::noteFailedLoad(bool answersAction) {
    if (answersAction || loaded) return;
    retryAt = uiClock() + retryWait;
    retryWait = std::min(retryWait * 2.0, kMaxRetryWait);
}

void CatacombsPage::applyAccepted(nlohmann::json&& reply, bool answersAction) {
    errorText.clear();
    snapshot = std::move(reply);
    ++snapshotGeneration;
    loaded = true;
    leaveConfirm = false;
    retryWait = kFirstRetryWait;
    retryAt = 0.0;
    // Only an action's reply may change the status line; a plain load keeps the message shown
    // before.
    if (answersAction) {
        std::string message = pageJsonString(snapshot, "message");
        if (!message.empty()) {
            statusText = std::move(message);
            statusOk = pageJsonBool(snapshot, "success");
        }
    }
    // The player's typing is never overwritten.
    if (ImGui::GetCurrentContext() && ImGui::IsAnyItemActive()) return;
    const bool hasProfile = snapshot.contains("profile");
    if (hasProfile) profileText = pageJsonString(snapshot["profile"], "text");
    if (snapshot.contains("clan")) {
        const nlohmann::json& clan = snapshot["clan"];
        clanDescription = pageJsonString(clan, "description");
        clanWebsite = pageJsonString(clan, "website");
        // Tax and e-mail are filled only while empty, so an entry not yet sent survives a reload,
        // whereas description and website take the new values.
        if (clanTax.empty()) clanTax = pageJsonString(clan, "tax");
    }
    if (newEmail.empty() && hasProfile) newEmail = pageJsonString(snapshot["profile"], "email");
}

void CatacombsPage::loadReinforcements() {
    if (reinforceRequest) return;
    reinforceRequest.emplace(Http::getAsync(app->config.api_base + "clan_reinforce.php?action=list"));
}

// An empty field counts as 0, and SP loses its fraction: "12,9" is sent as 12, while gold keeps
// its decimals.
void CatacombsPage::donateReinforcement(const std::string& key) {
    if (reinforceRequest || key.empty()) return;
    const double gold = parseAmount(reinforceGold[key]);
    const int32_t sp = pagejson::truncateToInt32(parseAmount(reinforceSp[key]));
    nlohmann::json body = nlohmann::json::object();
    body["action"] = "donate";
    body["reinforce_key"] = key;
    body["gold"] = gold;
    body["sp"] = sp;
    reinforceRequest.emplace(Http::postJsonAsync(app->config.api_base + "clan_reinforce.php", body.dump()));
}

void CatacombsPage::onReinforceResponse() {
    if (!isFutureReady(reinforceRequest)) return;
    HttpResponse response = reinforceRequest->get();
    reinforceRequest.reset();
    nlohmann::json parsed = parseReply(response.body);
    // Counted for failed replies too, because they also replace reinforcements.
    ++reinforceGeneration;
    if (!parsed.is_object()) {
        reinforcements = nlohmann::json{{"failed", true}};
        statusText = "Verstärken nicht ladbar.";
        statusOk = false;
        return;
    }
    reinforcements = std::move(parsed);
    const bool hasList = reinforcements.contains("reinforcements");
    // Marks any reply object without a list, even one whose message is shown below.
    if (!hasList) reinforcements["failed"] = true;
    std::string message = pageJsonString(reinforcements, "message");
    if (!message.empty()) {
        statusText = std::move(message);
        statusOk = pageJsonBool(reinforcements, "ok");
        return;
    }
    // Success without a message leaves the earlier status text standing.
    if (pageJsonBool(reinforcements, "ok") || hasList) return;
    statusText = "Verstärken nicht ladbar.";
    statusOk = false;
}
