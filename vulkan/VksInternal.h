#pragma once
// Inside the Vulkan scene path: the uniform blocks as the shaders read them,
// the one state record that creation (VksScene.cpp) and recording
// (VksRecord.cpp) share, and the helpers they both use. Main thread only.

#include "vulkan/Vkr.h"
#include "vulkan/VksScene.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

namespace gfx::vks {

// std140 blocks; the offsets are the interface with resources/shaders/scene.*.
struct FrameU {
    glm::mat4 vp;
    glm::vec4 ambient;
    glm::vec4 hemiSky;
    glm::vec4 hemiGround;
    glm::vec4 lightDir[4];
    glm::vec4 lightCol[4];
    glm::ivec4 misc;  // light count, ACES, point count, shadows
    glm::vec4 params;  // x exposure
    glm::vec4 camPos;
    glm::vec4 pointPos[8];
    glm::vec4 pointCol[8];
    glm::mat4 lightVP;
};
static_assert(offsetof(FrameU, ambient) == 64 && offsetof(FrameU, hemiSky) == 80 && offsetof(FrameU, hemiGround) == 96);
static_assert(offsetof(FrameU, lightDir) == 112 && offsetof(FrameU, lightCol) == 176 && offsetof(FrameU, misc) == 240);
static_assert(offsetof(FrameU, params) == 256 && offsetof(FrameU, camPos) == 272 && offsetof(FrameU, pointPos) == 288);
static_assert(offsetof(FrameU, pointCol) == 416 && offsetof(FrameU, lightVP) == 544 && sizeof(FrameU) == 608);

struct DrawU {
    glm::mat4 model;
    glm::vec4 color;
    glm::vec4 tint;
    glm::vec4 emissive;
    glm::vec4 emisFactor;
    glm::vec4 uvCut;   // uv scale, cut-off or life, time
    glm::ivec4 flags;   // skinned, texture, alpha test, unlit
    glm::ivec4 flags2;  // blob, emissive texture, effect kind, smoke
};
static_assert(offsetof(DrawU, color) == 64 && offsetof(DrawU, tint) == 80 && offsetof(DrawU, emissive) == 96);
static_assert(offsetof(DrawU, emisFactor) == 112 && offsetof(DrawU, uvCut) == 128 && offsetof(DrawU, flags) == 144);
static_assert(offsetof(DrawU, flags2) == 160 && sizeof(DrawU) == 176);

constexpr int kMaxJoints = 100;
constexpr uint64_t kJointBytes = sizeof(glm::mat4) * kMaxJoints;
static_assert(kJointBytes == 6400);
constexpr uint64_t kRingBytes = 8ull * 1024 * 1024;

struct Tex {
    vkr::Image* image = nullptr;
};

struct Mesh {
    vkr::Buffer* vertices = nullptr;
    vkr::Buffer* indices = nullptr;
};

struct UniformRing {
    vkr::Buffer* buffer = nullptr;
    uint64_t offset = 0;
    uint64_t frameNumber = ~0ull;
    VkDescriptorSet set = VK_NULL_HANDLE;
};

struct ShadowSlot {
    vkr::GpuImage* map = nullptr;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
};

struct State {
    bool failed = false;
    bool created = false;
    VkDescriptorSetLayout uboLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout textureLayout = VK_NULL_HANDLE;
    VkDescriptorSetLayout shadowLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline opaque = VK_NULL_HANDLE;
    VkPipeline blendedPipe = VK_NULL_HANDLE;
    VkPipeline shadowPipeline = VK_NULL_HANDLE;
    VkRenderPass shadowPass = VK_NULL_HANDLE;
    VkSampler shadowSampler = VK_NULL_HANDLE;
    ShadowSlot shadow[vkr::kFramesInFlight];
    int shadowSize = 2048;
    bool shadowReady = false;
    VkPipeline dlssOpaque = VK_NULL_HANDLE;
    VkPipeline dlssBlended = VK_NULL_HANDLE;
    VkRenderPass dlssPipesPass = VK_NULL_HANDLE;
    bool dlssPass = false;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    UniformRing rings[vkr::kFramesInFlight];
    Tex* white = nullptr;
    Mesh* quad = nullptr;
    std::map<std::pair<Tex*, Tex*>, VkDescriptorSet> textureSets;
    bool ringFullWarned = false;
    // A refused texture set is logged once until a set is freed again.
    bool textureSetFailureLogged = false;
    // The scene being recorded.
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    uint32_t frameOffset = 0;
    uint32_t jointOffset = 0;
    // False after a refused joint block: the scene's skinned draws wait for the next good one.
    bool jointsValid = true;
    bool blended = false;
    // What this scene has bound so far: a draw binds only what changes.
    VkPipeline boundPipeline = VK_NULL_HANDLE;
    VkDescriptorSet boundTextures = VK_NULL_HANDLE;
    bool shadowBound = false;
    Mesh* boundMesh = nullptr;
};

State& state();

namespace testing {
struct Counters;
}
testing::Counters& countedCounters();
// One texture set from the pool, unlogged (the caller decides what to say).
VkResult allocateTextureSet(VkDescriptorSet* out);

bool check(VkResult code, const char* what);
UniformRing& frameRing();
bool allocUniform(const void* data, uint64_t size, uint32_t* offset);
// Room for size bytes in this frame's ring, written by the caller; null when full.
void* reserveUniform(uint64_t size, uint32_t* offset);
void fillFrameUniforms(FrameU& out, const FrameInput& in, const glm::mat4& vp);
// The Vulkan clip correction: y down, depth 0..1.
glm::mat4 clipCorrection();
VkDescriptorSet textureSet(Tex* texture, Tex* emissive);
void recordDraw(Mesh* mesh, uint32_t firstIndex, uint32_t indexCount, Tex* texture, Tex* emissive,
                const DrawParams& params);
VkShaderModule createShaderModule(const char* source, const char* name, bool vertex);
// What sets one scene pipeline apart from another.
struct PipelineShape {
    VkRenderPass pass = VK_NULL_HANDLE;  // null: the user interface's pass
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    bool blended = false;    // alpha blending, no depth writes
    bool depthOnly = false;  // the shadow map's: no colour, depth bias, one sample
};
VkPipeline buildPipeline(VkShaderModule vs, VkShaderModule fs, const PipelineShape& shape, const char* label);
VkPipeline createPipeline(VkShaderModule vs, VkShaderModule fs, bool blended, VkRenderPass pass,
                          VkSampleCountFlagBits samples);
VkShaderModule sceneShader(bool vertex);
bool ensureDlssPipes();
// The pixel rectangle a scene draws into, and its viewport, in framebuffer pixels.
struct PixelPlacement {
    VkViewport viewport{};
    VkRect2D scissor{};
};
// False when nothing of the scene is visible: the clip and the viewport do not
// meet, or their intersection lies outside the framebuffer.
bool placeScene(ImVec4 clip, ImVec2 viewportMin, ImVec2 viewportMax, ImVec2 displayPos, ImVec2 scale,
                int framebufferWidth, int framebufferHeight, PixelPlacement* out);

}  // namespace gfx::vks
