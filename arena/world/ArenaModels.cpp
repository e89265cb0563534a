// Models and clips of the arena's figures: the files of a model path or a
// gladiator kind, cross-faded drawing, and weapons in the hand.
#include "arena/core/ArenaClock.h"
#include "arena/core/ArenaScreen.h"
#include "arena/world/ModelNaming.h"
#include "gfx/SceneImpl.h"
#include "ui/Draw.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Readiness is checked before hasAnimations, so a model that is still loading counts as having no
// clips.
bool animated(const std::shared_ptr<gfx::Model>& model) { return model && model->ready() && model->hasAnimations(); }

// Playback time of a clip: attack and dead stop on their last frame, the rest loop.
float animPhase(gfx::Model* model, const std::string& name, float time) {
    if (!model) return 0.0f;
    const float length = model->animationLength();
    // An empty clip would make fmod divide by zero and return NaN, so it stays at time 0.
    if (!(length > 0.0f)) return 0.0f;
    // Stopping just short of the end keeps the pose off the wrap point. For a clip of 1.2 s at
    // time 5, attack holds 1.199 while walk loops to 0.2.
    if (name == "dead" || name == "attack") return std::min(length - 0.001f, time);
    return std::fmod(time, length);
}

// The defaults are the neutral look: white tint, no glow, no aura. The initialisers in dustLook
// list values by position, so the order of the fields matters.
struct DustLook {
    glm::vec4 tint{1.0f};
    glm::vec3 emissive{0.0f};
    bool aura = false;
    glm::vec4 auraColour{1.0f};
};

// A known dust wins over the weapon's name. The name is looked at when no dust matches, and it
// gives a tint and glow without an aura.
DustLook dustLook(const std::string& dust, const std::string& weaponName) {
    if (dust == "tin") return {{0.6196078f, 0.7137255f, 1.0f, 1.0f}, {0.0713725f, 0.2086275f, 0.7f}, true, {0.32f, 0.58f, 1.0f, 1.0f}};
    if (dust == "fire") return {{1.0f, 0.6666667f, 0.5882353f, 1.0f}, {0.6f, 0.0988235f, 0.0f}, true, {1.0f, 0.28f, 0.03f, 1.0f}};
    if (dust == "poison")
        return {{0.6588235f, 1.0f, 0.6588235f, 1.0f}, {0.0470588f, 0.4f, 0.1505882f}, true, {0.16f, 0.95f, 0.22f, 1.0f}};
    if (dust == "gold") return {{1.0f, 0.8784314f, 0.4f, 1.0f}, {0.52f, 0.3466667f, 0.0f}, true, {1.0f, 0.74f, 0.1f, 1.0f}};
    if (toLowerCopy(weaponName).find("kriegs-gladius") != std::string::npos)
        return {{1.0f, 0.8431373f, 0.0f, 1.0f}, {0.33f, 0.27f, 0.0f}, false, {1.0f, 1.0f, 1.0f, 1.0f}};
    return {};
}

}  // namespace

// Falls back from the wanted clip to idle and then to clips inside the drawn model; an unknown
// name means idle. The caller still times the result by the wanted name, so a missing dead clip
// plays idle once and holds its end. The pointer is borrowed from the shared models, and null
// means there is nothing to animate.
gfx::Model* AnimModels::clip(const std::string& name, gfx::Model* drawn) const {
    const std::shared_ptr<gfx::Model>& slot = name == "walk" ? walk : name == "attack" ? attack : name == "dead" ? dead : idle;
    if (animated(slot)) return slot.get();
    if (animated(idle)) return idle.get();
    if (drawn && drawn->hasAnimations()) return drawn;
    return nullptr;
}

