// The Vulkan scene path's objects: layouts, pipelines, pool, samplers, the two
// uniform rings, the white texture, the unit quad and the shadow maps; meshes
// and textures; and the release of everything. Recording is in VksRecord.cpp.
#include "vulkan/VksInternal.h"
#include "vulkan/VksTesting.h"

#include "config/Log.h"
#include "resources/shaders/scene_frag.src.h"
#include "resources/shaders/scene_vert.src.h"
#include "resources/shaders/shadow_frag.src.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace gfx::vks {

namespace {

// Builds, holds and releases the Vulkan objects that scene recording uses, all in the single State
// below. init() creates everything on first use in dependency order: layouts, pipelines, pool and
// sampler, rings, the white texture and quad, then the shadow objects. If a step fails, what
// exists is released and the failure is remembered until shutdown(), so a broken set-up is not
// rebuilt every frame. Most Vulkan handles are destroyed through vkr::deferDelete(), since
// recorded frames may still refer to them. The testing functions at the end change settings that
// creation and allocation read.
State gState;
// 0 means kRingBytes. Read only when the rings are created, so a change has no effect on existing
// ones.
uint64_t gRingBytes = 0;
// Null selects the built-in fragment shader. Only the pointer is kept, so the text must outlive
// each later sceneShader(false) call, including those for the DLSS pipelines.
const char* gFragmentSource = nullptr;
uint32_t gTextureSetLimit = 0;
// Refuses the white texture as well: if this is set when init() first runs, creation fails and
// stays failed until shutdown().
bool gRefuseTextures = false;

constexpr uint32_t kTextureSets = 4094;  // with the two ring and two shadow sets: 4098

VkDevice device() { return vkr::device(); }

// The bindings are only read during the call. A failure is logged under the label and gives a null
// handle.
VkDescriptorSetLayout makeSetLayout(const std::vector<VkDescriptorSetLayoutBinding>& bindings, const char* label) {
    const VkDescriptorSetLayoutCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO,
        .bindingCount = static_cast<uint32_t>(bindings.size()),
        .pBindings = bindings.data(),
    };
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    if (!check(vkCreateDescriptorSetLayout(device(), &info, nullptr, &layout), label)) return VK_NULL_HANDLE;
    return layout;
}

// A failed step returns at once and leaves the earlier layouts in State, where releaseObjects()
// finds them.
bool createLayouts(State& s) {
    constexpr VkShaderStageFlags both = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    // Dynamic uniform buffers let one set per ring serve every draw: only the offsets given at
    // bind time change. The bindings are frame, draw and joints, and the joints are visible to the
    // vertex stage alone.
    s.uboLayout = makeSetLayout({{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, both, nullptr},
                                 {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, both, nullptr},
                                 {2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr}},
                                "UBO-Layout");
    if (!s.uboLayout) return false;
    s.textureLayout =
        makeSetLayout({{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
                       {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}},
                      "Textur-Layout");
    if (!s.textureLayout) return false;
    s.shadowLayout = makeSetLayout(
        {{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}}, "Schatten-Layout");
    if (!s.shadowLayout) return false;
    // The position in this array is the set number: 0 uniforms, 1 textures, 2 shadow map.
    // recordDraw() binds by these numbers, so reordering here means changing it there.
    const VkDescriptorSetLayout layouts[3] = {s.uboLayout, s.textureLayout, s.shadowLayout};
    const VkPipelineLayoutCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO,
        .setLayoutCount = 3,
        .pSetLayouts = layouts,
    };
    return check(vkCreatePipelineLayout(device(), &info, nullptr, &s.pipelineLayout), "Pipeline-Layout");
}

// For the sets made once at creation: a refusal is logged every time. Sets made while drawing go
// through allocateTextureSet(), which leaves the logging to its caller.
VkDescriptorSet allocateSet(VkDescriptorSetLayout layout, const char* label) {
    State& s = gState;
    const VkDescriptorSetAllocateInfo info{
        .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO,
        .descriptorPool = s.pool,
        .descriptorSetCount = 1,
        .pSetLayouts = &layout,
    };
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (!check(vkAllocateDescriptorSets(device(), &info, &set), label)) return VK_NULL_HANDLE;
    return set;
}

