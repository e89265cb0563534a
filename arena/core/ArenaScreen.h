#pragma once
// Screen 3: one visit of one arena, from App::enterArena until the player
// leaves or switches. One class for the arena core, the arena's world and
// movement, and its combat, items and head-up display; each concern keeps its
// methods in files of its own:
//
//   arena/core/ArenaScreen.cpp     construction and the frame driver
//   arena/core/ArenaRequests.cpp   the booking queue and its pump
//   arena/core/ArenaProtocol.cpp   link upkeep, join, state, keep-alive, skill request
//   arena/core/ArenaEntry.cpp      the entry bookings
//   arena/core/ArenaLevel.cpp      the level description and the walk-block overlay
//   arena/core/ArenaEvents.cpp     the server's events and the timed duties
//   arena/core/ArenaLeave.cpp      arena list, switching, leaving and death
//   arena/core/ArenaListWindow.cpp the arena list window and the password dialog
//   arena/world/ArenaModels.cpp    model and clip files, cross-faded drawing, weapons
//   arena/world/ArenaSceneDraw.cpp the arena's 3D scene, frame by frame
//   arena/world/ArenaSceneObjects.cpp companions, ground marks, billboards, the hand point
//   arena/world/ArenaWeather.cpp   weather particles, lightning, tint and flash
//   arena/world/ArenaCamera.cpp    the camera and ground picking
//   arena/world/ArenaMovement.cpp  the local step: keys, click-to-walk, attacks, pickups
//   arena/world/ArenaCollision.cpp decor classes, capsules, footprints, overlay, pushing out
//   arena/world/ArenaSpawnHoles.cpp spawn, safe zone and holes
//   arena/world/ArenaBirdsBlood.cpp birds, flames, blood bursts and pools
//   arena/world/ArenaEffectPass.cpp the scene's effect pass
//   arena/combat/ArenaCombat.cpp   what the core calls of combat and items
//   arena/combat/FloatingTexts.cpp drawing the floating texts
//   arena/combat/HudRoot.cpp       the head-up display's root: window order, countdown, banner
//   arena/combat/HudBottomBar.cpp  bottom bar, SP panel, alloy window (still to come)
//   arena/combat/HudChat.cpp       chat, block list, name tag (still to come)
//   arena/combat/Nameplates.cpp    name plates and the blind overlay (still to come)
//   arena/combat/HudTopBar.cpp     top bar, skill orb, notices, level-up (plain windows so far)
//   arena/combat/HudSidePanel.cpp  side panel, minimap, users and vendor windows (plain list entry so far)
//   arena/combat/HudSettings.cpp   the settings window (still to come)
//   arena/combat/HudLeaveDialog.cpp the leave dialog (a plain box so far)
//
// The world's members are in ArenaWorldState (arena/world/ArenaWorldState.h),
// the combat state's in ArenaCombatState (arena/combat/ArenaCombatState.h),
// the head-up display's in ArenaHudState (arena/combat/ArenaHudState.h); the
// screen derives from them so that every method names them unqualified.
// Everything runs on the main thread. Members are public so that tests can
// look at the visit; only the screen writes them.

#include "arena/combat/ArenaCombatState.h"
#include "arena/combat/ArenaHudState.h"
#include "arena/combat/CombatTypes.h"
#include "arena/core/ArenaSocket.h"
#include "arena/core/ArenaTypes.h"
#include "arena/core/ArenaWorld.h"
#include "arena/world/ArenaWorldState.h"
#include "arena/world/WorldTypes.h"
#include "frontend/Requests.h"
#include "gfx/Scene.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class App;

class ArenaScreen : public ArenaWorldState, public ArenaCombatState, public ArenaHudState {
public:
    // Starts the visit at once: the level request, the head-up display data,
    // the entry bookings and the link. Never blocks, never fails.
    explicit ArenaScreen(App& application);
    // Stops the music and closes the link (joining its thread).
    ~ArenaScreen();
    ArenaScreen(const ArenaScreen&) = delete;
    ArenaScreen& operator=(const ArenaScreen&) = delete;

