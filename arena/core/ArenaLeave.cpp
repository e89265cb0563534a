// The arena list, switching to another arena, leaving and death.
//
// [SECTION] The list
// [SECTION] Switch lock and switch requests
// [SECTION] The soft switch
// [SECTION] The password answer
// [SECTION] Leaving
// [SECTION] The watch of every frame
// [SECTION] The session end
// [SECTION] Lost SP
#include "arena/core/ArenaScreen.h"

#include "app/App.h"
#include "config/Log.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaList.h"
#include "arena/core/JsonReaders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

using nlohmann::json;

constexpr double kLeaveAfterDeath = 3.0;
constexpr double kCombatLeaveGuard = 2.0;
constexpr double kHitThreshold = 0.5;
constexpr double kDefaultDeathClip = 1.6;
constexpr double kShortestDeathClip = 0.8;
constexpr double kLostSpPollGap = 0.7;
constexpr int32_t kMaxLostSpPolls = 8;
constexpr int32_t kMaxSaveRetries = 5;
constexpr std::size_t kLoggedSaveReplyBytes = 200;
// A list reply of more arenas than this keeps only the first ones: enough for
// any server, and the window filters the whole list in every frame.
constexpr std::size_t kMaxListedArenas = 10000;

const char* const kInCombatNotice =
    "Im Kampf \xE2\x80\x94 Verlassen erst 2 Sek. nach dem letzten Treffer m\xC3\xB6glich";

bool accepted(const HttpResponse& response, const json& reply) {
    return response.error.empty() && response.status >= 200 && response.status <= 299 && jsonBool(reply, "success");
}

std::string decimal(double seconds) { return std::to_string(toInt64(std::ceil(seconds), 0)); }

void wipe(char (&buffer)[64]) { std::memset(buffer, 0, sizeof buffer); }

// A player who is leaving or dead stays until the session end is booked: a
// switch then would book the session twice or skip the death's bookings.
bool leavingOrDead(const ArenaScreen& s) { return s.leavePending || s.leaveFinishing || s.dead; }

// What the session end books, built once and shared by its retries.
struct SessionEnd {
    json body;
    ArenaSessionTotals booked;  // the totals the body was built from
    int32_t current = 0;
    int32_t maximum = 0;
    int32_t saveRetries = 0;
};

// Takes what the accepted session end booked out of the totals: credits that
// came in while it was retried stay for the next session end.
void subtractBooked(ArenaSessionTotals& totals, const ArenaSessionTotals& booked) {
    // In 64 bits: a counter the server set may lie anywhere in int32.
    const auto fewer = [](int32_t now, int32_t was) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{now} - was, 0, INT32_MAX));
    };
    const auto less = [](double now, double was) { return std::max(now - was, 0.0); };
    totals.kills = fewer(totals.kills, booked.kills);
    totals.crates = fewer(totals.crates, booked.crates);
    totals.sp = less(totals.sp, booked.sp);
    totals.silver = less(totals.silver, booked.silver);
    totals.gold = less(totals.gold, booked.gold);
    totals.jackpot = less(totals.jackpot, booked.jackpot);
    totals.teeth = fewer(totals.teeth, booked.teeth);
    totals.pigNoses = fewer(totals.pigNoses, booked.pigNoses);
    for (const std::string& key : booked.killKeys) totals.killKeys.erase(key);
    for (const std::string& key : booked.crateKeys) totals.crateKeys.erase(key);
}

void runSaveStep(ArenaScreen& s, const std::shared_ptr<SessionEnd>& end);

