/*
 * Turns tables reported by the Vulkan driver into start-up choices for the renderer. Each function
 * works from its arguments alone, calls no Vulkan entry point and keeps no state, so the same
 * table gives the same answer. Where nothing in a table fits, a function returns a fallback such
 * as -1, one sample or one mip level instead of reporting an error. The order of the attachments
 * built here is a contract with the code that makes the render pass, which refers to them by
 * index.
 */
#include "vulkan/VkrChoice.h"

#include <algorithm>

namespace vkr {

// Virtual GPUs and CPU devices share score 0, so among those alone the driver's listing order
// decides.
int gpuScore(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 1;
    default: return 0;
    }
}

int pickGpu(const std::vector<GpuCandidate>& gpus) {
    int chosen = -1;
    int best = -1;
    for (size_t i = 0; i < gpus.size(); ++i) {
        const GpuCandidate& g = gpus[i];
        // These are hard requirements that no score can outweigh: a discrete GPU with Vulkan 1.1
        // loses to a software device with 1.2.
        if (g.apiVersion < VK_API_VERSION_1_2 || !g.hasSwapchain || g.presentFamily < 0) continue;
        // Starting from "none" rather than score 0 lets a lone CPU device (a
        // software rasteriser, score 0) be chosen.
        const int score = gpuScore(g.type);
        // With scores 1, 2, 2 the result is index 1: the third device only equals the best and
        // leaves it in place.
        if (score > best) {
            best = score;
            chosen = static_cast<int>(i);
        }
    }
    return chosen;
}

// Tries the graphics family first, then the first other compute family with enough queues. For one
// extra queue and a graphics family of 16 compute-capable queues it asks for 2 there and returns
// index 1. For two extra queues and a graphics family holding 1, a compute family 2 with 8 queues
// gives computeFamily 2, index 0 and otherFamilyQueueCount 2.
QueuePlacement placeDlssQueues(const std::vector<VkQueueFamilyProperties>& families, uint32_t graphicsFamily,
                               uint32_t extraQueues) {
    QueuePlacement p;
    p.computeFamily = graphicsFamily;
    if (extraQueues == 0 || graphicsFamily >= families.size()) return p;
    const VkQueueFamilyProperties& g = families[graphicsFamily];
    if ((g.queueFlags & VK_QUEUE_COMPUTE_BIT) && g.queueCount >= extraQueues + 1) {
        p.graphicsQueueCount = extraQueues + 1;
        p.computeIndex = 1;  // queue 0 stays the graphics queue
        return p;
    }
    for (uint32_t f = 0; f < families.size(); ++f) {
        if (f == graphicsFamily) continue;
        if ((families[f].queueFlags & VK_QUEUE_COMPUTE_BIT) && families[f].queueCount >= extraQueues) {
            p.computeFamily = f;
            p.otherFamilyQueueCount = extraQueues;
            return p;
        }
    }
    // No family has room: the defaults remain, one graphics queue with the compute family and
    // index naming that same queue.
    return p;
}

VkSampleCountFlagBits chooseSampleCount(VkSampleCountFlags color, VkSampleCountFlags depth, bool disabled) {
    if (disabled) return VK_SAMPLE_COUNT_1_BIT;
    // Colour and depth in one subpass need the same sample count, so only bits set in both masks
    // count. Colour 1|2|4 with depth 1|2 leaves 1|2 and gives 2.
    const VkSampleCountFlags both = color & depth;
    if (both & VK_SAMPLE_COUNT_4_BIT) return VK_SAMPLE_COUNT_4_BIT;
    if (both & VK_SAMPLE_COUNT_2_BIT) return VK_SAMPLE_COUNT_2_BIT;
    return VK_SAMPLE_COUNT_1_BIT;
}

