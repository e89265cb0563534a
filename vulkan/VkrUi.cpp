// The user interface drawn on the main pass. Each texture the interface draws
// is a descriptor set of its own, handed to ImGui as the ImTextureID; commands
// get their own scissor, and draw-list callbacks run in between (a scene
// drawn into the interface reads the command buffer from vkr::uiRenderState).
// The shaders are compiled when the client is built.
#include "vulkan/VkrInternal.h"
#include "vulkan/VkrMemory.h"

#include "resources/shaders/ui_frag.spv.h"
#include "resources/shaders/ui_vert.spv.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace vkr {

namespace detail {
// Declared ahead because createFontTexture, in the unnamed namespace below, calls it before its
// definition.
VkDescriptorSet uiAllocateSet(VkImageView view, VkImageLayout layout);
}

namespace {

// Limits sets and image samplers alike, as each set holds exactly one. When the pool is used up,
// uiAllocateSet returns null, and uiRecord skips commands whose set is null.
constexpr uint32_t kUiDescriptorSets = 4096;
// The smallest size ensureCapacity asks for, so a small interface does not replace its buffers
// each time it grows a little.
constexpr uint64_t kMinGeometryBytes = 64 * 1024;

// Everything the interface renderer owns. Assigning a fresh UiRenderer only forgets the handles
// and frees nothing, so uiDestroy has to release them first while a device exists.
struct UiRenderer {
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    // Per frame slot: written by the CPU while the other slot's frame may still run.
    Buffer* vertices[kFramesInFlight]{};
    Buffer* indices[kFramesInFlight]{};
    // Null until ensureFontTexture first succeeds, then replaced whenever the atlas gets a new
    // texture.
    UiTex* font = nullptr;
    UiRenderState renderState;
    // True only while uiRecord walks the draw commands; uiRenderState answers null at other times.
    bool recording = false;
};

UiRenderer gUi;

VkrState& st() { return detail::state(); }

// The size is in bytes although the code is passed as 32-bit words. The caller destroys the
// module.
VkShaderModule shaderModule(const uint32_t* words, size_t bytes) {
    const VkShaderModuleCreateInfo info{.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO, .codeSize = bytes, .pCode = words};
    VkShaderModule module = VK_NULL_HANDLE;
    if (!check(vkCreateShaderModule(st().device, &info, nullptr, &module), "vkCreateShaderModule")) return VK_NULL_HANDLE;
    return module;
}

// Needs gUi.pipelineLayout, the render pass and the sample count to be in place. The pipeline is
// tied to that pass and sample count, so a change of either to something incompatible needs a new
// pipeline.
bool createPipeline() {
    VkrState& s = st();
    const VkShaderModule vert = shaderModule(kUiVertSpv, sizeof(kUiVertSpv));
    const VkShaderModule frag = shaderModule(kUiFragSpv, sizeof(kUiFragSpv));
    bool ok = false;
    if (vert && frag) {
        const VkPipelineShaderStageCreateInfo stages[2] = {
            {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
             .stage = VK_SHADER_STAGE_VERTEX_BIT,
             .module = vert,
             .pName = "main"},
            {.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
             .stage = VK_SHADER_STAGE_FRAGMENT_BIT,
             .module = frag,
             .pName = "main"},
        };
        // Stride and offsets come from ImDrawVert itself, so they follow ImGui's vertex layout.
        // The colour is four bytes that reach the shader as floats from 0 to 1.
        const VkVertexInputBindingDescription binding{0, sizeof(ImDrawVert), VK_VERTEX_INPUT_RATE_VERTEX};
        const VkVertexInputAttributeDescription attributes[3] = {
            {0, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<uint32_t>(offsetof(ImDrawVert, pos))},
            {1, 0, VK_FORMAT_R32G32_SFLOAT, static_cast<uint32_t>(offsetof(ImDrawVert, uv))},
            {2, 0, VK_FORMAT_R8G8B8A8_UNORM, static_cast<uint32_t>(offsetof(ImDrawVert, col))},
        };
        const VkPipelineVertexInputStateCreateInfo vertexInput{
            .sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO,
            .vertexBindingDescriptionCount = 1,
            .pVertexBindingDescriptions = &binding,
            .vertexAttributeDescriptionCount = 3,
            .pVertexAttributeDescriptions = attributes,
        };
        const VkPipelineInputAssemblyStateCreateInfo assembly{
            .sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO,
            .topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
        };
        // Only the counts are given, since both rectangles are dynamic state set while recording.
        const VkPipelineViewportStateCreateInfo viewport{
            .sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO,
            .viewportCount = 1,
            .scissorCount = 1,
        };
        // Nothing is culled, so triangles of either winding are drawn.
        const VkPipelineRasterizationStateCreateInfo raster{
            .sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO,
            .polygonMode = VK_POLYGON_MODE_FILL,
            .cullMode = VK_CULL_MODE_NONE,
            .frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE,
            .lineWidth = 1.0f,
        };
        const VkPipelineMultisampleStateCreateInfo multisample{
            .sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO,
            .rasterizationSamples = s.samples,
        };
        // Depth and stencil tests stay off: the order of the commands alone decides what lies on
        // top.
        const VkPipelineDepthStencilStateCreateInfo depth{
            .sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO,
        };
        // The OpenGL path's blending: straight alpha for colour, and alpha
        // accumulated as one minus the coverage left.
        const VkPipelineColorBlendAttachmentState blend{
            .blendEnable = VK_TRUE,
            .srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA,
            .dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
            .colorBlendOp = VK_BLEND_OP_ADD,
            .srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE,
            .dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
            .alphaBlendOp = VK_BLEND_OP_ADD,
            .colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                              VK_COLOR_COMPONENT_A_BIT,
        };
        const VkPipelineColorBlendStateCreateInfo colorBlend{
            .sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO,
            .attachmentCount = 1,
            .pAttachments = &blend,
        };
        // Keeps the window size out of the pipeline, so a resize needs no rebuild.
        // setupRenderState sets the viewport and uiRecord sets a scissor before each draw.
        const VkDynamicState dynamics[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        const VkPipelineDynamicStateCreateInfo dynamic{
            .sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO,
            .dynamicStateCount = 2,
            .pDynamicStates = dynamics,
        };
        const VkGraphicsPipelineCreateInfo info{
            .sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO,
            .stageCount = 2,
            .pStages = stages,
            .pVertexInputState = &vertexInput,
            .pInputAssemblyState = &assembly,
            .pViewportState = &viewport,
            .pRasterizationState = &raster,
            .pMultisampleState = &multisample,
            .pDepthStencilState = &depth,
            .pColorBlendState = &colorBlend,
            .pDynamicState = &dynamic,
            .layout = gUi.pipelineLayout,
            .renderPass = s.renderPass,
            .subpass = 0,
        };
        ok = check(vkCreateGraphicsPipelines(s.device, VK_NULL_HANDLE, 1, &info, nullptr, &gUi.pipeline),
                   "vkCreateGraphicsPipelines");
        // uiDestroy tests this handle, so a failed creation must leave it null.
        if (!ok) gUi.pipeline = VK_NULL_HANDLE;
    }
    // Modules are needed only while the pipeline is created. They are released on success and
    // failure alike, and one may exist without the other.
    if (vert) vkDestroyShaderModule(s.device, vert, nullptr);
    if (frag) vkDestroyShaderModule(s.device, frag, nullptr);
    return ok;
}

// The order follows the dependencies: the set layout embeds the sampler, the pipeline layout uses
// the set layout, and the pipeline uses the pipeline layout. The first failure returns at once and
// leaves the earlier objects in gUi, where uiCreate has uiDestroy clear them.
bool createObjects() {
    VkrState& s = st();
    // Clamped at the edges like the OpenGL path's interface textures.
    const VkSamplerCreateInfo sampler{
        .sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO,
        .magFilter = VK_FILTER_LINEAR,
        .minFilter = VK_FILTER_LINEAR,
        .mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR,
        .addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
        .addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
        .addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
        .maxAnisotropy = 1.0f,
        .minLod = -1000.0f,
        .maxLod = 1000.0f,
    };
    if (!check(vkCreateSampler(s.device, &sampler, nullptr, &gUi.sampler), "vkCreateSampler")) return false;

    // The sampler is immutable, which means built into the layout. It has to outlive the layout
    // and every set made from it, so uiDestroy destroys it last.
    const VkDescriptorSetLayoutBinding binding{
        .binding = 0,
        .descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
        .descriptorCount = 1,
        .stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT,
        .pImmutableSamplers = &gUi.sampler,
    };
    const VkDescriptorSetLayoutCreateInfo layout{
        .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO,
        .bindingCount = 1,
        .pBindings = &binding,
    };
    if (!check(vkCreateDescriptorSetLayout(s.device, &layout, nullptr, &gUi.setLayout), "vkCreateDescriptorSetLayout"))
        return false;

    // Sixteen bytes: two floats of scale and two of translation, filled by setupRenderState.
    const VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT, 0, 4 * sizeof(float)};
    const VkPipelineLayoutCreateInfo pipelineLayout{
        .sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO,
        .setLayoutCount = 1,
        .pSetLayouts = &gUi.setLayout,
        .pushConstantRangeCount = 1,
        .pPushConstantRanges = &push,
    };
    if (!check(vkCreatePipelineLayout(s.device, &pipelineLayout, nullptr, &gUi.pipelineLayout), "vkCreatePipelineLayout"))
        return false;

    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kUiDescriptorSets};
    // Without the free flag, Vulkan does not allow single sets to be returned to the pool as
    // uiFreeSet does.
    const VkDescriptorPoolCreateInfo pool{
        .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO,
        .flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT,
        .maxSets = kUiDescriptorSets,
        .poolSizeCount = 1,
        .pPoolSizes = &size,
    };
    if (!check(vkCreateDescriptorPool(s.device, &pool, nullptr, &gUi.pool), "vkCreateDescriptorPool")) return false;
    return createPipeline();
}

