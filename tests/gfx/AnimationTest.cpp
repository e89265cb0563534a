// Posing: channel sampling, layer blending, root-node skipping, world matrices.
#include "gfx/Animation.h"
#include "tests/gfx/ModelFiles.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace testing_support;

constexpr float kPi = 3.14159265f;

// A quaternion laid out x, y, z, w, the order in which rotation channels store their values,
// whereas glm::quat's constructor takes w first. Half the angle goes in: a 90 degree turn gives
// about (0, 0, 0.707, 0.707).
glm::vec4 quatAboutZ(float radians) { return {0.0f, 0.0f, std::sin(radians / 2), std::cos(radians / 2)}; }

// Values are one flat list holding a run of components numbers for each key, or three such runs
// for a cubic spline. The node is set to 0, so a caller that targets another node overwrites it
// afterwards.
gfx::Channel channel(int path, int interpolation, int components, std::vector<float> times, std::vector<float> values) {
    gfx::Channel c;
    c.node = 0;
    c.path = path;
    c.interpolation = interpolation;
    c.components = components;
    c.times = std::move(times);
    c.values = std::move(values);
    return c;
}

// All four components are compared, so a channel of three components must leave the fourth at 0.
// Quaternions are compared sign and all: the negated form of the same turn would fail here.
void expectNear(const glm::vec4& got, const glm::vec4& want, const char* name) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << name << " component " << i;
}

TEST(Animation, SampleChannel) {
    // Keys (0, 0, 0) at time 1, (10, 20, 30) at 2 and (30, 20, 10) at 4. The uneven gaps show
    // whether the blend is measured against its own span: time 3 is halfway from 2 to 4 and gives
    // (20, 20, 20).
    const gfx::Channel linear = channel(gfx::kPathTranslation, gfx::kInterpolationLinear, 3, {1, 2, 4}, {0, 0, 0, 10, 20, 30, 30, 20, 10});
    const gfx::Channel step = channel(gfx::kPathTranslation, gfx::kInterpolationStep, 3, {1, 2, 4}, linear.values);
    // Cubic spline: in-tangent, value, out-tangent per key; the tangents are ignored.
    const gfx::Channel cubic = channel(gfx::kPathTranslation, gfx::kInterpolationCubic, 3, {0, 1},
                                       {9, 9, 9, 1, 2, 3, 9, 9, 9, 9, 9, 9, 5, 6, 7, 9, 9, 9});
    const gfx::Channel rotation = channel(gfx::kPathRotation, gfx::kInterpolationLinear, 4, {0, 1}, {});
    gfx::Channel turn = rotation;
    const glm::vec4 a = quatAboutZ(0.0f);
    // The dot product of a and b is about -0.707, so the sampler has to flip one sign before it
    // blends. Then time 0.5 gives a 45 degree turn; without the flip the path would run the other
    // way through 270 degrees.
    const glm::vec4 b = -quatAboutZ(kPi / 2);  // the same turn written the long way round
    turn.values = {a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w};
    const gfx::Channel single = channel(gfx::kPathScale, gfx::kInterpolationLinear, 3, {5}, {2, 2, 2});
    // Key k holds (k, 0, 0); two keys share time 1.
    std::vector<float> ramp;
    for (int k = 0; k < 7; ++k) ramp.insert(ramp.end(), {float(k), 0, 0});
    // A value's x is its key's index, so a result tells which keys were used. At exactly time 1
    // the later of the two equal keys wins and gives 2, and at 1.5 the blend runs from key 2 to
    // key 3 and gives 2.5.
    const gfx::Channel many = channel(gfx::kPathTranslation, gfx::kInterpolationLinear, 3, {0, 1, 1, 2, 5, 6, 7}, ramp);

    struct Case {
        const char* name;
        // A reference, so the channels declared above must outlive the table.
        const gfx::Channel& channel;
        float time;
        glm::vec4 expected;
    };
    // Times outside the keys clamp to the first or last value instead of extrapolating. A NaN time
    // compares false with everything, and the expected result is the last key, not a NaN or a read
    // out of range.
    const Case cases[] = {
        {"before the first key", linear, 0.0f, {0, 0, 0, 0}},
        {"on the first key", linear, 1.0f, {0, 0, 0, 0}},
        {"midpoint", linear, 1.5f, {5, 10, 15, 0}},
        {"between the second and third keys", linear, 3.0f, {20, 20, 20, 0}},
        {"after the last key", linear, 9.0f, {30, 20, 10, 0}},
        {"step holds the earlier key", step, 3.9f, {10, 20, 30, 0}},
        {"cubic spline takes key 3k + 1", cubic, 0.0f, {1, 2, 3, 0}},
        {"cubic spline between keys plays linear", cubic, 0.5f, {3, 4, 5, 0}},
        {"rotation takes the shorter arc", turn, 0.5f, quatAboutZ(kPi / 4)},
        {"a single key", single, 100.0f, {2, 2, 2, 0}},
        {"many keys: the first half", many, 0.5f, {0.5f, 0, 0, 0}},
        {"many keys: on a time two keys share", many, 1.0f, {2, 0, 0, 0}},
        {"many keys: just after it", many, 1.5f, {2.5f, 0, 0, 0}},
        {"many keys: a long gap", many, 3.5f, {3.5f, 0, 0, 0}},
        {"many keys: the last span", many, 6.75f, {5.75f, 0, 0, 0}},
        {"a NaN time stays inside the keys", linear, std::numeric_limits<float>::quiet_NaN(), {30, 20, 10, 0}},
    };
    for (const Case& c : cases) expectNear(gfx::sampleChannel(c.channel, c.time), c.expected, c.name);
}

