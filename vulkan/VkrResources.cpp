// Buffers, textures, render-target images and user-interface textures; how
// their contents reach the GPU; and the deferred deletion that frees them once
// no frame in flight can use them any more.
#include "vulkan/VkrChoice.h"
#include "vulkan/VkrInternal.h"
#include "vulkan/VkrMemory.h"

#include <algorithm>
#include <cstring>

namespace vkr {

namespace {

VkrState& st() { return detail::state(); }

// Inverse of the cast in uiTextureId and registerUiImage: a UI texture id is the descriptor set
// handle itself, so no lookup table is needed.
VkDescriptorSet toSet(ImTextureID id) { return reinterpret_cast<VkDescriptorSet>(id); }

}  // namespace

// UI descriptor sets live in the user-interface renderer's pool (VkrUi.cpp).
namespace detail {
VkDescriptorSet uiAllocateSet(VkImageView view, VkImageLayout layout);
void uiFreeSet(VkDescriptorSet set);
}  // namespace detail

// Makes a buffer and optionally fills it. Host-visible buffers are written directly through their
// mapping; the others go through uploadStaged, so their contents arrive by a recorded GPU copy.
// Returns null when the renderer is inactive, when size is zero or when a step fails. With null
// data the contents stay undefined.
Buffer* createBuffer(uint64_t size, uint32_t usage, const void* data, bool hostVisible) {
    VkrState& s = st();
    if (!s.active || size == 0) return nullptr;
    // Buffers without a mapping get the transfer-destination usage whatever the caller asked for,
    // since a copy is the way their contents arrive. Without it the vkCmdCopyBuffer below would be
    // invalid.
    const VkBufferCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO,
        .size = size,
        .usage = usage | (hostVisible ? 0u : static_cast<uint32_t>(VK_BUFFER_USAGE_TRANSFER_DST_BIT)),
        .sharingMode = VK_SHARING_MODE_EXCLUSIVE,
    };
    auto* out = new Buffer;
    out->size = size;
    const MemoryUse use = hostVisible ? MemoryUse::HostSequentialWrite : MemoryUse::GpuOnly;
    if (!check(s.allocator->createBuffer(info, use, &out->buffer, &out->allocation), "vmaCreateBuffer")) {
        delete out;
        return nullptr;
    }
    out->mapped = hostVisible ? out->allocation->mapped : nullptr;
    if (hostVisible && !out->mapped) {
        // A host-visible buffer without its mapping would be written nowhere.
        s.allocator->destroyBuffer(out->buffer, out->allocation);
        delete out;
        check(VK_ERROR_MEMORY_MAP_FAILED, "vmaCreateBuffer");
        return nullptr;
    }
    if (!data) return out;
    if (hostVisible) {
        // No flush follows because host-sequential memory is coherent. The data must hold at least
        // size bytes.
        std::memcpy(out->mapped, data, size);
        return out;
    }
    const VkBuffer dst = out->buffer;
    // The lambda takes the handle and size by value, so it depends on nothing in the Buffer struct
    // while recording.
    const bool staged = uploadStaged(data, size, [dst, size](VkCommandBuffer cmd, VkBuffer src) {
        const VkBufferCopy region{0, 0, size};
        vkCmdCopyBuffer(cmd, src, dst, 1, &region);
        // Makes the copied bytes visible to index, vertex and uniform reads in the vertex input,
        // vertex and fragment stages. A new kind of read, such as indirect draw arguments, needs
        // its access bit and stage added here.
        const VkMemoryBarrier barrier{
            .sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER,
            .srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT,
            .dstAccessMask = VK_ACCESS_INDEX_READ_BIT | VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_UNIFORM_READ_BIT,
        };
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT,
                             VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT |
                                 VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                             0, 1, &barrier, 0, nullptr, 0, nullptr);
    });
    if (!staged) {
        // Goes through the deferred path like any other release, so the Buffer struct lives on
        // until the queue is flushed.
        destroyBuffer(out);
        return nullptr;
    }
    return out;
}

// Queues the release instead of running it, because commands already recorded or submitted may
// still read the buffer. The struct is freed by the queued callback too, and callers must not
// touch the pointer after this call.
void destroyBuffer(Buffer* buffer) {
    if (!buffer) return;
    deferDelete([buffer] {
        // The allocator is looked up when the callback runs, not when it is queued, so a null
        // allocator at that moment is skipped.
        if (MemoryAllocator* a = st().allocator) a->destroyBuffer(buffer->buffer, buffer->allocation);
        delete buffer;
    });
}