bool createPoolAndSampler(State& s) {
    const uint32_t textureSets = kTextureSets;
    // Two rings with 3 uniform bindings each need 6. Each texture set holds 2 samplers and each
    // shadow set 1: 4094 * 2 + 2 = 8190, which fits in 8192. A change to kTextureSets or to a
    // layout must be carried over here.
    const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 6},
                                           {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 8192}};
    // The free flag is needed because destroyTexture() gives back single sets; without it Vulkan
    // only allows the whole pool to be reset. The 4 extra sets are those of the rings and shadow
    // maps.
    const VkDescriptorPoolCreateInfo pool{
        .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO,
        .flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT,
        .maxSets = textureSets + 4,
        .poolSizeCount = 2,
        .pPoolSizes = sizes,
    };
    if (!check(vkCreateDescriptorPool(device(), &pool, nullptr, &s.pool), "Descriptor-Pool")) return false;
    const float anisotropy = vkr::maxAnisotropy();
    // An anisotropy of 1 or less switches the feature off while the limit stays at 1: a value of 0
    // gives off and 1, a value of 16 gives on and 16. The high maxLod leaves all mip levels of an
    // image reachable.
    const VkSamplerCreateInfo sampler{
        .sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO,
        .magFilter = VK_FILTER_LINEAR,
        .minFilter = VK_FILTER_LINEAR,
        .mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR,
        .addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT,
        .addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT,
        .addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT,
        .mipLodBias = 0.0f,
        .anisotropyEnable = anisotropy > 1.0f ? VK_TRUE : VK_FALSE,
        .maxAnisotropy = std::max(anisotropy, 1.0f),
        .compareEnable = VK_FALSE,
        .minLod = 0.0f,
        .maxLod = 1000.0f,
    };
    return check(vkCreateSampler(device(), &sampler, nullptr, &s.sampler), "Sampler");
}

// Must run after createLayouts() and createPoolAndSampler(), since each ring takes a set from the
// pool.
bool createRings(State& s) {
    const uint64_t bytes = gRingBytes ? gRingBytes : kRingBytes;
    for (UniformRing& ring : s.rings) {
        ring.buffer = vkr::createBuffer(bytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, nullptr, true);
        if (!ring.buffer) return false;
        ring.offset = 0;
        // A number no real frame is expected to have, so the first reserveUniform() sees a new
        // frame and rewinds the ring.
        ring.frameNumber = ~0ull;
        ring.set = allocateSet(s.uboLayout, "UBO-Set");
        if (!ring.set) return false;
        // Each range is the size of one block, not of the buffer, because the dynamic offset is
        // added to it. With offset 512, binding 1 reads sizeof(DrawU) bytes from 512 on; a range
        // over the whole buffer would run past the end for any offset but 0.
        const VkDescriptorBufferInfo infos[3] = {{ring.buffer->buffer, 0, sizeof(FrameU)},
                                                 {ring.buffer->buffer, 0, sizeof(DrawU)},
                                                 {ring.buffer->buffer, 0, kJointBytes}};
        VkWriteDescriptorSet writes[3];
        for (uint32_t i = 0; i < 3; ++i)
            writes[i] = VkWriteDescriptorSet{
                .sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
                .dstSet = ring.set,
                .dstBinding = i,
                .descriptorCount = 1,
                .descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
                .pBufferInfo = &infos[i],
            };
        vkUpdateDescriptorSets(device(), 3, writes, 0, nullptr);
    }
    return true;
}

