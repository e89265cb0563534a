// The loading screen's flow: construction, the three requests of the loading
// phase and the two of the entry, the preload and its 30-second cap.
#include "arena/core/LoaderScreen.h"

#include "app/App.h"
#include "config/Log.h"
#include "arena/core/JsonReaders.h"
#include "arena/core/LoaderReply.h"
#include "services/AssetFetcher.h"
#include "services/Http.h"
#include "ui/Draw.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

using nlohmann::json;

namespace {

constexpr double kPreloadCap = 30.0;  // a stuck asset delays the arena by at most this long
constexpr const char* kGrantBody = R"({"action":"refresh_arena_entry_grant"})";

// An empty function means the real clock is used.
struct Clocks {
    std::function<double()> steady;
    std::function<int64_t()> wall;
};

// One pair for the whole program, created on first use; replaced clocks stay in force for later
// screens until setClocks is called again.
Clocks& clocks() {
    static Clocks c;
    return c;
}

// Parsed without exceptions; a reply nested too deep counts as one that did not parse.
json parseReply(const std::string& body) {
    // With exceptions off, bad text comes back as a discarded value, so callers have to test for
    // that before using the result.
    json parsed = json::parse(body, nullptr, false);
    if (!parsed.is_discarded() && jsonDeeperThan(parsed, LoaderScreen::kMaxReplyDepth))
        return json(json::value_t::discarded);
    return parsed;
}

// The pointer leads into the given object and is valid only as long as that object lives. Null
// means the key is absent; a JSON null still gives a pointer.
const json* member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The string under key, or null for an absent key or another type.
const std::string* stringMember(const json& object, const char* key) {
    const json* v = member(object, key);
    return v ? v->get_ptr<const std::string*>() : nullptr;
}

bool okIsTrue(const json& reply) {
    const json* ok = member(reply, "ok");
    return ok && loader::isTrue(*ok);
}

std::string messageOr(const json& reply, const char* fallback) {
    const std::string* message = stringMember(reply, "message");
    return message ? shownText(*message, LoaderScreen::kMaxStatusTextBytes) : std::string(fallback);
}

}  // namespace

double LoaderScreen::nowSeconds() {
    if (clocks().steady) return clocks().steady();
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<double>(ns.count()) / 1e9;
}