TEST(Animation, ChannelKeysOutsideTheValuesReadAsZero) {
    // Two key times but values for only one: key 1 would start at index 3 of a list of three
    // numbers, so it must read as zero rather than past the end.
    const gfx::Channel shortValues = channel(gfx::kPathTranslation, gfx::kInterpolationLinear, 3, {0, 1}, {1, 2, 3});
    EXPECT_EQ(gfx::channelKey(shortValues, 0), glm::vec4(1, 2, 3, 0));
    EXPECT_EQ(gfx::channelKey(shortValues, 1), glm::vec4(0.0f));
    // A channel with no keys at all has nothing to clamp to and samples as zero.
    EXPECT_EQ(gfx::sampleChannel(gfx::Channel{}, 1.0f), glm::vec4(0.0f));
}

TEST(Animation, RootNodeNames) {
    // The pairs pin the edges of the match. Case is ignored, and only the part after the last
    // slash counts: "A/Root" is a root and "Root/Hips" is not. Near misses are refused, such as
    // "Armature.002" beside "ARMATURE.001" and "RootNode" beside "RootNode_0".
    const std::pair<const char*, bool> cases[] = {
        {"Armature", true},      {"ARMATURE.001", true},   {"Root", true},        {"A/Root", true},
        {"scene", true},         {"RootNode_0", true},     {"RL_BoneRoot", true}, {"Bear_Animated", true},
        {"Char_RigRoot", true},  {"mixamorig:RigRoot", true}, {"rigroot", true}, {"Hips", false},
        {"Armature.002", false}, {"Root/Hips", false},     {"", false},           {"RootNode", false},
    };
    for (const auto& [name, root] : cases) EXPECT_EQ(gfx::isRootNodeName(name), root) << name;
}

