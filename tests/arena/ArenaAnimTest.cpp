// Cross-faded clips, model records and weapons in the hand, against the
// showcase figures served by the stand-in, read from the scene's queues.
#include "arena/world/ModelNaming.h"
#include "tests/arena/ArenaSceneSupport.h"

#include <cctype>
#include <cmath>

namespace {

using namespace arena_test;

class ArenaAnim : public ArenaSceneFixture {
protected:
    // Returns the screen's own record of the figure once its files have settled, so the tests do
    // not depend on how fast they load. It is a reference into the cache and not a copy.
    AnimModels& krieger() {
        AnimModels& models = screen->gladiatorAnimModels("krieger", 1);
        settle(models);
        return models;
    }

    struct Layer {
        const char* slot;  // "idle", "walk", "attack", "dead"
        float weight;
    };
    // One call to drawBlendedModel: the clip asked for, the time that passes and the layers
    // expected afterwards. The fading clip is listed before the one that replaces it.
    struct Step {
        const char* clip;
        float dt;
        std::vector<Layer> layers;
    };

    // A name without a slot of its own falls through to idle, matching how the screen treats
    // "run".
    gfx::Model* slotModel(const AnimModels& m, const std::string& slot) const {
        return slot == "walk" ? m.walk.get() : slot == "attack" ? m.attack.get() : slot == "dead" ? m.dead.get() : m.idle.get();
    }

    // Plays the steps in order on one state, so each step continues the fade the previous one
    // left. A failed ASSERT leaves just this helper, and the calling test goes on with its next
    // case.
    void play(const char* what, AnimModels& models, AnimState& state, const std::vector<Step>& steps) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            std::vector<gfx::AnimLayer> layers;
            std::shared_ptr<gfx::Model> drawn;
            inScene([&] { drawn = screen->drawBlendedModel(models, state, s.clip, s.dt, glm::mat4(1.0f), glm::vec4(1.0f), &layers, false); });
            ASSERT_TRUE(drawn) << what << " step " << i;
            // However many clips are mixed, the figure is drawn once, as the idle file that serves
            // as its mesh. The other files lend their animation.
            ASSERT_EQ(countModel(queuedModels(), "assets/models/krieger/krieger_idle.glb"), 1) << what << " step " << i;
            ASSERT_EQ(layers.size(), s.layers.size()) << what << " step " << i;
            for (std::size_t k = 0; k < layers.size(); ++k) {
                // Compares addresses, so the layer must use the very model held in the slot, not
                // another copy with the same content.
                EXPECT_EQ(layers[k].clip, slotModel(models, s.layers[k].slot)) << what << " step " << i << " layer " << k;
                EXPECT_NEAR(layers[k].weight, s.layers[k].weight, 1e-4f) << what << " step " << i << " layer " << k;
            }
        }
    }
};

TEST_F(ArenaAnim, ClipsCrossFadeOverAFifthOfASecond) {
    AnimModels& models = krieger();
    ASSERT_TRUE(models.mesh && models.mesh->ready());
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // The new clip's weight is the time since the switch divided by 0.2: 0.05 s gives 0.25, 0.1 s
    // gives 0.5, and at 0.2 s the old layer disappears. Just one clip fades out at a time. In the
    // attack case idle was still fading at 0.5 when idle was asked for again; it starts anew at
    // 0.25 beside the attack's 0.75. A new state counts as idle, so an attack as its first step
    // already fades.
    const Case cases[] = {
        {"a new figure plays idle alone", {{"idle", 0.05f, {{"idle", 1.0f}}}}},
        {"idle to walk",
         {{"idle", 0.05f, {{"idle", 1.0f}}},
          {"walk", 0.05f, {{"idle", 0.75f}, {"walk", 0.25f}}},
          {"walk", 0.05f, {{"idle", 0.5f}, {"walk", 0.5f}}},
          {"walk", 0.1f, {{"walk", 1.0f}}}}},
        {"attack and back to idle after 0.1 s: the fading idle is dropped",
         {{"attack", 0.05f, {{"idle", 0.75f}, {"attack", 0.25f}}},
          {"attack", 0.05f, {{"idle", 0.5f}, {"attack", 0.5f}}},
          {"idle", 0.05f, {{"attack", 0.75f}, {"idle", 0.25f}}}}},
        {"run names no slot and plays idle; walk then switches",
         {{"run", 0.2f, {{"idle", 1.0f}}}, {"walk", 0.1f, {{"idle", 0.5f}, {"walk", 0.5f}}}}},
    };
    for (const Case& c : cases) {
        AnimState state;
        play(c.what, models, state, c.steps);
    }
    AnimState run;
    inScene([&] { screen->drawBlendedModel(models, run, "run", 0.1f, glm::mat4(1.0f), glm::vec4(1.0f), nullptr, false); });
    // The state remembers the name it was asked for, even though idle is what plays.
    EXPECT_EQ(run.clip, "run");
}

