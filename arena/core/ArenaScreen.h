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
//   arena/combat/CombatProfile.cpp the combat record, weapon switch and weapon look
//   arena/combat/Melee.cpp         attacks, the melee strike, hit resolution, damage
//   arena/combat/Projectiles.cpp   spears, fire potions, flames, combat sounds
//   arena/combat/Wear.cpp          weapon and armour wear
//   arena/combat/Bookings.cpp      kill, player-kill and crate credits and their bookings
//   arena/combat/CoinLoot.cpp      coin loot bookings
//   arena/combat/Progress.cpp      SP total and levels
//   arena/combat/Drops.cpp         item drops and trophies
//   arena/combat/Death.cpp         the death booking
//   arena/combat/HudData.cpp       the head-up display data
//   arena/combat/Belt.cpp          the item belt and item use
//   arena/combat/ItemEffects.cpp   item effects, the transformation, companions
//   arena/combat/TargetedItems.cpp targeted items and the potion ranges
//   arena/combat/StatusEffects.cpp status effects, sleep, the slow status, the fight action
//   arena/combat/Alloys.cpp        alloys and dust
//   arena/combat/Vendor.cpp        the arena vendor
//   arena/combat/Skills.cpp        the special skill
//   arena/combat/FloatingTexts.cpp floating texts: kept and drawn
//   arena/combat/HudRoot.cpp       the head-up display's root: window order, countdown, banner
//   arena/combat/HudBottomBar.cpp  bottom bar, SP panel, alloy window
//   arena/combat/HudChat.cpp       chat, block list, name tag
//   arena/combat/Nameplates.cpp    name plates, hole padlocks and the blind overlay
//   arena/combat/HudTopBar.cpp     top bar, skill orb, notices, level-up
//   arena/combat/HudSidePanel.cpp  side panel, minimap, users and vendor windows
//   arena/combat/HudSettings.cpp   the settings window
//   arena/combat/LeaveDialog.cpp   the leave dialog with the session's sums
//
// The world's members are in ArenaWorldState (arena/world/ArenaWorldState.h),
// combat's in ArenaCombatState, rewards' in ArenaRewardState, items', alloys'
// and the skill's in ArenaItemState, the head-up display's in ArenaHudState
// (arena/combat/); the screen derives from them so that every method names
// them unqualified.
// Everything runs on the main thread. Members are public so that tests can
// look at the visit; only the screen writes them.

#include "arena/combat/ArenaCombatState.h"
#include "arena/combat/ArenaHudState.h"
#include "arena/combat/ArenaItemState.h"
#include "arena/combat/ArenaRewardState.h"
#include "arena/combat/CombatTypes.h"
#include "arena/core/ArenaSocket.h"
#include "arena/core/ArenaTypes.h"
#include "arena/core/ArenaWorld.h"
#include "arena/core/RequestQueue.h"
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

