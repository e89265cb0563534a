// The ranking's query, its address and its replies.
#include "pages/profile/RankingPage.h"

#include "app/App.h"
#include "pages/profile/RankingJson.h"
#include "services/Http.h"
#include "ui/Translate.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

using namespace ranking;

namespace {

// A decimal integer after leading blanks and a sign, up to the first other
// character; none when there are no digits or the number leaves 32 bits.
std::optional<int> leadingDecimal(const std::string& text) {
    // "  12abc" gives 12 and "-5" gives -5, while "abc", a lone sign and an empty text give none.
    size_t i = 0;
    while (i < text.size() && pagejson::isSpace(text[i])) ++i;
    bool negative = false;
    // The increment steps over either sign; only a minus sets the flag.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // One above the largest int is let through, because it is the magnitude of the smallest
        // int. Testing after each digit also keeps the 64-bit value from overflowing on long
        // input.
        if (value > int64_t{std::numeric_limits<int>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    // Settles that border case by sign: 2147483648 is refused, -2147483648 passes.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

// Without a Dear ImGui context nothing can be active, and IsAnyItemActive would read through a
// null pointer.
bool anyItemActive() { return ImGui::GetCurrentContext() && ImGui::IsAnyItemActive(); }

}  // namespace

// Only the address is kept, so the App must outlive the page.
RankingPage::RankingPage(App& application) : app(&application) {}

RankingPage::~RankingPage() = default;

void RankingPage::open() {
    if (pageRequest) return;
    loaded = false;
    load();
}

std::string RankingPage::requestUrl() const {
    const std::string& language = app->config.language;
    std::string url = app->config.api_base + "client/page.php?page=rank&client_snapshot=1&lang=" +
                      Http::urlEncode(language.empty() ? std::string("de") : language);
    // Type, player and language are free text and get encoded; the remaining parameters are
    // numbers.
    url += "&type=" + Http::urlEncode(rankingType);
    url += "&start=" + std::to_string(start);
    if (!playerSearch.empty()) url += "&player=" + Http::urlEncode(playerSearch);
    if (gladType > 0 && rankingType != "clan") url += "&glad_type=" + std::to_string(gladType);
    return url;
}

void RankingPage::load() {
    if (pageRequest) return;
    if (start < 1) start = 1;
    // Blank or unreadable text keeps the present start. A readable one overrides it, so whoever
    // changes start must write startText too, or load would undo the change.
    if (!startText.empty())
        if (const std::optional<int> typed = leadingDecimal(startText)) start = *typed < 1 ? 1 : *typed;
    // The address is built last, after start has settled.
    pageRequest.emplace(Http::getAsync(requestUrl()));
    errorText.clear();
}

void RankingPage::onResponse() {
    if (!isFutureReady(pageRequest)) return;
    HttpResponse response = pageRequest->get();
    // The slot is emptied before the reply is judged, so a refused one does not block the next
    // load.
    pageRequest.reset();
    // Set for failures as well, otherwise their message would stay hidden behind the loading text.
    loaded = true;

    // The last argument turns exceptions off; broken JSON comes back as a discarded value.
    nlohmann::json parsed = nlohmann::json::parse(response.body, nullptr, false);
    if (parsed.is_discarded()) {
        errorText = translateText("Rangliste nicht ladbar (HTTP ") + std::to_string(response.status) + ")";
        return;
    }
    parsed = unwrapJsonReply(std::move(parsed));
    // A reply without any "ok" counts as accepted.
    if (!parsed.is_object() || (parsed.contains("ok") && !pageJsonBool(parsed, "ok"))) {
        const std::string message = pageJsonString(parsed, "message");
        errorText = message.empty() ? std::string(translateText("Rangliste nicht ladbar")) : message;
        return;
    }
    snapshot = std::move(parsed);
    // Must follow each replacement, since lookups keeps positions in the old arrays.
    snapshotChanged();
    errorText.clear();
    // The query is taken over from the reply, so the controls and the next request follow what the
    // server answered.
    rankingType = pageJsonString(snapshot, "type");
    if (rankingType.empty()) rankingType = "bester";
    start = std::max(1, pageJsonInt(snapshot, "start"));
    const int32_t replyStep = pageJsonInt(snapshot, "step");
    // A step of 0 would make paging stand still, and a negative one would reverse it.
    step = replyStep >= 1 ? replyStep : kDefaultStep;
    gladType = pageJsonInt(snapshot, "glad_type");
    // The player may be typing into one of the two fields.
    if (!anyItemActive()) {
        startText = std::to_string(start);
        playerSearch = pageJsonString(snapshot, "player");
    }
}

const RankingPage::ListLookups& RankingPage::lookups() {
    ListLookups& l = lookups_;
    // The cached version begins at -1 and the page's at 0, so the first call does the search.
    if (l.version == snapshotVersion && l.type == rankingType && l.glad == gladType) return l;
    // Has to be noted before the next line overwrites the old version.
    const bool replyChanged = l.version != snapshotVersion;
    l.version = snapshotVersion;
    l.type = rankingType;
    l.glad = gladType;
    const nlohmann::json& types = pageJsonArray(snapshot, "types");
    l.typeFace.reset();
    for (size_t i = 0; i < types.size(); ++i)
        if (pageJsonString(types[i], "id") == rankingType) {
            l.typeFace = i;
            break;
        }
    const nlohmann::json& glad = pageJsonArray(snapshot, "glad_types");
    // The offered entries depend on the reply alone, so a new choice leaves them as they are.
    if (replyChanged) {
        l.gladOffered.clear();
        for (size_t i = 0; i < glad.size(); ++i)
            if (pageJsonInt(glad[i], "id") > 0) l.gladOffered.push_back(i);
    }
    l.gladFace.reset();
    if (gladType > 0)
        for (size_t i = 0; i < glad.size(); ++i)
            if (pageJsonInt(glad[i], "id") == gladType) {
                l.gladFace = i;
                break;
            }
    return l;
}

void RankingPage::page(int direction) {
    // ">>" and the wheel have no end of their own: the sum stops at the largest int.
    const int64_t next = int64_t{start} + int64_t{direction} * int64_t{step};
    // From start 30 with step 50, going back gives -20, which becomes 1.
    start = static_cast<int>(std::clamp<int64_t>(next, 1, std::numeric_limits<int>::max()));
    startText = std::to_string(start);
    load();
}

void RankingPage::chooseType(const std::string& id) {
    rankingType = id;
    start = 1;
    // Written along with start, because load reads the text.
    startText = "1";
    // Keeps the old gladiator type from being carried through the clan ranking, which has no such
    // filter.
    if (id == "clan") gladType = 0;
    load();
}

void RankingPage::chooseGladType(int id) {
    gladType = id;
    // Another filter makes another ranking, so the old start rank no longer fits.
    start = 1;
    startText = "1";
    load();
}