TEST_F(ArenaAnim, DeadHoldsItsLastFrameAndLoopsWrap) {
    AnimModels& models = krieger();
    struct Case {
        const char* clip;
        float played;
        float sampled;
    };
    // dead 1.6 s holds at 1.599; walk 1 s and idle 2 s loop.
    for (const Case& c : {Case{"dead", 3.0f, 1.599f}, Case{"walk", 2.5f, 0.5f}, Case{"idle", 2.5f, 0.5f}}) {
        AnimState state;
        // Set beforehand so that no fade begins and a single layer is left to check.
        state.clip = c.clip;
        std::vector<gfx::AnimLayer> layers;
        // Ten calls of a tenth each: for dead 10 times 0.3 s makes 3.0 s, well past its end, where
        // the time has to stop a millisecond short of 1.6. Walk at 2.5 s has wrapped twice and
        // idle once, and both land on 0.5.
        for (int i = 0; i < 10; ++i)
            inScene([&] { screen->drawBlendedModel(models, state, c.clip, c.played / 10.0f, glm::mat4(1.0f), glm::vec4(1.0f), &layers, false); });
        ASSERT_EQ(layers.size(), 1u) << c.clip;
        EXPECT_NEAR(layers[0].time, c.sampled, 1e-3f) << c.clip;
    }
}

TEST_F(ArenaAnim, AttackEndsTwentyMillisecondsBeforeItsLengthAndTheLocalAttackIsHeld) {
    AnimModels& models = krieger();
    AnimState state;
    state.clip = "attack";
    // 0.6 s attack: done once time reaches 0.58.
    struct Tick {
        float dt;
        bool done;
    };
    // The time adds up to 0.29, 0.57, 0.59 and 1.09, so the third call is the first to pass 0.58.
    // The flag then stays set although the time runs on.
    for (const Tick& s : {Tick{0.29f, false}, Tick{0.28f, false}, Tick{0.02f, true}, Tick{0.5f, true}})
        inScene([&] {
            screen->drawBlendedModel(models, state, "attack", s.dt, glm::mat4(1.0f), glm::vec4(1.0f), nullptr, false);
            EXPECT_EQ(state.attackDone, s.done) << "time " << state.time;
        });
    // Switching to another clip does not clear the flag, so code that waits for the end of an
    // attack can still read it afterwards.
    inScene([&] { screen->drawBlendedModel(models, state, "idle", 0.05f, glm::mat4(1.0f), glm::vec4(1.0f), nullptr, false); });
    EXPECT_TRUE(state.attackDone) << "only the attack code clears it";

    // The local gladiator's attack is not replaced while localAttacking; any other figure switches.
    for (const bool local : {true, false}) {
        AnimState other;
        // The screen recognises the local gladiator by this very state object. localAttacking is
        // true in both rounds, so the object alone makes the difference.
        AnimState& s = local ? screen->localAnimState : other;
        s = AnimState();
        s.clip = "attack";
        // An unusual speed, to show that a switch sets it back to 1 and a held attack keeps its
        // 1.2.
        s.speed = 1.2f;
        screen->localAttacking = true;
        inScene([&] { screen->drawBlendedModel(models, s, "walk", 0.05f, glm::mat4(1.0f), glm::vec4(1.0f), nullptr, false); });
        EXPECT_EQ(s.clip, local ? "attack" : "walk") << (local ? "local" : "other");
        EXPECT_FLOAT_EQ(s.speed, local ? 1.2f : 1.0f) << (local ? "local" : "other");
    }
}

