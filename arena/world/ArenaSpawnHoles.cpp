// Where the local player appears, when it counts as standing in the safe
// zone, and the holes that move it into another arena.
#include "app/App.h"
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "arena/world/WorldRules.h"
#include "config/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

// As std::generate_canonical<float> from one 32-bit draw: its top 24 bits over 2^24.
float unitDraw(std::mt19937& rng) { return static_cast<float>(rng() >> 8) / 16777216.0f; }

std::string fixed6(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(v));
    return text;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Half the side of the hole's picture as the scene draws it: a scale that is not
// above 0 draws it 1 x 1.
float holeRadius(const DecorObject& hole) { return std::max(hole.scale > 0.0f ? hole.scale : 1.0f, 0.5f) * 0.5f; }

// Names the edge nearest to the hole and, for top and bottom, the third of the width it lies in.
// The rectangle's fields are distances from the origin, so the left edge is at -left and the
// bottom edge at -bottom. With all four at 60, a hole at (25, 58) is 2 from the top and gives
// "top_right".
std::string holeSlot(float hx, float hz, const FightRect& r) {
    std::string side = "top";
    float best = std::fabs(hz - r.top);
    // The strict comparison keeps the earlier side on a tie, in the order top, bottom, left,
    // right.
    if (std::fabs(hz + r.bottom) < best) {
        side = "bottom";
        best = std::fabs(hz + r.bottom);
    }
    if (std::fabs(hx + r.left) < best) {
        side = "left";
        best = std::fabs(hx + r.left);
    }
    if (std::fabs(hx - r.right) < best) side = "right";
    // The left and right sides have one slot each, so the position along them does not matter.
    if (side == "left") return "left_mid";
    if (side == "right") return "right_mid";
    // The middle third reaches w / 6 to either side of x = 0: for a width of 120, from -20 to 20.
    // The lower limit of 1 keeps the thirds from collapsing.
    const float w = std::max(r.left + r.right, 1.0f);
    if (hx <= -w / 6.0f) return side + "_left";
    if (hx >= w / 6.0f) return side + "_right";
    return side + "_mid";
}

// The edges themselves still belong to the fight area, as only positions strictly beyond them
// count.
bool ArenaScreen::isInSafeZone(float x, float z) const {
    return x < -fightRect.left || x > fightRect.right || z < -fightRect.bottom || z > fightRect.top;
}

// Leaving the zone takes effect at once, while entering it has to wait until the last combat is
// safeZoneDelay old. State is sent only when the active flag really changes, so this can run
// repeatedly without repeating the message.
void ArenaScreen::updateSafeZoneState() {
    if (!spawned) return;
    const bool was = safeZoneActive;
    if (!isInSafeZone(playerX, playerZ)) {
        safeZoneActive = safeZoneWasActive = false;
        if (was) sendState(false, true);
        return;
    }
    // An active zone stays active without asking for the delay again. Flags that differ also skip
    // the delay; this function itself always leaves the two equal.
    if (safeZoneActive || safeZoneActive != safeZoneWasActive) {
        safeZoneActive = safeZoneWasActive = true;
        if (!was) sendState(false, true);
        return;
    }
    // The latest of the four times counts, so any kind of combat starts the wait anew. A value of
    // 0 or less means no combat so far, and the zone applies immediately.
    const double last = std::max({lastFightHitAt, lastDamageTakenAt, lastHitDealtAt, lastCombatAt});
    if (last <= 0.0 || arenaNow() - last >= safeZoneDelay) {
        safeZoneActive = safeZoneWasActive = true;
        sendState(false, true);
    }
}

void ArenaScreen::spawnLocalPlayer() {
    struct Segment {
        float px, pz, qx, qz, length;
    };
    std::vector<Segment> segments;
    float sum = 0.0f;
    for (const SpawnLine& line : spawnLines)
        for (std::size_t i = 1; i < line.size(); ++i) {
            const auto& [px, pz] = line[i - 1];
            const auto& [qx, qz] = line[i];
            const float length = std::hypot(qx - px, qz - pz);
            // Written as a negated comparison so that a NaN length is dropped along with the
            // near-zero ones; either would spoil the sum or the direction taken from the segment.
            if (!(length > 0.0001f)) continue;
            segments.push_back({px, pz, qx, qz, length});
            sum += length;
        }

    // A pending hole exit goes before the spawn lines and the edge.
    if (placeAtHoleExit()) {
        spawned = true;
        updateSafeZoneState();
        logInfo("Loch-Austritt x=" + fixed6(playerX) + " z=" + fixed6(playerZ));
        return;
    }
    if (segments.empty() || !(sum > 0.0f)) {
        spawnAtEdge();
    } else {
        // Picks a segment with a chance in proportion to its length. With lengths 2 and 6 and a
        // draw of 0.5, r starts at 4, is above 2, drops to 2 and then fits the second segment.
        float r = unitDraw(worldRng) * sum;
        // The last segment is preset in case rounding leaves r just above every remaining length.
        const Segment* chosen = &segments.back();
        for (const Segment& s : segments) {
            if (s.length >= r) {
                chosen = &s;
                break;
            }
            r -= s.length;
        }
        const float t = unitDraw(worldRng);
        playerX = chosen->px + (chosen->qx - chosen->px) * t;
        playerZ = chosen->pz + (chosen->qz - chosen->pz) * t;
        // Turns the player towards the origin: at (0, -10) the yaw is 0, which looks along +z. At
        // the origin itself there is no such direction, so the segment's own is used.
        if (playerX * playerX + playerZ * playerZ > 0.0001f)
            playerYaw = std::atan2(-playerX, -playerZ);
        else
            playerYaw = std::atan2(chosen->qx - chosen->px, chosen->qz - chosen->pz);
    }
    // Has to be set before updateSafeZoneState, which returns at once while the player has not
    // spawned.
    spawned = true;
    updateSafeZoneState();
    // Asks for the position, not the safeZoneActive flag, since the flag may still be waiting for
    // the combat delay.
    logInfo("Spawn x=" + fixed6(playerX) + " z=" + fixed6(playerZ) +
            (isInSafeZone(playerX, playerZ) ? " (Safezone)" : " (Kampfzone)"));
}

