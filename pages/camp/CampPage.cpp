// The page's drawing is a placeholder until the camp page is built; loading
// and the values the main frame shows are real.
#include "pages/camp/CampPage.h"

#include "app/App.h"
#include "app/Log.h"
#include "arena/core/JsonReaders.h"
#include "ui/Draw.h"
#include "ui/Translate.h"

#include <limits>
#include <utility>

namespace {

int32_t jsonInt32(const nlohmann::json& value, const char* key, int32_t def) {
    const double d = jsonNumber(value, key, def);
    if (!(d >= static_cast<double>(std::numeric_limits<int32_t>::min()))) return def;
    if (d > static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(d);
}

int64_t jsonInt64(const nlohmann::json& value, const char* key, int64_t def) {
    const double d = jsonNumber(value, key, static_cast<double>(def));
    // 2^63 itself does not fit; the comparison also turns NaN away.
    if (!(d > -9.2e18 && d < 9.2e18)) return def;
    return static_cast<int64_t>(d);
}

bool replyOk(const nlohmann::json& reply) { return replyOkFlag(reply); }

}  // namespace

CampPage::CampPage(App& application, EnterArenaFn enterArena, OpenPageFn openPage)
    : app(application), onEnterArena(std::move(enterArena)), onOpenPage(std::move(openPage)) {}

CampPage::~CampPage() = default;

float CampPage::draw(ImVec2 origin, float) {
    poll();
    ImGui::SetCursorScreenPos(origin);
    ImGui::BeginGroup();
    ImGui::TextUnformatted("LAGERSTÄTTE");
    // The load error is the server's message: any length, so through the kit.
    textBlock(loadError.empty() ? "Diese Seite ist noch nicht gebaut." : loadError);
    ImGui::EndGroup();
    return ImGui::GetItemRectSize().y;
}

void CampPage::update() { poll(); }

void CampPage::load() {
    if (!dataRequest) {
        loadError.clear();
        dataRequest = Http::getAsync(app.config.api_base + "arena_client_lager.php");
    }
    if (!extraRequest) extraRequest = Http::getAsync(app.config.api_base + "client/lager_extra.php");
}

void CampPage::drawGladiatorStrip(ImVec2) {}

void CampPage::poll() {
    if (!loaded && !dataRequest && loadError.empty()) load();
    if (isFutureReady(dataRequest)) {
        const HttpResponse response = dataRequest->get();
        dataRequest.reset();
        const nlohmann::json reply = nlohmann::json::parse(response.body, nullptr, false);
        if (reply.is_discarded()) {
            loadError = translateToString("Lagerstätte nicht ladbar (HTTP ") + std::to_string(response.status) + ")";
            logWarn("Lager-Antwort ist kein JSON (HTTP " + std::to_string(response.status) + ")");
        } else {
            parseData(reply);
        }
    }
    if (isFutureReady(extraRequest)) {
        const HttpResponse response = extraRequest->get();
        extraRequest.reset();
        const nlohmann::json reply = nlohmann::json::parse(response.body, nullptr, false);
        if (!reply.is_discarded()) parseExtraData(reply);
    }
}

void CampPage::parseData(const nlohmann::json& reply) {
    if (!replyOk(reply)) {
        loadError = jsonString(reply, "message", translateToString("Lagerstätte nicht ladbar."));
        return;
    }
    CampData fresh;
    fresh.character_id = jsonInt64(reply, "character_id", 0);
    fresh.char_level = jsonInt32(reply, "char_level", 1);
    fresh.training_tier = jsonInt32(reply, "training_tier", 1);

    SessionState& session = app.session;
    const auto frame = reply.find("frame");
    if (frame != reply.end() && frame->is_object()) {
        session.headerLoaded = true;
        session.username = jsonString(*frame, "username", session.username);
        session.rank = jsonInt32(*frame, "rank", 0);
        session.silver = jsonNumber(*frame, "silver", 0.0);
        session.gold = jsonNumber(*frame, "gold", 0.0);
        session.clan_tag = jsonString(*frame, "clan_tag", "");
        session.is_admin = jsonBool(*frame, "is_admin");
        fresh.footer_registered = jsonInt32(*frame, "footer_registered", 0);
        fresh.footer_online = jsonInt32(*frame, "footer_online", 0);
    }
    campData = fresh;
    loaded = true;

    session.character_id = campData.character_id;
    session.character_name = jsonString(reply, "character_name", session.character_name);
    session.level = campData.char_level;
    session.training_tier = campData.training_tier;
}

void CampPage::parseExtraData(const nlohmann::json& reply) {
    if (!replyOk(reply)) return;
    CampExtraData fresh;
    fresh.jackpot = jsonNumber(reply, "jackpot", 0.0);
    fresh.unread_messages = jsonInt32(reply, "unread_messages", 0);
    campExtra = fresh;
}
