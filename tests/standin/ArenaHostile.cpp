/*
 * Turns a received text into the timed texts that answer it, a plain crowded arena until the
 * sequence is asked for and hostile parts after that. answer reads the text's type and picks
 * firstPart, burst or arena by three things kept under one mutex: whether the sequence has
 * started, whether the burst has been handed out, and how many arenas were served. The builders
 * send nothing themselves; they return pushes, each a text with a delay. firstPart shifts the
 * delays of burst or arena to place their pushes behind its own.
 */
#include "tests/standin/ArenaHostile.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <sstream>

namespace standin {

namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// dump throws on a string that is not valid UTF-8, so names passed through here must hold whole
// letters. The nested and the 50 MB text are put together as strings in firstPart and do not come
// this way.
ArenaPush at(int millis, const json& message) { return ArenaPush{milliseconds(millis), message.dump()}; }

// The long arena is sent within this long, in about 130 texts: with 20 KB
// names and 64 KB lines about a megabyte a second, which a client that takes
// 32 texts a frame reads as they come even at a frame every few seconds (a
// loaded machine drawing 400 figures in software, under the sanitizers), far
// below its inbox's 8 MB. The plain arena's texts are small: it comes at once.
constexpr int kLongArenaMillis = 31000;
// The last chat line stands at 0.9903 of the span, here 1980 ms, so the plain arena is complete
// within its two seconds.
constexpr int kPlainArenaMillis = 2000;
// The made-up names come in batches of 100 of each kind this far apart.
constexpr int kModelBatchMillis = 750;

// A name that begins as the plain arena's and runs on to `bytes` bytes, with
// two-byte letters, so a cut at a byte count may fall inside one.
std::string longName(const std::string& plain, std::size_t bytes) {
    // Whole pieces of six bytes are added, so the result is never shorter than `bytes`, may be up
    // to five bytes longer and does not itself end in half a letter. For "wolf" and 20480 it
    // starts with 5 bytes and takes 3413 pieces, 20483 bytes in all.
    std::string name = plain + " ";
    while (name.size() < bytes) name += "\xC3\x86sir ";  // Æsir
    return name;
}

// The number is the index, not the id: Glad0000 has id 600001. Padding keeps the names at eight
// letters for every index below 10000.
std::string gladiatorName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "Glad%04d", i);
    return name;
}

std::string creatureName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "Wolf%04d", i);
    return name;
}

}  // namespace

// Words are matched exactly, without trimming, so "names, deep" is refused for the space before
// deep. "all" and "none" count only as the whole list; inside a comma list they are unknown words.
std::optional<HostileParts> HostileParts::parse(const std::string& list) {
    if (list == "all") return HostileParts{};
    // The seven values follow the order of the members, whose defaults are true. An empty list
    // leaves the loop below without a word and so gives the same as "none".
    HostileParts parts{false, false, false, false, false, false, false};
    if (list == "none") return parts;
    std::istringstream words(list);
    for (std::string word; std::getline(words, word, ',');) {
        if (word == "names")
            parts.names = true;
        else if (word == "numbers")
            parts.numbers = true;
        else if (word == "models")
            parts.models = true;
        else if (word == "deep")
            parts.deep = true;
        else if (word == "kills")
            parts.kills = true;
        else if (word == "huge")
            parts.hugeText = true;
        else if (word == "burst")
            parts.burst = true;
        else
            return std::nullopt;
    }
    return parts;
}

HostileArena::HostileArena(HostileParts parts) : parts_(parts) {}

// The start itself counts as the first join, so this is 1 right after it and 2 after the next
// join.
int HostileArena::hostileJoins() const {
    std::lock_guard lock(mutex_);
    return joinsSinceStart_;
}

