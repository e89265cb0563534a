/*
 * Plays the catacombs page and two clan endpoints, with each session starting from the same seeded
 * player, clans and cards. The handlers share two objects: a Book that keeps the sessions behind
 * one mutex, and a CatacombsDesk through which a test asks for refusals, broken replies and
 * delays. A page POST passes the redirect switch and the token check, lets act change the session,
 * and renders snapshotOf under the same lock, so the reply shows the state after the action. The
 * clan endpoints work on the same sessions, so gold and SP spent there show up on the page too.
 * Replies made here pass through finish last, while requests for other pages go to the earlier
 * route or the fixtures.
 */
#include "tests/standin/CatacombsRoutes.h"

#include "tests/standin/FormFields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace standin {

const char* const kCatacombsPath = "/public/api/client/page.php";
const char* const kClanLevelPath = "/public/api/clan_level.php";
const char* const kClanReinforcePath = "/public/api/clan_reinforce.php";

namespace {

using nlohmann::json;

// The user id of the session's own player. Membership and ownership are tested by this id because
// change_username can change the name.
constexpr int32_t kMarcus = 4711;
constexpr int32_t kOwnClan = 7;

// The owner flag protects a member from kick_member and, on the player's own entry, decides the
// permissions in the snapshot.
struct Member {
    int32_t userId;
    std::string username;
    int32_t level;
    std::string charName;
    bool owner;
};
struct Clan {
    int32_t id;
    std::string name;
    std::string tag;
    int32_t level;
    std::string description;
    std::string website;
    std::vector<Member> members;
};
// The writer is kept by name, not by id; can_delete and delete_clan_info compare it with the
// session's current username.
struct WallEntry {
    int32_t id;
    std::string username;
    std::string when;
    std::string text;
};
struct Application {
    int32_t id;
    int32_t userId;
    std::string username;
    std::string when;
    std::string text;
};
// A card takes donations only if canDonate is set and locked is not; the two are independent, and
// the seeded "tempel" has both set. Donations add to the progress fields and leave level and costs
// alone.
struct Card {
    std::string key;
    std::string label;
    int32_t level;
    int32_t maxLevel;
    std::string effect;
    bool locked;
    std::string lockMessage;
    bool canDonate;
    int32_t spCost;
    double goldCost;
    json mats;
    int32_t spProgress;
    double goldProgress;
};
struct Donation {
    std::string username;
    std::string label;
    double gold;
    int32_t sp;
};

// The defaults are only half of a new session: inClan is true and clanId names a clan, but clans
// is empty until seed() fills it. Book::with does both steps together.
struct Session {
    std::string username = "marcus";
    std::string password = "geheim";
    std::string email = "marcus@velmora.test";
    std::string text = "Ave! Ich kämpfe für die Eisernen.";
    std::string image = "assets/images/chars/versus.webp";
    bool twofa = false;
    double silver = 750000;
    double gold = 500000;
    int32_t spendableSp = 900;
    bool inClan = true;
    // Set to 0 together with inClan on leaving. Code that needs the clan itself looks it up by
    // this id instead of keeping a pointer.
    int32_t clanId = kOwnClan;
    std::vector<Clan> clans;
    std::vector<Application> apps;
    std::vector<std::string> history;  // "when|text"
    std::vector<WallEntry> wall;
    // Starts above the seeded ids 801 to 805, so new messages cannot collide with them.
    int32_t nextWallId = 900;
    double clanSilver = 125000;
    double clanGold = 340.5;
    int32_t clanLevel = 4;
    int32_t spProgress = 350;
    int32_t spCost = 1000;
    // Held as the text the page receives. set_clan_tax writes it from the parsed number, so an
    // input of "007" is stored as "7".
    std::string tax = "10";
    std::vector<Card> cards;
    std::vector<Donation> donations;
};

// The pointer leads into s.clans and becomes invalid once a clan is appended; null means the id is
// unknown.
Clan* findClan(Session& s, int32_t id) {
    for (Clan& c : s.clans)
        if (c.id == id) return &c;
    return nullptr;
}

void seed(Session& s) {
    // The first clan lists the player as its owner, so a new session starts with all permissions.
    s.clans = {
        {kOwnClan, "Die Eisernen", "EIS", 4, "Wir halten die Katakomben.", "https://eisern.test",
         {{kMarcus, "marcus", 42, "Versus", true},
          {4712, "Ilva", 38, "Tessa", false},
          {4713, "Tarek", 35, "Brutus", false},
          {4714, "Doran", 30, "Versus", false},
          {4715, "Ysra", 27, "Tessa", false},
          {4716, "Malgor", 22, "Brutus", false}}},
        {8, "Die Wölfe", "WOLF", 6, "Das Rudel jagt.", "", {{4801, "Fenris", 50, "Brutus", true}, {4802, "Skadi", 44, "Tessa", false}}},
        {9, "Aschenbund", "ASCHE", 2, "", "", {{4901, "Glut", 12, "Versus", true}}},
    };
    s.apps = {{301, 5101, "Neuling", "14.12. 18:02", "Nehmt mich auf, ich bin stark."},
              {302, 5102, "Wanderer", "15.12. 07:45", "Suche einen Clan."}};
    // Pads the minute to two digits: i = 3 gives "4.12. 20:03|Ereignis 4 der Eisernen", i = 10
    // gives "11.12. 20:10|Ereignis 11 der Eisernen".
    for (int i = 0; i < 12; ++i)
        s.history.push_back(std::to_string(1 + i) + ".12. 20:" + (i < 10 ? "0" : "") + std::to_string(i) + "|Ereignis " +
                            std::to_string(i + 1) + " der Eisernen");
    s.wall = {{801, "Ilva", "15.12. 09:10", "Heute Abend Turnier!"},
              {802, "marcus", "15.12. 08:00", "Steuer bleibt bei 10%."},
              {803, "Tarek", "14.12. 22:30", "Wer hat Eisenbarren?"},
              {804, "marcus", "14.12. 21:00", "Willkommen, Ysra."},
              {805, "Doran", "14.12. 19:15", "Gute Kämpfe heute."}};
    // One card per case: open with materials, open without, locked by clan level, at its maximum
    // level, and one without a key, which cannot be donated to.
    s.cards = {
        {"kaserne", "Kaserne", 2, 10, "+2 Mitglieder", false, "", true, 500, 20000, json::array({json{{"item_name", "Eisenbarren"}, {"progress", 3}, {"amount", 10}}, json{{"item_name", "Holzbalken"}, {"progress", 5}, {"amount", 5}}}), 100, 5000.5},
        {"schmiede", "Schmiede", 1, 5, "+1% Schaden", false, "", true, 300, 10000, json::array(), 0, 0},
        {"tempel", "Tempel", 0, 5, "Heilung nach dem Kampf", true, "Erst ab Clan-Level 6.", true, 800, 50000, json::array(), 0, 0},
        {"mauer", "Mauer", 5, 5, "+10% Verteidigung", false, "", false, 0, 0, json::array(), 0, 0},
        {"", "Ohne Schlüssel", 1, 3, "unsichtbar", false, "", true, 100, 100, json::array(), 0, 0},
    };
    // The remainders mix names and labels: i = 0 gives Tarek, Schmiede, 100 gold and 10 SP; i = 1
    // gives Ilva, Kaserne, 200 gold and 20 SP.
    for (int i = 0; i < 12; ++i)
        s.donations.push_back({i % 2 ? "Ilva" : "Tarek", i % 3 ? "Kaserne" : "Schmiede", 100.0 * (i + 1), 10 * (i + 1)});
}

struct Player {
    int32_t id;
    const char* name;
    const char* image;
};
const Player kFound[] = {{5001, "Marcus Aurel", "assets/images/chars/brutus.webp"},
                         {5002, "Ilva", "assets/images/chars/tessa.webp"},
                         {5003, "Aurora", "assets/images/chars/versus.webp"}};

// Changes ASCII letters only; the bytes of umlauts pass through unchanged, so "Ä" and "ä" stay
// different.
std::string lower(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

// A name takes precedence, and the letter counts only when the name is empty. Matches are at the
// start and the first in table order wins: "au" finds Aurora, not Marcus Aurel. Null, as when both
// are empty, makes snapshotOf show the player's own profile.
const Player* search(const std::string& letter, const std::string& name) {
    for (const Player& p : kFound) {
        const std::string n = lower(p.name);
        if (!name.empty() && n.rfind(lower(name), 0) == 0) return &p;
        if (name.empty() && !letter.empty() && n.rfind(lower(letter), 0) == 0) return &p;
    }
    return nullptr;
}

json sessionsList() {
    json out = json::array();
    for (int i = 0; i < 10; ++i) {
        // The index sets day and hour: i = 4 gives 14 - 4 / 3 = 13, so the session runs from
        // "13.12. 14:00" to "13.12. 14:40".
        json s{{"started", std::to_string(14 - i / 3) + ".12. 1" + std::to_string(i % 10) + ":00"},
               {"ended", std::to_string(14 - i / 3) + ".12. 1" + std::to_string(i % 10) + ":40"},
               {"fights", 3 + i},
               {"kills", 2 + i},
               {"sp", 120.5 + i},
               {"silver", 15000 + 100 * i},
               {"silver_bonus", 1350 + 10 * i},
               {"gold", 12.25 + i},
               {"bonus_pct", "12"}};
        json rows = json::array();
        // The first session has 20 rows for a long list, the others two. Row 1 is the death, so
        // each session has exactly one.
        const int count = i == 0 ? 20 : 2;
        for (int r = 0; r < count; ++r) {
            const bool death = r == 1;
            rows.push_back(json{{"log_type", death ? "death" : "kill"},
                                {"target", "Gegner " + std::to_string(r + 1)},
                                {"sp", 15 + r},
                                {"weapon", "Gladius"},
                                {"damage", 120 + r},
                                {"fight_sec", 30 + r}});
        }
        s["rows"] = rows;
        // Sessions 1 to 3 each deviate in one respect: a ready-made SP label, no silver and gold
        // figures, no bonus percentage. A client has to cope with these members being there or
        // not.
        if (i == 1) s["sp_label"] = "1.250 SP (Turnier)";
        if (i == 2) {
            s.erase("silver");
            s.erase("silver_bonus");
            s.erase("gold");
        }
        if (i == 3) s.erase("bonus_pct");
        out.push_back(s);
    }
    return out;
}

// Derived from the session id, so nothing needs storing and the token stays the same for the whole
// session: "abcdefghijklmnop" gives "csrf-abcdefghijkl".
std::string csrfOf(const std::string& session) { return "csrf-" + session.substr(0, std::min<size_t>(session.size(), 12)); }

// Reads the session without changing it. View and search come from the query, also on a POST, so a
// form sent from a search result gets that same result back with its message.
json snapshotOf(const Session& s, const std::string& session, const std::string& query) {
    const std::string view = formField(query, "view").value_or("");
    const Player* found = search(formField(query, "search_letter").value_or(""), formField(query, "search_name").value_or(""));
    json profile;
    // A search hit replaces the whole profile with fixed figures and an empty email; the wallet
    // under "player" remains the session's own.
    if (found) {
        profile = json{{"id", found->id}, {"username", found->name}, {"image", found->image}, {"rank", 0}, {"fights", 10},
                       {"wins", 4},       {"losses", 6},            {"win_rate", 40},      {"enemies", 7}, {"deaths", 6},
                       {"silver", 1200.5}, {"text", std::string("Profil von ") + found->name}, {"email", ""}};
    } else {
        profile = json{{"id", kMarcus}, {"username", s.username}, {"image", s.image}, {"rank", 12}, {"fights", 240},
                       {"wins", 180},   {"losses", 60},           {"win_rate", 75},  {"enemies", 511}, {"deaths", 37},
                       {"silver", s.silver}, {"text", s.text}, {"email", s.email}};
    }
    json page{{"ok", true}, {"csrf", csrfOf(session)}, {"twofa", s.twofa}, {"profile", profile}, {"in_clan", s.inClan},
              {"clan_id", s.inClan ? s.clanId : 0}};
    page["chars"] = json::array({json{{"id", 1}, {"image", "assets/images/chars/versus.webp"}},
                                 json{{"id", 2}, {"image", "assets/images/chars/tessa.webp"}},
                                 json{{"id", 3}, {"image", "assets/images/chars/brutus.webp"}},
                                 json{{"id", 4}, {"image", "assets/images/chars/quenari/char.webp"}}});
    page["player"] = json{{"silver", s.silver}, {"spendable_sp", s.spendableSp}};
    json clans = json::array(), members = json::array();
    for (const Clan& c : s.clans) {
        clans.push_back(json{{"id", c.id}, {"level", c.level}, {"name", c.name}, {"tag", c.tag}, {"description", c.description},
                             {"website", c.website}, {"members", static_cast<int>(c.members.size())}});
        for (const Member& m : c.members)
            members.push_back(json{{"clan_id", c.id}, {"user_id", m.userId}, {"level", m.level}, {"username", m.username},
                                   {"char_name", m.charName}, {"is_owner", m.owner}});
    }
    page["clans"] = clans;
    page["members"] = members;
    // Without a clan these members are missing altogether, not empty: clan, perms, apps,
    // app_count, history and wall.
    if (s.inClan) {
        const Clan* own = nullptr;
        for (const Clan& c : s.clans)
            if (c.id == s.clanId) own = &c;
        // Worked out from the member list for every snapshot, so it needs no upkeep when members
        // come and go. All five permissions below follow from it.
        const bool owner = own && std::any_of(own->members.begin(), own->members.end(),
                                              [](const Member& m) { return m.userId == kMarcus && m.owner; });
        page["clan"] = json{{"name", own ? own->name : ""}, {"tag", own ? own->tag : ""}, {"description", own ? own->description : ""},
                            {"website", own ? own->website : ""}, {"tax", s.tax}, {"silver", s.clanSilver}, {"gold", s.clanGold},
                            {"level", s.clanLevel}, {"sp_cost", s.spCost}, {"sp_progress", s.spProgress}, {"gold_treasury", true},
                            {"at_max", false}, {"tax_locked", false}};
        page["perms"] = json{{"kick", owner}, {"manage", owner}, {"owner", owner}, {"payout", owner}, {"tax", owner}};
        json apps = json::array();
        for (const Application& a : s.apps)
            apps.push_back(json{{"id", a.id}, {"username", a.username}, {"when", a.when}, {"text", a.text}});
        page["apps"] = apps;
        page["app_count"] = static_cast<int>(s.apps.size());
        json history = json::array();
        for (const std::string& h : s.history) {
            // Splits at the first bar: "15.12. 09:45|Clan gegründet" becomes the time "15.12.
            // 09:45" and the text "Clan gegründet". Any further bar stays in the text.
            const size_t bar = h.find('|');
            history.push_back(json{{"when", h.substr(0, bar)}, {"text", h.substr(bar + 1)}});
        }
        page["history"] = history;
        json wall = json::array();
        for (const WallEntry& w : s.wall)
            wall.push_back(json{{"id", w.id}, {"username", w.username}, {"when", w.when}, {"text", w.text},
                                {"can_delete", w.username == s.username}});
        page["wall"] = wall;
    }
    if (view == "battles") page["sessions"] = sessionsList();
    return page;
}

// Accepts digits with an optional leading minus: "-5" gives -5, while "-", "+5", "1.5" and "" give
// nullopt. The limit of 15 characters keeps the value far inside long long, so stoll cannot
// overflow.
std::optional<long long> wholeNumber(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 15) return std::nullopt;
    size_t i = (*text)[0] == '-' ? 1 : 0;
    if (i == text->size()) return std::nullopt;
    for (size_t k = i; k < text->size(); ++k)
        if ((*text)[k] < '0' || (*text)[k] > '9') return std::nullopt;
    return std::stoll(*text);
}

// Carries out a form action; returns the message and whether it worked.
std::pair<std::string, bool> act(Session& s, const std::map<std::string, std::string>& f) {
    // A missing field reads as an empty string, so the checks below treat missing and empty alike.
    auto get = [&](const char* name) -> std::string {
        const auto it = f.find(name);
        return it == f.end() ? std::string() : it->second;
    };
    auto num = [&](const char* name) { return wholeNumber(f.count(name) ? std::optional<std::string>(get(name)) : std::nullopt); };
    const std::string action = get("action");
    // Null when the player has no clan, which the clan actions test before using it. It points
    // into s.clans, so it must not be used after a clan is appended.
    Clan* own = s.inClan ? findClan(s, s.clanId) : nullptr;
    // True whenever two-factor login is off, so the code matters for password and email changes
    // only while it is on. twofa_disable does not use this and asks for the code in any case.
    const bool twofaOk = !s.twofa || get("totp_code") == "123456";
    if (action == "update_text") {
        s.text = get("profile_text");
        return {"Profiltext gespeichert.", true};
    }
    if (action == "change_pw") {
        // The order decides which message appears when several things are wrong: old password
        // first, then the code, then the length. Nothing is stored until all three pass.
        if (get("old_pw") != s.password) return {"Altes Passwort falsch.", false};
        if (!twofaOk) return {"Authenticator-Code falsch.", false};
        if (get("new_pw").size() < 4) return {"Neues Passwort zu kurz.", false};
        s.password = get("new_pw");
        return {"Passwort geändert.", true};
    }
    if (action == "change_email") {
        if (get("confirm_pw") != s.password) return {"Passwort falsch.", false};
        if (!twofaOk) return {"Authenticator-Code falsch.", false};
        if (get("new_email").find('@') == std::string::npos) return {"Ungültige E-Mail.", false};
        s.email = get("new_email");
        return {"E-Mail geändert.", true};
    }
    if (action == "twofa_begin") {
        s.twofa = true;
        return {"2FA aktiviert. Code aus der App: 123456", true};
    }
    if (action == "twofa_disable") {
        if (get("confirm_pw") != s.password) return {"Passwort falsch.", false};
        if (get("totp_code") != "123456") return {"Authenticator-Code falsch.", false};
        s.twofa = false;
        return {"2FA deaktiviert.", true};
    }
    if (action == "change_username") {
        if (get("new_username").empty()) return {"Name fehlt.", false};
        // Both checks come before the fee, so a refusal costs nothing. The seeded 500000 gold pays
        // for one change and leaves 150000, so a second one is refused.
        if (s.gold < 350000) return {"Nicht genug Gold.", false};
        s.gold -= 350000;
        s.username = get("new_username");
        // Member entries hold their own copy of the name, so the player's entry has to be renamed
        // along with the session.
        for (Clan& c : s.clans)
            for (Member& m : c.members)
                if (m.userId == kMarcus) m.username = s.username;
        return {"Username geändert.", true};
    }
    if (action == "change_avatar_char") {
        // The ids and pictures must match the "chars" list in snapshotOf, which is what the client
        // picks from.
        const std::map<long long, std::string> pictures = {{1, "assets/images/chars/versus.webp"},
                                                           {2, "assets/images/chars/tessa.webp"},
                                                           {3, "assets/images/chars/brutus.webp"},
                                                           {4, "assets/images/chars/quenari/char.webp"}};
        const auto id = num("char_id");
        if (!id || !pictures.count(*id)) return {"Unbekannter Charakter.", false};
        s.image = pictures.at(*id);
        return {"Profilbild geändert.", true};
    }
    if (action == "kick_member") {
        const auto id = num("kick_user_id");
        if (!own || !id) return {"Kein Mitglied.", false};
        auto it = std::find_if(own->members.begin(), own->members.end(), [&](const Member& m) { return m.userId == *id; });
        // An owner is refused with the same message as a user who is not a member, so a clan
        // cannot lose its owner this way.
        if (it == own->members.end() || it->owner) return {"Dieses Mitglied kann nicht entfernt werden.", false};
        // Written before the erase, because it still reads the member's name. New history entries
        // go to the front, newest first.
        s.history.insert(s.history.begin(), "15.12. 09:30|" + it->username + " wurde entfernt");
        own->members.erase(it);
        return {"Mitglied entfernt.", true};
    }
    if (action == "accept_app" || action == "reject_app") {
        const auto id = num("app_id");
        // A missing or unreadable id matches no entry, so it ends in the same refusal as an
        // unknown one.
        auto it = std::find_if(s.apps.begin(), s.apps.end(), [&](const Application& a) { return id && a.id == *id; });
        if (!own || it == s.apps.end()) return {"Unbekannte Bewerbung.", false};
        if (action == "accept_app") own->members.push_back({it->userId, it->username, 1, "Versus", false});
        // Copied out first: erasing invalidates the iterator, and the message still needs the
        // name.
        const std::string name = it->username;
        s.apps.erase(it);
        return {action == "accept_app" ? name + " aufgenommen." : name + " abgelehnt.", true};
    }
    if (action == "update_clan_description" || action == "update_clan_website") {
        if (!own) return {"Kein Clan.", false};
        if (action == "update_clan_description") own->description = get("clan_description");
        else own->website = get("clan_website");
        return {"Gespeichert.", true};
    }
    if (action == "leave_clan") {
        if (!own) return {"Kein Clan.", false};
        // Only the player is removed; the clan stays in the list and can be applied to later. With
        // inClan cleared, own is null for the following actions until a clan is created.
        own->members.erase(std::remove_if(own->members.begin(), own->members.end(), [](const Member& m) { return m.userId == kMarcus; }),
                           own->members.end());
        s.inClan = false;
        s.clanId = 0;
        return {"Du hast den Clan verlassen.", true};
    }
    if (action == "donate_silver") {
        const auto amount = num("amount");
        // Zero and negative amounts are refused here; a negative one would otherwise move silver
        // from the clan to the player.
        if (!own || !amount || *amount < 1) return {"Ungültiger Betrag.", false};
        if (static_cast<double>(*amount) > s.silver) return {"Nicht genug Silber.", false};
        // The same amount leaves one side and enters the other: 250000 takes a new session from
        // 750000 to 500000 and the clan from 125000 to 375000.
        s.silver -= static_cast<double>(*amount);
        s.clanSilver += static_cast<double>(*amount);
        return {std::to_string(*amount) + " Silber eingezahlt.", true};
    }
    if (action == "payout_silver") {
        const auto amount = num("amount");
        const auto target = num("target_user_id");
        if (!own || !amount || *amount < 1 || !target) return {"Ungültiger Betrag.", false};
        if (std::none_of(own->members.begin(), own->members.end(), [&](const Member& m) { return m.userId == *target; }))
            return {"Kein Mitglied.", false};
        if (static_cast<double>(*amount) > s.clanSilver) return {"Nicht genug Silber in der Clankasse.", false};
        s.clanSilver -= static_cast<double>(*amount);
        // Only the player's own wallet is modelled, so a payout to another member just lowers the
        // clan's silver.
        if (*target == kMarcus) s.silver += static_cast<double>(*amount);
        return {std::to_string(*amount) + " Silber ausgezahlt.", true};
    }
    if (action == "apply_to_clan") {
        const auto id = num("clan_id");
        // Applying only checks the request. Nothing is recorded, since s.apps holds applications
        // to the player's own clan.
        if (!id || !findClan(s, static_cast<int32_t>(*id))) return {"Unbekannter Clan.", false};
        if (s.inClan && *id == s.clanId) return {"Du bist schon Mitglied.", false};
        return {"Bewerbung gesendet.", true};
    }
    if (action == "post_clan_info") {
        if (!own || get("clan_info_text").empty()) return {"Nachricht fehlt.", false};
        // The id is taken and counted up in one step and never reused, even after a message is
        // deleted.
        s.wall.insert(s.wall.begin(), {s.nextWallId++, s.username, "15.12. 09:40", get("clan_info_text")});
        return {"Nachricht geschrieben.", true};
    }
    if (action == "delete_clan_info") {
        const auto id = num("msg_id");
        auto it = std::find_if(s.wall.begin(), s.wall.end(), [&](const WallEntry& w) { return id && w.id == *id; });
        if (it == s.wall.end() || it->username != s.username) return {"Nachricht nicht löschbar.", false};
        s.wall.erase(it);
        return {"Nachricht gelöscht.", true};
    }
    if (action == "set_clan_tax") {
        const auto percent = num("clan_tax_percent");
        // Both ends are allowed: 0 and 50 pass, -1 and 51 are refused.
        if (!own || !percent || *percent < 0 || *percent > 50) return {"Steuer muss zwischen 0 und 50 liegen.", false};
        s.tax = std::to_string(*percent);
        return {"Clansteuer gesetzt.", true};
    }
    if (action == "create_clan") {
        if (s.inClan) return {"Du bist schon in einem Clan.", false};
        if (get("clan_name").empty() || get("clan_tag").empty()) return {"Name und Kürzel fehlen.", false};
        if (s.silver < 200000) return {"Nicht genug Silber.", false};
        s.silver -= 200000;
        // Clans are never removed from the list, so its size gives a fresh id: 23 with the three
        // seeded clans, 24 for the next one after leaving and founding again.
        const int32_t id = 20 + static_cast<int32_t>(s.clans.size());
        // Appending may move the clans in memory. No pointer suffers here, because own is null for
        // a player without a clan. The founder enters as owner and so gets all permissions.
        s.clans.push_back({id, get("clan_name"), get("clan_tag"), 1, "", get("clan_web"), {{kMarcus, s.username, 42, "Versus", true}}});
        s.inClan = true;
        s.clanId = id;
        // These fields describe whichever clan the player is in and still hold the former clan's
        // values, so a new clan has to reset them.
        s.clanSilver = 0;
        s.clanGold = 0;
        s.clanLevel = 1;
        s.spProgress = 0;
        s.spCost = 500;
        s.tax = "0";
        s.apps.clear();
        s.history = {"15.12. 09:45|Clan gegründet"};
        s.wall.clear();
        return {"Clan gegründet.", true};
    }
    return {"Unbekannte Aktion.", false};
}

// The gold and SP shown are the player's own, the same fields the page's actions use. The card
// without a key is listed like the others.
json reinforceList(const Session& s) {
    json cards = json::array();
    for (const Card& c : s.cards)
        cards.push_back(json{{"reinforce_key", c.key}, {"label", c.label}, {"level", c.level}, {"max_level", c.maxLevel},
                             {"current_effect", c.effect}, {"locked_by_clan_level", c.locked}, {"lock_message", c.lockMessage},
                             {"can_donate", c.canDonate},
                             {"upgrade_cost", json{{"sp_cost", c.spCost}, {"gold_cost", c.goldCost}, {"mats", c.mats}}},
                             {"progress", json{{"sp_progress", c.spProgress}, {"gold_progress", c.goldProgress}}}});
    json history = json::array();
    for (const Donation& d : s.donations)
        history.push_back(json{{"username", d.username}, {"reinforce_label", d.label}, {"gold_amount", d.gold}, {"sp_amount", d.sp}});
    return json{{"ok", true}, {"user_gold", s.gold}, {"spendable_sp", s.spendableSp}, {"max_members", 20},
                {"reinforcements", cards}, {"donation_history", history}};
}

// One mutex guards all sessions, so requests run one after another while they touch session data.
struct Book {
    std::mutex mutex;
    std::map<std::string, Session> sessions;
    template <class F>
    auto with(const std::string& session, F&& f) {
        // The lock is held while f runs, so f must not call with() again, as the mutex is not
        // recursive, and should not wait for anything.
        std::lock_guard lock(mutex);
        auto it = sessions.find(session);
        // A session is created and seeded on its first request, under the same lock, so two
        // simultaneous first requests cannot seed it twice.
        if (it == sessions.end()) {
            it = sessions.emplace(session, Session{}).first;
            seed(it->second);
        }
        // The plain auto return type yields a value, so no reference into the session leaves the
        // lock.
        return f(it->second);
    }
};

Reply jsonReply(const json& body) {
    Reply r;
    r.body = body.dump();
    return r;
}

// The desk's switches on a reply: no JSON, delay, stop.
Reply finish(Reply reply, const std::shared_ptr<CatacombsDesk>& desk) {
    // Only the reply is replaced; by now the handler has done its work, so an action hidden behind
    // the maintenance page has still taken effect.
    if (const std::optional<int> status = desk->notJsonStatus()) {
        reply.status = *status;
        reply.body = "<html><body>Wartungsarbeiten</body></html>";
        reply.contentType = "text/html";
    }
    const std::chrono::milliseconds wait = desk->delayed();
    // The switches are read at this moment. A reply that returns here is an ordinary one, and a
    // later stop(true) no longer affects it.
    if (wait.count() <= 0 && !desk->stopped()) return reply;
    std::string body = std::move(reply.body);
    // Measured before the body moves into the lambda, where it could no longer be read.
    reply.streamLength = static_cast<std::int64_t>(body.size());
    reply.stream = [desk, body = std::move(body), wait](ReplyStream& out) {
        // The delay runs first, the stop after it, so a stop set during the delay holds the reply
        // as well. If pause returns false, the stream ends without the body.
        if (wait.count() > 0 && !out.pause(wait)) return;
        while (desk->stopped())
            if (!out.pause(std::chrono::milliseconds(10))) return;
        out.write(body);
    };
    return reply;
}

// Arrays and plain values count as unreadable too, which lets callers use value() on the result
// without it throwing for the wrong type.
std::optional<json> jsonBody(const std::string& body) {
    json parsed = json::parse(body, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    return parsed;
}

}  // namespace

// Keeps one message per kind, and a second call before it is taken replaces the first. The kind is
// a form's action name, or "clan_level" or "reinforce" for the two clan endpoints.
void CatacombsDesk::refuseNext(const std::string& kind, const std::string& message) {
    std::lock_guard lock(mutex_);
    refusals_[kind] = message;
}
// Finds and removes under one lock, so of two simultaneous requests only one is refused. The
// message has to be moved out before the erase destroys it.
std::optional<std::string> CatacombsDesk::takeRefusal(const std::string& kind) {
    std::lock_guard lock(mutex_);
    const auto it = refusals_.find(kind);
    if (it == refusals_.end()) return std::nullopt;
    std::string message = std::move(it->second);
    refusals_.erase(it);
    return message;
}
void CatacombsDesk::wrapJson(bool on) {
    std::lock_guard lock(mutex_);
    wrap_ = on;
}
bool CatacombsDesk::wrapped() const {
    std::lock_guard lock(mutex_);
    return wrap_;
}
// Stays in force for every reply that passes finish until nullopt is set, unlike a refusal, which
// is used up once.
void CatacombsDesk::notJson(std::optional<int> status) {
    std::lock_guard lock(mutex_);
    notJson_ = status;
}
std::optional<int> CatacombsDesk::notJsonStatus() const {
    std::lock_guard lock(mutex_);
    return notJson_;
}
void CatacombsDesk::redirectForms(bool on) {
    std::lock_guard lock(mutex_);
    redirect_ = on;
}
bool CatacombsDesk::redirectsForms() const {
    std::lock_guard lock(mutex_);
    return redirect_;
}
// Read when a reply is finished, so replies already waiting keep the delay they were given.
void CatacombsDesk::delay(std::chrono::milliseconds wait) {
    std::lock_guard lock(mutex_);
    delay_ = wait;
}
std::chrono::milliseconds CatacombsDesk::delayed() const {
    std::lock_guard lock(mutex_);
    return delay_;
}
// Waiting replies poll this flag every 10 ms, so clearing it lets them all go out shortly
// afterwards.
void CatacombsDesk::stop(bool stopped) {
    std::lock_guard lock(mutex_);
    stopped_ = stopped;
}
bool CatacombsDesk::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

std::shared_ptr<CatacombsDesk> addCatacombsRoutes(Server& server) {
    auto desk = std::make_shared<CatacombsDesk>();
    auto book = std::make_shared<Book>();

    // Asks the desk on each call, so the envelope can be switched between requests. It is used for
    // page snapshots only; token refusals and the clan endpoints answer without it.
    auto wrapPage = [desk](json page) { return desk->wrapped() ? json{{"json", std::move(page)}} : page; };

    // Several pages share this path and are told apart by "page", so the earlier handler is kept
    // for the others.
    auto beforeGet = server.routed("GET", kCatacombsPath);
    server.route("GET", kCatacombsPath, [desk, book, beforeGet, wrapPage, &server](const Request& request) {
        if (formField(request.query, "page") != "katakomben") return beforeGet ? beforeGet(request) : server.fixtureReply(request);
        json page = book->with(request.session, [&](Session& s) { return snapshotOf(s, request.session, request.query); });
        return finish(jsonReply(wrapPage(std::move(page))), desk);
    });

    auto beforePost = server.routed("POST", kCatacombsPath);
    server.route("POST", kCatacombsPath, [desk, book, beforePost, wrapPage, &server](const Request& request) {
        if (formField(request.query, "page") != "katakomben") return beforePost ? beforePost(request) : server.fixtureReply(request);
        const std::map<std::string, std::string> fields = formMap(request.body);
        // Comes before the token check and act, so with this switch on a form changes nothing. The
        // Location repeats path and query, and following it with a GET yields a normal snapshot.
        if (desk->redirectsForms()) {
            Reply moved;
            moved.status = 302;
            moved.contentType = "text/html";
            moved.headers.emplace("Location", std::string(kCatacombsPath) + "?" + request.query);
            return finish(std::move(moved), desk);
        }
        // A missing token is refused like a wrong one. The session's state stays untouched, and
        // the reply holds only "ok" and "message", no snapshot.
        const auto csrf = fields.find("_csrf");
        if (csrf == fields.end() || csrf->second != csrfOf(request.session))
            return finish(jsonReply(json{{"ok", false}, {"message", "Sitzung abgelaufen. Bitte neu laden."}}), desk);
        const std::string action = fields.count("action") ? fields.at("action") : std::string();
        json page = book->with(request.session, [&](Session& s) {
            std::pair<std::string, bool> outcome;
            // Taken only after the token check, so a request with a bad token does not use up the
            // refusal. act is skipped, so a refused action changes nothing.
            if (std::optional<std::string> refusal = desk->takeRefusal(action)) outcome = {*refusal, false};
            else outcome = act(s, fields);
            // Rendered after the action and still under the lock, so no other request can slip in
            // between the change and the page that reports it.
            json p = snapshotOf(s, request.session, request.query);
            p["message"] = outcome.first;
            p["success"] = outcome.second;
            return p;
        });
        return finish(jsonReply(wrapPage(std::move(page))), desk);
    });

    server.route("POST", kClanLevelPath, [desk, book](const Request& request) {
        const std::optional<json> body = jsonBody(request.body);
        // Taken before the body is looked at, so even a malformed donation uses it up.
        if (std::optional<std::string> refusal = desk->takeRefusal("clan_level"))
            return finish(jsonReply(json{{"ok", false}, {"message", *refusal}}), desk);
        json reply = book->with(request.session, [&](Session& s) {
            if (!body || body->value("action", "") != "donate" || !(*body)["sp"].is_number_integer())
                return json{{"ok", false}, {"message", "Ungültige Spende."}};
            const long long sp = (*body)["sp"].get<long long>();
            if (!s.inClan) return json{{"ok", false}, {"message", "Kein Clan."}};
            if (sp < 1 || sp > s.spendableSp) return json{{"ok", false}, {"message", "Nicht genug SP."}};
            s.spendableSp -= static_cast<int32_t>(sp);
            s.spProgress += static_cast<int32_t>(sp);
            // Carries the surplus over and raises the next cost: 700 SP on the seeded 350 of 1000
            // make 1050, which gives level 5, a progress of 50 and a cost of 1500. The loop lets
            // one donation pass several levels.
            while (s.spProgress >= s.spCost) {
                s.spProgress -= s.spCost;
                ++s.clanLevel;
                s.spCost += 500;
            }
            return json{{"ok", true}, {"message", std::to_string(sp) + " SP gespendet."}};
        });
        return finish(jsonReply(reply), desk);
    });

    server.route("GET", kClanReinforcePath, [desk, book](const Request& request) {
        if (formField(request.query, "action") != "list")
            return finish(jsonReply(json{{"ok", false}, {"message", "Unbekannte Anfrage."}}), desk);
        return finish(jsonReply(book->with(request.session, [](Session& s) { return reinforceList(s); })), desk);
    });

    server.route("POST", kClanReinforcePath, [desk, book](const Request& request) {
        const std::optional<json> body = jsonBody(request.body);
        // Taken outside the session lock; the desk has its own mutex. A request with an unreadable
        // body uses the refusal up as well.
        const std::optional<std::string> refusal = desk->takeRefusal("reinforce");
        json reply = book->with(request.session, [&](Session& s) {
            // Refusals carry the full list too, so the client can redraw from any answer. The list
            // is built when answer is called, so after a donation it already shows the new
            // figures.
            auto answer = [&](const std::string& message, bool ok) {
                json list = reinforceList(s);
                list["ok"] = ok;
                list["message"] = message;
                return list;
            };
            if (refusal) return answer(*refusal, false);
            if (!body || body->value("action", "") != "donate") return answer("Ungültige Spende.", false);
            const std::string key = (*body).value("reinforce_key", "");
            // The test for an empty key keeps a request without a key from matching the seeded
            // card that has none.
            auto card = std::find_if(s.cards.begin(), s.cards.end(), [&](const Card& c) { return !key.empty() && c.key == key; });
            if (card == s.cards.end()) return answer("Unbekannte Verstärkung.", false);
            if (!card->canDonate || card->locked) return answer("Diese Verstärkung nimmt keine Spenden.", false);
            const double gold = (*body)["gold"].is_number() ? (*body)["gold"].get<double>() : 0.0;
            const long long sp = (*body)["sp"].is_number_integer() ? (*body)["sp"].get<long long>() : 0;
            // Either part may be zero, but not both: 0 gold with 50 SP is accepted, and a negative
            // value on either side is refused.
            if (gold < 0 || sp < 0 || (gold == 0 && sp == 0)) return answer("Nichts zu spenden.", false);
            if (gold > s.gold || sp > s.spendableSp) return answer("Nicht genug Gold oder SP.", false);
            // Reached only after every check, so gold and SP are booked together or not at all.
            // Progress just adds up, without a level rise: 100 gold take the seeded "kaserne" from
            // 5000.5 to 5100.5.
            s.gold -= gold;
            s.spendableSp -= static_cast<int32_t>(sp);
            card->goldProgress += gold;
            card->spProgress += static_cast<int32_t>(sp);
            // Goes to the front, so the newest donation leads the list. Name and label are stored
            // as text, so a later rename does not alter past entries.
            s.donations.insert(s.donations.begin(), {s.username, card->label, gold, static_cast<int32_t>(sp)});
            return answer("Spende für " + card->label + " verbucht.", true);
        });
        return finish(jsonReply(reply), desk);
    });
    return desk;
}

}  // namespace standin
