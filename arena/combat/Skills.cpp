// The special skill: the Space key's request, the booking's reply, the start
// of a granted or picked-up skill, the reservation's time-out, and what a
// running skill does to hits, speed and the skill orb.
#include "arena/combat/CombatRules.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

using nlohmann::json;
using combat::kRefusalColour;
using combat::lowerAscii;

namespace {

constexpr double kSkillRequestTimeout = 1.8;
// Abandoned reservations remembered for a late answer; older ones are forgotten.
constexpr std::size_t kMaxAbandonedSkillRequests = 16;

// abilityIconPath and the skill factors recognise these entries by words in them, so a changed
// name must keep those words. The count must match the bounds in rollSkill, which include both
// ends.
const char* const kRolledSkills[] = {"Akute St\xC3\xA4rke", "Mutige Abwehr", "Intuitive Agilit\xC3\xA4t"};

std::string rollSkill(std::mt19937& engine) {
    return kRolledSkills[std::uniform_int_distribution<int>(0, 2)(engine)];
}

}  // namespace

// Runs through the reasons against using the skill, then sends a request. The skill does not start
// here but in applySkillActivation, once onSkillUseReply finds the use granted.
void ArenaScreen::activateSpecialSkill() {
    const glm::vec3 over{playerX, 0.0f, playerZ};
    // A maximum of zero means the health is not known yet, and that does not count as dead.
    const bool deadNow = world.localMaxHp > 0.0 && world.localHp <= 0.0;
    if (deadNow || skillRequestPending) return;
    if (!arenaStatusSet) {
        // Carried out once the entry's answer sets the status.
        skillAfterEntry = true;
        // An entry booking already under way is not started a second time.
        if (!entryBookingInFlight) markEntered();
        pushFloatingText(over, "Arena-Status wird gesetzt \xE2\x80\xA6", kRefusalColour, 18.0f, "", false);
        return;
    }
    if (skillName.empty()) {
        pushFloatingText(over, "Keine Spezialf\xC3\xA4higkeit bereit (Lager oder Pickup).", kRefusalColour, 18.0f, "",
                         false);
        return;
    }
    if (skillActive) return;
    if (skillCooldownLeft > 0.0) {
        pushFloatingText(over, "Skill-Cooldown: noch " + combat::wholeSecondsText(skillCooldownLeft) + "s",
                         kRefusalColour, 18.0f, "", false);
        return;
    }
    if (skillUsesLeft <= 0) {
        pushFloatingText(over, "Keine Spezialf\xC3\xA4higkeit bereit (Lager oder Pickup).", kRefusalColour, 18.0f, "",
                         false);
        return;
    }
    // Checked before the pending flag is set, because without a connection no answer could come to
    // clear it.
    if (socket.state.load() != ArenaSocket::Open) {
        pushFloatingText(over, "Arena-Server nicht verbunden.", kRefusalColour, 18.0f, "", false);
        return;
    }
    const double now = arenaNow();
    skillRequestPending = true;
    // The id is the clock in whole milliseconds, so 12.3456 gives "skill_12345". It ties an answer
    // or a rollback to this one request.
    skillRequestId = "skill_" + std::to_string(toInt64(std::floor(now * 1000.0), 0));
    skillRequestDeadline = now + kSkillRequestTimeout;
    socket.send({{"t", "skill_try_use"}, {"request_id", skillRequestId}, {"skill_name", skillName}});
}

