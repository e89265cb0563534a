// The arena's small scene objects: coins, pickups and decor files, companions,
// ground marks, billboards, the potion in the hand and the hand point.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "arena/world/ModelNaming.h"
#include "arena/world/SceneObjects.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>

#include <cmath>

namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Takes up the search behind the inserted text, so a replacement that contains the searched text
// is not replaced again. The searched text must not be empty: an empty one matches at every
// position and the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Each glm call multiplies on the right, so a vertex is scaled first, then turned about the y
// axis, then moved. Scale and yaw therefore leave the position itself unchanged.
glm::mat4 placed(glm::vec3 position, float yaw, float scale) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), position);
    m = glm::rotate(m, yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    return glm::scale(m, glm::vec3(scale));
}

}  // namespace

// Any kind other than gold and jackpot counts as silver. coinModelPath makes the same choice, so a
// new kind has to be added in both.
uint32_t coinTint(const std::string& kind) {
    if (kind == "gold") return 0xFFD700;
    if (kind == "jackpot") return 0xC41E3A;
    return 0xC0C0C0;
}

const char* coinModelPath(const std::string& kind) {
    if (kind == "gold") return "assets/models/items/gold.glb";
    if (kind == "jackpot") return "assets/models/items/jackpot.glb";
    return "assets/models/items/silber.glb";
}

// Spells out the UTF-8 byte pairs of ä, ö, ü and ß, so "akute stärke" becomes "akute staerke".
// pickupModel and pickupIcon compare against these spelled-out forms only.
std::string normaliseSkillName(std::string name) {
    name = toLowerCopy(std::move(name));
    replaceAll(name, "\xC3\xA4", "ae");
    replaceAll(name, "\xC3\xB6", "oe");
    replaceAll(name, "\xC3\xBC", "ue");
    replaceAll(name, "\xC3\x9F", "ss");
    return name;
}

// On false, modelPath and scale keep whatever the caller had in them, so they may be read only
// after true. The German names match as prefixes and may carry a suffix, "strength" and "shield"
// must be the whole name, and the ability names may stand anywhere.
bool pickupModel(const std::string& skillName, const char*& modelPath, float& scale) {
    const std::string n = normaliseSkillName(skillName);
    if (n.rfind("akute staerke", 0) == 0 || n == "strength" || has(n, "strength_ability")) {
        modelPath = "assets/models/fleisch.glb";
        scale = 1.45f;
        return true;
    }
    if (n.rfind("mutige abwehr", 0) == 0 || n == "shield" || has(n, "shield_ability")) {
        modelPath = "assets/models/schild.glb";
        scale = 1.45f;
        return true;
    }
    return false;
}

// Looser than pickupModel, as it looks for word parts in any position. It always yields an icon: a
// name that fits nothing gets the strength one.
const char* pickupIcon(const std::string& skillName) {
    const std::string n = normaliseSkillName(skillName);
    if (has(n, "mutige") && has(n, "abwehr")) return "assets/images/icons/shield_ability.png";
    if (has(n, "akute") && (has(n, "staerk") || has(n, "stark"))) return "assets/images/icons/strength_ability.png";
    if (has(n, "intuitive") && has(n, "agilit")) return "assets/images/icons/speed_ability.png";
    if (has(n, "ewige")) return "assets/images/icons/skill_ewige_macht.png";
    return "assets/images/icons/strength_ability.png";
}

// A path already below assets/ is kept. Any other loses its folders, so "props/old/tree.glb"
// becomes "assets/modele/objekte/tree.glb". An empty path gives an empty result, not the bare
// folder.
std::string decorModelPath(const std::string& path) {
    const std::string p = stripLeadingSlashes(path);
    if (p.empty()) return {};
    if (p.rfind("assets/", 0) == 0) return p;
    const std::size_t slash = p.rfind('/');
    return "assets/modele/objekte/" + (slash == std::string::npos ? p : p.substr(slash + 1));
}

void ArenaScreen::drawCompanion(const RemotePlayer& player, bool active, double until, bool isLion, float dt,
                                float threshold) {
    // The end time is on the arenaNow clock, and the moment of expiry itself already counts as
    // over.
    if (!active || until <= arenaNow()) return;
    // The sign puts the two animals on opposite sides of the player, 2 units away, so they don't
    // overlap when both are active. At ry 0 the lion stands at x + 2 and the bear at x - 2.
    const float side = isLion ? -2.0f : 2.0f;
    const glm::vec3 position(player.x - side * std::cos(player.ry), 0.0f, player.z + side * std::sin(player.ry));
    static const std::string kLion = "assets/models/lionm", kBear = "assets/models/bear";
    AnimModels& models = animModelsFor(isLion ? kLion : kBear, false);
    const float yaw = models.yawOffset + player.ry;
    // Lion and bear have separate animation states for each player id, so one animal's state does
    // not overwrite the other's.
    AnimState& state = isLion ? lionAnimStates[player.id] : bearAnimStates[player.id];
    drawBlendedModel(models, state, player.isMoving ? "walk" : "idle", dt, placed(position, yaw, 2.3f), glm::vec4(1.0f),
                     nullptr, true);
    // A threshold of 0 or less leaves the shadow out.
    if (threshold > 0.0f) gfx::drawBlobShadow(scene, position, 1.0f, threshold);
}