TEST(Animation, WorldMatricesFollowTheOrderAndLocalMatricesComposeTrs) {
    std::vector<gfx::Node> nodes(4);
    nodes[0].translation = {1, 0, 0};
    nodes[1].parent = 0;
    nodes[1].rotation = glm::angleAxis(kPi / 2, glm::vec3(0, 0, 1));
    nodes[1].scale = {2, 2, 2};
    nodes[2].parent = 1;
    nodes[2].hasMatrix = true;
    nodes[2].matrix = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 5));
    nodes[2].translation = {100, 100, 100};  // ignored: the matrix wins
    nodes[3].translation = {7, 7, 7};        // not in the order

    // Scale applies first, then rotation, then translation. The comparison below is exact, with no
    // tolerance.
    const glm::mat4 trs = glm::translate(glm::mat4(1.0f), nodes[1].translation) * glm::mat4_cast(nodes[1].rotation) *
                          glm::scale(glm::mat4(1.0f), nodes[1].scale);
    EXPECT_EQ(gfx::localMatrix(nodes[1]), trs);

    // The order lists parents before children, because a child's world matrix is its parent's
    // multiplied by its own local one. The result is indexed by node, so it has four entries
    // though the order names three.
    const std::vector<glm::mat4> world = gfx::worldMatrices(nodes, {0, 1, 2});
    ASSERT_EQ(world.size(), 4u);
    const glm::vec4 p = world[2] * glm::vec4(1, 0, 0, 1);
    // (1, 0, 0) + (0, 0, 5): scaled by 2, turned 90 degrees about z, moved by 1 in x.
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.y, 2.0f, 1e-5f);
    EXPECT_NEAR(p.z, 10.0f, 1e-5f);
    // A node missing from the order keeps the identity; its translation of (7, 7, 7) is never
    // applied.
    EXPECT_EQ(world[3], glm::mat4(1.0f));
}

// A ready model of named nodes and translation channels that hold one value each.
struct Rig {
    // Layers keep a raw pointer to this model, so a Rig must outlive the layers made from it.
    std::unique_ptr<gfx::Model> model;
    // Each pair in moves is a node index and the translation its channel holds. Nodes get no
    // parent, so a node's world translation equals its local one and the tests can read it
    // directly.
    Rig(const std::vector<std::string>& names, const std::vector<std::pair<int, glm::vec3>>& moves) {
        model = std::make_unique<gfx::Model>("rig");
        gfx::CpuModel cpu;
        cpu.nodeNames = names;
        cpu.nodes.resize(names.size());
        for (size_t n = 0; n < names.size(); ++n) cpu.nodeOrder.push_back(static_cast<int>(n));
        for (const auto& [node, value] : moves) {
            // One key at time 0 gives the same value at every time, which lets the blending tests
            // ignore time.
            gfx::Channel c = channel(gfx::kPathTranslation, gfx::kInterpolationLinear, 3, {0}, {value.x, value.y, value.z});
            c.node = node;
            cpu.channels.push_back(c);
        }
        gfx::adoptCpuModel(model->impl(), std::move(cpu));
        // Set by hand once the data is adopted, since a model that is not ready gives no node
        // matrices and is skipped as a clip.
        model->impl().ready = true;
    }
    // Poses the model with the layers and returns the translation column of the node's matrix. The
    // matrix starts as all zeros, so a call that fails is reported and leaves (0, 0, 0).
    glm::vec3 translationOf(const std::vector<gfx::AnimLayer>& layers, int node) const {
        glm::mat4 m(0.0f);
        EXPECT_TRUE(model->nodeMatrix(layers, node, m));
        return glm::vec3(m[3]);
    }
};

// Overload for points: one distance is checked instead of each component.
void expectNear(const glm::vec3& got, const glm::vec3& want, const char* name) {
    EXPECT_NEAR(glm::distance(got, want), 0.0f, 1e-5f) << name << ": (" << got.x << ", " << got.y << ", " << got.z << ")";
}

