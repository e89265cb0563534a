// The swapchain and one frame: begin (rebuild, fence wait, open the command
// buffer), end (acquire, the main pass with the user interface, submit,
// present) and the mid-frame flush.
#include "vulkan/VkrChoice.h"
#include "vulkan/VkrInternal.h"
#include "vulkan/VkrMemory.h"

#include "config/Log.h"
#include "vulkan/Dlss.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <utility>

namespace vkr {

namespace {

VkrState& st() { return detail::state(); }

// How long frames pause after an acquire error other than out of date.
constexpr double kAcquireRetryPause = 0.1;

// Opens the buffer both at the start of a frame and again after submitAndWait. The GPU must be
// done with the earlier recording, which the callers ensure by a fence wait or an idle queue. The
// one-time flag holds because each recording is submitted at most once before the next reset.
bool beginCommandBuffer(VkCommandBuffer cmd) {
    vkResetCommandBuffer(cmd, 0);
    const VkCommandBufferBeginInfo begin{.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO,
                                         .flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT};
    return vkBeginCommandBuffer(cmd, &begin) == VK_SUCCESS;
}

// The view goes before the image it looks at. Resetting the record to empty makes a second call do
// nothing, so teardown can run over targets that were never built.
void destroyTarget(RenderTarget& t) {
    VkrState& s = st();
    if (t.view) vkDestroyImageView(s.device, t.view, nullptr);
    if (t.image && s.allocator) s.allocator->destroyImage(t.image, t.allocation);
    t = RenderTarget{};
}

}  // namespace

// Takes its size and sample count from the state, so s.extent must already hold the new
// swapchain's extent. The transient flag limits the usage to attachments: these images cannot be
// sampled or copied. If only the view fails, the image stays in *out and destroySwapchain releases
// it later.
bool createRenderTarget(RenderTarget* out, VkFormat format, VkImageUsageFlags usage, VkImageAspectFlags aspect) {
    VkrState& s = st();
    const VkImageCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO,
        .imageType = VK_IMAGE_TYPE_2D,
        .format = format,
        .extent = {s.extent.width, s.extent.height, 1},
        .mipLevels = 1,
        .arrayLayers = 1,
        .samples = s.samples,
        .tiling = VK_IMAGE_TILING_OPTIMAL,
        .usage = usage | VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT,
        .sharingMode = VK_SHARING_MODE_EXCLUSIVE,
        .initialLayout = VK_IMAGE_LAYOUT_UNDEFINED,
    };
    // The true asks for memory of its own, so a rebuild hands the whole allocation back to the
    // driver instead of leaving holes in shared blocks.
    if (!check(s.allocator->createImage(info, true, &out->image, &out->allocation), "Render-Ziel")) {
        *out = RenderTarget{};
        return false;
    }
    out->view = createImageView(out->image, format, aspect, 1);
    return out->view != VK_NULL_HANDLE;
}