void runFinishStep(ArenaScreen& s, const std::shared_ptr<SessionEnd>& end) {
    ++s.finishAttempts;
    const double delay = std::min(1.0 + 0.4 * s.finishAttempts, 5.0);
    s.queueWayOut(
        "gameloop.php", end->body,
        [&s, end](const json& reply, const HttpResponse& response) {
            if (!accepted(response, reply)) {
                // The session's rewards must reach the server: no limit on the attempts.
                s.leaveStatusText = "Warte auf Speicher-Best\xC3\xA4tigung... (" + std::to_string(s.finishAttempts) + ")";
                runFinishStep(s, end);
                return;
            }
            s.leaveStatusText.clear();
            subtractBooked(s.app->session.arenaTotals, end->booked);
            s.endedKillKeys.insert(end->booked.killKeys.begin(), end->booked.killKeys.end());
            s.endedCrateKeys.insert(end->booked.crateKeys.begin(), end->booked.crateKeys.end());
            end->saveRetries = 0;
            runSaveStep(s, end);
        },
        delay);
}

void runSaveStep(ArenaScreen& s, const std::shared_ptr<SessionEnd>& end) {
    const double delay = end->saveRetries == 0 ? 0.0 : std::min(0.8 + 0.4 * end->saveRetries, 5.0);
    s.queueWayOut(
        "gameloop.php",
        {{"action", "save_protection"}, {"current_protection", end->current}, {"player_max_hp", end->maximum}},
        [&s, end](const json& reply, const HttpResponse& response) {
            logInfo("save_protection " + std::to_string(end->current) + " HTTP " + std::to_string(response.status) + " " +
                    reply.dump(-1, ' ', false, json::error_handler_t::replace).substr(0, kLoggedSaveReplyBytes));
            if (accepted(response, reply) || ++end->saveRetries > kMaxSaveRetries) {
                s.closeLink();
                s.app->requestScreen(ScreenId::MainFrame);
                return;
            }
            runSaveStep(s, end);
        },
        delay);
}

void applyArenaList(ArenaScreen& s, const json& reply, const HttpResponse& response) {
    s.arenaListLoading = false;
    s.arenaListAnswered = true;
    const auto arenas = reply.find("arenas");
    if (!jsonBool(reply, "success") || arenas == reply.end() || !arenas->is_array()) {
        s.arenaListStatus =
            jsonString(reply, "message", "Arena-Liste nicht ladbar (HTTP " + std::to_string(response.status) + ")");
        return;
    }
    SessionState& session = s.app->session;
    s.arenaListStatus.clear();
    s.arenaList.clear();
    s.holeArenaIds.clear();
    for (const json& element : *arenas) {
        if (s.arenaList.size() >= kMaxListedArenas) break;
        ArenaListEntry entry = readArenaListEntry(element);
        if (entry.id <= 0) continue;
        if (entry.id == session.arena_id && !entry.name.empty()) {
            s.arenaName = entry.name;
            session.arena_name = entry.name;
        }
        if (session.level >= entry.minLevel && entry.id != session.arena_id && !entry.passwordRequired)
            s.holeArenaIds.push_back(entry.id);
        s.arenaList.push_back(std::move(entry));
    }
    // Otherwise the selection stays an index, also one the new list no longer has.
    if (s.arenaListSelected < 0 && !s.arenaList.empty()) s.arenaListSelected = 0;
    s.checkHoleEntry();
}

}  // namespace

// ---- [SECTION] The list

void ArenaScreen::loadArenaList() {
    if (arenaListLoading) return;
    arenaListLoading = true;
    const SessionState& session = app->session;
    queueRequest("get_arena_list.php?current_arena=" + std::to_string(session.arena_id) +
                     "&player_level=" + std::to_string(session.level),
                 nullptr, [this](const json& reply, const HttpResponse& response) { applyArenaList(*this, reply, response); },
                 0.0);
}

// ---- [SECTION] Switch lock and switch requests

double ArenaScreen::switchLockRemaining() const {
    const double now = arenaNow();
    const double latest = std::max({lastFightHitAt, lastDamageTakenAt, lastHitDealtAt, lastCombatAt});
    double deadline = switchLockUntil;
    // The zone counted is the one the player stands in now.
    if (latest > 0.0)
        deadline = std::max(deadline, latest + (isInSafeZone(playerX, playerZ) ? switchDelaySafe : switchDelayFight));
    return deadline > now ? deadline - now : 0.0;
}