std::vector<ArenaPush> HostileArena::answer(const std::string& text) {
    // With exceptions off, broken JSON gives a discarded value, which is no object; the type then
    // stays empty and the text goes unanswered.
    const json message = json::parse(text, nullptr, false);
    std::string type;
    if (message.is_object())
        if (const auto t = message.find("t"); t != message.end() && t->is_string()) type = t->get<std::string>();
    if (type != "join" && type != "stand_in_hostile") return {};
    std::unique_lock lock(mutex_);
    // Taken under the lock, so two joins at the same time never share a serial. A repeated start
    // uses one up without an answer, which only leaves a gap in the numbers.
    const int serial = ++served_;
    if (type == "stand_in_hostile") {
        // The sequence starts once per HostileArena, not once per link; a second request gets
        // nothing and leaves the join count as it is.
        if (started_) return {};
        started_ = true;
        joinsSinceStart_ = 1;
        return firstPart(serial);
    }
    // The lock is dropped before the arena is built, so other threads need not wait for it. That
    // works because arena uses nothing but its arguments and constants.
    if (!started_) {
        lock.unlock();
        return arena(false, serial);
    }
    ++joinsSinceStart_;
    // Reached by the first join after the start, unless firstPart has already used the burst as
    // its own ending. Setting the flag under the lock keeps two joins from both getting it.
    if (parts_.burst && !burstSent_) {
        burstSent_ = true;
        return burst();
    }
    // parts_ is set in the constructor and not changed afterwards, so it may be read without the
    // lock.
    lock.unlock();
    return arena(parts_.names, serial);
}

// More texts at once than a client's inbox holds, after the arena's own first one.
std::vector<ArenaPush> HostileArena::burst() const {
    std::vector<ArenaPush> out;
    out.push_back(at(0, json{{"t", "arena_current"}, {"id", 5}}));
    // Dumped once and copied 10,000 times. All copies carry the same delay of one second, so they
    // fall due together, while the first text is due at once.
    const std::string small = json{{"t", "arena_current"}, {"id", 5}}.dump();
    for (int i = 0; i < kHostileBurst; ++i) out.push_back(ArenaPush{milliseconds(1000), small});
    return out;
}

// The arena as a join sees it: gladiators and creatures standing in rows and
// the chat, spread over half a minute when its texts are long.
std::vector<ArenaPush> HostileArena::arena(bool hostileNames, int serial) const {
    const double span = hostileNames ? kLongArenaMillis : kPlainArenaMillis;
    // A point of the span, its fraction given.
    const auto when = [span](double fraction) { return static_cast<int>(fraction * span); };
    std::vector<ArenaPush> out;
    out.push_back(at(0, json{{"t", "arena_current"}, {"id", 5}}));
    // The creatures come in lists of 20: a whole list of long names would pass a client's message bound.
    out.push_back(at(0, json{{"t", "object_sync"}, {"enemies", json::array()}, {"crates", json::array()}}));
    // Ten lists at steps of 0.09 of the span, the last at 0.81: 1620 ms in the plain arena, 25110
    // ms in the long one. Each creature carries three long strings, so a long list holds about 1.2
    // MB.
    for (int first = 0; first < kHostileCreatures; first += 20) {
        json list = json::array();
        for (int i = first; i < first + 20 && i < kHostileCreatures; ++i) {
            const std::string name = creatureName(i);
            // Twenty to a row, six apart, give x from -57 to 57 and z from -45 to 45 in ten rows.
            // HP cycles through 40, 33, 26, 19 and 12, so no creature arrives dead, and levels
            // stay within 1 to 30.
            list.push_back({{"id", kHostileFirstCreature + i},
                            {"type", hostileNames ? longName("wolf", kHostileNameBytes) : "wolf"},
                            {"name", hostileNames ? longName(name, kHostileNameBytes) : name},
                            {"model_path", "assets/models/wolf/"},
                            {"x", (i % 20) * 6.0 - 57.0},
                            {"z", (i / 20) * 10.0 - 45.0},
                            {"hp", 40 - (i % 5) * 7},
                            {"max", 40},
                            {"anim", "idle"},
                            {"enemy_level", 1 + (i * 7) % 30},
                            {"difficulty", hostileNames ? longName("gold", kHostileNameBytes) : "gold"}});
        }
        out.push_back(at(when(0.09 * (first / 20)), json{{"t", "enemy_state"}, {"list", list}}));
    }
    // The gladiators in batches of 10.
    for (int first = 0; first < kHostileGladiators; first += 10) {
        json list = json::array();
        for (int i = first; i < first + 10 && i < kHostileGladiators; ++i) {
            const std::string name = gladiatorName(i);
            // The same grid as the creatures' but five further along z, so the rows of both kinds
            // alternate instead of standing inside each other.
            list.push_back({{"id", kHostileFirstGladiator + i},
                            {"name", hostileNames ? longName(name, kHostileNameBytes) : name},
                            {"name_color", hostileNames ? longName("#FFCC00", kHostileNameBytes) : "#FFCC00"},
                            {"char", "quenari"},
                            {"level", 1 + i % 40},
                            {"x", (i % 20) * 6.0 - 57.0},
                            {"z", (i / 20) * 10.0 - 40.0},
                            {"ry", 0.3 * i},
                            {"hp", 100},
                            {"max", 100},
                            {"anim", "idle"}});
        }
        // Here first counts gladiators, not lists: the last batch begins at 190, which is 0.855 of
        // the span. The lists overlap the creatures' in time, so the returned vector is not sorted
        // by delay.
        out.push_back(at(when(0.0045 * first), json{{"t", "states_batch"}, {"list", list}}));
    }
    for (int i = 0; i < kHostileChatLines; ++i) {
        std::string line = "Ave aus Reihe " + std::to_string(i % 10);
        // Each added piece ends in the length reached so far, so the filling is not one repeated
        // phrase. The line passes 64 KB by less than one piece and, being plain ASCII, can be cut
        // at any byte.
        if (hostileNames)
            while (line.size() < kHostileLineBytes) line += " und noch ein Wort " + std::to_string(line.size());
        const std::string sender = gladiatorName(i % kHostileGladiators);
        // The serial makes the ids differ between arenas: the first line of the third arena is
        // h-3-0, that of the fourth h-4-0. With 100 lines and 200 gladiators no one speaks twice.
        out.push_back(at(when(0.03 + 0.0097 * i), json{{"t", "chat"},
                                             {"msg_id", "h-" + std::to_string(serial) + "-" + std::to_string(i)},
                                             {"id", kHostileFirstGladiator + i % kHostileGladiators},
                                             {"name", hostileNames ? longName(sender, kHostileNameBytes) : sender},
                                             {"text", line},
                                             {"scope", "world"}}));
    }
    if (hostileNames)
        out.push_back(at(when(1.0), json{{"t", "kill_feed"},
                                    {"killer_name", longName(gladiatorName(0), kHostileNameBytes)},
                                    {"target_name", longName(creatureName(0), kHostileNameBytes)}}));
    return out;
}

