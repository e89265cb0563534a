// Recording a scene: the begin calls (inside the UI pass from a draw-list
// callback, or in the DLSS input pass), the per-frame uniform ring, joints,
// the texture-set cache and the draws.
#include "vulkan/Dlss.h"
#include "vulkan/VksInternal.h"
#include "vulkan/VksTesting.h"

#include "config/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace gfx::vks {

namespace {

// Records scene draws into a command buffer that the renderer already has open. A begin call
// checks its inputs, writes one frame block into the current uniform ring and resets the tracked
// bindings; setBlended() and setJoints() then set state that the following recordDraw() calls
// read. State::cmd is the gate: a begin call that fails leaves it null, and joints and draws then
// do nothing. Uniform space comes from a ring per frame slot, which starts over with each new
// frame number, and a full ring drops draws. Texture sets are made on first use and cached by
// texture pair.
testing::Counters gCounters;
FrameU gLastFrame{};
DrawU gLastDraw{};
const glm::mat4* gLastJoints = nullptr;

// The DLSS input pass; null (a DLSS scene refused) while it has no targets.
VkRenderPass dlssRenderPass() { return dlss::renderPass(); }

// Runs after every check of a begin call has passed, as setting s.cmd opens the scene for draws.
// The bound handles are forgotten because other code may have bound its own state in this command
// buffer since the last scene; keeping them would let recordDraw() skip a bind it needs.
void startScene(State& s, VkCommandBuffer cmd, uint32_t frameOffset, bool dlss) {
    s.cmd = cmd;
    s.dlssPass = dlss;
    s.frameOffset = frameOffset;
    s.jointOffset = 0;
    s.jointsValid = true;
    s.blended = false;
    s.boundPipeline = VK_NULL_HANDLE;
    s.boundTextures = VK_NULL_HANDLE;
    s.shadowBound = false;
    s.boundMesh = nullptr;
}

// One frame block serves the whole scene: its offset goes to startScene() and every draw binds it
// again. The block is built in gLastFrame first, so the tests can read what was uploaded.
bool placeFrame(const FrameInput& frame, uint32_t* offset) {
    fillFrameUniforms(gLastFrame, frame, frame.vp);
    return allocUniform(&gLastFrame, sizeof(FrameU), offset);
}

}  // namespace

// Lets destroyTexture() count freed sets in the same counters that the draws use.
testing::Counters& countedCounters() { return gCounters; }

// Each frame slot has its own ring, so the blocks written now do not overwrite those another frame
// in flight may still be reading.
UniformRing& frameRing() { return state().rings[vkr::frameIndex() % vkr::kFramesInFlight]; }

// On failure nothing is copied and *offset keeps its old value, so callers must test the result
// before binding.
bool allocUniform(const void* data, uint64_t size, uint32_t* offset) {
    void* at = reserveUniform(size, offset);
    if (!at) return false;
    std::memcpy(at, data, size);
    return true;
}

// Hands out uninitialised ring memory for the caller to fill, and the dynamic offset that
// addresses it. Null means no mapped buffer or no room left in this frame.
void* reserveUniform(uint64_t size, uint32_t* offset) {
    State& s = state();
    UniformRing& ring = frameRing();
    if (!ring.buffer || !ring.buffer->mapped) return nullptr;
    // The first request of a new frame rewinds the ring. Further scenes in the same frame carry on
    // behind the earlier ones, whose blocks the recorded draws still refer to.
    if (ring.frameNumber != vkr::frameNumber()) {
        ring.frameNumber = vkr::frameNumber();
        ring.offset = 0;
    }
    const uint64_t alignment = std::max<uint64_t>(vkr::minUniformAlignment(), 16);
    // Rounds up to the next multiple, since Vulkan rejects a dynamic offset that is not aligned.
    // With alignment 256 and ring.offset 300: (300 + 255) / 256 = 2, so the block starts at 512; a
    // size of 64 then moves ring.offset to 576.
    const uint64_t aligned = (ring.offset + alignment - 1) / alignment * alignment;
    // A refusal leaves ring.offset alone, so a smaller block may still fit after a large one was
    // turned down. The warning is logged once per State, not once per draw.
    if (aligned + size > ring.buffer->size) {
        if (!s.ringFullWarned) {
            s.ringFullWarned = true;
            logWarn("Vulkan-Szene: Uniform-Puffer voll, Zeichenbefehle ausgelassen");
        }
        return nullptr;
    }
    ring.offset = aligned + size;
    *offset = static_cast<uint32_t>(aligned);
    return static_cast<unsigned char*>(ring.buffer->mapped) + aligned;
}

