#pragma once
// Textures without a GPU for headless frames: the n-th texture made gets the
// ImGui id 0x1000 + n, so draw commands show which texture they use.

#include "services/TextureCache.h"

#include <cstdint>

namespace testing_support {

inline uint64_t fakeTexturesMade = 0;

inline uint64_t fakeCreateTexture(const uint8_t*, int, int, ImTextureID* outId) {
    ++fakeTexturesMade;
    *outId = reinterpret_cast<ImTextureID>(static_cast<intptr_t>(0x1000 + fakeTexturesMade));
    return fakeTexturesMade;
}
inline void fakeDestroyTexture(uint64_t) {}

inline const TextureBackend fakeTextureBackend{fakeCreateTexture, fakeDestroyTexture};

}  // namespace testing_support