void ArenaScreen::armSwitchLock() {
    const double until = arenaNow() + std::max(switchDelayFight, 0.0);
    switchLockUntil = std::max(switchLockUntil, until);
    app->session.switchLockUntil = std::max(app->session.switchLockUntil, until);
}

void ArenaScreen::requestSwitch(const ArenaListEntry& target, const std::string& password) {
    // The password the level asks for belongs to the arena the player is in:
    // it starts no switch, so neither the lock nor a full arena refuses it.
    const bool entryPassword = entryPasswordRequired && !password.empty();
    if (!entryPassword && leavingOrDead(*this)) return;
    if (!entryPassword) {
        const double remaining = switchLockRemaining();
        if (remaining > 0.0) {
            arenaListStatus = "Wechsel erst in " + decimal(remaining) + "s m\xC3\xB6glich.";
            return;
        }
        if (target.playerCount >= target.maxPlayers) {
            arenaListStatus =
                "Diese Arena ist voll. Maximale Spielerzahl: " + std::to_string(target.maxPlayers) + ".";
            return;
        }
    }
    if (password.empty()) {
        if (target.passwordRequired) {
            passwordTarget = target;
            wipe(passwordInput);
            passwordError.clear();
            passwordDialogOpen = true;
            return;
        }
        arenaListOpen = false;
        if (!target.name.empty()) app->session.arena_name = target.name;
        armSwitchLock();
        softSwitchArena(target.id);
        return;
    }
    // One check at a time; the dialog offers no second one meanwhile.
    if (passwordCheck) return;
    passwordCheck = Http::postFormAsync(app->config.api_base + "arena_join_password_verify.php",
                                        {{"arena_id", std::to_string(target.id)}, {"password", password}});
    passwordCheckArenaId = target.id;
}

// ---- [SECTION] The soft switch

void ArenaScreen::softSwitchArena(int32_t arenaId) {
    if (switching || leavingOrDead(*this)) return;
    switching = true;
    statusText = "Arena-Wechsel ...";
    if (socket.state.load() == ArenaSocket::Open) {
        socket.send({{"t", "arena_switch"}});
        socket.send({{"t", "leave"}});
    }
    // Sends what is queued before the close frame; no reconnection while switching.
    closeLink();
    flushAlloyHits();

    int32_t current = protectionCur;
    int32_t maximum = protectionMax;
    if (world.localMaxHp > 0.0) {
        current = toInt32(std::max(world.localHp, 0.0), 0);
        maximum = toInt32(world.localMaxHp, 0);
    }
    queueWayOut(
        "gameloop.php",
        {{"action", "arena_switch_bundle"},
         {"current_arena_id", arenaId},
         {"current_protection", current},
         {"player_max_hp", maximum}},
        [this, arenaId](const json&, const HttpResponse&) {
            // The booking's answer is not examined: the token decides.
            queueWayOut(
                "arena_ws_join_token.php", {{"arena_id", arenaId}},
                [this, arenaId](const json& reply, const HttpResponse& response) {
                    if (jsonBool(reply, "ok") && reply.contains("ws_join_token")) {
                        // The App swaps the new screen in at the top of the next frame.
                        app->enterArena(arenaId, jsonString(reply, "ws_join_token", ""));
                        return;
                    }
                    switching = false;
                    holeTransferStarted = false;
                    app->session.exitPending = false;
                    statusText = jsonString(reply, "message",
                                            "Arena-Wechsel fehlgeschlagen (HTTP " + std::to_string(response.status) + ")");
                    // Back into the arena the player is still in.
                    joined = false;
                    reconnectAt = 0.0;
                    socket.connect(app->config.arena_ws_url);
                },
                0.0);
        },
        0.0);
}

// ---- [SECTION] The password answer