TEST_F(ArenaAnim, AFailedMeshFallsBackToTheFirstReadyClip) {
    AnimModels& full = krieger();
    // A record put together by hand: mesh and idle are the same missing file, walk is borrowed
    // from the loaded figure, and attack and dead are empty.
    AnimModels models;
    models.mesh = gfx::getModel(assetPath("assets/models/fehlt/fehlt_idle.glb"));
    models.idle = models.mesh;
    models.walk = full.walk;
    // Waits for the failure itself. A mesh that is neither ready nor failed is still loading, and
    // in that state no other clip takes its place.
    ASSERT_TRUE(waitFor([&] { return !models.mesh->ready() && models.mesh->failed(); }, [] {})) << "a missing file fails";
    std::vector<gfx::AnimLayer> layers;
    AnimState state;
    std::shared_ptr<gfx::Model> drawn;
    inScene([&] { drawn = screen->drawBlendedModel(models, state, "walk", 0.3f, glm::mat4(1.0f), glm::vec4(1.0f), &layers, false); });
    // The walk file stands in as the drawn model, since it is the first clip that is ready.
    EXPECT_EQ(drawn, full.walk);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].clip, full.walk.get());
    // attack: no attack slot, idle failed: the drawn walk model's own animation.
    inScene([&] { drawn = screen->drawBlendedModel(models, state, "attack", 0.3f, glm::mat4(1.0f), glm::vec4(1.0f), &layers, false); });
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].clip, full.walk.get());

    // Nothing ready at all: nothing drawn and the state does not move.
    AnimModels none;
    none.mesh = models.mesh;
    AnimState still;
    inScene([&] {
        EXPECT_FALSE(screen->drawBlendedModel(none, still, "walk", 0.3f, glm::mat4(1.0f), glm::vec4(1.0f), nullptr, false));
        EXPECT_TRUE(queuedModels().empty());
    });
    // Nothing was drawn, so the state must not advance. Otherwise the figure would appear in the
    // middle of a clip once a model arrived.
    EXPECT_EQ(still.clip, "idle");
    EXPECT_EQ(still.time, 0.0f);
}

// A mesh still on its way: nothing is drawn, even with a clip ready, and the
// figure's clip state waits; once the mesh is in, the mesh is drawn.
TEST_F(ArenaAnim, AMeshStillLoadingDrawsNothingUntilItArrives) {
    AnimModels& full = krieger();
    const std::string slow = "assets/models/wolf/wolf_walk.glb";
    // Held before the model is first asked for, so the load cannot finish ahead of the checks.
    web.server.delay("/public/" + slow, standin::kHeldUntilReleased);
    AnimModels models;
    models.mesh = gfx::getModel(assetPath(slow));
    models.idle = full.idle;
    models.walk = full.walk;
    ASSERT_TRUE(models.idle->ready());
    AnimState state;
    inScene([&] {
        ASSERT_FALSE(models.mesh->ready() || models.mesh->failed()) << "the mesh arrived before the check";
        EXPECT_FALSE(screen->drawBlendedModel(models, state, "walk", 0.3f, glm::mat4(1.0f), glm::vec4(1.0f), nullptr, false));
        EXPECT_TRUE(queuedModels().empty());
    });
    // The clip asked for was walk, but the state keeps idle and time 0 until the mesh can be
    // drawn.
    EXPECT_EQ(state.clip, "idle");
    EXPECT_EQ(state.time, 0.0f);

    // Lifts the hold, so that the load can finish.
    web.server.delay("/public/" + slow, std::chrono::milliseconds(0));
    ASSERT_TRUE(waitFor([&] { return models.mesh->ready() || models.mesh->failed(); }, [] {}));
    ASSERT_TRUE(models.mesh->ready());
    std::shared_ptr<gfx::Model> drawn;
    inScene([&] { drawn = screen->drawBlendedModel(models, state, "walk", 0.3f, glm::mat4(1.0f), glm::vec4(1.0f), nullptr, false); });
    // The mesh itself is drawn now, although the borrowed idle and walk clips were ready all
    // along.
    EXPECT_EQ(drawn, models.mesh);
    EXPECT_EQ(state.clip, "walk");
}

