/*
 * Hands out pieces of large driver allocations to buffers and images, because vkAllocateMemory is
 * slow and limited in number. Creating a resource asks for its memory needs, ranks the fitting
 * memory types, takes a range from a block of that type and kind or makes a new block, and binds
 * the two. Freeing returns the range to its block, merges it with free neighbours and may give the
 * block back to the driver. Nothing here takes a lock or waits for the GPU, so callers must not
 * overlap calls and must free only what the GPU has finished with.
 */
#include "vulkan/VkrMemory.h"

#include <algorithm>

namespace vkr {

struct FreeRange {
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
};

// One driver allocation and the record of its unused parts. Allocations point back to it, so it
// must stay at its address; the lists therefore hold it by unique_ptr.
struct MemoryBlock {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    uint32_t type = 0;
    bool dedicated = false;
    // Start of the mapping for the block's whole life; null if the memory is not host visible or
    // mapping failed.
    void* mapped = nullptr;
    std::vector<FreeRange> free;  // sorted by offset, never adjacent
    // Sum over the free list, kept up to date by takeFromBlock and giveBackToBlock. It says
    // nothing about how fragmented the space is.
    VkDeviceSize freeBytes = 0;
    // Number of live allocations in the block; at zero it becomes a candidate for release.
    uint32_t used = 0;
    int kind = 0;
};

namespace {

constexpr VkDeviceSize kSmallHeap = 1ull << 30;

// Division instead of a bit mask, so the alignment need not be a power of two. 100 with alignment
// 64 gives 163 / 64 = 2, hence 128.
VkDeviceSize alignUp(VkDeviceSize value, VkDeviceSize alignment) {
    if (alignment <= 1) return value;
    return (value + alignment - 1) / alignment * alignment;
}

// First fit inside one block; the leading gap left by alignment stays free.
bool takeFromBlock(MemoryBlock& block, VkDeviceSize size, VkDeviceSize alignment, VkDeviceSize& offset) {
    // A quick way out only: enough bytes in total may still be spread over ranges that are each
    // too small.
    if (block.freeBytes < size) return false;
    for (size_t i = 0; i < block.free.size(); ++i) {
        FreeRange& r = block.free[i];
        const VkDeviceSize start = alignUp(r.offset, alignment);
        const VkDeviceSize end = r.offset + r.size;
        if (start + size > end) continue;
        // A range at 100 of size 400, asked for 128 bytes at alignment 256, yields start 256. It
        // leaves 156 bytes at 100 and 116 bytes at 384, so one range becomes two.
        const FreeRange before{r.offset, start - r.offset};
        const FreeRange after{start + size, end - (start + size)};
        if (before.size > 0 && after.size > 0) {
            // Written before the insert, which may move the vector's storage and leave r dangling.
            r = before;
            block.free.insert(block.free.begin() + static_cast<std::ptrdiff_t>(i) + 1, after);
        } else if (before.size > 0) {
            r = before;
        } else if (after.size > 0) {
            r = after;
        } else {
            block.free.erase(block.free.begin() + static_cast<std::ptrdiff_t>(i));
        }
        block.freeBytes -= size;
        offset = start;
        return true;
    }
    return false;
}

// Offset and size must be exactly those taken earlier. With free ranges 0 to 100 and 300 to 400,
// returning 100 to 300 merges first into 100 to 400 and then into a single range 0 to 400.
void giveBackToBlock(MemoryBlock& block, VkDeviceSize offset, VkDeviceSize size) {
    auto it = std::lower_bound(block.free.begin(), block.free.end(), offset,
                               [](const FreeRange& r, VkDeviceSize o) { return r.offset < o; });
    it = block.free.insert(it, FreeRange{offset, size});
    // Merge with the following range, then with the preceding one.
    if (auto next = it + 1; next != block.free.end() && it->offset + it->size == next->offset) {
        it->size += next->size;
        // Erasing the element behind it keeps it valid for the step below; merging with the
        // preceding range first would erase it itself.
        block.free.erase(next);
    }
    if (it != block.free.begin()) {
        auto prev = it - 1;
        if (prev->offset + prev->size == it->offset) {
            prev->size += it->size;
            block.free.erase(it);
        }
    }
    block.freeBytes += size;
}

}  // namespace

MemoryAllocator::MemoryAllocator(VkPhysicalDevice physicalDevice, VkDevice device, bool bufferDeviceAddress)
    : device_(device), bufferDeviceAddress_(bufferDeviceAddress) {
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties_);
    for (uint32_t t = 0; t < properties_.memoryTypeCount; ++t) {
        // A heap of 1 GiB gets blocks of 128 MiB and one of 256 MiB gets 32 MiB; a heap of 4 MiB
        // would get 512 KiB and is raised to 1 MiB.
        const VkDeviceSize heap = properties_.memoryHeaps[properties_.memoryTypes[t].heapIndex].size;
        // A small heap would be exhausted by a few full blocks.
        blockSize_[t] = heap <= kSmallHeap ? std::max<VkDeviceSize>(alignUp(heap / 8, 256), 1u << 20) : kBlockSize;
    }
}

