// renderVulkan against a recording gfx::vks: the calls it makes, in order,
// and the draw records it fills. This program links these definitions of the
// back end instead of the real one (no device is needed).
#include "gfx/Model.h"
#include "gfx/Scene.h"
#include "gfx/SceneImpl.h"
#include "vulkan/VksScene.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <string>
#include <vector>

namespace gfx::vks {

// Runs renderVulkan on hand-built quads and models while the back end it calls is replaced by
// functions that append to one global record. The fixture empties that record and fixes the scene
// clock before each test. A test then fills the scene's render lists, renders, and compares the
// call order and the stored draw parameters with what it expects. Mesh and Tex can be empty
// because only their addresses are passed around and compared.
struct Mesh {};
struct Tex {};

}  // namespace gfx::vks

namespace {

// draws, textures and emissives grow together, one entry per drawMesh or drawQuad, so one index
// describes the same draw in all three. calls also holds the state changes, so its indices do not
// match theirs.
struct Recorded {
    std::vector<std::string> calls;
    std::vector<gfx::vks::DrawParams> draws;
    std::vector<gfx::vks::Tex*> textures, emissives;
    std::vector<int> jointCounts;
    gfx::vks::FrameInput frame;
    // Makes beginDraw return false, after it has recorded its call.
    bool refuse = false;
    // -1 means beginDlssScene was not reached, which keeps that case apart from a call with width
    // 0.
    int dlssWidth = -1, dlssHeight = -1;
};
Recorded rec;

}  // namespace

namespace gfx::vks {

bool init() { return true; }
void shutdown() {}
Mesh* createMesh(const float*, uint64_t, const uint32_t*, uint64_t) { return nullptr; }
void destroyMesh(Mesh*) {}
Tex* createTexture(const unsigned char*, int, int) { return nullptr; }
void destroyTexture(Tex*) {}
// The call and the frame are stored before the answer, so a refused pass still shows up in calls.
bool beginDraw(const ImDrawCmd*, ImVec2, ImVec2, const FrameInput& frame) {
    rec.calls.push_back("beginDraw");
    rec.frame = frame;
    return !rec.refuse;
}
// An empty size is refused: 0 by 0 returns false, but the call and its size are recorded first.
bool beginDlssScene(int width, int height, const FrameInput&) {
    rec.calls.push_back("beginDlssScene");
    rec.dlssWidth = width;
    rec.dlssHeight = height;
    return width > 0 && height > 0;
}
void setBlended(bool blended) { rec.calls.push_back(blended ? "setBlended(true)" : "setBlended(false)"); }
// Only the count is kept; the matrices themselves are not checked.
void setJoints(const glm::mat4*, int count) {
    rec.calls.push_back("setJoints");
    rec.jointCounts.push_back(count);
}
// The index range goes into the text, so first 6 and count 3 read "drawMesh 6+3" and the order
// check covers the ranges too.
void drawMesh(Mesh*, uint32_t first, uint32_t count, Tex* texture, Tex* emissive, const DrawParams& params) {
    rec.calls.push_back("drawMesh " + std::to_string(first) + "+" + std::to_string(count));
    rec.draws.push_back(params);
    rec.textures.push_back(texture);
    rec.emissives.push_back(emissive);
}
void drawQuad(Tex* texture, const DrawParams& params) {
    rec.calls.push_back("drawQuad");
    rec.draws.push_back(params);
    rec.textures.push_back(texture);
    // A quad has no emissive texture; the null entry keeps emissives in step with draws.
    rec.emissives.push_back(nullptr);
}

}  // namespace gfx::vks

