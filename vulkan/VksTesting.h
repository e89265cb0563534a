#pragma once
// Seams of the Vulkan scene path for its tests and the benchmark. The client
// never calls these.

#include "vulkan/VksInternal.h"

#include <cstdint>

namespace gfx::vks::testing {

// Ring size of both uniform rings from the next creation on (0: the real 8 MiB).
void setRingBytes(uint64_t bytes);
// Replaces the embedded fragment source for the next creation (null: the real one).
void setFragmentSource(const char* source);
// Descriptor sets allocated from the pool and freed, and draws recorded, since the process began.
struct Counters {
    uint64_t setsAllocated = 0;
    uint64_t setsFreed = 0;
    uint64_t draws = 0;
    uint64_t pipelineBinds = 0;
};
Counters counters();
// Texture sets the cache holds now.
size_t cachedTextureSets();
// At most this many texture sets (0: the pool's own limit); past it "Textur-Set" is refused.
void setTextureSetLimit(uint32_t sets);
// While set, createTexture refuses every image, as a failed image creation does.
void setTextureRefusal(bool refuse);
// The scene state as it stands.
const State& sceneState();
// The last frame block and draw block placed, as written.
FrameU lastFrameBlock();
DrawU lastDrawBlock();
// The joint block last placed, where it lies in the ring (valid while its frame records);
// identities before any.
const glm::mat4* lastJoints();

}  // namespace gfx::vks::testing