void ArenaScreen::applyPasswordReply(const HttpResponse& response) {
    const json reply = parseJsonObject(response.body, kMaxReplyDepth);
    if (!reply.is_object()) {
        passwordError = "Falsches Passwort.";
        return;
    }
    if (!jsonBool(reply, "success")) {
        passwordError = jsonString(reply, "message", "Falsches Passwort.");
        return;
    }
    passwordDialogOpen = false;
    wipe(passwordInput);
    if (entryPasswordRequired) {
        entryPasswordRequired = false;
        levelLoaded = false;
        levelError.clear();
        levelRequest = Http::getAsync(app->config.api_base + "get_level.php?league=" + std::to_string(app->session.arena_id));
        return;
    }
    if (leavingOrDead(*this)) return;
    arenaListOpen = false;
    if (!passwordTarget.name.empty()) app->session.arena_name = passwordTarget.name;
    armSwitchLock();
    softSwitchArena(passwordCheckArenaId);
}

// ---- [SECTION] Leaving

void ArenaScreen::requestLeave() {
    if (leaveFinishing || leavePending) return;
    const double now = arenaNow();
    if (world.localMaxHp > 0.0 && world.localHp <= 0.0) {
        dead = true;
    } else {
        dead = false;
        if (lastDamageTakenAt > 0.0 && now - lastDamageTakenAt < kCombatLeaveGuard) {
            noticeText = kInCombatNotice;
            noticeTime = now;
            return;
        }
    }
    moveTargetActive = false;
    leaveStatusText.clear();
    leavePending = true;
    if (dead) {
        leaveAt = now + kLeaveAfterDeath;
        beginDeathBook();
    } else {
        leaveAt = now + exitDelay;
    }
}

void ArenaScreen::cancelLeave() {
    if (!leaveFinishing && !dead) leavePending = false;
}

// ---- [SECTION] The watch of every frame

void ArenaScreen::watchLeaveAndDeath() {
    const double now = arenaNow();
    const SessionState& session = app->session;

    if (world.localMaxHp > 0.0 && lastKnownHp > 0.0 && lastKnownHp > world.localHp + kHitThreshold) {
        const int64_t lost = toInt64(std::floor(lastKnownHp - world.localHp), 0);
        if (lost > 0) showDamageNumber("self", lost, false, true);
        lastDamageTakenAt = now;
        lastCombatAt = now;
        const double until = now + (isInSafeZone(playerX, playerZ) ? switchDelaySafe : switchDelayFight);
        switchLockUntil = std::max(switchLockUntil, until);
        app->session.switchLockUntil = std::max(app->session.switchLockUntil, until);
    }
    lastKnownHp = world.localHp;

    if (!dead && !leaveFinishing && world.localMaxHp > 0.0 && world.localHp <= 0.0 && spawned) {
        // Killed during a voluntary countdown: the leave becomes a death, with
        // its dialog, its notices and its 3 s.
        leavePending = false;
        requestLeave();
    }

    if (dead && !deathNoticeSent) {
        if (deathStartedAt <= 0.0) deathStartedAt = now;
        double clip = kDefaultDeathClip;
        AnimModels& own = gladiatorAnimModels(session.character_name, session.training_tier, false);
        if (own.dead && own.dead->ready()) clip = std::max(static_cast<double>(own.dead->animationLength()), kShortestDeathClip);
        // A closed link holds the notice back until it is open again.
        if (now - deathStartedAt >= clip && socket.state.load() == ArenaSocket::Open) {
            deathNoticeSent = true;
            socket.send({{"t", "player_died"}, {"arena", session.arena_id}});
        }
    }

    for (auto it = world.players.begin(); it != world.players.end();) {
        RemotePlayer& player = it->second;
        if (player.maxHp > 0.0 && player.hp <= 0.0 && player.deadSince <= 0.0) player.deadSince = now;
        // Only a player who left while dead is kept, and only until the clip has played.
        if (player.departed && player.deadSince > 0.0) {
            double clip = kDefaultDeathClip;
            AnimModels& models = gladiatorAnimModels(player.character, player.trainingTier);
            if (models.dead && models.dead->ready())
                clip = std::max(static_cast<double>(models.dead->animationLength()), kShortestDeathClip);
            if (now >= player.deadSince + clip) {
                it = world.players.erase(it);
                continue;
            }
        }
        ++it;
    }

    if (!leavePending) return;
    if (dead) pollLostSp();
    if (leaveFinishing) return;
    if (!dead && lastDamageTakenAt > 0.0 && now - lastDamageTakenAt < kCombatLeaveGuard) {
        // A hit ends the countdown without a word.
        leavePending = false;
        return;
    }
    if (now >= leaveAt) finishLeave();
}

