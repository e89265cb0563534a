// Arena server messages applied to the world. Every field goes through the
// world's lenient readers, so a missing or malformed field reads as its
// default and nothing here throws.

#include "config/Log.h"
#include "arena/core/ArenaWorld.h"
#include "arena/core/JsonReaders.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <string_view>
#include <unordered_map>

namespace {

using nlohmann::json;

// Copies queued for the screen are bounded like the texts poll accepts.
constexpr std::size_t kMaxEventDepth = 256;

// A double narrowed to float; values beyond float become infinities.
float narrow(double v) {
    // Casting a double outside float's range is undefined in C++, so both ends are cut off first:
    // 1e39 becomes +infinity, which the isfinite checks further down turn away. A NaN fails both
    // comparisons and goes through the cast as NaN.
    if (v > FLT_MAX) return HUGE_VALF;
    if (v < -FLT_MAX) return -HUGE_VALF;
    return static_cast<float>(v);
}

// Goes through narrow, so a number too large for float arrives as an infinity and not as a wrong
// finite value.
float floatOf(const json& m, const char* key, float def) { return narrow(msgNumber(m, key, def)); }
// A missing id reads as 0. The maps of creatures, crates and coins are filled under ids above 0
// only, so looking up or erasing 0 there finds nothing.
int32_t intOf(const json& m, const char* key) { return toInt32(msgNumber(m, key, 0.0), 0); }
int64_t int64Of(const json& m, const char* key) { return toInt64(msgNumber(m, key, 0.0), 0); }
std::string textOf(const json& m, const char* key) { return msgString(m, key, std::string()); }
// A name, kind, colour or word as the world keeps it.
std::string nameOf(const json& m, const char* key) { return msgBoundedString(m, key, std::string(), kMaxNameBytes); }
// A model path: one longer than any pattern is matched against names no file
// the client would look for, and counts as absent.
std::string pathOf(const json& m, const char* key) {
    // The length is checked on the stored text, before textOf makes a copy. Callers take the empty
    // result as "keep the path already known".
    const auto it = m.find(key);
    if (it != m.end() && it->is_string() && it->get_ref<const std::string&>().size() > kMaxPathBytes) return {};
    return textOf(m, key);
}

// Exact, case-sensitive match. Any other word in a present "dust" field clears the player's alloy
// in applyWeaponVisual.
bool isAlloy(const std::string& dust) { return dust == "tin" || dust == "fire" || dust == "poison" || dust == "gold"; }

// One value per way of handling a message, not per message name: "state", "state_meta", "presence"
// and "hp_sync" all lead to Player. A new message needs an entry in kinds() and, if no value here
// fits, a new value with its case in applyMessage.
enum class Kind {
    QueueOnly,
    Player,
    StatesBatch,
    PlayerLeft,
    PlayerDown,
    ObjectSync,
    ObjectSpawn,
    ObjectDestroyed,
    EnemyState,
    EnemyDamage,
    CrateDamage,
    CrateDestroy,
    SkillSpawn,
    SkillTaken,
    CrateRespawn,
    ArenaCoins,
    CoinPickup,
    CoinPickupCredit,
    ChatClear,
    WeaponVisual,
    TransformEnd,
    ServerNotice,
    StreamOut,
    Chat,
    SystemNotice,
    KillFeed,
    JoinDenied,
    SessionEnd,
    ForceLogout,
    ArenaCurrent,
    NextArenaHint,
};

// Built once, on the first call. The keys are views, not copies, which works because they point at
// string literals that live as long as the program; a key taken from a temporary string would
// dangle.
const std::unordered_map<std::string_view, Kind>& kinds() {
    static const std::unordered_map<std::string_view, Kind> table = [] {
        // Names with a handler of their own come first. The loop below adds the queue-only names
        // with emplace, which leaves an existing key alone, so a name in both places would keep
        // its handler from this list.
        std::unordered_map<std::string_view, Kind> t = {
            {"state", Kind::Player},
            {"state_meta", Kind::Player},
            {"presence", Kind::Player},
            {"hp_sync", Kind::Player},
            {"states_batch", Kind::StatesBatch},
            {"player_left", Kind::PlayerLeft},
            {"pvp_down", Kind::PlayerDown},
            {"object_sync", Kind::ObjectSync},
            {"object_spawn", Kind::ObjectSpawn},
            {"object_destroyed", Kind::ObjectDestroyed},
            {"enemy_state", Kind::EnemyState},
            {"enemy_dmg", Kind::EnemyDamage},
            {"crate_dmg", Kind::CrateDamage},
            {"crate_destroy", Kind::CrateDestroy},
            {"skill_spawn", Kind::SkillSpawn},
            {"skill_taken", Kind::SkillTaken},
            {"crate_respawn", Kind::CrateRespawn},
            {"arena_coins", Kind::ArenaCoins},
            {"coin_pickup", Kind::CoinPickup},
            {"coin_pickup_credit", Kind::CoinPickupCredit},
            {"chat_clear", Kind::ChatClear},
            {"weapon_visual", Kind::WeaponVisual},
            {"transform_end", Kind::TransformEnd},
            {"hit_throttled", Kind::ServerNotice},
            {"antibot_temp_block", Kind::ServerNotice},
            {"blend_miss", Kind::ServerNotice},
            {"dust_miss", Kind::ServerNotice},
            {"stream_out", Kind::StreamOut},
            {"chat", Kind::Chat},
            {"system_notice", Kind::SystemNotice},
            {"kill_feed", Kind::KillFeed},
            {"join_denied", Kind::JoinDenied},
            {"arena_session_end", Kind::SessionEnd},
            {"force_logout", Kind::ForceLogout},
            {"arena_current", Kind::ArenaCurrent},
            {"next_arena_hint", Kind::NextArenaHint},
        };
        // Combat, effect, credit, hole, list and item messages: the screen acts on them.
        for (const char* queued :
             {"attack", "pvp_hit", "pvp_hit_reject", "pvp_kill", "death_reason", "net_apply", "xandira_poison",
              "belrok_whip", "sleep_spawn", "sleep_clear", "player_blind", "player_dust", "flame_spawn",
              "flame_throw", "crate_destroy_credit", "enemy_kill_credit", "reward_persisted", "hole_open",
              "hole_locked", "hole_teleport", "walk_block_overlay", "users_list", "arena_counts", "item_used"})
            t.emplace(queued, Kind::QueueOnly);
        return t;
    }();
    return table;
}

// Number members that must be finite to count: a NaN or infinite position,
// facing or HP is taken as absent.
bool finiteNumber(const json& m, const char* key, double current, double& out) {
    // out is written even when the result is false, so callers pass a local or use the value only
    // on true. A missing field yields current, which is normally finite: the call then succeeds
    // and writes back the same value.
    out = msgNumber(m, key, current);
    return std::isfinite(out);
}

bool finiteFloat(const json& m, const char* key, float current, float& out) {
    // The test comes after narrowing, so a finite double such as 1e39 is refused here too.
    out = floatOf(m, key, current);
    return std::isfinite(out);
}

}  // namespace