// Frees at once instead of through the deferred deletion, so the GPU must be done with the buffer.
// The caller's pointer is nulled, which makes a second call harmless.
void destroyBufferNow(Buffer*& buffer) {
    if (!buffer) return;
    if (MemoryAllocator* a = st().allocator) a->destroyBuffer(buffer->buffer, buffer->allocation);
    delete buffer;
    buffer = nullptr;
}

// A slot's geometry buffer that holds at least `bytes`; the old one goes to the deferred deletion.
bool ensureCapacity(Buffer*& buffer, uint64_t bytes, VkBufferUsageFlags usage) {
    if (buffer && buffer->size >= bytes) return true;
    // Doubles from the larger of the floor and the old size, and never shrinks. For 200000 bytes
    // and no old buffer, 65536 grows to 131072 and then to 262144.
    uint64_t size = std::max<uint64_t>(kMinGeometryBytes, buffer ? buffer->size : 0);
    while (size < bytes) size *= 2;
    // The old contents are not copied over, because uiRecord writes the whole geometry again each
    // frame. If creation fails the pointer is null, and the next call starts from the floor size.
    destroyBuffer(buffer);
    buffer = createBuffer(size, usage, nullptr, true);
    return buffer != nullptr;
}

// The atlas's coverage in one channel, read as (1, 1, 1, coverage) like
// OpenGL's alpha atlas: a quarter of the memory of RGBA.
UiTex* createFontTexture(const unsigned char* alpha, int width, int height) {
    VkrState& s = st();
    if (!s.active || !s.allocator || !alpha || width <= 0 || height <= 0) return nullptr;
    const VkImageCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
        .imageType = VK_IMAGE_TYPE_2D,
        .format = VK_FORMAT_R8_UNORM,
        .extent = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1},
        .mipLevels = 1,
        .arrayLayers = 1,
        .samples = VK_SAMPLE_COUNT_1_BIT,
        .tiling = VK_IMAGE_TILING_OPTIMAL,
        .usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
        .sharingMode = VK_SHARING_MODE_EXCLUSIVE,
        .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED,
    };
    auto* image = new Image;
    image->width = width;
    image->height = height;
    if (!check(s.allocator->createImage(info, false, &image->image, &image->allocation), "Schriftatlas")) {
        delete image;
        return nullptr;
    }
    const VkImageViewCreateInfo viewInfo{
        .sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO,
        .image = image->image,
        .viewType = VK_IMAGE_VIEW_TYPE_2D,
        .format = VK_FORMAT_R8_UNORM,
        .components = {VK_COMPONENT_SWIZZLE_ONE, VK_COMPONENT_SWIZZLE_ONE, VK_COMPONENT_SWIZZLE_ONE,
                       VK_COMPONENT_SWIZZLE_R},
        .subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1},
    };
    // A failure is acted on at the view test further down, so a missing view and a failed upload
    // share one cleanup.
    check(vkCreateImageView(s.device, &viewInfo, nullptr, &image->view), "vkCreateImageView");
    const VkImage dst = image->image;
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    // Captures by value, so the recorder holds no reference to this function's locals.
    const auto record = [=](VkCommandBuffer cmd, VkBuffer src) {
        // The undefined old layout lets the driver discard the previous contents, which is fine
        // because the copy fills the whole image.
        imageBarrier(cmd, dst, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                     VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        // Row length and image height stay zero, which Vulkan reads as tightly packed rows. That
        // matches the width times height bytes uploaded below.
        const VkBufferImageCopy copy{
            .imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1},
            .imageExtent = {w, h, 1},
        };
        vkCmdCopyBufferToImage(cmd, src, dst, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
        // Makes the copied pixels visible to the fragment shader. The final layout must be the one
        // written into the descriptor set below.
        imageBarrier(cmd, dst, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                     VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                     VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    };
    // One byte per pixel: a 512 by 256 atlas uploads 131072 bytes. The factors are widened before
    // multiplying so that the product cannot overflow an int.
    if (!image->view || !uploadStaged(alpha, static_cast<uint64_t>(width) * static_cast<uint64_t>(height), record)) {
        destroyImage(image);
        return nullptr;
    }
    auto* tex = new UiTex;
    tex->image = image;
    tex->set = detail::uiAllocateSet(image->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    return tex;
}

// The font atlas as a texture of its own; a rebuilt atlas (its id cleared)
// replaces the old texture, which the deferred deletion frees.
void ensureFontTexture() {
    if (!ImGui::GetCurrentContext()) return;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // The usual way out: uiNewFrame and uiRecord both call this, and nothing is done while the
    // atlas still carries the current texture's id.
    if (gUi.font && atlas->TexID == uiTextureId(gUi.font)) return;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // ImGui builds the atlas here if that has not happened yet. The pixels belong to the atlas and
    // are valid only until ClearTexData.
    atlas->GetTexDataAsAlpha8(&pixels, &width, &height);
    UiTex* tex = createFontTexture(pixels, width, height);
    // On failure the old texture and the atlas pixels stay as they are, and the next call tries
    // again.
    if (!tex) return;
    destroyUiTexture(gUi.font);
    gUi.font = tex;
    atlas->SetTexID(uiTextureId(tex));
    // The texture holds the pixels now, as under OpenGL.
    atlas->ClearTexData();
}

// Runs before the first command and again whenever a draw list asks for a reset. Without geometry
// the slot's buffers may not exist, so binding them is skipped while pipeline, viewport and push
// constants are still set.
void setupRenderState(VkCommandBuffer cmd, const ImDrawData* drawData, int fbWidth, int fbHeight, bool geometry) {
    const uint32_t slot = st().frameIndex;
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, gUi.pipeline);
    if (geometry) {
        const VkDeviceSize offset = 0;
        vkCmdBindVertexBuffers(cmd, 0, 1, &gUi.vertices[slot]->buffer, &offset);
        // The index type follows how ImDrawIdx is configured, 16 or 32 bits.
        vkCmdBindIndexBuffer(cmd, gUi.indices[slot]->buffer, 0,
                             sizeof(ImDrawIdx) == 2 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
    }
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(fbWidth), static_cast<float>(fbHeight), 0.0f, 1.0f};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    // The divisions are sound because uiRecord returns earlier when the framebuffer size comes out
    // as zero.
    const float scale[2] = {2.0f / drawData->DisplaySize.x, 2.0f / drawData->DisplaySize.y};
    // Maps interface coordinates to clip space as position times scale plus translation. With a
    // width of 800 and DisplayPos.x of 100, the scale is 0.0025 and the translation -1.25, so x =
    // 100 gives -1 and x = 900 gives 1. There is no flip in y, as Vulkan's clip space points down
    // like ImGui's.
    const float placement[4] = {scale[0], scale[1], -1.0f - drawData->DisplayPos.x * scale[0],
                                -1.0f - drawData->DisplayPos.y * scale[1]};
    vkCmdPushConstants(cmd, gUi.pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(placement), placement);
}

}  // namespace