void ArenaScreen::drawOwnCompanion(Companion& companion, const char* name, float dt, float threshold) {
    // Unlike drawCompanion, this also clears the active flag once the time has run out, so drawing
    // is what ends the companion here.
    if (!companion.active || arenaNow() >= companion.until) {
        companion.active = false;
        return;
    }
    const std::string path = std::string("assets/models/") + name;
    AnimModels& models = animModelsFor(path, false);
    const float yaw = models.yawOffset + companion.yaw;
    const glm::vec3 position(companion.x, 0.0f, companion.z);
    drawBlendedModel(models, companion.anim, movedThisFrame ? "walk" : "idle", dt, placed(position, yaw, 2.3f),
                     glm::vec4(1.0f), nullptr, true);
    if (threshold > 0.0f) gfx::drawBlobShadow(scene, position, 1.0f, threshold);
}

void ArenaScreen::drawGroundMarker(float ahead, float length, float width, const glm::vec4& colour) {
    // Yaw 0 looks along +z with +x as the right-hand vector. The other yaw calculations have to
    // keep to the same convention.
    const glm::vec3 right(std::cos(playerYaw), 0.0f, -std::sin(playerYaw));
    const glm::vec3 forward(std::sin(playerYaw), 0.0f, std::cos(playerYaw));
    glm::mat4 quad(1.0f);
    // The columns lay the quad flat: its local x runs across the view direction and its local y
    // along it. With yaw 0 and ahead 3, its origin is at playerX, playerZ + 3.
    quad[0] = glm::vec4(right * width, 0.0f);
    quad[1] = glm::vec4(forward * length, 0.0f);
    quad[2] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
    // Raised a little above height 0, on which the companions stand, so the mark does not share a
    // plane with a floor at that height.
    quad[3] = glm::vec4(playerX + ahead * forward.x, 0.06f, playerZ + ahead * forward.z, 1.0f);
    gfx::drawQuad(scene, ":ground_spike", quad, glm::vec2(1.0f), colour, true, true);
}

void ArenaScreen::drawBillboard(const std::string& texture, glm::vec3 position, float width, float height,
                                const glm::vec4& colour) {
    // The inverse of the view matrix holds the camera's own axes in world space. Its first two
    // columns span the plane that faces the viewer, and normalising them keeps width and height as
    // the only scale.
    const glm::mat4 cameraWorld = glm::inverse(cameraView);
    const glm::vec3 right = glm::normalize(glm::vec3(cameraWorld[0]));
    const glm::vec3 up = glm::normalize(glm::vec3(cameraWorld[1]));
    glm::mat4 quad(1.0f);
    quad[0] = glm::vec4(right * width, 0.0f);
    quad[1] = glm::vec4(up * height, 0.0f);
    quad[2] = glm::vec4(glm::cross(right, up), 0.0f);
    quad[3] = glm::vec4(position, 1.0f);
    gfx::drawQuad(scene, texture, quad, glm::vec2(1.0f), colour, true, true);
}

void ArenaScreen::drawPotionInHand(glm::vec3 position) {
    // Swings between 0.56 and 1.0. Both sides of the flame are multiplied by it, so it grows and
    // shrinks without changing its proportions.
    const float flicker = static_cast<float>(std::sin(arenaNow() * 28.0)) * 0.22f + 0.78f;
    drawBillboard(":brand_bottle", position, 0.62f, 1.35f, glm::vec4(1.0f));
    drawBillboard(":brand_flame", position + glm::vec3(0.0f, 0.72f, 0.0f), flicker * 0.28f, flicker * 0.52f,
                  glm::vec4(1.0f, 1.0f, 1.0f, 0.95f));
}

// Writes out only when it returns true. Without a mesh, a hand node or a node matrix the caller's
// point stays as it was.
bool ArenaScreen::handPoint(const std::shared_ptr<gfx::Model>& mesh, const std::vector<gfx::AnimLayer>& layers,
                            const glm::mat4& body, glm::vec3& out) {
    if (!mesh) return false;
    // The suffix in the key keeps this index apart from others looked up for the same mesh path.
    const int32_t index = cachedBoneIndex(mesh->path() + "|brandhand", [&] {
        const std::vector<std::string> names = mesh->nodeNames();
        // findRightHandBone has the first say. Only if it finds nothing is the first node taken
        // whose name, reduced by alnumLower, passes isRightHandName; -1 stands for no hand.
        if (const int hand = findRightHandBone(names); hand >= 0) return static_cast<int32_t>(hand);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (isRightHandName(alnumLower(names[i]))) return static_cast<int32_t>(i);
        return int32_t{-1};
    });
    glm::mat4 node(1.0f);
    // The index is tested first, so nodeMatrix is not called with -1.
    if (index < 0 || !mesh->nodeMatrix(layers, index, node)) return false;
    // The small offset is given in the hand node's own space and so turns with the hand. The node
    // matrix carries it into the model, and body then carries it into the world.
    out = glm::vec3(body * node * glm::vec4(0.0f, 0.08f, 0.04f, 1.0f));
    return true;
}
