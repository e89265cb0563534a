/*
 * Plays a mercenary-hiring back end with separate state for each session, next to a league page
 * answered from the fixtures. A POST changes the session and answers just with ok and a message;
 * the following GET renders the whole panel from that state. A session goes from Form to Running
 * by start, to Finished when a GET finds the time used up, and back to Form by cancel or claim.
 * Replacement replies are looked up before any of this and leave the session as it was. One
 * non-recursive mutex guards sessions, recorded posts and replacements.
 */
#include "tests/standin/LeagueRoutes.h"

#include "tests/standin/FormFields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

namespace standin {

const char* const kLigaPath = "/public/api/client/liga.php";
const char* const kSoeldnerPath = "/public/api/client/soeldner.php";

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

Reply jsonReply(const json& body) {
    Reply reply;
    // With the replace handler bytes that are not valid UTF-8 become replacement characters; the
    // default handler would throw.
    reply.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return reply;
}

Reply outcome(bool ok, const std::string& message) { return jsonReply({{"ok", ok}, {"message", message}}); }

LeagueBackEnd::Fields formFields(const std::string& body) { return formPairs(body); }

// The first value wins, and a missing field reads as empty, which the number parsers below reject.
std::string field(const LeagueBackEnd::Fields& fields, const std::string& name) {
    for (const auto& [key, value] : fields)
        if (key == name) return value;
    return {};
}

int wholeNumber(const std::string& text) {
    // At most nine digits, so the value always fits an int. The -1 for everything else matches no
    // gladiator, arena or contract number.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(text.c_str());
}

// "1", "0.5" and "2,5" alike; anything else is no duration.
double hoursFrom(std::string text) {
    // "2,5" becomes "2.5" before the character check, which accepts only digits and points.
    for (char& c : text)
        if (c == ',') c = '.';
    // The -1 falls outside the range start accepts, so a bad text is refused there as an invalid
    // duration.
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789.") != std::string::npos) return -1.0;
    return std::atof(text.c_str());
}

struct Gladiator {
    int id;
    const char* name;
    const char* image;
    int level;
    int trainMax;
    const char* league;
    std::vector<std::pair<int, const char*>> arenas;
};

// The list is built once and never changed, so the pointers gladiator and arenaName hand out stay
// valid.
const std::vector<Gladiator>& gladiators() {
    static const std::vector<Gladiator> all = {
        {4711, "Versus", "assets/images/chars/versus.webp", 7, 5, "Gladiatoren-Liga 3", {{12, "Arena von Ostrum"}, {14, "Sandgrube"}}},
        {4712, "Tessa", "assets/images/chars/tessa.webp", 3, 5, "Gladiatoren-Liga 1", {{12, "Arena von Ostrum"}}},
        {4713, "Brutus", "assets/images/chars/brutus.webp", 12, 2, "Gladiatoren-Liga 4", {}},
    };
    return all;
}

const Gladiator* gladiator(int id) {
    for (const Gladiator& g : gladiators())
        if (g.id == id) return &g;
    return nullptr;
}

const char* arenaName(const Gladiator& g, int arena) {
    for (const auto& [id, name] : g.arenas)
        if (id == arena) return name;
    return nullptr;
}

// start fills this by position, so the order of the fields must match the initializer there.
struct Contract {
    int id = 0;
    int charId = 0;
    int rewardId = 0;
    std::string arena;
    std::string type;
    std::string loot;
    double hours = 1.0;
    Clock::time_point start;
    bool cutShort = false;
};

struct Session {
    MercPanel panel = MercPanel::Form;
    Contract contract;
    // Needs an entry for every gladiator, because chars reads it with at(), which throws on a
    // missing id. 4713 begins at his maximum of 2, so his first upgrade is already refused.
    std::map<int, int> trainLevels{{4711, 2}, {4712, 0}, {4713, 2}};
    // Newest first. While a contract is open its entry is at index 0, where start inserts it and
    // where the later status changes are written.
    json history = json::array(
        {{{"when", "12.03. 18:00 - 19:00"}, {"duration", "1 Std."}, {"char_name", "Versus"}, {"reward_name", "Versus"},
          {"hunt", "Kisten (Silber)"}, {"arena", "Arena von Ostrum"}, {"status", "Abgeschlossen"}},
         {{"when", "11.03. 20:00 - 20:30"}, {"duration", "0,5 Std."}, {"char_name", "Tessa"}, {"reward_name", "Versus"},
          {"hunt", "SP"}, {"arena", "Arena von Ostrum"}, {"status", "Abgebrochen"}}});
    int nextContract = 31;
};

class Backend : public LeagueBackEnd {
public:
    // Keyed by HTTP method alone: a "GET" replacement covers both the league page and the
    // mercenary panel. nullopt removes it.
    void replaceReplies(const std::string& method, std::optional<Reply> reply) override {
        std::lock_guard lock(mutex_);
        if (reply) replacements_[method] = *reply;
        else replacements_.erase(method);
    }
    std::vector<Fields> posts() const override {
        std::lock_guard lock(mutex_);
        return posts_;
    }
    MercPanel panel(const std::string& session) const override {
        std::lock_guard lock(mutex_);
        // find instead of operator[], since a const method cannot create the session; an unknown
        // one counts as Form.
        auto it = sessions_.find(session);
        return it == sessions_.end() ? MercPanel::Form : it->second.panel;
    }
    void finishContract(const std::string& session) override {
        std::lock_guard lock(mutex_);
        Session& s = sessions_[session];
        // Only marks the contract. The panel stays Running until the next GET of the session moves
        // it to Finished.
        if (s.panel == MercPanel::Running) s.contract.cutShort = true;
    }