namespace {

// Level 0 from the staging buffer, then each level blitted from the one above.
void recordImageUpload(VkCommandBuffer cmd, VkBuffer staging, VkImage image, int width, int height, uint32_t mipLevels) {
    // Every level moves to transfer destination in one barrier, since each is later written by the
    // copy or a blit. The undefined old layout discards previous contents, which is fine for an
    // image being filled for the first time.
    imageBarrier(cmd, image, 0, mipLevels, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                 VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    const VkBufferImageCopy copy{
        .bufferOffset = 0,
        .bufferRowLength = 0,
        .bufferImageHeight = 0,
        .imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1},
        .imageOffset = {0, 0, 0},
        .imageExtent = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1},
    };
    // Zero row length and image height mean tightly packed rows, matching the size that pixelBytes
    // computes for the staging buffer.
    vkCmdCopyBufferToImage(cmd, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    int32_t w = width, h = height;
    for (uint32_t i = 1; i < mipLevels; ++i) {
        // The level above was just written by the copy or the previous blit. This barrier waits
        // for that write and makes the level readable as a blit source; without it the blit could
        // read unfinished pixels.
        imageBarrier(cmd, image, i - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                     VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                     VK_PIPELINE_STAGE_TRANSFER_BIT);
        // Halves and rounds down, but never below one, so long thin images still get valid
        // extents. A 5x3 image gives 2x1, then 1x1.
        const int32_t nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        const VkImageBlit blit{
            .srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, i - 1, 0, 1},
            .srcOffsets = {{0, 0, 0}, {w, h, 1}},
            .dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, i, 0, 1},
            .dstOffsets = {{0, 0, 0}, {nw, nh, 1}},
        };
        vkCmdBlitImage(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                       &blit, VK_FILTER_LINEAR);
        // The level above has served its last purpose as a source, so it goes to its final layout
        // here, ready for sampling in fragment shaders.
        imageBarrier(cmd, image, i - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                     VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                     VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        w = nw;
        h = nh;
    }
    // The last level is never a blit source, so it is still a transfer destination after the loop.
    // With a single level the loop does not run and this barrier alone makes the image readable.
    imageBarrier(cmd, image, mipLevels - 1, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                 VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
}

// Four bytes per pixel, widened before multiplying: 32768 x 32768 x 4 is 4294967296, which no
// longer fits in 32 bits.
uint64_t pixelBytes(int width, int height) { return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u; }

}  // namespace

namespace {

// The image, its memory and its view, with nothing in it yet (undefined layout).
Image* makeImage(int width, int height, bool mipmaps) {
    VkrState& s = st();
    // The mipmaps flag also picks the colour format. Mipmapped images are sRGB, so sampling and
    // the blits between levels convert to linear values; the others, UI textures among them,
    // return their stored bytes unconverted.
    const VkFormat format = mipmaps ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM;
    const uint32_t levels = mipLevelCount(width, height, mipmaps, s.linearBlit);
    VkImageUsageFlags usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // Each level is blitted from the one above it, so a chain needs the image to be a transfer
    // source as well. A single level is never read that way.
    if (levels > 1) usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    const VkImageCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
        .imageType = VK_IMAGE_TYPE_2D,
        .format = format,
        .extent = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1},
        .mipLevels = levels,
        .arrayLayers = 1,
        .samples = VK_SAMPLE_COUNT_1_BIT,
        .tiling = VK_IMAGE_TILING_OPTIMAL,
        .usage = usage,
        .sharingMode = VK_SHARING_MODE_EXCLUSIVE,
        .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED,
    };
    auto* out = new Image;
    out->width = width;
    out->height = height;
    out->mipLevels = levels;
    if (!check(s.allocator->createImage(info, false, &out->image, &out->allocation), "Textur")) {
        delete out;
        return nullptr;
    }
    out->view = createImageView(out->image, format, VK_IMAGE_ASPECT_COLOR_BIT, levels);
    return out;
}

}  // namespace

// Creates a sampled image and fills it from tightly packed RGBA rows, width x height x 4 bytes in
// all. Lower levels, if there are any, are generated on the GPU. Returns null on bad arguments or
// when the image or its staging buffer cannot be made.
Image* createImage(const unsigned char* rgba, int width, int height, bool mipmaps) {
    if (!st().active || !rgba || width <= 0 || height <= 0) return nullptr;
    Image* out = makeImage(width, height, mipmaps);
    if (!out) return nullptr;
    const VkImage image = out->image;
    const uint32_t levels = out->mipLevels;
    // Handles and sizes are captured by value. When the commands go into the frame's own buffer
    // they execute after this function has returned, so the image must stay alive until that frame
    // is done, which destroyImage ensures by deferring.
    if (!uploadStaged(rgba, pixelBytes(width, height), [=](VkCommandBuffer cmd, VkBuffer src) {
            recordImageUpload(cmd, src, image, width, height, levels);
        })) {
        destroyImage(out);
        return nullptr;
    }
    return out;
}

