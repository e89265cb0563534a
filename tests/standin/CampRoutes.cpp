/*
 * Serves the camp page's form posts, its gladiator switch and its data requests, with one shared
 * CampDesk behind them that the test also holds and can change while the server runs. A camp POST
 * is decided in a fixed order: a reply chosen for the action wins, otherwise a built-in handler
 * computes one, and at the end a held action gets its body turned into a stream that waits. The
 * desk stores a session's changes as overrides (active gladiator, upgraded levels), and campDataOf
 * lays these over the fixture anew for each request. Earlier routes are picked up at registration,
 * so whatever should serve as a fallback has to be routed before addCampRoutes runs.
 */
#include "tests/standin/CampRoutes.h"

#include "tests/standin/FormFields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

namespace standin {

namespace {

const char* const kIndexPath = "/public/index.php";
const char* const kDataPath = "/public/api/arena_client_lager.php";

// The first value of name among the "&"-separated pairs; "" when none.
std::string field(const std::string& pairs, const std::string& name) { return formField(pairs, name).value_or(""); }

// The location is relative, so the client resolves it against the request: from /public/index.php,
// "index.php?page=lager" leads to /public/index.php?page=lager.
Reply redirect(const std::string& location) {
    Reply reply;
    reply.status = 302;
    reply.contentType = "text/html";
    reply.body = "<html><body>Weiter: <a href=\"" + location + "\">hier</a></body></html>";
    reply.headers.emplace("Location", location);
    return reply;
}

}  // namespace

Reply campJson(bool ok, const std::string& message) {
    Reply reply;
    reply.body = nlohmann::json{{"ok", ok}, {"message", message}}.dump();
    return reply;
}

// Leaves the "message" key out entirely instead of sending it empty, so a client has to cope with
// the missing member.
Reply campJsonWithoutMessage(bool ok) {
    Reply reply;
    reply.body = nlohmann::json{{"ok", ok}}.dump();
    return reply;
}

Reply campRedirectBack() { return redirect("index.php?page=lager"); }

Reply campRedirectToLogin() { return redirect("index.php?page=login"); }

// The body is HTML at any status, so with the default 200 a client that goes by the status alone
// would try to read it as JSON.
Reply campHtmlPage(int status) {
    Reply reply;
    reply.status = status;
    reply.contentType = "text/html";
    reply.body = "<!DOCTYPE html><html><head><title>Lagerstätte</title></head><body><h1>Lagerstätte</h1></body></html>";
    return reply;
}

// A later answer for the same action replaces the earlier one. The desk has no call that removes
// an entry, so the built-in handler does not come back for this action.
void CampDesk::answer(const std::string& action, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[action] = std::move(reply);
}

// Returns a copy made under the lock; the entry stays and serves later requests too.
std::optional<Reply> CampDesk::chosenReply(const std::string& action) const {
    std::lock_guard lock(mutex_);
    const auto it = replies_.find(action);
    if (it == replies_.end()) return std::nullopt;
    return it->second;
}

// Takes no lock of its own: chosenReply locks mutex_, which is not recursive, so locking here as
// well would deadlock.
Reply CampDesk::replyFor(const std::string& action) const { return chosenReply(action).value_or(campRedirectBack()); }

// Held actions form a set, so holding twice is undone by a single release.
void CampDesk::hold(const std::string& action, bool held) {
    std::lock_guard lock(mutex_);
    if (held) held_.insert(action);
    else held_.erase(action);
}

bool CampDesk::held(const std::string& action) const {
    std::lock_guard lock(mutex_);
    return held_.count(action) > 0;
}

// Looks up with find, so asking about an unknown session creates no entry for it.
int32_t CampDesk::activeGladiator(const std::string& session) const {
    std::lock_guard lock(mutex_);
    const auto it = active_.find(session);
    return it == active_.end() ? 0 : it->second;
}

void CampDesk::setActiveGladiator(const std::string& session, int32_t id) {
    std::lock_guard lock(mutex_);
    active_[session] = id;
}

// Returns a copy, empty for a session without upgrades; the GET route uses that emptiness to tell
// whether the fixture needs changing at all.
std::map<int64_t, int32_t> CampDesk::upgradedLevels(const std::string& session) const {
    std::lock_guard lock(mutex_);
    const auto it = levels_.find(session);
    return it == levels_.end() ? std::map<int64_t, int32_t>{} : it->second;
}

void CampDesk::setUpgradedLevel(const std::string& session, int64_t inventoryId, int32_t level) {
    std::lock_guard lock(mutex_);
    levels_[session][inventoryId] = level;
}

namespace {

using nlohmann::json;

Reply jsonAnswer(const json& body) {
    Reply reply;
    reply.body = body.dump();
    return reply;
}

// The reply goes out once the desk releases the action (or not at all when the server stops).
Reply heldBack(Reply reply, std::shared_ptr<CampDesk> desk, std::string action) {
    // The body moves out of the reply and travels through the stream instead. Its size has to be
    // read before the string is moved on into the lambda.
    std::string body = std::move(reply.body);
    reply.streamLength = static_cast<std::int64_t>(body.size());
    // The lambda owns a share of the desk, so the desk outlives a reply that is still waiting.
    reply.stream = [desk, action = std::move(action), body = std::move(body)](ReplyStream& out) {
        // Polls the desk every 10 ms. When pause returns false the stream ends without writing the
        // body; an action released before the stream starts is written without any pause.
        while (desk->held(action))
            if (!out.pause(std::chrono::milliseconds(10))) return;
        out.write(body);
    };
    return reply;
}

// The whole text must be a number: "12" gives 12, while "12x" stops after two of three characters
// and gives the fallback. Empty or out-of-range text makes stoi throw, which also ends in the
// fallback.
int integerField(const std::string& pairs, const char* name, int fallback) {
    const std::string text = field(pairs, name);
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        return used == text.size() ? value : fallback;
    } catch (...) {
        return fallback;
    }
}

// The session's camp data as the page would get it: its gladiator's fixture
// with the levels its upgrades reached.
json campDataOf(const Server& server, const CampDesk& desk, const std::string& session) {
    // A fresh request is built so that the caller's method, query and body cannot influence which
    // fixture is found; only the session carries over.
    Request fixture{"GET", kDataPath, "", {}, "", "", session};
    if (const int32_t id = desk.activeGladiator(session); id != 0) fixture.query = "char=" + std::to_string(id);
    // With exceptions off, an unreadable fixture parses to a discarded value, which is no object,
    // so callers get {} and simply find no items or gladiators in it.
    json data = json::parse(server.fixtureReply(fixture).body, nullptr, false);
    if (!data.is_object()) return json::object();
    const std::map<int64_t, int32_t> levels = desk.upgradedLevels(session);
    for (const char* list : {"armor_items", "weapon_items"}) {
        if (!data.contains(list) || !data[list].is_array()) continue;
        // Items are changed in place. Levels whose inventory id is not in this gladiator's lists
        // stay in the desk and show again after a switch back.
        for (json& item : data[list]) {
            const auto it = levels.find(item.value("inventory_id", int64_t{0}));
            if (it != levels.end()) item["level"] = it->second;
        }
    }
    return data;
}

// The result points into data and is valid only while data lives unchanged; null means no such
// item. Armor is searched first and wins if both lists hold the id.
const json* findItem(const json& data, int64_t id) {
    for (const char* list : {"armor_items", "weapon_items"}) {
        if (!data.contains(list) || !data[list].is_array()) continue;
        for (const json& item : data[list])
            if (item.is_object() && item.value("inventory_id", int64_t{0}) == id) return &item;
    }
    return nullptr;
}

Reply upgradeReply(const Server& server, CampDesk& desk, const Request& request) {
    const json data = campDataOf(server, desk, request.session);
    const int64_t id = integerField(request.body, "inventory_id", 0);
    const json* item = findItem(data, id);
    if (item == nullptr) return jsonAnswer({{"ok", false}, {"message", "Gegenstand nicht gefunden."}});
    const int level = item->value("level", 1);
    // A missing, unreadable or zero target means the level is to be worked out from the amount.
    int next = integerField(request.body, "upgrade_target_level", 0);
    // An amount below 1 counts as 1: an item at level 3 goes to 8 with amount 5, and to 4 with
    // amount -2.
    if (next == 0) next = level + std::max(integerField(request.body, "upgrade_amount", 1), 1);
    // Both ways of asking end here: level 248 plus 5 would be 253 and becomes 250, and a target of
    // -4 becomes 1.
    next = std::clamp(next, 1, 250);
    desk.setUpgradedLevel(request.session, id, next);
    // Gold and silver are read from the fixture's frame, so an upgrade costs nothing here and the
    // reported wallet stays the same.
    const json frame = data.value("frame", json::object());
    return jsonAnswer({{"ok", true},
                       {"message", "<b>" + item->value("name", std::string()) + "</b> ist jetzt Level " + std::to_string(next) + ". "},
                       {"gold", frame.value("gold", 0.0)},
                       {"silver", frame.value("silver", 0.0)},
                       {"level", next}});
}

// What the site says about a purchase, a repair or a training it took.
std::optional<Reply> actionReply(const std::string& action, const Request& request) {
    // The form's values are echoed as text without being read as numbers, and nothing is stored:
    // buy_speer with amount=3 yields "3 Speere gekauft." An unknown action gives nullopt, which
    // the route turns into the redirect.
    const std::string amount = field(request.body, "amount");
    std::string message;
    if (action == "repair_weapon" || action == "repair_armor")
        message = "Reparatur um " + field(request.body, "repair_percent") + " % ausgeführt.";
    else if (action == "buy_speer")
        message = amount + " Speere gekauft.";
    else if (action == "buy_alloy")
        message = amount + " Legierungen (" + field(request.body, "alloy_type") + ") gekauft.";
    else if (action == "buy_ability")
        message = amount + " Ladungen der Spezialfähigkeit gekauft.";
    else if (action == "train_char")
        message = "Ausbildung zur Stufe " + field(request.body, "target_level") + " abgeschlossen.";
    else
        return std::nullopt;
    return jsonAnswer({{"ok", true}, {"message", message}});
}

Reply switchReply(const Server& server, CampDesk& desk, const Request& request) {
    const json body = json::parse(request.body, nullptr, false);
    // The object test has to come first, since value() throws on anything else, a failed parse
    // included. An id sent as a string, such as "3", is refused too.
    if (!body.is_object() || body.value("action", std::string()) != "switch_char" || !body.contains("char_id") ||
        !body["char_id"].is_number_integer())
        return jsonAnswer({{"ok", false}, {"message", "Unbekannte Aktion."}});
    const int64_t id = body["char_id"].get<int64_t>();
    // The list of gladiators comes from the fixture of the one active before the switch.
    const json data = campDataOf(server, desk, request.session);
    if (data.contains("all_chars") && data["all_chars"].is_array()) {
        for (const json& g : data["all_chars"]) {
            if (!g.is_object() || g.value("id", int64_t{0}) != id) continue;
            // Ids are looked up once; a gladiator found but not owned leaves the loop and gets the
            // same refusal as an unknown id.
            if (!g.value("is_owned", false)) break;
            desk.setActiveGladiator(request.session, static_cast<int32_t>(id));
            return jsonAnswer({{"ok", true}, {"message", g.value("name", std::string()) + " ist jetzt dein Gladiator."}});
        }
    }
    return jsonAnswer({{"ok", false}, {"message", "Diesen Gladiator besitzt du nicht."}});
}

}  // namespace