    std::optional<Reply> replacement(const std::string& method) const {
        std::lock_guard lock(mutex_);
        auto it = replacements_.find(method);
        if (it == replacements_.end()) return std::nullopt;
        return it->second;
    }

    Reply panelReply(const std::string& sessionId) {
        std::lock_guard lock(mutex_);
        Session& s = sessions_[sessionId];
        // The one place where Running becomes Finished. It runs before the reply is built, so
        // budget, chars and the contract part all describe the same state. A claim sent after the
        // time is up but before such a GET is still refused.
        if (s.panel == MercPanel::Running && (s.contract.cutShort || remainingSeconds(s.contract) <= 0)) {
            s.panel = MercPanel::Finished;
            s.history[0]["status"] = "Abholbereit";
        }
        json reply = {{"ok", true},
                      {"view", "soeldner"},
                      {"title", "Söldner Anheuern"},
                      {"sub", "Wähle einen Söldner, schicke ihn auf die Jagd"},
                      {"budget", budget(s)},
                      {"chars", chars(s)},
                      {"history", s.history}};
        if (s.panel == MercPanel::Running) reply["active"] = running(s.contract);
        if (s.panel == MercPanel::Finished) reply["ready"] = finished(s.contract);
        return jsonReply(reply);
    }

    void record(const std::string& body) {
        // Parsed before locking, to keep the lock short.
        Fields fields = formFields(body);
        std::lock_guard lock(mutex_);
        posts_.push_back(std::move(fields));
    }

    Reply action(const std::string& sessionId, const std::string& body) {
        // Must come before the lock below: record takes the same mutex, which cannot be locked
        // twice by one thread. Refused and unknown actions are recorded too.
        record(body);
        const Fields fields = formFields(body);
        std::lock_guard lock(mutex_);
        Session& s = sessions_[sessionId];
        const std::string what = field(fields, "merc_action");
        if (what == "start") return start(s, fields);
        if (what == "cancel" || what == "claim") {
            const bool cancel = what == "cancel";
            const MercPanel wanted = cancel ? MercPanel::Running : MercPanel::Finished;
            // cancel fits only a running contract and claim only a finished one, and the posted
            // number must be the session's current contract.
            if (s.panel != wanted || wholeNumber(field(fields, "contract_id")) != s.contract.id)
                return outcome(false, cancel ? "Kein laufender Einsatz mit dieser Nummer." : "Keine Belohnung zum Abholen.");
            s.panel = MercPanel::Form;
            s.history[0]["status"] = cancel ? "Abgebrochen" : "Abgeschlossen";
            return outcome(true, cancel ? "Einsatz beendet. Die bisherige Beute ist gutgeschrieben." : "Belohnung abgeholt.");
        }
        if (what == "train_upgrade") {
            const Gladiator* g = gladiator(wholeNumber(field(fields, "character_id")));
            if (!g) return outcome(false, "Unbekannter Gladiator.");
            // A reference into the session's map, so the increment below is what the next panel
            // shows. Training does not depend on the panel's state.
            int& level = s.trainLevels[g->id];
            if (level >= g->trainMax) return outcome(false, "Das Training ist bereits ausgeschöpft.");
            ++level;
            return outcome(true, std::string("Training von ") + g->name + " verbessert.");
        }
        return outcome(false, "Unbekannte Aktion.");
    }

private:
    static long remainingSeconds(const Contract& c) {
        // One real second is one minute of the contract.
        const double elapsed = std::chrono::duration<double>(Clock::now() - c.start).count() * 60.0;
        return std::lround(c.hours * 3600.0 - elapsed);
    }