// Turns OpenGL clip space into Vulkan's: y is negated and z becomes 0.5 * z + 0.5 * w. The vec4s
// are columns, so the last one carries the w share. A point (0, 1, -1, 1) becomes (0, -1, 0, 1):
// top edge, near plane at depth 0.
glm::mat4 clipCorrection() {
    return glm::mat4(glm::vec4(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, -1.0f, 0.0f, 0.0f),
                     glm::vec4(0.0f, 0.0f, 0.5f, 0.0f), glm::vec4(0.0f, 0.0f, 0.5f, 1.0f));
}

void fillFrameUniforms(FrameU& out, const FrameInput& in, const glm::mat4& vp) {
    // Light and point slots beyond the counts stay zero instead of keeping those of the scene
    // before, because the same block is filled again each time.
    std::memset(&out, 0, sizeof out);
    out.vp = clipCorrection() * vp;
    out.ambient = glm::vec4(in.ambient, 0.0f);
    out.hemiSky = glm::vec4(in.hemiSky, 0.0f);
    out.hemiGround = glm::vec4(in.hemiGround, 0.0f);
    // Limits the count to the slots the loop may fill, and the limited value is what goes into
    // misc. A lightCount of 6 uploads 4 lights and reports 4; a negative one reports 0.
    const int lights = std::clamp(in.lightCount, 0, 4);
    for (int i = 0; i < lights; ++i) {
        out.lightDir[i] = glm::vec4(in.lightDir[i], 0.0f);
        out.lightCol[i] = glm::vec4(in.lightColor[i], 0.0f);
    }
    const int points = std::clamp(in.pointCount, 0, 8);
    for (int i = 0; i < points; ++i) {
        out.pointPos[i] = in.pointPos[i];
        out.pointCol[i] = in.pointColor[i];
    }
    out.misc = glm::ivec4(lights, in.acesToneMapping ? 1 : 0, points, in.shadows ? 1 : 0);
    out.params = glm::vec4(in.exposure, 0.0f, 0.0f, 0.0f);
    out.camPos = glm::vec4(in.cameraPos, 1.0f);
    out.lightVP = in.lightViewProj;
}

// Works out where a scene lands in framebuffer pixels. The scissor is the overlap of the clip
// rectangle and the viewport, while the VkViewport keeps the full, unclipped size, so a
// half-hidden scene is cut off and not squeezed. With clip (100, 50, 500, 400), viewport (0, 0) to
// (400, 300), display origin 0 and scale 2, the scissor is 600 x 500 at (200, 100) and the
// viewport 800 x 600, given a framebuffer at least that big.
bool placeScene(ImVec4 clip, ImVec2 viewportMin, ImVec2 viewportMax, ImVec2 displayPos, ImVec2 scale,
                int framebufferWidth, int framebufferHeight, PixelPlacement* out) {
    const float x0 = std::max(clip.x, viewportMin.x), y0 = std::max(clip.y, viewportMin.y);
    const float x1 = std::min(clip.z, viewportMax.x), y1 = std::min(clip.w, viewportMax.y);
    // Written as a negation so that a NaN reaching the comparison is refused too.
    if (!(x0 < x1) || !(y0 < y1)) return false;
    // Truncated as the OpenGL path truncates; clamped to the framebuffer on
    // every side, since a depth clear outside the render area is invalid.
    int left = static_cast<int>((x0 - displayPos.x) * scale.x);
    int top = static_cast<int>((y0 - displayPos.y) * scale.y);
    int right = static_cast<int>((x1 - displayPos.x) * scale.x);
    int bottom = static_cast<int>((y1 - displayPos.y) * scale.y);
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, framebufferWidth);
    bottom = std::min(bottom, framebufferHeight);
    // The truncation or the clamping can leave no pixel although the float rectangle had an area.
    // This must come before the subtraction below, where a negative extent would turn into a huge
    // unsigned one.
    if (right <= left || bottom <= top) return false;
    out->scissor = VkRect2D{{left, top}, {static_cast<uint32_t>(right - left), static_cast<uint32_t>(bottom - top)}};
    out->viewport = VkViewport{(viewportMin.x - displayPos.x) * scale.x, (viewportMin.y - displayPos.y) * scale.y,
                               (viewportMax.x - viewportMin.x) * scale.x, (viewportMax.y - viewportMin.y) * scale.y,
                               0.0f, 1.0f};
    return true;
}

