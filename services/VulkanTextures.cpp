// The texture cache's hooks under the Vulkan renderer: the renderer's own
// user-interface textures, the handle being the vkr::UiTex.
#include "services/TextureCache.h"

#include "vulkan/Vkr.h"

#include <cstdint>

namespace {

vkr::UiTex* texOf(uint64_t handle) { return reinterpret_cast<vkr::UiTex*>(static_cast<uintptr_t>(handle)); }

// A null texture becomes handle 0, the failure value of the hook table, and leaves id untouched.
// Otherwise the pointer itself is the handle, which texOf turns back.
uint64_t handleOf(vkr::UiTex* tex, ImTextureID* id) {
    if (!tex) return 0;
    if (id) *id = vkr::uiTextureId(tex);
    return reinterpret_cast<uintptr_t>(tex);
}

uint64_t createWhole(const uint8_t* rgba, int width, int height, ImTextureID* id) {
    return handleOf(vkr::createUiTexture(rgba, width, height), id);
}

// The contents are not set here; writeRows fills them later.
uint64_t createEmpty(int width, int height, ImTextureID* id) {
    return handleOf(vkr::createEmptyUiTexture(width, height), id);
}

void writeRows(uint64_t handle, const uint8_t* rgba, int firstRow, int rowCount) {
    vkr::updateUiTextureRows(texOf(handle), rgba, firstRow, rowCount);
}

void destroy(uint64_t handle) { vkr::destroyUiTexture(texOf(handle)); }

// With both band hooks present, loadTexture can spread a picture over several frames instead of
// uploading it whole.
const TextureBackend kHooks{createWhole, destroy, createEmpty, writeRows};

}  // namespace

const TextureBackend& vulkanTextureBackend() { return kHooks; }
