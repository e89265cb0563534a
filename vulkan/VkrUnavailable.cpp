// Stand-in for the Vulkan renderer until it is built: every call reports
// "not available" so callers take their OpenGL path.
#include "vulkan/Vkr.h"
#include "vulkan/VksScene.h"

#include "app/Log.h"

namespace vkr {

namespace {
// Nothing here sets active, so active() keeps answering with the record's default.
VkrState state;
}

bool active() { return state.active; }
// Stored but not acted on here; shutdown resets it with the rest of the record.
void setMsaaDisabled(bool disabled) { state.msaaDisabled = disabled; }

// Touches no window and no Vulkan call, and may be called again with the same result.
bool init(GLFWwindow*) {
    logWarn("Vulkan-Renderer ist in diesem Build nicht enthalten");
    return false;
}

bool initImGui() { return false; }
bool beginFrame() { return false; }
void endFrame(ImDrawData*, float, float, float) {}
void waitIdle() {}
void shutdown() { state = VkrState{}; }

// Null here and the zero id below agree: there is no texture to draw.
UiTex* createUiTexture(const uint8_t*, int, int) { return nullptr; }
void updateUiTexture(UiTex*, const uint8_t*) {}
uint64_t uiTextureId(const UiTex*) { return 0; }
void destroyUiTexture(UiTex*) {}

}  // namespace vkr

namespace gfx::vks {

// Creators return null and the begin calls return false, so the draw calls that follow have
// nothing to do.
bool init() { return false; }
void shutdown() {}
Mesh* createMesh(const float*, uint64_t, const uint32_t*, uint64_t) { return nullptr; }
void destroyMesh(Mesh*) {}
Tex* createTexture(const uint8_t*, int, int) { return nullptr; }
void destroyTexture(Tex*) {}
bool beginDraw(const ImDrawCmd*, Point2, Point2, const FrameParams*) { return false; }
bool beginDlssScene(int, int, const FrameParams*) { return false; }
void setBlended(bool) {}
void setJoints(const float*, int) {}
void drawMesh(Mesh*, uint32_t, uint32_t, Tex*, Tex*, const DrawParams*) {}
void drawQuad(Tex*, const DrawParams*) {}

}  // namespace gfx::vks