namespace {

// Static objects that models point at without owning them; destroyMesh and destroyTexture above do
// nothing, so no one frees them.
gfx::vks::Mesh gMesh;
gfx::vks::Tex gBase, gGlow;

// A ready model with a Vulkan mesh: a skinned primitive and one placed by node 1.
std::shared_ptr<gfx::Model> fakeModel(size_t joints) {
    auto model = std::make_shared<gfx::Model>("fake.glb");
    gfx::Model::Impl& m = model->impl();
    m.ready = true;
    m.vkMesh = &gMesh;
    // Primitives refer to this list by position: 0 is gBase, 1 is gGlow.
    m.vkTextures = {&gBase, &gGlow};
    gfx::Primitive skinned;
    skinned.firstIndex = 0;
    skinned.indexCount = 6;
    skinned.skinned = true;
    skinned.baseTexture = 0;
    skinned.emissiveTexture = 1;
    skinned.emissiveFactor = glm::vec3(0.0f, 1.0f, 0.0f);
    skinned.baseColor = glm::vec4(0.5f);
    skinned.alphaMask = true;
    // Different from the 0.5 expected of the unmasked primitive, so a cut-off that is not passed
    // on shows up.
    skinned.alphaCutoff = 0.3f;
    gfx::Primitive placed;
    placed.firstIndex = 6;
    placed.indexCount = 3;
    placed.node = 1;
    placed.baseTexture = 7;  // beyond the list: untextured
    m.primitives = {skinned, placed};
    // Both joint lists get the same length; with 0 joints they stay empty and the model counts as
    // having no skin.
    for (size_t i = 0; i < joints; ++i) m.skinJoints.push_back(0);
    m.inverseBindMatrices.assign(joints, glm::mat4(1.0f));
    return model;
}

class SceneVulkanRecording : public ::testing::Test {
protected:
    void SetUp() override {
        // rec outlives each test, so calls left by an earlier one would break the order checks.
        rec = Recorded{};
        gfx::setSceneClock(4.5);
    }
    void TearDown() override { gfx::setSceneClock(-1.0); }