int64_t LoaderScreen::wallSeconds() {
    if (clocks().wall) return clocks().wall();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void LoaderScreen::setClocks(std::function<double()> steady, std::function<int64_t()> wall) {
    clocks().steady = std::move(steady);
    clocks().wall = std::move(wall);
}

// 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and rounding can't
// lift it to 1.
float LoaderScreen::random01() { return static_cast<float>(rng() >> 8) * (1.0f / 16777216.0f); }

// Only starts the loader request; pollData picks up the answer later. The generator is seeded from
// whole seconds and must be ready before the embers are spawned below.
LoaderScreen::LoaderScreen(App& application, int32_t arena)
    : app(application), arenaId(arena), startTime(nowSeconds()), rng(static_cast<uint32_t>(wallSeconds())) {
    std::string url = app.config.api_base + "client/loader.php";
    // Without a valid id the request names no league, and the reply may supply the arena id
    // instead.
    if (arenaId >= 1) url += "?league=" + std::to_string(arenaId);
    loaderRequest = Http::getAsync(url);
    for (int i = 0; i < 16; ++i) spawnEmber();
    emberTimer = 0.42f + 0.48f * random01();
}

LoaderScreen::~LoaderScreen() = default;

// Expects a JSON object. A refused reply sets the error text and changes nothing else. An accepted
// one overwrites just those members whose key is present with a usable type, so the defaults cover
// the rest. Boot assets are appended, so a second call would lengthen the list.
void LoaderScreen::applyLoaderReply(const json& reply, const std::string& body) {
    if (!okIsTrue(reply)) {
        errorText = messageOr(reply, "Loader-Daten nicht ladbar");
        logWarn("[loader] " + errorText);
        return;
    }
    // Kept as raw text, and only for an accepted reply; takeTokenReply later hands it to the
    // session.
    loaderReplyText = body;

    if (const json* id = member(reply, "arena_id")) {
        // Integers only; one that does not fit an arena id is ignored like a fraction.
        const std::optional<int64_t> v = loader::integerValue(*id);
        if (v && *v >= 1 && *v <= std::numeric_limits<int32_t>::max()) arenaId = static_cast<int32_t>(*v);
    }
    if (const json* tier = member(reply, "training_tier")) {
        // Fraction dropped; values beyond an int are held at its ends instead of wrapping.
        if (const std::optional<double> v = loader::numberValue(*tier))
            trainingTier = static_cast<int32_t>(std::clamp(*v, -2147483648.0, 2147483647.0));
    }
    if (const json* glb = member(reply, "glb"); glb && glb->is_object()) {
        const std::string* idle = stringMember(*glb, "idle");
        // Unlike the other fields, a "glb" object without a string under "idle" clears the model.
        idleModel = idle ? *idle : std::string();
    }
    if (const std::string* icon = stringMember(reply, "crate_icon")) crateIcon = *icon;
    if (const json* texts = member(reply, "texts"); texts && texts->is_object()) {
        if (const std::string* welcome = stringMember(*texts, "welcome")) welcomeText = shownText(*welcome, kMaxCardTextBytes);
        if (const std::string* lore = stringMember(*texts, "lore")) loreText = shownText(*lore, kMaxCardTextBytes);
    }
    if (const json* gate = member(reply, "gate"); gate && gate->is_object()) {
        const struct {
            const char* key;
            float* target;
        } numbers[] = {{"char_left", &charLeft},        {"char_top", &charTop},        {"char_right", &charRight},
                       {"char_bottom", &charBottom},    {"char_model_y", &charModelY}, {"char_model_z", &charModelZ},
                       {"char_target_h", &charTargetH}, {"grad_pos_x", &gradPosX},     {"grad_pos_y", &gradPosY},
                       {"grad_size_w", &gradSizeW},     {"grad_size_h", &gradSizeH},   {"border_r", &borderR},
                       {"border_g", &borderG},          {"border_b", &borderB},        {"border_a", &borderA}};
        // The current value is passed as the default, so an absent or unreadable key leaves the
        // member as it was.
        for (const auto& n : numbers) *n.target = loader::loaderNumber(*gate, n.key, *n.target);
        const struct {
            const char* key;
            std::string* target;
        } texts[] = {{"color_inner", &colorInner}, {"color_mid", &colorMid}, {"color_outer", &colorOuter}};
        for (const auto& t : texts)
            if (const std::string* v = stringMember(*gate, t.key)) *t.target = *v;
        if (const std::string* paint = stringMember(*gate, "paint_url")) paintUrl = *paint;
    }
    if (const json* assetsList = member(reply, "boot_assets")) {
        // The limit counts accepted paths only; empty strings and other types are skipped without
        // using up a place.
        auto take = [this](const json& element) {
            if (bootAssets.size() >= kMaxBootAssets) return;
            const auto* path = element.get_ptr<const std::string*>();
            if (path && !path->empty()) bootAssets.push_back(*path);
        };
        // Iterating over an object visits its values, so a keyed list works like an array. A lone
        // string is taken as a list of one.
        if (assetsList->is_array() || assetsList->is_object()) {
            for (const json& element : *assetsList) take(element);
        } else {
            take(*assetsList);
        }
    }

    // Runs even without a "gate" object. An address that holds no "assets/" becomes "", and
    // drawGate then paints no extra layer.
    paintUrl = loader::normalisePaintUrl(paintUrl);
    if (!idleModel.empty()) {
        // Starts the gate's gladiator loading now; a path out of the asset root maps to "" and is never asked for.
        if (const std::string local = assetPath(idleModel); !local.empty()) gfx::getModel(local);
    }
}

// Meant to be called again and again: each block acts only when its request has finished, so get()
// doesn't wait, and then empties the slot so that the reply is handled once. The order is loader,
// level, start of the preload, and after the button press grant, then token.
void LoaderScreen::pollData() {
    if (isFutureReady(loaderRequest)) {
        const HttpResponse reply = loaderRequest->get();
        loaderRequest.reset();
        // Set for failed replies as well, so the flow goes on with whatever assets are known
        // instead of stopping here.
        loaderDone = true;
        const json parsed = parseReply(reply.body);
        if (!parsed.is_discarded() && parsed.is_object()) {
            applyLoaderReply(parsed, reply.body);
        } else {
            errorText = "Loader-Daten nicht ladbar (HTTP " + std::to_string(reply.status) + ")";
            logWarn("[loader] " + errorText);
        }
        // Read after the reply was applied, since that may have set the id. With no arena there is
        // no level to ask for, and the preload can start in this same call.
        if (arenaId < 1) {
            levelDone = true;
        } else {
            // The time value changes every second, so the address differs from earlier ones and a
            // cached answer to those doesn't match.
            levelRequest = Http::getAsync(app.config.api_base + "get_level.php?league=" + std::to_string(arenaId) +
                                          "&_t=" + std::to_string(wallSeconds() * 1000));
        }
        statusText = "Lade Asset \xE2\x80\xA6";
    }

    if (isFutureReady(levelRequest)) {
        const HttpResponse reply = levelRequest->get();
        levelRequest.reset();
        levelDone = true;
        // An unreadable reply yields "", which leaves the floor texture unset; no error is shown,
        // as the level is needed for nothing else here.
        const std::string floor = loader::floorTextureOf(parseReply(reply.body));
        if (!floor.empty()) floorTexture = floor;
    }

    // Waits for both replies because the floor texture joins the list, unless it is already in it.
    // It is added past the limit, so the list can reach 513 entries.
    if (!preloadStarted && loaderDone && levelDone) {
        if (!floorTexture.empty() && std::find(bootAssets.begin(), bootAssets.end(), floorTexture) == bootAssets.end())
            bootAssets.push_back(floorTexture);
        // One flag per asset, matched by index, so the list must not change from here on.
        assetDone.assign(bootAssets.size(), false);
        preloadStarted = true;
        preloadStart = nowSeconds();
        doneCount = 0;
        statusText = "Lade Asset 0 / " + std::to_string(bootAssets.size());
        // With nothing to load the phase ends at once, and the status text just set is replaced.
        if (bootAssets.empty()) completePreload();
    }

    if (isFutureReady(grantRequest)) {
        grantRequest->get();  // only its end matters, not what it says
        grantRequest.reset();
        // Sent only after the grant request has ended, never alongside it.
        tokenRequest =
            Http::postJsonAsync(app.config.api_base + "arena_ws_join_token.php", json{{"arena_id", arenaId}}.dump());
    }

    if (isFutureReady(tokenRequest)) {
        const HttpResponse reply = tokenRequest->get();
        tokenRequest.reset();
        // Cleared before the reply is judged, so the button works again after a refusal.
        enterBusy = false;
        takeTokenReply(reply);
    }
}

void LoaderScreen::takeTokenReply(const HttpResponse& reply) {
    const json parsed = parseReply(reply.body);
    if (parsed.is_discarded() || !parsed.is_object()) {
        errorText = "Arena-Betreten fehlgeschlagen (HTTP " + std::to_string(reply.status) + ")";
        return;
    }
    const std::string* token = stringMember(parsed, "ws_join_token");
    // Both are required: an "ok" without a string token ends in the error text below.
    if (okIsTrue(parsed) && token) {
        // Stored before enterArena is called, so the session already holds the reply when the
        // arena is entered.
        app.session.loaderReply = loaderReplyText;
        app.enterArena(arenaId, *token);
        return;
    }
    errorText = messageOr(parsed, "Arena-Betreten nicht erlaubt.");
}

void LoaderScreen::completePreload() {
    complete = true;
    completeTime = nowSeconds();
    statusText = "Ladevorgang abgeschlossen.";
}

// Asks for every unfinished asset on each call, so a slow one doesn't hold back the count of the
// others. Does nothing until pollData has built the list, and nothing more once complete is set.
void LoaderScreen::pollPreload() {
    if (!preloadStarted || complete) return;
    const auto n = static_cast<int32_t>(bootAssets.size());
    for (size_t i = 0; i < bootAssets.size(); ++i) {
        if (assetDone[i]) continue;
        const std::string& path = bootAssets[i];
        const std::string local = assetPath(path);
        bool done = false;
        if (local.empty()) {
            done = true;  // a path that would leave the asset root: refused, never fetched
        } else if (loader::isModelAsset(path)) {
            const std::shared_ptr<gfx::Model> model = gfx::getModel(local);
            // A failed model counts as done; otherwise one broken file would hold the screen until
            // the time limit.
            done = !model || model->ready() || model->failed();
        } else {
            std::string file;
            // Any answer but Pending ends the wait, failures included. The file name it fills in
            // isn't needed here.
            done = assets::request(local, file) != assets::Code::Pending;
        }
        if (!done) continue;
        assetDone[i] = true;
        ++doneCount;
        statusText = "Lade Asset " + std::to_string(doneCount) + " / " + std::to_string(n);
    }
    // When the time runs out the count is raised to the total: with 9 of 12 done after 30 s it
    // becomes 12. The remaining flags stay false, but nothing polls them any more.
    if (doneCount >= n || nowSeconds() - preloadStart >= kPreloadCap) {
        doneCount = n;
        completePreload();
    }
}

// The flag and the two slots together allow one grant-and-token chain at a time; pollData drops
// the flag when the token reply arrives.
void LoaderScreen::refreshEntryGrant() {
    if (enterBusy || grantRequest || tokenRequest) return;
    enterBusy = true;
    // Removes an earlier refusal, so the status line shows the normal text again while the new
    // attempt runs.
    errorText.clear();
    grantRequest = Http::postJsonAsync(app.config.api_base + "gameloop.php", kGrantBody);
}