// Releases the blocks whether or not allocations still live in them, so buffers and images have to
// be destroyed first, and the device must still exist.
MemoryAllocator::~MemoryAllocator() {
    for (auto& perType : blocks_)
        for (auto& list : perType)
            for (auto& b : list) releaseBlock(b.get());
    for (auto& b : dedicated_) releaseBlock(b.get());
}

// Returns the usable types, best first; bit t of typeBits stands for type t. For GPU use no
// property is mandatory, so system memory remains as a last resort behind device-local memory.
// Host writing drops types without the needed properties, and the result may be empty.
std::vector<uint32_t> MemoryAllocator::candidateTypes(uint32_t typeBits, MemoryUse use) const {
    struct Ranked {
        uint32_t type;
        int score;
    };
    std::vector<Ranked> ranked;
    for (uint32_t t = 0; t < properties_.memoryTypeCount; ++t) {
        if (!(typeBits & (1u << t))) continue;
        const VkMemoryPropertyFlags f = properties_.memoryTypes[t].propertyFlags;
        int score = 0;
        if (use == MemoryUse::HostSequentialWrite) {
            // Coherent memory is required because writes through the mapping then need no explicit
            // flush.
            const VkMemoryPropertyFlags need = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
            if ((f & need) != need) continue;
            // Written once, read by the GPU: uncached system memory serves best.
            if (!(f & VK_MEMORY_PROPERTY_HOST_CACHED_BIT)) score += 2;
            if (!(f & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)) score += 1;
        } else {
            if (f & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) score += 2;
            if (!(f & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)) score += 1;
        }
        ranked.push_back({t, score});
    }
    // Stable, so types with equal scores keep the order in which the driver lists them.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) { return a.score > b.score; });
    std::vector<uint32_t> out;
    for (const Ranked& r : ranked) out.push_back(r.type);
    return out;
}

// Allocates from the driver and files the block in its list, entirely free; the caller still has
// to take its range. Returns null if the driver refuses, with nothing changed.
MemoryBlock* MemoryAllocator::newBlock(uint32_t type, VkDeviceSize size, Kind kind, bool dedicated,
                                       const VkMemoryDedicatedAllocateInfo* owner) {
    VkMemoryAllocateInfo info{.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO, .allocationSize = size, .memoryTypeIndex = type};
    VkMemoryAllocateFlagsInfo flags{.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO,
                                    .flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT};
    VkMemoryDedicatedAllocateInfo ownerInfo{};
    const void* next = nullptr;
    if (dedicated && owner) {
        // Copied so that its pNext can be cut; the chain built here is info, then flags, then
        // owner, each part optional.
        ownerInfo = *owner;
        ownerInfo.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO;
        ownerInfo.pNext = nullptr;
        next = &ownerInfo;
    }
    // Memory behind a buffer whose address is queried must carry this flag. A block is shared by
    // buffers not yet known, so every buffer block gets it when the feature is on.
    if (bufferDeviceAddress_ && kind == Kind::Buffer) {
        flags.pNext = next;
        next = &flags;
    }
    info.pNext = next;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (vkAllocateMemory(device_, &info, nullptr, &memory) != VK_SUCCESS) return nullptr;
    ++driverAllocations_;
    auto block = std::make_unique<MemoryBlock>();
    block->memory = memory;
    block->size = size;
    block->type = type;
    block->dedicated = dedicated;
    block->kind = static_cast<int>(kind);
    // Mapped once as a whole, since Vulkan does not allow the same memory to be mapped twice at a
    // time. Allocations derive their pointers by adding their offset.
    if (properties_.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
        if (vkMapMemory(device_, memory, 0, VK_WHOLE_SIZE, 0, &block->mapped) != VK_SUCCESS) block->mapped = nullptr;
    }
    block->free.push_back({0, size});
    block->freeBytes = size;
    MemoryBlock* raw = block.get();
    if (dedicated) dedicated_.push_back(std::move(block));
    else blocks_[type][static_cast<int>(kind)].push_back(std::move(block));
    return raw;
}