void updateImage(Image* image, const unsigned char* rgba) {
    if (image) updateImageRows(image, rgba, 0, image->height);
}

// Replaces a band of full-width rows in level 0; lower levels keep their old contents. The image
// must already be in the shader-read layout, and is back in it afterwards. The pixels start at the
// first row of the band, not of the image.
void updateImageRows(Image* image, const unsigned char* rgba, int firstRow, int rowCount) {
    // Comparing with height minus firstRow avoids the overflow that firstRow plus rowCount could
    // cause. For height 100 and firstRow 90, at most 10 rows pass.
    if (!image || !rgba || !st().active || firstRow < 0 || rowCount <= 0 || rowCount > image->height - firstRow) return;
    const VkImage dst = image->image;
    const uint32_t w = static_cast<uint32_t>(image->width), rows = static_cast<uint32_t>(rowCount);
    const int32_t top = firstRow;
    // For a 256-pixel-wide image, firstRow 64 and rowCount 32 stage 32768 bytes and write rows 64
    // to 95.
    uploadStaged(rgba, pixelBytes(image->width, rowCount), [=](VkCommandBuffer cmd, VkBuffer src) {
        // Naming the real old layout instead of undefined preserves the rows outside the band. The
        // source access mask is zero because earlier fragment work only read the image: the write
        // must wait for those reads, but there is nothing to make visible.
        imageBarrier(cmd, dst, 0, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                     VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        const VkBufferImageCopy copy{
            .imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1},
            .imageOffset = {0, top, 0},
            .imageExtent = {w, rows, 1},
        };
        vkCmdCopyBufferToImage(cmd, src, dst, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
        imageBarrier(cmd, dst, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                     VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                     VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    });
}

// Deferred like destroyBuffer. The view goes before the image it was made from, and the struct
// goes last because the callback still reads its handles.
void destroyImage(Image* image) {
    if (!image) return;
    deferDelete([image] {
        VkrState& s = st();
        if (image->view) vkDestroyImageView(s.device, image->view, nullptr);
        if (s.allocator) s.allocator->destroyImage(image->image, image->allocation);
        delete image;
    });
}

// Makes a single-level image with memory of its own and no contents. It starts in the undefined
// layout, and setImageLayout keeps the layout field in step from then on. The caller chooses usage
// and aspect, which must suit the format.
GpuImage* createGpuImage(int width, int height, VkFormat format, VkImageUsageFlags usage, VkImageAspectFlags aspect) {
    VkrState& s = st();
    if (!s.active || width <= 0 || height <= 0) return nullptr;
    const VkImageCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
        .imageType = VK_IMAGE_TYPE_2D,
        .format = format,
        .extent = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1},
        .mipLevels = 1,
        .arrayLayers = 1,
        .samples = VK_SAMPLE_COUNT_1_BIT,
        .tiling = VK_IMAGE_TILING_OPTIMAL,
        .usage = usage,
        .sharingMode = VK_SHARING_MODE_EXCLUSIVE,
        .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED,
    };
    auto* out = new GpuImage;
    if (!check(s.allocator->createImage(info, true, &out->image, &out->allocation), "GpuImage")) {
        delete out;
        return nullptr;
    }
    out->width = width;
    out->height = height;
    out->format = format;
    out->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    out->memory = out->allocation->memory;
    out->view = createImageView(out->image, format, aspect, 1);
    if (!out->view) {
        // Destroyed at once, not deferred, because no command can have used the image yet.
        s.allocator->destroyImage(out->image, out->allocation);
        delete out;
        return nullptr;
    }
    return out;
}

// Unlike destroyImage this frees immediately. The caller must make sure that the GPU has finished
// with the image and that no pending command buffer refers to it.
void destroyGpuImage(GpuImage* image) {
    if (!image) return;
    VkrState& s = st();
    if (s.device && image->view) vkDestroyImageView(s.device, image->view, nullptr);
    if (s.allocator) s.allocator->destroyImage(image->image, image->allocation);
    delete image;
}

