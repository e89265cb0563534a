// Link upkeep and the messages that tell the arena server who the player is and
// where it stands: reconnecting, join, state, keep-alive, the control messages
// the screen handles itself and the special skill's reservation.
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "config/Log.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/JsonReaders.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using nlohmann::json;

constexpr double kReconnectDelay = 3.0;
constexpr double kPingPeriod = 5.0;
constexpr double kMovingStatePeriod = 0.066;
constexpr float kBirdDecorRadius = 5.5f;
constexpr ImU32 kRefusalColour = 0xFF44AAFF;

const char* const kLinkLostText = "Verbindung zum Arena-Server getrennt \xE2\x80\x94 neuer Versuch ...";

// Ids are read as doubles: a float would merge user ids above 2^24.
int64_t idOf(const json& message, const char* key) { return toInt64(jsonNumber(message, key, 0.0), 0); }

bool successFlag(const json& message) {
    return jsonBool(message, "success") || jsonNumber(message, "success", 0.0) != 0.0;
}

// A join refusal, the end of the session, a forced logout, a switch or a started
// leave: no reconnection from here on.
bool linkEndedForGood(const ArenaScreen& s) {
    return !s.world.joinDeniedText.empty() || !s.world.sessionEndText.empty() || s.world.forceLogout || s.switching ||
           s.leaveFinishing;
}

}  // namespace

void ArenaScreen::handleSocket() {
    const double now = arenaNow();

    // The state before the opened flag: the link sets the flag first, so a
    // state that reads open comes with its opening in this same frame, never
    // in a later one (which would reset the world and join a second time).
    const int32_t state = socket.state.load();
    if (socket.takeConnected()) {
        const double hp = world.localHp;
        const double max = world.localMaxHp;
        joined = false;
        // The server sends the world again; the last one stays drawn until the link is back.
        world.reset();
        slowFactor = 1.0f;
        slowUntil = 0.0;
        birds.clear();
        birdTriggers.clear();
        if (max > 0.0) {
            world.localMaxHp = max;
            world.localHp = std::max(hp, 0.0);
            lastKnownHp = world.localHp;
        } else {
            initLocalHp();
        }
    }

    if (state == ArenaSocket::Open) {
        if (!joined && levelLoaded) {
            if (!spawned) spawnLocalPlayer();
            sendJoin();
            sendState(false, true);
            statusText.clear();
        }
    } else if (state == ArenaSocket::Closed || state == ArenaSocket::Error) {
        if (!linkEndedForGood(*this)) {
            if (reconnectAt <= 0.0) {
                reconnectAt = now + kReconnectDelay;
                statusText = kLinkLostText;
            } else if (now >= reconnectAt) {
                reconnectAt = 0.0;
                joined = false;
                closeLink();
                socket.connect(app->config.arena_ws_url);
            }
        }
    }

    // Each text is parsed, applied and freed before the next, as it came.
    socket.takeTexts(kMaxMessagesPerFrame, socketTexts);
    for (const std::string& received : socketTexts) readText(received);

    socketTexts.clear();

    // A refusal that came with the close in one frame was read after the
    // reconnection was armed: the visit is over, so is the waiting for the link.
    if (linkEndedForGood(*this)) {
        reconnectAt = 0.0;
        if (statusText == kLinkLostText) statusText.clear();
    }

    if (socket.state.load() == ArenaSocket::Open && now - lastPingAt > kPingPeriod) {
        socket.send(json{{"t", "client_ping"}});
        lastPingAt = now;
    }
}

void ArenaScreen::readText(const std::string& text) {
    const json message = ArenaSocket::parseMessage(text);
    if (!message.is_object()) return;
    world.applyMessage(message, app->session.user_id);
    applyControlMessage(message);
}

