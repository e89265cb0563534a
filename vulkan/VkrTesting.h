#pragma once
// Seams for the renderer's tests and benchmarks. The client never calls these.

#include "vulkan/Vkr.h"
#include "vulkan/VkrMemory.h"

#include <cstdint>
#include <string>

namespace vkr::testing {

// The loader library vkr::init opens: an absolute file, or "" for the system's own.
void setLoaderFile(const std::string& absolutePath);
// The next wait for a frame slot's fence reports a time-out, as a hung GPU would.
void injectFenceTimeout();
// The next frame's submit is not made and reports this code instead.
void injectSubmitFailure(VkResult code);
// Every acquire from now on reports this code instead of acquiring
// (VK_SUCCESS acquires again).
void injectAcquireFailure(VkResult code);
// The state record as it stands.
const VkrState& state();
// Swapchains made since the process started.
uint64_t swapchainBuilds();
// The allocator's counters; all zero while no device exists.
MemoryStats memoryStats();
// The allocator itself, for the allocator benchmark; null while no device exists.
MemoryAllocator* allocator();

}  // namespace vkr::testing