    // The frame driver; dt is the App's frame time, at most 0.1 s.
    void draw(float dt);

    // ---- [SECTION] Booking queue (ArenaRequests.cpp)
    // A null body makes a GET of api_base + path; anything else a JSON POST.
    void queueRequest(const std::string& path, const nlohmann::json& body, RequestCallback callback, double delay);
    void post(const std::string& path, const nlohmann::json& body, RequestCallback callback);
    void pumpRequests();

    // ---- [SECTION] Link upkeep and protocol (ArenaProtocol.cpp)
    void handleSocket();
    // What the screen itself does with one server message (after the world).
    void applyControlMessage(const nlohmann::json& message);
    void sendJoin();
    void sendState(bool moving, bool force);
    void initLocalHp();
    void currentHpAndMax(double& hp, double& max) const;
    void checkSkillTimeout(float dt);
    nlohmann::json buildJoin() const;
    nlohmann::json buildState(bool moving) const;

    // ---- [SECTION] Entry bookings (ArenaEntry.cpp)
    void markEntered();

    // ---- [SECTION] Level loading (ArenaLevel.cpp)
    void pollLevelLoad();
    void applyLevel(const nlohmann::json& level);
    void loadWalkOverlay(const std::string& url);
    void pollWalkOverlay();
    // The arena's generator for decorative randomness, in [0, 1).
    float nextRandom();

    // ---- [SECTION] Event dispatch (ArenaEvents.cpp)
    void dispatchEvents();
    void dispatchEvent(const nlohmann::json& event);
    void onHitTaken(const nlohmann::json& event);
    void runTimedDuties();

    // ---- [SECTION] Arena list, switching and leaving (ArenaLeave.cpp, ArenaListWindow.cpp)
    void loadArenaList();
    void drawArenaList(ImVec2 displaySize);
    void requestSwitch(const ArenaListEntry& target, const std::string& password);
    void armSwitchLock();
    double switchLockRemaining() const;
    void softSwitchArena(int32_t arenaId);
    void applyPasswordReply(const HttpResponse& response);
    void requestLeave();
    void cancelLeave();
    void watchLeaveAndDeath();
    void finishLeave();
    void pollLostSp();

    // ---- [SECTION] Models, clips and weapons (arena/world/ArenaModels.cpp)
    AnimModels& animModelsFor(const std::string& modelPath);
    AnimModels& gladiatorAnimModels(const std::string& kind, int32_t tier);
    std::shared_ptr<gfx::Model> drawBlendedModel(AnimModels& models, AnimState& state, const std::string& clip, float dt, const glm::mat4& transform, const glm::vec4& tint, std::vector<gfx::AnimLayer>* layersOut, bool inPlace);
    void attachWeaponModel(const std::shared_ptr<gfx::Model>& gladiator, const std::vector<gfx::AnimLayer>& layers, const glm::mat4& transform, const std::string& weaponModel, float x, float y, float z, float rx, float ry, float rz, float scale, const std::string& bone, const std::string& dust, const std::string& weaponName, bool applyDefaults);
    const WeaponVisual* findWeaponVisual(int64_t invId, const std::string& name) const;
    int32_t cachedBoneIndex(const std::string& key, const std::function<int32_t()>& search);

    // ---- [SECTION] Scene drawing (arena/world/ArenaSceneDraw.cpp)
    void drawScene(ImDrawList* drawList, ImVec2 displaySize);
    void pruneAnimStates();
    bool isEnemyBlinded(int32_t enemyId) const;
    bool isPlayerBlinded(int64_t userId) const;

