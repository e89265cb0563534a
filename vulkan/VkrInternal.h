#pragma once
// What the renderer's own files share: the state record and the hand-offs
// between start-up, frame and user-interface renderer.

#include "vulkan/Vkr.h"

#include <cstdint>

namespace vkr::detail {

VkrState& state();

// The user-interface renderer (VkrUi.cpp): its objects on the main pass, the
// recording of one frame's draw data, and its teardown (device idle).
bool uiCreate();
void uiRecord(VkCommandBuffer cmd, ImDrawData* drawData);
void uiDestroy();

// Test seams (VkrTesting.h) read on the hot paths.
struct Seams {
    bool fenceTimeoutPending = false;
    VkResult submitFailure = VK_SUCCESS;
    VkResult acquireFailure = VK_SUCCESS;
    uint64_t swapchainBuilds = 0;
};
Seams& seams();

}  // namespace vkr::detail
