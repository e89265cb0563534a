#include "tests/standin/ArenaRoutes.h"

#include "tests/standin/StandIn.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <string>
#include <utility>

namespace standin {

namespace {

using nlohmann::json;

// Invalid UTF-8 in a string would make dump throw; the replace handler puts a substitution
// character there, so a reply is sent in any case.
Reply jsonReply(const json& body, int status = 200) {
    Reply reply;
    reply.status = status;
    reply.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return reply;
}

// A scripted answer; a delayed one waits on the server's thread and is cut short when the server stops.
Reply scripted(const ArenaBackEnd::Answer& answer) {
    Reply reply;
    reply.status = answer.status;
    // A body that starts with '<' is sent as an HTML page, which lets a script play a server that
    // answers with markup where JSON is expected.
    if (!answer.body.empty() && answer.body.front() == '<') reply.contentType = "text/html; charset=UTF-8";
    if (answer.delay.count() <= 0) {
        reply.body = answer.body;
        return reply;
    }
    // The length is announced up front, although the body is only written after the wait.
    reply.streamLength = static_cast<std::int64_t>(answer.body.size());
    // Body and delay are copied into the callback because it runs after this function has
    // returned, when the caller's answer may be gone. If pause reports false, nothing is written.
    reply.stream = [body = answer.body, wait = answer.delay](ReplyStream& out) {
        if (out.pause(wait)) out.write(body);
    };
    return reply;
}

// Returns the raw value of the first matching pair, without decoding, or an empty string when the
// name is absent.
std::string queryValue(const std::string& query, const std::string& name) {
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        // The '=' is part of the comparison, so looking for "league" does not match "leagues=5".
        if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return {};
}

// One field of a form body, percent-decoded ('+' is a blank); empty when absent.
std::string formValue(const std::string& body, const std::string& name) {
    // The body is split at '&' before decoding, so an encoded %26 inside a value does not end the
    // field.
    const std::string raw = queryValue(body, name);
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        int code = 0;
        // Both characters after '%' must be consumed as hex, otherwise the '%' stays as it is:
        // "%41" becomes "A", while "%4" and "%zz" pass through unchanged. A decoded "%2B" is
        // appended directly and so remains a plus instead of turning into a blank.
        if (c == '%' && i + 2 < raw.size() &&
            std::from_chars(raw.data() + i + 1, raw.data() + i + 3, code, 16).ptr == raw.data() + i + 3) {
            out += static_cast<char>(code);
            i += 2;
        } else {
            out += c == '+' ? ' ' : c;
        }
    }
    return out;
}

// A positive arena id, or 0.
long leagueOf(const std::string& query) {
    // The whole text has to be the number: "5" gives 5, while "5x", "-3", an empty value and one
    // too large for long all give 0.
    const std::string text = queryValue(query, "league");
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value > 0 ? value : 0;
}

// Bookings the stand-in accepts without keeping any game state.
bool acceptedAction(const std::string& action) {
    static const char* const kAccepted[] = {
        "refresh_arena_entry_grant", "weapon_decay", "armor_decay", "update_arena_position",
        "player_died", "alloy_hit_batch", "save_protection", "mark_arena_exit_intent", "finish_arena_session",
        "arena_switch_bundle", "current_sp", "net_used_on_enemy"};
    for (const char* a : kAccepted)
        if (action == a) return true;
    return false;
}

}  // namespace

void ArenaBackEnd::scriptAction(const std::string& action, Answer answer) {
    std::lock_guard lock(mutex_);
    // A remaining count of -1 means no limit: actionAnswer only counts down values above 0, so
    // this script stays until it is replaced or cleared.
    actions_[action] = Scripted{std::move(answer), -1};
}

// Scripts an answer for the next few requests only, after which the action gets its normal reply
// again. Zero or less removes the current script.
void ArenaBackEnd::scriptActionTimes(const std::string& action, Answer answer, int times) {
    std::lock_guard lock(mutex_);
    if (times <= 0) actions_.erase(action);
    else actions_[action] = Scripted{std::move(answer), times};
}

void ArenaBackEnd::scriptFirstOfEach(const std::string& action, const std::string& key, Answer answer) {
    std::lock_guard lock(mutex_);
    // The set of seen values starts empty, so scripting the same action again makes every value
    // count as new.
    firstOfEach_[action] = FirstOfEach{key, std::move(answer), {}};
}