    // ---- [SECTION] Scene objects and ground effects (arena/world/ArenaSceneObjects.cpp)
    void drawCompanion(const RemotePlayer& player, bool active, double until, bool isLion, float dt, float threshold);
    void drawOwnCompanion(Companion& companion, const char* name, float dt, float threshold);
    void drawGroundMarker(float ahead, float length, float width, const glm::vec4& colour);
    void drawBillboard(const std::string& texture, glm::vec3 position, float width, float height, const glm::vec4& colour);
    void drawPotionInHand(glm::vec3 position);
    bool handPoint(const std::shared_ptr<gfx::Model>& mesh, const std::vector<gfx::AnimLayer>& layers, const glm::mat4& body, glm::vec3& out);

    // ---- [SECTION] Weather (arena/world/ArenaWeather.cpp)
    void drawWeather(float dt);
    void drawWeatherOverlay(ImDrawList* drawList);

    // ---- [SECTION] Camera and ground picking (arena/world/ArenaCamera.cpp)
    void updateCamera(float dt, ImVec2 displaySize);
    bool pickGround(ImVec2 screenPoint, glm::vec3& out) const;

    // ---- [SECTION] Input and movement (arena/world/ArenaMovement.cpp)
    void update(float dt);
    void triggerAttack();
    void spawnClickPuffs(float x, float z);
    float moveSlowFactor() const;
    bool isTransformed() const;
    bool canEndTransform() const;

    // ---- [SECTION] Decor classification and collision (arena/world/ArenaCollision.cpp)
    bool isMoveBlocked(float x, float z);
    bool isBlocked(float x, float z);
    void resolveOverlaps(bool moved);
    void classifyDecor();
    bool footprintBlocks(std::size_t decorIndex, float x, float z);
    bool overlayBlocks(float x, float z) const;

    // ---- [SECTION] Spawn, safe zone and holes (arena/world/ArenaSpawnHoles.cpp)
    void spawnLocalPlayer();
    bool placeAtHoleExit();
    void spawnAtEdge();
    bool findExitHole(const std::string& slot, float& outX, float& outZ) const;
    void markHoleTarget(glm::vec3 hit);
    void checkHoleEntry();
    void recordHoleExit();
    void updateSafeZoneState();
    bool isInSafeZone(float x, float z) const;

    // ---- [SECTION] Birds, flames and blood (arena/world/ArenaBirdsBlood.cpp)
    void updateBirds(float dt);
    // True when a swarm started (not refused by the bird limit or the cell's cool-down).
    bool triggerBirdSwarm(float x, float z, bool send);
    // The nearest vegetation decor within radius; outputs untouched when none.
    bool findDecorNear(float x, float z, float radius, float& outX, float& outZ) const;
    void spawnFlame(float x, float z, int64_t owner);
    void spawnBloodBurst(float x, float y, float z);
    void addBloodPool(float x, float z);

    // ---- [SECTION] Scene effect pass (arena/world/ArenaEffectPass.cpp)
    // Draws birds, thrown objects, blood, flames, fire zones, click puffs and
    // status effects; ages and prunes what has run out. Runs only with dt > 0.
    void drawEffectPass(float dt);

    // ---- [SECTION] Combat, items and head-up display (arena/combat)
    void loadPlayerProfile();
    void fetchHud();
    void applyHudData(const nlohmann::json& reply);
    void pollWeaponSwitch();
    void armWeaponDecay();
    void noteArmorWear();
    void appendWeaponVisual(nlohmann::json& message) const;
    void pushFloatingText(glm::vec3 pos, const std::string& text, ImU32 colour, float size, const std::string& icon,
                          bool spText);
    void showDamageNumber(const std::string& key, int64_t amount, bool critical, bool longDisplay);
    void applyPotionRanges(const nlohmann::json& message);
    void applySlowStatus(const nlohmann::json& message);
    void applyAlloyForSlot(int32_t slot);
    void activateSpecialSkill();
    // The reply of the skill_try_use booking that the socket upkeep queues.
    void onSkillUseReply(const nlohmann::json& reply, int32_t serverUses, const std::string& requestId);
    void applySkillActivation(int32_t usesLeft, double cooldownSec);
    void applySkillPickup(const std::string& skillName);
    float skillMoveSpeedFactor() const;
    float skillAttackSpeedFactor() const;
    void sendAttack(bool melee, bool spear);
    void noteCombatAction();
    void meleeStrike();
    void launchSpear();
    bool hasSpearEquipped() const;
    void throwTarget(float& aimX, float& aimZ, float& dirX, float& dirZ, float& distance);
    void updateFireThrow(float dt);
    void useBeltItem(int32_t slot);
    void switchWeapon(int32_t slot);
    void endTransform(bool automatic);
    void beginDeathBook();
    void flushAlloyHits();
    void onKillCredit(const nlohmann::json& event);
    void onCrateCredit(const nlohmann::json& event);
    void onCoinPickupCredit(const nlohmann::json& event);
    void onPvpKill(const nlohmann::json& event);
    void addStatusEffect(int32_t kind, int32_t enemyId, int64_t victimUserId, float x, float z, double durationSec,
                         float radius);
    void addSleepEffect(int32_t enemyId, int64_t victimUserId, float x, float z, double durationSec);