// Gives back only the driver's memory; the record stays in its list until the caller removes it.
void MemoryAllocator::releaseBlock(MemoryBlock* block) {
    if (block->mapped) vkUnmapMemory(device_, block->memory);
    vkFreeMemory(device_, block->memory, nullptr);
    block->memory = VK_NULL_HANDLE;
    block->mapped = nullptr;
}

VkResult MemoryAllocator::allocateInType(uint32_t type, const VkMemoryRequirements& req, Kind kind, bool dedicated,
                                         Allocation** out, const VkMemoryDedicatedAllocateInfo* owner) {
    const VkDeviceSize blockSize = blockSize_[type];
    MemoryBlock* block = nullptr;
    VkDeviceSize offset = 0;
    // Requests above half a block would waste much of it. With 128 MiB blocks, 64 MiB still shares
    // and anything larger gets its own memory.
    if (dedicated || req.size > blockSize / 2) {
        // Memory of its own; only an explicitly dedicated request names its owner.
        block = newBlock(type, req.size, kind, true, dedicated ? owner : nullptr);
        if (!block) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        // The block is exactly as large as the request, so this gives offset 0, which meets any
        // alignment, and empties the free list.
        takeFromBlock(*block, req.size, 1, offset);
    } else {
        for (auto& b : blocks_[type][static_cast<int>(kind)]) {
            if (takeFromBlock(*b, req.size, req.alignment, offset)) {
                block = b.get();
                break;
            }
        }
        if (!block) {
            block = newBlock(type, blockSize, kind, false);
            if (!block) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
            // Cannot fail: the request is at most half of a new block and starts at offset 0.
            takeFromBlock(*block, req.size, req.alignment, offset);
        }
    }
    ++block->used;
    ++liveAllocations_;
    *out = new Allocation{block, block->memory, offset, req.size,
                          block->mapped ? static_cast<char*>(block->mapped) + offset : nullptr};
    return VK_SUCCESS;
}

// Goes down the ranking until one type has room, so a full device-local heap leads to the next
// best type instead of an error. The last failure is returned if none works.
VkResult MemoryAllocator::allocate(const VkMemoryRequirements& req, MemoryUse use, Kind kind, bool dedicated,
                                   Allocation** out, const VkMemoryDedicatedAllocateInfo* owner) {
    const std::vector<uint32_t> types = candidateTypes(req.memoryTypeBits, use);
    if (types.empty()) return VK_ERROR_FEATURE_NOT_PRESENT;
    VkResult result = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    for (uint32_t type : types) {
        result = allocateInType(type, req, kind, dedicated, out, owner);
        if (result == VK_SUCCESS) return result;
    }
    return result;
}

// Accepts null, which the failure paths of the create functions and the destroy functions rely on.
void MemoryAllocator::free(Allocation* allocation) {
    if (!allocation) return;
    MemoryBlock* block = allocation->block;
    giveBackToBlock(*block, allocation->offset, allocation->size);
    --block->used;
    --liveAllocations_;
    delete allocation;
    if (block->used > 0) return;

    auto drop = [this, block](std::vector<std::unique_ptr<MemoryBlock>>& list) {
        auto it = std::find_if(list.begin(), list.end(), [block](const auto& b) { return b.get() == block; });
        if (it == list.end()) return;
        // Must come before the erase, which deletes the record that holds the memory handle.
        releaseBlock(block);
        list.erase(it);
    };
    if (block->dedicated) {
        drop(dedicated_);
        return;
    }
    // One empty block per list stays, so that a create-release rhythm does not
    // go to the driver every time.
    auto& list = blocks_[block->type][block->kind];
    // The block just emptied is included in the count. If it is the only empty one it stays; if
    // another was already empty, this one goes.
    const auto empty = std::count_if(list.begin(), list.end(), [](const auto& b) { return b->used == 0; });
    if (empty > 1) drop(list);
}