// ---- [SECTION] The session end

void ArenaScreen::finishLeave() {
    if (leaveFinishing) return;
    const auto atZeroHp = [this] { return world.localMaxHp > 0.0 && world.localHp <= 0.0; };
    // What the link received before this and no frame has read yet, read in
    // its order before anything is decided: its death makes this a death, its
    // credits belong to this visit's sums, not to the next one's.
    const bool diedBefore = dead || atZeroHp();
    readUnreadTexts();
    if (!diedBefore && atZeroHp()) {
        // As if a frame had read it: the leave becomes a death, with its 3 s.
        leavePending = false;
        requestLeave();
        return;
    }
    const bool byDeath = dead || atZeroHp();
    // The dialog and the death's notices follow what is booked.
    dead = byDeath;
    if (byDeath && !deathBooked) {
        // Tried again in the next frame; the booking settles after two answers at most.
        beginDeathBook();
        return;
    }
    leaveFinishing = true;
    if (!byDeath && socket.state.load() == ArenaSocket::Open) socket.send({{"t", "leave"}});
    flushAlloyHits();

    const ArenaSessionTotals& totals = app->session.arenaTotals;
    const double silver = sessionSilver(byDeath).total;
    auto end = std::make_shared<SessionEnd>();
    end->booked = totals;
    end->body = {{"action", "finish_arena_session"},
                 {"session_silver", silver},
                 {"session_gold", 0},
                 {"session_sp", totals.sp},
                 {"kills", totals.kills},
                 {"crates", totals.crates},
                 {"skip_kill_silver_bonus", byDeath},
                 {"leave_via_button", !byDeath},
                 {"exit_from_death", byDeath}};
    if (byDeath) {
        end->current = 0;
    } else {
        const double hp = world.localMaxHp > 0.0 ? world.localHp : static_cast<double>(protectionCur);
        end->current = std::max(toInt32(std::floor(hp), 1), 1);
    }
    end->maximum = world.localMaxHp > 0.0 ? toInt32(world.localMaxHp, 0) : protectionMax;
    if (end->maximum < 1) end->maximum = 100;

    if (byDeath) {
        runFinishStep(*this, end);
        return;
    }
    queueWayOut(
        "gameloop.php", {{"action", "mark_arena_exit_intent"}},
        [this, end](const json&, const HttpResponse&) { runFinishStep(*this, end); }, 0.0);
}

// ---- [SECTION] Lost SP

void ArenaScreen::pollLostSp() {
    if (!dead || !pvpDeath || lostSpPollInFlight) return;
    if (lostSpPolls >= kMaxLostSpPolls || (lostSp > 0.0001 && lostSpPolls > 0)) return;
    const double now = arenaNow();
    if (now < nextLostSpPollAt) return;
    lostSpPollInFlight = true;
    ++lostSpPolls;
    nextLostSpPollAt = now + kLostSpPollGap;
    const double before = spTotal;
    // Part of the death's way out: the dialog shows the loss within the death's
    // 3 s, never behind a burst of credits.
    queueWayOut(
        "gameloop.php", {{"action", "current_sp"}},
        [this, before](const json& reply, const HttpResponse&) {
            lostSpPollInFlight = false;
            if (!jsonBool(reply, "success") || !jsonHas(reply, "current_sp")) return;
            const double loss = std::max(before - jsonNumber(reply, "current_sp", 0.0), 0.0);
            if (std::isfinite(loss)) lostSp = std::max(lostSp, loss);
        },
        0.0)
        .diesWithScreen = true;  // only the dialog reads its answer
}
