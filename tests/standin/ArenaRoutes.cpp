#include "tests/standin/ArenaRoutes.h"

#include "tests/standin/StandIn.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <string>
#include <utility>

namespace standin {

namespace {

using nlohmann::json;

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
    if (!answer.body.empty() && answer.body.front() == '<') reply.contentType = "text/html; charset=UTF-8";
    if (answer.delay.count() <= 0) {
        reply.body = answer.body;
        return reply;
    }
    reply.streamLength = static_cast<std::int64_t>(answer.body.size());
    reply.stream = [body = answer.body, wait = answer.delay](ReplyStream& out) {
        if (out.pause(wait)) out.write(body);
    };
    return reply;
}

std::string queryValue(const std::string& query, const std::string& name) {
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return {};
}

// One field of a form body, percent-decoded ('+' is a blank); empty when absent.
std::string formValue(const std::string& body, const std::string& name) {
    const std::string raw = queryValue(body, name);
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        int code = 0;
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
    const std::string text = queryValue(query, "league");
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value > 0 ? value : 0;
}

// Bookings the stand-in accepts without keeping any game state.
bool acceptedAction(const std::string& action) {
    static const char* const kAccepted[] = {
        "refresh_arena_entry_grant", "weapon_decay", "armor_decay", "update_arena_position", "skill_try_use",
        "player_died", "alloy_hit_batch", "save_protection", "mark_arena_exit_intent", "finish_arena_session",
        "arena_switch_bundle", "current_sp"};
    for (const char* a : kAccepted)
        if (action == a) return true;
    return false;
}

}  // namespace

void ArenaBackEnd::scriptAction(const std::string& action, Answer answer) {
    std::lock_guard lock(mutex_);
    actions_[action] = Scripted{std::move(answer), -1};
}

void ArenaBackEnd::scriptActionTimes(const std::string& action, Answer answer, int times) {
    std::lock_guard lock(mutex_);
    if (times <= 0) actions_.erase(action);
    else actions_[action] = Scripted{std::move(answer), times};
}

void ArenaBackEnd::clearAction(const std::string& action) {
    std::lock_guard lock(mutex_);
    actions_.erase(action);
}

void ArenaBackEnd::scriptPath(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    paths_[path] = std::move(answer);
}

void ArenaBackEnd::clearPath(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.erase(path);
}