TEST_F(ArenaAnim, ModelRecordsOfPathsAndKinds) {
    struct Case {
        std::string path;
        std::string idle;  // empty: none
        std::string dead;
        bool meshIsIdle;
    };
    // A folder's clips carry the folder's name, with or without a slash at the end, as in
    // wolf/wolf_idle.glb; the elephant's folder uses plain names and has idle2 as its dead clip. A
    // path that already names a file is its own idle and has no dead clip.
    const Case cases[] = {
        {"assets/models/elefant", "assets/models/elefant/idle.glb", "assets/models/elefant/idle2.glb", true},
        {"assets/models/wolf/", "assets/models/wolf/wolf_idle.glb", "assets/models/wolf/wolf_dead.glb", true},
        {"assets/models/lion/lion.glb", "assets/models/lion/lion.glb", "", true},
    };
    for (const Case& c : cases) {
        AnimModels& m = screen->animModelsFor(c.path);
        ASSERT_TRUE(m.idle) << c.path;
        EXPECT_EQ(m.idle->path(), assetPath(c.idle)) << c.path;
        EXPECT_EQ(m.dead ? m.dead->path() : std::string(), c.dead.empty() ? std::string() : assetPath(c.dead)) << c.path;
        EXPECT_EQ(m.mesh == m.idle, c.meshIsIdle) << c.path;
        // Compares addresses: asking again must return the same record and not build a new one.
        EXPECT_EQ(&screen->animModelsFor(c.path), &m) << "kept by path";
    }
    // 17: its own number is the mesh.
    AnimModels& numbered = screen->animModelsFor("assets/models/17");
    EXPECT_EQ(numbered.mesh->path(), assetPath("assets/models/17/17.glb"));
    EXPECT_EQ(numbered.idle->path(), assetPath("assets/models/17/17_idle.glb"));

    struct Kind {
        const char* kind;
        int tier;
        const char* idle;
    };
    // Tiers are held between 1 and 3, so 7 becomes 3 and 0 becomes 1. The tier passed in wins over
    // one in the name: "versus_tier3" with tier 1 gives the first. "Quenari" and "neu" are one
    // family whose folder depends on the tier, neu for 3 and quenari_tier2 for 2. Capitals do not
    // matter, an empty kind means versus, and krieger has a single folder for tier 2 as well.
    for (const Kind& k : {Kind{"", 7, "assets/models/versus_tier3/versus_idle.glb"},
                          Kind{"Quenari", 3, "assets/models/neu/neu_idle.glb"},
                          Kind{"versus_tier3", 1, "assets/models/versus_tier1/versus_tier1_idle.glb"},
                          Kind{"Belrok", 0, "assets/models/belrok_tier1/belrok_tier1_idle.glb"},
                          Kind{"neu", 2, "assets/models/quenari_tier2/quenari_tier2_idle.glb"},
                          Kind{"krieger", 2, "assets/models/krieger/krieger_idle.glb"}}) {
        AnimModels& m = screen->gladiatorAnimModels(k.kind, k.tier);
        EXPECT_EQ(m.idle->path(), assetPath(k.idle)) << k.kind << " " << k.tier;
        EXPECT_EQ(m.mesh, m.idle) << k.kind;
    }
}

TEST_F(ArenaAnim, WeaponsSitInTheRightHandWithPerModelAdjustments) {
    AnimModels& models = krieger();
    writeModel("assets/models/waffen/speer_1axt.glb", testing_support::boxModel(0.02f, 0.02f, 0.4f, {0.5f, 0.5f, 0.5f}));
    for (const char* w : {"assets/models/waffen/schwert.glb", "assets/models/waffen/1axt.glb", "assets/models/waffen/speer.glb",
                          "assets/models/waffen/speer_1axt.glb"})
        loaded(w);
    // The body is moved and scaled on purpose. A weapon placed without the body's matrix would
    // miss the expected offset and scale, which are measured relative to the hand.
    const glm::mat4 body = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(3.0f, 0.0f, -2.0f)), glm::vec3(2.3f));
    struct Case {
        const char* weapon;
        bool defaults;
        float x, y, z, scale;
        glm::vec3 expectedOffset;
        float expectedScale;
    };
    // With defaults on, the axe's offset of 0.9 and scale of 0.5 are raised to 1.15 and 20, while
    // 1.5 and 12 are kept. The spear gets its own values for height, depth and scale. speer_1axt
    // contains both names and takes the axe's values, so the axe is decided first. With defaults
    // off the numbers pass through unchanged, and the sword has no adjustment.
    const Case cases[] = {
        {"assets/models/waffen/1axt.glb", true, 0.0f, 0.9f, 0.0f, 0.5f, {0.02f, 1.15f, 0.0f}, 20.0f},
        {"assets/models/waffen/1axt.glb", true, 0.0f, 1.5f, 0.0f, 12.0f, {0.02f, 1.5f, 0.0f}, 12.0f},
        {"assets/models/waffen/speer.glb", true, 0.1f, 0.1f, 0.1f, 1.0f, {0.1f, 0.12f, 0.45f}, 3.5f},
        {"assets/models/waffen/speer_1axt.glb", true, 0.0f, 0.9f, 0.0f, 0.5f, {0.02f, 1.15f, 0.0f}, 20.0f},
        {"assets/models/waffen/speer.glb", false, 0.1f, 0.1f, 0.1f, 1.0f, {0.1f, 0.1f, 0.1f}, 1.0f},
        {"assets/models/waffen/schwert.glb", true, 0.0f, 0.08f, 0.02f, 1.0f, {0.0f, 0.08f, 0.02f}, 1.0f},
    };
    std::vector<gfx::AnimLayer> layers;
    for (const Case& c : cases) {
        AnimState state;
        inScene([&] {
            std::shared_ptr<gfx::Model> mesh =
                screen->drawBlendedModel(models, state, "idle", 0.3f, body, glm::vec4(1.0f), &layers, false);
            ASSERT_TRUE(mesh);
            screen->attachWeaponModel(mesh, layers, body, c.weapon, c.x, c.y, c.z, 0.0f, 0.0f, 0.0f, c.scale, "", "", "Schwert",
                                      c.defaults);
            // Looks the weapon up by path, because the queue holds the figure as well.
            const gfx::ModelDraw* weapon = findModel(queuedModels(), c.weapon);
            ASSERT_NE(weapon, nullptr) << c.weapon;
            const std::vector<std::string> names = mesh->nodeNames();
            const int hand = findRightHandBone(names);
            ASSERT_GE(hand, 0);
            EXPECT_EQ(names[static_cast<std::size_t>(hand)], "mixamorig:RightHand");
            glm::mat4 bone(1.0f);
            ASSERT_TRUE(mesh->nodeMatrix(layers, hand, bone));
            // The weapon is placed as body times bone times its own matrix, so multiplying by the
            // inverse of the first two leaves the weapon's own part. With the rotations at 0, its
            // last column is the offset and the length of its first column is the scale.
            const glm::mat4 local = glm::inverse(body * bone) * weapon->transform;
            EXPECT_NEAR(glm::length(glm::vec3(local[0])), c.expectedScale, 1e-3f) << c.weapon;
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(local[3][i], c.expectedOffset[i], 1e-3f) << c.weapon << " axis " << i;
        });
    }
}

