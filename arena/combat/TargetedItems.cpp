// Belt items aimed at another player or a creature: the target search, the
// second booking with the target, the message that puts the effect on it, and
// the three potion ranges.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "arena/combat/CombatRules.h"
#include "arena/core/JsonReaders.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

constexpr ImU32 kRefusal = 0xFF44AAFFu;

// One row per kind of aimed item: the effect name a booked reply must carry, the reply's keys for
// cooldown and duration with the seconds used when they are absent, and the text shown on success.
struct TargetKind {
    const char* kind;
    const char* accepted;
    const char* cooldownKey;
    double cooldown;
    const char* durationKey;
    double duration;
    const char* text;
};

constexpr TargetKind kKinds[] = {
    {"sleep", "sleep_applied", "sleep_cooldown_sec", 30.0, "sleep_duration_sec", 8.0, "Schlaftrank"},
    {"blend", "blend_applied", "blend_cooldown_sec", 30.0, "blend_duration_sec", 12.0, "Blendtrank"},
    {"dust", "dust_applied", "dust_cooldown_sec", 30.0, "dust_duration_sec", 5.0, "Staub"},
    {"xandira", "xandira_applied", "xandira_cooldown_sec", 30.0, "xandira_duration_sec", 5.0, "Xandira"},
    {"net", "net_applied", "net_cooldown_sec", 120.0, "net_duration_sec", 15.0, "Netz geworfen"},
};

const TargetKind* findKind(const std::string& kind) {
    for (const TargetKind& k : kKinds)
        if (kind == k.kind) return &k;
    return nullptr;
}

// A NaN would pass through the std::max around the cooldown and spoil the end time, so the default
// replaces it here.
double finiteNumber(const json& reply, const char* key, double def) {
    const double v = jsonNumber(reply, key, def);
    return std::isfinite(v) ? v : def;
}

}  // namespace

// Picks the nearest target within range, preferring one in front of the player, then either books
// the use with the back end or goes straight to onAimedItemReply with a reply built here.
void ArenaScreen::aimBeltItem(const std::string& kind, const BeltItem& item, int32_t slot, float range,
                              bool requestTarget) {
    const float hx = std::sin(playerYaw);
    const float hz = std::cos(playerYaw);
    // 0.38397247 radians are 22 degrees to either side of the view, a cosine of about 0.927.
    const float coneLimit = std::cos(0.38397247f);
    AimTarget ahead{1.0e9f, 0, 0, 0.0f, 0.0f};
    AimTarget anywhere{1.0e9f, 0, 0, 0.0f, 0.0f};
    bool haveAhead = false;
    bool haveAnywhere = false;
    const auto consider = [&](float x, float z, int32_t enemyId, int64_t userId) {
        const float dx = x - playerX;
        const float dz = z - playerZ;
        const float d = std::sqrt(dx * dx + dz * dz);
        // Written as a negation so that a NaN distance is refused too. Below 0.2 the direction to
        // the target means little, and at 0 the division below would fail.
        if (!(d <= range) || d < 0.2f) return;
        const AimTarget candidate{d, enemyId, userId, x, z};
        // The sum is the cosine of the angle between view and target. At yaw 0, a target 1 to the
        // side and 3 ahead gives 0.95 and is in the cone; 2 to the side and 3 ahead gives 0.83 and
        // is not.
        if ((dx / d) * hx + (dz / d) * hz >= coneLimit && d < ahead.distance) {
            ahead = candidate;
            haveAhead = true;
        }
        // The strict compare lets the first candidate keep a tie: the lower id, and a player
        // before a creature.
        if (d < anywhere.distance) {
            anywhere = candidate;
            haveAnywhere = true;
        }
    };

    // The world keeps players and creatures in hash maps; ids in rising order
    // make a tie go the same way every time.
    const int64_t ownId = app->session.user_id;
    const int64_t ownClan = app->session.clan_id;
    std::vector<const RemotePlayer*> players;
    for (const auto& [id, p] : world.players) players.push_back(&p);
    std::sort(players.begin(), players.end(), [](const RemotePlayer* a, const RemotePlayer* b) { return a->id < b->id; });
    for (const RemotePlayer* p : players) {
        if (p->id == ownId || p->id <= 0) continue;
        // Zero HP rules a player out only when a maximum is known; without one the HP says
        // nothing.
        if (p->maxHp > 0.0 && p->hp <= 0.0) continue;
        // Only the net spares clan mates, and a clan id of 0 means no clan, so two players without
        // one can still net each other.
        if (kind == "net" && ownClan > 0 && p->clanId == ownClan) continue;
        consider(p->hasPosition ? p->x : p->targetX, p->hasPosition ? p->z : p->targetZ, 0, p->id);
    }
    std::vector<const Enemy*> enemies;
    for (const auto& [id, e] : world.enemies) enemies.push_back(&e);
    std::sort(enemies.begin(), enemies.end(), [](const Enemy* a, const Enemy* b) { return a->id < b->id; });
    for (const Enemy* e : enemies) {
        if (e->id <= 0 || (e->max > 0.0 && e->hp <= 0.0)) continue;
        consider(e->x, e->z, e->id, 0);
    }

    const glm::vec3 at{playerX, 0.0f, playerZ};
    if (!haveAhead && !haveAnywhere) {
        itemUsePending = false;
        pushFloatingText(at, "Kein Ziel in Reichweite.", kRefusal, 18.0f, "", false);
        return;
    }
    // Anyone in the cone goes before a nearer target outside it: one 9 m ahead beats one 2 m
    // behind.
    const AimTarget target = haveAhead ? ahead : anywhere;

    // Without a second booking, the reply carries the net's own effect name and times and takes
    // the same path as a real one. This comes before the combat window check, which holds back
    // only uses that are still to be booked.
    if (!requestTarget) {
        const json reply = {{"success", true},      {"effect", "net_applied"},  {"consumed", false},
                            {"net_duration_sec", 15}, {"net_cooldown_sec", 120}};
        onAimedItemReply(reply, kind, item, slot, target, range, true);
        return;
    }
    if (const double left = combatWindowLeft(); left > 0.0) {
        itemUsePending = false;
        pushFloatingText(at,
                         "Im Kampf \xE2\x80\x94 Item erst in " + combat::wholeSecondsText(left) + "s",
                         kRefusal, 18.0f, "", false);
        return;
    }
    json body = useItemBody(item, slot, false);
    // The key is made from the kind, such as "sleep_target_user_id"; exactly one of the two ids is
    // sent.
    if (target.userId > 0)
        body[kind + "_target_user_id"] = target.userId;
    else
        body[kind + "_target_enemy_id"] = target.enemyId;
    // Everything is captured by value, since the references passed in may be gone when the reply
    // arrives.
    post("gameloop.php", body, [this, kind, item, slot, target, range](const json& reply, const HttpResponse&) {
        onAimedItemReply(reply, kind, item, slot, target, range, false);
    });
}