std::shared_ptr<CampDesk> addCampRoutes(Server& server) {
    auto desk = std::make_shared<CampDesk>();
    // Fetched before route() is called, so the lambda holds the earlier handler and not itself.
    auto before = server.routed("POST", kIndexPath);
    server.route("POST", kIndexPath, [desk, before, &server](const Request& request) {
        if (field(request.query, "page") != "lager") return before ? before(request) : server.fixtureReply(request);
        const std::string action = field(request.body, "action");
        Reply reply;
        // A chosen reply bypasses the handlers, so a canned answer to upgrade_item leaves the
        // session's levels as they were.
        if (std::optional<Reply> chosen = desk->chosenReply(action)) reply = std::move(*chosen);
        else if (action == "upgrade_item") reply = upgradeReply(server, *desk, request);
        else reply = actionReply(action, request).value_or(campRedirectBack());
        // Holding delays only the reply. The action has already been carried out, so a GET sent
        // meanwhile shows the new level.
        return desk->held(action) ? heldBack(std::move(reply), desk, action) : reply;
    });

    auto beforeSwitch = server.routed("POST", kDataPath);
    server.route("POST", kDataPath, [desk, beforeSwitch, &server](const Request& request) {
        // Parsed here just to decide whose request it is; switchReply parses the body again and
        // checks it in full.
        const json body = json::parse(request.body, nullptr, false);
        if (!body.is_object() || body.value("action", std::string()) != "switch_char")
            return beforeSwitch ? beforeSwitch(request) : server.fixtureReply(request);
        std::optional<Reply> chosen = desk->chosenReply("switch_char");
        Reply reply = chosen ? std::move(*chosen) : switchReply(server, *desk, request);
        return desk->held("switch_char") ? heldBack(std::move(reply), desk, "switch_char") : reply;
    });

    auto beforeData = server.routed("GET", kDataPath);
    server.route("GET", kDataPath, [desk, beforeData, &server](const Request& request) {
        // An earlier GET route wins outright here, and its data then shows neither the switches
        // nor the upgrades kept in the desk.
        if (beforeData) return beforeData(request);
        // An untouched session gets the fixture reply as it is, status and headers included;
        // afterwards only the fixture's body is used and the reply is built anew.
        if (desk->activeGladiator(request.session) == 0 && desk->upgradedLevels(request.session).empty())
            return server.fixtureReply(request);
        return jsonAnswer(campDataOf(server, *desk, request.session));
    });
    return desk;
}

}  // namespace standin
