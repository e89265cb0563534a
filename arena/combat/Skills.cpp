// The special skill: the Space key's request, the booking's reply, the start
// of a granted skill, and what a running skill does to hits and speed.
//
// Placeholder: applySkillPickup.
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

}  // namespace

void ArenaScreen::activateSpecialSkill() {
    const glm::vec3 over{playerX, 0.0f, playerZ};
    const bool deadNow = world.localMaxHp > 0.0 && world.localHp <= 0.0;
    if (deadNow || skillRequestPending) return;
    if (!arenaStatusSet) {
        // Carried out once the entry's answer sets the status.
        skillAfterEntry = true;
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
        pushFloatingText(over, "Skill-Cooldown: noch " + std::to_string(static_cast<int64_t>(std::ceil(skillCooldownLeft))) + "s",
                         kRefusalColour, 18.0f, "", false);
        return;
    }
    if (skillUsesLeft <= 0) {
        pushFloatingText(over, "Keine Spezialf\xC3\xA4higkeit bereit (Lager oder Pickup).", kRefusalColour, 18.0f, "",
                         false);
        return;
    }
    if (socket.state.load() != ArenaSocket::Open) {
        pushFloatingText(over, "Arena-Server nicht verbunden.", kRefusalColour, 18.0f, "", false);
        return;
    }
    const double now = arenaNow();
    skillRequestPending = true;
    skillRequestId = "skill_" + std::to_string(toInt64(std::floor(now * 1000.0), 0));
    skillRequestDeadline = now + kSkillRequestTimeout;
    socket.send({{"t", "skill_try_use"}, {"request_id", skillRequestId}, {"skill_name", skillName}});
}

void ArenaScreen::onSkillUseReply(const json& reply, int32_t serverUses, const std::string& requestId) {
    skillRequestPending = false;
    const auto success = reply.find("success");
    const bool granted = success != reply.end() && !(success->is_boolean() && !success->get<bool>()) &&
                         !(success->is_number() && success->get<double>() == 0.0) && !success->is_null();
    if (granted) {
        const auto uses = reply.find("arena_uses_remaining");
        const auto cooldown = reply.find("skill_cooldown");
        applySkillActivation(
            uses != reply.end() && uses->is_number() ? toInt32(uses->get<double>(), serverUses) : serverUses,
            cooldown != reply.end() && cooldown->is_number() ? cooldown->get<double>() : skillCooldown);
        return;
    }
    if (socket.state.load() == ArenaSocket::Open)
        socket.send({{"t", "skill_use_rollback"}, {"request_id", requestId}});
    const glm::vec3 over{playerX, 0.0f, playerZ};
    const auto remaining = reply.find("skill_cooldown_remaining");
    if (remaining != reply.end() && remaining->is_number() && remaining->get<double>() > 0.0 &&
        std::isfinite(remaining->get<double>())) {
        skillActive = false;
        skillActiveLeft = 0.0;
        skillCooldownLeft = remaining->get<double>();
        pushFloatingText(over, "Skill-Cooldown: noch " + std::to_string(static_cast<int64_t>(std::ceil(skillCooldownLeft))) + "s",
                         kRefusalColour, 18.0f, "", false);
        return;
    }
    const auto message = reply.find("message");
    pushFloatingText(over,
                     message != reply.end() && message->is_string() ? message->get<std::string>()
                                                                     : std::string("Spezialf\xC3\xA4higkeit nicht verf\xC3\xBCgbar."),
                     kRefusalColour, 18.0f, "", false);
}

void ArenaScreen::applySkillActivation(int32_t usesLeft, double cooldownSec) {
    skillUsesLeft = std::clamp(usesLeft, 0, 3);
    skillActive = true;
    skillActiveLeft = skillDuration;
    skillCooldownLeft = 0.0;
    if (cooldownSec > 0.0 && std::isfinite(cooldownSec)) skillCooldown = cooldownSec;
    activeSkillName.clear();
    if (lowerAscii(skillName).find("ewige") != std::string::npos) {
        static std::mt19937 roll{std::random_device{}()};
        static const char* const kRolled[] = {"Akute St\xC3\xA4rke", "Mutige Abwehr", "Intuitive Agilit\xC3\xA4t"};
        activeSkillName = kRolled[std::uniform_int_distribution<int>(0, 2)(roll)];
    }
    pushFloatingText({playerX, 0.0f, playerZ},
                     activeSkillName.empty() ? skillName : skillName + ": " + activeSkillName, 0xFF70E0FF, 18.0f, "",
                     false);
    sendState(false, true);
}

void ArenaScreen::applySkillPickup(const std::string&) {}

std::string ArenaScreen::currentSkillName() const {
    if (!skillActive && !(skillActiveLeft > 0.0)) return {};
    if (!activeSkillName.empty()) return activeSkillName;
    if (!pickupSkillName.empty()) return pickupSkillName;
    return skillName;
}

bool ArenaScreen::skillNameHas(const std::string& word) const {
    return lowerAscii(currentSkillName()).find(lowerAscii(word)) != std::string::npos;
}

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