std::string assetsRelative(const std::string& path) {
    // "assets/" has 7 characters, so a path of 6 or fewer cannot contain it.
    if (path.size() <= 6) return path;
    const auto at = path.find("assets/");
    // Cuts whatever stands before the first "assets/": "x/y/assets/a.glb" becomes "assets/a.glb".
    // A path without that folder is returned unchanged.
    return at == std::string::npos ? path : path.substr(at);
}

// Decides in crate_destroy whether a drop becomes a coin or is tried as a skill pickup, and which
// arena_coins entries are accepted.
bool isCoinKind(const std::string& kind) { return kind == "gold" || kind == "silver" || kind == "jackpot"; }

namespace {

// The members of a player record (a state, a states_batch entry, a presence or a
// weapon look), found in one walk over the record instead of a lookup per key.
enum PlayerKey : std::size_t {
    // These values index PlayerFields::member, so they must run from 0 without gaps.
    kT,
    kId,
    kName,
    kTitle,
    kChar,
    kNameColor,
    kLevel,
    kTrainingTier,
    kClanId,
    kX,
    kZ,
    kRy,
    kIsMoving,
    kAnim,
    kAct,
    kHp,
    kMax,
    kTransformedUntil,
    kSkillName,
    kSkillActive,
    kMapSafeActive,
    kSpecialWeapon,
    kWeaponName,
    kDust,
    kWeaponTransform,
    kWeaponScale,
    kScale,
    // The number of names above, 27, which sizes the member array. A new key goes above this line
    // and also needs a comparison in playerKey. kOtherKey shares the value and so lies one past
    // the array's end: it must not be used as an index.
    kPlayerKeys,
    kOtherKey = kPlayerKeys,
};

PlayerKey playerKey(std::string_view key) {
    const auto is = [key](std::string_view name) { return key == name; };
    // Sorting by length first leaves at most four comparisons per key, and none for a length not
    // listed. A name must stand under its exact length ("weapon_name" under 11); under another it
    // would never match.
    switch (key.size()) {
    case 1:
        return is("x") ? kX : is("z") ? kZ : is("t") ? kT : kOtherKey;
    case 2:
        return is("id") ? kId : is("hp") ? kHp : is("ry") ? kRy : kOtherKey;
    case 3:
        return is("max") ? kMax : is("act") ? kAct : kOtherKey;
    case 4:
        return is("name") ? kName : is("anim") ? kAnim : is("dust") ? kDust : is("char") ? kChar : kOtherKey;
    case 5:
        return is("level") ? kLevel : is("title") ? kTitle : is("scale") ? kScale : kOtherKey;
    case 7:
        return is("clan_id") ? kClanId : kOtherKey;
    case 8:
        return is("isMoving") ? kIsMoving : kOtherKey;
    case 10:
        return is("skill_name") ? kSkillName : is("name_color") ? kNameColor : kOtherKey;
    case 11:
        return is("weapon_name") ? kWeaponName : kOtherKey;
    case 12:
        return is("skill_active") ? kSkillActive : is("weapon_scale") ? kWeaponScale : kOtherKey;
    case 13:
        return is("training_tier") ? kTrainingTier : kOtherKey;
    case 14:
        return is("special_weapon") ? kSpecialWeapon : kOtherKey;
    case 15:
        return is("map_safe_active") ? kMapSafeActive : kOtherKey;
    case 16:
        return is("weapon_transform") ? kWeaponTransform : kOtherKey;
    case 17:
        return is("transformed_until") ? kTransformedUntil : kOtherKey;
    default:
        return kOtherKey;
    }
}

// Holds pointers into the record, not copies, so it may be used only while that record lives and
// is not changed. Use has() where null means "no news", and member where null carries meaning (as
// for "dust") or the type is checked anyway.
struct PlayerFields {
    // As stored, null members included; nullptr when absent or when the record is no object.
    std::array<const json*, kPlayerKeys> member{};