// A layer is mixed in with its weight divided by the sum of the weights up to and including it.
// Weights 1, 1, 1 give shares 1, 1/2, 1/3, which ends as the plain mean (1, 2, 3); weights 1 and 3
// give the second layer 3/4.
TEST(Animation, LayersBlendByTheirShareOfTheWeightSoFar) {
    Rig mesh({"Hips", "Spine"}, {});
    mesh.model->impl().nodes[1].translation = {0, 0, 8};  // rest pose of the spine
    const glm::vec3 a(3, 0, 0), b(0, 6, 0), c(0, 0, 9);
    // Clips list their nodes in another order than the mesh: channels find nodes by name.
    Rig first({"Spine", "Hips"}, {{1, a}, {0, a}});
    Rig second({"Hips"}, {{0, b}});
    Rig third({"Other", "Hips"}, {{1, c}});
    auto layer = [](const Rig& clip, float weight) { return gfx::AnimLayer{clip.model.get(), 0.0f, weight, false}; };

    expectNear(mesh.translationOf({layer(first, 1)}, 0), a, "one layer");
    expectNear(mesh.translationOf({layer(first, 1), layer(second, 1)}, 0), (a + b) * 0.5f, "two layers mix by 0.5");
    expectNear(mesh.translationOf({layer(first, 1), layer(second, 1), layer(third, 1)}, 0),
               (a + b) * 0.5f * (2.0f / 3.0f) + c / 3.0f, "three layers: 0.5, then 1/3");
    expectNear(mesh.translationOf({layer(first, 0), layer(second, 1)}, 0), b, "a first layer of weight 0 does nothing");
    expectNear(mesh.translationOf({layer(first, 1), layer(second, 3)}, 0), a * 0.25f + b * 0.75f, "weights 1 and 3");
    // The second clip has no Spine channel, yet its weight still counts for that node: half of (3,
    // 0, 0) and half of the rest pose (0, 0, 8) give (1.5, 0, 4).
    expectNear(mesh.translationOf({layer(first, 1), layer(second, 1)}, 1), (a + glm::vec3(0, 0, 8)) * 0.5f,
               "a node the second clip leaves alone is pulled towards its rest pose");
    // A null clip and a negative weight both drop out, which leaves the total weight at zero with
    // nothing to divide by it.
    expectNear(mesh.translationOf({gfx::AnimLayer{nullptr, 0, 1, false}, layer(second, -1)}, 0), glm::vec3(0.0f),
               "no contributing layer: rest pose");

    Rig loading({"Hips"}, {{0, c}});
    loading.model->impl().ready = false;
    // The skipped clip's weight must stay out of the total as well; if it counted, b would arrive
    // at half strength.
    expectNear(mesh.translationOf({layer(loading, 1), layer(second, 1)}, 0), b, "a clip still loading is skipped");
}

// Posing remembers where each channel's key was found and starts there next
// time; whatever order the times come in, a pose must match a full search.
TEST(Animation, PosesFollowTheTimeWhereverItJumps) {
    const std::vector<std::string> names = {"Hips", "Spine", "Head", "Tail"};
    Rig mesh(names, {});
    Rig clip(names, {});
    // Key k holds (k, k * k, 1). The square makes y bend at each key, so blending across the wrong
    // pair of keys shows up even where x would come out right.
    auto ramp = [](size_t keys) {
        std::vector<float> values;
        for (size_t k = 0; k < keys; ++k) values.insert(values.end(), {float(k), float(k * k), 1.0f});
        return values;
    };
    std::vector<gfx::Channel> channels = {
        // Two keys share 0.5.
        channel(gfx::kPathTranslation, gfx::kInterpolationLinear, 3, {0, 0.25f, 0.5f, 0.5f, 0.75f, 1, 1.5f, 2}, ramp(8)),
        // Out of order: the full search's answer is whatever it is, and stays that.
        channel(gfx::kPathTranslation, gfx::kInterpolationLinear, 3, {0, 0.8f, 0.3f, 1.2f, 2}, ramp(5)),
        channel(gfx::kPathTranslation, gfx::kInterpolationLinear, 3, {0.4f}, ramp(1)),
        channel(gfx::kPathTranslation, gfx::kInterpolationStep, 3, {0, 0.5f, 1, 1.5f}, ramp(4)),
    };
    // One node per channel, so each channel's result can be read from the pose separately.
    for (size_t n = 0; n < channels.size(); ++n) channels[n].node = static_cast<int>(n);
    // Put in place before the first pose, because the mesh keeps a channel map for each clip it
    // has met.
    clip.model->impl().channels = channels;

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Frames moving on, across several keys, past the end, looping, jumping
    // back a key and far forward, before the start, and a NaN.
    const float times[] = {0.1f, 0.12f, 0.3f, 0.5f, 0.55f, 0.8f, 1.6f, 2.5f, 0.05f, 0.6f,
                           0.4f, 1.2f, 1.9f, 0.26f, -1.0f, nan, 0.7f, 0.74f, 0.76f, 0.2f};
    for (const float time : times) {
        // The same mesh and clip serve every time in the list, so what was remembered at one time
        // is the starting point for the next. New rigs in each round would test nothing but the
        // first search.
        const std::vector<gfx::AnimLayer> layers = {{clip.model.get(), time, 1.0f, false}};
        for (size_t n = 0; n < channels.size(); ++n)
            EXPECT_EQ(mesh.translationOf(layers, static_cast<int>(n)), glm::vec3(gfx::sampleChannel(channels[n], time)))
                << names[n] << " at " << time;
    }
}