TEST_F(ArenaAnim, BoneLookupsAreCachedPerModelAndBoneAndBounded) {
    writeModel("assets/models/test/arm_only.glb", testing_support::arenaFigureModel({{0.5f, 0.5f, 0.5f}, true, 1.0f, false, {"RightForeArm"}}));
    writeModel("assets/models/test/hand_dot_r.glb", testing_support::arenaFigureModel({{0.5f, 0.5f, 0.5f}, true, 1.0f, false, {"hand.r"}}));
    writeModel("assets/models/test/no_bones.glb", testing_support::boxModel(1.0f, 1.0f, 1.0f, {0.5f, 0.5f, 0.5f}));
    loaded("assets/models/waffen/schwert.glb");
    struct Case {
        const char* model;
        const char* bone;
        const char* expectedNode;  // null: none, the weapon at the fixed offset
    };
    // An empty bone name starts the search for a right hand, which settles for the arm if there is
    // no hand. A given name is compared without regard to capitals and separators, so "Hand_R"
    // finds "hand.r".
    const Case cases[] = {
        {"assets/models/krieger/krieger_idle.glb", "", "mixamorig:RightHand"},
        {"assets/models/test/arm_only.glb", "", "mixamorig:RightArm"},  // RightForeArm holds no "rightarm"
        {"assets/models/test/hand_dot_r.glb", "Hand_R", "hand.r"},
        {"assets/models/test/no_bones.glb", "", nullptr},
    };
    for (const Case& c : cases) {
        std::shared_ptr<gfx::Model> mesh = loaded(c.model);
        inScene([&] {
            screen->attachWeaponModel(mesh, {}, glm::mat4(1.0f), "assets/models/waffen/schwert.glb", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      0.0f, 1.0f, c.bone, "", "", true);
            screen->attachWeaponModel(mesh, {}, glm::mat4(1.0f), "assets/models/waffen/schwert.glb", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      0.0f, 1.0f, c.bone, "", "", true);
        });
        // The key joins model and bone name, because the index is valid just for the node list of
        // that one model. The second call above must find this entry.
        const std::string key = mesh->path() + "|" + c.bone;
        ASSERT_EQ(screen->boneIndexCache.count(key), 1u) << c.model;
        const int32_t index = screen->boneIndexCache[key];
        const std::vector<gfx::ModelDraw>& draws = queuedModels();
        ASSERT_EQ(draws.size(), 2u) << "both gladiators hold a weapon";
        if (c.expectedNode) {
            ASSERT_GE(index, 0) << c.model;
            EXPECT_EQ(mesh->nodeNames()[static_cast<std::size_t>(index)], c.expectedNode);
        } else {
            // A search without a result is remembered as -1, so it is not repeated. The weapon
            // then sits at a fixed offset from the body.
            EXPECT_EQ(index, -1);
            EXPECT_TRUE(near(draws[0].transform, glm::translate(glm::mat4(1.0f), glm::vec3(0.4f, 1.2f, 0.3f))));
        }
    }
    const std::size_t before = screen->boneIndexCache.size();
    // Past the cap nothing is added, and the weapon is still held.
    for (std::size_t i = screen->boneIndexCache.size(); i < ArenaWorldState::kMaxBoneCacheKeys; ++i)
        screen->boneIndexCache.emplace("filler|" + std::to_string(i), -1);
    // Makes sure that filler entries were really added and that the cache was not already at its
    // limit.
    ASSERT_GT(screen->boneIndexCache.size(), before);
    std::shared_ptr<gfx::Model> mesh = loaded("assets/models/krieger/krieger_idle.glb");
    inScene([&] {
        // A name the model does not have, asked for with the cache full: the search falls back to
        // the right hand and its result is used without being stored.
        screen->attachWeaponModel(mesh, {}, glm::mat4(1.0f), "assets/models/waffen/schwert.glb", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  1.0f, "a-bone-from-the-server", "", "", true);
        ASSERT_EQ(queuedModels().size(), 1u);
        EXPECT_FALSE(near(queuedModels()[0].transform, glm::translate(glm::mat4(1.0f), glm::vec3(0.4f, 1.2f, 0.3f))))
            << "held at the hand, not at the fallback";
    });
    EXPECT_EQ(screen->boneIndexCache.size(), ArenaWorldState::kMaxBoneCacheKeys);
}