// Moves the image from its tracked layout to a new one and remembers the result, so callers name
// only the target. The tracked value follows recording order, not execution, so command buffers
// must be submitted in the order they were recorded.
void setImageLayout(VkCommandBuffer cmd, GpuImage* image, VkImageLayout newLayout, VkPipelineStageFlags srcStage,
                    VkPipelineStageFlags dstStage, VkAccessFlags srcAccess, VkAccessFlags dstAccess) {
    if (!image) return;
    // With an unchanged layout no barrier is recorded, so the stage and access masks have no
    // effect. Without a command buffer or image only the tracked value changes.
    if (!cmd || !image->image || image->layout == newLayout) {
        image->layout = newLayout;
        return;
    }
    const VkFormat depth = st().depthFormat;
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    if (image->format == depth || image->format == VK_FORMAT_D32_SFLOAT) {
        aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
        if (depth == VK_FORMAT_D24_UNORM_S8_UINT) aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
    }
    const VkImageMemoryBarrier barrier{
        .sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
        .srcAccessMask = srcAccess,
        .dstAccessMask = dstAccess,
        .oldLayout = image->layout,
        .newLayout = newLayout,
        .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
        .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
        .image = image->image,
        .subresourceRange = {aspect, 0, 1, 0, 1},
    };
    vkCmdPipelineBarrier(cmd, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
    image->layout = newLayout;
}

// Layout transition for a range of colour mip levels. Nothing is tracked here: the caller must
// name the layout the levels are really in, or undefined if their contents may be lost.
void imageBarrier(VkCommandBuffer cmd, VkImage image, uint32_t baseMip, uint32_t levelCount, VkImageLayout oldLayout,
                  VkImageLayout newLayout, VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStage,
                  VkPipelineStageFlags dstStage) {
    const VkImageMemoryBarrier barrier{
        .sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER,
        .srcAccessMask = srcAccess,
        .dstAccessMask = dstAccess,
        .oldLayout = oldLayout,
        .newLayout = newLayout,
        .srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
        .dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED,
        .image = image,
        .subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, baseMip, levelCount, 0, 1},
    };
    vkCmdPipelineBarrier(cmd, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

// The view covers levels 0 to mipLevels - 1 of the first array layer, with channels unswizzled.
// Returns a null handle on failure, which callers test for before use.
VkImageView createImageView(VkImage image, VkFormat format, VkImageAspectFlags aspect, uint32_t mipLevels) {
    const VkImageViewCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO,
        .image = image,
        .viewType = VK_IMAGE_VIEW_TYPE_2D,
        .format = format,
        .components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                       VK_COMPONENT_SWIZZLE_IDENTITY},
        .subresourceRange = {aspect, 0, mipLevels, 0, 1},
    };
    VkImageView view = VK_NULL_HANDLE;
    if (!check(vkCreateImageView(st().device, &info, nullptr, &view), "vkCreateImageView")) return VK_NULL_HANDLE;
    return view;
}