class ArenaScreen : public ArenaWorldState,
                    public ArenaCombatState,
                    public ArenaRewardState,
                    public ArenaItemState,
                    public ArenaHudState {
public:
    // Starts the visit at once: the level request, the head-up display data,
    // the entry bookings and the link. Never blocks, never fails.
    explicit ArenaScreen(App& application);
    // Stops the music, closes the link (joining its thread) and, when the
    // screen ran, hands its bookings to the App's outbox.
    ~ArenaScreen();
    ArenaScreen(const ArenaScreen&) = delete;
    ArenaScreen& operator=(const ArenaScreen&) = delete;

    // The frame driver; dt is the App's frame time, at most 0.1 s.
    void draw(float dt);

    // ---- [SECTION] Booking queue (ArenaRequests.cpp)
    // Requests of the queue in flight at once (RequestQueue.h). What is still
    // queued or in flight when the screen goes is sent on by the App's outbox.
    static constexpr std::size_t kMaxRequestsInFlight = arena_requests::kMaxInFlight;
    // A null body makes a GET of api_base + path; anything else a JSON POST.
    // The request queued, for the caller to mark (valid until the next pump).
    PendingRequest& queueRequest(const std::string& path, const nlohmann::json& body, RequestCallback callback,
                                 double delay);
    PendingRequest& post(const std::string& path, const nlohmann::json& body, RequestCallback callback);
    // The bookings that take the player out of the arena (the session end, the
    // death booking and its lost-SP poll, a switch) start when due past the
    // bound: behind a burst of credits held by a slow back end the player could
    // not leave for minutes. Each of them runs one request at a time, so a few
    // more at most.
    PendingRequest& queueWayOut(const std::string& path, const nlohmann::json& body, RequestCallback callback,
                                double delay);
    void pumpRequests();

    // ---- [SECTION] Link upkeep and protocol (ArenaProtocol.cpp)
    void handleSocket();
    // One text from the link as a frame reads it: the world applies it, then
    // the screen (applyControlMessage); its events wait in the world's queue.
    void readText(const std::string& text);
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
    // The world's queued events, oldest first (dispatchEvents without the timed duties).
    void handleQueuedEvents();
    void dispatchEvent(const nlohmann::json& event);
    // Closes the link (for a leave, a death, a switch or a reconnection). The
    // credits among the texts it had received and no frame had read yet are
    // booked first, in their order, as a frame would have booked them (the
    // server counted them when it sent them), and so are the respawns of
    // creatures among them, which free the kill key a later credit uses. The
    // rest of those texts is dropped with the link.
    void closeLink();
    // Reads every text the link has received and no frame has read yet, in
    // their order, as the frames would have, each text's events handled
    // before the next: the session end reads them before it decides between
    // a leave and a death (a death among them makes it one), and counts their
    // credits in the visit they were earned in, behind what they depend on (a
    // creature's respawn). The texts are taken from the inbox under its lock
    // and parsed outside it.
    void readUnreadTexts();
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
    // bounded: the name came from the arena server and counts against the caches' bounds.
    AnimModels& animModelsFor(const std::string& modelPath, bool bounded = true);
    AnimModels& gladiatorAnimModels(const std::string& kind, int32_t tier, bool bounded = true);
    std::shared_ptr<gfx::Model> drawBlendedModel(AnimModels& models, AnimState& state, const std::string& clip, float dt, const glm::mat4& transform, const glm::vec4& tint, std::vector<gfx::AnimLayer>* layersOut, bool inPlace);
    void attachWeaponModel(const std::shared_ptr<gfx::Model>& gladiator, const std::vector<gfx::AnimLayer>& layers, const glm::mat4& transform, const std::string& weaponModel, float x, float y, float z, float rx, float ry, float rz, float scale, const std::string& bone, const std::string& dust, const std::string& weaponName, bool applyDefaults, bool bounded = true);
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
    // Cancels the footprint decodes still queued (the screen goes, or the decor changed).
    void dropFootprintJobs();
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

    // ---- [SECTION] Combat record and weapons (arena/combat/CombatProfile.cpp)
    void loadPlayerProfile();
    void switchWeapon(int32_t slot);
    void pollWeaponSwitch();
    void appendWeaponVisual(nlohmann::json& message) const;
    void refreshWeaponVisual();
    bool hasSpearEquipped() const;

    // ---- [SECTION] Attacks and hit resolution (arena/combat/Melee.cpp)
    void sendAttack(bool melee, bool spear);
    void meleeStrike();
    void resolveEnemyHit(int32_t enemyId, int32_t crateId);
    void resolvePvpHit(int64_t targetUserId);
    int64_t rollHitDamage(bool& crit);
    void showDamageNumber(const std::string& key, int64_t amount, bool critical, bool longDisplay);

    // ---- [SECTION] Thrown weapons, flames and combat sounds (arena/combat/Projectiles.cpp)
    void throwTarget(float& aimX, float& aimZ, float& dirX, float& dirZ, float& distance);
    void launchSpear();
    void onSpearStockReply(const nlohmann::json& reply, float dirX, float dirZ, int32_t kind, bool lanze);
    void updateFireThrow(float dt);
    void tickFlameDamage();
    void playPendingSound(int32_t& counter, const std::string& file);

    // ---- [SECTION] Weapon and armour wear (arena/combat/Wear.cpp)
    void armWeaponDecay();
    // The frame's first step: the armed weapon_decay booking once it is due.
    void bookWeaponDecay();
    void noteArmorWear();

    // ---- [SECTION] Kill, player-kill and crate credits (arena/combat/Bookings.cpp)
    void onKillCredit(const nlohmann::json& event);
    void onCrateCredit(const nlohmann::json& event);
    void onPvpKill(const nlohmann::json& event);
    // Any of the three bookings' replies; its texts float up over pos.
    void applyKillReply(const nlohmann::json& reply, glm::vec3 pos);

    // ---- [SECTION] Coin loot (arena/combat/CoinLoot.cpp)
    void onCoinPickupCredit(const nlohmann::json& event);
    void fetchCoinLoot(int32_t crateId, const std::string& type, const std::string& token, const std::string& uid,
                       const std::string& pickupSeq, glm::vec3 pos, int32_t attempt);
    void fetchCoinLootLater(int32_t crateId, const std::string& type, const std::string& token, const std::string& uid,
                            const std::string& pickupSeq, glm::vec3 pos, int32_t attempt, double delay);
    // The coins asked again whose time has come (the timed duties run it).
    void runCoinRetries();
    // The coins still to be asked again, queued as posts due at their time,
    // for the App's outbox to send on by their rule once the screen has gone.
    void queueCoinRetriesForTheOutbox();
    void applyCoinLoot(const nlohmann::json& reply, const std::string& requestedType, glm::vec3 pos);

    // ---- [SECTION] SP and levels (arena/combat/Progress.cpp)
    // A negative newSp adds delta to the total; the level only rises.
    void applySpTotal(double newSp, double delta);
    double levelEntry() const;
    double nextLevelSp() const;

    // ---- [SECTION] Item drops (arena/combat/Drops.cpp)
    void showItemDrops(const nlohmann::json& drops, glm::vec3 pos);
    void countTrophyDrops(const nlohmann::json& drops);

    // ---- [SECTION] Death booking (arena/combat/Death.cpp)
    void beginDeathBook();

    // ---- [SECTION] Head-up display data (arena/combat/HudData.cpp)
    void fetchHud();
    // The reply callback of fetchHud, also queued by the item use's reply.
    void onHudReply(const nlohmann::json& reply, const HttpResponse& response);
    void applyHudData(const nlohmann::json& reply);

    // ---- [SECTION] Item belt and item use (arena/combat/Belt.cpp)
    // Every refusal is a floating text or silence; an accepted use queues use_item.
    void useBeltItem(int32_t slot);
    // The item and slot are copies taken when the request went out.
    void onUseItemReply(const nlohmann::json& reply, const BeltItem& item, int32_t slot);
    void applyBeltUpdate(int32_t slot, const nlohmann::json& reply);
    nlohmann::json useItemBody(const BeltItem& item, int32_t slot, bool inCombat) const;
    // Seconds left of the combat window (a hit dealt or taken within 10 s); 0 when closed.
    double combatWindowLeft() const;

    // ---- [SECTION] Item effects (arena/combat/ItemEffects.cpp)
    void applyItemEffect(const std::string& effect, const nlohmann::json& reply, const BeltItem& item,
                         double potionCooldown);
    void spawnCompanion(bool lion, double seconds);
    void endTransform(bool notify);

    // ---- [SECTION] Targeted items (arena/combat/TargetedItems.cpp)
    void aimBeltItem(const std::string& kind, const BeltItem& item, int32_t slot, float range, bool requestTarget);
    // clientBuilt: the thrown net's reply, made here, needs no accepted effect.
    void onAimedItemReply(const nlohmann::json& reply, const std::string& kind, const BeltItem& item, int32_t slot,
                          const AimTarget& target, float range, bool clientBuilt);
    void applyPotionRanges(const nlohmann::json& message);

    // ---- [SECTION] Status effects (arena/combat/StatusEffects.cpp)
    void applySlowStatus(const nlohmann::json& message);
    void noteCombatAction();
    void addStatusEffect(int32_t kind, int32_t enemyId, int64_t victimUserId, float x, float z, double durationSec,
                         float radius);
    void addSleepEffect(int32_t enemyId, int64_t victimUserId, float x, float z, double durationSec);
    bool ownSleepRuns() const;
    bool ownNetRuns() const;
    static constexpr std::size_t kMaxStatusEffects = 512;

    // ---- [SECTION] Alloys and dust (arena/combat/Alloys.cpp)
    void applyAlloyForSlot(int32_t slot);
    void storeAlloyForSlot(int32_t slot);
    // Does nothing while the active slot's previous use is on its way.
    void useAlloy(const std::string& type, bool automatic);
    void onUseAlloyReply(const nlohmann::json& reply, const std::string& type, bool automatic, int32_t slot);
    // Whether a use_alloy booking for the slot (or the active weapon's slot) runs.
    bool alloyUseInFlight(int32_t slot) const;
    bool alloyUseInFlight() const;
    void sendAlloyRefresh(bool creature, int32_t creatureId);
    void flushAlloyHits();
    void applyDustInventory(const nlohmann::json& reply);

    // ---- [SECTION] Arena vendor (arena/combat/Vendor.cpp)
    // Does nothing while a purchase is on its way.
    void vendorBuy(const VendorOffer& offer);
    void onVendorBuyReply(const nlohmann::json& reply, const VendorOffer& offer);
    bool vendorBuyInFlight() const;

    // ---- [SECTION] Special skill (arena/combat/Skills.cpp)
    void activateSpecialSkill();
    // The reply of the skill_try_use booking that the socket upkeep queues.
    void onSkillUseReply(const nlohmann::json& reply, int32_t serverUses, const std::string& requestId);
    void applySkillActivation(int32_t usesLeft, double cooldownSec);
    void applySkillPickup(const std::string& skillName);
    // The reservation's time-out: forgets the request and rolls it back on the link.
    void abandonSkillRequest();
    // A skill_try_use_result whose id is no longer pending: a late grant of an abandoned one is rolled back.
    void onStaleSkillResult(const std::string& requestId, bool success);
    bool skillOnCooldown() const;
    std::optional<double> skillProgress() const;
    std::string skillIconPath() const;
    std::string currentSkillName() const;
    bool skillNameHas(const std::string& word) const;
    double skillDamageFactor() const;
    float skillMoveSpeedFactor() const;
    float skillAttackSpeedFactor() const;

    // ---- [SECTION] Floating texts (arena/combat/FloatingTexts.cpp)
    // At most kMaxFloatingTexts; the oldest goes.
    void pushFloatingText(glm::vec3 pos, const std::string& text, ImU32 colour, float size, const std::string& icon,
                          bool spText);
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
    // A local system line in the world scope.
    void addWorldChatLine(const std::string& text);
    // Appends a copy; the deque keeps its newest 100 lines.
    void pushChatLine(std::deque<ChatLine>& lines, const ChatLine& line);
    // What Enter in the chat's field does with the typed text.
    void submitChat(const std::string& typed);
    // The users window opened afresh and the players online asked for.
    void openUsersWindow();
    // Not blocked and in the current tab; system lines always.
    bool chatLineShown(const ChatLine& line) const;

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

    // ---- [SECTION] Leave dialog (arena/combat/LeaveDialog.cpp)
    void drawLeaveDialog(ImDrawList* list, ImVec2 displaySize);
    // The session's silver with the kill bonus (none by death), rounded to cents:
    // what the dialog shows and the session end books.
    SessionSilver sessionSilver(bool byDeath) const;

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
    std::string noticeText;
    double noticeTime = 0.0;
    bool lastStateMoving = false;
    double lastStateAt = 0.0;
    double lastPingAt = 0.0;
    bool joined = false;   // join sent on the current connection
    double reconnectAt = 0.0;  // 0: no reconnection armed
    float flameDamagePct = 9.0f;
    std::deque<PendingRequest> requests;
    // The queue has been pumped: a screen dropped before its first frame (Escape
    // as the token came) books nothing of its visit.
    bool pumped = false;
    uint32_t rngState = 3;
    bool musicStarted = false;
    std::string musicPath;
    double switchDelayFight = 25.0;
    double switchDelaySafe = 20.0;
    double switchLockUntil = 0.0;
    bool arenaStatusSet = false;
    bool entryBookingInFlight = false;
    bool skillAfterEntry = false;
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
    bool leavePending = false;
    bool leaveFinishing = false;
    double leaveAt = 0.0;
    int32_t finishAttempts = 0;
    std::string leaveStatusText;
    bool dead = false;
    bool pvpDeath = false;
    bool deathNoticeSent = false;
    double lastDamageTakenAt = 0.0;
    double lastKnownHp = -1.0;  // -1: unknown
    double deathStartedAt = 0.0;
    double lostSp = 0.0;
    int32_t lostSpPolls = 0;
    bool lostSpPollInFlight = false;
    double nextLostSpPollAt = 0.0;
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
// The spear test on a lower-cased text: "speer", "lanze" or "cornu".
bool isSpearWeapon(const std::string& lowered);
// A name plate's star: the difficulty word (red, gold, silver in any letter
// case) first, else the level against the own level; grey for an unknown level.
ImU32 plateColor(int ownLevel, int level, const std::string& word);

// The icon of a special skill's name, or empty.
std::string abilityIconPath(const std::string& name);

// A booking worth another post: no HTTP answer, or the refusal arena_ws_required or rate_limited.
bool isRetryableReply(const nlohmann::json& reply, const HttpResponse& response);
// The player's text for a booking's refusal code; unknown codes stand as they are.
std::string bookingErrorText(const std::string& code);
// counter + amount, held at the ends of int32 (arena/combat/Drops.cpp).
void addSaturating(int32_t& counter, int64_t amount);