    // ---- [SECTION] Floating texts (arena/combat/FloatingTexts.cpp)
    // Into the effects layer, after this frame's scene set the camera.
    void drawFloatingTexts(ImDrawList* list);

    // ---- [SECTION] Head-up display root (arena/combat/HudRoot.cpp)
    // Every window in its fixed order; the window functions below take the
    // foreground draw list and the display size.
    void drawHud();
    // Whole seconds, rounded up, until the transformation ends; 0 when none.
    int transformSecondsLeft() const;

    // ---- [SECTION] Bottom bar, SP panel, alloy window (arena/combat/HudBottomBar.cpp)
    void drawBottomBar(ImDrawList* list, ImVec2 displaySize);
    void drawSpPanel(ImDrawList* list, ImVec2 min, ImVec2 max);
    void drawAlloyWindow(ImDrawList* list, ImVec2 displaySize);

    // ---- [SECTION] Chat, block list, name tag (arena/combat/HudChat.cpp)
    void drawChat(ImDrawList* list, ImVec2 displaySize);
    void drawBlockList(ImDrawList* list, ImVec2 displaySize);
    void drawNameTag(ImDrawList* list, ImVec2 displaySize);

    // ---- [SECTION] Name plates and blind overlay (arena/combat/Nameplates.cpp)
    void drawNameplates(ImDrawList* drawList);
    void drawBlindOverlay(ImDrawList* drawList, ImVec2 displaySize);

    // ---- [SECTION] Top bar, skill orb, notices, level-up (arena/combat/HudTopBar.cpp)
    void drawTopBar(ImDrawList* list, ImVec2 displaySize);
    void drawSkillOrb(ImDrawList* list, ImVec2 displaySize);
    void drawNotices(ImDrawList* list, ImVec2 displaySize);
    void drawLevelUp(ImDrawList* list, ImVec2 displaySize);

    // ---- [SECTION] Side panel, minimap, users, vendor (arena/combat/HudSidePanel.cpp)
    void drawSidePanel(ImDrawList* list, ImVec2 displaySize);
    void drawMinimap(ImDrawList* list, ImVec2 min, ImVec2 max);
    void drawUsers(ImDrawList* list, ImVec2 displaySize);
    void drawVendor(ImDrawList* list, ImVec2 displaySize);

    // ---- [SECTION] Settings window (arena/combat/HudSettings.cpp)
    void drawSettings(ImDrawList* list, ImVec2 displaySize);

    // ---- [SECTION] Leave dialog (arena/combat/HudLeaveDialog.cpp)
    void drawLeaveDialog(ImDrawList* list, ImVec2 displaySize);