    gfx::Scene scene;
};

TEST_F(SceneVulkanRecording, CallsComeInOrderAndTheRecordsFollowTheTable) {
    gfx::Scene::Impl& s = scene.impl();
    // The light lies 3 units up, so its direction (0, 3, 0) must arrive as (0, 1, 0).
    s.renderSetup.lights = {{glm::vec3(0.0f, 3.0f, 0.0f), glm::vec3(1.0f)}};
    s.renderSetup.shadows = true;
    s.renderMin = ImVec2(0, 0);
    s.renderMax = ImVec2(100, 100);
    const auto quad = [](bool blended, bool blob, uint64_t texture) {
        gfx::QuadDraw q;
        q.blended = blended;
        q.blob = blob;
        q.texture = texture;
        q.colour = glm::vec4(0.2f, 0.3f, 0.4f, 0.5f);
        q.uvScale = glm::vec2(2.0f, 3.0f);
        return q;
    };
    gfx::QuadDraw splash = quad(true, false, 0);
    splash.effect = 3;
    splash.effectParam = 0.7f;
    splash.unlit = true;
    // The opaque quad is second here but must be drawn first. The blob is third but must lead the
    // blended pass, giving draw 0 for the opaque quad, 5 for the blob, 6 for the plain blended one
    // and 7 for the splash.
    s.renderQuads = {quad(true, false, 0), quad(false, false, reinterpret_cast<uintptr_t>(&gBase)), quad(true, true, 0),
                     splash};
    gfx::ModelDraw bright;
    bright.model = fakeModel(150);
    bright.nodeMatrices = {glm::mat4(1.0f), glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f))};
    bright.transform = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    // Red here and green in the material's factor, so the two emissive values cannot be swapped
    // unnoticed.
    bright.emissive = glm::vec3(0.5f, 0.0f, 0.0f);
    // Copied before its model and tint change, so it keeps bright's node matrices, scale and
    // emission; the expected zero emission therefore comes from the black tint.
    gfx::ModelDraw dark = bright;
    dark.model = fakeModel(0);
    dark.tint = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    gfx::ModelDraw notReady = bright;
    notReady.model = fakeModel(2);
    // Still marked ready, but without a Vulkan mesh it must add no joints and no draws.
    notReady.model->impl().vkMesh = nullptr;
    s.renderModels = {bright, dark, notReady};

    ImDrawCmd cmd;
    ASSERT_TRUE(gfx::renderVulkan(s, &cmd));
    const std::vector<std::string> order = {"beginDraw",  "setBlended(false)", "drawQuad",   "setJoints",
                                            "drawMesh 0+6", "drawMesh 6+3",   "drawMesh 0+6", "drawMesh 6+3",
                                            "setBlended(true)", "drawQuad", "drawQuad", "drawQuad"};
    EXPECT_EQ(rec.calls, order);
    EXPECT_EQ(rec.jointCounts, std::vector<int>{100}) << "150 joints: the first 100; none for a model without a skin";
    EXPECT_FALSE(rec.frame.shadows) << "no shadow map under Vulkan";
    EXPECT_EQ(rec.frame.lightCount, 1);
    EXPECT_EQ(rec.frame.lightDir[0], glm::vec3(0.0f, 1.0f, 0.0f)) << "normalised";

    struct Expect {
        const char* what;
        size_t draw;
        glm::mat4 model;
        glm::vec3 emissive, emissiveFactor;
        bool skinned, alphaTest, blob;
        float cutoff;
        gfx::vks::Tex* texture;
        gfx::vks::Tex* emissiveTexture;
    };
    const glm::mat4 two = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    // The instance transform is applied after the node's: scaling by 2 turns the offset (1, 2, 3)
    // into (2, 4, 6).
    const glm::mat4 placed = two * glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
    const Expect table[] = {
        {"opaque quad", 0, glm::mat4(1.0f), glm::vec3(0.0f), glm::vec3(0.0f), false, true, false, 0.5f, &gBase, nullptr},
        {"skinned primitive", 1, two, glm::vec3(0.5f, 0, 0), glm::vec3(0, 1, 0), true, true, false, 0.3f, &gBase, &gGlow},
        {"primitive placed by its node", 2, placed, glm::vec3(0.5f, 0, 0), glm::vec3(0.0f), false, false, false, 0.5f,
         nullptr, nullptr},
        {"black tint: no skin, no emission at all", 3, two, glm::vec3(0.0f),
         glm::vec3(0.0f), false, true, false, 0.3f, &gBase, nullptr},
        {"blob shadow first in the blended pass", 5, glm::mat4(1.0f), glm::vec3(0.0f), glm::vec3(0.0f), false, false,
         true, 0.5f, nullptr, nullptr},
        {"splash carries its life as the cut-off", 7, glm::mat4(1.0f), glm::vec3(0.0f), glm::vec3(0.0f), false, false,
         false, 0.7f, nullptr, nullptr},
    };
    // One opaque quad, two models with two primitives each and three blended quads make 8. This
    // must stop the test on failure, because the table reads entries up to index 7.
    ASSERT_EQ(rec.draws.size(), 8u);
    for (const Expect& e : table) {
        const gfx::vks::DrawParams& d = rec.draws[e.draw];
        EXPECT_EQ(d.model, e.model) << e.what;
        EXPECT_EQ(d.emissive, e.emissive) << e.what;
        EXPECT_EQ(d.emissiveFactor, e.emissiveFactor) << e.what;
        EXPECT_EQ(d.skinned, e.skinned) << e.what;
        EXPECT_EQ(d.alphaTest, e.alphaTest) << e.what;
        EXPECT_EQ(d.blobShadow, e.blob) << e.what;
        EXPECT_FLOAT_EQ(d.cutoff, e.cutoff) << e.what;
        EXPECT_EQ(rec.textures[e.draw], e.texture) << e.what;
        EXPECT_EQ(rec.emissives[e.draw], e.emissiveTexture) << e.what;
    }
    // Quads: colour white, tint the quad's colour, their uv scale, the scene clock.
    EXPECT_EQ(rec.draws[0].color, glm::vec4(1.0f));
    EXPECT_EQ(rec.draws[0].tint, glm::vec4(0.2f, 0.3f, 0.4f, 0.5f));
    EXPECT_EQ(rec.draws[0].uvScale, glm::vec2(2.0f, 3.0f));
    EXPECT_FLOAT_EQ(rec.draws[0].time, 4.5f);
    EXPECT_EQ(rec.draws[7].effectKind, 3);
    EXPECT_TRUE(rec.draws[7].unlit);
    // Models: the material's colour, the instance's tint, no time.
    EXPECT_EQ(rec.draws[1].color, glm::vec4(0.5f));
    EXPECT_FLOAT_EQ(rec.draws[1].time, 0.0f);
}

TEST_F(SceneVulkanRecording, ARefusedPassRecordsNothingMore) {
    // With quads waiting to be drawn, the missing calls can only come from the refusal, not from
    // an empty scene.
    scene.impl().renderQuads.resize(2);
    rec.refuse = true;
    ImDrawCmd cmd;
    EXPECT_FALSE(gfx::renderVulkan(scene.impl(), &cmd));
    EXPECT_EQ(rec.calls, std::vector<std::string>{"beginDraw"});
}

TEST_F(SceneVulkanRecording, WithoutDlssTheDlssSceneIsRefused) {
    scene.impl().renderQuads.resize(1);
    // A null draw command takes the DLSS path, so beginDlssScene is called instead of beginDraw.
    EXPECT_FALSE(gfx::renderVulkan(scene.impl(), nullptr));
    EXPECT_EQ(rec.calls, std::vector<std::string>{"beginDlssScene"});
    // 0 rather than the initial -1: the call was made, with no width to render at.
    EXPECT_EQ(rec.dlssWidth, 0);
    EXPECT_FALSE(gfx::renderSceneDlss(scene)) << "no Vulkan renderer, no DLSS scene";
}

}  // namespace
