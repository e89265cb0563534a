// Placeholder for the Vulkan path of the 3D scene until it is built:
// gfx::vks::init() reports false, so the scene draws nothing under Vulkan.
#include "vulkan/VksScene.h"

namespace gfx::vks {

bool init() { return false; }
void shutdown() {}
Mesh* createMesh(const float*, uint64_t, const uint32_t*, uint64_t) { return nullptr; }
void destroyMesh(Mesh*) {}
Tex* createTexture(const unsigned char*, int, int) { return nullptr; }
void destroyTexture(Tex*) {}
bool beginDraw(const ImDrawCmd*, ImVec2, ImVec2, const FrameInput&) { return false; }
bool beginDlssScene(int, int, const FrameInput&) { return false; }
void setBlended(bool) {}
void setJoints(const glm::mat4*, int) {}
void drawMesh(Mesh*, uint32_t, uint32_t, Tex*, Tex*, const DrawParams&) {}
void drawQuad(Tex*, const DrawParams&) {}

}  // namespace gfx::vks
