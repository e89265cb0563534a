#pragma once
// The arena screen's world and movement state: where the local player stands
// and goes, its animation, the camera, the animation caches and per-figure
// clip states, the hand point, weather, birds, flames, blood, decor collision
// and the hole flags the world sets. Data only: ArenaScreen derives from it so
// that its methods name these members unqualified; the methods live under
// arena/world/ (see ArenaScreen.h).

#include "arena/world/WorldTypes.h"

#include <imgui.h>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// An image decor's footprint as a worker decoded it from the local file the
// frame thread handed it: failed when it does not decode.
struct FootprintPicture {
    int32_t result = 0;  // 1 decoded, -1 failed
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> alpha;  // width x height, row-major
};

// What drawing one decor object needs, looked up once: its model and ground
// offset, or its picture's local path. Made from the object's path: a new
// level's object at the same index is looked up afresh.
struct DecorDrawInfo {
    std::string source;  // the object's modelPath this was made from
    bool skip = false;   // nothing to draw: no path, or a remote picture
    std::shared_ptr<gfx::Model> model;
    bool offsetFound = false;
    float offset = 0.0f;
    std::string picture;  // local path of the picture
};

struct ArenaWorldState {
    // The one generator of spawn points, edge sides, hole destinations and
    // click puffs; tests reseed it.
    std::mt19937 worldRng{std::random_device{}()};
    // Local player and its walk.
    float playerX = 0.0f;
    float playerZ = 0.0f;
    float playerYaw = 0.0f;  // radians
    bool moveTargetActive = false;
    float moveTargetX = 0.0f;
    float moveTargetZ = 0.0f;
    std::vector<ClickPuff> clickPuffs;
    double lastClickPuffAt = -1.0;
    bool movedThisFrame = false;
    bool spawned = false;  // the local player stands in the level
    bool safeZoneActive = false;
    bool safeZoneWasActive = false;
    AnimState localAnimState;
    bool localAttacking = false;  // the local attack clip may not be replaced
    // Camera.
    glm::vec3 cameraEye{0.0f, 50.0f, 0.0f};
    bool cameraPlaced = false;
    glm::mat4 cameraView{1.0f};
    glm::mat4 cameraProj{1.0f};
    ImVec2 sceneViewportMin{0.0f, 0.0f};
    ImVec2 sceneViewportMax{0.0f, 0.0f};
    // Animation caches and the clip states of other figures.
    std::unordered_map<std::string, AnimModels> gladiatorAnimCache;  // by gladiator folder
    std::unordered_map<std::string, AnimModels> modelAnimCache;      // by model path as given (bounded, below)
    std::unordered_map<int64_t, AnimState> playerAnimStates;
    std::unordered_map<int64_t, AnimState> lionAnimStates;
    std::unordered_map<int64_t, AnimState> bearAnimStates;
    std::unordered_map<int32_t, AnimState> enemyAnimStates;
    // Which creatures are drawn as the elephant, which players carry a spear.
    std::unordered_map<int32_t, WordsFound> enemyElephants;
    std::unordered_map<int64_t, WordsFound> playerSpears;
    double animStatesPrunedAt = -1.0;  // arena clock of the last prune of these maps
    float floorBrightness = 1.0f;
    // Where the held potion sits, rewritten whenever the local player is drawn.
    bool handFound = false;
    glm::vec3 handPosition{0.0f};
    // Weather.
    std::string weather;  // lower case
    int32_t windDir = 1;
    std::vector<WeatherParticle> weatherParticles;
    std::vector<RainSplash> rainSplashes;
    std::vector<LightningBolt> lightningBolts;
    std::vector<StrikeFire> strikeFires;
    std::string weatherShown;
    float lightningFlash = 0.0f;
    float boltTimer = 0.0f;
    float boltInterval = 5.0f;
    float strikeTimer = 0.0f;
    float nextStrikeAt = 30.0f;
    // Birds, flames and blood.
    std::vector<Bird> birds;
    std::unordered_map<int64_t, double> birdTriggers;
    std::vector<Flame> flames;
    std::vector<BloodParticle> bloodParticles;
    std::vector<BloodPool> bloodPools;
    std::unordered_map<int32_t, double> enemyHpSeen;
    std::unordered_map<int64_t, double> playerHpSeen;
    std::unordered_set<int32_t> bloodMarks;  // creatures whose death blood is laid
    std::unordered_set<int64_t> playerPoolDone;
    // Decor collision and bone lookups.
    std::vector<DecorCapsule> decorCapsules;
    std::vector<int32_t> decorClass;  // 0 not yet classified, 1 capsule, 2 none
    // Per level: the two crate models, looked up once, and the footprint
    // decodes running on workers, one slot per decor object, with the tickets
    // that cancel them when the screen goes (dropFootprintJobs).
    std::shared_ptr<gfx::Model> crateModelOdd;
    std::shared_ptr<gfx::Model> crateModelEven;
    std::vector<std::optional<std::future<FootprintPicture>>> footprintJobs;
    std::vector<std::shared_ptr<gfx::JobTicket>> footprintTickets;
    std::vector<double> footprintRetryAt;  // arena clock: a file still downloading is asked for again then
    // The scene's per-path look-ups, kept so a frame does no string work for
    // them: decor by index, coin models by kind, the hole pictures.
    std::vector<DecorDrawInfo> decorDraw;
    std::unordered_map<std::string, std::shared_ptr<gfx::Model>> coinModels;
    std::string holePictureOpen;
    std::string holePictureClosed;
    std::vector<gfx::AnimLayer> decorLayers;  // reused: one layer per decor model
    std::vector<gfx::AnimLayer> blendLayers;  // reused by each cross-faded figure
    std::size_t blendDrawCount = 0;  // the scene's model count right after the last cross-faded figure
    // Gladiator records by the family a kind resolves to (the kind itself when
    // it names none), one per training tier (entries of gladiatorAnimCache).
    std::unordered_map<std::string, std::array<AnimModels*, 3>> gladiatorKinds;
    // Weapon models by the path as sent, with the default placement they take (0 none, 1 axe, 2 spear).
    std::unordered_map<std::string, std::pair<std::shared_ptr<gfx::Model>, int32_t>> weaponModels;
    AnimModels noModels;  // what a model path past the bound draws: nothing
    std::string boneKey;  // reused to build boneIndexCache's keys
    // model path + "|" + bone name -> node index, -1 when none; at most kMaxBoneCacheKeys keys.
    std::unordered_map<std::string, int32_t> boneIndexCache;
    // Holes, as the player walks into them.
    bool holeClicked = false;
    bool holeTransferStarted = false;

    // Bone names come from the arena server, so their cache is bounded.
    static constexpr std::size_t kMaxBoneCacheKeys = 4096;
    // So do model paths, weapon models and gladiator kinds: modelAnimCache and
    // weaponModels keep at most kMaxServerModelKeys, gladiatorKinds at most
    // kMaxGladiatorKinds besides the four families. Past a bound the figure is
    // drawn with its fallback (no model, the default gladiator, no weapon) and
    // the back end is asked for no further file.
    static constexpr std::size_t kMaxServerModelKeys = 128;
    static constexpr std::size_t kMaxGladiatorKinds = 32;
};