bool beginDraw(const ImDrawCmd* drawCmd, ImVec2 viewportMin, ImVec2 viewportMax, const FrameInput& frame) {
    State& s = state();
    // Closes the previous scene first: whichever return is taken below, later joints and draws
    // cannot go into an old command buffer.
    s.cmd = VK_NULL_HANDLE;
    s.dlssPass = false;
    if (!init()) return false;
    const ImDrawData* dd = ImGui::GetCurrentContext() ? ImGui::GetDrawData() : nullptr;
    const vkr::UiRenderState* ui = vkr::uiRenderState();
    if (!dd || !ui || !ui->commandBuffer || !drawCmd) return false;
    const int fbWidth = static_cast<int>(dd->DisplaySize.x * dd->FramebufferScale.x);
    const int fbHeight = static_cast<int>(dd->DisplaySize.y * dd->FramebufferScale.y);
    PixelPlacement place;
    if (!placeScene(drawCmd->ClipRect, viewportMin, viewportMax, dd->DisplayPos, dd->FramebufferScale, fbWidth,
                    fbHeight, &place))
        return false;
    uint32_t offset = 0;
    // Placed before anything is recorded, so a full ring leaves the UI's viewport, scissor and
    // depth untouched.
    if (!placeFrame(frame, &offset)) return false;
    startScene(s, ui->commandBuffer, offset, false);
    vkCmdSetViewport(s.cmd, 0, 1, &place.viewport);
    vkCmdSetScissor(s.cmd, 0, 1, &place.scissor);
    // The scene must not see the depth of UI drawn before it.
    const VkClearAttachment clear{
        .aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT,
        .clearValue = {.depthStencil = {1.0f, 0}},
    };
    // Limited to the scissor rectangle, so depth outside this scene survives. The clear needs an
    // active render pass, which is why beginDraw() belongs in a draw-list callback.
    const VkClearRect rect{place.scissor, 0, 1};
    vkCmdClearAttachments(s.cmd, 1, &clear, 1, &rect);
    return true;
}

// Keeps the two DLSS pipelines in step with the DLSS render pass and reports whether both can be
// used. A failure is not remembered, so the next scene tries again.
bool ensureDlssPipes() {
    State& s = state();
    const VkRenderPass pass = dlssRenderPass();
    // Pipelines are built against a render pass, so a changed handle retires both. They go through
    // deferDelete() because frames already recorded may still use them. When the pass becomes null
    // they are retired as well, and the test further down then refuses the scene.
    if (pass != s.dlssPipesPass) {
        const VkPipeline oldOpaque = s.dlssOpaque, oldBlended = s.dlssBlended;
        if (oldOpaque || oldBlended)
            vkr::deferDelete([oldOpaque, oldBlended] {
                if (oldOpaque) vkDestroyPipeline(vkr::device(), oldOpaque, nullptr);
                if (oldBlended) vkDestroyPipeline(vkr::device(), oldBlended, nullptr);
            });
        s.dlssOpaque = s.dlssBlended = VK_NULL_HANDLE;
        s.dlssPipesPass = pass;
    }
    if (s.dlssOpaque && s.dlssBlended) return true;
    if (!pass || !s.created || !s.pipelineLayout) return false;
    const VkShaderModule vs = sceneShader(true);
    if (!vs) return false;
    const VkShaderModule fs = sceneShader(false);
    if (!fs) {
        vkDestroyShaderModule(vkr::device(), vs, nullptr);
        return false;
    }
    // Only what is missing is built: if the blended pipeline failed last time, the opaque one is
    // kept. The shader modules can go right afterwards, as a finished pipeline no longer needs
    // them.
    if (!s.dlssOpaque) s.dlssOpaque = createPipeline(vs, fs, false, pass, VK_SAMPLE_COUNT_1_BIT);
    if (!s.dlssBlended) s.dlssBlended = createPipeline(vs, fs, true, pass, VK_SAMPLE_COUNT_1_BIT);
    vkDestroyShaderModule(vkr::device(), vs, nullptr);
    vkDestroyShaderModule(vkr::device(), fs, nullptr);
    return s.dlssOpaque && s.dlssBlended;
}