void ArenaScreen::spawnAtEdge() {
    // The top two bits of a 32-bit draw give 0 to 3 with equal chances.
    const auto side = static_cast<uint32_t>(worldRng() >> 30);
    const FightRect& f = fightRect;
    // The stretch along an edge is at least 120 long and centred on 0, so u = 0.25 gives -30 at
    // that minimum. It can reach beyond a small fight area.
    const float wx = std::max(f.left + f.right, 120.0f);
    const float wz = std::max(f.top + f.bottom, 120.0f);
    const float u = unitDraw(worldRng);
    switch (side) {
    case 0:
        playerX = (u - 0.5f) * wx;
        // Two units past the edge, and at least 1 from the origin. This is strictly outside the
        // rectangle, so isInSafeZone holds for all four sides.
        playerZ = -std::max(f.bottom + 2.0f, 1.0f);
        playerYaw = 0.0f;
        break;
    case 1:
        playerX = (u - 0.5f) * wx;
        playerZ = std::max(f.top + 2.0f, 1.0f);
        playerYaw = kPi;
        break;
    case 2:
        playerX = -std::max(f.left + 2.0f, 1.0f);
        playerZ = (u - 0.5f) * wz;
        playerYaw = -kPi / 2.0f;
        break;
    default:
        playerX = std::max(f.right + 2.0f, 1.0f);
        playerZ = (u - 0.5f) * wz;
        playerYaw = kPi / 2.0f;
        break;
    }
}

// Returns false only when no exit is pending; true tells spawnLocalPlayer to skip its own choice
// of a place. A hole found in this arena is preferred, and the fixed table serves when there is
// none.
bool ArenaScreen::placeAtHoleExit() {
    SessionState& session = app->session;
    if (!session.exitPending) return false;
    const std::string slot = session.exitSlot;
    // Cleared before anything is placed, so one passage through a hole decides only one spawn.
    session.exitPending = false;
    const FightRect& f = fightRect;
    // The same lines, 2 units outside the edges, that spawnAtEdge uses.
    const float l2 = -std::max(f.left + 2.0f, 1.0f);
    const float r2 = std::max(f.right + 2.0f, 1.0f);
    const float b2 = -std::max(f.bottom + 2.0f, 1.0f);
    const float t2 = std::max(f.top + 2.0f, 1.0f);
    const float w = std::max(f.left + f.right, 120.0f);
    float hx = 0.0f;
    float hz = 0.0f;
    if (findExitHole(slot, hx, hz)) {
        if (startsWith(slot, "top_")) {
            playerX = hx;
            // Steps 2.5 outwards from the hole but not past the line outside the edge. With top at
            // 60, a hole at z = 58 gives 60.5 and one at z = 61 is held at 62.
            playerZ = std::min(hz + 2.5f, t2);
            playerYaw = kPi;
            return true;
        }
        if (startsWith(slot, "bottom_")) {
            playerX = hx;
            playerZ = std::max(hz - 2.5f, b2);
            playerYaw = 0.0f;
            return true;
        }
        if (slot == "left_mid") {
            playerX = std::max(hx - 2.5f, l2);
            playerZ = hz;
            playerYaw = -kPi / 2.0f;
            return true;
        }
        if (slot == "right_mid") {
            playerX = std::min(hx + 2.5f, r2);
            playerZ = hz;
            playerYaw = kPi / 2.0f;
            return true;
        }
    }
    // The outer places sit at a third of the width, the middle of the outer thirds that holeSlot
    // names: 40 for a width of 120.
    struct Fixed {
        const char* slot;
        float x, z, yaw;
    };
    const Fixed table[] = {
        {"top_left", -w / 3.0f, t2, kPi},       {"top_mid", 0.0f, t2, kPi},       {"top_right", w / 3.0f, t2, kPi},
        {"left_mid", l2, 0.0f, -kPi / 2.0f},    {"right_mid", r2, 0.0f, kPi / 2.0f},
        {"bottom_left", -w / 3.0f, b2, 0.0f},   {"bottom_mid", 0.0f, b2, 0.0f},   {"bottom_right", w / 3.0f, b2, 0.0f},
    };
    for (const Fixed& entry : table)
        if (slot == entry.slot) {
            playerX = entry.x;
            playerZ = entry.z;
            playerYaw = entry.yaw;
            return true;
        }
    // A slot of no known form leaves the player where it stands.
    return true;
}