// The descriptor set is written with the shader-read layout, which is how createImage and the
// later row updates leave the image.
UiTex* createUiTexture(const unsigned char* rgba, int width, int height) {
    if (!st().imguiReady) return nullptr;
    Image* image = createImage(rgba, width, height, false);
    if (!image) return nullptr;
    auto* tex = new UiTex;
    tex->image = image;
    if (image->view) tex->set = detail::uiAllocateSet(image->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    return tex;
}

// A texture to be filled in bands through updateUiTextureRows. Its pixels are undefined until they
// are written.
UiTex* createEmptyUiTexture(int width, int height) {
    if (!st().imguiReady || width <= 0 || height <= 0) return nullptr;
    Image* image = makeImage(width, height, false);
    if (!image) return nullptr;
    // Readable at once, so every band is written the way updateImageRows writes.
    const VkImage handle = image->image;
    // updateImageRows names shader-read as the old layout, so a fresh image has to be moved there
    // once before the first band arrives.
    submitUpload([handle](VkCommandBuffer cmd) {
        imageBarrier(cmd, handle, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 0,
                     VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    });
    auto* tex = new UiTex;
    tex->image = image;
    if (image->view) tex->set = detail::uiAllocateSet(image->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    return tex;
}

ImTextureID uiTextureId(const UiTex* tex) { return tex ? reinterpret_cast<ImTextureID>(tex->set) : nullptr; }

void updateUiTexture(UiTex* tex, const unsigned char* rgba) {
    if (tex) updateImage(tex->image, rgba);
}

void updateUiTextureRows(UiTex* tex, const unsigned char* rgba, int firstRow, int rowCount) {
    if (tex) updateImageRows(tex->image, rgba, firstRow, rowCount);
}

// The set is queued before the image, and the queue runs in order, so the set is freed before the
// view it points to. The UiTex itself goes at once, which is why the set handle is copied out
// first.
void destroyUiTexture(UiTex* tex) {
    if (!tex) return;
    if (tex->set) {
        const VkDescriptorSet set = tex->set;
        deferDelete([set] { detail::uiFreeSet(set); });
    }
    destroyImage(tex->image);
    delete tex;
}

// Wraps a view owned by the caller in a descriptor set. The sampler argument is ignored. The
// layout must be the one the image is in whenever the UI draws it, and the view must outlive the
// id.
ImTextureID registerUiImage(VkSampler, VkImageView view, VkImageLayout layout) {
    if (!st().imguiReady || !view) return nullptr;
    return reinterpret_cast<ImTextureID>(detail::uiAllocateSet(view, layout));
}

// Frees the set at once, not through the deferred queue, so no pending frame may still draw with
// this id.
void unregisterUiImage(ImTextureID id) {
    if (id) detail::uiFreeSet(toSet(id));
}

// Runs the callback before returning in both paths, so it may refer to the caller's locals. Within
// a frame and outside the passes the commands join the frame's buffer and execute later; otherwise
// they have finished by the time this returns.
void submitUpload(const std::function<void(VkCommandBuffer)>& record) {
    VkrState& s = st();
    if (s.recording && !s.inUiPass && !s.inInputPass) {
        record(s.frames[s.frameIndex].commandBuffer);
        return;
    }
    // Outside a frame, or inside a render pass where transfers are not allowed:
    // a command buffer of its own, waited for at once.
    if (!s.device || !s.commandPool) return;
    const VkCommandBufferAllocateInfo alloc{
        .sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO,
        .commandPool = s.commandPool,
        .level = VK_COMMAND_BUFFER_LEVEL_PRIMARY,
        .commandBufferCount = 1,
    };
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    if (!check(vkAllocateCommandBuffers(s.device, &alloc, &cmd), "Upload-Befehlspuffer")) return;
    const VkCommandBufferBeginInfo begin{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                         .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT};
    vkBeginCommandBuffer(cmd, &begin);
    record(cmd);
    vkEndCommandBuffer(cmd);
    const VkSubmitInfo submit{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO, .commandBufferCount = 1, .pCommandBuffers = &cmd};
    // The frame's own command buffer, if one is being recorded, is submitted later, so this upload
    // runs ahead of everything already recorded in it.
    vkQueueSubmit(s.graphicsQueue, 1, &submit, VK_NULL_HANDLE);
    // Waiting for the whole queue stalls the CPU but needs no fence, and it lets the command
    // buffer be freed on the next line.
    vkQueueWaitIdle(s.graphicsQueue);
    vkFreeCommandBuffers(s.device, s.commandPool, 1, &cmd);
}

// Copies the data into a temporary host-visible buffer and hands that to the callback as the copy
// source. The data may be released on return, since it has been copied by then.
bool uploadStaged(const void* data, uint64_t bytes, const std::function<void(VkCommandBuffer, VkBuffer)>& record) {
    Buffer* staging = createBuffer(bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, data, true);
    if (!staging) return false;
    const VkBuffer src = staging->buffer;
    submitUpload([&record, src](VkCommandBuffer cmd) { record(cmd, src); });
    // The recorded copy may not have executed yet, so the staging buffer relies on the deferral in
    // destroyBuffer to outlive it.
    destroyBuffer(staging);
    return true;
}

// Stamps the callback with the current frame number; flushDeferred uses the stamp to decide when
// to run it. Callbacks run in the order they were queued.
void deferDelete(std::function<void()> release) {
    VkrState& s = st();
    if (!s.device) return;
    s.deferred.push_back({s.frameNumber, std::move(release)});
}

// Runs the callbacks that are old enough, or every one when all is set, in which case the GPU must
// already be done with the resources.
void flushDeferred(bool all) {
    VkrState& s = st();
    while (!s.deferred.empty()) {
        // A callback queued in frame 10 waits through frame 11 and runs once the frame number
        // reaches 12. Stamps rise along the queue, so the first one that is too young ends the
        // search.
        if (!all && s.deferred.front().frameNumber + 2 > s.frameNumber) break;
        // The callback is moved out and its entry removed before it runs, so a callback that
        // queues another one does not disturb the entry being processed.
        std::function<void()> release = std::move(s.deferred.front().release);
        s.deferred.pop_front();
        release();
    }
}

float maxAnisotropy() { return st().anisotropy; }

// The device limit, but never less than 16 bytes. Offsets of uniform blocks packed into one buffer
// must be multiples of this: a limit of 4 gives 16, a limit of 256 stays 256.
uint64_t minUniformAlignment() {
    return std::max<uint64_t>(st().deviceProperties.limits.minUniformBufferOffsetAlignment, 16);
}

}  // namespace vkr