    // Present and not null, as msgHas asks.
    const json* has(PlayerKey k) const {
        const json* v = member[k];
        return v && !v->is_null() ? v : nullptr;
    }
};

PlayerFields playerFields(const json& record) {
    PlayerFields f;
    // With every pointer left null, a record that is no object reads as id 0, and applyPlayer
    // turns it away.
    if (!record.is_object()) return f;
    // Walks the stored object by reference. With a copied pair, the addresses taken below would
    // point at a loop variable that is gone after each turn.
    for (const auto& [key, value] : record.get_ref<const json::object_t&>()) {
        const PlayerKey k = playerKey(key);
        if (k != kOtherKey) f.member[k] = &value;
    }
    return f;
}

float floatAt(const json* v, float def) { return narrow(jsonNumberAt(v, def)); }

// Same contract as finiteFloat, for a member playerFields has already found: out is written in any
// case and counts only when the result is true.
bool finiteFloatAt(const json* v, float current, float& out) {
    out = floatAt(v, current);
    return std::isfinite(out);
}

bool finiteNumberAt(const json* v, double current, double& out) {
    out = jsonNumberAt(v, current);
    return std::isfinite(out);
}

// Shared by full player records and weapon_visual messages. Fields that are absent leave the
// present look as it is, so a partial message changes only what it names.
void applyWeaponVisual(RemotePlayer& player, const PlayerFields& f) {
    const auto takePath = [&](const json* v) {
        // An overlong path is dropped before it is copied, and the model already set stays.
        if (v->is_string() && v->get_ref<const std::string&>().size() > kMaxPathBytes) return;
        const std::string path = assetsRelative(msgStringAt(v, std::string()));
        if (!path.empty()) player.weaponModel = path;
    };
    // special_weapon takes precedence. If it is present but its path is refused or empty, "name"
    // is not tried in its place.
    if (const json* special = f.has(kSpecialWeapon)) {
        takePath(special);
    } else if (const json* name = f.has(kName)) {
        // Only in a weapon_visual is "name" the weapon; everywhere else it is the player's name.
        const json* t = f.has(kT);
        // Batch entries and states also carry "name". Without this test a player's name would be
        // taken for a model path.
        if (t && t->is_string() && t->get_ref<const std::string&>() == "weapon_visual") takePath(name);
    }
    if (const json* v = f.has(kWeaponName)) assignMsgBounded(player.weaponName, v, kMaxNameBytes);
    // A present "dust" of any kind, null included, replaces the alloy.
    if (const json* dust = f.member[kDust]) {
        if (dust->is_string() && isAlloy(dust->get_ref<const std::string&>()))
            player.dust = dust->get_ref<const std::string&>();
        else
            player.dust.clear();
    }
    if (const json* transform = f.member[kWeaponTransform]; transform && transform->is_object()) {
        const json& t = *transform;
        // The transform replaces the old one as a whole: a part it leaves out falls back to the
        // default given here, not to the player's previous value.
        player.weaponX = floatOf(t, "x", 0.0f);
        player.weaponY = floatOf(t, "y", 0.08f);
        player.weaponZ = floatOf(t, "z", 0.02f);
        player.weaponRx = floatOf(t, "rx", 0.0f);
        player.weaponRy = floatOf(t, "ry", 0.0f);
        player.weaponRz = floatOf(t, "rz", 0.0f);
        player.weaponScale = floatOf(t, "scale", 1.0f);
        player.weaponBone = nameOf(t, "bone");
        player.hasWeaponTransform = true;
        // Leaves before the top-level scales are read. The transform brought its own scale, and
        // "weapon_scale" or "scale" in the same record must not overwrite it.
        return;
    }
    // Reached only without a transform in this record. The nested defaults give the order
    // weapon_scale, scale, current value: with weapon_scale absent and scale 1.5 the result is
    // 1.5. Position and rotation from an earlier transform stay.
    const json* weaponScale = f.has(kWeaponScale);
    const json* scale = f.has(kScale);
    if (weaponScale || scale)
        player.weaponScale = narrow(jsonNumberAt(weaponScale, jsonNumberAt(scale, player.weaponScale)));
}

}  // namespace