// Each row gives the first 8 of a vertex's 16 floats: position, a +z vector and texture
// coordinates. The language sets the other 8 to zero, which is what attributes 3 and 4 then read.
bool createQuad(State& s) {
    // Corners counter-clockwise from the bottom left; v = 0 is the top edge.
    const float vertices[4][16] = {
        {-0.5f, -0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f},
        {0.5f, -0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f},
        {0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
        {-0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
    };
    // Both triangles share the diagonal from corner 0 to corner 2. drawQuad() relies on there
    // being exactly these 6 indices.
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    // The count is in floats: 4 vertices of 16 each.
    s.quad = createMesh(&vertices[0][0], 64, indices, 6);
    return s.quad != nullptr;
}

// The maps are never rendered: each is cleared to depth 1 and left readable
// once, so set 2 is valid for every draw.
void clearShadowMaps(State& s) {
    // Every slot must already have its map here. The image handles are copied into the callback,
    // so it does not depend on State when it runs.
    std::vector<VkImage> images;
    for (const ShadowSlot& slot : s.shadow) images.push_back(slot.map->image);
    vkr::submitUpload([images](VkCommandBuffer cmd) {
        for (const VkImage image : images) {
            // The old content does not matter, so the layout starts from undefined; the clear
            // below needs the image in the transfer layout.
            VkImageMemoryBarrier barrier{
                .sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
                .srcAccessMask = 0,
                .dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT,
                .oldLayout = VK_IMAGE_LAYOUT_UNDEFINED,
                .newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
                .image = image,
                .subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1},
            };
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                                 nullptr, 1, &barrier);
            const VkClearDepthStencilValue one{1.0f, 0};
            const VkImageSubresourceRange range{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
            vkCmdClearDepthStencilImage(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &one, 1, &range);
            // The same barrier is used again with only access and layouts changed. It makes the
            // clear visible to fragment shaders and moves the image into the layout that the
            // shadow set's descriptor names.
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr,
                                 0, nullptr, 1, &barrier);
        }
    });
    // Brings the layout noted on our side in line with the one the commands above leave the image
    // in.
    for (ShadowSlot& slot : s.shadow) slot.map->layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

// The pass comes first, as the pipeline and the framebuffers are built against it, and the sampler
// before the sets that contain it. Whatever was made before a failure stays in State for
// releaseObjects().
bool createShadowObjects(State& s) {
    if (s.shadowReady) return true;
    s.shadowSize = 2048;
    // The pass expects the map to be in the attachment layout when it begins, clears it and leaves
    // it readable by shaders. The depth is stored, since reading it afterwards is the point of the
    // map.
    const VkAttachmentDescription depth{
        .format = VK_FORMAT_D32_SFLOAT,
        .samples = VK_SAMPLE_COUNT_1_BIT,
        .loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR,
        .storeOp = VK_ATTACHMENT_STORE_OP_STORE,
        .stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE,
        .stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE,
        .initialLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
        .finalLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
    };
    const VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    const VkSubpassDescription subpass{
        .pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS,
        .pDepthStencilAttachment = &ref,
    };
    // Makes the depth written in the late tests visible to fragment shaders that sample the map
    // after the pass.
    const VkSubpassDependency dependency{
        .srcSubpass = 0,
        .dstSubpass = VK_SUBPASS_EXTERNAL,
        .srcStageMask = VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
        .dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
        .srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
        .dstAccessMask = VK_ACCESS_SHADER_READ_BIT,
    };
    const VkRenderPassCreateInfo pass{
        .sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO,
        .attachmentCount = 1,
        .pAttachments = &depth,
        .subpassCount = 1,
        .pSubpasses = &subpass,
        .dependencyCount = 1,
        .pDependencies = &dependency,
    };
    if (!check(vkCreateRenderPass(device(), &pass, nullptr, &s.shadowPass), "Schatten-Pass")) return false;

    // The scene's own vertex shader is used here too, so the vertex layout and the uniform sets
    // fit unchanged. The fragment shader is not compiled if the vertex shader already failed.
    const VkShaderModule vs = createShaderModule(kSceneVertexSource, "Schatten-VS", true);
    const VkShaderModule fs = vs ? createShaderModule(kShadowFragmentSource, "Schatten-FS", false) : VK_NULL_HANDLE;
    if (vs && fs) {
        PipelineShape shape;
        shape.pass = s.shadowPass;
        shape.depthOnly = true;
        s.shadowPipeline = buildPipeline(vs, fs, shape, "Schatten-Pipeline");
    }
    // Both modules go whether or not the pipeline was built. The test after them also covers a
    // failed compile, as the pipeline is then still null.
    if (vs) vkDestroyShaderModule(device(), vs, nullptr);
    if (fs) vkDestroyShaderModule(device(), fs, nullptr);
    if (!s.shadowPipeline) return false;

    // A comparison sampler: a lookup passes where the reference depth is less than or equal to the
    // stored one. The white border stores 1, so places outside the map pass for any reference up
    // to 1, just as the cleared maps do inside. For example, 0.7 against 1 counts as lit.
    const VkSamplerCreateInfo sampler{
        .sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO,
        .magFilter = VK_FILTER_LINEAR,
        .minFilter = VK_FILTER_LINEAR,
        .mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST,
        .addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER,
        .addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER,
        .addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER,
        .anisotropyEnable = VK_FALSE,
        .maxAnisotropy = 1.0f,
        .compareEnable = VK_TRUE,
        .compareOp = VK_COMPARE_OP_LESS_OR_EQUAL,
        .minLod = 0.0f,
        .maxLod = 0.0f,
        .borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE,
    };
    if (!check(vkCreateSampler(device(), &sampler, nullptr, &s.shadowSampler), "Schatten-Sampler")) return false;

    for (ShadowSlot& slot : s.shadow) {
        // The transfer usage is for clearShadowMaps(), which clears the image with a transfer
        // command and not through the pass.
        slot.map = vkr::createGpuImage(s.shadowSize, s.shadowSize, VK_FORMAT_D32_SFLOAT,
                                       VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                           VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                                       VK_IMAGE_ASPECT_DEPTH_BIT);
        if (!slot.map) return false;
        const VkFramebufferCreateInfo framebuffer{
            .sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO,
            .renderPass = s.shadowPass,
            .attachmentCount = 1,
            .pAttachments = &slot.map->view,
            .width = static_cast<uint32_t>(s.shadowSize),
            .height = static_cast<uint32_t>(s.shadowSize),
            .layers = 1,
        };
        if (!check(vkCreateFramebuffer(device(), &framebuffer, nullptr, &slot.framebuffer), "Schatten-Framebuffer"))
            return false;
        slot.set = allocateSet(s.shadowLayout, "Schatten-Set");
        if (!slot.set) return false;
        // The descriptor names the layout in which the map will be when sampled. It is written
        // before the map gets there, so the clear further down has to bring it into that layout
        // before a draw reads it.
        const VkDescriptorImageInfo image{s.shadowSampler, slot.map->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        const VkWriteDescriptorSet write{
            .sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
            .dstSet = slot.set,
            .dstBinding = 0,
            .descriptorCount = 1,
            .descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
            .pImageInfo = &image,
        };
        vkUpdateDescriptorSets(device(), 1, &write, 0, nullptr);
    }
    // Outside the loop because it visits the map of every slot.
    clearShadowMaps(s);
    s.shadowReady = true;
    return true;
}

// Returns false at the first failure without tidying up; init() calls releaseObjects() for that.
// The layouts come first because each pipeline is built with the pipeline layout, and the pool
// must exist before the rings and shadow maps ask for sets.
bool createObjects() {
    State& s = gState;
    if (!createLayouts(s)) return false;
    const VkShaderModule vs = sceneShader(true);
    const VkShaderModule fs = vs ? sceneShader(false) : VK_NULL_HANDLE;
    if (vs && fs) {
        // A null pass stands for the renderer's own pass, so the sample count has to be that
        // pass's. The DLSS pair is not built here but on demand by ensureDlssPipes().
        s.opaque = createPipeline(vs, fs, false, VK_NULL_HANDLE, vkr::msaaSamples());
        s.blendedPipe = s.opaque ? createPipeline(vs, fs, true, VK_NULL_HANDLE, vkr::msaaSamples()) : VK_NULL_HANDLE;
    }
    if (vs) vkDestroyShaderModule(device(), vs, nullptr);
    if (fs) vkDestroyShaderModule(device(), fs, nullptr);
    if (!s.opaque || !s.blendedPipe) return false;
    if (!createPoolAndSampler(s)) return false;
    if (!createRings(s)) return false;
    // One opaque white texel: sampling it multiplies by 1, so it can stand in for a texture that a
    // draw does not have.
    const unsigned char white[4] = {255, 255, 255, 255};
    s.white = createTexture(white, 1, 1);
    if (!s.white || !createQuad(s)) return false;
    return createShadowObjects(s);
}

// Everything made so far goes (also after a half-made creation).
void releaseObjects() {
    State& s = gState;
    // Without a device nothing can be destroyed any more, and the handles are only forgotten.
    // Meshes and textures made by callers are not tracked here and remain theirs to destroy.
    if (device()) {
        // White goes through destroyTexture() while the pool is still in State, so the sets that
        // use it are queued for freeing before the pool's own destruction is queued below.
        if (s.white) destroyTexture(s.white);
        s.white = nullptr;
        destroyMesh(s.quad);
        s.quad = nullptr;
        for (UniformRing& ring : s.rings) vkr::destroyBuffer(ring.buffer);
        // State is reset a few lines down, before the deferred job needs the handles, so the job
        // works on its own copy. Half-made creations leave some of them null, hence the tests.
        const State copy = s;
        vkr::deferDelete([copy] {
            const VkDevice d = vkr::device();
            for (const VkPipeline p : {copy.opaque, copy.blendedPipe, copy.dlssOpaque, copy.dlssBlended, copy.shadowPipeline})
                if (p) vkDestroyPipeline(d, p, nullptr);
            if (copy.shadowPass) vkDestroyRenderPass(d, copy.shadowPass, nullptr);
            if (copy.shadowSampler) vkDestroySampler(d, copy.shadowSampler, nullptr);
            for (const ShadowSlot& slot : copy.shadow) {
                // The framebuffer refers to the image's view, so it goes before the image.
                if (slot.framebuffer) vkDestroyFramebuffer(d, slot.framebuffer, nullptr);
                vkr::destroyGpuImage(slot.map);
            }
            if (copy.pipelineLayout) vkDestroyPipelineLayout(d, copy.pipelineLayout, nullptr);
            for (const VkDescriptorSetLayout l : {copy.uboLayout, copy.textureLayout, copy.shadowLayout})
                if (l) vkDestroyDescriptorSetLayout(d, l, nullptr);
            // Destroying the pool also frees the sets still in it, so the ring and shadow sets
            // need no call of their own.
            if (copy.pool) vkDestroyDescriptorPool(d, copy.pool, nullptr);
            if (copy.sampler) vkDestroySampler(d, copy.sampler, nullptr);
        });
    }
    // The reset also empties the texture-set cache, whose sets go with the pool. Only the failure
    // mark is carried over; shutdown() clears it before calling this.
    const bool failed = s.failed;
    s = State{};
    s.failed = failed;
}

}  // namespace

// The one State that both creation and recording work on.
State& state() { return gState; }

// Anything but VK_SUCCESS counts as a failure, including Vulkan's positive status codes. The
// numeric code is logged: VK_ERROR_OUT_OF_DEVICE_MEMORY, for example, appears as -2.
bool check(VkResult code, const char* what) {
    if (code == VK_SUCCESS) return true;
    logWarn("Vulkan-Szene: " + std::string(what) + " fehlgeschlagen (" + std::to_string(static_cast<int>(code)) + ")");
    return false;
}

// Cheap to call at the start of each scene: once created, it only tests flags. An inactive Vulkan
// renderer gives false without being marked as failed, so a later call can still succeed.
bool init() {
    State& s = gState;
    if (!vkr::active() || s.failed) return false;
    if (s.created) return true;
    s.created = createObjects();
    if (!s.created) {
        // Released before the mark is set; the rest of State is then empty again, and later calls
        // return at the first test instead of compiling shaders anew.
        releaseObjects();
        s.failed = true;
        logWarn("Vulkan-Szene konnte nicht erstellt werden");
    }
    return s.created;
}

void shutdown() {
    // Clearing the mark lets the next init() try again, even after a failed creation.
    gState.failed = false;
    releaseObjects();
}

// The caller owns the module and destroys it once its pipelines are built. An empty compile result
// gives null.
VkShaderModule createShaderModule(const char* source, const char* name, bool vertex) {
    const std::vector<uint32_t> words = vkr::compileGlsl(vertex, source, name);
    if (words.empty()) return VK_NULL_HANDLE;
    // codeSize is in bytes while the vector counts 32-bit words: 300 words are 1200 bytes.
    const VkShaderModuleCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO,
        .codeSize = words.size() * sizeof(uint32_t),
        .pCode = words.data(),
    };
    VkShaderModule module = VK_NULL_HANDLE;
    if (!check(vkCreateShaderModule(device(), &info, nullptr, &module), "vkCreateShaderModule")) return VK_NULL_HANDLE;
    return module;
}

