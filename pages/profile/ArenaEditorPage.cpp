// The arena editor's requests, replies and save body.
#include "pages/profile/ArenaEditorPage.h"

#include "app/App.h"
#include "arena/core/JsonReaders.h"
#include "config/Log.h"
#include "pages/profile/EditorJson.h"
#include "services/Http.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

using editor::pageJsonArray;
using editor::pageJsonBool;
using editor::pageJsonDouble;
using editor::pageJsonIntFromString;
using editor::pageJsonString;
using nlohmann::json;

namespace {

// All four requests share one slot, so requestKind remembers which reply onResponse is holding; 0
// means none. Opening sends kAccess and, once access is granted, kArena; kSave and kDelete come
// later and need what those two replies brought.
constexpr int kAccess = 1;
constexpr int kArena = 2;
constexpr int kSave = 3;
constexpr int kDelete = 4;

// Deeper replies are not taken as JSON: the parser recurses per level.
constexpr std::size_t kMaxReplyDepth = 256;

// A stored number may lie beyond what a float holds, which the map leaves out
// of the drawing. Saved, a position or rotation becomes the nearest value a
// float holds (the object keeps its side of the floor, far off it), and a
// scale counts as no usable scale, for which 5 stands as for 0: a float's
// largest scale would make an object that covers every floor.
constexpr double kFloatMax = std::numeric_limits<float>::max();
// The result stays a double: 1e300 becomes about 3.4e38, -1e300 about -3.4e38, and a value within
// the range passes unchanged.
double nearestFloat(double v) { return std::clamp(v, -kFloatMax, kFloatMax); }

const char* const kPremiumText =
    "Der Arena-Editor ist nur mit aktivem Premium nutzbar. Kaufst du in der Bank ein Premium-Paket, hast du für diese Laufzeit Zugriff.";

}  // namespace

ArenaEditorPage::ArenaEditorPage(App& application, OpenPageFn openPage) : app(application), navigate(std::move(openPage)) {}

ArenaEditorPage::~ArenaEditorPage() = default;

std::string ArenaEditorPage::takePendingTarget() { return std::exchange(pendingTarget, {}); }

// While a request is out this changes nothing, so its reply still meets the state it was sent
// from. Otherwise the previous visit's layout, selection and view are dropped before the first
// request goes out; the join password and the filters are kept.
void ArenaEditorPage::open() {
    if (request) return;
    loaded = false;
    locked = false;
    message.clear();
    pendingTarget.clear();
    objects = json::array();
    publishedArenaId = 0;
    selectedDeco = -1;
    selectedObject = -1;
    // -2 differs from each index and also from the -1 of selectedObject.
    editedObject = -2;
    previewMode = false;
    confirmReset = false;
    confirmDelete = false;
    panX = 0.0f;
    panZ = 0.0f;
    zoom = 1.0f;
    placeRotation = 0.0;
    arenaApplied = false;
    layoutUnreadable = false;
    // `objects` was replaced directly, so the numbers read from the former layout have to be given
    // up too.
    objectsChanged();
    load();
}

// First of two steps: parseAccess calls loadArena when the reply grants access, and `loaded` stays
// false in between.
void ArenaEditorPage::load() {
    if (request) return;
    requestKind = kAccess;
    request = Http::getAsync(app.config.api_base + "client/page.php?page=editor&client_snapshot=1");
}

// Called while onResponse is still handling the access reply; it gets past this check only because
// the slot was emptied beforehand.
void ArenaEditorPage::loadArena() {
    if (request) return;
    requestKind = kArena;
    request = Http::getAsync(app.config.api_base + "editor_handler.php");
}

bool ArenaEditorPage::canSave() const { return !request && !locked && arenaApplied && !layoutUnreadable; }

void ArenaEditorPage::save() {
    if (!canSave()) return;
    requestKind = kSave;
    request = Http::postJsonAsync(app.config.api_base + "editor_handler.php", saveBody());
}

// The id only decides whether there is something to delete; the body does not carry it. The layout
// in memory stays as it is.
void ArenaEditorPage::deletePublished() {
    if (request || publishedArenaId <= 0) return;
    requestKind = kDelete;
    request = Http::postJsonAsync(app.config.api_base + "editor_handler.php", json{{"action", "delete_player_arena"}}.dump());
}

// Builds each object anew from five members, so whatever else a stored object carried is not sent.
// Entries that are no objects are skipped.
std::string ArenaEditorPage::saveBody() const {
    json list = json::array();
    for (const json& o : objects) {
        if (!o.is_object()) continue;
        const double scale = scaleOrDefault(pageJsonDouble(o, "scale"));
        // With x and scale both 1e300, x is sent as about 3.4e38 but scale as 5.
        list.push_back(json{{"file", pageJsonString(o, "file")},
                            {"rotation", nearestFloat(pageJsonDouble(o, "rotation"))},
                            {"scale", std::fabs(scale) <= kFloatMax ? scale : 5.0},
                            {"x", nearestFloat(pageJsonDouble(o, "x"))},
                            {"z", nearestFloat(pageJsonDouble(o, "z"))}});
    }
    const json body{{"join_password", joinPassword},
                    {"name", arenaName},
                    {"objects", std::move(list)},
                    {"publish", 1},
                    {"texture", floorTexture},
                    {"weather_effect", weatherEffect},
                    {"weather_wind_dir", windDir == "left" ? "left" : "right"}};
    return body.dump();
}