// Begins no render pass and clears nothing; it covers the whole width x height target from the
// origin. Pipelines, command buffer and ring space are all checked before startScene() opens the
// scene.
bool beginDlssScene(int width, int height, const FrameInput& frame) {
    State& s = state();
    s.cmd = VK_NULL_HANDLE;
    s.dlssPass = false;
    if (!init() || width <= 0 || height <= 0) return false;
    if (!ensureDlssPipes()) return false;
    const VkCommandBuffer cmd = vkr::currentCommandBuffer();
    if (!cmd) return false;
    uint32_t offset = 0;
    if (!placeFrame(frame, &offset)) return false;
    startScene(s, cmd, offset, true);
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, {static_cast<uint32_t>(width), static_cast<uint32_t>(height)}};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkCmdSetScissor(cmd, 0, 1, &scissor);
    return true;
}

void setBlended(bool blended) { state().blended = blended; }

// Applies to the skinned draws that follow, until the next call or the next scene. Null joints or
// a count of 0 give a block of identity matrices, and a count above kMaxJoints is cut to it.
void setJoints(const glm::mat4* joints, int count) {
    State& s = state();
    if (!s.cmd) return;
    const int n = joints ? std::clamp(count, 0, kMaxJoints) : 0;
    uint32_t offset = 0;
    // Written straight into the ring: a block per skinned instance is most of what a scene uploads.
    auto* block = static_cast<glm::mat4*>(reserveUniform(kJointBytes, &offset));
    // A refused block leaves no joints: the previous instance's would pose this one.
    s.jointsValid = block != nullptr;
    if (!block) return;
    if (n > 0) std::memcpy(static_cast<void*>(block), joints, sizeof(glm::mat4) * static_cast<size_t>(n));
    // The ring holds leftovers from earlier frames, so the unused tail is filled. With n = 3,
    // matrices 3 to kMaxJoints - 1 become identity.
    std::fill(block + n, block + kMaxJoints, glm::mat4(1.0f));
    s.jointOffset = offset;
    gLastJoints = block;
}