void ArenaScreen::onSkillUseReply(const json& reply, int32_t serverUses, const std::string& requestId) {
    skillRequestPending = false;
    const auto success = reply.find("success");
    // Any value of success grants the use except false, zero and null, so a string does too. A
    // missing field refuses.
    const bool granted = success != reply.end() && !(success->is_boolean() && !success->get<bool>()) &&
                         !(success->is_number() && success->get<double>() == 0.0) && !success->is_null();
    if (granted) {
        const auto uses = reply.find("arena_uses_remaining");
        const auto cooldown = reply.find("skill_cooldown");
        // Fields missing from the reply fall back to the count passed in and to the cooldown
        // length already known.
        applySkillActivation(
            uses != reply.end() && uses->is_number() ? toInt32(uses->get<double>(), serverUses) : serverUses,
            cooldown != reply.end() && cooldown->is_number() ? cooldown->get<double>() : skillCooldown);
        return;
    }
    // The refused use is given back under its request id before the reason is shown.
    if (socket.state.load() == ArenaSocket::Open)
        socket.send({{"t", "skill_use_rollback"}, {"request_id", requestId}});
    const glm::vec3 over{playerX, 0.0f, playerZ};
    const auto remaining = reply.find("skill_cooldown_remaining");
    if (remaining != reply.end() && remaining->is_number() && remaining->get<double>() > 0.0 &&
        std::isfinite(remaining->get<double>())) {
        // A remaining cooldown in the reply overrides the local state: the skill is marked as not
        // running, so that skillOnCooldown and skillProgress show the wait.
        skillActive = false;
        skillActiveLeft = 0.0;
        skillCooldownLeft = remaining->get<double>();
        pushFloatingText(over, "Skill-Cooldown: noch " + combat::wholeSecondsText(skillCooldownLeft) + "s",
                         kRefusalColour, 18.0f, "", false);
        return;
    }
    const auto message = reply.find("message");
    pushFloatingText(over,
                     message != reply.end() && message->is_string() ? message->get<std::string>()
                                                                     : std::string("Spezialf\xC3\xA4higkeit nicht verf\xC3\xBCgbar."),
                     kRefusalColour, 18.0f, "", false);
}

// Starts the stored skill. The cooldown left is zero while it runs, and the length is merely
// remembered in skillCooldown.
void ArenaScreen::applySkillActivation(int32_t usesLeft, double cooldownSec) {
    skillUsesLeft = std::clamp(usesLeft, 0, 3);
    skillActive = true;
    skillActiveLeft = skillDuration;
    skillCooldownLeft = 0.0;
    // Zero, negative or non-finite lengths are ignored, since skillProgress divides by this value.
    if (cooldownSec > 0.0 && std::isfinite(cooldownSec)) skillCooldown = cooldownSec;
    activeSkillName.clear();
    // A skill with "ewige" in its name takes on one of the three rolled skills for this run. The
    // old roll is cleared first, otherwise it would still name the effect of an ordinary skill.
    if (lowerAscii(skillName).find("ewige") != std::string::npos) activeSkillName = rollSkill(skillRollEngine);
    pushFloatingText({playerX, 0.0f, playerZ},
                     activeSkillName.empty() ? skillName : skillName + ": " + activeSkillName, 0xFF70E0FF, 18.0f, "",
                     false);
    // Sent last, after the name and the running state have been set.
    sendState(false, true);
}

// Starts a picked-up skill at once, without a request. skillName and skillUsesLeft are left alone,
// so the stored skill stays available.
void ArenaScreen::applySkillPickup(const std::string& name) {
    pickupSkillName = name.empty() ? std::string("Spezialf\xC3\xA4higkeit") : name;
    skillActive = true;
    pickupSkillActive = true;
    // A duration under one second counts as not set, and 21 seconds are used instead.
    skillActiveLeft = skillDuration >= 1.0 ? skillDuration : 21.0;
    skillCooldownLeft = 0.0;
    activeSkillName.clear();
    if (lowerAscii(pickupSkillName).find("ewige") != std::string::npos)
        activeSkillName = rollSkill(pickupRollEngine);
    pushFloatingText({playerX, 0.0f, playerZ},
                     pickupSkillName + " (Pickup): sofort aktiv (" + combat::wholeSecondsText(skillActiveLeft) +
                         "s). Lager-Spezialf\xC3\xA4higkeit: Leertaste.",
                     0xFF88FF00, 18.0f, "", false);
    sendState(false, true);
}

// Gives up the open request. The id is moved out and the request state reset first, so a new
// request can start whether or not the rollback can be sent.
void ArenaScreen::abandonSkillRequest() {
    const std::string id = std::move(skillRequestId);
    skillRequestId.clear();
    skillRequestDeadline = 0.0;
    skillRequestPending = false;
    // The server may hold the use reserved: give it back, and remember the id
    // so that a grant arriving after all is given back too.
    if (!id.empty()) {
        if (socket.state.load() == ArenaSocket::Open)
            socket.send({{"t", "skill_use_rollback"}, {"request_id", id}});
        // With 16 ids held, the oldest makes room. Each call adds at most one, so testing for
        // equality is enough.
        if (abandonedSkillRequests.size() == kMaxAbandonedSkillRequests)
            abandonedSkillRequests.erase(abandonedSkillRequests.begin());
        abandonedSkillRequests.push_back(id);
    }
    pushFloatingText({playerX, 0.0f, playerZ}, "Arena-Server antwortet nicht.", kRefusalColour, 18.0f, "", false);
}