// Builds the set for a path once and hands out the cached entry afterwards. With bounded set, a
// full cache still serves known paths, but a new one gets the shared noModels and requests no
// files.
AnimModels& ArenaScreen::animModelsFor(const std::string& modelPath, bool bounded) {
    if (auto found = modelAnimCache.find(modelPath); found != modelAnimCache.end()) return found->second;
    if (bounded && modelAnimCache.size() >= kMaxServerModelKeys) return noModels;
    AnimModels models;
    // For clip slots a later candidate replaces an earlier one, while mesh keeps the first file
    // that matches no clip ending. A file ending in idle2.glb serves as the dead clip.
    for (const std::string& c : clipFileCandidates(modelPath)) {
        std::shared_ptr<gfx::Model> handle = gfx::getModel(assetPath(c));
        if (endsWithNoCase(c, "idle2.glb"))
            models.dead = handle;
        else if (endsWithNoCase(c, "_idle.glb") || endsWithNoCase(c, "/idle.glb"))
            models.idle = handle;
        else if (endsWithNoCase(c, "_walk.glb") || endsWithNoCase(c, "/walk.glb"))
            models.walk = handle;
        else if (endsWithNoCase(c, "_attack.glb") || endsWithNoCase(c, "/attack.glb"))
            models.attack = handle;
        else if (endsWithNoCase(c, "_dead.glb") || endsWithNoCase(c, "/dead.glb"))
            models.dead = handle;
        else if (!models.mesh)
            models.mesh = handle;
    }
    if (!models.mesh) models.mesh = models.idle;
    if (!models.idle) models.idle = models.mesh;
    models.folderCreature = isFolderCreatureModel(modelPath);
    models.inPlace = creaturePlaysInPlace(modelPath);
    models.yawOffset = creatureYawOffset(modelPath, false);
    return modelAnimCache.emplace(modelPath, std::move(models)).first->second;
}

// Two caches work together: gladiatorKinds maps a kind and tier to a pointer, and
// gladiatorAnimCache owns the sets by folder. The pointers lead into the second, so its entries
// must not move or be erased while gladiatorKinds still refers to them.
AnimModels& ArenaScreen::gladiatorAnimModels(const std::string& kind, int32_t tier, bool bounded) {
    // Tiers outside 1 to 3 are pulled to the nearest one, which also keeps the array index in
    // range: tier 7 becomes 3 and uses slot 2.
    const int32_t t = std::clamp(tier, 1, 3);
    // Kinds are found by what they resolve to: every spelling of a family is one entry.
    const std::string* family = gladiatorFamily(kind);
    const std::string& key = family ? *family : kind;
    auto entry = gladiatorKinds.find(key);
    if (entry == gladiatorKinds.end()) {
        // Past the bound a made-up kind is drawn as the default gladiator, asking for no files.
        if (!family && bounded && gladiatorKinds.size() >= kMaxGladiatorKinds)
            return gladiatorAnimModels(std::string(), t);
        entry = gladiatorKinds.emplace(key, std::array<AnimModels*, 3>{}).first;
    }
    AnimModels*& known = entry->second[static_cast<std::size_t>(t - 1)];
    if (known) return *known;
    const std::string folder = gladiatorFolder(family, kind, t);
    // Different kinds or tiers can resolve to one folder; they then share one set instead of
    // loading it again.
    if (auto found = gladiatorAnimCache.find(folder); found != gladiatorAnimCache.end()) {
        known = &found->second;
        return found->second;
    }
    // In this folder the file names leave out the tier, giving for instance
    // assets/models/versus_tier3/versus_idle.glb.
    const std::string stem = folder == "versus_tier3" ? std::string("versus") : folder;
    const std::string base = "assets/models/" + folder + "/" + stem;
    AnimModels models;
    models.idle = gfx::getModel(assetPath(base + "_idle.glb"));
    models.walk = gfx::getModel(assetPath(base + "_walk.glb"));
    models.attack = gfx::getModel(assetPath(base + "_attack.glb"));
    models.dead = gfx::getModel(assetPath(base + "_dead.glb"));
    // Gladiators have no separate body file, so the idle model is also the figure that gets drawn.
    models.mesh = models.idle;
    AnimModels& made = gladiatorAnimCache.emplace(folder, std::move(models)).first->second;
    known = &made;
    return made;
}