// Both kinds of script are dropped, since an action can have a plain one and a first-of-each one
// at the same time.
void ArenaBackEnd::clearAction(const std::string& action) {
    std::lock_guard lock(mutex_);
    actions_.erase(action);
    firstOfEach_.erase(action);
}

// Path scripts have no count; they answer every request until clearPath.
void ArenaBackEnd::scriptPath(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    paths_[path] = std::move(answer);
}

void ArenaBackEnd::clearPath(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.erase(path);
}

// Looks for a first-of-each script, then for a plain one, and gives nullopt when neither applies.
// Despite being const, a call uses up state: it records the seen value or lowers the remaining
// count, so ask only once per request.
std::optional<ArenaBackEnd::Answer> ArenaBackEnd::actionAnswer(const std::string& action, const std::string& body) const {
    std::lock_guard lock(mutex_);
    if (auto first = firstOfEach_.find(action); first != firstOfEach_.end()) {
        const json parsed = json::parse(body, nullptr, false);
        // For a body that is not an object, end() stands for "not found", so the test below covers
        // both cases.
        const auto value = parsed.is_object() ? parsed.find(first->second.key) : parsed.end();
        // Only a string value seen for the first time gets this answer; a repeat falls through to
        // the plain script of the action.
        if (value != parsed.end() && value->is_string() && first->second.seen.insert(value->get<std::string>()).second)
            return first->second.answer;
    }
    auto it = actions_.find(action);
    if (it == actions_.end()) return std::nullopt;
    // The answer is copied before the entry may be erased. With two uses the count goes 2, 1, 0,
    // the second call removes the entry, and the third finds none.
    Answer answer = it->second.answer;
    if (it->second.remaining > 0 && --it->second.remaining == 0) actions_.erase(it);
    return answer;
}

std::optional<ArenaBackEnd::Answer> ArenaBackEnd::pathAnswer(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = paths_.find(path);
    if (it == paths_.end()) return std::nullopt;
    return it->second;
}

// Checks and takes in one locked step, and sets left to the current stock whether or not it
// succeeds. With 5 at the start, taking 3 leaves 2, and another 3 is refused with left still 2. A
// negative amount is refused because it would add spears.
bool ArenaBackEnd::takeSpears(const std::string& session, int initial, int amount, int& left) {
    std::lock_guard lock(mutex_);
    // try_emplace uses the initial stock only for a session without an entry; later calls keep
    // what is left.
    auto it = spearStock_.try_emplace(session, initial).first;
    left = it->second;
    if (amount < 0 || it->second < amount) return false;
    it->second -= amount;
    left = it->second;
    return true;
}

// Counts per session and item, and returns what is left after the use. The count stops at 0, so an
// item with one piece gives 0 for the first use and for every later one.
int ArenaBackEnd::takeItem(const std::string& session, int64_t invId, int initial) {
    std::lock_guard lock(mutex_);
    auto it = itemStock_.try_emplace({session, invId}, initial).first;
    if (it->second > 0) --it->second;
    return it->second;
}

void ArenaBackEnd::useStandInBelt(bool on) {
    std::lock_guard lock(mutex_);
    standInBelt_ = on;
}

bool ArenaBackEnd::standInBelt() const {
    std::lock_guard lock(mutex_);
    return standInBelt_;
}

void ArenaBackEnd::setHudVariant(HudVariant variant) {
    std::lock_guard lock(mutex_);
    hudVariant_ = variant;
}

ArenaBackEnd::HudVariant ArenaBackEnd::hudVariant() const {
    std::lock_guard lock(mutex_);
    return hudVariant_;
}

// Applies change to the session's stock under the lock and returns a copy of the result. A caller
// that checks and takes inside change therefore cannot be interleaved with another request. An
// empty change just reads, and initial counts only for a session without a stock.
ArenaBackEnd::Stock ArenaBackEnd::updateStock(const std::string& session, const Stock& initial,
                                              const std::function<void(Stock&)>& change) {
    std::lock_guard lock(mutex_);
    Stock& stock = stock_.try_emplace(session, initial).first->second;
    if (change) change(stock);
    return stock;
}