// Compiles anew on every call and keeps nothing, so a replaced fragment source takes effect with
// the next pipelines built. The vertex shader has no replacement.
VkShaderModule sceneShader(bool vertex) {
    if (vertex) return createShaderModule(kSceneVertexSource, "Szene-VS", true);
    return createShaderModule(gFragmentSource ? gFragmentSource : kSceneFragmentSource, "Szene-FS", false);
}

// One set-up for every scene pipeline: the vertex layout, dynamic viewport and
// scissor, no culling. A colour pipeline tests depth less-or-equal (the scene
// draws coplanar layers in order); the shadow's is depth only, tests less and
// pushes its depth back against acne.
VkPipeline buildPipeline(VkShaderModule vs, VkShaderModule fs, const PipelineShape& shape, const char* label) {
    // Only the pipeline layout is read from State, so createLayouts() must have succeeded. Storing
    // the result and destroying it later is up to the caller.
    const State& s = gState;
    const VkPipelineShaderStageCreateInfo stages[2] = {
        {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, .stage = VK_SHADER_STAGE_VERTEX_BIT, .module = vs,
         .pName = "main"},
        {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, .stage = VK_SHADER_STAGE_FRAGMENT_BIT,
         .module = fs, .pName = "main"},
    };
    // 64 bytes per vertex are the 16 floats that createMesh() expects. The attributes fill them
    // without gaps: 12 + 12 + 8 + 16 + 16 = 64. A change here must be made in createQuad() and in
    // the mesh data as well.
    const VkVertexInputBindingDescription binding{0, 64, VK_VERTEX_INPUT_RATE_VERTEX};
    const VkVertexInputAttributeDescription attributes[5] = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                                             {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12},
                                                             {2, 0, VK_FORMAT_R32G32_SFLOAT, 24},
                                                             {3, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 32},
                                                             {4, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 48}};
    const VkPipelineVertexInputStateCreateInfo input{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO,
        .vertexBindingDescriptionCount = 1,
        .pVertexBindingDescriptions = &binding,
        .vertexAttributeDescriptionCount = 5,
        .pVertexAttributeDescriptions = attributes,
    };
    const VkPipelineInputAssemblyStateCreateInfo assembly{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO,
        .topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
        .primitiveRestartEnable = VK_FALSE,
    };
    const VkPipelineViewportStateCreateInfo viewport{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO, .viewportCount = 1, .scissorCount = 1};
    // The slope factor adds more bias where a surface is steep to the light, on top of the
    // constant part. Without culling, the winding of a mesh does not matter.
    const VkPipelineRasterizationStateCreateInfo raster{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO,
        .polygonMode = VK_POLYGON_MODE_FILL,
        .cullMode = VK_CULL_MODE_NONE,
        .frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE,
        .depthBiasEnable = shape.depthOnly ? VK_TRUE : VK_FALSE,
        .depthBiasConstantFactor = shape.depthOnly ? 2.2f : 0.0f,
        .depthBiasClamp = 0.0f,
        .depthBiasSlopeFactor = shape.depthOnly ? 2.8f : 0.0f,
        .lineWidth = 1.0f,
    };
    // The shadow pass has one sample, so shape.samples is ignored for depth only.
    const VkPipelineMultisampleStateCreateInfo multisample{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO,
        .rasterizationSamples = shape.depthOnly ? VK_SAMPLE_COUNT_1_BIT : shape.samples};
    // Blended draws are tested against depth but do not write it, so one does not hide another
    // drawn later behind it. Their result depends on the order in which the caller draws them.
    const VkPipelineDepthStencilStateCreateInfo depth{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO,
        .depthTestEnable = VK_TRUE,
        .depthWriteEnable = shape.blended ? VK_FALSE : VK_TRUE,
        .depthCompareOp = shape.depthOnly ? VK_COMPARE_OP_LESS : VK_COMPARE_OP_LESS_OR_EQUAL,
    };
    // Colour is mixed by source alpha: 1.0 at alpha 0.25 over 0.2 gives 0.25 + 0.75 * 0.2 = 0.4.
    // Alpha itself is added with factor one, so coverage builds up: 0.25 over 0.5 gives 0.25 + 0.5
    // * 0.75 = 0.625.
    const VkPipelineColorBlendAttachmentState attachment{
        .blendEnable = shape.blended ? VK_TRUE : VK_FALSE,
        .srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA,
        .dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
        .colorBlendOp = VK_BLEND_OP_ADD,
        .srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE,
        .dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
        .alphaBlendOp = VK_BLEND_OP_ADD,
        .colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                          VK_COLOR_COMPONENT_A_BIT,
    };
    // The number of blend attachments must match the colour attachments of the subpass, and the
    // shadow pass has none.
    const VkPipelineColorBlendStateCreateInfo blend{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO,
        .attachmentCount = shape.depthOnly ? 0u : 1u,
        .pAttachments = shape.depthOnly ? nullptr : &attachment};
    // Neither value is stored in the pipeline, so a resize needs no rebuild, but each begin call
    // has to set both before the first draw.
    const VkDynamicState dynamics[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    const VkPipelineDynamicStateCreateInfo dynamic{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO, .dynamicStateCount = 2,
        .pDynamicStates = dynamics};
    const VkGraphicsPipelineCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO,
        .stageCount = 2,
        .pStages = stages,
        .pVertexInputState = &input,
        .pInputAssemblyState = &assembly,
        .pViewportState = &viewport,
        .pRasterizationState = &raster,
        .pMultisampleState = &multisample,
        .pDepthStencilState = &depth,
        .pColorBlendState = &blend,
        .pDynamicState = &dynamic,
        .layout = s.pipelineLayout,
        .renderPass = shape.pass ? shape.pass : vkr::renderPass(),
        .subpass = 0,
    };
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (!check(vkCreateGraphicsPipelines(device(), VK_NULL_HANDLE, 1, &info, nullptr, &pipeline), label))
        return VK_NULL_HANDLE;
    return pipeline;
}