// Appends to the per-image lists, so destroySwapchain must have emptied them before a rebuild. A
// failure halfway leaves what was already made in the state; beginFrame then marks the swapchain
// dirty, and the next attempt clears the remains first.
bool createSwapchain() {
    VkrState& s = st();
    VkSurfaceCapabilitiesKHR caps{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(s.physicalDevice, s.surface, &caps);
    int fbw = 0, fbh = 0;
    glfwGetFramebufferSize(s.window, &fbw, &fbh);
    fbw = std::max(fbw, 0);
    fbh = std::max(fbh, 0);

    const VkExtent2D extent = chooseSwapchainExtent(caps, fbw, fbh);
    // Returns before the old swapchain is touched, so its handle is still there to be passed on by
    // the next attempt.
    if (extent.width == 0 || extent.height == 0) return false;
    const uint32_t imageCount = chooseImageCount(caps);

    const VkSwapchainKHR old = s.swapchain;
    const VkSwapchainCreateInfoKHR info{
        .sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR,
        .surface = s.surface,
        .minImageCount = imageCount,
        .imageFormat = s.colorFormat,
        .imageColorSpace = s.colorSpace,
        .imageExtent = extent,
        .imageArrayLayers = 1,
        .imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
        .imageSharingMode = VK_SHARING_MODE_EXCLUSIVE,
        .preTransform = caps.currentTransform,
        .compositeAlpha = chooseCompositeAlpha(caps.supportedCompositeAlpha),
        .presentMode = VK_PRESENT_MODE_FIFO_KHR,
        .clipped = VK_TRUE,
        .oldSwapchain = old,
    };
    VkSwapchainKHR created = VK_NULL_HANDLE;
    const VkResult result = vkCreateSwapchainKHR(s.device, &info, nullptr, &created);
    // Passing a swapchain as oldSwapchain retires it even when the creation fails, so it is
    // destroyed in both cases. Clearing the handle next makes a failed attempt visible to
    // beginFrame as a missing swapchain.
    if (old) vkDestroySwapchainKHR(s.device, old, nullptr);
    s.swapchain = VK_NULL_HANDLE;
    if (!check(result, "vkCreateSwapchainKHR")) return false;
    ++detail::seams().swapchainBuilds;

    // The window's own size is kept beside the extent because beginFrame compares against it.
    // Comparing with the extent would rebuild every frame whenever the two differ.
    s.framebufferWidth = fbw;
    s.framebufferHeight = fbh;
    s.swapchain = created;
    s.extent = extent;
    s.minImageCount = imageCount;

    uint32_t count = 0;
    // The driver may create more images than minImageCount asked for, so the real number is
    // queried first. The second resize trims the list to what was actually written.
    vkGetSwapchainImagesKHR(s.device, s.swapchain, &count, nullptr);
    s.swapchainImages.resize(count);
    if (count) vkGetSwapchainImagesKHR(s.device, s.swapchain, &count, s.swapchainImages.data());
    s.swapchainImages.resize(count);

    if (s.samples != VK_SAMPLE_COUNT_1_BIT &&
        !createRenderTarget(&s.msaaColor, s.colorFormat, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, VK_IMAGE_ASPECT_COLOR_BIT))
        return false;
    if (!createRenderTarget(&s.depthTarget, s.depthFormat, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                            VK_IMAGE_ASPECT_DEPTH_BIT))
        return false;

    for (VkImage image : s.swapchainImages) {
        const VkImageView view = createImageView(image, s.colorFormat, VK_IMAGE_ASPECT_COLOR_BIT, 1);
        if (!view) return false;
        s.swapchainViews.push_back(view);
        std::vector<VkImageView> attachments;
        // The order must match the render pass and the clear values in endFrame: multisampled
        // colour, depth, resolve image, or just colour and depth with one sample. All framebuffers
        // share the one depth target and the one multisampled target.
        if (s.samples != VK_SAMPLE_COUNT_1_BIT) attachments = {s.msaaColor.view, s.depthTarget.view, view};
        else attachments = {view, s.depthTarget.view};
        const VkFramebufferCreateInfo fb{
            .sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO,
            .renderPass = s.renderPass,
            .attachmentCount = static_cast<uint32_t>(attachments.size()),
            .pAttachments = attachments.data(),
            .width = s.extent.width,
            .height = s.extent.height,
            .layers = 1,
        };
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        if (!check(vkCreateFramebuffer(s.device, &fb, nullptr, &framebuffer), "vkCreateFramebuffer")) return false;
        // Each handle enters its list as soon as it exists, so a later failure in this loop still
        // leaves it where destroySwapchain finds it.
        s.framebuffers.push_back(framebuffer);
        const VkSemaphoreCreateInfo sem{.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore finished = VK_NULL_HANDLE;
        if (!check(vkCreateSemaphore(s.device, &sem, nullptr, &finished), "vkCreateSemaphore")) return false;
        // One semaphore per image, not per frame slot: a present may still be waiting on it when
        // the slot comes round again, whereas getting the same image back shows that its earlier
        // present is through with it.
        s.renderFinished.push_back(finished);
    }
    return true;
}

// The device must be idle, since nothing here waits. The swapchain handle itself is kept so that
// createSwapchain can name it as the old one, and the images are only forgotten because the
// swapchain owns them.
void destroySwapchain() {
    VkrState& s = st();
    if (!s.device) return;
    for (VkFramebuffer fb : s.framebuffers) vkDestroyFramebuffer(s.device, fb, nullptr);
    for (VkImageView view : s.swapchainViews) vkDestroyImageView(s.device, view, nullptr);
    for (VkSemaphore sem : s.renderFinished) vkDestroySemaphore(s.device, sem, nullptr);
    s.framebuffers.clear();
    s.swapchainViews.clear();
    s.renderFinished.clear();
    s.swapchainImages.clear();
    destroyTarget(s.msaaColor);
    destroyTarget(s.depthTarget);
}

// True means a command buffer is open and endFrame has to follow; false means there is no frame
// this time. The checks that can drop the frame cheaply come first, before any waiting on the GPU.
bool beginFrame() {
    VkrState& s = st();
    if (!s.active || s.deviceLost) return false;
    int fbw = 0, fbh = 0;
    glfwGetFramebufferSize(s.window, &fbw, &fbh);
    if (fbw <= 0 || fbh <= 0) return false;
    // endFrame only sets the flag; the deadline is fixed here. A failure picked up at 5.0 s drops
    // this frame and those before 5.1 s, after which the acquire gets another try.
    if (s.acquireFailed) {
        s.acquireFailed = false;
        s.acquireRetryAt = glfwGetTime() + kAcquireRetryPause;
        return false;
    }
    if (glfwGetTime() < s.acquireRetryAt) return false;

    if (s.swapchainDirty || !s.swapchain || fbw != s.framebufferWidth || fbh != s.framebufferHeight) {
        // Frames of other slots may still use the framebuffers and views about to be destroyed, so
        // the whole device has to finish, not just this slot.
        vkDeviceWaitIdle(s.device);
        destroySwapchain();
        if (!createSwapchain()) {
            s.swapchainDirty = true;
            return false;
        }
        s.swapchainDirty = false;
        // The user-interface renderer keeps per-slot buffers, not per-image ones:
        // a new image count asks nothing of it.
        if (!s.swapchain) return false;
    }

    FrameSlot& slot = s.frames[s.frameIndex];
    // After a failed submit the slot's fence was reset but nothing will ever signal it. Waiting
    // would run into the timeout and be taken for a lost device.
    if (s.skipFenceWait[s.frameIndex]) {
        s.skipFenceWait[s.frameIndex] = false;
    } else {
        // Once the fence is signalled, the GPU has finished this slot's last submission and its
        // command buffer may be reset.
        VkResult waited = vkWaitForFences(s.device, 1, &slot.inFlight, VK_TRUE, kFenceTimeoutNs);
        if (detail::seams().fenceTimeoutPending) {
            detail::seams().fenceTimeoutPending = false;
            waited = VK_TIMEOUT;
        }
        // A timeout is treated like a lost device: the flag makes beginFrame and submitAndWait
        // refuse from then on.
        if (waited == VK_TIMEOUT || waited == VK_ERROR_DEVICE_LOST) {
            logWarn("Vulkan: GPU antwortet nicht — Frame abgebrochen");
            s.deviceLost = true;
            return false;
        }
        check(waited, "vkWaitForFences");
    }

    // Counted only after the wait, so attempts dropped above use up no number. The token gets the
    // low 32 bits of the 64-bit counter.
    ++s.frameNumber;
    dlss::newFrameToken(static_cast<uint32_t>(s.frameNumber));
    flushDeferred(false);

    if (!beginCommandBuffer(slot.commandBuffer)) return false;
    s.recording = true;
    return true;
}

// The image is acquired only now, after the frame's other commands were recorded. Without an image
// the main pass is left out, but the commands are still submitted and the fence still gets
// signalled. Does nothing unless beginFrame succeeded.
void endFrame(ImDrawData* drawData, float r, float g, float b) {
    VkrState& s = st();
    if (!s.recording) return;
    const uint32_t slotIndex = s.frameIndex;
    FrameSlot& slot = s.frames[slotIndex];
    VkCommandBuffer cmd = slot.commandBuffer;

    uint32_t imageIndex = 0;
    const VkResult acquiredResult =
        detail::seams().acquireFailure != VK_SUCCESS
            ? detail::seams().acquireFailure
            : vkAcquireNextImageKHR(s.device, s.swapchain, UINT64_MAX, slot.imageAvailable, VK_NULL_HANDLE, &imageIndex);
    // A suboptimal image is still usable and its semaphore will be signalled, so the frame is
    // drawn and presented and the rebuild waits for the next beginFrame. Out of date yields no
    // image, and causes a rebuild without the retry pause.
    const bool acquired = acquiredResult == VK_SUCCESS || acquiredResult == VK_SUBOPTIMAL_KHR;
    if (acquiredResult == VK_SUBOPTIMAL_KHR || acquiredResult == VK_ERROR_OUT_OF_DATE_KHR) {
        s.swapchainDirty = true;
    } else if (!acquired) {
        // Presents pace the loop; without them a failure that stays would
        // log and run a frame as fast as the CPU allows.
        std::vector<VkResult>& logged = s.acquireErrorsLogged;
        // Each distinct error code is reported once, so a failure that repeats on every retry does
        // not fill the log.
        if (std::find(logged.begin(), logged.end(), acquiredResult) == logged.end()) {
            logged.push_back(acquiredResult);
            check(acquiredResult, "vkAcquireNextImageKHR");
        }
        s.acquireFailed = true;
    }

    if (acquired) {
        // Indexed by attachment, like the framebuffer's views. The third value belongs to the
        // resolve image and is passed only with multisampling.
        const VkClearValue clears[3] = {
            {.color = {{r, g, b, 1.0f}}},
            {.depthStencil = {1.0f, 0}},
            {.color = {{r, g, b, 1.0f}}},
        };
        const VkRenderPassBeginInfo begin{
            .sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO,
            .renderPass = s.renderPass,
            .framebuffer = s.framebuffers[imageIndex],
            .renderArea = {{0, 0}, s.extent},
            .clearValueCount = s.samples != VK_SAMPLE_COUNT_1_BIT ? 3u : 2u,
            .pClearValues = clears,
        };
        vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
        s.inUiPass = true;
        if (drawData) detail::uiRecord(cmd, drawData);
        s.inUiPass = false;
        vkCmdEndRenderPass(cmd);
    }

    vkEndCommandBuffer(cmd);
    s.recording = false;
    // Reset right before the submit that signals it again. Doing it earlier would leave a frame
    // dropped in between with a fence that nobody signals.
    vkResetFences(s.device, 1, &slot.inFlight);

    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO, .commandBufferCount = 1, .pCommandBuffers = &cmd};
    // Without an acquired image nothing would signal imageAvailable and nothing would wait on
    // renderFinished, so the submit carries neither. With one, only the colour output stage waits,
    // and earlier work can start before the image is ready.
    if (acquired) {
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &slot.imageAvailable;
        submit.pWaitDstStageMask = &waitStage;
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &s.renderFinished[imageIndex];
    }
    // The injected failure is used up by this one submit, unlike the acquire failure above, which
    // stays set.
    const VkResult submitted = detail::seams().submitFailure != VK_SUCCESS
                                   ? std::exchange(detail::seams().submitFailure, VK_SUCCESS)
                                   : vkQueueSubmit(s.graphicsQueue, 1, &submit, slot.inFlight);
    if (!check(submitted, "vkQueueSubmit")) {
        s.skipFenceWait[slotIndex] = true;
        if (submitted == VK_ERROR_DEVICE_LOST) s.deviceLost = true;
        if (acquired) {
            // The acquire left the semaphore signalled with nobody to wait on it,
            // and the image is never presented: the slot gets a fresh semaphore
            // and the swapchain is rebuilt, which takes the image back.
            const VkSemaphore stale = slot.imageAvailable;
            const VkSemaphoreCreateInfo info{.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
            VkSemaphore fresh = VK_NULL_HANDLE;
            if (check(vkCreateSemaphore(s.device, &info, nullptr, &fresh), "vkCreateSemaphore")) {
                slot.imageAvailable = fresh;
                // The handle is captured by value because the slot already holds the new one when
                // the deletion runs.
                deferDelete([stale] { vkDestroySemaphore(st().device, stale, nullptr); });
            }
            s.swapchainDirty = true;
        }
    } else if (acquired) {
        const VkPresentInfoKHR present{
            .sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR,
            .waitSemaphoreCount = 1,
            .pWaitSemaphores = &s.renderFinished[imageIndex],
            .swapchainCount = 1,
            .pSwapchains = &s.swapchain,
            .pImageIndices = &imageIndex,
        };
        const VkResult presented = vkQueuePresentKHR(s.graphicsQueue, &present);
        if (presented == VK_ERROR_OUT_OF_DATE_KHR || presented == VK_SUBOPTIMAL_KHR) s.swapchainDirty = true;
    }
    // The slot moves on after a failed submit too; skipFenceWait is stored per slot for when its
    // turn comes again.
    s.frameIndex = (s.frameIndex + 1) % kFramesInFlight;
}

// Sends what the frame has recorded so far, waits for it and reopens the same buffer in the same
// slot. No fence is passed, so the slot's fence remains for endFrame. Bound pipelines, descriptor
// sets and dynamic state do not survive and must be set again.
bool submitAndWait() {
    VkrState& s = st();
    if (!s.recording || s.deviceLost) return false;
    VkCommandBuffer cmd = s.frames[s.frameIndex].commandBuffer;
    // Cleared before the first step that can fail: on any failure below, endFrame returns at once
    // and currentCommandBuffer gives null.
    s.recording = false;
    if (vkEndCommandBuffer(cmd) != VK_SUCCESS) return false;
    const VkSubmitInfo submit{.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO, .commandBufferCount = 1, .pCommandBuffers = &cmd};
    const VkResult submitted = vkQueueSubmit(s.graphicsQueue, 1, &submit, VK_NULL_HANDLE);
    if (!check(submitted, "vkQueueSubmit (DLSS)")) {
        if (submitted == VK_ERROR_DEVICE_LOST) s.deviceLost = true;
        return false;
    }
    if (vkQueueWaitIdle(s.graphicsQueue) != VK_SUCCESS) {
        s.deviceLost = true;
        return false;
    }
    if (!beginCommandBuffer(cmd)) return false;
    s.recording = true;
    return true;
}

// The handle is valid only between beginFrame and endFrame; fetch it again after submitAndWait,
// which may have failed and closed the recording.
VkCommandBuffer currentCommandBuffer() {
    const VkrState& s = st();
    return s.recording ? s.frames[s.frameIndex].commandBuffer : VK_NULL_HANDLE;
}

// The number keeps growing, while the index cycles through the slots and suits per-slot buffers.
uint64_t frameNumber() { return st().frameNumber; }
uint32_t frameIndex() { return st().frameIndex; }

}  // namespace vkr