    // Messages taken from the inbox per frame; the rest wait in order.
    static constexpr std::size_t kMaxMessagesPerFrame = 32;
    static constexpr std::size_t kMaxFloatingTexts = 40;
    static constexpr int32_t kMaxPendingHitSounds = 24;
    // Throws of other players kept in flight; the oldest goes first.
    static constexpr std::size_t kMaxOtherThrows = 64;
    // Level replies nested deeper are treated like replies that are no JSON.
    static constexpr std::size_t kMaxReplyDepth = 64;
    // Walk masks and overlays larger than this on a side are dropped.
    static constexpr int32_t kMaxMaskSide = 4096;

    // ---- Members, in the order of the visit's design.
    App* app;
    ArenaSocket socket;
    std::vector<std::string> socketTexts;  // one frame's texts from the link; kept for its storage
    ArenaWorld world;
    gfx::Scene scene;
    RequestSlot levelRequest;
    RequestSlot switchRequest;  // the weapon switch in flight
    int32_t pendingSwitchSlot = 0;
    bool levelLoaded = false;
    std::string levelError;
    std::string floorTexture;
    std::string arenaName;
    std::string levelLabel;
    std::vector<FireZone> fireZones;
    WalkBounds walkBounds;
    FightRect fightRect;
    double safeZoneDelay = 15.0;
    std::vector<DecorObject> decor;
    std::vector<SpawnLine> spawnLines;
    std::unordered_map<int32_t, LevelEnemy> levelEnemies;
    float crateScale = 0.72f;
    float crateRotationDeg = 45.0f;
    std::string idleClipFile;
    std::string walkClipFile;
    std::string attackClipFile;
    std::string deadClipFile;
    // The combat record of the profile.
    double staticBaseDamage = 0.0;
    double activeWeaponDamage = 0.0;
    double critChancePct = 0.0;
    int32_t activeWeaponSlot = 1;
    int32_t weaponDurability = 100;
    int32_t weaponWearHits = 0;  // 0..4 towards the next weapon wear
    int32_t armorWearHits = 0;   // 0..4 towards the next armour wear
    double weaponDecayDueAt = 0.0;  // 0: no wear booking armed
    std::unordered_map<std::string, DamageNumber> damageNumbers;
    std::vector<WeaponEntry> weapons;
    int32_t protectionCur = 0;
    int32_t protectionMax = 0;
    std::string noticeText;
    double noticeTime = 0.0;
    bool lastStateMoving = false;
    double lastStateAt = 0.0;
    double lastPingAt = 0.0;
    bool joined = false;   // join sent on the current connection
    double reconnectAt = 0.0;  // 0: no reconnection armed
    double attackEndsAt = 0.0;
    double meleeImpactAt = 0.0;
    double lastHitDealtAt = 0.0;
    bool meleePending = false;
    double lastFightHitAt = 0.0;
    double lastCombatAt = 0.0;
    float flameDamagePct = 9.0f;
    std::deque<PendingRequest> requests;
    // Head-up display data.
    std::map<int32_t, double> levelTable;  // level -> least SP total
    int32_t maxLevel = 0;
    double exitDelay = 10.0;
    double killSilverBonusPct = 0.9;
    double holeOpenSec = 35.0;  // the holes' opening period
    int32_t alloyHitsMax = 12;
    std::array<int32_t, 3> dustCounts{0, 0, 0};  // tin, fire, poison
    std::vector<WeaponVisual> weaponVisuals;
    double spTotal = 0.0;
    bool spKnown = false;
    double levelUpAt = -100.0;
    int64_t transformUntilMs = 0;  // milliseconds since the Unix epoch, 0: none
    int64_t transformStartMs = 0;
    Companion lionCompanion;
    Companion bearCompanion;
    std::vector<SleepEffect> sleepEffects;
    std::vector<StatusEffect> statusEffects;
    double blindUntil = 0.0;
    uint32_t rngState = 3;
    float throwRange = 25.0f;
    float sleepRange = 17.0f;
    float blendRange = 17.0f;
    float netRange = 12.0f;
    float slowFactor = 1.0f;  // 1: not slowed
    double slowUntil = 0.0;
    bool musicStarted = false;
    std::string musicPath;
    std::vector<Projectile> projectiles;
    double switchDelayFight = 25.0;
    double switchDelaySafe = 20.0;
    double switchLockUntil = 0.0;
    std::string skillName;
    std::string skillIcon;
    std::string activeSkillName;  // the name "Ewige Macht" rolled for this use
    std::string pickupSkillName;
    int32_t skillUsesLeft = 0;  // 0..3
    bool skillActive = false;
    bool pickupSkillActive = false;
    bool skillRequestPending = false;
    double skillActiveLeft = 0.0;
    double skillCooldownLeft = 0.0;
    double skillDuration = 21.0;
    double skillCooldown = 60.0;
    std::string skillRequestId;
    double skillRequestDeadline = 0.0;
    bool arenaStatusSet = false;
    bool entryBookingInFlight = false;
    bool skillAfterEntry = false;
    std::set<std::string> bookedKillKeys;
    int32_t hitSoundsPending = 0;
    bool spearHit = false;  // the hit being resolved came from a thrown spear
    std::vector<DelayedCall> delayedCalls;
    // The walk-block overlay: alpha per cell, row-major over -75..75 on both axes.
    int32_t overlayWidth = 0;
    int32_t overlayHeight = 0;
    std::vector<uint8_t> overlayCells;
    std::string overlayPath;
    bool overlayPending = false;
    std::optional<std::future<OverlayPicture>> overlayDecode;  // the worker's job, once the file is here
    bool holesOpen = false;
    double holeOpenAt = 0.0;  // arena clock; 0: none
    int32_t holeTeleportDest = 0;
    std::vector<int32_t> holeArenaIds;
    bool arenaListAnswered = false;
    bool switching = false;
    std::map<int32_t, AlloyCharge> alloyBySlot;
    std::string activeAlloyType;
    int32_t activeAlloyHits = 0;
    std::vector<nlohmann::json> alloyHitBatch;
    double alloyBatchDue = 0.0;
    bool leavePending = false;
    bool leaveFinishing = false;
    double leaveAt = 0.0;
    int32_t finishAttempts = 0;
    std::string leaveStatusText;
    bool dead = false;
    bool pvpDeath = false;
    bool deathNoticeSent = false;
    bool deathBookInFlight = false;
    bool deathBooked = false;
    bool deathLockReadStarted = false;
    RequestSlot deathLockRead;  // the camp page read after a refused death booking
    double lastDamageTakenAt = 0.0;
    double lastKnownHp = -1.0;  // -1: unknown
    double deathStartedAt = 0.0;
    double lostSp = 0.0;
    int32_t lostSpPolls = 0;
    bool lostSpPollInFlight = false;
    double nextLostSpPollAt = 0.0;
    std::string vendorMessage;
    bool arenaListOpen = false;
    double arenaListRefreshAt = 0.0;  // 0: no refresh armed
    double lastPositionPostAt = 0.0;  // 0: never booked
    bool arenaListLoading = false;
    std::vector<ArenaListEntry> arenaList;
    int32_t arenaListPage = 0;
    int32_t arenaListSelected = -1;
    char arenaListSearch[64] = {};
    std::string arenaListStatus;
    bool passwordDialogOpen = false;
    char passwordInput[64] = {};
    ArenaListEntry passwordTarget;
    std::string passwordError;
    RequestSlot passwordCheck;
    int32_t passwordCheckArenaId = 0;
    bool entryPasswordRequired = false;
    std::vector<OnlineUser> onlineUsers;
    std::string statusText;
};

// Standard and URL-safe base64; every other character is skipped, left-over bits dropped.
std::vector<uint8_t> decodeBase64(const std::string& text);
// Ends in .png, .jpg, .jpeg, .gif, .svg or .webp, in any letter case.
bool isImagePath(const std::string& path);
// From the first "assets/" on, else without leading slashes.
std::string normaliseAssetPath(const std::string& path);
// "%.0f" of the value with "." between groups of three digits.
std::string formatGrouped(double value);
