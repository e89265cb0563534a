#pragma once
// The renderer's decisions that depend only on what the driver reports: GPU,
// queues, formats, sample count, the main pass's attachments, swapchain sizes,
// mip levels. Kept free of any device so that every rule can be tried on tables.

#include <volk.h>

#include <cstdint>
#include <vector>

namespace vkr {

// What the GPU choice looks at of one physical device.
struct GpuCandidate {
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    uint32_t apiVersion = 0;
    bool hasSwapchain = false;
    int64_t presentFamily = -1;  // lowest family with graphics that can present; -1 for none
};

// discrete 2, integrated 1, anything else 0.
int gpuScore(VkPhysicalDeviceType type);
// Index of the chosen GPU, -1 when none qualifies. The first qualifying GPU is
// taken whatever its type, and only a strictly higher score replaces it.
int pickGpu(const std::vector<GpuCandidate>& gpus);

// Where the DLSS bridge's extra compute queues go.
struct QueuePlacement {
    uint32_t graphicsQueueCount = 1;  // queues asked of the graphics family
    uint32_t computeFamily = 0;
    uint32_t computeIndex = 0;
    uint32_t otherFamilyQueueCount = 0;  // queues asked of computeFamily when it is another family
};
QueuePlacement placeDlssQueues(const std::vector<VkQueueFamilyProperties>& families, uint32_t graphicsFamily,
                               uint32_t extraQueues);

// 1 when disabled, else 4, 2 or 1, whichever both colour and depth allow first.
VkSampleCountFlagBits chooseSampleCount(VkSampleCountFlags color, VkSampleCountFlags depth, bool disabled);

// The first B8G8R8A8_UNORM or R8G8B8A8_UNORM in sRGB-nonlinear space, else the
// first listed, else B8G8R8A8_UNORM.
VkSurfaceFormatKHR chooseSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats);

// Colour, depth and, with multisampling, the resolve target, in that order.
std::vector<VkAttachmentDescription> mainPassAttachments(VkFormat color, VkFormat depth, VkSampleCountFlagBits samples);

// The surface's current extent, or the framebuffer size clamped to its limits
// when the surface leaves the size to the swapchain.
VkExtent2D chooseSwapchainExtent(const VkSurfaceCapabilitiesKHR& caps, int framebufferWidth, int framebufferHeight);
uint32_t chooseImageCount(const VkSurfaceCapabilitiesKHR& caps);
VkCompositeAlphaFlagBitsKHR chooseCompositeAlpha(VkCompositeAlphaFlagsKHR supported);

// floor(log2(max side)) + 1 with mipmaps and blits, else 1.
uint32_t mipLevelCount(int width, int height, bool mipmaps, bool linearBlit);

}  // namespace vkr