namespace {

// A targeted item of the stand-in belt: its kind, select effect and range.
struct TargetedItem {
    const char* word;  // in the item's name
    const char* kind;
    const char* select;
    // The JSON key under which the range is sent, since it differs from item to item.
    const char* rangeKey;
    double range;
    // Duration and cooldown are in seconds, as the keys they are sent under say.
    double duration;
    double coolDown;
};

// The kind is also the prefix of the request and reply keys: "sleep" gives sleep_target_user_id,
// sleep_applied and sleep_duration_sec. A new targeted item therefore needs a row here and no
// further code, unless it has extra fields as sleep does.
constexpr TargetedItem kTargeted[] = {
    {"Schlaftrank", "sleep", "apply_sleep_select", "sleep_apply_range_m", 17.0, 8.0, 30.0},
    {"Blendtrank", "blend", "apply_blend_select", "blend_apply_range_m", 17.0, 12.0, 30.0},
    {"Staub", "dust", "apply_dust_select", "dust_apply_range_m", 17.0, 5.0, 30.0},
    {"Xandira", "xandira", "apply_xandira_select", "xandira_apply_range_m", 17.0, 5.0, 30.0},
    {"Fangnetz", "net", "apply_net_select", "net_apply_range_m", 12.0, 15.0, 120.0},
};

// The effect of a stand-in belt item by its name, with the keys of that effect.
json itemEffect(const std::string& name) {
    // Names are matched by a case-sensitive part, and the first match in the order below decides.
    // A name that matches none ends as the lucky clover.
    const auto has = [&name](const char* word) { return name.find(word) != std::string::npos; };
    if (has("Heiltrank")) return {{"effect", "heal"}, {"amount", 30}, {"potion_cooldown_remaining", 20}};
    if (has("Waffen-"))
        return {{"effect", "repair_weapon"}, {"amount", 20}, {"new_durability", 100}, {"potion_cooldown_remaining", 20}};
    if (has("Ring")) return {{"effect", "exp_ring"}, {"exp_ring", {{"pct", 25}}}, {"exp_ring_pct", 25}};
    if (has("Reichweite")) return {{"effect", "range_boost"}, {"range_bonus_m", 5}, {"throws_remaining", 10}};
    if (has("Peitsche")) return {{"effect", "belrok_whip"}, {"whip_cooldown_sec", 120}};
    if (has("Verwandlung")) return {{"effect", "transform"}, {"transform_duration_sec", 45}, {"transform_cooldown_sec", 180}};
    // The umlauts are spelled as UTF-8 bytes, so the match does not depend on the encoding of this
    // source file.
    if (has("L\xC3\xB6we")) return {{"effect", "activate_companion_lion"}, {"companion_duration_sec", 60}};
    if (has("B\xC3\xA4r")) return {{"effect", "activate_companion_bear"}, {"companion_duration_sec", 30}};
    if (has("Brandtrank")) return {{"effect", "throw_fire"}, {"potion_cooldown_remaining", 20}};
    if (has("Wurfnetz")) return {{"effect", "throw_net"}, {"net_apply_range_m", 12}};
    return {{"effect", "lucky_clover"}};
}

// A targeted item takes two requests: the first, without a target, only returns the select effect
// and consumes nothing; the second names a user or an enemy, and only then is a piece taken. Other
// items act at once.
Reply useItem(ArenaBackEnd& backEnd, const Request& request, const json& body) {
    // body is an object here, because the route found the action in it. A missing id reads as 0
    // and is looked up like any other.
    const int64_t invId = body.value("inventory_id", int64_t{0});
    const StandInBeltItem* item = nullptr;
    for (const StandInBeltItem& b : kStandInBelt)
        if (b.invId == invId) item = &b;
    if (!item) return jsonReply({{"success", false}, {"message", "Item nicht im G\xC3\xBCrtel."}});
    const std::string name = item->name;
    for (const TargetedItem& t : kTargeted) {
        if (name.find(t.word) == std::string::npos) continue;
        const std::string kind = t.kind;
        if (!body.contains(kind + "_target_user_id") && !body.contains(kind + "_target_enemy_id"))
            return jsonReply({{"success", true}, {"effect", t.select}, {t.rangeKey, t.range}, {"consumed", false}});
        json reply = {{"success", true},
                      {"effect", kind + "_applied"},
                      {kind + "_duration_sec", t.duration},
                      {kind + "_cooldown_sec", t.coolDown},
                      {"consumed", true},
                      {"slot_remaining", backEnd.takeItem(request.session, invId, item->qty)}};
        // Only the sleep effect carries a hit count besides its duration.
        if (kind == "sleep") reply["sleep_hits"] = 3;
        return jsonReply(reply);
    }
    // Reached only by names without a word from kTargeted: "Fangnetz" is handled above, while
    // "Wurfnetz" gets its effect here.
    json reply = itemEffect(name);
    reply["success"] = true;
    // The thrown net is booked once and taken from the belt with its own stock message.
    if (reply["effect"] != "throw_net") {
        reply["consumed"] = true;
        reply["slot_remaining"] = backEnd.takeItem(request.session, invId, item->qty);
    }
    return jsonReply(reply);
}

// Asks the server for its recorded reply with a bare GET, without the session or query of the real
// request. If that is no JSON object, an empty one is returned, so callers can use contains and
// value without a check.
json hudFixture(const Server& server) {
    Request hud;
    hud.method = "GET";
    hud.path = kArenaHudPath;
    json reply = json::parse(server.fixtureReply(hud).body, nullptr, false);
    return reply.is_object() ? reply : json::object();
}

// A session starts with the dust and skill uses of the head-up display fixture.
ArenaBackEnd::Stock initialStock(const Server& server) {
    const json hud = hudFixture(server);
    const json dust = hud.contains("dust") && hud["dust"].is_object() ? hud["dust"] : json::object();
    ArenaBackEnd::Stock stock;
    stock.tin = dust.value("tin", 0);
    stock.fire = dust.value("fire", 0);
    stock.poison = dust.value("poison", 0);
    stock.skillUses = hud.value("skill_uses_remaining", 0);
    return stock;
}

std::string textOf(const json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

json dustInventory(const ArenaBackEnd::Stock& stock) {
    return {{"tin", stock.tin}, {"poison", stock.poison}, {"fire", stock.fire}};
}

// Points into the given stock, so the result is valid only as long as that stock, which for the
// callers means inside the updateStock callback. An unknown type gives a null pointer, which they
// test before use.
int* dustOf(ArenaBackEnd::Stock& stock, const std::string& type) {
    if (type == "tin") return &stock.tin;
    if (type == "fire") return &stock.fire;
    if (type == "poison") return &stock.poison;
    return nullptr;
}

Reply useAlloy(const Server& server, ArenaBackEnd& backEnd, const Request& request, const json& body) {
    const std::string type = textOf(body, "type");
    bool spent = false;
    // The callback runs before updateStock returns, so it may set spent by reference. The flag is
    // needed because the returned stock alone does not tell whether a piece was taken or the count
    // was 0 before.
    const ArenaBackEnd::Stock after = backEnd.updateStock(request.session, initialStock(server), [&](auto& stock) {
        int* count = dustOf(stock, type);
        if (count && *count > 0) {
            --*count;
            spent = true;
        }
    });
    if (!spent)
        return jsonReply({{"success", false}, {"message", "Kein Staub dieser Art."}, {"dust_inventory", dustInventory(after)}});
    // Tin grants the full 12 hits and the other dusts 10, so their display starts at 10 of 12.
    const int hits = type == "tin" ? 12 : 10;
    return jsonReply({{"success", true},
                      {"alloy_hits_left", hits},
                      {"alloy_hits_max", 12},
                      {"dust_inventory", dustInventory(after)},
                      {"message", "Staub aktiviert."}});
}

// Sells only what the vendor list of the fixture offers. Buying dust raises the same stock that
// useAlloy spends and the head-up display shows.
Reply vendorBuy(const Server& server, ArenaBackEnd& backEnd, const Request& request, const json& body) {
    const std::string offer = textOf(body, "offer");
    const json hud = hudFixture(server);
    bool known = false;
    if (hud.contains("vendor") && hud["vendor"].is_array())
        for (const json& o : hud["vendor"])
            if (o.is_object() && o.value("offer", std::string()) == offer) known = true;
    // This one offer is refused even when it is listed, so the refusal can be tried with an offer
    // the client really displays.
    if (!known || offer == "vendor_sold_out")
        return jsonReply({{"success", false}, {"message", "Dieses Angebot ist ausverkauft."}});
    const std::string prefix = "vendor_dust_";
    // "vendor_dust_tin" gives "tin". Any other offer gives an empty type, for which dustOf finds
    // no count, so the purchase succeeds and leaves the stock as it is.
    const std::string type = offer.compare(0, prefix.size(), prefix) == 0 ? offer.substr(prefix.size()) : "";
    backEnd.updateStock(request.session, initialStock(server), [&](auto& stock) {
        if (int* count = dustOf(stock, type)) ++*count;
    });
    json reply = {{"success", true}, {"message", "Gekauft: " + offer}};
    if (!type.empty()) reply["dust_type"] = type;
    return jsonReply(reply);
}

Reply skillTryUse(const Server& server, ArenaBackEnd& backEnd, const Request& request) {
    bool used = false;
    // Check and decrement happen in one callback, so two requests at once cannot both take the
    // last use.
    const ArenaBackEnd::Stock after = backEnd.updateStock(request.session, initialStock(server), [&](auto& stock) {
        if (stock.skillUses > 0) {
            --stock.skillUses;
            used = true;
        }
    });
    if (!used)
        return jsonReply({{"success", false},
                          {"arena_uses_remaining", 0},
                          {"skill_cooldown_remaining", 42.5},
                          {"message", "Keine Nutzungen mehr in dieser Arena."}});
    return jsonReply({{"success", true}, {"arena_uses_remaining", after.skillUses}, {"skill_cooldown", 60}});
}

// The fixture in the chosen variant, with what the session has booked.
Reply hudReply(const Server& server, ArenaBackEnd& backEnd, const Request& request) {
    // Starts from the recorded fixture, reshapes it for the variant under test, and puts the
    // session's stock in last, so those values win over the recorded ones.
    json hud = hudFixture(server);
    switch (backEnd.hudVariant()) {
    // Turns the object of thresholds into a list: {"6": 900} becomes [{"level": 6,
    // "min_siegpunkte": 900}]. The keys have to begin with a number, as stoi throws otherwise, and
    // without a levels object the list is empty.
    case ArenaBackEnd::HudVariant::LevelsArray: {
        json levels = json::array();
        if (hud.contains("levels") && hud["levels"].is_object())
            for (const auto& [level, minSp] : hud["levels"].items())
                levels.push_back({{"level", std::stoi(level)}, {"min_siegpunkte", minSp}});
        hud["levels"] = levels;
        break;
    }
    case ArenaBackEnd::HudVariant::Premium:
        hud["premium"] = true;
        hud.erase("skill_duration");
        break;
    case ArenaBackEnd::HudVariant::SwitchMult:
        hud["premium"] = true;
        hud["switch_cooldown_mult"] = 0.5;
        break;
    case ArenaBackEnd::HudVariant::Fixture:
        break;
    }
    // With a null change this only reads, but it also creates the stock of a session that has none
    // yet.
    const ArenaBackEnd::Stock stock = backEnd.updateStock(request.session, initialStock(server), nullptr);
    hud["dust"] = dustInventory(stock);
    hud["skill_uses_remaining"] = stock.skillUses;
    return jsonReply(hud);
}

// The loader fixture: the player's combat record and weapons.
json loaderFixture(const Server& server) {
    Request loader;
    loader.method = "GET";
    loader.path = "/public/api/client/loader.php";
    json reply = json::parse(server.fixtureReply(loader).body, nullptr, false);
    return reply.is_object() ? reply : json::object();
}

// The result is an array in every case, so the callers can loop over it without a check.
json fixtureWeapons(const Server& server) {
    const json loader = loaderFixture(server);
    return loader.contains("weapons") && loader["weapons"].is_array() ? loader["weapons"] : json::array();
}

// Looks the weapon up among the fixture's weapons and reports its values. The switch is not
// stored, so each request is answered on its own.
Reply switchWeapon(const Server& server, const json& body) {
    const json loader = loaderFixture(server);
    const json weapons = fixtureWeapons(server);
    const json combat = loader.contains("combat") && loader["combat"].is_object() ? loader["combat"] : json::object();
    const auto id = body.find("inventory_id");
    // An id of another JSON type, such as "12" in quotes, is not compared at all and ends in the
    // refusal.
    if (id != body.end() && id->is_number_integer())
        for (const json& weapon : weapons)
            if (weapon.value("inv_id", int64_t{0}) == id->get<int64_t>())
                return jsonReply({{"success", true},
                                  {"slot", weapon.value("slot", 0)},
                                  {"static_base_damage", combat.value("static_base_damage", 0)},
                                  {"active_weapon_damage", weapon.value("dmg", 0)},
                                  {"durability", weapon.value("durability", 100)}});
    return jsonReply({{"success", false}, {"message", "Diese Waffe besitzt du nicht."}});
}

// The durability of the weapon named "Speer" serves as the number of spears, which is why the
// reply reports the rest as new_durability. It counts only as the start value; takeSpears keeps
// the running stock.
Reply spearStockUse(const Server& server, ArenaBackEnd& backEnd, const Request& request, const json& body) {
    int initial = 0;
    for (const json& weapon : fixtureWeapons(server))
        if (weapon.value("name", std::string()) == "Speer") initial = weapon.value("durability", 0);
    // A missing amount, or one that is not an integer, counts as one spear.
    const int amount = body.contains("amount") && body["amount"].is_number_integer() ? body["amount"].get<int>() : 1;
    int left = 0;
    if (!backEnd.takeSpears(request.session, initial, amount, left))
        return jsonReply({{"success", false}, {"new_durability", left}, {"message", "Keine Speere mehr im Vorrat."}});
    return jsonReply({{"success", true}, {"new_durability", left}});
}

}  // namespace

// Registers the routes and hands back the state they work on, so a test can script answers while
// the server is running. The handlers share ownership of that state but refer to the server by
// reference, so they must not be called after it is gone.
std::shared_ptr<ArenaBackEnd> addArenaRoutes(Server& server) {
    auto backEnd = std::make_shared<ArenaBackEnd>();

    server.route("GET", kLevelPath, [&server, backEnd](const Request& request) {
        if (auto answer = backEnd->pathAnswer(kLevelPath)) return scripted(*answer);
        const long league = leagueOf(request.query);
        // A cache-busting _t changes with every request; the level is the league's.
        Request byLeague = request;
        // The query is rebuilt from the league alone, so that every request for the same league
        // finds the same fixture.
        byLeague.query = "league=" + std::to_string(league);
        Reply fixture = server.fixtureReply(byLeague);
        // A recorded level wins over the weather arenas and the generic reply below.
        if (fixture.status == 200) return fixture;
        // Arenas 41 to 50: the showcase arena 5 under each weather kind.
        static constexpr const char* kWeatherKinds[] = {"rain", "storm", "thunder", "snow", "snowstorm",
                                                        "dust", "sandstorm", "autumn_storm", "sunny_storm", "fog"};
        // The position in the range picks the weather: the first arena gets "rain", the tenth
        // "fog". The 10 has to match the length of kWeatherKinds, or the index below leaves the
        // table.
        if (league >= kFirstWeatherArena && league < kFirstWeatherArena + 10) {
            Request showcase = request;
            showcase.query = "league=" + std::to_string(kShowcaseArena);
            const Reply base = server.fixtureReply(showcase);
            json level = json::parse(base.body, nullptr, false);
            // Without a usable showcase fixture the request falls through to the generic level.
            if (base.status == 200 && level.is_object()) {
                const char* kind = kWeatherKinds[league - kFirstWeatherArena];
                level["league"] = league;
                level["arena_id"] = league;
                level["arena_name"] = std::string("Wetter: ") + kind;
                level["weather_effect"] = kind;
                return jsonReply(level);
            }
        }
        // leagueOf gives 0 for a missing or malformed league, so those end here with an error in
        // the body and status 200.
        if (league == 0) return jsonReply({{"error", true}, {"message", "Arena unbekannt"}});
        return jsonReply({{"league", league},
                          {"name", "Arena " + std::to_string(league)},
                          {"floor_texture", "assets/images/arena/floor_sand.webp"}});
    });

    server.route("POST", kEnterPath, [backEnd](const Request& request) {
        if (auto answer = backEnd->pathAnswer(kEnterPath)) return scripted(*answer);
        const json body = json::parse(request.body, nullptr, false);
        // As in actionAnswer, end() stands for a body that is not an object, and the test below
        // rejects it before the iterator is used.
        const auto id = body.is_object() ? body.find("arena_id") : body.end();
        if (!body.is_object() || id == body.end() || !id->is_number_integer())
            return jsonReply({{"ok", false}, {"message", "Arena fehlt."}}, 400);
        return jsonReply({{"ok", true}, {"success", true}, {"arena_id", *id}});
    });

    server.route("POST", kGameloopPath, [&server, backEnd](const Request& request) {
        const json body = json::parse(request.body, nullptr, false);
        const auto found = body.is_object() ? body.find("action") : body.end();
        const std::string action = found != body.end() && found->is_string() ? found->get<std::string>() : "";
        // Scripts are asked before any booking, so a scripted failure leaves stocks and rewards
        // untouched. A missing action is looked up as an empty name.
        if (auto answer = backEnd->actionAnswer(action, request.body)) return scripted(*answer);
        if (action == "arena_join_bundle")
            return jsonReply({{"success", true}, {"arena_uses_remaining", 2}, {"skill_cooldown_remaining", 0}});
        if (action == "current_sp") return jsonReply({{"success", true}, {"current_sp", 0}});
        if (action == "switch_weapon") return switchWeapon(server, body);
        if (action == "spear_stock_use") return spearStockUse(server, *backEnd, request, body);
        // Actions that are not rewards give nullopt and go on down the chain. The reply is already
        // serialised, so it becomes the body as it is.
        if (auto reward = backEnd->rewardReply(request.session, action, request.body)) {
            Reply reply;
            reply.body = std::move(*reward);
            return reply;
        }
        if (action == "use_item") return useItem(*backEnd, request, body);
        if (action == "use_alloy") return useAlloy(server, *backEnd, request, body);
        if (action == "arena_vendor_buy") return vendorBuy(server, *backEnd, request, body);
        if (action == "skill_try_use") return skillTryUse(server, *backEnd, request);
        if (acceptedAction(action)) return jsonReply({{"success", true}, {"ok", true}});
        // Whatever no handler above knows is left to the recorded fixtures.
        return server.fixtureReply(request);
    });

    // One handler serves both GET and POST, so the two methods cannot drift apart.
    const auto hud = [&server, backEnd](const Request& request) {
        if (auto answer = backEnd->pathAnswer(kArenaHudPath)) return scripted(*answer);
        Reply reply = hudReply(server, *backEnd, request);
        json data = json::parse(reply.body, nullptr, false);
        // With the belt switched off, the reply goes out as hudReply built it, with the fixture's
        // own belt if it has one.
        if (!backEnd->standInBelt() || reply.status != 200 || !data.is_object()) return reply;
        json belt = json::array();
        for (const StandInBeltItem& b : kStandInBelt)
            belt.push_back({{"slot", b.slot}, {"inv_id", b.invId}, {"name", b.name}, {"type", "consumable"},
                            {"image", "assets/images/items/belt_" + std::to_string(b.invId) + ".png"},
                            {"qty", b.qty}, {"durability", 100}});
        data["belt"] = std::move(belt);
        return jsonReply(data);
    };
    server.route("GET", kArenaHudPath, hud);
    server.route("POST", kArenaHudPath, hud);

    server.route("GET", kArenaListPath, [&server, backEnd](const Request& request) {
        if (auto answer = backEnd->pathAnswer(kArenaListPath)) return scripted(*answer);
        Request plain = request;
        // The query is dropped, so any parameters of the client still lead to the one recorded
        // list.
        plain.query.clear();
        return server.fixtureReply(plain);
    });

    server.route("POST", kPasswordVerifyPath, [backEnd](const Request& request) {
        if (auto answer = backEnd->pathAnswer(kPasswordVerifyPath)) return scripted(*answer);
        // This route takes a form body, not JSON. A missing arena id is a malformed request with
        // status 400, while a wrong password is a normal reply with success false.
        if (formValue(request.body, "arena_id").empty())
            return jsonReply({{"success", false}, {"message", "Arena fehlt."}}, 400);
        if (formValue(request.body, "password") == kArenaPassword) return jsonReply({{"success", true}});
        return jsonReply({{"success", false}, {"message", "Das Passwort stimmt nicht."}});
    });

    return backEnd;
}

}  // namespace standin