// Finds or makes the set for an ordered pair; (a, b) and (b, a) are two entries. A missing texture
// is replaced by the white one before the key is made, so such draws share a set.
VkDescriptorSet textureSet(Tex* texture, Tex* emissive) {
    State& s = state();
    if (!texture) texture = s.white;
    if (!emissive) emissive = s.white;
    const auto key = std::make_pair(texture, emissive);
    if (const auto it = s.textureSets.find(key); it != s.textureSets.end()) return it->second;
    VkDescriptorSet set = VK_NULL_HANDLE;
    const VkResult result = allocateTextureSet(&set);
    // The refusal is not cached, so every later draw with this pair asks again and recovers once
    // sets have been freed.
    if (result != VK_SUCCESS || !set) {
        // Once until a set is freed: a full pool would otherwise log every draw of every frame.
        if (!s.textureSetFailureLogged) check(result != VK_SUCCESS ? result : VK_ERROR_UNKNOWN, "Textur-Set");
        s.textureSetFailureLogged = true;
        return VK_NULL_HANDLE;
    }
    ++gCounters.setsAllocated;
    const VkDescriptorImageInfo images[2] = {
        {s.sampler, texture->image->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {s.sampler, emissive->image->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}};
    VkWriteDescriptorSet writes[2];
    for (uint32_t i = 0; i < 2; ++i)
        writes[i] = VkWriteDescriptorSet{
            .sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
            .dstSet = set,
            .dstBinding = i,
            .descriptorCount = 1,
            .descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
            .pImageInfo = &images[i],
        };
    // Written once, before the set is first bound. Cached sets are not written again, so one in
    // use by a pending frame does not change.
    vkUpdateDescriptorSets(vkr::device(), 2, writes, 0, nullptr);
    s.textureSets.emplace(key, set);
    return set;
}

void recordDraw(Mesh* mesh, uint32_t firstIndex, uint32_t indexCount, Tex* texture, Tex* emissive,
                const DrawParams& params) {
    State& s = state();
    if (!s.cmd || !mesh || !mesh->vertices || !mesh->indices || indexCount == 0) return;
    // Only skinned draws depend on the joint block; unskinned ones go on after setJoints() was
    // refused.
    if (params.skinned && !s.jointsValid) return;
    // Must precede the flags below, so that the shader's texture flag and the set that is bound
    // agree.
    if (texture && !texture->image) texture = nullptr;
    if (emissive && !emissive->image) emissive = nullptr;
    DrawU& d = gLastDraw;
    d.model = params.model;
    d.color = params.color;
    d.tint = params.tint;
    d.emissive = glm::vec4(params.emissive, 0.0f);
    d.emisFactor = glm::vec4(params.emissiveFactor, 0.0f);
    d.uvCut = glm::vec4(params.uvScale, params.cutoff, params.time);
    d.flags = glm::ivec4(params.skinned ? 1 : 0, texture ? 1 : 0, params.alphaTest ? 1 : 0, params.unlit ? 1 : 0);
    // Fire wins over effectKind: with fire set and effectKind 3 the shader gets 1, without fire it
    // gets 3.
    d.flags2 = glm::ivec4(params.blobShadow ? 1 : 0, emissive ? 1 : 0, params.fire ? 1 : params.effectKind,
                          params.smoke ? 1 : 0);
    uint32_t drawOffset = 0;
    if (!allocUniform(&d, sizeof d, &drawOffset)) return;
    const VkDescriptorSet textures = textureSet(texture, emissive);
    if (!textures) return;

    const VkPipeline pipeline =
        s.dlssPass ? (s.blended ? s.dlssBlended : s.dlssOpaque) : (s.blended ? s.blendedPipe : s.opaque);
    if (pipeline != s.boundPipeline) {
        vkCmdBindPipeline(s.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        s.boundPipeline = pipeline;
        ++gCounters.pipelineBinds;
    }
    // Every scene pipeline has the one layout, so sets bound earlier in the
    // scene stay bound across pipeline changes; only the offsets move per draw.
    const uint32_t offsets[3] = {s.frameOffset, drawOffset, s.jointOffset};
    const VkDescriptorSet ubo = frameRing().set;
    vkCmdBindDescriptorSets(s.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pipelineLayout, 0, 1, &ubo, 3, offsets);
    if (textures != s.boundTextures) {
        vkCmdBindDescriptorSets(s.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pipelineLayout, 1, 1, &textures, 0, nullptr);
        s.boundTextures = textures;
    }
    const uint32_t slot = vkr::frameIndex();
    // Set 2 belongs to the frame slot and does not change within a scene, so one bind is enough.
    if (!s.shadowBound && slot < vkr::kFramesInFlight && s.shadow[slot].set) {
        vkCmdBindDescriptorSets(s.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, s.pipelineLayout, 2, 1, &s.shadow[slot].set, 0,
                                nullptr);
        s.shadowBound = true;
    }
    if (mesh != s.boundMesh) {
        const VkDeviceSize zero = 0;
        vkCmdBindVertexBuffers(s.cmd, 0, 1, &mesh->vertices->buffer, &zero);
        vkCmdBindIndexBuffer(s.cmd, mesh->indices->buffer, 0, VK_INDEX_TYPE_UINT32);
        s.boundMesh = mesh;
    }
    vkCmdDrawIndexed(s.cmd, indexCount, 1, firstIndex, 0, 0);
    ++gCounters.draws;
}

void drawMesh(Mesh* mesh, uint32_t firstIndex, uint32_t indexCount, Tex* texture, Tex* emissiveTexture,
              const DrawParams& params) {
    recordDraw(mesh, firstIndex, indexCount, texture, emissiveTexture, params);
}

// The unit quad is two triangles, hence 6 indices. Before init() has made it, state().quad is null
// and recordDraw() returns.
void drawQuad(Tex* texture, const DrawParams& params) { recordDraw(state().quad, 0, 6, texture, nullptr, params); }

namespace testing {

Counters counters() { return gCounters; }
FrameU lastFrameBlock() { return gLastFrame; }
DrawU lastDrawBlock() { return gLastDraw; }
// Points into the mapped ring rather than to a copy, so the content lasts until that ring is
// written over. Before any joints were placed it gives identity matrices.
const glm::mat4* lastJoints() {
    static const std::vector<glm::mat4> none(kMaxJoints, glm::mat4(1.0f));
    return gLastJoints ? gLastJoints : none.data();
}

}  // namespace testing

}  // namespace gfx::vks