// The colour variant; depthOnly keeps its default. A null pass selects vkr::renderPass(), and
// samples must match whichever pass is used.
VkPipeline createPipeline(VkShaderModule vs, VkShaderModule fs, bool blended, VkRenderPass pass,
                          VkSampleCountFlagBits samples) {
    PipelineShape shape;
    shape.pass = pass;
    shape.samples = samples;
    shape.blended = blended;
    return buildPipeline(vs, fs, shape, "vkCreateGraphicsPipelines");
}

// Both counts are of elements, not bytes, at 4 bytes each: the quad's 64 floats and 6 indices make
// buffers of 256 and 24 bytes. The floats must come in groups of 16 to fit the pipelines' stride.
// The caller owns the mesh and gives it back through destroyMesh().
Mesh* createMesh(const float* vertices, uint64_t floatCount, const uint32_t* indices, uint64_t indexCount) {
    if (!vertices || !indices || floatCount == 0 || indexCount == 0) return nullptr;
    auto* mesh = new Mesh;
    mesh->vertices = vkr::createBuffer(floatCount * 4, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, vertices, false);
    mesh->indices = vkr::createBuffer(indexCount * 4, VK_BUFFER_USAGE_INDEX_BUFFER_BIT, indices, false);
    // If just one buffer was made, destroyMesh() releases it together with the mesh object.
    if (!mesh->vertices || !mesh->indices) {
        destroyMesh(mesh);
        return nullptr;
    }
    return mesh;
}