// Entry for callers that hold only the message. applyPlayer skips it and hands its own
// PlayerFields to applyWeaponVisual, which saves a second walk over the record.
void parseWeaponVisual(RemotePlayer& player, const json& message) { applyWeaponVisual(player, playerFields(message)); }

// Puts a copy of the message in events for the screen. When a message is too deep only this copy
// is dropped; what the handler changes in the world still happens.
void ArenaWorld::queueEvent(const json& message) {
    // poll already refuses deeper texts; this keeps direct callers from a deep copy.
    if (jsonDeeperThan(message, kMaxEventDepth)) return;
    // Has to be a copy: the message belongs to the caller, and readText lets it go as soon as it
    // has been applied.
    events.push_back(message);
}

// Merges a record into the player's entry. Absent or null fields mostly keep their old value,
// which is what lets short messages such as hp_sync share this path with full states.
void ArenaWorld::applyPlayer(const json& record, int64_t ownUserId) {
    const PlayerFields f = playerFields(record);
    const int64_t id = toInt64(jsonNumberAt(f.member[kId], 0.0), 0);
    // Checked before players[id], which would create an entry: a bad id leaves no empty player
    // behind, and the user's own echo never appears among the remote players.
    if (id <= 0 || id == ownUserId) return;
    RemotePlayer& p = players[id];
    p.id = id;

    if (const json* v = f.has(kName)) assignMsgBounded(p.name, v, kMaxNameBytes);
    if (const json* v = f.has(kTitle)) assignMsgBounded(p.title, v, kMaxNameBytes);
    if (const json* v = f.has(kChar)) assignMsgBounded(p.character, v, kMaxNameBytes);
    if (const json* v = f.has(kNameColor)) assignMsgBounded(p.nameColor, v, kMaxNameBytes);
    if (const json* v = f.has(kLevel)) p.level = toInt32(jsonNumberAt(v, p.level), p.level);
    // Held to 1..3: a 0 becomes 1 and a 7 becomes 3.
    if (const json* v = f.has(kTrainingTier))
        p.trainingTier = std::clamp(toInt32(jsonNumberAt(v, p.trainingTier), p.trainingTier), 1, 3);
    if (const json* v = f.has(kClanId)) p.clanId = toInt64(jsonNumberAt(v, 0.0), p.clanId);
    float x = 0.0f;
    float z = 0.0f;
    const json* xAt = f.has(kX);
    const json* zAt = f.has(kZ);
    // The position changes only as a pair. Both values go into locals first, so a missing x or an
    // infinite z leaves the old target whole instead of mixing new and old coordinates.
    if (xAt && zAt && finiteFloatAt(xAt, p.targetX, x) && finiteFloatAt(zAt, p.targetZ, z)) {
        p.targetX = x;
        p.targetZ = z;
        // Measured from where the player is drawn, not from the previous target, and compared
        // squared: an offset of (10, 5) gives 125 and slides, (12, 1) gives 145 and is placed at
        // once.
        const float dx = p.targetX - p.x;
        const float dz = p.targetZ - p.z;
        // A jump of more than 12 units is shown at once, not slid across the arena.
        if (!p.hasPosition || dx * dx + dz * dz > 144.0f) {
            p.x = p.targetX;
            p.z = p.targetZ;
        }
        // Set after the test above, which needs the old value to recognise a first position.
        p.hasPosition = true;
    }
    float ry = 0.0f;
    if (const json* v = f.has(kRy); v && finiteFloatAt(v, p.ry, ry)) p.ry = ry;
    // Accepts a real JSON boolean only; 0, 1 or "true" leave the flag alone. The type check also
    // rules out null, so member is enough here.
    if (const json* moving = f.member[kIsMoving]; moving && moving->is_boolean()) p.isMoving = moving->get<bool>();
    // "act" counts only when "anim" is absent or null. buildState sends both with the same word.
    if (const json* v = f.has(kAnim))
        assignMsgBounded(p.anim, v, kMaxNameBytes);
    else if (const json* act = f.has(kAct))
        assignMsgBounded(p.anim, act, kMaxNameBytes);
    double hp = 0.0;
    if (const json* v = f.has(kHp); v && finiteNumberAt(v, p.hp, hp)) {
        // Works on the old HP, so it must run before p.hp is overwritten. Falling from 100 to 87.4
        // queues an hp_delta with dmg 12, the floor of 12.6. The first HP heard of a player, a
        // gain and a drop of 0.5 or less queue nothing.
        if (p.hpKnown && p.hp - hp > 0.5) {
            json delta = json::object();
            delta["t"] = "hp_delta";
            delta["id"] = id;
            delta["dmg"] = std::floor(p.hp - hp);
            events.push_back(std::move(delta));
        }
        p.hp = hp;
        p.hpKnown = true;
    }
    double maxHp = 0.0;
    if (const json* v = f.has(kMax); v && finiteNumberAt(v, p.maxHp, maxHp)) p.maxHp = maxHp;
    // Uses the fields already found. The record's "t" is among them, which is how "name" is kept
    // apart from a weapon path.
    applyWeaponVisual(p, f);
    // A 0 sets the same state as a transform_end message; buildState sends 0 for a player who is
    // not transformed. An absent field leaves the time as it was.
    if (const json* v = f.has(kTransformedUntil))
        p.transformedUntil = toInt64(jsonNumberAt(v, 0.0), p.transformedUntil);
    if (const json* v = f.has(kSkillName)) assignMsgBounded(p.skillName, v, kMaxNameBytes);
    if (const json* v = f.has(kSkillActive)) p.skillActive = jsonBoolAt(v);
    if (const json* v = f.has(kMapSafeActive)) p.mapSafeActive = jsonBoolAt(v);
}
// Creates or updates one creature. With snap, as object_sync and object_spawn call it, the
// creature is put on the spot; enemy_state passes false and moves only the target.
void ArenaWorld::applyEnemy(const json& record, bool snap) {
    const int32_t id = intOf(record, "id");
    if (id <= 0) return;
    // Must be asked before enemies[id], which creates the entry and would make the answer true
    // every time.
    const bool existed = enemies.contains(id);
    Enemy& e = enemies[id];
    e.id = id;
    // stream_out only marks a creature; the next record about it brings it back here.
    e.streamedOut = false;

    if (msgHas(record, "type")) e.type = nameOf(record, "type");
    if (msgHas(record, "name")) e.name = nameOf(record, "name");
    float x = 0.0f;
    float z = 0.0f;
    if (msgHas(record, "x") && msgHas(record, "z") && finiteFloat(record, "x", e.targetX, x) &&
        finiteFloat(record, "z", e.targetZ, z)) {
        e.targetX = x;
        e.targetZ = z;
        // A creature first heard of through enemy_state is placed as well, as it has no earlier
        // position of its own to move from.
        if (snap || !existed) {
            e.x = x;
            e.z = z;
        }
    }
    float ry = 0.0f;
    if (msgHas(record, "ry") && finiteFloat(record, "ry", e.ry, ry)) e.ry = ry;
    double value = 0.0;
    if (msgHas(record, "hp") && finiteNumber(record, "hp", e.hp, value)) e.hp = value;
    if (msgHas(record, "max") && finiteNumber(record, "max", e.max, value)) e.max = value;
    if (msgHas(record, "anim")) e.anim = nameOf(record, "anim");
    // An absent, empty or overlong path keeps the model already known.
    if (std::string path = pathOf(record, "model_path"); !path.empty()) e.modelPath = std::move(path);
    if (std::string scale = nameOf(record, "scale"); !scale.empty()) e.scaleText = std::move(scale);
    // Set by the value 1 alone; a 0, a 2 or an unreadable value clears the flag, and an absent
    // field leaves it. The two flags below work the same way.
    if (msgHas(record, "red_tint")) e.redTint = msgNumber(record, "red_tint", 0.0) == 1.0;
    if (msgHas(record, "elefant_new_file")) e.elefantNewFile = msgNumber(record, "elefant_new_file", 0.0) == 1.0;
    if (msgHas(record, "loewe_new_file")) e.loeweNewFile = msgNumber(record, "loewe_new_file", 0.0) == 1.0;
    float yaw = 0.0f;
    // The text test is needed because a missing field would read as the finite default 0.0 and
    // wrongly set hasYawOffset.
    if (!textOf(record, "model_yaw_offset").empty() && finiteFloat(record, "model_yaw_offset", 0.0f, yaw)) {
        e.yawOffset = yaw;
        e.hasYawOffset = true;
    }
    // enemy_level goes first; "level" is looked at only when the former is absent or null.
    const char* levelKey = msgHas(record, "enemy_level") ? "enemy_level" : msgHas(record, "level") ? "level" : nullptr;
    if (levelKey) {
        const int32_t level = toInt32(msgNumber(record, levelKey, e.level), e.level);
        // The lowest level is 1, so 0 and -3 both become 1.
        e.level = level < 2 ? 1 : level;
    }
    if (msgHas(record, "difficulty")) e.difficulty = nameOf(record, "difficulty");
}