// Handles an answer to a request already given up. Unknown ids are ignored, and a known one is
// removed at once, so a repeated answer does not send a second rollback.
void ArenaScreen::onStaleSkillResult(const std::string& requestId, bool success) {
    const auto it = std::find(abandonedSkillRequests.begin(), abandonedSkillRequests.end(), requestId);
    if (it == abandonedSkillRequests.end()) return;
    abandonedSkillRequests.erase(it);
    if (success && socket.state.load() == ArenaSocket::Open)
        socket.send({{"t", "skill_use_rollback"}, {"request_id", requestId}});
}

bool ArenaScreen::skillOnCooldown() const { return !skillActive && skillCooldownLeft > 0.0; }

// The value runs opposite ways. While the skill runs it is the share left, so 14 of 21 seconds
// gives 0.67; during the cooldown it is the share already waited, so 15 of 60 seconds left gives
// 0.75. With neither, there is no value.
std::optional<double> ArenaScreen::skillProgress() const {
    if (skillActive && skillDuration > 0.0) return skillActiveLeft / skillDuration;
    if (!skillActive && skillCooldownLeft > 0.0 && skillCooldown > 0.0) return 1.0 - skillCooldownLeft / skillCooldown;
    return std::nullopt;
}

// Goes from the most specific name to the most general: the rolled skill, then the pickup or else
// the stored skill, then skillIcon, and last a fixed image, so the path is never empty.
std::string ArenaScreen::skillIconPath() const {
    if (skillActive && !activeSkillName.empty()) {
        std::string icon = abilityIconPath(activeSkillName);
        if (!icon.empty()) return icon;
    }
    // While a pickup name is set, the stored skill's name is not tried, even if the pickup has no
    // icon.
    if (!pickupSkillName.empty()) {
        std::string icon = abilityIconPath(pickupSkillName);
        if (!icon.empty()) return icon;
    } else if (!skillName.empty()) {
        std::string icon = abilityIconPath(skillName);
        if (!icon.empty()) return icon;
    }
    if (!skillIcon.empty()) return skillIcon;
    return "assets/images/icons/strength_ability.png";
}

// Finds the icon by words in the name, accepting three spellings of the umlaut. An unknown name
// gives an empty path, which skillIconPath takes as a sign to try its next choice.
std::string abilityIconPath(const std::string& name) {
    const std::string n = lowerAscii(name);
    const auto has = [&n](const char* word) { return n.find(word) != std::string::npos; };
    if (has("mutige") && has("abwehr")) return "assets/images/icons/shield_ability.png";
    if (has("akute") && (has("st\xC3\xA4rk") || has("stark") || has("staerk")))
        return "assets/images/icons/strength_ability.png";
    if (has("intuitive") && has("agilit")) return "assets/images/icons/speed_ability.png";
    if (has("ewige")) return "assets/images/icons/skill_ewige_macht.png";
    return {};
}

// Empty when no skill runs and no time is left. The rolled name comes first, so an "ewige" skill
// acts as the skill it rolled.
std::string ArenaScreen::currentSkillName() const {
    if (!skillActive && !(skillActiveLeft > 0.0)) return {};
    if (!activeSkillName.empty()) return activeSkillName;
    if (!pickupSkillName.empty()) return pickupSkillName;
    return skillName;
}

bool ArenaScreen::skillNameHas(const std::string& word) const {
    return lowerAscii(currentSkillName()).find(lowerAscii(word)) != std::string::npos;
}

// With no skill running the name is empty, no word matches and the factor is 1. Otherwise a hit of
// 10 becomes 20 with the first skill and 9 with the second.
double ArenaScreen::skillDamageFactor() const {
    if (skillNameHas("akute") &&
        (skillNameHas("st\xC3\xA4rk") || skillNameHas("stark") || skillNameHas("staerk")))
        return 2.0;
    if (skillNameHas("mutige") && skillNameHas("abwehr")) return 0.9;
    return 1.0;
}

float ArenaScreen::skillMoveSpeedFactor() const {
    return skillNameHas("intuitive") && skillNameHas("agilit") ? 1.35f : 1.0f;
}

float ArenaScreen::skillAttackSpeedFactor() const {
    return skillNameHas("intuitive") && skillNameHas("agilit") ? 1.25f : 1.0f;
}