TEST(Animation, ANodeKeepsItsMatrixUntilALayerAnimatesIt) {
    Rig mesh({"Hips", "Prop"}, {});
    gfx::Node& prop = mesh.model->impl().nodes[1];
    prop.hasMatrix = true;
    prop.matrix = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 5));
    prop.translation = {100, 100, 100};  // ignored while the matrix holds
    Rig hips({"Hips"}, {{0, {1, 0, 0}}});
    Rig moveProp({"Prop"}, {{0, {2, 0, 0}}});
    auto layer = [](const Rig& clip) { return gfx::AnimLayer{clip.model.get(), 0.0f, 1.0f, false}; };

    expectNear(mesh.translationOf({layer(hips)}, 1), {0, 0, 5}, "one layer that leaves it alone");
    // Blending a second layer takes a further step, and that step must not drop the matrix of a
    // node neither clip animates.
    expectNear(mesh.translationOf({layer(hips), layer(hips)}, 1), {0, 0, 5}, "two layers that leave it alone");
    expectNear(mesh.translationOf({layer(moveProp)}, 1), {2, 0, 0}, "a layer that moves it");
    // Once a layer animates the node, its matrix no longer counts, and the missing share comes
    // from the rest translation (100, 100, 100). Half of that and half of (2, 0, 0) make (51, 50,
    // 50); the matrix's z of 5 plays no part.
    expectNear(mesh.translationOf({layer(hips), layer(moveProp)}, 1), glm::vec3(102, 100, 100) * 0.5f,
               "blended with a layer that moves it: from its rest translation");
}

TEST(Animation, InPlaceLayersSkipRootNodeChannels) {
    const std::vector<std::string> names = {"Armature", "A/Root", "Char_RigRoot", "Hips"};
    // Rest translations are all zero, so a skipped root channel reads as (0, 0, 0) while an
    // applied one reads as (n + 1, 0, 0). Hips comes last and must move in both modes.
    Rig mesh(names, {});
    Rig walk(names, {{0, {1, 0, 0}}, {1, {2, 0, 0}}, {2, {3, 0, 0}}, {3, {4, 0, 0}}});
    for (bool inPlace : {false, true}) {
        const std::vector<gfx::AnimLayer> layers = {{walk.model.get(), 0.0f, 1.0f, inPlace}};
        for (int n = 0; n < 3; ++n)
            expectNear(mesh.translationOf(layers, n), inPlace ? glm::vec3(0.0f) : glm::vec3(float(n + 1), 0, 0), names[n].c_str());
        expectNear(mesh.translationOf(layers, 3), glm::vec3(4, 0, 0), "Hips");
    }
}

TEST(Animation, AZeroQuaternionKeyGivesNoRotation) {
    Rig mesh({"Hips"}, {});
    Rig clip({"Hips"}, {});
    gfx::Channel zero = channel(gfx::kPathRotation, gfx::kInterpolationLinear, 4, {0}, {0, 0, 0, 0});
    zero.node = 0;
    clip.model->impl().channels = {zero};
    // A copy of the rest pose, given a rotation and a matrix flag first, so the identity and the
    // cleared flag below can come only from the sampling.
    std::vector<gfx::Node> pose = mesh.model->impl().nodes;
    pose[0].rotation = glm::angleAxis(1.0f, glm::vec3(1, 0, 0));
    pose[0].hasMatrix = true;
    gfx::sampleAnimation(mesh.model->impl(), clip.model->impl(), 0.0f, pose, false);
    // Normalizing a quaternion of length zero would divide by zero; the result has to be the
    // identity, written here with w first.
    EXPECT_EQ(pose[0].rotation, glm::quat(1, 0, 0, 0));
    EXPECT_FALSE(pose[0].hasMatrix) << "a sampled node drops its matrix";
}