// Picks a body, advances the animation state, builds up to two layers and queues the figure. An
// empty result means nothing was queued and the state has not moved. To hang a weapon on the
// figure, pass the returned model and layersOut to attachWeaponModel before anything else is
// queued, so that it can reuse the pose.
std::shared_ptr<gfx::Model> ArenaScreen::drawBlendedModel(AnimModels& models, AnimState& state, const std::string& clip,
                                                          float dt, const glm::mat4& transform, const glm::vec4& tint,
                                                          std::vector<gfx::AnimLayer>* layersOut, bool inPlace) {
    std::shared_ptr<gfx::Model> drawn;
    if (models.mesh && models.mesh->ready()) {
        drawn = models.mesh;
    } else if (models.mesh && !models.mesh->failed()) {
        // While the body is still loading nothing is drawn. The clip files stand in for it, idle
        // first, when it is absent or has failed.
        return {};
    } else {
        for (const std::shared_ptr<gfx::Model>* slot : {&models.idle, &models.walk, &models.attack, &models.dead})
            if (*slot && (*slot)->ready()) {
                drawn = *slot;
                break;
            }
        if (!drawn) return {};
    }

    // The local player is recognised by the address of the state, so a copy of localAnimState
    // would be treated as someone else's. For the local state, a running attack is not replaced by
    // another clip until localAttacking is cleared.
    const bool local = &state == &localAnimState;
    const bool attackHeld = state.clip == "attack" && localAttacking && local;
    if (clip != state.clip && !attackHeld) {
        // The outgoing clip keeps its time so the fade starts from the pose on screen. A change in
        // the middle of a fade drops the older of the two clips.
        state.prevClip = state.clip;
        state.prevTime = state.time;
        state.clip = clip;
        state.time = 0.0f;
        state.blend = 0.0f;
        if (!local) state.speed = 1.0f;
    }
    state.time += dt * state.speed;
    // The fading clip runs at normal speed; state.speed applies to the current one alone.
    state.prevTime += dt;
    // A full cross-fade takes 0.2 s: with dt = 0.05 the blend rises by 0.25 a frame and is
    // complete after four.
    state.blend = std::min(state.blend + dt / 0.2f, 1.0f);

    // The member vector is reused to save an allocation per figure. It must stay unchanged after
    // this call, because attachWeaponModel compares its layers with it.
    std::vector<gfx::AnimLayer>& layers = blendLayers;
    layers.clear();
    if (state.blend < 1.0f && !state.prevClip.empty())
        if (gfx::Model* prev = models.clip(state.prevClip, drawn.get()))
            layers.push_back({prev, animPhase(prev, state.prevClip, state.prevTime), 1.0f - state.blend, inPlace});
    gfx::Model* current = models.clip(state.clip, drawn.get());
    // The small floor keeps the weight above zero when the blend is still 0, as it would be with a
    // zero dt and no previous clip to carry the pose.
    if (current) layers.push_back({current, animPhase(current, state.clip, state.time), std::max(state.blend, 0.001f), inPlace});
    if (state.clip == "attack") {
        gfx::Model* attack = models.clip("attack", drawn.get());
        const float length = attack ? attack->animationLength() : 0.0f;
        // Raised 0.02 s before the end, so a 1 s attack is done at 0.98. This method does not
        // lower the flag again, and without any clip the length is 0 and it stays untouched.
        if (length > 0.0f && state.time >= length - 0.02f) state.attackDone = true;
    }
    gfx::drawModel(scene, drawn, transform, layers, tint, glm::vec3(0.0f));
    // Remembering the queue's size lets attachWeaponModel tell whether this figure is still the
    // last one queued.
    blendDrawCount = scene.impl().models.size();
    if (layersOut) *layersOut = layers;
    return drawn;
}

// A search that finds nothing is cached as well, so -1 is not looked up again. The key must
// therefore contain everything the search depends on.
int32_t ArenaScreen::cachedBoneIndex(const std::string& key, const std::function<int32_t()>& search) {
    if (auto found = boneIndexCache.find(key); found != boneIndexCache.end()) return found->second;
    const int32_t index = search();
    // Past the cap the search runs again in every frame rather than growing the cache.
    if (boneIndexCache.size() < kMaxBoneCacheKeys) boneIndexCache.emplace(key, index);
    return index;
}

// The inventory id is tried first, and the name is used when the id is absent or unmatched. The
// pointer leads into weaponVisuals, so it must not be kept across changes to that list.
const WeaponVisual* ArenaScreen::findWeaponVisual(int64_t invId, const std::string& name) const {
    if (invId > 0)
        for (const WeaponVisual& visual : weaponVisuals)
            if (visual.invId == invId) return &visual;
    if (!name.empty())
        for (const WeaponVisual& visual : weaponVisuals)
            if (visual.name == name) return &visual;
    return nullptr;
}