// The arena server names creature models, gladiator kinds and weapons. 2,000
// made-up names of each fill no cache past its bound, and a figure past it
// is drawn with its fallback: no creature model, the default gladiator, no
// weapon. Files are asked of the back end only for what the caches hold, and
// later frames ask for none. Every spelling of one kind is one entry.
TEST_F(ArenaAnim, MadeUpModelNamesStayWithinTheCachesBounds) {
    krieger();
    loaded("assets/models/waffen/schwert.glb");
    constexpr int kNames = 2000;
    ArenaWorld& world = screen->world;
    for (int i = 0; i < kNames; ++i) {
        const std::string n = std::to_string(i);
        // The three groups use separate number ranges, starting at 5000, 10000 and 20000, so 2,000
        // of each never share an id.
        Enemy& e = world.enemies[5000 + i];
        e.id = 5000 + i;
        e.modelPath = "assets/models/erfunden" + n + "/";
        e.x = static_cast<float>(i % 40) - 20.0f;
        e.hp = e.max = 10.0;
        RemotePlayer& kind = world.players[10000 + i];
        kind.id = 10000 + i;
        kind.character = "erfunden" + n;
        kind.hasPosition = true;
        // Figures that are drawn hold the weapons: the kind is one with models.
        RemotePlayer& armed = world.players[20000 + i];
        armed.id = 20000 + i;
        armed.character = "krieger";
        armed.hasPosition = true;
        armed.weaponModel = "assets/models/waffen/erfunden" + n + ".glb";
    }
    // Every made-up path contains "erfunden", so counting that word in the server's requests gives
    // the files asked for on behalf of invented names.
    const auto madeUpRequests = [&] {
        std::size_t n = 0;
        for (const standin::Request& r : web.server.requests()) n += r.path.find("erfunden") != std::string::npos;
        return n;
    };
    // Waits until all models in the three caches have loaded or failed, so that their requests
    // have reached the server before they are counted.
    const auto settleAll = [&] {
        for (const auto& [path, models] : screen->modelAnimCache) settle(models);
        for (const auto& [folder, models] : screen->gladiatorAnimCache) settle(models);
        for (const auto& [path, weapon] : screen->weaponModels) {
            const std::shared_ptr<gfx::Model> m = weapon.first;
            EXPECT_TRUE(waitFor([&] { return m->ready() || m->failed(); }, [] {})) << path;
        }
    };
    sceneFrame();
    sceneFrame();
    ASSERT_LE(screen->modelAnimCache.size(), ArenaWorldState::kMaxServerModelKeys);
    ASSERT_LE(screen->weaponModels.size(), ArenaWorldState::kMaxServerModelKeys);
    // Besides the bound: the four families and the own kind.
    ASSERT_LE(screen->gladiatorKinds.size(), ArenaWorldState::kMaxGladiatorKinds + 5);
    ASSERT_LE(screen->gladiatorAnimCache.size(), ArenaWorldState::kMaxGladiatorKinds + 5 + 12);
    // The upper limits above would also hold if the weapons were never looked at. Equality shows
    // that the names really filled this cache.
    EXPECT_EQ(screen->weaponModels.size(), ArenaWorldState::kMaxServerModelKeys) << "the bound is reached";

    settleAll();
    const std::size_t asked = madeUpRequests();
    // A folder creature lists four clip files, a kind four, a weapon one.
    EXPECT_LE(asked, ArenaWorldState::kMaxServerModelKeys * 4 + ArenaWorldState::kMaxGladiatorKinds * 4 +
                         ArenaWorldState::kMaxServerModelKeys);
    for (int i = 0; i < 5; ++i) sceneFrame();
    settleAll();
    EXPECT_EQ(madeUpRequests(), asked) << "figures past the bounds asked the back end again";

    // Past the bound: the default gladiator, and a creature model that draws nothing.
    int pastKinds = 0;
    for (int i = 0; i < kNames; ++i) {
        const std::string kind = "erfunden" + std::to_string(i);
        // Kinds that were taken in before the bound have records of their own; the comparison is
        // meant for those turned away.
        if (screen->gladiatorKinds.count(kind) != 0) continue;
        ++pastKinds;
        // The same address as the empty kind at the same tier, so a refused name shares the
        // default record and adds no entry.
        EXPECT_EQ(&screen->gladiatorAnimModels(kind, 2), &screen->gladiatorAnimModels("", 2)) << kind;
    }
    // Guards the loop above: if it had skipped every name, it would have checked nothing.
    EXPECT_GT(pastKinds, 0);
    const AnimModels& past = screen->animModelsFor("assets/models/noch-einer/");
    EXPECT_FALSE(past.mesh || past.idle || past.walk || past.attack || past.dead);
    // The own gladiator and the companions are not the server's names: always their own.
    EXPECT_NE(&screen->gladiatorAnimModels("eigener", 1, false), &screen->gladiatorAnimModels("", 1));
    ASSERT_TRUE(screen->animModelsFor("assets/models/lionm", false).idle);

    // Every spelling of a family is the one record of its tier.
    const std::size_t kinds = screen->gladiatorKinds.size();
    const AnimModels* belrok = &screen->gladiatorAnimModels("belrok", 2);
    // The bits of i choose which letters become capitals, and one separator follows the letter at
    // i % 7, a dash for odd i and a space for even. For i = 1 this gives "Be-lrok". When the
    // remainder is 6 no letter matches and no separator is added.
    for (int i = 0; i < 100; ++i) {
        std::string spelling;
        const std::string word = "belrok";
        for (std::size_t k = 0; k < word.size(); ++k) {
            spelling += static_cast<char>((i >> k) & 1 ? std::toupper(word[k]) : word[k]);
            if (static_cast<int>(k) == i % 7) spelling += i % 2 ? "-" : " ";
        }
        EXPECT_EQ(&screen->gladiatorAnimModels(spelling, 2), belrok) << spelling;
    }
    // One more entry is allowed, for belrok itself if it was not known before.
    EXPECT_LE(screen->gladiatorKinds.size(), kinds + 1);
}