    static json budget(const Session& s) {
        // A finished contract that has not been claimed counts as out too, so can_start stays
        // false until the claim.
        const bool out = s.panel != MercPanel::Form;
        return {{"label", "Söldner-Zeit heute"},
                {"value", out ? "1,5 Std." : "2,5 Std."},
                {"total", " / 3 Std."},
                {"empty", false},
                {"pct", out ? 50 : 83},
                {"hint", "Die Söldner-Zeit füllt sich jeden Tag um 00:00 wieder auf."},
                {"can_start", !out},
                {"hours_max", 3},
                {"duration_hint", "0,5 bis 3 Stunden"}};
    }

    static json chars(const Session& s) {
        json out = json::array();
        for (const Gladiator& g : gladiators()) {
            const int level = s.trainLevels.at(g.id);
            json arenas = json::array();
            for (const auto& [id, name] : g.arenas) arenas.push_back({{"id", id}, {"name", name}});
            out.push_back({{"id", g.id},
                           {"name", g.name},
                           {"image", g.image},
                           {"level", g.level},
                           {"train_level", level},
                           {"train_max", g.trainMax},
                           {"train_bonus", 2.5 * level},
                           {"train_cost", {{"gold", 2 + level}, {"silver", 1000 * (level + 1)}, {"platin", level}, {"stahlerz", 4}}},
                           {"can_train", level < g.trainMax},
                           {"busy", s.panel == MercPanel::Running && s.contract.charId == g.id},
                           {"league", g.league},
                           {"arenas", arenas}});
        }
        return out;
    }

    static json head(const Contract& c) {
        return {{"id", c.id},
                {"char_name", gladiator(c.charId)->name},
                {"reward_name", gladiator(c.rewardId)->name},
                {"type_label", c.type == "sp" ? std::string("SP") : "Kisten (" + std::string(c.loot == "gold" ? "Gold" : "Silber") + ")"},
                {"arena", c.arena}};
    }

    static json running(const Contract& c) {
        const double total = c.hours * 3600.0;
        // Time passes between the check in panelReply and this call, so the rest may have dropped
        // below zero by now.
        const long remaining = std::max(0L, remainingSeconds(c));
        // total cannot be zero, as start refuses durations that are not above 0. One hour with
        // 2700 seconds left gives 100 * 900 / 3600 = 25 percent, hence 10 of 40 crates and a loot
        // of 120.
        const double progress = 100.0 * (total - static_cast<double>(remaining)) / total;
        const int crates = static_cast<int>(40.0 * progress / 100.0);
        json contract = head(c);
        json loot = json::array();
        // Before the first whole crate the loot is an empty array, not a missing member.
        if (crates > 0) {
            loot.push_back(std::to_string(crates * 12) + (c.loot == "gold" ? " Gold" : " Silber"));
            loot.push_back(std::to_string(crates) + " Kisten");
        }
        contract["loot"] = loot;
        contract["unit_label"] = c.type == "sp" ? "SP gesammelt" : "Kisten zerstört";
        contract["current"] = crates;
        contract["total"] = 40;
        // Rounded to one decimal: 33.333 becomes 33.3.
        contract["progress"] = std::round(progress * 10.0) / 10.0;
        contract["remaining_sec"] = remaining;
        return contract;
    }