TEST(Animation, ChannelMapsAreCachedPerClipAndAClipOnItselfUsesItsOwnNodes) {
    Rig mesh({"Hips", "Spine", "Spine"}, {{2, {1, 1, 1}}});
    Rig clip({"Spine", "", "Tail"}, {{0, {0, 0, 0}}, {1, {0, 0, 0}}, {2, {0, 0, 0}}});
    // One entry per channel of the clip, holding the mesh node it drives or -1 for none. An
    // unnamed node never matches, and a name used twice resolves to its first node.
    const std::vector<int>& map = mesh.model->impl().channelMap(&clip.model->impl());
    EXPECT_EQ(map, (std::vector<int>{1, -1, -1})) << "the first Spine; no name; no such node";
    // The same address, not merely equal contents: a second request returns the stored map.
    EXPECT_EQ(&mesh.model->impl().channelMap(&clip.model->impl()), &map);
    // The model's only channel drives node 2, the second Spine. A lookup by name would give 1, so
    // a model played on itself must use the channel's own node index.
    EXPECT_EQ(mesh.model->impl().channelMap(&mesh.model->impl()), (std::vector<int>{2}));
    EXPECT_TRUE(mesh.model->impl().channelMap(nullptr).empty());
}

TEST(Animation, NodeMatrixOnlyForAReadyModelsNodes) {
    Rig rig({"a", "b"}, {});
    // A value no pose here would give, so any write to the output on a refused call is noticed.
    // The indices tried are below zero, one past the end and far outside.
    glm::mat4 out(5.0f);
    for (int node : {-1, 2, 1000}) {
        EXPECT_FALSE(rig.model->nodeMatrix({}, node, out)) << node;
        EXPECT_EQ(out, glm::mat4(5.0f));
    }
    rig.model->impl().ready = false;
    EXPECT_FALSE(rig.model->nodeMatrix({}, 0, out));
    EXPECT_TRUE(rig.model->nodeNames().empty());
    EXPECT_EQ(rig.model->animationLength(), 0.0f);
}

TEST(Animation, TheSkinnedStripBendsAtItsUpperBone) {
    gfx::Model strip(modelFixture("skinned_strip.glb"));
    gfx::CpuModel cpu;
    gfx::loadCpuModel(modelFixture("skinned_strip.glb"), cpu);
    ASSERT_TRUE(cpu.okFlag);
    gfx::adoptCpuModel(strip.impl(), std::move(cpu));
    strip.impl().ready = true;
    EXPECT_FLOAT_EQ(strip.animationLength(), 1.0f);
    EXPECT_TRUE(strip.hasAnimations());

    // The top of the strip, (0, 2, 0), through Bone1's skin matrix.
    auto top = [&](float time) {
        std::vector<glm::mat4> world;
        gfx::computePose(strip.impl(), world, {{&strip, time, 1.0f, false}});
        // Two different numberings: 2 is Bone1's index among the nodes, 1 its index among the
        // joints. The inverse bind matrix acts first and takes the point into the bone's own
        // space, then the posed world matrix brings it back.
        const glm::mat4 skin = world[2] * strip.impl().inverseBindMatrices[1];
        return glm::vec3(skin * glm::vec4(0, 2, 0, 1));
    };
    expectNear(top(0.0f), glm::vec3(0, 2, 0), "at rest");
    // Bone1 sits at (0, 1, 0) and the top is 1 above it, so a turn by t about z gives (-sin t, 1 +
    // cos t, 0). Only the length above the bone swings.
    expectNear(top(1.0f), glm::vec3(-std::sqrt(0.5f), 1 + std::sqrt(0.5f), 0), "45 degrees");
    expectNear(top(0.5f), glm::vec3(-std::sin(kPi / 8), 1 + std::cos(kPi / 8), 0), "22.5 degrees");
}

}  // namespace