std::optional<ArenaBackEnd::Answer> ArenaBackEnd::actionAnswer(const std::string& action) const {
    std::lock_guard lock(mutex_);
    auto it = actions_.find(action);
    if (it == actions_.end()) return std::nullopt;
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

bool ArenaBackEnd::takeSpears(const std::string& session, int initial, int amount, int& left) {
    std::lock_guard lock(mutex_);
    auto it = spearStock_.try_emplace(session, initial).first;
    left = it->second;
    if (amount < 0 || it->second < amount) return false;
    it->second -= amount;
    left = it->second;
    return true;
}

namespace {

// The loader fixture: the player's combat record and weapons.
json loaderFixture(const Server& server) {
    Request loader;
    loader.method = "GET";
    loader.path = "/public/api/client/loader.php";
    json reply = json::parse(server.fixtureReply(loader).body, nullptr, false);
    return reply.is_object() ? reply : json::object();
}

json fixtureWeapons(const Server& server) {
    const json loader = loaderFixture(server);
    return loader.contains("weapons") && loader["weapons"].is_array() ? loader["weapons"] : json::array();
}

Reply switchWeapon(const Server& server, const json& body) {
    const json loader = loaderFixture(server);
    const json weapons = fixtureWeapons(server);
    const json combat = loader.contains("combat") && loader["combat"].is_object() ? loader["combat"] : json::object();
    const auto id = body.find("inventory_id");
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

Reply spearStockUse(const Server& server, ArenaBackEnd& backEnd, const Request& request, const json& body) {
    int initial = 0;
    for (const json& weapon : fixtureWeapons(server))
        if (weapon.value("name", std::string()) == "Speer") initial = weapon.value("durability", 0);
    const int amount = body.contains("amount") && body["amount"].is_number_integer() ? body["amount"].get<int>() : 1;
    int left = 0;
    if (!backEnd.takeSpears(request.session, initial, amount, left))
        return jsonReply({{"success", false}, {"new_durability", left}, {"message", "Keine Speere mehr im Vorrat."}});
    return jsonReply({{"success", true}, {"new_durability", left}});
}

}  // namespace

std::shared_ptr<ArenaBackEnd> addArenaRoutes(Server& server) {
    auto backEnd = std::make_shared<ArenaBackEnd>();

    server.route("GET", kLevelPath, [&server, backEnd](const Request& request) {
        if (auto answer = backEnd->pathAnswer(kLevelPath)) return scripted(*answer);
        const long league = leagueOf(request.query);
        // A cache-busting _t changes with every request; the level is the league's.
        Request byLeague = request;
        byLeague.query = "league=" + std::to_string(league);
        Reply fixture = server.fixtureReply(byLeague);
        if (fixture.status == 200) return fixture;
        // Arenas 41 to 50: the showcase arena 5 under each weather kind.
        static constexpr const char* kWeatherKinds[] = {"rain", "storm", "thunder", "snow", "snowstorm",
                                                        "dust", "sandstorm", "autumn_storm", "sunny_storm", "fog"};
        if (league >= kFirstWeatherArena && league < kFirstWeatherArena + 10) {
            Request showcase = request;
            showcase.query = "league=" + std::to_string(kShowcaseArena);
            const Reply base = server.fixtureReply(showcase);
            json level = json::parse(base.body, nullptr, false);
            if (base.status == 200 && level.is_object()) {
                const char* kind = kWeatherKinds[league - kFirstWeatherArena];
                level["league"] = league;
                level["arena_id"] = league;
                level["arena_name"] = std::string("Wetter: ") + kind;
                level["weather_effect"] = kind;
                return jsonReply(level);
            }
        }
        if (league == 0) return jsonReply({{"error", true}, {"message", "Arena unbekannt"}});
        return jsonReply({{"league", league},
                          {"name", "Arena " + std::to_string(league)},
                          {"floor_texture", "assets/images/arena/floor_sand.webp"}});
    });

    server.route("POST", kEnterPath, [backEnd](const Request& request) {
        if (auto answer = backEnd->pathAnswer(kEnterPath)) return scripted(*answer);
        const json body = json::parse(request.body, nullptr, false);
        const auto id = body.is_object() ? body.find("arena_id") : body.end();
        if (!body.is_object() || id == body.end() || !id->is_number_integer())
            return jsonReply({{"ok", false}, {"message", "Arena fehlt."}}, 400);
        return jsonReply({{"ok", true}, {"success", true}, {"arena_id", *id}});
    });

    server.route("POST", kGameloopPath, [&server, backEnd](const Request& request) {
        const json body = json::parse(request.body, nullptr, false);
        const auto found = body.is_object() ? body.find("action") : body.end();
        const std::string action = found != body.end() && found->is_string() ? found->get<std::string>() : "";
        if (auto answer = backEnd->actionAnswer(action)) return scripted(*answer);
        if (action == "arena_join_bundle")
            return jsonReply({{"success", true}, {"arena_uses_remaining", 2}, {"skill_cooldown_remaining", 0}});
        if (action == "current_sp") return jsonReply({{"success", true}, {"current_sp", 0}});
        if (action == "switch_weapon") return switchWeapon(server, body);
        if (action == "spear_stock_use") return spearStockUse(server, *backEnd, request, body);
        if (auto reward = backEnd->rewardReply(request.session, action, request.body)) {
            Reply reply;
            reply.body = std::move(*reward);
            return reply;
        }
        if (acceptedAction(action)) return jsonReply({{"success", true}, {"ok", true}});
        return server.fixtureReply(request);
    });

    const auto hud = [&server, backEnd](const Request& request) {
        if (auto answer = backEnd->pathAnswer(kArenaHudPath)) return scripted(*answer);
        Request plain = request;
        plain.method = "GET";
        plain.query.clear();
        return server.fixtureReply(plain);
    };
    server.route("GET", kArenaHudPath, hud);
    server.route("POST", kArenaHudPath, hud);

    server.route("GET", kArenaListPath, [&server, backEnd](const Request& request) {
        if (auto answer = backEnd->pathAnswer(kArenaListPath)) return scripted(*answer);
        Request plain = request;
        plain.query.clear();
        return server.fixtureReply(plain);
    });

    server.route("POST", kPasswordVerifyPath, [backEnd](const Request& request) {
        if (auto answer = backEnd->pathAnswer(kPasswordVerifyPath)) return scripted(*answer);
        if (formValue(request.body, "arena_id").empty())
            return jsonReply({{"success", false}, {"message", "Arena fehlt."}}, 400);
        if (formValue(request.body, "password") == kArenaPassword) return jsonReply({{"success", true}});
        return jsonReply({{"success", false}, {"message", "Das Passwort stimmt nicht."}});
    });

    return backEnd;
}

}  // namespace standin