// The messages the screen handles itself, besides what the world makes of them.
void ArenaScreen::applyControlMessage(const json& message) {
    const SessionState& session = app->session;
    // Most messages are states: the type is looked at without copying it.
    const auto type = message.find("t");
    if (type == message.end() || !type->is_string()) return;
    const std::string& t = type->get_ref<const std::string&>();
    if (t == "state") return;
    if (t == "linger_restore") {
        if (jsonFloat(message, "dead", 0.0f) != 0.0f) return;
        if (message.contains("hp") && jsonFloat(message, "hp", 1.0f) <= 0.0f) return;
        if (jsonFloat(message, "have_pos", 0.0f) != 0.0f) {
            const float x = jsonFloat(message, "x", playerX);
            const float z = jsonFloat(message, "z", playerZ);
            if (std::isfinite(x) && std::isfinite(z)) {
                playerX = x;
                playerZ = z;
            }
        }
    } else if (t == "admin_teleport") {
        const float x = jsonFloat(message, "x", playerX);
        const float z = jsonFloat(message, "z", playerZ);
        if (std::isfinite(x) && std::isfinite(z)) {
            playerX = x;
            playerZ = z;
            sendState(false, true);
        }
    } else if (t == "skill_try_use_result") {
        const std::string id = jsonText(message, "request_id");
        if (id.empty()) return;
        if (id != skillRequestId) {
            onStaleSkillResult(id, successFlag(message));
            return;
        }
        skillRequestId.clear();
        skillRequestDeadline = 0.0;
        const int32_t uses = std::clamp(toInt32(jsonFloat(message, "uses_remaining", 0.0f), 0), 0, 3);
        if (successFlag(message)) {
            // The request stays pending until the booking's answer.
            post("gameloop.php",
                 {{"action", "skill_try_use"},
                  {"skill_name", skillName},
                  {"go_skill_reserved", true},
                  {"go_uses_remaining", uses}},
                 [this, uses, id](const json& reply, const HttpResponse&) { onSkillUseReply(reply, uses, id); });
        } else {
            skillRequestPending = false;
            std::string text = jsonText(message, "message");
            if (text.empty()) text = "Keine Spezialf\xC3\xA4higkeit mehr verf\xC3\xBCgbar.";
            pushFloatingText({playerX, 0.0f, playerZ}, text, kRefusalColour, 18.0f, "", false);
        }
    } else if (t == "skill_use_state") {
        if (idOf(message, "id") != session.user_id) return;
        const int32_t uses = std::clamp(
            toInt32(jsonFloat(message, "uses_remaining", static_cast<float>(skillUsesLeft)), skillUsesLeft), 0, 3);
        // This message only ever lowers the count.
        if (uses < skillUsesLeft) skillUsesLeft = uses;
    } else if (t == "potion_ranges" || t == "arena_current") {
        applyPotionRanges(message);
    } else if (t == "ewige_macht_state") {
        applySlowStatus(message);
    } else if (t == "bird_swarm") {
        const int64_t id = idOf(message, "id");
        // The own swarm is already shown.
        if (id > 0 && id == session.user_id) return;
        float x = jsonFloat(message, "x", 0.0f);
        float z = jsonFloat(message, "z", 0.0f);
        if (!std::isfinite(x) || !std::isfinite(z)) return;
        float treeX = 0.0f;
        float treeZ = 0.0f;
        if (findDecorNear(x, z, kBirdDecorRadius, treeX, treeZ)) {
            x = treeX;
            z = treeZ;
        }
        triggerBirdSwarm(x, z, false);
    }
}

json ArenaScreen::buildJoin() const {
    const SessionState& session = app->session;
    double hp = 0.0;
    double max = 0.0;
    currentHpAndMax(hp, max);
    json join = json::object();
    join["t"] = "join";
    join["arena"] = session.arena_id;
    join["name"] = session.player_name.empty() ? session.username : session.player_name;
    join["login_name"] = session.username;
    join["title"] = "";
    join["user_id"] = session.user_id;
    join["character_id"] = session.character_id;
    join["clan_id"] = session.clan_id;
    join["char"] = session.character_name.empty() ? std::string("versus") : session.character_name;
    join["level"] = session.level;
    join["training_tier"] = std::clamp(session.training_tier, 1, 3);
    const int64_t maxHp = toInt64(std::floor(max), 0);
    if (maxHp > 0) join["player_max_hp"] = maxHp;
    if (!session.ws_join_token.empty()) join["ws_token"] = session.ws_join_token;
    if (!arenaName.empty()) join["arena_display_name"] = arenaName;
    return join;
}