namespace detail {

// Needs a current ImGui context, which initImGui checks first. The font atlas is not made here but
// by ensureFontTexture.
bool uiCreate() {
    if (!createObjects()) {
        uiDestroy();
        return false;
    }
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = "vkr";
    // Tells ImGui that commands may carry a vertex offset, so one list can exceed 65536 vertices
    // with 16-bit indices. uiRecord has to add VtxOffset to keep this promise.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    return true;
}

// Destroys at once, so the GPU must have finished all interface work. Each handle is tested, which
// lets it clean up after a creation that stopped halfway. Without a device, only the record is
// reset.
void uiDestroy() {
    VkrState& s = st();
    if (!s.device) {
        gUi = UiRenderer{};
        return;
    }
    for (uint32_t i = 0; i < kFramesInFlight; ++i) {
        destroyBufferNow(gUi.vertices[i]);
        destroyBufferNow(gUi.indices[i]);
    }
    if (gUi.font) {
        if (Image* image = gUi.font->image) {
            if (image->view) vkDestroyImageView(s.device, image->view, nullptr);
            if (s.allocator) s.allocator->destroyImage(image->image, image->allocation);
            delete image;
        }
        delete gUi.font;  // its set goes with the pool
    }
    if (gUi.pipeline) vkDestroyPipeline(s.device, gUi.pipeline, nullptr);
    if (gUi.pipelineLayout) vkDestroyPipelineLayout(s.device, gUi.pipelineLayout, nullptr);
    // Frees every set still allocated from the pool, so sets held by other interface textures are
    // invalid from here on.
    if (gUi.pool) vkDestroyDescriptorPool(s.device, gUi.pool, nullptr);
    if (gUi.setLayout) vkDestroyDescriptorSetLayout(s.device, gUi.setLayout, nullptr);
    if (gUi.sampler) vkDestroySampler(s.device, gUi.sampler, nullptr);
    gUi = UiRenderer{};
    // The context may already be gone at shutdown. If it lives on, ImGui must not keep the
    // backend's name, its flag or a texture id whose set no longer exists.
    if (ImGui::GetCurrentContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.BackendRendererName = nullptr;
        io.BackendFlags &= ~ImGuiBackendFlags_RendererHasVtxOffset;
        io.Fonts->SetTexID(nullptr);
    }
}

// Writes the view into a new set of its own. The layout must be the one the image is in when it is
// sampled. Null comes back without a pool or a view, or when the allocation fails.
VkDescriptorSet uiAllocateSet(VkImageView view, VkImageLayout layout) {
    VkrState& s = st();
    if (!gUi.pool || !view) return VK_NULL_HANDLE;
    const VkDescriptorSetAllocateInfo alloc{
        .sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO,
        .descriptorPool = gUi.pool,
        .descriptorSetCount = 1,
        .pSetLayouts = &gUi.setLayout,
    };
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (!check(vkAllocateDescriptorSets(s.device, &alloc, &set), "vkAllocateDescriptorSets")) return VK_NULL_HANDLE;
    // The set layout has the sampler built in, so Vulkan takes only the view and the image layout
    // from this write.
    const VkDescriptorImageInfo image{gUi.sampler, view, layout};
    const VkWriteDescriptorSet write{
        .sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,
        .dstSet = set,
        .dstBinding = 0,
        .descriptorCount = 1,
        .descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
        .pImageInfo = &image,
    };
    vkUpdateDescriptorSets(s.device, 1, &write, 0, nullptr);
    return set;
}

// The set must no longer be used by a pending command buffer. After uiDestroy the pool is null and
// the call does nothing, as the set went with it.
void uiFreeSet(VkDescriptorSet set) {
    if (set && gUi.pool && st().device) vkFreeDescriptorSets(st().device, gUi.pool, 1, &set);
}

// Works in two passes: it first copies all lists one after another into this slot's buffers, then
// walks the commands and draws from them. The command buffer must already be inside the main pass.
void uiRecord(VkCommandBuffer cmd, ImDrawData* drawData) {
    VkrState& s = st();
    if (!s.imguiReady || !drawData) return;
    // Size in framebuffer pixels: a display width of 1280 at scale 1.5 gives 1920. A minimised
    // window gives zero and nothing is recorded.
    const int fbWidth = static_cast<int>(drawData->DisplaySize.x * drawData->FramebufferScale.x);
    const int fbHeight = static_cast<int>(drawData->DisplaySize.y * drawData->FramebufferScale.y);
    if (fbWidth <= 0 || fbHeight <= 0) return;
    ensureFontTexture();

    const uint32_t slot = s.frameIndex;
    // Zero vertices is no reason to stop, since the lists may still hold callbacks that draw.
    const bool geometry = drawData->TotalVtxCount > 0;
    if (geometry) {
        const uint64_t vertexBytes = static_cast<uint64_t>(drawData->TotalVtxCount) * sizeof(ImDrawVert);
        const uint64_t indexBytes = static_cast<uint64_t>(drawData->TotalIdxCount) * sizeof(ImDrawIdx);
        // Without room for the geometry the whole interface is left out for this frame, callbacks
        // included.
        if (!ensureCapacity(gUi.vertices[slot], vertexBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) ||
            !ensureCapacity(gUi.indices[slot], indexBytes, VK_BUFFER_USAGE_INDEX_BUFFER_BIT))
            return;
        // Both pointers advance through the mapped buffers list by list. The draw loop's running
        // offsets rely on this same order without gaps.
        auto* vtx = static_cast<ImDrawVert*>(gUi.vertices[slot]->mapped);
        auto* idx = static_cast<ImDrawIdx*>(gUi.indices[slot]->mapped);
        for (int n = 0; n < drawData->CmdListsCount; ++n) {
            const ImDrawList* list = drawData->CmdLists[n];
            // A list holding only a callback (a 3D scene) has no buffers at all.
            if (list->VtxBuffer.Size > 0)
                std::memcpy(vtx, list->VtxBuffer.Data, static_cast<size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
            if (list->IdxBuffer.Size > 0)
                std::memcpy(idx, list->IdxBuffer.Data, static_cast<size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
            vtx += list->VtxBuffer.Size;
            idx += list->IdxBuffer.Size;
        }
    }

    setupRenderState(cmd, drawData, fbWidth, fbHeight, geometry);
    // Has to be set before the loop, because callbacks read it through uiRenderState.
    gUi.renderState = UiRenderState{cmd, gUi.pipeline, gUi.pipelineLayout};
    gUi.recording = true;

    const ImVec2 clipOff = drawData->DisplayPos;
    const ImVec2 clipScale = drawData->FramebufferScale;
    // The set bound last, so that neighbouring commands with the same texture bind it once.
    VkDescriptorSet bound = VK_NULL_HANDLE;
    uint32_t globalVtx = 0, globalIdx = 0;
    for (int n = 0; n < drawData->CmdListsCount; ++n) {
        const ImDrawList* list = drawData->CmdLists[n];
        for (int c = 0; c < list->CmdBuffer.Size; ++c) {
            const ImDrawCmd* pcmd = &list->CmdBuffer[c];
            if (pcmd->UserCallback) {
                // ImDrawCallback_ResetRenderState is a marker value and must not be called as a
                // function. After other callbacks the state is not restored, so one that binds its
                // own pipeline or buffers needs a reset command behind it.
                if (pcmd->UserCallback == ImDrawCallback_ResetRenderState)
                    setupRenderState(cmd, drawData, fbWidth, fbHeight, geometry);
                else pcmd->UserCallback(list, pcmd);
                bound = VK_NULL_HANDLE;  // the callback may have bound sets of its own
                continue;
            }
            // Moves the clip rectangle to framebuffer pixels and clamps it to the framebuffer;
            // Vulkan forbids negative scissor offsets. With an offset of 100 and a scale of 2, a
            // left edge of 150 becomes 100.
            const float x0 = std::max((pcmd->ClipRect.x - clipOff.x) * clipScale.x, 0.0f);
            const float y0 = std::max((pcmd->ClipRect.y - clipOff.y) * clipScale.y, 0.0f);
            const float x1 = std::min((pcmd->ClipRect.z - clipOff.x) * clipScale.x, static_cast<float>(fbWidth));
            const float y1 = std::min((pcmd->ClipRect.w - clipOff.y) * clipScale.y, static_cast<float>(fbHeight));
            if (x1 <= x0 || y1 <= y0 || pcmd->ElemCount == 0) continue;
            // The texture id is the descriptor set handle itself, so it is only cast back.
            const auto set = reinterpret_cast<VkDescriptorSet>(pcmd->GetTexID());
            if (!set) continue;  // a texture that is not there draws nothing
            // Rounded as the OpenGL renderer rounds its scissor (from the bottom edge up),
            // so a clip rectangle on fractional pixels keeps the same rows under both.
            const int32_t height = static_cast<int32_t>(y1 - y0);
            // With a framebuffer height of 100, y0 = 10.5 and y1 = 20.7, the height is 10 and the
            // bottom edge 79, so top is 100 - 79 - 10 = 11. Cutting y0 down directly would give
            // 10, one row higher.
            const int32_t top = std::max(fbHeight - static_cast<int32_t>(static_cast<float>(fbHeight) - y1) - height, 0);
            const VkRect2D scissor{{static_cast<int32_t>(x0), top},
                                   {static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(std::max(height, 0))}};
            vkCmdSetScissor(cmd, 0, 1, &scissor);
            if (set != bound) {
                vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, gUi.pipelineLayout, 0, 1, &set, 0, nullptr);
                bound = set;
            }
            // Offsets within the list are shifted by the lists before it. If the first list has
            // 400 vertices and 600 indices, a command of the second with IdxOffset 30 and
            // VtxOffset 0 starts at index 630 and adds 400 to each index.
            vkCmdDrawIndexed(cmd, pcmd->ElemCount, 1, pcmd->IdxOffset + globalIdx,
                             static_cast<int32_t>(pcmd->VtxOffset + globalVtx), 0);
        }
        // Advanced by the full list even when some of its commands were skipped, since the copy
        // above stored all of it.
        globalIdx += static_cast<uint32_t>(list->IdxBuffer.Size);
        globalVtx += static_cast<uint32_t>(list->VtxBuffer.Size);
    }
    // The command buffer must not be reachable through uiRenderState once the walk is over.
    gUi.recording = false;
    gUi.renderState = UiRenderState{};
}

}  // namespace detail

// May be called repeatedly: a finished setup is kept, and a failed one is tried again on the next
// call.
bool initImGui() {
    VkrState& s = st();
    if (!s.active || !ImGui::GetCurrentContext()) return false;
    if (!s.imguiReady) s.imguiReady = detail::uiCreate();
    return s.imguiReady;
}

// Points into gUi, whose record is cleared when uiRecord ends, so a callback must not keep the
// pointer.
const UiRenderState* uiRenderState() { return gUi.recording ? &gUi.renderState : nullptr; }

// Gives a rebuilt atlas its texture and id before the new frame's draw commands are made.
void uiNewFrame() {
    if (st().imguiReady) ensureFontTexture();
}

}  // namespace vkr
