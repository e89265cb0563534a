#pragma once
// The Vulkan path of the 3D scene as the scene code sees it.
//
// Not built yet: gfx::vks::init() reports false, so the scene keeps to OpenGL,
// and the creation calls give null.

#include <cstdint>

struct ImDrawCmd;

namespace gfx::vks {

struct Mesh;
struct Tex;
struct FrameParams;  // filled by the 3D scene; defined with the Vulkan scene path
struct DrawParams;

struct Point2 {
    float x = 0.0f;
    float y = 0.0f;
};

bool init();
void shutdown();
Mesh* createMesh(const float* vertices, uint64_t floatCount, const uint32_t* indices, uint64_t indexCount);
void destroyMesh(Mesh* mesh);
Tex* createTexture(const uint8_t* rgba, int width, int height);
void destroyTexture(Tex* tex);
bool beginDraw(const ImDrawCmd* cmd, Point2 viewportMin, Point2 viewportMax, const FrameParams* frame);
bool beginDlssScene(int renderWidth, int renderHeight, const FrameParams* frame);
void setBlended(bool blended);
void setJoints(const float* jointMatrices, int count);
void drawMesh(Mesh* mesh, uint32_t firstIndex, uint32_t indexCount, Tex* baseTexture, Tex* emissiveTexture,
              const DrawParams* draw);
void drawQuad(Tex* texture, const DrawParams* draw);

}  // namespace gfx::vks