void ArenaScreen::sendJoin() {
    socket.send(buildJoin());
    joined = true;
    logInfo("WS join gesendet (Arena=" + std::to_string(app->session.arena_id) + ")");
}

json ArenaScreen::buildState(bool moving) const {
    double hp = 0.0;
    double max = 0.0;
    currentHpAndMax(hp, max);
    const char* act = localAttacking ? "attack" : (moving ? "walk" : "idle");
    const json dust = activeAlloyHits > 0 && !activeAlloyType.empty() ? json(activeAlloyType) : json(nullptr);
    std::string currentSkill;
    if (skillActive) {
        if (!activeSkillName.empty())
            currentSkill = activeSkillName;
        else if (!pickupSkillName.empty())
            currentSkill = pickupSkillName;
        else
            currentSkill = skillName;
    }
    json state = json::object();
    state["t"] = "state";
    state["x"] = playerX;
    state["z"] = playerZ;
    state["ry"] = playerYaw;
    state["isMoving"] = moving;
    state["arena"] = app->session.arena_id;
    state["act"] = act;
    state["anim"] = act;
    state["dust"] = dust;
    state["skill_name"] = currentSkill;
    state["skill_active"] = skillActive;
    state["skill_roll"] = activeSkillName;
    state["map_safe_active"] = safeZoneActive && isInSafeZone(playerX, playerZ);
    state["transformed_until"] = isTransformed() ? transformUntilMs : int64_t{0};
    appendWeaponVisual(state);
    state["hp"] = toInt64(std::floor(std::max(hp, 0.0)), 0);
    state["max"] = toInt64(std::floor(std::max(max, 1.0)), 1);
    return state;
}

void ArenaScreen::sendState(bool moving, bool force) {
    if (socket.state.load() != ArenaSocket::Open || !joined || !spawned) return;
    const double now = arenaNow();
    if (!force) {
        if (moving && now - lastStateAt < kMovingStatePeriod) return;
        // One standing state follows a run of moving ones; standing still sends nothing.
        if (!moving && !lastStateMoving) return;
    }
    socket.send(buildState(moving));
    lastStateAt = now;
    lastStateMoving = moving;
}

void ArenaScreen::initLocalHp() {
    if (world.localMaxHp > 0.0 || protectionMax <= 0) return;
    world.localMaxHp = protectionMax;
    world.localHp = std::clamp(protectionCur, 0, protectionMax);
    if (lastKnownHp < 0.0) lastKnownHp = world.localHp;
}

void ArenaScreen::currentHpAndMax(double& hp, double& max) const {
    if (world.localMaxHp > 0.0) {
        max = world.localMaxHp;
        hp = std::clamp(world.localHp, 0.0, max);
        return;
    }
    if (protectionMax > 0) {
        max = protectionMax;
        hp = std::clamp(protectionCur, 0, protectionMax);
    } else {
        max = 100.0;
        hp = 100.0;
    }
}

void ArenaScreen::checkSkillTimeout(float dt) {
    const double now = arenaNow();
    if (skillRequestDeadline > 0.0 && now >= skillRequestDeadline) abandonSkillRequest();

    // Counted by frame time, not by the clock.
    if (!skillActive) {
        if (skillCooldownLeft > 0.0) skillCooldownLeft = std::max(0.0, skillCooldownLeft - dt);
        return;
    }
    skillActiveLeft -= dt;
    if (skillActiveLeft > 0.0) return;
    skillActiveLeft = 0.0;
    skillActive = false;
    activeSkillName.clear();
    if (pickupSkillActive) {
        // A pickup skill leaves no cool-down.
        pickupSkillActive = false;
        pickupSkillName.clear();
    } else {
        skillCooldownLeft = skillCooldown;
    }
    sendState(false, true);
}