void ArenaEditorPage::onResponse() {
    if (!isFutureReady(request)) return;
    const HttpResponse response = request->get();
    // Kind and response are copied out and the slot is freed before the dispatch, because
    // parseAccess starts the next request from inside it.
    const int kind = requestKind;
    request.reset();
    requestKind = 0;

    // Parsing without exceptions yields a discarded value for bad JSON; a text nested too deep is
    // given the same value, so both end in the one message below.
    json reply = jsonTextDeeperThan(response.body, kMaxReplyDepth) ? json(json::value_t::discarded)
                                                           : json::parse(response.body, nullptr, false);
    // `loaded` ends the waiting even here. After a failed opening arenaApplied is still false, so
    // canSave keeps refusing; after a failed save the layout in memory is untouched.
    if (reply.is_discarded()) {
        messageOk = false;
        message = "Antwort ungültig (HTTP " + std::to_string(response.status) + ")";
        loaded = true;
        return;
    }
    reply = unwrapJsonReply(std::move(reply));
    switch (kind) {
    case kAccess:
        parseAccess(reply);
        break;
    case kArena:
        parseArena(reply);
        break;
    case kSave:
    case kDelete: {
        messageOk = pageJsonBool(reply, "success");
        message = pageJsonString(reply, "message");
        if (message.empty()) message = messageOk ? "Gespeichert" : "Fehler";
        if (kind == kSave && messageOk) {
            const int id = pageJsonIntFromString(reply, "arena_id");
            // A reply without a positive id leaves the known one in place.
            if (id > 0) publishedArenaId = id;
            // A successful save that was not published counts as a failure unless its message
            // speaks of an "Entwurf": "Als Entwurf gespeichert" stays a success.
            if (!pageJsonBool(reply, "published") && message.find("Entwurf") == std::string::npos) messageOk = false;
        }
        if (kind == kDelete && messageOk) publishedArenaId = 0;
        break;
    }
    default:
        break;
    }
}

// A reply that is not `ok` locks the page just like one that says `locked`. Only this refusal sets
// `loaded`; with access granted, that is left to the arena reply.
void ArenaEditorPage::parseAccess(const json& reply) {
    locked = pageJsonBool(reply, "locked");
    if (locked || !pageJsonBool(reply, "ok")) {
        locked = true;
        message = pageJsonString(reply, "message");
        if (message.empty()) message = kPremiumText;
        messageOk = false;
        loaded = true;
        return;
    }
    snapshot = reply;
    forgetModels();
    isAdmin = pageJsonBool(reply, "is_admin");
    objectLimit = pageJsonIntFromString(reply, "limit");
    // Needs isAdmin read first: a limit of 0 or less becomes 10000 for an admin and 32 for others.
    if (objectLimit <= 0) objectLimit = isAdmin ? 10000 : 32;
    premiumUntil = pageJsonString(reply, "premium_until");
    loadArena();
}

// A refused reply returns before arenaApplied is set, so the page stops loading but cannot save.
void ArenaEditorPage::parseArena(const json& reply) {
    loaded = true;
    if (!pageJsonBool(reply, "success")) {
        messageOk = false;
        message = pageJsonString(reply, "message");
        if (message.empty()) message = "Arena nicht ladbar";
        return;
    }
    // The arena's fields may sit under "arena" or in the reply itself; published_arena_id is read
    // from the outer reply in both cases.
    const json* arenaMember = reply.is_object() && reply.contains("arena") && reply["arena"].is_object() ? &reply["arena"] : nullptr;
    const json& arena = arenaMember ? *arenaMember : reply;
    arenaName = pageJsonString(arena, "arena_name");
    if (arenaName.empty()) arenaName = "Meine Arena";
    floorTexture = pageJsonString(arena, "floor_texture");
    weatherEffect = pageJsonString(arena, "weather_effect");
    windDir = pageJsonString(arena, "weather_wind_dir") == "left" ? "left" : "right";
    publishedArenaId = pageJsonIntFromString(reply, "published_arena_id");

    objects = json::array();
    json data;
    // A stored layout that cannot be read must not be saved over by accident.
    layoutUnreadable = false;
    // The layout comes as an array or as a text holding one; a missing member or null means no
    // objects.
    if (arena.is_object() && arena.contains("objects_data")) {
        const json& raw = arena["objects_data"];
        if (raw.is_array()) {
            data = raw;
        } else if (raw.is_string()) {
            const std::string& text = raw.get_ref<const std::string&>();
            // A blank text, like null, is an arena without objects.
            if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
                if (!jsonTextDeeperThan(text, kMaxReplyDepth)) data = json::parse(text, nullptr, false);
                else data = json(json::value_t::discarded);
                // The text "null" passes as an empty arena, while "{}" or a cut-off "[1," counts
                // as unreadable.
                layoutUnreadable = !data.is_array() && !data.is_null();
            }
        } else {
            layoutUnreadable = !raw.is_null();
        }
    }
    if (data.is_array())
        for (json& element : data) {
            if (!element.is_object()) continue;
            const std::string type = pageJsonString(element, "type");
            // Entries of another type or without a file are left out, and so are neither drawn nor
            // part of a later save.
            if ((type.empty() || type == "deco") && !pageJsonString(element, "file").empty()) objects.push_back(std::move(element));
        }
    // Has to come before placed() below, which would otherwise count the former layout.
    objectsChanged();
    size_t undrawn = 0;
    // These objects stay in `objects`; saveBody brings their numbers into range.
    for (const Placed& p : placed()) undrawn += p.drawable ? 0 : 1;
    if (undrawn > 0)
        logWarn("Editor: " + std::to_string(undrawn) + " gespeicherte Objekte mit Werten außerhalb des Float-Bereichs werden nicht gezeichnet");
    if (layoutUnreadable) {
        logWarn("Editor: gespeicherte Objekte nicht lesbar; Speichern erst nach RESET");
        messageOk = false;
        message = kUnreadableLayoutText;
    }
    // Set even for an unreadable layout, where layoutUnreadable alone then holds back saving.
    arenaApplied = true;
}