// An exact slot match wins as soon as it is met. Otherwise the middle hole on the same side is
// taken, and false is returned only if that side has none or the slot is empty. The outputs are
// left alone on false.
bool ArenaScreen::findExitHole(const std::string& slot, float& outX, float& outZ) const {
    if (slot.empty()) return false;
    const std::size_t bar = slot.find('_');
    // A slot without a usable underscore is taken as the side name as a whole.
    const std::string side = (bar == std::string::npos || bar == 0) ? slot : slot.substr(0, bar);
    std::vector<std::pair<float, float>> candidates;
    for (const DecorObject& object : decor) {
        if (!object.isHole) continue;
        const std::string own = holeSlot(object.x, object.z, fightRect);
        if (own == slot) {
            outX = object.x;
            outZ = object.z;
            return true;
        }
        const std::size_t ownBar = own.find('_');
        // Every name holeSlot returns contains an underscore, so the part before it is always the
        // side.
        if (own.substr(0, ownBar) == side) candidates.emplace_back(object.x, object.z);
    }
    if (candidates.empty()) return false;
    // Top and bottom holes are ordered along x, left and right ones along z.
    const bool alongX = side == "top" || side == "bottom";
    std::stable_sort(candidates.begin(), candidates.end(), [alongX](const auto& a, const auto& b) {
        return alongX ? a.first < b.first : a.second < b.second;
    });
    // With an even number this takes the upper of the two middle holes: index 1 of 2. The stable
    // sort lets decor order decide between equal coordinates.
    const auto& median = candidates[candidates.size() / 2];
    outX = median.first;
    outZ = median.second;
    return true;
}

void ArenaScreen::markHoleTarget(glm::vec3 hit) {
    // Cleared first, so a click elsewhere withdraws an earlier choice of a hole.
    holeClicked = false;
    if (!holesOpen) return;
    for (const DecorObject& object : decor) {
        if (!object.isHole) continue;
        if (std::hypot(hit.x - object.x, hit.z - object.z) <= holeRadius(object)) {
            holeClicked = true;
            // The walk goes to the hole's centre and not to the clicked point, which leads the
            // player well within the radius that checkHoleEntry tests.
            moveTargetX = object.x;
            moveTargetZ = object.z;
            moveTargetActive = true;
            return;
        }
    }
}

// Merely walking across a hole does nothing: markHoleTarget must have set holeClicked. After that,
// standing in any hole of the arena is enough, not just in the clicked one.
void ArenaScreen::checkHoleEntry() {
    if (!holeClicked || !holesOpen || holeTransferStarted || switching || leavePending) return;
    bool inside = false;
    for (const DecorObject& object : decor)
        if (object.isHole && std::hypot(playerX - object.x, playerZ - object.z) <= holeRadius(object)) {
            inside = true;
            break;
        }
    if (!inside) return;
    const int32_t current = app->session.arena_id;
    int32_t destination = 0;
    // Destinations are tried in order: the fixed one, a random pick from holeArenaIds, then the
    // world's hint. The first and the last are passed over when they name the current arena.
    if (holeTeleportDest > 0 && holeTeleportDest != current) {
        destination = holeTeleportDest;
    } else if (!holeArenaIds.empty()) {
        std::uniform_int_distribution<std::size_t> pick(0, holeArenaIds.size() - 1);
        const int32_t chosen = holeArenaIds[pick(worldRng)];
        if (chosen > 0) destination = chosen;
    }
    if (destination <= 0 && world.nextArenaHint > 0 && world.nextArenaHint != current) destination = world.nextArenaHint;
    if (destination > 0) {
        // Must come before the switch, while the player's position, decor and fightRect still
        // describe the arena being left.
        recordHoleExit();
        // Keeps the following calls from starting a second transfer.
        holeTransferStarted = true;
        softSwitchArena(destination);
        return;
    }
    // With no destination yet, the arena list is requested unless it is loading or already
    // answered. holeClicked stays set, so a later call tries again.
    if (!arenaListAnswered && !arenaListLoading) loadArenaList();
}

// Stores in the session the slot of the hole the player stands in, which placeAtHoleExit reads on
// the next spawn. The player thus comes out at the slot of the same name. When holes overlap, the
// one with the nearest centre counts; outside all of them nothing is stored.
void ArenaScreen::recordHoleExit() {
    const DecorObject* nearest = nullptr;
    float best = 0.0f;
    for (const DecorObject& object : decor) {
        if (!object.isHole) continue;
        const float d = std::hypot(playerX - object.x, playerZ - object.z);
        if (d > holeRadius(object)) continue;
        if (!nearest || d < best) {
            nearest = &object;
            best = d;
        }
    }
    if (!nearest) return;
    app->session.exitPending = true;
    app->session.exitSlot = holeSlot(nearest->x, nearest->z, fightRect);
}