// Null is accepted, which releaseObjects() relies on after a half-made creation. The object is
// deleted at once, so no later draw may be given this pointer.
void destroyMesh(Mesh* mesh) {
    if (!mesh) return;
    vkr::destroyBuffer(mesh->vertices);
    vkr::destroyBuffer(mesh->indices);
    delete mesh;
}

// The Tex owns the image until destroyTexture(). No descriptor set is made here; textureSet() does
// that when the texture is first drawn.
Tex* createTexture(const unsigned char* rgba, int width, int height) {
    if (gRefuseTextures) return nullptr;
    vkr::Image* image = vkr::createImage(rgba, width, height, true);
    if (!image) return nullptr;
    return new Tex{image};
}

void destroyTexture(Tex* texture) {
    if (!texture) return;
    State& s = gState;
    std::vector<VkDescriptorSet> freed;
    // Removes each pair that has the texture on either side. With (a, white), (b, a) and (b,
    // white) cached, destroying a drops the first two. A stale entry would be dangerous because
    // the cache compares pointers: a new Tex at the same address would find a set that still names
    // the old image.
    for (auto it = s.textureSets.begin(); it != s.textureSets.end();) {
        if (it->first.first == texture || it->first.second == texture) {
            freed.push_back(it->second);
            it = s.textureSets.erase(it);
        } else {
            ++it;
        }
    }
    if (!freed.empty() && s.pool) {
        // The pool handle is captured by value, since releaseObjects() may have reset State by the
        // time the job runs. Freeing waits because frames already recorded may have these sets
        // bound.
        const VkDescriptorPool pool = s.pool;
        vkr::deferDelete([pool, freed] {
            vkFreeDescriptorSets(vkr::device(), pool, static_cast<uint32_t>(freed.size()), freed.data());
            countedCounters().setsFreed += freed.size();
            // A set is free again: a later refusal is worth a line.
            gState.textureSetFailureLogged = false;
        });
    }
    vkr::destroyImage(texture->image);
    delete texture;
}

