// Named 3D textures: built-in effect pictures made on first use, game
// pictures fetched and decoded on a worker, each uploaded once and cached for
// the run. A failed name stays failed.
#include "gfx/Texture3d.h"

#include "config/Log.h"
#include "gfx/BuiltinTextures.h"
#include "gfx/CpuModel.h"
#include "gfx/SceneGl.h"
#include "gfx/WorkerPool.h"
#include "services/AssetFetcher.h"
#include "vulkan/Vkr.h"
#include "vulkan/VksScene.h"

#include <chrono>
#include <unordered_map>
#include <vector>

namespace gfx {

namespace {

using Cache = std::unordered_map<std::string, TextureSlot>;

// Never destroyed at exit; emptied by the scene's shutdown, so that a later
// start, under either renderer, finds no handle of the one before.
Cache& textureCache() {
    static Cache* cache = new Cache();
    return *cache;
}

uint64_t handleOf(const TextureSlot& slot) {
    if (slot.vkTexture) return reinterpret_cast<uintptr_t>(slot.vkTexture);
    return slot.glName;
}

uint64_t upload(TextureSlot& slot, const Image& image) {
    if (vkr::active()) slot.vkTexture = vks::createTexture(image.pixels.data(), image.width, image.height);
    else slot.glName = uploadGlTexture(image);
    return handleOf(slot);
}

}  // namespace

uint64_t texture3d(const std::string& name) {
    TextureSlot& slot = textureCache()[name];
    if (const uint64_t handle = handleOf(slot)) return handle;
    if (slot.failed) return 0;

    if (const BuiltinTextureMaker make = builtinTextureMaker(name)) {
        const uint64_t handle = upload(slot, make());
        if (!handle) slot.failed = true;
        return handle;
    }

    if (slot.decodePending) {
        if (slot.decode.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return 0;
        Image image;
        try {
            image = slot.decode.get();
        } catch (...) {
            // A job dropped by the pool at exit: nothing was decoded.
        }
        slot.decodePending = false;
        // A picture the driver refuses fails like one that does not decode:
        // asking again would fetch and decode it again in every frame.
        if (!image.pixels.empty())
            if (const uint64_t handle = upload(slot, image)) return handle;
        slot.failed = true;
        logWarn("3D-Textur nicht lesbar: " + name);
        return 0;
    }

    std::string local;
    switch (assets::request(name, local)) {
    case assets::Code::Pending: return 0;
    case assets::Code::Missing:
        slot.failed = true;
        logWarn("3D-Textur fehlt: " + name);
        return 0;
    case assets::Code::Available: break;
    }
    slot.decode = workerPool().submit([local] { return decodeTextureTask(local); });
    slot.decodePending = true;
    return 0;
}

Image decodeTextureTask(const std::string& localPath) {
    Image image;
    try {
        std::vector<uint8_t> bytes;
        if (readFileBytes(localPath, bytes) && !decodeImageBytes(bytes.data(), bytes.size(), image)) image = Image();
    } catch (...) {
        image = Image();
    }
    return image;
}

void shutdownTextures3d() {
    Cache& cache = textureCache();
    std::vector<unsigned int> glNames;
    // A decode still pending is dropped with its slot, never waited for: it may
    // be queued behind a parse that holds a worker for many seconds.
    for (auto& [name, slot] : cache) {
        if (slot.vkTexture) vks::destroyTexture(slot.vkTexture);
        if (slot.glName) glNames.push_back(slot.glName);
    }
    unsigned int noArray = 0, noVertices = 0, noIndices = 0;
    releaseGlMesh(noArray, noVertices, noIndices, glNames);
    cache.clear();
}

}  // namespace gfx