void ArenaScreen::attachWeaponModel(const std::shared_ptr<gfx::Model>& gladiator, const std::vector<gfx::AnimLayer>& layers,
                                    const glm::mat4& transform, const std::string& weaponModel, float x, float y, float z,
                                    float rx, float ry, float rz, float scale, const std::string& bone,
                                    const std::string& dust, const std::string& weaponName, bool applyDefaults,
                                    bool bounded) {
    // rfind with position 0 can match at the start alone, so this tests for a prefix without
    // scanning the whole string.
    if (weaponModel.empty() || weaponModel.rfind("http", 0) == 0) return;
    auto known = weaponModels.find(weaponModel);
    if (known == weaponModels.end()) {
        if (bounded && weaponModels.size() >= kMaxServerModelKeys) return;
        const std::string lower = toLowerCopy(weaponModel);
        // The placement class is read from the file name once and stored beside the model, sparing
        // the string search on later frames.
        const int32_t placement = lower.find("1axt.glb") != std::string::npos ? 1 : lower.find("speer") != std::string::npos ? 2 : 0;
        known = weaponModels.emplace(weaponModel, std::make_pair(gfx::getModel(assetPath(weaponModel)), placement)).first;
    }
    const std::shared_ptr<gfx::Model>& weapon = known->second.first;
    // The model has been requested by this point, so a weapon that is not ready yet appears in a
    // later frame.
    if (!weapon->ready() || !gladiator) return;
    if (applyDefaults) {
        if (known->second.second == 1) {
            // A scale below 10 is taken as not yet enlarged: 0.02 becomes 0.8, while 12 is left
            // alone. The spear's factor below has no such test. These are by-value parameters, so
            // the caller's numbers do not change.
            if (scale < 10.0f) scale *= 40.0f;
            if (y < 1.0f) y += 0.25f;
            x += 0.02f;
        } else if (known->second.second == 2) {
            scale *= 3.5f;
            z += 0.35f;
            y += 0.02f;
        }
    }
    // The index depends on the node order of this model, so its path is part of the key next to
    // the bone's name.
    boneKey.assign(gladiator->path());
    boneKey += '|';
    boneKey += bone;
    const int32_t index = cachedBoneIndex(boneKey, [&] {
        const std::vector<std::string> names = gladiator->nodeNames();
        // A wanted bone that is not found does not end the search; it goes on to the right hand
        // and finally to any node with rightarm in its name.
        if (!bone.empty()) {
            const std::string wanted = alnumLower(bone);
            for (std::size_t i = 0; i < names.size(); ++i)
                if (alnumLower(names[i]) == wanted) return static_cast<int32_t>(i);
        }
        if (const int hand = findRightHandBone(names); hand >= 0) return static_cast<int32_t>(hand);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (isRightHandName(alnumLower(names[i]))) return static_cast<int32_t>(i);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (alnumLower(names[i]).find("rightarm") != std::string::npos) return static_cast<int32_t>(i);
        return int32_t{-1};
    });
    glm::mat4 boneMatrix(1.0f);
    // The figure just queued with these very layers holds the pose already.
    const std::vector<gfx::ModelDraw>& queued = scene.impl().models;
    const auto sameLayer = [](const gfx::AnimLayer& a, const gfx::AnimLayer& b) {
        return a.clip == b.clip && a.time == b.time && a.weight == b.weight && a.inPlace == b.inPlace;
    };
    // Two figures can share one model, so matching the model is not enough: the last blended draw
    // must still be at the end of the queue and its layers must be equal. Then the matrix computed
    // for drawing can be read back instead of posing the figure again.
    const bool justPosed = index >= 0 && !queued.empty() && blendDrawCount == queued.size() && queued.back().model == gladiator &&
                           static_cast<std::size_t>(index) < queued.back().nodeMatrices.size() &&
                           std::equal(layers.begin(), layers.end(), blendLayers.begin(), blendLayers.end(), sameLayer);
    if (justPosed) {
        boneMatrix = queued.back().nodeMatrices[static_cast<std::size_t>(index)];
    } else if (index < 0 || !gladiator->nodeMatrix(layers, index, boneMatrix)) {
        // With no usable bone the weapon is placed beside the figure in its own space, unrotated
        // but at the scale worked out above.
        boneMatrix = glm::mat4(1.0f);
        x = 0.4f;
        y = 1.2f;
        z = 0.3f;
        rx = ry = rz = 0.0f;
    }
    // A weapon vertex is scaled first, then turned about z, y and x, then moved; after that the
    // bone and the figure's own transform apply. Changing the order of the calls changes the grip.
    glm::mat4 local = glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z));
    local = glm::rotate(local, rx, glm::vec3(1.0f, 0.0f, 0.0f));
    local = glm::rotate(local, ry, glm::vec3(0.0f, 1.0f, 0.0f));
    local = glm::rotate(local, rz, glm::vec3(0.0f, 0.0f, 1.0f));
    local = glm::scale(local, glm::vec3(scale));
    const glm::mat4 weaponMatrix = transform * boneMatrix * local;
    const DustLook look = dustLook(dust, weaponName);
    gfx::drawModel(scene, weapon, weaponMatrix, {}, look.tint, look.emissive);
    if (!look.aura) return;

    const glm::vec3 lo = weapon->boundsMin();
    const glm::vec3 hi = weapon->boundsMax();
    const glm::vec3 extent = hi - lo;
    const glm::vec3 centre = (lo + hi) * 0.5f;
    glm::vec3 axis(0.0f);
    // The axis is half the longest side, at least 0.2. On a tie x wins, then z, then y.
    if (extent.x >= extent.y && extent.x >= extent.z)
        axis.x = std::max(extent.x * 0.5f, 0.2f);
    else if (extent.z >= extent.x && extent.z >= extent.y)
        axis.z = std::max(extent.z * 0.5f, 0.2f);
    else
        axis.y = std::max(extent.y * 0.5f, 0.2f);
    // The aura runs from a little behind the centre to the positive end of the longest side. For a
    // weapon 2 long, that is from -0.15 to 1.0 along the axis.
    const glm::vec3 p0 = glm::vec3(weaponMatrix * glm::vec4(centre - 0.15f * axis, 1.0f));
    const glm::vec3 p1 = glm::vec3(weaponMatrix * glm::vec4(centre + axis, 1.0f));
    const float length = std::max(glm::distance(p0, p1), 0.4f);
    // Measured after the transform, so the aura follows the weapon's size in the world. A length
    // of 1 gives 0.9 by 0.22, while 3 is held to 1.5 by 0.42.
    const float height = std::clamp(length * 0.9f, 0.8f, 1.5f);
    const float width = std::clamp(length * 0.22f, 0.2f, 0.42f);
    const glm::mat4 cameraWorld = glm::inverse(cameraView);
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    const glm::vec3 f = glm::normalize(glm::vec3(cameraWorld[2]));
    // Crossing with world up keeps the quads upright, so they turn towards the camera about the
    // vertical alone. Seen from straight above or below that product vanishes, and the camera's
    // own right direction is used.
    glm::vec3 u = glm::cross(up, f);
    u = glm::dot(u, u) < 1e-6f ? glm::normalize(glm::vec3(cameraWorld[0])) : glm::normalize(u);
    const glm::vec3 n = glm::cross(u, up);
    // The four values are the midpoints of four equal parts between p0 and p1. Each quad is lifted
    // by half its height above its point on the weapon.
    for (float t : {0.125f, 0.375f, 0.625f, 0.875f}) {
        glm::mat4 quad(1.0f);
        quad[0] = glm::vec4(u * width, 0.0f);
        quad[1] = glm::vec4(0.0f, height, 0.0f, 0.0f);
        quad[2] = glm::vec4(n, 0.0f);
        quad[3] = glm::vec4((1.0f - t) * p0 + t * p1 + glm::vec3(0.0f, height * 0.5f, 0.0f), 1.0f);
        gfx::drawQuad(scene, ":aura", quad, glm::vec2(1.0f), look.auraColour, true, true);
    }
}