// Format and colour space are returned as the pair one entry lists, because a swapchain accepts
// only listed combinations.
VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats) {
    VkSurfaceFormatKHR chosen{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    if (!formats.empty()) chosen = formats.front();
    for (const VkSurfaceFormatKHR& f : formats) {
        if ((f.format == VK_FORMAT_B8G8R8A8_UNORM || f.format == VK_FORMAT_R8G8B8A8_UNORM) &&
            f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
            return f;
    }
    return chosen;
}

// createRenderPass refers to these by position: 0 colour, 1 depth, 2 resolve. With one sample,
// entry 0 is the presented image itself; with more, its samples are dropped after being resolved
// into entry 2. Framebuffers must supply their views in the same order.
std::vector<VkAttachmentDescription> mainPassAttachments(VkFormat color, VkFormat depth, VkSampleCountFlagBits samples) {
    const bool multisampled = samples != VK_SAMPLE_COUNT_1_BIT;
    std::vector<VkAttachmentDescription> a;
    a.push_back({
        .format = color,
        .samples = samples,
        .loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR,
        .storeOp = multisampled ? VK_ATTACHMENT_STORE_OP_DONT_CARE : VK_ATTACHMENT_STORE_OP_STORE,
        .stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE,
        .stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE,
        .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED,
        .finalLayout = multisampled ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
    });
    // Depth is cleared on entry and not stored, so its contents cannot be relied on after the
    // pass.
    a.push_back({
        .format = depth,
        .samples = samples,
        .loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR,
        .storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE,
        .stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE,
        .stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE,
        .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED,
        .finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
    });
    if (multisampled) {
        a.push_back({
            .format = color,
            .samples = VK_SAMPLE_COUNT_1_BIT,
            .loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE,
            .storeOp = VK_ATTACHMENT_STORE_OP_STORE,
            .stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE,
            .stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE,
            .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED,
            .finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
        });
    }
    return a;
}

VkExtent2D chooseSwapchainExtent(const VkSurfaceCapabilitiesKHR& caps, int framebufferWidth, int framebufferHeight) {
    // A width of 0xFFFFFFFF is Vulkan's mark for a surface that takes its size from the swapchain;
    // width and height carry it together.
    if (caps.currentExtent.width != 0xFFFFFFFFu) return caps.currentExtent;
    const uint32_t w = static_cast<uint32_t>(std::max(framebufferWidth, 0));
    const uint32_t h = static_cast<uint32_t>(std::max(framebufferHeight, 0));
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. A 0x0 framebuffer with a minimum of 1x1 gives 1x1.
    return {std::clamp(w, caps.minImageExtent.width, std::max(caps.minImageExtent.width, caps.maxImageExtent.width)),
            std::clamp(h, caps.minImageExtent.height, std::max(caps.minImageExtent.height, caps.maxImageExtent.height))};
}

uint32_t chooseImageCount(const VkSurfaceCapabilitiesKHR& caps) {
    // One image above the minimum lets the program acquire another while the driver holds its
    // share. A maximum of 0 means no limit: minimum 2 gives 3, but with a maximum of 2 it gives 2.
    uint32_t count = std::max(caps.minImageCount + 1, 2u);
    if (caps.maxImageCount != 0) count = std::min(count, caps.maxImageCount);
    return count;
}

VkCompositeAlphaFlagBitsKHR chooseCompositeAlpha(VkCompositeAlphaFlagsKHR supported) {
    for (VkCompositeAlphaFlagBitsKHR bit :
         {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR, VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR,
          VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR}) {
        if (supported & bit) return bit;
    }
    return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
}

uint32_t mipLevelCount(int width, int height, bool mipmaps, bool linearBlit) {
    if (!mipmaps || !linearBlit || width <= 0 || height <= 0) return 1;
    uint32_t side = static_cast<uint32_t>(std::max(width, height));
    uint32_t levels = 1;
    // Halving the longer side rounds down: 5x3 goes 5, 2, 1 and yields 3 levels.
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

}  // namespace vkr