// The first part: on the link that asked for it, the world stays and is made
// hostile over some seconds; the text too large to read ends it. Called with
// the lock held.
std::vector<ArenaPush> HostileArena::firstPart(int serial) {
    // Stays empty when every part is left out; the sequence has started all the same, and later
    // joins are counted.
    std::vector<ArenaPush> out;
    const int64_t g = kHostileFirstGladiator;
    const int32_t c = kHostileFirstCreature;
    if (parts_.numbers) {
        // 1e30 still fits a float, but its square does not. 1e300 overflows a float and every
        // built-in integer type. Both are finite doubles, since dump would write an infinity as
        // null.
        const double far = 1e30;
        const double huge = 1e300;
        // Each figure is named by one message only, so what goes wrong with it can be traced to
        // that message. All of them fall due after one second.
        for (const json& m : {
                 json{{"t", "state"},
                      {"id", g + 1},
                      {"x", far},
                      {"z", -far},
                      {"ry", far},
                      {"hp", huge},
                      {"max", huge},
                      {"level", huge},
                      {"training_tier", huge},
                      {"transformed_until", huge}},
                 json{{"t", "enemy_state"},
                      {"list", json::array({{{"id", c + 1},
                                             {"x", far},
                                             {"z", far},
                                             {"hp", huge},
                                             {"max", huge},
                                             {"enemy_level", huge},
                                             {"scale", "1e30"},
                                             {"model_yaw_offset", huge}}})}},
                 json{{"t", "enemy_dmg"}, {"id", c + 2}, {"dmg", huge}, {"hp", -huge}, {"max", huge}},
                 json{{"t", "item_used"},
                      {"id", g + 2},
                      {"effect", "activate_companion_lion"},
                      {"companion_duration_sec", huge}},
                 json{{"t", "item_used"},
                      {"id", g + 3},
                      {"effect", "activate_companion_bear"},
                      {"companion_duration_sec", huge}},
                 json{{"t", "item_used"}, {"id", g + 4}, {"effect", "transform"}, {"duration_sec", huge}},
                 json{{"t", "xandira_poison"}, {"enemy_id", c + 3}, {"x", far}, {"z", far}, {"duration_sec", huge}},
                 json{{"t", "net_apply"}, {"enemy_id", c + 4}, {"x", -far}, {"z", far}, {"duration_sec", huge}},
                 json{{"t", "sleep_spawn"}, {"enemy_id", c + 5}, {"x", far}, {"z", -far}, {"duration_sec", huge}},
                 json{{"t", "player_blind"}, {"victim_id", g + 5}, {"duration_sec", huge}},
                 json{{"t", "flame_spawn"}, {"id", g + 6}, {"x", far}, {"z", far}, {"duration_sec", huge}},
                 json{{"t", "bird_swarm"}, {"x", far}, {"z", -far}},
                 json{{"t", "crate_respawn"}, {"id", 9}, {"x", far}, {"z", far}, {"hp", huge}, {"max", huge}},
                 json{{"t", "arena_coins"},
                      {"coins", json::array({{{"id", 9}, {"x", far}, {"z", -far}, {"drop_type", "gold"}}})}},
                 json{{"t", "skill_spawn"},
                      {"id", 10},
                      {"x", -far},
                      {"z", far},
                      {"scale", huge},
                      {"name", "Ewige Macht"}},
             })
            out.push_back(at(1000, m));
    }
    if (parts_.models) {
        // 100 creatures, 100 gladiators and 100 weapons in each batch, each name new.
        const int batches = kHostileMadeUpNames / 100;
        // Twenty batches, from 1000 ms to 15250 ms. The index modulo 200 makes batch 0 change the
        // first hundred figures, batch 1 the other hundred and batch 2 the first again, so every
        // figure changes ten times.
        for (int b = 0; b < batches; ++b) {
            json creatures = json::array();
            json gladiators = json::array();
            for (int k = 0; k < 100; ++k) {
                const int n = b * 100 + k;
                const std::string made = "erfunden_" + std::to_string(n);
                creatures.push_back({{"id", c + n % kHostileCreatures}, {"model_path", "assets/models/" + made + "/"}});
                gladiators.push_back({{"id", g + n % kHostileGladiators},
                                      {"char", made},
                                      {"special_weapon", "assets/models/waffen/" + made + ".glb"}});
            }
            out.push_back(at(1000 + kModelBatchMillis * b, json{{"t", "enemy_state"}, {"list", creatures}}));
            out.push_back(at(1000 + kModelBatchMillis * b, json{{"t", "states_batch"}, {"list", gladiators}}));
        }
    }
    if (parts_.deep) {
        // Written as text because dumping a json value nested this deep would recurse once per
        // level. The brackets balance, so it is valid JSON with an array where x should be a
        // number.
        std::string deep = R"({"t":"state","id":)" + std::to_string(g) + R"(,"x":)";
        deep.append(kHostileDepth, '[');
        deep.append(kHostileDepth, ']');
        deep += "}";
        out.push_back(ArenaPush{milliseconds(1000), std::move(deep)});
    }
    if (parts_.kills)
        for (int i = 0; i < kHostileKills; ++i) {
            const std::string n = std::to_string(i);
            // 500 credits over 200 creatures: the first hundred are credited three times, the
            // others twice. Each credit has its own uid, token and signature, so none is a plain
            // repeat of another.
            out.push_back(at(1000, json{{"t", "enemy_kill_credit"},
                                        {"enemy_id", c + i % kHostileCreatures},
                                        {"kill_uid", "hostile-kill-" + n},
                                        {"event_token", "hostile-token-" + n},
                                        {"kill_sig", "hostile-sig-" + n}}));
        }
    // The link ends once the rest has been read.
    const int last = parts_.models ? 1000 + kModelBatchMillis * (kHostileMadeUpNames / 100) + 2000 : 3000;
    // One ending at most is added, at 18000 ms with the models and at 3000 ms without. With the
    // models that is 2750 ms after their last batch.
    if (parts_.hugeText) {
        std::string huge = R"({"t":"chat","id":5,"name":"Riese","text":")";
        huge.append(kHostileHugeTextBytes, 'R');
        huge += "\"}";
        // Moved, not copied, since the string holds more than 50 MB.
        out.push_back(ArenaPush{milliseconds(last), std::move(huge)});
    } else if (parts_.burst) {
        // Marks the burst as used, so the next join goes on to the arena. After the large text
        // above the flag stays false, and that join gets the burst.
        burstSent_ = true;
        for (ArenaPush& push : burst()) {
            push.after += milliseconds(last);
            out.push_back(std::move(push));
        }
    } else if (parts_.names) {
        // The whole arena is shifted behind the other parts: with the models its first text is due
        // at 18 s and its kill feed line at 49 s.
        for (ArenaPush& push : arena(true, serial)) {
            push.after += milliseconds(last);
            out.push_back(std::move(push));
        }
    }
    return out;
}

}  // namespace standin