// On failure both outputs are null and nothing is left behind, so the caller has nothing to undo.
VkResult MemoryAllocator::createBuffer(const VkBufferCreateInfo& info, MemoryUse use, VkBuffer* buffer,
                                       Allocation** allocation) {
    *buffer = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult r = vkCreateBuffer(device_, &info, nullptr, buffer);
    if (r != VK_SUCCESS) {
        *buffer = VK_NULL_HANDLE;
        return r;
    }
    VkMemoryDedicatedRequirements wants{.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS};
    VkMemoryRequirements2 req2{.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2, .pNext = &wants};
    const VkBufferMemoryRequirementsInfo2 query{.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2, .buffer = *buffer};
    vkGetBufferMemoryRequirements2(device_, &query, &req2);
    const bool dedicated = wants.requiresDedicatedAllocation || wants.prefersDedicatedAllocation;
    const VkMemoryDedicatedAllocateInfo owner{.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO, .buffer = *buffer};
    // The owner is always passed along but takes effect only when dedicated is set; a buffer that
    // gets its own block merely for its size is not named.
    r = allocate(req2.memoryRequirements, use, Kind::Buffer, dedicated, allocation, &owner);
    if (r == VK_SUCCESS) r = vkBindBufferMemory(device_, *buffer, (*allocation)->memory, (*allocation)->offset);
    if (r != VK_SUCCESS) {
        // If the allocation failed this is still null and does nothing; if only the bind failed it
        // returns the range.
        free(*allocation);
        vkDestroyBuffer(device_, *buffer, nullptr);
        *buffer = VK_NULL_HANDLE;
        *allocation = nullptr;
    }
    return r;
}

// Works like createBuffer, but the memory is always chosen for GPU use. The driver's wish can turn
// dedicated on, never off.
VkResult MemoryAllocator::createImage(const VkImageCreateInfo& info, bool dedicated, VkImage* image,
                                      Allocation** allocation) {
    *image = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult r = vkCreateImage(device_, &info, nullptr, image);
    if (r != VK_SUCCESS) {
        *image = VK_NULL_HANDLE;
        return r;
    }
    VkMemoryDedicatedRequirements wants{.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS};
    VkMemoryRequirements2 req2{.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2, .pNext = &wants};
    const VkImageMemoryRequirementsInfo2 query{.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2, .image = *image};
    vkGetImageMemoryRequirements2(device_, &query, &req2);
    dedicated = dedicated || wants.requiresDedicatedAllocation || wants.prefersDedicatedAllocation;
    const VkMemoryDedicatedAllocateInfo owner{.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO, .image = *image};
    r = allocate(req2.memoryRequirements, MemoryUse::GpuOnly, Kind::Image, dedicated, allocation, &owner);
    if (r == VK_SUCCESS) r = vkBindImageMemory(device_, *image, (*allocation)->memory, (*allocation)->offset);
    if (r != VK_SUCCESS) {
        free(*allocation);
        vkDestroyImage(device_, *image, nullptr);
        *image = VK_NULL_HANDLE;
        *allocation = nullptr;
    }
    return r;
}

// The resource is destroyed before its range is returned, so no new owner can get memory that a
// buffer is still bound to.
void MemoryAllocator::destroyBuffer(VkBuffer buffer, Allocation* allocation) {
    if (buffer) vkDestroyBuffer(device_, buffer, nullptr);
    free(allocation);
}

void MemoryAllocator::destroyImage(VkImage image, Allocation* allocation) {
    if (image) vkDestroyImage(device_, image, nullptr);
    free(allocation);
}

// Walks all blocks, counting empty ones kept for reuse. bytesInBlocks is what the driver handed
// out, not what is in use, and driverAllocations counts every successful driver call so far,
// including blocks released since.
MemoryStats MemoryAllocator::stats() const {
    MemoryStats s;
    auto count = [&s](const std::unique_ptr<MemoryBlock>& b) {
        ++s.blocks;
        s.bytesInBlocks += b->size;
    };
    for (const auto& perType : blocks_)
        for (const auto& list : perType)
            for (const auto& b : list) count(b);
    for (const auto& b : dedicated_) count(b);
    s.dedicated = dedicated_.size();
    s.allocations = liveAllocations_;
    s.driverAllocations = driverAllocations_;
    return s;
}

}  // namespace vkr
