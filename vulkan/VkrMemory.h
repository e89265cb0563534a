#pragma once
// GPU memory for the renderer's buffers and images.
//
// Memory is taken from the driver in 64 MiB blocks per memory type and handed
// out first-fit; buffers and images live in separate blocks, so the
// buffer-image granularity never matters. Host-visible blocks are mapped once
// for their whole life. Images that ask for it (render targets) and anything
// larger than half a block get memory of their own. Main thread only.

#include <volk.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vkr {

struct MemoryBlock;

// One suballocation (or a dedicated allocation); owned by the allocator.
struct Allocation {
    MemoryBlock* block = nullptr;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    void* mapped = nullptr;  // start of this allocation in a mapped block, else null
};

enum class MemoryUse {
    GpuOnly,              // device-local when the device has it
    HostSequentialWrite,  // host-visible and coherent, written once by the CPU, mapped for life
};

struct MemoryStats {
    uint64_t blocks = 0;             // live device memory objects, dedicated ones included
    uint64_t allocations = 0;        // live allocations handed out
    uint64_t dedicated = 0;          // of those, the ones with memory of their own
    uint64_t bytesInBlocks = 0;      // device memory held
    uint64_t driverAllocations = 0;  // vkAllocateMemory calls since the allocator was made
};

class MemoryAllocator {
public:
    static constexpr VkDeviceSize kBlockSize = 64ull << 20;

    // The allocator for a device; bufferDeviceAddress makes buffer blocks
    // addressable from shaders (the device must have that feature on).
    MemoryAllocator(VkPhysicalDevice physicalDevice, VkDevice device, bool bufferDeviceAddress);
    // Frees every block; the caller has destroyed the buffers and images first.
    ~MemoryAllocator();
    MemoryAllocator(const MemoryAllocator&) = delete;
    MemoryAllocator& operator=(const MemoryAllocator&) = delete;

    // Creates the buffer, finds memory for it and binds it. On failure nothing is left.
    VkResult createBuffer(const VkBufferCreateInfo& info, MemoryUse use, VkBuffer* buffer, Allocation** allocation);
    // The same for an image; dedicated (or a driver that requires or prefers it)
    // gives it memory of its own, allocated for that image alone.
    VkResult createImage(const VkImageCreateInfo& info, bool dedicated, VkImage* image, Allocation** allocation);
    void destroyBuffer(VkBuffer buffer, Allocation* allocation);
    void destroyImage(VkImage image, Allocation* allocation);

    MemoryStats stats() const;

private:
    enum class Kind { Buffer = 0, Image = 1 };

    // owner names the one image or buffer a dedicated allocation belongs to (null: none).
    VkResult allocate(const VkMemoryRequirements& req, MemoryUse use, Kind kind, bool dedicated, Allocation** out,
                      const VkMemoryDedicatedAllocateInfo* owner = nullptr);
    VkResult allocateInType(uint32_t type, const VkMemoryRequirements& req, Kind kind, bool dedicated, Allocation** out,
                            const VkMemoryDedicatedAllocateInfo* owner);
    MemoryBlock* newBlock(uint32_t type, VkDeviceSize size, Kind kind, bool dedicated,
                          const VkMemoryDedicatedAllocateInfo* owner = nullptr);
    void free(Allocation* allocation);
    void releaseBlock(MemoryBlock* block);
    // Memory types that can hold the request, best first.
    std::vector<uint32_t> candidateTypes(uint32_t typeBits, MemoryUse use) const;

    VkDevice device_ = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties properties_{};
    bool bufferDeviceAddress_ = false;
    VkDeviceSize blockSize_[VK_MAX_MEMORY_TYPES]{};
    // Shared blocks per memory type and kind; dedicated blocks are only counted.
    std::vector<std::unique_ptr<MemoryBlock>> blocks_[VK_MAX_MEMORY_TYPES][2];
    std::vector<std::unique_ptr<MemoryBlock>> dedicated_;
    uint64_t liveAllocations_ = 0;
    uint64_t driverAllocations_ = 0;
};

}  // namespace vkr