TEST_F(ArenaAnim, DustTintsTheWeaponAndRaisesAnAura) {
    std::shared_ptr<gfx::Model> mesh = loaded("assets/models/krieger/krieger_idle.glb");
    loaded("assets/models/waffen/schwert.glb");
    struct Case {
        const char* dust;
        const char* name;
        glm::vec4 tint;
        glm::vec3 emissive;
        std::size_t auraQuads;
        glm::vec4 aura;
    };
    // The four dust types each set a tint, a glow and an aura of four quads. The names must match
    // exactly: "Fire" with a capital leaves the weapon white, without glow or aura. Without dust
    // the weapon's own name can still colour it, as the Kriegs-Gladius shows, but that raises no
    // aura.
    const Case cases[] = {
        {"tin", "Schwert", {0.6196078f, 0.7137255f, 1.0f, 1.0f}, {0.0713725f, 0.2086275f, 0.7f}, 4, {0.32f, 0.58f, 1.0f, 1.0f}},
        {"fire", "Schwert", {1.0f, 0.6666667f, 0.5882353f, 1.0f}, {0.6f, 0.0988235f, 0.0f}, 4, {1.0f, 0.28f, 0.03f, 1.0f}},
        {"poison", "Schwert", {0.6588235f, 1.0f, 0.6588235f, 1.0f}, {0.0470588f, 0.4f, 0.1505882f}, 4, {0.16f, 0.95f, 0.22f, 1.0f}},
        {"gold", "Schwert", {1.0f, 0.8784314f, 0.4f, 1.0f}, {0.52f, 0.3466667f, 0.0f}, 4, {1.0f, 0.74f, 0.1f, 1.0f}},
        {"Fire", "Schwert", {1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 0, {}},
        {"", "Der Kriegs-Gladius", {1.0f, 0.8431373f, 0.0f, 1.0f}, {0.33f, 0.27f, 0.0f}, 0, {}},
    };
    for (const Case& c : cases) {
        inScene([&] {
            screen->attachWeaponModel(mesh, {}, glm::mat4(1.0f), "assets/models/waffen/schwert.glb", 0.0f, 0.08f, 0.02f, 0.0f, 0.0f,
                                      0.0f, 1.0f, "", c.dust, c.name, true);
            ASSERT_EQ(queuedModels().size(), 1u) << c.dust;
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(queuedModels()[0].tint[i], c.tint[i], 1e-5f) << c.dust;
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(queuedModels()[0].emissive[i], c.emissive[i], 1e-5f) << c.dust;
            ASSERT_EQ(queuedQuads().size(), c.auraQuads) << c.dust;
            for (const gfx::QuadDraw& q : queuedQuads()) {
                EXPECT_EQ(q.effect, 5) << c.dust;
                EXPECT_EQ(q.colour, c.aura) << c.dust;
                // The second column of the transform is the quad's upward axis, so its length is
                // the height, which has to stay between 0.8 and 1.5.
                const float height = glm::length(glm::vec3(q.transform[1]));
                EXPECT_GE(height, 0.8f - 1e-4f);
                EXPECT_LE(height, 1.5f + 1e-4f);
            }
        });
    }
    // A web address or a weapon still loading draws nothing.
    inScene([&] {
        // Gold dust is passed along, so the empty quad queue shows that the aura is left out
        // together with the weapon.
        screen->attachWeaponModel(mesh, {}, glm::mat4(1.0f), "https://example.invalid/w.glb", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  1.0f, "", "gold", "", true);
        EXPECT_TRUE(queuedModels().empty());
        EXPECT_TRUE(queuedQuads().empty());
    });
}

TEST_F(ArenaAnim, WeaponLooksAreFoundByIdThenByName) {
    screen->weaponVisuals.clear();
    // The spear has id 0, which means no id. A search with 0 and an empty name must therefore find
    // nothing and not stop at the spear.
    for (const auto& [id, name] : std::vector<std::pair<int64_t, std::string>>{{11, "Schwert"}, {12, "Axt"}, {0, "Speer"}}) {
        WeaponVisual v;
        v.invId = id;
        v.name = name;
        screen->weaponVisuals.push_back(v);
    }
    struct Case {
        int64_t id;
        const char* name;
        const char* found;  // null: none
    };
    // A positive id goes first, so 12 gives the axe even beside the name "Schwert". With 0, a
    // negative or an unknown id the name decides, as for 99 with "Axt".
    for (const Case& c : {Case{12, "Schwert", "Axt"}, Case{0, "Schwert", "Schwert"}, Case{-3, "Speer", "Speer"},
                          Case{99, "Axt", "Axt"}, Case{99, "", nullptr}, Case{0, "", nullptr}}) {
        const WeaponVisual* v = screen->findWeaponVisual(c.id, c.name);
        if (!c.found)
            EXPECT_EQ(v, nullptr) << c.id;
        else {
            ASSERT_NE(v, nullptr) << c.id << " " << c.name;
            EXPECT_EQ(v->name, c.found);
        }
    }
}

TEST_F(ArenaAnim, HandPointSearchesOnceAndSitsAtTheHand) {
    std::shared_ptr<gfx::Model> mesh = loaded("assets/models/krieger/krieger_idle.glb");
    const glm::mat4 body = glm::translate(glm::mat4(1.0f), glm::vec3(5.0f, 0.0f, 5.0f));
    glm::vec3 out(0.0f);
    ASSERT_TRUE(screen->handPoint(mesh, {}, body, out));
    // The hand point has a cache key of its own, apart from the keys under which weapons store
    // their bones for the same model.
    const std::string key = mesh->path() + "|brandhand";
    ASSERT_EQ(screen->boneIndexCache.count(key), 1u);
    glm::mat4 hand(1.0f);
    ASSERT_TRUE(mesh->nodeMatrix({}, screen->boneIndexCache[key], hand));
    // The point lies slightly off the hand node, 0.08 up and 0.04 forward in the node's own axes,
    // and is then carried through hand and body into the world.
    const glm::vec3 expected = glm::vec3(body * hand * glm::vec4(0.0f, 0.08f, 0.04f, 1.0f));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], expected[i], 1e-4f);
    // A cached index is used as it is: pointing it elsewhere moves the point.
    screen->boneIndexCache[key] = 1;
    glm::vec3 moved(0.0f);
    ASSERT_TRUE(screen->handPoint(mesh, {}, body, moved));
    EXPECT_GT(glm::distance(moved, out), 0.01f);
    // A stored -1 means that no hand was found, and the call reports failure without searching
    // again, although this model does have one.
    screen->boneIndexCache[key] = -1;
    EXPECT_FALSE(screen->handPoint(mesh, {}, body, moved));
    EXPECT_FALSE(screen->handPoint(nullptr, {}, body, moved));
}

}  // namespace