// Changes the world according to the message's "t" and queues what the screen must act on.
// readText calls it before applyControlMessage sees the same message, so a type unknown here, such
// as linger_restore, can still be handled there.
void ArenaWorld::applyMessage(const json& message, int64_t ownUserId) {
    // Read in place: a "t" that is no text names no kind.
    if (!message.is_object()) return;
    const auto type = message.find("t");
    if (type == message.end() || !type->is_string()) return;
    // A reference into message, valid for the whole call; the notice case below prints it.
    const std::string& t = type->get_ref<const std::string&>();
    const auto found = kinds().find(t);
    if (found == kinds().end()) return;

    switch (found->second) {
    case Kind::QueueOnly:
        queueEvent(message);
        break;
    case Kind::Player:
        applyPlayer(message, ownUserId);
        break;
    case Kind::StatesBatch: {
        // Entries need no "t" of their own. applyPlayer checks each id, so the user's own entry in
        // a batch is passed over.
        const auto list = message.find("list");
        if (list != message.end() && list->is_array())
            for (const json& record : *list) applyPlayer(record, ownUserId);
        break;
    }
    case Kind::PlayerLeft: {
        const auto it = players.find(int64Of(message, "id"));
        if (it == players.end()) break;
        RemotePlayer& p = it->second;
        // maxHp above 0 shows that HP is known. Without that half, a player with hp at 0 only
        // because none was ever reported would stay behind as a corpse.
        if (p.maxHp > 0.0 && p.hp <= 0.0) {
            // Kept as a corpse until the screen has played its dead animation.
            p.departed = true;
            p.isMoving = false;
            p.anim = "dead";
        } else {
            players.erase(it);
        }
        break;
    }
    case Kind::PlayerDown: {
        const int64_t id = int64Of(message, "id");
        // The user's own fall changes nothing in players, but the message is still queued below,
        // as it is for a player not known here.
        if (id >= 1 && id != ownUserId) {
            if (const auto it = players.find(id); it != players.end()) {
                RemotePlayer& p = it->second;
                p.hp = 0.0;
                // Lifts an unknown maximum to 1 so that a later player_left passes its maxHp test
                // and keeps the corpse.
                if (p.maxHp <= 0.0) p.maxHp = 1.0;
                p.isMoving = false;
                p.anim = "dead";
            }
        }
        queueEvent(message);
        break;
    }
    case Kind::ObjectSync: {
        // A sync replaces both maps: whatever its lists leave out is gone. Coins and skill pickups
        // are not touched.
        enemies.clear();
        crates.clear();
        if (const auto list = message.find("enemies"); list != message.end() && list->is_array())
            for (const json& record : *list) applyEnemy(record, true);
        if (const auto list = message.find("crates"); list != message.end() && list->is_array()) {
            for (const json& record : *list) {
                const int32_t id = intOf(record, "id");
                if (id <= 0) continue;
                // Overwrites the whole entry, so a missing number becomes 0, and of two records
                // with the same id the later one counts.
                crates[id] = Crate{id, floatOf(record, "x", 0.0f), floatOf(record, "z", 0.0f),
                                   msgNumber(record, "hp", 0.0), msgNumber(record, "max", 0.0)};
            }
        }
        expectedTotalEnemies = intOf(message, "expected_total_enemies");
        expectedTotalCrates = intOf(message, "expected_total_crates");
        break;
    }
    case Kind::ObjectSpawn:
        // A missing kind counts as "enemy" here; any other kind is ignored. object_destroyed reads
        // a missing kind the other way, as a crate.
        if (msgString(message, "kind", "enemy") == "enemy") {
            applyEnemy(message, true);
            queueEvent(message);
        }
        break;
    case Kind::ObjectDestroyed: {
        const double id = msgNumber(message, "id", 0.0);
        if (textOf(message, "kind") == "enemy") {
            const auto it = enemies.find(toInt32(id, 0));
            // With no creature to take a position from, the message goes to the screen with
            // whatever coordinates it brought.
            if (it == enemies.end()) {
                queueEvent(message);
                break;
            }
            // The effect belongs where the player saw the creature, not where the server had it.
            if (!jsonDeeperThan(message, kMaxEventDepth)) {
                // message is const, so the position is replaced in a copy, and only after the
                // depth check that queueEvent would otherwise make.
                json copy = message;
                copy["x"] = static_cast<double>(it->second.x);
                copy["z"] = static_cast<double>(it->second.z);
                events.push_back(std::move(copy));
            }
            // Comes last because the lines above still read the position through it.
            enemies.erase(it);
        } else {
            // Everything that is not "enemy" ends here, a missing kind included. An unknown id
            // erases nothing, and nothing is queued.
            crates.erase(toInt32(id, 0));
        }
        break;
    }
    case Kind::EnemyState:
        if (const auto list = message.find("list"); list != message.end() && list->is_array())
            for (const json& record : *list) applyEnemy(record, false);
        break;
    case Kind::EnemyDamage:
        if (const auto it = enemies.find(intOf(message, "id")); it != enemies.end()) {
            double value = 0.0;
            // Without "hp" in the message the current value is read back, so the HP stays as it
            // is.
            if (finiteNumber(message, "hp", it->second.hp, value)) it->second.hp = value;
            if (finiteNumber(message, "max", it->second.max, value)) it->second.max = value;
        }
        queueEvent(message);
        break;
    case Kind::CrateDamage:
        if (const auto it = crates.find(intOf(message, "id")); it != crates.end()) {
            double value = 0.0;
            if (finiteNumber(message, "hp", it->second.hp, value)) it->second.hp = value;
            if (finiteNumber(message, "max", it->second.max, value)) it->second.max = value;
        }
        break;
    case Kind::CrateDestroy: {
        const int32_t id = intOf(message, "id");
        // The message's coordinates serve only when the crate is not known here; a known crate's
        // own position replaces them below.
        float x = floatOf(message, "x", 0.0f);
        float z = floatOf(message, "z", 0.0f);
        if (const auto it = crates.find(id); it != crates.end()) {
            // Drops land where the crate stood for this client.
            x = it->second.x;
            z = it->second.z;
            crates.erase(it);
        }
        // A resync keeps the drops already placed.
        if (msgNumber(message, "resync", 0.0) == 0.0) {
            // Clears the coin and pickups of this crate id before the new drop is placed, so a
            // drop left over from its last destruction neither stays nor blocks the new one.
            coins.erase(id);
            removeCratePickups(id);
        }
        if (id <= 0) break;
        const std::string drop = textOf(message, "drop_type");
        if (isCoinKind(drop)) {
            // Can be true only in a resync, since otherwise the coin was erased above. The coin
            // already lying there is then kept with its position and kind.
            if (!coins.contains(id)) {
                Coin coin;
                coin.crateId = id;
                coin.x = x;
                coin.z = z;
                coin.kind = drop;
                coins.emplace(id, std::move(coin));
            }
        } else if (const std::string skill = nameOf(message, "skill_name"); !skill.empty()) {
            // Reached only when drop_type names no coin, so one message places a coin or a skill
            // pickup, not both. The scale matches skill_spawn's default.
            spawnSkillPickup(id, textOf(message, "pickup_uid"), x, z, skill, 1.85f);
        }
        break;
    }
    case Kind::SkillSpawn: {
        float scale = floatOf(message, "scale", 1.85f);
        // Written as a negated >= so that a NaN also takes the default. A scale below 0.6 is
        // replaced, not raised to the limit: 0.5 becomes 1.85.
        if (!(scale >= 0.6f)) scale = 1.85f;
        // Fallback for the next line: the pickup is called by "name", else by "skill_name", else
        // by this fixed text.
        const std::string fallback = msgBoundedString(message, "skill_name", "Spezialfähigkeit", kMaxNameBytes);
        const std::string name = msgBoundedString(message, "name", fallback, kMaxNameBytes);
        spawnSkillPickup(intOf(message, "id"), textOf(message, "pickup_uid"), floatOf(message, "x", 0.0f),
                         floatOf(message, "z", 0.0f), name, scale);
        break;
    }
    case Kind::SkillTaken: {
        const int32_t id = intOf(message, "id");
        const std::string uid = textOf(message, "pickup_uid");
        // Without a uid an id of 0 must find nothing, not every pickup that has no crate.
        std::erase_if(skillPickups, [&](const auto& entry) {
            // A given uid decides alone and the id is ignored. Matching by crate id can remove
            // several pickups at once.
            return uid.empty() ? id > 0 && entry.second.crateId == id : entry.second.uid == uid;
        });
        break;
    }
    case Kind::CrateRespawn: {
        const int32_t id = intOf(message, "id");
        if (id <= 0) break;
        // The maximum falls back to this value: with neither field the crate gets 3 of 3, with
        // only hp 5 it gets 5 of 5.
        const double hp = msgNumber(message, "hp", 3.0);
        crates[id] = Crate{id, floatOf(message, "x", 0.0f), floatOf(message, "z", 0.0f), hp,
                           msgNumber(message, "max", hp)};
        break;
    }
    case Kind::ArenaCoins:
        if (const auto list = message.find("coins"); list != message.end() && list->is_array()) {
            for (const json& c : *list) {
                const int32_t id = intOf(c, "id");
                const std::string drop = textOf(c, "drop_type");
                // The list only adds. A coin already known keeps its place and kind, and one
                // missing from the list is not removed.
                if (id <= 0 || !isCoinKind(drop) || coins.contains(id)) continue;
                Coin coin;
                coin.crateId = id;
                coin.x = floatOf(c, "x", 0.0f);
                coin.z = floatOf(c, "z", 0.0f);
                coin.kind = drop;
                coins.emplace(id, std::move(coin));
            }
        }
        break;
    case Kind::CoinPickup:
        coins.erase(intOf(message, "crate_id"));
        break;
    case Kind::CoinPickupCredit:
        // The credit removes the coin too, so it does not matter whether coin_pickup came before,
        // comes later or not at all; erasing twice does nothing.
        coins.erase(intOf(message, "crate_id"));
        logInfo("Münze eingesammelt: Kiste " + nameOf(message, "crate_id") + " (" + nameOf(message, "type") + ")");
        queueEvent(message);
        break;
    case Kind::ChatClear:
        // Lines marked as system stay; only what players wrote is cleared.
        std::erase_if(chatLines, [](const ChatLine& line) { return !line.system; });
        queueEvent(message);
        break;
    case Kind::WeaponVisual: {
        const int64_t id = int64Of(message, "id");
        if (id <= 0 || id == ownUserId) break;
        // Creates the entry if needed, so a look that arrives before the player's first state is
        // not lost. applyPlayer fills in the rest later.
        RemotePlayer& p = players[id];
        p.id = id;
        parseWeaponVisual(p, message);
        break;
    }
    case Kind::TransformEnd:
        if (const auto it = players.find(int64Of(message, "id")); it != players.end()) it->second.transformedUntil = 0;
        break;
    case Kind::ServerNotice:
        logInfo("Arena-Server: " + t + (msgHas(message, "kind") ? " " + nameOf(message, "kind") : std::string()));
        break;
    case Kind::StreamOut:
        // Players are erased outright and come back with their next record, while creatures stay
        // in the map and are only marked until applyEnemy clears the mark. List entries that are
        // not JSON numbers are skipped.
        if (const auto list = message.find("players"); list != message.end() && list->is_array())
            for (const json& id : *list)
                if (id.is_number()) players.erase(toInt64(id.get<double>(), 0));
        if (const auto list = message.find("enemies"); list != message.end() && list->is_array())
            for (const json& id : *list)
                if (id.is_number())
                    if (const auto it = enemies.find(toInt32(id.get<double>(), 0)); it != enemies.end())
                        it->second.streamedOut = true;
        break;
    case Kind::Chat: {
        const std::string msgId = msgBoundedString(message, "msg_id", std::string(), kMaxLineBytes);
        // A line without a msg_id cannot be recognised as a repeat and is always added.
        if (!msgId.empty()) {
            if (std::find(seenChatIds.begin(), seenChatIds.end(), msgId) != seenChatIds.end()) break;
            // The oldest ids drop out first, so a repeat is caught only while its id is among the
            // last kMaxSeenChatIds.
            seenChatIds.push_back(msgId);
            while (seenChatIds.size() > kMaxSeenChatIds) seenChatIds.pop_front();
        }
        ChatLine line;
        line.name = msgBoundedString(message, "name", "Spieler", kMaxNameBytes);
        line.text = msgBoundedString(message, "text", std::string(), kMaxLineBytes);
        line.nameColor = nameOf(message, "name_color");
        line.senderId = int64Of(message, "id");
        // A missing or unreadable id also reads as 0, so such a line counts as a system line and
        // survives chat_clear.
        line.system = line.senderId == 0;
        line.scope = msgBoundedString(message, "scope", "world", kMaxNameBytes);
        // Leaves exactly three scopes; an unknown word is treated as world chat.
        if (line.scope != "clan" && line.scope != "pn") line.scope = "world";
        line.clanId = int64Of(message, "clan_id");
        // A NaN is not 0, so it counts as bold too.
        line.bold = msgNumber(message, "bold", 0.0) != 0.0 || textOf(message, "bold") == "true";
        addChatLine(std::move(line));
        break;
    }
    case Kind::SystemNotice: {
        ChatLine line;
        line.name = "System";
        line.text = msgBoundedString(message, "text", std::string(), kMaxLineBytes);
        // Set by hand, as this message has no sender id to derive it from.
        line.system = true;
        addChatLine(std::move(line));
        break;
    }
    case Kind::KillFeed: {
        const std::string killer = nameOf(message, "killer_name");
        const std::string target = nameOf(message, "target_name");
        // Without a killer's name the line says only that the target fell. The oldest lines are
        // dropped once kMaxKillFeed is passed.
        killFeed.push_back(killer.empty() ? target + " ist gefallen" : killer + "  \u2694  " + target);
        while (killFeed.size() > kMaxKillFeed) killFeed.pop_front();
        break;
    }
    case Kind::JoinDenied:
        // Takes "message", else "reason", else the fixed text. linkEndedForGood stops reconnecting
        // as soon as this text is not empty, so the last default also makes a refusal without
        // words count.
        joinDeniedText = msgBoundedString(message, "message",
                                          msgBoundedString(message, "reason", "Join abgelehnt.", kMaxLineBytes),
                                          kMaxLineBytes);
        logWarn("join_denied: " + joinDeniedText);
        break;
    case Kind::SessionEnd:
        // Same order of fallbacks as for join_denied, and a non-empty text likewise ends
        // reconnecting.
        sessionEndText = msgBoundedString(message, "message",
                                          msgBoundedString(message, "reason", "Arena-Sitzung beendet.", kMaxLineBytes),
                                          kMaxLineBytes);
        break;
    case Kind::ForceLogout:
        // Not taken back here; linkEndedForGood reads it to stop reconnecting.
        forceLogout = true;
        break;
    case Kind::ArenaCurrent:
        // The same message then reaches applyControlMessage, which passes it to applyPotionRanges.
        currentArenaId = intOf(message, "id");
        break;
    case Kind::NextArenaHint:
        // A missing id sets the hint to 0.
        nextArenaHint = intOf(message, "id");
        break;
    }
}