// Returns the bare result without logging, because textureSet() limits how often a refusal is
// reported.
VkResult allocateTextureSet(VkDescriptorSet* out) {
    // Drivers may hand out sets past the pool's limit; the seam refuses them as a full pool would.
    if (gTextureSetLimit && gState.textureSets.size() >= gTextureSetLimit) return VK_ERROR_OUT_OF_POOL_MEMORY;
    const VkDescriptorSetAllocateInfo info{
        .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO,
        .descriptorPool = gState.pool,
        .descriptorSetCount = 1,
        .pSetLayouts = &gState.textureLayout,
    };
    return vkAllocateDescriptorSets(device(), &info, out);
}

namespace testing {

// Has to be called before init() creates the rings, or else followed by shutdown() and a new
// init().
void setRingBytes(uint64_t bytes) { gRingBytes = bytes; }
void setFragmentSource(const char* source) { gFragmentSource = source; }
// Takes effect with the next pair that is not cached; sets already made stay in use.
void setTextureSetLimit(uint32_t sets) { gTextureSetLimit = sets; }
void setTextureRefusal(bool refuse) { gRefuseTextures = refuse; }
size_t cachedTextureSets() { return gState.textureSets.size(); }
const State& sceneState() { return gState; }

}  // namespace testing

}  // namespace gfx::vks