// Cooldown, belt and text follow the accepted reply even when the link is down; only the messages
// after them need an open socket.
void ArenaScreen::onAimedItemReply(const json& reply, const std::string& kind, const BeltItem& item, int32_t slot,
                                   const AimTarget& target, float range, bool clientBuilt) {
    itemUsePending = false;
    const glm::vec3 at{playerX, 0.0f, playerZ};
    const TargetKind* k = findKind(kind);
    if (!jsonBool(reply, "success") || !k) {
        const std::string message = jsonString(reply, "message", "");
        pushFloatingText(at, message.empty() ? "Item nicht verwendbar." : message, kRefusal, 18.0f, "", false);
        return;
    }
    const std::string effect = jsonString(reply, "effect", "");
    // A success naming another effect counts as a miss and starts no cooldown.
    if (!clientBuilt && effect != k->accepted) {
        const std::string message = jsonString(reply, "message", "");
        pushFloatingText(at, message.empty() ? "Ziel nicht getroffen." : message, kRefusal, 18.0f, "", false);
        return;
    }
    // At least 1 s: a reply of 0 gives 1, and a sleep reply without the key gives 30.
    itemCooldowns[item.inv_id] = arenaNow() + std::max(finiteNumber(reply, k->cooldownKey, k->cooldown), 1.0);
    applyBeltUpdate(slot, reply);
    pushFloatingText(at, k->text, 0xFFA0E8FFu, 18.0f, "", false);
    const double duration = finiteNumber(reply, k->durationKey, k->duration);
    if (socket.state.load() != ArenaSocket::Open) return;

    json m = json::object();
    if (kind == "net") {
        m = {{"t", "net_apply"}, {"duration_sec", duration}, {"x", target.x}, {"z", target.z}, {"apply_range_m", range}};
        if (target.userId > 0)
            m["target"] = target.userId;
        else
            m["enemy_id"] = target.enemyId;
    } else if (kind == "sleep") {
        // Unlike the other messages, sleep carries both ids, with 0 for the one that was not aimed
        // at.
        m = {{"t", "sleep_spawn"},     {"x", target.x},
             {"z", target.z},          {"enemy_id", target.enemyId},
             {"target", target.userId}, {"duration_sec", duration},
             {"sleep_hits", finiteNumber(reply, "sleep_hits", 3.0)}, {"apply_range_m", range}};
    } else {
        // The last case is "blend", sent as "player_blind".
        const char* type = kind == "xandira" ? "xandira_poison" : kind == "dust" ? "player_dust" : "player_blind";
        m = {{"t", type}, {"duration_sec", duration}, {"apply_range_m", range}, {"x", target.x}, {"z", target.z}};
        if (target.userId > 0) m["target"] = target.userId;
        if (target.enemyId > 0) m["enemy_id"] = target.enemyId;
    }
    socket.send(m);
    if (kind == "net" && target.enemyId > 0)
        post("gameloop.php", {{"action", "net_used_on_enemy"}, {"db_id", target.enemyId}}, RequestCallback{});
}

void ArenaScreen::applyPotionRanges(const json& message) {
    if (!message.is_object()) return;
    const auto readRange = [&message](const char* key, float& range) {
        auto it = message.find(key);
        if (it == message.end() || it->is_null()) return;
        const float v = jsonFloat(message, key, -1.0f);
        // A value outside 1 to 100, the -1 default or a NaN leaves the old range in force.
        if (v >= 1.0f && v <= 100.0f) range = v;
    };
    readRange("range_sleep_apply_m", sleepRange);
    readRange("range_blend_apply_m", blendRange);
    readRange("range_net_throw_m", netRange);
}