    static json finished(const Contract& c) {
        json contract = head(c);
        // Always the result of a full run, 40 crates at the 12 each that running counts, even when
        // finishContract cut it short.
        contract["lines"] = json::array({"Der Söldner ist zurück.", "40 Kisten zerstört.",
                                         std::string("Beute: 480 ") + (c.loot == "gold" ? "Gold" : "Silber")});
        contract["loot"] = json::array({"480 Silber", "40 Kisten"});
        return contract;
    }

    Reply start(Session& s, const Fields& fields) {
        // Every check comes before the first change, so a refused start leaves panel, contract and
        // history untouched.
        if (s.panel != MercPanel::Form) return outcome(false, "Es ist bereits ein Söldner unterwegs.");
        const Gladiator* g = gladiator(wholeNumber(field(fields, "character_id")));
        const Gladiator* reward = gladiator(wholeNumber(field(fields, "reward_character_id")));
        if (!g || !reward) return outcome(false, "Unbekannter Gladiator.");
        // Looked up among the arenas of the gladiator sent out, not those of the rewarded one.
        const char* arena = arenaName(*g, wholeNumber(field(fields, "arena_id")));
        if (!arena) return outcome(false, "Diese Arena steht dem Gladiator nicht offen.");
        const std::string type = field(fields, "contract_type");
        const std::string loot = field(fields, "crate_loot_type");
        // The loot type must be valid for "sp" contracts as well, although head shows it only for
        // crates.
        if ((type != "crates" && type != "sp") || (loot != "silver" && loot != "gold"))
            return outcome(false, "Unbekannte Vertragsart.");
        const double hours = hoursFrom(field(fields, "duration_hours"));
        // Written as a negated range so that the -1 from hoursFrom is refused together with 0 and
        // anything above 3.
        if (!(hours > 0.0 && hours <= 3.0)) return outcome(false, "Ungültige Einsatzdauer.");

        Contract& c = s.contract;
        // Overwrites the previous contract, which stays in place after cancel or claim. Numbers
        // count up per session from 31, so an old contract_id no longer matches.
        c = Contract{s.nextContract++, g->id, reward->id, arena, type, loot, hours, Clock::now(), false};
        s.panel = MercPanel::Running;
        s.history.insert(s.history.begin(), json{{"when", "heute"},
                                                 {"duration", field(fields, "duration_hours") + " Std."},
                                                 {"char_name", g->name},
                                                 {"reward_name", reward->name},
                                                 {"hunt", type == "sp" ? std::string("SP") : std::string("Kisten")},
                                                 {"arena", arena},
                                                 {"status", "Unterwegs"}});
        return outcome(true, std::string(g->name) + " ist auf dem Weg in die " + arena + ".");
    }

    mutable std::mutex mutex_;
    std::map<std::string, Reply> replacements_;
    std::vector<Fields> posts_;
    std::map<std::string, Session> sessions_;
};

}  // namespace

std::shared_ptr<LeagueBackEnd> addLeagueRoutes(Server& server) {
    auto backend = std::make_shared<Backend>();
    // A plain pointer: the server has to stay alive as long as its handlers are called.
    Server* fixtures = &server;
    server.route("GET", kLigaPath, [backend, fixtures](const Request& request) {
        if (auto replaced = backend->replacement("GET")) return *replaced;
        return fixtures->fixtureReply(request);
    });
    server.route("GET", kSoeldnerPath, [backend](const Request& request) {
        // A replaced GET skips panelReply, so it cannot move a contract to Finished.
        if (auto replaced = backend->replacement("GET")) return *replaced;
        return backend->panelReply(request.session);
    });
    server.route("POST", kSoeldnerPath, [backend](const Request& request) {
        if (auto replaced = backend->replacement("POST")) {
            // action records posts itself, so a replaced POST is recorded here to keep posts()
            // complete; its action is not carried out.
            backend->record(request.body);
            return *replaced;
        }
        return backend->action(request.session, request.body);
    });
    return backend;
}

}  // namespace standin
