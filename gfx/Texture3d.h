#pragma once
// Named textures of the 3D scene: fifteen built-in effect textures (":net_mesh",
// ":blood_pool", ...) made on first use, and game pictures by asset path
// (WebP, PNG, JPEG and the other raster formats, or SVG) fetched and decoded
// on a worker. A name gives a handle of the active renderer, 0 while pending
// and for ever after a failure. Main thread.

#include "gfx/Image.h"

#include <cstdint>
#include <future>
#include <string>

namespace gfx {

namespace vks {
struct Tex;
}  // namespace vks

struct TextureSlot {
    std::future<Image> decode;
    bool decodePending = false;
    uint32_t glName = 0;
    vks::Tex* vkTexture = nullptr;
    bool failed = false;
};

// Never blocks: the cached handle (the GL name, or the Vulkan texture's
// address), 0 while pending or after a failure.
uint64_t texture3d(const std::string& name);

// The worker's decode of a local file; an empty image when it cannot be read.
Image decodeTextureTask(const std::string& localPath);

// Drops pending decodes without waiting, frees every cached texture under the
// renderer that made it (the OpenGL context must be current) and empties the cache.
void shutdownTextures3d();

}  // namespace gfx
